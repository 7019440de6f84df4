// The prototype element computations: the published value lists, the
// leading element and reversal rules, the realizable-load figures, and the
// response of every designed ladder evaluated as a circuit.
#include "core/prototype/prototypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/ladder_response.h"

namespace korvel {
namespace {

using testing::lowpassLadder;
using testing::transducerGainDb;

// g(1..n) to six decimals, comma separated, as the value lists are written.
std::string sixDecimals(const PrototypeValues& g, int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.6f",
                  g[static_cast<std::size_t>(i)]);
    if (i > 1) text += ", ";
    text += digits;
  }
  return text;
}

// The design as designPrototype ends up with it: source-to-load order.
PrototypeValues butterworthInOrder(float n, float r) {
  ButterworthPrototype p = butterworthPrototype(n, r);
  if (p.reverseOrder == 1) reverseValues(p.values, n);
  return p.values;
}

TEST(PoleCountTest, ParityAndPairCounts) {
  struct Case {
    float n;
    bool even;
    const char* parity;
    float designPairs;
    float transformPairs;
  } cases[] = {
      {2, true, "EVEN", 1, 1},   {3, false, "ODD", 1, 2},
      {4, true, "EVEN", 2, 2},   {5, false, "ODD", 2, 3},
      {19, false, "ODD", 9, 10}, {20, true, "EVEN", 10, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isEvenOrder(c.n), c.even) << c.n;
    EXPECT_STREQ(parityText(c.n), c.parity) << c.n;
    EXPECT_EQ(designPairCount(c.n), c.designPairs) << c.n;
    EXPECT_EQ(transformPairCount(c.n), c.transformPairs) << c.n;
  }
  EXPECT_TRUE(isWholeNumber(5));
  EXPECT_FALSE(isWholeNumber(5.5f));
  EXPECT_FALSE(isWholeNumber(2.0000002f));
  EXPECT_FALSE(isWholeNumber(INFINITY));
}

TEST(ButterworthTest, ValueListsLeadingElementAndReversal) {
  struct Case {
    float n, r;
    const char* values;  // source-to-load order, after any reversal
    float leading;
    float reverse;
  } cases[] = {
      // Equal terminations: symmetric, the user chooses the first element.
      {3, 1, "0.999999, 2.000000, 1.000004", kUserChoosesLeadingElement, 0},
      {5, 1, "0.618034, 1.618033, 2.000000, 1.618036, 0.618038",
       kUserChoosesLeadingElement, 0},
      // Load below the source: odd starts with a series inductor, even
      // with a shunt capacitor.
      {3, 0.5f, "0.590543, 1.557752, 1.630582", kSeriesInductorFirst, 1},
      {2, 0.5f, "0.896578, 1.673032", kShuntCapacitorFirst, 1},
      // Load above the source: the other way round.
      {4, 2, "0.434911, 1.226188, 1.765249, 1.593422", kSeriesInductorFirst, 1},
      {3, 2, "0.590543, 1.557752, 1.630582", kShuntCapacitorFirst, 1},
  };
  for (const auto& c : cases) {
    const ButterworthPrototype p = butterworthPrototype(c.n, c.r);
    const int n = static_cast<int>(c.n);
    EXPECT_EQ(sixDecimals(butterworthInOrder(c.n, c.r), n), c.values)
        << "N=" << c.n << " r=" << c.r;
    EXPECT_EQ(p.leadingElement, c.leading) << "N=" << c.n << " r=" << c.r;
    EXPECT_EQ(p.reverseOrder, c.reverse) << "N=" << c.n << " r=" << c.r;
  }
}

TEST(ReverseValuesTest, SwapsOnlyOneToN) {
  PrototypeValues odd{};
  odd[1] = 0.590543;
  odd[2] = 1.557752;
  odd[3] = 1.630582;
  odd[4] = 9;  // beyond N: stays
  reverseValues(odd, 3);
  EXPECT_EQ(sixDecimals(odd, 4), "1.630582, 1.557752, 0.590543, 9.000000");

  PrototypeValues even{};
  for (int i = 1; i <= 5; ++i) even[static_cast<std::size_t>(i)] = i;
  reverseValues(even, 4);
  EXPECT_EQ(sixDecimals(even, 5),
            "4.000000, 3.000000, 2.000000, 1.000000, 5.000000");
}

