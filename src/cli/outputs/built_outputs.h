#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/outputs/built_filter.h"
#include "cli/outputs/built_response.h"
#include "cli/outputs/plot.h"
#include "core/circuit/circuit_record.h"
#include "core/ladder/sweep.h"
#include "core/prototype/filter_design.h"

namespace korvel::cli {

// What the batch commands show of a filter across a sweep: the sweep
// itself, the plot's curves, the S-parameter file and the JSON's swept
// response, for a design (with its build) or for a file read back.

// The sweep asked for, or the default one over recordPassband(circuit):
// 401 points, log, a decade either side of the cut-off, or from a third of
// the lower edge to 3 times the upper edge (a prototype's in hertz of the
// normalized design, about 0.0159 to 1.59 Hz).
Sweep shownSweep(const std::optional<Sweep>& asked,
                 const CircuitRecord& circuit);

// The ladders a design shows: the designed one dashed beside the built one
// when they differ ("design", "built"), else the values as the files write
// them alone ("files"), as a file read back shows its own.
std::vector<NamedLadder> shownLadders(const BuiltFilter& filter);

// The plot's title: "Butterworth Low Pass Filter, N=5".
std::string plotTitle(const CircuitRecord& circuit, const FilterDesign& design);

// The plot of `ladders` (the first dashed when there are two) across
// `sweep`, with the mask and the trials' envelope of `overlay` when given.
std::string plotOf(const CircuitRecord& circuit, const FilterDesign& design,
                   const std::vector<NamedLadder>& ladders, const Sweep& sweep,
                   const PlotOverlay* overlay = nullptr);

// The comment lines of an S-parameter file: what wrote it, the filter, the
// values it is built of, the loss model, the sweep:
//   "KORVEL design: Butterworth Low Pass Filter, N=5, Rs 50 ohms, RL 50 ohms"
//   "cut-off 100 MHz" ("band edges 88 MHz and 108 MHz", a bandstop's
//   "stop band edges 1 MHz and 2 MHz")
//   "built of E12 standard values, inductor Q 100 and capacitor ..."
//   "loss: a resistor 2 pi F L / Q in series with each inductor, ..."
//   "sweep: 401 points, log, 10 MHz to 1 GHz"
std::vector<std::string> sParameterComments(const std::string& origin,
                                            const CircuitRecord& circuit,
                                            const FilterDesign& design,
                                            const std::string& builtOf,
                                            const BuiltFilter* filter,
                                            const Sweep& sweep);

// The swept response as JSON: the sweep's start, stop, points and spacing,
// its frequencies, and each ladder's S21, S11 and delay (sweepJson) under
// its key; `s2p` names the ladder the S-parameter file holds.
nlohmann::ordered_json sweepSectionJson(const Sweep& sweep,
                                        const std::vector<NamedLadder>& ladders,
                                        const std::string& s2p);

}  // namespace korvel::cli
