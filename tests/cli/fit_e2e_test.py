#!/usr/bin/python3
"""Standard values chosen together (--fit), through the real binary and
confirmed by ngspice on the PSPICE file it writes.

For each design below, built of standard values with and without --fit
against its mask, ngspice sweeps every band of the mask densely (about
10 Hz steps in the narrow bandstop) on the written PSPICE file, and the
worst margin is taken here from ngspice's points:
  - the program's verdict on the built filter (the JSON's built mask) is
    the one ngspice confirms: its worst margin within 0.02 dB of ngspice's
    (ngspice sweeps each band densely and again finely around the worst
    point the program names, where a spike of a few hertz hides);
  - the fitted build's margin in ngspice is at least the rounded one's;
  - the designs the fit is for meet their masks as built: the 144 MHz
    lowpass (E12, inductor Q 60) its pass band to 148 MHz at 0.7 dB (the
    inductors' loss alone costs about 0.5 dB there, so 0.25 dB needs another
    cut-off) and its stop band from 290 MHz at 40 dB; the coupled 433 MHz
    bandpass (E24) keeps its 3 dB edges within 1 % of the ideal
    Chebyshev's; the elliptic bandstop's spikes stay below its 30 dB and
    20 dB masks. The classic 433 MHz ladder, whose 411 pH inductors no E24
    neighbour builds, is measured and printed only.
Built with --retune as well, each is confirmed alike and never worse
than rounding; and the 10.7 MHz IF filter built of coupled resonators and
re-tuned keeps its 3 dB edges closer to the ideal's than the classic
ladder built alike (check_resonators). With a tolerance, on one seed, the
rounding yield --fit and --retune report is the plain command's, and both
yields are printed (check_yields). --poles auto with standard values and
Q chooses an order whose PSPICE file meets the mask in ngspice
(check_order). The figures are printed.

usage: fit_e2e_test.py KORVEL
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

SPICE_SCALE = {"t": 1e12, "g": 1e9, "meg": 1e6, "k": 1e3, "m": 1e-3,
               "u": 1e-6, "n": 1e-9, "p": 1e-12, "f": 1e-15}


def spice_number(text):
    m = re.match(r"([-+]?[0-9.]+(?:[eE][-+]?[0-9]+)?)(meg|[tgkmunpf])?",
                 text.lower())
    return float(m.group(1)) * SPICE_SCALE.get(m.group(2) or "", 1.0)


def ngspice_loss(path, sweeps):
    """Insertion loss in dB (positive) from ngspice, for each sweep
    (start, stop, points) a linear sweep: the file included as it is, the
    source, terminations and output node read from it."""
    text = open(path, encoding="latin-1").read()
    source = re.search(r"^ *Vin +100 +0 +AC +(\S+)", text, re.M)
    rs = re.search(r"^ *Rs +100 +(\d+) +(\S+)", text, re.M)
    rl = re.search(r"^ *RL +(\d+) +0 +(\S+)", text, re.M)
    offset = 20 * math.log10(2 * math.sqrt(spice_number(rs.group(2)) /
                                           spice_number(rl.group(2))) /
                             spice_number(source.group(1)))
    folder = os.path.dirname(os.path.abspath(path))
    results = []
    for k, (start, stop, points) in enumerate(sweeps):
        out = os.path.join(folder, f"sweep{k}.txt")
        if os.path.exists(out):
            os.remove(out)
        lines = ["* wrapper", f'.include "{os.path.abspath(path)}"',
                 ".control", f"ac lin {points} {start!r} {stop!r}",
                 f"wrdata {out} vdb({rl.group(1)})", "quit", ".endc", ".end",
                 ""]
        wrapper = os.path.join(folder, "wrapper.cir")
        with open(wrapper, "w") as w:
            w.write("\n".join(lines))
        r = subprocess.run([NGSPICE, "-b", "-n", wrapper], capture_output=True,
                           text=True, stdin=subprocess.DEVNULL, cwd=folder)
        problems = [line for line in (r.stdout + r.stderr).splitlines()
                    if re.search(r"error|warning", line, re.I)
                    and "unusual leading characters" not in line.lower()]
        if r.returncode != 0 or problems:
            raise RuntimeError(f"ngspice exit {r.returncode}: {problems}")
        rows = np.loadtxt(out, ndmin=2)
        results.append((rows[:, 0], -(rows[:, 1] + offset)))
    return results


def run(args, folder):
    return subprocess.run([KORVEL] + args, capture_output=True, text=True,
                          cwd=folder, stdin=subprocess.DEVNULL)


def mask_bands(args):
    bands = []
    for i, word in enumerate(args):
        if word in ("--pass", "--stop"):
            lo, hi, db = args[i + 1].split(":")
            bands.append((word[2:], spice_hz(lo), spice_hz(hi), float(db)))
    return bands


def spice_hz(text):
    m = re.match(r"([0-9.]+)(GHz|MHz|kHz|Hz)?$", text)
    return float(m.group(1)) * {"GHz": 1e9, "MHz": 1e6, "kHz": 1e3,
                                "Hz": 1, None: 1}[m.group(2)]


def spice_margin(path, bands, worst_hz):
    """The worst margin of the mask on ngspice's points: each band swept
    densely, and again around the worst point the program names for it
    (+-100 Hz in 0.1 Hz steps), where a spike narrower than the dense
    grid's step would hide."""
    sweeps = []
    judged = []
    for (kind, lo, hi, db), at in zip(bands, worst_hz):
        points = int(min(20001, max(2001, (hi - lo) / 10)))
        sweeps.append((lo, hi, points))
        judged.append((kind, db))
        sweeps.append((max(lo, at - 100), min(hi, at + 100), 2001))
        judged.append((kind, db))
    worst = math.inf
    for (kind, db), (hz, loss) in zip(judged, ngspice_loss(path, sweeps)):
        margin = db - loss if kind == "pass" else loss - db
        worst = min(worst, float(np.min(margin)))
    return worst


