// The disk file system: what is written arrives byte for byte, an existing
// file is replaced only by a whole new one, and every failure on the way is
// reported, in the system's words, rather than passed off as success.
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_writing.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

// Reads in binary, so carriage returns and bytes above 127 come back untouched. A file that cannot
// be opened gives an empty string, the same as an empty file; comparing with a non-empty text
// therefore also proves that the file is there.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The stream is a temporary: it empties an existing file on opening and is closed at the end of
// the statement, so the text can be read back as soon as this returns.
void put(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The names in `folder`, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no particular order. Sorting by byte value also puts names that begin
  // with a dot ahead of letters, which lets a test find a hidden temporary at index 0.
  std::sort(names.begin(), names.end());
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& name : names) all += name + " ";
  return all;
}

// Runs `body` in a child process, which may give up privileges or change
// limits without touching the test program, and returns what it reported:
// empty when everything held, else its failures; how it ended when it did
// not end by itself.
std::string inChild(const std::function<std::string()>& body) {
  int link[2];
  if (pipe(link) != 0) return "no pipe";
  const pid_t child = fork();
  if (child < 0) return "no child";
  if (child == 0) {
    // The child only writes and the parent only reads; each closes the end it does not use.
    close(link[0]);
    std::string report;
    try {
      // An exception must not leave this block: it would unwind into the child's copy of the test
      // runner and carry on running tests there.
      report = body();
    } catch (...) {
      report = "an exception";
    }
    std::size_t sent = 0;
    // A single write may take only part of the report, so it is repeated from where the last one
    // stopped.
    while (sent < report.size()) {
      const ssize_t n =
          write(link[1], report.data() + sent, report.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    // Leaves without running destructors or exit handlers and without flushing stdio. Otherwise
    // the child could print buffered test output a second time.
    _exit(0);
  }
  // The read loop below ends only when no write end is open any more. With the parent's own copy
  // left open it would wait forever.
  close(link[1]);
  std::string report;
  char buffer[4096];
  // The pipe is drained before the child is waited for. In the other order a report larger than
  // the pipe's buffer would block the child in its write and the parent in waitpid.
  for (ssize_t n; (n = read(link[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<std::size_t>(n));
  }
  close(link[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed before it could report leaves an empty pipe, which alone would read as success;
  // the added text keeps the result from being empty.
  if (WIFSIGNALED(status)) {
    report +=
        " [child ended by signal " + std::to_string(WTERMSIG(status)) + "]";
  }
  return report;
}

// In a child: gives up root, so that permissions bind.
bool becomeNobody() {
  // An ordinary user has nothing to give up and gets true at once. For root the group goes first,
  // because after setuid the process no longer has the right to change it. There is no way back,
  // so this belongs inside inChild.
  return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0);
}

class DiskFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvel-fs-XXXXXX");
    // mkdtemp overwrites the six X's in place, so it needs the string's own writable buffer, and
    // `pattern` afterwards holds the real name. Each test thus works in a fresh folder of its own.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    // Entries can be removed only from a folder that may be written and searched, so those rights
    // are restored first.
    fs::permissions(folder, fs::perms::all);
    fs::remove_all(folder);
  }

  fs::path folder;
  // Built without the UTF-8 argument; NamesReachTheDiskAsTheUserSawThem expects this one to leave
  // name bytes as they are and uses a second object for the conversion.
  DiskFileSystem files;
};

TEST_F(DiskFileSystemTest, WritesTheBytesAsGivenWithTheirOwnLineEnds) {
  const fs::path path = folder / "PROTO.CKT";
  CreatedFile created = files.create(path.string());
  ASSERT_NE(created.file, nullptr) << created.reason;
  TextFile& file = *created.file;
  EXPECT_TRUE(file.write("! KORVEL\r\n"));
  // The length is given explicitly: two bytes above 127, a blank, CR and LF make 5. They must
  // arrive without any character or line-end conversion.
  EXPECT_TRUE(file.write(std::string("\xDA\xC4 \r\n", 5)));
  // An empty write counts as a success and adds nothing.
  EXPECT_TRUE(file.write(""));
  EXPECT_TRUE(file.close());
  EXPECT_TRUE(file.commit());
  EXPECT_EQ(contents(path), std::string("! KORVEL\r\n\xDA\xC4 \r\n"));
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"PROTO.CKT"});
}

TEST_F(DiskFileSystemTest, AnExistingFileIsReplacedOnlyWhenTheNewOneIsWhole) {
  const fs::path path = folder / "OLD.CIR";
  // The old text is longer than the new one on purpose: writing over it in place without cutting
  // it would leave its tail behind, and the last comparison would show that.
  put(path, "an older, longer design that must not survive");
  CreatedFile created = files.create(path.string());
  ASSERT_NE(created.file, nullptr) << created.reason;
  TextFile& file = *created.file;
  // Until the commit the old file stands as it was, and the new text grows
  // in a hidden temporary beside it that carries the name.
  EXPECT_TRUE(file.write("new\r\n"));
  EXPECT_TRUE(file.close());
  EXPECT_EQ(contents(path), "an older, longer design that must not survive");
  const std::vector<std::string> during = namesIn(folder);
  // Fatal, because the lines below index into the list. The dot sorts before the "O" of OLD.CIR,
  // so the temporary is during[0].
  ASSERT_EQ(during.size(), 2u) << joined(during);
  EXPECT_TRUE(during[0].starts_with(".OLD.CIR.korvel-")) << during[0];
  // Only the length of the varying part is fixed: 16 characters of ".OLD.CIR.korvel-" and 6 more
  // make 22.
  EXPECT_EQ(during[0].size(), std::string(".OLD.CIR.korvel-XXXXXX").size());
  EXPECT_EQ(contents(folder / during[0]), "new\r\n");
  EXPECT_TRUE(file.commit());
  EXPECT_EQ(contents(path), "new\r\n");
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"OLD.CIR"});
}

