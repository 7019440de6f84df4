// The disk file system: what is written arrives byte for byte, and every
// failure on the way is reported rather than passed off as success.
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace korvel {
namespace {

namespace fs = std::filesystem;

class DiskFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvel-fs-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override { fs::remove_all(folder); }

  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  fs::path folder;
  DiskFileSystem files;
};

TEST_F(DiskFileSystemTest, WritesTheBytesAsGivenWithTheirOwnLineEnds) {
  const fs::path path = folder / "PROTO.CKT";
  auto file = files.create(path.string());
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->write("! KORVEL\r\n"));
  EXPECT_TRUE(file->write(std::string("\xDA\xC4 \r\n", 5)));
  EXPECT_TRUE(file->write(""));
  EXPECT_TRUE(file->close());
  EXPECT_EQ(contents(path), std::string("! KORVEL\r\n\xDA\xC4 \r\n"));
}

TEST_F(DiskFileSystemTest, CreatingEmptiesAnExistingFile) {
  const fs::path path = folder / "OLD.CIR";
  std::ofstream(path) << "an older, longer design that must not survive";
  auto file = files.create(path.string());
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->write("new\r\n"));
  EXPECT_TRUE(file->close());
  EXPECT_EQ(contents(path), "new\r\n");
}

TEST_F(DiskFileSystemTest, NamesThatCannotBeCreatedAreReported) {
  EXPECT_EQ(files.create(""), nullptr);
  EXPECT_EQ(files.create((folder / "no-such-folder" / "A.CKT").string()),
            nullptr);
  EXPECT_EQ(files.create(folder.string()), nullptr);  // a folder, not a file
  EXPECT_EQ(files.create(std::string("A\0B", 3)), nullptr);
}

TEST_F(DiskFileSystemTest, AFullDeviceFailsAtTheLatestOnClose) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  auto file = files.create("/dev/full");
  ASSERT_NE(file, nullptr);
  // The write may be buffered; the loss must show by the close at the latest.
  const bool written = file->write(std::string(100000, 'x'));
  const bool closed = file->close();
  EXPECT_FALSE(written && closed);
  EXPECT_FALSE(file->write("after close"));
  EXPECT_FALSE(file->close());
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
    const std::string path = (folder / c.name).string();
    auto file = utf8.create(path);
    ASSERT_NE(file, nullptr) << c.utf8;
    EXPECT_TRUE(file->close());
    EXPECT_TRUE(fs::exists(folder / c.utf8)) << c.utf8;
  }
  // Without UTF-8 the bytes pass as they are.
  EXPECT_EQ(files.systemName("\x82T.CKT"), "\x82T.CKT");
}

TEST_F(DiskFileSystemTest, OnlyARegularFileIsRemovedAfterAFailedWrite) {
  const fs::path partial = folder / "PART.CKT";
  std::ofstream(partial) << "half a fi";
  EXPECT_TRUE(files.removeIncompleteFile(partial.string()));
  EXPECT_FALSE(fs::exists(partial));
  // Nothing there, a folder, a device: nothing to remove, nothing removed.
  EXPECT_TRUE(files.removeIncompleteFile(partial.string()));
  EXPECT_TRUE(files.removeIncompleteFile(folder.string()));
  EXPECT_TRUE(fs::is_directory(folder));
  if (fs::exists("/dev/full")) {
    EXPECT_TRUE(files.removeIncompleteFile("/dev/full"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  }
  // Through a link the incomplete file is the target: it stays, and the
  // caller hears that it does.
  const fs::path target = folder / "TARGET.CKT";
  std::ofstream(target) << "half";
  fs::create_symlink(target, folder / "LINK.CKT");
  EXPECT_FALSE(files.removeIncompleteFile((folder / "LINK.CKT").string()));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_TRUE(fs::is_symlink(folder / "LINK.CKT"));
}

}  // namespace
}  // namespace korvel
