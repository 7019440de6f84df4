/*
 * Picks standard values for a designed ladder's inductors and capacitors by judging the whole
 * filter rather than each part alone. Both searches first measure the plain nearest-value rounding
 * through one FitGoal, which rebuilds the ladder from a list of changes, adds losses where a Q is
 * given and returns a number to be made larger. fitStandardValues then chooses between the two
 * standard neighbours of each part, while retuneStandardValues fixes the parts group by group and
 * lets those still free move to values between. Neither returns a goal below that of the rounding.
 */
#include "core/design/standard_fit.h"

#include <algorithm>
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
  // Printing integers and reading them back rounds only once: 470 in decade -9 becomes "470e-11",
  // the double a literal 4.7e-9 gives, so the exact comparisons below hold.
  std::snprintf(text, sizeof text, "%de%d", hundredths, decade - 2);
  return std::strtod(text, nullptr);
}

// The goal of one combination, larger better, on a ladder laid out once.
class FitGoal {
 public:
  // Keeps references to the ladder, the Q and the goal, so all three must outlive this object.
  // With a mask, `start` only fixes the layout; its values are replaced at each call.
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
      // A departure is better when smaller, so its negative is returned. The ladder with its
      // losses is compared with the design as passed in, without them.
      return -s21Departure(ladder, designed_, goal_.departureRanges,
                           kPassBandLimitDb, kFloorDb)
                  .worstDb;
    }
    // Only the values change between calls. They go in by position, so each list of changes must
    // give the same parts in the same order as `start` did.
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

constexpr int kRetunePasses = 3;

// Moves one part to a value and keeps the percentage in step with it: 4.7 for a designed 4.5 gives
// +4.44. The searches also pass values that are not in the series.
void setChoice(StandardValueChange& change, double standard) {
  change.standard = standard;
  change.differencePercent =
      100 * (change.standard - change.designed) / change.designed;
}

}  // namespace

// Compares the two lists by position, which works because `fitted` starts as a copy of `rounded`
// and keeps its order.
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
  // A value with no logarithm comes back as both neighbours, which the callers read as a part
  // without a choice.
  if (!(value > 0) || !std::isfinite(value)) return {value, value};
  const std::span<const int> mantissas = seriesMantissas(series);
  const int decade = static_cast<int>(std::floor(std::log10(value)));
  // The candidates of the decade below, this one and the next, in order;
  // the floor of the logarithm may be one off near a power of ten.
  double lower = 0;
  double upper = 0;
  // Candidates rise, so `lower` keeps the last one not above the value and the first one not below
  // it ends both loops. In E12, 5e-9 gives 4.7e-9 and 5.6e-9; 9e-9 finds its upper neighbour,
  // 10e-9, only in the next decade. A value already in the series sets both and returns them
  // equal.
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

