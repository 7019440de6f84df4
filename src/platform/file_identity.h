#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace korvel {

// What a file name stands for on the disk, so that two names can be told to
// be one file however they are spelled: "a.ckt", "./a.ckt", "/abs/a.ckt", a
// symbolic link to it or a hard link of it.
struct FileIdentity {
  // The file is there (after following symbolic links): its device and
  // inode say which file it is.
  bool exists = false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  // Where the name leads when the file is not there: the folder resolved to
  // its absolute, link-free path and the last part of the name appended
  // ("sub/../x.ckt" -> "/work/x.ckt"); a dangling symbolic link leads to
  // its target. Empty when even the folder cannot be found.
  std::string path;
};

// The identity of the file that `name` (as the shell passed it) names.
FileIdentity identifyFile(const std::string& name);

// True when two identities name the same file: the same device and inode
// for files that are there, the same resolved path for names that are not.
bool sameFile(const FileIdentity& a, const FileIdentity& b);

// Why a file to read was refused.
enum class ReadRefusal {
  kNone,
  kCannotOpen,  // the system's reason says why
  kNotRegular,  // a device, a folder, a pipe: it may never end
  kTooLarge,    // more than the limit
  kReadFailed,  // the system's reason says why
};

struct FileReading {
  std::optional<std::string> text;  // the whole file, when it was read
  ReadRefusal refusal = ReadRefusal::kNone;
  std::string reason;  // the system's words, for kCannotOpen and kReadFailed
};

// Reads a whole regular file of at most `limit` bytes. A name that is not a
// regular file (/dev/zero, a folder, a pipe) is refused without being read;
// one larger than `limit` is refused from its size, and one that grows past
// the limit while it is read is refused after limit + 1 bytes, so that no
// more than that is ever held. Opening never waits (a pipe without a writer
// is refused, not waited for).
FileReading readRegularFile(const std::string& name, std::size_t limit);

}  // namespace korvel
