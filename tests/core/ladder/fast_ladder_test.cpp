// The compiled evaluator's S21 in dB against the general evaluator's, bit
// for bit, on every kind of branch and on the steep, narrow designs whose
// chains cancel most; and the S21 comparison of two ladders against a walk
// of every point through the general evaluator, to the last bit of its
// figure and its place.
#include "core/ladder/fast_ladder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "core/ladder/component_loss.h"
#include "core/ladder/ladder_comparison.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/prototype_ladders.h"
#include "core/synthesis/synthesis.h"

namespace korvel {
namespace {

// The same double, NaN included.
bool sameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}

std::vector<double> logGrid(double from, double to, int points) {
  std::vector<double> hertz;
  for (int i = 0; i < points; ++i) {
    hertz.push_back(i == points - 1
                        ? to
                        : from * std::pow(to / from, static_cast<double>(i) /
                                                         (points - 1)));
  }
  return hertz;
}

// A branch given by its shorthand alone, as older callers build them.
LadderBranch shorthand(bool series, BranchKind kind, double l, double c) {
  LadderBranch branch;
  branch.series = series;
  branch.kind = kind;
  branch.inductance = l;
  branch.capacitance = c;
  return branch;
}

// The 0.1 dB Chebyshev g values of orders 5 and 9 (published tables).
const std::vector<double> kChebyshev5 = {1.1468, 1.3712, 1.9750, 1.3712,
                                         1.1468};
const std::vector<double> kChebyshev9 = {1.1838, 1.3781, 2.1445, 1.5897, 2.2174,
                                         1.5897, 2.1445, 1.3781, 1.1838};

// A bandpass of g values between 50 ohms, centre f0 and `width` wide, its
// resonators in shorthand only: series resonators in series arms and
// parallel ones to ground, the first element a shunt one.
Ladder shorthandBandpass(const std::vector<double>& g, double f0,
                         double width) {
  const double w0 = 2 * std::numbers::pi * f0;
  const double fraction = width / f0;
  Ladder ladder;
  ladder.rSource = 50;
  ladder.rLoad = 50;
  for (std::size_t k = 0; k < g.size(); ++k) {
    const bool series = k % 2 == 1;
    if (series) {
      const double l = g[k] * 50 / (fraction * w0);
      ladder.branches.push_back(
          shorthand(true, BranchKind::kSeriesResonator, l, 1 / (w0 * w0 * l)));
    } else {
      const double c = g[k] / (50 * fraction * w0);
      ladder.branches.push_back(shorthand(false, BranchKind::kParallelResonator,
                                          1 / (w0 * w0 * c), c));
    }
  }
  return ladder;
}

// The 9-pole 0.1 dB Chebyshev prototype between equal ends, a shunt
// capacitor first.
FilterDesign chebyshev9Design() {
  FilterDesign design;
  design.poleCount = 9;
  design.leadingElement = 2;
  for (std::size_t k = 0; k < kChebyshev9.size(); ++k) {
    design.prototypeValues[k + 1] = kChebyshev9[k];
  }
  design.normalizedLoad = 1;
  return design;
}

PrototypeLadder elliptic(int n, double rippleDb, double stopDb,
                         bool seriesFirst) {
  const EllipticStopband stop =
      ellipticStopbandForAttenuation(n, rippleDb, stopDb);
  return ellipticLadder(n, rippleDb, stop.stopEdge, 1, seriesFirst).ladder;
}

struct Case {
  std::string label;
  Ladder ladder;
  double fromHz;
  double toHz;
};

std::vector<Case> cases() {
  std::vector<Case> all;
  // Single parts, in shorthand only, the series element first.
  Ladder lowpass;
  lowpass.rSource = 50;
  lowpass.rLoad = 50;
  for (std::size_t k = 0; k < kChebyshev5.size(); ++k) {
    const double w = 2 * std::numbers::pi * 100e6;
    lowpass.branches.push_back(
        k % 2 == 0
            ? shorthand(true, BranchKind::kInductor, kChebyshev5[k] * 50 / w, 0)
            : shorthand(false, BranchKind::kCapacitor, 0,
                        kChebyshev5[k] / (50 * w)));
  }
  all.push_back(
      {"Chebyshev lowpass, shorthand, series first", lowpass, 1e6, 1e9});
  const PrototypeLadder chebyshev = designPrototypeLadder(chebyshev9Design());
  all.push_back(
      {"Chebyshev highpass",
       prototypeBandLadder(chebyshev, highpassTransformation(2.4e9), 50), 1e8,
       1e11});
  // Narrow bands, whose chains cancel to many digits.
  all.push_back({"narrow Chebyshev bandpass, shorthand resonators",
                 shorthandBandpass(kChebyshev9, 100e6, 0.2e6), 95e6, 105e6});
  all.push_back({"narrow Chebyshev bandpass, networks",
                 prototypeBandLadder(
                     chebyshev, bandpassTransformation(100e6, 100.1e6), 50),
                 99e6, 101e6});
  all.push_back(
      {"Chebyshev bandstop (the dual resonators)",
       prototypeBandLadder(chebyshev, bandstopTransformation(100e6, 102e6), 75),
       10e6, 1e9});
  // Elliptic arms: a parallel LC in a series arm, a series LC to ground,
  // and their band images of three members, walked part by part.
  const PrototypeLadder shuntFirst = elliptic(9, 0.1, 60, false);
  const PrototypeLadder seriesFirst = elliptic(8, 0.5, 70, true);
  all.push_back(
      {"elliptic lowpass, shunt first",
       prototypeBandLadder(shuntFirst, lowpassTransformation(100e6), 50), 1e6,
       1e9});
  all.push_back(
      {"elliptic highpass, series first",
       prototypeBandLadder(seriesFirst, highpassTransformation(50e6), 50), 1e6,
       1e9});
  all.push_back({"narrow elliptic bandpass, three-member arms",
                 prototypeBandLadder(
                     shuntFirst, bandpassTransformation(100e6, 100.5e6), 50),
                 97e6, 103e6});
  all.push_back(
      {"elliptic bandstop, three-member arms",
       prototypeBandLadder(seriesFirst, bandstopTransformation(1e9, 1.1e9), 50),
       1e8, 1e10});
  const PrototypeSynthesis bessel = besselLadder(7, 3, true);
  EXPECT_TRUE(bessel.error.empty()) << bessel.error;
  all.push_back({"Bessel bandpass, load three times the source",
                 prototypeBandLadder(bessel.ladder,
                                     bandpassTransformation(88e6, 108e6), 50),
                 10e6, 1e9});
  // Loss: resistors everywhere, and the complex walk.
  all.push_back({"lossy narrow bandpass",
                 lossyLadder(shorthandBandpass(kChebyshev5, 100e6, 1e6),
                             {100, 400, 100e6}),
                 90e6, 110e6});
  all.push_back(
      {"lossy elliptic bandpass",
       lossyLadder(prototypeBandLadder(
                       shuntFirst, bandpassTransformation(100e6, 110e6), 50),
                   {80, 1000, 105e6}),
       50e6, 200e6});
  return all;
}

TEST(FastLadderS21Db, IsTheGeneralEvaluatorsBitForBit) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.label);
    const std::vector<double> hertz = logGrid(c.fromHz, c.toHz, 3001);
    std::vector<double> fast(hertz.size());
    FastLadder(c.ladder).s21Db(hertz, fast);
    int differing = 0;
    for (std::size_t i = 0; i < hertz.size(); ++i) {
      const double general = ladderResponse(c.ladder, hertz[i]).s21Db;
      if (!sameBits(fast[i], general) && ++differing <= 3) {
        ADD_FAILURE() << "at " << hertz[i] << " Hz: " << fast[i] << " against "
                      << general;
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST(FastLadderS21Db, FollowsNewValuesAsANewLadderWould) {
  const Ladder ladder = prototypeBandLadder(
      elliptic(7, 0.1, 50, false), bandpassTransformation(100e6, 103e6), 50);
  FastLadder fast(ladder);
  std::vector<double> values(fast.values().begin(), fast.values().end());
  Ladder changed = generalLadder(ladder);
  std::size_t next = 0;
  for (LadderBranch& branch : changed.branches) {
    eachPart(*branch.network, [&](Part& part) {
      values[next] *= 1 + 0.003 * static_cast<double>(next % 5) - 0.006;
      part.value = values[next++];
    });
    branch = networkBranch(branch.series, *branch.network);
  }
  fast.setValues(values);
  const std::vector<double> hertz = logGrid(50e6, 200e6, 801);
  std::vector<double> db(hertz.size());
  fast.s21Db(hertz, db);
  for (std::size_t i = 0; i < hertz.size(); ++i) {
    EXPECT_TRUE(sameBits(db[i], ladderResponse(changed, hertz[i]).s21Db))
        << hertz[i] << " Hz";
  }
}

// The comparison's screen rests on |S21|^2 from Δ lying within a few units
// in the last place of the square of the quotient the general evaluator
// takes, and in dB within far less than its 1E-9 dB window.
TEST(FastLadderS21Db, PowerFromDeltaIsTheQuotientsSquareToAFewUlps) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.label);
    const FastLadder fast(c.ladder);
    const std::vector<double> hertz = logGrid(c.fromHz, c.toHz, 1001);
    std::vector<std::complex<double>> delta(hertz.size());
    fast.deltas(hertz, delta);
    const double k = 2 * std::sqrt(c.ladder.rSource * c.ladder.rLoad);
    for (std::size_t i = 0; i < hertz.size(); ++i) {
      const double power = fast.s21PowerOf(delta[i]);
      const double quotient = std::norm(k / delta[i]);
      if (!(quotient > 1e-300)) continue;  // below any floor
      EXPECT_NEAR(power / quotient, 1.0, 1e-15) << hertz[i] << " Hz";
      EXPECT_NEAR(10 * std::log10(power), fast.s21DbOf(delta[i]), 1e-12)
          << hertz[i] << " Hz";
    }
  }
}

