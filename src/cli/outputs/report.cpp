/*
 * Renders a finished filter as text and as JSON, from its circuit record and its design. The
 * response is worked out once, by responseTable, and responseText and responseJson only format
 * that table, so both show the same points. The components have no such shared step:
 * componentTableText and circuitJson each call the table builders for the record's kind. The JSON
 * then takes its values from formatted digits rather than from the stored numbers, so that a
 * reader of either output meets the same decimals. Nothing is kept between calls.
 */
#include "cli/outputs/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/text/shell_text.h"
#include "core/circuit/written_numbers.h"
#include "core/prototype/prototype_design.h"
#include "core/prototype/prototypes.h"
#include "core/transform/component_table.h"
#include "core/transform/prototype_circuit.h"
#include "numtext/engineering_units.h"
#include "numtext/number_text.h"
#include "platform/cp437.h"

namespace korvel::cli {
namespace {

// Rounds rather than truncates, so a kind held as 2.9999 would still read as 3.
int kindOf(const CircuitRecord& circuit) {
  return static_cast<int>(std::lround(circuit.circuitKind));
}

}  // namespace

// Kind 4 has no case of its own: it shares the default with every code that is not listed. The
// names are string literals, so the pointer stays valid and the caller frees nothing.
const char* recordKindName(const CircuitRecord& circuit) {
  switch (kindOf(circuit)) {
    case 1:
      return "prototype";
    case 2:
      return "lowpass";
    case 3:
      return "highpass";
    case 5:
      return "bandstop";
    default:
      return "bandpass";
  }
}

namespace {

// A dB value for JSON: -infinity (a perfect match) and NaN have no JSON
// number and become null.
nlohmann::ordered_json decibels(double db) {
  if (!std::isfinite(db)) return nullptr;
  return db;
}

// The decimal exponent of a unit whose multiplier is a power of ten ("pF"
// -12, "MHZ" 6), or nothing.
std::optional<int> unitExponent(const std::string& unit) {
  const double multiplier = unitMultiplier(unit);
  // Written as a negation so that NaN is turned away along with zero and negative multipliers,
  // before the logarithm is taken.
  if (!(multiplier > 0)) return std::nullopt;
  const long exponent = std::lround(std::log10(multiplier));
  // The rounded exponent is tried by raising ten to it again. A multiplier of 1000 gives 3 and
  // passes; 60 gives 2, but 100 is not 60, so it has no exponent. The 1E-15 relative slack accepts
  // a power that differs from the multiplier only in its last bit.
  if (std::pow(10.0, static_cast<double>(exponent)) != multiplier &&
      std::abs(std::pow(10.0, static_cast<double>(exponent)) - multiplier) >
          multiplier * 1E-15) {
    return std::nullopt;
  }
  return static_cast<int>(exponent);
}

// Reads with from_chars, which ignores the locale and rounds to the nearest double. It takes no
// leading blanks, so the text must start with the number, and when it fails the result stays 0.
double readDecimal(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// A value as a table row shows it ("   31.8310", "%371539.85207", "%
// 1000.0000E+07"): its digits as the exact decimal they are, and the same
// decimal in SI units by moving its exponent, each read as the nearest
// double: 31.8310 pF -> 31.831 and 3.1831E-11 F.
nlohmann::ordered_json part(double value, const char* pattern, float scale,
                            const std::string& unit, const char* siUnit) {
  // Blanks and the '%' mark are dropped and a 'D' exponent becomes 'E', which leaves text that
  // readDecimal accepts.
  std::string digits;
  for (const char c : formatWithPattern(value, pattern)) {
    if (c != ' ' && c != '%') digits.push_back(c == 'D' ? 'E' : c);
  }
  std::string mantissa = digits;
  int exponent = 0;
  if (const std::size_t mark = digits.find('E'); mark != std::string::npos) {
    mantissa = digits.substr(0, mark);
    // The exponent is needed as a number so that the unit's power can be added to it.
    // "1000.0000E+07" splits into 1000.0000 and 7; in pF the SI text becomes "1000.0000E-5", which
    // is 0.01 F.
    exponent = std::atoi(digits.c_str() + mark + 1);
  }
  const double displayed =
      readDecimal(mantissa + "E" + std::to_string(exponent));
  const std::optional<int> unitPower = unitExponent(unit);
  // Moving the exponent rounds once, when the text is read. Multiplying by the scale rounds again,
  // so that is left to units that are not a power of ten.
  const double si =
      unitPower
          ? readDecimal(mantissa + "E" + std::to_string(exponent + *unitPower))
          : displayed * static_cast<double>(scale);
  return {{"displayed", displayed},
          {"unit", utf8Text(unit)},
          {"si", si},
          {"siUnit", siUnit}};
}

// The digits of "%.4f" as the exact decimal they are: 97.48849999 -> 97.4885.
double shownDecimal(double value) {
  return readDecimal(numberText(value, Digits::decimals(4)));
}

}  // namespace

std::string componentTableText(const CircuitRecord& circuit,
                               const FilterDesign& design) {
  std::vector<std::string> lines;
  const int kind = kindOf(circuit);
  if (kind == 1) {
    lines.push_back(kPrototypeTableTitle);
    lines.push_back(kPrototypeTableNote);
    for (const std::string& row : prototypeTableRows(design, circuit)) {
      lines.push_back(row);
    }
    lines.push_back(normalizedLoadLine(design));
  } else {
    // Only kinds 2 and 3 have a builder of their own here; the remaining ones share bandpassTable.
    // circuitJson makes the same choice for its row texts, so the two must change together.
    const ComponentTable table = kind == 2   ? lowpassTable(circuit, design)
                                 : kind == 3 ? highpassTable(circuit, design)
                                             : bandpassTable(circuit, design);
    // The screens title a bandpass table as a lowpass one; the report
    // names what it is.
    lines.push_back(kind == 4 ? std::string(kBandpassTableTitle) : table.title);
    lines.push_back(table.unitsLine);
    if (table.secondLine) lines.push_back(*table.secondLine);
    for (const std::string& row : table.rows) lines.push_back(row);
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

ResponseTable responseTable(const CircuitRecord& circuit,
                            const FilterDesign& design, bool withDesign) {
  const ResponsePoints points = responsePoints(circuit);
  // Both ladders come from the same circuit and design and are evaluated at the same frequencies,
  // so a difference between their results comes from the values' rounding alone.
  const Ladder written =
      circuitLadder(circuit, design, ValueSource::kAsWritten);
  const Ladder unrounded =
      circuitLadder(circuit, design, ValueSource::kUnrounded);
  ResponseTable table;
  table.shownUnit = points.shownUnit;
  for (const ResponsePoint& point : points.points) {
    ResponseRow row;
    row.point = point;
    row.files = ladderResponse(written, point.hertz);
    // Without `withDesign` the optional stays empty, and that is how responseText and responseJson
    // know to leave the design out.
    if (withDesign) row.design = ladderResponse(unrounded, point.hertz);
    table.rows.push_back(row);
  }
  return table;
}

std::string responseText(const ResponseTable& table) {
  // The first row decides for the whole table. The loop below then dereferences every row's design
  // unchecked, which holds because responseTable fills it in all rows or in none. A table without
  // rows gets the short heading.
  const bool withDesign =
      !table.rows.empty() && table.rows.front().design.has_value();
  std::string text =
      "Response: S21 and S11 in dB, frequency in " + table.shownUnit;
  text += withDesign ? "; files: the values as the circuit files write them, "
                       "design: unrounded\n"
                     : "\n";
  // The widest heading takes 24 + 14 + 5 x 12 = 98 characters and the line end. snprintf cuts a
  // longer line off instead of writing past the buffer.
  char line[160];
  if (withDesign) {
    std::snprintf(line, sizeof line, "%-24s%14s%12s%12s%12s%12s%12s\n", "Point",
                  "Frequency", "S21 files", "S11 files", "S21 design",
                  "S11 design", "S21 diff");
  } else {
    std::snprintf(line, sizeof line, "%-24s%14s%12s%12s\n", "Point",
                  "Frequency", "S21", "S11");
  }
  text += line;
  for (const ResponseRow& row : table.rows) {
    std::snprintf(line, sizeof line, "%-24s%14.4f", row.point.label.c_str(),
                  row.point.shown);
    // The cell widths of 12 repeat those of the column line above; change one and the columns no
    // longer stand under their headings. A label longer than 24 characters pushes its own row to
    // the right.
    text +=
        line + dbCell(row.files.s21Db, 12, 4) + dbCell(row.files.s11Db, 12, 4);
    if (withDesign) {
      text += dbCell(row.design->s21Db, 12, 4) +
              dbCell(row.design->s11Db, 12, 4) +
              dbDifferenceCell(row.design->s21Db, row.files.s21Db, 12, 6);
    }
    text += "\n";
  }
  return unsignedZeros(text);
}

nlohmann::ordered_json circuitJson(const CircuitRecord& circuit,
                                   const FilterDesign& design) {
  const int kind = kindOf(circuit);
  // ordered_json keeps keys in the order they are first assigned, so moving these statements
  // changes the layout of the output.
  nlohmann::ordered_json json;
  json["kind"] = recordKindName(circuit);
  json["title"] = utf8Text(design.responseName + circuit.filterTitle);
  json["poles"] = static_cast<int>(std::lround(design.poleCount));
  json["sourceOhms"] = decimalOf(circuit.sourceResistance);
  json["loadOhms"] = decimalOf(circuit.loadResistance);
  json["leadingElement"] =
      design.leadingElement == kSeriesInductorFirst ? "series" : "shunt";
  if (kind == 1) {
    // A prototype is normalized, so its cut-off is given in radians per second under a key of its
    // own and not in Hz.
    json["cutoffRadiansPerSecond"] = 1;
  } else if (kind == 4) {
    json["lowerEdgeHz"] = decimalOf(circuit.lowerEdgeFrequency);
    json["upperEdgeHz"] = decimalOf(circuit.upperEdgeFrequency);
    // For a bandpass the record's cutoffFrequency field holds the centre, hence the different key.
    json["centreHz"] = decimalOf(circuit.cutoffFrequency);
  } else {
    json["cutoffHz"] = decimalOf(circuit.cutoffFrequency);
  }
  json["units"] = {
      {"frequency",
       {{"unit", utf8Text(circuit.frequencyUnit)},
        {"scale", decimalOf(circuit.frequencyScale)}}},
      {"inductance",
       {{"unit", utf8Text(circuit.inductanceUnit)},
        {"scale", decimalOf(circuit.inductanceScale)}}},
      {"capacitance",
       {{"unit", utf8Text(circuit.capacitanceUnit)},
        {"scale", decimalOf(circuit.capacitanceScale)}}},
  };
  json["sweep"] = {{"start", decimalOf(circuit.sweepStart)},
                   {"stop", decimalOf(circuit.sweepStop)},
                   {"step", decimalOf(circuit.sweepStep)},
                   {"unit", utf8Text(circuit.frequencyUnit)}};

  std::vector<std::string> rows;
  if (kind == 1) {
    rows = prototypeTableRows(design, circuit);
  } else {
    rows = (kind == 2   ? lowpassTable(circuit, design)
            : kind == 3 ? highpassTable(circuit, design)
                        : bandpassTable(circuit, design))
               .rows;
  }
  nlohmann::ordered_json components = nlohmann::ordered_json::array();
  // The clamp limits the slots read to 30 whatever pole count the design holds. Counting in float
  // is exact for such small whole numbers.
  const float n = std::clamp(design.poleCount, 0.0f, 30.0f);
  for (float i = 1; i <= n; i += 1) {
    const std::size_t k = slot(i);
    // A second node of 0 marks a part that goes to ground, a shunt; any other node makes it a
    // series part.
    const bool series = circuit.secondNode[k] != 0;
    nlohmann::ordered_json component;
    component["index"] = k;
    component["orientation"] = series ? "series" : "shunt";
    component["nodes"] = {static_cast<int>(circuit.firstNode[k]),
                          static_cast<int>(circuit.secondNode[k])};
    // Components count from 1 and rows from 0. If there are fewer rows than components, the text
    // is empty instead of a read past the end.
    component["row"] = utf8Text(k - 1 < rows.size() ? rows[k - 1] : "");
    // Each value with the digits its row shows.
    const char* pattern = kind == 1   ? "######.####"
                          : kind == 4 ? "#####.#####"
                                      : "#####.####";
    const auto inductance = [&](double value) {
      return part(value, pattern, circuit.inductanceScale,
                  circuit.inductanceUnit, "H");
    };
    const auto capacitance = [&](double value) {
      return part(value, pattern, circuit.capacitanceScale,
                  circuit.capacitanceUnit, "F");
    };
    if (kind == 4) {
      component["kind"] = series ? "series resonator" : "parallel resonator";
      component["inductance"] = inductance(circuit.bandpassInductance[k]);
      component["capacitance"] = capacitance(circuit.bandpassCapacitance[k]);
    } else {
      const double value = kind == 1   ? design.prototypeValues[k]
                           : kind == 2 ? circuit.lowpassValues[k]
                                       : circuit.highpassValues[k];
      // True when exactly one of the two holds. A lowpass or prototype has inductors in series and
      // capacitors in shunt; a highpass swaps them, so its series part is a capacitor and its
      // shunt part an inductor.
      const bool inductor = (kind == 3) != series;
      component["kind"] = inductor ? "inductor" : "capacitor";
      if (inductor) {
        component["inductance"] = inductance(value);
      } else {
        component["capacitance"] = capacitance(value);
      }
    }
    components.push_back(component);
  }
  json["components"] = components;
  return json;
}

nlohmann::ordered_json responseJson(const ResponseTable& table) {
  nlohmann::ordered_json points = nlohmann::ordered_json::array();
  for (const ResponseRow& row : table.rows) {
    nlohmann::ordered_json point = {
        {"label", row.point.label},
        {"hertz", row.point.hertz},
        {"shown", shownDecimal(row.point.shown)},
        {"files",
         {{"s21Db", decibels(row.files.s21Db)},
          {"s11Db", decibels(row.files.s11Db)}}},
    };
    // A response without the design has no "design" key at all; a null inside one means a dB value
    // that is not finite.
    if (row.design) {
      point["design"] = {{"s21Db", decibels(row.design->s21Db)},
                         {"s11Db", decibels(row.design->s11Db)}};
    }
    points.push_back(point);
  }
  return {{"shownUnit", utf8Text(table.shownUnit)}, {"points", points}};
}

}  // namespace korvel::cli
