/*
 * Resolves names to identities that can be compared, and reads regular files whole. identifyFile
 * first asks the system for device and inode; when that fails it follows the links itself to build
 * an absolute path, and sameFile compares whichever of the two applies. readRegularFile works on
 * one descriptor from open to close and reports a refusal in its result.
 */
#include "platform/file_identity.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace korvel {
namespace {

// The absolute, link-free form of a folder, or empty.
std::string resolvedFolder(const std::string& folder) {
  // With a null second argument realpath allocates the result with malloc, so free has to release
  // it.
  std::unique_ptr<char, decltype(&std::free)> path(
      realpath(folder.c_str(), nullptr), &std::free);
  return path ? std::string(path.get()) : std::string();
}

// "dir/name" -> {"dir", "name"}; "name" -> {".", "name"}; "/name" -> {"/",
// "name"}. A name ending in "/" keeps an empty last part.
std::pair<std::string, std::string> split(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return {".", name};
  // For "/x" the part before the slash is empty, so the root is spelled out.
  return {slash == 0 ? "/" : name.substr(0, slash), name.substr(slash + 1)};
}

std::string joined(const std::string& folder, const std::string& last) {
  // The root already ends in a slash; "//x" would not compare equal to "/x".
  return folder == "/" ? "/" + last : folder + "/" + last;
}

}  // namespace

FileIdentity identifyFile(const std::string& name) {
  FileIdentity identity;
  struct stat status {};
  if (!name.empty() && stat(name.c_str(), &status) == 0) {
    identity.exists = true;
    identity.device = static_cast<unsigned long long>(status.st_dev);
    identity.inode = static_cast<unsigned long long>(status.st_ino);
    return identity;
  }
  // Not there: follow dangling links by hand (as creating the file would),
  // at most as many as the system follows.
  std::string current = name;
  for (int links = 0; links < 40; ++links) {
    auto [folder, last] = split(current);
    const std::string base = resolvedFolder(folder);
    // The folder itself cannot be resolved, so the path stays empty and sameFile matches it with
    // nothing.
    if (base.empty()) return identity;
    const std::string path = joined(base, last);
    struct stat linkStatus {};
    if (lstat(path.c_str(), &linkStatus) != 0 || !S_ISLNK(linkStatus.st_mode)) {
      identity.path = path;
      return identity;
    }
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    // A result that fills the buffer may have been cut short, so the link's own path is used
    // instead of a partial target.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) {
      identity.path = path;
      return identity;
    }
    const std::string link(target, static_cast<std::size_t>(length));
    // A relative target counts from the link's folder: "../b" in /work gives "/work/../b", which
    // the next round resolves to "/b".
    current = link.starts_with('/') ? link : joined(base, link);
  }
  // Reached when 40 rounds all found links, as with two links naming each other; the path stays
  // empty.
  return identity;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  if (a.exists != b.exists) return false;
  // Inode numbers are unique only within one device, so both must agree.
  if (a.exists) return a.device == b.device && a.inode == b.inode;
  // Two empty paths are two unknown places, not the same one.
  return !a.path.empty() && a.path == b.path;
}

FileReading readRegularFile(const std::string& name, std::size_t limit) {
  FileReading reading;
  const int fd =
      open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    reading.refusal = ReadRefusal::kCannotOpen;
    reading.reason = std::strerror(errno);
    return reading;
  }
  struct stat status {};
  // Type and size come from the open descriptor, so they describe the file that will be read even
  // if the name is replaced meanwhile.
  if (fstat(fd, &status) != 0) {
    reading.refusal = ReadRefusal::kReadFailed;
    // errno is put into words before close, which may overwrite it.
    reading.reason = std::strerror(errno);
    close(fd);
    return reading;
  }
  if (!S_ISREG(status.st_mode)) {
    reading.refusal = ReadRefusal::kNotRegular;
    close(fd);
    return reading;
  }
  if (status.st_size < 0 || static_cast<unsigned long long>(status.st_size) >
                                static_cast<unsigned long long>(limit)) {
    reading.refusal = ReadRefusal::kTooLarge;
    close(fd);
    return reading;
  }
  // Blocking reads from here on: a regular file never makes one wait long.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      // A signal interrupted the read before any data came, so it is simply tried again.
      if (errno == EINTR) continue;
      reading.refusal = ReadRefusal::kReadFailed;
      reading.reason = std::strerror(errno);
      close(fd);
      return reading;
    }
    text.append(buffer, static_cast<std::size_t>(count));
    if (text.size() > limit) {
      reading.refusal = ReadRefusal::kTooLarge;
      close(fd);
      return reading;
    }
  }
  close(fd);
  // The text is set only here, so a refusal never carries a partial one; an empty file gives an
  // empty string, not an absent one.
  reading.text = std::move(text);
  return reading;
}

}  // namespace korvel
