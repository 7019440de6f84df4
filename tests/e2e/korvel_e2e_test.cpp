// The korvel program itself: its command line, and runs in a real 80 x 25
// terminal from the welcome screen to the main menu and out.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "e2e/tmux_driver.h"

namespace korvel::e2e {
namespace {

// KORVEL_BINARY must be defined by the build as a string literal. The command-line tests pass the
// path through shellQuote before it enters a shell command; the pane tests give it as a separate
// argument.
const std::string kKorvel = KORVEL_BINARY;

// Terminal colour numbers of the palette colours the screens use.
constexpr int kBlack = 0;
constexpr int kCyan = 6;
constexpr int kMagenta = 5;
constexpr int kLightRed = 9;
constexpr int kWhite = 15;

TEST(KorvelCommandLine, InformationalOptionsAndUsageErrors) {
  struct Case {
    std::string arguments;
    int status;
    std::string out;          // standard output, exactly ("" for none)
    std::string errContains;  // "" for no output at all
  } cases[] = {
      {"--version", 0, "KORVEL 2.0\n", ""},
      // Anything else is a usage error, told on standard error only.
      {"--bogus", 2, "", "usage: korvel [--help | --version]"},
      {"-h", 2, "", "usage: korvel"},
      {"help", 2, "", "usage: korvel"},
      {"--help --version", 2, "", "usage: korvel"},
      {"--version extra", 2, "", "usage: korvel"},
      {"''", 2, "", "usage: korvel"},
  };
  for (const Case& c : cases) {
    // With standard input at /dev/null, a run that wrongly accepted its arguments would not sit
    // waiting for keys.
    const CommandResult r =
        runShell(shellQuote(kKorvel) + " " + c.arguments + " </dev/null");
    EXPECT_EQ(r.status, c.status) << c.arguments;
    EXPECT_EQ(r.out, c.out) << c.arguments;
    // The empty case needs its own branch: find("") succeeds at position 0 in every string, so the
    // search below would let unexpected error output pass.
    if (c.errContains.empty()) {
      EXPECT_EQ(r.err, "") << c.arguments;
    } else {
      EXPECT_NE(r.err.find(c.errContains), std::string::npos)
          << c.arguments << ": " << r.err;
    }
  }

  const CommandResult help = runShell(shellQuote(kKorvel) + " --help");
  EXPECT_EQ(help.status, 0);
  // The newline in the expected text pins the whole first line, so nothing may follow the closing
  // bracket on it.
  EXPECT_TRUE(help.out.starts_with("usage: korvel [--help | --version]\n"))
      << help.out;
  EXPECT_NE(help.out.find("at least 80 x 24"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("row 25 carries only background"), std::string::npos)
      << help.out;
  EXPECT_EQ(help.err, "");

  // Output that cannot be written is a failure, not a success.
  EXPECT_NE(runShell(shellQuote(kKorvel) + " --version >/dev/full").status, 0);
}

TEST(KorvelCommandLine, RefusesToRunWithoutATerminal) {
  const CommandResult r = runShell(shellQuote(kKorvel) + " </dev/null");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "korvel: standard input and output must be a terminal\n");
}

class KorvelInTerminal : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so no body has to check for tmux again.
  void SetUp() override {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  }
};

bool welcomeShown(const ShownScreen& s) {
  return s.hasText(16, 3, " Welcome to KORVEL, the electronic filter");
}

// Both ends of each range count. For the box from 2,2 to 22,77, the cell 22,77 is inside, while
// 23,77 and 22,78 are not.
bool inside(int row, int column, int top, int left, int bottom, int right) {
  return row >= top && row <= bottom && column >= left && column <= right;
}

// Where the welcome screen's box and its shadow are not, the cleared
// screen's magenta shows.
void expectWelcomeScreen(const ShownScreen& s) {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const ShownCell& cell = s.at(row, column);
      const std::string where =
          std::to_string(row) + "," + std::to_string(column);
      // The box covers rows 2 to 22 and columns 2 to 77. Its shadow is the same rectangle moved
      // one row down and two columns right, rows 3 to 23 and columns 4 to 79, of which only the
      // part not hidden by the box is tested below.
      if (inside(row, column, 2, 2, 22, 77)) {
        EXPECT_EQ(cell.background, kCyan) << where;
        // A blank shows no foreground, so only its background is checked.
        if (cell.character != U' ') {
          EXPECT_EQ(cell.foreground, kWhite) << where;
        }
      } else if (inside(row, column, 3, 78, 22, 79) ||
                 inside(row, column, 23, 4, 23, 79)) {
        EXPECT_EQ(cell.background, kBlack) << where;  // the shadow
      } else {
        EXPECT_EQ(cell.background, kMagenta) << where;
      }
    }
  }
  EXPECT_EQ(s.text(2, 2, 4), "┌──");
  EXPECT_EQ(s.text(22, 76, 77), "─┘");
  EXPECT_EQ(s.text(3, 74, 75), "TM");
  // The expected text runs to the end of the row: the box's right edge falls on column 77,
  // followed by two blanks of shadow and one of cleared screen, up to column 80.
  EXPECT_EQ(s.text(12, 15),
            " Filter Synthesis program - version 2.0 - JAN. "
            "1994           │   ");
}

