#!/usr/bin/python3
"""The mask search misses no peak of a coupled-resonator filter as built.

Random coupled-resonator bandpass filters (all three forms, Chebyshev and
Butterworth, 3 to 6 poles, 1 to 10 % wide, equal and unequal terminations)
are built of E12, E24 or E96 values by `korvel design`, whose standard
values detune the resonators and make the pass band's ripple uneven. Each
mask band's worst point, as the command reports it for the filter as
built, must be what a sweep of a million points across the band, refined
around its worst point, finds here with an evaluator of its own (the
ladder of the JSON with the standard values put in, as an ABCD chain):
never better by more than 0.001 dB.

  coupled_mask_test.py KORVEL
"""
import json
import math
import os
import random
import subprocess
import sys
import tempfile

import numpy as np

KORVEL = os.path.abspath(sys.argv[1])
FILTERS = int(os.environ.get("KORVEL_MASK_FILTERS", "24"))
SWEEP_POINTS = 1_000_000

failures = []


def network_impedance(network, values, kinds, s):
    """The impedance of a JSON network across the complex frequencies s."""
    if network["join"] == "part":
        name = network["part"]
        if kinds[name] == "inductor":
            return s * values[name]
        if kinds[name] == "capacitor":
            return 1 / (s * values[name])
        return values[name] + 0 * s
    members = [network_impedance(m, values, kinds, s)
               for m in network["members"]]
    if network["join"] == "series":
        return sum(members)
    return 1 / sum(1 / z for z in members)


def s21_db(ladder, values, hertz):
    """S21 in dB of the ladder with `values` at each frequency."""
    rs = ladder["sourceOhms"]
    rl = ladder["loadOhms"]
    s = 2j * np.pi * np.asarray(hertz, dtype=float)
    a = np.ones_like(s)
    b = np.zeros_like(s)
    c = np.zeros_like(s)
    d = np.ones_like(s)
    for branch in ladder["branches"]:
        kinds = {p["name"]: p["kind"] for p in branch["parts"]}
        z = network_impedance(branch["network"], values, kinds, s)
        if branch["arm"] == "series":
            b, d = b + a * z, d + c * z
        else:
            y = 1 / z
            a, c = a + b * y, c + d * y
    delta = a * rl + b + c * rs * rl + d * rs
    return 20 * np.log10(np.abs(2 * math.sqrt(rs * rl) / delta))


def band_figure(kind, db):
    """The band's figure from S21 in dB: the loss of a pass band, the
    attenuation of a stop band (both -S21 in dB), larger being worse for a
    pass band and better for a stop band."""
    del kind  # the same figure for both; the band's kind picks the worst
    return -db


def worst_in_band(ladder, values, band):
    """The band's worst figure by a dense sweep and a refinement."""
    lo, hi = band["fromHz"], band["toHz"]
    grid = np.linspace(lo, hi, SWEEP_POINTS)
    figure = band_figure(band["kind"], s21_db(ladder, values, grid))
    pick = np.argmax if band["kind"] == "pass" else np.argmin
    at = int(pick(figure))
    best_f, best = grid[at], figure[at]
    # Refine around the worst point, on ever finer grids.
    step = grid[1] - grid[0]
    for _ in range(6):
        fine = np.linspace(max(lo, best_f - step), min(hi, best_f + step), 201)
        f = band_figure(band["kind"], s21_db(ladder, values, fine))
        k = int(pick(f))
        if (band["kind"] == "pass" and f[k] > best) or (
                band["kind"] != "pass" and f[k] < best):
            best_f, best = fine[k], f[k]
        step = fine[1] - fine[0]
    return best_f, best


def random_design(rng):
    form = rng.choice(["top-c", "top-l", "shunt-c"])
    poles = rng.randint(3, 6)
    response = rng.choice([["--chebyshev", rng.choice(["0.01", "0.1",
                                                       "0.5"])],
                           ["--butterworth"]])
    centre = 10 ** rng.uniform(6, 9)
    fraction = rng.uniform(0.01, 0.10)
    f1 = centre * (math.sqrt(1 + (fraction / 2) ** 2) - fraction / 2)
    f2 = f1 + fraction * centre
    rs = 50
    rl = rng.choice([50, 50, 75, 150])
    if response[0] == "--chebyshev" and poles % 2 == 0 and rl == rs:
        rl = 150  # an even-order Chebyshev needs unequal terminations
    series = rng.choice(["E12", "E24", "E96"])
    width = f2 - f1
    # A pass band inside the design's, and a stop band on either side.
    p1 = f1 + rng.uniform(0, 0.2) * width
    p2 = f2 - rng.uniform(0, 0.2) * width
    s_low = f1 - rng.uniform(0.3, 1.5) * width
    s_high = f2 + rng.uniform(0.3, 1.5) * width
    args = (["--poles", str(poles)] + response +
            ["--bandpass", f"{f1:.6g},{f2:.6g}", "--rs", str(rs), "--rl",
             str(rl), "--coupled", form, "--series", series,
             "--pass", f"{p1:.8g}:{p2:.8g}:3",
             "--stop", f"{s_low / 3:.8g}:{s_low:.8g}:20",
             "--stop", f"{s_high:.8g}:{s_high * 3:.8g}:20", "--json"])
    return " ".join(args), args


def main():
    rng = random.Random(20270102)
    tried = bands = 0
    largest = 0.0
    with tempfile.TemporaryDirectory() as folder:
        while tried < FILTERS:
            label, args = random_design(rng)
            r = subprocess.run([KORVEL, "design"] + args, cwd=folder,
                               capture_output=True, text=True)
            if r.returncode == 2:
                continue  # a resonator range or band this form cannot take
            if r.returncode not in (0, 3):
                failures.append(f"{label}: exit {r.returncode}: {r.stderr}")
                continue
            tried += 1
            report = json.loads(r.stdout)
            ladder = report["ladder"]
            values = {p["name"]: p["standard"]
                      for p in report["built"]["parts"]}
            for band in report["mask"]["built"]["bands"]:
                bands += 1
                hertz, swept = worst_in_band(ladder, values, band)
                got = band["worstDb"]
                worse_by = got - swept if band["kind"] == "pass" else (
                    swept - got)
                largest = max(largest, abs(worse_by))
                if worse_by < -0.001:
                    failures.append(
                        f"{label}: {band['option']} {band['fromHz']:.6g} to "
                        f"{band['toHz']:.6g} Hz: reported {got:.6f} dB at "
                        f"{band['atHz']:.8g} Hz, the sweep finds "
                        f"{swept:.6f} dB at {hertz:.8g} Hz")
    print(f"{tried} coupled filters as built, {bands} bands; the reported "
          f"worst points and the sweep's differ by at most {largest:.2g} dB")
    for line in failures:
        print("FAIL", line)
    return 1 if failures or tried < FILTERS else 0


if __name__ == "__main__":
    sys.exit(main())
