"""Builds ladders with scikit-rf's lumped elements and prints their S.

    skrf_ladder.py LADDER.txt ...

LADDER.txt: "rs OHMS", "rl OHMS", then one line per branch from the source
side, "series|shunt L|C|SLC|PLC VALUES..." (henries, farads; SLC is L and C
in series, PLC L and C in parallel), and "f HERTZ" lines. The ladder is the
cascade of one two-port per part in 50 ohm media, renormalized to Rs at
port 1 and RL at port 2. Prints "ladder PATH" for each file, then "point F
S11re S11im S21re S21im S22re S22im" per frequency.
"""
import sys

import numpy

numpy.complex = complex  # scikit-rf 0.15 still names it
import skrf  # noqa: E402
from skrf.media import DefinedGammaZ0  # noqa: E402


def show(path):
    rs = rl = 50.0
    branches = []
    hertz = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            if fields[0] == "rs":
                rs = float(fields[1])
            elif fields[0] == "rl":
                rl = float(fields[1])
            elif fields[0] == "f":
                hertz.append(float(fields[1]))
            else:
                branches.append((fields[0], fields[1],
                                 [float(v) for v in fields[2:]]))
    frequency = skrf.Frequency.from_f(numpy.array(hertz), unit="hz")
    media = DefinedGammaZ0(frequency, z0=50)
    ladder = media.thru()
    for (where, shape, values) in branches:
        if where == "series":
            parts = {"L": lambda: media.inductor(values[0]),
                     "C": lambda: media.capacitor(values[0]),
                     "SLC": lambda: (media.inductor(values[0]) **
                                     media.capacitor(values[1]))}
        else:
            parts = {"L": lambda: media.shunt_inductor(values[0]),
                     "C": lambda: media.shunt_capacitor(values[0]),
                     "PLC": lambda: (media.shunt_inductor(values[0]) **
                                     media.shunt_capacitor(values[1]))}
        ladder = ladder ** parts[shape]()
    ladder.renormalize([rs, rl])
    print("ladder", path)
    for i in range(len(hertz)):
        s = ladder.s[i]
        row = [hertz[i], s[0, 0].real, s[0, 0].imag, s[1, 0].real,
               s[1, 0].imag, s[1, 1].real, s[1, 1].imag]
        print("point", " ".join(repr(float(v)) for v in row))


for ladder_file in sys.argv[1:]:
    show(ladder_file)
