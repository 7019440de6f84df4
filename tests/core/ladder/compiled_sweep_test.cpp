// The block-wise evaluators against the per-point reference: the sweep's
// whole two-port response (S11, S21, S12, S22, group delay) bit for bit
// against twoPortResponse at each point, and the compiled ladder's power
// ratios against the general evaluator's S-parameters, on random ladders
// of every branch shape (single parts, resonators of either kind in
// either arm, elliptic arms and their three-member images, nested joins),
// lossless and with loss resistors, and on designed filters whose chains
// cancel most. Ideal notches (an immittance of exactly zero or infinity)
// are met on purpose.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/ladder/component_loss.h"
#include "core/ladder/fast_ladder.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/prototype_ladders.h"
#include "core/synthesis/synthesis.h"

namespace korvel {
namespace {

bool sameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}

bool sameBits(std::complex<double> a, std::complex<double> b) {
  return sameBits(a.real(), b.real()) && sameBits(a.imag(), b.imag());
}

double uniform(std::mt19937_64& random, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(random);
}

Network inductor(double value, const std::string& name) {
  return partNetwork(PartKind::kInductor, value, name);
}
Network capacitor(double value, const std::string& name) {
  return partNetwork(PartKind::kCapacitor, value, name);
}

// A random ladder tuned around 1 MHz at 50 ohms: each branch one of the
// shapes filters are made of, with values spread over a decade, so that
// some arms resonate inside the sweep.
Ladder randomLadder(std::mt19937_64& random, int branches) {
  const double w0 = 2 * std::numbers::pi * 1e6;
  Ladder ladder;
  ladder.rSource = uniform(random, 20, 80);
  ladder.rLoad = uniform(random, 20, 200);
  for (int i = 0; i < branches; ++i) {
    const std::string n = std::to_string(i + 1);
    const double l = 50 / w0 * std::exp(uniform(random, -1.2, 1.2));
    const double c = 1 / (50 * w0) * std::exp(uniform(random, -1.2, 1.2));
    const double l2 = l * std::exp(uniform(random, -0.7, 0.7));
    const double c2 = c * std::exp(uniform(random, -0.7, 0.7));
    const bool series = std::uniform_int_distribution<int>(0, 1)(random) == 1;
    Network network;
    switch (std::uniform_int_distribution<int>(0, 7)(random)) {
      case 0:
        network = inductor(l, "L" + n);
        break;
      case 1:
        network = capacitor(c, "C" + n);
        break;
      case 2:
        network = seriesNetwork({inductor(l, "L" + n), capacitor(c, "C" + n)});
        break;
      case 3:
        network =
            parallelNetwork({capacitor(c, "C" + n), inductor(l, "L" + n)});
        break;
      case 4:
        // A bandpass image of an elliptic arm.
        network = parallelNetwork(
            {seriesNetwork({inductor(l, "L" + n), capacitor(c, "C" + n)}),
             inductor(l2, "LA" + n), capacitor(c2, "CA" + n)});
        break;
      case 5:
        network = seriesNetwork(
            {parallelNetwork({inductor(l, "L" + n), capacitor(c, "C" + n)}),
             inductor(l2, "LA" + n), capacitor(c2, "CA" + n)});
        break;
      case 6:
        // Three parts in one join.
        network = seriesNetwork({inductor(l, "L" + n), capacitor(c, "C" + n),
                                 inductor(l2, "LA" + n)});
        break;
      default:
        network = parallelNetwork({capacitor(c, "C" + n), inductor(l, "L" + n),
                                   capacitor(c2, "CA" + n)});
        break;
    }
    ladder.branches.push_back(networkBranch(series, std::move(network)));
  }
  return ladder;
}

std::vector<double> linearGrid(double from, double to, int points) {
  std::vector<double> hertz;
  for (int i = 0; i < points; ++i) {
    hertz.push_back(from + (to - from) * i / (points - 1));
  }
  return hertz;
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
  std::vector<double> hertz;
  bool narrow = false;  // a band a two-hundredth of its centre wide
};

// Designed filters, and random ladders lossless and lossy; a point count
// that leaves a short last block.
std::vector<Case> cases() {
  std::vector<Case> all;
  const PrototypeLadder shuntFirst = elliptic(9, 0.1, 60, false);
  const PrototypeLadder seriesFirst = elliptic(8, 0.5, 70, true);
  const PrototypeSynthesis bessel = besselLadder(7, 3, true);
  const std::vector<double> wide = linearGrid(1e5, 3e9, 1203);
  all.push_back(
      {"elliptic lowpass",
       prototypeBandLadder(shuntFirst, lowpassTransformation(100e6), 50),
       wide});
  all.push_back(
      {"elliptic highpass",
       prototypeBandLadder(seriesFirst, highpassTransformation(50e6), 50),
       wide});
  all.push_back({"narrow elliptic bandpass",
                 prototypeBandLadder(
                     shuntFirst, bandpassTransformation(100e6, 100.5e6), 50),
                 linearGrid(97e6, 103e6, 1203), true});
  all.push_back(
      {"elliptic bandstop",
       prototypeBandLadder(seriesFirst, bandstopTransformation(1e9, 1.1e9), 50),
       wide});
  all.push_back({"Bessel bandpass",
                 prototypeBandLadder(bessel.ladder,
                                     bandpassTransformation(88e6, 108e6), 50),
                 wide});
  all.push_back(
      {"lossy elliptic bandpass",
       lossyLadder(prototypeBandLadder(
                       shuntFirst, bandpassTransformation(100e6, 110e6), 50),
                   {80, 1000, 105e6}),
       linearGrid(50e6, 200e6, 1203)});
  std::mt19937_64 random(20270102);
  for (int k = 0; k < 60; ++k) {
    Ladder ladder =
        randomLadder(random, std::uniform_int_distribution<int>(1, 14)(random));
    const bool lossy = k % 3 == 2;
    if (lossy) {
      ladder = lossyLadder(
          ladder, {uniform(random, 20, 400), uniform(random, 100, 2000), 1e6});
    }
    all.push_back(
        {"random ladder " + std::to_string(k) + (lossy ? " (lossy)" : ""),
         ladder, linearGrid(1e3, 4e6, 203 + 8 * (k % 5))});
  }
  return all;
}

TEST(BlockSweep, IsThePerPointEvaluatorsBitForBit) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.label);
    const std::vector<TwoPortResponse> swept = sweepResponse(c.ladder, c.hertz);
    ASSERT_EQ(swept.size(), c.hertz.size());
    int differing = 0;
    for (std::size_t i = 0; i < c.hertz.size(); ++i) {
      const TwoPortResponse one = twoPortResponse(c.ladder, c.hertz[i]);
      const TwoPortResponse& s = swept[i];
      const bool same = sameBits(s.hertz, one.hertz) &&
                        sameBits(s.s11, one.s11) && sameBits(s.s21, one.s21) &&
                        sameBits(s.s12, one.s12) && sameBits(s.s22, one.s22) &&
                        sameBits(s.groupDelay, one.groupDelay);
      if (!same && ++differing <= 3) {
        ADD_FAILURE() << "at " << c.hertz[i] << " Hz: S21 " << s.s21
                      << " against " << one.s21 << ", delay " << s.groupDelay
                      << " against " << one.groupDelay;
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

// Where an arm's reactance is exactly zero or infinite (ω = 1 on a 1 H
// and 1 F resonator), the complex chain meets 0 times infinity; the sweep
// gives there what the point gives, whatever that is.
TEST(BlockSweep, AnIdealNotchIsThePointsToo) {
  double notch = 1 / (2 * std::numbers::pi);
  for (int step = 0; step < 8 && 2.0 * std::numbers::pi * notch != 1.0;
       ++step) {
    notch =
        std::nextafter(notch, 2.0 * std::numbers::pi * notch < 1 ? 1.0 : 0.0);
  }
  ASSERT_EQ(2.0 * std::numbers::pi * notch, 1.0);
  for (const bool seriesArm : {true, false}) {
    Ladder ladder;
    ladder.rSource = 1;
    ladder.rLoad = 1;
    ladder.branches.push_back(networkBranch(true, inductor(0.7, "L1")));
    // A parallel LC in series and a series LC to ground both notch.
    ladder.branches.push_back(networkBranch(
        !seriesArm ? false : true,
        seriesArm ? parallelNetwork({inductor(1, "L2"), capacitor(1, "C2")})
                  : seriesNetwork({inductor(1, "L2"), capacitor(1, "C2")})));
    ladder.branches.push_back(networkBranch(false, capacitor(0.9, "C3")));
    std::vector<double> hertz = linearGrid(0.9 * notch, 1.1 * notch, 19);
    hertz[9] = notch;
    const std::vector<TwoPortResponse> swept = sweepResponse(ladder, hertz);
    for (std::size_t i = 0; i < hertz.size(); ++i) {
      const TwoPortResponse one = twoPortResponse(ladder, hertz[i]);
      EXPECT_TRUE(sameBits(swept[i].s21, one.s21) &&
                  sameBits(swept[i].s11, one.s11) &&
                  sameBits(swept[i].groupDelay, one.groupDelay))
          << hertz[i] << " Hz: " << swept[i].s21 << " against " << one.s21;
    }
  }
}

// The compiled ladder's two power ratios: its compiled steps (the complex
// ones of a ladder with resistors, the real ones of a lossless ladder's
// deeper networks) are bit for bit the walk part by part; every ladder's
// S21 and
// S11 from them lie within kRatioDb of the general evaluator's
// std::complex ones wherever the response is above the floor (a narrow
// band's chain cancels to many digits, and its rounding with it: within
// kNarrowRatioDb there).
constexpr double kRatioDb = 2e-11;
constexpr double kNarrowRatioDb = 5e-9;
TEST(CompiledRatios, AreTheWalksBitForBitAndTheGeneralEvaluatorsInDb) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.label);
    FastLadder fast(c.ladder);
    std::vector<double> omega, inverse;
    for (const double f : c.hertz) {
      omega.push_back(2.0 * std::numbers::pi * f);
      inverse.push_back(1.0 / omega.back());
    }
    const std::size_t n = c.hertz.size();
    std::vector<double> loss(n), reflected(n), walkedLoss(n), walkedBack(n);
    fast.evaluate(omega, inverse, loss, reflected);
    fast.evaluateWalked(omega, walkedLoss, walkedBack);
    int differing = 0;
    double worstDb = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!(sameBits(loss[i], walkedLoss[i]) &&
            sameBits(reflected[i], walkedBack[i])) &&
          ++differing <= 3) {
        ADD_FAILURE() << "at " << c.hertz[i] << " Hz: " << loss[i]
                      << " against " << walkedLoss[i];
      }
      const SParameters general = ladderResponse(c.ladder, c.hertz[i]);
      if (!(general.s21Db > -250)) continue;
      const double s21Db = -10 * std::log10(loss[i]);
      worstDb = std::max(worstDb, std::abs(s21Db - general.s21Db));
      if (general.s11Db > -250) {
        const double s11Db = 10 * std::log10(reflected[i] / loss[i]);
        worstDb = std::max(worstDb, std::abs(s11Db - general.s11Db));
      }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_LE(worstDb, c.narrow ? kNarrowRatioDb : kRatioDb);
  }
}

