/*
 * Turns a filter circuit and its design into output: a plain-text component table, a response
 * table as text or JSON, a JSON description of the circuit, and an SVG plot. The rounded circuit
 * kind decides which component table, JSON fields and plot marks are used. responseTable computes
 * the S-parameters of a ladder at each response point, and responseText and responseJson lay out
 * its result, so it has to run first. responsePlotSvg does not use that table: it builds its own
 * ladder from the written values and samples the sweep more evenly. Nothing is kept between calls;
 * each function returns a new value.
 */
#include "cli/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "core/circuit/written_numbers.h"
#include "core/prototype/prototype_design.h"
#include "core/prototype/prototypes.h"
#include "core/transform/component_table.h"
#include "core/transform/prototype_circuit.h"

namespace korvel::cli {
namespace {

// Rounds rather than truncates, so a stored kind slightly below a whole number, such as 2.9999,
// still selects 3 and not 2.
int kindOf(const CircuitRecord& circuit) {
  return static_cast<int>(std::lround(circuit.circuitKind));
}

// Anything other than 1, 2 or 3 reads as bandpass, the same fallback as the table choices in
// componentTableText and circuitJson.
const char* kindName(int kind) {
  switch (kind) {
    case 1:
      return "prototype";
    case 2:
      return "lowpass";
    case 3:
      return "highpass";
    default:
      return "bandpass";
  }
}

// The format must consume exactly one double. The result is cut at 63 characters, ample for the
// pixel coordinates and dB labels it is used for.
std::string formatted(const char* format, double a) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, a);
  return buffer;
}

// A dB value for JSON: -infinity (a perfect match) and NaN have no JSON
// number and become null.
nlohmann::ordered_json decibels(double db) {
  if (!std::isfinite(db)) return nullptr;
  return db;
}

// Each inner pair starts with a string, which makes nlohmann build an object here and not an array
// of arrays. The scale converts the displayed number to the SI unit: 220 displayed with a scale of
// 1e-9 gives an si of about 2.2e-7.
nlohmann::ordered_json part(double displayed, float scale,
                            const std::string& unit, const char* siUnit) {
  return {{"displayed", displayed},
          {"unit", unit},
          {"si", displayed * static_cast<double>(scale)},
          {"siUnit", siUnit}};
}

// The frequency axis of a plot: from the sweep, in displayed units.
struct Axis {
  double low = 0;
  double high = 1;
};

// Works in one pass over the input, so the ampersands it writes are not escaped again. The cast to
// unsigned char matters where char is signed: bytes from 0x80 up would be negative there, pass the
// comparison and end up raw in the UTF-8 output.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Code page 437 text beyond ASCII has no place in an SVG's UTF-8.
        out.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
    }
  }
  return out;
}

// A tick label, to six significant digits: 97.4885, 105.488.
std::string tickText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

// Grid lines at round frequencies across [low, high]: a step of 1, 2 or 5
// times a power of ten giving at most ten intervals, so that 57.49 to
// 137.49 MHZ is marked at 60, 70, ... 130.
std::vector<double> roundTicks(double low, double high) {
  // Needs high > low, because the logarithm has no finite value for an empty or reversed range;
  // responsePlotSvg ensures this. For 57.49 to 137.49 the span is 80, so decade is 1; steps 1, 2
  // and 5 would give 80, 40 and 16 intervals, and 10 gives 8. Factor 10 always suffices, since
  // span / 10 is below ten decades.
  const double span = high - low;
  const double decade = std::pow(10.0, std::floor(std::log10(span / 10.0)));
  double step = decade;
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * decade;
    if (span / step <= 10.0) break;
  }
  std::vector<double> ticks;
  // The small tolerances keep a line that rounding has pushed just outside either end. With low
  // 57.49 and step 10, k starts at ceil(5.749) = 6, and the last line is 130 because 140 exceeds
  // 137.49.
  for (double k = std::ceil(low / step - 1e-9); k * step <= high * (1 + 1e-12);
       k += 1) {
    // k * step, not a running sum, keeps 0.3 from becoming 0.30000000000004.
    ticks.push_back(k * step);
  }
  return ticks;
}

}  // namespace

