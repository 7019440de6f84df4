// A branch made of a network of one L and one C, in series or in
// parallel, in either order, takes the resonator's shorthand with each
// value where it belongs: the ladder of the shorthands alone (the networks
// let go) answers as the ladder of the networks, and as the resonator's
// own impedance, jwL + 1/(jwC) or its parallel dual, says.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <utility>

#include "core/ladder/ladder_response.h"

namespace korvel {
namespace {

constexpr double kL = 2.5e-6;
constexpr double kC = 1.5e-9;

Network resonator(Join join, bool capacitorFirst) {
  Network l = partNetwork(PartKind::kInductor, kL, "L2");
  Network c = partNetwork(PartKind::kCapacitor, kC, "C2");
  if (capacitorFirst) std::swap(l, c);
  return join == Join::kSeries ? seriesNetwork({l, c})
                               : parallelNetwork({l, c});
}

// S21 of a resonator in series between 50 ohm terminations, from its
// impedance: 2 RL / (Rs + Z + RL) in magnitude.
double s21Db(Join join, double hertz) {
  const std::complex<double> s(0, 2 * std::numbers::pi * hertz);
  const std::complex<double> z = join == Join::kSeries
                                     ? s * kL + 1.0 / (s * kC)
                                     : 1.0 / (s * kC + 1.0 / (s * kL));
  return 20 * std::log10(std::abs(100.0 / (100.0 + z)));
}

TEST(BranchShorthandTest, AResonatorEitherWayRoundTakesItsValuesRight) {
  for (const Join join : {Join::kSeries, Join::kParallel}) {
    for (const bool capacitorFirst : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << (join == Join::kSeries ? "series" : "parallel")
                   << (capacitorFirst ? ", capacitor first" : ""));
      const LadderBranch branch =
          networkBranch(true, resonator(join, capacitorFirst));
      EXPECT_EQ(branch.kind, join == Join::kSeries
                                 ? BranchKind::kSeriesResonator
                                 : BranchKind::kParallelResonator);
      EXPECT_EQ(branch.inductance, kL);
      EXPECT_EQ(branch.capacitance, kC);
      Ladder ladder;
      ladder.rSource = 50;
      ladder.rLoad = 50;
      ladder.branches.push_back(branch);
      Ladder shorthand = ladder;
      shorthand.branches[0].network.reset();
      for (const double hertz : {1e4, 1e5, 2e6, 2.6e6, 1e7, 1e8}) {
        const double want = s21Db(join, hertz);
        EXPECT_NEAR(ladderResponse(ladder, hertz).s21Db, want, 1e-9)
            << hertz << " Hz";
        EXPECT_NEAR(ladderResponse(shorthand, hertz).s21Db, want, 1e-9)
            << hertz << " Hz, the shorthand alone";
      }
    }
  }
}

}  // namespace
}  // namespace korvel
