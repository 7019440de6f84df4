#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/outputs/built_filter.h"
#include "cli/outputs/report.h"
#include "core/circuit/circuit_record.h"
#include "core/design/design.h"
#include "core/ladder/ladder_files.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/prototype_ladders.h"
#include "core/prototype/filter_design.h"
#include "core/prototype/prototype_design.h"
#include "core/synthesis/synthesis.h"

namespace korvel::cli {

// The component table of a general design, LF-ended:
//   Elliptic Low Pass Filter, N=3, Rs 50 ohms, RL 50 ohms, shunt first
//   Cut-off (ripple band edge) 100 MHz, ripple 0.17729 dB
//   Stop band from 279.043 MHz, at least 36.1400 dB; notches 319.513 MHz
//   Branch  Arm     Nodes      Part                Value
//   1       shunt   1-0        C1               35.6975 pF
//   2       series  1-2        L2               168.587 nH   parallel C2
// a part per line, each inductor and capacitor with six significant digits
// in the unit its size asks for (f to G, reading 1 to under 1000: "885.549
// uH", never "885549 nH"; "35.1823 fH", never "3.51823e-05 nH"), each
// resistor in ohms, and how the parts of a branch of several are joined.
std::string generalTableText(const Design& general);

// The part lines of such a table for any ladder.
std::string ladderPartsText(const Ladder& ladder);

// A ladder as JSON (the "ladder" object below) titled `title`; without
// its "branches" where `withBranches` is false (for a writer that gives
// them one at a time, ladderBranchJson).
nlohmann::ordered_json ladderJson(const CircuitRecord& record,
                                  const Ladder& ladder,
                                  const std::string& title, int poles,
                                  bool seriesFirst, bool withBranches = true);

// One element of the ladder's "branches": the branch at `position` (from
// 1), from node `node` (to the next node in series, else to the ground).
nlohmann::ordered_json ladderBranchJson(const CircuitRecord& record,
                                        const LadderBranch& branch,
                                        int position, int node);

// The same as JSON: "ladder" (kind, title, poles, terminations, form,
// units, and each branch: position, arm, nodes, parts with their SI and
// displayed values, the network as nested joins) and "figures" (centre
// and width, notches, stop edges and least attenuation, in Hz and dB).
nlohmann::ordered_json generalLadderJson(const Design& general);
nlohmann::ordered_json generalFiguresJson(const Design& general);

// The response table at responsePoints(record) of `files` and, beside it,
// `design` where given.
ResponseTable ladderResponseTable(const CircuitRecord& record,
                                  const Ladder& files,
                                  const Ladder* design = nullptr);

}  // namespace korvel::cli
