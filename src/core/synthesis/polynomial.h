#pragma once

// Polynomial arithmetic and root finding for the ladder synthesis.
// Internal to the synthesis library.
//
// Two precisions: Real (long double) finds roots and refines element
// values; Wide (the 113-bit binary128 where the compiler has it, else long
// double) carries the polynomials from the roots to the elements, where
// the expansion loses about two digits for every order.
//
// A polynomial is its coefficient list, lowest power first:
// {1, 3, 2} is 1 + 3s + 2s^2.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace korvel::synthesis_detail {

using Real = long double;
#if defined(__SIZEOF_FLOAT128__)
__extension__ typedef __float128 Wide;
#else
using Wide = long double;
#endif

template <typename T>
using PolyOf = std::vector<T>;
using Poly = PolyOf<Real>;
using WidePoly = PolyOf<Wide>;

// |x| and the square root in either precision; the Wide root is the long
// double one refined by a Newton step.
template <typename T>
T magnitude(T x) {
  return x < 0 ? -x : x;
}
template <typename T>
T squareRoot(T x) {
  if (!(x > 0)) return 0;
  T y = static_cast<T>(std::sqrt(static_cast<long double>(x)));
  return (y + x / y) / 2;
}

// A complex number in either precision, with the few operations the
// synthesis needs.
template <typename T>
struct ComplexOf {
  T re = 0;
  T im = 0;
  friend ComplexOf operator+(ComplexOf a, ComplexOf b) {
    return {a.re + b.re, a.im + b.im};
  }
  friend ComplexOf operator-(ComplexOf a, ComplexOf b) {
    return {a.re - b.re, a.im - b.im};
  }
  friend ComplexOf operator-(ComplexOf a) { return {-a.re, -a.im}; }
  friend ComplexOf operator*(ComplexOf a, ComplexOf b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
  }
  friend ComplexOf operator*(ComplexOf a, T b) { return {a.re * b, a.im * b}; }
  friend ComplexOf operator/(ComplexOf a, ComplexOf b) {
    const T d = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
  }
  T norm() const { return re * re + im * im; }
};
using Complex = std::complex<Real>;
using WideComplex = ComplexOf<Wide>;

// The degree after dropping exactly-zero top coefficients; -1 for the zero
// polynomial.
template <typename T>
int degree(const PolyOf<T>& p) {
  int d = static_cast<int>(p.size()) - 1;
  while (d >= 0 && p[static_cast<std::size_t>(d)] == 0) --d;
  return d;
}

// Drops exactly-zero top coefficients: {1, 2, 0} -> {1, 2}.
template <typename T>
void trim(PolyOf<T>& p) {
  p.resize(static_cast<std::size_t>(degree(p) + 1));
}

// a + b.
template <typename T>
PolyOf<T> add(const PolyOf<T>& a, const PolyOf<T>& b) {
  PolyOf<T> sum(std::max(a.size(), b.size()), 0);
  for (std::size_t i = 0; i < a.size(); ++i) sum[i] += a[i];
  for (std::size_t i = 0; i < b.size(); ++i) sum[i] += b[i];
  return sum;
}

// a * b.
template <typename T>
PolyOf<T> multiply(const PolyOf<T>& a, const PolyOf<T>& b) {
  if (a.empty() || b.empty()) return {};
  PolyOf<T> product(a.size() + b.size() - 1, 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = 0; j < b.size(); ++j) product[i + j] += a[i] * b[j];
  }
  return product;
}

// factor * p.
template <typename T>
PolyOf<T> scaled(const PolyOf<T>& p, T factor) {
  PolyOf<T> result = p;
  for (T& c : result) c *= factor;
  return result;
}

// p(s) * s: {1, 2} -> {0, 1, 2}.
template <typename T>
PolyOf<T> timesS(const PolyOf<T>& p) {
  PolyOf<T> result(p.size() + 1, 0);
  std::copy(p.begin(), p.end(), result.begin() + 1);
  return result;
}

// p(-s): {1, 2, 3} -> {1, -2, 3}.
template <typename T>
PolyOf<T> mirrored(const PolyOf<T>& p) {
  PolyOf<T> result = p;
  for (std::size_t i = 1; i < result.size(); i += 2) result[i] = -result[i];
  return result;
}

