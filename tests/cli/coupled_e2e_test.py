#!/usr/bin/python3
"""Coupled-resonator bandpass filters through the real binary, judged by
their definitions and by ngspice.

  1. The pass band. For fractional bandwidths of 1, 2, 5 and 10 %, N = 3, 5
     and 8, Chebyshev 0.01, 0.1 and 0.5 dB and Butterworth, equal and
     unequal terminations, and all three forms, the ladder the JSON holds
     (its SI values, evaluated here with an ABCD chain of this file's own)
     against the ideal bandpass computed here from the definitions:
       |S21|^2 = A / (1 + eps^2 T_N(x)^2)   (Butterworth: x^(2N) for T^2)
     with x = (f^2 - f1 f2) / (f (f2 - f1)) and A the largest transmission
     the terminations allow (the mismatch 4r/(1+r)^2 at x = 0, where an
     even-order Chebyshev sits at the ripple's bottom). A Chebyshev design
     shows its ripple within 0.01 dB and its ripple edges within 0.1 % of
     the bandwidth; a Butterworth its 3 dB edges within 0.1 % of the
     bandwidth and S21 within 0.05 dB of the ideal across the pass band.
     Bessel, Gaussian and Legendre designs of N = 3 and 5 at 2 and 5 %,
     equal terminations, all three forms, meet the same limits against the
     definitions the responses' own test builds (scipy's Bessel, the
     truncated Gaussian series, Papoulis' Legendre polynomials).
  2. Every resonator's inductor (top-C, shunt-C) or capacitor (top-L) is
     one value: equal in the JSON to the last digit, and the same text in
     the PSPICE file.
  3. ngspice on the PSPICE file gives the S21 that --response reports, within
     0.01 dB, for the designs as designed and built of E24 values with
     inductor and capacitor Q.
  4. korvel check of each circuit file passes.
  5. The two narrow designs engineers cannot build as a classic ladder
     (10.7 MHz, 200 kHz, 330 ohms; 433 MHz, 10 MHz, 50 ohms), designed with
     --coupled auto: no capacitor below 1 pF, no inductor below 5 nH; built
     of E24 values with inductor Q 80 (measured in ngspice), less loss at
     the centre than the classic ladder built alike, and for 433 MHz a
     smaller shift of the 3 dB edges from the ideal's. The figures are
     printed.
  6. The refusals: exit 2, one line, nothing written.

usage: coupled_e2e_test.py KORVEL
"""
import json
import math
import os
import re
import subprocess
import sys
import tempfile

import numpy as np
from scipy import signal

KORVEL = sys.argv[1]
NGSPICE = "/usr/bin/ngspice"
failures = []
checks = [0]


def fail(label, message):
    failures.append(f"{label}: {message}")


def expect(label, condition, message):
    checks[0] += 1
    if not condition:
        fail(label, message)
    return condition


def run(args, cwd):
    return subprocess.run([KORVEL] + args, cwd=cwd, capture_output=True,
                          text=True)


# ---------------------------------------------------------------------------
# The ladder of the JSON, evaluated here.

def network_impedance(network, parts, s):
    """The impedance of a JSON network at complex frequency s."""
    if network["join"] == "part":
        part = parts[network["part"]]
        if part["kind"] == "inductor":
            return s * part["si"]
        if part["kind"] == "capacitor":
            return 1 / (s * part["si"])
        return part["si"] + 0j
    members = [network_impedance(m, parts, s) for m in network["members"]]
    if network["join"] == "series":
        return sum(members)
    return 1 / sum(1 / z for z in members)


def s21_db(ladder, hertz):
    """S21 in dB of the JSON's ladder at each frequency."""
    rs = ladder["sourceOhms"]
    rl = ladder["loadOhms"]
    out = []
    for f in np.atleast_1d(hertz):
        s = 2j * math.pi * f
        a, b, c, d = 1 + 0j, 0j, 0j, 1 + 0j
        for branch in ladder["branches"]:
            parts = {p["name"]: p for p in branch["parts"]}
            z = network_impedance(branch["network"], parts, s)
            if branch["arm"] == "series":
                b, d = b + a * z, d + c * z
            else:
                y = 1 / z
                a, c = a + b * y, c + d * y
        delta = a * rl + b + c * rs * rl + d * rs
        out.append(20 * math.log10(abs(2 * math.sqrt(rs * rl) / delta)))
    return np.array(out)


