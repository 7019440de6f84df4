// Bessel, Gaussian and Legendre ladders: each response gives its Hurwitz
// denominator E(s) with E(0) = 1, and one synthesis path does the rest.

#include <cmath>
#include <cstddef>
#include <string>

#include "core/synthesis/darlington.h"
#include "core/synthesis/polynomial.h"
#include "core/synthesis/synthesis.h"

namespace korvel {

using synthesis_detail::add;
using synthesis_detail::evaluate;
using synthesis_detail::fromRootSet;
using synthesis_detail::leftHalfPlaneRoots;
using synthesis_detail::multiply;
using synthesis_detail::Poly;
using synthesis_detail::Real;
using synthesis_detail::scaled;
using synthesis_detail::squaredMagnitude;
using synthesis_detail::timesS;
using synthesis_detail::Wide;
using synthesis_detail::widen;
using synthesis_detail::WidePoly;

namespace {

// The smallest x > 0 where the increasing polynomial p reaches `level`,
// by bisection.
Real crossing(const Poly& p, Real level) {
  Real low = 0;
  Real high = 1;
  while (evaluate(p, high) < level) high *= 2;
  for (int i = 0; i < 200; ++i) {
    const Real mid = (low + high) / 2;
    (evaluate(p, mid) < level ? low : high) = mid;
  }
  return (low + high) / 2;
}

// p(scale * s).
Poly scaledVariable(Poly p, Real scale) {
  Real power = 1;
  for (Real& c : p) {
    c *= power;
    power *= scale;
  }
  return p;
}

// theta_n(w3 s) / theta_n(0): the Bessel polynomial, its delay at DC 1 s
// before the scaling, with its 3 dB point moved to 1 rad/s.
Poly besselDenominator(int n) {
  Poly theta(static_cast<std::size_t>(n + 1));
  // a_n = 1, a_k = a_(k+1) (2n - k)(k + 1) / (2 (n - k))
  theta[static_cast<std::size_t>(n)] = 1;
  for (int k = n - 1; k >= 0; --k) {
    theta[static_cast<std::size_t>(k)] =
        theta[static_cast<std::size_t>(k + 1)] *
        static_cast<Real>((2 * n - k) * (k + 1)) /
        static_cast<Real>(2 * (n - k));
  }
  const Poly magnitude = squaredMagnitude(theta);
  const Real w3 = std::sqrt(crossing(magnitude, 2 * magnitude[0]));
  return scaled(scaledVariable(theta, w3), 1 / theta[0]);
}

// An all-pole response: its Hurwitz denominator E(s), E(0) = 1, and
// |E(jw)|^2 as a polynomial in x = w^2.
struct AllPoleResponse {
  WidePoly e;
  WidePoly magnitude;
};

// The response whose |E(jw)|^2 is p(w^2), p(0) = 1: E from the
// left-half-plane roots of p(-s^2), and p itself as the magnitude. E's own
// |E(jw)|^2, multiplied out from those roots, has every coefficient only to
// rounding, and where p has an exact zero (the x term of an even-order
// Legendre, whose reflection has a double zero at DC) the rounding's sign
// decides the roots of the reflection: a tiny positive x there is a false
// pair of reflection zeros on the axis, which lifts F(s) a degree above
// E(s) and no ladder follows.
AllPoleResponse factoredResponse(const Poly& p) {
  const WidePoly e = fromRootSet(leftHalfPlaneRoots(widen(p)), 1);
  return {scaled(e, 1 / e[0]), widen(p)};
}

// 1 + sum_{k=1..n} (x / a^2)^k / k!, with a^2 such that the sum is 2 at
// x = 1.
Poly gaussianMagnitude(int n) {
  Poly series(static_cast<std::size_t>(n + 1));
  auto tail = [&](Real y) {  // sum_{k=1..n} y^k / k!
    Real term = 1;
    Real sum = 0;
    for (int k = 1; k <= n; ++k) {
      term *= y / static_cast<Real>(k);
      sum += term;
    }
    return sum;
  };
  Real low = 0;
  Real high = 1;  // tail(1) >= 1 for every n >= 1
  for (int i = 0; i < 200; ++i) {
    const Real mid = (low + high) / 2;
    (tail(mid) < 1 ? low : high) = mid;
  }
  const Real y = (low + high) / 2;
  Real term = 1;
  series[0] = 1;
  for (int k = 1; k <= n; ++k) {
    term *= y / static_cast<Real>(k);
    series[static_cast<std::size_t>(k)] = term;
  }
  return series;
}

// 1 + L_n(x): L_n(x) = integral from -1 to 2x - 1 of v(t)^2 dt (odd n) or
// of (t + 1) v(t)^2 dt (even n), v a weighted sum of Legendre polynomials,
// written in u = (t + 1) / 2 so that the integral runs from 0 to x.
Poly legendreMagnitude(int n) {
  const int k = (n - 1) / 2;  // odd n = 2k + 1, even n = 2k + 2
  const bool odd = n % 2 == 1;
  // Shifted Legendre polynomials P_i(2u - 1), i = 0..k.
  std::vector<Poly> shifted{{1}, {-1, 2}};
  for (int i = 1; i < k; ++i) {
    const Poly& pi = shifted[static_cast<std::size_t>(i)];
    const Poly& previous = shifted[static_cast<std::size_t>(i - 1)];
    shifted.push_back(add(
        scaled(multiply({-1, 2}, pi),
               static_cast<Real>(2 * i + 1) / static_cast<Real>(i + 1)),
        scaled(previous, -static_cast<Real>(i) / static_cast<Real>(i + 1))));
  }
  Poly v{0};
  for (int i = 0; i <= k; ++i) {
    Real weight = 0;
    if (odd) {
      weight = static_cast<Real>(2 * i + 1) /
               (std::sqrt(Real(2)) * static_cast<Real>(k + 1));
    } else if (i % 2 == k % 2) {
      weight = static_cast<Real>(2 * i + 1) /
               std::sqrt(static_cast<Real>((k + 1) * (k + 2)));
    }
    v = add(v, scaled(shifted[static_cast<std::size_t>(i)], weight));
  }
  Poly integrand = multiply(v, v);
  if (!odd) integrand = timesS(scaled(integrand, Real(2)));
  // dt = 2 du; integrate from 0.
  Poly result(integrand.size() + 1, 0);
  result[0] = 1;
  for (std::size_t i = 0; i < integrand.size(); ++i) {
    result[i + 1] = 2 * integrand[i] / static_cast<Real>(i + 1);
  }
  return result;
}

std::string validateOrder(int n) {
  if (n < 2 || n > 20) {
    return "order " + std::to_string(n) + " is outside 2 to 20";
  }
  return "";
}

bool acceptedLoad(double rLoad) {
  return rLoad >= synthesis_detail::kMinLoad &&
         rLoad <= synthesis_detail::kMaxLoad;
}

// The ladder of the response |S21|^2 = K / |E(jw)|^2: the reflection
// |F(jw)|^2 = |E(jw)|^2 - K.
// refineValues false: only whether the load can be built.
PrototypeSynthesis allPoleOnce(const AllPoleResponse& response, double rLoad,
                               bool seriesFirst, bool refineValues = true) {
  PrototypeSynthesis result;
  const WidePoly& e = response.e;
  const Real load = seriesFirst ? Real(1) / rLoad : Real(rLoad);
  WidePoly reflection = response.magnitude;
  reflection[0] = static_cast<Wide>(1 - synthesis_detail::mismatch(load));
  const auto f =
      synthesis_detail::reflectionNumerator(reflection, e.back(), load);
  if (!f) {
    result.error = "no reflection polynomial for this load and form";
    return result;
  }
  const synthesis_detail::Extraction extraction =
      synthesis_detail::synthesizeShuntFirst(e, *f, {}, load, refineValues);
  if (!extraction.problem.empty()) {
    result.error = extraction.problem;
    result.precisionExhausted = !extraction.unrealizable;
    return result;
  }
  result.ladder = {1, static_cast<double>(load), extraction.branches};
  if (seriesFirst) result.ladder = synthesis_detail::dualLadder(result.ladder);
  result.ladder.rLoad = rLoad;
  return result;
}

PrototypeSynthesis allPole(const AllPoleResponse& response, double rLoad,
                           bool seriesFirst, LoadSearch search) {
  const bool accepted = acceptedLoad(rLoad);
  PrototypeSynthesis result;
  if (accepted) {
    result = allPoleOnce(response, rLoad, seriesFirst);
  } else {
    result.error = "load " + synthesis_detail::numberText(rLoad) +
                   " is outside 0.001 to 1000";
  }
  synthesis_detail::completeRefusal(
      result, rLoad, accepted, search,
      [&](double r, bool refineValues) {
        return allPoleOnce(response, r, seriesFirst, refineValues);
      },
      "order " + std::to_string(response.e.size() - 1));
  return result;
}

PrototypeSynthesis refusal(std::string error) {
  PrototypeSynthesis result;
  result.error = std::move(error);
  return result;
}

}  // namespace

PrototypeSynthesis besselLadder(int n, double rLoad, bool seriesFirst,
                                LoadSearch search) {
  if (std::string error = validateOrder(n); !error.empty()) {
    return refusal(error);
  }
  const WidePoly e = widen(besselDenominator(n));
  return allPole({e, squaredMagnitude(e)}, rLoad, seriesFirst, search);
}

PrototypeSynthesis gaussianLadder(int n, double rLoad, bool seriesFirst,
                                  LoadSearch search) {
  if (std::string error = validateOrder(n); !error.empty()) {
    return refusal(error);
  }
  return allPole(factoredResponse(gaussianMagnitude(n)), rLoad, seriesFirst,
                 search);
}

PrototypeSynthesis legendreLadder(int n, double rLoad, bool seriesFirst,
                                  LoadSearch search) {
  if (std::string error = validateOrder(n); !error.empty()) {
    return refusal(error);
  }
  return allPole(factoredResponse(legendreMagnitude(n)), rLoad, seriesFirst,
                 search);
}

}  // namespace korvel
