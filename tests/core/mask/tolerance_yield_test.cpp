// Tolerance yield against what the draws must give: a ladder whose only way
// to fail is one inductor drawn above a threshold passes with the
// probability the distribution puts below it, and its margins spread as the
// distribution's quantiles say; the draws stay inside their tolerance and
// follow the uniform and the cut-off normal distributions (scipy's
// Kolmogorov-Smirnov test), loss resistors keep their parts' Q; the yield's
// interval is scipy's Wilson interval; the same seed gives the same run on
// 1, 3 or 8 threads; a stop flag ends a run cleanly.
#include "core/mask/tolerance_yield.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/ladder/component_loss.h"
#include "core/ladder/ladder_check.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/prototype_ladders.h"
#include "core/synthesis/synthesis.h"
#include "dense_sweep.h"
#include "textbook_filters.h"

namespace korvel {
namespace {

using testing::Shape;

// One series inductor between two 50 ohm terminations loses
// 10 log10(1 + (ωL/100)²): a pass band up to 100 MHz whose level is that
// loss for 1.05 times the designed L fails exactly when the drawn L is
// above 1.05 L.
constexpr double kInductance = 100e-9;
// The loss of a series inductor rises with frequency, so the band's upper edge is where the limit
// is met first.
constexpr double kTopHz = 100e6;
constexpr double kThreshold = 1.05;

// The loss at kTopHz when the inductor is `factor` times its designed value. For factor 1, x =
// 0.628 and the loss is about 1.445 dB; for 1.05, x = 0.660 and about 1.569 dB.
double lossDb(double factor) {
  const double x = 2 * std::numbers::pi * kTopHz * kInductance * factor / 100;
  return 10 * std::log10(1 + x * x);
}

double marginOf(double factor) { return lossDb(kThreshold) - lossDb(factor); }

Ladder singleInductor() {
  Ladder ladder;
  ladder.rSource = 50;
  ladder.rLoad = 50;
  ladder.branches.push_back(
      networkBranch(true, partNetwork(PartKind::kInductor, kInductance, "L1")));
  return ladder;
}

std::vector<MaskBand> singleBand() {
  return {{BandKind::kPass, 1e6, kTopHz, lossDb(kThreshold)}};
}

// The standard normal distribution function, written with erfc so that the small value at -3 keeps
// its relative precision.
double phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// The factor's distribution function and its inverse (by bisection), for
// a tolerance t.
double factorCdf(ToleranceDistribution d, double t, double k) {
  if (d == ToleranceDistribution::kUniform) {
    // Clamping makes the function 0 below 1 - t and 1 above 1 + t, where no draw can fall.
    return std::clamp((k - (1 - t)) / (2 * t), 0.0, 1.0);
  }
  // The tolerance is three standard deviations, so t = 0.1 and k = 1.05 give z = 0.05 / 0.0333 =
  // 1.5. The division by phi(3) - phi(-3) below rescales the cut-off curve to run from exactly 0
  // to exactly 1.
  const double z = std::clamp((k - 1) / (t / 3), -3.0, 3.0);
  return (phi(z) - phi(-3)) / (phi(3) - phi(-3));
}

double factorQuantile(ToleranceDistribution d, double t, double u) {
  double lo = 1 - t;
  double hi = 1 + t;
  // The distribution function rises with k, so halving keeps the quantile between lo and hi. 200
  // halvings go far past the resolution of a double, and the result stays within 1 - t to 1 + t.
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (factorCdf(d, t, mid) < u ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

const char* distributionName(ToleranceDistribution d) {
  return d == ToleranceDistribution::kUniform ? "uniform" : "normal";
}

// Checks the yield twice over: 20 seeded runs test how often the interval holds the known
// probability, then one further run is examined in detail, from its counts to its margin spread
// and its worst trial. The expected values come from factorCdf, factorQuantile and marginOf, not
// from the code under test.
TEST(ToleranceYieldTest, YieldOfOneInductorIsTheProbabilityBelowItsThreshold) {
  for (const auto d :
       {ToleranceDistribution::kUniform, ToleranceDistribution::kNormal}) {
    SCOPED_TRACE(distributionName(d));
    ToleranceSpec spec;
    spec.inductorPercent = 10;
    spec.capacitorPercent = 0;
    spec.distribution = d;
    spec.trials = 20000;
    spec.jobs = 4;
    const double t = 0.10;
    const double probability = factorCdf(d, t, kThreshold);
    // uniform: (1.05 - 0.9) / 0.2 = 0.75; normal: (Φ(1.5) - Φ(-3)) /
    // (Φ(3) - Φ(-3)) = 0.934365
    EXPECT_NEAR(probability,
                d == ToleranceDistribution::kUniform ? 0.75 : 0.934365, 1e-6);
    // The standard error of a proportion over the 20000 trials set above: about 0.0031 for the
    // uniform case and 0.0018 for the normal one. The trial count is written out here, so it must
    // change together with spec.trials.
    const double se = std::sqrt(probability * (1 - probability) / 20000);

    // Over 20 seeds the 95 % interval holds the probability about 19
    // times (fewer than 16 has a chance of 0.3 % for an honest interval),
    // and no yield strays past 4.5 standard errors.
    int covered = 0;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
      spec.seed = seed;
      // The flag is never raised in this test, so a run that ends short of spec.trials is a
      // failure.
      std::atomic<bool> stop{false};
      const YieldResult run =
          toleranceYield(singleInductor(), singleBand(), spec, stop);
      EXPECT_EQ(run.trialsDone, spec.trials);
      EXPECT_NEAR(run.yield, probability, 4.5 * se) << "seed " << seed;
      // A single miss is no error, since a 95 % interval is expected to miss now and then; only
      // the total is judged.
      if (run.yieldLower <= probability && probability <= run.yieldUpper) {
        ++covered;
      }
    }
    EXPECT_GE(covered, 16);

    spec.seed = 20240601;
    std::atomic<bool> stop{false};
    const YieldResult result =
        toleranceYield(singleInductor(), singleBand(), spec, stop);
    EXPECT_EQ(result.trialsDone, spec.trials);
    EXPECT_FALSE(result.interrupted);
    // Exact equality holds only if the yield is this very quotient, with no rounding step or
    // correction in between.
    EXPECT_EQ(result.yield, static_cast<double>(result.passCount) /
                                static_cast<double>(spec.trials));
    EXPECT_LE(result.yieldLower, result.yield);
    EXPECT_GE(result.yieldUpper, result.yield);
    // The interval is about ±2 standard errors wide.
    EXPECT_NEAR(result.yieldUpper - result.yieldLower, 2 * 1.96 * se, 0.2 * se);

    // The margins spread as the factor's quantiles say: the p-th
    // percentile of the margin is the margin of the (1-p)-th quantile of
    // the factor, give or take the sampling error of an order statistic.
    ASSERT_EQ(result.bands.size(), 1u);
    const MarginSpread& spread = result.bands[0];
    const double n = static_cast<double>(spec.trials);
    struct Rank {
      const char* label;
      double p;
      double value;
    };
    for (const Rank& rank : {Rank{"1st percentile", 0.01, spread.percentile1},
                             Rank{"5th percentile", 0.05, spread.percentile5},
                             Rank{"median", 0.5, spread.median}}) {
      SCOPED_TRACE(rank.label);
      // 4.5 standard errors of a rank, plus one rank for how the percentile is picked. For the
      // median that is 4.5 * sqrt(0.25 / 20000) + 0.00005, about 0.016, so it may lie between the
      // 48.4 % and 51.6 % quantiles.
      const double slack = 4.5 * std::sqrt(rank.p * (1 - rank.p) / n) + 1 / n;
      // Adding the slack picks a larger factor and so the lower bound on the margin; subtracting
      // it gives the upper bound. Swapping the signs would make the range empty.
      const double low = marginOf(factorQuantile(d, t, 1 - rank.p + slack));
      const double high = marginOf(factorQuantile(d, t, 1 - rank.p - slack));
      EXPECT_GE(rank.value, low - 1e-6);
      EXPECT_LE(rank.value, high + 1e-6);
    }
    // The smallest margin: no draw beyond +t, and 20000 draws get close.
    EXPECT_GE(spread.minimum, marginOf(1 + t) - 1e-6);
    // The chance that none of n draws lies beyond the 1 - 7/n quantile is about e^-7, or 0.1 %, so
    // the minimum must be at least this deep in the tail.
    EXPECT_LE(spread.minimum, marginOf(factorQuantile(d, t, 1 - 7 / n)));
    EXPECT_LE(spread.minimum, spread.percentile1);

    // The worst trial is the one with the largest inductor, and its
    // margin is the formula's for the value drawn.
    ASSERT_TRUE(result.worst.has_value());
    const WorstTrial& worst = *result.worst;
    ASSERT_EQ(worst.parts.size(), 1u);
    EXPECT_EQ(worst.parts[0].name, "L1");
    EXPECT_EQ(worst.parts[0].designed, kInductance);
    // Recovers the factor from the drawn part, so the margin can be computed by formula instead of
    // being read back from the result.
    const double factor = worst.parts[0].drawn / kInductance;
    EXPECT_LE(factor, 1 + t);
    EXPECT_NEAR(worst.result.worstMarginDb, marginOf(factor), 1e-9);
    EXPECT_NEAR(spread.minimum, worst.result.worstMarginDb, 1e-5);
    // Exact equality: the worst point has to be the band edge itself, not a grid point or a
    // refined point close to it.
    EXPECT_EQ(worst.result.bands[0].worstHz, kTopHz);
    // Rebuilding the trial from its index alone must reproduce the same value to the last bit.
    // This is what lets a reported worst trial be looked at again after the run.
    const Ladder again = trialLadder(singleInductor(), spec, worst.index);
    EXPECT_EQ(ladderParts(again)[0].value, worst.parts[0].drawn);
  }
}

// A 5-pole bandpass with loss, each kind of part with its own tolerance.
Ladder lossyBandpass() {
  // Five poles give five LC branches, numbered 1 to 5, so the parts L1..L5 and C1..C5 exist and a
  // name such as RL9 has no partner.
  Ladder ladder =
      lossyLadder(testing::textbookLadder(testing::chebyshevValues(5, 0.1),
                                          Shape::kBandpass, 50, 100e6, 10e6),
                  {200, 800, 100e6});
  // A resistor that is no part's loss, and one named like a loss of a part
  // that is not there.
  ladder.branches.push_back(networkBranch(
      true, seriesNetwork({partNetwork(PartKind::kResistor, 2, "R7"),
                           partNetwork(PartKind::kResistor, 3, "RL9")})));
  return ladder;
}

// Redraws the lossy bandpass 3000 times and compares each part with its designed value. Inductors
// and capacitors are held to their own tolerance, while a loss resistor has to follow the part it
// is named after; the terminations must not move.
TEST(ToleranceYieldTest, DrawsStayInsideTheirToleranceAndLossesKeepTheirQ) {
  const Ladder ladder = lossyBandpass();
  const std::vector<Part> designed = ladderParts(ladder);
  std::map<std::string, double> designedValue;
  // Indexed by name, so that a loss resistor can find the designed value of its own part.
  for (const Part& part : designed) designedValue[part.name] = part.value;
  for (const auto d :
       {ToleranceDistribution::kUniform, ToleranceDistribution::kNormal}) {
    SCOPED_TRACE(distributionName(d));
    ToleranceSpec spec;
    spec.inductorPercent = 5;
    spec.capacitorPercent = 10;
    spec.distribution = d;
    spec.seed = 7;
    double widestL = 0;
    double widestC = 0;
    for (long long trial = 0; trial < 3000; ++trial) {
      const Ladder drawn = trialLadder(ladder, spec, trial);
      EXPECT_EQ(drawn.rSource, ladder.rSource);
      EXPECT_EQ(drawn.rLoad, ladder.rLoad);
      const std::vector<Part> parts = ladderParts(drawn);
      // The loop below pairs drawn and designed parts by position, so a differing count has to end
      // the test here.
      ASSERT_EQ(parts.size(), designed.size());
      std::map<std::string, double> value;
      // Filled before the checks start, because a resistor's check needs the drawn value of
      // another part, wherever that stands in the list.
      for (const Part& part : parts) value[part.name] = part.value;
      for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        ASSERT_EQ(part.name, designed[i].name);
        const double factor = part.value / designed[i].value;
        switch (part.kind) {
          case PartKind::kInductor:
            // The extra 1e-12 allows for rounding in the multiplication and the division when a
            // draw lands right on the limit.
            ASSERT_LE(std::abs(factor - 1), 0.05 * (1 + 1e-12)) << part.name;
            widestL = std::max(widestL, std::abs(factor - 1));
            break;
          case PartKind::kCapacitor:
            ASSERT_LE(std::abs(factor - 1), 0.10 * (1 + 1e-12)) << part.name;
            widestC = std::max(widestC, std::abs(factor - 1));
            break;
          case PartKind::kResistor: {
            // Dropping the leading R leaves the partner's name: RL3 becomes L3 and RC3 becomes C3.
            // The first letter then tells which way the resistance must move.
            const std::string of = part.name.substr(1);
            // These two have to be sorted out before the lookups: neither "7" nor "L9" is in the
            // maps, and operator[] would add zeros and compare against 0/0.
            if (part.name == "R7" || part.name == "RL9") {
              EXPECT_EQ(factor, 1.0) << part.name;
            } else if (of[0] == 'L') {
              // Q = ωL / R stays.
              EXPECT_NEAR(factor, value[of] / designedValue[of], 1e-12)
                  << part.name;
            } else {
              // Q = R ωC stays.
              EXPECT_NEAR(factor, designedValue[of] / value[of], 1e-12)
                  << part.name;
            }
            break;
          }
        }
      }
    }
    // Thousands of draws come near the limits: uniform ones right up to
    // them, normal ones past 2.5 σ.
    const double reach = d == ToleranceDistribution::kUniform ? 0.99 : 2.5 / 3;
    // For the normal case 2.5 / 3 of the tolerance is required, so an inductor must have moved by
    // more than 4.17 % at least once. Without this, draws that never leave the designed value
    // would pass the limits above.
    EXPECT_GT(widestL, 0.05 * reach);
    EXPECT_GT(widestC, 0.10 * reach);
  }
}

// scipy's verdict on draws written one per line.
std::string runScipy(const std::string& script, const std::string& data) {
  testing::TempDir dir;
  testing::writeFile(dir.path() / "check.py", script);
  testing::writeFile(dir.path() / "data.txt", data);
  std::string out;
  std::string log;
  const int status = testing::runPython(
      dir.path() / "check.py", {(dir.path() / "data.txt").string()}, out, log);
  // EXPECT rather than ASSERT, since the fatal form needs a function returning void. After a
  // failure the caller still receives whatever output there was.
  EXPECT_EQ(status, 0) << log;
  return out;
}

// Importing the module in a separate Python run answers the question; a non-zero status counts as
// unavailable, and the tests that depend on it are skipped instead of failing.
bool scipyAvailable() {
  testing::TempDir dir;
  testing::writeFile(dir.path() / "probe.py", "import scipy.stats\n");
  std::string out;
  std::string log;
  return testing::runPython(dir.path() / "probe.py", {}, out, log) == 0;
}

// Writes 4000 trials as rows of normalized draws and has scipy test two things: that the pooled
// values follow the stated distribution, and that the first part is uncorrelated with each of the
// others. The seed is fixed, so a verdict does not change from run to run.
TEST(ToleranceYieldTest, DrawsFollowTheirDistributionsAsScipyJudgesThem) {
  if (!scipyAvailable()) GTEST_SKIP() << "scipy is not installed";
  // Each line: the inductor factors and the capacitor factors of one
  // trial, normalized by their tolerance to -1..1.
  const Ladder ladder = testing::textbookLadder(
      testing::chebyshevValues(5, 0.1), Shape::kBandpass, 50, 100e6, 10e6);
  // The script finds the distribution's name in a file beside the data, at the data file's path
  // plus ".law". Its truncated normal is cut at 3 standard deviations of 1/3 each, which matches
  // draws normalized to -1..1.
  const std::string script = R"(import sys
import numpy as np
from scipy import stats
rows = np.loadtxt(sys.argv[1])
x = rows.ravel()
with open(sys.argv[1] + ".law") as f:
    name = f.read().strip()
if name == "uniform":
    cdf = stats.uniform(loc=-1, scale=2).cdf
else:
    cdf = stats.truncnorm(-3, 3, scale=1 / 3).cdf
print("ks", stats.kstest(x, cdf).pvalue)
# Parts of one trial are drawn independently of one another.
worst = 1.0
for j in range(1, rows.shape[1]):
    worst = min(worst, stats.pearsonr(rows[:, 0], rows[:, j]).pvalue)
print("independent", worst)
)";
  for (const auto d :
       {ToleranceDistribution::kUniform, ToleranceDistribution::kNormal}) {
    SCOPED_TRACE(distributionName(d));
    ToleranceSpec spec;
    spec.inductorPercent = 4;
    spec.capacitorPercent = 8;
    spec.distribution = d;
    spec.seed = 99;
    const std::vector<Part> designed = ladderParts(ladder);
    std::ostringstream data;
    // 17 significant digits carry a double through text without loss.
    data.precision(17);
    for (long long trial = 0; trial < 4000; ++trial) {
      const std::vector<Part> parts =
          ladderParts(trialLadder(ladder, spec, trial));
      for (std::size_t i = 0; i < parts.size(); ++i) {
        const double t = parts[i].kind == PartKind::kInductor ? 0.04 : 0.08;
        // Dividing by the part's tolerance brings inductors and capacitors to one scale, so they
        // can be pooled: an inductor drawn 2 % high with t = 0.04 is written as 0.5.
        data << (i ? " " : "") << (parts[i].value / designed[i].value - 1) / t;
      }
      data << "\n";
    }
    testing::TempDir dir;
    const auto dataFile = dir.path() / "draws.txt";
    testing::writeFile(dataFile, data.str());
    // The name must stay the data file's name with ".law" appended, and the text must be one that
    // the script's comparison knows; a word other than "uniform" selects the normal law.
    testing::writeFile(dir.path() / "draws.txt.law", distributionName(d));
    testing::writeFile(dir.path() / "check.py", script);
    std::string out;
    std::string log;
    ASSERT_EQ(testing::runPython(dir.path() / "check.py", {dataFile.string()},
                                 out, log),
              0)
        << log;
    std::istringstream lines(out);
    std::string word;
    double ks = 0;
    double independent = 0;
    // Reads label and value pairs in the order the script prints them. If the output is cut short,
    // the p-values stay 0 and both checks fail.
    lines >> word >> ks >> word >> independent;
    // A p-value this small would be a rare accident for correct draws, while a wrong distribution
    // drives it towards 0 with 40000 values in the sample.
    EXPECT_GT(ks, 1e-3) << out;
    EXPECT_GT(independent, 1e-3) << out;
  }
}

// Compares the bounds from wilsonInterval with scipy's for the same counts, sent as one batch and
// read back in the same order.
TEST(ToleranceYieldTest, TheIntervalIsScipysWilsonInterval) {
  if (!scipyAvailable()) GTEST_SKIP() << "scipy is not installed";
  struct Case {
    long long successes;
    long long trials;
  };
  // Covers no success and no failure, where a bound reaches 0 or 1, then moderate counts, and last
  // the largest trial count a run accepts with nearly none or nearly all passing.
  const std::vector<Case> cases = {{0, 10},
                                   {10, 10},
                                   {3, 10},
                                   {750, 1000},
                                   {15000, 20000},
                                   {1, 10'000'000},
                                   {9'999'990, 10'000'000}};
  std::ostringstream data;
  for (const Case& c : cases) data << c.successes << " " << c.trials << "\n";
  const std::string out = runScipy(R"(import sys
from scipy import stats
for line in open(sys.argv[1]):
    k, n = map(int, line.split())
    ci = stats.binomtest(k, n).proportion_ci(0.95, method="wilson")
    print(repr(ci.low), repr(ci.high))
)",
                                   data.str());
  std::istringstream lines(out);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.successes) + " of " +
                 std::to_string(c.trials));
    // No proportion is negative, so a line missing from scipy's output leaves -1 in place and
    // cannot be taken for a match.
    double low = -1;
    double high = -1;
    lines >> low >> high;
    const Interval interval = wilsonInterval(c.successes, c.trials);
    // The absolute part keeps the tolerance above zero where scipy's bound is 0, as for 0 of 10;
    // the relative part takes over for larger bounds.
    EXPECT_NEAR(interval.lower, low, 1e-12 + 1e-9 * low);
    EXPECT_NEAR(interval.upper, high, 1e-12 + 1e-9 * high);
  }
}

