// The inverter design of coupled-resonator bandpass filters, before the
// refinement, held against the published figures of the inverter formulas
// and against what inverters are: exact at the centre frequency, and
// narrow-band approximations away from it. The prototypes are made here
// from the Chebyshev closed form (Matthaei, Young and Jones), not by the
// code under test.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "core/design/coupled_resonator.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/prototype_ladders.h"

namespace korvel {
namespace {

constexpr double kPi = std::numbers::pi;

// The equal-terminated Chebyshev g values of odd order n, shunt first.
PrototypeLadder chebyshevPrototype(int n, double rippleDb) {
  const double beta = std::log(1 / std::tanh(rippleDb / 17.37));
  const double gamma = std::sinh(beta / (2 * n));
  std::vector<double> a(static_cast<std::size_t>(n) + 1);
  std::vector<double> b(a.size());
  for (int k = 1; k <= n; ++k) {
    a[static_cast<std::size_t>(k)] = std::sin((2 * k - 1) * kPi / (2 * n));
    b[static_cast<std::size_t>(k)] =
        gamma * gamma + std::pow(std::sin(k * kPi / n), 2);
  }
  PrototypeLadder ladder;
  double g = 2 * a[1] / gamma;
  for (int k = 1; k <= n; ++k) {
    if (k > 1) {
      const auto j = static_cast<std::size_t>(k);
      g = 4 * a[j - 1] * a[j] / (b[j - 1] * g);
    }
    PrototypeBranch branch;
    branch.series = k % 2 == 0;
    (branch.series ? branch.inductance : branch.capacitance) = g;
    ladder.branches.push_back(branch);
  }
  ladder.rLoad = 1;
  return ladder;
}

// |S21| in dB of the ideal equal-terminated Chebyshev bandpass.
double idealDb(int n, double rippleDb, double f1, double f2, double f) {
  const double x = (f * f - f1 * f2) / (f * (f2 - f1));
  const double t = std::abs(x) <= 1 ? std::cos(n * std::acos(x))
                                    : std::cosh(n * std::acosh(std::abs(x)));
  const double eps2 = std::pow(10, rippleDb / 10) - 1;
  return -10 * std::log10(1 + eps2 * t * t);
}

CoupledTarget target(int n, double rippleDb, double f1, double f2,
                     double ohms) {
  CoupledTarget t;
  t.prototype = chebyshevPrototype(n, rippleDb);
  t.band = bandpassTransformation(f1, f2);
  t.rSource = t.rLoad = ohms;
  t.rippleDb = rippleDb;
  t.rippleLowerHz = f1;
  t.rippleUpperHz = f2;
  t.idealDb = [=](double f) { return idealDb(n, rippleDb, f1, f2, f); };
  return t;
}

std::vector<double> capacitors(const Ladder& ladder) {
  std::vector<double> values;
  for (const Part& part : ladderParts(ladder)) {
    if (part.kind == PartKind::kCapacitor) values.push_back(part.value);
  }
  return values;
}

TEST(CoupledStart, TopCOfTheIfFilterHasThePublishedValues) {
  // 3-pole 0.1 dB, 10.6 to 10.8 MHz, 330 ohms, 1 uH: couplings 14.083,
  // 3.801, 3.801, 14.083 pF, resonators 204.613, 213.642, 204.613 pF, as
  // published to within 0.01 % (0.02 pF of 200).
  const Ladder start = coupledStart(CoupledForm::kTopC, 1e-6,
                                    target(3, 0.1, 10.6e6, 10.8e6, 330));
  const std::vector<double> want = {14.083, 204.613, 3.801, 213.642,
                                    3.801,  204.613, 14.083};
  const std::vector<double> got = capacitors(start);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    // Published to three decimals, and within 0.01 %.
    EXPECT_NEAR(got[i] * 1e12, want[i], 0.0005 + 1e-4 * want[i])
        << "capacitor " << i;
  }
}

TEST(CoupledStart, EveryFormIsExactAtTheCentreAndApproximateAway) {
  struct Case {
    CoupledForm form;
    double value;
  } const cases[] = {{CoupledForm::kTopC, 200e-9},
                     {CoupledForm::kTopL, 50e-12},
                     {CoupledForm::kShuntC, 300e-9}};
  // 5-pole 0.5 dB at 5 %: the centre is a reflection zero of the ideal.
  const double f1 = 97.5e6;
  const double f2 = 102.5e6;
  const CoupledTarget t = target(5, 0.5, f1, f2, 50);
  for (const Case& c : cases) {
    SCOPED_TRACE(coupledFormName(c.form));
    const Ladder start = coupledStart(c.form, c.value, t);
    ASSERT_FALSE(start.branches.empty());
    const double f0 = std::sqrt(f1 * f2);
    EXPECT_NEAR(ladderResponse(start, f0).s21Db, 0, 1e-9);
    // At the band edges the approximation shows.
    EXPECT_GT(std::abs(ladderResponse(start, f2).s21Db + 0.5), 0.01);
  }
}

TEST(CoupledStart, TheFormulasMissTheRippleThatTheRefinementReaches) {
  // A 4-pole 0.5 dB top-C design at 5 % between 50 and 150 ohms: its
  // inverter design shows about 1 dB of ripple, the refined design 0.5 dB.
  CoupledTarget t;
  const int n = 4;
  const double f1 = 97.5e6;
  const double f2 = 102.5e6;
  // g values of the even-order Chebyshev between 1 and 3 (Takahasi).
  const double ripple = 0.5;
  const double eps = std::sqrt(std::pow(10, ripple / 10) - 1);
  const double r = 3;
  const double at = 4 * r / ((1 + r) * (1 + r)) * (1 + eps * eps);
  const double gamma = std::sinh(std::asinh(1 / eps) / n);
  const double d = std::sinh(std::asinh(std::sqrt(1 - at) / eps) / n);
  std::vector<double> a(n + 1), bk(n + 1), g(n + 1);
  for (int k = 1; k <= n; ++k) {
    a[k] = std::sin((2 * k - 1) * kPi / (2 * n));
    bk[k] = gamma * gamma + d * d - 2 * gamma * d * std::cos(k * kPi / n) +
            std::pow(std::sin(k * kPi / n), 2);
  }
  g[1] = 2 * a[1] / (gamma - d);
  for (int k = 2; k <= n; ++k)
    g[k] = 4 * a[k - 1] * a[k] / (bk[k - 1] * g[k - 1]);
  for (int k = 1; k <= n; ++k) {
    PrototypeBranch branch;
    branch.series = k % 2 == 0;
    (branch.series ? branch.inductance : branch.capacitance) = g[k];
    t.prototype.branches.push_back(branch);
  }
  t.prototype.rLoad = 1 / r;  // the last element is a series inductor
  t.band = bandpassTransformation(f1, f2);
  t.rSource = 50;
  t.rLoad = 50 * r;
  t.rippleDb = ripple;
  t.rippleLowerHz = f1;
  t.rippleUpperHz = f2;
  const double k = 4 * r / ((1 + r) * (1 + r));
  t.idealDb = [=](double f) {
    const double x = (f * f - f1 * f2) / (f * (f2 - f1));
    const double tn = std::abs(x) <= 1 ? std::cos(n * std::acos(x))
                                       : std::cosh(n * std::acosh(std::abs(x)));
    return 10 * std::log10(k * (1 + eps * eps) / (1 + eps * eps * tn * tn));
  };
  const auto rippleOf = [&](const Ladder& ladder) {
    double top = -1e9;
    double bottom = 1e9;
    for (int i = 0; i <= 4000; ++i) {
      const double f = f1 + (f2 - f1) * i / 4000;
      const double db = ladderResponse(ladder, f).s21Db;
      top = std::max(top, db);
      bottom = std::min(bottom, db);
    }
    return top - bottom;
  };
  const double value = 100e-9;
  const Ladder start = coupledStart(CoupledForm::kTopC, value, t);
  ASSERT_FALSE(start.branches.empty());
  EXPECT_GT(rippleOf(start), 0.6);
  const CoupledDesign refined = coupledDesign(CoupledForm::kTopC, value, t);
  EXPECT_NEAR(rippleOf(refined.ladder), 0.5, 0.01);
}

}  // namespace
}  // namespace korvel
