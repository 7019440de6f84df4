#!/usr/bin/python3
"""The new responses and the bandstop through the real binary, judged by
outside tools: ngspice, scipy and scikit-rf.

For a table of designs (Bessel, Gaussian, Legendre, elliptic of odd and
even order given by its stop-band attenuation or its stop-band edge, both
leading elements, over the prototype, lowpass, highpass, bandpass and
bandstop; Butterworth and Chebyshev bandstops; a few with unequal
terminations):
  1. ngspice on the PSPICE file gives the S21 that `--response` reports for
     the values the files write, within 0.01 dB, at every response point
     above -80 dB (a deep notch moves with the files' four decimals);
  2. `korvel check` of each of the three circuit files is no refusal and
     reports the same S21 at the same points, within 0.01 dB;
  3. the design's S21 (unrounded) is the response of its definition as
     scipy computes it, through the exact frequency transformation, within
     1E-6 dB above -100 dB (2E-4 dB for Butterworth and Chebyshev, whose
     values are computed in single precision): Butterworth, Chebyshev,
     Bessel (scipy.signal, 3 dB at 1 rad/s), Gaussian (the truncated series
     of exp(w^2)), Legendre (Papoulis' optimum-L polynomial, built here
     from Legendre polynomials and checked against the published ones),
     elliptic (odd: scipy.signal.ellip; even: its type-b form, scipy's even
     elliptic function with the highest transmission zero moved to infinity
     and the lowest reflection zero to DC by a mapping of w^2 that keeps
     the band edge at 1); times the mismatch 4r/(1+r)^2 of unequal
     terminations. The elliptic's stop edges and notches, and a bandstop's
     notch at its centre, are those of the same function; a bandstop's
     response points are where the command's contract puts them;
  4. a bandstop through ngspice: S21 at both edges -3.0103 dB (all-pole)
     or minus the ripple (Chebyshev, elliptic), the mismatch added, within
     0.01 dB; the centre attenuated by more than 40 dB (all-pole,
     Chebyshev) or the elliptic's stop-band attenuation;
  5. an elliptic through ngspice: S21 at the reported stop edges is the
     JSON's (the files' values) within 0.01 dB, and the reported stop-band
     attenuation within 0.1 dB (the files' four decimals move a stop band
     60 to 120 dB deep by a few hundredths; the unrounded design reaches
     it exactly, test 3), no less anywhere across the stop band, and each
     reported notch is deeper than 60 dB;
  6. the S-parameter file read by scikit-rf is the JSON's sweep within
     1E-6 dB, referred to Rs and RL; a build with E12 values and inductor
     Q 50 through ngspice is the JSON's built response within 0.01 dB;
  7. the refusals: exit 2, one line on standard error starting
     "korvel design: " and naming the option, nothing on standard output,
     no file created.
The designs are run with all three circuit files; a check that finds a
key missing from the JSON fails alone and the others go on. The last lines
count, for each test, the cases that pass.

usage: responses_e2e_test.py KORVEL
"""
import json
import math
import os
import re
import subprocess
import sys
import tempfile

import numpy as np
from scipy import optimize, signal

KORVEL = sys.argv[1]
NGSPICE = "/usr/bin/ngspice"
failures = []
checks = [0]


def fail(label, message):
    failures.append(f"{label}: {message}")


def expect_near(label, what, got, want, tolerance):
    checks[0] += 1
    if not (abs(got - want) <= tolerance):
        fail(label, f"{what}: {got!r} against {want!r} "
             f"(off by {got - want:.3g}, limit {tolerance})")
        return False
    return True


def expect(label, condition, message):
    checks[0] += 1
    if not condition:
        fail(label, message)
    return condition


def run(args, cwd):
    return subprocess.run([KORVEL] + args, cwd=cwd, capture_output=True,
                          text=True)


# ---------------------------------------------------------------------------
# ngspice on a PSPICE file, the file itself untouched: a wrapper includes it
# and runs one exact single-point AC analysis per frequency asked for, and
# any linear sweeps asked for, each written out with wrdata.

SPICE_SCALE = {"t": 1e12, "g": 1e9, "meg": 1e6, "k": 1e3, "m": 1e-3,
               "u": 1e-6, "n": 1e-9, "p": 1e-12, "f": 1e-15}


def spice_number(text):
    m = re.match(r"([-+]?[0-9.]+(?:[eE][-+]?[0-9]+)?)(meg|[tgkmunpf])?",
                 text.lower())
    return float(m.group(1)) * SPICE_SCALE.get(m.group(2) or "", 1.0)