# ---------------------------------------------------------------------------
# The ideal bandpass from its definition.

class Ideal:
    def __init__(self, response, n, ripple, f1, f2, rs, rl):
        self.response, self.n, self.f1, self.f2 = response, n, f1, f2
        r = rl / rs
        self.k = 4 * r / (1 + r) ** 2
        if response == "chebyshev":
            self.eps2 = 10 ** (ripple / 10) - 1
            self.a = self.k * (1 + self.eps2 if n % 2 == 0 else 1)
        else:
            self.eps2 = 1
            self.a = self.k

    def x(self, f):
        f = np.asarray(f, dtype=float)
        return (f * f - self.f1 * self.f2) / (f * (self.f2 - self.f1))

    def db(self, f):
        x = self.x(f)
        if self.response == "chebyshev":
            t = np.where(np.abs(x) <= 1,
                         np.cos(self.n * np.arccos(np.clip(x, -1, 1))),
                         np.cosh(self.n * np.arccosh(np.maximum(np.abs(x),
                                                                 1))))
            t2 = t * t
        else:
            t2 = x ** (2 * self.n)
        return 10 * np.log10(self.a / (1 + self.eps2 * t2))

    def peak_db(self):
        return 10 * math.log10(self.a)

    def edge_db(self):
        return 10 * math.log10(self.a / (1 + self.eps2))


def crossing(f, level, lo, hi):
    """Where f(hertz) - level changes sign between lo and hi, by
    bisection."""
    a, b = lo, hi
    fa = f(a) - level
    if fa * (f(b) - level) > 0:
        return float("nan")
    for _ in range(80):
        m = (a + b) / 2
        fm = f(m) - level
        if (fm <= 0) == (fa <= 0):
            a, fa = m, fm
        else:
            b = m
    return (a + b) / 2


def passband_points(f1, f2, count):
    """Frequencies across the band, evenly in x."""
    x = np.linspace(-1, 1, count)
    b = f2 - f1
    return (x * b + np.sqrt((x * b) ** 2 + 4 * f1 * f2)) / 2


def ripple_of(values):
    """Peak to the lowest value, the two edges included."""
    return float(np.max(values) - np.min(values))


# ---------------------------------------------------------------------------
# 1 and 2: the pass band and the common resonator part.

FORMS = ["top-c", "top-l", "shunt-c"]


def resonator_parts(ladder, form):
    """The common part of every resonator: the inductors of the shunt
    (top-C) or series (shunt-C) resonators, the capacitors of top-L's."""
    kind = "capacitor" if form == "top-l" else "inductor"
    values = []
    for branch in ladder["branches"]:
        if branch["network"]["join"] != "part":
            values += [p for p in branch["parts"] if p["kind"] == kind]
    return values


