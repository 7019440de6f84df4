#!/usr/bin/python3
"""Writes elliptic_oracle.inc: reference elliptic responses for the tests.

Odd orders come from scipy.signal.ellip (poles, zeros and gain of the
analog lowpass with its passband edge at 1 rad/s); the stop-band edge is
where its attenuation first reaches the minimum. Even orders in the type-b
form (the highest transmission zero moved to infinity and the lowest
reflection zero to DC by a mapping of w^2 that keeps the band edge at 1)
are built here from scipy.special's Jacobi elliptic functions; each is
checked against its definition (equal ripple between 0 and 1 in the
passband, the stop-band minimum reached at the edge) before it is written.

Run: /usr/bin/python3 elliptic_oracle.py > elliptic_oracle.inc &&
     clang-format -i elliptic_oracle.inc
"""
import numpy as np
from scipy import optimize, signal, special

ODD = [  # n, ripple dB, minimum stop-band attenuation dB
    (3, 0.1, 30), (3, 1.0, 20), (5, 0.1, 50), (5, 1.0, 40), (7, 0.01, 60),
    (7, 0.5, 60), (9, 0.1, 80), (11, 0.05, 90), (13, 0.1, 100),
    (15, 0.2, 120), (17, 0.1, 160), (19, 0.1, 200),
]
EVEN = [  # n, ripple dB, stop-band edge
    (2, 0.5, 3.0), (4, 0.1, 1.5), (6, 0.5, 1.2), (8, 0.1, 1.3),
    (10, 0.01, 1.5), (12, 0.1, 1.2), (14, 0.05, 1.3), (16, 0.1, 1.1),
    (18, 0.1, 1.2), (20, 0.1, 1.25),
]


def odd_case(n, rp, rs):
    z, p, k = signal.ellip(n, rp, rs, 1, analog=True, output="zpk")

    def loss(w):
        h = k * np.prod(1j * w - z) / np.prod(1j * w - p)
        return -20 * np.log10(abs(h))

    lowest = min(abs(z.imag))
    edge = optimize.brentq(lambda w: loss(w) - rs, 1.0 + 1e-12,
                           lowest * (1 - 1e-12), xtol=1e-15, rtol=1e-15)
    zeros = sorted(abs(x.imag) for x in z if x.imag > 0)
    return edge, zeros, p, k


def type_b(n, k):
    m = k * k
    quarter = special.ellipk(m)
    zeros = [special.ellipj((2 * i - 1) * quarter / n, m)[0] ** 2
             for i in range(1, n // 2 + 1)]
    z1 = zeros[0]
    top = 1 / (m * z1)
    c = (1 - z1) / (top - 1)

    def inverse(old):
        return (old - z1) / (c * (top - old))

    reflection = [inverse(z) for z in zeros[1:]]
    transmission = [inverse(1 / (m * z)) for z in zeros[1:]]
    return reflection, transmission, inverse(1 / m)


def r2(x, reflection, transmission, c2):
    value = c2 * x * x
    for z in reflection:
        value *= (x - z) ** 2
    for p in transmission:
        value /= (x - p) ** 2
    return value


def even_case(n, rp, edge):
    lo, hi = np.log(1e-12), np.log(1 - 1e-15)
    logk = optimize.brentq(
        lambda t: np.sqrt(type_b(n, np.exp(t))[2]) - edge, lo, hi,
        xtol=1e-15, rtol=1e-15)
    reflection, transmission, edge2 = type_b(n, np.exp(logk))
    c2 = 1 / r2(1.0, reflection, transmission, 1.0)
    eps2 = 10 ** (rp / 10) - 1
    attenuation = 10 * np.log10(1 + eps2 * r2(edge2, reflection, transmission,
                                              c2))
    # The definition: |R| <= 1 in the passband reaching 1 at its ripples,
    # R(0) = 0, and |R| >= R(edge) beyond the edge.
    w = np.linspace(0, 1, 200001)
    passband = np.array([r2(x * x, reflection, transmission, c2) for x in w])
    assert abs(passband.max() - 1) < 1e-9 and passband[0] == 0
    ws = np.linspace(edge, 50 * edge, 400001)
    stop = np.array([r2(x * x, reflection, transmission, c2) for x in ws])
    assert stop.min() >= r2(edge2, reflection, transmission, c2) * (1 - 1e-9)
    return attenuation, c2, reflection, transmission


def numbers(values):
    return "{" + ", ".join("%.17g" % v for v in values) + "}"


print("// Written by elliptic_oracle.py; do not edit.")
print("// Odd orders from scipy.signal.ellip: {n, ripple dB, attenuation dB,")
print("// stop-band edge, gain, notch frequencies, pole real parts, pole")
print("// imaginary parts}.")
print("const OddOracle kOddOracle[] = {")
for n, rp, rs in ODD:
    edge, zeros, p, k = odd_case(n, rp, rs)
    print("    {%d, %.17g, %.17g, %.17g, %.17g," % (n, rp, rs, edge, k.real))
    print("     %s," % numbers(zeros))
    print("     %s," % numbers(p.real))
    print("     %s}," % numbers(p.imag))
print("};")
print("// Even orders in the type-b form: {n, ripple dB, stop-band edge,")
print("// attenuation dB, C^2, reflection zeros in w^2 (DC excluded),")
print("// transmission zeros in w^2}; R^2 = C^2 w^4 prod (w^2 - z)^2 /")
print("// prod (w^2 - p)^2.")
print("const EvenOracle kEvenOracle[] = {")
for n, rp, edge in EVEN:
    attenuation, c2, reflection, transmission = even_case(n, rp, edge)
    print("    {%d, %.17g, %.17g, %.17g, %.17g," % (n, rp, edge, attenuation,
                                                     c2))
    print("     %s," % numbers(reflection))
    print("     %s}," % numbers(transmission))
print("};")
