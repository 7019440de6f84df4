#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/outputs/plot.h"
#include "core/circuit/circuit_record.h"
#include "core/circuit/written_numbers.h"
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

// A record's kind as the JSON names it: "prototype", "lowpass",
// "highpass", "bandpass", "bandstop".
const char* recordKindName(const CircuitRecord& circuit);

// The circuit as JSON: kind, title, terminations, frequencies, units
// (text and scale), and each component with its kind, orientation, nodes,
// row text, and its inductance and/or capacitance in the displayed units
// (the exact decimal of the digits its row shows: 31.831 for "   31.8310")
// and in SI units (that decimal in henries or farads, as the nearest
// double: 3.1831E-11). Every string is UTF-8 (utf8Text).
nlohmann::ordered_json circuitJson(const CircuitRecord& circuit,
                                   const FilterDesign& design);
nlohmann::ordered_json responseJson(const ResponseTable& table);

// The title the report gives a bandpass table.
inline constexpr char kBandpassTableTitle[] =
    "Transformed Bandpass Filter Components:";

}  // namespace korvel::cli