// Strips spaces alone; tabs and line breaks stay. The early return matters because text of nothing
// but spaces has no first position to cut from.
std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Goes through the shortest decimal text that reads back as the same float, then parses that as a
// double. A float 0.1 therefore becomes 0.1, where a plain cast would give 0.10000000149 and show
// those digits in the JSON.
double decimalOf(float value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  double result = 0;
  std::from_chars(buffer, end, result);
  return result;
}

// A prototype's rows stand between a fixed title and note and the closing load line; the other
// kinds take their heading from the ComponentTable, whose second line is optional. Each line, the
// last included, ends with a newline.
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
    const ComponentTable table = kind == 2   ? lowpassTable(circuit, design)
                                 : kind == 3 ? highpassTable(circuit, design)
                                             : bandpassTable(circuit, design);
    lines.push_back(table.title);
    lines.push_back(table.unitsLine);
    if (table.secondLine) lines.push_back(*table.secondLine);
    for (const std::string& row : table.rows) lines.push_back(row);
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Evaluates both ladders at the same frequencies in hertz, so the two results in a row can be
// subtracted directly. Without withDesign the design field stays empty in every row, which is how
// responseText and responseJson know to leave it out.
ResponseTable responseTable(const CircuitRecord& circuit,
                            const FilterDesign& design, bool withDesign) {
  const ResponsePoints points = responsePoints(circuit);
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
    if (withDesign) row.design = ladderResponse(unrounded, point.hertz);
    table.rows.push_back(row);
  }
  return table;
}

std::string responseText(const ResponseTable& table) {
  // The first row speaks for all of them, so a table must have design values in every row or in
  // none, as responseTable builds it. An empty table gets the short heading.
  const bool withDesign =
      !table.rows.empty() && table.rows.front().design.has_value();
  std::string text =
      "Response: S21 and S11 in dB, frequency in " + table.shownUnit;
  text += withDesign ? "; files: the values as the circuit files write them, "
                       "design: unrounded\n"
                     : "\n";
  // The wide layout takes 24 + 14 + 5 * 12 = 98 characters and a newline. snprintf stops at the
  // buffer's end, so widen this along with the columns. The widths in the heading and row formats
  // must match for the columns to line up.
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
    if (withDesign) {
      // The difference is files minus design and has six decimals against four elsewhere, so that
      // small rounding effects remain visible: -3.0103 against -3.0100 shows as -0.000300.
      std::snprintf(line, sizeof line,
                    "%-24s%14.4f%12.4f%12.4f%12.4f%12.4f%12.6f\n",
                    row.point.label.c_str(), row.point.shown, row.files.s21Db,
                    row.files.s11Db, row.design->s21Db, row.design->s11Db,
                    row.files.s21Db - row.design->s21Db);
    } else {
      std::snprintf(line, sizeof line, "%-24s%14.4f%12.4f%12.4f\n",
                    row.point.label.c_str(), row.point.shown, row.files.s21Db,
                    row.files.s11Db);
    }
    text += line;
  }
  return text;
}