// The comparison as it was first written: every point through the general
// evaluator, the first point of the largest difference kept.
BandComparison walkedDeparture(const Ladder& file, const Ladder& design,
                               const std::vector<double>& hertz) {
  BandComparison band;
  for (const double f : hertz) {
    const double a = ladderResponse(file, f).s21Db;
    const double b = ladderResponse(design, f).s21Db;
    const double fa = std::isnan(a) ? kFloorDb : std::max(a, kFloorDb);
    const double fb = std::isnan(b) ? kFloorDb : std::max(b, kFloorDb);
    if (std::abs(fa - fb) > band.worstDb) {
      band.worstDb = std::abs(fa - fb);
      band.atHz = f;
    }
  }
  return band;
}

// Every value to `digits` significant digits, as a file might carry it.
Ladder rounded(const Ladder& ladder, int digits) {
  Ladder out = generalLadder(ladder);
  for (LadderBranch& branch : out.branches) {
    eachPart(*branch.network, [&](Part& part) {
      const double scale =
          std::pow(10.0, digits - 1 - std::floor(std::log10(part.value)));
      part.value = std::round(part.value * scale) / scale;
    });
    branch = networkBranch(branch.series, *branch.network);
  }
  return out;
}

TEST(S21Departure, IsTheWalkOfEveryPointToTheLastBit) {
  struct Pair {
    std::string label;
    Ladder file;
    Ladder design;
    FrequencyBand band;
  };
  std::vector<Pair> pairs;
  const PrototypeLadder steep = elliptic(9, 0.1, 60, false);
  const FrequencyBand narrow = bandpassTransformation(100e6, 100.5e6);
  const Ladder steepBandpass = prototypeBandLadder(steep, narrow, 50);
  pairs.push_back({"narrow elliptic bandpass, four digits",
                   rounded(steepBandpass, 4), steepBandpass, narrow});
  pairs.push_back({"narrow elliptic bandpass, six digits",
                   rounded(steepBandpass, 6), steepBandpass, narrow});
  const FrequencyBand stop = bandstopTransformation(100e6, 101e6);
  const Ladder bandstop = prototypeBandLadder(steep, stop, 50);
  pairs.push_back(
      {"elliptic bandstop, five digits", rounded(bandstop, 5), bandstop, stop});
  const FrequencyBand fm = bandpassTransformation(88e6, 108e6);
  const Ladder shorthandFm = shorthandBandpass(kChebyshev9, 97.5e6, 20e6);
  pairs.push_back({"Chebyshev bandpass in shorthand, five digits",
                   rounded(shorthandFm, 5), shorthandFm, fm});
  // A load a millionth off: the departure is almost level across the pass
  // band, so that many points lie within the screen's window of the worst.
  Ladder offLoad = shorthandFm;
  offLoad.rLoad *= 1 + 1e-6;
  pairs.push_back({"load a millionth off", offLoad, shorthandFm, fm});
  pairs.push_back({"identical ladders", shorthandFm, shorthandFm, fm});
  // The same filter scaled to 75 ohms: S21 is the same but for rounding,
  // so the worst point is decided in the last bits.
  Ladder scaled = generalLadder(shorthandFm);
  scaled.rSource *= 1.5;
  scaled.rLoad *= 1.5;
  for (LadderBranch& branch : scaled.branches) {
    eachPart(*branch.network, [](Part& part) {
      part.value *= part.kind == PartKind::kInductor ? 1.5 : 1 / 1.5;
    });
    branch = networkBranch(branch.series, *branch.network);
  }
  pairs.push_back({"the same filter at 75 ohms", scaled, shorthandFm, fm});
  // An all-pole bandstop: every arm resonates at the centre, where the
  // design's S21 is no number and the file's is deep.
  const FrequencyBand allPoleStop = bandstopTransformation(100e6, 102e6);
  const Ladder chebyshevStop = prototypeBandLadder(
      designPrototypeLadder(chebyshev9Design()), allPoleStop, 50);
  pairs.push_back({"Chebyshev bandstop, four digits", rounded(chebyshevStop, 4),
                   chebyshevStop, allPoleStop});
  const FrequencyBand lowpass = lowpassTransformation(100e6);
  const Ladder lossy =
      lossyLadder(prototypeBandLadder(steep, lowpass, 50), {50, 300, 100e6});
  pairs.push_back({"lossy elliptic lowpass, four digits", rounded(lossy, 4),
                   lossy, lowpass});

  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.label);
    const JudgedBands judged = judgedBands(p.band);
    for (const FrequencyRanges* ranges : {&judged.pass, &judged.stop}) {
      std::vector<double> hertz;
      for (const auto& [from, to] : *ranges) {
        const std::vector<double> grid = logGrid(from, to, 2001);
        hertz.insert(hertz.end(), grid.begin(), grid.end());
      }
      const BandComparison walked = walkedDeparture(p.file, p.design, hertz);
      const BandComparison fast =
          s21Departure(p.file, p.design, *ranges, 1.0, kFloorDb);
      EXPECT_TRUE(sameBits(fast.worstDb, walked.worstDb))
          << fast.worstDb << " against " << walked.worstDb;
      EXPECT_TRUE(sameBits(fast.atHz, walked.atHz))
          << fast.atHz << " against " << walked.atHz;
      EXPECT_EQ(fast.fromHz, ranges->front().first);
      EXPECT_EQ(fast.toHz, ranges->back().second);
    }
    // A linear grid from 0 Hz, as the file check lays it (0 left out).
    const double top = judged.pass.back().second;
    std::vector<double> linear;
    for (int i = 1; i <= 2000; ++i) linear.push_back(top * i / 2000);
    const BandComparison walked = walkedDeparture(p.file, p.design, linear);
    const BandComparison fast =
        s21Departure(p.file, p.design, linear, kPassBandLimitDb, kFloorDb);
    EXPECT_TRUE(sameBits(fast.worstDb, walked.worstDb))
        << fast.worstDb << " against " << walked.worstDb;
    EXPECT_TRUE(sameBits(fast.atHz, walked.atHz));
  }
}

