// The bounded tolerance trials against the full search on every trial:
// three designs (a 9-pole Chebyshev bandpass against two stop bands and a
// pass band, a 5-pole Chebyshev lowpass with a return-loss band, and an
// elliptic bandstop built of E24 values, whose rounded parts detune its
// notches) and a mask no filter meets (a pass band over an elliptic
// lowpass's transmission zeros) each run both ways on the same draws. Every
// trial's verdict, the yield, each band's printed spread and the worst trial
// must be the same, figure for figure.
//
// KORVEL_BOUNDED_TRIALS sets the trials a design (1 000 000 by default,
// 20 000 in a build with AddressSanitizer, which runs the suite about ten
// times slower).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ladder/prototype_ladders.h"
#include "core/ladder/standard_values.h"
#include "core/mask/tolerance_yield.h"
#include "core/synthesis/synthesis.h"
#include "textbook_filters.h"

#if defined(__SANITIZE_ADDRESS__)
#define KORVEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVEL_SANITIZED 1
#endif
#endif

namespace korvel {
namespace {

using testing::Shape;

long long trialsPerDesign() {
  if (const char* text = std::getenv("KORVEL_BOUNDED_TRIALS")) {
    return std::max(1LL, std::atoll(text));
  }
#ifdef KORVEL_SANITIZED
  return 20'000;
#else
  return 1'000'000;
#endif
}

struct Design {
  std::string name;
  Ladder ladder;
  std::vector<MaskBand> mask;
  double percent = 1;
  ToleranceDistribution distribution = ToleranceDistribution::kUniform;
};

std::vector<Design> designs() {
  std::vector<Design> out;
  out.push_back({"9-pole bandpass",
                 testing::textbookLadder(testing::chebyshevValues(9, 0.1),
                                         Shape::kBandpass, 50, 100e6, 10e6),
                 {{BandKind::kStop, 50e6, 91e6, 60},
                  {BandKind::kPass, 96e6, 104e6, 1.0},
                  {BandKind::kStop, 110e6, 200e6, 60}},
                 1.5,
                 ToleranceDistribution::kUniform});
  out.push_back({"5-pole lowpass with return loss",
                 testing::textbookLadder(testing::chebyshevValues(5, 0.5),
                                         Shape::kLowpass, 50, 10e6),
                 {{BandKind::kPass, 1e6, 10e6, 0.6},
                  {BandKind::kReturnLoss, 1e6, 9e6, 9},
                  {BandKind::kStop, 20e6, 60e6, 40}},
                 2,
                 ToleranceDistribution::kNormal});
  const EllipticStopband stop = ellipticStopbandForAttenuation(4, 0.2, 40);
  const PrototypeSynthesis synthesis =
      ellipticLadder(4, 0.2, stop.stopEdge, 1.0, false);
  EXPECT_TRUE(synthesis.ok()) << synthesis.error;
  const Ladder designed = prototypeBandLadder(
      synthesis.ladder, bandstopTransformation(10e6, 12e6), 50);
  out.push_back(
      {"elliptic bandstop of E24 values",
       standardValueLadder(designed, ESeries::kE24).ladder,
       {{BandKind::kStop, 10.8e6, 11.2e6, 40}, {BandKind::kPass, 1e6, 9e6, 1}},
       1,
       ToleranceDistribution::kNormal});
  // A pass band laid across an elliptic lowpass's stop band, over its
  // transmission zeros: a bound that took the convex rise towards a zero
  // for harmless would pass what the loss there fails.
  const EllipticStopband lowStop = ellipticStopbandForAttenuation(5, 0.1, 50);
  const PrototypeSynthesis lowpass =
      ellipticLadder(5, 0.1, lowStop.stopEdge, 1.0, false);
  EXPECT_TRUE(lowpass.ok()) << lowpass.error;
  out.push_back(
      {"pass band across an elliptic lowpass's zeros",
       prototypeBandLadder(lowpass.ladder, lowpassTransformation(10e6), 50),
       {{BandKind::kPass, 1e6, 9e6, 0.5},
        {BandKind::kPass, 10e6 * lowStop.stopEdge, 80e6, 90}},
       1,
       ToleranceDistribution::kUniform});
  return out;
}

TEST(BoundedTrialsTest, EveryVerdictAndFigureIsTheFullSearchs) {
  const long long trials = trialsPerDesign();
  for (const Design& design : designs()) {
    SCOPED_TRACE(design.name);
    ToleranceSpec spec;
    spec.inductorPercent = design.percent;
    spec.capacitorPercent = design.percent;
    spec.distribution = design.distribution;
    spec.trials = trials;
    spec.seed = 7;
    spec.jobs = 4;
    spec.keepVerdicts = true;
    std::atomic<bool> stop{false};
    spec.bounded = false;
    const YieldResult full =
        toleranceYield(design.ladder, design.mask, spec, stop);
    spec.bounded = true;
    const YieldResult bounded =
        toleranceYield(design.ladder, design.mask, spec, stop);
    ASSERT_EQ(full.trialsDone, trials);
    ASSERT_EQ(bounded.trialsDone, trials);
    EXPECT_EQ(full.fullSearches, trials);

    ASSERT_EQ(bounded.verdicts.size(), full.verdicts.size());
    long long differ = 0;
    long long firstDiffering = -1;
    for (std::size_t i = 0; i < full.verdicts.size(); ++i) {
      if (bounded.verdicts[i] != full.verdicts[i]) {
        if (firstDiffering < 0) firstDiffering = static_cast<long long>(i);
        ++differ;
      }
    }
    EXPECT_EQ(differ, 0) << "first at trial " << firstDiffering;
    EXPECT_EQ(bounded.passCount, full.passCount);
    EXPECT_EQ(bounded.yieldLower, full.yieldLower);
    EXPECT_EQ(bounded.yieldUpper, full.yieldUpper);

    ASSERT_EQ(bounded.bands.size(), design.mask.size());
    for (std::size_t b = 0; b < design.mask.size(); ++b) {
      SCOPED_TRACE("band " + std::to_string(b + 1));
      EXPECT_EQ(bounded.bands[b].minimum, full.bands[b].minimum);
      EXPECT_EQ(bounded.bands[b].percentile1, full.bands[b].percentile1);
      EXPECT_EQ(bounded.bands[b].percentile5, full.bands[b].percentile5);
      EXPECT_EQ(bounded.bands[b].median, full.bands[b].median);
    }
    ASSERT_TRUE(bounded.worst && full.worst);
    EXPECT_EQ(bounded.worst->index, full.worst->index);
    EXPECT_EQ(bounded.worst->result.worstMarginDb,
              full.worst->result.worstMarginDb);
    std::printf(
        "%s: %lld trials, %lld pass; the bounds left %lld to the full "
        "search (%.2f %%)\n",
        design.name.c_str(), trials, full.passCount, bounded.fullSearches,
        100.0 * static_cast<double>(bounded.fullSearches) /
            static_cast<double>(trials));
    for (std::size_t b = 0; b < design.mask.size(); ++b) {
      std::printf("  band %zu margin: least %.4f dB, median %.4f dB\n", b + 1,
                  full.bands[b].minimum, full.bands[b].median);
    }
  }
}

}  // namespace
}  // namespace korvel
