#!/usr/bin/python3
"""The files for the bench of hand-made ladders (deep series/parallel
trees with branches that do not alternate, a build of parts in pairs,
resonators coupled by series capacitors), written by korvel_bench_fixtures
and read back by outside tools:
  1. the subcircuit, included by a netlist of this test's own with the
     ladder's terminations, through ngspice: S21 within 0.01 dB of the
     core's response above -80 dB;
  2. the KiCad schematic's netlist (kicad_sexpr, pins joined by wires,
     junctions, labels and grounds) the subcircuit's, part for part;
  3. the bill of materials read by Python's csv module: every part once,
     parts of one kind and value on one row (three 27 pF capacitors of the
     paired build: quantity 3).

usage: bench_fixtures_test.py KORVEL_BENCH_FIXTURES TESTS_CLI_FOLDER
"""
import csv
import math
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, sys.argv[2])
import kicad_sexpr  # noqa: E402

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def subckt_nets(text):
    nets = {}
    for line in text.splitlines():
        w = line.split()
        if w and w[0][0] in 'LCR' and not line.startswith('*'):
            nets[w[0]] = [w[1], w[2]]
    return nets


def ngspice(library, rs, rl, hertz):
    lines = ['fixture', '.include %s' % library, 'V1 src 0 AC 1',
             'Rsrc src in %r' % rs, 'X1 in out 0 FIXTURE', 'Rload out 0 %r' % rl,
             '.control', 'set numdgt=12']
    for f in hertz:
        lines += ['ac lin 1 %r %r' % (f, f), 'print mag(v(out))']
    lines += ['.endc', '.end']
    deck = library + '.cir'
    open(deck, 'w').write('\n'.join(lines) + '\n')
    run = subprocess.run(['ngspice', '-b', deck], capture_output=True, text=True,
                         timeout=120)
    out = run.stdout
    check('singular' not in run.stdout + run.stderr,
          '%s: a singular matrix in ngspice' % library)
    values = [float(v) for v in re.findall(r'mag\(v\(out\)\) = (\S+)', out)]
    return [20 * math.log10(2 * v * math.sqrt(rs / rl)) if v > 0 else -1e9
            for v in values]


def main():
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sys.argv[1], folder], check=True, timeout=60)
        for name in ('nested', 'coupled', 'paired'):
            base = os.path.join(folder, name)
            lines = open(base + '.txt').read().splitlines()
            rs, rl = map(float, lines[0].split())
            points = [tuple(map(float, l.split())) for l in lines[1:-1]]
            parts = lines[-1].split()[1:]
            library = open(base + '.lib').read()
            # 1. ngspice against the core.
            got = ngspice(base + '.lib', rs, rl, [f for f, _ in points])
            check(len(got) == len(points), '%s: ngspice gave %d of %d points'
                  % (name, len(got), len(points)))
            compared = 0
            for (f, want), s21 in zip(points, got):
                if want > -80:
                    compared += 1
                    check(abs(s21 - want) <= 0.01, '%s: S21 at %g Hz %.5f dB in '
                          'ngspice, %.5f dB in the core' % (name, f, s21, want))
            check(compared >= 5, '%s: only %d points above -80 dB' % (name, compared))
            # 2. KiCad against the subcircuit.
            expected = subckt_nets(library)
            check(sorted(expected) == sorted(parts), '%s: the subcircuit holds %s'
                  % (name, sorted(expected)))
            net = kicad_sexpr.Netlist(kicad_sexpr.parse(open(base + '.kicad_sch').read()))
            found = {ref: nets for ref, (_, _, nets) in net.parts.items()}
            ok, why = kicad_sexpr.same_circuit(found, expected)
            check(ok, '%s: KiCad: %s' % (name, why))
            check(not net.inside, '%s: wire ends inside wires' % name)
            # 3. The bill of materials.
            rows = list(csv.DictReader(open(base + '.csv', encoding='utf-8-sig',
                                            newline='')))
            refs = [r for row in rows for r in row['References'].split()]
            check(sorted(refs) == sorted(parts), '%s: BOM %s' % (name, refs))
            check(len({(row['Kind'], row['SI value']) for row in rows}) == len(rows),
                  '%s: a kind and value on two rows' % name)
            if name == 'paired':
                row = next(r for r in rows if r['SI value'] == '2.7E-11')
                check(row['References'] == 'C1a C3b C5a' and row['Quantity'] == '3'
                      and row['Value'] == '27 pF', '%s: 27 pF row %s' % (name, row))
    for f in failures:
        print('FAIL', f)
    print('%d failures' % len(failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
