// The step and impulse response of ladders whose responses are known in
// closed form: one reactance between two resistors (an exponential), and
// the second-order Butterworth lowpass (its overshoot exp(-pi)).

#include "core/analysis/time_response.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace korvel {
namespace {

Ladder oneReactance(bool seriesInductor, double value, double rs, double rl) {
  Ladder ladder;
  ladder.rSource = rs;
  ladder.rLoad = rl;
  ladder.branches.push_back(networkBranch(
      seriesInductor,
      partNetwork(seriesInductor ? PartKind::kInductor : PartKind::kCapacitor,
                  value, seriesInductor ? "L1" : "C1")));
  return ladder;
}

// A first-order ladder: T(s) = T0 / (1 + s·tau) on the S21 scale, where
// T0 = 2 sqrt(Rs RL) / (Rs + RL); a series L gives tau = L / (Rs + RL), a
// shunt C gives tau = C·Rs·RL / (Rs + RL).
TEST(TimeResponse, FirstOrderLaddersStepAsTheirExponential) {
  struct Case {
    bool seriesInductor;
    double value, rs, rl;
  };
  for (const Case c : {Case{true, 1e-6, 50, 50}, Case{false, 1e-9, 50, 200},
                       Case{true, 3e-3, 10, 1000}}) {
    const double t0 = 2 * std::sqrt(c.rs * c.rl) / (c.rs + c.rl);
    const double tau = c.seriesInductor ? c.value / (c.rs + c.rl)
                                        : c.value * c.rs * c.rl / (c.rs + c.rl);
    const TimeResponseOutcome outcome =
        timeResponse(oneReactance(c.seriesInductor, c.value, c.rs, c.rl),
                     1 / (2 * std::numbers::pi * tau));
    ASSERT_TRUE(outcome.response) << outcome.error;
    const TimeResponse& r = *outcome.response;
    EXPECT_NEAR(r.dcGain, t0, 1e-9 * t0);
    EXPECT_NEAR(r.directGain, 0, 1e-7);
    for (const double x : {0.0, 0.1, 1.0, 2.5, 7.0}) {
      EXPECT_NEAR(r.step(x * tau), t0 * (1 - std::exp(-x)), 1e-9) << x;
      EXPECT_NEAR(r.impulse(x * tau) * tau, t0 * std::exp(-x), 1e-9) << x;
    }
    const auto figures = stepFigures(r);
    ASSERT_TRUE(figures);
    EXPECT_NEAR(figures->riseSeconds / tau, std::log(9.0), 1e-9);
    EXPECT_NEAR(figures->delaySeconds / tau, std::log(2.0), 1e-9);
    EXPECT_NEAR(figures->overshootPercent, 0, 1e-9);
    // Within 1 % after the settling time, not long before it.
    EXPECT_NEAR(r.settleSeconds / tau, std::log(t0 / 0.01), 1e-6);
  }
}

// The doubly terminated Butterworth N = 2 prototype (shunt C = sqrt 2 F,
// series L = sqrt 2 H, 1 ohm both ends): T(s) = 1 / (s² + sqrt2·s + 1),
// damping 1/sqrt 2, overshoot exp(-pi) = 4.3214 %, peak at pi·sqrt 2 s.
TEST(TimeResponse, SecondOrderButterworthOvershootsByExpMinusPi) {
  Ladder ladder;
  ladder.rSource = 1;
  ladder.rLoad = 1;
  ladder.branches.push_back(networkBranch(
      false, partNetwork(PartKind::kCapacitor, std::sqrt(2.0), "C1")));
  ladder.branches.push_back(networkBranch(
      true, partNetwork(PartKind::kInductor, std::sqrt(2.0), "L2")));
  const TimeResponseOutcome outcome =
      timeResponse(ladder, 1 / (2 * std::numbers::pi));
  ASSERT_TRUE(outcome.response) << outcome.error;
  const auto figures = stepFigures(*outcome.response);
  ASSERT_TRUE(figures);
  EXPECT_NEAR(figures->finalValue, 1, 1e-9);
  EXPECT_NEAR(figures->overshootPercent, 100 * std::exp(-std::numbers::pi),
              1e-7);
  EXPECT_NEAR(figures->peakSeconds, std::numbers::pi * std::sqrt(2.0), 1e-5);
  // y(t) = 1 - e^(-t/sqrt2) (cos(t/sqrt2) + sin(t/sqrt2)), h = y'; on a
  // grid of 2501 points from 0 to 25 s too.
  const auto closed = [](double t) {
    const double a = t / std::sqrt(2.0);
    return 1 - std::exp(-a) * (std::cos(a) + std::sin(a));
  };
  for (const double t : {0.5, 2.0, 4.0, 9.0}) {
    EXPECT_NEAR(outcome.response->step(t), closed(t), 1e-9);
  }
  const std::vector<double> grid = outcome.response->stepOnGrid(25, 2501);
  const std::vector<double> slope = outcome.response->impulseOnGrid(25, 2501);
  ASSERT_EQ(grid.size(), 2501u);
  for (std::size_t i = 0; i < grid.size(); i += 250) {
    const double t = 0.01 * static_cast<double>(i);
    EXPECT_NEAR(grid[i], closed(t), 1e-9) << t;
    EXPECT_NEAR(slope[i],
                std::sqrt(2.0) * std::exp(-t / std::sqrt(2.0)) *
                    std::sin(t / std::sqrt(2.0)),
                1e-9)
        << t;
  }
}

// Twenty poles: the Butterworth prototype of g_k = 2 sin((2k - 1) pi / 2N)
// between 1 ohm terminations, whose residues are thousands of times its
// response. The expansion still starts at 0 (to 1E-8, where Newton's
// method alone on the chain left it off by 1E-7), ends at 1 and has the
// closed-form poles exp(j pi (2k + N - 1) / 2N), to what the values'
// rounding to doubles moves them.
TEST(TimeResponse, TwentyPolesExpandToTheirClosedFormPoles) {
  constexpr int n = 20;
  Ladder ladder;
  ladder.rSource = 1;
  ladder.rLoad = 1;
  for (int k = 1; k <= n; ++k) {
    const double g = 2 * std::sin((2 * k - 1) * std::numbers::pi / (2 * n));
    const bool series = k % 2 == 0;
    ladder.branches.push_back(networkBranch(
        series, partNetwork(series ? PartKind::kInductor : PartKind::kCapacitor,
                            g, (series ? "L" : "C") + std::to_string(k))));
  }
  const TimeResponseOutcome outcome =
      timeResponse(ladder, 1 / (2 * std::numbers::pi));
  ASSERT_TRUE(outcome.response) << outcome.error;
  const TimeResponse& r = *outcome.response;
  ASSERT_EQ(r.poles.size(), static_cast<std::size_t>(n));
  for (const std::complex<double> p : r.poles) {
    double nearest = 1;
    for (int k = 1; k <= n; ++k) {
      nearest = std::min(
          nearest,
          std::abs(p - std::polar(
                           1.0, std::numbers::pi * (2 * k + n - 1) / (2 * n))));
    }
    EXPECT_LT(nearest, 1e-9) << p;
  }
  // T(s) = 1 / Π (s - p): each residue is 1 / Π (p_k - p_j) over the
  // others.
  for (std::size_t k = 0; k < r.poles.size(); ++k) {
    std::complex<double> product = 1;
    for (std::size_t j = 0; j < r.poles.size(); ++j) {
      if (j != k) product *= r.poles[k] - r.poles[j];
    }
    EXPECT_LT(std::abs(r.residues[k] * product - 1.0), 1e-9) << k;
  }
  EXPECT_NEAR(r.step(0), 0, 1e-8);
  EXPECT_NEAR(r.dcGain, 1, 1e-12);
  EXPECT_NEAR(r.step(20 * r.settleSeconds), 1, 1e-9);
}

// Two equal series LC arms in parallel are one arm of half the L and
// twice the C, but they also ring against each other, a current round
// their loop that never reaches the line: a natural frequency on the jω
// axis the ports do not see. The step is the one arm's, not refused.
TEST(TimeResponse, ALoopThePortsDoNotSeeIsLeftOut) {
  const auto ladder = [](bool twoArms) {
    Ladder l;
    l.rSource = 1;
    l.rLoad = 1;
    l.branches.push_back(
        networkBranch(true, partNetwork(PartKind::kInductor, 1, "L1")));
    const auto arm = [](double henries, double farads, const char* tag) {
      return seriesNetwork(
          {partNetwork(PartKind::kInductor, henries, std::string("L") + tag),
           partNetwork(PartKind::kCapacitor, farads, std::string("C") + tag)});
    };
    l.branches.push_back(networkBranch(
        false, twoArms ? parallelNetwork({arm(1, 0.01, "2"), arm(1, 0.01, "3")})
                       : arm(0.5, 0.02, "2")));
    l.branches.push_back(
        networkBranch(false, partNetwork(PartKind::kCapacitor, 1, "C4")));
    return l;
  };
  const TimeResponseOutcome loop =
      timeResponse(ladder(true), 1 / (2 * std::numbers::pi));
  const TimeResponseOutcome one =
      timeResponse(ladder(false), 1 / (2 * std::numbers::pi));
  ASSERT_TRUE(loop.response) << loop.error;
  ASSERT_TRUE(one.response) << one.error;
  EXPECT_EQ(loop.response->poles.size(), one.response->poles.size());
  for (const double t : {0.3, 1.0, 3.0, 10.0, 30.0}) {
    EXPECT_NEAR(loop.response->step(t), one.response->step(t), 1e-9) << t;
  }
}

// S21 continued off the axis meets S21 on it.
TEST(TimeResponse, TransferOnTheAxisIsS21) {
  Ladder ladder = oneReactance(false, 1e-9, 50, 75);
  ladder.branches.push_back(
      networkBranch(true, partNetwork(PartKind::kInductor, 2e-6, "L2")));
  for (const double hertz : {1e5, 3e6, 1e8}) {
    const TwoPortResponse r = twoPortResponse(ladder, hertz);
    const std::complex<double> t =
        transferAt(ladder, {0, 2 * std::numbers::pi * hertz});
    EXPECT_NEAR(std::abs(t - r.s21), 0, 1e-12);
  }
}

}  // namespace
}  // namespace korvel
