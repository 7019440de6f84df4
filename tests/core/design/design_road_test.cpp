// The stages of the batch command's road, called as the core offers them:
// designFilter, buildFilter and evaluateSpec. Each result is held against
// what the response is by definition (its closed-form transfer function),
// not against the code that made it.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/design/build.h"
#include "core/design/design.h"
#include "core/judge/mask_judgement.h"
#include "core/judge/response_figures.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/standard_values.h"

namespace korvel {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

DesignRequest lowpass(int poles, double cutoffHz) {
  DesignRequest request;
  request.prototype.poleCount = static_cast<float>(poles);
  request.transformation = BandTransformation::kLowpass;
  request.cutoff = static_cast<float>(cutoffHz);
  return request;
}

Design designed(const DesignRequest& request) {
  DesignOutcome outcome = designFilter(
      request, static_cast<int>(std::lround(request.prototype.poleCount)));
  EXPECT_TRUE(outcome.design) << outcome.error;
  return outcome.design ? *outcome.design : Design{};
}

double s21Db(const Ladder& ladder, double hertz) {
  return ladderResponse(ladder, hertz).s21Db;
}

// The Chebyshev polynomial of the first kind, any real argument.
double chebyshevT(int n, double x) {
  if (std::abs(x) <= 1) return std::cos(n * std::acos(x));
  const double t = std::cosh(n * std::acosh(std::abs(x)));
  return x < 0 && n % 2 == 1 ? -t : t;
}

// Every response goes through one function and comes out as one Design;
// only the screens' own responses and transformations carry the record
// the screens make, and every design's ladder is what its response is.
TEST(DesignRoad, EveryResponseIsOneDesignWhoseLadderFilters) {
  struct Case {
    const char* label;
    DesignRequest request;
    bool specified;
    double hertz;     // where the response is known
    double expectDb;  // S21 there, by the response's definition
    double toleranceDb;
  };
  std::vector<Case> cases;
  {
    // Butterworth: |S21|^2 = 1 / (1 + (f/fc)^2N).
    DesignRequest r = lowpass(5, 100e6);
    cases.push_back({"Butterworth lowpass at 2 fc", r, true, 200e6,
                     -10 * std::log10(1 + std::pow(2.0, 10)), 1e-3});
  }
  {
    // Chebyshev 0.5 dB bandpass: the ripple at each band edge.
    DesignRequest r;
    r.prototype.poleCount = 5;
    r.prototype.response = PrototypeResponse::kChebyshevRippleBand;
    r.prototype.rippleDb = 0.5f;
    r.transformation = BandTransformation::kBandpass;
    r.lowerEdge = 88e6f;
    r.upperEdge = 108e6f;
    cases.push_back(
        {"Chebyshev bandpass at its upper edge", r, true, 108e6, -0.5, 2e-3});
    // Three bandwidths' worth of the mapping beyond the edge.
    const double f0 = std::sqrt(88e6 * 108e6);
    const double f = 130e6;
    const double omega = (f / f0 - f0 / f) * f0 / (108e6 - 88e6);
    const double eps2 = std::pow(10.0, 0.05) - 1;
    cases.push_back(
        {"Chebyshev bandpass in its stop band", r, true, f,
         -10 * std::log10(1 + eps2 * std::pow(chebyshevT(5, omega), 2)), 2e-3});
  }
  {
    // A synthesized response: Bessel is 3 dB down at its cut-off.
    DesignRequest r = lowpass(4, 10e6);
    r.synthesized = SynthesizedResponse::kBessel;
    cases.push_back({"Bessel lowpass at its cut-off", r, false, 10e6,
                     -10 * std::log10(2.0), 1e-3});
  }
  {
    // A bandstop of the screens' Butterworth: not the screens' design; 3 dB
    // at its stop band's edges.
    DesignRequest r;
    r.prototype.poleCount = 3;
    r.transformation = BandTransformation::kBandstop;
    r.lowerEdge = 10e6f;
    r.upperEdge = 12e6f;
    cases.push_back({"Butterworth bandstop at its lower edge", r, false, 10e6,
                     -10 * std::log10(2.0), 1e-3});
  }
  for (const Case& c : cases) {
    const Design design = designed(c.request);
    EXPECT_EQ(design.specified, c.specified) << c.label;
    EXPECT_NEAR(s21Db(design.ladder, c.hertz), c.expectDb, c.toleranceDb)
        << c.label;
  }
}

TEST(DesignRoad, ARequestThatCannotBeDesignedIsRefusedWithItsReason) {
  // An even-order Chebyshev between equal terminations.
  DesignRequest r = lowpass(4, 1e6);
  r.prototype.response = PrototypeResponse::kChebyshevRippleBand;
  r.prototype.rippleDb = 0.5f;
  const DesignOutcome outcome = designFilter(r, 4);
  EXPECT_FALSE(outcome.design);
  EXPECT_NE(outcome.error.find("not realizable"), std::string::npos)
      << outcome.error;
}

// The filter as built: every part a value of the series, and with a Q
// option every inductor's loss resistor 2 pi F L / Q at the cut-off.
TEST(DesignRoad, TheFilterAsBuiltHasStandardPartsAndTheirLosses) {
  for (const bool specified : {true, false}) {
    DesignRequest r = lowpass(5, 100e6);
    if (!specified) r.synthesized = SynthesizedResponse::kLegendre;
    r.built.series = ESeries::kE12;
    r.built.inductorQ = 100;
    const Design design = designed(r);
    const BuiltFilter filter = buildFilter(design, r.built);
    ASSERT_TRUE(filter.built);
    const double e12[] = {1.0, 1.2, 1.5, 1.8, 2.2, 2.7,
                          3.3, 3.9, 4.7, 5.6, 6.8, 8.2};
    std::vector<double> inductors;
    for (const Part& part : ladderParts(*filter.built)) {
      if (part.kind == PartKind::kResistor) continue;
      const double decade = std::floor(std::log10(part.value) + 1e-9);
      const double mantissa = part.value / std::pow(10.0, decade);
      bool standard = false;
      for (const double v : e12) standard |= std::abs(mantissa - v) < 1e-6;
      EXPECT_TRUE(standard) << part.name << " " << part.value;
      if (part.kind == PartKind::kInductor) inductors.push_back(part.value);
    }
    const std::vector<LossResistor> losses = lossResistors(*filter.built);
    ASSERT_EQ(losses.size(), inductors.size());
    for (std::size_t i = 0; i < losses.size(); ++i) {
      EXPECT_NEAR(losses[i].ohms, kTwoPi * 100e6 * inductors[i] / 100,
                  1e-4 * losses[i].ohms)
          << losses[i].name;
    }
  }
}

// The mask judged on the filter as designed and as built, and the trials
// run around the built one.
TEST(DesignRoad, TheMaskIsJudgedOnBothFiltersAndTheTrialsOnTheBuiltOne) {
  // A 5-pole Butterworth is 10 log10(1 + 2^10) = 30.10 dB down at 2 fc.
  DesignRequest r = lowpass(5, 1e6);
  r.built.inductorQ = 1000;
  const Design design = designed(r);
  const BuiltFilter filter = buildFilter(design, r.built);
  for (const double db : {30.0, 30.2}) {
    r.spec.bands = {{MaskBand{BandKind::kStop, 2e6, 10e6, db}, "--stop", ""}};
    r.spec.tolerance = ToleranceSpec{};
    const Ladder* tried = nullptr;
    const SpecEvaluation judged =
        evaluateSpec(r, filter.designed, std::nullopt, filter.built, Sweep{},
                     [&](const Ladder& ladder, const std::vector<MaskBand>&,
                         const ToleranceSpec&) {
                       tried = &ladder;
                       return YieldResult{};
                     });
    ASSERT_TRUE(judged.designed && judged.built);
    EXPECT_EQ(judged.designed->passes, db < 30.1) << db;
    EXPECT_EQ(judged.which, "as built");
    EXPECT_EQ(tried, &*filter.built);
  }
}

// A 3 dB design's return loss is judged where it means something: up to
// where its S21 falls to -1 dB (a 5-pole Butterworth's (10^0.1 - 1)^(1/10)
// of the cut-off), where it is -10 log10(1 - 10^-0.1) = 6.8683 dB; a
// Chebyshev's over its ripple band, up to the cut-off.
TEST(DesignRoad, TheReturnLossIsJudgedWhereThePassBandMeansIt) {
  const DesignRequest butterworth = lowpass(5, 1e6);
  const Design design = designed(butterworth);
  const double level = passbandLevelDb(butterworth);
  EXPECT_EQ(level, 1);
  const BuiltResponse judged =
      builtResponse(design.record, {{"design", design.ladder}}, level);
  const double edge = 1e6 * std::pow(std::pow(10.0, 0.1) - 1, 0.1);
  EXPECT_NEAR(judged.returnLossToHz, edge, 1e-6 * edge);
  ASSERT_EQ(judged.figures.size(), 1u);
  EXPECT_NEAR(judged.figures[0].worst.returnLossDb,
              -10 * std::log10(1 - std::pow(10.0, -0.1)), 2e-3);

  DesignRequest chebyshev = lowpass(5, 1e6);
  chebyshev.prototype.response = PrototypeResponse::kChebyshevRippleBand;
  chebyshev.prototype.rippleDb = 0.5f;
  EXPECT_EQ(passbandLevelDb(chebyshev), 0);
  const Design rippled = designed(chebyshev);
  const BuiltResponse ripple =
      builtResponse(rippled.record, {{"design", rippled.ladder}}, 0);
  EXPECT_EQ(ripple.returnLossToHz, 1e6);
  // The ripple's own return loss: |S11|^2 = 1 - 10^(-0.05).
  EXPECT_NEAR(ripple.figures[0].worst.returnLossDb,
              -10 * std::log10(1 - std::pow(10.0, -0.05)), 2e-3);
}

// With a mask's pass band the return loss is judged there, as asked: a
// 5-pole Butterworth up to 0.9 fc reflects most at 0.9 fc, |S11|^2 =
// 0.9^10 / (1 + 0.9^10).
TEST(DesignRoad, TheReturnLossIsJudgedInTheMasksPassBand) {
  const Design design = designed(lowpass(5, 1e6));
  const BuiltResponse judged =
      builtResponse(design.record, {{"design", design.ladder}}, 1,
                    {MaskBand{BandKind::kPass, 1e4, 9e5, 1}});
  EXPECT_TRUE(judged.returnLossInPassBands);
  EXPECT_EQ(judged.returnLossFromHz, 1e4);
  EXPECT_EQ(judged.returnLossToHz, 9e5);
  const double x = std::pow(0.9, 10);
  EXPECT_NEAR(judged.figures[0].worst.returnLossDb,
              -10 * std::log10(x / (1 + x)), 2e-3);
}

}  // namespace
}  // namespace korvel
