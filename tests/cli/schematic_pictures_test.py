#!/usr/bin/python3
"""The schematic and the report's pictures through the real binary.

For a table of designs (2, 5 and 20 poles; prototype, lowpass, highpass and
bandpass; as designed and built with standard values and finite Q):
  - no two text boxes of the schematic overlap, no label covers a symbol,
    and every part of the ladder has its label, whose numbers are the
    values the JSON reports (standard and designed with --series);
  - the schematic's topology, read back from each symbol's kind and nodes,
    is the ladder the JSON reports: each component's branch, reduced by
    series and parallel joins, is the network its kind names, between the
    nodes it names, each loss resistor where the JSON puts it;
  - rsvg-convert renders the schematic and the plot;
and the same for a circuit file read back by `korvel check`. The names
the pictures take are refused (exit 2, nothing written) unless they end in
.svg or .html, and when two outputs name one file. The report's command
line, run again by a shell, makes the same report.

usage: schematic_pictures_test.py KORVEL
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

KORVEL = sys.argv[1]
failures = []


def fail(label, message):
    failures.append(f"{label}: {message}")


def run(args, cwd):
    return subprocess.run([KORVEL] + args, cwd=cwd, capture_output=True,
                          text=True)


def boxes(root, cls):
    out = []
    for e in root.iter():
        if e.get("class") == cls and e.get("data-box"):
            x, y, w, h = map(float, e.get("data-box").split())
            out.append((e, (x, y, w, h)))
    return out


def overlap(p, q):
    return (p[0] < q[0] + q[2] and q[0] < p[0] + p[2] and
            p[1] < q[1] + q[3] and q[1] < p[1] + p[3])


def text_of(e):
    return " ".join(t.strip() for t in e.itertext() if t.strip())


PREFIX = {"f": 1e-15, "p": 1e-12, "n": 1e-9, "µ": 1e-6, "u": 1e-6, "m": 1e-3, "": 1.0,
          "k": 1e3, "M": 1e6, "G": 1e9}


def values_in(label_text):
    """Every 'number prefix-unit' in a label, in SI units."""
    found = []
    for m in re.finditer(r"(-?[0-9.]+(?:e[+-]?[0-9]+)?) ([fpnµumkMG]?)(H|F|Ω)",
                         label_text):
        found.append(float(m.group(1)) * PREFIX[m.group(2)])
    return found


def close(a, b):
    # a label carries four significant digits
    return abs(a - b) <= 6e-4 * abs(b)


def ns(tag):
    return "{http://www.w3.org/2000/svg}" + tag


def parts_of(root):
    parts = {}
    for e in root.iter(ns("g")):
        if e.get("class") == "part":
            parts[e.get("data-ref")] = (e.get("data-kind"),
                                        e.get("data-nodes").split())
    return parts


def check_labels(label, root, expected_values):
    texts = (boxes(root, "label") + boxes(root, "node") +
             boxes(root, "title"))
    for i in range(len(texts)):
        for j in range(i + 1, len(texts)):
            if overlap(texts[i][1], texts[j][1]):
                fail(label, f"text boxes overlap: '{text_of(texts[i][0])}' "
                     f"and '{text_of(texts[j][0])}'")
    symbols = boxes(root, "part")
    for e, box in boxes(root, "label"):
        for s, sbox in symbols:
            if overlap(box, sbox):
                fail(label, f"label of {e.get('data-label-for')} covers "
                     f"symbol {s.get('data-ref')}")
    labels = {e.get("data-label-for"): text_of(e)
              for e, _ in boxes(root, "label")}
    for ref in parts_of(root):
        if ref == "Vin":
            continue
        if ref not in labels:
            fail(label, f"{ref} has no label")
            continue
        if not labels[ref].startswith(ref):
            fail(label, f"{ref}'s label reads '{labels[ref]}'")
        if ref in expected_values:
            shown = values_in(labels[ref])
            want = expected_values[ref]
            if len(shown) != len(want) or not all(
                    close(a, b) for a, b in zip(shown, want)):
                fail(label, f"{ref}'s label '{labels[ref]}' does not show "
                     f"{want}")
    for ref in expected_values:
        if ref not in labels:
            fail(label, f"the JSON's {ref} is not in the schematic")


# ---------------------------------------------------------------------
# Series-parallel reduction of a branch drawn in the schematic.

def canonical(kind, members):
    flat = []
    for m in members:
        if isinstance(m, tuple) and m[0] == kind:
            flat.extend(m[1])
        else:
            flat.append(m)
    return (kind, tuple(sorted(flat, key=repr)))


def reduce_network(edges, a, b):
    """edges: list of (node, node, expr); reduce to one expr between a, b."""
    edges = [list(e) for e in edges]
    changed = True
    while changed and len(edges) > 1:
        changed = False
        # parallel: two edges on one pair of nodes
        for i in range(len(edges)):
            for j in range(i + 1, len(edges)):
                if {edges[i][0], edges[i][1]} == {edges[j][0], edges[j][1]}:
                    edges[i][2] = canonical("P", [edges[i][2], edges[j][2]])
                    del edges[j]
                    changed = True
                    break
            if changed:
                break
        if changed:
            continue
        # series: an inner node that two edges alone meet at
        degree = {}
        for e in edges:
            for n in e[:2]:
                degree[n] = degree.get(n, 0) + 1
        for n, d in degree.items():
            if d == 2 and n not in (a, b):
                pair = [e for e in edges if n in e[:2]]
                ends = [x for e in pair for x in e[:2] if x != n]
                edges = [e for e in edges if n not in e[:2]]
                edges.append([ends[0], ends[1],
                              canonical("S", [pair[0][2], pair[1][2]])])
                changed = True
                break
    if len(edges) != 1 or {edges[0][0], edges[0][1]} != {a, b}:
        return None
    return edges[0][2]


def expected_network(component, losses):
    """The network a JSON component names, loss resistors included."""
    i = component["index"]
    inductor, capacitor = f"L{i}", f"C{i}"

    def with_loss(name):
        for loss in losses:
            if loss["part"] == name:
                kind = "S" if loss["connection"] == "series" else "P"
                return canonical(kind, [name, loss["name"]])
        return name

    kinds = {"inductor": [inductor], "capacitor": [capacitor]}
    kind = component["kind"]
    if kind in kinds:
        return with_loss(kinds[kind][0])
    join = {"series resonator": "S", "parallel resonator": "P"}[kind]
    return canonical(join, [with_loss(inductor), with_loss(capacitor)])


def check_topology(label, root, report, losses):
    parts = parts_of(root)
    components = report["circuit"]["components"]
    last_node = max(max(c["nodes"]) for c in components)
    want_ends = {"Vin": ("source", ["100", "0"]),
                 "Rs": ("resistor", ["100", "1"]),
                 "RL": ("resistor", [str(last_node), "0"])}
    for ref, want in want_ends.items():
        if parts.get(ref) != want:
            fail(label, f"{ref} is drawn as {parts.get(ref)}, not {want}")
    kind_of = {"L": "inductor", "C": "capacitor", "R": "resistor"}
    claimed = {"Vin", "Rs", "RL"}
    for c in components:
        i = c["index"]
        names = {n for n in parts
                 if re.fullmatch(rf"(L|C|RL|RC){i}", n)}
        claimed |= names
        for n in names:
            if parts[n][0] != kind_of[n[0]]:
                fail(label, f"{n} is drawn as a {parts[n][0]}")
        a, b = (str(n) for n in c["nodes"])
        edges = [(parts[n][1][0], parts[n][1][1], n) for n in names]
        got = reduce_network(edges, a, b)
        want = expected_network(c, losses)
        if got != want:
            fail(label, f"component {i} ({c['kind']}, nodes {a} {b}) is "
                 f"drawn as {got}, the JSON says {want}")
    for extra in set(parts) - claimed:
        fail(label, f"{extra} is drawn but the JSON has no such part")


def rsvg(label, path):
    if shutil.which("rsvg-convert") is None:
        fail(label, "rsvg-convert is missing")
        return
    png = path + ".png"
    r = subprocess.run(["rsvg-convert", path, "-o", png],
                       capture_output=True, text=True)
    if r.returncode != 0 or os.path.getsize(png) == 0:
        fail(label, f"rsvg-convert {os.path.basename(path)}: exit "
             f"{r.returncode} {r.stderr.strip()}")


TRANSFORMATIONS = {
    "prototype": [],
    "lowpass": ["--lowpass", "100MHz"],
    "highpass": ["--highpass", "30MHz"],
    "bandpass": ["--bandpass", "88MHz,108MHz"],
}
BUILDS = {
    "designed": [],
    "E12 Q": ["--series", "E12", "--q-inductor", "100",
              "--q-capacitor", "500"],
}


def design_cases():
    # an even-order Chebyshev needs unequal terminations: 2 and 20 poles
    # are Butterworth, 5 a 0.5 dB Chebyshev
    responses = {2: ["--butterworth"], 5: ["--chebyshev", "0.5"],
                 20: ["--butterworth"]}
    for n, response in responses.items():
        for t, targs in TRANSFORMATIONS.items():
            for b, bargs in BUILDS.items():
                yield (f"N={n} {t} {b}",
                       ["--poles", str(n)] + response + targs + bargs)
    # unequal terminations and a Butterworth, built with E6 only
    yield ("N=4 bandpass 50/75 ohm E6",
           ["--poles", "4", "--rl", "75", "--bandpass", "1GHz,1.2GHz",
            "--series", "E6"])


def check_design(label, args, work):
    r = run(["design"] + args + ["--schematic", "s.svg", "--plot", "p.svg",
                                 "--json"], work)
    if r.returncode != 0:
        fail(label, f"exit {r.returncode}: {r.stderr.strip()}")
        return
    report = json.loads(r.stdout)
    root = ET.parse(os.path.join(work, "s.svg")).getroot()
    built = report.get("built")
    losses = built["lossResistors"] if built and "lossResistors" in built \
        else []
    # the values the labels must show: standard then designed with
    # --series, else the designed value from the JSON's circuit
    expected = {}
    if built and built.get("parts"):
        for p in built["parts"]:
            expected[p["name"]] = [p["standard"], p["designed"]]
    elif not built:
        for c in report["circuit"]["components"]:
            i = c["index"]
            if "inductance" in c:
                expected[f"L{i}"] = [c["inductance"]["si"]]
            if "capacitance" in c:
                expected[f"C{i}"] = [c["capacitance"]["si"]]
    for loss in losses:
        expected[loss["name"]] = [loss["ohms"]]
    check_labels(label, root, expected)
    check_topology(label, root, report, losses)
    rsvg(label, os.path.join(work, "s.svg"))
    rsvg(label, os.path.join(work, "p.svg"))


def check_file(label, args, work):
    r = run(["design"] + args + ["--spice", "f.cir"], work)
    if r.returncode != 0:
        fail(label, f"design exit {r.returncode}: {r.stderr.strip()}")
        return
    r = run(["check", "f.cir", "--schematic", "c.svg", "--json"], work)
    if r.returncode != 0:
        fail(label, f"check exit {r.returncode}: {r.stderr.strip()}")
        return
    report = json.loads(r.stdout)
    root = ET.parse(os.path.join(work, "c.svg")).getroot()
    expected = {}
    for c in report["circuit"]["components"]:
        i = c["index"]
        if "inductance" in c:
            expected[f"L{i}"] = [c["inductance"]["si"]]
        if "capacitance" in c:
            expected[f"C{i}"] = [c["capacitance"]["si"]]
    check_labels(label, root, expected)
    check_topology(label, root, report, [])
    title = [text_of(e) for e, _ in boxes(root, "title")]
    if not title or not title[0].startswith("f.cir: "):
        fail(label, f"the title {title} does not name the file")
    rsvg(label, os.path.join(work, "c.svg"))


def listing(work):
    return sorted(os.listdir(work))


def check_refusals(work):
    base = ["design", "--lowpass", "100MHz"]
    cases = [
        ("schematic not .svg", base + ["--schematic", "s.png"],
         "--schematic 's.png' must name an .svg file"),
        ("report not .html", base + ["--report", "r.htm"],
         "--report 'r.htm' must name an .html file"),
        ("report named .svg", base + ["--report", "r.svg"],
         "must name an .html file"),
        ("schematic with a blank at the end", base + ["--schematic", "s.svg "],
         "may not begin or end with a blank"),
        ("schematic and plot one name",
         base + ["--schematic", "a.svg", "--plot", "a.svg"],
         "name the same file"),
        ("schematic and plot one file by two names",
         base + ["--schematic", "a.svg", "--plot", "./a.svg"],
         "name the same file"),
        ("report and spice one name",
         base + ["--spice", "x.html", "--report", "x.html"],
         "name the same file"),
        ("two to standard output",
         base + ["--schematic", "-", "--spice", "-"],
         "both write to standard output"),
        ("check: schematic to standard output",
         ["check", "f.cir", "--schematic", "-"], "--schematic -"),
        ("check: report names the file checked",
         ["check", "f.cir", "--report", "F.HTML", "--schematic", "f.cir"],
         "must name an .svg file"),
        ("check: report not .html", ["check", "f.cir", "--report", "r.txt"],
         "must name an .html file"),
    ]
    if run(base + ["--spice", "f.cir"], work).returncode != 0:
        fail("refusals", "cannot write f.cir")
        return
    before = listing(work)
    for label, args, message in cases:
        r = run(args, work)
        if r.returncode != 2:
            fail(label, f"exit {r.returncode}, not 2")
        lines = r.stderr.strip().splitlines()
        if len(lines) != 1 or message not in lines[0]:
            fail(label, f"stderr {r.stderr!r} does not say '{message}'")
        if listing(work) != before:
            fail(label, f"wrote {set(listing(work)) - set(before)}")
    # the case of the extension does not matter
    for label, args in [("upper-case .SVG", base + ["--schematic", "S.SVG"]),
                        ("mixed-case .Html", base + ["--report", "R.Html"])]:
        r = run(args, work)
        if r.returncode != 0 or not os.path.exists(
                os.path.join(work, args[-1])):
            fail(label, f"exit {r.returncode}: {r.stderr.strip()}")


def check_command_line(work):
    """The report's command line, run again by a shell, makes the same
    report: each word came through as it was given."""
    import html
    name = "it's a \"$HOME\" <b>&amp; \\ `x` !.cir"
    args = ["design", "--poles", "3", "--lowpass", "15k", "--spice", name,
            "--report", "r.html"]
    r = run(args, work)
    if r.returncode != 0:
        fail("command line", f"exit {r.returncode}: {r.stderr.strip()}")
        return
    first = open(os.path.join(work, "r.html"), encoding="utf-8").read()
    m = re.search(r'<pre class="command">(.*?)</pre>', first, re.S)
    if not m:
        fail("command line", "no command line in the report")
        return
    line = html.unescape(m.group(1))
    if not line.startswith("korvel design "):
        fail("command line", f"reads {line!r}")
        return
    os.remove(os.path.join(work, "r.html"))
    os.remove(os.path.join(work, name))
    env = dict(os.environ, PATH=os.path.dirname(KORVEL) + ":" +
               os.environ["PATH"])
    again = subprocess.run(["bash", "-c", line], cwd=work, env=env,
                           capture_output=True, text=True)
    if again.returncode != 0 or not os.path.exists(os.path.join(work, name)):
        fail("command line", f"the shell ran {line!r}: exit "
             f"{again.returncode} {again.stderr.strip()}")
        return
    if open(os.path.join(work, "r.html"), encoding="utf-8").read() != first:
        fail("command line", "the report made again differs")


def main():
    with tempfile.TemporaryDirectory() as top:
        for label, args in design_cases():
            work = tempfile.mkdtemp(dir=top)
            check_design(label, args, work)
        for label, args in [
                ("check N=5 lowpass", ["--poles", "5", "--lowpass",
                                       "100MHz"]),
                ("check N=7 bandpass", ["--poles", "7", "--chebyshev", "0.1",
                                        "--bandpass", "88MHz,108MHz"]),
                ("check N=3 highpass", ["--poles", "3", "--highpass",
                                        "1kHz"])]:
            check_file(label, args, tempfile.mkdtemp(dir=top))
        check_refusals(tempfile.mkdtemp(dir=top))
        check_command_line(tempfile.mkdtemp(dir=top))
    for f in failures:
        print("FAIL", f)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed"
          f" ({len(failures)} faults)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
