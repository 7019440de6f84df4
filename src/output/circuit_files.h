#pragma once

#include <string>

#include "design/filter_design.h"
#include "output/circuit_record.h"

namespace korvel {

// The texts of the three circuit files, as pure functions of the finished
// filter (the circuit record) and the design it came from (its pole count,
// leading element, prototype values and labels). Every line ends in CR LF;
// the text is 8-bit code page 437, as the record's texts are. The
// component lines follow the record's circuit kind: 1 prototype, 2 lowpass,
// 3 highpass, 4 bandpass.

// The Touchstone circuit file (".CKT"), named circuitFileName in its header.
std::string touchstoneText(const CircuitRecord& circuit,
                           const FilterDesign& design);

// The MMICAD circuit file (".CKT"), named circuitFileName in its header.
std::string mmicadText(const CircuitRecord& circuit,
                       const FilterDesign& design);

// The PSPICE circuit file (".CIR"), named spiceFileName in its header.
std::string spiceText(const CircuitRecord& circuit, const FilterDesign& design);

}  // namespace korvel
