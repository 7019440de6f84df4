"""The tolerance Monte Carlo of bench/yield_bench.cpp in plain numpy.

Reads the input bench/yield_bench_skrf.py reads (the ladder, one line per
branch: series|shunt L C; the tolerance; the mask's bands with their grids)
and runs TRIALS trials: each part drawn uniformly within the tolerance, the
chain of ABCD matrices multiplied over all the grids' frequencies at once in
complex arrays, each band's worst point taken from |S21| in dB. With Q_L and
Q_C (at F0), every inductor has the series resistor w0 L / Q_L and every
capacitor the parallel one Q_C / (w0 C), following their parts. Prints the
time a trial and the passes.

    yield_bench_numpy.py INPUT TRIALS [Q_L Q_C F0]
"""

import sys
import time

import numpy


def read(path):
    tolerance = 0.0
    branches = []
    bands = []
    with open(path) as lines:
        for line in lines:
            words = line.split()
            if words[0] == "tolerance":
                tolerance = float(words[1])
            elif words[0] in ("series", "shunt"):
                branches.append((words[0] == "series", float(words[1]), float(words[2])))
            else:
                bands.append((words[0], float(words[1]), [float(f) for f in words[2:]]))
    return tolerance, branches, bands


def s21_db(branches, values, w, loss, w0, rs=50.0, rl=50.0):
    s = 1j * w
    a = numpy.ones_like(s)
    b = numpy.zeros_like(s)
    c = numpy.zeros_like(s)
    d = numpy.ones_like(s)
    for (series, _, _), (l, cap) in zip(branches, values):
        zl = s * l
        yc = s * cap
        if loss:
            ql, qc = loss
            zl = zl + w0 * l / ql
            yc = yc + w0 * cap / qc
        if series:
            z = zl + 1 / yc
            b = a * z + b
            d = c * z + d
        else:
            y = 1 / zl + yc
            a = a + b * y
            c = c + d * y
    delta = a * rl + b + c * rs * rl + d * rs
    return 20 * numpy.log10(numpy.abs(2 * numpy.sqrt(rs * rl) / delta))


def main():
    tolerance, branches, bands = read(sys.argv[1])
    trials = int(sys.argv[2])
    loss = None
    w0 = 0.0
    if len(sys.argv) > 5:
        loss = (float(sys.argv[3]), float(sys.argv[4]))
        w0 = 2 * numpy.pi * float(sys.argv[5])
    hertz = numpy.concatenate([numpy.array(grid) for _, _, grid in bands])
    w = 2 * numpy.pi * hertz
    edges = numpy.cumsum([0] + [len(grid) for _, _, grid in bands])
    random = numpy.random.default_rng(1)
    passed = 0
    start = time.perf_counter()
    for _ in range(trials):
        values = [
            (l * (1 + tolerance * (2 * random.random() - 1)),
             cap * (1 + tolerance * (2 * random.random() - 1)))
            for _, l, cap in branches
        ]
        db = s21_db(branches, values, w, loss, w0)
        ok = True
        for (kind, level, _), lo, hi in zip(bands, edges[:-1], edges[1:]):
            band = -db[lo:hi]
            margin = level - band.max() if kind == "pass" else band.min() - level
            ok = ok and margin >= 0
        passed += ok
    took = time.perf_counter() - start
    print("per_trial", took / trials)
    print("passed", passed)


main()
