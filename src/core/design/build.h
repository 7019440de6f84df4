#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/circuit/circuit_record.h"
#include "core/design/design.h"
#include "core/design/design_request.h"
#include "core/design/standard_fit.h"
#include "core/ladder/component_loss.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/standard_values.h"
#include "core/prototype/filter_design.h"

namespace korvel {

// THE FILTER AS BUILT
//
// A finished design and the filter that will be built from it: the same
// ladder with standard values in place of the designed ones, and parts
// whose loss their unloaded Q gives.
//
// Three ladders of one design:
//   designed  the values as designed, unrounded
//   files     the values as the circuit files write them (four decimals of
//             the displayed units), what a simulator of the files sees
//   built     with --series or a Q option: the values the circuit files
//             then carry (the standard values, written as the files write
//             them), each inductor with its series resistor 2 pi F L / Q
//             and each capacitor with its conductance 2 pi F C / Q across
//             it, the resistors as the files write them too
// so that the response reported for the built filter is the response of
// the files written for it.
struct BuiltFilter {
  BuiltRequest request;
  Ladder designed;
  Ladder files;
  std::optional<Ladder> built;  // when request.differs()
  // The record and design the record-based circuit files are written from:
  // the design's own, or with every value replaced by its standard value
  // in the record's displayed units.
  CircuitRecord writtenRecord;
  FilterDesign writtenDesign;
  // With --series: each inductor and capacitor, designed and standard.
  std::vector<StandardValueChange> changes;
  // With a Q option: the Q values and where they hold.
  ComponentQ q;
  // With --fit: the choice made, beside plain rounding (changes then holds
  // the fitted values).
  std::optional<StandardFit> fit;
};

// The filter as built of `design` for `request`.
BuiltFilter buildFilter(const Design& design, const BuiltRequest& request);

// The first part of the filter as built that no circuit file can carry (a
// value of 0, or not finite), named as the files name it, or nothing.
std::optional<std::string> unwritablePart(const Design& design,
                                          const BuiltFilter& filter);

// The frequency at which component Q holds unless --q-at says otherwise:
// the cut-off of a lowpass or highpass, the centre (geometric mean of the
// band edges) of a bandpass, the notch (geometric mean of the stop band's
// edges) of a bandstop, 1 rad/s (1/(2 pi) Hz, 0.159155 Hz) for a
// prototype; each as the files' header names it.
double defaultQHertz(const CircuitRecord& circuit);

// The filter as built from `circuit` and `design` (as the design screens
// leave them) for `request`, `designed` its ladder as designed (the
// design's ladder, whose parts are the record's, named alike).
BuiltFilter builtFilter(const CircuitRecord& circuit,
                        const FilterDesign& design, const Ladder& designed,
                        const BuiltRequest& request);

// The loss resistors of a ladder (the parts named "RL..." and "RC...") and
// the part each one goes with: "RL1" is in series with L1, "RC2" across C2.
struct LossResistor {
  std::string name;
  double ohms = 0;
  std::string part;  // "L1"
  bool series = true;
};
std::vector<LossResistor> lossResistors(const Ladder& ladder);

}  // namespace korvel