TEST(ChebyshevTest, ValueLists) {
  struct Case {
    float n, r, rippleDb;
    bool threeDb;
    const char* values;
  } cases[] = {
      {3, 1, 0.1f, false, "1.031559, 1.147398, 1.031562"},
      {3, 1, 0.1f, true, "1.432830, 1.593729, 1.432835"},
      {5, 1, 1, false, "2.134880, 1.091108, 3.000921, 1.091108, 2.134888"},
      {4, 0.5f, 0.1f, false, "2.354523, 0.797299, 2.660005, 0.362568"},
      {2, 2, 0.1f, false, "1.571525, 0.288014"},
  };
  for (const auto& c : cases) {
    const double eps = rippleFactor(c.rippleDb);
    ASSERT_TRUE(isChebyshevRealizable(c.n, c.r, eps));
    const double factor = c.threeDb ? threeDbFrequencyFactor(eps, c.n) : 1.0;
    EXPECT_EQ(sixDecimals(chebyshevValues(c.n, c.r, eps, factor),
                          static_cast<int>(c.n)),
              c.values)
        << "N=" << c.n << " r=" << c.r << " ripple=" << c.rippleDb
        << (c.threeDb ? " 3 dB" : " ripple band");
  }
}

TEST(ChebyshevTest, LeadingElementFollowsTheLoad) {
  EXPECT_EQ(leadingElementForLoad(0.5f), kShuntCapacitorFirst);
  EXPECT_EQ(leadingElementForLoad(2), kSeriesInductorFirst);
  EXPECT_EQ(leadingElementForLoad(1), kUserChoosesLeadingElement);
  EXPECT_EQ(leadingElementForLoad(std::nextafter(1.0f, 2.0f)),
            kSeriesInductorFirst);
}

TEST(ChebyshevTest, RealizabilityOfEvenOrders) {
  // Even orders need unequal terminations; odd ones are always realizable.
  for (float ripple : {0.0001f, 0.1f, 1.0f, 10.0f}) {
    const double eps = rippleFactor(ripple);
    for (float n = 2; n <= 20; n += 1) {
      EXPECT_EQ(isChebyshevRealizable(n, 1, eps), !isEvenOrder(n))
          << "N=" << n << " ripple=" << ripple;
      for (float r : {1e-12f, 0.5f, 1.0f, 2.0f, 1e12f}) {
        if (!isEvenOrder(n)) {
          EXPECT_TRUE(isChebyshevRealizable(n, r, eps)) << n << " " << r;
        }
      }
    }
  }
  // At 0.1 dB T crosses 1 at Y = 0.7378 and X = 1 / Y = 1.3554 (the
  // screen suggests 50 ohms times 0.99 Y and 1.01 X: 36.52163 and 68.44576).
  const double eps = rippleFactor(0.1f);
  EXPECT_TRUE(isChebyshevRealizable(4, 0.73f, eps));
  EXPECT_FALSE(isChebyshevRealizable(4, 0.74f, eps));
  EXPECT_FALSE(isChebyshevRealizable(4, 1.35f, eps));
  EXPECT_TRUE(isChebyshevRealizable(4, 1.36f, eps));
}

TEST(ChebyshevTest, RealizableLoadLimitsAsShown) {
  struct Case {
    float rippleDb;
    float rSource;
    float below, above;  // the single-precision figures shown
  } cases[] = {
      {1, 50, 18.61096f, 134.316f},
      {0.1f, 50, 36.52163f, 68.44576f},
  };
  for (const auto& c : cases) {
    const RealizableLoadLimits limits =
        realizableLoadLimits(rippleFactor(c.rippleDb), c.rSource);
    // Seven significant digits, the precision the screen shows.
    char below[32], above[32], wantBelow[32], wantAbove[32];
    std::snprintf(below, sizeof below, "%.7g", double{limits.below});
    std::snprintf(above, sizeof above, "%.7g", double{limits.above});
    std::snprintf(wantBelow, sizeof wantBelow, "%.7g", double{c.below});
    std::snprintf(wantAbove, sizeof wantAbove, "%.7g", double{c.above});
    EXPECT_STREQ(below, wantBelow) << c.rippleDb;
    EXPECT_STREQ(above, wantAbove) << c.rippleDb;
  }
}

