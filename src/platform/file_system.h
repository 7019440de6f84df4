#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace korvel {

// An open text file. Every failure is reported: a circuit file that was cut
// short must never look as if it had been written.
class TextFile {
 public:
  virtual ~TextFile() = default;
  [[nodiscard]] virtual bool write(std::string_view text) = 0;
  // Flushes and closes; false when anything written could not be stored.
  [[nodiscard]] virtual bool close() = 0;
};

// Creates (or empties) text files by name. The bytes are written as given:
// the callers end their lines with CR LF themselves.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Null when the file cannot be created.
  [[nodiscard]] virtual std::unique_ptr<TextFile> create(
      const std::string& name) = 0;
};

// The files of the real file system, named relative to the working folder.
class DiskFileSystem : public FileSystem {
 public:
  [[nodiscard]] std::unique_ptr<TextFile> create(
      const std::string& name) override;
};

}  // namespace korvel
