/*
 * Hands out in-memory files whose text reaches the owner's map by one path: write, then close,
 * then commit. Each file holds a reference to the file system that made it, so that object must
 * outlive its files, and the failure switches are looked up at the moment of each call. The first
 * failure marks a file for good: commit then refuses, and only discard is left to finish it.
 */
#include "support/memory_file_system.h"

namespace korvel::testing {
namespace {

class MemoryFile : public TextFile {
 public:
  MemoryFile(MemoryFileSystem& owner, std::string name)
      : owner_(owner), name_(std::move(name)) {}
  ~MemoryFile() override {
    // A file dropped without a commit still shows up in `removed` or `leftovers`.
    if (!finished_) static_cast<void>(discard());
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  bool write(std::string_view text) override {
    if (closed_) return fail();
    if (!text.empty() && owner_.failingWrites.count(name_) != 0) return fail();
    contents_.append(text);
    return true;
  }
  bool close() override {
    if (closed_) return fail();
    closed_ = true;
    if (owner_.failClose) return fail();
    return !failed_;
  }
  bool commit() override {
    // A refused commit leaves the file unfinished, so a later discard still does its work.
    if (finished_ || !closed_ || failed_ || owner_.failCommit) return fail();
    owner_.files[name_] = contents_;
    finished_ = true;
    return true;
  }
  bool discard() override {
    if (finished_) return true;
    finished_ = true;
    if (owner_.failRemove) {
      owner_.leftovers[name_] = contents_;
      return false;
    }
    ++owner_.removed;
    return true;
  }
  std::string failure() const override { return failure_; }

 private:
  bool fail() {
    // Later failures keep the reason recorded by the first.
    if (!failed_) failure_ = owner_.reason;
    failed_ = true;
    return false;
  }

  MemoryFileSystem& owner_;
  std::string name_;
  std::string contents_;
  std::string failure_;
  bool closed_ = false;
  bool failed_ = false;
  bool finished_ = false;
};

}  // namespace

CreatedFile MemoryFileSystem::create(const std::string& name) {
  if (unwritable.count(name) != 0) return {nullptr, reason};
  ++created;
  return {std::make_unique<MemoryFile>(*this, name), {}};
}

NameCheck MemoryFileSystem::checkOutputName(const std::string& name) {
  ++checked;
  if (name.empty() || unwritable.count(name) != 0) return {false, reason};
  return {};
}

}  // namespace korvel::testing
