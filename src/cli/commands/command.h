#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_identity.h"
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
// Exit status: 0 done; 1 a file (or standard output) could not be written
// (each named on standard error with the system's reason; the write itself
// leaves no incomplete file), or the command could not go on; 2 the command
// line or the file to check was refused, with one line on standard error,
// before any file was touched; 3 the file given to check departs from the
// design its header names (see core/check/file_check.h).

// The largest file `korvel check` reads: 4 MiB, far more than a 20-pole
// circuit file's 2 kB.
inline constexpr std::size_t kLargestCheckedFile = 4 * 1024 * 1024;

// Where a command reads and writes: standard output and error, the files
// it writes, how it reads a file to check (nothing when it cannot, with the
// reason in `reason`; readDiskFile when empty), and how it tells which file
// on the disk a name stands for (to refuse two outputs, or an output and
// the input, that are one file).
struct CommandIo {
  std::ostream& out;
  std::ostream& err;
  FileSystem& files;
  std::function<std::optional<std::string>(const std::string& name,
                                           std::string& reason)>
      readFile;
  std::function<FileIdentity(const std::string& name)> identify = identifyFile;
};

// True for the command words this layer runs: "design", "check".
bool isCommand(const std::string& word);

// Runs `arguments` (the command word first) and returns the exit status.
int runCommand(const std::vector<std::string>& arguments, CommandIo& io);

// Reads a whole regular file of at most kLargestCheckedFile bytes from the
// disk; on failure the reason: the system's, or "not a regular file ...",
// or "larger than 4 MiB ...". A device, a folder or a pipe is never read.
std::optional<std::string> readDiskFile(const std::string& name,
                                        std::string& reason);

}  // namespace korvel::cli
