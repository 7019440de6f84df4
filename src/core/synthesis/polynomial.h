#pragma once

// Polynomial arithmetic and root finding in long double, the working
// precision of the ladder synthesis. Internal to the synthesis library.
//
// A polynomial is its coefficient list, lowest power first:
// {1, 3, 2} is 1 + 3s + 2s^2.

#include <complex>
#include <vector>

namespace korvel::synthesis_detail {

using Real = long double;
using Complex = std::complex<long double>;
using Poly = std::vector<Real>;

// The degree after dropping exactly-zero top coefficients; -1 for the zero
// polynomial.
int degree(const Poly& p);

// Drops exactly-zero top coefficients: {1, 2, 0} -> {1, 2}.
void trim(Poly& p);

// a + b and a * b.
Poly add(const Poly& a, const Poly& b);
Poly multiply(const Poly& a, const Poly& b);

// factor * p.
Poly scaled(const Poly& p, Real factor);

// p(s) * s: {1, 2} -> {0, 1, 2}.
Poly timesS(const Poly& p);

// The derivative: {1, 3, 2} -> {3, 4}.
Poly derivative(const Poly& p);

// p at a real or complex argument (Horner).
Real evaluate(const Poly& p, Real x);
Complex evaluate(const Poly& p, Complex x);

// p(s) p(-s) on the imaginary axis as a polynomial in x = w^2 = -s^2, that
// is |p(jw)|^2: {3, 3, 1} (s^2 + 3s + 3) -> {9, 3, 1} (9 + 3x + x^2).
Poly squaredMagnitude(const Poly& p);

// lead * prod (s - root) with real coefficients. Roots off the real axis
// must come with their conjugates; each conjugate pair is multiplied in as
// one real quadratic, a root within 1E-12 of the axis as a real factor.
Poly fromRoots(const std::vector<Complex>& roots, Real lead);

// The quotient of p by (s^2 + w2), the remainder dropped: the division that
// removes a resonance the caller knows p to contain.
Poly divideByResonance(const Poly& p, Real w2);

// All roots of p (degree >= 1 after trim) by the Aberth-Ehrlich
// simultaneous iteration on the variable scaled to unit root size, each
// root then polished by Newton steps on the unscaled polynomial.
std::vector<Complex> roots(const Poly& p);

}  // namespace korvel::synthesis_detail
