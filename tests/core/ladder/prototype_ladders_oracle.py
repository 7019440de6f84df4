#!/usr/bin/python3
"""Writes prototype_ladders_oracle.inc: real filters' losses from scipy.

Each case is an analog lowpass prototype from scipy.signal (ellip for the
elliptic response, odd orders, passband edge at 1 rad/s; bessel with
norm='mag', 3 dB at 1 rad/s) taken to a real band by scipy.signal's
lp2bp_zpk, lp2bs_zpk or lp2hp_zpk (full-precision 2 pi), and its insertion
loss -20 log10 |H(j 2 pi f)| at a few frequencies across the band. For the
elliptic cases the stop-band edge of the prototype is where its loss first
reaches the minimum attenuation, so the ladder's synthesis can be asked
for the same filter.

Run: /usr/bin/python3 prototype_ladders_oracle.py > prototype_ladders_oracle.inc &&
     clang-format -i prototype_ladders_oracle.inc
"""
import numpy as np
from scipy import optimize, signal

CASES = [  # label, response, n, ripple dB, attenuation dB, kind, f1, f2 (Hz)
    ("elliptic 3 bandstop", "elliptic", 3, 0.1, 40, "bs", 1e6, 2e6),
    ("elliptic 5 bandstop", "elliptic", 5, 0.5, 50, "bs", 10e3, 12e3),
    ("elliptic 5 bandpass", "elliptic", 5, 0.1, 50, "bp", 88e6, 108e6),
    ("elliptic 7 bandpass", "elliptic", 7, 0.05, 70, "bp", 1e9, 1.5e9),
    ("elliptic 5 highpass", "elliptic", 5, 0.1, 60, "hp", 30e6, 0),
    ("bessel 4 bandstop", "bessel", 4, 0, 0, "bs", 100e3, 300e3),
    ("bessel 5 bandpass", "bessel", 5, 0, 0, "bp", 10.7e6, 11.7e6),
    ("bessel 6 highpass", "bessel", 6, 0, 0, "hp", 1e3, 0),
]


def prototype(response, n, rp, rs):
    if response == "bessel":
        z, p, k = signal.bessel(n, 1, analog=True, norm="mag", output="zpk")
        return z, p, k, 0.0
    z, p, k = signal.ellip(n, rp, rs, 1, analog=True, output="zpk")

    def loss(w):
        h = k * np.prod(1j * w - z) / np.prod(1j * w - p)
        return -20 * np.log10(abs(h))

    lowest = min(abs(z.imag))
    edge = optimize.brentq(lambda w: loss(w) - rs, 1.0 + 1e-12,
                           lowest * (1 - 1e-12), xtol=1e-15, rtol=1e-15)
    return z, p, k, edge


def real_filter(z, p, k, kind, f1, f2):
    two_pi = 2 * np.pi
    if kind == "hp":
        return signal.lp2hp_zpk(z, p, k, wo=two_pi * f1)
    wo = two_pi * np.sqrt(f1 * f2)
    bw = two_pi * (f2 - f1)
    if kind == "bp":
        return signal.lp2bp_zpk(z, p, k, wo=wo, bw=bw)
    return signal.lp2bs_zpk(z, p, k, wo=wo, bw=bw)


def frequencies(kind, f1, f2):
    if kind == "hp":
        return [f1 * x for x in (0.1, 0.3, 0.5, 0.8, 0.95, 1.0, 1.05, 1.5, 3,
                                 10)]
    centre = np.sqrt(f1 * f2)
    width = f2 - f1
    offsets = (-2.0, -1.0, -0.6, -0.45, -0.3, -0.1, 0.05, 0.25, 0.4, 0.55,
               0.9, 3.0)
    points = [centre + x * width for x in offsets]
    return sorted([f for f in points if f > 0] + [f1, f2])


def loss_db(z, p, k, hertz):
    s = 2j * np.pi * hertz
    h = k * np.prod(s - z) / np.prod(s - p)
    return -20 * np.log10(abs(h))


def numbers(values):
    return "{" + ", ".join("%.17g" % v for v in values) + "}"


KINDS = {"bp": "kBandpass", "bs": "kBandstop", "hp": "kHighpass"}

print("// Written by prototype_ladders_oracle.py; do not edit.")
print("// {label, elliptic (else Bessel), n, ripple dB, attenuation dB,")
print("// prototype stop-band edge, transformation, f1, f2 (Hz; a highpass's")
print("// cut-off in f1), frequencies Hz, insertion loss dB}.")
print("const ScipyCase kScipyCases[] = {")
for label, response, n, rp, rs, kind, f1, f2 in CASES:
    z, p, k, edge = prototype(response, n, rp, rs)
    zr, pr, kr = real_filter(z, p, k, kind, f1, f2)
    hertz = frequencies(kind, f1, f2)
    losses = [loss_db(zr, pr, kr, f) for f in hertz]
    print('    {"%s", %s, %d, %.17g, %.17g, %.17g, Transformation::%s,' %
          (label, "true" if response == "elliptic" else "false", n, rp, rs,
           edge, KINDS[kind]))
    print("     %.17g, %.17g," % (f1, f2))
    print("     %s," % numbers(hertz))
    print("     %s}," % numbers(losses))
print("};")