def check_passband(case, folder):
    response, ripple, n, fraction, rs, rl, form = case
    f0 = 100e6
    half = fraction / 2
    f1 = f0 * (math.sqrt(1 + half * half) - half)
    f2 = f0 * (math.sqrt(1 + half * half) + half)
    label = (f"{form} {response} {ripple or ''} N={n} {fraction:.0%} "
             f"{rs}-{rl}")
    args = ["design", "--rs", str(rs), "--rl", str(rl), "--poles", str(n),
            "--bandpass", f"{f1!r},{f2!r}", "--coupled", form, "--json",
            "--spice", "f.cir"]
    args += ["--chebyshev", str(ripple)] if response == "chebyshev" else []
    r = run(args, folder)
    if not expect(label, r.returncode == 0, f"exit {r.returncode}: "
                  f"{r.stderr.strip()}"):
        return
    report = json.loads(r.stdout)
    ladder = report["ladder"]
    ideal = Ideal(response, n, ripple, report["inputs"]["lowerEdgeHz"],
                  report["inputs"]["upperEdgeHz"], rs, rl)
    f1, f2 = ideal.f1, ideal.f2
    width = f2 - f1
    got = lambda f: s21_db(ladder, f)[0]
    points = passband_points(f1, f2, 2001)
    realized = s21_db(ladder, points)
    wanted = ideal.db(points)
    edge_level = ideal.edge_db()
    lower = crossing(got, edge_level, f1 - 0.1 * width, f1 + 0.1 * width)
    upper = crossing(got, edge_level, f2 - 0.1 * width, f2 + 0.1 * width)
    expect(label, abs(lower - f1) <= 1e-3 * width,
           f"lower edge {lower:.1f} Hz, {abs(lower - f1) / width:.2%} of the "
           "bandwidth from its place")
    expect(label, abs(upper - f2) <= 1e-3 * width,
           f"upper edge {upper:.1f} Hz, {abs(upper - f2) / width:.2%} of the "
           "bandwidth from its place")
    if response == "chebyshev":
        got_ripple = ripple_of(realized)
        expect(label, abs(got_ripple - ripple) <= 0.01,
               f"ripple {got_ripple:.4f} dB against {ripple} dB")
        expect(label, abs(np.max(realized) - ideal.peak_db()) <= 0.01,
               f"peak {np.max(realized):.4f} dB against "
               f"{ideal.peak_db():.4f} dB")
    else:
        worst = float(np.max(np.abs(realized - wanted)))
        expect(label, worst <= 0.05,
               f"S21 departs from the ideal by {worst:.4f} dB")
    expect(label, report["coupled"]["passBand"]["withinLimits"],
           "the JSON says the limits were not reached")
    # 2. The common part, in the JSON and in the PSPICE file.
    common = resonator_parts(ladder, form)
    values = {p["si"] for p in common}
    expect(label, len(common) == n and len(values) == 1,
           f"{len(common)} resonator parts of {len(values)} values")
    spice = open(os.path.join(folder, "f.cir"), encoding="latin-1").read()
    texts = set()
    for p in common:
        m = re.search(rf"^ *{p['name']} +\S+ +\S+ +(\S+)", spice, re.M)
        texts.add(m.group(1) if m else None)
    expect(label, len(texts) == 1 and None not in texts,
           f"the PSPICE file writes the resonator parts as {sorted(map(str, texts))}")


def passband_cases():
    cases = []
    responses = [("chebyshev", 0.01), ("chebyshev", 0.1), ("chebyshev", 0.5),
                 ("butterworth", None)]
    for response, ripple in responses:
        for n in (3, 5, 8):
            for fraction in (0.01, 0.02, 0.05, 0.10):
                for rs, rl in ((50, 50), (50, 150)):
                    # An even-order Chebyshev needs unequal terminations.
                    if response == "chebyshev" and n % 2 == 0 and rs == rl:
                        continue
                    for form in FORMS:
                        cases.append((response, ripple, n, fraction, rs, rl,
                                      form))
    return cases


# 1b. The synthesized responses, against the definitions the responses'
# own test builds (scipy's Bessel, the truncated Gaussian series, Papoulis'
# Legendre polynomials), 3 dB at the prototype's 1 rad/s.

def synthesized_oracles():
    import importlib.util
    spec = importlib.util.spec_from_file_location(
        "responses", os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                  "responses_e2e_test.py"))
    responses = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(responses)

    def bessel_db(n, w):
        z, p, k = signal.bessel(n, 1, analog=True, norm="mag", output="zpk")
        return responses.zpk_db(z, p, k, w)

    return {"bessel": bessel_db, "gaussian": responses.gaussian_db,
            "legendre": responses.legendre_db}


def check_synthesized(oracles, response, n, fraction, form, folder):
    label = f"{form} {response} N={n} {fraction:.0%}"
    f0 = 100e6
    half = fraction / 2
    f1 = f0 * (math.sqrt(1 + half * half) - half)
    f2 = f0 * (math.sqrt(1 + half * half) + half)
    r = run(["design", "--poles", str(n), f"--{response}", "--bandpass",
             f"{f1!r},{f2!r}", "--coupled", form, "--json"], folder)
    if not expect(label, r.returncode == 0, f"exit {r.returncode}: "
                  f"{r.stderr.strip()}"):
        return
    report = json.loads(r.stdout)
    f1 = report["inputs"]["lowerEdgeHz"]
    f2 = report["inputs"]["upperEdgeHz"]
    width = f2 - f1
    ideal = lambda f: oracles[response](
        n, np.abs((np.asarray(f) ** 2 - f1 * f2) / (np.asarray(f) * width)))
    ladder = report["ladder"]
    points = passband_points(f1, f2, 1001)
    worst = float(np.max(np.abs(s21_db(ladder, points) - ideal(points))))
    expect(label, worst <= 0.05,
           f"S21 departs from the ideal by {worst:.4f} dB")
    got = lambda f: s21_db(ladder, f)[0]
    level = float(ideal([f1])[0])
    for edge in (f1, f2):
        at = crossing(got, level, edge - 0.1 * width, edge + 0.1 * width)
        expect(label, abs(at - edge) <= 1e-3 * width,
               f"3 dB edge {at:.1f} Hz, {abs(at - edge) / width:.3%} of the "
               "bandwidth from its place")