TEST(ChebyshevTest, ThreeDbFrequencyNeedsRippleUpToThreeDb) {
  // 10 log10(2) = 3.0102999566 dB is the limit (epsilon = 1); the single
  // nearest to 3.0103 lies just below it.
  EXPECT_TRUE(hasThreeDbFrequency(rippleFactor(3.0103f)));
  EXPECT_FALSE(
      hasThreeDbFrequency(rippleFactor(std::nextafter(3.0103f, 10.0f))));
  EXPECT_FALSE(hasThreeDbFrequency(rippleFactor(10)));
  EXPECT_TRUE(hasThreeDbFrequency(rippleFactor(0.0001f)));
  EXPECT_EQ(threeDbFrequencyFactor(1.0, 5), 1.0);
  EXPECT_NEAR(threeDbFrequencyFactor(rippleFactor(3.0103f), 5), 1.0, 1e-7);
}

// The physics: each designed ladder, driven from 1 ohm and loaded by r, has
// the response of its kind. The designs use 1.570795 for pi/2, which moves
// the response by up to about 4E-4 dB; an element 0.1 % off moves it by
// about 1E-3 dB at N = 20 and by far more at lower orders.
constexpr double kToleranceDb = 6e-4;
const double kHalfPowerDb = 10.0 * std::log10(2.0);

std::vector<double> frequencyGrid() {
  std::vector<double> omegas;
  for (int i = 1; i <= 300; ++i) omegas.push_back(i / 100.0);
  omegas.push_back(1e-3);
  return omegas;
}

// Chebyshev polynomial T_n(w).
double chebyshevPolynomial(int n, double w) {
  return w <= 1 ? std::cos(n * std::acos(w)) : std::cosh(n * std::acosh(w));
}

const float kLoads[] = {
    1e-12f, 1e-3f, 0.1f, 0.5f, 1, std::nextafter(1.0f, 2.0f),
    2,      10,    1e3f, 1e12f};

TEST(ButterworthPhysicsTest, HalfPowerAtOneRadianAndMaximallyFlat) {
  for (int n = 2; n <= 20; ++n) {
    for (float r : kLoads) {
      const float nf = static_cast<float>(n);
      const ButterworthPrototype p = butterworthPrototype(nf, r);
      const PrototypeValues g = butterworthInOrder(nf, r);
      // With equal terminations either leading element gives the response.
      for (bool seriesFirst : {true, false}) {
        if (p.leadingElement != kUserChoosesLeadingElement &&
            seriesFirst != (p.leadingElement == kSeriesInductorFirst)) {
          continue;
        }
        const auto ladder = lowpassLadder(g, n, seriesFirst);
        const double rl = r;
        // The passband level is the mismatch loss of the terminations.
        const double levelDb =
            10.0 * std::log10(4.0 * rl / ((1 + rl) * (1 + rl)));
        const std::string label = "N=" + std::to_string(n) +
                                  " r=" + std::to_string(rl) +
                                  (seriesFirst ? " L first" : " C first");
        EXPECT_NEAR(transducerGainDb(ladder, 1, rl, 1.0) - levelDb,
                    -kHalfPowerDb, kToleranceDb)
            << label;
        // Maximally flat: |S21|^2 = level / (1 + w^2N) at every frequency.
        for (double w : frequencyGrid()) {
          const double ideal =
              levelDb - 10.0 * std::log10(1.0 + std::pow(w, 2 * n));
          ASSERT_NEAR(transducerGainDb(ladder, 1, rl, w), ideal, kToleranceDb)
              << label << " w=" << w;
        }
      }
    }
  }
}

