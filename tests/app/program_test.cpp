// The main menu loop and the start-up sequence, driven through the scripted
// console.
#include "app/program.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "support/memory_file_system.h"
#include "support/scripted_console.h"

namespace korvel {
namespace {

using testing::MemoryFileSystem;
using testing::ScriptedConsole;

class MainMenuTest : public ::testing::Test {
 protected:
  ScriptedConsole console;
  MemoryFileSystem files;
  Session session{console,        files,           ScreenColors{},
                  FilterDesign{}, CircuitRecord{}, {}};

  // The item rows of "Filter Transformations": 13 to 17 from column 23.
  static constexpr int kItemRow = 12;
  std::string highlightedItem() const {
    for (int item = 1; item <= 5; ++item) {
      if (console.screen().at(kItemRow + item, 23).background == 1) {
        return console.text(kItemRow + item, 23, 52);
      }
    }
    return "";
  }
};

TEST_F(MainMenuTest, QuitsOnEitherCaseOfQAndOnEnterOverQuit) {
  struct Case {
    const char* label;
    std::vector<Key> keys;
  } cases[] = {
      {"upper-case Q", {Key::plain('Q')}},
      {"lower-case q", {Key::plain('q')}},
      {"Down then Enter", {keys::down, keys::enter}},
  };
  for (const auto& c : cases) {
    ScriptedConsole fresh;
    Session s{fresh,          files,           ScreenColors{},
              FilterDesign{}, CircuitRecord{}, {}};
    for (const Key& key : c.keys) fresh.press(key);
    runMainMenu(s);
    EXPECT_EQ(fresh.pendingKeys(), 0u) << c.label;
    EXPECT_EQ(fresh.bellCount(), 0) << c.label;
  }
}

// A finished prototype for the transformations: N = 3, 50 ohms.
FilterDesign threePoleDesign() {
  FilterDesign design;
  design.rSource = 50;
  design.rLoad = 50;
  design.poleCount = 3;
  design.normalizedLoad = 1;
  design.pairCount = 2;
  design.leadingElement = 1;
  design.prototypeValues[1] = 1;
  design.prototypeValues[2] = 2;
  design.prototypeValues[3] = 1;
  design.cutoffLabel = "3 dB cut off frequency";
  design.lowerEdgeLabel = "Lower 3 dB frequency";
  design.upperEdgeLabel = "Upper 3 dB frequency";
  return design;
}

TEST_F(MainMenuTest, EveryShowingOpensOnNewPrototype) {
  // "B" runs the bandpass on the default edges; the menu then highlights
  // "Start a New Low Pass Prototype" again.
  session.design = threePoleDesign();
  console.press({Key::plain('b'), keys::enter, keys::enter, Key::plain('x')});
  console.allowEndOfScript();
  EXPECT_THROW(runMainMenu(session), testing::ScriptExhausted);
  EXPECT_EQ(session.circuit.circuitKind, 4);
  EXPECT_EQ(highlightedItem(), "Start a New Low Pass Prototype");
  EXPECT_EQ(console.text(7, 28, 49), "Filter Transformations");
  EXPECT_EQ(console.text(13, 23, 42), "Low Pass to Low Pass");
  EXPECT_EQ(console.text(17, 23, 26), "Quit");
}

TEST_F(MainMenuTest, HotKeysRunTheirTransformations) {
  struct Case {
    char key;
    int entries;
    float kind;
  } cases[] = {{'l', 1, 2}, {'H', 1, 3}, {'b', 2, 4}};
  for (const auto& c : cases) {
    ScriptedConsole fresh;
    Session s{fresh,          files,           ScreenColors{},
              FilterDesign{}, CircuitRecord{}, {}};
    s.design = threePoleDesign();
    int outputMenuCalls = 0;
    s.showOutputMenu = [&](Session&) { ++outputMenuCalls; };
    fresh.press(Key::plain(static_cast<std::uint8_t>(c.key)));
    for (int i = 0; i < c.entries; ++i) fresh.press(keys::enter);
    fresh.press({Key::plain('x'), Key::plain('q')});
    runMainMenu(s);
    EXPECT_EQ(fresh.pendingKeys(), 0u) << c.key;
    EXPECT_EQ(s.circuit.circuitKind, c.kind) << c.key;
    EXPECT_EQ(outputMenuCalls, 1) << c.key;
  }
}

TEST_F(MainMenuTest, EscapeAndUnknownKeysBeepAndStay) {
  console.press({keys::escape, Key::plain('x'), Key::extended(keys::kF1),
                 Key::plain('q')});
  runMainMenu(session);
  EXPECT_EQ(console.bellCount(), 3);
}

// The menu the main loop shows, as the program defines it: every label, hot
// key and hot-key position, and the colours taken from the session's.
TEST(MainMenuDefinitionTest, ItemsHotKeysAndPositions) {
  ScreenColors colors;
  colors.boxForeground = 9;
  colors.background = 6;
  colors.textForeground = 14;
  colors.highlightBackground = 2;
  const MenuDef menu = mainMenu(colors);
  EXPECT_EQ(menu.title, "Filter Transformations");
  EXPECT_EQ(menu.itemCount, 5);
  EXPECT_EQ(menu.top, 8);
  EXPECT_EQ(menu.left, 20);
  EXPECT_EQ(menu.right, 54);
  EXPECT_EQ(menu.foreground, 14);
  EXPECT_EQ(menu.background, 6);
  EXPECT_EQ(menu.highlightForeground, 14);
  EXPECT_EQ(menu.highlightBackground, 2);

  struct Case {
    const char* text;
    const char* hotKey;
    int hotKeyPosition;
  } cases[] = {
      {"", "", 0},  // slot 0 is never used
      {"Low Pass to Low Pass", "L", 1},
      {"Low Pass to High Pass", "H", 13},
      {"Low Pass to Band Pass", "B", 13},
      {"Start a New Low Pass Prototype", "N", 9},
      {"Quit", "Q", 1},
  };
  const MenuItems items = mainMenuItems();
  ASSERT_EQ(items.size(), std::size(cases));
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].text, cases[i].text) << "slot " << i;
    EXPECT_EQ(items[i].hotKey, cases[i].hotKey) << "slot " << i;
    EXPECT_EQ(items[i].hotKeyPosition, cases[i].hotKeyPosition) << "slot " << i;
    // The position names the hot key's own letter in the label.
    if (i > 0) {
      EXPECT_EQ(items[i].text.substr(
                    static_cast<std::size_t>(items[i].hotKeyPosition - 1), 1),
                items[i].hotKey)
          << "slot " << i;
    }
  }
}

