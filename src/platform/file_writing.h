#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace korvel {

// The name the file system gets: the edited name without its trailing
// blanks. "PROTO.CKT   " -> "PROTO.CKT"; "  " -> "".
std::string fileSystemName(std::string_view name);

// How writing a circuit file ended.
enum class FileWriteResult {
  kWritten,
  kFailed,            // nothing of it is left behind
  kFailedIncomplete,  // and an incomplete file could not be removed
};

// How writing a file ended, and on failure why, in the system's words
// ("No space left on device"), or empty when the system gave no reason.
struct FileWriteStatus {
  FileWriteResult result = FileWriteResult::kWritten;
  std::string reason;
  bool written() const { return result == FileWriteResult::kWritten; }
};

// Creates the named file, writes `text` and closes it; on any failure
// removes the incomplete file (a regular file only: a device is left alone).
[[nodiscard]] FileWriteStatus writeTextFile(FileSystem& files,
                                            std::string_view name,
                                            std::string_view text);

}  // namespace korvel
