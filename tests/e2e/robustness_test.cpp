// The real program under the abuse a terminal can deal it, on every kind of
// screen it has: the welcome screen, an entry prompt, a menu, the prototype
// table, the output menu and its file-name step, the main menu, a
// transformation's frequency prompt and its result table. Resizing below
// the smallest size and back, closing the terminal, Ctrl-C, Ctrl-Z and
// going on, very long pastes, keys typed far ahead of the screens, and
// sitting idle: nothing may crash, hang, spin, lose a key a screen can use,
// leave a file half written, or leave the terminal raw.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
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

// The screens of a typical run, in order: a Butterworth prototype written
// as a Touchstone file, then its bandpass.
enum class Place {
  kWelcome,
  kPrompt,
  kMenu,
  kTable,
  kOutputMenu,
  kFileName,
  kMainMenu,
  kFrequency,
  kResultTable,
};

const Place kEveryPlace[] = {
    Place::kWelcome,  Place::kPrompt,     Place::kMenu,
    Place::kTable,    Place::kOutputMenu, Place::kFileName,
    Place::kMainMenu, Place::kFrequency,  Place::kResultTable,
};

// The screen that the keys of `place` lead to: the next on the road; after
// the bandpass table, the output menu again.
Place next(Place place) {
  if (place == Place::kResultTable) return Place::kOutputMenu;
  return static_cast<Place>(static_cast<int>(place) + 1);
}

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
    case Place::kOutputMenu:
      return "output menu";
    case Place::kFileName:
      return "file name field";
    case Place::kMainMenu:
      return "main menu";
    case Place::kFrequency:
      return "lower band edge prompt";
    case Place::kResultTable:
      return "bandpass table";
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
      return s.contains("Normalized Lowpass Prototype Filter Components:") &&
             s.contains("Press any key to continue...");
    case Place::kOutputMenu:
      return s.contains("Generate Output Files") && s.contains("Continue...");
    case Place::kFileName:
      return s.hasText(9, 13,
                       "Please enter the name of the TOUCHSTONE output file:");
    case Place::kMainMenu:
      return s.hasText(7, 28, "Filter Transformations");
    case Place::kFrequency:
      return s.hasText(11, 11, "Please enter the Lower 3 dB frequency:");
    case Place::kResultTable:
      return s.hasText(6, 16, "Transformed Lowpass Filter Components:") &&
             s.contains("Press any key to continue...");
  }
  return false;
}

// The keys (tmux names) that lead from each place to the next: any key, the
// three default parameters (50, 50, 5), Butterworth and a parallel
// capacitor first, any key, TOUCHSTONE, the default name, the bandpass,
// the default band edges (1 and 2 GHz), any key.
std::vector<std::string> keysOnFrom(Place place) {
  switch (place) {
    case Place::kWelcome:
    case Place::kTable:
    case Place::kResultTable:
      return {"Space"};
    case Place::kPrompt:
      return {"Enter", "Enter", "Enter"};
    case Place::kMenu:
    case Place::kFrequency:
      return {"Enter", "Enter"};
    case Place::kOutputMenu:
      return {"T"};
    case Place::kFileName:
      return {"Enter"};
    case Place::kMainMenu:
      return {"B"};
  }
  return {};
}

// The same keys in the key model, for the program run in-process.
std::vector<Key> modelKeysOnFrom(Place place) {
  std::vector<Key> keys;
  for (const std::string& name : keysOnFrom(place)) {
    if (name == "Enter") {
      keys.push_back(keys::enter);
    } else if (name == "Space") {
      keys.push_back(Key::plain(' '));
    } else {
      keys.push_back(Key::plain(static_cast<std::uint8_t>(name[0])));
    }
  }
  return keys;
}

// The keys from the start to `target`, in the key model.
std::vector<Key> modelKeysTo(Place target) {
  std::vector<Key> keys;
  for (Place place : kEveryPlace) {
    if (place == target) break;
    const std::vector<Key> more = modelKeysOnFrom(place);
    keys.insert(keys.end(), more.begin(), more.end());
  }
  return keys;
}

