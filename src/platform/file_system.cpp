#include "platform/file_system.h"

#include <cstdio>

namespace korvel {
namespace {

class DiskFile : public TextFile {
 public:
  explicit DiskFile(std::FILE* file) : file_(file) {}
  ~DiskFile() override {
    if (file_ != nullptr) std::fclose(file_);
  }
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  bool write(std::string_view text) override {
    if (file_ == nullptr) return false;
    if (text.empty()) return true;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
      failed_ = true;
    }
    return !failed_;
  }

  bool close() override {
    if (file_ == nullptr) return false;
    const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return flushed && closed && !failed_;
  }

 private:
  std::FILE* file_;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<TextFile> DiskFileSystem::create(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return nullptr;
  // Binary mode: the lines carry their own CR LF.
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr) return nullptr;
  return std::make_unique<DiskFile>(file);
}

}  // namespace korvel
