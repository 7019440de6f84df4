#include "core/circuit/circuit_files.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/circuit/written_numbers.h"
#include "numtext/number_text.h"

namespace korvel {
namespace {

constexpr std::string_view kValuePattern = "#####.####";
constexpr std::string_view kWidePattern = "########.####";
constexpr std::string_view kScalePattern = "##.##^^^^";

// The four kinds of circuit, as the record's circuitKind rounds.
enum class Kind { prototype = 1, lowpass = 2, highpass = 3, bandpass = 4 };

// circuitKind rounded to nearest; anything outside 2..4 is written as a
// prototype, whose values every design has.
Kind kindOf(const CircuitRecord& circuit) {
  switch (std::lround(circuit.circuitKind)) {
    case 2:
      return Kind::lowpass;
    case 3:
      return Kind::highpass;
    case 4:
      return Kind::bandpass;
    default:
      return Kind::prototype;
  }
}

// The text of a file, one line at a time, each ended by CR LF.
class Lines {
 public:
  void add(std::string_view line) {
    text_ += line;
    text_ += "\r\n";
  }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// The list slot of a whole-number single: 3.0f -> 3.
std::size_t slotOf(float index) {
  return static_cast<std::size_t>(std::lround(index));
}

// The last component index a loop over the record may reach: the pole
// count, kept inside the record's arrays.
float lastComponent(const FilterDesign& design) {
  constexpr float kLastSlot = static_cast<float>(
      std::tuple_size_v<decltype(CircuitRecord::firstNode)> - 1);
  return std::min(design.poleCount, kLastSlot);
}

// The element orientation of the first component: 1 when the ladder
// starts with a series element (leadingElement 1), 0 when it starts with a
// shunt element (leadingElement 2).
float firstOrientation(const FilterDesign& design) {
  return std::fabs(design.leadingElement - 2.0f);
}

// The orientation of the next component: 0 becomes 1, anything else 0.
float flipped(float t) { return t == 0.0f ? 1.0f : 0.0f; }

std::size_t row(float t) { return t == 0.0f ? 0 : 1; }

// The output node: the highest node number of components 1..N, at least 1.
float highestNode(const CircuitRecord& circuit, const FilterDesign& design) {
  float maxNode = 1;
  for (float i = 1; i <= lastComponent(design); ++i) {
    maxNode = std::max(maxNode, circuit.firstNode[slotOf(i)]);
    maxNode = std::max(maxNode, circuit.secondNode[slotOf(i)]);
  }
  return maxNode;
}

// The component value column of kinds 1 to 3 (displayed units; the
// prototype's are normalized).
double singleValue(const CircuitRecord& circuit, const FilterDesign& design,
                   Kind kind, std::size_t i) {
  switch (kind) {
    case Kind::lowpass:
      return circuit.lowpassValues[i];
    case Kind::highpass:
      return circuit.highpassValues[i];
    default:
      return design.prototypeValues[i];
  }
}

// A frequency of the record in displayed units, rounded to single.
float displayed(float hertz, float scale) {
  return static_cast<float>(static_cast<double>(hertz) /
                            static_cast<double>(scale));
}

// A tenth of a plot range, rounded to single: the grid step.
float tenth(float start, float stop) {
  return static_cast<float>(
      (static_cast<double>(stop) - static_cast<double>(start)) / 10.0);
}

// The frequency comment line(s), after the comment mark `mark`:
//   prototype: "! Normalized 3 dB cutoff frequency Wc=1, fc=1/2/PI"
//   lowpass:   "! 3 dB cut off frequency=    1.0000 GHZ"
//   bandpass:  the lower and the upper band edge, one line each.
void addFrequencyComment(Lines& lines, std::string_view mark,
                         const CircuitRecord& circuit,
                         const FilterDesign& design) {
  const std::string start = std::string(mark) + " ";
  const auto edge = [&](const std::string& label, float hertz) {
    lines.add(
        start + label + "=" +
        writtenNumber(displayed(hertz, circuit.frequencyScale), kValuePattern) +
        " " + circuit.frequencyUnit);
  };
  switch (kindOf(circuit)) {
    case Kind::prototype:
      lines.add(start + design.normalizedFrequencyNote);
      break;
    case Kind::lowpass:
    case Kind::highpass:
      edge(design.cutoffLabel, circuit.cutoffFrequency);
      break;
    case Kind::bandpass:
      edge(design.lowerEdgeLabel, circuit.lowerEdgeFrequency);
      edge(design.upperEdgeLabel, circuit.upperEdgeFrequency);
      break;
  }
}

// Lines 1 to 9 of the Touchstone and MMICAD files: the title, the design's
// name and order, its frequencies, the file's name and the attribution.
void addCktHeader(Lines& lines, const CircuitRecord& circuit,
                  const FilterDesign& design) {
  lines.add("!============= KORVEL FILTER SYNTHESIS PROGRAM ====== V 2.0 ====");
  lines.add("! ");
  lines.add("! ");
  lines.add("! " + design.responseName + circuit.filterTitle);
  lines.add("! N=" + printedNumber(design.poleCount));
  addFrequencyComment(lines, "!", circuit, design);
  lines.add("! FILENAME= " + circuit.circuitFileName);
  lines.add("!  ");
  lines.add("!=== " + std::string(kAttribution) + " ===");
}

// The component lines of the Touchstone and MMICAD files. Kinds 1 to 3:
//   " IND 1  2 L=    1.0000"
// a bandpass resonator, keyword from column `bandpassColumn` of the labels:
//   " PLC 2  0 L=    0.5000 C=   12.5000"
void addCktComponents(Lines& lines, const CircuitRecord& circuit,
                      const FilterDesign& design, std::size_t bandpassColumn) {
  const Kind kind = kindOf(circuit);
  float t = firstOrientation(design);
  for (float i = 1; i <= lastComponent(design); ++i) {
    const std::size_t k = slotOf(i);
    const auto& labels = circuit.elementLabels[row(t)];
    const std::string nodes = printedNumber(circuit.firstNode[k]) +
                              printedNumber(circuit.secondNode[k]);
    if (kind == Kind::bandpass) {
      lines.add(
          " " + labels[bandpassColumn] + nodes + "L=" +
          writtenValue(circuit.bandpassInductance[k], valueTolerance(circuit)) +
          " C=" +
          writtenValue(circuit.bandpassCapacitance[k],
                       valueTolerance(circuit)));
    } else {
      lines.add(" " + labels[kElementKeyword] + nodes + labels[kValuePrefix] +
                writtenValue(singleValue(circuit, design, kind, k)));
    }
    t = flipped(t);
  }
}

// The " RANGE" lines of the grid block: a plot range and a tenth of it.
std::string rangeLine(float start, float stop) {
  return " RANGE " + writtenNumber(start, kValuePattern) +
         writtenNumber(stop, kValuePattern) +
         writtenNumber(tenth(start, stop), kValuePattern);
}

}  // namespace

std::string touchstoneText(const CircuitRecord& circuit,
                           const FilterDesign& design) {
  Lines lines;
  addCktHeader(lines, circuit, design);
  lines.add("DIM");
  lines.add(" FREQ  " + circuit.frequencyUnit);
  lines.add(" CAP  " + circuit.capacitanceUnit);
  lines.add(" IND  " + circuit.inductanceUnit);
  lines.add("  ");
  lines.add("CKT");
  addCktComponents(lines, circuit, design, kElementKeyword);
  lines.add("DEF2P 1" + printedNumber(highestNode(circuit, design)) +
            " FILTER");
  lines.add(" ");
  lines.add(" RES 1 0 R=" + printedNumber(circuit.sourceResistance));
  lines.add("DEF1P 1 RSOURCE");
  lines.add(" ");
  lines.add(" RES 1 0 R=" + printedNumber(circuit.loadResistance));
  lines.add("DEF1P 1 RLOAD");
  lines.add("  ");
  lines.add("TERM");
  lines.add(" FILTER RSOURCE RLOAD");
  lines.add("  ");
  lines.add("FREQ");
  lines.add(" SWEEP" + writtenNumber(circuit.sweepStart, kValuePattern) +
            writtenNumber(circuit.sweepStop, kValuePattern) +
            writtenNumber(circuit.sweepStep, kValuePattern));
  lines.add("  ");
  lines.add("OUT");
  lines.add(" FILTER SPAR");
  lines.add(" FILTER DB[S21] GR1");
  lines.add(" FILTER DB[S11] GR1");
  lines.add(" FILTER S11 SC2");
  lines.add(" FILTER DB[S21] GR2");
  lines.add(" FILTER DB[S11] GR2");
  lines.add(" ");
  lines.add("GRID");
  lines.add(rangeLine(circuit.sweepStart, circuit.sweepStop));
  lines.add(" GR1 -50 0 10");
  lines.add(rangeLine(circuit.detailStart, circuit.detailStop));
  lines.add(" GR2 -5  0 0.5 ");
  return lines.take();
}

std::string mmicadText(const CircuitRecord& circuit,
                       const FilterDesign& design) {
  Lines lines;
  addCktHeader(lines, circuit, design);
  lines.add("GLOBAL");
  lines.add(
      "DIM FREQ=" + formatWithPattern(circuit.frequencyScale, kScalePattern) +
      " CAP=  " + formatWithPattern(circuit.capacitanceScale, kScalePattern) +
      " IND= " + formatWithPattern(circuit.inductanceScale, kScalePattern));
  lines.add("  ");
  lines.add("VAR");
  lines.add(" RSOURCE=" + printedNumber(circuit.sourceResistance));
  lines.add(" RLOAD=" + printedNumber(circuit.loadResistance));
  lines.add(" ");
  lines.add("CKT");
  addCktComponents(lines, circuit, design, kMmicadKeyword);
  lines.add("DEF2P 1" + printedNumber(highestNode(circuit, design)) +
            " FILTER");
  lines.add(" ");
  lines.add("TERM");
  lines.add(" FILTER RSOURCE RLOAD");
  lines.add("  ");
  lines.add("FREQ");
  // A quarter of the record's step: four times the Touchstone file's points.
  lines.add(" SWEEP" + writtenNumber(circuit.sweepStart, kValuePattern) +
            writtenNumber(circuit.sweepStop, kValuePattern) +
            writtenNumber(circuit.sweepStep / 4.0f, kValuePattern));
  lines.add("  ");
  lines.add("OUT");
  lines.add(" FILTER DB[S21] GR1");
  lines.add(" FILTER DB[S11] GR1");
  lines.add(" FILTER DB[S21] GR2");
  lines.add(" FILTER DB[S11] GR2");
  lines.add(" FILTER S11 SC2");
  lines.add(" FILTER SPAR SCREEN");
  lines.add(" ");
  lines.add("GRID");
  lines.add(rangeLine(circuit.sweepStart, circuit.sweepStop));
  lines.add(" GR1 -50 0 10");
  lines.add(rangeLine(circuit.detailStart, circuit.detailStop));
  lines.add(" GR2 -5  0 0.5 ");
  return lines.take();
}

double valueTolerance(const CircuitRecord& circuit) {
  // A bandstop (kind 5, written by the batch command only) tunes its
  // resonators to the stop band's centre as a bandpass tunes them to the
  // pass band's, and needs the same precision.
  const bool bandstop = std::lround(circuit.circuitKind) == 5;
  if (kindOf(circuit) != Kind::bandpass && !bandstop) return 0;
  const double lower = circuit.lowerEdgeFrequency;
  const double upper = circuit.upperEdgeFrequency;
  const double centre = centreFrequencyExact(circuit.lowerEdgeFrequency,
                                             circuit.upperEdgeFrequency);
  const double tolerance = 1E-3 * (upper - lower) / centre;
  return std::isfinite(tolerance) && tolerance > 0 ? tolerance : 0;
}

std::string spiceFrequencyUnit(std::string_view frequencyUnit) {
  if (frequencyUnit == "MHZ") return "MEGHZ";
  return std::string(frequencyUnit);
}

std::string spiceText(const CircuitRecord& circuit,
                      const FilterDesign& design) {
  const Kind kind = kindOf(circuit);
  const std::string maxNode = printedNumber(highestNode(circuit, design));
  Lines lines;
  lines.add("============KORVEL FILTER SYNTHESIS PROGRAM ======= V 2.0 ======");
  lines.add("* ");
  lines.add("* ");
  lines.add("* " + design.responseName + circuit.filterTitle);
  lines.add("* N=" + printedNumber(design.poleCount));
  addFrequencyComment(lines, "*", circuit, design);
  lines.add("* FILENAME= " + circuit.spiceFileName);
  lines.add("*  ");
  lines.add("*  PLOT V(" + maxNode + ") FOR FILTER RESPONSE");
  lines.add("* ");
  lines.add("*  NOTE: The AC magnitude of Vin is scaled to normalize");
  lines.add("*     the filter response and is equal to (RL+Rs)/RL.");
  lines.add("* ");
  lines.add("*=== " + std::string(kAttribution) + " ===");
  lines.add("   ");
  const double rs = circuit.sourceResistance;
  const double rl = circuit.loadResistance;
  lines.add(" Vin 100 0 AC " +
            writtenNumber(static_cast<float>((rl + rs) / rl), kWidePattern));
  lines.add(" Rs 100 1 " + printedNumber(circuit.sourceResistance));
  lines.add("  ");

  // In this format an F or H after a number would be a prefix (F is
  // femto), so the prototype's base units are written as a blank.
  const auto unitText = [&](const std::string& unit) {
    if (kind == Kind::prototype && (unit == "F" || unit == "H"))
      return std::string(" ");
    return unit;
  };
  float t = firstOrientation(design);
  for (float i = 1; i <= lastComponent(design); ++i) {
    const std::size_t k = slotOf(i);
    const std::string n = numberToText(i).substr(1);  // "1" .. "20"
    const std::string first = printedNumber(circuit.firstNode[k]);
    const std::string second = printedNumber(circuit.secondNode[k]);
    if (kind == Kind::bandpass) {
      // A series resonator runs through the inner node i + 101; a shunt
      // resonator is L and C side by side from the ladder node to ground.
      const std::string inner = printedNumber(i + 101.0f);
      const bool series = t != 0.0f;
      lines.add(
          " L" + n + first + (series ? inner : second) +
          writtenValue(circuit.bandpassInductance[k], valueTolerance(circuit)) +
          circuit.inductanceUnit);
      lines.add(" C" + n + (series ? inner : first) + second +
                writtenValue(circuit.bandpassCapacitance[k],
                             valueTolerance(circuit)) +
                circuit.capacitanceUnit);
    } else {
      // Inductors are the series elements of a prototype or lowpass and
      // the shunt elements of a highpass.
      const bool inductor = kind == Kind::highpass ? t == 0.0f : t != 0.0f;
      lines.add(" " + circuit.elementLabels[row(t)][kSpiceLetter] + n + first +
                second + writtenValue(singleValue(circuit, design, kind, k)) +
                unitText(inductor ? circuit.inductanceUnit
                                  : circuit.capacitanceUnit));
    }
    t = flipped(t);
  }

  lines.add(" ");
  lines.add(" RL " + maxNode + " 0 " + printedNumber(circuit.loadResistance));
  lines.add(" ");
  const std::string unit = spiceFrequencyUnit(circuit.frequencyUnit);
  lines.add(".AC LIN 51 " + writtenNumber(circuit.sweepStart, kValuePattern) +
            unit + writtenNumber(circuit.sweepStop, kValuePattern) + unit);
  lines.add(".PROBE ");
  lines.add(".END");
  return lines.take();
}

std::optional<std::string> unwritableComponent(const CircuitRecord& circuit,
                                               const FilterDesign& design) {
  const auto writable = [](double value) {
    return std::isfinite(value) && value != 0;
  };
  const Kind kind = kindOf(circuit);
  float t = firstOrientation(design);
  for (float i = 1; i <= lastComponent(design); ++i) {
    const std::size_t k = slotOf(i);
    const std::string number = std::to_string(k);
    if (kind == Kind::bandpass) {
      if (!writable(circuit.bandpassInductance[k])) return "L" + number;
      if (!writable(circuit.bandpassCapacitance[k])) return "C" + number;
    } else if (!writable(singleValue(circuit, design, kind, k))) {
      return circuit.elementLabels[row(t)][kSpiceLetter] + number;
    }
    t = flipped(t);
  }
  return std::nullopt;
}

}  // namespace korvel
