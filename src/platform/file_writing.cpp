#include "platform/file_writing.h"

#include <memory>

namespace korvel {

std::string fileSystemName(std::string_view name) {
  const std::size_t end = name.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string()
                                       : std::string(name.substr(0, end + 1));
}

FileWriteStatus writeTextFile(FileSystem& files, std::string_view name,
                              std::string_view text) {
  const std::string systemName = fileSystemName(name);
  std::unique_ptr<TextFile> file = files.create(systemName);
  if (file == nullptr) return {FileWriteResult::kFailed, {}};
  const bool written = file->write(text);
  // Closed in any case, so that an incomplete file can be removed.
  const bool closed = file->close();
  if (written && closed) return {};
  return {files.removeIncompleteFile(systemName)
              ? FileWriteResult::kFailed
              : FileWriteResult::kFailedIncomplete,
          {}};
}

}  // namespace korvel