TEST_F(DiskFileSystemTest, ADiscardedFileLeavesTheOldOneAndNoTemporary) {
  const fs::path path = folder / "KEEP.CKT";
  put(path, "the design before");
  // Each row stops at a later step. Discarding has to work from all three, including after the
  // close, when the text is complete but not yet committed.
  struct Case {
    const char* label;
    bool write;
    bool close;
  } cases[] = {
      {"discarded before any write", false, false},
      {"discarded after a write", true, false},
      {"discarded after the close", true, true},
  };
  for (const Case& c : cases) {
    CreatedFile created = files.create(path.string());
    ASSERT_NE(created.file, nullptr) << c.label;
    if (c.write) {
      EXPECT_TRUE(created.file->write("half a fi")) << c.label;
    }
    if (c.close) {
      EXPECT_TRUE(created.file->close()) << c.label;
    }
    EXPECT_TRUE(created.file->discard()) << c.label;
    EXPECT_EQ(contents(path), "the design before") << c.label;
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"KEEP.CKT"}) << c.label;
  }
  // A file dropped without a commit is discarded too.
  {
    // Nothing is called after the write: leaving this scope destroys `created`, and that alone has
    // to remove the temporary.
    CreatedFile created = files.create(path.string());
    ASSERT_NE(created.file, nullptr);
    EXPECT_TRUE(created.file->write("abandoned"));
  }
  EXPECT_EQ(contents(path), "the design before");
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"KEEP.CKT"});
}