// A run of a 5-pole Chebyshev bandpass against a pass band and two stop
// bands, with an envelope.
std::vector<MaskBand> bandpassMask() {
  // The ranges from 80 to 97 MHz and from 103 to 125 MHz belong to no band, which leaves the
  // filter's slopes free. The levels have to stay close enough to the filter's response that some
  // trials pass and some fail, as the thread comparison requires.
  return {{BandKind::kStop, 20e6, 80e6, 70},
          {BandKind::kPass, 97e6, 103e6, 3.5},
          {BandKind::kReturnLoss, 97e6, 103e6, 8},
          {BandKind::kStop, 125e6, 500e6, 70}};
}

ToleranceSpec bandpassSpec(ToleranceDistribution d) {
  ToleranceSpec spec;
  spec.inductorPercent = 1.5;
  spec.capacitorPercent = 2;
  spec.distribution = d;
  spec.trials = 1000;
  spec.seed = 12345;
  // Steps of 1 % from 80 MHz give 45 frequencies, the last near 124 MHz, so the envelope spans the
  // pass band and both slopes.
  for (double f = 80e6; f < 125e6; f *= 1.01) spec.envelopeHertz.push_back(f);
  // Fewer than the 1000 trials of the run, so the envelope covers only a leading part of them.
  spec.envelopeTrials = 200;
  return spec;
}

