/*
 * Writes a text to a named file through the FileSystem interface, in one call or piece by piece.
 * Both ways create the file under the trimmed name, then commit it or, at the first failed step,
 * discard it and return the reason.
 */
#include "platform/file_writing.h"

#include <memory>

namespace korvel {

std::string fileSystemName(std::string_view name) {
  const std::size_t end = name.find_last_not_of(' ');
  // Only trailing spaces go: "A B  " gives end 2, so three characters stay.
  return end == std::string_view::npos ? std::string()
                                       : std::string(name.substr(0, end + 1));
}

FileWriteStatus writeTextFile(FileSystem& files, std::string_view name,
                              std::string_view text) {
  CreatedFile created = files.create(fileSystemName(name));
  if (created.file == nullptr) {
    return {FileWriteResult::kFailed, std::move(created.reason)};
  }
  TextFile& file = *created.file;
  // The && stops at the first failure, so a file not fully written and closed is never committed.
  if (file.write(text) && file.close() && file.commit()) return {};
  // Taken before discard, a step that can itself fail.
  std::string reason = file.failure();
  const bool clean = file.discard();
  return {clean ? FileWriteResult::kFailed : FileWriteResult::kFailedIncomplete,
          std::move(reason)};
}

FileWriteStatus writeStreamedFile(FileSystem& files, std::string_view name,
                                  const TextPieces& produce) {
  CreatedFile created = files.create(fileSystemName(name));
  if (created.file == nullptr) {
    return {FileWriteResult::kFailed, std::move(created.reason)};
  }
  TextFile& file = *created.file;
  const bool whole =
      produce([&](std::string_view piece) { return file.write(piece); });
  // A false from produce discards the file even when no write failed.
  if (whole && file.close() && file.commit()) return {};
  std::string reason = file.failure();
  const bool clean = file.discard();
  return {clean ? FileWriteResult::kFailed : FileWriteResult::kFailedIncomplete,
          std::move(reason)};
}

}  // namespace korvel
