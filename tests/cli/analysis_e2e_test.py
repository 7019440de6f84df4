#!/usr/bin/python3
"""The step response, the Smith chart, the VSWR and the sensitivity table of
the real binary, judged by outside tools and by physics:

  - the step response's overshoot, rise time and delay against
    scipy.signal.step of the ideal transfer functions (Butterworth N = 2 to
    10, Bessel N = 2 to 5) and the published overshoots; its poles against
    the Butterworth poles in closed form; its final value against the DC
    gain of the voltage divider the terminations make;
  - the Smith chart drawn by headless Chromium: every curve inside the unit
    circle as the browser lays it out, S22 drawn only where the
    terminations differ, the cut-off's mark at |S11| = 1/sqrt 2;
  - the VSWR column against scikit-rf's VSWR of the S-parameter file;
  - the sensitivity table against finite differences of the program's own
    response (a part scaled by 1.01 in a PSPICE file, read back by
    `korvel check`), and its ranking, and the failing trials' shares, on a
    design whose deciding part is known by construction;
  - the refusals, each one line.

usage: analysis_e2e_test.py KORVEL
"""
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np
import scipy.signal

KORVEL = sys.argv[1]
failures = []
work = tempfile.mkdtemp(prefix="korvel-analysis-")


def fail(label, message):
    failures.append(f"{label}: {message}")


def run(*args, ok=(0,)):
    result = subprocess.run([KORVEL, *args], cwd=work, capture_output=True,
                            text=True)
    if result.returncode not in ok:
        fail(" ".join(args), f"exit {result.returncode}: {result.stderr}")
    return result


def design_json(*args, ok=(0,)):
    return json.loads(run("design", *args, "--json", ok=ok).stdout)


# ---------------------------------------------------------------- step

def reference_step(b, a, horizon):
    """Overshoot in percent, 10-90 % rise and 50 % delay of b/a (rad/s)."""
    t = np.linspace(0, horizon, 400001)
    t, y = scipy.signal.step((b, a), T=t)
    final = b[-1] / a[-1]
    y = y / final

    def reach(level):
        i = int(np.argmax(y >= level))
        return t[i - 1] + (level - y[i - 1]) * (t[i] - t[i - 1]) / (y[i] - y[i - 1])
    return (100 * (y.max() - 1), reach(0.9) - reach(0.1), reach(0.5))


PUBLISHED = {2: 4.32, 3: 8.15, 4: 10.83, 5: 12.78, 6: 14.25, 7: 15.41,
             8: 16.34, 9: 17.12, 10: 17.77}
FC = 1e6
WC = 2 * math.pi * FC
for n in range(2, 11):
    label = f"Butterworth N={n}"
    j = design_json("--poles", str(n), "--lowpass", "1MHz", "--step", "s.svg")
    step = j["step"]["files"]
    over, rise, delay = reference_step(*scipy.signal.butter(n, 1, analog=True),
                                       horizon=80)
    if abs(over - PUBLISHED[n]) > 0.006:
        fail(label, f"scipy's overshoot {over:.4f} % is not the published one")
    if abs(step["overshootPercent"] - over) > 0.005:
        fail(label, f"overshoot {step['overshootPercent']} %, scipy {over} %")
    # The files' four decimals move the ladder by about 1E-6.
    for name, ours, theirs in (("rise", step["riseSeconds"] * WC, rise),
                               ("delay", step["delaySeconds"] * WC, delay)):
        if abs(ours / theirs - 1) > 1e-4:
            fail(label, f"{name} {ours} s at 1 rad/s, scipy {theirs} s")
    if abs(step["finalValue"] - 1) > 1e-6:
        fail(label, f"final value {step['finalValue']}, not 1")
    # The poles: exp(j pi (2k + n - 1) / 2n) times the cut-off.
    order = lambda z: (round(z.imag, 6), z.real)  # noqa: E731
    poles = sorted((complex(p["re"], p["im"]) / WC for p in step["poles"]),
                   key=order)
    expected = sorted((np.exp(1j * math.pi * (2 * k + n - 1) / (2 * n))
                       for k in range(1, n + 1)), key=order)
    # The files' four decimals move them by about 1E-5.
    if len(poles) != n or any(abs(p - q) > 1e-4
                              for p, q in zip(poles, expected)):
        fail(label, f"poles {poles}, expected {expected}")

