// The terminal backend alone, in real terminals: the probe program draws a
// known pattern and shows the last key it read (see terminal_probe.cpp).
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "e2e/tmux_driver.h"

namespace korvel::e2e {
namespace {

const std::vector<std::string> kProbe = {KORVEL_PROBE_BINARY};

class TerminalBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  }
};

// The probe's first picture is complete once both its last texts are shown:
// the bottom-right corner comes after "ready" in the terminal's output.
bool probeReady(const ShownScreen& s) {
  return s.hasText(24, 1, "ready") && s.hasText(25, 80, "Z");
}

// Row 2 of the probe: palette foregrounds 0..15 as terminal colours.
const int kPaletteOnTerminal[16] = {0, 4,  2,  6,  1, 5,  3,  7,
                                    8, 12, 10, 14, 9, 13, 11, 15};

TEST_F(TerminalBackend, SixteenColoursAndUnicodeGlyphs) {
  TmuxPane pane(kProbe, {});
  ASSERT_TRUE(pane.waitFor(probeReady)) << pane.capture().dump();
  const ShownScreen s = pane.capture();

  EXPECT_EQ(s.text(1, 1, 10), "┌─┐│└┘ █▄▀");
  EXPECT_EQ(s.at(1, 1).foreground, 15);
  EXPECT_EQ(s.at(1, 1).background, 4);
  for (int color = 0; color < 16; ++color) {
    const ShownCell& cell = s.at(2, color + 1);
    EXPECT_EQ(cell.foreground, kPaletteOnTerminal[color]) << color;
    EXPECT_FALSE(cell.bold) << color;
  }
  for (int color = 0; color < 8; ++color) {
    EXPECT_EQ(s.at(3, color + 1).background, kPaletteOnTerminal[color])
        << color;
  }
  const ShownCell& blinking = s.at(4, 1);
  EXPECT_TRUE(blinking.blink);
  EXPECT_EQ(blinking.foreground, 9);
  EXPECT_EQ(blinking.background, 6);
  // The bottom-right cell is drawn too: yellow on red.
  EXPECT_EQ(s.text(25, 80, 80), "Z");
  EXPECT_EQ(s.at(25, 80).foreground, 11);
  EXPECT_EQ(s.at(25, 80).background, 1);
  // The hardware cursor is hidden while the program runs.
  EXPECT_FALSE(pane.cursorVisible());
  EXPECT_TRUE(pane.alternateScreenOn());
}

TEST_F(TerminalBackend, FewerColoursAndNoUnicode) {
  struct Case {
    std::string term;
    std::string locale;
    std::string firstRow;  // ┌─┐│└┘ █▄▀ as this terminal shows it
    bool colours;
  } cases[] = {
      // Eight colours: bright foregrounds in bold.
      {"screen", "C.UTF-8", "┌─┐│└┘ █▄▀", true},
      // No UTF-8: line drawing, with scan lines for the half blocks.
      {"tmux-256color", "C", "┌─┐│└┘ █⎽⎺", true},
      // A vt100 has line drawing but neither a solid block nor colours.
      {"vt100", "C", "┌─┐│└┘ #⎽⎺", false},
      {"vt100", "C.UTF-8", "┌─┐│└┘ █▄▀", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term + " " + c.locale);
    TmuxPane pane(kProbe, {.term = c.term, .locale = c.locale});
    ASSERT_TRUE(pane.waitFor(probeReady)) << pane.capture().dump();
    const ShownScreen s = pane.capture();
    EXPECT_EQ(s.text(1, 1, 10), c.firstRow);
    if (c.term == "screen") {
      for (int color = 0; color < 16; ++color) {
        const ShownCell& cell = s.at(2, color + 1);
        EXPECT_EQ(cell.foreground, kPaletteOnTerminal[color] & 7) << color;
        EXPECT_EQ(cell.bold, color >= 8) << color;
      }
    }
    if (!c.colours) {
      // Blue and light grey backgrounds reversed; the rest plain.
      for (int color = 0; color < 8; ++color) {
        const ShownCell& cell = s.at(3, color + 1);
        EXPECT_EQ(cell.reverse, color == 1 || color == 7) << color;
        EXPECT_EQ(cell.background, -1) << color;
      }
      EXPECT_TRUE(s.at(1, 1).reverse);
      EXPECT_TRUE(s.at(4, 1).blink);
    }
  }
}

