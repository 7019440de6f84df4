// Elliptic (Cauer) ladders: the elliptic rational function from Jacobi's
// elliptic functions, its even orders mapped to the type-b form, and the
// ladder taken off by zero shifting.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>
#include <vector>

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

constexpr double kMinRippleDb = 0.001;
constexpr double kMaxRippleDb = 10;
constexpr double kMaxAttenuationDb = 300;

// The arithmetic-geometric mean steps from (1, k') that both the complete
// integral and the elliptic sine use.
struct MeanSteps {
  std::vector<Real> a;
  std::vector<Real> c;
};

MeanSteps meanSteps(Real k) {
  MeanSteps steps;
  Real a = 1;
  Real b = std::sqrt((1 - k) * (1 + k));
  Real c = k;
  steps.a.push_back(a);
  steps.c.push_back(c);
  while (std::abs(c) > 1e-19L * a && steps.a.size() < 64) {
    const Real next = (a + b) / 2;
    c = (a - b) / 2;
    b = std::sqrt(a * b);
    a = next;
    steps.a.push_back(a);
    steps.c.push_back(c);
  }
  return steps;
}

// The complete elliptic integral of the first kind of the modulus whose
// mean steps these are.
Real completeIntegral(const MeanSteps& steps) {
  return std::numbers::pi_v<Real> / (2 * steps.a.back());
}

// Jacobi's sn(u, k) for real u, by the descending Landen transformation
// over the mean steps of k (one set for every u of a modulus).
Real ellipticSine(Real u, const MeanSteps& steps) {
  const std::size_t last = steps.a.size() - 1;
  Real phi = std::ldexp(steps.a[last] * u, static_cast<int>(last));
  for (std::size_t i = last; i > 0; --i) {
    phi = (phi + std::asin(steps.c[i] * std::sin(phi) / steps.a[i])) / 2;
  }
  return std::sin(phi);
}

// The squared characteristic function R^2(x) = c2 x^a Z(x)^2 / D(x)^2 in
// x = w^2: Z has the reflection zeros off DC, D the transmission zeros.
struct Characteristic {
  std::vector<Real> reflectionZeros;    // x values, DC excluded
  std::vector<Real> transmissionZeros;  // x values, infinity excluded
  int dcPower = 1;                      // a: 1 for odd n, 2 for type b
  Real c2 = 1;                          // R^2(1) = 1
  Real stopEdge2 = 0;                   // Omega_s^2
};

Poly productOfFactors(const std::vector<Real>& zeros) {
  Poly p{1};
  for (const Real x : zeros) p = multiply(p, {-x, 1});
  return p;
}

Real squaredCharacteristic(const Characteristic& ch, Real x) {
  Real value = ch.c2 * std::pow(x, ch.dcPower);
  for (const Real z : ch.reflectionZeros) value *= (x - z) * (x - z);
  for (const Real p : ch.transmissionZeros) value /= (x - p) * (x - p);
  return value;
}

// The elliptic rational function of order n and selectivity k = 1 /
// Omega_s of the plain function; even orders mapped to type b.
Characteristic characteristic(int n, Real k) {
  Characteristic ch;
  const MeanSteps steps = meanSteps(k);
  const Real quarter = completeIntegral(steps);
  const int pairs = n / 2;
  if (n % 2 == 1) {
    for (int i = 1; i <= pairs; ++i) {
      const Real z = ellipticSine(2 * i * quarter / n, steps);
      ch.reflectionZeros.push_back(z * z);
      ch.transmissionZeros.push_back(1 / (k * k * z * z));
    }
    ch.dcPower = 1;
    ch.stopEdge2 = 1 / (k * k);
  } else {
    // Zeros sn((2i - 1) K / n) and poles 1 / (k sn), then the mapping
    // f(y) = (p^2 c y + z1^2) / (c y + 1) of the new w^2 = y onto the old:
    // f(0) = z1^2, f(1) = 1, f(infinity) = p^2 for the highest pole p.
    std::vector<Real> zeros;
    for (int i = 1; i <= pairs; ++i) {
      const Real z = ellipticSine((2 * i - 1) * quarter / n, steps);
      zeros.push_back(z * z);
    }
    const Real z1 = zeros.front();
    const Real top = 1 / (k * k * z1);
    const Real c = (1 - z1) / (top - 1);
    auto inverse = [&](Real old) { return (old - z1) / (c * (top - old)); };
    for (std::size_t i = 1; i < zeros.size(); ++i) {
      ch.reflectionZeros.push_back(inverse(zeros[i]));
      ch.transmissionZeros.push_back(inverse(1 / (k * k * zeros[i])));
    }
    ch.dcPower = 2;
    ch.stopEdge2 = inverse(1 / (k * k));
  }
  std::sort(ch.transmissionZeros.begin(), ch.transmissionZeros.end());
  ch.c2 = 1;
  ch.c2 = 1 / squaredCharacteristic(ch, 1);
  return ch;
}