TEST(ChebyshevPhysicsTest, EqualRippleUpToTheBandEdgeOrThreeDbPoint) {
  const float ripples[] = {0.0001f, 0.01f, 0.1f, 0.5f, 1, 3, 3.0103f, 10};
  int designs = 0;
  for (int n = 2; n <= 20; ++n) {
    const float nf = static_cast<float>(n);
    for (float r : kLoads) {
      for (float ripple : ripples) {
        const double eps = rippleFactor(ripple);
        if (!isChebyshevRealizable(nf, r, eps)) continue;
        for (bool threeDb : {false, true}) {
          if (threeDb && !hasThreeDbFrequency(eps)) continue;
          const double factor = threeDb ? threeDbFrequencyFactor(eps, nf) : 1;
          const PrototypeValues g = chebyshevValues(nf, r, eps, factor);
          const float leading = leadingElementForLoad(r);
          const auto ladder =
              lowpassLadder(g, n, leading == kSeriesInductorFirst);
          const double rl = r;
          ++designs;
          const std::string label = "N=" + std::to_string(n) +
                                    " r=" + std::to_string(rl) +
                                    " ripple=" + std::to_string(ripple) +
                                    (threeDb ? " 3 dB" : " ripple band");
          // The peak transmission T; 1 for odd N with equal terminations.
          const double peakDb =
              10.0 * std::log10(realizabilityMeasure(nf, r, eps));
          const double atOneDb = transducerGainDb(ladder, 1, rl, 1.0) - peakDb;
          if (threeDb) {
            EXPECT_NEAR(atOneDb, -kHalfPowerDb, kToleranceDb) << label;
          } else {
            EXPECT_NEAR(atOneDb, -double{ripple}, kToleranceDb) << label;
          }
          // Within the ripple over the ripple band, and the equal-ripple
          // shape everywhere.
          const double bandEdge = 1.0 / factor;
          for (double w : frequencyGrid()) {
            const double loss = transducerGainDb(ladder, 1, rl, w) - peakDb;
            if (w <= bandEdge) {
              ASSERT_LE(loss, kToleranceDb) << label << " w=" << w;
              ASSERT_GE(loss, -double{ripple} - kToleranceDb)
                  << label << " w=" << w;
            }
            const double tn = chebyshevPolynomial(n, w * factor);
            ASSERT_NEAR(loss, -10.0 * std::log10(1.0 + eps * eps * tn * tn),
                        kToleranceDb)
                << label << " w=" << w;
          }
        }
      }
    }
  }
  EXPECT_GT(designs, 1000);
}

TEST(ExtremeTerminationsTest, EveryValueIsFiniteAndPositive) {
  // r from 0.001 / 1E9 to 1E9 / 0.001, and next to 1, for every N.
  const float loads[] = {1e-12f, 1e12f, std::nextafter(1.0f, 0.0f),
                         std::nextafter(1.0f, 2.0f), 1};
  for (float n = 2; n <= 20; n += 1) {
    for (float r : loads) {
      const PrototypeValues b = butterworthPrototype(n, r).values;
      for (float ripple : {0.0001f, 3.0103f, 10.0f}) {
        const double eps = rippleFactor(ripple);
        if (!isChebyshevRealizable(n, r, eps)) continue;
        const double factor =
            hasThreeDbFrequency(eps) ? threeDbFrequencyFactor(eps, n) : 1;
        const PrototypeValues c = chebyshevValues(n, r, eps, factor);
        for (float i = 1; i <= n; i += 1) {
          const auto k = static_cast<std::size_t>(i);
          EXPECT_TRUE(std::isfinite(c[k]) && c[k] > 0)
              << "Chebyshev N=" << n << " r=" << r << " g" << k;
        }
      }
      for (float i = 1; i <= n; i += 1) {
        const auto k = static_cast<std::size_t>(i);
        EXPECT_TRUE(std::isfinite(b[k]) && b[k] > 0)
            << "Butterworth N=" << n << " r=" << r << " g" << k;
      }
    }
  }
}

}  // namespace
}  // namespace korvel
