// The real program under the abuse a terminal can deal it, on every kind of
// screen it has: the welcome screen, an entry prompt, a menu, the prototype
// table and the main menu. Resizing below the smallest size and back,
// closing the terminal, Ctrl-C, a very long paste, keys typed far ahead of
// the screens, and sitting idle: nothing may crash, hang, spin, lose a key a
// screen can use, or leave the terminal raw.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_driver.h"
#include "platform/cp437.h"
#include "platform/key.h"
#include "tools/screen_scenes.h"

namespace korvel::e2e {
namespace {

const std::string kKorvel = KORVEL_BINARY;

class Robustness : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  }
};

// The screens of the road from the start to the main menu, in order.
enum class Place { kWelcome, kPrompt, kMenu, kTable, kMainMenu };

const Place kEveryPlace[] = {Place::kWelcome, Place::kPrompt, Place::kMenu,
                             Place::kTable, Place::kMainMenu};

const char* name(Place place) {
  switch (place) {
    case Place::kWelcome:
      return "welcome screen";
    case Place::kPrompt:
      return "source resistance prompt";
    case Place::kMenu:
      return "response menu";
    case Place::kTable:
      return "prototype table";
    case Place::kMainMenu:
      return "main menu";
  }
  return "?";
}

bool shows(Place place, const ShownScreen& s) {
  switch (place) {
    case Place::kWelcome:
      return s.hasText(16, 3, " Welcome to KORVEL, the electronic filter");
    case Place::kPrompt:
      return s.hasText(11, 15, "Please enter the SOURCE resistance:");
    case Place::kMenu:
      return s.contains("Butterworth Response");
    case Place::kTable:
      return s.contains("Press any key to continue...");
    case Place::kMainMenu:
      return s.hasText(7, 28, "Filter Transformations");
  }
  return false;
}

// The keys (tmux names) that lead from each place to the next: any key, the
// three default parameters (50, 50, 5), Butterworth and a parallel
// capacitor first, any key.
std::vector<std::string> keysOnFrom(Place place) {
  switch (place) {
    case Place::kWelcome:
      return {"Space"};
    case Place::kPrompt:
      return {"Enter", "Enter", "Enter"};
    case Place::kMenu:
      return {"Enter", "Enter"};
    case Place::kTable:
      return {"Space"};
    case Place::kMainMenu:
      break;
  }
  return {};
}

// Waits for `place`, passing the output menu on the way to the main menu
// when there is one.
::testing::AssertionResult arrive(const TmuxPane& pane, Place place) {
  bool outputMenuPassed = false;
  const bool shown = pane.waitFor([&](const ShownScreen& s) {
    if (place == Place::kMainMenu && !outputMenuPassed &&
        s.contains("Generate Output Files")) {
      pane.sendKey("Enter");  // "Continue...", once
      outputMenuPassed = true;
      return false;
    }
    return shows(place, s);
  });
  if (shown) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the " << name(place) << " did not come:\n"
         << pane.capture().dump();
}

// Goes from the start to `target`, waiting for every screen on the way.
::testing::AssertionResult reach(const TmuxPane& pane, Place target) {
  for (Place place : kEveryPlace) {
    if (auto r = arrive(pane, place); !r) return r;
    if (place == target) return ::testing::AssertionSuccess();
    pane.sendKeys(keysOnFrom(place));
  }
  return ::testing::AssertionFailure() << "no such place";
}

// The picture as text and colours, for comparing two captures.
std::string picture(const ShownScreen& s) {
  std::string out = s.dump();
  for (int row = 1; row <= s.height(); ++row) {
    for (int column = 1; column <= s.width(); ++column) {
      const ShownCell& c = s.at(row, column);
      out += std::to_string(c.foreground) + "/" + std::to_string(c.background) +
             (c.blink ? "b " : " ");
    }
    out += '\n';
  }
  return out;
}

// The screen as the program itself draws it after `keys`, in the text a
// UTF-8 terminal shows.
std::string expectedText(const std::vector<Key>& keys) {
  const Screen screen = pictures::sceneScreen({"", "", keys});
  std::string out;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const char32_t c = unicodeFromCp437(screen.at(row, column).character);
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    out += '\n';
  }
  return out;
}

// What the process has done so far: CPU time and how often it ran.
struct Activity {
  long long cpuNanoseconds = 0;
  long switches = 0;
};