SYNTHESIZED = [(response, n, fraction, form)
               for response in ("bessel", "gaussian", "legendre")
               for n in (3, 5)
               for fraction in (0.02, 0.05)
               for form in FORMS]


# ---------------------------------------------------------------------------
# ngspice on a PSPICE file.

SPICE_SCALE = {"t": 1e12, "g": 1e9, "meg": 1e6, "k": 1e3, "m": 1e-3,
               "u": 1e-6, "n": 1e-9, "p": 1e-12, "f": 1e-15}


def spice_number(text):
    m = re.match(r"([-+]?[0-9.]+(?:[eE][-+]?[0-9]+)?)(meg|[tgkmunpf])?",
                 text.lower())
    return float(m.group(1)) * SPICE_SCALE.get(m.group(2) or "", 1.0)


def ngspice_s21(path, hertz):
    """S21 in dB from ngspice at each frequency: the file included as it is,
    the output node and terminations read from it."""
    text = open(path, encoding="latin-1").read()
    source = re.search(r"^ *Vin +100 +0 +AC +(\S+)", text, re.M)
    rs = re.search(r"^ *Rs +100 +(\d+) +(\S+)", text, re.M)
    rl = re.search(r"^ *RL +(\d+) +0 +(\S+)", text, re.M)
    offset = 20 * math.log10(2 * math.sqrt(spice_number(rs.group(2)) /
                                           spice_number(rl.group(2))) /
                             spice_number(source.group(1)))
    folder = os.path.dirname(os.path.abspath(path))
    out = os.path.join(folder, "points.txt")
    if os.path.exists(out):
        os.remove(out)
    lines = ["* wrapper", f'.include "{os.path.abspath(path)}"', ".control",
             "set appendwrite"]
    for f in hertz:
        lines += [f"ac lin 1 {f!r} {f!r}", f"wrdata {out} vdb({rl.group(1)})"]
    lines += ["quit", ".endc", ".end", ""]
    wrapper = os.path.join(folder, "wrapper.cir")
    with open(wrapper, "w") as w:
        w.write("\n".join(lines))
    r = subprocess.run([NGSPICE, "-b", "-n", wrapper], capture_output=True,
                       text=True, stdin=subprocess.DEVNULL, cwd=folder)
    # The header's first line, "=====KORVEL ...", draws a note of its
    # leading characters; anything else is a problem.
    problems = [line for line in (r.stdout + r.stderr).splitlines()
                if re.search(r"error|warning", line, re.I)
                and "unusual leading characters" not in line.lower()]
    if r.returncode != 0 or problems:
        raise RuntimeError(f"ngspice exit {r.returncode}: {problems}")
    return [row[1] + offset for row in np.loadtxt(out, ndmin=2)]


