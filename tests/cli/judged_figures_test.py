#!/usr/bin/python3
"""Figures of `korvel design` and `korvel check` that an engineer reads as
numbers, through the real binary, judged by ngspice and by the numbers'
own rules:
  1. the worst return loss of `check --response` is judged over the same
     band as the design's own `--response` (the -1 dB band of a design cut
     off at 3 dB, a 3 dB Chebyshev's ripple level, a ripple band's edges),
     within 1E-4 of the band's edges; and where the band ends at a level,
     ngspice on the PSPICE file finds S21 there that level below the
     band's peak (its own sampled maximum, the mismatch of unequal
     terminations included), within 0.02 dB: an unequal odd Chebyshev whose
     S21 never reaches -0.5 dB among them, whose band must not shrink to a
     point;
  2. the check of a build's file names the ripple its header carries as
     written ("ripple 0.1 dB"), never a single's digits ("0.100000001");
  3. the yield's margin spread in JSON holds shortest decimals of singles:
     each number's text is what a single of it prints as;
  4. the worst trial's part list gives every value in engineering units
     (f, p, n, u, m or none, 1 <= mantissa < 1000) equal to the JSON's
     drawn and nominal values to six significant digits; so does the
     component table of a general design and of its checked file (values
     as small as femtohenries and as large as kilofarads among them).

usage: judged_figures_test.py KORVEL
"""
import json
import math
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

KORVEL = sys.argv[1]
NGSPICE = "/usr/bin/ngspice"
failures = []
counted = [0]


def check(condition, label, message):
    counted[0] += 1
    if not condition:
        failures.append(f"{label}: {message}")
    return condition


def korvel(folder, *words):
    return subprocess.run([KORVEL, *words], cwd=folder, capture_output=True,
                          text=True, stdin=subprocess.DEVNULL)


SPICE_SCALE = {"t": 1e12, "g": 1e9, "meg": 1e6, "k": 1e3, "m": 1e-3,
               "u": 1e-6, "n": 1e-9, "p": 1e-12, "f": 1e-15}


def spice_number(text):
    m = re.match(r"([-+]?[0-9.]+(?:[eE][-+]?[0-9]+)?)(meg|[tgkmunpf])?",
                 text.lower())
    return float(m.group(1)) * SPICE_SCALE.get(m.group(2) or "", 1.0)


def ngspice_s21(path, hertz):
    """S21 in dB of the PSPICE file at each frequency of `hertz`."""
    text = open(path, encoding="latin-1").read()
    source = re.search(r"^ *Vin +\d+ +0 +AC +(\S+)", text, re.M)
    rs = re.search(r"^ *Rs +\d+ +(\d+) +(\S+)", text, re.M)
    rl = re.search(r"^ *RL +(\d+) +0 +(\S+)", text, re.M)
    offset = 20 * math.log10(2 * math.sqrt(
        spice_number(rs.group(2)) / spice_number(rl.group(2)))
        / spice_number(source.group(1)))
    folder = os.path.dirname(os.path.abspath(path))
    out = os.path.join(folder, "points.txt")
    if os.path.exists(out):
        os.remove(out)
    lines = [f'.include "{os.path.abspath(path)}"', ".control",
             "set appendwrite"]
    for f in hertz:
        lines += [f"ac lin 1 {f!r} {f!r}", f"wrdata {out} vdb({rl.group(1)})"]
    lines += ["quit", ".endc", ".end", ""]
    wrapper = os.path.join(folder, "wrapper.cir")
    with open(wrapper, "w") as w:
        w.write("* wrapper\n" + "\n".join(lines))
    subprocess.run([NGSPICE, "-b", "-n", wrapper], capture_output=True,
                   cwd=folder, stdin=subprocess.DEVNULL, check=True)
    return [row[1] + offset for row in np.loadtxt(out, ndmin=2)]


def band_of(worst):
    bands = [(worst["fromHz"], worst["toHz"])]
    if "upperFromHz" in worst:
        bands.append((worst["upperFromHz"], worst["upperToHz"]))
    return bands