Activity activity(int pid) {
  Activity a;
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  schedstat >> a.cpuNanoseconds;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.find("ctxt_switches:") != std::string::npos) {
      a.switches += std::stol(line.substr(line.find(':') + 1));
    }
  }
  return a;
}

// The program, left alone for a second, does (next to) nothing: it blocks
// for its keyboard instead of polling. A program that spins or wakes on a
// timer runs hundreds of times meanwhile.
void expectIdle(int pid, const std::string& where) {
  const Activity before = activity(pid);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const Activity after = activity(pid);
  EXPECT_LE(after.switches - before.switches, 2) << where;
  EXPECT_LT(after.cpuNanoseconds - before.cpuNanoseconds, 10'000'000) << where;
}

// Waits until the process has stopped running for a while: it has caught
// up with everything sent to it. False if it never does.
bool settles(int pid) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    const Activity before = activity(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (activity(pid).cpuNanoseconds == before.cpuNanoseconds) return true;
  }
  return false;
}

bool processGone(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidText, command, state;
  if (!(stat >> pidText >> command >> state)) return true;
  return state == "Z" || state == "X";
}

TEST_F(Robustness, ResizedBelowTheSmallestSizeAndBackEveryScreenReturns) {
  for (Place place : kEveryPlace) {
    SCOPED_TRACE(name(place));
    TmuxPane pane({kKorvel}, {});
    ASSERT_TRUE(reach(pane, place));
    const std::string before = picture(pane.capture());
    // Too few rows, then too few columns; 80 x 24 may be enough.
    for (const auto& [width, height] : {std::pair{80, 23}, {79, 24}}) {
      pane.resize(width, height);
      EXPECT_TRUE(pane.waitFor([](const ShownScreen& s) {
        return s.contains("enlarge");
      })) << width
          << "x" << height << "\n"
          << pane.capture().dump();
      pane.resize(80, 25);
      EXPECT_TRUE(pane.waitFor([&](const ShownScreen& s) {
        return picture(s) == before;
      })) << "back from "
          << width << "x" << height << ":\n"
          << pane.capture().dump();
    }
    // The screen still takes its keys.
    if (place == Place::kMainMenu) {
      pane.sendText("q");
      EXPECT_EQ(pane.waitForExit(), 0);
      EXPECT_EQ(restoreProblems(pane), "");
    } else {
      pane.sendKeys(keysOnFrom(place));
      EXPECT_TRUE(
          arrive(pane, static_cast<Place>(static_cast<int>(place) + 1)));
    }
  }
}

