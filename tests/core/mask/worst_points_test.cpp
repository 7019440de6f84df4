// A band's worst point pinned to 1E-6 dB, where every ripple peak is not
// the same: a Chebyshev lowpass built of E24 values (its ripple peaks
// unequal) judged over sub-bands that hold peaks strictly inside them, and
// over bands whose edge lies just short of a peak, between the edge and
// the grid's next point. Each worst point is what the tests' own dense
// sweep (a million points and a golden-section refinement, dense_sweep.h)
// finds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/ladder/standard_values.h"
#include "core/mask/mask.h"
#include "dense_sweep.h"
#include "textbook_filters.h"

namespace korvel {
namespace {

using testing::Shape;

constexpr double kFc = 100e6;
constexpr double kToleranceDb = 1e-6;

// The 7-pole 1 dB Chebyshev lowpass of ripple band edge fc, its parts
// moved to E24 values: seven ripple peaks of seven heights.
Ladder builtChebyshev() {
  const Ladder designed = testing::textbookLadder(
      testing::chebyshevValues(7, 1.0), Shape::kLowpass, 50, kFc);
  return standardValueLadder(designed, ESeries::kE24).ladder;
}

// The local maxima of the pass band's loss, on a dense linear scan from
// `from` to `to`.
std::vector<double> lossPeaks(const testing::Chain& chain, double from,
                              double to) {
  constexpr int kPoints = 200000;
  std::vector<double> db(kPoints + 1);
  for (int i = 0; i <= kPoints; ++i) {
    db[static_cast<std::size_t>(i)] = testing::bandDbAt(
        chain, BandKind::kPass, from + (to - from) * i / kPoints);
  }
  std::vector<double> peaks;
  for (int i = 1; i < kPoints; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (db[k] > db[k - 1] && db[k] >= db[k + 1]) {
      peaks.push_back(from + (to - from) * i / kPoints);
    }
  }
  return peaks;
}

void expectSweepsWorst(const Ladder& ladder, const MaskBand& band) {
  const testing::Chain chain = testing::chainOf(ladder);
  const testing::Worst sweep = testing::sweepWorst(chain, band, 1000000);
  const MaskResult result = evaluateMask(ladder, {band});
  ASSERT_EQ(result.bands.size(), 1u);
  EXPECT_NEAR(result.bands[0].worstDb, sweep.db, kToleranceDb)
      << "search at " << result.bands[0].worstHz << " Hz, sweep at "
      << sweep.hertz << " Hz";
  // The search never reports a point worse than the ladder is there.
  EXPECT_NEAR(
      testing::bandDbAt(chain, BandKind::kPass, result.bands[0].worstHz),
      result.bands[0].worstDb, kToleranceDb);
}

TEST(WorstPointsTest, UnequalRipplePeaksStrictlyInsideSubBands) {
  const Ladder ladder = builtChebyshev();
  const testing::Chain chain = testing::chainOf(ladder);
  const std::vector<double> peaks = lossPeaks(chain, 0.02 * kFc, kFc);
  ASSERT_GE(peaks.size(), 3u);
  // The peaks differ: the built filter's ripple is uneven.
  double lowest = 1e9;
  double highest = -1e9;
  for (const double p : peaks) {
    const double db = testing::bandDbAt(chain, BandKind::kPass, p);
    lowest = std::min(lowest, db);
    highest = std::max(highest, db);
  }
  EXPECT_GT(highest - lowest, 0.01);
  // Every band between two neighbouring peaks' midpoints holds exactly
  // one peak strictly inside; every band from one midpoint past the next
  // peak holds two of unequal height.
  for (std::size_t k = 1; k + 1 < peaks.size(); ++k) {
    const double left = (peaks[k - 1] + peaks[k]) / 2;
    const double right = (peaks[k] + peaks[k + 1]) / 2;
    SCOPED_TRACE("peak at " + std::to_string(peaks[k]) + " Hz");
    expectSweepsWorst(ladder, {BandKind::kPass, left, right, 3});
    if (k + 2 < peaks.size()) {
      expectSweepsWorst(ladder, {BandKind::kPass, left,
                                 (peaks[k + 1] + peaks[k + 2]) / 2, 3});
    }
  }
}

TEST(WorstPointsTest, APeakBetweenTheBandsEdgeAndTheNextGridPoint) {
  // The grid of a band spreads at least 256 points over it: a peak 3E-4 to
  // 3E-3 of the band's width inside its lower edge (or its upper) lies
  // before the grid's first point inside, where only the search's own
  // look between the edge and that point finds it.
  const Ladder ladder = builtChebyshev();
  const testing::Chain chain = testing::chainOf(ladder);
  const std::vector<double> peaks = lossPeaks(chain, 0.02 * kFc, kFc);
  ASSERT_GE(peaks.size(), 3u);
  for (std::size_t k = 1; k + 1 < peaks.size(); ++k) {
    SCOPED_TRACE("peak at " + std::to_string(peaks[k]) + " Hz");
    // Each band reaches from just beyond the peak towards the valley on
    // that side, not past it: its worst point is the peak at its edge.
    const double above = 0.45 * (peaks[k + 1] - peaks[k]);
    const double below = 0.45 * (peaks[k] - peaks[k - 1]);
    for (const double offset : {3e-4, 1e-3, 3e-3}) {
      const double lower = peaks[k] - offset * above;
      expectSweepsWorst(ladder, {BandKind::kPass, lower, lower + above, 3});
      const double upper = peaks[k] + offset * below;
      expectSweepsWorst(ladder, {BandKind::kPass, upper - below, upper, 3});
    }
  }
}

}  // namespace
}  // namespace korvel