TEST_F(TerminalBackend, KeysArriveInTheKeyModel) {
  struct Case {
    std::string key;  // tmux key name, or text when `literal`
    bool literal;
    std::string shown;  // character,scan code
  } cases[] = {
      // Extended keys: 0 and the scan code.
      {"Up", false, "0,72"},
      {"Down", false, "0,80"},
      {"Left", false, "0,75"},
      {"Right", false, "0,77"},
      {"IC", false, "0,82"},
      {"DC", false, "0,83"},
      {"Home", false, "0,71"},
      {"End", false, "0,79"},
      {"PPage", false, "0,73"},
      {"NPage", false, "0,81"},
      {"F1", false, "0,59"},
      {"F10", false, "0,68"},
      {"F11", false, "0,133"},
      {"F12", false, "0,134"},
      {"BTab", false, "0,15"},
      // Enter, Backspace, Escape, Tab.
      {"Enter", false, "13,0"},
      {"C-j", false, "13,0"},
      {"BSpace", false, "8,0"},
      {"C-h", false, "8,0"},
      {"Escape", false, "27,0"},
      {"Tab", false, "9,0"},
      // Cursor keys with Ctrl or Alt, and Alt with a character (sent as
      // Escape and the character): extended keys, never an Escape and a
      // letter.
      {"C-Up", false, "0,141"},
      {"C-Left", false, "0,115"},
      {"M-Down", false, "0,160"},
      {"S-Up", false, "0,72"},
      {"M-q", false, "0,16"},
      {"M-Q", false, "0,16"},
      {"M-x", false, "0,45"},
      {"M-1", false, "0,120"},
      // Ctrl-S and Ctrl-Q are keys, not the terminal's pause and resume.
      {"C-s", false, "19,0"},
      {"C-q", false, "17,0"},
      // Characters, those of code page 437 included.
      {"a", true, "97,0"},
      {"5", true, "53,0"},
      {"é", true, "130,0"},
      {"█", true, "219,0"},
  };
  TmuxPane pane(kProbe, {});
  ASSERT_TRUE(pane.waitFor(probeReady)) << pane.capture().dump();
  int count = 0;
  for (const Case& c : cases) {
    c.literal ? pane.sendText(c.key) : pane.sendKey(c.key);
    const std::string expected =
        "key " + c.shown + " #" + std::to_string(++count);
    EXPECT_TRUE(pane.waitForText(24, 1, expected))
        << c.key << " shows " << pane.capture().text(24, 1, 20);
  }
  // A character code page 437 lacks is no key: the next key is counted
  // right after the last one.
  pane.sendText("€");
  pane.sendText("z");
  EXPECT_TRUE(pane.waitForText(24, 1, "key 122,0 #" + std::to_string(++count)))
      << pane.capture().text(24, 1, 20);
}

// The cells outside the 80 x 25 grid that are not blanks in the terminal's
// own colours, as "row,column:background" ("" when there are none).
std::string outsideProblems(const ShownScreen& s) {
  std::string problems;
  for (int row = 1; row <= s.height(); ++row) {
    for (int column = row > 25 ? 1 : 81; column <= s.width(); ++column) {
      const ShownCell& cell = s.at(row, column);
      if (cell.character != U' ' || cell.background != -1) {
        problems += " " + std::to_string(row) + "," + std::to_string(column) +
                    ":" + std::to_string(cell.background);
      }
    }
  }
  return problems.substr(0, 400);
}

