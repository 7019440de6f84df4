// The synthesized prototype ladders against published element values, the
// transfer functions of their own definitions (evaluated here, and for the
// elliptic responses taken from scipy), and the physics of a lossless
// ladder: no power lost, the delay of a Bessel ladder, the equal ripple and
// the minimum stop-band attenuation of an elliptic one.

#include "core/synthesis/synthesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "core/synthesis/ladder_check.h"

namespace korvel {
namespace {

using testing::mismatch;
using testing::transmission;

struct OddOracle {
  int n;
  double rippleDb, attenuationDb, stopEdge, gain;
  std::vector<double> notches;
  std::vector<double> poleRe, poleIm;
};
struct EvenOracle {
  int n;
  double rippleDb, stopEdge, attenuationDb, c2;
  std::vector<double> reflectionX, transmissionX;
};
#include "core/synthesis/elliptic_oracle.inc"
#include "core/synthesis/legendre_oracle.inc"

double db(double power) { return 10 * std::log10(power); }

std::string label(const char* response, int n, double r, bool seriesFirst) {
  return std::string(response) + " n=" + std::to_string(n) +
         " r=" + std::to_string(r) + (seriesFirst ? " series" : " shunt");
}

// Element values in arm order: L for a series inductor, C for a shunt
// capacitor, L||C and L+C for the resonant arms.
std::vector<double> values(const PrototypeLadder& ladder) {
  std::vector<double> list;
  for (const PrototypeBranch& b : ladder.branches) {
    if (b.inductance != 0) list.push_back(b.inductance);
    if (b.capacitance != 0) list.push_back(b.capacitance);
  }
  return list;
}

// The sweep every response is compared on: 0 to 3 rad/s (four decades of
// stop band for the steep ones).
std::vector<double> sweep(double top, int points) {
  std::vector<double> w;
  for (int i = 1; i <= points; ++i) w.push_back(top * i / points);
  return w;
}

// The worst difference in dB between the ladder's |S21|^2 and the target
// where the target is above -150 dB, and the worst |S11|^2 + |S21|^2 - 1.
struct Agreement {
  double worstDb = 0;
  double worstPower = 0;
};
Agreement agreement(const PrototypeLadder& ladder,
                    const std::function<double(double)>& target,
                    const std::vector<double>& frequencies) {
  Agreement a;
  for (double w : frequencies) {
    const testing::PortResponse p = testing::ladderResponse(ladder, w);
    const double expected = target(w);
    if (expected > 1e-15) {
      a.worstDb =
          std::max(a.worstDb, std::abs(db(std::norm(p.s21) / expected)));
    }
    a.worstPower = std::max(a.worstPower,
                            std::abs(std::norm(p.s11) + std::norm(p.s21) - 1));
  }
  return a;
}

TEST(BesselLadderTest, PublishedThirdOrder) {
  // Tables print 0.3374, 0.9705, 2.2034 from the small end; this synthesis
  // puts the large element next to the source in both forms.
  for (bool seriesFirst : {false, true}) {
    const PrototypeSynthesis p = besselLadder(3, 1, seriesFirst);
    ASSERT_TRUE(p.ok()) << p.error;
    ASSERT_EQ(p.ladder.branches.size(), 3u);
    const double expected[] = {2.2034, 0.9705, 0.3374};
    for (std::size_t i = 0; i < 3; ++i) {
      const PrototypeBranch& b = p.ladder.branches[i];
      const bool series = (i % 2 == 0) == seriesFirst;
      EXPECT_EQ(b.series, series) << seriesFirst << " arm " << i;
      EXPECT_NEAR(b.inductance + b.capacitance, expected[i], 5e-5)
          << seriesFirst << " arm " << i;
      EXPECT_EQ(b.inductance == 0, !series) << seriesFirst << " arm " << i;
    }
  }
}

// The all-pole responses at every order the tests cover, on both forms
// where the load allows it.
struct AllPoleResponse {
  const char* name;
  PrototypeSynthesis (*synthesize)(int, double, bool, LoadSearch);
  std::function<double(double)> (*target)(int);
};
const AllPoleResponse kAllPole[] = {
    {"bessel", besselLadder,
     [](int n) -> std::function<double(double)> {
       return testing::BesselTarget(n);
     }},
    {"gaussian", gaussianLadder,
     [](int n) -> std::function<double(double)> {
       return testing::GaussianTarget(n);
     }},
    {"legendre", legendreLadder,
     [](int n) -> std::function<double(double)> {
       return testing::LegendreTarget(n);
     }},
};

TEST(AllPoleLadderTest, MatchesItsDefinitionAndLosesNoPower) {
  const std::vector<double> frequencies = sweep(3, 1500);
  for (const AllPoleResponse& response : kAllPole) {
    for (int n : {2, 3, 4, 5, 7, 10, 15, 20}) {
      const std::function<double(double)> shape = response.target(n);
      for (double r : {1.0, 0.5, 2.0, 0.1}) {
        for (bool seriesFirst : {false, true}) {
          // An even order with unequal terminations: a shunt capacitor
          // first below the source, a series inductor above it.
          if (n % 2 == 0 && r != 1 && seriesFirst != (r > 1)) continue;
          const std::string what = label(response.name, n, r, seriesFirst);
          const PrototypeSynthesis p =
              response.synthesize(n, r, seriesFirst, LoadSearch::kOnRefusal);
          ASSERT_TRUE(p.ok()) << what << ": " << p.error;
          ASSERT_EQ(p.ladder.branches.size(), static_cast<std::size_t>(n))
              << what;
          for (std::size_t i = 0; i < p.ladder.branches.size(); ++i) {
            const PrototypeBranch& b = p.ladder.branches[i];
            EXPECT_EQ(b.series, (i % 2 == 0) == seriesFirst) << what;
            EXPECT_GT(b.series ? b.inductance : b.capacitance, 0) << what;
          }
          EXPECT_EQ(p.ladder.rLoad, r) << what;
          const double k = mismatch(r);
          const Agreement a = agreement(
              p.ladder, [&](double w) { return k * shape(w); }, frequencies);
          EXPECT_LT(a.worstDb, 1e-6) << what;
          EXPECT_LT(a.worstPower, 1e-12) << what;
          // 3 dB below the DC level at 1 rad/s, from the ladder alone.
          EXPECT_NEAR(db(transmission(p.ladder, 1) / transmission(p.ladder, 0)),
                      -3.0103, 1e-4)
              << what;
        }
      }
    }
  }
}

// Every Legendre order, on every form the load allows, against Papoulis'
// polynomials L_n multiplied out in exact fractions (legendre_oracle.py).
// The even orders at equal terminations have a double reflection zero at
// DC: L_n(w^2) starts at w^4.
TEST(LegendreLadderTest, EveryOrderMatchesPapoulisPolynomial) {
  for (const LegendreOracle& oracle : kLegendreOracle) {
    const int n = oracle.n;
    for (double r : {1.0, 1.002, 0.5, 2.0, 0.1, 10.0}) {
      for (bool seriesFirst : {false, true}) {
        if (n % 2 == 0 && r != 1 && seriesFirst != (r > 1)) continue;
        const std::string what = label("legendre", n, r, seriesFirst);
        const PrototypeSynthesis p = legendreLadder(n, r, seriesFirst);
        ASSERT_TRUE(p.ok()) << what << ": " << p.error;
        ASSERT_EQ(p.ladder.branches.size(), static_cast<std::size_t>(n))
            << what;
        const double k = mismatch(r);
        for (std::size_t i = 0; i < std::size(kLegendreFrequencies); ++i) {
          const double w = kLegendreFrequencies[i];
          if (oracle.lossDb[i] > 150) continue;
          EXPECT_NEAR(-db(transmission(p.ladder, w) / k), oracle.lossDb[i],
                      1e-6)
              << what << " w=" << w;
        }
      }
    }
  }
}

TEST(BesselLadderTest, DelayAtDcAndItsFlatness) {
  for (int n : {5, 7, 10, 15, 20}) {
    const testing::BesselTarget target(n);
    for (double r : {1.0, 0.5, 2.0}) {
      const bool seriesFirst = r > 1;
      const std::string what = label("bessel", n, r, seriesFirst);
      const PrototypeSynthesis p = besselLadder(n, r, seriesFirst);
      ASSERT_TRUE(p.ok()) << what << ": " << p.error;
      const double dc = testing::groupDelay(p.ladder, 1e-4);
      // S21 = theta(0) / theta(w3 s): w3 seconds at DC whatever the load.
      EXPECT_NEAR(dc, static_cast<double>(target.w3), 1e-6) << what;
      if (r == 1) {
        double sum = 0;
        for (double g : values(p.ladder)) sum += g;
        EXPECT_NEAR(dc, sum / 2, 1e-6) << what;
      }
      for (double w = 0.05; w <= 0.5; w += 0.05) {
        EXPECT_NEAR(testing::groupDelay(p.ladder, w) / dc, 1, 0.01)
            << what << " w=" << w;
      }
    }
  }
}

TEST(EllipticLadderTest, PublishedThirdOrder) {
  // Saal-Ulbrich C03 20 21: 20 % reflection (0.17729 dB), Omega_s 2.790428.
  for (bool seriesFirst : {false, true}) {
    const PrototypeSynthesis p =
        ellipticLadder(3, 0.17729, 2.790428, 1, seriesFirst);
    ASSERT_TRUE(p.ok()) << p.error;
    ASSERT_EQ(p.ladder.branches.size(), 3u);
    const PrototypeBranch& first = p.ladder.branches[0];
    const PrototypeBranch& arm = p.ladder.branches[1];
    const PrototypeBranch& last = p.ladder.branches[2];
    EXPECT_EQ(first.series, seriesFirst);
    EXPECT_EQ(arm.series, !seriesFirst);
    EXPECT_NEAR(first.inductance + first.capacitance, 1.12149, 1e-5);
    EXPECT_NEAR(last.inductance + last.capacitance, 1.12149, 1e-5);
    // The shunt-first tank is L 1.05926 || C 0.0924741; its dual arm is a
    // series LC with the two values exchanged.
    const double l = seriesFirst ? arm.capacitance : arm.inductance;
    const double c = seriesFirst ? arm.inductance : arm.capacitance;
    EXPECT_NEAR(l, 1.05926, 1e-5) << seriesFirst;
    EXPECT_NEAR(c, 0.0924741, 1e-7) << seriesFirst;
    ASSERT_EQ(p.transmissionZeros.size(), 1u);
    EXPECT_NEAR(p.transmissionZeros[0], 3.19513, 1e-5);
  }
  const EllipticStopband band = ellipticStopbandForEdge(3, 0.17729, 2.790428);
  ASSERT_TRUE(band.ok()) << band.error;
  EXPECT_NEAR(band.attenuationDb, 36.14, 0.005);
  const EllipticStopband back =
      ellipticStopbandForAttenuation(3, 0.17729, band.attenuationDb);
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_NEAR(back.stopEdge, 2.790428, 1e-9);
}

// The smallest attenuation from the stop-band edge up to 30 times it, in dB
// below the passband peak: a dense sweep, then golden-section refinement
// around the smallest sample.
double stopbandMinimum(const PrototypeLadder& ladder, double edge, double k) {
  auto loss = [&](double w) { return -db(transmission(ladder, w) / k); };
  double best = loss(edge);
  double bestW = edge;
  const int points = 60000;
  for (int i = 1; i <= points; ++i) {
    const double w = edge * std::pow(30.0, static_cast<double>(i) / points);
    if (const double v = loss(w); v < best) {
      best = v;
      bestW = w;
    }
  }
  if (bestW == edge) return best;
  double low = bestW / std::pow(30.0, 1.0 / points);
  double high = bestW * std::pow(30.0, 1.0 / points);
  for (int i = 0; i < 100; ++i) {
    const double a = high - (high - low) * 0.618033988749895;
    const double b = low + (high - low) * 0.618033988749895;
    (loss(a) < loss(b) ? high : low) = (loss(a) < loss(b) ? b : a);
  }
  return std::min(best, loss((low + high) / 2));
}

// Equal ripple: the passband loss below the peak swings between 0 and the
// ripple, reaching both.
void expectEqualRipple(const PrototypeLadder& ladder, double rippleDb, double k,
                       const std::string& what) {
  double most = 0;
  double least = 1e9;
  for (int i = 0; i <= 20000; ++i) {
    const double loss = -db(transmission(ladder, i / 20000.0) / k);
    most = std::max(most, loss);
    least = std::min(least, loss);
  }
  EXPECT_NEAR(most, rippleDb, 1e-6) << what;
  EXPECT_NEAR(least, 0, 1e-6) << what;
}

// Every notch arm resonates at its reported transmission zero.
void expectNotches(const PrototypeSynthesis& p,
                   const std::vector<double>& expected,
                   const std::string& what) {
  std::vector<double> resonances;
  for (const PrototypeBranch& b : p.ladder.branches) {
    if (b.inductance != 0 && b.capacitance != 0) {
      resonances.push_back(1 / std::sqrt(b.inductance * b.capacitance));
    }
  }
  ASSERT_EQ(resonances.size(), p.transmissionZeros.size()) << what;
  for (std::size_t i = 0; i < resonances.size(); ++i) {
    EXPECT_NEAR(resonances[i] / p.transmissionZeros[i], 1, 1e-12) << what;
  }
  std::vector<double> sorted = p.transmissionZeros;
  std::sort(sorted.begin(), sorted.end());
  ASSERT_EQ(sorted.size(), expected.size()) << what;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_NEAR(sorted[i] / expected[i], 1, 1e-9) << what << " zero " << i;
  }
}

TEST(EllipticLadderTest, OddOrdersMatchScipy) {
  const std::vector<double> frequencies = sweep(4, 4000);
  for (const OddOracle& o : kOddOracle) {
    const std::string base = "odd n=" + std::to_string(o.n) +
                             " ripple=" + std::to_string(o.rippleDb);
    const EllipticStopband band =
        ellipticStopbandForAttenuation(o.n, o.rippleDb, o.attenuationDb);
    ASSERT_TRUE(band.ok()) << base << ": " << band.error;
    EXPECT_NEAR(band.stopEdge / o.stopEdge, 1, 1e-9) << base;
    const EllipticStopband forward =
        ellipticStopbandForEdge(o.n, o.rippleDb, o.stopEdge);
    EXPECT_NEAR(forward.attenuationDb, o.attenuationDb, 1e-7) << base;
    auto target = [&](double w) {
      std::complex<double> h = o.gain;
      const std::complex<double> s(0, w);
      for (double z : o.notches) h *= (s * s + z * z);
      for (std::size_t i = 0; i < o.poleRe.size(); ++i) {
        h /= s - std::complex<double>(o.poleRe[i], o.poleIm[i]);
      }
      return std::norm(h);
    };
    for (double r : {1.0, 0.5, 2.0, 0.1}) {
      for (bool seriesFirst : {false, true}) {
        const std::string what = base + " r=" + std::to_string(r) +
                                 (seriesFirst ? " series" : " shunt");
        const PrototypeSynthesis p =
            ellipticLadder(o.n, o.rippleDb, o.stopEdge, r, seriesFirst);
        ASSERT_TRUE(p.ok()) << what << ": " << p.error;
        ASSERT_EQ(p.ladder.branches.size(), static_cast<std::size_t>(o.n))
            << what;
        const double k = mismatch(r);
        const Agreement a = agreement(
            p.ladder, [&](double w) { return k * target(w); }, frequencies);
        EXPECT_LT(a.worstDb, 1e-6) << what;
        EXPECT_LT(a.worstPower, 1e-12) << what;
        expectNotches(p, o.notches, what);
        expectEqualRipple(p.ladder, o.rippleDb, k, what);
        EXPECT_NEAR(stopbandMinimum(p.ladder, o.stopEdge, k), o.attenuationDb,
                    1e-6)
            << what;
      }
    }
  }
}

TEST(EllipticLadderTest, EvenOrdersMatchTheTypeBFunction) {
  const std::vector<double> frequencies = sweep(4, 4000);
  for (const EvenOracle& o : kEvenOracle) {
    const std::string base = "even n=" + std::to_string(o.n) +
                             " ripple=" + std::to_string(o.rippleDb);
    const EllipticStopband band =
        ellipticStopbandForEdge(o.n, o.rippleDb, o.stopEdge);
    ASSERT_TRUE(band.ok()) << base << ": " << band.error;
    EXPECT_NEAR(band.attenuationDb, o.attenuationDb, 1e-7) << base;
    const EllipticStopband back =
        ellipticStopbandForAttenuation(o.n, o.rippleDb, o.attenuationDb);
    EXPECT_NEAR(back.stopEdge / o.stopEdge, 1, 1e-9) << base;
    const double epsilon2 = std::pow(10, o.rippleDb / 10) - 1;
    auto target = [&](double w) {
      const double x = w * w;
      double r2 = o.c2 * x * x;
      for (double z : o.reflectionX) r2 *= (x - z) * (x - z);
      for (double p : o.transmissionX) r2 /= (x - p) * (x - p);
      return 1 / (1 + epsilon2 * r2);
    };
    std::vector<double> notches;
    for (double x : o.transmissionX) notches.push_back(std::sqrt(x));
    std::sort(notches.begin(), notches.end());
    // Shunt first ends in a series inductor: loads up to the source; the
    // series-first dual: loads from the source up.
    struct Form {
      double r;
      bool seriesFirst;
    } forms[] = {{1, false}, {0.5, false}, {0.1, false},
                 {1, true},  {2, true},    {10, true}};
    for (const Form& form : forms) {
      const std::string what = base + " r=" + std::to_string(form.r) +
                               (form.seriesFirst ? " series" : " shunt");
      const PrototypeSynthesis p =
          ellipticLadder(o.n, o.rippleDb, o.stopEdge, form.r, form.seriesFirst);
      ASSERT_TRUE(p.ok()) << what << ": " << p.error;
      EXPECT_EQ(p.ladder.branches.back().series, !form.seriesFirst) << what;
      const double k = mismatch(form.r);
      const Agreement a = agreement(
          p.ladder, [&](double w) { return k * target(w); }, frequencies);
      EXPECT_LT(a.worstDb, 1e-6) << what;
      EXPECT_LT(a.worstPower, 1e-12) << what;
      expectNotches(p, notches, what);
      expectEqualRipple(p.ladder, o.rippleDb, k, what);
      EXPECT_NEAR(stopbandMinimum(p.ladder, o.stopEdge, k), o.attenuationDb,
                  1e-6)
          << what;
    }
  }
}

TEST(SynthesisTest, Refusals) {
  struct Case {
    const char* what;
    PrototypeSynthesis result;
    const char* message;  // part of the error text
  } cases[] = {
      // Orders.
      {"bessel n=1", besselLadder(1, 1, false), "order 1 is outside 2 to 20"},
      {"gaussian n=21", gaussianLadder(21, 1, false), "order 21"},
      {"legendre n=0", legendreLadder(0, 1, true), "order 0"},
      {"elliptic n=21", ellipticLadder(21, 0.1, 1.5, 1, false), "order 21"},
      {"elliptic n=1", ellipticLadder(1, 0.1, 1.5, 1, false), "order 1"},
      // Loads.
      {"bessel r=0", besselLadder(3, 0, false), "load 0 is outside"},
      {"legendre r=-1", legendreLadder(3, -1, false), "load -1"},
      {"gaussian r=nan", gaussianLadder(3, std::nan(""), false), "load"},
      {"elliptic r=0", ellipticLadder(3, 0.1, 1.5, 0, false), "load 0"},
      // Stop-band edges and ripples.
      {"edge 1", ellipticLadder(3, 0.1, 1, 1, false), "stop-band edge 1"},
      {"edge 0.5", ellipticLadder(5, 0.1, 0.5, 1, true), "stop-band edge 0.5"},
      {"ripple 0", ellipticLadder(5, 0, 1.5, 1, true), "ripple 0 dB"},
      {"ripple 11", ellipticLadder(5, 11, 1.5, 1, true), "ripple 11 dB"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.result.ok()) << c.what;
    EXPECT_NE(c.result.error.find(c.message), std::string::npos)
        << c.what << ": " << c.result.error;
    EXPECT_TRUE(c.result.ladder.branches.empty()) << c.what;
    EXPECT_FALSE(c.result.precisionExhausted) << c.what;
  }
  // Past the working precision (a 20th order whose stop band starts 2.6 %
  // above the passband) the answer is a refusal that says so, not a ladder
  // of noise.
  const PrototypeSynthesis steep = ellipticLadder(20, 0.1, 1.02614, 1, false);
  EXPECT_FALSE(steep.ok());
  EXPECT_TRUE(steep.precisionExhausted);
  EXPECT_NE(steep.error.find("working precision"), std::string::npos)
      << steep.error;
  struct BandCase {
    const char* what;
    EllipticStopband result;
    const char* message;
  } bands[] = {
      {"attenuation below the ripple",
       ellipticStopbandForAttenuation(5, 0.1, 0.05), "attenuation 0.05 dB"},
      {"attenuation equal to the ripple",
       ellipticStopbandForAttenuation(5, 0.1, 0.1), "attenuation 0.1 dB"},
      {"attenuation above 300 dB", ellipticStopbandForAttenuation(5, 0.1, 301),
       "attenuation 301 dB"},
      {"edge 1", ellipticStopbandForEdge(5, 0.1, 1), "stop-band edge 1"},
      {"order 21", ellipticStopbandForEdge(21, 0.1, 2), "order 21"},
  };
  for (const BandCase& c : bands) {
    EXPECT_FALSE(c.result.ok()) << c.what;
    EXPECT_NE(c.result.error.find(c.message), std::string::npos)
        << c.what << ": " << c.result.error;
  }
}

// Where no load at all designs a response, the digits ran out, however
// the failing step looked: the refusal is the precision's, with no range.
TEST(SynthesisTest, ALadderNoLoadDesignsIsBeyondThePrecision) {
  struct Case {
    const char* what;
    int n;
    double rippleDb, attenuationDb, r;
  } cases[] = {
      {"elliptic n=13 0.5 dB 40 dB", 13, 0.5, 40, 1},
      {"elliptic n=11 3 dB 30 dB", 11, 3, 30, 1},
      {"elliptic n=20 0.1 dB 100 dB, twice the source", 20, 0.1, 100, 2},
  };
  for (const Case& c : cases) {
    const EllipticStopband band =
        ellipticStopbandForAttenuation(c.n, c.rippleDb, c.attenuationDb);
    ASSERT_TRUE(band.ok()) << c.what << ": " << band.error;
    for (bool seriesFirst : {false, true}) {
      const std::string what = label(c.what, c.n, c.r, seriesFirst);
      const PrototypeSynthesis p =
          ellipticLadder(c.n, c.rippleDb, band.stopEdge, c.r, seriesFirst);
      EXPECT_FALSE(p.ok()) << what;
      EXPECT_TRUE(p.precisionExhausted) << what << ": " << p.error;
      EXPECT_NE(p.error.find("working precision"), std::string::npos)
          << what << ": " << p.error;
      EXPECT_EQ(p.maxLoad, 0) << what;
    }
  }
}

// A load outside those accepted keeps its own refusal and carries the
// range the form builds, each end of which designs.
TEST(SynthesisTest, ALoadOutsideThoseAcceptedCarriesTheRange) {
  struct Case {
    const char* what;
    std::function<PrototypeSynthesis(double)> synthesize;
    double refusedLoad;
  } cases[] = {
      {"bessel n=20 series first",
       [](double r) { return besselLadder(20, r, true); }, 2e7},
      {"gaussian n=20 series first",
       [](double r) { return gaussianLadder(20, r, true); }, 2e7},
      {"legendre n=5 shunt first",
       [](double r) { return legendreLadder(5, r, false); }, 2e4},
      {"elliptic n=5 shunt first",
       [](double r) { return ellipticLadder(5, 0.5, 1.3, r, false); }, 1e-5},
  };
  for (const Case& c : cases) {
    const PrototypeSynthesis p = c.synthesize(c.refusedLoad);
    ASSERT_FALSE(p.ok()) << c.what;
    EXPECT_NE(p.error.find("is outside 0.001 to 1000"), std::string::npos)
        << c.what << ": " << p.error;
    EXPECT_FALSE(p.precisionExhausted) << c.what;
    ASSERT_GT(p.maxLoad, p.minLoad) << c.what;
    for (double load : {p.minLoad, p.maxLoad}) {
      EXPECT_TRUE(c.synthesize(load).ok()) << c.what << " at " << load;
    }
  }
}

// A refused load comes with the range that can be built: a load just inside
// it builds, one just outside does not.
TEST(SynthesisTest, UnrealizableLoadsReportTheirRange) {
  struct Case {
    const char* what;
    std::function<PrototypeSynthesis(double)> synthesize;
    double refusedLoad;
    double minLoad, maxLoad;  // expected where known from the sign of F(0)
  } cases[] = {
      {"legendre n=4 shunt first above the source",
       [](double r) { return legendreLadder(4, r, false); }, 2, 0.001, 1},
      {"legendre n=4 series first below the source",
       [](double r) { return legendreLadder(4, r, true); }, 0.5, 1, 1000},
      {"elliptic n=6 shunt first above the source",
       [](double r) { return ellipticLadder(6, 0.5, 1.2, r, false); }, 2, 0.001,
       1},
      // Steep even orders: a load a hair below the source loses the digits
      // of the nearly double reflection zeros, equal terminations do not.
      {"elliptic n=14 3 dB edge 1.0132 shunt first above the source",
       [](double r) { return ellipticLadder(14, 3, 1.01319945, r, false); }, 2,
       0.001, 1},
      {"elliptic n=16 0.1 dB edge 1.0413 series first below the source",
       [](double r) { return ellipticLadder(16, 0.1, 1.04125442, r, true); },
       0.5, 1, 1000},
      // A steep seventh order with small ripple needs a load below the
      // source for positive elements.
      {"elliptic n=7 0.01 dB edge 1.048 equal terminations",
       [](double r) { return ellipticLadder(7, 0.01, 1.048, r, false); }, 1, 0,
       0},
  };
  for (const Case& c : cases) {
    const PrototypeSynthesis p = c.synthesize(c.refusedLoad);
    ASSERT_FALSE(p.ok()) << c.what;
    EXPECT_FALSE(p.precisionExhausted) << c.what;
    EXPECT_NE(p.error.find("not realizable"), std::string::npos)
        << c.what << ": " << p.error;
    ASSERT_GT(p.maxLoad, p.minLoad) << c.what;
    EXPECT_TRUE(c.refusedLoad < p.minLoad || c.refusedLoad > p.maxLoad)
        << c.what;
    if (c.maxLoad > 0) {
      EXPECT_NEAR(p.minLoad, c.minLoad, 1e-6 * c.minLoad) << c.what;
      EXPECT_NEAR(p.maxLoad, c.maxLoad, 1e-6 * c.maxLoad) << c.what;
    }
    // Found by trying: the ends themselves design.
    for (double inside :
         {p.minLoad, p.maxLoad, p.minLoad * 1.001, p.maxLoad / 1.001}) {
      EXPECT_TRUE(c.synthesize(inside).ok()) << c.what << " at " << inside;
    }
    if (p.maxLoad < 1000) {
      EXPECT_FALSE(c.synthesize(p.maxLoad * 1.01).ok()) << c.what;
    }
    if (p.minLoad > 0.001) {
      EXPECT_FALSE(c.synthesize(p.minLoad / 1.01).ok()) << c.what;
    }
  }
}

}  // namespace
}  // namespace korvel
