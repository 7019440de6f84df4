#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/file_system.h"

namespace korvel::testing {

// Files kept in memory, by name. Names in `unwritable` cannot be created;
// `failClose` makes every close fail, as a full disk would; names in
// `failingWrites` open and close but refuse every write that carries text,
// as a full device does.
class MemoryFileSystem : public FileSystem {
 public:
  std::unique_ptr<TextFile> create(const std::string& name) override;
  bool removeIncompleteFile(const std::string& name) override;

  std::map<std::string, std::string> files;  // closed files' contents
  std::set<std::string> unwritable;
  std::set<std::string> failingWrites;
  bool failClose = false;
  int created = 0;
  int removed = 0;
};

}  // namespace korvel::testing