// Each item of the real menu on the screen, chosen by its hot key typed in
// lower case: the key comes back and its own row is highlighted.
TEST(MainMenuDefinitionTest, EachHotKeyChoosesItsOwnRow) {
  struct Case {
    char typed;
    const char* chosen;
    int row;
    const char* label;
  } cases[] = {
      {'l', "L", 13, "Low Pass to Low Pass"},
      {'h', "H", 14, "Low Pass to High Pass"},
      {'b', "B", 15, "Low Pass to Band Pass"},
      {'n', "N", 16, "Start a New Low Pass Prototype"},
      {'q', "Q", 17, "Quit"},
  };
  const ScreenColors colors;
  for (const Case& c : cases) {
    ScriptedConsole console;
    console.press(Key::plain(static_cast<std::uint8_t>(c.typed)));
    drawMenu(console, mainMenu(colors), mainMenuItems());
    std::string choice = "N";
    selectMenuItem(console, mainMenu(colors), mainMenuItems(), choice);
    EXPECT_EQ(choice, c.chosen) << c.typed;
    EXPECT_EQ(console.bellCount(), 0) << c.typed;
    const std::string label = c.label;
    EXPECT_EQ(console.text(c.row, 23, 22 + static_cast<int>(label.size())),
              label)
        << c.typed;
    // Only the chosen row is highlighted, over its label.
    for (int row = 13; row <= 17; ++row) {
      EXPECT_EQ(console.screen().at(row, 23).background, row == c.row ? 1 : 5)
          << c.typed << " row " << row;
    }
  }
}

TEST_F(MainMenuTest, NewPrototypeRunsADesignAndComesBackOnNewPrototype) {
  console.press(Key::plain('n'));
  // The design from the texts as they stand: 50, 50 and 5 poles,
  // Butterworth, a shunt capacitor first, then the table.
  console.press({keys::enter, keys::enter, keys::enter, Key::plain('b'),
                 Key::plain('p'), Key::plain('x')});
  console.allowEndOfScript();
  EXPECT_THROW(runMainMenu(session), testing::ScriptExhausted);
  EXPECT_EQ(console.keysRead(), 7);
  EXPECT_EQ(session.design.poleCount, 5);
  EXPECT_EQ(session.design.responseName, "Butterworth ");
  EXPECT_EQ(session.design.pairCount, 3);
  // The menu again, on "Start a New Low Pass Prototype".
  EXPECT_EQ(console.text(7, 28, 49), "Filter Transformations");
  EXPECT_EQ(highlightedItem(), "Start a New Low Pass Prototype");
}

