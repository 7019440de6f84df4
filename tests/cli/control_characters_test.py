#!/usr/bin/python3
"""Control characters in a circuit file's title and in a file's name never
reach the terminal, and never break a picture.

A file the design command wrote gets a title holding an escape sequence
(ESC ] 0 ; ... BEL retitles a terminal window, ESC [ 2 J clears it) and
other C0 bytes and DEL. `korvel check` of it, under a name that holds a
control character too:
  - prints no byte below 0x20 but the line feed, and no DEL, on standard
    output or standard error, and shows each one as \\xNN instead;
  - writes a schematic and a plot that XML parses and rsvg-convert draws;
  - writes a report with no control character but tab and line feed.

usage: control_characters_test.py KORVEL
"""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

KORVEL = sys.argv[1]
BAD = "\x1b]0;owned\x07\x1b[2J\x01\x7f"
failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def controls(data: bytes, allowed=b"\n"):
    return sorted({b for b in data if (b < 0x20 and b not in allowed)
                   or b == 0x7F})


with tempfile.TemporaryDirectory() as work:
    for design, name in [
        (["--poles", "3", "--lowpass", "100MHz", "--spice", "f.cir"],
         "f.cir"),
        (["--poles", "4", "--bessel", "--bandstop", "10MHz,12MHz",
          "--touchstone", "f.ckt"], "f.ckt"),
    ]:
        subprocess.run([KORVEL, "design", *design], cwd=work, check=True,
                       capture_output=True)
        with open(os.path.join(work, name), "rb") as f:
            lines = f.read().split(b"\r\n")
        # The title line is the first that names the filter; the bytes go
        # before the response's name, so that the header still names it.
        for i, line in enumerate(lines):
            if b"Filter" in line:
                start = len(line) - len(line.lstrip(b"*! "))
                lines[i] = line[:start] + BAD.encode("latin-1") + line[start:]
                break
        odd = "odd\x1b[31m" + name
        with open(os.path.join(work, odd), "wb") as f:
            f.write(b"\r\n".join(lines))
        run = subprocess.run(
            [KORVEL, "check", odd, "--schematic", "s.svg", "--plot", "p.svg",
             "--report", "r.html"], cwd=work, capture_output=True)
        expect(run.returncode in (0, 3),
               f"{name}: check exit {run.returncode}: {run.stderr!r}")
        for stream, data in [("stdout", run.stdout), ("stderr", run.stderr)]:
            expect(not controls(data),
                   f"{name}: {stream} carries control bytes "
                   f"{controls(data)}")
        expect(b"\\x1B" in run.stdout,
               f"{name}: the title's ESC is not shown as \\x1B")
        for picture in ["s.svg", "p.svg"]:
            path = os.path.join(work, picture)
            try:
                ET.parse(path)
            except ET.ParseError as error:
                failures.append(f"{name}: {picture} is not XML: {error}")
            drawn = subprocess.run(
                ["rsvg-convert", "-o", os.path.join(work, "x.png"), path],
                capture_output=True)
            expect(drawn.returncode == 0,
                   f"{name}: rsvg-convert {picture}: {drawn.stderr!r}")
        with open(os.path.join(work, "r.html"), "rb") as f:
            report = f.read()
        kept = b"\t\n"
        expect(not controls(report, kept),
               f"{name}: the report carries control bytes "
               f"{controls(report, kept)}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("control characters: every output as expected")
