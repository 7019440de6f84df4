#include "core/synthesis/polynomial.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <type_traits>

namespace korvel::synthesis_detail {

namespace {

// Aberth-Ehrlich on a polynomial, its variable scaled so that the product
// of its roots has size one. It stops when its steps fall below 1E-17, or
// after 500 sweeps, or, asked to, once every root's residual |p(z)| has
// stayed within the rounding error of evaluating p there (twice Horner's
// bound, 2n units of roundoff times the sum of |a_k| |z|^k) for 20
// sweeps: the steps then only wander in that noise, and the Newton polish
// in Wide that follows does the real refinement. The sweeps in the noise
// give the two approximations of a nearly double root the time to part
// towards their own roots. Where a residual that small is not yet a root
// (two approximations of a complex pair with a tiny imaginary part, held
// on the real axis), the polish shows it, and the sweeps go on as if the
// early stop had not been asked for.
class RootFinder {
 public:
  explicit RootFinder(const Poly& polynomial) {
    Poly p = polynomial;
    trim(p);
    while (zeros_ < p.size() && p[zeros_] == 0) ++zeros_;
    p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(zeros_));
    const int n = degree(p);
    converged_ = n < 1;
    if (n < 1) return;
    rho_ = std::pow(std::abs(p[0] / p[static_cast<std::size_t>(n)]),
                    Real(1) / static_cast<Real>(n));
    p_.resize(p.size());
    Real power = 1;
    Real largest = 0;
    for (std::size_t k = 0; k < p.size(); ++k) {
      p_[k] = p[k] * power;
      largest = std::max(largest, std::abs(p_[k]));
      power *= rho_;
    }
    for (Real& c : p_) c /= largest;
    dp_ = derivative(p_);
    bound_.resize(p_.size());
    for (std::size_t k = 0; k < p_.size(); ++k) bound_[k] = std::abs(p_[k]);
    noise_ = 4 * n * std::numeric_limits<Real>::epsilon();
    z_.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const Real angle = 2 * std::numbers::pi_v<Real> * i / n + 0.4L;
      z_[static_cast<std::size_t>(i)] = std::polar<Real>(1, angle);
    }
  }

  // Sweeps until the steps are below 1E-17 or the sweeps run out, or with
  // `early`, once the roots have settled.
  void iterate(bool early) {
    constexpr int kSettledSweeps = 20;
    int settledSweeps = 0;
    for (; sweeps_ < kMaxSweeps && !converged_; ++sweeps_) {
      Real largestStep = 0;
      bool settled = true;
      for (std::size_t i = 0; i < z_.size(); ++i) {
        const Complex value = evaluate(p_, z_[i]);
        if (value == Complex(0)) continue;
        settled = settled &&
                  std::abs(value) <= noise_ * evaluate(bound_, std::abs(z_[i]));
        const Complex ratio = value / evaluate(dp_, z_[i]);
        Complex repulsion = 0;
        for (std::size_t j = 0; j < z_.size(); ++j) {
          if (j != i) repulsion += Real(1) / (z_[i] - z_[j]);
        }
        const Complex step = ratio / (Real(1) - ratio * repulsion);
        z_[i] -= step;
        largestStep = std::max(
            largestStep, std::abs(step) / std::max<Real>(1, std::abs(z_[i])));
      }
      settledSweeps = settled ? settledSweeps + 1 : 0;
      converged_ = largestStep < 1e-17L;
      if (early && settledSweeps == kSettledSweeps) {
        ++sweeps_;
        return;
      }
    }
  }

  // Whether further sweeps would change nothing or are not allowed.
  bool finished() const { return converged_ || sweeps_ >= kMaxSweeps; }

  // Every root of the polynomial as given, the zero ones first.
  std::vector<Complex> roots() const {
    std::vector<Complex> found(zeros_, Complex(0));
    for (const Complex& z : z_) found.push_back(z * rho_);
    return found;
  }

 private:
  static constexpr int kMaxSweeps = 500;
  Poly p_, dp_, bound_;
  std::vector<Complex> z_;
  std::size_t zeros_ = 0;
  Real rho_ = 1;
  Real noise_ = 0;
  int sweeps_ = 0;
  bool converged_ = false;
};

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
    // Written as a negation so that a NaN residual, as after a vanishing derivative, also stops
    // here with the last good z.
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
  RootFinder finder(polynomial);
  finder.iterate(true);
  return finder.roots();
}

namespace {

// The roots found, each real one and one of each complex pair polished.
RootSet polishedRoots(std::vector<Complex> found, const WidePoly& p,
                      const WidePoly& dp) {
  RootSet set;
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

// Whether every polished root is a root to far below long double's
// rounding: |p(z)| under 1E-24 of the sum of |a_k| |z|^k. A root the polish
// reached sits at Wide's rounding, some 1E-32; a point it could not bring
// to a root stays near long double's: a real point standing for a complex
// pair, or a nearly double real root that its six steps, converging only
// linearly there, did not resolve (the full iteration then costs what it
// always did).
bool allRoots(const RootSet& set, const WidePoly& p) {
  constexpr Wide kTolerance = 1e-24;
  WidePoly size(p.size());
  for (std::size_t k = 0; k < p.size(); ++k) size[k] = magnitude(p[k]);
  for (const Wide x : set.real) {
    if (!(magnitude(evaluate(p, x)) <=
          kTolerance * evaluate(size, magnitude(x)))) {
      return false;
    }
  }
  for (const WideComplex& z : set.upper) {
    const Wide bound = kTolerance * evaluate(size, squareRoot(z.norm()));
    if (!(evaluate(p, z).norm() <= bound * bound)) return false;
  }
  return true;
}

}  // namespace

RootSet rootSet(const WidePoly& polynomial) {
  WidePoly p = polynomial;
  trim(p);
  std::size_t zeros = 0;
  while (zeros < p.size() && p[zeros] == 0) ++zeros;
  p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(zeros));
  RootSet set;
  if (degree(p) >= 1) {
    const WidePoly dp = derivative(p);
    RootFinder finder(narrow(p));
    finder.iterate(true);
    set = polishedRoots(finder.roots(), p, dp);
    if (!finder.finished() && !allRoots(set, p)) {
      finder.iterate(false);
      set = polishedRoots(finder.roots(), p, dp);
    }
  }
  set.real.insert(set.real.begin(), zeros, Wide(0));
  return set;
}

WidePoly fromRootSet(const RootSet& set, Wide lead) {
  WidePoly p{lead};
  for (const Wide x : set.real) p = multiply(p, WidePoly{-x, 1});
  for (const WideComplex& z : set.upper) {
    // (s - z)(s - conj z): z = -1 + 2i gives {5, 2, 1}.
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
    // For x = -3 + 4i, -x = 3 - 4i has the root 2 - i, which is negated to -2 + i.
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
