#!/usr/bin/python3
"""The elliptic prototype ladders of `korvel design --json` against the same
ladders synthesized here in 60-digit arithmetic (mpmath).

For each order, ripple and stop-band attenuation: the selectivity that
gives that attenuation at the stop-band edge, the elliptic rational
function from mpmath's Jacobi functions (even orders in the type-b form,
the highest transmission zero moved to infinity and the lowest reflection
zero to DC), E(s) from the left half-plane roots of |E|^2 = D^2 +
eps^2 c^2 x^a Z^2, F(s) = eps c s^a prod(s^2 + z), and the equal-terminated
ladder taken off the input admittance (E + F) / (E - F) by zero shifting:
a shunt capacitor that leaves a zero at the next notch, the series tank
resonant there, and so on, the notches in the order the program names
(odd: the highest at the load end, the next at the source end, inwards;
even: the highest next to the source, the rest rising). Every element
korvel prints must agree within the case's tolerance: steep high orders
lose digits to the conditioning of the synthesis, and each case's
tolerance says how many may go. A ladder whose exact elements are not all
positive must be refused as not buildable.

usage: elliptic_exact_test.py KORVEL
"""
import json
import subprocess
import sys

import mpmath as mp

mp.mp.dps = 60

# n, ripple dB, attenuation dB, the largest relative error allowed. The
# program's elements agree to about 1E-9 below N = 9 and 2E-8 up to 16
# (six printed digits need 5E-7); the steep N = 19 and 20 lose more digits
# to the conditioning of their synthesis.
CASES = [
    (3, "0.1", "30", 1e-12),
    (4, "0.1", "40", 5e-8),
    (5, "0.5", "50", 5e-8),
    (8, "0.2", "70", 5e-8),
    (9, "0.1", "80", 5e-8),
    (12, "1", "120", 5e-8),
    (13, "0.05", "100", 5e-8),
    (16, "0.1", "160", 5e-8),
    (19, "0.1", "200", 1e-6),
    (20, "10", "300", 1e-6),
]


# Odd orders whose stop band begins at the edge given, so close to the
# passband that the exact ladder of equal terminations has a negative
# element: the program must refuse them as not buildable.
REFUSED = [  # n, ripple dB, stop-band edge
    (13, "0.01", "1.001"),
]


