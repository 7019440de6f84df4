#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/check/general_header.h"
#include "core/circuit/circuit_reader.h"
#include "core/circuit/circuit_record.h"
#include "core/ladder/ladder_response.h"
#include "core/prototype/filter_design.h"

namespace korvel {

// A CIRCUIT FILE READ FOR ITS CHECK
//
// The first stage of `korvel check`: the file's text becomes the ladder it
// holds and the design its header names. A file of the screens' designs
// is read as the record it is (circuit_reader.h); a file of a general
// design (a synthesized response, a bandstop) and a file of the screens'
// designs that is no record (a build with loss resistors) as the ladder
// it holds (ladder_reader.h), shown with the stand-in record of the
// design its header names.

// Why a file cannot be shown at all.
enum class FileRefusalKind {
  kTextForm,    // no 8-bit text with LF or CR LF line ends
  kUnreadable,  // neither reader understands it: `line` shows where
  kNoBand,      // a general design's header names no band it can have
};
struct FileRefusal {
  FileRefusalKind kind = FileRefusalKind::kUnreadable;
  int line = 0;
  // What is wrong; for kNoBand, what the header lacks ("the header names
  // no pole count from 2 to 20", "no band it can have").
  std::string reason;
  std::string title;  // kNoBand: the filter the header names, as written
};

struct CheckedFile {
  std::optional<FileRefusal> refusal;

  CircuitFormat format = CircuitFormat::kTouchstone;
  // What the reader noticed although it read the file, each starting with
  // its line: "line 21: C3 '3.1831E-12' is in farads, ...".
  std::vector<std::string> warnings;
  // The file's values, as a simulator reads them.
  Ladder ladder;
  // What the file is shown with: the record it holds or, for a ladder, the
  // stand-in record and design of the design its header names (its
  // responseName the header's: "Elliptic ").
  CircuitRecord circuit;
  FilterDesign design;

  // True for a file read as the ladder it holds; then the header's title
  // line, what it names and that design.
  bool general = false;
  std::string title;  // "Elliptic Low Pass Filter"
  GeneralFileDesign named;
  NamedDesign designed;
};

// What is wrong with a text that is no 8-bit text with LF or CR LF line
// ends, or empty: UTF-16 (a byte-order mark, or a zero byte beside every
// character) and lines ended by CR alone.
std::string textFormProblem(const std::string& text);

// Reads a circuit file's text for its check. Of the two readers' refusals
// of a file that neither reads, the one that read further says what is
// wrong (a general ladder's file refused by the record's reader at its
// first unusual line, or the other way round). A header naming a general
// design whose band cannot be read leaves the file to the record's
// reader, if it is a record at all.
CheckedFile readCheckedFile(const std::string& text);

}  // namespace korvel
