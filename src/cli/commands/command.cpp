#include "cli/commands/command.h"

#include <exception>

#include "cli/commands/command_outputs.h"
#include "platform/file_system.h"

namespace korvel::cli {

bool isCommand(const std::string& word) {
  return word == "design" || word == "check";
}

int runCommand(const std::vector<std::string>& arguments, CommandIo& io) {
  if (arguments.empty() || !isCommand(arguments[0])) {
    io.err << "korvel: unknown command\n";
    return 2;
  }
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  // Nothing thrown leaves the command: what cannot go on is reported.
  try {
    return arguments[0] == "design" ? runDesign(rest, io) : runCheck(rest, io);
  } catch (const std::exception& error) {
    io.err << "korvel " << arguments[0] << ": cannot go on: " << error.what()
           << "\n";
  } catch (...) {
    io.err << "korvel " << arguments[0] << ": cannot go on\n";
  }
  io.err.flush();
  return 1;
}

std::optional<std::string> readDiskFile(const std::string& name,
                                        std::string& reason) {
  FileReading reading = readRegularFile(name, kLargestCheckedFile);
  switch (reading.refusal) {
    case ReadRefusal::kNone:
      return std::move(reading.text);
    case ReadRefusal::kNotRegular:
      reason =
          "not a regular file (a device, a folder or a pipe); check reads "
          "circuit files";
      break;
    case ReadRefusal::kTooLarge:
      reason =
          "larger than 4 MiB (4194304 bytes), the most check reads; no "
          "circuit file is that large";
      break;
    case ReadRefusal::kCannotOpen:
    case ReadRefusal::kReadFailed:
      reason = reading.reason;
      break;
  }
  return std::nullopt;
}

}  // namespace korvel::cli