for n in range(2, 6):
    label = f"Bessel N={n}"
    step = design_json("--bessel", "--poles", str(n), "--lowpass", "1MHz",
                       "--step", "s.svg")["step"]["files"]
    over, rise, delay = reference_step(
        *scipy.signal.bessel(n, 1, analog=True, norm="mag"), horizon=80)
    if not step["overshootPercent"] < 1:
        fail(label, f"overshoot {step['overshootPercent']} %, not under 1 %")
    if abs(step["overshootPercent"] - over) > 0.005:
        fail(label, f"overshoot {step['overshootPercent']} %, scipy {over} %")
    for name, ours, theirs in (("rise", step["riseSeconds"] * WC, rise),
                               ("delay", step["delaySeconds"] * WC, delay)):
        if abs(ours / theirs - 1) > 1e-4:
            fail(label, f"{name} {ours} s at 1 rad/s, scipy {theirs} s")

# An odd-order elliptic lowpass is scipy's own: its finite zeros too.
for n in (3, 5, 7):
    label = f"elliptic N={n}"
    step = design_json("--elliptic", "0.1", "--stop-db", "50", "--poles",
                       str(n), "--lowpass", "1MHz",
                       "--step", "s.svg")["step"]["files"]
    b, a = scipy.signal.ellip(n, 0.1, 50, 1, analog=True)
    over, rise, delay = reference_step(b, a, horizon=120)
    if abs(step["overshootPercent"] - over) > 0.005:
        fail(label, f"overshoot {step['overshootPercent']} %, scipy {over} %")
    if abs(step["delaySeconds"] * WC / delay - 1) > 1e-4:
        fail(label, f"delay {step['delaySeconds'] * WC} s, scipy {delay} s")

# A bandstop passes at both ends: its step starts and ends at 1.
step = design_json("--elliptic", "0.5", "--stop-db", "40", "--poles", "9",
                   "--bandstop", "10MHz,12MHz", "--step", "s.svg")["step"]
for key in ("initialValue", "finalValue"):
    if abs(step["files"].get(key, 0) - 1) > 1e-9:
        fail("elliptic bandstop", f"{key} {step['files']}")

# The final value is the DC gain of the divider Rs, RL on S21's scale,
# 2 sqrt(Rs RL) / (Rs + RL); a highpass and a bandpass have none.
for rs, rl in ((50, 50), (50, 200), (600, 75)):
    label = f"final value, Rs={rs} RL={rl}"
    step = design_json("--bessel", "--poles", "4", "--rs", str(rs), "--rl",
                       str(rl), "--lowpass", "10kHz", "--step", "s.svg")
    final = step["step"]["files"]["finalValue"]
    if abs(final - 2 * math.sqrt(rs * rl) / (rs + rl)) > 1e-6:
        fail(label, f"{final}")
# Built with lossy inductors: at DC each inductor is its series loss
# resistor, so the divider is Rs, the resistors and RL. (The capacitors'
# losses would be conductances across the line at DC too; left lossless.)
j = design_json("--poles", "5", "--rs", "50", "--rl", "75", "--chebyshev",
                "0.5", "--lowpass", "1MHz", "--q-inductor", "20", "--step",
                "s.svg")
losses = sum(r["ohms"] for r in j["built"]["lossResistors"])
expected = 2 * math.sqrt(50 * 75) / (50 + 75 + losses)
if abs(j["step"]["built"]["finalValue"] - expected) > 1e-4 * expected:
    fail("lossy final value", f"{j['step']['built']['finalValue']}, "
         f"divider {expected}")
