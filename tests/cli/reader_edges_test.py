#!/usr/bin/python3
"""The edges of what `korvel check` reads and judges, through the real
binary, with ngspice as the judge of what a file holds:
  1. the PSPICE files' DC aids (RDC across a node, RDS in a loop) with
     terminations 50 and 1000 times apart either way: ngspice runs the
     file without a complaint, the check leaves the aids out of the ladder
     and passes; aids edited slightly (a value 3 % off, another blank) are
     still aids; a resistor of an aid's name beyond the tenfold margin (an
     RDC a twentieth of the aid, an RDS twenty times it) is a part;
  2. a source Vin at the ground node is refused at Vin's own line;
  3. resonators written capacitor first (a series C then L, a parallel C
     with L, in KORVEL's own files with their lines turned round) read as
     the same circuit: the check passes, S21 and the figures as with the
     inductor first, S21 as ngspice simulates it within 0.01 dB;
  4. synthesized designs of 20 poles and a 20-pole bandstop are checked
     (not skipped) and pass;
  5. a Touchstone and an MMICAD value with a lower-case d exponent (and an
     upper-case D) read as the same number with an E;
  6. a design whose files need values to 1E-9 (a 9-pole elliptic bandpass
     0.1 % wide): ngspice on its PSPICE file and on the same circuit with
     the JSON's values to 17 digits agree within 0.005 dB over the pass
     band;
  7. wide bandpasses (10 MHz and 1 MHz to 1 GHz, a record's and a general
     design's) are judged from their lower edge: the pass band from the
     lower edge to the upper, the stop band below from above 0 Hz up to
     the lower edge (never turned round), and a part changed by 10 % fails
     the check.

usage: reader_edges_test.py KORVEL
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


def ngspice(path, hertz):
    """S21 in dB of a PSPICE file at `hertz`, and ngspice's complaints."""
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
    lines = ["* wrapper", f'.include "{os.path.abspath(path)}"', ".control",
             "set appendwrite"]
    for f in hertz:
        lines += [f"ac lin 1 {f!r} {f!r}", f"wrdata {out} vdb({rl.group(1)})"]
    lines += ["quit", ".endc", ".end", ""]
    wrapper = os.path.join(folder, "wrapper.cir")
    with open(wrapper, "w") as w:
        w.write("\n".join(lines))
    r = subprocess.run([NGSPICE, "-b", "-n", wrapper], capture_output=True,
                       text=True, cwd=folder, stdin=subprocess.DEVNULL)
    complaints = [line for line in (r.stdout + r.stderr).splitlines()
                  if re.search(r"error|warning|singular", line, re.I)
                  and "unusual leading characters" not in line.lower()]
    data = np.loadtxt(out, ndmin=2) if os.path.exists(out) else []
    return [row[1] + offset for row in data], complaints


def write(folder, name, text):
    with open(os.path.join(folder, name), "w", newline="") as f:
        f.write(text)


def read(folder, name):
    with open(os.path.join(folder, name), newline="") as f:
        return f.read()


def check_json(folder, name, *more):
    r = korvel(folder, "check", name, "--json", *more)
    try:
        return r, json.loads(r.stdout)
    except ValueError:
        return r, None


