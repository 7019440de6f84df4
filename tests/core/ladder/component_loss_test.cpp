// Component loss from unloaded Q: the published 6-pole 2.3 GHz bandpass,
// the dissipation estimate across orders, and the loss resistors
// themselves (their values, names and places, fixed over frequency).
#include "core/ladder/component_loss.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "core/ladder/ladder_check.h"
#include "core/ladder/ladder_figures.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/sweep.h"

namespace korvel {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// The band of geometric centre f0 and width bw: f1·f2 = f0², f2 − f1 = bw.
Passband bandAround(double centre, double width) {
  const double lower =
      0.5 * (std::sqrt(width * width + 4 * centre * centre) - width);
  return bandpassBand(lower, lower + width);
}

TEST(ComponentLoss, ThePublishedSixPoleBandpassAt2_3GHz) {
  // 0.01 dB Chebyshev, N = 6, centred on 2.3 GHz, 26.9 MHz wide, from
  // 50 ohms into the load g7 calls for; inductors of Q 1400, lossless
  // capacitors: every resonator has Q 1400. Published: 2.014 dB at the
  // centre.
  const std::vector<double> g = testing::chebyshevG(6, 0.01);
  struct Case {
    const char* name;
    bool seriesFirst;
    double load;  // ohms, as published
  } cases[] = {
      {"series resonator first", true, 55.0},
      {"parallel resonator first (the dual)", false, 45.42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ladder lossless =
        testing::bandpassOf(g, 50, 2.3e9, 26.9e6, c.seriesFirst);
    EXPECT_NEAR(lossless.rLoad, c.load, 0.05);
    ComponentQ q;
    q.inductorQ = 1400;
    q.hertz = 2.3e9;
    const Ladder built = lossyLadder(lossless, q);
    const PassbandFigures figures =
        passbandFigures(built, bandAround(2.3e9, 26.9e6));
    EXPECT_NEAR(figures.referenceHz, 2.3e9, 1e-3);
    EXPECT_NEAR(figures.insertionLossDb, 2.014, 0.0006);
    // The lossless design loses no more than its ripple there.
    EXPECT_LT(
        passbandFigures(lossless, bandAround(2.3e9, 26.9e6)).insertionLossDb,
        0.0101);
  }
}

TEST(ComponentLoss, TheDissipationEstimateHoldsForNarrowBandpassesOfAnyOrder) {
  // The loss a narrow bandpass gains from parts of quality Q, at its
  // centre: about 4.343 · Σg / (FBW · Q) dB. For the published design that
  // is 2.009 dB.
  const std::vector<double> published = testing::chebyshevG(6, 0.01);
  const double sumPublished =
      std::accumulate(published.begin() + 1, published.end() - 1, 0.0);
  EXPECT_NEAR(4.343 * sumPublished / (26.9e6 / 2.3e9 * 1400), 2.009, 0.0005);

  struct Case {
    const char* name;
    std::vector<double> g;
  };
  std::vector<Case> cases;
  for (int n = 2; n <= 10; ++n) {
    cases.push_back({"Butterworth", testing::butterworthG(n)});
    cases.push_back({"Chebyshev 0.01 dB", testing::chebyshevG(n, 0.01)});
    cases.push_back({"Chebyshev 0.1 dB", testing::chebyshevG(n, 0.1)});
  }
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.g.size()) - 2;
    const double sumG = std::accumulate(c.g.begin() + 1, c.g.end() - 1, 0.0);
    for (double fbw : {0.005, 0.01, 0.02}) {
      for (double quality : {500.0, 2000.0}) {
        const double centre = 1e9;
        const Ladder lossless =
            testing::bandpassOf(c.g, 50, centre, fbw * centre, n % 2 == 0);
        ComponentQ q;
        q.inductorQ = quality;
        q.hertz = centre;
        const Ladder built = lossyLadder(lossless, q);
        const double dissipation =
            twoPortResponse(built, centre).insertionLossDb() -
            twoPortResponse(lossless, centre).insertionLossDb();
        const double estimate = 4.343 * sumG / (fbw * quality);
        // A first-order estimate: within a few percent (the worst here,
        // 4 %, where the loss is 10 dB or more).
        EXPECT_NEAR(dissipation, estimate, 0.05 * estimate)
            << c.name << " N=" << n << " FBW=" << fbw << " Q=" << quality;
      }
    }
  }
}