class SpiceFile:
    """What a PSPICE file says about its ports: the output node, the
    terminations and the source's AC magnitude."""

    def __init__(self, path):
        self.path = path
        text = open(path, encoding="latin-1").read()
        source = re.search(r"^ *Vin +100 +0 +AC +(\S+)", text, re.M)
        rs = re.search(r"^ *Rs +100 +(\d+) +(\S+)", text, re.M)
        rl = re.search(r"^ *RL +(\d+) +0 +(\S+)", text, re.M)
        if not (source and rs and rl):
            raise ValueError(f"{path}: no Vin, Rs or RL line")
        self.magnitude = spice_number(source.group(1))
        self.rs = spice_number(rs.group(2))
        self.rl = spice_number(rl.group(2))
        self.node = int(rl.group(1))
        # S21 = 2 sqrt(Rs/RL) V(out) / Vs, Vs the source's magnitude.
        self.offset_db = 20 * math.log10(
            2 * math.sqrt(self.rs / self.rl) / self.magnitude)


def ngspice(spice, hertz=(), sweeps=()):
    """S21 in dB at each frequency of `hertz`, and for each (f1, f2, n) of
    `sweeps` the list of (hertz, S21 dB) of a linear sweep."""
    folder = os.path.dirname(os.path.abspath(spice.path))
    wrapper = os.path.join(folder, "ngspice_wrapper.cir")
    points = os.path.join(folder, "points.txt")
    swept = [os.path.join(folder, f"sweep{i}.txt") for i in range(len(sweeps))]
    for f in [points] + swept:
        if os.path.exists(f):
            os.remove(f)
    probe = f"vdb({spice.node})"
    lines = ["* ngspice wrapper around a circuit file",
             f'.include "{os.path.abspath(spice.path)}"', ".control"]
    # ngspice finds the operating point before every AC sweep, as a user's
    # run does: a file whose DC matrix is singular (a node only capacitors
    # reach, a loop of inductors) draws warnings, which fail the case.
    for (f1, f2, n), out in zip(sweeps, swept):
        lines += [f"ac lin {n} {f1!r} {f2!r}", f"wrdata {out} {probe}"]
    lines.append("set appendwrite")
    for f in hertz:
        lines += [f"ac lin 1 {f!r} {f!r}", f"wrdata {points} {probe}"]
    lines += ["quit", ".endc", ".end", ""]
    with open(wrapper, "w") as out:
        out.write("\n".join(lines))
    r = subprocess.run([NGSPICE, "-b", "-n", wrapper], capture_output=True,
                       text=True, stdin=subprocess.DEVNULL, cwd=folder)
    output = r.stdout + r.stderr
    problems = [line for line in output.splitlines()
                if re.search(r"error|warning", line, re.I)
                and not line.lower().startswith("note:")
                and "unusual leading characters" not in line.lower()]
    if r.returncode != 0 or problems:
        raise RuntimeError(f"ngspice exit {r.returncode}: "
                           + " | ".join(problems or output.splitlines()[-3:]))

    def read(path):
        data = np.loadtxt(path, ndmin=2) if os.path.exists(path) else []
        return [(row[0], row[1] + spice.offset_db) for row in data]

    at = [v for _, v in read(points)]
    if len(at) != len(hertz):
        raise RuntimeError(f"ngspice gave {len(at)} of {len(hertz)} points")
    return at, [read(p) for p in swept]


# ---------------------------------------------------------------------------
# The responses from their definitions: |S21| in dB of the normalized
# lowpass prototype, equal terminations, at w rad/s (w >= 0).

def zpk_db(z, p, k, w):
    s = 1j * np.asarray(w, dtype=float)
    log = np.log10(abs(k)) * np.ones_like(s.real)
    for x in z:
        log += np.log10(np.abs(s - x))
    for x in p:
        log -= np.log10(np.abs(s - x))
    return 20 * log


def gaussian_db(n, w):
    """|S21|^2 = 1 / (1 + sum_{k=1..n} (w/a)^(2k) / k!), the truncated
    series of exp((w/a)^2), a such that it is 3 dB down at w = 1."""
    def series(x, w2):
        return sum((x * w2) ** k / math.factorial(k) for k in range(1, n + 1))

    x = optimize.brentq(lambda v: series(v, 1.0) - 1.0, 1e-3, 1.0,
                        xtol=1e-16, rtol=1e-15)
    return -10 * np.log10(1 + series(x, np.asarray(w, dtype=float) ** 2))


def legendre_function(n):
    """Papoulis' optimum-L polynomial as a function of t = w^2, kept in the
    Legendre basis (stable to n = 20). Odd n = 2k+1: the integral from -1
    to 2t-1 of (sum a_i P_i(x))^2, a_i = (2i+1) / (sqrt(2) (k+1)), i = 0..k.
    Even n = 2k+2: the integral of (x+1) (sum a_i P_i(x))^2, a_i = (2i+1) /
    sqrt((k+1)(k+2)) for the i of k's parity (i = 0..k), 0 for the others."""
    Legendre = np.polynomial.Legendre
    if n % 2:
        k = (n - 1) // 2
        v = Legendre([(2 * i + 1) / (math.sqrt(2) * (k + 1))
                      for i in range(k + 1)])
        integrand = v * v
    else:
        k = (n - 2) // 2
        v = Legendre([(2 * i + 1) / math.sqrt((k + 1) * (k + 2))
                      if i % 2 == k % 2 else 0.0 for i in range(k + 1)])
        integrand = Legendre([1.0, 1.0]) * v * v
    antiderivative = integrand.integ(lbnd=-1)
    return lambda t: antiderivative(2 * np.asarray(t, dtype=float) - 1)