// Changes are matched by part name; a part not named keeps its designed value, and resistors are
// left alone even if named.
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
      // One bandwidth is added on each side, but the lower end stops at half the lower edge so
      // that it stays above zero: 90 to 110 MHz gives 70 to 130, while 10 to 30 MHz gives 5 to 50.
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
    // A designed value already in the series has nothing to choose and takes no bit in the search.
    if (lower == upper) continue;
    const double nearest = fit.rounded[i].standard;
    free.push_back(i);
    other.push_back(nearest == lower ? upper : lower);
  }
  FitGoal evaluate(designed, q, goal, fit.rounded);
  fit.roundedGoal = evaluate(fit.rounded);
  fit.fittedGoal = fit.roundedGoal;
  // Bit k moves part free[k] from its nearest value to its other neighbour: 5, binary 101, moves
  // free[0] and free[2]. Zero is the plain rounding.
  const auto withBits = [&](unsigned long bits) {
    std::vector<StandardValueChange> changes = fit.rounded;
    for (std::size_t k = 0; k < free.size(); ++k) {
      if (bits >> k & 1UL) setChoice(changes[free[k]], other[k]);
    }
    return changes;
  };
  if (free.size() <= static_cast<std::size_t>(kExhaustiveChoices)) {
    fit.exhaustive = true;
    fit.method = FitMethod::kExhaustive;
    unsigned long best = 0;
    // Starts at 1 because combination 0 was measured as the rounding; three free parts thus cost 8
    // evaluations in all. Only a strictly better goal replaces the best, so a tie stays with the
    // earlier combination.
    for (unsigned long bits = 1; bits < (1UL << free.size()); ++bits) {
      const double value = evaluate(withBits(bits));
      if (value > fit.fittedGoal) {
        fit.fittedGoal = value;
        best = bits;
      }
    }
    fit.fitted = withBits(best);
  } else {
    fit.method = FitMethod::kDescent;
    unsigned long bits = 0;
    // Flips one part at a time and keeps each gain at once, until a whole pass gains nothing. The
    // goal rises strictly with each kept flip, so no combination comes back and the loop ends; the
    // result may be a local best.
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

// Each group takes one common standard value. Once it is fixed, the parts still free are tuned
// again to make up for the shift, before the next group is chosen.
StandardFit retuneStandardValues(
    const Ladder& designed, ESeries series, const std::optional<ComponentQ>& q,
    const StandardFitGoal& goal,
    const std::vector<std::vector<std::string>>& groups,
    const std::vector<std::string>& fixFirst) {
  StandardFit fit;
  fit.method = FitMethod::kRetune;
  fit.masked = !goal.mask.empty();
  fit.rounded = standardValueLadder(designed, series).changes;
  FitGoal evaluate(designed, q, goal, fit.rounded);
  fit.roundedGoal = evaluate(fit.rounded);

  // The groups of part indices: those given, then every other part alone.
  const std::size_t count = fit.rounded.size();
  std::vector<std::vector<std::size_t>> all;
  std::vector<bool> grouped(count, false);
  const auto indexOf = [&](const std::string& name) {
    for (std::size_t i = 0; i < count; ++i) {
      if (fit.rounded[i].name == name) return i;
    }
    // `count` stands for a name not found; it matches no part.
    return count;
  };
  for (const std::vector<std::string>& names : groups) {
    std::vector<std::size_t> members;
    for (const std::string& name : names) {
      const std::size_t i = indexOf(name);
      // A part stays in the first group that names it, so each part is fixed exactly once; unknown
      // names are dropped.
      if (i < count && !grouped[i]) {
        members.push_back(i);
        grouped[i] = true;
      }
    }
    if (!members.empty()) all.push_back(members);
  }
  const std::size_t givenGroups = all.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (!grouped[i]) all.push_back({i});
  }

  // The values in force, from the designed ones.
  std::vector<StandardValueChange> now = fit.rounded;
  // From here `standard` holds the value in force, which becomes a standard one only when its
  // group is fixed.
  for (StandardValueChange& change : now) setChoice(change, change.designed);
  double nowGoal = evaluate(now);

  // The order: --fix's groups, the given groups, then by sensitivity.
  std::vector<double> sensitivity(all.size(), 0);
  // Sensitivity is how far the goal moves, either way, when the whole group is raised by 1%.
  for (std::size_t g = 0; g < all.size(); ++g) {
    std::vector<StandardValueChange> moved = now;
    for (const std::size_t i : all[g]) {
      setChoice(moved[i], moved[i].designed * 1.01);
    }
    sensitivity[g] = std::abs(evaluate(moved) - nowGoal);
  }
  std::vector<std::size_t> order(all.size());
  for (std::size_t g = 0; g < order.size(); ++g) order[g] = g;
  // With two names in fixFirst, their groups rank 0 and 1, the other given groups 2 and the single
  // parts 3. Naming one member brings its whole group forward.
  const auto rank = [&](std::size_t g) {
    for (std::size_t k = 0; k < fixFirst.size(); ++k) {
      const std::size_t i = indexOf(fixFirst[k]);
      for (const std::size_t member : all[g]) {
        if (member == i) return static_cast<long>(k);
      }
    }
    return static_cast<long>(fixFirst.size() + (g < givenGroups ? 0 : 1));
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) {
                     const long ra = rank(a);
                     const long rb = rank(b);
                     if (ra != rb) return ra < rb;
                     if (ra < static_cast<long>(fixFirst.size())) return false;
                     // The most sensitive groups go first, while many parts are still free to make
                     // up for their rounding.
                     return sensitivity[a] > sensitivity[b];
                   });

  std::vector<bool> fixed(count, false);
  // Pattern search on the free parts' values from `values`.
  const auto retune = [&](std::vector<StandardValueChange>& values,
                          double start) {
    double best = start;
    // Seven steps, from 2% halved down to about 0.03%; with three passes and two directions, a
    // call costs at most 42 evaluations for each free part.
    for (double step = 0.02; step >= 0.02 / 64 * 0.999; step /= 2) {
      // At most kRetunePasses passes a step, so that a long ladder's
      // re-tuning stays bounded where each pass gains a little.
      bool gained = true;
      for (int pass = 0; gained && pass < kRetunePasses; ++pass) {
        gained = false;
        for (std::size_t i = 0; i < count; ++i) {
          if (fixed[i]) continue;
          for (const double factor : {1 + step, 1 / (1 + step)}) {
            const double before = values[i].standard;
            setChoice(values[i], before * factor);
            const double value = evaluate(values);
            if (value > best) {
              best = value;
              gained = true;
              break;
            }
            // Puts back the saved value, since dividing by the factor could leave a rounding
            // error.
            setChoice(values[i], before);
          }
        }
      }
    }
    return best;
  };
  for (const std::size_t g : order) {
    // The neighbours are those of the value after earlier re-tuning, which may differ from the
    // designed value's. The first member decides for the group.
    const auto [lower, upper] =
        standardNeighbours(now[all[g].front()].standard, series);
    const double nearest =
        nearestStandardValue(now[all[g].front()].standard, series);
    std::vector<StandardValueChange> bestValues;
    double bestGoal = 0;
    bool first = true;
    for (const double choice : {nearest, nearest == lower ? upper : lower}) {
      // Both neighbours are equal when the value is already standard, so the second trial would
      // repeat the first.
      if (!first && choice == nearest) break;
      std::vector<StandardValueChange> trial = now;
      for (const std::size_t i : all[g]) {
        setChoice(trial[i], choice);
        // Must be set before retune runs, or the search would move the group off its standard
        // value.
        fixed[i] = true;
      }
      const double value = retune(trial, evaluate(trial));
      // The first choice is taken even when it lowers the goal, because the group has to end on a
      // standard value.
      if (first || value > bestGoal) {
        bestGoal = value;
        bestValues = std::move(trial);
      }
      first = false;
    }
    // Carries the re-tuned free parts forward along with the fixed ones.
    now = std::move(bestValues);
    nowGoal = bestGoal;
    std::string names;
    for (const std::size_t i : all[g]) {
      names += (names.empty() ? "" : "=") + now[i].name;
    }
    fit.fixOrder.push_back(names);
  }
  fit.fitted = now;
  fit.fittedGoal = nowGoal;
  // Fixing group by group never goes back on a choice, so it can end below the plain rounding,
  // which is then returned instead.
  if (fit.fittedGoal < fit.roundedGoal) {
    fit.fitted = fit.rounded;
    fit.fittedGoal = fit.roundedGoal;
    fit.keptRounding = true;
  }
  fit.evaluations = evaluate.evaluations();
  return fit;
}

}  // namespace korvel
