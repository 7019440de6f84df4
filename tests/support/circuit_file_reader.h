#pragma once

// Reads a Touchstone or MMICAD circuit file, as KORVEL writes them, back
// into a ladder between its terminations, so that a test can evaluate what
// the file describes rather than compare its characters. No simulator for
// these formats is at hand; this reader understands just the statements the
// files use: the units block (unit texts, or GLOBAL DIM multipliers), the
// component lines IND, CAP, SLC, PLC (Touchstone) or PRLC (MMICAD), the
// two-port DEF2P, the terminations (RES with DEF1P, or VAR RSOURCE/RLOAD)
// and the SWEEP line. Read as a network, a file may also hold resistors
// (RES inside the two-port) and parts between any nodes, inner nodes
// included; nodalResponse then evaluates it by nodal analysis.

#include <string>
#include <string_view>
#include <vector>

#include "support/ladder_response.h"

namespace korvel::testing {

enum class CircuitFormat { touchstone, mmicad };

// What the two-port may be: a ladder of the record's components (one
// series component from each node to the next, the rest to ground), or
// any network of two-terminal elements.
enum class CircuitShape { ladder, network };

// One element of the two-port as the file gives it, in henries, farads and
// ohms: "IND", "CAP", "RES", "SLC" (L and C in series) or "PLC"/"PRLC" (L
// and C in parallel) between nodes a and b.
struct CircuitElement {
  std::string keyword;
  int a = 0;
  int b = 0;
  double inductance = 0;
  double capacitance = 0;
  double resistance = 0;

  // The element's admittance at angular frequency omega (rad/s).
  Complex admittance(double omega) const;
};

struct ReadCircuit {
  std::string error;  // empty when the file was understood
  // The ladder from the two-port's input node to its output node, in henries
  // and farads, found by following the node numbers: a component between two
  // ladder nodes is a series branch, one to node 0 a shunt branch.
  std::vector<LadderBranch> ladder;  // empty when read as a network
  // Every element of the two-port, in the file's order.
  std::vector<CircuitElement> elements;
  int inputNode = 0;
  int outputNode = 0;
  double rSource = 0;  // ohms
  double rLoad = 0;
  double sweepStartHz = 0;
  double sweepStopHz = 0;
  double sweepStepHz = 0;
};

// Every line must end in CR LF; anything the reader does not know, a number
// it cannot read (such as a "%" overflow form), a dangling or doubly used
// node or a missing block is reported in `error`. As a ladder, a resistor
// is only a termination and the nodes must form the ladder; as a network,
// a RES line before DEF2P is an element of the two-port, and the elements
// must all hang together from the input node, the output node among them,
// with no node (other than ground, input and output) met by fewer than two
// element ends.
ReadCircuit readCircuitFile(std::string_view text, CircuitFormat format,
                            CircuitShape shape = CircuitShape::ladder);

// The scattering parameters of the file's two-port between its
// terminations, port 1 referred to rSource and port 2 to rLoad, from the
// nodal equations Y·V = I of all its elements, driven by a source of 1 V
// behind rSource: S11 = 2·V(in) − 1, S21 = 2·V(out)·√(Rs/RL).
struct NodalResponse {
  Complex s11;
  Complex s21;
};
NodalResponse nodalResponse(const ReadCircuit& circuit, double hertz);

}  // namespace korvel::testing
