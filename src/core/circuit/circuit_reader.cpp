/*
 * Walks a circuit file's text once, with a new Reader for each call since its members gather
 * state. The header comes first: its mark tells the "!" formats from PSPICE, and the index it
 * returns is where the statements start. finish runs last, as it checks the gathered parts against
 * the header's count and units before the results are copied into the reading.
 */
#include "core/circuit/circuit_reader.h"

#include <cstddef>
#include <string_view>

#include "core/circuit/circuit_reader_detail.h"
#include "core/circuit/file_numbers.h"
#include "core/circuit/file_statements.h"

namespace korvel {
namespace reader_detail {

CircuitFileReading Reader::read() {
  CircuitFileReading reading;
  const char mark = circuit_text::commentMark(lines_);
  std::size_t next = readHeader(mark);
  if (mark == '!') {
    format_ = circuit_text::cktFormat(lines_, next);
    readTouchstoneOrMmicad(next);
  } else {
    format_ = CircuitFormat::kSpice;
    readSpice(next);
  }
  finish();
  reading.format = format_;
  reading.circuit = circuit_;
  reading.design = design_;
  reading.warnings = warnings_;
  return reading;
}

}  // namespace reader_detail

const char* formatName(CircuitFormat format) {
  switch (format) {
    case CircuitFormat::kTouchstone:
      return "TOUCHSTONE";
    case CircuitFormat::kMmicad:
      return "MMICAD";
    case CircuitFormat::kSpice:
      return "PSPICE";
  }
  return "";
}

CircuitFileReading readCircuitFile(std::string_view text) {
  return circuit_text::readingOrRefusal<CircuitFileReading>(
      [text] { return reader_detail::Reader(text).read(); });
}

}  // namespace korvel
