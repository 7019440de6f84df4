#pragma once

#include <string>
#include <string_view>

#include "core/circuit/circuit_record.h"
#include "core/prototype/filter_design.h"

namespace korvel {

// Reads a circuit file as KORVEL writes them (Touchstone, MMICAD or
// PSPICE, told apart by their own statements) back into the circuit record
// and the design fields its writer read, so that writing the result again
// gives the same text: the kind (from the title and the frequency lines),
// the labels, the units (unit texts, MMICAD multipliers, or the PSPICE
// value suffixes), the terminations, the sweep, the file name of the
// header, and the ladder with its node numbers and values in displayed
// units, as the file carries them (four decimals).
//
// Lines end in CR LF (a bare LF is taken too). The ladder must be one
// KORVEL can describe: components 1..N alternating between series and
// shunt elements on its node numbering, of the kinds the circuit's kind
// uses, ending at the two-port's (or the load's) output node.

enum class CircuitFormat { kTouchstone, kMmicad, kSpice };

// "TOUCHSTONE", "MMICAD", "PSPICE".
const char* formatName(CircuitFormat format);

struct CircuitFileReading {
  // Empty when the file was understood; otherwise what is wrong, naming
  // the line `errorLine` (counted from 1) where it shows.
  std::string error;
  int errorLine = 0;

  CircuitFormat format = CircuitFormat::kTouchstone;
  CircuitRecord circuit;
  // poleCount, parity, pairCount CEIL(N/2), leadingElement, the labels the
  // header names, prototypeValues (prototype files), rSource and rLoad
  // (the terminations; for a prototype 1 and the normalized load) and
  // normalizedLoad.
  FilterDesign design;

  bool ok() const { return error.empty(); }
};

CircuitFileReading readCircuitFile(std::string_view text);

}  // namespace korvel