// Waits for `place`.
::testing::AssertionResult arrive(const TmuxPane& pane, Place place) {
  const bool shown =
      pane.waitFor([&](const ShownScreen& s) { return shows(place, s); });
  if (shown) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the " << name(place) << " did not come:\n"
         << pane.capture().dump();
}

// The circuit files in the program's folder, by name, with their contents.
std::map<std::string, std::string> circuitFiles(const TmuxPane& pane) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(pane.folder())) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".CKT") && !name.ends_with(".CIR")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    files[name] = content.str();
  }
  return files;
}

// A whole Touchstone file of the five-pole prototype (a shunt capacitor
// first), named `name` in its header: not empty, not cut off.
::testing::AssertionResult wholeTouchstoneFile(const std::string& content,
                                               const std::string& name) {
  if (content.find("! FILENAME= " + name + "\r\n") == std::string::npos) {
    return ::testing::AssertionFailure()
           << "no FILENAME line for \"" << name << "\" in\n"
           << content;
  }
  if (content.find(" CAP 3  0 C=    0.6180\r\n") == std::string::npos ||
      !content.ends_with(" GR2 -5  0 0.5 \r\n")) {
    return ::testing::AssertionFailure() << "not whole:\n" << content;
  }
  return ::testing::AssertionSuccess();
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
      EXPECT_TRUE(arrive(pane, next(place)));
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
    // Only the file whose name was given is there, and whole; an
    // interrupted file-name step leaves no file behind.
    const auto files = circuitFiles(pane);
    if (place > Place::kFileName) {
      ASSERT_EQ(files.size(), 1u);
      EXPECT_TRUE(wholeTouchstoneFile(files.at("PROTO.CKT"), "PROTO.CKT   "));
    } else {
      EXPECT_TRUE(files.empty()) << files.begin()->first;
    }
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
  ASSERT_TRUE(arrive(pane, Place::kOutputMenu));
  pane.sendText("C");
  ASSERT_TRUE(arrive(pane, Place::kMainMenu));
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

// Ten thousand characters pasted into the 40-cell file-name field: the
// field keeps what its mode lets it keep and beeps at the rest (in
// overwrite mode the twelve characters of the default name are replaced;
// in insert mode forty go before it), the program catches up and rests,
// and the file gets the name as kept (trailing blanks dropped), written
// whole.
TEST_F(Robustness, VeryLongPasteIntoTheFileNameField) {
  std::string pasted;
  for (int i = 0; pasted.size() < 10000; ++i) {
    pasted += "F" + std::to_string(i) + "_";
  }
  struct Case {
    const char* label;
    bool insert;
    std::string kept;  // the name as edited
  } cases[] = {
      {"overwrite", false, pasted.substr(0, 12)},
      {"insert", true, pasted.substr(0, 40) + "PROTO.CKT   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TmuxPane pane({kKorvel}, {});
    ASSERT_TRUE(reach(pane, Place::kFileName));
    std::vector<Key> keys = modelKeysTo(Place::kFileName);
    if (c.insert) {
      pane.sendKey("IC");
      keys.push_back(keys::insert);
    }
    pane.sendText(pasted);
    for (char k : pasted)
      keys.push_back(Key::plain(static_cast<std::uint8_t>(k)));
    const std::string expected = expectedText(keys);
    EXPECT_TRUE(pane.waitFor([&](const ShownScreen& s) {
      return s.dump() == expected;
    })) << "expected:\n"
        << expected << "shown:\n"
        << pane.capture().dump();
    ASSERT_TRUE(settles(pane.programPid()));
    expectIdle(pane.programPid(), "after the paste");

    pane.sendKey("Enter");
    ASSERT_TRUE(arrive(pane, Place::kMainMenu));
    const std::string file = c.kept.substr(0, c.kept.find_last_not_of(' ') + 1);
    std::ifstream in(pane.folder() + "/" + file, std::ios::binary);
    ASSERT_TRUE(in) << "no file " << file;
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_TRUE(wholeTouchstoneFile(content.str(), c.kept));
    pane.sendText("q");
    EXPECT_EQ(pane.waitForExit(), 0);
    EXPECT_EQ(restoreProblems(pane), "");
  }
}

// A name that starts with a dash is a name like any other, typed as it
// stands: "-5.CKT" over the default name.
TEST_F(Robustness, FileNameStartingWithADash) {
  TmuxPane pane({kKorvel}, {});
  ASSERT_TRUE(reach(pane, Place::kFileName));
  pane.sendText("-5.CKT");
  pane.sendKey("Delete");
  pane.sendKey("Delete");
  pane.sendKey("Delete");
  ASSERT_TRUE(pane.waitForText(10, 13, "-5.CKT ")) << pane.capture().dump();
  pane.sendKey("Enter");
  ASSERT_TRUE(arrive(pane, Place::kMainMenu));
  const auto files = circuitFiles(pane);
  ASSERT_EQ(files.count("-5.CKT"), 1u);
  EXPECT_TRUE(wholeTouchstoneFile(files.at("-5.CKT"), "-5.CKT   "));
  pane.sendText("q");
  EXPECT_EQ(pane.waitForExit(), 0);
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
    std::string file = "";  // the Touchstone file written on the way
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
      {"a Touchstone file under a typed name, then the bandpass from 0.5 to "
       "2 GHz up to its output menu",
       {"Space", "Enter", "Enter", "Enter", "Enter", "Enter", "Space", "T", "X",
        "Enter", "B", "5", "E", "8", "Enter", "Enter", "Space"},
       {space, keys::enter, keys::enter, keys::enter, keys::enter, keys::enter,
        space, typed('T'), typed('X'), keys::enter, typed('B'), typed('5'),
        typed('E'), typed('8'), keys::enter, keys::enter, space},
       "XROTO.CKT   "},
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
    if (!c.file.empty()) {
      const auto files = circuitFiles(pane);
      const std::string name = c.file.substr(0, c.file.find(' '));
      ASSERT_EQ(files.count(name), 1u) << name;
      EXPECT_TRUE(wholeTouchstoneFile(files.at(name), c.file));
    }
    pane.sendKey("C-c");
    EXPECT_EQ(pane.waitForExit(), 128 + SIGINT);
    EXPECT_EQ(restoreProblems(pane), "");
  }
}

// Ctrl-Z on a screen stops the program and gives the terminal back to the
// shell; "fg" brings the screen back exactly, and it goes on taking keys:
// what it then changes lands on a picture that matches the program's own.
// (A shell with job control runs it here: in the harness's own wrapper,
// which has none, the stop would be discarded.)
TEST_F(Robustness, SuspendedAndResumedEveryScreenComesBack) {
  // Job control takes the terminal from the shell's standard error, which
  // the harness sends to a file.
  const std::string shell =
      "exec 2>/dev/tty; set -m; \"$0\"; echo STOPPED-PROGRAM; read -r line; "
      "fg";
  for (Place place : {Place::kPrompt, Place::kOutputMenu, Place::kFileName,
                      Place::kFrequency, Place::kResultTable}) {
    SCOPED_TRACE(name(place));
    TmuxPane pane({"bash", "-c", shell, kKorvel}, {});
    ASSERT_TRUE(reach(pane, place));
    const std::string before = picture(pane.capture());
    pane.sendKey("C-z");
    ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
      return s.contains("STOPPED-PROGRAM");
    })) << pane.capture().dump();
    pane.sendKey("Enter");
    EXPECT_TRUE(pane.waitFor([&](const ShownScreen& s) {
      return picture(s) == before;
    })) << pane.capture().dump();
    std::vector<Key> keys = modelKeysTo(place);
    const std::vector<Key> more = modelKeysOnFrom(place);
    keys.insert(keys.end(), more.begin(), more.end());
    pane.sendKeys(keysOnFrom(place));
    const std::string expected = expectedText(keys);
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
