#!/usr/bin/python3
"""The HTML report opened in a real browser: headless Chromium.

Reports of a few designs (a lowpass; a bandpass built with E12 values and
finite Q; a lowpass to a mask with a tolerance yield; a circuit file read back by `korvel check`, its name holding
HTML's markup characters) are each
  - free of anything fetched: no src/href/url()/@import/script in the page;
  - loaded by Chromium with no console message at all: the page holds no
    script, so the only messages it can cause are errors, and its
    Content-Security-Policy (default-src 'none') makes Chromium block and
    report on the console every request the page would make. A control
    page (the report with an external image, an inline script and an
    external style sheet added) must give those messages, each naming the
    Content Security Policy that blocked it, and its script must not have
    run (the title stays the report's), or the policy does not hold;
  - for a design to a mask, its verdicts, margins and yield shown, the
    plot with the mask's lines;
  - shown with the texts it was given, escaped (the DOM holds the file
    name as text, no element made of it), every section present (the
    Smith chart and the step response among them, the sensitivity table
    where asked), the
    version `korvel --version` prints;
  - screenshot at 1200 x 3000: a PNG that is not blank;
  - printed to PDF: each section on a page of its own.
Chromium reaches no other machine: every name resolves to nothing and any
request it makes of its own goes to a closed port on the loopback address.
Exit 77 (skipped) when Chromium is not installed.

usage: report_browser_test.py KORVEL
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

KORVEL = sys.argv[1]
failures = []


def fail(label, message):
    failures.append(f"{label}: {message}")


def browser():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def chromium(page, work, *extra):
    profile = tempfile.mkdtemp(dir=work)
    args = [browser(), "--headless", "--disable-gpu", "--disable-quic",
            "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync",
            "--disable-extensions", "--disable-default-apps", "--no-pings",
            "--host-resolver-rules=MAP * ~NOTFOUND",
            "--proxy-server=http://127.0.0.1:9",
            "--enable-logging=stderr", "--v=0",
            f"--user-data-dir={profile}"]
    if os.geteuid() == 0:
        args.append("--no-sandbox")
    args += list(extra) + ["file://" + page]
    return subprocess.run(args, capture_output=True, text=True, timeout=240)


def console_lines(stderr):
    return [line for line in stderr.splitlines() if ":CONSOLE" in line]


def png_pixels(path):
    """(width, height, rows of bytes, channels) of an 8-bit RGB(A) PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour = header[:4]
    if depth != 8 or colour not in (2, 6):
        raise ValueError(f"PNG depth {depth} colour type {colour}")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else (
                    up if pb <= pc else corner)
                row[i] = (row[i] + pred) & 255
        rows.append(bytes(row))
        previous = row
    return width, height, rows, channels


def check_screenshot(label, png):
    if not os.path.exists(png) or os.path.getsize(png) == 0:
        fail(label, "no screenshot")
        return
    width, height, rows, channels = png_pixels(png)
    if (width, height) != (1200, 3000):
        fail(label, f"screenshot is {width} x {height}")
    dark = 0
    colours = set()
    for row in rows[::4]:
        for x in range(0, width * channels, channels * 4):
            pixel = row[x:x + 3]
            colours.add(pixel)
            if sum(pixel) < 3 * 96:
                dark += 1
    sampled = len(rows[::4]) * len(range(0, width * channels, channels * 4))
    # black text and lines on white: some dark pixels, mostly white
    if not (0.001 < dark / sampled < 0.3) or len(colours) < 3:
        fail(label, f"screenshot looks blank: {dark} of {sampled} sampled "
             f"pixels dark, {len(colours)} colours")
    corner = rows[0][:3]
    if sum(corner) < 3 * 250:
        fail(label, f"the page's background is {tuple(corner)}, not white")


EXTERNAL = re.compile(r"""(\ssrc\s*=|\shref\s*=|url\(|@import|<script|<link|
                          <iframe|<object|<embed)""", re.I | re.X)