// The ordered JSON type keeps keys in the order they are assigned, so moving an assignment changes
// the output. Record floats passed through decimalOf appear with their short decimal digits.
nlohmann::ordered_json circuitJson(const CircuitRecord& circuit,
                                   const FilterDesign& design) {
  const int kind = kindOf(circuit);
  nlohmann::ordered_json json;
  json["kind"] = kindName(kind);
  json["title"] = design.responseName + circuit.filterTitle;
  json["poles"] = static_cast<int>(std::lround(design.poleCount));
  json["sourceOhms"] = decimalOf(circuit.sourceResistance);
  json["loadOhms"] = decimalOf(circuit.loadResistance);
  json["leadingElement"] =
      design.leadingElement == kSeriesInductorFirst ? "series" : "shunt";
  // The cut-off fields depend on the kind: a prototype is fixed at 1 rad/s, a bandpass has two
  // edges and a centre, for which cutoffFrequency is used, and the others have a single cut-off in
  // hertz.
  if (kind == 1) {
    json["cutoffRadiansPerSecond"] = 1;
  } else if (kind == 4) {
    json["lowerEdgeHz"] = decimalOf(circuit.lowerEdgeFrequency);
    json["upperEdgeHz"] = decimalOf(circuit.upperEdgeFrequency);
    json["centreHz"] = decimalOf(circuit.cutoffFrequency);
  } else {
    json["cutoffHz"] = decimalOf(circuit.cutoffFrequency);
  }
  json["units"] = {
      {"frequency",
       {{"unit", circuit.frequencyUnit},
        {"scale", decimalOf(circuit.frequencyScale)}}},
      {"inductance",
       {{"unit", circuit.inductanceUnit},
        {"scale", decimalOf(circuit.inductanceScale)}}},
      {"capacitance",
       {{"unit", circuit.capacitanceUnit},
        {"scale", decimalOf(circuit.capacitanceScale)}}},
  };
  json["sweep"] = {{"start", decimalOf(circuit.sweepStart)},
                   {"stop", decimalOf(circuit.sweepStop)},
                   {"step", decimalOf(circuit.sweepStep)},
                   {"unit", circuit.frequencyUnit}};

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
  // Bounds the element numbers at 30 whatever the pole count says; zero or a negative count leaves
  // the components array empty.
  const float n = std::clamp(design.poleCount, 0.0f, 30.0f);
  for (float i = 1; i <= n; i += 1) {
    const std::size_t k = slot(i);
    // A second node of 0 marks a shunt element; any other node makes it a series one.
    const bool series = circuit.secondNode[k] != 0;
    nlohmann::ordered_json component;
    component["index"] = k;
    component["orientation"] = series ? "series" : "shunt";
    component["nodes"] = {static_cast<int>(circuit.firstNode[k]),
                          static_cast<int>(circuit.secondNode[k])};
    // Table rows count from 0 and elements from 1. An element without a row gets empty text
    // instead of an out-of-range read.
    component["row"] = k - 1 < rows.size() ? rows[k - 1] : "";
    const auto inductance = [&](double displayed) {
      return part(displayed, circuit.inductanceScale, circuit.inductanceUnit,
                  "H");
    };
    const auto capacitance = [&](double displayed) {
      return part(displayed, circuit.capacitanceScale, circuit.capacitanceUnit,
                  "F");
    };
    // A bandpass element is a resonator and carries both an inductance and a capacitance; in the
    // other kinds each element has one value and one of the two keys.
    if (kind == 4) {
      component["kind"] = series ? "series resonator" : "parallel resonator";
      component["inductance"] = inductance(circuit.bandpassInductance[k]);
      component["capacitance"] = capacitance(circuit.bandpassCapacitance[k]);
    } else {
      const double value = kind == 1   ? design.prototypeValues[k]
                           : kind == 2 ? circuit.lowpassValues[k]
                                       : circuit.highpassValues[k];
      // In a prototype or lowpass, series elements are inductors and shunt ones capacitors; a
      // highpass swaps them. For kind 3 and a series element this is true != true, hence a
      // capacitor.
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
        {"shown", row.point.shown},
        {"files",
         {{"s21Db", decibels(row.files.s21Db)},
          {"s11Db", decibels(row.files.s11Db)}}},
    };
    // The design key is absent, not null, when no design response was computed; a null inside it
    // means a dB value that is not finite.
    if (row.design) {
      point["design"] = {{"s21Db", decibels(row.design->s21Db)},
                         {"s11Db", decibels(row.design->s11Db)}};
    }
    points.push_back(point);
  }
  return {{"shownUnit", table.shownUnit}, {"points", points}};
}