TEST_F(Robustness, ClosedTerminalEndsTheProgramOnEveryScreen) {
  for (Place place : kEveryPlace) {
    SCOPED_TRACE(name(place));
    // With the hang-up signal ignored (as under nohup) the program sees
    // its input end; it must end, not spin on a dead terminal.
    {
      TmuxPane pane({kKorvel}, {.ignoreHangup = true});
      ASSERT_TRUE(reach(pane, place));
      pane.killPane();
      EXPECT_EQ(pane.waitForExit(), 1);
      EXPECT_EQ(pane.programStderr(), "korvel: the keyboard input ended\n");
    }
    // Ordinarily the hang-up ends it.
    {
      TmuxPane pane({kKorvel}, {});
      ASSERT_TRUE(reach(pane, place));
      const int pid = pane.programPid();
      ASSERT_GT(pid, 0);
      pane.killServer();
      const auto deadline =
          std::chrono::steady_clock::now() + TmuxPane::kTimeout;
      while (!processGone(pid) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
      EXPECT_TRUE(processGone(pid)) << "still running after the hang-up";
    }
  }
}

TEST_F(Robustness, CtrlCOnEveryScreenEndsAndRestoresTheTerminal) {
  for (Place place : kEveryPlace) {
    SCOPED_TRACE(name(place));
    TmuxPane pane({kKorvel}, {});
    ASSERT_TRUE(reach(pane, place));
    pane.sendKey("C-c");
    EXPECT_EQ(pane.waitForExit(), 128 + SIGINT);
    EXPECT_EQ(pane.programStderr(), "");
    EXPECT_EQ(restoreProblems(pane), "");
  }
}

TEST_F(Robustness, IdleOnEveryScreenTakesNoCpu) {
  TmuxPane pane({kKorvel}, {});
  const int pid = pane.programPid();
  ASSERT_GT(pid, 0);
  for (Place place : kEveryPlace) {
    ASSERT_TRUE(arrive(pane, place));
    expectIdle(pid, name(place));
    pane.sendKeys(keysOnFrom(place));
  }
  pane.sendText("q");
  EXPECT_EQ(pane.waitForExit(), 0);
}

// Ten thousand characters pasted into the six-cell source resistance
// field: the field takes what fits and beeps at the rest (each beep is a
// key handled and a screen shown, so this takes a moment), nothing else on
// the screen changes, the program catches up and then rests, and the value
// it kept is used.
TEST_F(Robustness, VeryLongPasteIntoAField) {
  TmuxPane pane({kKorvel}, {});
  ASSERT_TRUE(reach(pane, Place::kPrompt));
  const ShownScreen before = pane.capture();
  pane.sendText("75" + std::string(10000, '5'));
  ASSERT_TRUE(pane.waitForText(11, 50, "755555")) << pane.capture().dump();
  ASSERT_TRUE(settles(pane.programPid()));
  const ShownScreen after = pane.capture();
  for (int row = 1; row <= 25; ++row) {
    if (row == 11) {
      EXPECT_EQ(after.text(row, 1, 49), before.text(row, 1, 49));
      EXPECT_EQ(after.text(row, 57), before.text(row, 57));
    } else {
      EXPECT_EQ(after.text(row), before.text(row)) << "row " << row;
    }
  }
  expectIdle(pane.programPid(), "after the paste");

  // 755555 ohms is a valid source; the load prompt follows.
  pane.sendKey("Enter");
  ASSERT_TRUE(pane.waitForText(11, 15, "Please enter the LOAD resistance:"))
      << pane.capture().dump();
  EXPECT_TRUE(after.hasText(11, 50, "755555"));
  pane.sendKey("C-c");
  EXPECT_EQ(pane.waitForExit(), 128 + SIGINT);
  EXPECT_EQ(restoreProblems(pane), "");
}

// Whole key sequences sent in one go, far ahead of the screens they are
// meant for: every key is used by the screen it was meant for, so the
// terminal ends up showing exactly what the program draws for those keys
// one by one.
TEST_F(Robustness, KeysTypedAheadAreNeitherLostNorMisplaced) {
  const Key space = Key::plain(' ');
  const auto typed = [](char c) {
    return Key::plain(static_cast<std::uint8_t>(c));
  };
  struct Case {
    std::string label;
    std::vector<std::string> tmuxKeys;
    std::vector<Key> keys;
  } cases[] = {
      {"75 ohm source, three poles: the Butterworth table",
       {"Space", "7", "5", "Enter", "Enter", "3", "Enter", "Enter"},
       {space, typed('7'), typed('5'), keys::enter, keys::enter, typed('3'),
        keys::enter, keys::enter}},
      {"cursor keys and erasing in the fields, then Chebyshev by the arrows",
       {"Space", "Right", "BSpace", "1", "Enter", "Insert", "2", "Enter",
        "Delete", "4", "Enter", "Down", "Up", "Down", "Enter"},
       {space, keys::right, keys::backspace, typed('1'), keys::enter,
        keys::insert, typed('2'), keys::enter, keys::del, typed('4'),
        keys::enter, keys::down, keys::up, keys::down, keys::enter}},
      {"a refused pole count, the red box closed, and a good one",
       {"Space", "Enter", "Enter", "9", "9", "Enter", "Space", "7", "Enter"},
       {space, keys::enter, keys::enter, typed('9'), typed('9'), keys::enter,
        space, typed('7'), keys::enter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TmuxPane pane({kKorvel}, {});
    ASSERT_TRUE(arrive(pane, Place::kWelcome));
    pane.sendKeys(c.tmuxKeys);
    const std::string expected = expectedText(c.keys);
    EXPECT_TRUE(pane.waitFor([&](const ShownScreen& s) {
      return s.dump() == expected;
    })) << "expected:\n"
        << expected << "shown:\n"
        << pane.capture().dump();
    pane.sendKey("C-c");
    EXPECT_EQ(pane.waitForExit(), 128 + SIGINT);
    EXPECT_EQ(restoreProblems(pane), "");
  }
}

}  // namespace
}  // namespace korvel::e2e