def legendre_oracle_self_check():
    # The polynomials as published, so that the construction is checked.
    published = {2: [0, 0, 1], 3: [0, 1, -3, 3], 4: [0, 0, 3, -8, 6],
                 5: [0, 1, -8, 28, -40, 20]}
    t = np.linspace(0, 1.5, 301)
    for n, want in published.items():
        got = legendre_function(n)(t)
        expect("oracle", np.allclose(
            got, np.polynomial.polynomial.polyval(t, want), atol=1e-12),
            f"Legendre L_{n} is not the published polynomial")
    for n in range(2, 21):
        values = legendre_function(n)(t)
        expect("oracle", abs(legendre_function(n)(1.0) - 1) < 1e-9 and
               abs(values[0]) < 1e-12 and min(np.diff(values)) >= -1e-12,
               f"Legendre L_{n}: L(0) is not 0, L(1) not 1, or L falls")


def legendre_db(n, w):
    t = np.asarray(w, dtype=float) ** 2
    return -10 * np.log10(1 + legendre_function(n)(t))


class Elliptic:
    """The elliptic response of n poles, ripple rp dB in 0..1 rad/s and a
    minimum stop-band attenuation of rs dB, from scipy.signal.ellip.

    Odd n: scipy's function as it is. Even n, in the type-b form: scipy's
    even function (DC at -rp, its reflection zeros at ws / p_i, p_i its
    transmission zeros, ws its stop edge) under the mapping of w^2 that
    sends its lowest reflection zero z1 to DC and its highest transmission
    zero P to infinity and keeps 1 at 1:
      old w^2 = (z1^2 + B P^2 w^2) / (1 + B w^2),  B = (1 - z1^2) / (P^2 - 1).
    `edge` is the stop-band edge (where the attenuation first reaches rs),
    `zeros` the finite transmission zeros, in rad/s."""

    def __init__(self, n, rp, rs):
        self.n = n
        self.z, self.p, self.k = signal.ellip(n, rp, rs, 1, analog=True,
                                              output="zpk")
        zeros = sorted(abs(x.imag) for x in self.z if x.imag > 0)
        ws = optimize.brentq(
            lambda w: -zpk_db(self.z, self.p, self.k, [w])[0] - rs,
            1 + 1e-12, zeros[0] * (1 - 1e-12), xtol=1e-15, rtol=1e-15)
        if n % 2:
            self.b = None
            self.edge, self.zeros = ws, zeros
            return
        self.top = zeros[-1]
        self.z1 = ws / self.top
        self.b = (1 - self.z1 ** 2) / (self.top ** 2 - 1)
        # Where scipy's function should be at 0 dB: the mapping's premise.
        expect("oracle", abs(self.old_db(self.z1)) < 1e-9,
               f"even elliptic n={n}: no reflection zero at {self.z1}")
        expect("oracle", abs(self.db([0.0])[0]) < 1e-9,
               f"type-b elliptic n={n} is not at 0 dB at DC")

        def back(w_old):
            return math.sqrt((w_old ** 2 - self.z1 ** 2) /
                             (self.b * (self.top ** 2 - w_old ** 2)))

        self.edge = back(ws)
        self.zeros = [back(x) for x in zeros[:-1]]

    def old_db(self, w):
        return zpk_db(self.z, self.p, self.k, [w])[0]

    def db(self, w):
        w2 = np.asarray(w, dtype=float) ** 2
        if self.b is not None:
            w2 = (self.z1 ** 2 + self.b * self.top ** 2 * w2) / (1 + self.b * w2)
        return zpk_db(self.z, self.p, self.k, np.sqrt(w2))


# ---------------------------------------------------------------------------
# The designs: what is asked, and from that alone what it must do.

def hz(f):
    """A frequency as an engineer types it: 100MHz, 2.4GHz, 2 (rad/s)."""
    for scale, unit in ((1e9, "GHz"), (1e6, "MHz"), (1e3, "kHz")):
        if f >= scale:
            return f"{f / scale:.12g}{unit}"
    return f"{f:.12g}"