def characteristic(n, k):
    """Reflection zeros, transmission zeros (in x = w^2), c2 with R^2(1) = 1,
    the stop-band edge squared and R^2 itself."""
    m = k * k
    quarter = mp.ellipk(m)
    if n % 2:
        zeros = [mp.ellipfun("sn", 2 * i * quarter / n, m=m) ** 2
                 for i in range(1, n // 2 + 1)]
        refl, trans, power, edge2 = zeros, [1 / (m * z) for z in zeros], 1, 1 / m
    else:
        zeros = [mp.ellipfun("sn", (2 * i - 1) * quarter / n, m=m) ** 2
                 for i in range(1, n // 2 + 1)]
        z1 = zeros[0]
        top = 1 / (m * z1)
        c = (1 - z1) / (top - 1)

        def inverse(old):
            return (old - z1) / (c * (top - old))

        refl = [inverse(z) for z in zeros[1:]]
        trans = [inverse(1 / (m * z)) for z in zeros[1:]]
        power, edge2 = 2, inverse(1 / m)

    def raw(x):
        v = x ** power
        for z in refl:
            v *= (x - z) ** 2
        for p in trans:
            v /= (x - p) ** 2
        return v

    c2 = 1 / raw(mp.mpf(1))
    return refl, sorted(trans), power, c2, edge2, lambda x: c2 * raw(x)


def multiply(a, b):
    out = [mp.mpf(0)] * (len(a) + len(b) - 1)
    for i, x in enumerate(a):
        for j, y in enumerate(b):
            out[i + j] += x * y
    return out


def add(a, b, factor=1):
    """a + factor b."""
    out = [mp.mpf(0)] * max(len(a), len(b))
    for i, x in enumerate(a):
        out[i] += x
    for i, x in enumerate(b):
        out[i] += factor * x
    return out


def value(p, s):
    v = 0
    for c in reversed(p):
        v = v * s + c
    return v


def over_resonance(p, w2):
    """p / (s^2 + w2); the remainder, rounding only, is dropped."""
    p = list(p)
    q = [mp.mpf(0)] * (len(p) - 2)
    for k in range(len(p) - 1, 1, -1):
        q[k - 2] = p[k]
        p[k - 2] -= w2 * p[k]
    return q


def drop_top(p, size):
    """p without the top coefficients that cancelled (below size)."""
    big = max(abs(c) for c in p)
    while len(p) > 1 and abs(p[-1]) <= size * big:
        p = p[:-1]
    return p


def arm_order(notches, power):
    m = len(notches)
    if power == 2:
        return [notches[-1]] + notches[:-1] if m else []
    order = [None] * m
    front, back = 0, m
    for i in range(m - 1, -1, -1):
        if (m - 1 - i) % 2 == 0:
            back -= 1
            order[back] = notches[i]
        else:
            order[front] = notches[i]
            front += 1
    return order


def exact_ladder(n, ripple, attenuation=None, edge=None):
    """The element values from the source, for the attenuation asked or,
    for an odd order, the stop-band edge."""
    eps2 = mp.power(10, mp.mpf(ripple) / 10) - 1

    def excess(log_k):
        *_, edge2, r2 = characteristic(n, mp.exp(log_k))
        return 10 * mp.log10(1 + eps2 * r2(edge2)) - mp.mpf(attenuation)

    if edge is not None:
        log_k = -mp.log(mp.mpf(edge))
    else:
        log_k = mp.findroot(excess, (mp.mpf(-40), mp.mpf(-1e-9)),
                            solver="anderson", tol=mp.mpf(10) ** -50)
    refl, trans, power, c2, _, _ = characteristic(n, mp.exp(log_k))
    lead = mp.sqrt(eps2 * c2)
    d, z = [mp.mpf(1)], [mp.mpf(1)]
    for p in trans:
        d = multiply(d, [-p, 1])
    for r in refl:
        z = multiply(z, [-r, 1])
    xa = [0] * power + [1]
    squared = add(multiply(d, d), multiply(xa, multiply(z, z)), lead * lead)
    e = [lead]
    for x in mp.polyroots(list(reversed(squared)), maxsteps=400,
                          extraprec=400):
        s = mp.sqrt(-x)
        e = multiply(e, [s if mp.re(s) > 0 else -s, 1])  # the root -|..|
    e = [mp.re(c) for c in e]
    f = [c * lead for c in xa]
    for r in refl:
        f = multiply(f, [r, 0, 1])
    num, den = add(e, f), drop_top(add(e, f, -1), mp.mpf(10) ** -40)
    values = []
    for w in arm_order([mp.sqrt(p) for p in trans], power):
        jw = mp.mpc(0, w)
        cap = mp.im(value(num, jw) / value(den, jw)) / w
        q = over_resonance(add(num, multiply([0, 1], den), -cap), w * w)
        two_k = mp.re(value(den, jw) / (jw * value(q, jw)))
        values += [cap, 1 / (w * w / two_k), 1 / two_k]  # C, then the tank's L, C
        num, den = q, over_resonance(add(den, multiply([0, 1], q), -two_k),
                                     w * w)
    num = drop_top(num, mp.mpf(10) ** -30)
    den = drop_top(den, mp.mpf(10) ** -30)
    cap = num[-1] / den[-1]
    values.append(cap)
    if power == 2:  # then a series inductor into the load
        rest = drop_top(add(num, multiply([0, 1], den), -cap)[:-1],
                        mp.mpf(10) ** -30)
        values.append(den[-1] / rest[-1])
    return values


def korvel_ladder(binary, n, ripple, attenuation):
    out = subprocess.run(
        [binary, "design", "--poles", str(n), "--elliptic", ripple,
         "--stop-db", attenuation, "--json"],
        capture_output=True, text=True, check=True).stdout
    parts = []
    for branch in json.loads(out)["ladder"]["branches"]:
        parts += [(p["name"], p["si"]) for p in branch["parts"]]
    return parts


def main():
    binary = sys.argv[1]
    failures = []
    for n, ripple, attenuation, tolerance in CASES:
        exact = exact_ladder(n, ripple, attenuation)
        printed = korvel_ladder(binary, n, ripple, attenuation)
        what = f"n = {n}, {ripple} dB, {attenuation} dB"
        if len(printed) != len(exact):
            failures.append(f"{what}: {len(printed)} elements, {len(exact)} exact")
            continue
        worst = max(abs(mp.mpf(v) / x - 1) for (_, v), x in zip(printed, exact))
        print(f"{what}: largest relative error {mp.nstr(worst, 3)}")
        for (name, v), x in zip(printed, exact):
            if not abs(mp.mpf(v) / x - 1) <= tolerance:
                failures.append(f"{what}: {name} = {v!r}, exact {mp.nstr(x, 20)}")
    for n, ripple, edge in REFUSED:
        what = f"n = {n}, {ripple} dB, stop-band edge {edge}"
        if not min(exact_ladder(n, ripple, edge=edge)) < 0:
            failures.append(f"{what}: the exact ladder is buildable")
        run = subprocess.run(
            [binary, "design", "--poles", str(n), "--elliptic", ripple,
             "--stop-edge", edge], capture_output=True, text=True)
        print(f"{what}: {run.stderr.strip()}")
        if run.returncode != 2 or "cannot be built for --rl" not in run.stderr:
            failures.append(f"{what}: not refused as unbuildable: {run.stderr}")
    if failures:
        print("\n".join(failures))
        sys.exit(1)


if __name__ == "__main__":
    main()