// Runs the same specification with 1, 3 and 8 jobs and takes the single-job run as the reference.
// The other two must agree with it in the counts, the spreads, the worst trial and the envelope.
TEST(ToleranceYieldTest, TheSameSeedGivesTheSameRunOnAnyNumberOfThreads) {
  const Ladder ladder = lossyBandpass();
  for (const auto d :
       {ToleranceDistribution::kUniform, ToleranceDistribution::kNormal}) {
    SCOPED_TRACE(distributionName(d));
    std::vector<YieldResult> runs;
    for (const int jobs : {1, 3, 8}) {
      ToleranceSpec spec = bandpassSpec(d);
      spec.jobs = jobs;
      std::atomic<bool> stop{false};
      runs.push_back(toleranceYield(ladder, bandpassMask(), spec, stop));
    }
    const YieldResult& one = runs[0];
    // Neither all passing nor all failing: the comparison means something.
    EXPECT_GT(one.passCount, 0);
    EXPECT_LT(one.passCount, one.trialsDone);
    for (std::size_t r = 1; r < runs.size(); ++r) {
      const YieldResult& other = runs[r];
      // The comparisons from here on are exact, floating-point ones included. Draws that depended
      // on which thread took a trial, or sums added up in order of completion, could break them.
      EXPECT_EQ(other.trialsDone, one.trialsDone);
      EXPECT_EQ(other.passCount, one.passCount);
      EXPECT_EQ(other.yieldLower, one.yieldLower);
      EXPECT_EQ(other.yieldUpper, one.yieldUpper);
      ASSERT_EQ(other.bands.size(), one.bands.size());
      for (std::size_t b = 0; b < one.bands.size(); ++b) {
        EXPECT_EQ(other.bands[b].minimum, one.bands[b].minimum);
        EXPECT_EQ(other.bands[b].percentile1, one.bands[b].percentile1);
        EXPECT_EQ(other.bands[b].percentile5, one.bands[b].percentile5);
        EXPECT_EQ(other.bands[b].median, one.bands[b].median);
      }
      ASSERT_TRUE(other.worst && one.worst);
      // The same index is required as well as the same margin, so a tie between two trials must
      // not be settled by which thread finished first.
      EXPECT_EQ(other.worst->index, one.worst->index);
      EXPECT_EQ(other.worst->result.worstMarginDb,
                one.worst->result.worstMarginDb);
      for (std::size_t i = 0; i < one.worst->parts.size(); ++i) {
        EXPECT_EQ(other.worst->parts[i].drawn, one.worst->parts[i].drawn);
      }
      ASSERT_TRUE(other.envelope && one.envelope);
      EXPECT_EQ(other.envelope->lowestDb, one.envelope->lowestDb);
      EXPECT_EQ(other.envelope->highestDb, one.envelope->highestDb);
      EXPECT_EQ(other.envelope->trials, 200);
    }
  }
}

