// The mask search misses no peak. On random built filters (elliptic
// lowpass, highpass, bandpass and bandstop ladders and Chebyshev bandpass
// ladders, moved to standard values, drawn within tolerances, with lossy
// parts or without) each band's worst point is what a dense sweep of a
// million points and a refinement of its own find here, with an evaluator
// of its own, to 0.001 dB; where the search finds a worse point than the
// sweep, the evaluator here confirms the response there. The built
// bandstops whose spikes a log grid missed fail their masks, and ngspice
// agrees with the worst points found.
#include "core/mask/mask_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/ladder/component_loss.h"
#include "core/ladder/ladder_check.h"
#include "core/ladder/prototype_ladders.h"
#include "core/ladder/standard_values.h"
#include "core/mask/mask.h"
#include "core/mask/tolerance_yield.h"
#include "core/synthesis/synthesis.h"
#include "dense_sweep.h"
#include "support/ngspice_runner.h"
#include "textbook_filters.h"

namespace korvel {
namespace {

using testing::bandDbAt;
using testing::Chain;
using testing::chainOf;
using testing::sweepWorst;
using testing::Worst;

// RANDOM BUILT FILTERS

struct Built {
  std::string label;
  Ladder ladder;
  std::vector<MaskBand> mask;
};

double uniform(std::mt19937_64& random, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(random);
}

double logUniform(std::mt19937_64& random, double lo, double hi) {
  return std::exp(uniform(random, std::log(lo), std::log(hi)));
}

int whole(std::mt19937_64& random, int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(random);
}

bool coin(std::mt19937_64& random, double p) {
  return uniform(random, 0, 1) < p;
}

// The designed ladder made real: standard values, a tolerance draw, lossy
// parts, each or not; the label says which.
Ladder built(std::mt19937_64& random, Ladder ladder, std::string& label,
             double qHertz) {
  if (coin(random, 0.6)) {
    const ESeries series[] = {ESeries::kE24, ESeries::kE48, ESeries::kE96,
                              ESeries::kE192};
    const ESeries s = series[whole(random, 0, 3)];
    ladder = standardValueLadder(ladder, s).ladder;
    label += ", " + std::string(seriesName(s));
  }
  if (coin(random, 0.6)) {
    ToleranceSpec spec;
    spec.inductorPercent = spec.capacitorPercent = uniform(random, 0.2, 3);
    spec.distribution = coin(random, 0.5) ? ToleranceDistribution::kNormal
                                          : ToleranceDistribution::kUniform;
    spec.seed = random();
    ladder = trialLadder(ladder, spec, whole(random, 0, 1000));
    label += ", drawn within " + std::to_string(spec.inductorPercent) + " %";
  }
  if (coin(random, 0.4)) {
    ComponentQ q;
    q.inductorQ = logUniform(random, 30, 500);
    q.capacitorQ = logUniform(random, 200, 5000);
    q.hertz = qHertz;
    ladder = lossyLadder(ladder, q);
    label +=
        ", lossy (Q " + std::to_string(static_cast<int>(q.inductorQ)) + ")";
  }
  return ladder;
}

// A band inside [lo, hi]: all of it, or a random part of it.
MaskBand bandWithin(std::mt19937_64& random, BandKind kind, double lo,
                    double hi) {
  if (coin(random, 0.5)) return {kind, lo, hi, 1};
  const double a = logUniform(random, lo, hi);
  const double b = logUniform(random, lo, hi);
  if (a == b) return {kind, lo, hi, 1};
  return {kind, std::min(a, b), std::max(a, b), 1};
}

Built randomElliptic(std::mt19937_64& random, Transformation kind) {
  for (;;) {
    const int n = whole(random, 3, 8);
    const double ripple = uniform(random, 0.05, 0.5);
    const double stopDb = uniform(random, 30, 60);
    const bool seriesFirst = coin(random, 0.5);
    const EllipticStopband stop =
        ellipticStopbandForAttenuation(n, ripple, stopDb);
    if (!stop.ok()) continue;
    const PrototypeSynthesis synthesis =
        ellipticLadder(n, ripple, stop.stopEdge, 1.0, seriesFirst);
    if (!synthesis.ok()) continue;
    const double centre = logUniform(random, 0.5e6, 50e6);
    const double width = uniform(random, 0.05, 0.3);
    const double f1 = centre / std::sqrt(1 + width);
    const double f2 = centre * std::sqrt(1 + width);
    FrequencyBand band;
    const char* name = "";
    switch (kind) {
      case Transformation::kLowpass:
        band = lowpassTransformation(centre);
        name = "lowpass";
        break;
      case Transformation::kHighpass:
        band = highpassTransformation(centre);
        name = "highpass";
        break;
      case Transformation::kBandpass:
        band = bandpassTransformation(f1, f2);
        name = "bandpass";
        break;
      case Transformation::kBandstop:
        band = bandstopTransformation(f1, f2);
        name = "bandstop";
        break;
    }
    Built b;
    b.label = "elliptic " + std::string(name) + " N=" + std::to_string(n) +
              (seriesFirst ? " series first" : " shunt first");
    const Ladder designed = prototypeBandLadder(synthesis.ladder, band, 50);
    b.ladder = built(random, designed, b.label, centre);
    // The pass band's edges at W = 1, the stop band's at W = Ω_s.
    const std::vector<double> edges = bandFrequencies(band, 1.0);
    const std::vector<double> stops = bandFrequencies(band, stop.stopEdge);
    switch (kind) {
      case Transformation::kLowpass:
        b.mask.push_back(
            bandWithin(random, BandKind::kPass, edges[0] / 20, edges[0]));
        b.mask.push_back(
            bandWithin(random, BandKind::kStop, stops[0], stops[0] * 10));
        break;
      case Transformation::kHighpass:
        b.mask.push_back(
            bandWithin(random, BandKind::kPass, edges[0], edges[0] * 20));
        b.mask.push_back(
            bandWithin(random, BandKind::kStop, stops[0] / 10, stops[0]));
        break;
      case Transformation::kBandpass:
        b.mask.push_back(
            bandWithin(random, BandKind::kPass, edges[0], edges[1]));
        b.mask.push_back(
            bandWithin(random, BandKind::kStop, stops[0] / 3, stops[0]));
        b.mask.push_back(
            bandWithin(random, BandKind::kStop, stops[1], stops[1] * 3));
        break;
      case Transformation::kBandstop:
        b.mask.push_back(
            bandWithin(random, BandKind::kStop, stops[0], stops[1]));
        b.mask.push_back(
            bandWithin(random, BandKind::kPass, edges[0] / 10, edges[0]));
        break;
    }
    if (coin(random, 0.3)) {
      MaskBand returnLoss = b.mask.front();
      if (returnLoss.kind == BandKind::kPass) {
        returnLoss.kind = BandKind::kReturnLoss;
        b.mask.push_back(returnLoss);
      }
    }
    return b;
  }
}

Built randomChebyshevBandpass(std::mt19937_64& random) {
  const int n = whole(random, 3, 9);
  const double ripple = uniform(random, 0.01, 1);
  const double centre = logUniform(random, 1e6, 500e6);
  const double width = uniform(random, 0.01, 0.2) * centre;
  Built b;
  b.label = "Chebyshev bandpass N=" + std::to_string(n);
  const Ladder designed =
      testing::textbookLadder(testing::chebyshevValues(n, ripple),
                              testing::Shape::kBandpass, 50, centre, width);
  b.ladder = built(random, designed, b.label, centre);
  const double lower =
      testing::frequencyOf(testing::Shape::kBandpass, -1.0, centre, width);
  const double upper =
      testing::frequencyOf(testing::Shape::kBandpass, 1.0, centre, width);
  const double low = std::min(lower, upper);
  const double high = std::max(lower, upper);
  b.mask.push_back(bandWithin(random, BandKind::kPass, low, high));
  b.mask.push_back(bandWithin(random, BandKind::kReturnLoss, low, high));
  b.mask.push_back(bandWithin(random, BandKind::kStop, low / 3,
                              low * (1 - 0.3 * width / centre)));
  b.mask.push_back(bandWithin(random, BandKind::kStop,
                              high * (1 + 0.3 * width / centre), high * 3));
  return b;
}

// How many filters each family tries (KORVEL_MASK_FILTERS sets it) and the
// points of the sweep a band.
int filtersPerFamily() {
  if (const char* text = std::getenv("KORVEL_MASK_FILTERS")) {
    return std::max(1, std::atoi(text));
  }
  return 6;
}
constexpr int kSweepPoints = 1'000'000;

// Every band of every filter against the sweep.
void compareFamily(const char* family,
                   const std::function<Built(std::mt19937_64&)>& make,
                   std::uint64_t seed) {
  std::mt19937_64 random(seed);
  const int count = filtersPerFamily();
  int bands = 0;
  int sweepMissed = 0;
  int notches = 0;
  double largest = 0;
  for (int k = 0; k < count; ++k) {
    const Built b = make(random);
    SCOPED_TRACE(std::string(family) + " " + std::to_string(k) + ": " +
                 b.label);
    const Chain chain = chainOf(b.ladder);
    const MaskResult result = evaluateMask(b.ladder, b.mask);
    ASSERT_EQ(result.bands.size(), b.mask.size());
    for (std::size_t i = 0; i < b.mask.size(); ++i) {
      const MaskBand& band = b.mask[i];
      SCOPED_TRACE("band " + std::string(bandKindName(band.kind)) + " " +
                   std::to_string(band.lowerHz) + " to " +
                   std::to_string(band.upperHz) + " Hz");
      ++bands;
      const BandResult& got = result.bands[i];
      const Worst swept = sweepWorst(chain, band, kSweepPoints);
      // The search's worst point is a point of the response (but at a
      // notch inside a pass band, whose loss is infinite and as large in
      // numbers as the last bits make it).
      const double there = bandDbAt(chain, band.kind, got.worstHz);
      const bool notch =
          band.kind == BandKind::kPass && got.worstDb > 150 && there > 150;
      if (!notch) {
        EXPECT_NEAR(there, got.worstDb, 1e-4);
      }
      EXPECT_GE(got.worstHz, band.lowerHz);
      EXPECT_LE(got.worstHz, band.upperHz);
      // In dB, positive where the search's point is the worse.
      const double worseBy = band.kind == BandKind::kPass
                                 ? got.worstDb - swept.db
                                 : swept.db - got.worstDb;
      // Never better than the sweep by more than 0.001 dB; worse only
      // where the sweep's points passed a peak by.
      if (notch && swept.db > 150) {
        ++notches;
        continue;
      }
      EXPECT_GE(worseBy, -0.001)
          << "the search found " << got.worstDb << " dB at " << got.worstHz
          << " Hz, the sweep " << swept.db << " dB at " << swept.hertz << " Hz";
      if (worseBy > 0.001) {
        ++sweepMissed;
      } else {
        largest = std::max(largest, std::abs(worseBy));
      }
    }
  }
  std::printf(
      "%s: %d filters, %d bands; %d worst points the sweep of %d points "
      "passed by, %d notches in pass bands (both over 150 dB); elsewhere the "
      "two differ by at most %.2g dB\n",
      family, count, bands, sweepMissed, kSweepPoints, notches, largest);
}

TEST(MaskSearchTest, EllipticBandstopsAgreeWithADenseSweep) {
  compareFamily(
      "elliptic bandstops",
      [](std::mt19937_64& r) {
        return randomElliptic(r, Transformation::kBandstop);
      },
      11);
}

TEST(MaskSearchTest, EllipticBandpassesAgreeWithADenseSweep) {
  compareFamily(
      "elliptic bandpasses",
      [](std::mt19937_64& r) {
        return randomElliptic(r, Transformation::kBandpass);
      },
      12);
}

TEST(MaskSearchTest, EllipticLowpassesAndHighpassesAgreeWithADenseSweep) {
  compareFamily(
      "elliptic lowpasses",
      [](std::mt19937_64& r) {
        return randomElliptic(r, Transformation::kLowpass);
      },
      13);
  compareFamily(
      "elliptic highpasses",
      [](std::mt19937_64& r) {
        return randomElliptic(r, Transformation::kHighpass);
      },
      14);
}

TEST(MaskSearchTest, ChebyshevBandpassesAgreeWithADenseSweep) {
  compareFamily("Chebyshev bandpasses", randomChebyshevBandpass, 15);
}

// Two elliptic bandstops built of E192 values, whose mistuned resonators
// stand a spike of transmission a fraction of a hertz to a few hundred
// hertz wide in the stop band, between the points of a log grid: every
// grid point clears the level by far, the spike does not.
struct SpikeCase {
  const char* label;
  int n;
  double rippleDb;
  double stopDb;
  double lowerHz;  // the stop band's ripple edges
  double upperHz;
  bool seriesFirst;
  MaskBand band;
};

Ladder builtBandstop(const SpikeCase& c) {
  const EllipticStopband stop =
      ellipticStopbandForAttenuation(c.n, c.rippleDb, c.stopDb);
  const PrototypeSynthesis synthesis =
      ellipticLadder(c.n, c.rippleDb, stop.stopEdge, 1.0, c.seriesFirst);
  EXPECT_TRUE(synthesis.ok()) << synthesis.error;
  const Ladder designed = prototypeBandLadder(
      synthesis.ladder, bandstopTransformation(c.lowerHz, c.upperHz), 50);
  return standardValueLadder(designed, ESeries::kE192).ladder;
}

TEST(MaskSearchTest, BuiltBandstopsWithSpikesBetweenGridPointsFail) {
  const SpikeCase cases[] = {
      {"N=4 0.1 dB 40 dB, 1 to 1.1 MHz, shunt first",
       4,
       0.1,
       40,
       1e6,
       1.1e6,
       false,
       {BandKind::kStop, 1.03e6, 1.07e6, 20}},
      {"N=6 0.5 dB 50 dB, 10 to 12 MHz, series first",
       6,
       0.5,
       50,
       10e6,
       12e6,
       true,
       {BandKind::kStop, 10.6e6, 11.3e6, 30}},
  };
  for (const SpikeCase& c : cases) {
    SCOPED_TRACE(c.label);
    const Ladder ladder = builtBandstop(c);
    const Chain chain = chainOf(ladder);
    // The grid's points all lie far inside the level.
    const MaskSearch search({c.band});
    double gridWorst = INFINITY;
    for (const double hertz : search.gridHertz(0)) {
      gridWorst = std::min(gridWorst, bandDbAt(chain, c.band.kind, hertz));
    }
    EXPECT_GT(gridWorst, c.band.db + 10);

    const MaskResult result = evaluateMask(ladder, {c.band});
    const BandResult& got = result.bands[0];
    EXPECT_FALSE(result.passes);
    EXPECT_LT(got.worstDb, c.band.db);
    // The response is that bad there, and no worse within 50 Hz of it
    // (a sweep of 0.001 Hz steps and a refinement).
    EXPECT_NEAR(bandDbAt(chain, c.band.kind, got.worstHz), got.worstDb, 1e-4);
    const Worst around = sweepWorst(
        chain, {c.band.kind, got.worstHz - 50, got.worstHz + 50, 1}, 100001);
    EXPECT_GE(around.db, got.worstDb - 0.001)
        << "the sweep found " << around.db << " dB at " << around.hertz
        << " Hz";

    // ngspice sees the same loss at the same frequency.
    if (!testing::ngspiceAvailable()) continue;
    testing::TempDir dir;
    const double emf = 2.0;
    const testing::Netlist netlist = testing::ladderNetlist(ladder, emf);
    const auto file = dir.path() / "bandstop.cir";
    testing::writeFile(file, netlist.text);
    std::string log;
    const auto voltages = testing::ngspiceVoltages(file, 1, netlist.outputNode,
                                                   {got.worstHz}, log);
    ASSERT_EQ(voltages.size(), 1u) << log;
    const testing::MeasuredS s =
        testing::sFromVoltages(voltages[0], emf, ladder.rSource, ladder.rLoad);
    EXPECT_NEAR(-20 * std::log10(std::abs(s.s21)), got.worstDb, 0.001);
  }
}

}  // namespace
}  // namespace korvel
