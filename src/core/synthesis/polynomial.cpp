#include "core/synthesis/polynomial.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <type_traits>

namespace korvel::synthesis_detail {

namespace {

// Aberth-Ehrlich on a polynomial whose roots are all of order one in size.
// It stops once every root's residual |p(z)| has stayed within the
// rounding error of evaluating p there (twice Horner's bound, 2n units of
// roundoff times the sum of |a_k| |z|^k) for 20 sweeps: the steps then only
// wander in that noise, and the Newton polish in Wide that follows does the
// real refinement. The sweeps in the noise give the two approximations of
// a nearly double root (a load a hair from the source) the time to part
// towards their own roots, which the polish needs.
std::vector<Complex> aberth(const Poly& p) {
  constexpr int kSettledSweeps = 20;
  const int n = degree(p);
  const Poly dp = derivative(p);
  Poly bound(p.size());
  for (std::size_t k = 0; k < p.size(); ++k) bound[k] = std::abs(p[k]);
  const Real noise = 4 * n * std::numeric_limits<Real>::epsilon();
  std::vector<Complex> z(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const Real angle = 2 * std::numbers::pi_v<Real> * i / n + 0.4L;
    z[static_cast<std::size_t>(i)] = std::polar<Real>(1, angle);
  }
  int settledSweeps = 0;
  for (int iteration = 0; iteration < 500; ++iteration) {
    Real largestStep = 0;
    bool settled = true;
    for (std::size_t i = 0; i < z.size(); ++i) {
      const Complex value = evaluate(p, z[i]);
      if (value == Complex(0)) continue;
      settled =
          settled && std::abs(value) <= noise * evaluate(bound, std::abs(z[i]));
      const Complex ratio = value / evaluate(dp, z[i]);
      Complex repulsion = 0;
      for (std::size_t j = 0; j < z.size(); ++j) {
        if (j != i) repulsion += Real(1) / (z[i] - z[j]);
      }
      const Complex step = ratio / (Real(1) - ratio * repulsion);
      z[i] -= step;
      largestStep = std::max(
          largestStep, std::abs(step) / std::max<Real>(1, std::abs(z[i])));
    }
    settledSweeps = settled ? settledSweeps + 1 : 0;
    if (largestStep < 1e-17L || settledSweeps == kSettledSweeps) break;
  }
  return z;
}

// Newton steps on p in Wide, kept while the residual falls.
template <typename Number>
Number polish(const WidePoly& p, const WidePoly& dp, Number z) {
  auto size = [](const Number& v) {
    if constexpr (std::is_same_v<Number, Wide>) {
      return magnitude(v);
    } else {
      return v.norm();
    }
  };
  Wide residual = size(evaluate(p, z));
  for (int step = 0; step < 6 && residual > 0; ++step) {
    const Number next = z - evaluate(p, z) / evaluate(dp, z);
    const Wide nextResidual = size(evaluate(p, next));
    if (!(nextResidual < residual)) break;
    z = next;
    residual = nextResidual;
  }
  return z;
}

// The square root of a complex Wide, the long double one refined by a
// Newton step.
WideComplex complexRoot(WideComplex t) {
  const Complex guess =
      std::sqrt(Complex(static_cast<Real>(t.re), static_cast<Real>(t.im)));
  WideComplex y{static_cast<Wide>(guess.real()),
                static_cast<Wide>(guess.imag())};
  if (y.norm() == 0) return y;
  const WideComplex sum = y + t / y;
  return {sum.re / 2, sum.im / 2};
}

}  // namespace

std::vector<Complex> roots(const Poly& polynomial) {
  Poly p = polynomial;
  trim(p);
  std::size_t zeros = 0;
  while (zeros < p.size() && p[zeros] == 0) ++zeros;
  std::vector<Complex> found(zeros, Complex(0));
  p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(zeros));
  const int n = degree(p);
  if (n < 1) return found;
  // Scale the variable so that the product of the roots has size one.
  const Real rho = std::pow(std::abs(p[0] / p[static_cast<std::size_t>(n)]),
                            Real(1) / static_cast<Real>(n));
  Poly unitSize(p.size());
  Real power = 1;
  Real largest = 0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    unitSize[k] = p[k] * power;
    largest = std::max(largest, std::abs(unitSize[k]));
    power *= rho;
  }
  for (Real& c : unitSize) c /= largest;
  for (const Complex& z : aberth(unitSize)) found.push_back(z * rho);
  return found;
}

RootSet rootSet(const WidePoly& polynomial) {
  WidePoly p = polynomial;
  trim(p);
  RootSet set;
  std::size_t zeros = 0;
  while (zeros < p.size() && p[zeros] == 0) ++zeros;
  set.real.assign(zeros, 0);
  p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(zeros));
  if (degree(p) < 1) return set;
  std::vector<Complex> found = roots(narrow(p));
  std::sort(found.begin(), found.end(), [](const Complex& a, const Complex& b) {
    return a.imag() > b.imag();
  });
  auto offAxis = [](const Complex& z) {
    return std::abs(z.imag()) > 1e-13L * std::max<Real>(1, std::abs(z));
  };
  std::size_t above = 0;
  std::size_t below = 0;
  for (const Complex& z : found) {
    if (offAxis(z)) (z.imag() > 0 ? above : below) += 1;
  }
  const std::size_t pairs = std::min(above, below);
  const WidePoly dp = derivative(p);
  for (std::size_t i = 0; i < found.size() - pairs; ++i) {
    if (i < pairs) {
      set.upper.push_back(
          polish(p, dp,
                 WideComplex{static_cast<Wide>(found[i].real()),
                             static_cast<Wide>(found[i].imag())}));
    } else {
      set.real.push_back(polish(p, dp, static_cast<Wide>(found[i].real())));
    }
  }
  return set;
}

WidePoly fromRootSet(const RootSet& set, Wide lead) {
  WidePoly p{lead};
  for (const Wide x : set.real) p = multiply(p, WidePoly{-x, 1});
  for (const WideComplex& z : set.upper) {
    p = multiply(p, WidePoly{z.norm(), -2 * z.re, 1});
  }
  return p;
}

RootSet leftHalfPlaneRoots(const WidePoly& m) {
  const RootSet xRoots = rootSet(m);
  RootSet s;
  for (const Wide x : xRoots.real) {
    if (x <= 0) {
      s.real.push_back(-squareRoot(-x));
    } else {
      s.upper.push_back({0, squareRoot(x)});  // a pair on the axis
    }
  }
  for (const WideComplex& x : xRoots.upper) {
    WideComplex root = complexRoot(-x);
    if (root.re > 0) root = -root;
    if (root.im < 0) root.im = -root.im;  // the conjugate's root
    s.upper.push_back(root);
  }
  return s;
}

Poly narrow(const WidePoly& p) {
  Poly result(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    result[i] = static_cast<Real>(p[i]);
  }
  return result;
}

WidePoly widen(const Poly& p) {
  WidePoly result(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    result[i] = static_cast<Wide>(p[i]);
  }
  return result;
}

}  // namespace korvel::synthesis_detail
