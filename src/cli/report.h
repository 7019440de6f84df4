#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/circuit/circuit_record.h"
#include "core/ladder/ladder_response.h"
#include "core/prototype/filter_design.h"

namespace korvel::cli {

// What the command prints about a finished filter: its component table,
// its response at the points that matter, the same as JSON, and a plot.

// The component table with the rows, node numbers and number texts of the
// result screen (the prototype table for a prototype), one line each, LF
// ended: title, units line (or the prototype's note), the centre frequency
// of a bandpass, the component rows, and a prototype's normalized load.
std::string componentTableText(const CircuitRecord& circuit,
                               const FilterDesign& design);

// The response at responsePoints(circuit): from the values as written to
// the files, and (when `withDesign`) from the unrounded design beside it.
struct ResponseRow {
  ResponsePoint point;
  SParameters files;
  std::optional<SParameters> design;
};
struct ResponseTable {
  std::string shownUnit;
  std::vector<ResponseRow> rows;
};
ResponseTable responseTable(const CircuitRecord& circuit,
                            const FilterDesign& design, bool withDesign);

// The table as text: a heading line, a column line, one row per point:
//   "cut-off                  100.0000     -3.0103     -3.0103 ..."
// dB to four decimals; with the design's columns, the difference in S21
// that the files' rounding makes, to six.
std::string responseText(const ResponseTable& table);

// The circuit as JSON: kind, title, terminations, frequencies, units
// (text and scale), and each component with its kind, orientation, nodes,
// row text, and its inductance and/or capacitance in SI units and in the
// displayed units.
nlohmann::ordered_json circuitJson(const CircuitRecord& circuit,
                                   const FilterDesign& design);
nlohmann::ordered_json responseJson(const ResponseTable& table);

// An SVG image of S21 and S11 in dB across the record's sweep, from the
// values as written, with the cut-off or the band edges marked and the
// frequency axis in the displayed unit.
std::string responsePlotSvg(const CircuitRecord& circuit,
                            const FilterDesign& design);

// A single as the shortest decimal that reads back as it: 0.1f -> 0.1
// (not 0.10000000149011612).
double decimalOf(float value);

// A text without its leading and trailing blanks: " 1E+09 " -> "1E+09".
std::string trimmed(const std::string& text);

}  // namespace korvel::cli
