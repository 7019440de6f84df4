"""Reads two-port Touchstone files with scikit-rf and prints what it read.

    read_touchstone.py FILE.s2p ...

For each file: a line "file PATH z0 Z1 Z2 points N", then one line per
frequency: "point F S11re S11im S21re S21im S12re S12im S22re S22im S21dB
S11dB", every number as Python's repr (it reads back to the same double),
the dB figures as scikit-rf's Network computes them.

scikit-rf before 0.16 does not know the [Two-Port Data Order] keyword of
version 2.0 (its parser takes the line for data and fails), and its Network
ignores [Reference]. For such a reader the keyword line alone is left out of
a copy of the file, the data then taken in the order the line declared, and
the reference resistances taken from the parser's own reading of
[Reference]; a line "note dropped [Two-Port Data Order]" says so.
"""
import os
import sys
import tempfile

import numpy

numpy.complex = complex  # scikit-rf 0.15 still names it
import skrf  # noqa: E402
from skrf.io.touchstone import Touchstone  # noqa: E402


def parse(path):
    with open(path, newline="") as f:
        lines = f.read().splitlines(keepends=True)
    order = [l for l in lines
             if l.strip().lower().startswith("[two-port data order]")]
    try:
        return Touchstone(path), None
    except ValueError:
        if len(order) != 1:
            raise
    with tempfile.TemporaryDirectory() as d:
        copy = os.path.join(d, "copy.s2p")
        with open(copy, "w", newline="") as f:
            f.write("".join(l for l in lines if l not in order))
        touchstone = Touchstone(copy)
    return touchstone, order[0].split()[-1]


def main():
    for path in sys.argv[1:]:
        touchstone, order = parse(path)
        f, s = touchstone.get_sparameter_arrays()
        if order is not None:
            print("note dropped [Two-Port Data Order]")
            if order == "12_21":
                # The parser took the columns as 11 21 12 22.
                s = numpy.transpose(s, axes=(0, 2, 1))
        z0 = [float(r) for r in touchstone.reference]
        network = skrf.Network(f=f, s=s, z0=z0, f_unit="hz")
        print("file", path, "z0", repr(z0[0]), repr(z0[1]),
              "points", len(f))
        for i in range(len(f)):
            row = [network.f[i]]
            for (a, b) in ((0, 0), (1, 0), (0, 1), (1, 1)):
                row += [network.s[i, a, b].real, network.s[i, a, b].imag]
            row += [network.s_db[i, 1, 0], network.s_db[i, 0, 0]]
            print("point", " ".join(repr(float(v)) for v in row))


main()
