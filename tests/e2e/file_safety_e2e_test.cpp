// korvel in a real terminal never hangs on a file name and always ends on
// a signal with the terminal given back: a FIFO typed as the name gets the
// red box at once; Ctrl-C, SIGTERM and SIGHUP end the program at every step
// up to the file name and its red box, and also while a write hangs on a
// terminal device whose output is stopped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_driver.h"

namespace korvel::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kKorvel = KORVEL_BINARY;
constexpr char kBadName[] = "ERROR: Incorrect path or filespec ";

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The temporaries of writes left in the pane's folder.
std::vector<std::string> temporariesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".korvel-") != std::string::npos) names.push_back(name);
  }
  return names;
}

// The places of a run, in order, each reached from the one before.
enum class Step {
  kWelcome,
  kParameters,
  kResponseMenu,
  kOutputMenu,
  kFileName,
  kRedBox,
  kMainMenu,
};

const char* name(Step step) {
  switch (step) {
    case Step::kWelcome:
      return "welcome screen";
    case Step::kParameters:
      return "parameter entry";
    case Step::kResponseMenu:
      return "response menu";
    case Step::kOutputMenu:
      return "output menu";
    case Step::kFileName:
      return "file-name field";
    case Step::kRedBox:
      return "red box after a FIFO";
    case Step::kMainMenu:
      return "main menu";
  }
  return "?";
}

constexpr Step kEveryStep[] = {
    Step::kWelcome,  Step::kParameters, Step::kResponseMenu, Step::kOutputMenu,
    Step::kFileName, Step::kRedBox,     Step::kMainMenu,
};

bool waitForContains(const TmuxPane& pane, const std::string& text) {
  return pane.waitFor([&](const ShownScreen& s) { return s.contains(text); });
}

// Replaces the TOUCHSTONE field's "PROTO.CKT   " by `text`: Delete
// removes the name, Insert switches to insert mode, then the text.
void typeName(const TmuxPane& pane, const std::string& text) {
  std::vector<std::string> keys(12, "DC");
  keys.push_back("IC");
  pane.sendKeys(keys);
  pane.sendText(text);
}

// Drives the program from its start to `step` and waits for it there.
// `fileName` is what the file-name step is given before the red box.
::testing::AssertionResult reach(const TmuxPane& pane, Step step,
                                 const std::string& fileName) {
  auto failed = [&](const char* what) {
    return ::testing::AssertionFailure() << "waiting for " << what << ":\n"
                                         << pane.capture().dump();
  };
  if (!waitForContains(pane, "Welcome to KORVEL")) return failed("welcome");
  if (step == Step::kWelcome) return ::testing::AssertionSuccess();
  pane.sendKey("Space");
  if (!pane.waitForText(6, 25, "INPUT FILTER PARAMETERS")) {
    return failed("the parameters");
  }
  if (step == Step::kParameters) return ::testing::AssertionSuccess();
  for (const char* key : {"Enter", "Enter", "Enter"}) pane.sendKey(key);
  if (!waitForContains(pane, "Butterworth Response")) {
    return failed("the response menu");
  }
  if (step == Step::kResponseMenu) return ::testing::AssertionSuccess();
  pane.sendKey("Enter");
  if (!waitForContains(pane, "Parallel Capacitor")) {
    return failed("the leading element");
  }
  pane.sendKey("Enter");
  if (!pane.waitForText(13, 15, "Press any key to continue...")) {
    return failed("the prototype table");
  }
  pane.sendKey("Space");
  if (!pane.waitForText(7, 28, "Generate Output Files")) {
    return failed("the output menu");
  }
  if (step == Step::kOutputMenu) return ::testing::AssertionSuccess();
  if (step == Step::kMainMenu) {
    pane.sendKey("Enter");  // Continue...
    if (!pane.waitForText(7, 28, "Filter Transformations")) {
      return failed("the main menu");
    }
    return ::testing::AssertionSuccess();
  }
  pane.sendText("T");
  if (!pane.waitForText(9, 13, "Please enter the name of the TOUCHSTONE")) {
    return failed("the file-name field");
  }
  if (step == Step::kFileName) return ::testing::AssertionSuccess();
  typeName(pane, fileName);
  pane.sendKey("Enter");
  if (!pane.waitForText(9, 13, kBadName)) return failed("the red box");
  return ::testing::AssertionSuccess();
}

class FileSafetyInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(FileSafetyInTerminal, AFifoGetsTheRedBoxAtOnceAndIsLeftAlone) {
  TmuxPane pane({kKorvel}, {});
  const fs::path fifo = fs::path(pane.folder()) / "PIPE.CKT";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // No reader ever opens the FIFO: a program that opened it for writing
  // would wait for ever, and the red box would not come.
  ASSERT_TRUE(reach(pane, Step::kRedBox, "PIPE.CKT"));
  const ShownScreen box = pane.capture();
  EXPECT_TRUE(box.hasText(10, 13, "Please press any key to continue..."));
  EXPECT_EQ(box.at(9, 13).background, 1);  // terminal red
  // The name is asked again from the rejected text; a plain name then
  // writes the file.
  pane.sendKey("Space");
  ASSERT_TRUE(pane.waitForText(10, 13, "PIPE.CKT")) << pane.capture().dump();
  typeName(pane, "GOOD.CKT");
  pane.sendKey("Enter");
  ASSERT_TRUE(pane.waitForText(7, 28, "Filter Transformations"))
      << pane.capture().dump();
  pane.sendText("q");
  EXPECT_EQ(pane.waitForExit(), 0);
  EXPECT_EQ(pane.programStderr(), "");
  EXPECT_EQ(restoreProblems(pane), "");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(
      contents(fs::path(pane.folder()) / "GOOD.CKT").starts_with("!====="));
  EXPECT_TRUE(temporariesIn(pane.folder()).empty());
}

