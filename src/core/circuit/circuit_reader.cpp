/*
 * Turns the text of a circuit file into a record and a design, or into an error with its line.
 * read() takes the header first, since the statement after it decides the format, then runs that
 * format's body reader and finish(). These steps share the Reader's members, which are copied into
 * the result last.
 */
#include "core/circuit/circuit_reader.h"

#include <cstddef>
#include <string_view>

#include "core/circuit/circuit_reader_detail.h"

namespace korvel {
namespace reader_detail {

CircuitFileReading Reader::read() {
  CircuitFileReading reading;
  if (lines_.empty()) fail(1, "the file is empty");
  // A PSPICE file opens with a title line without a mark, so anything but '!' counts as PSPICE.
  const char mark = lines_[0].text.starts_with('!') ? '!' : '*';
  std::size_t next = readHeader(mark);
  if (mark == '!') {
    next = skipBlank(next);
    if (next < lines_.size() && lines_[next].text == "DIM") {
      format_ = CircuitFormat::kTouchstone;
    } else if (next < lines_.size() && lines_[next].text == "GLOBAL") {
      format_ = CircuitFormat::kMmicad;
    } else {
      fail(lineNumber(next),
           "expected DIM (TOUCHSTONE) or GLOBAL (MMICAD) after the header");
    }
    // next still points at the DIM or GLOBAL line itself.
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

// An index past the end gives the last line's number, so a file that stops early is reported
// there.
int Reader::lineNumber(std::size_t index) const {
  if (index < lines_.size()) return lines_[index].number;
  return lines_.empty() ? 1 : lines_.back().number;
}

std::size_t Reader::skipBlank(std::size_t index) const {
  while (index < lines_.size() && isBlank(lines_[index].text)) ++index;
  return index;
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
  try {
    return reader_detail::Reader(text).read();
  } catch (const reader_detail::ReadFailure& failure) {
    // A fresh reading, so nothing half read gets out with the error.
    CircuitFileReading reading;
    reading.error = failure.message;
    reading.errorLine = failure.line;
    return reading;
  }
}

}  // namespace korvel
