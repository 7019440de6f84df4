// korvel in a terminal of 80 x 24, the size most terminal emulators open
// at and one row short of its 80 x 25 screen, and in windows too small for
// it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "e2e/tmux_driver.h"

namespace korvel::e2e {
namespace {

const std::string kKorvel = KORVEL_BINARY;

// Terminal colour numbers of the palette colours the screens use.
constexpr int kBlack = 0;
constexpr int kMagenta = 5;

class KorvelInShortTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  }
};

// A text that must stand at its place on a screen.
struct Place {
  int row;
  int column;
  std::string text;
};

// What is sent to the program: a tmux key name, or literal text.
struct Input {
  std::string keys;
  bool literal = false;
};
Input key(std::string name) { return {std::move(name), false}; }
Input text(std::string characters) { return {std::move(characters), true}; }

void send(const TmuxPane& pane, const std::vector<Input>& inputs) {
  for (const Input& input : inputs) {
    input.literal ? pane.sendText(input.keys) : pane.sendKey(input.keys);
  }
}

// The places whose text is not shown, one per line ("" when all are).
std::string missingPlaces(const ShownScreen& s,
                          const std::vector<Place>& places) {
  std::string missing;
  for (const Place& p : places) {
    if (!s.hasText(p.row, p.column, p.text)) {
      missing += std::to_string(p.row) + "," + std::to_string(p.column) +
                 ": \"" + p.text + "\"\n";
    }
  }
  return missing;
}

std::string describe(const ShownCell& cell) {
  std::string out;
  if (cell.character < 0x80) {
    out += static_cast<char>(cell.character);
  } else {
    out += "U+" + std::to_string(static_cast<unsigned>(cell.character));
  }
  out += " " + std::to_string(cell.foreground) + "/" +
         std::to_string(cell.background);
  if (cell.bold) out += " bold";
  if (cell.blink) out += " blink";
  if (cell.reverse) out += " reverse";
  return out;
}

// The cells of rows 1..24 in which the short terminal shows something else
// than the full one, as "row,column: short | full" ("" when there are none).
std::string differences(const ShownScreen& shortPane,
                        const ShownScreen& fullPane) {
  std::string problems;
  int count = 0;
  for (int row = 1; row <= 24; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const ShownCell& a = shortPane.at(row, column);
      const ShownCell& b = fullPane.at(row, column);
      if (a.character == b.character && a.foreground == b.foreground &&
          a.background == b.background && a.bold == b.bold &&
          a.blink == b.blink && a.reverse == b.reverse) {
        continue;
      }
      if (++count <= 10) {
        problems += std::to_string(row) + "," + std::to_string(column) + ": " +
                    describe(a) + " | " + describe(b) + "\n";
      }
    }
  }
  return problems;
}

// What row 25 of a full terminal shows besides the background and a
// shadow ("" when nothing).
std::string readableOnRow25(const ShownScreen& fullPane) {
  std::string problems;
  for (int column = 1; column <= 80; ++column) {
    const ShownCell& cell = fullPane.at(25, column);
    if (cell.character != U' ' ||
        (cell.background != kMagenta && cell.background != kBlack)) {
      problems += std::to_string(column) + ": " + describe(cell) + "\n";
    }
  }
  return problems;
}

// One screen of a run: the input that leads to it from the previous one,
// and texts it must show at their places.
struct Step {
  std::string label;
  std::vector<Input> input;
  std::vector<Place> shown;
};

// The frame's title and bottom lines, behind every working screen.
const Place kTitleLine{2, 12, " KORVEL V2.0 Filter Synthesis Program - "};
const Place kOverwrite{22, 66, "<INS>=OFF"};
const Place kPressReturn{18, 4, "│ Press <RETURN> to continue..."};

