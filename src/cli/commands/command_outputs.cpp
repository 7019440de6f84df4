#include "cli/commands/command_outputs.h"

#include "cli/outputs/report.h"
#include "cli/text/shell_text.h"
#include "platform/file_writing.h"

namespace korvel::cli {

bool flushed(std::ostream& out) {
  out.flush();
  return static_cast<bool>(out);
}

int finish(CommandIo& io, const char* command, int status) {
  if (!flushed(io.out)) {
    io.err << "korvel " << command << ": cannot write to standard output\n";
    return 1;
  }
  return status;
}

// Writes each output through the one checked write, which leaves an
// existing file as it was when it fails; reports each failure with the
// system's reason.
int writeOutputs(const std::vector<Output>& outputs, CommandIo& io,
                 const char* command) {
  int status = 0;
  for (const Output& output : outputs) {
    if (output.name == "-") {
      io.out << output.text;
      continue;
    }
    const FileWriteStatus written =
        writeTextFile(io.files, output.name, output.text);
    if (written.written()) continue;
    io.err << "korvel " << command << ": " << output.option << ": the "
           << output.what << " '" << output.name << "' could not be written"
           << (written.reason.empty() ? "" : ": " + written.reason)
           << (written.result == FileWriteResult::kFailedIncomplete
                   ? "; an incomplete file could not be removed"
                   : "")
           << "\n";
    status = 1;
  }
  return status;
}

// JSON text, valid whatever bytes its strings hold: each string is already
// UTF-8 (utf8Text); anything that is not is replaced rather than thrown.
std::string jsonText(const nlohmann::ordered_json& json) {
  return json.dump(2, ' ', false,
                   nlohmann::ordered_json::error_handler_t::replace);
}

// The first pair of outputs that name one file on the disk, as a refusal,
// or empty. Standard output ("-") is no file.
std::string clashingOutputs(const std::vector<Output>& outputs, CommandIo& io) {
  std::vector<FileIdentity> identities;
  for (const Output& output : outputs) {
    identities.push_back(output.name == "-" ? FileIdentity{}
                                            : io.identify(output.name));
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (outputs[i].name == "-" || outputs[j].name == "-") continue;
      if (sameFile(identities[i], identities[j])) {
        return outputs[i].option + " '" + echoed(outputs[i].name) + "' and " +
               outputs[j].option + " '" + echoed(outputs[j].name) +
               "' name the same file";
      }
    }
  }
  return "";
}

bool hasNaN(const ResponseTable& table) {
  for (const ResponseRow& row : table.rows) {
    if (std::isnan(row.files.s21Db) || std::isnan(row.files.s11Db)) {
      return true;
    }
    if (row.design &&
        (std::isnan(row.design->s21Db) || std::isnan(row.design->s11Db))) {
      return true;
    }
  }
  return false;
}

}  // namespace korvel::cli
