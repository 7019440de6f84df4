#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/judge/response_figures.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/sweep.h"
#include "numtext/engineering_units.h"

namespace korvel::cli {

// A delay in the unit its size asks for, "s", "ms", "us", "ns" or "ps",
// chosen so that the largest of `seconds` is at least 1 in it (the largest
// finite one; "s" when none is): {4.2E-9, 3E-10} -> "ns".
PrefixedUnit delayUnit(const std::vector<double>& seconds);

// The text block after the response table, for the ladders of `keys` (one,
// or "design" and "built" side by side with their differences), LF-ended:
//   Delay and return loss (files), delay in ns, frequency in MHZ
//   Point                        Frequency       Delay  Return loss
//   cut-off                       100.0000      4.1234       3.0103
// then the measured figures, one column per ladder:
//   Measured                                           files
//   3 dB cut-off (MHZ)                              100.0000
//   insertion loss at 1 % of the cut-off, 1.0000 MHZ (dB)   0.0000
//   worst return loss from 0 to 100.0000 MHZ (dB)     3.0103
//     where (MHZ)                                   100.0000
// A bandstop's figures name its stop band's edges and both pass bands:
//   3 dB lower stop band edge (MHZ)                    1.0000
//   3 dB upper stop band edge (MHZ)                    2.0000
//   insertion loss at 1 % of the lower edge, 0.0100 MHZ (dB)  0.0000
//   worst return loss below the lower edge and above the upper edge,
//   0.0000 to 1.0000 and 2.0000 to 20.0000 MHZ (dB)  (one line)
std::string builtResponseText(const BuiltResponse& response,
                              const std::vector<std::string>& keys);

// Adds to `responseJson` (responseJson's object): in each point's object of
// each ladder ("files", "design", "built", made where missing) its
// returnLossDb and groupDelaySeconds, and the figures of each ladder under
// "figures".
void addBuiltResponseJson(nlohmann::ordered_json& responseJson,
                          const BuiltResponse& response);

// The response of `ladder` over `hertz` as JSON arrays, one number per
// frequency: {"s21Db": [...], "s11Db": [...], "groupDelaySeconds": [...]},
// dB from ladderResponse (null where not finite, as a perfect match's S11).
nlohmann::ordered_json sweepJson(const Ladder& ladder,
                                 const std::vector<double>& hertz);

// With --response and --sweep: S21 and S11 of each ladder at the sweep's
// points, in the response table's unit, LF-ended:
//   Response across the sweep: S21 and S11 in dB, frequency in MHZ
//       Frequency     S21 files     S11 files
//         1.0000       -0.0000      -77.6012
std::string sweepResponseText(const std::vector<NamedLadder>& ladders,
                              const Sweep& sweep, const ResponsePoints& points);

}  // namespace korvel::cli