TEST_F(DiskFileSystemTest, NamesThatCannotBeWrittenAreRefusedWithTheReason) {
  fs::create_directory(folder / "sub");
  put(folder / "plain", "a file, not a folder");
  ASSERT_EQ(mkfifo((folder / "PIPE.CKT").c_str(), 0644), 0);
  // A socket bound to a name in the folder.
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (folder / "SOCK.CKT").string();
  // sun_path is a fixed array, and the copy below takes the closing NUL as well, so the path must
  // be strictly shorter than the array. A very long temporary folder name stops the test here.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  // Binding is what creates the SOCK.CKT entry in the folder.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address),
            0);

  // Every name goes through the check, the creation and the whole write, and all three must give
  // the same reason, so that a user hears the same thing whichever step refuses.
  struct Case {
    const char* label;
    std::string name;
    const char* reason;
  } cases[] = {
      {"empty", "", "No such file or directory"},
      {"a missing folder", (folder / "none" / "A.CKT").string(),
       "No such file or directory"},
      {"a folder", (folder / "sub").string(), "Is a directory"},
      {"a folder named with its slash", (folder / "sub").string() + "/",
       "Is a directory"},
      {"a file taken for a folder", (folder / "plain" / "A.CKT").string(),
       "Not a directory"},
      {"a NUL inside", std::string("A\0B", 3), "Invalid argument"},
      // Opening a FIFO for writing would wait for a reader: the test
      // hangs here if it is ever opened.
      {"a FIFO", (folder / "PIPE.CKT").string(), "Is a FIFO (named pipe)"},
      {"a socket", socketPath, "Is a socket"},
  };
  for (const Case& c : cases) {
    const NameCheck check = files.checkOutputName(c.name);
    EXPECT_FALSE(check.usable) << c.label;
    EXPECT_EQ(check.reason, c.reason) << c.label;
    const CreatedFile created = files.create(c.name);
    EXPECT_EQ(created.file, nullptr) << c.label;
    EXPECT_EQ(created.reason, c.reason) << c.label;
    const FileWriteStatus status = writeTextFile(files, c.name, "text\r\n");
    EXPECT_EQ(status.result, FileWriteResult::kFailed) << c.label;
    EXPECT_EQ(status.reason, c.reason) << c.label;
  }
  // Closing the descriptor does not remove the name, so SOCK.CKT is still expected in the listing.
  close(sock);
  // Nothing was made or changed on the way.
  EXPECT_EQ(joined(namesIn(folder)), "PIPE.CKT SOCK.CKT plain sub ");
  EXPECT_TRUE(fs::is_fifo(folder / "PIPE.CKT"));
  EXPECT_EQ(contents(folder / "plain"), "a file, not a folder");
  EXPECT_TRUE(fs::is_empty(folder / "sub"));
}

TEST_F(DiskFileSystemTest, DevicesAreWrittenDirectly) {
  if (!fs::exists("/dev/null") || !fs::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/null or /dev/full here";
  }
  EXPECT_TRUE(files.checkOutputName("/dev/null").usable);
  EXPECT_TRUE(files.checkOutputName("/dev/full").usable);
  // A device has to be opened and written itself. The temporary-and-rename path would put a
  // regular file in its place, which the is_character_file checks further down would catch.
  const FileWriteStatus null = writeTextFile(files, "/dev/null", "text\r\n");
  EXPECT_EQ(null.result, FileWriteResult::kWritten) << null.reason;
  // A full device takes nothing: nothing incomplete is left anywhere.
  const FileWriteStatus full =
      writeTextFile(files, "/dev/full", std::string(100000, 'x'));
  EXPECT_EQ(full.result, FileWriteResult::kFailed);
  EXPECT_EQ(full.reason, "No space left on device");
  // Both are still the devices they were: nothing was renamed over them.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  // Steps after a failure fail too.
  CreatedFile created = files.create("/dev/full");
  ASSERT_NE(created.file, nullptr);
  EXPECT_FALSE(created.file->write("x"));
  // The first write has already failed. The reason must still be available from failure() after
  // this second one.
  EXPECT_FALSE(created.file->write("after a failure"));
  EXPECT_EQ(created.file->failure(), "No space left on device");
  EXPECT_TRUE(created.file->discard());
}