class Case:
    def __init__(self, response, n, transformation, edges=(), rp=None,
                 stop_db=None, stop_edge=None, rs=50.0, rl=50.0, first=None,
                 extra=""):
        self.response, self.n, self.transformation = response, n, transformation
        self.edges = edges  # Hz; the prototype has none
        self.rp, self.stop_db, self.stop_edge = rp, stop_db, stop_edge
        self.rs, self.rl, self.first = rs, rl, first
        self.extra = extra

    def args(self):
        a = ["design", "--poles", str(self.n)]
        if self.response in ("bessel", "gaussian", "legendre"):
            a.append("--" + self.response)
        elif self.response == "chebyshev":
            a += ["--chebyshev", str(self.rp)]
        elif self.response == "elliptic":
            a += ["--elliptic", str(self.rp)]
            if self.stop_db is not None:
                a += ["--stop-db", str(self.stop_db)]
            else:
                a += ["--stop-edge", hz(self.stop_edge)]
        if self.rs != 50 or self.rl != 50:
            a += ["--rs", f"{self.rs:g}", "--rl", f"{self.rl:g}"]
        if self.first:
            a += ["--first", self.first]
        if self.transformation != "none":
            a += ["--" + self.transformation,
                  ",".join(hz(f) for f in self.edges)]
        return a + self.extra.split()

    def label(self):
        return "korvel " + " ".join(self.args())

    def mismatch_db(self):
        r = self.rl / self.rs
        return 10 * math.log10(4 * r / (1 + r) ** 2)

    def to_prototype(self, f):
        """The prototype's w (rad/s) where the design is at f Hz."""
        f = np.asarray(f, dtype=float)
        t = self.transformation
        if t == "none":
            return 2 * math.pi * f
        if t == "lowpass":
            return f / self.edges[0]
        if t == "highpass":
            return self.edges[0] / f
        f1, f2 = self.edges
        if t == "bandpass":
            return np.abs(f * f - f1 * f2) / (f * (f2 - f1))
        return f * (f2 - f1) / np.abs(f1 * f2 - f * f)  # bandstop

    def from_prototype(self, w):
        """The frequencies (Hz) where the design is at the prototype's w."""
        t = self.transformation
        if t == "none":
            return [w / (2 * math.pi)]
        if t == "lowpass":
            return [w * self.edges[0]]
        if t == "highpass":
            return [self.edges[0] / w]
        f1, f2 = self.edges
        half = (w if t == "bandpass" else 1 / w) * (f2 - f1) / 2
        upper = half + math.sqrt(half * half + f1 * f2)
        return [f1 * f2 / upper, upper]

    def definition_tolerance_db(self):
        # Butterworth and Chebyshev designs compute their element values in
        # single precision, as the screens do, which moves S21 by up to
        # about 1E-4 dB; the others are synthesized in double precision.
        return 2e-4 if self.response in ("butterworth", "chebyshev") else 1e-6

    def all_pole(self):
        return self.response not in ("chebyshev", "elliptic")

    def prototype_db(self, w, reported):
        """S21 dB of the prototype, equal terminations, from the definition;
        an elliptic takes its attenuation from the report (checked against
        the stop edge asked for)."""
        r = self.response
        if r == "butterworth":
            return -10 * np.log10(1 + np.asarray(w, dtype=float) ** (2 * self.n))
        if r == "chebyshev":
            return zpk_db(*signal.cheby1(self.n, self.rp, 1, analog=True,
                                         output="zpk"), w)
        if r == "bessel":
            return zpk_db(*signal.bessel(self.n, 1, analog=True, output="zpk",
                                         norm="mag"), w)
        if r == "gaussian":
            return gaussian_db(self.n, w)
        if r == "legendre":
            return legendre_db(self.n, w)
        return self.elliptic(reported).db(w)

    def elliptic(self, report):
        return Elliptic(self.n, self.rp,
                        report["figures"]["stopAttenuationDb"])

    def stop_edge_prototype(self):
        """The prototype's stop edge asked for by --stop-edge (rad/s)."""
        return float(self.to_prototype(self.stop_edge)) \
            if self.transformation != "none" else self.stop_edge


def notches_expected(case, report):
    """Every finite notch in Hz: the elliptic's transmission zeros mapped,
    and a bandstop's centre (where its zeros at infinity land)."""
    out = []
    if case.response == "elliptic":
        for w in case.elliptic(report).zeros:
            out += case.from_prototype(w)
    if case.transformation == "bandstop":
        out.append(math.sqrt(case.edges[0] * case.edges[1]))
    return sorted(out)


