#include "core/design/standard_fit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <span>
#include <utility>

#include "core/ladder/fast_ladder.h"
#include "core/mask/mask_search.h"

namespace korvel {
namespace {

// hundredths × 10^(decade - 2) as the double nearest to that decimal.
double decimalValue(int hundredths, int decade) {
  char text[32];
  std::snprintf(text, sizeof text, "%de%d", hundredths, decade - 2);
  return std::strtod(text, nullptr);
}

// The goal of one combination, larger better, on a ladder laid out once.
class FitGoal {
 public:
  FitGoal(const Ladder& designed, const std::optional<ComponentQ>& q,
          const StandardFitGoal& goal,
          const std::vector<StandardValueChange>& start)
      : designed_(designed), q_(q), goal_(goal) {
    if (!goal_.mask.empty()) {
      search_.emplace(goal_.mask);
      fast_.emplace(built(start));
    }
  }

  double operator()(const std::vector<StandardValueChange>& changes) {
    ++evaluations_;
    const Ladder ladder = built(changes);
    if (!fast_) {
      return -s21Departure(ladder, designed_, goal_.departureRanges,
                           kPassBandLimitDb, kFloorDb)
                  .worstDb;
    }
    values_.clear();
    for (const Part& part : ladderParts(ladder)) values_.push_back(part.value);
    fast_->setValues(values_);
    search_->evaluate(*fast_, result_);
    return result_.worstMarginDb;
  }

  long long evaluations() const { return evaluations_; }

 private:
  Ladder built(const std::vector<StandardValueChange>& changes) const {
    Ladder ladder = ladderWithValues(designed_, changes);
    return q_ ? lossyLadder(ladder, *q_) : ladder;
  }

  const Ladder& designed_;
  const std::optional<ComponentQ>& q_;
  const StandardFitGoal& goal_;
  std::optional<MaskSearch> search_;
  std::optional<FastLadder> fast_;
  MaskResult result_;
  std::vector<double> values_;
  long long evaluations_ = 0;
};

void setChoice(StandardValueChange& change, double standard) {
  change.standard = standard;
  change.differencePercent =
      100 * (change.standard - change.designed) / change.designed;
}

}  // namespace

std::vector<std::string> StandardFit::changedParts() const {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < fitted.size() && i < rounded.size(); ++i) {
    if (fitted[i].standard != rounded[i].standard) {
      names.push_back(fitted[i].name);
    }
  }
  return names;
}

std::pair<double, double> standardNeighbours(double value, ESeries series) {
  if (!(value > 0) || !std::isfinite(value)) return {value, value};
  const std::span<const int> mantissas = seriesMantissas(series);
  const int decade = static_cast<int>(std::floor(std::log10(value)));
  // The candidates of the decade below, this one and the next, in order;
  // the floor of the logarithm may be one off near a power of ten.
  double lower = 0;
  double upper = 0;
  for (int d = decade - 1; d <= decade + 1 && upper == 0; ++d) {
    for (const int m : mantissas) {
      const double candidate = decimalValue(m, d);
      if (candidate <= value) lower = candidate;
      if (candidate >= value) {
        upper = candidate;
        break;
      }
    }
  }
  if (upper == 0) upper = decimalValue(mantissas.front(), decade + 2);
  return {lower, upper};
}

Ladder ladderWithValues(const Ladder& designed,
                        const std::vector<StandardValueChange>& changes) {
  std::map<std::string, double> byName;
  for (const StandardValueChange& change : changes) {
    byName[change.name] = change.standard;
  }
  Ladder ladder = generalLadder(designed);
  for (LadderBranch& branch : ladder.branches) {
    if (!branch.network) continue;
    eachPart(*branch.network, [&](Part& part) {
      if (part.kind == PartKind::kResistor) return;
      const auto found = byName.find(part.name);
      if (found != byName.end()) part.value = found->second;
    });
  }
  return ladder;
}

FrequencyRanges departureRanges(const Passband& passband) {
  const double a = passband.lowerHz;
  const double b = passband.upperHz;
  switch (passband.shape) {
    case PassbandShape::kLowpass:
      return {{b / 1000, 2 * b}};
    case PassbandShape::kHighpass:
      return {{a / 2, 1000 * a}};
    case PassbandShape::kBandpass:
      return {{std::max(a - (b - a), a / 2), b + (b - a)}};
    case PassbandShape::kBandstop:
      return {{a / 2, 2 * b}};
  }
  return {{b / 1000, 2 * b}};
}

StandardFit fitStandardValues(const Ladder& designed, ESeries series,
                              const std::optional<ComponentQ>& q,
                              const StandardFitGoal& goal) {
  StandardFit fit;
  fit.masked = !goal.mask.empty();
  fit.rounded = standardValueLadder(designed, series).changes;
  fit.fitted = fit.rounded;
  // The parts with two choices, and the neighbour that is not the nearest.
  std::vector<std::size_t> free;
  std::vector<double> other;
  for (std::size_t i = 0; i < fit.rounded.size(); ++i) {
    const auto [lower, upper] =
        standardNeighbours(fit.rounded[i].designed, series);
    if (lower == upper) continue;
    const double nearest = fit.rounded[i].standard;
    free.push_back(i);
    other.push_back(nearest == lower ? upper : lower);
  }
  FitGoal evaluate(designed, q, goal, fit.rounded);
  fit.roundedGoal = evaluate(fit.rounded);
  fit.fittedGoal = fit.roundedGoal;
  const auto withBits = [&](unsigned long bits) {
    std::vector<StandardValueChange> changes = fit.rounded;
    for (std::size_t k = 0; k < free.size(); ++k) {
      if (bits >> k & 1UL) setChoice(changes[free[k]], other[k]);
    }
    return changes;
  };
  if (free.size() <= static_cast<std::size_t>(kExhaustiveChoices)) {
    fit.exhaustive = true;
    unsigned long best = 0;
    for (unsigned long bits = 1; bits < (1UL << free.size()); ++bits) {
      const double value = evaluate(withBits(bits));
      if (value > fit.fittedGoal) {
        fit.fittedGoal = value;
        best = bits;
      }
    }
    fit.fitted = withBits(best);
  } else {
    unsigned long bits = 0;
    for (bool moved = true; moved;) {
      moved = false;
      for (std::size_t k = 0; k < free.size(); ++k) {
        const unsigned long trial = bits ^ (1UL << k);
        const double value = evaluate(withBits(trial));
        if (value > fit.fittedGoal) {
          fit.fittedGoal = value;
          bits = trial;
          moved = true;
        }
      }
    }
    fit.fitted = withBits(bits);
  }
  fit.evaluations = evaluate.evaluations();
  return fit;
}

}  // namespace korvel