std::string responsePlotSvg(const CircuitRecord& circuit,
                            const FilterDesign& design) {
  constexpr int kWidth = 800;
  constexpr int kHeight = 500;
  constexpr double kLeft = 70, kRight = 770, kTop = 50, kBottom = 440;
  constexpr int kSamples = 400;

  // Converts displayed frequencies to hertz for ladderResponse; the axis, grid and labels stay in
  // the displayed unit.
  const double multiplier = unitMultiplier(circuit.frequencyUnit);
  // The sweep as the files write it, so that a file's plot and its
  // design's are one.
  Axis x{asWritten(static_cast<double>(circuit.sweepStart)),
         asWritten(static_cast<double>(circuit.sweepStop))};
  // Gives an empty or reversed sweep a width of one unit, without which px would divide by zero
  // and roundTicks would have no usable span. The negated comparison also catches a NaN stop.
  if (!(x.high > x.low)) x.high = x.low + 1;
  const Ladder ladder = circuitLadder(circuit, design, ValueSource::kAsWritten);

  std::vector<double> frequencies;
  std::vector<SParameters> values;
  // Starting at 0 means that a response with no finite S21 below 0 dB gives the shallowest axis,
  // down to -10 dB.
  double lowest = 0;
  // Takes 401 points, both ends included: a sweep from 57.49 to 137.49 is sampled every 0.2. The
  // frequencies and values vectors share an index, which the curves rely on.
  for (int i = 0; i <= kSamples; ++i) {
    const double f = x.low + (x.high - x.low) * i / kSamples;
    const SParameters s = ladderResponse(ladder, f * multiplier);
    frequencies.push_back(f);
    values.push_back(s);
    if (std::isfinite(s.s21Db)) lowest = std::min(lowest, s.s21Db);
  }
  // The dB axis reaches 10 dB below the deepest transmission, from -10 to
  // -100 dB; deeper points (and a perfect match) stay at its bottom.
  const double bottomDb =
      std::clamp(std::floor(lowest / 10.0) * 10.0 - 10.0, -100.0, -10.0);
  // The middle of the sweep lands at 70 + 0.5 * 700 = 420.
  const auto px = [&](double f) {
    return kLeft + (f - x.low) / (x.high - x.low) * (kRight - kLeft);
  };
  // The finite check comes first so that no infinity or NaN reaches the coordinates. bottomDb is
  // at most -10, so the division is sound: with a bottom of -60, -30 dB lands at 50 + 0.5 * 390 =
  // 245.
  const auto py = [&](double db) {
    if (!std::isfinite(db) || db < bottomDb) db = bottomDb;
    if (db > 0) db = 0;
    return kTop + (0 - db) / (0 - bottomDb) * (kBottom - kTop);
  };

  std::string svg;
  // SVG paints in document order, so the order of these calls is the stacking: background, grid,
  // frame, marks, then curves and their legend on top.
  const auto add = [&](const std::string& text) { svg += text + "\n"; };
  add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  add("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      std::to_string(kWidth) + "\" height=\"" + std::to_string(kHeight) +
      "\" viewBox=\"0 0 " + std::to_string(kWidth) + " " +
      std::to_string(kHeight) +
      "\" font-family=\"sans-serif\" font-size=\"12\">");
  add("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>");
  add("<text x=\"" + formatted("%.1f", (kLeft + kRight) / 2) +
      "\" y=\"25\" text-anchor=\"middle\" font-size=\"15\">" +
      escaped(trimmed(design.responseName + circuit.filterTitle)) +
      ", N=" + std::to_string(std::lround(design.poleCount)) + "</text>");

  // Grid and axes.
  for (double db = 0; db >= bottomDb - 1e-9; db -= 10) {
    const std::string y = formatted("%.1f", py(db));
    add("<line x1=\"" + formatted("%.1f", kLeft) + "\" y1=\"" + y + "\" x2=\"" +
        formatted("%.1f", kRight) + "\" y2=\"" + y + "\" stroke=\"#dddddd\"/>");
    add("<text x=\"" + formatted("%.1f", kLeft - 6) + "\" y=\"" + y +
        "\" text-anchor=\"end\" dominant-baseline=\"middle\">" +
        formatted("%.0f", db) + "</text>");
  }
  for (const double f : roundTicks(x.low, x.high)) {
    const std::string xs = formatted("%.1f", px(f));
    add("<line x1=\"" + xs + "\" y1=\"" + formatted("%.1f", kTop) + "\" x2=\"" +
        xs + "\" y2=\"" + formatted("%.1f", kBottom) +
        "\" stroke=\"#dddddd\"/>");
    add("<text x=\"" + xs + "\" y=\"" + formatted("%.1f", kBottom + 16) +
        "\" text-anchor=\"middle\">" + tickText(f) + "</text>");
  }
  add("<rect x=\"" + formatted("%.1f", kLeft) + "\" y=\"" +
      formatted("%.1f", kTop) + "\" width=\"" +
      formatted("%.1f", kRight - kLeft) + "\" height=\"" +
      formatted("%.1f", kBottom - kTop) +
      "\" fill=\"none\" stroke=\"black\"/>");
  add("<text x=\"" + formatted("%.1f", (kLeft + kRight) / 2) + "\" y=\"" +
      formatted("%.1f", kBottom + 38) +
      "\" text-anchor=\"middle\">Frequency (" + escaped(circuit.frequencyUnit) +
      ")</text>");
  add("<text x=\"18\" y=\"" + formatted("%.1f", (kTop + kBottom) / 2) +
      "\" text-anchor=\"middle\" transform=\"rotate(-90 18 " +
      formatted("%.1f", (kTop + kBottom) / 2) + ")\">dB</text>");

  // The cut-off or the band edges.
  std::vector<std::pair<double, std::string>> marks;
  const int kind = kindOf(circuit);
  // Edges and cut-off are held in hertz and divided down to the displayed unit: 97488500 with a
  // scale of 1e6 is marked at 97.4885. The prototype's mark is placed without this division.
  const double scale = static_cast<double>(circuit.frequencyScale);
  if (kind == 1) {
    marks.emplace_back(1.0 / (2.0 * std::numbers::pi), "1 rad/s");
  } else if (kind == 4) {
    marks.emplace_back(static_cast<double>(circuit.lowerEdgeFrequency) / scale,
                       "lower edge");
    marks.emplace_back(static_cast<double>(circuit.upperEdgeFrequency) / scale,
                       "upper edge");
  } else {
    marks.emplace_back(static_cast<double>(circuit.cutoffFrequency) / scale,
                       "cut-off");
  }
  for (const auto& [f, label] : marks) {
    // A mark outside the sweep would be drawn beyond the frame, so it is dropped; one exactly on
    // either end is kept.
    if (f < x.low || f > x.high) continue;
    const std::string xs = formatted("%.1f", px(f));
    add("<line x1=\"" + xs + "\" y1=\"" + formatted("%.1f", kTop) + "\" x2=\"" +
        xs + "\" y2=\"" + formatted("%.1f", kBottom) +
        "\" stroke=\"#444444\" stroke-dasharray=\"6 4\"/>");
    add("<text x=\"" + xs + "\" y=\"" + formatted("%.1f", kTop - 6) +
        "\" text-anchor=\"middle\">" + label + " " + tickText(f) + "</text>");
  }

  // The two curves.
  const auto curve = [&](bool transmission, const char* colour) {
    std::string points;
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
      const double db = transmission ? values[i].s21Db : values[i].s11Db;
      points += formatted("%.2f", px(frequencies[i])) + "," +
                formatted("%.2f", py(db)) + " ";
    }
    add(std::string("<polyline fill=\"none\" stroke=\"") + colour +
        "\" stroke-width=\"2\" points=\"" + points + "\"/>");
  };
  curve(true, "#1f4fbf");
  curve(false, "#c0392b");
  // The legend repeats the colours passed to curve above, so the two must be changed together.
  add("<text x=\"" + formatted("%.1f", kRight - 150) + "\" y=\"" +
      formatted("%.1f", kBottom - 30) + "\" fill=\"#1f4fbf\">S21 (dB)</text>");
  add("<text x=\"" + formatted("%.1f", kRight - 150) + "\" y=\"" +
      formatted("%.1f", kBottom - 14) + "\" fill=\"#c0392b\">S11 (dB)</text>");
  add("</svg>");
  return svg;
}

}  // namespace korvel::cli
