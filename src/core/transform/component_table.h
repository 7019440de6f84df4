#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/circuit/circuit_record.h"
#include "core/prototype/filter_design.h"

namespace korvel {

// The result table of a transformed filter as text, one string per line,
// as the transformation screens show it: the title, the units line, an
// optional second line (the bandpass centre frequency) and one row per
// component.
struct ComponentTable {
  std::string title;
  std::string unitsLine;
  std::optional<std::string> secondLine;
  std::vector<std::string> rows;  // component 1 first
};

// "F=GHZ IND=nH CAP=pF RS= 50  RL= 50 ": the units only, no frequency.
std::string unitsLine(const CircuitRecord& circuit, const FilterDesign& design);

// The table of a finished lowpass (kind 2), highpass (3) or bandpass (4)
// record. Lowpass and highpass rows are the keyword, the two nodes as
// printed numbers, the prefix and the value in "#####.####":
//   "IND 1  2 L=    7.9578"
// bandpass rows the resonator's two values in "#####.#####":
//   "SLC 1  2 L=    7.95775 C=    1.59155"
// after the line "Center Frequency=    1.4142 GHZ".
ComponentTable lowpassTable(const CircuitRecord& circuit,
                            const FilterDesign& design);
ComponentTable highpassTable(const CircuitRecord& circuit,
                             const FilterDesign& design);
ComponentTable bandpassTable(const CircuitRecord& circuit,
                             const FilterDesign& design);

}  // namespace korvel
