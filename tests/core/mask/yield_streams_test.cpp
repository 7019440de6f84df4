// The yield's trials pinned exactly, not by their statistics: a trial's
// parts are the draws of the documented stream (SplitMix64 seeded by the
// seed and the trial's index, written out here again), the percentiles are
// the nearest-rank order statistics of the trials' margins (each margin
// known in closed form for a ladder of one inductor), and of equally bad
// trials the first is the worst, however the trials are cut into chunks
// and shared among workers.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/ladder/ladder_response.h"
#include "core/mask/tolerance_yield.h"

namespace korvel {
namespace {

// SplitMix64 (Steele, Lea and Flood, 2014) as the yield documents its
// trial streams: the state starts at mix(mix(seed) ^ trial) and each
// number is mix(state += golden gamma); a uniform is the top 53 bits.
std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

class Stream {
 public:
  Stream(std::uint64_t seed, std::uint64_t trial)
      : state_(mix(mix(seed) ^ trial)) {}
  double uniform() {
    state_ += 0x9e3779b97f4a7c15ULL;
    return static_cast<double>(mix(state_) >> 11) * 0x1.0p-53;
  }

 private:
  std::uint64_t state_;
};

// A uniform draw of tolerance t: the value times 1 + t (2u - 1).
double uniformDraw(double value, double t, Stream& stream) {
  return value * (1 + t * (2 * stream.uniform() - 1));
}

// One series inductor between two 50 ohm terminations loses
// 10 log10(1 + (2 pi f L / 100)^2), most at the band's top: its margin
// against a pass band up to kTopHz is the level less that loss there.
constexpr double kInductance = 100e-9;
constexpr double kTopHz = 100e6;
constexpr double kLevelDb = 3;

double marginOf(double inductance) {
  const double x = 2 * std::numbers::pi * kTopHz * inductance / 100;
  return kLevelDb - 10 * std::log10(1 + x * x);
}

Ladder singleInductor() {
  Ladder ladder;
  ladder.rSource = 50;
  ladder.rLoad = 50;
  ladder.branches.push_back(
      networkBranch(true, partNetwork(PartKind::kInductor, kInductance, "L1")));
  return ladder;
}

std::vector<MaskBand> passBand() {
  return {{BandKind::kPass, 1e6, kTopHz, kLevelDb}};
}

TEST(YieldStreamsTest, TheWorstTrialsPartsAreItsDrawsOfTheDocumentedStream) {
  // A 3-pole lowpass: C1, L2, C3, each drawn in ladder order.
  Ladder ladder;
  ladder.rSource = 50;
  ladder.rLoad = 50;
  ladder.branches.push_back(
      networkBranch(false, partNetwork(PartKind::kCapacitor, 3.1831e-9, "C1")));
  ladder.branches.push_back(
      networkBranch(true, partNetwork(PartKind::kInductor, 15.9155e-6, "L2")));
  ladder.branches.push_back(
      networkBranch(false, partNetwork(PartKind::kCapacitor, 3.1831e-9, "C3")));
  const std::vector<MaskBand> mask = {{BandKind::kPass, 1e3, 1e6, 3.5},
                                      {BandKind::kStop, 2e6, 10e6, 15}};
  for (const std::uint64_t seed : {1ULL, 7ULL, 123456789ULL}) {
    for (const int jobs : {1, 3}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", jobs " << jobs);
      ToleranceSpec spec;
      spec.inductorPercent = 10;
      spec.capacitorPercent = 4;
      spec.distribution = ToleranceDistribution::kUniform;
      spec.trials = 700;
      spec.seed = seed;
      spec.jobs = jobs;
      std::atomic<bool> stop{false};
      const YieldResult result = toleranceYield(ladder, mask, spec, stop);
      ASSERT_TRUE(result.worst);
      const WorstTrial& worst = *result.worst;
      ASSERT_EQ(worst.parts.size(), 3u);
      Stream stream(seed, static_cast<std::uint64_t>(worst.index));
      const double tolerances[] = {0.04, 0.10, 0.04};
      const double values[] = {3.1831e-9, 15.9155e-6, 3.1831e-9};
      for (std::size_t k = 0; k < 3; ++k) {
        const double drawn = uniformDraw(values[k], tolerances[k], stream);
        EXPECT_DOUBLE_EQ(worst.parts[k].designed, values[k]);
        EXPECT_NEAR(worst.parts[k].drawn, drawn, 1e-14 * values[k])
            << worst.parts[k].name << " of trial " << worst.index;
      }
      // Any other trial too, made again alone.
      for (const long long trial : {0LL, 1LL, 255LL, 256LL, 699LL}) {
        const Ladder built = trialLadder(ladder, spec, trial);
        Stream again(seed, static_cast<std::uint64_t>(trial));
        EXPECT_NEAR(built.branches[0].capacitance,
                    uniformDraw(values[0], 0.04, again), 1e-23);
        EXPECT_NEAR(built.branches[1].inductance,
                    uniformDraw(values[1], 0.10, again), 1e-20);
        EXPECT_NEAR(built.branches[2].capacitance,
                    uniformDraw(values[2], 0.04, again), 1e-23);
      }
    }
  }
}

TEST(YieldStreamsTest, PercentilesAreTheNearestRankOrderStatistics) {
  // Trial counts whose ranks ceil(p n) fall between whole numbers (151:
  // 1.51, 7.55 and 75.5) and on them (300), over several chunks.
  for (const long long trials : {151LL, 300LL, 1001LL}) {
    for (const int jobs : {1, 4}) {
      SCOPED_TRACE(testing::Message() << trials << " trials, jobs " << jobs);
      ToleranceSpec spec;
      spec.inductorPercent = 20;
      spec.capacitorPercent = 0;
      spec.distribution = ToleranceDistribution::kUniform;
      spec.trials = trials;
      spec.seed = 99;
      spec.jobs = jobs;
      std::atomic<bool> stop{false};
      const YieldResult result =
          toleranceYield(singleInductor(), passBand(), spec, stop);
      ASSERT_EQ(result.bands.size(), 1u);
      std::vector<double> margins;
      long long passing = 0;
      for (long long i = 0; i < trials; ++i) {
        Stream stream(99, static_cast<std::uint64_t>(i));
        margins.push_back(marginOf(uniformDraw(kInductance, 0.20, stream)));
        if (margins.back() >= 0) ++passing;
      }
      EXPECT_EQ(result.passCount, passing);
      std::vector<double> sorted = margins;
      std::sort(sorted.begin(), sorted.end());
      const auto rank = [&](double p) {
        const auto r = static_cast<std::size_t>(
            std::ceil(p * static_cast<double>(trials) - 1e-12));
        return sorted[std::max<std::size_t>(r, 1) - 1];
      };
      // The trials keep their margins as singles.
      const MarginSpread& spread = result.bands[0];
      EXPECT_NEAR(spread.minimum, sorted.front(), 1e-6);
      EXPECT_NEAR(spread.percentile1, rank(0.01), 1e-6);
      EXPECT_NEAR(spread.percentile5, rank(0.05), 1e-6);
      EXPECT_NEAR(spread.median, rank(0.5), 1e-6);
      // The worst trial is the first of the smallest margin.
      const auto first =
          std::min_element(margins.begin(), margins.end()) - margins.begin();
      ASSERT_TRUE(result.worst);
      EXPECT_EQ(result.worst->index, first);
    }
  }
}

TEST(YieldStreamsTest, TheFirstOfEquallyBadTrialsIsTheWorst) {
  // No tolerance: every trial is the nominal filter, all equally bad; the
  // first is the worst, over four chunks of trials on any number of
  // workers.
  for (const int jobs : {1, 2, 3, 8}) {
    SCOPED_TRACE(testing::Message() << "jobs " << jobs);
    ToleranceSpec spec;
    spec.inductorPercent = 0;
    spec.capacitorPercent = 0;
    spec.trials = 1000;
    spec.jobs = jobs;
    std::atomic<bool> stop{false};
    const YieldResult result =
        toleranceYield(singleInductor(), passBand(), spec, stop);
    ASSERT_TRUE(result.worst);
    EXPECT_EQ(result.worst->index, 0);
  }
  // Capacitors drawn in a ladder of an inductor alone: the draws change
  // nothing, and again the first trial is the worst.
  ToleranceSpec spec;
  spec.inductorPercent = 0;
  spec.capacitorPercent = 10;
  spec.trials = 600;
  spec.jobs = 3;
  std::atomic<bool> stop{false};
  const YieldResult result =
      toleranceYield(singleInductor(), passBand(), spec, stop);
  ASSERT_TRUE(result.worst);
  EXPECT_EQ(result.worst->index, 0);
}

}  // namespace
}  // namespace korvel
