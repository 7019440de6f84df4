#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/circuit/circuit_record.h"
#include "core/ladder/ladder_figures.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/sweep.h"

namespace korvel::cli {

// The response of one or more ladders of a filter at the response points:
// S21 and S11, the return loss and the group delay, and the figures an
// engineer reads first, measured on each ladder.

// A ladder and the key it is reported under: "files", "design", "built".
struct NamedLadder {
  std::string key;
  Ladder ladder;
};

struct BuiltResponseRow {
  ResponsePoint point;
  std::vector<SParameters> db;            // one per ladder: ladderResponse
  std::vector<TwoPortResponse> response;  // one per ladder: with the delay
};

struct LadderFigures {
  PassbandFigures passband;
  WorstReturnLoss worst;
};

struct BuiltResponse {
  std::vector<NamedLadder> ladders;
  ResponsePoints points;
  Passband passband;
  // Where the worst return loss is looked for: the pass band, from 0 to a
  // lowpass's cut-off, from a highpass's cut-off to 10 times it, between a
  // bandpass's edges. A bandstop has two pass bands: from 0 to its lower
  // edge here, and from its upper edge to 10 times it in returnLossAbove;
  // its worst is the worse of the two (the lower where they tie).
  double returnLossFromHz = 0;
  double returnLossToHz = 0;
  struct Range {
    double fromHz = 0;
    double toHz = 0;
  };
  std::optional<Range> returnLossAbove;
  std::vector<BuiltResponseRow> rows;
  std::vector<LadderFigures> figures;  // one per ladder
};

// The responses of `ladders` at responsePoints(circuit) and their figures
// over recordPassband(circuit).
BuiltResponse builtResponse(const CircuitRecord& circuit,
                            std::vector<NamedLadder> ladders);

// A delay in the unit its size asks for, "s", "ms", "us", "ns" or "ps",
// chosen so that the largest of `seconds` is at least 1 in it (the largest
// finite one; "s" when none is): {4.2E-9, 3E-10} -> "ns".
struct DelayUnit {
  const char* name;
  double seconds;
};
DelayUnit delayUnit(const std::vector<double>& seconds);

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

}  // namespace korvel::cli
