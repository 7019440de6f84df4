#!/usr/bin/python3
"""The files for the bench through the real binary, read by outside tools.

For a table of designs (a lowpass of E24 values with lossy parts, a
bandpass with lossy inductors and capacitors, an elliptic bandstop, a
Bessel highpass of E12 values into an unequal load, an elliptic highpass
whose shunt and tank inductors make loops (a singular matrix at SPICE's
DC operating point without the file's DC paths), a bandpass of E24
values with a tolerance run):
  1. the bill of materials read by Python's csv module: a header row, a
     UTF-8 byte-order mark, CR LF line ends; every part of the ladder (the
     parts of the PSPICE file the same command writes, but the loss
     resistors) listed exactly once, quantities summing to the part count;
     each SI value the value the PSPICE file carries for a build (its
     four decimals are the built values) or the JSON's unrounded one for a
     design, to 1E-9; each buyer's value ("270 pF") the SI value to its
     four digits, in the unit of its kind; the series, tolerance and Q
     columns what was asked;
  2. the SPICE subcircuit included by a netlist of this test (its own
     source and terminations) in ngspice: S21 at every response point above
     -80 dB within 0.01 dB of what --response reports for the filter (the
     built one where it differs), with no singular matrix on the way; the file holds one .SUBCKT NAME IN OUT GND
     and no source, termination or analysis;
  3. the KiCad schematic parsed as S-expressions: its netlist (pins joined
     by wires, junctions, labels and ground symbols) the ladder of the
     PSPICE file (its paths for the DC operating point, RDS and RDC, no
     parts), with the loss resistors only under --kicad-losses;
     everything on the 1.27 mm grid, no wire end inside another wire, a
     junction wherever three ends meet; each part's value the bill of
     materials' value; the symbols it uses embedded;
  4. the JSON's files and the report list the three files;
  5. the refusals: one line naming the option, exit 2, no file;
  6. korvel check of the subcircuit and of the PSPICE file end alike for
     some two hundred designs (every transformation, five responses,
     lossy, standard-value and unequally terminated builds);
  7. korvel check of a bill of materials, a KiCad schematic and a
     subcircuit stripped of its PSPICE file's lines: one line saying what
     the file is and what the check reads, exit 2.

usage: bench_files_test.py KORVEL
"""
import csv
import io
import json
import math
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kicad_sexpr  # noqa: E402

KORVEL = os.path.abspath(sys.argv[1])

DESIGNS = [
    ('lowpass E24, inductor Q 100, capacitor Q 400',
     ['--lowpass', '100MHz', '--poles', '5', '--series', 'E24',
      '--q-inductor', '100', '--q-capacitor', '400'], False),
    ('bandpass, inductor Q 100, capacitor Q 500',
     ['--bandpass', '88MHz,108MHz', '--poles', '3', '--q-inductor', '100',
      '--q-capacitor', '500'], True),
    ('elliptic bandstop',
     ['--bandstop', '1MHz,2MHz', '--elliptic', '0.5', '--stop-db', '40',
      '--poles', '4'], False),
    ('Bessel highpass E12 into 75 ohms',
     ['--highpass', '1MHz', '--bessel', '--poles', '4', '--rl', '75',
      '--series', 'E12'], False),
    ('elliptic highpass (inductor loops)',
     ['--highpass', '10MHz', '--elliptic', '0.5', '--stop-db', '40',
      '--poles', '5'], False),
    ('bandpass E24 with a tolerance run',
     ['--bandpass', '10MHz,12MHz', '--poles', '4', '--series', 'E24',
      '--tolerance', '2', '--pass', '10.5MHz:11.5MHz:3', '--trials', '50'],
     False),
    ('coupled resonators, top-C, E24, inductor Q 80',
     ['--bandpass', '10.6MHz,10.8MHz', '--chebyshev', '0.1', '--poles', '3',
      '--rs', '330', '--rl', '330', '--coupled', 'top-c', '--inductor', '1uH',
      '--series', 'E24', '--q-inductor', '80'], True),
    ('coupled resonators, shunt-C, lossless',
     ['--bandpass', '428MHz,438MHz', '--chebyshev', '0.1', '--poles', '3',
      '--coupled', 'shunt-c'], False),
]

PREFIX = {'f': 1e-15, 'p': 1e-12, 'n': 1e-9, '\u00b5': 1e-6, 'm': 1e-3,
          '': 1, 'k': 1e3, 'M': 1e6, 'G': 1e9}
UNIT = {'inductor': 'H', 'capacitor': 'F', 'resistor': '\u03a9'}

failures = []
passes = {}