Real rippleFactor2(double rippleDb) {
  return std::expm1(static_cast<Real>(rippleDb) * std::log(Real(10)) / 10);
}

Real attenuationDb(const Characteristic& ch, Real epsilon2) {
  return 10 *
         std::log10(1 + epsilon2 * squaredCharacteristic(ch, ch.stopEdge2));
}

// The selectivity k whose characteristic has `value(ch)` equal to `target`,
// value falling as k rises; bisection on log k. It ends when no number
// lies between the two ends: the midpoint is then one of them, and every
// further step would leave it so.
template <typename Value>
Real selectivityFor(int n, Value value, Real target) {
  Real low = -60;  // log k
  Real high = 0;
  for (int i = 0; i < 200; ++i) {
    const Real mid = (low + high) / 2;
    if (mid == low || mid == high) break;
    (value(characteristic(n, std::exp(mid))) > target ? low : high) = mid;
  }
  return std::exp((low + high) / 2);
}

std::string validateOrderAndRipple(int n, double rippleDb) {
  if (n < 2 || n > 20) {
    return "order " + std::to_string(n) + " is outside 2 to 20";
  }
  if (!(rippleDb >= kMinRippleDb && rippleDb <= kMaxRippleDb)) {
    return "ripple " + synthesis_detail::numberText(rippleDb) +
           " dB is outside 0.001 to 10 dB";
  }
  return "";
}

// Fills both figures from a selectivity.
EllipticStopband stopbandOf(const Characteristic& ch, double rippleDb) {
  EllipticStopband band;
  band.stopEdge = static_cast<double>(std::sqrt(ch.stopEdge2));
  band.attenuationDb =
      static_cast<double>(attenuationDb(ch, rippleFactor2(rippleDb)));
  return band;
}

Characteristic characteristicForEdge(int n, Real stopEdge) {
  if (n % 2 == 1) return characteristic(n, 1 / stopEdge);
  return characteristic(
      n, selectivityFor(
             n, [](const Characteristic& ch) { return ch.stopEdge2; },
             stopEdge * stopEdge));
}

// The notch frequencies in the order of their arms from the source. Zero
// shifting keeps every element positive over the widest range of loads
// when the notches nearest the passband sit inside the ladder: for odd n
// the highest notch at the load end, the next at the source end, and so on
// inwards, the lowest in the middle; for even n (whose load end already
// holds the two zeros at infinity) the highest next to the source and the
// rest rising towards the load.
//   odd, 5 notches w0 < .. < w4: w3 w1 w0 w2 w4
//   even, 4 notches:             w3 w0 w1 w2
std::vector<Real> armOrder(const Characteristic& ch) {
  std::vector<Real> rising;
  for (const Real x : ch.transmissionZeros) rising.push_back(std::sqrt(x));
  const std::size_t m = rising.size();
  std::vector<Real> order(m);
  if (ch.dcPower == 2) {
    if (m == 0) return order;
    order[0] = rising[m - 1];
    std::copy(rising.begin(), rising.end() - 1, order.begin() + 1);
    return order;
  }
  std::size_t front = 0;
  std::size_t back = m;
  for (std::size_t i = m; i-- > 0;) {
    if ((m - 1 - i) % 2 == 0) {
      order[--back] = rising[i];
    } else {
      order[front++] = rising[i];
    }
  }
  return order;
}

// The ladder of the characteristic for one load, shunt first.
PrototypeSynthesis shuntFirst(const Characteristic& ch, Real epsilon2,
                              Real load, bool refineValues) {
  PrototypeSynthesis result;
  const Wide lead = static_cast<Wide>(std::sqrt(epsilon2 * ch.c2));
  const WidePoly d = widen(productOfFactors(ch.transmissionZeros));
  const WidePoly z = widen(productOfFactors(ch.reflectionZeros));
  WidePoly xa{1};
  for (int i = 0; i < ch.dcPower; ++i) xa = timesS(xa);
  const WidePoly reflected = scaled(multiply(xa, multiply(z, z)), lead * lead);
  const WidePoly passed = multiply(d, d);
  const WidePoly e =
      fromRootSet(leftHalfPlaneRoots(add(passed, reflected)), lead);

  WidePoly f;
  const Real k = synthesis_detail::mismatch(load);
  if (k == 1) {
    // F(s) = eps c s^a prod (s^2 + z): the reflection zeros on the axis.
    f = scaled(xa, lead);  // s^a has the coefficients of x^a
    for (const Real zero : ch.reflectionZeros) {
      f = multiply(f, WidePoly{static_cast<Wide>(zero), 0, 1});
    }
  } else {
    const auto numerator = synthesis_detail::reflectionNumerator(
        add(scaled(passed, static_cast<Wide>(1 - k)), reflected), lead, load);
    if (!numerator) {
      result.error = "no reflection polynomial for this load and form";
      return result;
    }
    f = *numerator;
  }

  const std::vector<Real> notches = armOrder(ch);
  const synthesis_detail::Extraction extraction =
      synthesis_detail::synthesizeShuntFirst(e, f, notches, load, refineValues);
  if (!extraction.problem.empty()) {
    result.error = extraction.problem;
    result.precisionExhausted = !extraction.unrealizable;
    return result;
  }
  result.ladder = {1, static_cast<double>(load), extraction.branches};
  for (const Real w : notches) {
    result.transmissionZeros.push_back(static_cast<double>(w));
  }
  return result;
}

