#!/usr/bin/python3
"""The response plot, the default sweep and the schematic's rows, judged
from the outside: the SVG read with xml.etree, text measured with the
metrics of the font rsvg-convert draws it in (DejaVu Sans, read from its
TrueType file), the S-parameter file as the reference of what the curves
must show.

  - Every curve's points lie inside its panel; a curve that leaves a panel
    through its floor is cut there (no two points of one polyline on the
    floor), never drawn along it.
  - A 100 001-point sweep: at most a handful of points a pixel column,
    and in every column the highest and the lowest S21 the S-parameter
    file holds there (within the coordinates' 0.01 px), so no peak is
    lost; every x where the log axis puts its frequency.
  - Mask limit lines: none of no length at a sweep edge; the pass bands'
    in the pass band's panel too; every limit label whole inside its panel
    and clear of the curves and the other lines; the marks' labels whole
    inside the picture.
  - The default sweep of a narrow bandpass (428 to 438 MHz) puts at least
    100 points in the band, in the file written; a wide one (1 to 100 MHz)
    keeps the 401-point log grid.
  - An S-parameter file of 100 001 points, written in a run whose peak
    memory (GNU time) stays well below its own size, whole: its count of
    frequencies, its rows and its [End].
  - A five-pole bandpass with losses and E24 values: two schematic rows.
and rsvg-convert renders every plot.

usage: plot_pictures_test.py KORVEL [--sanitized]
(--sanitized: a build under the sanitizers, whose shadow memory says
nothing of the program's: the peak memory is not judged)
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

KORVEL = os.path.abspath(sys.argv[1])
SANITIZED = "--sanitized" in sys.argv[2:]
failures = []
NS = "{http://www.w3.org/2000/svg}"


def fail(label, message):
    failures.append(f"{label}: {message}")


def run(args, cwd):
    return subprocess.run([KORVEL] + args, cwd=cwd, capture_output=True,
                          text=True)


# --- The font's metrics -------------------------------------------------

class Font:
    """Advance widths and glyph boxes of a TrueType font (cmap format 4)."""

    def __init__(self, path):
        data = open(path, "rb").read()
        tables = {}
        count = struct.unpack(">H", data[4:6])[0]
        for i in range(count):
            tag, _, offset, length = struct.unpack(
                ">4sIII", data[12 + 16 * i:28 + 16 * i])
            tables[tag.decode()] = (offset, length)
        head = tables["head"][0]
        self.units = struct.unpack(">H", data[head + 18:head + 20])[0]
        long_loca = struct.unpack(">h", data[head + 50:head + 52])[0] == 1
        hhea = tables["hhea"][0]
        metrics = struct.unpack(">H", data[hhea + 34:hhea + 36])[0]
        hmtx = tables["hmtx"][0]
        self.advances = [struct.unpack(">H", data[hmtx + 4 * i:hmtx + 4 * i + 2])[0]
                         for i in range(metrics)]
        loca, glyf = tables["loca"][0], tables["glyf"][0]
        self.data, self.loca, self.glyf, self.long = data, loca, glyf, long_loca
        self.cmap = {}
        cmap = tables["cmap"][0]
        for i in range(struct.unpack(">H", data[cmap + 2:cmap + 4])[0]):
            platform, encoding, offset = struct.unpack(
                ">HHI", data[cmap + 4 + 8 * i:cmap + 12 + 8 * i])
            sub = cmap + offset
            if (platform, encoding) in ((3, 1), (0, 3)) and \
                    struct.unpack(">H", data[sub:sub + 2])[0] == 4:
                self._format4(sub)
                break

    def _format4(self, sub):
        d = self.data
        segs = struct.unpack(">H", d[sub + 6:sub + 8])[0] // 2
        ends = sub + 14
        starts = ends + 2 * segs + 2
        deltas = starts + 2 * segs
        ranges = deltas + 2 * segs
        for s in range(segs):
            end = struct.unpack(">H", d[ends + 2 * s:ends + 2 * s + 2])[0]
            start = struct.unpack(">H", d[starts + 2 * s:starts + 2 * s + 2])[0]
            delta = struct.unpack(">h", d[deltas + 2 * s:deltas + 2 * s + 2])[0]
            ro = struct.unpack(">H", d[ranges + 2 * s:ranges + 2 * s + 2])[0]
            for c in range(start, min(end, 0xFFFE) + 1):
                if ro == 0:
                    g = (c + delta) & 0xFFFF
                else:
                    at = ranges + 2 * s + ro + 2 * (c - start)
                    g = struct.unpack(">H", d[at:at + 2])[0]
                    if g:
                        g = (g + delta) & 0xFFFF
                self.cmap[c] = g

    def _box(self, glyph):
        d = self.data
        if self.long:
            a, b = struct.unpack(">II", d[self.loca + 4 * glyph:self.loca + 4 * glyph + 8])
        else:
            a, b = (2 * v for v in struct.unpack(
                ">HH", d[self.loca + 2 * glyph:self.loca + 2 * glyph + 4]))
        if a == b:
            return None
        return struct.unpack(">hhhh", d[self.glyf + a + 2:self.glyf + a + 10])

    def ink(self, text, size):
        """The ink box of `text` set from x = 0 on its baseline at y = 0
        (y down), and its advance: (left, top, right, bottom), width."""
        x = 0.0
        box = None
        scale = size / self.units
        for ch in text:
            g = self.cmap.get(ord(ch), 0)
            b = self._box(g)
            if b:
                r = (x + b[0] * scale, -b[3] * scale, x + b[2] * scale,
                     -b[1] * scale)
                box = r if box is None else (min(box[0], r[0]), min(box[1], r[1]),
                                             max(box[2], r[2]), max(box[3], r[3]))
            x += self.advances[min(g, len(self.advances) - 1)] * scale
        return box, x


def font_path():
    out = subprocess.run(["fc-match", "-f", "%{file}", "sans-serif"],
                         capture_output=True, text=True).stdout.strip()
    return out if out.endswith(".ttf") else \
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


FONT = Font(font_path())


def text_box(e):
    """The ink box of an SVG <text> of the plot (12 px unless it says)."""
    size = float(e.get("font-size", "12"))
    ink, advance = FONT.ink(e.text or "", size)
    x, y = float(e.get("x")), float(e.get("y"))
    anchor = e.get("text-anchor", "start")
    shift = {"start": 0, "middle": -advance / 2, "end": -advance}[anchor]
    return (x + shift + ink[0], y + ink[1], x + shift + ink[2], y + ink[3])


# --- The plot's geometry ------------------------------------------------

CURVE_COLOURS = {"#1f4fbf", "#c0392b", "#1e8449"}
LIMIT_COLOURS = {"#1e8449", "#d35400", "#8e44ad"}


def points_of(e):
    return [tuple(map(float, p.split(","))) for p in e.get("points").split()]


def read_plot(path):
    root = ET.parse(path).getroot()
    panels = [(float(r.get("x")), float(r.get("y")),
               float(r.get("x")) + float(r.get("width")),
               float(r.get("y")) + float(r.get("height")))
              for r in root.iter(NS + "rect")
              if r.get("fill") == "none" and r.get("stroke") == "black"]
    curves = [(e.get("stroke"), points_of(e))
              for e in root.iter(NS + "polyline")
              if e.get("stroke") in CURVE_COLOURS]
    limits = [(float(e.get("x1")), float(e.get("y1")), float(e.get("x2")),
               float(e.get("y2")), e.get("stroke"))
              for e in root.iter(NS + "line") if e.get("stroke-width") == "3"]
    texts = list(root.iter(NS + "text"))
    width = float(root.get("width"))
    return panels, curves, limits, texts, width


def panel_of(panels, box):
    for p in panels:
        if box[0] >= p[0] and box[2] <= p[2] and box[1] >= p[1] and \
                box[3] <= p[3]:
            return p
    return None


def segment_hits_box(a, b, box):
    """Whether segment a-b meets the box (Liang-Barsky)."""
    t0, t1 = 0.0, 1.0
    dx, dy = b[0] - a[0], b[1] - a[1]
    for p, q in ((-dx, a[0] - box[0]), (dx, box[2] - a[0]),
                 (-dy, a[1] - box[1]), (dy, box[3] - a[1])):
        if p == 0:
            if q < 0:
                return False
            continue
        t = q / p
        if p < 0:
            t0 = max(t0, t)
        else:
            t1 = min(t1, t)
        if t0 > t1:
            return False
    return True


def renders(label, path):
    """rsvg-convert draws the picture: a PNG of 800 x 840 pixels."""
    png = path + ".png"
    r = subprocess.run(["rsvg-convert", path, "-o", png], capture_output=True,
                       text=True)
    if r.returncode != 0:
        fail(label, f"rsvg-convert: {r.stderr.strip()}")
        return
    with open(png, "rb") as f:
        header = f.read(24)
    if struct.unpack(">II", header[16:24]) != (800, 840):
        fail(label, f"rendered {struct.unpack('>II', header[16:24])}")


def check_plot(label, path):
    renders(label, path)
    panels, curves, limits, texts, width = read_plot(path)
    if len(panels) != 3:
        fail(label, f"{len(panels)} panel frames, not 3")
        return
    for colour, pts in curves:
        if colour == "#1e8449":
            continue  # the delay's panel holds every delay: nothing to cut
        panel = panel_of(panels, (min(p[0] for p in pts), min(p[1] for p in pts),
                                  max(p[0] for p in pts), max(p[1] for p in pts)))
        if panel is None:
            fail(label, f"a {colour} curve leaves its panel: {pts[:3]}...")
            continue
        floor = panel[3]
        for a, b in zip(pts, pts[1:]):
            if a[1] == floor and b[1] == floor:
                fail(label, f"a {colour} curve runs along the floor at "
                            f"x {a[0]} to {b[0]}")
                break
    for x1, y1, x2, y2, colour in limits:
        if not x2 - x1 >= 1:
            fail(label, f"a {colour} limit line of no length at x {x1}")
    for e in texts:
        if e.get("transform"):
            continue  # a panel's title, turned upright beside it
        y = float(e.get("y"))
        box = text_box(e)
        if not (box[0] >= 0 and box[2] <= width):
            fail(label, f"label '{e.text}' runs past the picture: {box}")
        if e.get("fill") not in LIMIT_COLOURS or y > 800:
            continue  # the legend's names are coloured too
        panel = panel_of(panels, box)
        if panel is None:
            fail(label, f"limit label '{e.text}' is cut by a frame: {box}")
            continue
        for colour, pts in curves:
            if any(segment_hits_box(a, b, box) for a, b in zip(pts, pts[1:])):
                fail(label, f"limit label '{e.text}' lies on a {colour} curve")
                break
        for x1, y1, x2, y2, colour in limits:
            if segment_hits_box((x1, y1), (x2, y2), box):
                fail(label, f"limit label '{e.text}' lies on a limit line")
                break
    return panels, curves, limits


def read_s2p(path):
    """Frequencies and S21 in dB of a Touchstone file, 1.1 or 2.0."""
    freqs, s21 = [], []
    version2 = False
    with open(path) as f:
        data = False
        for line in f:
            line = line.strip()
            if line.startswith("[Version] 2.0"):
                version2 = True
            if line.startswith("[Network Data]"):
                data = True
                continue
            if not line or line[0] in "!#[":
                if line.startswith("# ") and not version2:
                    data = True
                continue
            if not data:
                continue
            v = list(map(float, line.split()))
            freqs.append(v[0])
            # 1.1: N11 N21 N12 N22; 2.0 with 12_21: N11 N12 N21 N22.
            re_, im = (v[5], v[6]) if version2 else (v[3], v[4])
            s21.append(10 * math.log10(re_ * re_ + im * im)
                       if re_ or im else -math.inf)
    return freqs, s21


# --- The cases ----------------------------------------------------------

def streamed_s2p(work):
    # The run's own peak memory, as GNU time reads it (a child of this
    # process would count this process's memory, copied when it forked).
    r = subprocess.run(
        ["/usr/bin/time", "-f", "%M", KORVEL, "design", "--poles", "5",
         "--lowpass", "100MHz", "--rl", "75", "--sweep", "1MHz:1GHz:100001",
         "--s2p", "big.s2p"], cwd=work, capture_output=True, text=True)
    if r.returncode != 0:
        fail("streamed s2p", r.stderr)
        return
    peak_kib = int(r.stderr.split()[-1])
    size = os.path.getsize(os.path.join(work, "big.s2p"))
    if not SANITIZED and not peak_kib * 1024 < size * 2 / 3:
        fail("streamed s2p", f"peak memory {peak_kib} KiB for a file of "
                             f"{size} bytes: the text was held whole")
    declared = rows = 0
    last = ""
    with open(os.path.join(work, "big.s2p")) as f:
        for line in f:
            if line.startswith("[Number of Frequencies]"):
                declared = int(line.split("]")[1])
            elif line[:1].isdigit() and len(line.split()) == 9:
                rows += 1
            last = line
    if not (declared == rows == 100001 and last == "[End]\n"):
        fail("streamed s2p", f"{declared} declared, {rows} rows, ends {last!r}")


def dense_sweep(work):
    label = "100 001 points"
    # An elliptic lowpass: notches a few columns wide, ripple peaks.
    r = run(["design", "--poles", "7", "--elliptic", "0.5", "--stop-db", "60",
             "--lowpass", "10MHz", "--sweep", "1MHz:100MHz:100001",
             "--plot", "d.svg", "--s2p", "d.s2p"], work)
    if r.returncode != 0:
        fail(label, r.stderr)
        return
    panels, curves, _ = check_plot(label, os.path.join(work, "d.svg"))
    top = panels[0]
    s21_lines = [pts for colour, pts in curves if colour == "#1f4fbf"
                 and panel_of(panels, (pts[0][0], pts[0][1], pts[0][0],
                                       pts[0][1])) == top]
    # The points by column; a point printed at x.00 may belong to the
    # column before (its x rounded up), so each column's points are looked
    # for in a window of the coordinates' rounding.
    shown = {}
    count = 0
    for pts in s21_lines:
        for x, y in pts:
            for column in {math.floor(x - 0.006), math.floor(x + 0.006)}:
                shown.setdefault(column, []).append(y)
            count += 1
    if count > 6 * 700:
        fail(label, f"{count} points of S21 in its panel for 700 columns")
    freqs, s21 = read_s2p(os.path.join(work, "d.s2p"))
    # The first panel's scale: 0 dB at its top, its floor at its bottom,
    # the grid's lowest label.
    floor_db = min(float(e.text) for e in ET.parse(
        os.path.join(work, "d.svg")).getroot().iter(NS + "text")
        if e.get("text-anchor") == "end" and e.get("x") == "64.0" and
        top[1] - 1 <= float(e.get("y")) <= top[3] + 1)
    f0, f1 = freqs[0], freqs[-1]
    expected = {}
    for f, db in zip(freqs, s21):
        x = top[0] + (top[2] - top[0]) * math.log(f / f0) / math.log(f1 / f0)
        y = top[1] + (top[3] - top[1]) * min(-db, -floor_db) / -floor_db \
            if db < 0 else top[1]
        # A point on a column's boundary (within rounding) may be either
        # column's.
        for column in {math.floor(x - 1e-7), math.floor(x + 1e-7)}:
            expected.setdefault(column, []).append((y, db >= floor_db))
    lost = 0
    for column, values in expected.items():
        ys = shown.get(column, [])
        inside = [y for y, above in values if above]
        if not inside:
            continue
        extremes = [min(inside)]
        if all(above for _, above in values):
            extremes.append(max(inside))
        for extreme in extremes:
            if not any(abs(y - extreme) <= 0.011 for y in ys):
                lost += 1
                if os.environ.get("PLOT_TEST_DEBUG"):
                    print(column, sorted(ys), extreme, len(values))
    if lost:
        fail(label, f"{lost} pixel columns lose their highest or lowest S21")


def masks(work):
    cases = [
        # A stop band ending at the sweep's start: its line would have no
        # length.
        ("band ending at the sweep's start",
         ["--poles", "5", "--lowpass", "1MHz", "--stop", "10kHz:100kHz:20",
          "--stop", "3MHz:10MHz:60", "--sweep", "100kHz:10MHz:201"]),
        # A stop band beginning a few pixels before the sweep's end: its
        # label cannot start at its line.
        ("band near the sweep's end",
         ["--poles", "5", "--lowpass", "1MHz", "--stop", "9.7MHz:20MHz:60",
          "--sweep", "100kHz:10MHz:201"]),
        # The recorded case whose label lay on S21.
        ("label on the curve",
         ["--poles", "5", "--lowpass", "1MHz", "--stop", "2MHz:10MHz:34.9",
          "--sweep", "100kHz:10MHz:21"]),
        ("bandpass with every kind of band",
         ["--poles", "5", "--chebyshev", "0.5", "--bandpass", "88MHz,108MHz",
          "--pass", "88MHz:108MHz:0.6", "--stop", "60MHz:75MHz:30", "--stop",
          "125MHz:160MHz:30", "--return-loss", "88MHz:108MHz:9"]),
        ("lossy bandstop",
         ["--poles", "5", "--bandstop", "10MHz,12MHz", "--q-inductor", "200",
          "--pass", "1MHz:8MHz:1", "--stop", "10.8MHz:11.2MHz:20"]),
    ]
    for label, args in cases:
        r = run(["design"] + args + ["--plot", "m.svg"], work)
        if r.returncode not in (0, 3):
            fail(label, r.stderr)
            continue
        panels, curves, limits = check_plot(label, os.path.join(work, "m.svg"))
        passes = "--pass" in args
        zoom = panels[1]
        in_zoom = [l for l in limits if zoom[1] <= l[1] <= zoom[3]]
        if passes and not any(l[4] == "#1e8449" for l in in_zoom):
            fail(label, "no pass-band limit in the pass band's panel")
        if not passes and in_zoom:
            fail(label, "a limit line in the pass band's panel without --pass")


def curves_inside(work):
    for label, args in [
            ("lowpass", ["--poles", "5", "--lowpass", "100MHz"]),
            ("narrow bandpass", ["--poles", "5", "--bandpass", "428MHz,438MHz"]),
            ("elliptic bandstop", ["--poles", "5", "--elliptic", "0.1",
                                   "--stop-db", "40", "--bandstop", "1MHz,1.1MHz"]),
            ("built with losses", ["--poles", "5", "--chebyshev", "0.1",
                                   "--lowpass", "1GHz", "--series", "E12",
                                   "--q-inductor", "50"]),
            ("prototype", ["--poles", "9"]),
    ]:
        r = run(["design"] + args + ["--plot", "c.svg"], work)
        if r.returncode != 0:
            fail(label, r.stderr)
            continue
        check_plot(label, os.path.join(work, "c.svg"))


def default_sweeps(work):
    for label, band, least in [("narrow bandpass", (428e6, 438e6), 100),
                               ("wide bandpass", (1e6, 100e6), 100)]:
        edges = f"{band[0] / 1e6:g}MHz,{band[1] / 1e6:g}MHz"
        r = run(["design", "--poles", "5", "--bandpass", edges, "--s2p",
                 "s.s2p"], work)
        if r.returncode != 0:
            fail(label, r.stderr)
            continue
        freqs, _ = read_s2p(os.path.join(work, "s.s2p"))
        inside = sum(band[0] <= f <= band[1] for f in freqs)
        if inside < least:
            fail(label, f"{inside} points of the sweep inside the band")
        if label == "wide bandpass":
            start, stop = band[0] / 3, band[1] * 3
            grid = [start * (stop / start) ** (i / 400) for i in range(401)]
            if len(freqs) != 401 or any(abs(f / g - 1) > 1e-12
                                        for f, g in zip(freqs, grid)):
                fail(label, "the 401-point log grid changed")


def schematic_rows(work):
    label = "schematic of a five-pole bandpass with losses"
    r = run(["design", "--poles", "5", "--bandpass", "433MHz,443MHz",
             "--series", "E24", "--q-inductor", "100", "--q-capacitor", "500",
             "--schematic", "s.svg"], work)
    if r.returncode != 0:
        fail(label, r.stderr)
        return
    root = ET.parse(os.path.join(work, "s.svg")).getroot()
    names = {e.get("data-name") for e in root.iter()
             if e.get("class") == "connector"}
    if len(names) + 1 > 2:
        fail(label, f"{len(names) + 1} rows")


def main():
    with tempfile.TemporaryDirectory() as work:
        streamed_s2p(work)
        dense_sweep(work)
        masks(work)
        curves_inside(work)
        default_sweeps(work)
        schematic_rows(work)
    for failure in failures:
        print("FAIL", failure)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
