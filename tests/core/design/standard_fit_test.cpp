// The standard values chosen together, against a search written here on
// its own: every combination of each part's two neighbours in the series,
// each built filter judged by the mask (or by its departure from the
// design), the best one kept.

#include "core/design/standard_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/design/build.h"
#include "core/design/design.h"
#include "core/ladder/component_loss.h"
#include "core/ladder/ladder_comparison.h"
#include "core/mask/mask.h"

namespace korvel {
namespace {

// The series values around `value`, from the series' table of mantissas:
// every value of the three decades around it, and the largest at or below
// it and the smallest at or above it.
std::vector<double> neighbours(double value, ESeries series) {
  std::vector<double> values;
  const int decade = static_cast<int>(std::floor(std::log10(value)));
  for (int d = decade - 2; d <= decade + 2; ++d) {
    for (const int m : seriesMantissas(series)) {
      values.push_back(std::strtod(
          (std::to_string(m) + "e" + std::to_string(d - 2)).c_str(), nullptr));
    }
  }
  double below = 0;
  double above = 1e300;
  for (const double v : values) {
    if (v <= value && v > below) below = v;
    if (v >= value && v < above) above = v;
  }
  if (below == above) return {below};
  return {below, above};
}

struct Combination {
  double goal = -1e300;
  std::vector<double> values;  // per L and C, in ladder order
};

// Every combination of the parts' neighbours; the best goal.
Combination bruteForce(const Ladder& designed, ESeries series,
                       const std::optional<ComponentQ>& q,
                       const std::vector<MaskBand>& mask,
                       const FrequencyRanges& ranges,
                       std::vector<Combination>* every) {
  std::vector<std::vector<double>> choices;
  for (const Part& part : ladderParts(designed)) {
    if (part.kind != PartKind::kResistor) {
      choices.push_back(neighbours(part.value, series));
    }
  }
  std::vector<std::size_t> index(choices.size(), 0);
  Combination best;
  while (true) {
    Combination c;
    for (std::size_t i = 0; i < choices.size(); ++i) {
      c.values.push_back(choices[i][index[i]]);
    }
    Ladder ladder = generalLadder(designed);
    std::size_t k = 0;
    for (LadderBranch& branch : ladder.branches) {
      eachPart(*branch.network, [&](Part& part) {
        if (part.kind != PartKind::kResistor) part.value = c.values[k++];
      });
    }
    if (q) ladder = lossyLadder(ladder, *q);
    c.goal = mask.empty() ? -s21Departure(ladder, designed, ranges,
                                          kPassBandLimitDb, kFloorDb)
                                 .worstDb
                          : evaluateMask(ladder, mask).worstMarginDb;
    if (c.goal > best.goal) best = c;
    every->push_back(c);
    std::size_t i = 0;
    while (i < index.size() && ++index[i] == choices[i].size()) index[i++] = 0;
    if (i == index.size()) break;
  }
  return best;
}

// Twenty random designs of at most seven parts: every response the
// screens make, on every transformation, in a random series, lossless or
// of random Q, with a mask around the designed band or none; the fit's
// choice is the brute force's best, and never worse than rounding.
TEST(StandardFit, FindsWhatEveryCombinationFinds) {
  std::mt19937 generator(20270102);
  const auto random = [&generator] {
    return static_cast<int>(generator() % 1000000U);
  };
  const auto pick = [&generator](int n) {
    return static_cast<double>(generator() % static_cast<unsigned>(n));
  };
  const ESeries kSeries[] = {ESeries::kE6, ESeries::kE12, ESeries::kE24,
                             ESeries::kE48};
  int gained = 0;  // trials where the fit beats rounding
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    DesignRequest request;
    const int shape = trial % 4;
    const bool band = shape >= 2;
    const bool chebyshev = random() % 2 == 0;
    int poles = band ? 2 + random() % 2 : 3 + random() % 5;
    // Equal terminations: an even-order Chebyshev has no ladder.
    if (chebyshev && poles % 2 == 0) ++poles;
    request.prototype.poleCount = static_cast<float>(poles);
    const double ripple = chebyshev ? 0.1 + 0.4 * pick(3) : 0;
    if (chebyshev) {
      request.prototype.response = PrototypeResponse::kChebyshevRippleBand;
      request.prototype.rippleDb = static_cast<float>(ripple);
    }
    const double f = 1e6 * (1 + pick(500));
    const double a = f;
    const double b = f * (1.1 + 0.1 * pick(4));
    const double w = b - a;
    std::vector<MaskBand> mask;
    const bool masked = trial % 3 != 0;
    const double passDb = (chebyshev ? ripple : 3.0) + 0.4;
    const double stopDb = 10 + 5.0 * pick(4);
    switch (shape) {
      case 0:
        request.transformation = BandTransformation::kLowpass;
        request.cutoff = static_cast<float>(f);
        mask = {{BandKind::kPass, f / 100, 0.9 * f, passDb},
                {BandKind::kStop, 2 * f, 4 * f, stopDb}};
        break;
      case 1:
        request.transformation = BandTransformation::kHighpass;
        request.cutoff = static_cast<float>(f);
        mask = {{BandKind::kPass, 1.1 * f, 100 * f, passDb},
                {BandKind::kStop, f / 4, f / 2, stopDb}};
        break;
      case 2:
        request.transformation = BandTransformation::kBandpass;
        request.lowerEdge = static_cast<float>(a);
        request.upperEdge = static_cast<float>(b);
        mask = {{BandKind::kPass, a + 0.1 * w, b - 0.1 * w, passDb},
                {BandKind::kStop, b + 2 * w, b + 4 * w, stopDb / 2}};
        break;
      default:
        request.transformation = BandTransformation::kBandstop;
        request.lowerEdge = static_cast<float>(a);
        request.upperEdge = static_cast<float>(b);
        mask = {{BandKind::kPass, a / 10, a - w, passDb},
                {BandKind::kStop, a + 0.45 * w, b - 0.45 * w, stopDb / 2}};
        break;
    }
    if (!masked) mask.clear();
    request.built.series = kSeries[random() % 4];
    if (random() % 2 == 0) {
      request.built.inductorQ = 30 + pick(200);
    }
    request.built.fit = true;
    request.built.fitMask = mask;

    DesignOutcome outcome = designFilter(request, poles);
    ASSERT_TRUE(outcome.design) << outcome.error;
    const BuiltFilter filter = buildFilter(*outcome.design, request.built);
    ASSERT_TRUE(filter.fit);
    std::optional<ComponentQ> q;
    if (request.built.inductorQ) {
      q = ComponentQ{};
      q->inductorQ = *request.built.inductorQ;
      q->capacitorQ = std::numeric_limits<double>::infinity();
      q->hertz = defaultQHertz(outcome.design->record);
    }
    FrequencyRanges ranges;
    switch (shape) {
      case 0:
        ranges = {{f / 1000, 2 * f}};
        break;
      case 1:
        ranges = {{f / 2, 1000 * f}};
        break;
      case 2:
        ranges = {{std::max(a - w, a / 2), b + w}};
        break;
      default:
        ranges = {{a / 2, 2 * b}};
        break;
    }
    std::vector<Combination> every;
    const Combination best = bruteForce(filter.designed, *request.built.series,
                                        q, mask, ranges, &every);
    ASSERT_LE(every.size(), 128u);

    const StandardFit& fit = *filter.fit;
    ASSERT_EQ(fit.fitted.size(), best.values.size());
    EXPECT_TRUE(fit.exhaustive);
    EXPECT_NEAR(fit.fittedGoal, best.goal, 1e-9 * (1 + std::abs(best.goal)));
    EXPECT_GE(fit.fittedGoal, fit.roundedGoal);
    if (fit.fittedGoal > fit.roundedGoal + 0.01) ++gained;
    // The same choice where the best is unique; a tie leaves either.
    int atBest = 0;
    for (const Combination& c : every) {
      if (c.goal >= best.goal - 1e-9 * (1 + std::abs(best.goal))) ++atBest;
    }
    if (atBest == 1) {
      for (std::size_t i = 0; i < best.values.size(); ++i) {
        EXPECT_NEAR(fit.fitted[i].standard, best.values[i],
                    1e-12 * best.values[i])
            << fit.fitted[i].name;
      }
    }
    // The built filter carries the values the fit chose.
    for (const StandardValueChange& change : filter.changes) {
      bool found = false;
      for (const StandardValueChange& chosen : fit.fitted) {
        if (chosen.name == change.name) {
          found = true;
          EXPECT_EQ(change.standard, chosen.standard) << change.name;
        }
      }
      EXPECT_TRUE(found) << change.name;
    }
  }
  // Not a search of ties: rounding is beaten by more than 0.01 dB often.
  EXPECT_GE(gained, 8);
}

// Re-tuning ends with every part on a value of the series, the parts
// --fix names fixed first in its order, and a goal no worse than plain
// rounding's, judged here by the mask on the ladder it chose.
TEST(StandardFit, RetuningEndsOnSeriesValuesInTheOrderAsked) {
  DesignRequest request;
  request.prototype.poleCount = 7;
  request.prototype.response = PrototypeResponse::kChebyshevRippleBand;
  request.prototype.rippleDb = 0.1f;
  request.transformation = BandTransformation::kLowpass;
  request.cutoff = 150e6f;
  request.built.series = ESeries::kE12;
  request.built.inductorQ = 60;
  request.built.retune = true;
  request.built.fixOrder = {"C7", "L2"};
  const std::vector<MaskBand> mask = {{BandKind::kPass, 1e6, 148e6, 0.7},
                                      {BandKind::kStop, 290e6, 1e9, 40}};
  request.built.fitMask = mask;
  DesignOutcome outcome = designFilter(request, 7);
  ASSERT_TRUE(outcome.design) << outcome.error;
  const BuiltFilter filter = buildFilter(*outcome.design, request.built);
  ASSERT_TRUE(filter.fit);
  const StandardFit& fit = *filter.fit;
  ASSERT_GE(fit.fixOrder.size(), 2u);
  EXPECT_EQ(fit.fixOrder[0], "C7");
  EXPECT_EQ(fit.fixOrder[1], "L2");
  EXPECT_EQ(fit.fixOrder.size(), fit.fitted.size());
  for (const StandardValueChange& change : fit.fitted) {
    const std::vector<double> around =
        neighbours(change.standard, ESeries::kE12);
    EXPECT_EQ(around.size(), 1u) << change.name << " " << change.standard;
  }
  ComponentQ q;
  q.inductorQ = 60;
  q.capacitorQ = std::numeric_limits<double>::infinity();
  q.hertz = 150e6;
  const double rounded =
      evaluateMask(
          lossyLadder(ladderWithValues(filter.designed, fit.rounded), q), mask)
          .worstMarginDb;
  const double retuned =
      evaluateMask(
          lossyLadder(ladderWithValues(filter.designed, fit.fitted), q), mask)
          .worstMarginDb;
  EXPECT_NEAR(retuned, fit.fittedGoal, 1e-9);
  EXPECT_GE(retuned, rounded);
  // Plain rounding fails this mask by about 1 dB; re-tuned, it passes.
  EXPECT_LT(rounded, 0);
  EXPECT_GT(retuned, 0);
}

// The neighbours of values on, between and across the edges of a decade.
TEST(StandardFit, NeighboursAreTheSeriesValuesAroundTheValue) {
  struct Case {
    double value;
    ESeries series;
    double below;
    double above;
  };
  const Case cases[] = {
      {1.82, ESeries::kE6, 1.5, 2.2},
      {2.2e-9, ESeries::kE12, 2.2e-9, 2.2e-9},
      {9.99e-9, ESeries::kE12, 8.2e-9, 10e-9},
      {1.0001e-6, ESeries::kE24, 1e-6, 1.1e-6},
      {0.999, ESeries::kE6, 0.68, 1.0},
      {75.4822e-9, ESeries::kE12, 68e-9, 82e-9},
  };
  for (const Case& c : cases) {
    const auto [below, above] = standardNeighbours(c.value, c.series);
    EXPECT_DOUBLE_EQ(below, c.below) << c.value;
    EXPECT_DOUBLE_EQ(above, c.above) << c.value;
  }
}

}  // namespace
}  // namespace korvel
