#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace korvel::cli {

// The batch commands: every design the screens can make as one command,
// with the same numbers and the same files, and the check of a circuit
// file. They compute with the same pure functions as the screens and show
// no screen.
//
//   korvel design [options]   the design; its table, JSON, files, response
//   korvel check FILE [...]   a circuit file read back: ladder and response
//
// Exit status: 0 done; 1 a file (or standard output) could not be written,
// any incomplete file removed; 2 the command line or the file to check was
// refused, with one line on standard error, before any file was touched.

// Where a command reads and writes: standard output and error, the files
// it writes, and how it reads a file to check (nothing when it cannot,
// with the reason in `reason`).
struct CommandIo {
  std::ostream& out;
  std::ostream& err;
  FileSystem& files;
  std::function<std::optional<std::string>(const std::string& name,
                                           std::string& reason)>
      readFile;
};

// True for the command words this layer runs: "design", "check".
bool isCommand(const std::string& word);

// Runs `arguments` (the command word first) and returns the exit status.
int runCommand(const std::vector<std::string>& arguments, CommandIo& io);

// Reads a whole file from the disk; on failure the system's reason.
std::optional<std::string> readDiskFile(const std::string& name,
                                        std::string& reason);

}  // namespace korvel::cli