def edges_3db(path, f1, f2):
    """The 3 dB edges (below the pass band's least loss) in ngspice."""
    width = f2 - f1
    (hz, loss), = ngspice_loss(path, [(f1 - 2 * width, f2 + 2 * width, 4001)])
    inside = np.where(loss <= np.min(loss) + 3)[0]
    return hz[inside[0]], hz[inside[-1]]


def chebyshev_3db_edges(n, ripple_db, f1, f2):
    """The 3 dB edges of the ideal Chebyshev bandpass of ripple band f1 to
    f2: where the lowpass variable x = (f^2 - f1 f2) / (f (f2 - f1)) reaches
    cosh(acosh(1 / eps) / n), eps^2 = 10^(ripple / 10) - 1."""
    eps = math.sqrt(10 ** (ripple_db / 10) - 1)
    k = math.cosh(math.acosh(1 / eps) / n)
    w = k * (f2 - f1)
    root = math.sqrt(w * w + 4 * f1 * f2)
    return (root - w) / 2, (root + w) / 2


DESIGNS = [
    ("144 MHz lowpass, E12, Q 60",
     ["--poles", "7", "--chebyshev", "0.1", "--lowpass", "150MHz", "--series",
      "E12", "--q-inductor", "60", "--pass", "1MHz:148MHz:0.7", "--stop",
      "290MHz:1GHz:40"], True, None),
    ("433 MHz bandpass, E24",
     ["--poles", "3", "--chebyshev", "0.1", "--bandpass", "428MHz,438MHz",
      "--series", "E24", "--pass", "429MHz:437MHz:1", "--stop",
      "400MHz:410MHz:20"], False, None),
    ("433 MHz bandpass, coupled, E24",
     ["--poles", "3", "--chebyshev", "0.1", "--bandpass", "428MHz,438MHz",
      "--coupled", "auto", "--series", "E24", "--pass", "429MHz:437MHz:1",
      "--stop", "400MHz:410MHz:20"], True, (428e6, 438e6)),
    ("elliptic bandstop, E192, 30 dB",
     ["--poles", "4", "--elliptic", "0.1", "--stop-db", "40", "--bandstop",
      "1MHz,1.1MHz", "--series", "E192", "--stop", "1.03MHz:1.07MHz:30"],
     True, None),
    ("elliptic bandstop, E192, 20 dB",
     ["--poles", "4", "--elliptic", "0.1", "--stop-db", "40", "--bandstop",
      "1MHz,1.1MHz", "--series", "E192", "--stop", "1.03MHz:1.07MHz:20"],
     True, None),
]


def check_resonators(folder):
    """The 10.7 MHz IF filter (330 ohms, 200 kHz, E24, inductor Q 80):
    the coupled form's tuning capacitors, each rounded on its own, detune
    their resonators; re-tuned around the common inductor and each
    capacitor as it is fixed, its 3 dB edges (in ngspice) stay closer to
    the ideal's than the classic ladder's built alike."""
    args = ["--rs", "330", "--rl", "330", "--poles", "3", "--chebyshev",
            "0.1", "--bandpass", "10.6MHz,10.8MHz", "--series", "E24",
            "--q-inductor", "80"]
    want = chebyshev_3db_edges(3, 0.1, 10.6e6, 10.8e6)
    shifts = {}
    for name, extra in (("classic", []),
                        ("coupled", ["--coupled", "auto"]),
                        ("coupled --fit", ["--coupled", "auto", "--fit"]),
                        ("coupled --retune", ["--coupled", "auto",
                                              "--retune"])):
        r = run(["design"] + args + extra + ["--spice", "if.cir"], folder)
        if r.returncode != 0:
            failures.append(f"10.7 MHz {name}: exit {r.returncode} "
                            f"{r.stderr.strip()}")
            return
        lo, hi = edges_3db(os.path.join(folder, "if.cir"), 10.6e6, 10.8e6)
        shifts[name] = max(abs(lo - want[0]), abs(hi - want[1]))
        print(f"10.7 MHz {name}: 3 dB edges {lo / 1e3:.1f} to "
              f"{hi / 1e3:.1f} kHz, ideal {want[0] / 1e3:.1f} to "
              f"{want[1] / 1e3:.1f} kHz, shift {shifts[name] / 1e3:.1f} kHz")
    if shifts["coupled --retune"] >= shifts["classic"]:
        failures.append("10.7 MHz: the re-tuned coupled filter's edges move "
                        "no less than the classic ladder's")