# 3 and 4: ngspice and the check on the files.
def check_files(form, extra, folder):
    label = f"{form} {' '.join(extra)} [files]"
    args = ["design", "--rs", "50", "--rl", "75", "--poles", "4",
            "--chebyshev", "0.1", "--bandpass", "95MHz,105MHz", "--coupled",
            form, "--response", "--json", "--spice", "f.cir", "--touchstone",
            "f.ckt", "--mmicad", "f.mca"] + extra
    r = run(args, folder)
    if not expect(label, r.returncode == 0, f"exit {r.returncode}: "
                  f"{r.stderr.strip()}"):
        return
    report = json.loads(r.stdout)
    rows = report["response"]["points"]
    key = "built" if extra else "files"
    hertz = [row["hertz"] for row in rows]
    try:
        spice = ngspice_s21(os.path.join(folder, "f.cir"), hertz)
    except (RuntimeError, OSError) as error:
        fail(label, str(error))
        return
    for row, got in zip(rows, spice):
        want = row[key]["s21Db"] if key in row else row["files"]["s21Db"]
        expect(label, abs(got - want) <= 0.01,
               f"ngspice {got:.4f} dB against {want:.4f} dB at "
               f"{row['hertz']:.0f} Hz")
    for name in ("f.cir", "f.ckt", "f.mca"):
        c = run(["check", name], folder)
        expect(label, c.returncode == 0 and "Result: passed" in c.stdout,
               f"korvel check {name}: exit {c.returncode} "
               f"{c.stderr.strip()} {c.stdout.strip().splitlines()[-2:]}")


# ---------------------------------------------------------------------------
# 5: the two narrow designs.

def built_figures(args, folder):
    """The built filter's loss at the centre and its edges, in ngspice: the
    edges where S21 falls 3 dB below the pass band's best."""
    r = run(["design"] + args + ["--series", "E24", "--q-inductor", "80",
                                 "--spice", "b.cir", "--json"], folder)
    if r.returncode != 0:
        raise RuntimeError(r.stderr)
    report = json.loads(r.stdout)
    f1 = report["inputs"]["lowerEdgeHz"]
    f2 = report["inputs"]["upperEdgeHz"]
    f0 = math.sqrt(f1 * f2)
    width = f2 - f1
    grid = list(np.linspace(f1 - 2 * width, f2 + 2 * width, 2001))
    s21 = ngspice_s21(os.path.join(folder, "b.cir"), grid + [f0])
    swept, centre = np.array(s21[:-1]), s21[-1]
    best = float(np.max(swept))
    inside = np.where(swept >= best - 3)[0]
    return {"loss": -centre, "best": -best,
            "lower": grid[inside[0]], "upper": grid[inside[-1]],
            "f1": f1, "f2": f2, "ladder": report.get("ladder")}


def check_narrow(folder):
    # The 10.7 MHz filter's band is 1.9 % wide: its tuning capacitors,
    # each rounded to E24 on its own (up to 4.9 %), detune the resonators
    # by up to 2.4 % of the centre, and no choice of the common inductor
    # keeps its edges as close as the classic ladder's happen to stay. Its
    # shift is printed, not judged; re-tuning around standard values is no
    # part of --series here.
    designs = [
        ("10.7 MHz", ["--rs", "330", "--rl", "330", "--poles", "3",
                      "--chebyshev", "0.1", "--bandpass", "10.6MHz,10.8MHz"],
         False),
        ("433 MHz", ["--poles", "3", "--chebyshev", "0.1", "--bandpass",
                     "428MHz,438MHz"], True),
    ]
    for name, args, shift_asserted in designs:
        label = f"{name} [as built]"
        try:
            classic = built_figures(args, folder)
            coupled = built_figures(args + ["--coupled", "auto"], folder)
        except (RuntimeError, OSError) as error:
            fail(label, str(error))
            continue
        for branch in coupled["ladder"]["branches"]:
            for p in branch["parts"]:
                if p["kind"] == "capacitor":
                    expect(label, p["si"] >= 1e-12,
                           f"{p['name']} {p['si']:.4g} F below 1 pF")
                if p["kind"] == "inductor":
                    expect(label, p["si"] >= 5e-9,
                           f"{p['name']} {p['si']:.4g} H below 5 nH")
        # The ideal's 3 dB edges (below its peak), from its definition.
        ideal = Ideal("chebyshev", 3, 0.1, classic["f1"], classic["f2"], 1, 1)
        width = classic["f2"] - classic["f1"]
        level = ideal.peak_db() - 3.0103
        edges = (crossing(lambda f: ideal.db(f), level,
                          classic["f1"] - width, classic["f1"]),
                 crossing(lambda f: ideal.db(f), level, classic["f2"],
                          classic["f2"] + width))
        shift = {}
        for which, fig in (("classic", classic), ("coupled", coupled)):
            shift[which] = max(abs(fig["lower"] - edges[0]),
                               abs(fig["upper"] - edges[1]))
            print(f"{name} {which}: centre loss {fig['loss']:.2f} dB, "
                  f"3 dB band {fig['lower'] / 1e6:.3f} to "
                  f"{fig['upper'] / 1e6:.3f} MHz, largest edge shift "
                  f"{shift[which] / 1e3:.1f} kHz")
        expect(label, coupled["loss"] < classic["loss"],
               f"coupled loses {coupled['loss']:.2f} dB, classic "
               f"{classic['loss']:.2f} dB")
        if not shift_asserted:
            continue
        expect(label, shift["coupled"] < shift["classic"],
               f"coupled edges move {shift['coupled']:.0f} Hz, classic "
               f"{shift['classic']:.0f} Hz")


