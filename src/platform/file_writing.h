#pragma once

#include <functional>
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
  kFailed,            // the name holds exactly what it held before
  kFailedIncomplete,  // and something incomplete stays behind: a part of
                      // the text a device took, or a temporary file that
                      // could not be removed
};

// How writing a file ended, and on failure why, in the system's words
// ("No space left on device"), or empty when the system gave no reason.
struct FileWriteStatus {
  FileWriteResult result = FileWriteResult::kWritten;
  std::string reason;
  bool written() const { return result == FileWriteResult::kWritten; }
};

// Writes `text` as the file `name` (without its trailing blanks), whole or
// not at all: the file system's file is written, closed and committed; on
// any failure it is discarded, and the reason is the first failed step's.
// On the disk an existing file is replaced only by a whole new one (see
// DiskFileSystem).
[[nodiscard]] FileWriteStatus writeTextFile(FileSystem& files,
                                            std::string_view name,
                                            std::string_view text);

// The same for a text made piece by piece: `produce` hands each piece to
// the sink it is given, and stops when the sink refuses one (the write
// failed); it returns whether every piece was taken. The file is whole or
// not written, as above, without the text ever being held whole.
using TextPieces =
    std::function<bool(const std::function<bool(std::string_view)>&)>;
[[nodiscard]] FileWriteStatus writeStreamedFile(FileSystem& files,
                                                std::string_view name,
                                                const TextPieces& produce);

}  // namespace korvel