// Runs one mask with the full trial grid and with 64 points a band. Both runs share the seed and
// the tolerances and therefore draw the same ladders, so a difference in the results comes from
// the grid alone.
TEST(ToleranceYieldTest, ACoarseTrialGridStillFindsTheWorstPoints) {
  // A lossless 7-pole bandpass: 64 points a band bracket every worst point
  // the full grid finds, and the refinement then lands on the same ones.
  const Ladder ladder = testing::textbookLadder(
      testing::chebyshevValues(7, 0.1), Shape::kBandpass, 50, 100e6, 10e6);
  const std::vector<MaskBand> mask = {{BandKind::kStop, 50e6, 90e6, 40},
                                      {BandKind::kPass, 96e6, 104e6, 0.5},
                                      {BandKind::kReturnLoss, 96e6, 104e6, 14},
                                      {BandKind::kStop, 111e6, 200e6, 40}};
  std::vector<YieldResult> runs;
  // 0 selects the full grid, and that run is the reference.
  for (const int points : {0, 64}) {
    ToleranceSpec spec = bandpassSpec(ToleranceDistribution::kNormal);
    spec.inductorPercent = 1;
    spec.capacitorPercent = 1;
    spec.trialBandPoints = points;
    spec.jobs = 4;
    std::atomic<bool> stop{false};
    runs.push_back(toleranceYield(ladder, mask, spec, stop));
  }
  // The count has to match exactly, so no trial may change sides between pass and fail because of
  // the coarser grid.
  EXPECT_EQ(runs[1].passCount, runs[0].passCount);
  EXPECT_GT(runs[0].passCount, 0);
  EXPECT_LT(runs[0].passCount, runs[0].trialsDone);
  for (std::size_t b = 0; b < mask.size(); ++b) {
    SCOPED_TRACE("band " + std::to_string(b + 1));
    // The bands are compared one at a time, because a shift in one could stay hidden behind a
    // worse margin in another.
    EXPECT_NEAR(runs[1].bands[b].minimum, runs[0].bands[b].minimum, 0.01);
    EXPECT_NEAR(runs[1].bands[b].percentile5, runs[0].bands[b].percentile5,
                0.01);
    EXPECT_NEAR(runs[1].bands[b].median, runs[0].bands[b].median, 0.01);
  }
}

