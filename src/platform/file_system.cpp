#include "platform/file_system.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

#include "platform/cp437.h"

namespace korvel {
namespace {

// The system's words for `error`: "No space left on device".
std::string systemReason(int error) {
  std::array<char, 256> buffer{};
  // The GNU form: returns the text, which need not be in the buffer.
  return ::strerror_r(error, buffer.data(), buffer.size());
}

// ---------------------------------------------------------------------------
// The temporaries in flight, for a signal handler to remove. A slot is free
// (0), being filled or emptied by its writer (1), or holds a live path (2).
// Fixed storage and lock-free atomics only: the handler may run at any
// point of any thread.

constexpr std::size_t kTemporarySlots = 16;

struct TemporarySlot {
  std::atomic<int> state{0};
  std::array<char, PATH_MAX> path{};
};
static_assert(std::atomic<int>::is_always_lock_free);

constinit std::array<TemporarySlot, kTemporarySlots> temporaries{};

// The slot now holding `path`, or -1 when none is free or the path is too
// long to keep (the writing thread holds the signals back all the same).
int registerTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (std::size_t i = 0; i < temporaries.size(); ++i) {
    int expected = 0;
    if (temporaries[i].state.compare_exchange_strong(expected, 1)) {
      std::memcpy(temporaries[i].path.data(), path.c_str(), path.size() + 1);
      temporaries[i].state.store(2);
      return static_cast<int>(i);
    }
  }
  return -1;
}

void unregisterTemporary(int slot) {
  if (slot < 0) return;
  temporaries[static_cast<std::size_t>(slot)].state.store(0);
}

// ---------------------------------------------------------------------------
// The signals that end a program, held back in the writing thread while a
// temporary exists, so that none of them ends the program between the
// temporary's creation and its rename or removal.

sigset_t heldSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ}) {
    sigaddset(&set, signalNumber);
  }
  return set;
}

bool xfszPending() {
  sigset_t pending;
  sigemptyset(&pending);
  return sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
}

