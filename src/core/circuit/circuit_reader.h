#pragma once

#include <string>
#include <string_view>
#include <vector>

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
// A PSPICE value is read as SPICE reads it: a bare number is in henries or
// farads, a suffix scales it (T G MEG K MIL M U N P F, any case; F is
// femto), letters after the suffix are ignored: "1.47872E-11" and
// "14.7872p" are both 14.7872 pF. The record keeps the unit most of the
// file's inductors (capacitors) are written in, each value in it exactly as
// written where it shares that unit; a value in another unit is converted
// and named in `warnings`.
//
// Every value the reading holds is finite and above 0: parts, terminations,
// the cut-off or band edges; the sweep starts at 0 or above and runs
// upwards; at most 20 components. Anything else is refused at its line.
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

  // What the file says that a reader should know although it was read,
  // each starting with its line: "line 21: C2 '1.47872E-11' ...".
  std::vector<std::string> warnings;

  bool ok() const { return error.empty(); }
};

CircuitFileReading readCircuitFile(std::string_view text);

}  // namespace korvel
