#include "cli/commands/command_outputs.h"

#include <optional>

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
std::optional<std::string> writeOutput(const Output& output, CommandIo& io,
                                       const char* command) {
  if (output.name == "-") {
    if (output.stream) {
      output.stream([&](std::string_view piece) {
        io.out << piece;
        return static_cast<bool>(io.out);
      });
    } else {
      io.out << output.text;
    }
    return std::nullopt;
  }
  const FileWriteStatus written =
      output.stream ? writeStreamedFile(io.files, output.name, output.stream)
                    : writeTextFile(io.files, output.name, output.text);
  if (written.written()) return std::nullopt;
  const std::string reason =
      written.reason + (written.result == FileWriteResult::kFailedIncomplete
                            ? "; an incomplete file could not be removed"
                            : "");
  io.err << "korvel " << command << ": " << output.option << ": the "
         << output.what << " '" << output.name << "' could not be written"
         << (written.reason.empty() ? "" : ": ") << reason << "\n";
  return reason.empty() ? std::string("it could not be written") : reason;
}

int writeOutputs(std::vector<Output>& outputs, CommandIo& io,
                 const char* command, const ReportMaker& report) {
  int status = 0;
  std::vector<ReportFile> files;
  for (const Output& output : outputs) {
    files.push_back({output.option, output.name, ""});
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    Output& output = outputs[i];
    if (output.option == "--report" && report) output.text = report(files);
    if (const auto failure = writeOutput(output, io, command)) {
      files[i].failure = *failure;
      status = 1;
    }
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
