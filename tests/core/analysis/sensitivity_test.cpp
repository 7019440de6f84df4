// The change of a ladder's figures for +1 % of each part, against closed
// forms: a series inductor between two resistors cuts off at (Rs + RL)/L.

#include "core/analysis/sensitivity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace korvel {
namespace {

// A series L between Rs and RL: S21 = 1 / (1 + j f / fc) on the S21
// scale, fc = (Rs + RL) / (2 pi L). The edge is measured 3.0103 dB below
// the loss at 1 % of the band's cut-off (fixed at the nominal fc), so it
// lies at fc·sqrt(1 + 2a²), a = 0.01 fc / fc the reference over the
// ladder's own fc: +1 % of L makes fc' = fc / 1.01 and a = 0.0101.
TEST(Sensitivity, ASeriesInductorMovesTheCutOffByItsInverse) {
  Ladder ladder;
  ladder.rSource = 50;
  ladder.rLoad = 50;
  const double l = 1e-6;
  ladder.branches.push_back(
      networkBranch(true, partNetwork(PartKind::kInductor, l, "L1")));
  const double fc = 100 / (2 * std::numbers::pi * l);
  const SensitivityTable table = sensitivityTable(ladder, lowpassBand(fc), {});
  ASSERT_EQ(table.parts.size(), 1u);
  ASSERT_EQ(table.figures.size(), 2u);
  EXPECT_EQ(table.figures[0].label, "3 dB cut-off");
  const double nominal = fc * std::sqrt(1 + 2 * 0.01 * 0.01);
  const double moved = fc / 1.01 * std::sqrt(1 + 2 * 0.0101 * 0.0101);
  EXPECT_NEAR(table.figures[0].nominal / fc, nominal / fc, 1e-10);
  EXPECT_EQ(table.parts[0].part, "L1");
  EXPECT_NEAR(table.parts[0].changes[0] / fc, (moved - nominal) / fc, 1e-10);
  EXPECT_NEAR(table.parts[0].influence, 100 * (nominal - moved) / fc, 1e-8);
  // The loss at the reference: 10 log10(1 + a²) before and after.
  EXPECT_NEAR(table.parts[0].changes[1],
              10 * std::log10((1 + 0.0101 * 0.0101) / (1 + 0.01 * 0.01)),
              1e-10);
}

// A part's loss follows it: +1 % of an inductor with its series loss keeps
// its Q, so the loss resistor grows by 1 % too.
TEST(Sensitivity, ALossResistorFollowsItsPart) {
  Ladder ladder;
  ladder.rSource = 50;
  ladder.rLoad = 50;
  ladder.branches.push_back(networkBranch(
      true, seriesNetwork({partNetwork(PartKind::kInductor, 1e-6, "L1"),
                           partNetwork(PartKind::kResistor, 2, "RL1")})));
  ladder.branches.push_back(networkBranch(
      false, parallelNetwork({partNetwork(PartKind::kCapacitor, 1e-9, "C2"),
                              partNetwork(PartKind::kResistor, 1e5, "RC2")})));
  const std::vector<Part> inductor = ladderParts(scaledPart(ladder, 0, 1.01));
  EXPECT_DOUBLE_EQ(inductor[0].value, 1.01e-6);
  EXPECT_DOUBLE_EQ(inductor[1].value, 2 * 1.01);
  EXPECT_DOUBLE_EQ(inductor[3].value, 1e5);
  const std::vector<Part> capacitor = ladderParts(scaledPart(ladder, 2, 1.01));
  EXPECT_DOUBLE_EQ(capacitor[2].value, 1.01e-9);
  EXPECT_DOUBLE_EQ(capacitor[3].value, 1e5 / 1.01);
  EXPECT_DOUBLE_EQ(capacitor[1].value, 2);
}

}  // namespace
}  // namespace korvel