class HeldSignals {
 public:
  HeldSignals() {
    const sigset_t set = heldSignalSet();
    held_ = pthread_sigmask(SIG_BLOCK, &set, &previous_) == 0;
    xfszBefore_ = held_ && xfszPending();
  }
  ~HeldSignals() { release(); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  // Lets the signals in again; a SIGXFSZ that arrived meanwhile was the
  // write's own (the failed write reports it as "File too large") and is
  // taken back first. Any other signal that arrived takes its course now.
  void release() {
    if (!held_) return;
    if (!xfszBefore_ && xfszPending()) {
      sigset_t only;
      sigemptyset(&only);
      sigaddset(&only, SIGXFSZ);
      const timespec now{0, 0};
      sigtimedwait(&only, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    held_ = false;
  }

 private:
  sigset_t previous_{};
  bool held_ = false;
  bool xfszBefore_ = false;
};

// ---------------------------------------------------------------------------
// What a name is, after following its symbolic links.

enum class TargetKind { kMissing, kRegular, kDevice };

struct Target {
  std::string path;  // the final target of any links
  TargetKind kind = TargetKind::kMissing;
  mode_t permissions = 0;  // a regular file's
};

// The longest chain of links followed, as the system's own limit.
constexpr int kMaxLinkHops = 40;

// The target `path` names, or why it cannot be written.
std::optional<std::string> resolveTarget(const std::string& path,
                                         Target& target) {
  std::string current = path;
  for (int hops = 0;; ++hops) {
    struct stat status {};
    if (lstat(current.c_str(), &status) != 0) {
      // A missing name is a new file; a missing folder shows when the
      // temporary cannot be made in it.
      if (errno == ENOENT) {
        target = {current, TargetKind::kMissing, 0};
        return std::nullopt;
      }
      return systemReason(errno);
    }
    if (S_ISLNK(status.st_mode)) {
      if (hops >= kMaxLinkHops) return systemReason(ELOOP);
      std::string link(PATH_MAX, '\0');
      const ssize_t length =
          readlink(current.c_str(), link.data(), link.size());
      if (length < 0) return systemReason(errno);
      if (static_cast<std::size_t>(length) >= link.size()) {
        return systemReason(ENAMETOOLONG);
      }
      link.resize(static_cast<std::size_t>(length));
      // A relative link counts from the folder that holds it.
      const std::size_t slash = current.rfind('/');
      if (!link.starts_with('/') && slash != std::string::npos) {
        link = current.substr(0, slash + 1) + link;
      }
      current = std::move(link);
      continue;
    }
    if (S_ISREG(status.st_mode)) {
      target = {current, TargetKind::kRegular, status.st_mode & 07777};
      return std::nullopt;
    }
    if (S_ISCHR(status.st_mode)) {
      target = {current, TargetKind::kDevice, 0};
      return std::nullopt;
    }
    if (S_ISDIR(status.st_mode)) return systemReason(EISDIR);
    if (S_ISFIFO(status.st_mode)) return std::string("Is a FIFO (named pipe)");
    if (S_ISSOCK(status.st_mode)) return std::string("Is a socket");
    if (S_ISBLK(status.st_mode)) return std::string("Is a block device");
    return std::string("Is not a regular file");
  }
}

// The name the file system gets, or why there is none.
std::optional<std::string> unusableName(const std::string& name) {
  if (name.empty()) return systemReason(ENOENT);
  if (name.find('\0') != std::string::npos) return systemReason(EINVAL);
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Temporaries: ".NAME.korvel-XXXXXX" beside the target.

// Enough of the name to recognise it, within the 255 bytes of a file name.
constexpr std::size_t kKeptNameBytes = 200;
constexpr int kNameTries = 100;

std::uint64_t randomBits() {
  std::uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) ==
      static_cast<ssize_t>(sizeof bits)) {
    return bits;
  }
  // No entropy to be had: a mix of the process, the time and a counter,
  // which O_EXCL makes safe in any case.
  static std::atomic<std::uint64_t> counter{0};
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::uint64_t z = static_cast<std::uint64_t>(getpid()) * 0x9E3779B97F4A7C15u +
                    static_cast<std::uint64_t>(now.tv_nsec) +
                    (counter.fetch_add(1) << 32);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

std::string temporaryName(const std::string& target) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base =
      (slash == std::string::npos ? target : target.substr(slash + 1))
          .substr(0, kKeptNameBytes);
  std::string name = folder + "." + base + ".korvel-";
  std::uint64_t bits = randomBits();
  for (int i = 0; i < 6; ++i) {
    name.push_back(kLetters[bits % (sizeof kLetters - 1)]);
    bits /= sizeof kLetters - 1;
  }
  return name;
}

// A new temporary beside `target`: its descriptor and name, or why not.
// Made with O_EXCL under the umask's permissions for a new file.
struct Temporary {
  int descriptor = -1;
  std::string path;
  int error = 0;
};

Temporary createTemporary(const std::string& target) {
  if (target.ends_with('/')) return {-1, {}, EISDIR};
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    std::string path = temporaryName(target);
    const int descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) return {descriptor, std::move(path), 0};
    if (errno != EEXIST) return {-1, {}, errno};
  }
  return {-1, {}, EEXIST};
}

