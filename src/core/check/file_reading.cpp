#include "core/check/file_reading.h"

#include <algorithm>

#include "core/ladder/ladder_reader.h"

namespace korvel {
namespace {

// The file as the ladder it holds, shown with the design its header names.
void readAsLadder(const LadderFileReading& reading, CheckedFile& file) {
  file.general = true;
  file.title = reading.header.titleLines.front();
  if (!file.designed.designed) {
    file.refusal =
        FileRefusal{FileRefusalKind::kNoBand, 0,
                    file.named.notChecked.empty() ? "no band it can have"
                                                  : file.named.notChecked,
                    file.title};
    return;
  }
  file.circuit = file.designed.designed->record;
  file.design = file.designed.designed->design;
  file.design.responseName = file.title.substr(
      0, file.title.size() -
             std::min(file.title.size(), file.circuit.filterTitle.size()));
  file.format = reading.format;
  file.warnings = reading.warnings;
  file.ladder = reading.ladder;
}

// The file as the record it is; `ladder` is the other reader's reading,
// for the refusal of a file neither reads.
void readAsRecord(const CircuitFileReading& reading,
                  const LadderFileReading& ladder, CheckedFile& file) {
  if (!reading.ok()) {
    const bool ladderFurther =
        !ladder.ok() && ladder.errorLine > reading.errorLine;
    file.refusal =
        FileRefusal{FileRefusalKind::kUnreadable,
                    ladderFurther ? ladder.errorLine : reading.errorLine,
                    ladderFurther ? ladder.error : reading.error, ""};
    return;
  }
  file.circuit = reading.circuit;
  file.design = reading.design;
  file.format = reading.format;
  file.warnings = reading.warnings;
  file.ladder =
      circuitLadder(file.circuit, file.design, ValueSource::kAsWritten);
}

}  // namespace

std::string textFormProblem(const std::string& text) {
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF") ||
      (text.size() >= 2 && (text[0] == '\0' || text[1] == '\0'))) {
    return "the file is UTF-16 text; KORVEL reads 8-bit text (ASCII or code "
           "page 437), as it writes it";
  }
  if (text.find('\r') != std::string::npos &&
      text.find('\n') == std::string::npos) {
    return "the lines end in CR alone; KORVEL reads lines ended by CR LF or "
           "LF";
  }
  return "";
}

CheckedFile readCheckedFile(const std::string& text) {
  CheckedFile file;
  if (std::string problem = textFormProblem(text); !problem.empty()) {
    file.refusal =
        FileRefusal{FileRefusalKind::kTextForm, 0, std::move(problem), ""};
    return file;
  }
  const LadderFileReading ladderReading = readLadderFile(text);
  GeneralFileDesign named = ladderReading.ok()
                                ? generalFileDesign(ladderReading)
                                : GeneralFileDesign{};
  // A file of the screens' designs that is no record (a build with its
  // loss resistors) is still a ladder the check can show and compare.
  const CircuitFileReading recordReading = readCircuitFile(text);
  if (!named.general && !recordReading.ok() && ladderReading.ok()) {
    named = generalFileDesign(ladderReading, true);
  }
  bool general = named.general;
  if (general) {
    file.designed = namedDesign(named);
    if (!file.designed.designed && recordReading.ok()) general = false;
  }
  if (general) {
    file.named = std::move(named);
    readAsLadder(ladderReading, file);
  } else {
    file.designed = NamedDesign{};
    readAsRecord(recordReading, ladderReading, file);
  }
  return file;
}

}  // namespace korvel
