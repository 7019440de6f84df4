// The record reader's own number rules: its numbers quoted as they stand,
// its node numbers, and its terminations, kept as singles.

#include <cmath>
#include <string>
#include <string_view>

#include "core/circuit/circuit_reader_detail.h"
#include "core/circuit/file_numbers.h"

namespace korvel::reader_detail {

using circuit_text::refuse;
using circuit_text::shown;

double number(const FileLine& line, std::string_view text, const char* what) {
  return circuit_text::finiteNumber(line.number, text, what,
                                    circuit_text::Quote::kAsWritten);
}

double positiveNumber(const FileLine& line, std::string_view text,
                      const char* what) {
  const double value = number(line, text, what);
  circuit_text::requireAboveZero(line.number, value, text, what);
  return value;
}

float resistance(const FileLine& line, std::string_view text) {
  const double value = positiveNumber(line, text, "the resistance");
  // The range is tested again after narrowing: 1E39 is finite as a double but not as a float, and
  // 1E-60 is above 0 as a double but becomes 0.
  const float single = static_cast<float>(value);
  if (!std::isfinite(single)) {
    refuse(line.number, "the resistance '" + shown(text) + "' is too large");
  }
  if (!(single > 0)) {
    refuse(line.number, "the resistance '" + shown(text) + "' is too small");
  }
  return single;
}

float node(const FileLine& line, std::string_view text) {
  const double value = number(line, text, "the node number");
  // Accepts the whole numbers 0 to 1000, with 0 the ground; 2.5 and -1 are refused. A float holds
  // all of these exactly, so readSpice can compare nodes with == and print no surprises from
  // rounding.
  if (value < 0 || value > 1000 || std::floor(value) != value) {
    refuse(line.number, "'" + std::string(text) + "' is not a node number");
  }
  return static_cast<float>(value);
}

}  // namespace korvel::reader_detail