// New values reach the compiled steps as they reach the walk.
TEST(CompiledRatios, FollowNewValues) {
  std::mt19937_64 random(11);
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.label);
    FastLadder fast(c.ladder);
    std::vector<double> values(fast.values().begin(), fast.values().end());
    for (double& v : values) v *= 1 + 0.02 * uniform(random, -1, 1);
    fast.setValues(values);
    std::vector<double> omega, inverse;
    for (const double f : c.hertz) {
      omega.push_back(2.0 * std::numbers::pi * f);
      inverse.push_back(1.0 / omega.back());
    }
    const std::size_t n = c.hertz.size();
    std::vector<double> loss(n), reflected(n), walkedLoss(n), walkedBack(n);
    fast.evaluate(omega, inverse, loss, reflected);
    fast.evaluateWalked(omega, walkedLoss, walkedBack);
    int differing = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!sameBits(loss[i], walkedLoss[i]) ||
          !sameBits(reflected[i], walkedBack[i])) {
        ++differing;
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

// The chain at complex frequencies, as the roots are found from it: a
// ladder with resistors runs its compiled steps, bit for bit the walk part
// by part, for Δ and for N and their derivatives, near the jω axis and
// far from it; and new values reach both alike.
TEST(CompiledChain, IsTheWalksBitForBitAtComplexFrequencies) {
  std::mt19937_64 random(7);
  for (const Case& c : cases()) {
    if (c.label.find("lossy") == std::string::npos) continue;
    SCOPED_TRACE(c.label);
    FastLadder fast(c.ladder);
    const double top = 2 * std::numbers::pi * c.hertz.back();
    for (int round = 0; round < 2; ++round) {
      for (int k = 0; k < 200; ++k) {
        const std::complex<double> s(
            -top * std::pow(10.0, uniform(random, -6, 0)),
            top * uniform(random, -1, 1));
        for (const bool reflection : {false, true}) {
          const FastLadder::ChainSlope compiled = fast.chainAt(s, reflection);
          const FastLadder::ChainSlope walked =
              fast.chainAtWalked(s, reflection);
          EXPECT_TRUE(sameBits(compiled.value, walked.value) &&
                      sameBits(compiled.derivative, walked.derivative))
              << s << ": " << compiled.value << " against " << walked.value;
        }
      }
      std::vector<double> values(fast.values().begin(), fast.values().end());
      for (double& v : values) v *= 1 + 0.01 * uniform(random, -1, 1);
      fast.setValues(values);
    }
  }
}

}  // namespace
}  // namespace korvel
