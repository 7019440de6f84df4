#include "core/circuit/circuit_files.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/circuit/written_numbers.h"
#include "numtext/number_text.h"

namespace korvel {
namespace {

constexpr std::string_view kValuePattern = "#####.####";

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

// A component of the record as the files walk them: its index i (1..N, a
// single as the designs count), its slot in the record's arrays, and its
// orientation t (1 series, 0 shunt), alternating from the first.
struct Slot {
  float index = 0;
  std::size_t k = 0;
  float orientation = 0;
};

// The last component index a walk over the record may reach: the pole
// count, kept inside the record's arrays.
float lastComponent(const FilterDesign& design) {
  constexpr float kLastSlot = static_cast<float>(
      std::tuple_size_v<decltype(CircuitRecord::firstNode)> - 1);
  return std::min(design.poleCount, kLastSlot);
}

// Components 1..N, the first oriented by the design's leadingElement (1
// series first, 2 shunt first, so that t = |leadingElement - 2|), the next
// 1 where the last was 0 and 0 otherwise.
std::vector<Slot> slots(const FilterDesign& design) {
  std::vector<Slot> result;
  float t = std::fabs(design.leadingElement - 2.0f);
  for (float i = 1; i <= lastComponent(design); ++i) {
    result.push_back({i, static_cast<std::size_t>(std::lround(i)), t});
    t = t == 0.0f ? 1.0f : 0.0f;
  }
  return result;
}

// The row of elementLabels of an orientation.
std::size_t row(float t) { return t == 0.0f ? 0 : 1; }

// The output node: the highest node number of components 1..N, at least 1.
float highestNode(const CircuitRecord& circuit, const FilterDesign& design) {
  float maxNode = 1;
  for (const Slot& slot : slots(design)) {
    maxNode = std::max(maxNode, circuit.firstNode[slot.k]);
    maxNode = std::max(maxNode, circuit.secondNode[slot.k]);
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

// The header of a record's files, its frequency lines by `kind` (the
// record's circuitKind as a whole number):
//   2, 3: "3 dB cut off frequency=    1.0000 GHZ"
//   4, 5: the lower and the upper band edge, one line each
//   any other: the prototype's "Normalized 3 dB cutoff frequency Wc=1, ..."
LadderFileHeader headerOf(const CircuitRecord& circuit,
                          const FilterDesign& design, long kind) {
  LadderFileHeader header;
  header.titleLines.push_back(design.responseName + circuit.filterTitle);
  header.titleLines.push_back("N=" + printedNumber(design.poleCount));
  const auto edge = [&](const std::string& label, float hertz) {
    header.titleLines.push_back(
        label + "=" +
        writtenNumber(displayed(hertz, circuit.frequencyScale), kValuePattern) +
        " " + circuit.frequencyUnit);
  };
  switch (kind) {
    case 2:
    case 3:
      edge(design.cutoffLabel, circuit.cutoffFrequency);
      break;
    case 4:  // bandpass: the pass band's edges
    case 5:  // bandstop: the stop band's edges
      edge(design.lowerEdgeLabel, circuit.lowerEdgeFrequency);
      edge(design.upperEdgeLabel, circuit.upperEdgeFrequency);
      break;
    default:
      header.titleLines.push_back(design.normalizedFrequencyNote);
      break;
  }
  header.circuitFileName = circuit.circuitFileName;
  header.spiceFileName = circuit.spiceFileName;
  header.frequencyUnit = circuit.frequencyUnit;
  header.frequencyScale = circuit.frequencyScale;
  header.inductanceUnit = circuit.inductanceUnit;
  header.inductanceScale = circuit.inductanceScale;
  header.capacitanceUnit = circuit.capacitanceUnit;
  header.capacitanceScale = circuit.capacitanceScale;
  header.sweepStart = circuit.sweepStart;
  header.sweepStop = circuit.sweepStop;
  header.sweepStep = circuit.sweepStep;
  header.detailStart = circuit.detailStart;
  header.detailStop = circuit.detailStop;
  header.valueTolerance = valueTolerance(circuit);
  return header;
}

// The header the record writers give: the kinds as kindOf reads them.
LadderFileHeader writerHeader(const CircuitRecord& circuit,
                              const FilterDesign& design) {
  return headerOf(circuit, design, static_cast<long>(kindOf(circuit)));
}

// The record's ends: its output node, the PSPICE source at node 100, the
// terminations printed as the singles they are.
circuit_text::FilePorts portsOf(const CircuitRecord& circuit,
                                const FilterDesign& design) {
  circuit_text::FilePorts ports;
  ports.outputNode = printedNumber(highestNode(circuit, design));
  ports.sourceNode = "100";
  ports.sourceText = printedNumber(circuit.sourceResistance);
  ports.loadText = printedNumber(circuit.loadResistance);
  ports.source = circuit.sourceResistance;
  ports.load = circuit.loadResistance;
  return ports;
}

// The component lines of the Touchstone and MMICAD files. Kinds 1 to 3:
//   " IND 1  2 L=    1.0000"
// a bandpass resonator, keyword from column `bandpassColumn` of the labels:
//   " PLC 2  0 L=    0.5000 C=   12.5000"
circuit_text::ComponentLines cktComponents(const CircuitRecord& circuit,
                                           const FilterDesign& design,
                                           std::size_t bandpassColumn) {
  return [&circuit, &design, bandpassColumn](circuit_text::FileText& text) {
    const Kind kind = kindOf(circuit);
    const double tolerance = valueTolerance(circuit);
    for (const Slot& slot : slots(design)) {
      const std::size_t k = slot.k;
      const auto& labels = circuit.elementLabels[row(slot.orientation)];
      const std::string nodes = printedNumber(circuit.firstNode[k]) +
                                printedNumber(circuit.secondNode[k]);
      if (kind == Kind::bandpass) {
        text.add(circuit_text::resonatorLine(
            labels[bandpassColumn], nodes,
            writtenValue(circuit.bandpassInductance[k], tolerance),
            writtenValue(circuit.bandpassCapacitance[k], tolerance)));
      } else {
        text.add(circuit_text::partLine(
            labels[kElementKeyword], nodes, labels[kValuePrefix],
            writtenValue(singleValue(circuit, design, kind, k))));
      }
    }
  };
}

// The PSPICE element lines: one L or C of kinds 1 to 3, an L and a C of a
// bandpass resonator.
circuit_text::ComponentLines spiceComponents(const CircuitRecord& circuit,
                                             const FilterDesign& design) {
  return [&circuit, &design](circuit_text::FileText& text) {
    const Kind kind = kindOf(circuit);
    const double tolerance = valueTolerance(circuit);
    // A prototype's base units are written as a blank (spiceValueUnit);
    // the other kinds keep their unit texts as they are.
    const auto unitText = [&](const std::string& unit) {
      return kind == Kind::prototype ? circuit_text::spiceValueUnit(unit)
                                     : unit;
    };
    for (const Slot& slot : slots(design)) {
      const std::size_t k = slot.k;
      const std::string n = numberToText(slot.index).substr(1);  // "1" .. "20"
      const std::string first = printedNumber(circuit.firstNode[k]);
      const std::string second = printedNumber(circuit.secondNode[k]);
      if (kind == Kind::bandpass) {
        // A series resonator runs through the inner node i + 101; a shunt
        // resonator is L and C side by side from the ladder node to ground.
        const std::string inner = printedNumber(slot.index + 101.0f);
        const bool series = slot.orientation != 0.0f;
        text.add(circuit_text::spiceLine(
            "L" + n, first + (series ? inner : second),
            writtenValue(circuit.bandpassInductance[k], tolerance) +
                circuit.inductanceUnit));
        text.add(circuit_text::spiceLine(
            "C" + n, (series ? inner : first) + second,
            writtenValue(circuit.bandpassCapacitance[k], tolerance) +
                circuit.capacitanceUnit));
      } else {
        // Inductors are the series elements of a prototype or lowpass and
        // the shunt elements of a highpass.
        const float t = slot.orientation;
        const bool inductor = kind == Kind::highpass ? t == 0.0f : t != 0.0f;
        text.add(circuit_text::spiceLine(
            circuit.elementLabels[row(t)][kSpiceLetter] + n, first + second,
            writtenValue(singleValue(circuit, design, kind, k)) +
                unitText(inductor ? circuit.inductanceUnit
                                  : circuit.capacitanceUnit)));
      }
    }
  };
}

}  // namespace

std::string touchstoneText(const CircuitRecord& circuit,
                           const FilterDesign& design) {
  return circuit_text::touchstoneFile(
      writerHeader(circuit, design), portsOf(circuit, design),
      cktComponents(circuit, design, kElementKeyword));
}

std::string mmicadText(const CircuitRecord& circuit,
                       const FilterDesign& design) {
  return circuit_text::mmicadFile(
      writerHeader(circuit, design), portsOf(circuit, design),
      cktComponents(circuit, design, kMmicadKeyword));
}

std::string spiceText(const CircuitRecord& circuit,
                      const FilterDesign& design) {
  return circuit_text::spiceFile(writerHeader(circuit, design),
                                 portsOf(circuit, design),
                                 spiceComponents(circuit, design));
}

LadderFileHeader recordFileHeader(const CircuitRecord& circuit,
                                  const FilterDesign& design) {
  return headerOf(circuit, design, std::lround(circuit.circuitKind));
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

std::optional<std::string> unwritableComponent(const CircuitRecord& circuit,
                                               const FilterDesign& design) {
  const auto writable = [](double value) {
    return std::isfinite(value) && value != 0;
  };
  const Kind kind = kindOf(circuit);
  for (const Slot& slot : slots(design)) {
    const std::size_t k = slot.k;
    const std::string number = std::to_string(k);
    if (kind == Kind::bandpass) {
      if (!writable(circuit.bandpassInductance[k])) return "L" + number;
      if (!writable(circuit.bandpassCapacitance[k])) return "C" + number;
    } else if (!writable(singleValue(circuit, design, kind, k))) {
      return circuit.elementLabels[row(slot.orientation)][kSpiceLetter] +
             number;
    }
  }
  return std::nullopt;
}

}  // namespace korvel