TEST(ComponentLoss, LossResistorsSitWithTheirPartsFixedOverFrequency) {
  // A bandpass of one series and one parallel resonator, L and C both of
  // finite Q at 100 MHz.
  Ladder lossless;
  lossless.rSource = 50;
  lossless.rLoad = 50;
  LadderBranch series;
  series.series = true;
  series.kind = BranchKind::kSeriesResonator;
  series.inductance = 400e-9;
  series.capacitance = 6.3e-12;
  LadderBranch shunt;
  shunt.series = false;
  shunt.kind = BranchKind::kParallelResonator;
  shunt.inductance = 16e-9;
  shunt.capacitance = 158e-12;
  lossless.branches = {series, shunt};
  ComponentQ q;
  q.inductorQ = 100;
  q.capacitorQ = 400;
  q.hertz = 100e6;
  const Ladder built = lossyLadder(lossless, q);

  const double w0 = kTwoPi * 100e6;
  struct Row {
    const char* name;
    PartKind kind;
    double value;
  } rows[] = {
      // series(L1, RL1, series(C1 ∥ RC1)): L with ω0·L/Q in series, C
      // with a resistor of Q/(ω0·C) across it.
      {"L1", PartKind::kInductor, 400e-9},
      {"RL1", PartKind::kResistor, w0 * 400e-9 / 100},
      {"C1", PartKind::kCapacitor, 6.3e-12},
      {"RC1", PartKind::kResistor, 400 / (w0 * 6.3e-12)},
      {"L2", PartKind::kInductor, 16e-9},
      {"RL2", PartKind::kResistor, w0 * 16e-9 / 100},
      {"C2", PartKind::kCapacitor, 158e-12},
      {"RC2", PartKind::kResistor, 400 / (w0 * 158e-12)},
  };
  const std::vector<Part> parts = ladderParts(built);
  ASSERT_EQ(parts.size(), std::size(rows));
  for (std::size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(parts[i].name, rows[i].name);
    EXPECT_EQ(parts[i].kind, rows[i].kind) << rows[i].name;
    EXPECT_NEAR(parts[i].value, rows[i].value, 1e-12 * rows[i].value)
        << rows[i].name;
  }
  // Flat joins: the series resonator is one series join of three, the
  // capacitor's resistor a parallel pair in it; the parallel resonator one
  // parallel join of the inductor's series pair, C and its resistor.
  const Network& first = *built.branches[0].network;
  EXPECT_EQ(first.join, Join::kSeries);
  ASSERT_EQ(first.members.size(), 3u);
  EXPECT_EQ(first.members[2].join, Join::kParallel);
  const Network& second = *built.branches[1].network;
  EXPECT_EQ(second.join, Join::kParallel);
  ASSERT_EQ(second.members.size(), 3u);
  EXPECT_EQ(second.members[0].join, Join::kSeries);
  EXPECT_EQ(built.branches[0].kind, BranchKind::kNetwork);

  // Each part's Q is ωL/R: the given Q at 100 MHz, in proportion to f
  // elsewhere (R fixed). Seen from outside: a series resonator alone
  // between 50 ohms, inductor Q 100, has at resonance a loss of
  // 20·log10(1 + R/(2·50)).
  Ladder single;
  single.rSource = 50;
  single.rLoad = 50;
  single.branches = {series};
  ComponentQ inductorOnly;
  inductorOnly.inductorQ = 100;
  inductorOnly.hertz = 100e6;
  const Ladder lossySingle = lossyLadder(single, inductorOnly);
  const double resonance = 1 / (kTwoPi * std::sqrt(400e-9 * 6.3e-12));
  const double r = w0 * 400e-9 / 100;
  EXPECT_NEAR(twoPortResponse(lossySingle, resonance).insertionLossDb(),
              20 * std::log10(1 + r / 100), 1e-9);

  // Infinite Q: nothing added, the shorthand kept.
  const Ladder same = lossyLadder(lossless, ComponentQ{});
  EXPECT_EQ(ladderParts(same).size(), 4u);
  EXPECT_EQ(same.branches[0].kind, BranchKind::kSeriesResonator);
  EXPECT_EQ(same.branches[1].kind, BranchKind::kParallelResonator);
}

}  // namespace
}  // namespace korvel
