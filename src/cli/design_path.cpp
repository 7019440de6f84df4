/*
 * Makes a ladder for a given pole count by one of two routes: a general design brings its own
 * ladder from generalDesign, while the others go from prototypeDesign through a transformed
 * circuit record to circuitLadder.
 */
#include "cli/design_path.h"

#include "cli/general_design.h"
#include "core/prototype/prototype_design.h"
#include "core/transform/prototype_circuit.h"
#include "core/transform/transformations.h"

namespace korvel::cli {

CircuitRecord transformedCircuit(const DesignOptions& options,
                                 const FilterDesign& design) {
  CircuitRecord circuit = prototypeCircuit(design, CircuitRecord{});
  switch (options.transformation) {
    case Transformation::kNone:
      break;
    case Transformation::kLowpass:
      circuit = lowpassCircuit(design, options.cutoff, circuit);
      break;
    case Transformation::kHighpass:
      circuit = highpassCircuit(design, options.cutoff, circuit);
      break;
    // A bandstop gets here only by a direct call, since general() is true for it and
    // designedLadder then returns before this function.
    case Transformation::kBandpass:
    case Transformation::kBandstop:
      circuit = bandpassCircuit(design, options.lowerEdge, options.upperEdge,
                                circuit);
      break;
  }
  return circuit;
}

std::optional<Ladder> designedLadder(const DesignOptions& options, int poles) {
  if (options.general()) {
    GeneralOutcome outcome = generalDesign(options, poles);
    if (!outcome.design) return std::nullopt;
    return std::move(outcome.design->ladder);
  }
  PrototypeRequest request = options.prototype;
  // Set on a copy before designing, so options keep their own count: with 5 there and poles = 7,
  // seven are designed.
  request.poleCount = static_cast<float>(poles);
  const PrototypeOutcome outcome = prototypeDesign(request);
  if (!outcome.realizable) return std::nullopt;
  return circuitLadder(transformedCircuit(options, outcome.design),
                       outcome.design, ValueSource::kUnrounded);
}

}  // namespace korvel::cli
