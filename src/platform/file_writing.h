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

// Creates the named file, writes `text` and closes it; on any failure
// removes the incomplete file (a regular file only: a device is left alone).
[[nodiscard]] FileWriteResult writeTextFile(FileSystem& files,
                                            std::string_view name,
                                            std::string_view text);

}  // namespace korvel