M = 1e6
G = 1e9
DESIGNS = [
    # all-pole, every transformation, both leading elements
    Case("bessel", 5, "lowpass", (100 * M,)),
    Case("bessel", 4, "highpass", (10 * M,), rs=50, rl=75, first="series"),
    Case("bessel", 3, "none"),
    Case("gaussian", 6, "bandpass", (88 * M, 108 * M)),
    Case("gaussian", 3, "bandstop", (1 * M, 2 * M), rs=50, rl=20),
    Case("legendre", 5, "lowpass", (1 * G,), first="series"),
    Case("legendre", 4, "bandpass", (1 * G, 1.2 * G), rs=75, rl=50,
         first="shunt"),
    Case("legendre", 7, "bandstop", (10 * M, 20 * M)),
    # elliptic: odd and even, by attenuation and by edge, both forms
    Case("elliptic", 5, "lowpass", (100 * M,), rp=0.5, stop_db=40),
    Case("elliptic", 7, "lowpass", (100 * M,), rp=0.1, stop_edge=150 * M,
         first="series"),
    Case("elliptic", 6, "highpass", (1 * G,), rp=0.2, stop_db=50),
    Case("elliptic", 4, "bandpass", (88 * M, 108 * M), rp=1, stop_edge=60 * M,
         rs=50, rl=100, first="series"),
    Case("elliptic", 5, "bandstop", (80 * M, 120 * M), rp=0.5,
         stop_edge=95 * M),
    Case("elliptic", 8, "bandstop", (1 * G, 1.5 * G), rp=0.1, stop_db=60,
         rs=75, rl=50, first="shunt"),
    Case("elliptic", 3, "none", rp=0.5, stop_edge=2.0),
    Case("elliptic", 6, "none", rp=0.25, stop_db=45, first="series"),
    Case("elliptic", 3, "highpass", (2.4 * G,), rp=0.1, stop_db=30, rs=50,
         rl=150, first="series"),
    # the old responses as bandstops
    Case("butterworth", 5, "bandstop", (88 * M, 108 * M)),
    Case("butterworth", 4, "bandstop", (1e3, 10e3), rs=50, rl=75),
    Case("chebyshev", 5, "bandstop", (1 * G, 2 * G), rp=0.5, first="series"),
    # controls that today's designs already give: the oracles and the
    # harness themselves on trial
    Case("chebyshev", 5, "lowpass", (100 * M,), rp=0.5, rs=50, rl=75),
    Case("butterworth", 4, "bandpass", (88 * M, 108 * M)),
]


def design(case, folder):
    """Runs the design with all three files; the report, or None."""
    r = run(case.args() + ["--spice", "f.cir", "--touchstone", "f.ckt",
                           "--mmicad", "f.mmi", "--json", "--response"],
            folder)
    if r.returncode != 0:
        fail(case.label(), f"exit {r.returncode}: {r.stderr.strip()}")
        return None
    return json.loads(r.stdout)


def points_of(report, key="files"):
    return [(p["label"], p["hertz"], p[key]["s21Db"])
            for p in report["response"]["points"]]


def check_ngspice_at_points(case, report, folder):
    """1. ngspice agrees with the files' S21 at the response points"""
    label = case.label() + " [ngspice]"
    points = points_of(report)
    try:
        spice = SpiceFile(os.path.join(folder, "f.cir"))
        at, _ = ngspice(spice, [h for _, h, _ in points])
    except (RuntimeError, ValueError) as e:
        fail(label, str(e))
        return
    expect_near(label, "RL/Rs of the file", spice.rl / spice.rs,
                case.rl / case.rs, 1e-9 * case.rl / case.rs)
    for (name, hertz, s21), sim in zip(points, at):
        if s21 > -80:
            expect_near(label, f"S21 at {name} ({hertz} Hz)", sim, s21, 0.01)


def check_files_read_back(case, report, folder):
    """2. korvel check of each file: the same S21 at the same points"""
    want = {name: (hertz, s21) for name, hertz, s21 in points_of(report)}
    for file in ("f.ckt", "f.mmi", "f.cir"):
        label = f"{case.label()} [korvel check {file}]"
        r = run(["check", file, "--json", "--response"], folder)
        if not expect(label, r.returncode in (0, 3),
                      f"exit {r.returncode}: {r.stderr.strip()}"):
            continue
        got = points_of(json.loads(r.stdout))
        expect(label, [g[0] for g in got] == list(want),
               f"points {[g[0] for g in got]}, the design's {list(want)}")
        for name, hertz, s21 in got:
            if name not in want:
                continue
            expect_near(label, f"frequency of {name}", hertz, want[name][0],
                        1e-6 * want[name][0])
            if s21 > -80 and want[name][1] > -80:
                expect_near(label, f"S21 at {name}", s21, want[name][1], 0.01)