// A series LC to ground, 1 H and 1 F, at the frequency where ω is exactly
// 1: its reactance is exactly 0, so the design's S21 is no number (the
// floor); the file's, a little detuned, is merely deep, and that point
// departs the most.
TEST(S21Departure, APointWithNoNumberIsStillJudged) {
  Ladder design;
  design.rSource = 1;
  design.rLoad = 1;
  design.branches.push_back(networkBranch(
      false, seriesNetwork({partNetwork(PartKind::kInductor, 1, "L1"),
                            partNetwork(PartKind::kCapacitor, 1, "C1")})));
  double notch = 1 / (2 * std::numbers::pi);
  for (int step = 0; step < 8 && 2.0 * std::numbers::pi * notch != 1.0;
       ++step) {
    notch =
        std::nextafter(notch, 2.0 * std::numbers::pi * notch < 1 ? 1.0 : 0.0);
  }
  ASSERT_EQ(2.0 * std::numbers::pi * notch, 1.0);
  ASSERT_TRUE(std::isnan(ladderResponse(design, notch).s21Db));
  Ladder file = generalLadder(design);
  file.branches[0].network->members[0].part.value *= 1 + 1e-7;
  file.branches[0] = networkBranch(false, *file.branches[0].network);
  std::vector<double> hertz = logGrid(0.99 * notch, 1.01 * notch, 41);
  hertz[20] = notch;
  const BandComparison walked = walkedDeparture(file, design, hertz);
  ASSERT_EQ(walked.atHz, notch);
  const BandComparison fast =
      s21Departure(file, design, hertz, kStopBandLimitDb, kFloorDb);
  EXPECT_TRUE(sameBits(fast.worstDb, walked.worstDb))
      << fast.worstDb << " against " << walked.worstDb;
  EXPECT_EQ(fast.atHz, notch);
}

}  // namespace
}  // namespace korvel
