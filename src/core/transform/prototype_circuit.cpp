/*
 * Builds the circuit record of the normalized prototype and the text rows of its table. The record
 * takes its nodes and load from the design, but the element values are not copied into it; the
 * table reads them from the design. The record is therefore built first, and the same design must
 * then be passed with it to the table.
 */
#include "core/transform/prototype_circuit.h"

#include <algorithm>
#include <cstddef>

#include "core/prototype/prototypes.h"
#include "numtext/number_text.h"

namespace korvel {
namespace {

// The prototype's sweep: 0.01 to 2.5 rad/s in steps of 0.05 rad/s, with a
// close look from 0.01 rad/s to the cut-off, 1 rad/s, all in hertz.
constexpr float kPrototypeSweepStart = 0.00159155065f;
constexpr float kPrototypeSweepStop = 0.397887677f;
constexpr float kPrototypeSweepStep = 0.00795775373f;
// These constants divide by 6.28318 in single precision, not the full 2 pi: 1 rad/s becomes
// 0.159155071 Hz instead of 0.159154943.
constexpr float kPrototypeDetailStop = 0.159155071f;

}  // namespace

CircuitRecord prototypeCircuit(const FilterDesign& design,
                               const CircuitRecord& before) {
  // Node slots above the component count also keep their earlier contents, so readers must stop at
  // the count.
  CircuitRecord circuit = before;
  // The prototype is in hertz, henries and farads, whatever units an
  // earlier transformation chose.
  circuit.frequencyUnit = "HZ";
  circuit.frequencyScale = 1;
  circuit.inductanceUnit = "H";
  circuit.inductanceScale = 1;
  circuit.capacitanceUnit = "F";
  circuit.capacitanceScale = 1;
  // Row 0 is shunt and row 1 series. Both are rewritten because a highpass leaves "IND" in row 0
  // and a bandpass leaves "PLC" and "SLC".
  circuit.elementLabels[0][1] = "CAP";
  circuit.elementLabels[0][5] = "C";
  circuit.elementLabels[0][2] = "C=";
  circuit.elementLabels[1][1] = "IND";
  circuit.elementLabels[1][5] = "L";
  circuit.elementLabels[1][2] = "L=";

  const float n = std::clamp(design.poleCount, 0.0f, 30.0f);
  const LadderNodes nodes = ladderNodes(design.leadingElement, n);
  for (float i = 1; i <= n; i += 1) {
    circuit.firstNode[slot(i)] = nodes.firstNode[slot(i)];
    circuit.secondNode[slot(i)] = nodes.secondNode[slot(i)];
  }

  circuit.filterTitle = "Low Pass Filter";
  circuit.sourceResistance = 1;
  circuit.loadResistance = design.normalizedLoad;
  circuit.sweepStart = kPrototypeSweepStart;
  circuit.sweepStop = kPrototypeSweepStop;
  circuit.sweepStep = kPrototypeSweepStep;
  circuit.detailStart = circuit.sweepStart;
  circuit.detailStop = kPrototypeDetailStop;
  circuit.circuitKind = 1;
  circuit.circuitFileName = "PROTO.CKT   ";
  circuit.spiceFileName = "PROTO.CIR  ";
  return circuit;
}

std::vector<std::string> prototypeTableRows(const FilterDesign& design,
                                            const CircuitRecord& circuit) {
  std::vector<std::string> rows;
  const float n = std::clamp(design.poleCount, 0.0f, 30.0f);
  const LadderNodes nodes = ladderNodes(design.leadingElement, n);
  for (float i = 1; i <= n; i += 1) {
    const std::size_t k = slot(i);
    // The label row follows the design's ladder while the node numbers come from the record, so a
    // record from another design would mix the two.
    const auto& labels = circuit.elementLabels[slot(nodes.orientation[k])];
    rows.push_back(labels[1] + printedNumber(circuit.firstNode[k]) +
                   printedNumber(circuit.secondNode[k]) + labels[2] +
                   formatWithPattern(design.prototypeValues[k], "######.####"));
  }
  return rows;
}

std::string normalizedLoadLine(const FilterDesign& design) {
  return "The Normalized Load Resistance=" +
         printedNumber(design.normalizedLoad);
}

}  // namespace korvel