TEST_F(KorvelInTerminal, FromTheWelcomeScreenToTheMainMenuAndOut) {
  TmuxPane pane({kKorvel}, {});
  ASSERT_TRUE(pane.waitFor(welcomeShown)) << pane.capture().dump();
  expectWelcomeScreen(pane.capture());
  EXPECT_FALSE(pane.cursorVisible());

  // Any key: the frame and the first design screen.
  pane.sendKey("Space");
  ASSERT_TRUE(pane.waitForText(6, 25, "INPUT FILTER PARAMETERS"))
      << pane.capture().dump();
  {
    // One capture serves all the checks in this block, so they describe the same moment of the
    // screen.
    const ShownScreen s = pane.capture();
    EXPECT_EQ(s.text(2, 3, 4), "┌─");
    EXPECT_EQ(s.text(23, 76, 77), "─┘");
    // Two corners and one cell of the left side stand for the whole frame. The first element
    // spells out std::pair so that the list's type can be deduced; the other two convert to it.
    for (const auto& [row, column] : {std::pair{2, 3}, {3, 3}, {23, 77}}) {
      EXPECT_EQ(s.at(row, column).foreground, kLightRed)
          << row << "," << column;
      EXPECT_EQ(s.at(row, column).background, kCyan) << row << "," << column;
    }
    EXPECT_TRUE(s.hasText(2, 12, " KORVEL V2.0 Filter Synthesis Program - "));
    EXPECT_EQ(s.at(2, 12).foreground, kWhite);
    EXPECT_EQ(s.at(2, 12).background, kCyan);
    // The title's box is magenta, its text white.
    EXPECT_EQ(s.text(5, 22, 23), "┌─");
    EXPECT_EQ(s.at(5, 22).background, kMagenta);
    EXPECT_EQ(s.at(6, 25).foreground, kWhite);
    EXPECT_EQ(s.at(6, 25).background, kMagenta);
    // Outside the frame the magenta of the cleared screen stays.
    EXPECT_EQ(s.at(1, 1).background, kMagenta);
    EXPECT_EQ(s.at(25, 80).background, kMagenta);
  }

  // Accept 50, 50 and 5; Butterworth; a parallel capacitor first.
  for (const char* key : {"Enter", "Enter", "Enter"}) pane.sendKey(key);
  // Each menu must be on the screen before its Enter is sent; otherwise the key could be taken by
  // the step before it.
  ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
    return s.contains("Butterworth Response");
  })) << pane.capture().dump();
  pane.sendKey("Enter");
  ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
    return s.contains("Parallel Capacitor");
  })) << pane.capture().dump();
  pane.sendKey("Enter");
  ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
    return s.contains("Press any key to continue...");
  })) << pane.capture().dump();
  pane.sendKey("Space");

  // The output menu opens on "Continue...": Enter writes nothing.
  ASSERT_TRUE(pane.waitForText(7, 28, "Generate Output Files"))
      << pane.capture().dump();
  pane.sendKey("Enter");
  ASSERT_TRUE(pane.waitForText(7, 28, "Filter Transformations"))
      << pane.capture().dump();

  pane.sendText("q");
  EXPECT_EQ(pane.waitForExit(), 0);
  EXPECT_EQ(pane.programStderr(), "");
  EXPECT_EQ(restoreProblems(pane), "");
  // After the exit the pane must no longer show the program's screens, which carry its name.
  EXPECT_FALSE(pane.capture().contains("KORVEL"));
}

TEST_F(KorvelInTerminal, TerminationSignalRestoresTheTerminal) {
  TmuxPane pane({kKorvel}, {});
  ASSERT_TRUE(pane.waitFor(welcomeShown)) << pane.capture().dump();
  kill(pane.programPid(), SIGTERM);
  // SIGTERM is 15, so the expected status is 143. Shells report the same number for a process
  // killed outright by that signal, so the terminal check that follows is needed to show that the
  // program cleaned up first.
  EXPECT_EQ(pane.waitForExit(), 128 + SIGTERM);
  EXPECT_EQ(restoreProblems(pane), "");
}

TEST_F(KorvelInTerminal, SmallWindowWaitsUntilItIsEnlarged) {
  // Both sides are too small here, 72 below 80 and 22 below 24, and the message must report the
  // actual size.
  TmuxPane pane({kKorvel}, {.width = 72, .height = 22});
  ASSERT_TRUE(pane.waitForText(
      1, 1, "Please enlarge the window to 80 x 24 (now 72 x 22)"))
      << pane.capture().dump();
  // No key is sent after the resize: the program has to notice the new size by itself. The height
  // is 25 rather than the minimum 24 because expectWelcomeScreen also reads row 25.
  pane.resize(80, 25);
  ASSERT_TRUE(pane.waitFor(welcomeShown)) << pane.capture().dump();
  expectWelcomeScreen(pane.capture());
}

TEST_F(KorvelInTerminal, OutputThatIsNoTerminalIsRefused) {
  // The argument after the script becomes $0, so the path needs no quoting of its own inside the
  // script. The exec replaces the shell, so the exit status is korvel's own. Only standard output
  // is redirected; standard input stays on the pane's terminal, which separates this case from the
  // one with /dev/null as input.
  TmuxPane pane({"sh", "-c", "exec \"$0\" >/dev/null", kKorvel}, {});
  EXPECT_EQ(pane.waitForExit(), 2);
  EXPECT_EQ(pane.programStderr(),
            "korvel: standard input and output must be a terminal\n");
}

}  // namespace
}  // namespace korvel::e2e
