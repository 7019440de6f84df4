// An existing file survives every way a write over it can go wrong on a
// real disk: a full file system, a file-size limit, a writer killed at a
// random moment, two writers at once. Afterwards the name holds either the
// old text untouched or the whole new one, and (but after SIGKILL) no
// temporary file is left beside it.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "platform/file_writing.h"
#include "platform/write_helper_text.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::letterText;

const char* const kHelper = KORVEL_WRITE_HELPER;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void put(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& name : names) all += name + " ";
  return all;
}

// What the file holds, in words, for failure messages: which text, or how
// long and how it starts when it is neither.
std::string describe(const std::string& text, const std::string& old,
                     const std::string& fresh) {
  if (text == old) return "the old text";
  if (text == fresh) return "the new text";
  return std::to_string(text.size()) + " bytes starting '" + text.substr(0, 8) +
         "'";
}

// Runs `body` in a child process and returns its report (empty when all
// held), with how the child ended when it did not end by itself.
std::string inChild(const std::function<std::string()>& body) {
  int link[2];
  if (pipe(link) != 0) return "no pipe";
  const pid_t child = fork();
  if (child < 0) return "no child";
  if (child == 0) {
    close(link[0]);
    std::string report;
    try {
      report = body();
    } catch (...) {
      report = "an exception";
    }
    for (std::size_t sent = 0; sent < report.size();) {
      const ssize_t n =
          write(link[1], report.data() + sent, report.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(link[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = read(link[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<std::size_t>(n));
  }
  close(link[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) {
    report +=
        "[child ended by signal " + std::to_string(WTERMSIG(status)) + "]";
  }
  return report;
}

class FileSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvel-safe-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override { fs::remove_all(folder); }

  fs::path folder;
};

TEST_F(FileSafetyTest, AFullFileSystemLeavesTheOldFileAndNoTemporary) {
  // A tmpfs of 64 KiB, mounted in a mount namespace of the child's own, so
  // that it goes with the child whatever happens.
  const std::string old = letterText('a', 10000);
  const std::string fresh = letterText('b', 1000000);
  const std::string report = inChild([&]() -> std::string {
    if (unshare(CLONE_NEWNS) != 0) {
      return std::string("SKIP: no mount namespace: ") + std::strerror(errno);
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
      return std::string("SKIP: cannot mount a tmpfs: ") + std::strerror(errno);
    }
    put(folder / "OLD.CKT", old);
    std::string failures;
    DiskFileSystem disk;
    struct Case {
      const char* label;
      std::string name;
    } cases[] = {
        {"over an existing file", (folder / "OLD.CKT").string()},
        {"as a new file", (folder / "NEW.CKT").string()},
    };
    for (const Case& c : cases) {
      const FileWriteStatus status = writeTextFile(disk, c.name, fresh);
      if (status.result != FileWriteResult::kFailed ||
          status.reason != "No space left on device") {
        failures += std::string(c.label) + ": reason '" + status.reason + "'; ";
      }
    }
    if (contents(folder / "OLD.CKT") != old) {
      failures += "the old file became " +
                  describe(contents(folder / "OLD.CKT"), old, fresh) + "; ";
    }
    if (joined(namesIn(folder)) != "OLD.CKT ") {
      failures += "left in the folder: " + joined(namesIn(folder)) + "; ";
    }
    umount(folder.c_str());
    return failures;
  });
  if (report.starts_with("SKIP: ")) GTEST_SKIP() << report.substr(6);
  EXPECT_EQ(report, "");
}

TEST_F(FileSafetyTest, AFileSizeLimitLeavesTheOldFileAndNoTemporary) {
  // The limit raises SIGXFSZ in the writer: ignored, or with its default
  // action, which would end the program had the write not held it back.
  const std::string old = letterText('a', 10000);
  const std::string fresh = letterText('b', 1000000);
  struct Case {
    const char* label;
    void (*disposition)(int);
    const char* name;
  } cases[] = {
      {"SIGXFSZ ignored, over a file", SIG_IGN, "OLD.CKT"},
      {"SIGXFSZ ignored, a new file", SIG_IGN, "NEW.CKT"},
      {"SIGXFSZ default, over a file", SIG_DFL, "OLD.CKT"},
      {"SIGXFSZ default, a new file", SIG_DFL, "NEW.CKT"},
  };
  for (const Case& c : cases) {
    put(folder / "OLD.CKT", old);
    const std::string report = inChild([&]() -> std::string {
      signal(SIGXFSZ, c.disposition);
      const rlimit limit{65536, RLIM_INFINITY};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "no limit set";
      DiskFileSystem disk;
      const FileWriteStatus status =
          writeTextFile(disk, (folder / c.name).string(), fresh);
      if (status.result != FileWriteResult::kFailed) return "not failed";
      // A text within the limit still goes through.
      const FileWriteStatus small =
          writeTextFile(disk, (folder / "SMALL.CKT").string(), "small\r\n");
      if (!small.written()) return "a small file failed: " + small.reason;
      return status.reason;
    });
    EXPECT_EQ(report, "File too large") << c.label;
    EXPECT_EQ(describe(contents(folder / "OLD.CKT"), old, fresh),
              "the old text")
        << c.label;
    EXPECT_EQ(joined(namesIn(folder)), "OLD.CKT SMALL.CKT ") << c.label;
    fs::remove(folder / "SMALL.CKT");
  }
}

// Starts the helper writing `bytes` of `letter` as `name`; returns its pid
// once it is about to write, or -1.
pid_t startWriter(const fs::path& name, std::size_t bytes, char letter) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    dup2(ready[1], STDOUT_FILENO);
    close(ready[0]);
    close(ready[1]);
    const std::string size = std::to_string(bytes);
    const std::string letterArgument(1, letter);
    execl(kHelper, kHelper, name.c_str(), size.c_str(), letterArgument.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  char word[6] = {};
  std::size_t got = 0;
  while (got < sizeof word) {
    const ssize_t n = read(ready[0], word + got, sizeof word - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(ready[0]);
  if (got != sizeof word) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
  }
  return child;
}

TEST_F(FileSafetyTest, AWriterKilledAtAnyMomentLeavesOneWholeText) {
  // Rounds of a writer replacing an 8 MB file, ended at a random moment
  // from the start of its write to well past its end. The delays only
  // spread the moments; nothing is asserted about them.
  const std::string old = letterText('a', 8000000);
  const std::string fresh = letterText('b', 8100000);
  const fs::path name = folder / "BIG.CIR";
  const std::string temporaryPrefix = ".BIG.CIR.korvel-";
  std::mt19937 random(20241221);
  std::uniform_int_distribution<int> delayMicroseconds(0, 12000);
  struct Tally {
    int old = 0, fresh = 0, leftovers = 0;
  };
  for (int signalNumber : {SIGTERM, SIGKILL}) {
    Tally tally;
    for (int round = 0; round < 50; ++round) {
      const std::string label = std::string(strsignal(signalNumber)) +
                                ", round " + std::to_string(round);
      put(name, old);
      const pid_t writer = startWriter(name, fresh.size(), 'b');
      ASSERT_GT(writer, 0) << label;
      const int delay = delayMicroseconds(random);
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      kill(writer, signalNumber);
      int status = 0;
      ASSERT_EQ(waitpid(writer, &status, 0), writer) << label;
      // Ended by the signal, or done before it came.
      EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) ||
                  (WIFEXITED(status) && WEXITSTATUS(status) == 0))
          << label;

      const std::string now = contents(name);
      const std::string what = describe(now, old, fresh);
      ASSERT_TRUE(now == old || now == fresh)
          << label << " after " << delay << " us: " << what;
      (now == old ? tally.old : tally.fresh)++;
      for (const std::string& left : namesIn(folder)) {
        if (left == "BIG.CIR") continue;
        // SIGKILL cannot be handled: its temporary may stay, and must be
        // recognisable as one. SIGTERM must leave none.
        EXPECT_EQ(signalNumber, SIGKILL) << label << ": left " << left;
        EXPECT_TRUE(left.starts_with(temporaryPrefix) &&
                    left.size() == temporaryPrefix.size() + 6)
            << label << ": left " << left;
        ++tally.leftovers;
        fs::remove(folder / left);
      }
    }
    std::cout << strsignal(signalNumber) << ": " << tally.old
              << " rounds kept the old text, " << tally.fresh
              << " got the new one, " << tally.leftovers
              << " temporaries left\n";
  }
}

TEST_F(FileSafetyTest, TwoWritersAtOnceLeaveOneWholeText) {
  const fs::path name = folder / "SHARED.CKT";
  const std::vector<std::string> texts = {
      letterText('p', 1000000), letterText('q', 1000003),
      letterText('r', 999997), letterText('s', 1000001)};
  put(name, "the text before");
  for (int round = 0; round < 30; ++round) {
    std::vector<FileWriteStatus> results(texts.size());
    {
      std::vector<std::jthread> writers;
      for (std::size_t i = 0; i < texts.size(); ++i) {
        writers.emplace_back([&, i] {
          DiskFileSystem disk;
          results[i] = writeTextFile(disk, name.string(), texts[i]);
        });
      }
    }
    for (const FileWriteStatus& result : results) {
      EXPECT_TRUE(result.written())
          << "round " << round << ": " << result.reason;
    }
    const std::string now = contents(name);
    bool whole = false;
    for (const std::string& text : texts) whole = whole || now == text;
    ASSERT_TRUE(whole) << "round " << round << ": " << now.size()
                       << " bytes starting '" << now.substr(0, 8) << "'";
    ASSERT_EQ(joined(namesIn(folder)), "SHARED.CKT ") << "round " << round;
  }
}

TEST_F(FileSafetyTest, TheRegistryRemovesATemporaryInFlight) {
  // What a handler of a signal that ends the program calls: the
  // temporaries of writes still under way go.
  DiskFileSystem disk;
  put(folder / "OLD.CKT", "old");
  CreatedFile created = disk.create((folder / "OLD.CKT").string());
  ASSERT_NE(created.file, nullptr);
  EXPECT_TRUE(created.file->write("half"));
  ASSERT_EQ(namesIn(folder).size(), 2u);
  removeTemporariesInFlight();
  EXPECT_EQ(joined(namesIn(folder)), "OLD.CKT ");
  // The write can no longer be committed; the old file stays.
  EXPECT_TRUE(created.file->close());
  EXPECT_FALSE(created.file->commit());
  EXPECT_EQ(created.file->failure(), "No such file or directory");
  EXPECT_TRUE(created.file->discard());
  EXPECT_EQ(contents(folder / "OLD.CKT"), "old");
  // After the write is over, nothing is registered any more.
  put(folder / "LATER.CKT", "later");
  removeTemporariesInFlight();
  EXPECT_EQ(joined(namesIn(folder)), "LATER.CKT OLD.CKT ");
}

}  // namespace
}  // namespace korvel