// Every kind of screen a run shows: the welcome screen, each entry prompt,
// the error box, the menus, the largest prototype table that still fits one
// page (15 elements: box to row 24, shadow on row 25), the screen of a
// design that cannot be built, and the main menu.
std::vector<Step> everyKindOfScreen() {
  return {
      {"welcome screen",
       {},
       {{2, 2, "┌──"},
        {3, 74, "TM"},
        {12, 15, " Filter Synthesis program - version 2.0 - JAN. 1994"},
        {13, 18, "  Designed and written by the KORVEL team  "},
        {14, 18, "         All rights reserved"},
        {16, 3, " Welcome to KORVEL, the electronic filter calculator."},
        {21, 3, " your favorite circuit simulator."},
        {22, 2, "└──"}}},
      {"source resistance",
       {key("Space")},
       {kTitleLine,
        {6, 25, "INPUT FILTER PARAMETERS"},
        {11, 15, "Please enter the SOURCE resistance:50    "},
        kOverwrite}},
      {"load resistance",
       {key("Enter")},
       {{11, 15, "Please enter the LOAD resistance:50    "}, kOverwrite}},
      {"number of poles",
       {key("Enter")},
       {{11, 15, "Please enter the NUMBER OF POLES:5 "}, kOverwrite}},
      {"error box",
       {text("25"), key("Enter")},
       {{16, 4, "┌──"},
        {17, 4, "│ Error: N= 25  is out of range, please use 2<=N<=20 "},
        kPressReturn,
        {19, 4, "└──"}}},
      {"number of poles again",
       {key("Space")},
       {{11, 15, "Please enter the NUMBER OF POLES:25"}}},
      {"response menu",
       {text("15"), key("Enter")},
       {{7, 18, "Please choose the desired filter response"},
        {13, 23, "Butterworth Response"},
        {14, 23, "Chebyshev Response"},
        {15, 23, "Enter prototype from table"}}},
      {"leading element menu",
       {key("Enter")},
       {{6, 9, "Since the SOURCE equals the LOAD resistance, you may choose"},
        {7, 9, "the leading element in the low pass prototype filter."},
        {12, 25, "Series Inductor"},
        {13, 25, "Parallel Capacitor"}}},
      {"table of fifteen elements",
       {text("s")},
       {{4, 12, "┌──"},
        {5, 15, "Normalized Lowpass Prototype Filter Components:"},
        {6, 15, "Wc=1 rad/sec, Normalized Source Resistance=1"},
        // 2 sin((2k - 1) pi / 30): the ends, and the middle's 2.
        {7, 15, "IND 1  2 L=     0.2091"},
        {8, 15, "CAP 2  0 C=     0.6180"},
        {14, 15, "CAP 5  0 C=     2.0000"},
        {21, 15, "IND 8  9 L=     0.2091"},
        {22, 15, "The Normalized Load Resistance= 1"},
        {23, 15, "Press any key to continue..."},
        {24, 12, "└──"},
        {24, 62, "┘"}}},
      {"output menu",
       {key("Space")},
       {kTitleLine,
        {7, 28, "Generate Output Files"},
        {13, 23, "MMICAD Output"},
        {16, 23, "Continue..."}}},
      {"file-name step",
       {text("T")},
       {{9, 13, "Please enter the name of the TOUCHSTONE output file:"},
        {10, 13, "PROTO.CKT"}}},
      {"main menu",
       {key("Enter")},
       {kTitleLine,
        {7, 28, "Filter Transformations"},
        {13, 23, "Low Pass to Low Pass"},
        {16, 23, "Start a New Low Pass Prototype"},
        {17, 23, "Quit"}}},
      // An even-order Chebyshev design between unequal terminations that
      // no ladder realizes.
      {"source resistance of a new design",
       {key("Enter")},
       {{11, 15, "Please enter the SOURCE resistance:50    "}}},
      {"load resistance of a new design",
       {key("Enter")},
       {{11, 15, "Please enter the LOAD resistance:50    "}}},
      {"number of poles of a new design",
       {text("55"), key("Enter")},
       {{11, 15, "Please enter the NUMBER OF POLES:15"}}},
      {"response menu of a new design",
       {text("4 "), key("Enter")},
       {{7, 18, "Please choose the desired filter response"}}},
      {"ripple",
       {text("c")},
       {{6, 21, "Chebyshev Filter Design"},
        {11, 9, "Please enter the maximum passband ripple in dB:0.1    "},
        kOverwrite}},
      {"error box of the ripple",
       {text("99 "), key("Enter")},
       {{17, 4,
         "│ Error: Ripple= 99  is out of range, please use "
         "0.0001<Ripple<10 "},
        kPressReturn}},
      {"Chebyshev menu",
       {key("Space"), key("Enter")},
       {{6, 13, "Please select how Chebyshev design will be specified"},
        {12, 18, "Design in terms of Ripple band frequency."},
        {13, 18, "Design in terms of 3dB frequency"}}},
      {"not realizable",
       {text("r")},
       {{6, 15, "***** ERROR-THIS FILTER IS NOT REALIZABLE *****"},
        {11, 11, "Your load resistor is outside the acceptable range for"},
        {12, 11, "the specified network order and ripple"},
        {13, 11, "Choose RL in range 0.01 to "},
        {14, 11, "or..."},
        {15, 11, "greater than "},
        {17, 11, "Otherwise,  choose odd network order or smaller ripple."},
        {19, 11, "Press any key to continue..."}}},
      // Element values typed in, with one refused.
      {"source resistance after the refusal",
       {key("Space")},
       {{11, 15, "Please enter the SOURCE resistance:50    "}}},
      {"element entry",
       {key("Enter"), key("Enter"), text("2 "), key("Enter"), text("e")},
       {{6, 20, "NORMALIZED LOWPASS ELEMENT ENTRY"},
        {11, 10, "Elements must be normalized to Rs=1, and W3dB=1 rad/sec"},
        {16, 28, "G( 1 )="},
        kOverwrite}},
      {"error box of an element",
       {text("0"), key("Enter")},
       {{17, 4, "│ Error: G( 1 )= 0  is out of range, please use G>0 "},
        kPressReturn}},
      {"second element",
       {key("Space"), text("1.5 "), key("Enter")},
       {{16, 28, "G( 2 )="}}},
      {"table of typed-in elements",
       {text("0.75"), key("Enter")},
       {{7, 15, "IND 1  2 L=     1.5000"},
        {8, 15, "CAP 2  0 C=     0.7500"},
        {9, 15, "The Normalized Load Resistance= 1.1"},
        {10, 15, "Press any key to continue..."}}},
      {"output menu again",
       {key("Space")},
       {{7, 28, "Generate Output Files"}, {16, 23, "Continue..."}}},
      {"main menu again", {key("Enter")}, {{7, 28, "Filter Transformations"}}},
  };
}

