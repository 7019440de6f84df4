/*
 * Calculates the same lowpass prototype without a console. prototypeDesign turns a request into a
 * new design, or into load limits when the requested load cannot be realized; prototypeCircuit
 * then derives the node numbers, units and sweep, and the remaining functions format the table
 * text. Inputs are read-only and results are returned, so no state is shared between calls. The
 * order matters for the table: its rows take labels and node numbers from a circuit that
 * prototypeCircuit has already filled for the same design.
 */
#include "design/prototype_design.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "numtext/number_text.h"

namespace korvel {
namespace {

// The prototype's sweep: 0.01 to 2.5 rad/s in steps of 0.05 rad/s, with a
// close look from 0.01 rad/s to the cut-off, 1 rad/s, all in hertz.
constexpr float kPrototypeSweepStart = 0.00159155065f;
constexpr float kPrototypeSweepStop = 0.397887677f;
// The span of 2.49 rad/s is 49.8 of these steps, so a sweep counted up from the start does not
// land exactly on the stop frequency.
constexpr float kPrototypeSweepStep = 0.00795775373f;
constexpr float kPrototypeDetailStop = 0.159155071f;

void setLabels(FilterDesign& design, const char* note, const char* cutoff,
               const char* lower, const char* upper, const char* response) {
  design.normalizedFrequencyNote = note;
  design.cutoffLabel = cutoff;
  design.lowerEdgeLabel = lower;
  design.upperEdgeLabel = upper;
  design.responseName = response;
}

// There is no default case: a response without a case here would silently keep the labels of the
// base design. The two Chebyshev forms share a name and differ only in which frequency the labels
// speak of.
void setResponseLabels(FilterDesign& design, PrototypeResponse response) {
  switch (response) {
    case PrototypeResponse::kButterworth:
      setLabels(design, "Normalized 3 dB cutoff frequency Wc=1, fc=1/2/PI",
                "3 dB cut off frequency", "Lower 3 dB frequency",
                "Upper 3 dB frequency", "Butterworth ");
      break;
    case PrototypeResponse::kChebyshevRippleBand:
      setLabels(design, "Normalized ripple band edge frequency Wc=1, fc=1/2/PI",
                "Ripple band edge frequency",
                "Lower ripple band edge frequency",
                "Upper ripple band edge frequency", "Chebyshev ");
      break;
    case PrototypeResponse::kChebyshevThreeDb:
      setLabels(design, "Normalized 3 dB frequency Wc=1", "3 dB frequency",
                "Lower 3 dB frequency", "Upper 3 dB frequency", "Chebyshev ");
      break;
    case PrototypeResponse::kTypedIn:
      setLabels(design, "Normalized 3dB cutoff frequency Wc=1, fc=1/2/PI",
                "3 dB cut off frequency", "Lower 3dB frequency",
                "Upper 3dB frequency", " USER DEFINED ");
      break;
  }
}

// Stores g(1..N), and the by-product g(N+1) of an even order, as the
// designs deliver them.
void storeValues(FilterDesign& design, const PrototypeValues& values,
                 bool withByProduct) {
  // With N=5 a calculated design copies indexes 1 to 6 and a typed-in one 1 to 5, so for the
  // latter index 6 keeps the base design's value. The upper bound stops the read at the end of the
  // array.
  const std::size_t last = std::min(
      slot(design.poleCount) + (withByProduct ? 1 : 0), values.size() - 1);
  for (std::size_t i = 1; i <= last; ++i) {
    design.prototypeValues[i] = values[i];
  }
}

// The leading element a design fixes, or the user's choice where it fixes
// none (equal terminations).
float leadingElement(float fromDesign, const PrototypeRequest& request) {
  // The request's own choice counts only for equal terminations. Otherwise it is ignored without
  // notice, because the load dictates the answer.
  return fromDesign == kUserChoosesLeadingElement ? request.leadingElement
                                                  : fromDesign;
}

}  // namespace

// The finite test is there for infinity, which is greater than 0; NaN would fail either test. Zero
// is refused because later steps divide by the element values.
bool isUsableElementValue(double value) {
  return std::isfinite(value) && value > 0;
}

PrototypeOutcome prototypeDesign(const PrototypeRequest& request,
                                 const FilterDesign& base) {
  PrototypeOutcome outcome;
  FilterDesign& design = outcome.design;
  // Starting from the base keeps every field that is not set below, such as the typed entry texts.
  // It also means that old element values survive wherever no new ones are stored.
  design = base;
  design.rSource = request.rSource;
  design.rLoad = request.rLoad;
  design.poleCount = request.poleCount;
  // For example, a 75 ohm load on a 50 ohm source gives 1.5. The source must not be zero.
  design.normalizedLoad = request.rLoad / request.rSource;
  design.parity = parityText(request.poleCount);
  design.designError.clear();
  design.reverseOrder = 0;
  setResponseLabels(design, request.response);

  const float n = design.poleCount;
  const float r = design.normalizedLoad;
  switch (request.response) {
    case PrototypeResponse::kButterworth: {
      ButterworthPrototype prototype = butterworthPrototype(n, r);
      // The values are turned round before they are stored, so the returned design is already in
      // its final order. reverseOrder is still reported below, but a caller must not reverse again
      // on the strength of it.
      if (prototype.reverseOrder == 1) reverseValues(prototype.values, n);
      storeValues(design, prototype.values, true);
      design.reverseOrder = prototype.reverseOrder;
      design.leadingElement = leadingElement(prototype.leadingElement, request);
      break;
    }
    case PrototypeResponse::kChebyshevRippleBand:
    case PrototypeResponse::kChebyshevThreeDb: {
      const double epsilon = rippleFactor(request.rippleDb);
      const double frequencyFactor =
          request.response == PrototypeResponse::kChebyshevThreeDb
              ? threeDbFrequencyFactor(epsilon, n)
              : 1.0;
      // Set ahead of the realizability test, so a refused outcome carries a leading element too.
      design.leadingElement = leadingElement(leadingElementForLoad(r), request);
      if (!isChebyshevRealizable(n, r, epsilon)) {
        // The outcome then holds the base design's element values, so a caller has to look at
        // realizable before using them. The suggested loads are scaled by the real source
        // resistance.
        outcome.realizable = false;
        outcome.suggestedLoads = realizableLoadLimits(epsilon, request.rSource);
        break;
      }
      storeValues(design, chebyshevValues(n, r, epsilon, frequencyFactor),
                  true);
      break;
    }
    case PrototypeResponse::kTypedIn:
      storeValues(design, request.typedValues, false);
      design.leadingElement = leadingElement(leadingElementForLoad(r), request);
      break;
  }
  // This is the count the transformations use, CEIL(N/2), so N=5 gives 3. It is set for a refused
  // design as well.
  design.pairCount = transformPairCount(n);
  return outcome;
}

CircuitRecord prototypeCircuit(const FilterDesign& design,
                               const CircuitRecord& before) {
  // Fields not assigned below, among them node entries past N, carry over from the record passed
  // in.
  CircuitRecord circuit = before;
  // The prototype is in hertz, henries and farads, whatever units an
  // earlier transformation chose.
  circuit.frequencyUnit = "HZ";
  circuit.frequencyScale = 1;
  circuit.inductanceUnit = "H";
  circuit.inductanceScale = 1;
  circuit.capacitanceUnit = "F";
  circuit.capacitanceScale = 1;
  circuit.elementLabels[0][1] = "CAP";
  circuit.elementLabels[0][5] = "C";
  circuit.elementLabels[0][2] = "C=";
  circuit.elementLabels[1][1] = "IND";
  circuit.elementLabels[1][5] = "L";
  circuit.elementLabels[1][2] = "L=";

  // Limits the element indexes to 30 however large the pole count is; a count of 0 skips the loop
  // and leaves the nodes alone.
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
  // Worked out again only for the orientation, which the circuit record does not receive. The node
  // numbers printed below come from the circuit.
  const LadderNodes nodes = ladderNodes(design.leadingElement, n);
  for (float i = 1; i <= n; i += 1) {
    const std::size_t k = slot(i);
    // Orientation 0 selects the capacitor labels and 1 the inductor labels.
    const auto& labels = circuit.elementLabels[slot(nodes.orientation[k])];
    rows.push_back(labels[1] + printedNumber(circuit.firstNode[k]) +
                   printedNumber(circuit.secondNode[k]) + labels[2] +
                   formatWithPattern(design.prototypeValues[k], "######.####"));
  }
  return rows;
}

std::string normalizedLoadLine(const FilterDesign& design) {
  // This is the ratio of load to source, not a value in ohms.
  return "The Normalized Load Resistance=" +
         printedNumber(design.normalizedLoad);
}

}  // namespace korvel