// Writes all of `text`; the bytes the descriptor took count into `taken`.
// The error of the write that failed, or 0.
int writeAll(int descriptor, std::string_view text, std::size_t& taken) {
  while (!text.empty()) {
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    taken += static_cast<std::size_t>(written);
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Opens a device for writing without waiting (a terminal's carrier, say)
// and without making it the controlling terminal; then makes writes wait
// as usual. The descriptor, or -1 with errno set.
int openDevice(const std::string& path) {
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return -1;
  // It may have changed since it was looked at: only a device is written.
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISCHR(status.st_mode)) {
    ::close(descriptor);
    errno = ENXIO;
    return -1;
  }
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags >= 0) fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  return descriptor;
}

// ---------------------------------------------------------------------------

class DiskFile : public TextFile {
 public:
  // A device, written directly.
  explicit DiskFile(int descriptor) : descriptor_(descriptor) {}
  // A temporary that becomes `target` on commit.
  DiskFile(int descriptor, std::string temporary, std::string target,
           std::unique_ptr<HeldSignals> held)
      : descriptor_(descriptor),
        temporary_(std::move(temporary)),
        target_(std::move(target)),
        held_(std::move(held)) {
    slot_ = registerTemporary(temporary_);
  }
  ~DiskFile() override {
    if (!finished_) static_cast<void>(discard());
  }
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  bool write(std::string_view text) override {
    if (descriptor_ < 0 || failed_) return fail(EBADF);
    if (const int error = writeAll(descriptor_, text, taken_); error != 0) {
      return fail(error);
    }
    return true;
  }

  bool close() override {
    if (descriptor_ < 0) return fail(EBADF);
    const int descriptor = std::exchange(descriptor_, -1);
    // Linux frees the descriptor even when close reports EINTR.
    if (::close(descriptor) != 0 && errno != EINTR) return fail(errno);
    closed_ = !failed_;
    return closed_;
  }

  bool commit() override {
    if (finished_ || !closed_) return fail(EBADF);
    if (isTemporary() && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
      return fail(errno);
    }
    finish();
    return true;
  }

  bool discard() override {
    if (finished_) return true;
    if (descriptor_ >= 0) ::close(std::exchange(descriptor_, -1));
    bool clean = true;
    if (isTemporary()) {
      clean = ::unlink(temporary_.c_str()) == 0 || errno == ENOENT;
      if (!clean) fail(errno);
    } else {
      // A device keeps what it took.
      clean = taken_ == 0;
    }
    finish();
    return clean;
  }

  std::string failure() const override { return failure_; }

 private:
  bool isTemporary() const { return !temporary_.empty(); }

  // Records the first failure; always false.
  bool fail(int error) {
    if (!failed_) failure_ = systemReason(error);
    failed_ = true;
    return false;
  }

  void finish() {
    finished_ = true;
    unregisterTemporary(std::exchange(slot_, -1));
    if (held_) held_->release();
  }

  int descriptor_;
  std::string temporary_;
  std::string target_;
  std::unique_ptr<HeldSignals> held_;
  int slot_ = -1;
  std::size_t taken_ = 0;
  bool failed_ = false;
  bool closed_ = false;
  bool finished_ = false;
  std::string failure_;
};

// Whether this process may write the regular file `path`: opened for
// writing, neither emptied nor changed, and closed. Why not, or nothing.
std::optional<std::string> regularFileRefusal(const std::string& path) {
  const int descriptor = ::open(
      path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return systemReason(errno);
  ::close(descriptor);
  return std::nullopt;
}

// Whether the folder of `target` takes a new file: a temporary made there
// and removed at once. Why not, or nothing.
std::optional<std::string> folderRefusal(const std::string& target) {
  HeldSignals held;
  Temporary probe = createTemporary(target);
  if (probe.descriptor < 0) return systemReason(probe.error);
  const int slot = registerTemporary(probe.path);
  ::close(probe.descriptor);
  const bool removed = ::unlink(probe.path.c_str()) == 0;
  const int error = errno;
  unregisterTemporary(slot);
  if (!removed) return systemReason(error);
  return std::nullopt;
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

CreatedFile DiskFileSystem::create(const std::string& name) {
  if (auto reason = unusableName(name)) return {nullptr, *reason};
  Target target;
  if (auto reason = resolveTarget(systemName(name), target)) {
    return {nullptr, *reason};
  }
  if (target.kind == TargetKind::kDevice) {
    const int descriptor = openDevice(target.path);
    if (descriptor < 0) return {nullptr, systemReason(errno)};
    return {std::make_unique<DiskFile>(descriptor), {}};
  }
  // A file the user may not write keeps its text, although a rename in
  // its folder could replace it.
  if (target.kind == TargetKind::kRegular) {
    if (auto reason = regularFileRefusal(target.path)) {
      return {nullptr, *reason};
    }
  }
  auto held = std::make_unique<HeldSignals>();
  Temporary temporary = createTemporary(target.path);
  if (temporary.descriptor < 0) {
    return {nullptr, systemReason(temporary.error)};
  }
  auto file = std::make_unique<DiskFile>(temporary.descriptor, temporary.path,
                                         target.path, std::move(held));
  // A replaced file keeps its permissions.
  if (target.kind == TargetKind::kRegular &&
      fchmod(temporary.descriptor, target.permissions) != 0) {
    const std::string reason = systemReason(errno);
    static_cast<void>(file->discard());
    return {nullptr, reason};
  }
  return {std::move(file), {}};
}

NameCheck DiskFileSystem::checkOutputName(const std::string& name) {
  if (auto reason = unusableName(name)) return {false, *reason};
  Target target;
  if (auto reason = resolveTarget(systemName(name), target)) {
    return {false, *reason};
  }
  if (target.kind == TargetKind::kDevice) {
    const int descriptor = openDevice(target.path);
    if (descriptor < 0) return {false, systemReason(errno)};
    ::close(descriptor);
    return {};
  }
  if (target.kind == TargetKind::kRegular) {
    if (auto reason = regularFileRefusal(target.path)) return {false, *reason};
  }
  if (auto reason = folderRefusal(target.path)) return {false, *reason};
  return {};
}

void removeTemporariesInFlight() noexcept {
  for (TemporarySlot& slot : temporaries) {
    if (slot.state.load() == 2) ::unlink(slot.path.data());
  }
}

}  // namespace korvel