def check_definition(case, report, folder=None):
    """3. the design's S21, notches and stop edges are its definition's"""
    label = case.label() + " [definition]"
    inputs = report["inputs"]
    expect(label, inputs.get("response") == case.response and
           inputs.get("poles") == case.n and
           inputs.get("transformation") == case.transformation,
           f"inputs {inputs}")
    if case.response == "elliptic":
        figures = report.get("figures", {})
        if not expect(label, "stopAttenuationDb" in figures and
                      "stopEdgesHz" in figures, f"figures {figures}"):
            return
        if case.stop_db is not None:
            expect_near(label, "stopAttenuationDb", figures["stopAttenuationDb"],
                        case.stop_db, 1e-9)
        oracle = case.elliptic(report)
        if case.stop_edge is not None:
            # The attenuation reported is the one scipy's function reaches
            # at the edge asked for.
            expect_near(label, "the stop edge of the reported attenuation",
                        oracle.edge, case.stop_edge_prototype(),
                        1e-7 * oracle.edge)
        edges = case.from_prototype(oracle.edge)
        got = sorted(figures["stopEdgesHz"])
        if expect(label, len(got) == len(edges),
                  f"stopEdgesHz {got}, expected {edges}"):
            for g, e in zip(got, edges):
                expect_near(label, "stop edge (Hz)", g, e, 1e-7 * e)
    if case.response == "elliptic" or case.transformation == "bandstop":
        notches = notches_expected(case, report)
        got = sorted(report.get("figures", {}).get("notchesHz", []))
        if expect(label, len(got) == len(notches),
                  f"notchesHz {got}, expected {notches}"):
            for g, e in zip(got, notches):
                expect_near(label, "notch (Hz)", g, e, 1e-7 * e)
    if case.transformation == "bandstop":
        f1, f2 = case.edges
        bw, centre = f2 - f1, math.sqrt(f1 * f2)
        want = ([f1 - bw] if f1 - bw > 0 else []) + [f1, centre, f2, f2 + bw]
        got = [h for _, h, _ in points_of(report, "design")]
        if expect(label, len(got) == len(want),
                  f"points at {got} Hz, expected {want}"):
            for g, e in zip(got, want):
                expect_near(label, "point (Hz)", g, e, 1e-6 * e)
    for name, hertz, s21 in points_of(report, "design"):
        w = case.to_prototype(hertz)
        want = float(case.prototype_db([w], report)[0]) + case.mismatch_db()
        if want > -100:
            expect_near(label, f"S21 at {name} ({hertz} Hz)", s21, want,
                        case.definition_tolerance_db())


def check_bandstop(case, report, folder):
    """4. a bandstop's edges and centre through ngspice"""
    label = case.label() + " [bandstop in ngspice]"
    f1, f2 = case.edges
    centre = math.sqrt(f1 * f2)
    try:
        at, _ = ngspice(SpiceFile(os.path.join(folder, "f.cir")),
                        [f1, f2, centre])
    except (RuntimeError, ValueError) as e:
        fail(label, str(e))
        return
    edge = -10 * math.log10(2) if case.all_pole() else -case.rp
    for f, s21 in zip((f1, f2), at):
        expect_near(label, f"S21 at the edge {f} Hz", s21,
                    edge + case.mismatch_db(), 0.01)
    floor = report["figures"]["stopAttenuationDb"] \
        if case.response == "elliptic" else 40
    expect(label, at[2] < -floor + case.mismatch_db(),
           f"S21 at the centre {centre} Hz is {at[2]} dB, not below {-floor}")


# 5. An elliptic's stop band and notches through ngspice.
STOP_BAND_ROUNDING_DB = 0.1

def check_elliptic(case, report, folder):
    """5. an elliptic's stop edges, stop band and notches through ngspice"""
    label = case.label() + " [stop band in ngspice]"
    figures = report.get("figures", {})
    if "stopEdgesHz" not in figures:
        return  # reported by check_definition
    attenuation = figures["stopAttenuationDb"]
    edges = sorted(figures["stopEdgesHz"])
    t = case.transformation
    if t in ("none", "lowpass"):
        bands = [(edges[0], 10 * edges[0])]
    elif t == "highpass":
        bands = [(edges[0] / 10, edges[0])]
    elif t == "bandpass":
        bands = [(edges[0] / 5, edges[0]), (edges[1], 5 * edges[1])]
    else:
        bands = [(edges[0], edges[1])]
    notches = figures.get("notchesHz", [])
    sweeps = [(a, b, 2001) for a, b in bands] + \
             [(f * (1 - 2e-4), f * (1 + 2e-4), 401) for f in notches]
    # The files' S21 at the stop edges: a two-point sweep is its ends.
    ends = (edges[0], edges[-1]) if len(edges) == 2 else \
        (edges[0], 2 * edges[0])
    r = run(case.args() + ["--json", "--sweep",
                           f"{ends[0]!r}:{ends[1]!r}:2"], folder)
    if not expect(label, r.returncode == 0,
                  f"--sweep over the stop edges: exit {r.returncode} "
                  f"{r.stderr.strip()}"):
        return
    files_at_edges = json.loads(r.stdout)["sweep"]["files"]["s21Db"]
    try:
        at, swept = ngspice(SpiceFile(os.path.join(folder, "f.cir")), edges,
                            sweeps)
    except (RuntimeError, ValueError) as e:
        fail(label, str(e))
        return
    level = -attenuation + case.mismatch_db()
    for f, s21, files in zip(edges, at, files_at_edges):
        expect_near(label, f"S21 at the stop edge {f} Hz against the JSON's",
                    s21, files, 0.01)
        # The design reaches the level exactly (the definition's check);
        # the files' four decimals move a deep stop band a little.
        expect_near(label, f"S21 at the stop edge {f} Hz against the "
                    "stop-band attenuation", s21, level, STOP_BAND_ROUNDING_DB)
    for (a, b, _), data in zip(sweeps, swept[:len(bands)]):
        worst = max(data, key=lambda x: x[1])
        expect(label, worst[1] <= level + STOP_BAND_ROUNDING_DB,
               f"stop band {a} to {b} Hz reaches {worst[1]:.4f} dB at "
               f"{worst[0]} Hz, above {level:.4f} dB")
    for f, data in zip(notches, swept[len(bands):]):
        deepest = min(v for _, v in data)
        expect(label, deepest < -60,
               f"the notch at {f} Hz is only {deepest:.2f} dB deep")


