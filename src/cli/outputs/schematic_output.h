#pragma once

#include <string>

#include "cli/outputs/built_filter.h"
#include "core/circuit/circuit_record.h"
#include "core/ladder/ladder_response.h"
#include "core/prototype/filter_design.h"

namespace korvel::cli {

// The schematics the batch commands write (--schematic), and the one the
// HTML report shows.

// The schematic of a design: the filter as built when --series or a Q
// option is given (the standard values on the value line, each designed
// value beside it in brackets: "47 nH (46.23 nH)", and each loss resistor
// beside its part), else the ladder as designed. The title names the
// filter and what it is built of:
//   "Butterworth Low Pass Filter, N=5: E12 standard values (designed in
//    brackets), inductor Q 100 and capacitor lossless at 100 MHz"
std::string designSchematicSvg(const CircuitRecord& circuit,
                               const FilterDesign& design,
                               const BuiltFilter& filter);

// The schematic of the ladder a circuit file holds, its values as the file
// writes them, titled "FILE: Butterworth Low Pass Filter, N=5" (the name
// and the title's bytes shown as UTF-8).
std::string fileSchematicSvg(const std::string& fileName,
                             const CircuitRecord& circuit,
                             const FilterDesign& design, const Ladder& ladder);

// The ladder a design's schematic draws: the built one where it differs
// from the design, else the designed one.
const Ladder& schematicLadder(const BuiltFilter& filter);

}  // namespace korvel::cli