TEST_F(FileSafetyInTerminal, CtrlCAtEveryStepEndsAndRestoresTheTerminal) {
  for (Step step : kEveryStep) {
    SCOPED_TRACE(name(step));
    TmuxPane pane({kKorvel}, {});
    const fs::path fifo = fs::path(pane.folder()) / "PIPE.CKT";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_TRUE(reach(pane, step, "PIPE.CKT"));
    pane.sendKey("C-c");
    EXPECT_EQ(pane.waitForExit(), 128 + SIGINT);
    EXPECT_EQ(pane.programStderr(), "");
    EXPECT_EQ(restoreProblems(pane), "");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(temporariesIn(pane.folder()).empty());
  }
}

TEST_F(FileSafetyInTerminal, TermAndHangUpInTheFileNameFieldEndTheProgram) {
  struct Case {
    const char* label;
    int signalNumber;
  } cases[] = {
      {"SIGTERM", SIGTERM},
      {"SIGHUP", SIGHUP},
      {"SIGINT", SIGINT},
  };
  for (const Case& c : cases) {
    TmuxPane pane({kKorvel}, {});
    ASSERT_TRUE(reach(pane, Step::kFileName, "")) << c.label;
    const int pid = pane.programPid();
    ASSERT_GT(pid, 0) << c.label;
    ASSERT_EQ(kill(pid, c.signalNumber), 0) << c.label;
    EXPECT_EQ(pane.waitForExit(), 128 + c.signalNumber) << c.label;
    EXPECT_EQ(pane.programStderr(), "") << c.label;
    EXPECT_EQ(restoreProblems(pane), "") << c.label;
    EXPECT_TRUE(temporariesIn(pane.folder()).empty()) << c.label;
  }
}

// A terminal device of the test's own whose output is stopped, as Ctrl-S
// stops a terminal: a write to it waits until output is resumed.
class StoppedTerminal {
 public:
  StoppedTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (name == nullptr) return;
    path_ = name;
    slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0 || tcflow(slave_, TCOOFF) != 0) path_.clear();
  }
  ~StoppedTerminal() {
    if (slave_ >= 0) {
      tcflow(slave_, TCOON);
      close(slave_);
    }
    if (master_ >= 0) close(master_);
  }
  StoppedTerminal(const StoppedTerminal&) = delete;
  StoppedTerminal& operator=(const StoppedTerminal&) = delete;

  // Empty when no such device could be made.
  const std::string& path() const { return path_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

// Whether process `pid` holds `device` open.
bool holdsOpen(int pid, const std::string& device) {
  std::error_code error;
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : fs::directory_iterator(fds, error)) {
    if (fs::read_symlink(entry.path(), error) == device) return true;
  }
  return false;
}

TEST_F(FileSafetyInTerminal, ASignalEndsAWriteThatHangsOnADevice) {
  struct Case {
    const char* label;
    int signalNumber;
    bool fromKeyboard;  // Ctrl-C in the pane rather than kill
  } cases[] = {
      {"SIGTERM", SIGTERM, false},
      {"SIGHUP", SIGHUP, false},
      {"Ctrl-C", SIGINT, true},
  };
  for (const Case& c : cases) {
    StoppedTerminal device;
    if (device.path().empty()) GTEST_SKIP() << "no terminal device to stop";
    TmuxPane pane({kKorvel}, {});
    ASSERT_TRUE(reach(pane, Step::kFileName, "")) << c.label;
    const int pid = pane.programPid();
    ASSERT_GT(pid, 0) << c.label;
    // The device passes the file test; the write then waits on it.
    typeName(pane, device.path());
    pane.sendKey("Enter");
    // Held open at two looks in a row: the write, not the file test's
    // open and close.
    const auto deadline = std::chrono::steady_clock::now() + TmuxPane::kTimeout;
    bool held = false;
    while (!held && std::chrono::steady_clock::now() < deadline) {
      held = holdsOpen(pid, device.path());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      held = held && holdsOpen(pid, device.path());
    }
    ASSERT_TRUE(held) << c.label << "\n" << pane.capture().dump();
    // Still writing: the menu has not come back.
    EXPECT_FALSE(pane.capture().contains("Filter Transformations")) << c.label;
    if (c.fromKeyboard) {
      pane.sendKey("C-c");
    } else {
      ASSERT_EQ(kill(pid, c.signalNumber), 0) << c.label;
    }
    EXPECT_EQ(pane.waitForExit(), 128 + c.signalNumber) << c.label;
    EXPECT_EQ(pane.programStderr(), "") << c.label;
    EXPECT_EQ(restoreProblems(pane), "") << c.label;
  }
}

}  // namespace
}  // namespace korvel::e2e
