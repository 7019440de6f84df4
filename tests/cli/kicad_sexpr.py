"""A small reader of KiCad's S-expression schematics, and the netlist a
schematic draws: symbol pins joined by wires, junctions, global labels and
ground symbols, as eeschema joins them. Written for the tests from KiCad's
file format, independently of the program that writes the files."""
import math


def parse(text):
    """The S-expression of `text` as nested lists of atoms (strings; a
    quoted string keeps no quotes)."""
    pos = 0
    n = len(text)

    def skip():
        nonlocal pos
        while pos < n and text[pos] in ' \t\r\n':
            pos += 1

    def value():
        nonlocal pos
        skip()
        if text[pos] == '(':
            pos += 1
            items = []
            while True:
                skip()
                if pos >= n:
                    raise ValueError('unclosed list')
                if text[pos] == ')':
                    pos += 1
                    return items
                items.append(value())
        if text[pos] == '"':
            pos += 1
            out = []
            while text[pos] != '"':
                if text[pos] == '\\':
                    pos += 1
                    out.append({'n': '\n'}.get(text[pos], text[pos]))
                else:
                    out.append(text[pos])
                pos += 1
            pos += 1
            return out and ''.join(out) or ''
        start = pos
        while pos < n and text[pos] not in ' \t\r\n()':
            pos += 1
        if start == pos:
            raise ValueError('unexpected %r at %d' % (text[pos], pos))
        return text[start:pos]

    tree = value()
    skip()
    if pos != n:
        raise ValueError('text after the schematic')
    return tree


def children(node, key):
    return [c for c in node if isinstance(c, list) and c and c[0] == key]


def child(node, key):
    found = children(node, key)
    return found[0] if found else None


def prop(symbol, name):
    for p in children(symbol, 'property'):
        if p[1] == name:
            return p[2]
    return None


def key_of(x, y):
    # Hundredths of a millimetre, so that equal positions compare equal.
    return (round(float(x) * 100), round(float(y) * 100))


class Netlist:
    """parts: reference -> (lib_id, value, [net of pin 1, net of pin 2]);
    nets are named 'IN', 'OUT', 'GND' where a global label or a ground
    symbol names them, else '?N'; local labels of one name join their
    points."""

    def __init__(self, tree):
        assert tree[0] == 'kicad_sch'
        self.tree = tree
        lib = {}
        for sym in children(child(tree, 'lib_symbols'), 'symbol'):
            pins = {}
            for unit in children(sym, 'symbol'):
                for pin in children(unit, 'pin'):
                    at = child(pin, 'at')
                    pins[child(pin, 'number')[1]] = (float(at[1]), float(at[2]))
            lib[sym[1]] = (pins, child(sym, 'power') is not None)
        self.lib = lib
        parent = {}

        def find(a):
            parent.setdefault(a, a)
            while parent[a] != a:
                parent[a] = parent[parent[a]]
                a = parent[a]
            return a

        def union(a, b):
            parent[find(a)] = find(b)

        self.wires = []
        for w in children(tree, 'wire'):
            pts = child(w, 'pts')
            a, b = [key_of(p[1], p[2]) for p in children(pts, 'xy')]
            self.wires.append((a, b))
            union(('p', a), ('p', b))
        self.junctions = {key_of(*child(j, 'at')[1:3])
                          for j in children(tree, 'junction')}
        instances = {}
        si = child(tree, 'symbol_instances')
        for path in children(si or [], 'path'):
            instances[path[1].lstrip('/')] = child(path, 'reference')[1]
        self.pins = []  # (reference, pin number, point)
        raw = {}
        for s in children(tree, 'symbol'):
            lib_id = child(s, 'lib_id')[1]
            at = child(s, 'at')
            x, y, angle = float(at[1]), float(at[2]), float(at[3]) if len(at) > 3 else 0
            assert child(s, 'mirror') is None
            uuid = child(s, 'uuid')[1]
            ref = instances.get(uuid, prop(s, 'Reference'))
            pins, power = lib[lib_id]
            c, sn = math.cos(math.radians(angle)), math.sin(math.radians(angle))
            points = {}
            for number, (px, py) in pins.items():
                rx, ry = px * c - py * sn, px * sn + py * c
                point = key_of(x + rx, y - ry)  # the library's y points up
                points[number] = point
                self.pins.append((ref, number, point))
            if power:
                for point in points.values():
                    union(('p', point), ('net', prop(s, 'Value')))
            else:
                raw[ref] = (lib_id, prop(s, 'Value'), points)
        self.labels = {}
        for g in children(tree, 'global_label'):
            at = child(g, 'at')
            point = key_of(at[1], at[2])
            self.labels[g[1]] = point
            union(('p', point), ('net', g[1]))
        # Local labels of one name are one net too, but name none.
        self.local_labels = []
        for g in children(tree, 'label'):
            at = child(g, 'at')
            point = key_of(at[1], at[2])
            self.local_labels.append((g[1], point))
            union(('p', point), ('label', g[1]))
        # A point inside a wire (not at its ends) joins it only at a
        # junction dot.
        self.inside = []
        ends = set()
        for a, b in self.wires:
            ends.update((a, b))
        ends.update(p for _, _, p in self.pins)
        ends.update(self.labels.values())
        ends.update(p for _, p in self.local_labels)
        for a, b in self.wires:
            for p in ends:
                if p in (a, b):
                    continue
                if on_segment(p, a, b):
                    self.inside.append(p)
                    if p in self.junctions:
                        union(('p', p), ('p', a))
        names = {}
        self.parts = {}
        for ref, (lib_id, value, points) in raw.items():
            nets = []
            for number in sorted(points):
                root = find(('p', points[number]))
                if root not in names:
                    label = [k[1] for k in parent if k[0] == 'net' and find(k) == root]
                    names[root] = '+'.join(sorted(label)) if label else '?%d' % len(names)
                nets.append(names[root])
            self.parts[ref] = (lib_id, value, nets)


def on_segment(p, a, b):
    (x, y), (x1, y1), (x2, y2) = p, a, b
    if (x2 - x1) * (y - y1) != (y2 - y1) * (x - x1):
        return False
    return min(x1, x2) <= x <= max(x1, x2) and min(y1, y2) <= y <= max(y1, y2)


def same_circuit(found, expected, fixed=('IN', 'OUT', 'GND')):
    """True, '' when the two netlists (reference -> [net, net]) are one
    circuit: the same references, and a one-to-one map of nets, the fixed
    names on themselves, under which every part joins the same two nets.
    Else False and why."""
    if set(found) != set(expected):
        return False, 'parts differ: %s against %s' % (sorted(found), sorted(expected))
    mapping = {f: f for f in fixed}
    changed = True
    while changed:
        changed = False
        for ref in found:
            a, b = found[ref]
            x, y = expected[ref]
            for u, v in ((a, b), (b, a)):
                if u in mapping and v not in mapping:
                    target = y if mapping[u] == x else x if mapping[u] == y else None
                    if target is None:
                        return False, '%s: net %s is not on %s' % (ref, u, expected[ref])
                    mapping[v] = target
                    changed = True
    for ref in found:
        a, b = found[ref]
        if a not in mapping or b not in mapping:
            return False, '%s reaches a net no label leads to' % ref
        if sorted((mapping[a], mapping[b])) != sorted(expected[ref]):
            return False, '%s joins %s, expected %s' % (ref, found[ref], expected[ref])
    if len(set(mapping.values())) != len(mapping):
        return False, 'two nets of the drawing are one of the ladder'
    return True, ''