# (design options, the level below the band's peak at which the band is
# cut, or None where it ends at the design's own edges).
RETURN_LOSS_CASES = [
    ("--poles 5 --butterworth --lowpass 1MHz", 1.0),
    ("--poles 4 --chebyshev 0.5 --3db --rl 150 --lowpass 10MHz", 0.5),
    ("--poles 5 --chebyshev 0.5 --lowpass 1MHz", None),
    ("--poles 5 --bessel --bandpass 1MHz,2MHz", 1.0),
    ("--poles 5 --elliptic 0.5 --stop-db 40 --highpass 1MHz", None),
    ("--poles 4 --butterworth --bandstop 1MHz,2MHz", 1.0),
    ("--poles 3 --chebyshev 0.5 --3db --rs 50 --rl 200 --highpass 10MHz",
     0.5),
    ("--rs 50 --rl 75 --poles 5 --highpass 100MHz", 1.0),
    ("--poles 5 --legendre --highpass 2.4GHz", 1.0),
    ("--poles 5 --bandpass 88MHz,108MHz --series E12 --q-inductor 100 "
     "--q-capacitor 400", 1.0),
]


def return_loss_bands(folder):
    for options, level in RETURN_LOSS_CASES:
        label = options
        for name in ("f.cir", "d.json"):
            if os.path.exists(os.path.join(folder, name)):
                os.remove(os.path.join(folder, name))
        r = korvel(folder, "design", *options.split(), "--response", "--json",
                   "--spice", "f.cir")
        if not check(r.returncode == 0, label, f"design exit {r.returncode}"):
            continue
        figures = json.loads(r.stdout)["response"]["figures"]
        designed = band_of(figures["design"]["worstReturnLoss"])
        c = korvel(folder, "check", "f.cir", "--response", "--json")
        if not check(c.returncode == 0, label, f"check exit {c.returncode}: "
                     f"{c.stderr.strip()}"):
            continue
        checked = band_of(
            json.loads(c.stdout)["response"]["figures"]["files"]
            ["worstReturnLoss"])
        for (a, b), (x, y) in zip(designed, checked):
            check(abs(a - x) <= 1e-4 * max(abs(a), 1) and
                  abs(b - y) <= 1e-4 * max(abs(b), 1), label,
                  f"check judges {x:.6g} to {y:.6g} Hz, the design "
                  f"{a:.6g} to {b:.6g} Hz")
        for a, b in designed:
            check(b > a * (1 + 1e-3), label,
                  f"the band {a:.6g} to {b:.6g} Hz is no band")
        if level is None or "--q-inductor" in options:
            continue
        # The band's peak as ngspice finds it on a dense sampling, then S21
        # at each edge cut at the level.
        samples = []
        for a, b in designed:
            lo = max(a, 1e-3 * b)
            samples += list(np.geomspace(lo, b, 400)) if b > 10 * lo else \
                list(np.linspace(lo, b, 400))
        if "--highpass" in options or "--bandstop" in options:
            # The peak of a highpass lies far above the band searched.
            samples.append(100 * max(b for _, b in designed))
        spice = os.path.join(folder, "f.cir")
        peak = max(ngspice_s21(spice, samples))
        if peak > -5e-5:
            peak = 0.0
        # Every edge lies inside the level (an edge of the search, 10 times
        # a cut-off, above it), and one at least on it.
        edges = [e for a, b in designed for e in (a, b) if e > 0]
        at = ngspice_s21(spice, edges)
        for hertz, db in zip(edges, at):
            check(db >= peak - level - 0.02, label,
                  f"S21 {db:.4f} dB at {hertz:.6g} Hz is below the level "
                  f"{peak - level:.4f} dB")
        check(any(abs(db - (peak - level)) <= 0.02 for db in at), label,
              f"no edge at {peak - level:.4f} dB (S21 {at} at {edges})")


def ripple_as_written(folder):
    label = "check of a Q build's Chebyshev file"
    r = korvel(folder, "design", "--poles", "5", "--chebyshev", "0.1",
               "--lowpass", "1MHz", "--q-inductor", "100", "--spice", "q.cir")
    if not check(r.returncode == 0, label, f"design exit {r.returncode}"):
        return
    text = korvel(folder, "check", "q.cir").stdout
    data = korvel(folder, "check", "q.cir", "--json").stdout
    check("ripple 0.1 dB" in text, label, f"no 'ripple 0.1 dB' in: {text}")
    check("ripple 0.1 dB" in json.loads(data)["check"]["response"], label,
          f"JSON response {json.loads(data)['check']['response']!r}")
    check(not re.search(r"0\.10000000|0\.09999999", text + data), label,
          "single-precision digits in the check")


YIELD = ["design", "--poles", "5", "--chebyshev", "0.1", "--lowpass", "1MHz",
         "--stop", "2MHz:10MHz:30", "--pass", "1kHz:1MHz:0.2",
         "--tolerance", "2", "--trials", "300"]

