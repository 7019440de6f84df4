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

// Creates (or empties) text files by name. Names are the program's own
// 8-bit code page 437 text; the bytes of a file are written as given: the
// callers end their lines with CR LF themselves.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Null when the file cannot be created.
  [[nodiscard]] virtual std::unique_ptr<TextFile> create(
      const std::string& name) = 0;
  // Removes what a failed write left under `name` when it is a regular
  // file; a device, a folder or a missing file is left alone. False only
  // when a regular file is still there afterwards.
  [[nodiscard]] virtual bool removeIncompleteFile(const std::string& name) = 0;
};

// Whether the environment's locale (as set up by the program) encodes text
// in UTF-8.
bool localeUsesUtf8();

// The files of the real file system, named relative to the working folder.
// With `utf8Names` a name's code page 437 characters beyond ASCII reach the
// file system as their UTF-8 form ("\x82" -> "é"), so the file carries the
// name the user saw on the screen; otherwise the bytes pass unchanged.
class DiskFileSystem : public FileSystem {
 public:
  explicit DiskFileSystem(bool utf8Names = false) : utf8Names_(utf8Names) {}
  [[nodiscard]] std::unique_ptr<TextFile> create(
      const std::string& name) override;
  [[nodiscard]] bool removeIncompleteFile(const std::string& name) override;

  // The name as handed to the operating system.
  std::string systemName(const std::string& name) const;

 private:
  bool utf8Names_;
};

}  // namespace korvel