TEST_F(KorvelInShortTerminal, EveryScreenShowsAllItsTextsInTwentyFourRows) {
  TmuxPane shortPane({kKorvel}, {.width = 80, .height = 24});
  TmuxPane fullPane({kKorvel}, {.width = 80, .height = 25});
  for (const Step& step : everyKindOfScreen()) {
    SCOPED_TRACE(step.label);
    send(shortPane, step.input);
    send(fullPane, step.input);
    const auto ready = [&](const ShownScreen& s) {
      return missingPlaces(s, step.shown).empty();
    };
    ASSERT_TRUE(shortPane.waitFor(ready))
        << missingPlaces(shortPane.capture(), step.shown)
        << shortPane.capture().dump();
    ASSERT_TRUE(fullPane.waitFor(ready))
        << missingPlaces(fullPane.capture(), step.shown)
        << fullPane.capture().dump();
    const ShownScreen shortScreen = shortPane.capture();
    const ShownScreen fullScreen = fullPane.capture();
    ASSERT_EQ(shortScreen.height(), 24);
    // Rows 1 to 24 as in a full terminal, and nothing to read on row 25.
    EXPECT_EQ(differences(shortScreen, fullScreen), "")
        << shortScreen.dump() << fullScreen.dump();
    EXPECT_EQ(readableOnRow25(fullScreen), "") << fullScreen.dump();
  }

  shortPane.sendText("q");
  EXPECT_EQ(shortPane.waitForExit(), 0);
  EXPECT_EQ(shortPane.programStderr(), "");
  EXPECT_EQ(restoreProblems(shortPane), "");
}

// The whole of row 25 is the cleared screen's magenta, blank.
bool row25IsBackground(const ShownScreen& s) {
  if (s.height() < 25) return false;
  for (int column = 1; column <= 80; ++column) {
    const ShownCell& cell = s.at(25, column);
    if (cell.character != U' ' || cell.background != kMagenta) return false;
  }
  return true;
}

bool sourcePromptShows(const ShownScreen& s, std::string_view field) {
  return s.hasText(
             11, 15,
             "Please enter the SOURCE resistance:" + std::string(field)) &&
         s.hasText(2, 12, kTitleLine.text) && s.hasText(22, 66, "<INS>=OFF") &&
         s.hasText(23, 3, "└────");
}

constexpr int kBlue = 4;  // the editing cursor's cell
constexpr int kFieldColumn = 50;