def check(test, ok, what):
    passes.setdefault(test, [0, 0])
    passes[test][1] += 1
    if ok:
        passes[test][0] += 1
    else:
        failures.append('%s: %s' % (test, what))


def spice_number(text):
    m = re.match(r'([-+0-9.Ee]+)(MEG|[TGKMUNPF])?', text.upper())
    scale = {'T': 1e12, 'G': 1e9, 'MEG': 1e6, 'K': 1e3, 'M': 1e-3,
             'U': 1e-6, 'N': 1e-9, 'P': 1e-12, 'F': 1e-15}.get(m.group(2), 1)
    return float(m.group(1)) * scale


def spice_parts(text):
    """The PSPICE file's parts, name -> (n1, n2, value), and its input and
    output nodes (Rs's second node, RL's first)."""
    parts = {}
    inp = out = None
    for line in text.splitlines():
        w = line.split()
        if len(w) < 4 or line.startswith('*') or w[0].startswith('.'):
            continue
        if w[0] == 'Rs':
            inp = w[2]
        elif w[0] == 'RL':
            out = w[1]
        elif w[0][0] in 'LCR':
            parts[w[0]] = (w[1], w[2], spice_number(w[3]))
    return parts, inp, out


def named_nets(parts, inp, out, merged=()):
    """Each part's two nets, IN, OUT and GND named, after joining the two
    nodes of each part in `merged`."""
    alias = {}

    def root(n):
        while n in alias:
            n = alias[n]
        return n
    for name in merged:
        a, b, _ = parts[name]
        ra, rb = root(a), root(b)
        if ra != rb:
            # Keep a named node where there is one.
            if rb in (inp, out, '0'):
                alias[ra] = rb
            else:
                alias[rb] = ra
    name = {root(inp): 'IN', root(out): 'OUT', '0': 'GND'}
    return {p: [name.get(root(a), root(a)), name.get(root(b), root(b))]
            for p, (a, b, _) in parts.items() if p not in merged}


def run(args, cwd):
    return subprocess.run([KORVEL, 'design'] + args, cwd=cwd,
                          capture_output=True, text=True, timeout=120)


def buyer_value(text, kind):
    m = re.fullmatch(r'([0-9.]+(?:e[-+]?[0-9]+)?) (\S*)', text)
    unit = UNIT[kind]
    assert m and m.group(2).endswith(unit), text
    return float(m.group(1)) * PREFIX[m.group(2)[:-len(unit)]]


