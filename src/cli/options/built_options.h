#pragma once

#include <optional>
#include <string>

#include "core/design/design_request.h"

namespace korvel::cli {

// The options that describe the filter as built and the frequencies it is
// shown over, read from their command-line texts. Each reader returns the
// value, or nothing with the one-line refusal in `refusal` naming the
// option, the text and what it takes (without "korvel COMMAND: ").

// --series E6|E12|E24|E48|E96|E192 (any case):
//   "e12" -> E12;  "E13" -> "--series E13 is not a series; use E6, E12,
//   E24, E48, E96 or E192"
std::optional<ESeries> seriesOption(const std::string& text,
                                    std::string& refusal);

// --q-inductor or --q-capacitor (`option`): an unloaded Q from 1 to 1E6,
// with engineering suffixes ("250", "1k", "1e6").
std::optional<double> qOption(const std::string& option,
                              const std::string& text, std::string& refusal);

// --q-at F: a frequency above 0 Hz, at most kHighestSweepHertz, with
// engineering suffixes ("100MHz", "0.159155").
std::optional<double> qAtOption(const std::string& text, std::string& refusal);

// --sweep F1:F2[:POINTS[:log|lin]]: F1 above 0 and below F2, both at most
// kHighestSweepHertz, 2 to kMostSweepPoints points (default 401), log
// spacing unless "lin":
//   "10MHz:1GHz"         -> 1E7 .. 1E9 Hz, 401 points, log
//   "1k:1MEG:201:lin"    -> 1E3 .. 1E6 Hz, 201 points, linear
//   "1G:100M"            -> "--sweep 1G:100M: F1 1G must lie below F2 100M"
std::optional<Sweep> sweepOption(const std::string& text, std::string& refusal);

}  // namespace korvel::cli