PREFIX = {"f": 1e-15, "p": 1e-12, "n": 1e-9, "u": 1e-6, "m": 1e-3, "": 1.0,
          "k": 1e3, "M": 1e6, "G": 1e9}


def yield_numbers(folder):
    label = "yield JSON"
    r = korvel(folder, *YIELD, "--json")
    if not check(r.returncode == 0, label, f"exit {r.returncode}"):
        return
    texts = re.findall(r'"(minimumDb|percentile1Db|percentile5Db|medianDb)":'
                       r' (\S+?),?\n', r.stdout)
    check(len(texts) == 8, label, f"{len(texts)} spread numbers")
    for key, text in texts:
        value = float(text)
        check(str(np.float32(value)) == text, label,
              f"{key} {text} is not the shortest decimal of a single "
              f"({np.float32(value)})")
    parts = json.loads(r.stdout)["yield"]["worstTrial"]["parts"]
    label = "worst trial's parts"
    t = korvel(folder, *YIELD)
    rows = re.findall(r"^    (\S+) = (\S+) (\S*)([FH]|ohm) \(nominal (\S+) "
                      r"(\S*)([FH]|ohm),", t.stdout, re.M)
    check(len(rows) == len(parts) == 5, label,
          f"{len(rows)} rows for {len(parts)} parts: {t.stdout}")
    for row, part in zip(rows, parts):
        name, drawn, prefix, _, nominal, nominal_prefix, _ = row
        check(name == part["name"], label, f"{name} against {part['name']}")
        for text, pre, want in ((drawn, prefix, part["drawn"]),
                                (nominal, nominal_prefix, part["nominal"])):
            mantissa = float(text)
            check(pre in PREFIX and 1 <= abs(mantissa) < 1000, label,
                  f"{name}: {text} {pre}: no engineering unit")
            got = mantissa * PREFIX.get(pre, math.nan)
            check(abs(got - want) <= 5e-6 * abs(want), label,
                  f"{name}: {text} {pre} is not {want!r}")


TABLE_ROW = re.compile(r"^(?:\d+ +(?:shunt|series) +\d+-\d+ +)?([LC]\w*) +"
                       r"([-0-9.e+]+) (f|p|n|u|m|k|M|G|)([FH])(?: |$)")


def table_units(folder):
    """The component table of a general design (and of a checked file of
    one) gives each L and C in engineering units, equal to the JSON's SI
    value to six significant digits."""
    for options in ("--poles 5 --bessel --bandpass 1GHz,1.001GHz",
                    "--poles 3 --elliptic 0.1 --stop-edge 1.0000001",
                    "--poles 5 --elliptic 0.1 --stop-db 40 --lowpass 100MHz",
                    "--poles 4 --legendre --bandstop 10kHz,12kHz"):
        label = f"the table of {options}"
        r = korvel(folder, "design", *options.split(), "--spice", "t.cir")
        j = korvel(folder, "design", *options.split(), "--json")
        if not check(r.returncode == 0 and j.returncode == 0, label,
                     f"exit {r.returncode}, {j.returncode}"):
            continue
        si = {p["name"]: p["si"] for b in json.loads(j.stdout)["ladder"]
              ["branches"] for p in b["parts"]}
        c = korvel(folder, "check", "t.cir")
        for which, text in (("design", r.stdout), ("check", c.stdout)):
            rows = [TABLE_ROW.match(line.strip()) for line in
                    text.splitlines()]
            rows = [m for m in rows if m]
            check(len(rows) == len(si), label,
                  f"{which}: {len(rows)} rows for {len(si)} parts")
            for m in rows:
                name, number, prefix = m.group(1), float(m.group(2)), \
                    m.group(3)
                want = si.get(name, math.nan)
                if 1e-15 <= abs(want) < 1e12:
                    check(1 <= abs(number) < 1000, label,
                          f"{which}: {name} {m.group(0)!r}: no engineering "
                          "unit")
                got = number * PREFIX.get(prefix, math.nan)
                # The check's file holds the files' digits.
                tolerance = 5e-6 if which == "design" else 1e-3
                check(abs(got - want) <= tolerance * abs(want), label,
                      f"{which}: {name} {m.group(0)!r} is not {want!r}")


def main():
    with tempfile.TemporaryDirectory() as folder:
        return_loss_bands(folder)
        ripple_as_written(folder)
        yield_numbers(folder)
        table_units(folder)
    for failure in failures:
        print("FAIL", failure)
    print(f"{counted[0] - len(failures)} of {counted[0]} checks pass")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