TEST_F(TerminalBackend, SmallWindowAsksToEnlargeAndRedrawsWhenLarger) {
  TmuxPane pane(kProbe, {.width = 60, .height = 20});
  ASSERT_TRUE(pane.waitForText(
      1, 1, "Please enlarge the window to 80 x 24 (now 60 x 20)"))
      << pane.capture().dump();
  // A key typed blind is dropped.
  pane.sendKey("Up");
  pane.resize(70, 25);
  EXPECT_TRUE(pane.waitForText(
      1, 1, "Please enlarge the window to 80 x 24 (now 70 x 25)"))
      << pane.capture().dump();

  pane.resize(80, 25);
  ASSERT_TRUE(pane.waitFor(probeReady)) << pane.capture().dump();
  EXPECT_EQ(pane.capture().text(1, 1, 10), "┌─┐│└┘ █▄▀");

  // Larger: the grid at the top left, the rest blank in the terminal's
  // own colours.
  pane.resize(100, 30);
  ASSERT_TRUE(pane.waitFor([&](const ShownScreen& s) {
    return s.width() == 100 && s.height() == 30 && s.hasText(25, 80, "Z") &&
           s.hasText(24, 1, "ready") && outsideProblems(s).empty();
  })) << pane.capture().dump()
      << outsideProblems(pane.capture());
  EXPECT_EQ(pane.capture().text(1, 1, 10), "┌─┐│└┘ █▄▀");
}

TEST_F(TerminalBackend, LargerWindowFromTheStartLeavesTheRestToTheTerminal) {
  TmuxPane pane(kProbe, {.width = 100, .height = 30});
  ASSERT_TRUE(pane.waitFor(probeReady)) << pane.capture().dump();
  const ShownScreen s = pane.capture();
  EXPECT_EQ(s.text(1, 1, 10), "┌─┐│└┘ █▄▀");
  EXPECT_EQ(outsideProblems(s), "");
}

TEST_F(TerminalBackend, EveryWayOutRestoresTheTerminal) {
  struct Case {
    std::string label;
    std::string key;  // tmux key to send, or "" to send `signal` by kill
    int signal;
    int status;
    std::string stderrText;
  } cases[] = {
      {"quit", "q", 0, 0, ""},
      {"exception", "x", 0, 1, "korvel: probe failure on request\n"},
      {"Ctrl-C", "C-c", 0, 128 + SIGINT, ""},
      {"SIGTERM", "", SIGTERM, 128 + SIGTERM, ""},
      {"SIGHUP", "", SIGHUP, 128 + SIGHUP, ""},
      {"Ctrl-backslash", "C-\\", 0, 128 + SIGQUIT, ""},
      {"SIGINT", "", SIGINT, 128 + SIGINT, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TmuxPane pane(kProbe, {});
    ASSERT_TRUE(pane.waitFor(probeReady)) << pane.capture().dump();
    if (c.key.empty()) {
      const int pid = pane.programPid();
      ASSERT_GT(pid, 0);
      kill(pid, c.signal);
    } else {
      pane.sendKey(c.key);
    }
    EXPECT_EQ(pane.waitForExit(), c.status);
    EXPECT_EQ(pane.programStderr(), c.stderrText);
    EXPECT_EQ(restoreProblems(pane), "");
    EXPECT_FALSE(pane.capture().contains("ready"));
  }
}

// Keys typed ahead and a signal meanwhile: the signal still ends the
// program at the next wait, and nothing hangs.
TEST_F(TerminalBackend, SignalWhileKeysAreQueued) {
  TmuxPane pane(kProbe, {});
  ASSERT_TRUE(pane.waitFor(probeReady)) << pane.capture().dump();
  pane.sendText("aaaaaaaaaaaaaaaaaaaa");
  kill(pane.programPid(), SIGTERM);
  EXPECT_EQ(pane.waitForExit(), 128 + SIGTERM);
  EXPECT_EQ(restoreProblems(pane), "");
}

// A terminal that goes away while the hang-up signal is ignored (as under
// nohup): the program sees the end of its input and ends instead of
// spinning.
TEST_F(TerminalBackend, HangUpWithTheSignalIgnoredEndsTheInput) {
  TmuxPane pane(kProbe, {.ignoreHangup = true});
  ASSERT_TRUE(pane.waitFor(probeReady)) << pane.capture().dump();
  pane.killServer();
  EXPECT_EQ(pane.waitForExit(), 1);
  EXPECT_EQ(pane.programStderr(), "korvel: the keyboard input ended\n");
}

}  // namespace
}  // namespace korvel::e2e
