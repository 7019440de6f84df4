#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace korvel {

// A text file on its way to its name. Every failure is reported: a circuit
// file that was cut short must never look as if it had been written, and
// a file that was there before must never be lost to a failed write.
//
// The steps, in order: write (any number of times), close, then commit on
// success or discard on any failure. A file that is neither committed nor
// discarded when it goes is discarded.
class TextFile {
 public:
  virtual ~TextFile() = default;
  [[nodiscard]] virtual bool write(std::string_view text) = 0;
  // Flushes and closes; false when anything written could not be stored.
  [[nodiscard]] virtual bool close() = 0;
  // After a good close: the name takes the new text, whole and in one
  // step; until then it keeps what it had. False when it could not.
  [[nodiscard]] virtual bool commit() = 0;
  // After a failure: removes what was written, so that the name holds
  // exactly what it held before. False when something incomplete stays
  // behind (a part of the text a device took, or a temporary file that
  // could not be removed).
  [[nodiscard]] virtual bool discard() = 0;
  // Why the step that failed failed, in the system's words ("No space left
  // on device"); empty while none has failed or the system gave no reason.
  virtual std::string failure() const = 0;
};

// A file being created: the file, or nothing and why.
struct CreatedFile {
  std::unique_ptr<TextFile> file;
  std::string reason;
};

// Whether a file can be written under a name: `reason` says why not.
struct NameCheck {
  bool usable = true;
  std::string reason;
};

// Writes text files by name. Names are the program's own 8-bit code page
// 437 text; the bytes of a file are written as given: the callers end their
// lines with CR LF themselves.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Starts a file under `name`. Nothing under the name changes before the
  // file is committed, except on a device, which takes the text directly.
  [[nodiscard]] virtual CreatedFile create(const std::string& name) = 0;
  // Whether a file written under `name` could take its place now, found
  // without changing what is there.
  [[nodiscard]] virtual NameCheck checkOutputName(const std::string& name) = 0;
};

// Whether the environment's locale (as set up by the program) encodes text
// in UTF-8.
bool localeUsesUtf8();

// The files of the real file system, named relative to the working folder.
// With `utf8Names` a name's code page 437 characters beyond ASCII reach the
// file system as their UTF-8 form ("\x82" -> "é"), so the file carries the
// name the user saw on the screen; otherwise the bytes pass unchanged.
//
// What a name is decides how it is written:
// - a missing name or a regular file: the text goes to a new temporary file
//   beside it, ".NAME.korvel-XXXXXX" (hidden, recognisable, made with
//   O_EXCL), which is renamed over the name once it is whole and closed.
//   The new file has the old file's permissions, or those a new file gets
//   under the umask. A regular file this process may not write keeps its
//   text and is refused, although a rename could replace it. Any failure
//   removes the temporary and leaves an old file as it was; two writers at once
//   leave one whole text. SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGXFSZ are held
//   back in the writing thread from the temporary's creation until it is
//   renamed or removed, so that such a signal ends the program only after that;
//   a SIGXFSZ that the write itself raised is taken back, as the write reports
//   "File too large".
// - a symbolic link: its final target is written in this way (the link
//   stays a link), a missing target created.
// - a character device (/dev/null, /dev/full, a terminal): written
//   directly, without holding any signal back, so a device that blocks
//   can still be interrupted.
// - anything else (a folder, a FIFO, a socket, a block device) is refused
//   without being opened: opening a FIFO for writing would wait for a
//   reader.
class DiskFileSystem : public FileSystem {
 public:
  explicit DiskFileSystem(bool utf8Names = false) : utf8Names_(utf8Names) {}
  [[nodiscard]] CreatedFile create(const std::string& name) override;
  // Refuses what create refuses: a device this process cannot open for
  // writing too, and a missing name or regular file in a folder that does
  // not take a new file (tried with a temporary that is removed at once).
  [[nodiscard]] NameCheck checkOutputName(const std::string& name) override;

  // The name as handed to the operating system.
  std::string systemName(const std::string& name) const;

 private:
  bool utf8Names_;
};

// Removes the temporary files that writes of this process have in flight.
// Async-signal-safe, for a handler of a signal that ends the program while
// another thread writes: the writing thread itself holds those signals
// back until its temporary is gone.
void removeTemporariesInFlight() noexcept;

}  // namespace korvel
