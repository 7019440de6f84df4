// Masks against the textbook responses: a band's worst point, at an edge or
// inside the band (a ripple peak), is found where the Chebyshev formula puts
// it and to within 0.001 dB of the value it gives; a level just inside the
// worst point passes and one just outside fails. The fast evaluator the
// search runs on agrees with the ladder model's own evaluator and with
// ngspice on every kind of branch.
#include "core/mask/mask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/ladder/component_loss.h"
#include "core/ladder/fast_ladder.h"
#include "core/ladder/ladder_check.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/prototype_ladders.h"
#include "core/mask/mask_search.h"
#include "core/mask/smallest_order.h"
#include "core/synthesis/synthesis.h"
#include "support/ngspice_runner.h"
#include "textbook_filters.h"

namespace korvel {
namespace {

using testing::Shape;

// Band edge of the lowpass and highpass ladders and centre of the bandpass ones. Masks are written
// as multiples of it, so a frequency divided by kFc is the lowpass Ω that the formulas take.
constexpr double kFc = 100e6;

// The 5-pole 0.1 dB Chebyshev lowpass of cut-off (ripple band edge) fc.
Ladder chebyshev5() {
  return testing::textbookLadder(testing::chebyshevValues(5, 0.1),
                                 Shape::kLowpass, 50, kFc);
}

// Beyond the ripple band the loss only rises, so a stop band from 2fc is worst at its lower edge.
// There T5(2) = 16·32 - 20·8 + 5·2 = 362, and with k = 10^0.01 - 1 = 0.02329 the loss is 10
// log10(1 + k·362²) = 34.85 dB.
TEST(MaskTest, StopBandAtTwiceTheCutoffPassesAt348AndFailsAt349) {
  const double analytic = testing::chebyshevLossDb(5, 0.1, 2.0);
  // The formula helper is itself held to a known figure first. ASSERT ends the test if that fails,
  // since every later expectation is built on this number.
  ASSERT_NEAR(analytic, 34.85, 0.005);  // the published figure
  const Ladder ladder = chebyshev5();
  struct Case {
    double level;
    bool passes;
  };
  // The two levels enclose 34.848 dB closely: margins of about +0.048 and -0.052 dB. An error of a
  // tenth of a dB in the worst point would turn one of the verdicts.
  for (const Case& c : {Case{34.8, true}, Case{34.9, false}}) {
    const MaskResult result =
        evaluateMask(ladder, {{BandKind::kStop, 2 * kFc, 10 * kFc, c.level}});
    SCOPED_TRACE("stop band 2fc..10fc at " + std::to_string(c.level) + " dB");
    ASSERT_EQ(result.bands.size(), 1u);
    const BandResult& band = result.bands[0];
    EXPECT_EQ(band.passes, c.passes);
    EXPECT_EQ(result.passes, c.passes);
    EXPECT_NEAR(band.worstDb, analytic, 0.001);
    // Compared exactly, not within a tolerance: when an edge is the worst point, the frequency
    // given as the band's limit must come back unchanged, with no rounding from a grid or a
    // refinement step.
    EXPECT_EQ(band.worstHz, 2 * kFc);  // the edge itself
    EXPECT_NEAR(band.marginDb, analytic - c.level, 0.001);
    // With a single band the summary has to point at index 0 and carry that band's margin
    // unchanged, hence the exact comparison.
    EXPECT_EQ(result.worstBand, 0u);
    EXPECT_EQ(result.worstMarginDb, band.marginDb);
  }
}

TEST(MaskTest, PassbandReturnLossOfA01DbDesignIs1643) {
  const double analytic = testing::returnLossDb(0.1);
  ASSERT_NEAR(analytic, 16.43, 0.005);
  const Ladder ladder = chebyshev5();
  struct Case {
    double level;
    bool passes;
  };
  for (const Case& c : {Case{16.4, true}, Case{16.5, false}}) {
    const MaskResult result = evaluateMask(
        ladder, {{BandKind::kReturnLoss, kFc / 100, kFc, c.level}});
    SCOPED_TRACE("return loss fc/100..fc at " + std::to_string(c.level));
    EXPECT_EQ(result.bands[0].passes, c.passes);
    // No frequency is checked here because the worst point is not unique: the loss reaches 0.1 dB
    // at Ω = 0.309, at 0.809 and at the band edge 1, and rounding decides which of them wins.
    EXPECT_NEAR(result.bands[0].worstDb, analytic, 0.001);
    EXPECT_NEAR(result.bands[0].marginDb, analytic - c.level, 0.001);
  }
}

// Bands whose worst point the formula places: a ripple peak inside the
// band (T_N(Ω) = ±1 at Ω = cos(kπ/N)) or one of its edges.
struct WorstCase {
  const char* label;
  int n;
  Shape shape;
  BandKind kind;
  double lowerOmega;  // the band, in Ω (for a bandpass: above the centre)
  double upperOmega;
  // Equals lowerOmega or upperOmega in the cases where an edge is worst; otherwise it lies
  // strictly between them.
  double worstOmega;  // where the formula puts the worst point
};

TEST(MaskTest, WorstPointLiesWhereTheChebyshevFormulaPutsIt) {
  // The peaks are at Ω = 0.809 and 0.309 for N=5, 0.901 for N=7 and 0.866 for N=6. Each band set
  // around a peak holds just that one, so its worst point is unique. A new case must keep this:
  // widening 0.5..0.9 down to 0.3 would let in a second peak of equal height.
  const double cosPi5 = std::cos(std::numbers::pi / 5);
  const double cos2Pi5 = std::cos(2 * std::numbers::pi / 5);
  const double cosPi7 = std::cos(std::numbers::pi / 7);
  const double cosPi6 = std::cos(std::numbers::pi / 6);
  const std::vector<WorstCase> cases = {
      {"N=5 pass band around the first ripple peak", 5, Shape::kLowpass,
       BandKind::kPass, 0.5, 0.9, cosPi5},
      {"N=5 pass band around the second ripple peak", 5, Shape::kLowpass,
       BandKind::kPass, 0.2, 0.6, cos2Pi5},
      {"N=5 return loss around the first ripple peak", 5, Shape::kLowpass,
       BandKind::kReturnLoss, 0.5, 0.9, cosPi5},
      {"N=7 pass band around its top ripple peak", 7, Shape::kLowpass,
       BandKind::kPass, 0.7, 0.95, cosPi7},
      {"N=6 (unequal load) return loss around a peak", 6, Shape::kLowpass,
       BandKind::kReturnLoss, 0.75, 0.93, cosPi6},
      {"N=5 pass band falling from a peak: worst at its lower edge", 5,
       Shape::kLowpass, BandKind::kPass, 0.85, 0.95, 0.85},
      {"N=5 pass band rising to the edge: worst at its upper edge", 5,
       Shape::kLowpass, BandKind::kPass, 0.96, 0.999, 0.999},
      {"N=5 highpass stop band: worst at its upper edge", 5, Shape::kHighpass,
       BandKind::kStop, 2.0, 10.0, 2.0},
      {"N=5 bandpass return loss around a peak above the centre", 5,
       Shape::kBandpass, BandKind::kReturnLoss, 0.5, 0.9, cosPi5},
      {"N=5 bandpass upper stop band: worst at its lower edge", 5,
       Shape::kBandpass, BandKind::kStop, 1.5, 6.0, 1.5},
  };
  // Needed by the bandpass cases; calls elsewhere leave it out for lowpass and highpass.
  const double bandwidth = 10e6;
  for (const WorstCase& c : cases) {
    SCOPED_TRACE(c.label);
    const Ladder ladder = testing::textbookLadder(
        testing::chebyshevValues(c.n, 0.1), c.shape, 50, kFc, bandwidth);
    const double f1 =
        testing::frequencyOf(c.shape, c.lowerOmega, kFc, bandwidth);
    const double f2 =
        testing::frequencyOf(c.shape, c.upperOmega, kFc, bandwidth);
    // Ω and frequency run in opposite directions for a highpass: Ω = 2..10 becomes fc/2 down to
    // fc/10, so f1 is the higher one. A mask band needs its lower edge first.
    const double lower = std::min(f1, f2);
    const double upper = std::max(f1, f2);
    const double worstHz =
        testing::frequencyOf(c.shape, c.worstOmega, kFc, bandwidth);
    const double loss = testing::chebyshevLossDb(c.n, 0.1, c.worstOmega);
    // Return loss is lowest exactly where insertion loss is highest, so the same ripple peak is
    // the worst point for both kinds of band; only the figure has to be converted.
    const double expected =
        c.kind == BandKind::kReturnLoss ? testing::returnLossDb(loss) : loss;
    // The level of 1 dB has no part in this test, which looks at the worst point's value and place
    // and not at the verdict or margin.
    const MaskResult result =
        evaluateMask(ladder, {{c.kind, lower, upper, 1.0}});
    const BandResult& band = result.bands[0];
    EXPECT_NEAR(band.worstDb, expected, 0.001);
    // A ripple peak is flat: its value is found long before its place, so
    // the frequency asks more of the refinement than the value does.
    EXPECT_NEAR(band.worstHz / worstHz, 1.0, 1e-6)
        << "worst at " << band.worstHz << " Hz, formula " << worstHz;
  }
}

TEST(MaskTest, TheRefinementFindsTheRipplePeakBetweenGridPoints) {
  // The grid alone would miss the peak's place by up to half a step
  // (about 0.1 %): the refined point lies within 1E-6 of it, and its value
  // is at least as bad as every grid point's.
  const Ladder ladder = chebyshev5();
  // cos(π/5) = 0.8090, so the peak is at 80.90 MHz, inside all four bands below.
  const double peak = std::cos(std::numbers::pi / 5) * kFc;
  const double loss = testing::chebyshevLossDb(5, 0.1, peak / kFc);
  // Changing the lower edge moves the grid points relative to the fixed peak, so the result cannot
  // rest on one of them happening to fall on it.
  for (const double lower : {0.50, 0.51, 0.53, 0.57}) {
    SCOPED_TRACE("band from " + std::to_string(lower) + " fc");
    const MaskResult result =
        evaluateMask(ladder, {{BandKind::kPass, lower * kFc, 0.9 * kFc, 1}});
    EXPECT_NEAR(result.bands[0].worstHz / peak, 1.0, 1e-6);
    // Tighter than the 0.001 dB used elsewhere. Near a flat peak the loss changes with the square
    // of the frequency error, so a place good to 1E-6 leaves almost no error in the value.
    EXPECT_NEAR(result.bands[0].worstDb, loss, 1e-6);
  }
}

TEST(MaskTest, EveryBandIsJudgedAndTheWorstNamed) {
  const Ladder ladder = chebyshev5();
  // Margins are signed so that positive means passing: level minus loss for a pass band, loss or
  // return loss minus level for the other two. The failing band stands in the middle, so neither
  // the first nor the last index is right by accident.
  const std::vector<MaskBand> mask = {
      {BandKind::kPass, kFc / 100, kFc, 0.2},       // margin 0.1
      {BandKind::kStop, 2 * kFc, 10 * kFc, 40},     // margin -5.15
      {BandKind::kReturnLoss, kFc / 100, kFc, 10},  // margin 6.43
  };
  const MaskResult result = evaluateMask(ladder, mask);
  ASSERT_EQ(result.bands.size(), 3u);
  EXPECT_TRUE(result.bands[0].passes);
  EXPECT_FALSE(result.bands[1].passes);
  EXPECT_TRUE(result.bands[2].passes);
  EXPECT_FALSE(result.passes);
  // The worst band is the one with the lowest signed margin, counted from 0, whereas the messages
  // of maskError count bands from 1.
  EXPECT_EQ(result.worstBand, 1u);
  EXPECT_NEAR(result.worstMarginDb, testing::chebyshevLossDb(5, 0.1, 2) - 40,
              0.001);
  EXPECT_NEAR(result.bands[0].marginDb, 0.1, 0.001);
  EXPECT_NEAR(result.bands[2].marginDb, testing::returnLossDb(0.1) - 10, 0.001);
}

// An elliptic lowpass of N poles, 0.5 dB ripple up to 1 MHz and at least
// 40 dB from its stop edge on: its ripple and its minimum attenuation are
// exactly those numbers, but for the rounding of its synthesis.
Ladder ellipticLowpass(int n) {
  const EllipticStopband stop = ellipticStopbandForAttenuation(n, 0.5, 40);
  const PrototypeSynthesis synthesis =
      ellipticLadder(n, 0.5, stop.stopEdge, 1.0, false);
  EXPECT_TRUE(synthesis.ok()) << synthesis.error;
  return prototypeBandLadder(synthesis.ladder, lowpassTransformation(1e6), 50);
}

// A level asked at exactly what the design gives passes with a margin of
// 0, not of the 1E-15 dB of rounding either way; 2E-6 dB beyond it fails.
TEST(MaskTest, ALevelAtExactlyTheDesignsOwnPassesWithAMarginOf0) {
  const Ladder ladder = ellipticLowpass(5);
  struct Case {
    const char* label;
    MaskBand band;
    bool passes;
  };
  const Case cases[] = {
      {"40 dB asked of the 40 dB stop band",
       {BandKind::kStop, 1.3e6, 10e6, 40},
       true},
      {"0.5 dB asked of the 0.5 dB ripple",
       {BandKind::kPass, 1e3, 1e6, 0.5},
       true},
      {"2E-6 dB more than the stop band gives",
       {BandKind::kStop, 1.3e6, 10e6, 40 + 2e-6},
       false},
      {"2E-6 dB less than the ripple",
       {BandKind::kPass, 1e3, 1e6, 0.5 - 2e-6},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const MaskResult result = evaluateMask(ladder, {c.band});
    EXPECT_EQ(result.passes, c.passes);
    if (c.passes) {
      EXPECT_EQ(result.bands[0].marginDb, 0.0);
      EXPECT_FALSE(std::signbit(result.bands[0].marginDb));
    } else {
      EXPECT_NEAR(result.bands[0].marginDb, -2e-6, 1e-8);
    }
  }
  // So the order that meets 40 dB from 1.3 MHz is the one designed for it.
  const OrderSearch search = smallestOrder({{BandKind::kStop, 1.3e6, 10e6, 40}},
                                           [](int n) -> OrderDesign {
                                             if (n < 3 || n > 9) {
                                               return {std::nullopt, "none"};
                                             }
                                             return {ellipticLowpass(n), ""};
                                           });
  ASSERT_TRUE(search.chosen);
  EXPECT_EQ(search.chosen->order, 5);
}

TEST(MaskTest, ValidationNamesTheBandAtFault) {
  struct Case {
    const char* label;
    std::vector<MaskBand> mask;
    std::string message;  // empty: valid
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Placed ahead of a faulty band so that the number in the message has to be the band's real
  // position, not a fixed 1.
  const MaskBand good{BandKind::kPass, 1e6, 2e6, 1};
  const std::vector<Case> cases = {
      {"a good mask", {good, {BandKind::kStop, 3e6, 1e7, 40}}, ""},
      {"no bands", {}, ""},
      {"F1 above F2",
       {good, {BandKind::kStop, 2e8, 1e8, 40}},
       "band 2 (stop): F1 = 2e+08 Hz is not below F2 = 1e+08 Hz; F1 must lie "
       "below F2"},
      {"F1 equal to F2",
       {{BandKind::kReturnLoss, 5e6, 5e6, 20}},
       "band 1 (return loss): F1 = 5e+06 Hz is not below F2 = 5e+06 Hz; F1 "
       "must lie below F2"},
      {"F1 at 0 Hz",
       {{BandKind::kPass, 0, 1e6, 1}},
       "band 1 (pass): F1 = 0 Hz; a band edge must be a finite frequency "
       "above 0 Hz"},
      {"F1 below 0 Hz",
       {good, good, {BandKind::kStop, -5, 1e6, 30}},
       "band 3 (stop): F1 = -5 Hz; a band edge must be a finite frequency "
       "above 0 Hz"},
      {"F2 infinite",
       {{BandKind::kStop, 1e6, inf, 30}},
       "band 1 (stop): F2 = inf Hz; a band edge must be a finite frequency "
       "above 0 Hz"},
      {"F1 not a number",
       {{BandKind::kStop, nan, 1e6, 30}},
       "band 1 (stop): F1 = nan Hz; a band edge must be a finite frequency "
       "above 0 Hz"},
      {"level 0",
       {good, {BandKind::kReturnLoss, 1e6, 2e6, 0}},
       "band 2 (return loss): DB = 0; the level must be a finite number of dB "
       "above 0"},
      {"level below 0",
       {{BandKind::kPass, 1e6, 2e6, -3}},
       "band 1 (pass): DB = -3; the level must be a finite number of dB above "
       "0"},
      {"level infinite",
       {{BandKind::kStop, 1e6, 2e6, inf}},
       "band 1 (stop): DB = inf; the level must be a finite number of dB "
       "above 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::optional<std::string> error = maskError(c.mask);
    if (c.message.empty()) {
      // The streamed *error is evaluated only when the expectation fails, which is when there is
      // an error to dereference.
      EXPECT_FALSE(error.has_value()) << *error;
    } else {
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(*error, c.message);
    }
  }
}

// One decade takes 400 steps and so 401 points, two take 801. An octave, 0.301 of a decade, would
// get only about 121 and is raised to the minimum; twelve decades are held at the maximum.
TEST(MaskTest, GridsGrowWithTheBandsDecades) {
  struct Case {
    double lower;
    double upper;
    int points;
  };
  for (const Case& c :
       {Case{1e6, 2e6, kMinimumBandPoints}, Case{1e6, 1e7, 401},
        Case{1e6, 1e8, 801}, Case{1, 1e12, kMaximumBandPoints}}) {
    SCOPED_TRACE(std::to_string(c.lower) + " .. " + std::to_string(c.upper));
    EXPECT_EQ(bandPoints(c.lower, c.upper), c.points);
  }
}

// Ladders of every kind of branch the evaluator steps through differently.
struct EvaluatorCase {
  const char* label;
  Ladder ladder;
};

// Both comparisons below, with the ladder model and with ngspice, run over this list, so a new
// kind of branch added here is covered by both.
std::vector<EvaluatorCase> evaluatorCases() {
  const auto l = [](double v, const char* name) {
    return partNetwork(PartKind::kInductor, v, name);
  };
  const auto c = [](double v, const char* name) {
    return partNetwork(PartKind::kCapacitor, v, name);
  };
  std::vector<EvaluatorCase> cases;
  cases.push_back({"lowpass, shunt first",
                   testing::textbookLadder(testing::chebyshevValues(5, 0.1),
                                           Shape::kLowpass, 50, kFc)});
  cases.push_back({"highpass, even order, unequal load",
                   testing::textbookLadder(testing::chebyshevValues(6, 0.5),
                                           Shape::kHighpass, 75, kFc)});
  cases.push_back(
      {"bandpass", testing::textbookLadder(testing::chebyshevValues(7, 0.1),
                                           Shape::kBandpass, 50, kFc, 8e6)});
  // Shorthand branches only, series first, as older callers build them.
  cases.push_back(
      {"shorthand bandpass, series first",
       testing::bandpassOf(testing::butterworthG(4), 50, kFc, 20e6, true)});
  // The duals: a parallel LC in a series arm, a series LC in a shunt arm
  // (a bandstop), and an elliptic-style arm of three members.
  Ladder bandstop;
  bandstop.rSource = 50;
  bandstop.rLoad = 50;
  bandstop.branches.push_back(
      networkBranch(true, parallelNetwork({l(80e-9, "L1"), c(30e-12, "C1")})));
  bandstop.branches.push_back(
      networkBranch(false, seriesNetwork({c(20e-12, "C2"), l(120e-9, "L2")})));
  bandstop.branches.push_back(networkBranch(
      true, parallelNetwork({seriesNetwork({l(40e-9, "L3"), c(60e-12, "C3")}),
                             l(90e-9, "L4"), c(10e-12, "C4")})));
  bandstop.branches.push_back(networkBranch(false, c(25e-12, "C5")));
  // The ladder is copied into the list, so it can serve again below as the lossless start of the
  // last case.
  cases.push_back({"bandstop and elliptic arms", bandstop});
  // Loss: every part with a finite Q, and a plain resistor in an arm.
  Ladder lossy =
      lossyLadder(testing::textbookLadder(testing::chebyshevValues(5, 0.1),
                                          Shape::kBandpass, 50, kFc, 10e6),
                  {120, 400, kFc});
  // Appended after lossyLadder has run, so L9 stays ideal and the 3 ohm resistor is the only loss
  // in this arm.
  lossy.branches.push_back(networkBranch(
      true, seriesNetwork(
                {partNetwork(PartKind::kResistor, 3, "R9"), l(5e-9, "L9")})));
  cases.push_back({"lossy bandpass with a resistor arm", lossy});
  cases.push_back(
      {"lossy elliptic arms", lossyLadder(bandstop, {50, 200, kFc})});
  return cases;
}

TEST(MaskTest, FastEvaluatorAgreesWithTheLadderModel) {
  for (const EvaluatorCase& c : evaluatorCases()) {
    SCOPED_TRACE(c.label);
    FastLadder fast(c.ladder);
    // Steps of a constant ratio spread some 98 frequencies evenly over the three decades from 1
    // MHz to 1 GHz.
    for (double hertz = 1e6; hertz < 1e9; hertz *= 1.0731) {
      const TwoPortResponse r = twoPortResponse(c.ladder, hertz);
      const FastLadder::Ratios ratios = fast.at(hertz);
      // The ratio is one of powers, hence 10 log10. The tolerance is relative above 1 dB and
      // absolute below it, where the loss in a pass band can come close to 0 dB.
      EXPECT_NEAR(10 * std::log10(ratios.loss), r.insertionLossDb(),
                  1e-9 * std::max(1.0, r.insertionLossDb()))
          << hertz << " Hz";
      const double s11 = std::norm(r.s11);
      // Both ratios share one scale, so reflected over loss is |S11|². The fixed 1e-12 keeps the
      // tolerance from vanishing at reflection zeros, where s11 itself is nearly 0.
      EXPECT_NEAR(ratios.reflected / ratios.loss, s11, 1e-12 + 1e-9 * s11)
          << hertz << " Hz";
    }
  }
}

TEST(MaskTest, FastEvaluatorAgreesWithNgspice) {
  if (!testing::ngspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  // The netlist's source and the conversion from voltages to S-parameters must use the same value,
  // or every S-parameter would be off by their ratio.
  const double emf = 2.0;
  for (const EvaluatorCase& c : evaluatorCases()) {
    SCOPED_TRACE(c.label);
    testing::TempDir dir;
    const testing::Netlist netlist = testing::ladderNetlist(c.ladder, emf);
    const auto file = dir.path() / "ladder.cir";
    testing::writeFile(file, netlist.text);
    const std::vector<double> hertz = {3e6, 40e6, 91e6, 100e6, 107e6, 250e6};
    std::string log;
    const auto voltages =
        testing::ngspiceVoltages(file, 1, netlist.outputNode, hertz, log);
    // Without this check an ngspice run that gave no output would pass, as the loop below would
    // have nothing to compare. The log shows why it failed.
    ASSERT_EQ(voltages.size(), hertz.size()) << log;
    FastLadder fast(c.ladder);
    for (const testing::NodeVoltages& v : voltages) {
      const testing::MeasuredS s =
          testing::sFromVoltages(v, emf, c.ladder.rSource, c.ladder.rLoad);
      // Evaluated at the frequency reported with the voltages rather than the one asked for, so
      // both sides refer to the same point.
      const FastLadder::Ratios ratios = fast.at(v.hertz);
      const double spiceLoss = -20 * std::log10(std::abs(s.s21));
      EXPECT_NEAR(10 * std::log10(ratios.loss), spiceLoss,
                  1e-4 * std::max(1.0, spiceLoss))
          << v.hertz << " Hz";
      EXPECT_NEAR(ratios.reflected / ratios.loss, std::norm(s.s11), 1e-6)
          << v.hertz << " Hz";
    }
  }
}

TEST(MaskTest, NewValuesChangeTheResponseAsANewLadderWould) {
  const Ladder ladder = testing::textbookLadder(
      testing::chebyshevValues(5, 0.1), Shape::kBandpass, 50, kFc, 10e6);
  FastLadder fast(ladder);
  std::vector<double> values(fast.values().begin(), fast.values().end());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The factors go 0.99, 1.00, 1.01 in turn, so neighbouring parts move differently and the
    // response really changes shape instead of merely shifting in frequency.
    values[i] *= 1 + 0.01 * static_cast<double>(i % 3) - 0.01;
  }
  fast.setValues(values);
  // The same values built into a ladder from scratch.
  Ladder changed = ladder;
  std::size_t next = 0;
  for (LadderBranch& branch : changed.branches) {
    // Relies on two things: each branch of this bandpass holds a network whose members are single
    // parts, and fast.values() lists them branch by branch in member order. Otherwise next would
    // pair values with the wrong parts.
    for (Network& member : branch.network->members) {
      member.part.value = values[next++];
    }
    // Built anew from the edited network, so that whatever networkBranch derives from the part
    // values matches the new ones.
    branch = networkBranch(branch.series, *branch.network);
  }
  // The passband is 10 MHz wide around 100 MHz, so this range takes in both the ripple and the
  // skirts, where small changes of value show most.
  for (double hertz = 80e6; hertz < 120e6; hertz *= 1.0173) {
    const TwoPortResponse r = twoPortResponse(changed, hertz);
    EXPECT_NEAR(10 * std::log10(fast.at(hertz).loss), r.insertionLossDb(),
                1e-9 * std::max(1.0, r.insertionLossDb()));
  }
}

}  // namespace
}  // namespace korvel