TEST(StartUpTest, WelcomeScreenWaitsForOneKeyThatIsNotPassedOn) {
  ScriptedConsole console;
  MemoryFileSystem files;
  console.allowEndOfScript();
  EXPECT_THROW(runProgram(console, files), testing::ScriptExhausted);
  // The first wait is the welcome screen's: magenta around a cyan box.
  EXPECT_EQ(console.keysRead(), 0);
  EXPECT_EQ(console.screen().at(1, 1).background, 5);
  EXPECT_EQ(console.screen().at(12, 40).background, 3);
  EXPECT_EQ(console.screen().at(25, 80).background, 5);

  // One key (typed ahead while the welcome screen is up) is consumed; the
  // next wait belongs to the design screen, which finds its field as the
  // start-up left it.
  ScriptedConsole second;
  second.type("7");
  second.allowEndOfScript();
  EXPECT_THROW(runProgram(second, files), testing::ScriptExhausted);
  EXPECT_EQ(second.keysRead(), 1);
  EXPECT_EQ(second.text(6, 25, 47), "INPUT FILTER PARAMETERS");
  EXPECT_EQ(second.text(11, 15, 55),
            "Please enter the SOURCE resistance:50    ");
}

// The start-up texts as the first design finds them: "50    ", "50    " and
// "5 ". The cursor walks to one past each text's last character, which shows
// its length, blanks included; in the pole-count field a third digit beeps,
// because position 3 is past the end of "5 " but not the field's last cell.
TEST(StartUpTest, EntryTextsStartWithTheirExactBlanks) {
  testing::RecordingConsole console;
  MemoryFileSystem files;
  const std::vector<Key> walk(8, keys::right);
  console.type(" ");  // the welcome screen
  for (const Key& key : walk) console.press(key);
  console.press(keys::enter);  // source, screens[9] before Enter
  for (const Key& key : walk) console.press(key);
  console.press(keys::enter);  // load, screens[18]
  console.type("123");
  for (const Key& key : walk) console.press(key);
  console.press(keys::enter);  // poles "12", screens[30]
  console.allowEndOfScript();
  EXPECT_THROW(runProgram(console, files), testing::ScriptExhausted);
  ASSERT_EQ(console.screens.size(), 32u);
  EXPECT_EQ(console.bellCount(), 1);  // the 3

  // The blinking cursor cell of each field after the walk.
  auto cursorColumns = [](const Screen& screen) {
    std::vector<int> columns;
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (screen.at(11, column).foreground >= 16) columns.push_back(column);
    }
    return columns;
  };
  const Screen& source = console.screens[9];
  EXPECT_EQ(source.text(11, 15, 56),
            "Please enter the SOURCE resistance:50     ");
  EXPECT_EQ(cursorColumns(source), std::vector<int>{56});  // 50 + 6
  const Screen& load = console.screens[18];
  EXPECT_EQ(load.text(11, 15, 54), "Please enter the LOAD resistance:50     ");
  EXPECT_EQ(cursorColumns(load), std::vector<int>{54});  // 48 + 6
  const Screen& poles = console.screens[30];
  EXPECT_EQ(poles.text(11, 15, 54), "Please enter the NUMBER OF POLES:12     ");
  EXPECT_EQ(cursorColumns(poles), std::vector<int>{50});  // 48 + 2
  // 12 poles accepted: the response menu follows.
  EXPECT_EQ(console.screens[31].text(7, 18, 58),
            "Please choose the desired filter response");
}

// A prototype written after a transformation is in hertz, henries and
// farads again, whatever units the transformation chose: the whole run,
// with the files it writes.
TEST(WholeRunTest, APrototypeAfterALowpassIsWrittenInBaseUnits) {
  ScriptedConsole console;
  MemoryFileSystem files;
  const auto design = [&] {
    console.press({keys::enter, keys::enter, keys::enter});  // 50, 50, 5
    console.press({keys::enter, keys::enter});  // Butterworth, capacitor first
    console.press(Key::plain(' '));             // the table
  };
  console.press(Key::plain(' '));  // the welcome screen
  design();
  console.press(Key::plain('C'));  // nothing written
  console.press({Key::plain('L'), keys::enter, Key::plain(' ')});  // 1 GHz
  console.press({Key::plain('P'), keys::enter});  // LOWPASS.CIR
  console.press(Key::plain('N'));
  design();
  console.press({Key::plain('M'), keys::enter});  // PROTO.CKT
  console.press(Key::plain('Q'));
  runProgram(console, files);
  EXPECT_EQ(console.pendingKeys(), 0u);

  ASSERT_EQ(files.files.count("LOWPASS.CIR"), 1u);
  EXPECT_NE(files.files["LOWPASS.CIR"].find(" C1 1  0     1.9673pF\r\n"),
            std::string::npos)
      << files.files["LOWPASS.CIR"];
  ASSERT_EQ(files.files.count("PROTO.CKT"), 1u);
  const std::string& proto = files.files["PROTO.CKT"];
  EXPECT_NE(
      proto.find("\r\nDIM FREQ= 1.00E+00 CAP=   1.00E+00 IND=  1.00E+00\r\n"),
      std::string::npos)
      << proto;
  EXPECT_NE(proto.find("\r\n CAP 1  0 C=    0.6180\r\n"), std::string::npos)
      << proto;
}

}  // namespace
}  // namespace korvel
