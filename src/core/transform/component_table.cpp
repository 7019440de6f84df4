/*
 * Turns a finished circuit record into the lines of its result table. Row text is built from the
 * record's node pairs, which pick the label row, and from values already scaled to the displayed
 * units, so the matching transformation must have filled the record first. The design supplies the
 * component count and the two resistances. The bandpass table also gets a centre frequency line.
 */
#include "core/transform/component_table.h"

#include <algorithm>
#include <cstddef>

#include "core/prototype/prototypes.h"
#include "numtext/number_text.h"

namespace korvel {
namespace {

constexpr char kLowpassTitle[] = "Transformed Lowpass Filter Components:";
constexpr char kHighpassTitle[] = "Transformed Highpass Filter Components:";

// The number of components, within the record's 30 slots.
float componentCount(const FilterDesign& design) {
  // A count of 0 or less gives no rows; one above 30 stops at slot 30, the last index of the
  // 31-entry value arrays.
  return std::clamp(design.poleCount, 0.0f, 30.0f);
}

// The orientation of component k: 1 series (between two ladder nodes),
// 0 shunt (to ground).
std::size_t orientation(const CircuitRecord& circuit, std::size_t k) {
  // Nodes 1 and 2 select label row 1, nodes 2 and 0 select row 0.
  return circuit.secondNode[k] != 0 ? 1 : 0;
}

std::string nodePair(const CircuitRecord& circuit, std::size_t k) {
  // printedNumber brings its own spaces, so nodes 1 and 2 join as " 1  2 " without a separator.
  return printedNumber(circuit.firstNode[k]) +
         printedNumber(circuit.secondNode[k]);
}

std::vector<std::string> valueRows(const CircuitRecord& circuit,
                                   const FilterDesign& design,
                                   const std::array<double, 31>& values) {
  std::vector<std::string> rows;
  for (float i = 1; i <= componentCount(design); i += 1) {
    const std::size_t k = slot(i);
    const auto& labels = circuit.elementLabels[orientation(circuit, k)];
    rows.push_back(labels[1] + nodePair(circuit, k) + labels[2] +
                   formatWithPattern(values[k], "#####.####"));
  }
  return rows;
}

// The "L=" and "C=" prefixes are literals because bandpassCircuit leaves label entry 2 alone,
// which may still hold another kind's prefix.
std::vector<std::string> resonatorRows(const CircuitRecord& circuit,
                                       const FilterDesign& design) {
  std::vector<std::string> rows;
  for (float i = 1; i <= componentCount(design); i += 1) {
    const std::size_t k = slot(i);
    rows.push_back(
        circuit.elementLabels[orientation(circuit, k)][1] +
        nodePair(circuit, k) +
        "L=" + formatWithPattern(circuit.bandpassInductance[k], "#####.#####") +
        " C=" +
        formatWithPattern(circuit.bandpassCapacitance[k], "#####.#####"));
  }
  return rows;
}

}  // namespace

std::string unitsLine(const CircuitRecord& circuit,
                      const FilterDesign& design) {
  return "F=" + circuit.frequencyUnit + " IND=" + circuit.inductanceUnit +
         " CAP=" + circuit.capacitanceUnit +
         " RS=" + printedNumber(design.rSource) +
         " RL=" + printedNumber(design.rLoad);
}

ComponentTable lowpassTable(const CircuitRecord& circuit,
                            const FilterDesign& design) {
  return {kLowpassTitle,
          unitsLine(circuit, design),
          {},
          valueRows(circuit, design, circuit.lowpassValues)};
}

ComponentTable highpassTable(const CircuitRecord& circuit,
                             const FilterDesign& design) {
  return {kHighpassTitle,
          unitsLine(circuit, design),
          {},
          valueRows(circuit, design, circuit.highpassValues)};
}

ComponentTable bandpassTable(const CircuitRecord& circuit,
                             const FilterDesign& design) {
  // For a bandpass record cutoffFrequency holds the centre in hertz, so it is divided by the
  // unit's scale: 1.4142E9 with scale 1E9 shows 1.4142.
  const float centre =
      static_cast<float>(static_cast<double>(circuit.cutoffFrequency) /
                         static_cast<double>(circuit.frequencyScale));
  return {kLowpassTitle, unitsLine(circuit, design),
          "Center Frequency=" + formatWithPattern(centre, "#####.####") + " " +
              circuit.frequencyUnit,
          resonatorRows(circuit, design)};
}

}  // namespace korvel