def ngspice_s21(library, name, rs, rl, points):
    lines = ['bench test', '.include %s' % library, 'V1 src 0 AC 1',
             'Rsrc src in %r' % rs, 'X1 in out 0 %s' % name,
             'Rload out 0 %r' % rl, '.control', 'set numdgt=12']
    for f in points:
        lines += ['ac lin 1 %r %r' % (f, f), 'print mag(v(out))']
    lines += ['.endc', '.end']
    deck = library + '.test.cir'
    with open(deck, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    result = subprocess.run(['ngspice', '-b', deck], capture_output=True,
                            text=True, timeout=120)
    values = [float(m) for m in re.findall(r'mag\(v\(out\)\) = (\S+)',
                                           result.stdout)]
    if len(values) != len(points) or 'singular' in result.stdout + result.stderr:
        raise RuntimeError('ngspice: ' + result.stdout[-2000:] + result.stderr[-2000:])
    return [20 * math.log10(2 * v * math.sqrt(rs / rl)) for v in values]


def test_design(label, args, losses, folder):
    files = ['--spice', 'f.cir', '--bom', 'f.csv', '--subckt', 'f.lib',
             '--kicad', 'f.kicad_sch', '--report', 'f.html']
    if losses:
        files.append('--kicad-losses')
    result = run(args + files + ['--json', '--response'], folder)
    if result.returncode not in (0, 3):
        check('runs', False, '%s: exit %d: %s' % (label, result.returncode,
                                                  result.stderr))
        return
    check('runs', True, '')
    data = json.loads(result.stdout)
    listed = {f['option']: f['name'] for f in data['files']}
    report = open(os.path.join(folder, 'f.html'), encoding='utf-8').read()
    for option, name in (('--bom', 'f.csv'), ('--subckt', 'f.lib'),
                         ('--kicad', 'f.kicad_sch')):
        check('runs', listed.get(option) == name and name in report,
              '%s: %s %s not listed in the JSON and the report' % (label, option, name))
    built = data.get('built')
    spice, inp, out = spice_parts(open(os.path.join(folder, 'f.cir')).read())
    loss = {r['name']: r['connection'] for r in (built or {}).get('lossResistors', [])}
    # The PSPICE file's paths for the DC operating point are no parts: an
    # RDS is a short in series with an inductor, an RDC a leak to ground.
    aids = {p: 'series' if p.startswith('RDS') else 'across'
            for p in spice if re.fullmatch(r'RD[SC][0-9]+', p)}
    bought = {p: v for p, v in spice.items() if p not in loss and p not in aids}
    full = {}
    if 'ladder' in data:
        for branch in data['ladder']['branches']:
            for part in branch['parts']:
                full[part['name']] = part['si']

    # 1. The bill of materials.
    raw = open(os.path.join(folder, 'f.csv'), 'rb').read()
    check('bom', raw.startswith(b'\xef\xbb\xbf'), '%s: no byte-order mark' % label)
    body = raw.decode('utf-8-sig')
    check('bom', body.count('\r\n') == body.count('\n') and body.endswith('\r\n'),
          '%s: lines are not ended by CR LF' % label)
    rows = list(csv.DictReader(io.StringIO(body, newline='')))
    header = body.split('\r\n')[0].split(',')
    check('bom', header[:4] == ['References', 'Quantity', 'Kind', 'Value'],
          '%s: header %s' % (label, header))
    seen = []
    for row in rows:
        refs = row['References'].split(' ')
        seen += refs
        check('bom', int(row['Quantity']) == len(refs),
              '%s: quantity %s of %s' % (label, row['Quantity'], refs))
        si = float(row['SI value'])
        for ref in refs:
            if ref not in bought:
                continue
            want = bought[ref][2] if built else full.get(ref, bought[ref][2])
            tolerance = 1e-9 if built or ref in full else 5e-5
            check('bom', abs(si - want) <= tolerance * abs(want),
                  '%s: %s SI value %r, expected %r' % (label, ref, si, want))
            check('bom', row['Kind'] == {'L': 'inductor', 'C': 'capacitor',
                                         'R': 'resistor'}[ref[0]],
                  '%s: %s is a %s' % (label, ref, row['Kind']))
        shown = buyer_value(row['Value'], row['Kind'])
        check('bom', abs(shown - si) <= 5e-4 * si,
              '%s: %s reads %s for %r' % (label, refs, row['Value'], si))
        series = args[args.index('--series') + 1] if '--series' in args else ''
        check('bom', row['Series'] == series, '%s: series %r' % (label, row['Series']))
        if '--tolerance' in args:
            check('bom', row['Tolerance'] == args[args.index('--tolerance') + 1] + ' %',
                  '%s: tolerance %r' % (label, row['Tolerance']))
        option = {'inductor': '--q-inductor', 'capacitor': '--q-capacitor'}[row['Kind']]
        q = args[args.index(option) + 1] if option in args else ''
        check('bom', row['Q'] == q, '%s: %s Q %r, expected %r' % (label, refs, row['Q'], q))
    check('bom', sorted(seen) == sorted(bought),
          '%s: references %s, parts %s' % (label, sorted(seen), sorted(bought)))
    check('bom', sum(int(r['Quantity']) for r in rows) == len(bought),
          '%s: quantities do not sum to %d' % (label, len(bought)))
    bom_values = {ref: row['Value'] for row in rows for ref in row['References'].split()}

    # 2. The subcircuit in a netlist of ours.
    library = os.path.join(folder, 'f.lib')
    text = open(library).read()
    statements = [l for l in text.splitlines() if l and not l.startswith('*')]
    m = re.fullmatch(r'\.SUBCKT (\S+) IN OUT GND', statements[0])
    check('subckt', m is not None and statements[-1] == '.ENDS ' + m.group(1)
          and all(l[0] in 'LCR' for l in statements[1:-1]),
          '%s: not one subcircuit of parts alone: %s' % (label, statements))
    if m:
        column = 'built' if built else 'design'
        points = [p for p in data['response']['points'] if p[column]['s21Db'] > -80]
        rs, rl = data['inputs']['rs'], data['inputs']['rl']
        try:
            got = ngspice_s21(library, m.group(1), rs, rl, [p['hertz'] for p in points])
        except RuntimeError as e:
            check('subckt', False, '%s: %s' % (label, e))
            got = []
        for p, s21 in zip(points, got):
            want = p[column]['s21Db']
            check('subckt', abs(s21 - want) <= 0.01,
                  '%s: S21 at %s Hz %.5f dB in ngspice, %.5f dB reported'
                  % (label, p['hertz'], s21, want))

    # korvel check reads the subcircuit as the PSPICE file it stands for:
    # the same verdict as that file's (passed, but for a build of standard
    # values, which departs from the design as its PSPICE file does), and a
    # capacitor ten times too large fails.
    def verdict(name):
        got = subprocess.run([KORVEL, 'check', name], cwd=folder, capture_output=True,
                             text=True, timeout=60)
        last = got.stdout.strip().splitlines()[-1:] or ['']
        return got.returncode, last[0], got.stderr
    lib, cir = verdict('f.lib'), verdict('f.cir')
    check('subckt', lib[:2] == cir[:2] and (lib[0] == 0 or '--series' in args),
          '%s: check of the subcircuit %s, of the PSPICE file %s' % (label, lib, cir))
    if lib[0] == 0:
        text = open(library).read()
        first = re.search(r'^(C\S+) (\S+) (\S+) ([0-9.]+)([a-z]*)$', text, re.M)
        wrong = text.replace(first.group(0), '%s %s %s %r%s' % (
            first.group(1), first.group(2), first.group(3),
            float(first.group(4)) * 10, first.group(5)), 1)
        with open(os.path.join(folder, 'wrong.lib'), 'w') as f:
            f.write(wrong)
        got = verdict('wrong.lib')
        check('subckt', got[0] == 3 and got[1] == 'Result: FAILED',
              '%s: a capacitor ten times too large: %s' % (label, got))

    # 3. The KiCad schematic.
    text = open(os.path.join(folder, 'f.kicad_sch'), encoding='utf-8').read()
    try:
        tree = kicad_sexpr.parse(text)
        net = kicad_sexpr.Netlist(tree)
    except (ValueError, AssertionError, KeyError, IndexError) as e:
        check('kicad', False, '%s: unreadable: %r' % (label, e))
        return
    check('kicad', tree[1] == ['version', '20211123'], '%s: version %s' % (label, tree[1]))
    left_out = dict(aids) if losses else dict(loss, **aids)
    merged = [n for n, c in left_out.items() if c == 'series']
    expected = named_nets({p: v for p, v in spice.items()
                           if p not in left_out or p in merged}, inp, out, merged)
    found = {ref: nets for ref, (_, _, nets) in net.parts.items()}
    ok, why = kicad_sexpr.same_circuit(found, expected)
    check('kicad', ok, '%s: %s' % (label, why))
    for ref, (lib_id, value, _) in net.parts.items():
        check('kicad', lib_id == 'Device:' + ref[0],
              '%s: %s is drawn as %s' % (label, ref, lib_id))
        if ref in bom_values:
            check('kicad', value == bom_values[ref],
                  '%s: %s value %r, the bill of materials %r'
                  % (label, ref, value, bom_values[ref]))
    points = [p for w in net.wires for p in w] + [p for _, _, p in net.pins]
    check('kicad', all(x % 127 == 0 and y % 127 == 0 for x, y in points),
          '%s: a point off the 1.27 mm grid' % label)
    check('kicad', not net.inside, '%s: wire ends inside wires at %s' % (label, net.inside[:3]))
    count = {}
    for p in points:
        count[p] = count.get(p, 0) + 1
    crowded = {p for p, c in count.items() if c >= 3}
    check('kicad', crowded == net.junctions,
          '%s: junctions %s where three ends meet at %s'
          % (label, sorted(net.junctions)[:4], sorted(crowded)[:4]))
    check('kicad', set(net.labels) == {'IN', 'OUT'}, '%s: labels %s' % (label, net.labels))
    used = {kicad_sexpr.child(s, 'lib_id')[1] for s in kicad_sexpr.children(tree, 'symbol')}
    check('kicad', used <= set(net.lib), '%s: %s not embedded' % (label, used - set(net.lib)))


REFUSALS = [
    (['--lowpass', '1MHz', '--kicad', 'f.sch'], '--kicad'),
    (['--lowpass', '1MHz', '--bom', 'parts.txt'], '--bom'),
    (['--lowpass', '1MHz', '--bom', 'a.csv', '--spice', 'a.csv'], '--bom'),
    (['--lowpass', '1MHz', '--subckt', '-', '--json'], '--subckt'),
    (['--lowpass', '1MHz', '--kicad-losses'], '--kicad-losses'),
    (['--lowpass', '1MHz', '--kicad', 'f.kicad_sch', '--kicad-losses'], '--kicad-losses'),
]


def test_refusals(folder):
    for args, option in REFUSALS:
        sub = tempfile.mkdtemp(dir=folder)
        result = run(args, sub)
        lines = result.stderr.splitlines()
        check('refusals', result.returncode == 2 and len(lines) == 1
              and lines[0].startswith('korvel design: ') and option in lines[0]
              and result.stdout == '' and os.listdir(sub) == [],
              '%s: exit %d, %r, files %s' % (args, result.returncode,
                                             result.stderr, os.listdir(sub)))


def test_check_refuses(folder):
    """korvel check of a bill of materials, a KiCad schematic and a
    subcircuit without the PSPICE file's lines: one line naming what the
    file is and what the check reads, exit 2."""
    result = run(['--lowpass', '1MHz', '--bom', 'f.csv', '--subckt', 'f.lib',
                  '--kicad', 'f.kicad_sch'], folder)
    check('check', result.returncode == 0, result.stderr)
    with open(os.path.join(folder, 'bare.lib'), 'w') as f:
        f.write(''.join(l for l in open(os.path.join(folder, 'f.lib'))
                        if not l.startswith('*|')))
    for name, what in (('f.csv', 'bill of materials'), ('bare.lib', 'SPICE subcircuit'),
                       ('f.kicad_sch', 'KiCad schematic')):
        got = subprocess.run([KORVEL, 'check', name], cwd=folder, capture_output=True,
                             text=True, timeout=60)
        lines = got.stderr.splitlines()
        check('check', got.returncode == 2 and len(lines) == 1 and got.stdout == ''
              and lines[0].startswith('korvel check: %s: ' % name) and what in lines[0]
              and 'korvel check reads TOUCHSTONE, MMICAD and PSPICE' in lines[0],
              '%s: exit %d, %r' % (name, got.returncode, got.stderr))
    # A PSPICE file's first line is its title, whatever it says: a file the
    # reader takes is checked even when its title looks like a parts list.
    result = run(['--lowpass', '1MHz', '--spice', 'titled.cir'], folder)
    path = os.path.join(folder, 'titled.cir')
    with open(path, newline='') as f:
        deck = f.read()
    with open(path, 'w', newline='') as f:
        f.write('References,Quantity,' + deck)
    got = subprocess.run([KORVEL, 'check', 'titled.cir'], cwd=folder,
                         capture_output=True, text=True, timeout=60)
    check('check', result.returncode == 0 and got.returncode == 0,
          'a PSPICE file titled "References,Quantity,...": exit %d, %r'
          % (got.returncode, got.stderr))


def test_check_agrees_widely(folder):
    """korvel check of the subcircuit and of the PSPICE file of one command
    end alike (exit status and verdict) across every transformation, five
    responses, lossy, standard-value and unequally terminated builds, and
    orders from 2 to 9, the screens' designs whose files the check reads
    by their own numbering among them."""
    count = 0
    for poles in ('2', '5', '9'):
        for band in (['--lowpass', '10MHz'], ['--highpass', '10MHz'],
                     ['--bandpass', '10MHz,12MHz'], ['--bandstop', '10MHz,12MHz'], []):
            for response in ([], ['--chebyshev', '0.5'], ['--elliptic', '0.5', '--stop-db', '40'],
                             ['--bessel'], ['--legendre']):
                for build in ([], ['--q-inductor', '50', '--q-capacitor', '300'],
                              ['--series', 'E24'], ['--rl', '75', '--first', 'series']):
                    args = ['--poles', poles] + band + response + build
                    made = run(args + ['--spice', 'f.cir', '--subckt', 'f.lib'], folder)
                    if made.returncode != 0:
                        continue  # refused: unrealizable, or not offered
                    verdicts = []
                    for name in ('f.lib', 'f.cir'):
                        got = subprocess.run([KORVEL, 'check', name], cwd=folder,
                                             capture_output=True, text=True, timeout=60)
                        verdicts.append((got.returncode,
                                         (got.stdout.strip().splitlines() or [''])[-1],
                                         'warning' in got.stderr))
                    count += 1
                    check('check', verdicts[0] == verdicts[1],
                          '%s: subcircuit %s, PSPICE file %s' % (args, verdicts[0], verdicts[1]))
    check('check', count > 150, 'only %d designs checked' % count)


def main():
    with tempfile.TemporaryDirectory() as folder:
        for label, args, losses in DESIGNS:
            sub = os.path.join(folder, str(len(os.listdir(folder))))
            os.mkdir(sub)
            try:
                test_design(label, args, losses, sub)
            except (KeyError, ValueError, AssertionError) as e:
                check('runs', False, '%s: %r' % (label, e))
        test_refusals(folder)
        test_check_refuses(tempfile.mkdtemp(dir=folder))
        test_check_agrees_widely(tempfile.mkdtemp(dir=folder))
    for f in failures[:40]:
        print('FAIL', f)
    for test, (ok, total) in passes.items():
        print('%-9s %d of %d' % (test, ok, total))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
