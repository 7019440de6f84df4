// The main menu loop and the start-up sequence, driven through the scripted
// console.
#include "app/program.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace korvel
