// The ladder's response in factors: its natural frequencies, branch
// resonances and zeros of S11 reproduce its loss at every frequency, up to
// one constant; the eigenvalues are those of matrices whose eigenvalues are
// known.
#include "core/mask/ladder_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "core/ladder/component_loss.h"
#include "core/ladder/fast_ladder.h"
#include "core/ladder/prototype_ladders.h"
#include "core/ladder/standard_values.h"
#include "core/mask/tolerance_yield.h"
#include "core/synthesis/synthesis.h"
#include "textbook_filters.h"

namespace korvel {
namespace {

using testing::Shape;

// Sums the logarithms of the squared distances from hertz to each root, with centreHz along the
// frequency axis and widthHz across it. A factor 3 Hz off centre and 4 Hz wide adds ln 25. A
// factor of zero width gives minus infinity exactly at its centre.
double sumOf(std::span<const ResponseFactor> factors, double hertz) {
  double sum = 0;
  for (const ResponseFactor& f : factors) {
    const double u = hertz - f.centreHz;
    sum += std::log(u * u + f.widthHz * f.widthHz);
  }
  return sum;
}

// Designs the prototype for the wanted stop band attenuation, then transforms it to a 50 ohm
// ladder. Lowpass and highpass use lowerHz alone as their edge. A failed synthesis is recorded as
// a test failure, but the function still goes on to return a ladder.
Ladder elliptic(int n, double rippleDb, double stopDb, Transformation kind,
                double lowerHz, double upperHz, bool seriesFirst) {
  const EllipticStopband stop =
      ellipticStopbandForAttenuation(n, rippleDb, stopDb);
  const PrototypeSynthesis synthesis =
      ellipticLadder(n, rippleDb, stop.stopEdge, 1.0, seriesFirst);
  EXPECT_TRUE(synthesis.ok()) << synthesis.error;
  FrequencyBand band;
  switch (kind) {
    case Transformation::kLowpass:
      band = lowpassTransformation(lowerHz);
      break;
    case Transformation::kHighpass:
      band = highpassTransformation(lowerHz);
      break;
    case Transformation::kBandpass:
      band = bandpassTransformation(lowerHz, upperHz);
      break;
    case Transformation::kBandstop:
      band = bandstopTransformation(lowerHz, upperHz);
      break;
  }
  return prototypeBandLadder(synthesis.ladder, band, 50);
}

// A ladder together with the span in which its factors are checked. The geometric mean of the two
// ends also serves as the reference frequency given to compute.
struct FactorCase {
  const char* label;
  Ladder ladder;
  double lowHz;  // the frequencies compared
  double highHz;
};

std::vector<FactorCase> factorCases() {
  const Ladder cheb5 = testing::textbookLadder(testing::chebyshevValues(5, 0.1),
                                               Shape::kLowpass, 50, 100e6);
  const Ladder bandpass = testing::textbookLadder(
      testing::chebyshevValues(7, 0.5), Shape::kBandpass, 50, 10.7e6, 0.2e6);
  const Ladder highpass = testing::textbookLadder(testing::butterworthValues(4),
                                                  Shape::kHighpass, 75, 30e6);
  const Ladder bandstop =
      elliptic(4, 0.1, 40, Transformation::kBandstop, 1e6, 1.1e6, false);
  const Ladder ellipticBandpass =
      elliptic(5, 0.2, 50, Transformation::kBandpass, 10e6, 12e6, true);
  // Both lossy cases share this Q, stated at the middle of the bandstop's 1 to 1.1 MHz.
  ComponentQ q;
  q.inductorQ = 80;
  q.capacitorQ = 400;
  q.hertz = 1.05e6;
  return {
      {"5-pole Chebyshev lowpass", cheb5, 1e6, 1e9},
      {"7-pole 2 % Chebyshev bandpass", bandpass, 9e6, 12e6},
      {"4-pole Butterworth highpass, 75 ohms", highpass, 1e6, 1e9},
      {"elliptic N=4 bandstop", bandstop, 0.9e6, 1.2e6},
      {"elliptic N=5 bandpass, series first", ellipticBandpass, 8e6, 15e6},
      {"elliptic N=4 bandstop in E24 values",
       standardValueLadder(bandstop, ESeries::kE24).ladder, 0.9e6, 1.2e6},
      {"lossy elliptic N=4 bandstop", lossyLadder(bandstop, q), 0.9e6, 1.2e6},
      {"lossy 7-pole bandpass", lossyLadder(bandpass, q), 9e6, 12e6},
  };
}

// ln L = Σ modes - Σ zeros + constant and ln(R/L) = Σ reflection zeros -
// Σ modes + constant at every frequency: a root missing, or one in the
// wrong place, bends the difference.
TEST(LadderFactorsTest, TheFactorsReproduceTheLossUpToAConstant) {
  for (const FactorCase& c : factorCases()) {
    SCOPED_TRACE(c.label);
    FastLadder fast(c.ladder);
    LadderFactors factors;
    ASSERT_TRUE(factors.compute(fast, std::sqrt(c.lowHz * c.highHz), true));
    // The smallest and largest value seen so far; starting from the opposite infinities lets the
    // first finite sample set both.
    double lossSpread[2] = {INFINITY, -INFINITY};
    double ratioSpread[2] = {INFINITY, -INFINITY};
    const int points = 2001;
    for (int i = 0; i < points; ++i) {
      const double hertz =
          c.lowHz * std::pow(c.highHz / c.lowHz, i / (points - 1.0));
      const FastLadder::Ratios r = fast.at(hertz);
      // Taking the modes off and adding the zeros back should leave the same number at each
      // frequency. The constant itself is not checked, only how far it wanders.
      const double loss = std::log(r.loss) - sumOf(factors.modes(), hertz) +
                          sumOf(factors.zeros(), hertz);
      const double ratio = std::log(r.reflected / r.loss) -
                           sumOf(factors.reflectionZeros(), hertz) +
                           sumOf(factors.modes(), hertz);
      // A sample that falls on a root can turn the logarithms infinite or undefined, and one such
      // value would spoil the spread.
      if (std::isfinite(loss)) {
        lossSpread[0] = std::min(lossSpread[0], loss);
        lossSpread[1] = std::max(lossSpread[1], loss);
      }
      // Next to a zero of S11 the chain's |N|² is its rounding, not N.
      if (std::isfinite(ratio) && r.reflected > 1e-9 * r.loss) {
        ratioSpread[0] = std::min(ratioSpread[0], ratio);
        ratioSpread[1] = std::max(ratioSpread[1], ratio);
      }
    }
    // The spread is in natural logarithms of power, so 1e-6 is about 4.3e-6 dB.
    EXPECT_LT(lossSpread[1] - lossSpread[0], 1e-6);
    EXPECT_LT(ratioSpread[1] - ratioSpread[0], 1e-6);
  }
}

// The roots followed from the designed values by Newton's method are the
// ones the eigenvalues give for the new values themselves.
TEST(LadderFactorsTest, FollowingNewValuesFindsTheirOwnRoots) {
  ToleranceSpec spec;
  spec.inductorPercent = 2;
  spec.capacitorPercent = 2;
  spec.distribution = ToleranceDistribution::kNormal;
  for (const FactorCase& c : factorCases()) {
    SCOPED_TRACE(c.label);
    const FastLadder designed(c.ladder);
    LadderFactors nominal;
    const double reference = std::sqrt(c.lowHz * c.highHz);
    ASSERT_TRUE(nominal.compute(designed, reference, true));
    int followed = 0;
    for (long long trial = 0; trial < 20; ++trial) {
      const Ladder drawn = trialLadder(c.ladder, spec, trial);
      // Each trial changes a copy, so the designed ladder and the nominal roots taken from it stay
      // the common starting point.
      FastLadder fast = designed;
      std::vector<double> values;
      // The values are passed by position alone, in the order ladderParts lists the parts.
      for (const Part& part : ladderParts(drawn)) values.push_back(part.value);
      fast.setValues(values);
      LadderFactors fresh;
      ASSERT_TRUE(fresh.compute(fast, reference, true));
      LadderFactors tracked;
      // Following may give up on a draw. That trial is then passed over rather than failed, and
      // only the followed ones are counted.
      if (!tracked.follow(fast, nominal)) continue;
      ++followed;
      // The two routes need not list their roots in the same order, so both lists are sorted
      // before being compared index by index; the width settles equal centres.
      const auto sorted = [](std::span<const ResponseFactor> factors) {
        std::vector<ResponseFactor> v(factors.begin(), factors.end());
        std::sort(v.begin(), v.end(), [](const auto& x, const auto& y) {
          return x.centreHz != y.centreHz ? x.centreHz < y.centreHz
                                          : x.widthHz < y.widthHz;
        });
        return v;
      };
      for (const auto& [a, b] :
           {std::pair{sorted(fresh.modes()), sorted(tracked.modes())},
            std::pair{sorted(fresh.zeros()), sorted(tracked.zeros())},
            std::pair{sorted(fresh.reflectionZeros()),
                      sorted(tracked.reflectionZeros())}}) {
        ASSERT_EQ(a.size(), b.size()) << "trial " << trial;
        // The two allowances add up: a root near 10 MHz with a reference of 10.4 MHz may differ by
        // about 0.1 + 0.01 Hz.
        for (std::size_t i = 0; i < a.size(); ++i) {
          // To 1E-8 of the root, or 1E-9 of the reference frequency for
          // a root at 0 Hz.
          const double within =
              1e-8 * std::hypot(a[i].centreHz, a[i].widthHz) + 1e-9 * reference;
          EXPECT_NEAR(a[i].centreHz, b[i].centreHz, within)
              << "trial " << trial;
          EXPECT_NEAR(a[i].widthHz, b[i].widthHz, within) << "trial " << trial;
        }
      }
    }
    // A lossless ladder of one-step branches always follows.
    if (c.label == std::string("5-pole Chebyshev lowpass")) {
      // Must equal the number of trials in the loop above. The label is compared as text, so
      // renaming the case would silently drop this check.
      EXPECT_EQ(followed, 20);
    }
  }
}

// Matrices S·B·S⁻¹ of known blocks B: the eigenvalues come back.
TEST(RealEigenvaluesTest, KnownSpectraComeBack) {
  struct Case {
    const char* label;
    // A complex pair must stand as two neighbours with the positive imaginary part first, because
    // the block filling below reads only the first of them.
    std::vector<std::complex<double>> expected;
  };
  const Case cases[] = {
      {"real and distinct", {{3, 0}, {-1, 0}, {0.5, 0}, {7, 0}}},
      {"a complex pair and a real one", {{-0.2, 1.3}, {-0.2, -1.3}, {2, 0}}},
      {"close pairs, as a narrow bandpass has",
       {{-0.01, 1.0},
        {-0.01, -1.0},
        {-0.011, 1.002},
        {-0.011, -1.002},
        {-0.009, 0.998},
        {-0.009, -0.998}}},
      {"a zero", {{0, 0}, {1, 1}, {1, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const int n = static_cast<int>(c.expected.size());
    std::vector<double> b(static_cast<std::size_t>(n * n), 0.0);
    // Matrices are stored flat, row by row: with n = 4, row 1 column 2 is element 6.
    const auto at = [n](int i, int j) {
      return static_cast<std::size_t>(i * n + j);
    };
    for (int i = 0; i < n; ++i) {
      const std::complex<double> l = c.expected[static_cast<std::size_t>(i)];
      if (l.imag() > 0) {
        // [re im; -im re] has the pair re ± j im.
        b[at(i, i)] = l.real();
        b[at(i, i + 1)] = l.imag();
        b[at(i + 1, i)] = -l.imag();
        b[at(i + 1, i + 1)] = l.real();
        // The 2 by 2 block has used up two rows, so the conjugate that comes next in the list is
        // skipped.
        ++i;
      } else {
        b[at(i, i)] = l.real();
      }
    }
    // S = I + U (unit upper triangular, entries 0.5): S·B·S⁻¹.
    std::vector<double> s(b.size(), 0.0);
    std::vector<double> inverse(b.size(), 0.0);
    for (int i = 0; i < n; ++i) {
      // The similarity by S keeps the eigenvalues but fills in entries above the blocks, so they
      // cannot simply be read off the diagonal.
      for (int j = i; j < n; ++j) s[at(i, j)] = i == j ? 1.0 : 0.5;
    }
    // Back substitution for the inverse of the unit upper triangular S.
    for (int j = 0; j < n; ++j) {
      // Rows go upwards because each needs the inverse's entries below it in the same column. For
      // n = 3 the last column comes out as 1, then -0.5, then 0.25 - 0.5 = -0.25.
      for (int i = j; i >= 0; --i) {
        double sum = i == j ? 1.0 : 0.0;
        for (int k = i + 1; k <= j; ++k) sum -= s[at(i, k)] * inverse[at(k, j)];
        inverse[at(i, j)] = sum;
      }
    }
    std::vector<double> a(b.size(), 0.0);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        double sum = 0;
        for (int k = 0; k < n; ++k) {
          for (int m = 0; m < n; ++m) {
            sum += s[at(i, k)] * b[at(k, m)] * inverse[at(m, j)];
          }
        }
        a[at(i, j)] = sum;
      }
    }
    std::vector<std::complex<double>> found;
    ASSERT_TRUE(realEigenvalues(a, n, found));
    ASSERT_EQ(found.size(), c.expected.size());
    // The order of the eigenvalues found does not matter. Within a case the expected values lie
    // much further apart than 1e-12, so with equal counts a nearest match for each one pairs the
    // two lists one to one.
    for (const std::complex<double> expected : c.expected) {
      double nearest = INFINITY;
      for (const std::complex<double> f : found) {
        nearest = std::min(nearest, std::abs(f - expected));
      }
      EXPECT_LT(nearest, 1e-12) << expected;
    }
  }
}

}  // namespace
}  // namespace korvel
