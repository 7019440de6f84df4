#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/file_system.h"

namespace korvel::testing {

// Files kept in memory, by name, replaced as the disk replaces them: a
// file's text reaches `files` only when it is committed, whole; until then
// the name keeps what it had.
//
// Failures to order, each reported with `reason`:
// - names in `unwritable` cannot be created and fail the name check;
// - names in `failingWrites` are created but refuse every write that
//   carries text, as a full disk does;
// - `failClose` makes every close fail, `failCommit` every commit (a
//   rename the system refused);
// - with `failRemove` a failed file cannot be removed: its text stays in
//   `leftovers`, as a temporary left on the disk would.
class MemoryFileSystem : public FileSystem {
 public:
  CreatedFile create(const std::string& name) override;
  NameCheck checkOutputName(const std::string& name) override;

  std::map<std::string, std::string> files;      // committed contents
  std::map<std::string, std::string> leftovers;  // failed texts kept
  std::set<std::string> unwritable;
  std::set<std::string> failingWrites;
  bool failClose = false;
  bool failCommit = false;
  bool failRemove = false;
  std::string reason = "Input/output error";
  int created = 0;  // files created
  int checked = 0;  // names checked
  int removed = 0;  // failed files removed
};

}  // namespace korvel::testing