TEST_F(KorvelInShortTerminal, GrowingAndShrinkingKeepsTheFieldAndEveryKey) {
  TmuxPane pane({kKorvel}, {.width = 80, .height = 24});
  ASSERT_TRUE(pane.waitForText(16, 3, " Welcome to KORVEL"))
      << pane.capture().dump();
  pane.sendKey("Space");
  pane.sendText("7");
  ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
    return sourcePromptShows(s, "70    ");
  })) << pane.capture().dump();

  // One row more, and a key right behind the resize: the same screen, now
  // with its row 25, and the key in the field.
  pane.resize(80, 25);
  pane.sendText("5");
  ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
    return s.height() == 25 && sourcePromptShows(s, "75    ") &&
           row25IsBackground(s);
  })) << pane.capture().dump();
  {
    const ShownScreen s = pane.capture();
    EXPECT_EQ(s.at(11, kFieldColumn + 2).background, kBlue);
    EXPECT_EQ(s.at(11, kFieldColumn + 1).background, kMagenta);
    EXPECT_EQ(s.at(24, 1).background, kMagenta);
  }

  // Back to 24 rows, again with a key right behind.
  pane.resize(80, 24);
  pane.sendText("0");
  ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
    return s.height() == 24 && sourcePromptShows(s, "750   ");
  })) << pane.capture().dump();
  EXPECT_EQ(pane.capture().at(11, kFieldColumn + 3).background, kBlue);

  // The entry goes on: 750 ohms into 50 ohms, three poles, Butterworth.
  pane.sendKey("Enter");
  ASSERT_TRUE(pane.waitForText(11, 15, "Please enter the LOAD resistance:"))
      << pane.capture().dump();
  pane.sendKey("Enter");
  ASSERT_TRUE(pane.waitForText(11, 15, "Please enter the NUMBER OF POLES:"))
      << pane.capture().dump();
  pane.sendText("3");
  pane.sendKey("Enter");
  ASSERT_TRUE(pane.waitForText(13, 23, "Butterworth Response"))
      << pane.capture().dump();
  pane.sendKey("Enter");
  ASSERT_TRUE(
      pane.waitForText(10, 15, "The Normalized Load Resistance= 6.666667E-02"))
      << pane.capture().dump();
}

TEST_F(KorvelInShortTerminal, BelowEightyByTwentyFourItWaitsForMore) {
  TmuxPane pane({kKorvel}, {.width = 80, .height = 23});
  ASSERT_TRUE(pane.waitForText(
      1, 1, "Please enlarge the window to 80 x 24 (now 80 x 23)"))
      << pane.capture().dump();
  pane.resize(79, 24);
  ASSERT_TRUE(pane.waitForText(
      1, 1, "Please enlarge the window to 80 x 24 (now 79 x 24)"))
      << pane.capture().dump();

  // Large enough: the welcome screen, whole, and the program goes on.
  pane.resize(80, 24);
  ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
    return s.hasText(16, 3, " Welcome to KORVEL") &&
           s.hasText(21, 3, " your favorite circuit simulator.") &&
           s.hasText(22, 76, "─┘") && s.hasText(3, 74, "TM");
  })) << pane.capture().dump();
  pane.sendKey("Space");
  ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
    return sourcePromptShows(s, "50    ");
  })) << pane.capture().dump();

  // Too small in the middle of a field: the request, keys typed blind are
  // dropped, and the field is back as it was once the window is larger.
  pane.sendText("6");
  ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
    return sourcePromptShows(s, "60    ");
  })) << pane.capture().dump();
  pane.resize(80, 23);
  ASSERT_TRUE(pane.waitForText(
      1, 1, "Please enlarge the window to 80 x 24 (now 80 x 23)"))
      << pane.capture().dump();
  // The key goes before the next change of size, so it is read while the
  // window is still too small, whichever of the two the program sees first.
  pane.sendText("9");
  pane.resize(79, 23);
  ASSERT_TRUE(pane.waitForText(
      1, 1, "Please enlarge the window to 80 x 24 (now 79 x 23)"))
      << pane.capture().dump();
  pane.resize(80, 24);
  ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
    return sourcePromptShows(s, "60    ");
  })) << pane.capture().dump();
  pane.sendText("2");
  ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
    return sourcePromptShows(s, "62    ");
  })) << pane.capture().dump();
  pane.sendKey("Enter");
  ASSERT_TRUE(pane.waitForText(11, 15, "Please enter the LOAD resistance:"))
      << pane.capture().dump();
}

}  // namespace
}  // namespace korvel::e2e