# 6. The S-parameter file in scikit-rf; a build through ngspice.
SPARAMETERS = "6. the S-parameter file in scikit-rf, a build in ngspice"
READ_TOUCHSTONE = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                               "..", "core", "ladder", "read_touchstone.py")


def read_with_scikit_rf(path):
    """(z0 of both ports, [(hertz, S21 dB, S11 dB)]) as scikit-rf reads the
    file (through the reader the ladder tests use, which also copes with
    scikit-rf 0.15's ignorance of version 2.0's [Two-Port Data Order])."""
    r = subprocess.run([sys.executable, READ_TOUCHSTONE, path],
                       capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError(f"scikit-rf: {r.stderr.strip()[-300:]}")
    z0, rows = None, []
    for line in r.stdout.splitlines():
        words = line.split() or [""]
        if words[0] == "file":
            z0 = (float(words[3]), float(words[4]))
        elif words[0] == "point":
            v = [float(x) for x in words[1:]]
            rows.append((v[0], v[9], v[10]))
    return z0, rows


def check_sparameters_and_build(top):
    cases = [
        (Case("elliptic", 4, "bandpass", (88 * M, 108 * M), rp=1,
              stop_edge=60 * M, rs=50, rl=100, first="series"),
         "--sweep 40MHz:200MHz:301", "files"),
        (Case("legendre", 6, "bandstop", (1 * G, 1.5 * G)), "", "files"),
        (Case("elliptic", 5, "lowpass", (100 * M,), rp=0.5, stop_db=40),
         "--series E12 --q-inductor 50", "built"),
        (Case("bessel", 4, "bandstop", (10 * M, 20 * M)),
         "--series E12 --q-inductor 50 --sweep 1MHz:100MHz:201:lin", "built"),
    ]
    for case, extra, key in cases:
        before = len(failures)
        sparameter_case(case, extra, key, tempfile.mkdtemp(dir=top))
        record(SPARAMETERS, before)


def sparameter_case(case, extra, key, folder):
    label = f"{case.label()} {extra} [S-parameters]"
    r = run(case.args() + extra.split() + ["--s2p", "f.s2p", "--spice",
                                          "f.cir", "--json", "--response"],
            folder)
    if not expect(label, r.returncode == 0,
                  f"exit {r.returncode}: {r.stderr.strip()}"):
        return
    report = json.loads(r.stdout)
    sweep = report["sweep"]
    expect(label, sweep.get("s2p") == key, f"the file holds {sweep.get('s2p')}")
    try:
        z0, rows = read_with_scikit_rf(os.path.join(folder, "f.s2p"))
    except RuntimeError as e:
        fail(label, str(e))
        return
    expect(label, z0 == (case.rs, case.rl), f"port impedances {z0}")
    expect(label, np.allclose([f for f, _, _ in rows],
                              sweep["frequenciesHz"], rtol=1e-12),
           "frequencies differ")
    for column, name in ((1, "S21"), (2, "S11")):
        for row, want in zip(rows, sweep[key][name.lower() + "Db"]):
            if want > -150:
                expect_near(label, f"{name} at {row[0]} Hz", row[column],
                            want, 1e-6)
    if key == "built":
        points = points_of(report, "built")
        try:
            at, _ = ngspice(SpiceFile(os.path.join(folder, "f.cir")),
                            [h for _, h, _ in points])
        except (RuntimeError, ValueError) as e:
            fail(label, str(e))
            return
        for (name, hertz, s21), sim in zip(points, at):
            if s21 > -80:
                expect_near(label + " [built in ngspice]",
                            f"S21 at {name} ({hertz} Hz)", sim, s21, 0.01)


# 7. Refusals: exit 2, one line naming what is wrong, nothing written.
REFUSALS = [
    # (arguments, a word the line must hold)
    ("--bessel --elliptic 0.5 --stop-db 40 --lowpass 100MHz", "--"),
    ("--gaussian --legendre --lowpass 100MHz", "--"),
    ("--chebyshev 0.5 --bessel --lowpass 100MHz", "--"),
    ("--elliptic 0.5 --lowpass 100MHz", "--stop"),
    ("--elliptic 0.5 --stop-db 40 --stop-edge 200MHz --lowpass 100MHz",
     "--stop"),
    ("--stop-db 40 --lowpass 100MHz", "--stop-db"),
    ("--bessel --stop-edge 200MHz --lowpass 100MHz", "--stop-edge"),
    ("--elliptic 0.5 --stop-edge 100MHz --lowpass 100MHz", "--stop-edge"),
    ("--elliptic 0.5 --stop-edge 90MHz --lowpass 100MHz", "--stop-edge"),
    ("--elliptic 0.5 --stop-edge 100MHz --highpass 100MHz", "--stop-edge"),
    ("--elliptic 0.5 --stop-edge 150MHz --highpass 100MHz", "--stop-edge"),
    ("--elliptic 0.5 --stop-edge 100MHz --bandpass 88MHz,108MHz",
     "--stop-edge"),
    ("--elliptic 0.5 --stop-edge 80MHz --bandstop 88MHz,108MHz",
     "--stop-edge"),
    ("--elliptic 0.5 --stop-edge 120MHz --bandstop 88MHz,108MHz",
     "--stop-edge"),
    ("--elliptic 0.5 --stop-edge 1", "--stop-edge"),
    ("--elliptic 0.5 --stop-edge 0.5", "--stop-edge"),
    ("--elliptic 0.5 --stop-db 0.5 --lowpass 100MHz", "--stop-db"),
    ("--elliptic 0.5 --stop-db 0.3 --lowpass 100MHz", "--stop-db"),
    ("--bessel --3db --lowpass 100MHz", "--3db"),
    ("--elliptic 0.5 --stop-db 40 --3db --lowpass 100MHz", "--3db"),
    ("--bandstop 108MHz,88MHz", "--bandstop"),
    ("--bandstop 88MHz,108MHz --lowpass 100MHz", "--"),
    ("--bandpass 88MHz,108MHz --bandstop 88MHz,108MHz", "--"),
    # even orders the terminations cannot realize in the form asked for
    ("--legendre --poles 4 --rs 50 --rl 75 --first shunt --lowpass 100MHz",
     "--rl"),
    ("--elliptic 0.5 --stop-db 40 --poles 4 --rs 75 --rl 50 --first series "
     "--lowpass 100MHz", "--rl"),
    ("--elliptic 0.5 --stop-db 40 --poles 6 --rs 50 --rl 75 --first shunt "
     "--bandstop 88MHz,108MHz", "--rl"),
    # control: refused today already
    ("--poles 3 --rs 50 --rl 75 --first series --lowpass 100MHz", "--first"),
]


def check_refusals(top):
    for arguments, word in REFUSALS:
        before = len(failures)
        folder = tempfile.mkdtemp(dir=top)
        label = f"korvel design {arguments} [refusal]"
        r = run(["design"] + arguments.split() + ["--spice", "out.cir", "--touchstone",
                                     "out.ckt", "--json"], folder)
        lines = r.stderr.splitlines()
        expect(label, r.returncode == 2, f"exit {r.returncode}")
        expect(label, len(lines) == 1 and
               lines[0].startswith("korvel design: ") and word in lines[0],
               f"stderr {r.stderr!r}, expected one line naming {word}")
        expect(label, r.stdout == "", f"stdout {r.stdout[:80]!r}")
        expect(label, os.listdir(folder) == [],
               f"files written: {os.listdir(folder)}")
        record("7. refusals: exit 2, one line, nothing written", before)


TABLES = {}  # table -> [cases passed, cases run]


def record(table, before):
    """Counts one case of `table` as passed when it added no failure."""
    tally = TABLES.setdefault(table, [0, 0])
    tally[0] += len(failures) == before
    tally[1] += 1


def guarded(step, label, *args):
    """Runs one check; a report without a key it needs is a failure of
    that check, not the end of the others."""
    before = len(failures)
    try:
        step(*args)
    except (KeyError, IndexError, TypeError, ValueError) as e:
        fail(f"{label} [{step.__name__}]",
             f"{type(e).__name__} {e} (the JSON lacks what the check reads)")
    if step.__doc__:
        record(step.__doc__.strip().splitlines()[0], before)


def main():
    legendre_oracle_self_check()
    passed_designs = []
    with tempfile.TemporaryDirectory() as top:
        for case in DESIGNS:
            before = len(failures)
            folder = tempfile.mkdtemp(dir=top)
            report = design(case, folder)
            if report is not None:
                steps = [check_ngspice_at_points, check_files_read_back,
                         check_definition]
                if case.transformation == "bandstop":
                    steps.append(check_bandstop)
                if case.response == "elliptic":
                    steps.append(check_elliptic)
                for step in steps:
                    guarded(step, case.label(), case, report, folder)
            if len(failures) == before:
                passed_designs.append(case.label())
        guarded(check_sparameters_and_build, "S-parameters", top)
        guarded(check_refusals, "refusals", top)
    for f in failures:
        print("FAIL", f)
    for p in passed_designs:
        print("ok  ", p)
    print(f"{len(passed_designs)} of {len(DESIGNS)} designs pass every check")
    for table in sorted(TABLES):
        passed, ran = TABLES[table]
        print(f"{table}: {passed} of {ran} cases pass")
    passed = sum(t[0] for t in TABLES.values())
    print(f"{checks[0]} checks; cases: "
          f"{passed} passed, {sum(t[1] for t in TABLES.values()) - passed} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