TEST(ToleranceYieldTest, TheEnvelopeHoldsEveryTrialItCovers) {
  // Each of the first 200 trials, rebuilt and evaluated by the ladder
  // model, lies inside the envelope, and at each frequency some trial
  // touches each bound.
  const Ladder ladder = lossyBandpass();
  ToleranceSpec spec = bandpassSpec(ToleranceDistribution::kUniform);
  spec.jobs = 4;
  std::atomic<bool> stop{false};
  const YieldResult result = toleranceYield(ladder, bandpassMask(), spec, stop);
  ASSERT_TRUE(result.envelope.has_value());
  const Envelope& envelope = *result.envelope;
  const std::size_t points = spec.envelopeHertz.size();
  // Starting values beyond any loss in dB, so the first trial replaces both.
  std::vector<double> lowest(points, 1e300), highest(points, -1e300);
  // Stops at envelopeTrials, not trials: a later trial may lie outside the envelope, and including
  // it would make the comparison fail.
  for (long long trial = 0; trial < spec.envelopeTrials; ++trial) {
    const Ladder drawn = trialLadder(ladder, spec, trial);
    for (std::size_t i = 0; i < points; ++i) {
      const double db = twoPortResponse(drawn, spec.envelopeHertz[i]).s21Db();
      lowest[i] = std::min(lowest[i], db);
      highest[i] = std::max(highest[i], db);
    }
  }
  for (std::size_t i = 0; i < points; ++i) {
    SCOPED_TRACE(std::to_string(spec.envelopeHertz[i]) + " Hz");
    // Matching the recomputed extremes from both sides proves containment and touching at once; an
    // envelope that is merely too wide fails too.
    EXPECT_NEAR(envelope.lowestDb[i], lowest[i], 1e-8);
    EXPECT_NEAR(envelope.highestDb[i], highest[i], 1e-8);
  }
}