for args in (("--highpass", "1MHz"), ("--bandpass", "1MHz,2MHz")):
    text = run("design", *args, "--step", "s.svg").stdout
    if "final value (the DC gain)" not in text or "undefined" not in text:
        fail(" ".join(args), "a filter without DC transmission has figures")

# The text says what the JSON says, in its units.
text = run("design", "--poles", "5", "--lowpass", "100MHz", "--step",
           "s.svg").stdout
if not re.search(r"overshoot \(%\) +12\.77", text) or \
        "rise time, 10 % to 90 % (ns)" not in text:
    fail("step text", text)
with open(os.path.join(work, "s.svg"), encoding="utf-8") as f:
    svg = f.read()
if svg.count('class="curve"') != 2:
    fail("step svg", "not one step and one impulse curve")

# ---------------------------------------------------------------- Smith


def browser():
    for name in ("chromium", "chromium-browser"):
        if shutil.which(name):
            return shutil.which(name)
    return None


PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<div id="chart">%s</div>
<pre id="out"></pre>
<script>
const svg = document.querySelector('#chart svg');
const rim = [...svg.querySelectorAll('circle')].find(c =>
    c.getAttribute('stroke') === 'black');
const box = rim.getBoundingClientRect();
const cx = box.left + box.width / 2, cy = box.top + box.height / 2;
const r = box.width / 2;
const out = {radius: r, curves: [], marks: []};
for (const line of svg.querySelectorAll('polyline.curve')) {
  let worst = 0;
  const m = line.getScreenCTM();
  for (const p of line.points) {
    const q = new DOMPoint(p.x, p.y).matrixTransform(m);
    worst = Math.max(worst, Math.hypot(q.x - cx, q.y - cy) / r);
  }
  out.curves.push({name: line.dataset.curve, points: line.points.length,
                   worst: worst});
}
for (const mark of svg.querySelectorAll('circle.mark')) {
  const b = mark.getBoundingClientRect();
  out.marks.push(Math.hypot(b.left + b.width / 2 - cx,
                            b.top + b.height / 2 - cy) / r);
}
document.getElementById('out').textContent = JSON.stringify(out);
</script></body></html>"""


def seen_by_chromium(svg_text):
    page = os.path.join(work, "smith.html")
    with open(page, "w", encoding="utf-8") as f:
        f.write(PAGE % svg_text[svg_text.index("<svg"):])
    profile = tempfile.mkdtemp(dir=work)
    args = [browser(), "--headless", "--disable-gpu", "--no-first-run",
            "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--disable-extensions", "--no-pings",
            "--host-resolver-rules=MAP * ~NOTFOUND",
            "--proxy-server=http://127.0.0.1:9", f"--user-data-dir={profile}",
            "--virtual-time-budget=2000", "--dump-dom", "file://" + page]
    if os.geteuid() == 0:
        args.append("--no-sandbox")
    result = subprocess.run(args, capture_output=True, text=True, timeout=120)
    found = re.search(r'<pre id="out">(.*?)</pre>', result.stdout, re.S)
    if not found or not found.group(1):
        fail("chromium", f"no layout came back: {result.stderr[-500:]}")
        return None
    return json.loads(found.group(1).replace("&quot;", '"'))


if browser():
    for args, curves in (
            (("--poles", "5", "--lowpass", "100MHz"), ["S11"]),
            (("--poles", "4", "--chebyshev", "0.5", "--rl", "150",
              "--bandpass", "88MHz,108MHz", "--series", "E24",
              "--q-inductor", "80"),
             ["S11 design", "S22 design", "S11 built", "S22 built"]),
            (("--elliptic", "0.1", "--stop-db", "50", "--poles", "5",
              "--bandstop", "10MHz,12MHz"), ["S11"])):
        label = "smith " + " ".join(args)
        run("design", *args, "--smith", "m.svg")
        with open(os.path.join(work, "m.svg"), encoding="utf-8") as f:
            chart = f.read()
        seen = seen_by_chromium(chart)
        if seen is None:
            continue
        names = [c["name"] for c in seen["curves"]]
        if names != curves:
            fail(label, f"curves {names}, expected {curves}")
        # Every curve follows its reflection: no chord longer than a few
        # pixels across the chart (where a reflection turns fast between
        # two points of the sweep, a coarse curve cuts the corner).
        for name, points in re.findall(
                r'data-curve="([^"]*)"[^>]*points="([^"]*)"', chart):
            xy = [tuple(map(float, p.split(","))) for p in points.split()]
            longest = max(math.dist(a, b) for a, b in zip(xy, xy[1:]))
            if len(xy) < 100 or longest > 2.5:
                fail(label, f"{name}: {len(xy)} points, a step of "
                            f"{longest:.2f} px")
        for c in seen["curves"]:
            if c["worst"] > 1 + 1e-3:
                fail(label, f"{c['name']} leaves the chart: {c['worst']}")
        if not seen["marks"]:
            fail(label, "no band edge marked")
        if args[1] == "5" and args[2] == "--lowpass":
            # A Butterworth's S11 at its cut-off: |S11|² = 1/2.
            if abs(seen["marks"][0] - 1 / math.sqrt(2)) > 0.005:
                fail(label, f"cut-off mark at {seen['marks'][0]} of the radius")
else:
    print("chromium not installed: the Smith chart's layout is not checked")

# ---------------------------------------------------------------- VSWR

import skrf  # noqa: E402

run("design", "--poles", "3", "--chebyshev", "0.5", "--rl", "50",
    "--lowpass", "100MHz", "--series", "E12", "--s2p", "v.s2p",
    "--sweep", "25MHz:400MHz:16:lin")
network = skrf.Network(os.path.join(work, "v.s2p"))
j = design_json("--poles", "3", "--chebyshev", "0.5", "--lowpass", "100MHz",
                "--series", "E12", "--response")
compared = 0
for point in j["response"]["points"]:
    hz = point["hertz"]
    i = int(np.argmin(abs(network.f - hz)))
    if abs(network.f[i] - hz) > 1:
        continue
    compared += 1
    theirs = float(network.s_vswr[i, 0, 0])
    ours = point["built"]["vswr"]
    if abs(ours / theirs - 1) > 1e-6:
        fail(f"VSWR at {hz} Hz", f"{ours}, scikit-rf {theirs}")
# The points at 0.25, 0.5, 1, 2 and 4 times the cut-off all lie on the
# sweep of 25 MHz steps.
if compared != 5:
    fail("VSWR", f"{compared} of the response points compared, not 5")
text = run("design", "--poles", "5", "--lowpass", "100MHz",
           "--response").stdout
row = [line for line in text.splitlines() if line.startswith("cut-off")]
# The 3 dB point of a doubly terminated Butterworth: |S11|² = 1/2.
vswr = (1 + math.sqrt(0.5)) / (1 - math.sqrt(0.5))
if len(row) < 2 or abs(float(row[1].split()[-1]) - vswr) > 1e-3:
    fail("VSWR at the cut-off", f"{row}, expected {vswr:.4f}")

# ---------------------------------------------------------------- sensitivity

SPICE_PART = re.compile(r"^( ([LC]\S*) +\S+ +\S+ +)([0-9.]+)(\w+)$", re.M)


def scaled_file(source, part, factor, target):
    with open(os.path.join(work, source), encoding="latin-1") as f:
        text = f.read()

    def scale(m):
        if m.group(2) != part:
            return m.group(0)
        return f"{m.group(1)}{float(m.group(3)) * factor:.6f}{m.group(4)}"
    changed = SPICE_PART.sub(scale, text)
    if changed == text:
        fail("scaled file", f"no part {part} in {source}")
    with open(os.path.join(work, target), "w", encoding="latin-1") as f:
        f.write(changed)


def checked(name, sweep):
    result = run("check", name, "--response", "--json", "--sweep", sweep,
                 ok=(0, 3))
    return json.loads(result.stdout)


for label, args, edges, pass_band, stop_band in (
        ("lowpass", ("--poles", "5", "--lowpass", "100MHz"),
         ["upper3DbHz"], (1e6, 80e6), (200e6, 1e9)),
        ("bandpass", ("--poles", "3", "--chebyshev", "0.2", "--bandpass",
                      "88MHz,108MHz"), ["lower3DbHz", "upper3DbHz"],
         (90e6, 106e6), (120e6, 300e6))):
    mask = ["--pass", f"{pass_band[0]}:{pass_band[1]}:3",
            "--stop", f"{stop_band[0]}:{stop_band[1]}:10"]
    j = design_json(*args, *mask, "--spice", "d.cir", "--sensitivity")
    table = j["sensitivity"]
    labels = [f["label"] for f in table["figures"]]
    if len(table["parts"]) not in (5, 6):
        fail(label, f"{len(table['parts'])} parts in the table")
    for part in table["parts"]:
        name = part["part"]
        scaled_file("d.cir", name, 1.01, "p.cir")
        # The edges from the program's figures; the mask bands' worst points
        # at their ends, where a monotone roll-off has them, from sweeps.
        before = checked("d.cir", f"{pass_band[1]}:{stop_band[0]}:2:lin")
        after = checked("p.cir", f"{pass_band[1]}:{stop_band[0]}:2:lin")
        for k, edge in enumerate(edges):
            ours = part["changes"][k]
            theirs = (after["response"]["figures"]["files"][edge] -
                      before["response"]["figures"]["files"][edge])
            if abs(ours - theirs) > 0.01 * abs(theirs) + 1e-3:
                fail(f"{label} {name} {labels[k]}", f"{ours} Hz, check {theirs}")
        for k, index in ((len(edges) + 1, 0), (len(edges) + 2, 1)):
            ours = part["changes"][k]
            theirs = -(after["sweep"]["files"]["s21Db"][index] -
                       before["sweep"]["files"]["s21Db"][index])
            if label == "lowpass" and \
                    abs(ours - theirs) > 0.01 * abs(theirs) + 1e-6:
                fail(f"{label} {name} {labels[k]}", f"{ours} dB, check {theirs}")
    influence = [p["influence"] for p in table["parts"]]
    if influence != sorted(influence, reverse=True):
        fail(label, f"not sorted by influence: {influence}")

# By construction: a series inductor of 2 H between two tiny shunt
# capacitors is the whole filter, S21 = 1 / (1 + j f / fc); it leads and
# moves the cut-off by 1/1.01 - 1. A pass band to 0.9 fc at 2.7 dB fails
# once the inductor is 3.2 % high (10 log10(1 + (0.9 x 1.032)²) = 2.7), so
# it alone rescues the failing trials.
j = design_json("--values", "0.001,2,0.001", "--lowpass", "1MHz",
                "--pass", "1kHz:0.9MHz:2.7", "--tolerance", "5",
                "--trials", "300", "--sensitivity", ok=(0, 3))
table = j["sensitivity"]
parts = [p["part"] for p in table["parts"]]
if parts[0] != "L2":
    fail("ranking", f"{parts}: the series inductor does not lead")
lead = table["parts"][0]
edge = table["figures"][0]["nominal"]
if abs(lead["changes"][0] / edge - (1 / 1.01 - 1)) > 2e-4:
    fail("ranking", f"L2 moves the cut-off by {lead['changes'][0] / edge}")
shares = {p["part"]: p.get("failingRescuedPercent") for p in table["parts"]}
if not table.get("trialsFailing"):
    fail("failing shares", f"no failing trial in {table}")
elif not (shares["L2"] == 100 and shares["C1"] < 5 and shares["C3"] < 5):
    fail("failing shares", f"{shares}")

# The same analyses of a file read back by `korvel check`: the PSPICE file
# of a 5-pole Butterworth overshoots as published, and its sensitivities
# are finite differences of its own figures.
run("design", "--poles", "5", "--lowpass", "100MHz", "--spice", "b.cir")
j = json.loads(run("check", "b.cir", "--json", "--step", "s.svg",
                   "--smith", "m.svg", "--sensitivity").stdout)
if abs(j["step"]["files"]["overshootPercent"] - PUBLISHED[5]) > 0.006:
    fail("check --step", f"{j['step']['files']['overshootPercent']} %")
before = checked("b.cir", "80MHz:200MHz:2:lin")
for part in j["sensitivity"]["parts"]:
    scaled_file("b.cir", part["part"], 1.01, "q.cir")
    after = checked("q.cir", "80MHz:200MHz:2:lin")
    theirs = (after["response"]["figures"]["files"]["upper3DbHz"] -
              before["response"]["figures"]["files"]["upper3DbHz"])
    if abs(part["changes"][0] - theirs) > 0.01 * abs(theirs) + 1e-3:
        fail(f"check --sensitivity {part['part']}",
             f"{part['changes'][0]} Hz, finite difference {theirs}")

# ---------------------------------------------------------------- refusals

for args, words in (
        (("--smith", "chart.png"), "--smith 'chart.png' must name an .svg file"),
        (("--step", "p.svg", "--plot", "p.svg"), "name the same file"),
        (("--smith", "-", "--sensitivity"), "both write to standard output")):
    result = run("design", "--lowpass", "1MHz", *args, ok=(2,))
    lines = result.stderr.splitlines()
    if len(lines) != 1 or words not in lines[0]:
        fail(" ".join(args), f"refusal {result.stderr!r}")
for args, words in (
        (("--step", "s.png"), "--step 's.png' must name an .svg file"),
        (("--smith", "-"), "--smith - would mix the picture into the report"),
        (("--s2p", "-", "--sensitivity"), "both write to standard output")):
    result = run("check", "b.cir", *args, ok=(2,))
    lines = result.stderr.splitlines()
    if len(lines) != 1 or words not in lines[0]:
        fail("check " + " ".join(args), f"refusal {result.stderr!r}")

# A ladder of 401 parts is beyond the analyses' dense matrices: the table
# is refused in one line, the report says why it has no step response.
lines = ["============KORVEL FILTER SYNTHESIS PROGRAM ======= V 2.0 ======",
         "* ", "* ", "* Butterworth Low Pass Filter", "* N= 3 ",
         "* 3 dB cut off frequency=    1.0000 MHZ", "* FILENAME= big.cir",
         "*  ", "*  PLOT V( 201 ) FOR FILTER RESPONSE", "* ", "   ",
         " Vin 999999 0 AC        2.0000", " Rs 999999 1  50 ", "  "]
node = 1
for i in range(401):
    if i % 2 == 0:
        lines.append(f" C{i + 1} {node}  0     3.1831nF")
    else:
        lines.append(f" L{i + 1} {node}  {node + 1}    15.9155uH")
        node += 1
lines += [" ", f" RL  {node}  0  50 ", " ",
          ".AC LIN 51     0.1000MEGHZ    2.5000MEGHZ", ".PROBE ", ".END"]
with open(os.path.join(work, "big.cir"), "w", newline="") as f:
    f.write("\r\n".join(lines) + "\r\n")
result = run("check", "big.cir", "--sensitivity", ok=(2,))
if len(result.stderr.splitlines()) != 1 or \
        "401 parts, more than 400" not in result.stderr:
    fail("401 parts", f"refusal {result.stderr!r}")
run("check", "big.cir", "--report", "big.html", ok=(3,))
with open(os.path.join(work, "big.html"), encoding="utf-8") as f:
    if "it has 401 parts, more than 400" not in f.read():
        fail("401 parts", "the report does not say why it has no step")

shutil.rmtree(work, ignore_errors=True)
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("analysis: all checks passed")
