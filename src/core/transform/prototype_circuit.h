#pragma once

#include <string>
#include <vector>

#include "core/circuit/circuit_record.h"
#include "core/prototype/filter_design.h"

namespace korvel {

// The prototype's circuit record (kind 1), from the finished design and the
// record as it stood before (fields a prototype does not set carry over):
// hertz, henries and farads at scale 1, the CAP/IND labels, the nodes, a
// 1 ohm source into the normalized load, the sweep from 0.01 to 2.5 rad/s
// with the close look up to 1 rad/s (in hertz), and the default names
// "PROTO.CKT   " and "PROTO.CIR  ".
CircuitRecord prototypeCircuit(const FilterDesign& design,
                               const CircuitRecord& before);

// The prototype table's element rows, as the table screen shows them:
//   "IND 1  2 L=     1.0000"   "CAP 2  0 C=     2.0000"
// keyword, the two nodes as printed numbers, prefix, value "######.####".
std::vector<std::string> prototypeTableRows(const FilterDesign& design,
                                            const CircuitRecord& circuit);

// The table's heading lines and its closing line:
//   "The Normalized Load Resistance= 1 "
inline constexpr char kPrototypeTableTitle[] =
    "Normalized Lowpass Prototype Filter Components:";
inline constexpr char kPrototypeTableNote[] =
    "Wc=1 rad/sec, Normalized Source Resistance=1";
std::string normalizedLoadLine(const FilterDesign& design);

}  // namespace korvel
