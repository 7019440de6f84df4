#!/usr/bin/python3
"""Writes legendre_oracle.inc: the Legendre ("optimum L") responses for the
tests, in exact rational arithmetic.

L_n(w^2) is Papoulis' integral: for odd n = 2k + 1 the integral from -1 to
2 w^2 - 1 of v(t)^2, v = sum_{i=0..k} a_i P_i(t), a_i = (2i + 1) /
(sqrt(2) (k + 1)); for even n = 2k + 2 that of (t + 1) v(t)^2, v summed over
the i of k's parity only, a_i = (2i + 1) / sqrt((k + 1)(k + 2)). The squares
a_i a_j are rational, so every coefficient is an exact fraction; the
Legendre polynomials come from Bonnet's recurrence. Each polynomial is
checked before it is written: L_n(0) = 0, L_n(1) = 1, L_n' >= 0 on [0, 1],
the published L_2 .. L_5 and the -70.98167 dB of L_8 at 2 rad/s.

Run: /usr/bin/python3 legendre_oracle.py > legendre_oracle.inc &&
     clang-format -i legendre_oracle.inc
"""
from fractions import Fraction
import math

FREQUENCIES = [0.2, 0.5, 0.8, 0.95, 1.0, 1.05, 1.2, 1.5, 2.0, 3.0]


def mul(a, b):
    out = [Fraction(0)] * (len(a) + len(b) - 1)
    for i, x in enumerate(a):
        for j, y in enumerate(b):
            out[i + j] += x * y
    return out


def add(a, b):
    out = [Fraction(0)] * max(len(a), len(b))
    for i, x in enumerate(a):
        out[i] += x
    for i, x in enumerate(b):
        out[i] += x
    return out


def scale(a, c):
    return [c * x for x in a]


def legendre(count):
    """P_0 .. P_(count-1) in t, lowest power first (Bonnet)."""
    p = [[Fraction(1)], [Fraction(0), Fraction(1)]]
    for i in range(1, count - 1):
        p.append(add(scale(mul([0, 1], p[i]), Fraction(2 * i + 1, i + 1)),
                     scale(p[i - 1], Fraction(-i, i + 1))))
    return p[:count]


def evaluate(poly, x):
    value = Fraction(0)
    for c in reversed(poly):
        value = value * x + c
    return value


def l_poly(n):
    """L_n in x = w^2, lowest power first."""
    k = (n - 1) // 2
    p = legendre(k + 1)
    if n % 2 == 1:
        indices = range(k + 1)
        square = Fraction(1, 2 * (k + 1) ** 2)  # a_i a_j / ((2i+1)(2j+1))
    else:
        indices = [i for i in range(k + 1) if i % 2 == k % 2]
        square = Fraction(1, (k + 1) * (k + 2))
    integrand = [Fraction(0)]
    for i in indices:
        for j in indices:
            term = scale(mul(p[i], p[j]), square * (2 * i + 1) * (2 * j + 1))
            integrand = add(integrand, term)
    if n % 2 == 0:
        integrand = mul(integrand, [1, 1])
    # The integral in t from -1 to T, then T = 2x - 1.
    antiderivative = [Fraction(0)] + [c / (i + 1)
                                      for i, c in enumerate(integrand)]
    base = evaluate(antiderivative, Fraction(-1))
    antiderivative[0] -= base
    result = [Fraction(0)]
    power = [Fraction(1)]
    for c in antiderivative:
        result = add(result, scale(power, c))
        power = mul(power, [-1, 2])
    while len(result) > 1 and result[-1] == 0:
        result.pop()
    return result


PUBLISHED = {  # Papoulis' L_n, highest power first
    2: [1, 0, 0],
    3: [3, -3, 1, 0],
    4: [6, -8, 3, 0, 0],
    5: [20, -40, 28, -8, 1, 0],
}


def loss_db(poly, w):
    return 10 * math.log10(1 + evaluate(poly, Fraction(w) ** 2))


polys = {}
for n in range(2, 21):
    poly = l_poly(n)
    assert len(poly) == n + 1 and poly[0] == 0
    assert evaluate(poly, Fraction(1)) == 1
    slope = [c * i for i, c in enumerate(poly)][1:]
    assert all(evaluate(slope, Fraction(i, 1000)) >= 0 for i in range(1001))
    if n in PUBLISHED:
        assert poly == [Fraction(c) for c in reversed(PUBLISHED[n])], n
    polys[n] = poly
assert abs(loss_db(polys[8], 2) - 70.98167) < 5e-6

print("// Written by legendre_oracle.py; do not edit.")
print("// The loss 10 log10(1 + L_n(w^2)) in dB of the Legendre response of")
print("// order n at kLegendreFrequencies (rad/s), n = 2..20.")
print("const double kLegendreFrequencies[] = {%s};" %
      ", ".join("%.17g" % w for w in FREQUENCIES))
print("struct LegendreOracle {")
print("  int n;")
print("  double lossDb[%d];" % len(FREQUENCIES))
print("};")
print("const LegendreOracle kLegendreOracle[] = {")
for n, poly in polys.items():
    print("    {%d, {%s}}," % (n, ", ".join("%.17g" % loss_db(poly, w)
                                            for w in FREQUENCIES)))
print("};")