// refineValues false: only whether the load can be built.
PrototypeSynthesis ellipticOnce(const Characteristic& ch, Real epsilon2,
                                double rLoad, bool seriesFirst,
                                bool refineValues = true) {
  const Real load = seriesFirst ? Real(1) / rLoad : Real(rLoad);
  PrototypeSynthesis result;
  if (ch.dcPower == 1 && load > 1) {
    // An odd order is symmetric in form: the ladder for a load above the
    // source is the one for its reciprocal turned round, its impedances
    // scaled by the load, so that both get the lowest notch in the arm
    // next to the smaller termination.
    result = shuntFirst(ch, epsilon2, 1 / load, refineValues);
    if (!result.ok()) return result;
    std::vector<PrototypeBranch> turned;
    for (auto it = result.ladder.branches.rbegin();
         it != result.ladder.branches.rend(); ++it) {
      turned.push_back({it->series, static_cast<double>(it->inductance * load),
                        static_cast<double>(it->capacitance / load)});
    }
    result.ladder.branches = turned;
    std::reverse(result.transmissionZeros.begin(),
                 result.transmissionZeros.end());
  } else {
    result = shuntFirst(ch, epsilon2, load, refineValues);
    if (!result.ok()) return result;
  }
  if (seriesFirst) result.ladder = synthesis_detail::dualLadder(result.ladder);
  result.ladder.rLoad = rLoad;
  return result;
}

}  // namespace

namespace {

std::string validateEdge(int n, double rippleDb, double stopEdge) {
  std::string error = validateOrderAndRipple(n, rippleDb);
  if (error.empty() && !(stopEdge > 1 && stopEdge < 1e12)) {
    error = "stop-band edge " + synthesis_detail::numberText(stopEdge) +
            " is outside 1 to 1e12 (exclusive)";
  }
  return error;
}

}  // namespace

EllipticStopband ellipticStopbandForEdge(int n, double rippleDb,
                                         double stopEdge) {
  EllipticStopband band;
  band.error = validateEdge(n, rippleDb, stopEdge);
  if (!band.error.empty()) return band;
  band = stopbandOf(characteristicForEdge(n, stopEdge), rippleDb);
  return band;
}

EllipticStopband ellipticStopbandForAttenuation(int n, double rippleDb,
                                                double attenuation) {
  EllipticStopband band;
  band.error = validateOrderAndRipple(n, rippleDb);
  if (band.error.empty() &&
      !(attenuation > rippleDb && attenuation <= kMaxAttenuationDb)) {
    band.error = "attenuation " + synthesis_detail::numberText(attenuation) +
                 " dB is outside the ripple " +
                 synthesis_detail::numberText(rippleDb) + " dB to 300 dB";
  }
  if (!band.error.empty()) return band;
  const Real epsilon2 = rippleFactor2(rippleDb);
  const Real k = selectivityFor(
      n, [&](const Characteristic& ch) { return attenuationDb(ch, epsilon2); },
      attenuation);
  return stopbandOf(characteristic(n, k), rippleDb);
}

PrototypeSynthesis ellipticLadder(int n, double rippleDb, double stopEdge,
                                  double rLoad, bool seriesFirst,
                                  LoadSearch search) {
  PrototypeSynthesis result;
  result.error = validateEdge(n, rippleDb, stopEdge);
  if (!result.error.empty()) return result;
  // One characteristic for both the stop band's figures and the ladder.
  const Characteristic ch = characteristicForEdge(n, stopEdge);
  const EllipticStopband band = stopbandOf(ch, rippleDb);
  if (band.attenuationDb > kMaxAttenuationDb) {
    result.error = "stop-band edge " + synthesis_detail::numberText(stopEdge) +
                   " gives more than 300 dB attenuation";
    return result;
  }
  const Real epsilon2 = rippleFactor2(rippleDb);
  const bool accepted = rLoad >= synthesis_detail::kMinLoad &&
                        rLoad <= synthesis_detail::kMaxLoad;
  if (accepted) {
    result = ellipticOnce(ch, epsilon2, rLoad, seriesFirst);
  } else {
    result.error = "load " + synthesis_detail::numberText(rLoad) +
                   " is outside 0.001 to 1000";
  }
  synthesis_detail::completeRefusal(
      result, rLoad, accepted, search,
      [&](double r, bool refineValues) {
        return ellipticOnce(ch, epsilon2, r, seriesFirst, refineValues);
      },
      "order " + std::to_string(n) + ", stop-band edge " +
          synthesis_detail::numberText(stopEdge));
  return result;
}

}  // namespace korvel
