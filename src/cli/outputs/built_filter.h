#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/circuit/circuit_record.h"
#include "core/design/build.h"
#include "core/ladder/component_loss.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/standard_values.h"
#include "core/ladder/sweep.h"
#include "core/prototype/filter_design.h"

namespace korvel::cli {

// The "As built" table after the component table, or empty when the built
// filter is the design (LF-ended lines, a blank line first):
//   As built: E12 standard values (nearest in the logarithmic sense)
//   Part         Designed      Standard   Difference
//   L2            159.155 nH          150 nH       -5.75 %
// and with a Q option the loss resistors:
//   Loss: inductors Q 100, capacitors lossless, at 100 MHz ...
//   RL2     0.999999 ohms in series with L2
std::string builtTableText(const BuiltFilter& filter);

// With --fit, the standard values of rounding beside those of the fit:
// the goal both reach, how the fit searched, each part's three values and
// the parts that changed choice; empty without --fit.
std::string fitText(const BuiltFilter& filter);

// The same as JSON: series, Q values and their frequency, the model, each
// part's designed and standard value in SI units and the difference in
// percent, and the loss resistors in ohms.
nlohmann::ordered_json builtJson(const BuiltFilter& filter);

// What a built filter is, in words for comments and headings:
// "E12 standard values, inductor Q 100 and capacitor Q 500 at 100 MHz";
// "the designed values" when nothing differs.
std::string builtDescription(const BuiltFilter& filter);

}  // namespace korvel::cli