def dc_aids(folder):
    cases = [
        # (design, the aid its file must hold)
        ("--poles 3 --elliptic 0.1 --stop-db 40 --highpass 2.4GHz --first "
         "series", "RDC"),
        ("--poles 6 --elliptic 0.2 --stop-db 40 --highpass 1GHz --first "
         "shunt", "RDS"),
        ("--poles 4 --elliptic 0.5 --stop-db 40 --bandpass 100MHz,120MHz "
         "--first shunt", "RDS"),
    ]
    for options, aid in cases:
        for rs, rl in (("1", "50"), ("50", "1"), ("0.05", "50"),
                       ("50", "50000")):
            label = f"{options} --rs {rs} --rl {rl}"
            r = korvel(folder, "design", *options.split(), "--rs", rs,
                       "--rl", rl, "--spice", "a.cir")
            if r.returncode != 0:
                # Not every load is realizable for every form: the even
                # elliptic's and the forms' load ranges.
                continue
            text = read(folder, "a.cir")
            check(re.search(rf"^ {aid}\d+ ", text, re.M), label,
                  f"no {aid} in the file")
            points = [float(x) for x in np.geomspace(1e6, 1e10, 9)]
            _, complaints = ngspice(os.path.join(folder, "a.cir"), points)
            check(not complaints, label, f"ngspice: {complaints[:2]}")
            # The aids as written, slightly edited, and a real RDC part.
            edits = [("as written", text)]
            value = re.search(rf"^( {aid}\d+ +\d+ +\d+ +)(\S+)", text, re.M)
            edited = text.replace(value.group(0), value.group(1) + repr(
                spice_number(value.group(2)) * (0.97 if aid == "RDC"
                                                else 1.03)), 1)
            edits.append(("3 % off", edited))
            edits.append(("blanks", text.replace(value.group(0),
                                                 value.group(0).replace(
                                                     " ", "  ", 1), 1)))
            for what, variant in edits:
                write(folder, "b.cir", variant)
                c, data = check_json(folder, "b.cir")
                if not check(data is not None, label,
                             f"{what}: exit {c.returncode}: "
                             f"{c.stderr.strip()}"):
                    continue
                names = [p["name"] for b in data["ladder"]["branches"]
                         for p in b["parts"]]
                check(not any(n.upper().startswith(("RDC", "RDS"))
                              for n in names), label,
                      f"{what}: the aids read as parts: {names}")
                check(data["check"]["passed"] and data["check"]["checked"],
                      label, f"{what}: the check: {data['check']}")
            # A resistor of the aid's name but a twentieth of its size (an
            # RDC) or twenty times it (an RDS), beyond the tenfold margin
            # an aid is read with: a part of the filter.
            real = text.replace(value.group(0), value.group(1) + repr(
                spice_number(value.group(2)) * (0.05 if aid == "RDC"
                                                else 20)), 1)
            write(folder, "b.cir", real)
            c, data = check_json(folder, "b.cir")
            names = [p["name"] for b in data["ladder"]["branches"]
                     for p in b["parts"]] if data else []
            check(any(n.upper().startswith(aid) for n in names), label,
                  f"{aid} beyond the margin left out of the ladder: {names} "
                  f"({c.stderr.strip()})")


def source_at_ground(folder):
    label = "a source at the ground"
    korvel(folder, "design", "--poles", "5", "--bessel", "--lowpass", "1MHz",
           "--spice", "s.cir")
    lines = read(folder, "s.cir").split("\r\n")
    at = next(i for i, line in enumerate(lines) if line.startswith(" Vin "))
    rs = next(i for i, line in enumerate(lines) if line.startswith(" Rs "))
    lines[at] = re.sub(r"^ Vin +\d+", " Vin 0", lines[at])
    lines[rs] = re.sub(r"^ Rs +\d+", " Rs 0", lines[rs])
    write(folder, "g.cir", "\r\n".join(lines))
    r = korvel(folder, "check", "g.cir")
    check(r.returncode == 2 and r.stdout == "", label,
          f"exit {r.returncode}, stdout {r.stdout[:100]!r}")
    check(r.stderr.startswith(f"korvel check: g.cir:{at + 1}: "), label,
          f"not refused at Vin's line {at + 1}: {r.stderr.strip()}")


def swapped_lines(text, first, second):
    """The text with the lines starting " FIRST " and " SECOND " in each
    other's place."""
    lines = text.split("\r\n")
    a = next(i for i, line in enumerate(lines) if line.startswith(f" {first} "))
    b = next(i for i, line in enumerate(lines)
             if line.startswith(f" {second} "))
    lines[a], lines[b] = lines[b], lines[a]
    return "\r\n".join(lines)