def check_report(label, page, work, must_show, sections):
    html = open(page, encoding="utf-8").read()
    for m in EXTERNAL.finditer(html):
        fail(label, f"the page refers outside itself: "
             f"{html[max(0, m.start() - 30):m.end() + 30]!r}")
    result = chromium(page, work, "--dump-dom")
    if result.returncode != 0:
        fail(label, f"chromium exit {result.returncode}")
    for line in console_lines(result.stderr):
        fail(label, f"console: {line}")
    dom = result.stdout
    for section in sections:
        if f'<section id="{section}">' not in dom:
            fail(label, f"no section {section} in the DOM")
    for text in must_show:
        if text not in dom:
            fail(label, f"the DOM does not hold {text!r}")
    if "<b>" in dom:
        fail(label, "a name from the command line became an element")
    for svg in ("schematic", "plot"):
        if not re.search(rf'<figure class="{svg}">\s*<svg', dom):
            fail(label, f"no inline {svg} SVG")
    png = page + ".png"
    result = chromium(page, work, f"--screenshot={png}",
                      "--window-size=1200,3000", "--hide-scrollbars")
    if result.returncode != 0:
        fail(label, f"chromium --screenshot exit {result.returncode}")
    check_screenshot(label, png)
    pdf = page + ".pdf"
    result = chromium(page, work, f"--print-to-pdf={pdf}",
                      "--no-pdf-header-footer")
    if not os.path.exists(pdf):
        fail(label, "no PDF printed")
    else:
        pages = len(re.findall(rb"/Type\s*/Page(?![s\w])",
                               open(pdf, "rb").read()))
        if pages < len(sections):
            fail(label, f"printed on {pages} pages, fewer than its "
                 f"{len(sections)} sections")


def korvel(args, work):
    result = subprocess.run([KORVEL] + args, cwd=work, capture_output=True,
                            text=True)
    return result


def main():
    if browser() is None:
        print("SKIP: chromium is not installed (apt-get install "
              "chromium); the report is not opened in a browser")
        return 77
    version = korvel(["--version"], ".").stdout.strip()
    common = ["inputs", "schematic", "components", "response", "smith",
              "time", "files"]
    with tempfile.TemporaryDirectory() as work:
        odd = "lp <b>&'x\".cir"
        cases = [
            ("lowpass",
             ["design", "--poles", "5", "--lowpass", "100MHz", "--spice", odd,
              "--report", "lowpass.html"],
             "lowpass.html", common,
             [version, "lp &lt;b&gt;&amp;'x\".cir", "128.8 nH",
              "Butterworth Low Pass Filter, N=5"]),
            ("bandpass E12 Q",
             ["design", "--poles", "5", "--chebyshev", "0.1", "--bandpass",
              "88MHz,108MHz", "--series", "E12", "--q-inductor", "100",
              "--q-capacitor", "400", "--schematic", "bp.svg", "--report",
              "bandpass.html"],
             "bandpass.html", common,
             [version, "E12 standard values", "Standard", "Difference",
              "loss: in series with L1", "bp.svg"]),
            ("lowpass to a mask with a yield",
             ["design", "--poles", "5", "--chebyshev", "0.1", "--lowpass",
              "1MHz", "--pass", "1kHz:1MHz:0.2", "--stop", "2MHz:10MHz:30",
              "--tolerance", "1", "--trials", "100", "--sensitivity",
              "--report", "mask.html"],
             "mask.html", common + ["mask", "yield", "sensitivity"],
             [version, "meets its mask", "stop 2 MHz to 10 MHz, at least "
              "30 dB", "PASS", "Tolerance yield", "stop 30 dB",
              "Which part to tune", "Influence", "overshoot (%)"]),
            ("checked file",
             ["check", odd, "--report", "check.html"],
             "check.html", common[:4] + ["check", "smith", "time", "files"],
             [version, "Result: passed", "korvel check"]),
        ]
        for label, args, page, sections, must_show in cases:
            result = korvel(args, work)
            if result.returncode != 0:
                fail(label, f"korvel exit {result.returncode}: "
                     f"{result.stderr.strip()}")
                continue
            check_report(label, os.path.join(work, page), work, must_show,
                         sections)
        # The control: a page that does fetch must be seen to.
        control = os.path.join(work, "control.html")
        html = open(os.path.join(work, "lowpass.html"),
                    encoding="utf-8").read()
        html = html.replace(
            "<h1>", '<img src="http://127.0.0.1:9/x.png">'
            '<script>document.title = "ran"</script>'
            '<link rel="stylesheet" href="http://127.0.0.1:9/x.css"><h1>', 1)
        open(control, "w", encoding="utf-8").write(html)
        result = chromium(control, work, "--dump-dom")
        seen = console_lines(result.stderr)
        for what in ("image", "script", "stylesheet"):
            if not any(what in line for line in seen):
                fail("control", f"the blocked {what} is not reported; the "
                     f"console check cannot see a request")
            # Blocked by the page's policy itself, not by the closed port.
            if not any(what in line and "Content Security Policy" in line
                       and ("blocked" in line or "violates" in line)
                       for line in seen):
                fail("control", f"the {what} is not blocked by the page's "
                     f"Content-Security-Policy: {seen}")
        # The added script did not run: the title is the report's own.
        title = re.search(r"<title>(.*?)</title>", result.stdout, re.S)
        if not title or title.group(1) == "ran":
            fail("control", "the added inline script ran: the policy lets "
                 "scripts through")
    for f in failures:
        print("FAIL", f)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed"
          f" ({len(failures)} faults)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
