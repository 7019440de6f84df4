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
#include "core/synthesis/synthesis.h"
#include "textbook_filters.h"

namespace korvel {
namespace {

using testing::Shape;

double sumOf(std::span<const ResponseFactor> factors, double hertz) {
  double sum = 0;
  for (const ResponseFactor& f : factors) {
    const double u = hertz - f.centreHz;
    sum += std::log(u * u + f.widthHz * f.widthHz);
  }
  return sum;
}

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
    double lossSpread[2] = {INFINITY, -INFINITY};
    double ratioSpread[2] = {INFINITY, -INFINITY};
    const int points = 2001;
    for (int i = 0; i < points; ++i) {
      const double hertz =
          c.lowHz * std::pow(c.highHz / c.lowHz, i / (points - 1.0));
      const FastLadder::Ratios r = fast.at(hertz);
      const double loss = std::log(r.loss) - sumOf(factors.modes(), hertz) +
                          sumOf(factors.zeros(), hertz);
      const double ratio = std::log(r.reflected / r.loss) -
                           sumOf(factors.reflectionZeros(), hertz) +
                           sumOf(factors.modes(), hertz);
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
    EXPECT_LT(lossSpread[1] - lossSpread[0], 1e-6);
    EXPECT_LT(ratioSpread[1] - ratioSpread[0], 1e-6);
  }
}

}  // namespace
}  // namespace korvel
