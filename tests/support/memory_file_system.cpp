#include "support/memory_file_system.h"

namespace korvel::testing {
namespace {

class MemoryFile : public TextFile {
 public:
  MemoryFile(MemoryFileSystem& owner, std::string name)
      : owner_(owner), name_(std::move(name)) {}
  bool write(std::string_view text) override {
    if (closed_) return false;
    if (!text.empty() && owner_.failingWrites.count(name_) != 0) {
      failed_ = true;
      return false;
    }
    contents_.append(text);
    return true;
  }
  bool close() override {
    if (closed_) return false;
    closed_ = true;
    owner_.files[name_] = contents_;
    return !owner_.failClose && !failed_;
  }

 private:
  MemoryFileSystem& owner_;
  std::string name_;
  std::string contents_;
  bool closed_ = false;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<TextFile> MemoryFileSystem::create(const std::string& name) {
  if (unwritable.count(name) != 0) return nullptr;
  ++created;
  files[name] = "";
  return std::make_unique<MemoryFile>(*this, name);
}

bool MemoryFileSystem::removeIncompleteFile(const std::string& name) {
  if (files.erase(name) != 0) ++removed;
  return true;
}

}  // namespace korvel::testing