// The rows run in order and build on each other: TWICE.CKT points to REL.CKT, which the row before
// it created. Relative links count from the folder that holds the link, so "../designs/REAL.CKT"
// in `links` leads to `designs`.
TEST_F(DiskFileSystemTest, ALinksTargetIsReplacedAndTheLinkStays) {
  fs::create_directory(folder / "designs");
  fs::create_directory(folder / "links");
  const fs::path target = folder / "designs" / "REAL.CKT";
  put(target, "the old design");
  struct Case {
    const char* label;
    fs::path link;
    fs::path pointsTo;  // as written in the link
    fs::path target;    // where the text must land
  } cases[] = {
      {"an absolute link", folder / "links" / "ABS.CKT", target, target},
      {"a relative link", folder / "links" / "REL.CKT",
       fs::path("..") / "designs" / "REAL.CKT", target},
      {"a link to a link", folder / "links" / "TWICE.CKT", "REL.CKT", target},
      {"a link to a missing file", folder / "links" / "NEW.CKT",
       fs::path("..") / "designs" / "NEW.CKT", folder / "designs" / "NEW.CKT"},
  };
  for (const Case& c : cases) {
    fs::create_symlink(c.pointsTo, c.link);
    // The text differs from row to row, so what an earlier row left in the shared target cannot
    // pass for this row's result.
    const std::string text = std::string("through ") + c.label + "\r\n";
    ASSERT_TRUE(files.checkOutputName(c.link.string()).usable) << c.label;
    const FileWriteStatus status = writeTextFile(files, c.link.string(), text);
    ASSERT_TRUE(status.written()) << c.label << ": " << status.reason;
    EXPECT_TRUE(fs::is_symlink(c.link)) << c.label;
    EXPECT_EQ(fs::read_symlink(c.link), c.pointsTo) << c.label;
    // symlink_status does not follow links, so this shows that the target itself is a regular
    // file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.target))) << c.label;
    EXPECT_EQ(contents(c.target), text) << c.label;
  }
  // No temporary stayed in either folder.
  EXPECT_EQ(joined(namesIn(folder / "designs")), "NEW.CKT REAL.CKT ");
  EXPECT_EQ(joined(namesIn(folder / "links")),
            "ABS.CKT NEW.CKT REL.CKT TWICE.CKT ");
  // A loop of links has no target.
  fs::create_symlink("LOOP2", folder / "LOOP1");
  // LOOP1 and LOOP2 point at each other, so following either never reaches a file, and the
  // system's own message must come through.
  fs::create_symlink("LOOP1", folder / "LOOP2");
  EXPECT_EQ(writeTextFile(files, (folder / "LOOP1").string(), "x").reason,
            "Too many levels of symbolic links");
}