def capacitor_first(folder):
    """KORVEL's files write a resonator's inductor first: the same files
    with each capacitor first (parallel pairs swapped, a series pair's
    nodes turned round) are the same circuits, and read as them."""
    cases = [
        ("--poles 5 --elliptic 0.1 --stop-db 40 --lowpass 1MHz",
         [("L2", "C2"), ("L4", "C4")], []),
        ("--poles 4 --elliptic 0.1 --stop-db 40 --bandpass 1MHz,1.2MHz",
         [("L1", "C1"), ("L2b", "C2b")], [("L2a", "C2a"), ("L4", "C4")]),
    ]
    for options, parallel, series in cases:
        label = f"capacitor first: {options}"
        korvel(folder, "design", *options.split(), "--spice", "r.cir")
        text = read(folder, "r.cir")
        _, plain = check_json(folder, "r.cir", "--response")
        for first, second in parallel:
            text = swapped_lines(text, first, second)
        for inductor, capacitor in series:
            # " L2a 1  103 ..." and " C2a 103  2 ..." become " C2a 1  103"
            # and " L2a 103  2": the capacitor on the first node's side.
            l = re.search(rf"^ {inductor} +(\d+) +(\d+) +(\S+)", text, re.M)
            c = re.search(rf"^ {capacitor} +(\d+) +(\d+) +(\S+)", text, re.M)
            text = text.replace(l.group(0), f" {capacitor} {l.group(1)} "
                                f"{l.group(2)} {c.group(3)}", 1)
            text = text.replace(c.group(0), f" {inductor} {c.group(1)} "
                                f"{c.group(2)} {l.group(3)}", 1)
        write(folder, "rc.cir", text)
        c, data = check_json(folder, "rc.cir", "--response")
        if not check(data is not None and plain is not None, label,
                     f"exit {c.returncode}: {c.stderr.strip()}"):
            continue
        check(data["check"]["passed"], label, f"the check: {data['check']}")
        points = data["response"]["points"]
        hertz = [p["hertz"] for p in points]
        spice, _ = ngspice(os.path.join(folder, "rc.cir"), hertz)
        for p, q, want in zip(points, plain["response"]["points"], spice):
            got = p["files"]["s21Db"]
            check(abs(got - q["files"]["s21Db"]) <= 1e-9, label,
                  f"S21 {got} dB at {p['hertz']} Hz, inductor first "
                  f"{q['files']['s21Db']} dB")
            check(abs(got - want) <= 0.01 or (got < -80 and want < -80),
                  label, f"S21 {got} dB at {p['hertz']} Hz, ngspice {want}")
        figures = data["response"]["figures"]["files"]
        check(figures == plain["response"]["figures"]["files"], label,
              f"the figures differ: {figures}")


def twenty_poles(folder):
    for options in ("--bessel --lowpass 1MHz", "--legendre --highpass 1MHz",
                    "--gaussian --bandpass 1MHz,2MHz",
                    "--butterworth --bandstop 1MHz,2MHz"):
        label = f"--poles 20 {options}"
        r = korvel(folder, "design", "--poles", "20", *options.split(),
                   "--spice", "t.cir", "--touchstone", "t.ckt")
        if not check(r.returncode == 0, label, f"design exit {r.returncode}"):
            continue
        for name in ("t.cir", "t.ckt"):
            c, data = check_json(folder, name)
            check(data is not None and data["check"]["checked"] and
                  data["check"]["passed"], label,
                  f"{name}: exit {c.returncode}, "
                  f"{data['check'] if data else c.stderr.strip()}")


def d_exponents(folder):
    korvel(folder, "design", "--poles", "3", "--elliptic", "0.1", "--stop-db",
           "40", "--highpass", "2.4GHz", "--first", "series", "--touchstone",
           "e.ckt", "--mmicad", "m.ckt")
    for name in ("e.ckt", "m.ckt"):
        label = f"d exponents in {name}"
        text = read(folder, name)
        value = re.search(r"C= +([0-9.]+)", text)
        want = float(value.group(1))
        _, plain = check_json(folder, name)
        for exponent in ("d", "D"):
            mantissa = f"{want * 10:.10g}"
            edited = text.replace(value.group(0),
                                  f"C= {mantissa}{exponent}-1", 1)
            write(folder, "d" + name, edited)
            c, data = check_json(folder, "d" + name)
            if not check(data is not None, label,
                         f"{exponent}: exit {c.returncode}: "
                         f"{c.stderr.strip()}"):
                continue
            check(data["response"] == plain["response"], label,
                  f"{mantissa}{exponent}-1 reads otherwise than {want}")


