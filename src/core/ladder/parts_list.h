#pragma once

#include <optional>
#include <string>

#include "core/ladder/ladder_response.h"

namespace korvel {

// A LADDER'S BILL OF MATERIALS
//
// The parts to buy, as RFC 4180 CSV in UTF-8 (a byte-order mark first, so
// that a spreadsheet takes the µ sign as UTF-8; lines ended by CR LF; a
// header row):
//
//   References,Quantity,Kind,Value,SI value,Unit,Series,Tolerance,Q,Q at
//   C1 C5,2,capacitor,19.1 pF,1.909859317E-11,F,E24,5 %,,
//   L2 L4,2,inductor,61.8 nH,6.180339887E-8,H,E24,5 %,100,100 MHz
//
// One row per distinct kind and value, in the order the ladder first meets
// them (source side first); its references in that order, joined by
// blanks. The value as a buyer reads it (four significant digits, an
// engineering prefix, kPartValues), the SI value with ten significant
// digits (the ladder's own value to 1E-10), the
// series of standard values, the tolerance and the unloaded Q with where it
// holds, each left empty where it was not given. The terminations are no
// parts, and nor are the loss resistors of a lossy build (their names are
// in `lossResistorNames`): they model the parts' Q, and the Q column says
// so.
struct PartsListNotes {
  std::string series;             // "E24", or empty
  std::string inductorTolerance;  // "5 %", or empty
  std::string capacitorTolerance;
  std::string inductorQ;  // "100", or empty
  std::string capacitorQ;
  std::string qAt;  // "100 MHz", or empty
  std::vector<std::string> lossResistorNames;
};

// The CSV text. Pure.
std::string partsListCsv(const Ladder& ladder, const PartsListNotes& notes);

// A field as RFC 4180 writes it: in double quotes, each quote doubled,
// where it holds a comma, a quote, a CR or an LF; else as it is.
std::string csvField(const std::string& field);

}  // namespace korvel