// The derivative: {1, 3, 2} -> {3, 4}.
template <typename T>
PolyOf<T> derivative(const PolyOf<T>& p) {
  if (p.size() <= 1) return {0};
  PolyOf<T> result(p.size() - 1);
  for (std::size_t i = 1; i < p.size(); ++i) {
    result[i - 1] = static_cast<T>(i) * p[i];
  }
  return result;
}

// p at a real or complex argument (Horner).
template <typename T>
T evaluate(const PolyOf<T>& p, T x) {
  T value = 0;
  for (std::size_t i = p.size(); i-- > 0;) value = value * x + p[i];
  return value;
}
inline Complex evaluate(const Poly& p, Complex x) {
  Complex value = 0;
  for (std::size_t i = p.size(); i-- > 0;) value = value * x + p[i];
  return value;
}
template <typename T>
ComplexOf<T> evaluate(const PolyOf<T>& p, ComplexOf<T> x) {
  ComplexOf<T> value;
  for (std::size_t i = p.size(); i-- > 0;) {
    value = value * x + ComplexOf<T>{p[i], 0};
  }
  return value;
}

// p(s) p(-s) on the imaginary axis as a polynomial in x = w^2 = -s^2, that
// is |p(jw)|^2: {3, 3, 1} (s^2 + 3s + 3) -> {9, 3, 1} (9 + 3x + x^2).
template <typename T>
PolyOf<T> squaredMagnitude(const PolyOf<T>& p) {
  const PolyOf<T> even = multiply(p, mirrored(p));  // even powers only
  PolyOf<T> inX((even.size() + 1) / 2, 0);
  for (std::size_t k = 0; k < inX.size(); ++k) {
    inX[k] = (k % 2 == 0) ? even[2 * k] : -even[2 * k];  // s^2k = (-x)^k
  }
  return inX;
}

// The quotient of p by (s^2 + w2), the remainder dropped: the division that
// removes a resonance the caller knows p to contain. It runs from the top
// down for w2 <= 1 and from the bottom up for w2 > 1, the direction in
// which each step divides the carried error by w2 or multiplies it by w2
// <= 1 instead of multiplying it by w2 > 1.
template <typename T>
PolyOf<T> divideByResonance(const PolyOf<T>& p, T w2) {
  const int n = degree(p);
  if (n < 2) return {0};
  const std::size_t size = static_cast<std::size_t>(n - 1);
  PolyOf<T> q(size, 0);
  if (w2 <= 1) {
    // p_k = q_(k-2) + w2 q_k: q_(k-2) = p_k - w2 q_k, k from n down.
    for (std::size_t k = size + 1; k >= 2; --k) {
      const T above = k < size ? q[k] : T(0);
      q[k - 2] = p[k] - w2 * above;
    }
  } else {
    // q_k = (p_k - q_(k-2)) / w2, k from 0 up.
    for (std::size_t k = 0; k < size; ++k) {
      const T below = k >= 2 ? q[k - 2] : T(0);
      q[k] = (p[k] - below) / w2;
    }
  }
  return q;
}

// The roots of a real polynomial (degree >= 1 after trim), each real root
// once with a zero imaginary part and each complex pair once, by its member
// with the positive imaginary part. Found by the Aberth-Ehrlich iteration
// in long double on the variable scaled to unit root size, then polished
// by Newton steps in Wide on `p` itself.
struct RootSet {
  std::vector<Wide> real;
  std::vector<WideComplex> upper;
};
RootSet rootSet(const WidePoly& p);

// All roots of p in long double (both members of each complex pair).
std::vector<Complex> roots(const Poly& p);

// lead * prod (s - root): the real roots, and the complex roots with their
// conjugates.
WidePoly fromRootSet(const RootSet& roots, Wide lead);

// The root set of F(s)F(-s) = m(-s^2) in s, one root of each mirror pair,
// the one in the left half plane: s = -sqrt(-x) for each root x of m.
RootSet leftHalfPlaneRoots(const WidePoly& m);

// Conversions between the two precisions.
Poly narrow(const WidePoly& p);
WidePoly widen(const Poly& p);

}  // namespace korvel::synthesis_detail
