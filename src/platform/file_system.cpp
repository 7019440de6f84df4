#include "platform/file_system.h"

#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"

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

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

bool localeUsesUtf8() {
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

std::string DiskFileSystem::systemName(const std::string& name) const {
  if (!utf8Names_) return name;
  std::string result;
  result.reserve(name.size());
  for (char byte : name) {
    const auto code = static_cast<std::uint8_t>(byte);
    // ASCII stands for itself; control bytes are not turned into the
    // screen's glyphs, since they were never shown as such in a name.
    if (code < 0x80) {
      result.push_back(byte);
    } else {
      appendUtf8(result, unicodeFromCp437(code));
    }
  }
  return result;
}

std::unique_ptr<TextFile> DiskFileSystem::create(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return nullptr;
  // Binary mode: the lines carry their own CR LF.
  std::FILE* file = std::fopen(systemName(name).c_str(), "wb");
  if (file == nullptr) return nullptr;
  return std::make_unique<DiskFile>(file);
}

bool DiskFileSystem::removeIncompleteFile(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return true;
  const std::string path = systemName(name);
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return true;
  if (S_ISLNK(status.st_mode)) {
    // The link's target took the incomplete text; it is not ours to
    // remove through the link, so it stays and is reported.
    struct stat target {};
    return stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode);
  }
  if (!S_ISREG(status.st_mode)) return true;
  return unlink(path.c_str()) == 0;
}

}  // namespace korvel