# ---------------------------------------------------------------------------
# 6: the refusals.

REFUSALS = [
    (["--poles", "3", "--lowpass", "10MHz", "--coupled", "top-c"],
     "--coupled"),
    (["--poles", "3", "--highpass", "10MHz", "--coupled", "auto"],
     "--coupled"),
    (["--poles", "3", "--bandstop", "10MHz,11MHz", "--coupled", "top-c"],
     "--coupled"),
    (["--poles", "3", "--elliptic", "0.1", "--stop-db", "40", "--bandpass",
      "10MHz,11MHz", "--coupled", "top-c"], "--elliptic"),
    (["--poles", "3", "--bandpass", "10MHz,11MHz", "--coupled", "top-x"],
     "--coupled"),
    (["--poles", "3", "--bandpass", "10MHz,11MHz", "--inductor", "1uH"],
     "--inductor"),
    (["--poles", "3", "--bandpass", "10MHz,11MHz", "--coupled", "top-l",
      "--inductor", "1uH"], "--inductor"),
    (["--poles", "3", "--bandpass", "10MHz,11MHz", "--coupled", "top-c",
      "--resonator-capacitor", "100pF"], "--resonator-capacitor"),
    (["--poles", "3", "--bandpass", "10MHz,11MHz", "--coupled", "top-c",
      "--inductor", "1H"], "--inductor"),
    (["--poles", "5", "--bandpass", "50MHz,150MHz", "--coupled", "shunt-c"],
     "at most"),
]


def check_refusals(folder):
    for args, word in REFUSALS:
        label = " ".join(args) + " [refusal]"
        r = run(["design"] + args + ["--spice", "r.cir"], folder)
        expect(label, r.returncode == 2, f"exit {r.returncode}")
        lines = r.stderr.splitlines()
        expect(label, len(lines) == 1 and lines[0].startswith(
            "korvel design: ") and word in lines[0], f"stderr {r.stderr!r}")
        expect(label, r.stdout == "", f"stdout {r.stdout!r}")
        expect(label, not os.path.exists(os.path.join(folder, "r.cir")),
               "a file was written")


# The worked example's picture is the schematic the command draws now.
def check_docs_schematic(folder):
    label = "docs/coupled_resonators.svg"
    r = run(["design", "--rs", "330", "--rl", "330", "--poles", "3",
             "--chebyshev", "0.1", "--bandpass", "10.6MHz,10.8MHz",
             "--coupled", "top-c", "--inductor", "1uH", "--schematic",
             "if.svg"], folder)
    docs = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                        "..", "docs", "coupled_resonators.svg")
    expect(label, r.returncode == 0 and
           open(os.path.join(folder, "if.svg"), "rb").read() ==
           open(docs, "rb").read(),
           "is not the schematic the command draws now; draw it again")


def main():
    with tempfile.TemporaryDirectory() as folder:
        check_docs_schematic(folder)
        cases = passband_cases()
        for case in cases:
            check_passband(case, folder)
        oracles = synthesized_oracles()
        for case in SYNTHESIZED:
            check_synthesized(oracles, *case, folder)
        for form in FORMS:
            check_files(form, [], folder)
            check_files(form, ["--series", "E24", "--q-inductor", "80",
                               "--q-capacitor", "500"], folder)
        check_narrow(folder)
        check_refusals(folder)
    print(f"{len(cases)} pass-band designs, {checks[0]} checks, "
          f"{len(failures)} failures")
    for line in failures:
        print("FAIL", line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
