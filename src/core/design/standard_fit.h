#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ladder/component_loss.h"
#include "core/ladder/ladder_comparison.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/standard_values.h"
#include "core/ladder/sweep.h"
#include "core/mask/mask.h"

namespace korvel {

// STANDARD VALUES CHOSEN TOGETHER
//
// Plain rounding gives each part its nearest standard value on its own.
// The fit gives each part the choice of its two neighbours in the series,
// the largest standard value at or below the designed one and the
// smallest at or above it (one choice where the designed value is itself
// standard), and keeps the combination whose built filter (the standard
// values with the loss the Q options give) best meets the goal:
//   with a mask     the largest worst margin of the mask (dB)
//   without one     the smallest worst departure of |S21| (dB) from the
//                   designed ladder's over the goal's frequency ranges
//                   (departureRanges), both floored at -150 dB
// The goal of a combination is one number, larger better: the margin, or
// minus the departure.
//
// The search: with at most kExhaustiveChoices parts that have two choices,
// every combination is tried, in the order of the binary number whose bit
// i says part i (in ladder order, counting only the parts with two
// choices) takes the neighbour that is not its nearest; the first of
// equal goals is kept, so plain rounding (number 0) wins every tie. With
// more, coordinate descent from plain rounding: each part in turn is moved
// to its other neighbour and kept there when the goal grows, the passes
// repeated until one changes nothing. Both are deterministic and neither
// is ever worse than rounding.
inline constexpr int kExhaustiveChoices = 10;

struct StandardFitGoal {
  std::vector<MaskBand> mask;       // a valid mask, or empty
  FrequencyRanges departureRanges;  // the ranges without a mask
};

enum class FitMethod { kExhaustive, kDescent, kRetune };

struct StandardFit {
  std::vector<StandardValueChange> rounded;  // the nearest values
  std::vector<StandardValueChange> fitted;   // the chosen ones
  double roundedGoal = 0;
  double fittedGoal = 0;
  bool masked = false;      // the goal is the mask's margin
  bool exhaustive = false;  // every combination was tried
  FitMethod method = FitMethod::kExhaustive;
  // Re-tuning: the parts in the order they were fixed (a group of parts
  // that share one value joined by "="), and whether plain rounding was
  // kept because the re-tuned filter came out worse.
  std::vector<std::string> fixOrder;
  bool keptRounding = false;
  long long evaluations = 0;
  // With a tolerance: the yield of plain rounding's build and of this
  // one's, on the same trials (one seed, the same draws part by part).
  struct Yields {
    long long trials = 0;
    std::uint64_t seed = 0;
    double rounding = 0;  // fractions of the trials that pass
    double chosen = 0;
  };
  std::optional<Yields> yields;
  // The parts whose fitted value is not their nearest, in ladder order.
  std::vector<std::string> changedParts() const;
};

// The two neighbours of `value` in `series`, lower first: equal when the
// value is a standard value (as the double nearest to the decimal), or
// when it is not a positive finite number (then the value itself).
std::pair<double, double> standardNeighbours(double value, ESeries series);

// The ladder `designed` with every inductor and capacitor named in
// `changes` set to its standard value, in general form.
Ladder ladderWithValues(const Ladder& designed,
                        const std::vector<StandardValueChange>& changes);

// The frequency ranges the departure is taken over without a mask: the
// designed pass band and one band-width beyond each of its edges (one
// octave for a lowpass or a highpass): a lowpass of cut-off fc from
// fc / 1000 to 2 fc, a highpass from fc / 2 to 1000 fc, a bandpass of
// edges a < b from max(a - (b - a), a / 2) to b + (b - a); a bandstop of
// stop band edges a < b, whose pass bands reach one band-width beyond
// their edges across the whole stop band, from a / 2 to 2 b.
FrequencyRanges departureRanges(const Passband& passband);

// The fit of `designed` in `series`, the built filter's loss given by `q`
// when it has one.
StandardFit fitStandardValues(const Ladder& designed, ESeries series,
                              const std::optional<ComponentQ>& q,
                              const StandardFitGoal& goal);

// RE-TUNING AROUND THE PARTS THAT ARE FIXED
//
// The parts are fixed to standard values one at a time, and after each
// the parts still free move continuously to restore the goal before they
// are fixed in turn:
//   order    the groups named in `fixFirst` first, in their order; then
//            the rest, most sensitive first: the goal's change for +1 %
//            of the part, measured once on the designed values (ties in
//            ladder order)
//   groups   `groups` lists parts that must share one value (the common
//            resonator part of a coupled-resonator bandpass), fixed as
//            one, before every other part unless `fixFirst` says
//            otherwise
//   fixing   each of the group's two neighbours in the series (of its
//            value as re-tuned so far) is tried, the free parts
//            re-tuned around it, and the better kept (the nearest on a
//            tie)
//   moving   pattern search on each free part's value: steps of 2 % down
//            to 1/64 %, halved when a pass over the free parts, each
//            tried a step up and a step down, gains nothing (or after
//            three passes); a move is kept only when the goal grows
// The re-tuned choice is kept unless plain rounding does better (then
// rounding, keptRounding). Deterministic; the mask is the fit's.
StandardFit retuneStandardValues(
    const Ladder& designed, ESeries series, const std::optional<ComponentQ>& q,
    const StandardFitGoal& goal,
    const std::vector<std::vector<std::string>>& groups,
    const std::vector<std::string>& fixFirst);

}  // namespace korvel