TEST_F(DiskFileSystemTest, TheNewFileHasTheOldPermissionsOrTheUmasks) {
  const fs::path old = folder / "OLD.CKT";
  put(old, "old");
  fs::permissions(old, fs::perms::owner_read | fs::perms::owner_write |
                           fs::perms::group_read);  // 0640
  // The umask belongs to the whole process. It is put back before the first assertion, since a
  // failing ASSERT returns at once and would leave later tests with the changed mask.
  const mode_t saved = umask(027);
  const FileWriteStatus replaced = writeTextFile(files, old.string(), "new");
  const FileWriteStatus fresh =
      writeTextFile(files, (folder / "NEW.CKT").string(), "new");
  umask(022);
  const FileWriteStatus fresh022 =
      writeTextFile(files, (folder / "NEW022.CKT").string(), "new");
  umask(saved);
  ASSERT_TRUE(replaced.written() && fresh.written() && fresh022.written());
  struct stat status {};
  ASSERT_EQ(stat(old.c_str(), &status), 0);
  // The mask drops the file type bits from st_mode and keeps the permission bits with set-user-ID,
  // set-group-ID and sticky.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  ASSERT_EQ(stat((folder / "NEW.CKT").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);  // 0666 under umask 027
  ASSERT_EQ(stat((folder / "NEW022.CKT").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);  // 0666 under umask 022
}

TEST_F(DiskFileSystemTest, TheFileTestChangesNothing) {
  const fs::path old = folder / "OLD.CKT";
  put(old, "an earlier design, which the test must not empty");
  struct stat before {};
  ASSERT_EQ(stat(old.c_str(), &before), 0);
  EXPECT_TRUE(files.checkOutputName(old.string()).usable);
  EXPECT_TRUE(files.checkOutputName((folder / "NEW.CKT").string()).usable);
  EXPECT_EQ(contents(old), "an earlier design, which the test must not empty");
  struct stat after {};
  ASSERT_EQ(stat(old.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  // Equal size and content alone would not reveal a file that was rewritten with the same bytes;
  // the modification time, compared down to the nanosecond, does.
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  // Neither the new name nor the folder probe's temporary is there.
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"OLD.CKT"});
}

// mkdtemp opens the folder to its owner only. It is opened to everyone here, or the child would be
// refused for the folder itself and the cases would not show their own reasons.
TEST_F(DiskFileSystemTest, WhatThisUserMayNotWriteIsRefused) {
  // Permissions bind only ordinary users: the checks run in a child that
  // has given up root.
  fs::permissions(folder, fs::perms::all);
  const fs::path locked = folder / "LOCKED.CKT";
  put(locked, "keep me");
  // The surrounding folder is writable, so renaming a new file over this one would succeed. The
  // refusal has to come from the file's own permissions.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read |
                              fs::perms::others_read);
  const fs::path shut = folder / "shut";
  fs::create_directory(shut);
  put(shut / "OPEN.CKT", "writable, in a folder that takes no new file");
  fs::permissions(shut / "OPEN.CKT", fs::perms::all);
  // Closed only after OPEN.CKT is inside. That file may be written, but no temporary can be
  // created beside it, so replacing it must be refused too.
  fs::permissions(shut, fs::perms::owner_read | fs::perms::owner_exec |
                            fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  // Failures are gathered as text, because a gtest expectation that fails in the child is recorded
  // only in the child's memory and would be lost when it exits.
  const std::string report = inChild([&]() -> std::string {
    if (!becomeNobody()) return "could not give up root";
    struct Case {
      const char* label;
      fs::path name;
    } cases[] = {
        {"a read-only file", locked},
        {"a new file in a read-only folder", shut / "NEW.CKT"},
        {"a writable file in a read-only folder", shut / "OPEN.CKT"},
    };
    std::string failures;
    DiskFileSystem disk;
    for (const Case& c : cases) {
      const NameCheck check = disk.checkOutputName(c.name.string());
      if (check.usable || check.reason != "Permission denied") {
        failures +=
            std::string(c.label) + ": check gave '" + check.reason + "'; ";
      }
      const FileWriteStatus status =
          writeTextFile(disk, c.name.string(), "new text");
      if (status.written() || status.reason != "Permission denied") {
        failures +=
            std::string(c.label) + ": write gave '" + status.reason + "'; ";
      }
    }
    return failures;
  });
  EXPECT_EQ(report, "");
  // Checked from the parent, after the child has ended: a refusal must also leave both files and
  // the closed folder as they were.
  EXPECT_EQ(contents(locked), "keep me");
  EXPECT_EQ(contents(shut / "OPEN.CKT"),
            "writable, in a folder that takes no new file");
  EXPECT_EQ(joined(namesIn(shut)), "OPEN.CKT ");
}

TEST_F(DiskFileSystemTest, NamesReachTheDiskAsTheUserSawThem) {
  struct Case {
    std::string name;  // code page 437, as typed into the field
    std::string utf8;  // the name on disk in a UTF-8 locale
  } cases[] = {
      {"PROTO.CKT", "PROTO.CKT"},
      {"\x82T\x84.CKT", "\xC3\xA9T\xC3\xA4.CKT"},  // é, ä
      {"\xE1\x9B.CIR", "\xC3\x9F\xC2\xA2.CIR"},    // ß, ¢
      {"\xE3\xFF", "\xCF\x80\xC2\xA0"},            // π, no-break space
  };
  DiskFileSystem utf8(true);
  for (const Case& c : cases) {
    EXPECT_EQ(utf8.systemName(c.name), c.utf8);
    // The path carries the raw code page bytes, while the file is then looked for under its UTF-8
    // name: byte 0x82, é, must appear on disk as C3 A9.
    const std::string path = (folder / c.name).string();
    EXPECT_TRUE(utf8.checkOutputName(path).usable) << c.utf8;
    const FileWriteStatus status = writeTextFile(utf8, path, "x");
    ASSERT_TRUE(status.written()) << c.utf8 << ": " << status.reason;
    EXPECT_TRUE(fs::exists(folder / c.utf8)) << c.utf8;
  }
  // Without UTF-8 the bytes pass as they are.
  EXPECT_EQ(files.systemName("\x82T.CKT"), "\x82T.CKT");
}

TEST_F(DiskFileSystemTest, ALongNameGetsATemporaryWithinTheNameLimit) {
  // 255 bytes is the usual limit for one name. A temporary formed as for OLD.CIR, with a dot in
  // front and 14 characters behind, would need 270, so the carried name has to be shortened while
  // the final name stays whole.
  const std::string longest(255, 'N');
  const fs::path path = folder / longest;
  const FileWriteStatus status = writeTextFile(files, path.string(), "x");
  ASSERT_TRUE(status.written()) << status.reason;
  EXPECT_EQ(contents(path), "x");
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{longest});
}

}  // namespace
}  // namespace korvel