// Interrupts a run in two ways, with the flag raised beforehand and from within the progress
// callback, and checks that the partial result is consistent in itself.
TEST(ToleranceYieldTest, AStopFlagEndsTheRunWithTheTrialsDone) {
  ToleranceSpec spec;
  spec.inductorPercent = 10;
  // The largest count allowed, so the run cannot plausibly finish before the flag is noticed,
  // which would leave nothing interrupted.
  spec.trials = kMostTrials;
  spec.jobs = 2;
  const std::thread::id caller = std::this_thread::get_id();

  struct Case {
    const char* label;
    bool stopBefore;
  };
  for (const Case& c : {Case{"stopped before the start", true},
                        Case{"stopped at the first progress report", false}}) {
    SCOPED_TRACE(c.label);
    std::atomic<bool> stop{c.stopBefore};
    std::vector<long long> reports;
    bool otherThread = false;
    const YieldResult result = toleranceYield(
        singleInductor(), singleBand(), spec, stop, [&](long long done) {
          // Reports must arrive on the thread that called toleranceYield. The callback relies on
          // that, as it changes `reports` and `otherThread` without a lock.
          if (std::this_thread::get_id() != caller) otherThread = true;
          reports.push_back(done);
          // Raised at every report, so the first one already ends the run; trials in progress may
          // still finish, which is why the count is compared with the last report.
          stop = true;
        });
    EXPECT_TRUE(result.interrupted);
    EXPECT_LT(result.trialsDone, spec.trials);
    EXPECT_LE(result.passCount, result.trialsDone);
    EXPECT_FALSE(otherThread);
    // A report is due even when the flag was up before the start; it then carries 0, the same as
    // trialsDone.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), result.trialsDone);  // the last report
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    if (c.stopBefore) {
      // Without a finished trial there is no worst one, so the optional has to be empty rather
      // than hold a default value.
      EXPECT_EQ(result.trialsDone, 0);
      EXPECT_FALSE(result.worst.has_value());
    } else if (result.trialsDone > 0) {
      // The statistics cover the trials done, whichever they were.
      ASSERT_TRUE(result.worst.has_value());
      EXPECT_LE(result.bands[0].minimum, result.bands[0].median);
      EXPECT_NEAR(result.bands[0].minimum, result.worst->result.worstMarginDb,
                  1e-5);
      EXPECT_LE(result.yieldLower, result.yield);
      EXPECT_GE(result.yieldUpper, result.yield);
    }
  }
}