def check_yields(folder):
    """With a tolerance, on the same seed: the rounding yield --fit and
    --retune report is the yield of the plain --series command itself, on
    the same trials: the same count, the same seed."""
    tolerance = ["--tolerance", "1", "--trials", "300", "--seed", "7",
                 "--json"]
    for name, args, _, _ in DESIGNS:
        r = run(["design"] + args + tolerance, folder)
        plain = json.loads(r.stdout)["yield"]["yield"] if r.stdout else None
        for way in ("--fit", "--retune"):
            r = run(["design"] + args + tolerance + [way], folder)
            if not r.stdout:
                failures.append(f"{name} {way} yield: exit {r.returncode}")
                continue
            got = json.loads(r.stdout)["built"]["fit"]["yield"]
            print(f"{name} {way}: yield on 300 trials, rounding "
                  f"{100 * got['rounding']:.1f} %, {way[2:]} "
                  f"{100 * got['fit']:.1f} %")
            if plain is None or abs(got["rounding"] - plain) > 1e-12:
                failures.append(f"{name} {way}: rounding's yield "
                                f"{got['rounding']} is not the plain "
                                f"command's {plain}")
            # A larger nominal margin is no promise of yield (re-tuning the
            # coupled 433 MHz filter gains margin and loses yield; the E192
            # bandstop fitted at 1 % on seed 3 loses 2 trials of 200), so
            # the yields are printed, not held to each other.


def check_order(folder):
    """--poles auto with E12 parts and inductor Q 80 judges each order as
    built: the order it chooses with --fit meets the mask in ngspice on the
    PSPICE file written."""
    args = ["--poles", "auto", "--chebyshev", "0.1", "--lowpass", "150MHz",
            "--series", "E12", "--q-inductor", "80", "--pass",
            "1MHz:130MHz:1", "--stop", "200MHz:1GHz:40", "--fit"]
    r = run(["design"] + args + ["--spice", "auto.cir", "--json"], folder)
    if r.returncode != 0:
        failures.append(f"--poles auto as built: exit {r.returncode} "
                        f"{r.stderr.strip()}")
        return
    report = json.loads(r.stdout)
    spice = spice_margin(os.path.join(folder, "auto.cir"), mask_bands(args),
                         [b["atHz"] for b in report["mask"]["built"]["bands"]])
    print(f"--poles auto, E12, Q 80, --fit: N = "
          f"{report['inputs'].get('poles')}, worst margin in ngspice "
          f"{spice:+.3f} dB")
    if spice < 0:
        failures.append(f"--poles auto as built: the chosen order fails in "
                        f"ngspice by {-spice:.3f} dB")


def main():
    with tempfile.TemporaryDirectory() as folder:
        for name, args, must_pass, band in DESIGNS:
            margins = {}
            for fit in (None, "--fit", "--retune"):
                label = f"{name}{' ' + fit if fit else ''}"
                words = ["design"] + args + ["--spice", "b.cir", "--json"]
                if fit:
                    words.append(fit)
                r = run(words, folder)
                if r.returncode not in (0, 3) or not r.stdout:
                    failures.append(f"{label}: exit {r.returncode} "
                                    f"{r.stderr.strip()}")
                    continue
                report = json.loads(r.stdout)
                program = min(b["marginDb"]
                              for b in report["mask"]["built"]["bands"])
                spice = spice_margin(
                    os.path.join(folder, "b.cir"), mask_bands(args),
                    [b["atHz"] for b in report["mask"]["built"]["bands"]])
                margins[fit] = spice
                line = (f"{label}: worst margin {program:+.3f} dB, ngspice "
                        f"{spice:+.3f} dB")
                if abs(spice - program) > 0.02:
                    failures.append(f"{line}: ngspice does not confirm it")
                if band:
                    lo, hi = edges_3db(os.path.join(folder, "b.cir"), *band)
                    line += (f", 3 dB edges {lo / 1e6:.3f} to {hi / 1e6:.3f}"
                             " MHz")
                    want = chebyshev_3db_edges(3, 0.1, *band)
                    line += (f" (designed {want[0] / 1e6:.3f} to "
                             f"{want[1] / 1e6:.3f} MHz)")
                    if fit:
                        shift = max(abs(lo - want[0]), abs(hi - want[1]))
                        if shift > 0.01 * want[0]:
                            failures.append(f"{line}: band moved by "
                                            f"{shift / 1e6:.3f} MHz")
                if fit and must_pass and spice < 0:
                    failures.append(f"{line}: fails its mask as built")
                print(line)
            for way in ("--fit", "--retune"):
                if way in margins and None in margins and \
                        margins[way] < margins[None] - 0.02:
                    failures.append(f"{name}: {way} ({margins[way]:+.3f} dB) "
                                    f"is worse than rounding "
                                    f"({margins[None]:+.3f} dB) in ngspice")
        check_resonators(folder)
        check_yields(folder)
        check_order(folder)
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