def fine_values(folder):
    label = "a 9-pole elliptic bandpass 0.1 % wide"
    r = korvel(folder, "design", "--poles", "9", "--elliptic", "0.01",
               "--stop-db", "80", "--bandpass", "1GHz,1.001GHz", "--spice",
               "v.cir", "--json")
    # The stray-part warnings of so narrow a band are expected; any other
    # warning (the files' digits) is not.
    others = [line for line in r.stderr.splitlines()
              if "warning" in line and "strays swamp" not in line
              and "inductors spread" not in line]
    if not check(r.returncode == 0 and not others, label,
                 f"exit {r.returncode}: {r.stderr.strip()}"):
        return
    parts = {p["name"]: p["si"] for b in json.loads(r.stdout)["ladder"]
             ["branches"] for p in b["parts"]}
    text = read(folder, "v.cir")
    exact = text
    for m in re.finditer(r"^ ([LC]\w*) +(\d+) +(\d+) +(\S+)", text, re.M):
        if m.group(1) in parts:
            exact = exact.replace(m.group(0), f" {m.group(1)} {m.group(2)} "
                                  f"{m.group(3)} {parts[m.group(1)]!r}", 1)
    check(exact != text, label, "no part replaced")
    write(folder, "exact.cir", exact)
    hertz = [float(x) for x in np.linspace(1e9, 1.001e9, 201)]
    files, complaints = ngspice(os.path.join(folder, "v.cir"), hertz)
    design, _ = ngspice(os.path.join(folder, "exact.cir"), hertz)
    check(not complaints, label, f"ngspice: {complaints[:2]}")
    worst = max(abs(a - b) for a, b in zip(files, design))
    check(worst <= 0.005, label,
          f"the files depart from the design by {worst:.4f} dB in the pass "
          "band")


def wide_bandpass(folder):
    for response in ("--butterworth", "--bessel"):
        for lower in ("10MHz", "1MHz"):
            label = f"a {response} bandpass from {lower} to 1 GHz"
            korvel(folder, "design", "--poles", "5", response, "--bandpass",
                   f"{lower},1GHz", "--spice", "w.cir", "--touchstone",
                   "w.ckt")
            edge = spice_number(lower.replace("MHz", "meg"))
            for name in ("w.cir", "w.ckt"):
                c, data = check_json(folder, name)
                if not check(data is not None and data["check"]["passed"],
                             label, f"{name}: exit {c.returncode}"):
                    continue
                band = data["check"]["passBand"]
                check(abs(band["fromHz"] / edge - 1) < 1e-3 and
                      abs(band["toHz"] / 1e9 - 1) < 1e-3, label,
                      f"{name}: pass band judged {band['fromHz']} to "
                      f"{band['toHz']}")
                # The stop band below the band: from above 0 Hz to the
                # lower edge, never turned round (a tenth of the centre
                # lies above 1 MHz).
                stop = data["check"]["stopBand"]
                check(0 < stop["fromHz"] < edge, label,
                      f"{name}: stop band judged from {stop['fromHz']} Hz")
    # The first inductor 10 % larger fails.
    text = read(folder, "w.cir")
    m = re.search(r"^( L1 +\d+ +\d+ +)([0-9.]+)(\w*)", text, re.M)
    write(folder, "x.cir", text.replace(
        m.group(0), f"{m.group(1)}{float(m.group(2)) * 1.1:.4f}{m.group(3)}",
        1))
    c, data = check_json(folder, "x.cir")
    check(c.returncode == 3 and data and not data["check"]["passed"], label,
          f"L1 10 % larger: exit {c.returncode}")


def main():
    with tempfile.TemporaryDirectory() as folder:
        for test in (dc_aids, source_at_ground, capacitor_first,
                     twenty_poles, d_exponents, fine_values, wide_bandpass):
            test(folder)
    for failure in failures:
        print("FAIL", failure)
    print(f"{counted[0] - len(failures)} of {counted[0]} checks pass")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
