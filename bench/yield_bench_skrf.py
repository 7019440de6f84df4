"""The tolerance Monte Carlo of bench/yield_bench.cpp in scikit-rf.

Reads the ladder (one line per branch: series|shunt L C), the tolerance
and the mask's bands with their grids (pass|stop DB f1 f2 ...), then runs
TRIALS trials: each part drawn uniformly within the tolerance, the ladder
cascaded from lumped elements over all the grids' frequencies, each band's
worst point taken from |S21| in dB. Prints the time a trial, the passes and
the nominal margins.

    yield_bench_skrf.py INPUT TRIALS
"""

import sys
import time

import numpy

numpy.complex = complex  # scikit-rf 0.15 still names the removed alias
import skrf  # noqa: E402
from skrf.media import DefinedGammaZ0  # noqa: E402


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


def margins(media, branches, bands, slices):
    network = None
    for series, inductance, capacitance in branches:
        if series:
            element = media.inductor(inductance) ** media.capacitor(capacitance)
        else:
            element = media.shunt_inductor(inductance) ** media.shunt_capacitor(capacitance)
        network = element if network is None else network ** element
    loss = -network.s_db[:, 1, 0]
    result = []
    for (kind, level, _), part in zip(bands, slices):
        if kind == "pass":
            result.append(level - loss[part].max())
        else:
            result.append(loss[part].min() - level)
    return result


def main():
    tolerance, branches, bands = read(sys.argv[1])
    trials = int(sys.argv[2])
    hertz = []
    slices = []
    for _, _, grid in bands:
        slices.append(slice(len(hertz), len(hertz) + len(grid)))
        hertz.extend(grid)
    frequency = skrf.Frequency.from_f(numpy.array(hertz), unit="hz")
    media = DefinedGammaZ0(frequency, z0=50)
    nominal = margins(media, branches, bands, slices)
    random = numpy.random.default_rng(1)
    passed = 0
    start = time.perf_counter()
    for _ in range(trials):
        drawn = [
            (series, l * (1 + tolerance * random.uniform(-1, 1)),
             c * (1 + tolerance * random.uniform(-1, 1)))
            for series, l, c in branches
        ]
        if min(margins(media, drawn, bands, slices)) >= 0:
            passed += 1
    elapsed = time.perf_counter() - start
    print("per_trial", elapsed / trials)
    print("passed", passed)
    print("nominal", " ".join("%.4f" % m for m in nominal))


if __name__ == "__main__":
    main()
