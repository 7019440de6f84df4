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

}  // namespace
}  // namespace korvel