// Starts each case from the default specification, applies one change and compares the message
// with the exact text, so rewording a message or moving a limit means changing the table too.
TEST(ToleranceYieldTest, ValidationNamesTheValueAndItsRange) {
  struct Case {
    const char* label;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(ToleranceSpec&);
    std::string message;  // empty: valid
  };
  const std::vector<Case> cases = {
      {"the defaults", [](ToleranceSpec&) {}, ""},
      {"the limits",
       [](ToleranceSpec& s) {
         // Both ends of the tolerance range are tried here, 50 for inductors and 0 for capacitors,
         // and both count as inside it.
         s.inductorPercent = 50;
         s.capacitorPercent = 0;
         s.trials = kMostTrials;
         s.jobs = kMostJobs;
       },
       ""},
      {"inductor tolerance too wide",
       [](ToleranceSpec& s) { s.inductorPercent = 60; },
       "inductor tolerance 60 %: it must lie from 0 to 50 %"},
      {"capacitor tolerance below 0",
       [](ToleranceSpec& s) { s.capacitorPercent = -1; },
       "capacitor tolerance -1 %: it must lie from 0 to 50 %"},
      {"capacitor tolerance not a number",
       [](ToleranceSpec& s) {
         // NaN compares false with both limits, so a check that only asks whether the value is
         // below 0 or above 50 would let it through.
         s.capacitorPercent = std::numeric_limits<double>::quiet_NaN();
       },
       "capacitor tolerance nan %: it must lie from 0 to 50 %"},
      {"no trials", [](ToleranceSpec& s) { s.trials = 0; },
       "trials 0: it must lie from 1 to 10000000"},
      {"too many trials", [](ToleranceSpec& s) { s.trials = kMostTrials + 1; },
       "trials 10000001: it must lie from 1 to 10000000"},
      {"no jobs", [](ToleranceSpec& s) { s.jobs = 0; },
       "jobs 0: it must lie from 1 to 256"},
      {"a trial grid of 2 points",
       [](ToleranceSpec& s) { s.trialBandPoints = 2; },
       "trial band points 2: it must be 0 (the full grid) or from 3 to 4096"},
      {"a trial grid of 64 points",
       [](ToleranceSpec& s) { s.trialBandPoints = 64; }, ""},
      {"an envelope frequency at 0 Hz",
       [](ToleranceSpec& s) {
         // The valid frequency comes first, so a check that stops after the first entry would miss
         // the 0.
         s.envelopeHertz = {1e6, 0};
       },
       "envelope frequency 0 Hz: it must be a finite frequency above 0 Hz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ToleranceSpec spec;
    c.change(spec);
    const std::optional<std::string> error = toleranceError(spec);
    if (c.message.empty()) {
      // The message after << is evaluated only when the expectation fails, and then the optional
      // holds a value, so dereferencing it is valid.
      EXPECT_FALSE(error.has_value()) << *error;
    } else {
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(*error, c.message);
    }
  }
}

// An elliptic bandstop of parts within 1 % (normal): its mistuned
// resonators stand spikes in the stop band that a grid passes by, and about
// seven trials in ten fail there. Every trial the yield counts is judged
// again here by the tests' own evaluator on a sweep of 200 000 points over
// the stop band (1 Hz apart at 11 MHz) and 20 000 over the pass band, each
// refined: the two verdicts agree, but where the search finds a failure at
// a point the sweep passed by (the evaluator here confirms the loss there),
// or the margin lies within 0.001 dB of 0. The sweep's yield, an upper
// bound of the truth that falls towards it as the sweep grows finer, holds
// the yield in its 95 % interval.
TEST(ToleranceYieldTest, ABandstopsYieldIsWhatAFineSweepOfTheSameDrawsGives) {
  const EllipticStopband stop = ellipticStopbandForAttenuation(4, 0.2, 40);
  const PrototypeSynthesis synthesis =
      ellipticLadder(4, 0.2, stop.stopEdge, 1.0, false);
  ASSERT_TRUE(synthesis.ok()) << synthesis.error;
  const Ladder ladder = prototypeBandLadder(
      synthesis.ladder, bandstopTransformation(10e6, 12e6), 50);
  const std::vector<MaskBand> mask = {{BandKind::kStop, 10.8e6, 11.2e6, 40},
                                      {BandKind::kPass, 1e6, 9.8e6, 0.5}};
  const int sweepPoints[] = {200000, 20000};
  ToleranceSpec spec;
  spec.inductorPercent = 1;
  spec.capacitorPercent = 1;
  spec.distribution = ToleranceDistribution::kNormal;
  spec.trials = 1000;
  spec.seed = 1;
  spec.jobs = 4;
  std::atomic<bool> stopFlag{false};
  const YieldResult run = toleranceYield(ladder, mask, spec, stopFlag);
  ASSERT_EQ(run.trialsDone, spec.trials);

  std::mutex mutex;
  long long searchPasses = 0;
  long long sweepPasses = 0;
  long long sweepPassedBy = 0;
  const auto judge = [&](int worker, int workers) {
    for (long long trial = worker; trial < spec.trials; trial += workers) {
      const Ladder drawn = trialLadder(ladder, spec, trial);
      const testing::Chain chain = testing::chainOf(drawn);
      const MaskResult search = evaluateMask(drawn, mask);
      bool sweepPass = true;
      bool confirmed = true;
      bool borderline = false;
      for (std::size_t b = 0; b < mask.size(); ++b) {
        const MaskBand& band = mask[b];
        const testing::Worst worst =
            testing::sweepWorst(chain, band, sweepPoints[b]);
        const double margin = band.kind == BandKind::kPass ? band.db - worst.db
                                                           : worst.db - band.db;
        if (margin < 0) sweepPass = false;
        const BandResult& got = search.bands[b];
        if (std::abs(got.marginDb) < 0.001) borderline = true;
        if (!got.passes) {
          // The failure is in the response: the evaluator here gives the
          // same loss at the same frequency.
          const double there = testing::bandDbAt(chain, band.kind, got.worstHz);
          if (std::abs(there - got.worstDb) > 1e-4) confirmed = false;
        }
      }
      const std::lock_guard lock(mutex);
      if (search.passes) ++searchPasses;
      if (sweepPass) ++sweepPasses;
      EXPECT_TRUE(confirmed) << "trial " << trial;
      if (search.passes != sweepPass && !borderline) {
        // Only the sweep may miss a failure, never the search.
        EXPECT_FALSE(search.passes) << "trial " << trial;
        ++sweepPassedBy;
      }
    }
  };
  {
    std::vector<std::jthread> workers;
    for (int w = 0; w < 4; ++w) workers.emplace_back(judge, w, 4);
  }
  EXPECT_EQ(run.passCount, searchPasses);
  const Interval sweepInterval = wilsonInterval(sweepPasses, spec.trials);
  EXPECT_GE(run.yield, sweepInterval.lower);
  EXPECT_LE(run.yield, sweepInterval.upper);
  std::printf(
      "bandstop yield: %lld of %lld trials pass (%.1f %%); the fine sweep "
      "passes %lld (95 %% interval %.1f to %.1f %%), %lld of them failures "
      "it passed by\n",
      run.passCount, spec.trials, 100 * run.yield, sweepPasses,
      100 * sweepInterval.lower, 100 * sweepInterval.upper, sweepPassedBy);
}

}  // namespace
}  // namespace korvel
