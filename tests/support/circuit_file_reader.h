#pragma once

// Reads a Touchstone or MMICAD circuit file, as KORVEL writes them, back
// into a ladder between its terminations, so that a test can evaluate what
// the file describes rather than compare its characters. No simulator for
// these formats is at hand; this reader understands just the statements the
// files use: the units block (unit texts, or GLOBAL DIM multipliers), the
// component lines IND, CAP, SLC, PLC (Touchstone) or PRLC (MMICAD), the
// two-port DEF2P, the terminations (RES with DEF1P, or VAR RSOURCE/RLOAD)
// and the SWEEP line.

#include <string>
#include <string_view>
#include <vector>

#include "support/ladder_response.h"

namespace korvel::testing {

enum class CircuitFormat { touchstone, mmicad };

struct ReadCircuit {
  std::string error;  // empty when the file was understood
  // The ladder from the two-port's input node to its output node, in henries
  // and farads, found by following the node numbers: a component between two
  // ladder nodes is a series branch, one to node 0 a shunt branch.
  std::vector<LadderBranch> ladder;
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
// node or a missing block is reported in `error`.
ReadCircuit readCircuitFile(std::string_view text, CircuitFormat format);

}  // namespace korvel::testing
