/*
 * Checks how promptForValue draws its box, reads the typed text, tests the value's range, and
 * shows and clears the error box, against a console that records its screen and takes its keys
 * from a script. A test queues the keys first and then calls the prompt, which runs until it
 * returns a value or needs a key the script lacks. That ScriptExhausted stop freezes the screen at
 * a chosen wait, so its cells can be compared. The last tests check the range test, the growing
 * box's width and the ready-made prompts without a console.
 */
#include "console/value_prompt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "console/entry_prompts.h"
#include "screen_rows.h"
#include "support/scripted_console.h"

namespace korvel {
namespace {

using ::korvel::testing::cp437;
using ::korvel::testing::fillScreen;
using ::korvel::testing::golden;
using ::korvel::testing::Layer;
using ::korvel::testing::rows;
using ::korvel::testing::ScriptedConsole;
using ::korvel::testing::ScriptExhausted;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

const std::string kRsourceTail =
    " is out of range, please use 0.001<Rsource<1E9 ";

// Prompts are drawn on the standard frame, on a dotted screen around it.
class ValuePromptTest : public ::testing::Test {
 protected:
  // The fill has to come first, because it writes the whole screen and would wipe the frame. The
  // dots on background 2 then differ from the frame's blanks on background 3, so a stray write
  // outside the frame shows.
  void SetUp() override {
    fillScreen(console_, '.', 7, 2);
    drawStandardFrame(console_);
  }

  // Runs the prompt to the next key wait the script does not cover.
  void promptUntilScriptEnds(const ValuePrompt& prompt, std::string& text) {
    console_.allowEndOfScript();
    // The text goes in by reference, so what the prompt left in it can still be checked after the
    // exception.
    EXPECT_THROW(promptForValue(console_, colors_, prompt, text),
                 ScriptExhausted);
  }

  ScriptedConsole console_;
  ScreenColors colors_;
};

// No key is scripted, so the prompt stops at its first wait. The prompt text starts at column 15
// and has 35 characters, so the field starts at 15 + 35 = 50 and, six wide, ends at column 55.
TEST_F(ValuePromptTest, PromptBoxTextAndFieldRightAfterThePrompt) {
  std::string text = "50    ";
  promptUntilScriptEnds(sourceResistancePrompt(), text);

  EXPECT_THAT(rows(console_, Layer::kText, 10, 13, 12, 64),
              ElementsAreArray(golden({
                  "┌─────────────────────────────────────────────────┐  ",
                  "│  Please enter the SOURCE resistance:50          │  ",
                  "└─────────────────────────────────────────────────┘  ",
                  "                                                     ",
              })));
  // Background 5 is the box on columns 12 to 62, and 0 is its shadow, one row down and two columns
  // to the right, hence columns 14 to 64 of row 13. The single 1 is column 50, the field cell
  // where the next key goes.
  EXPECT_THAT(
      rows(console_, Layer::kBackground, 10, 13, 11, 65),
      ElementsAre("3555555555555555555555555555555555555555555555555555333",
                  "3555555555555555555555555555555555555551555555555555003",
                  "3555555555555555555555555555555555555555555555555555003",
                  "3330000000000000000000000000000000000000000000000000003"));
  EXPECT_EQ(console_.blinks(11, 49, 56), ".b......");
  EXPECT_EQ(console_.foregrounds(11, 13, 61), std::string(49, 'f'));
}

// "abc" reads as 0, which lies below 0.001. Enter is the only key, so the script ends at the error
// box's own wait and the box is still on the screen.
TEST_F(ValuePromptTest, RejectedZeroOpensTheRedErrorBox) {
  std::string text = "abc   ";
  console_.press(keys::enter);
  promptUntilScriptEnds(sourceResistancePrompt(), text);

  // Rows 16..20, columns 4..76, inside the frame's cyan interior.
  EXPECT_THAT(
      rows(console_, Layer::kText, 16, 20, 4, 76),
      ElementsAreArray(golden({
          "┌──────────────────────────────────────────────────────────────"
          "────┐     ",
          "│ Error: Rsource= 0  is out of range, please use "
          "0.001<Rsource<1E9 │     ",
          "│ Press <RETURN> to continue...                                "
          "    │     ",
          "└──────────────────────────────────────────────────────────────"
          "────┘     ",
          "                                                                "
          "         ",
      })));
  // The box spans columns 4 to 71, which is 68 cells. Its shadow adds columns 72 and 73 from the
  // second row on, and columns 6 to 73 of row 20, so the area to erase later is one row taller
  // than the box.
  const std::string box(68, '4');
  EXPECT_THAT(rows(console_, Layer::kBackground, 16, 20, 4, 76),
              ElementsAre(box + "33333", box + "00333", box + "00333",
                          box + "00333", "33" + std::string(68, '0') + "333"));
  EXPECT_EQ(console_.foregrounds(17, 4, 71), std::string(68, 'f'));
  EXPECT_EQ(console_.foregrounds(18, 4, 71), std::string(68, 'f'));
}

// F1 stands for any key here: an extended key must close the error box just as a character does.
TEST_F(ValuePromptTest, AnyKeyErasesTheErrorAreaAndAsksAgainWithTheText) {
  std::string text = "abc   ";
  console_.press({keys::enter, Key::extended(keys::kF1)});
  promptUntilScriptEnds(sourceResistancePrompt(), text);

  for (int row = 16; row <= 20; ++row) {
    EXPECT_EQ(console_.text(row, 3, 77),
              cp437("│") + std::string(73, ' ') + cp437("│"))
        << "row " << row;
    EXPECT_EQ(console_.backgrounds(row, 3, 77), std::string(75, '3'))
        << "row " << row;
    EXPECT_EQ(console_.foregrounds(row, 4, 76), std::string(73, 'f'))
        << "row " << row;
  }
  // The second pass shows the persistent text as the user left it.
  EXPECT_EQ(text, "abc   ");
  EXPECT_EQ(console_.text(11, 50, 55), "abc   ");
  EXPECT_EQ(console_.blinks(11, 50, 55), "b.....");
  EXPECT_EQ(console_.keysRead(), 2);
}

// The 'x' only closes the error box and must not reach the field. Typing then overwrites from the
// first cell: '7' and '5' replace 'a' and 'b', and the blank replaces 'c', which would otherwise
// stay and give "75c".
TEST_F(ValuePromptTest, PersistentTextIsCorrectedInTheNextPass) {
  std::string text = "abc   ";
  console_.press({keys::enter, Key::plain('x')});
  console_.type("75 ");
  console_.press(keys::enter);
  const float value =
      promptForValue(console_, colors_, sourceResistancePrompt(), text);
  EXPECT_EQ(value, 75.0f);
  EXPECT_EQ(text, "75    ");
  EXPECT_EQ(console_.pendingKeys(), 0u);
}

// The ripple prompt starts each pass from its reset text. Typing "99" over "0.1" leaves the '1'
// and gives 991, above the limit of 10; the pass after the error shows "0.1" again.
TEST_F(ValuePromptTest, ResetTextComesBackAfterAnError) {
  std::string text = "0.1    ";
  console_.type("99");
  console_.press({keys::enter});
  // Stop while the error box waits, to read its first line.
  {
    // This second console gets the same screen and keys but none to close the error box, so it
    // stops there. It works on a copy, which leaves `text` untouched for the main run.
    ScriptedConsole peek;
    fillScreen(peek, '.', 7, 2);
    drawStandardFrame(peek);
    peek.type("99");
    peek.press(keys::enter);
    peek.allowEndOfScript();
    std::string peekText = text;
    EXPECT_THROW(promptForValue(peek, colors_, ripplePrompt(), peekText),
                 ScriptExhausted);
    EXPECT_EQ(peek.text(17, 5, 70),
              " Error: Ripple= 991  is out of range, please use "
              "0.0001<Ripple<10 ");
  }
  console_.press(Key::plain(' '));
  promptUntilScriptEnds(ripplePrompt(), text);
  EXPECT_EQ(text, "0.1    ");
  // The ripple field follows its 47-character prompt at column 9.
  EXPECT_EQ(console_.text(11, 9, 62),
            "Please enter the maximum passband ripple in dB:0.1    ");
}

// Each text runs through a whole prompt, so reading, unit handling and range test are checked
// together. The values are compared exactly: "10m" has to give the very float 0.01f, not one near
// it. Case matters in a multiplier, as "100M" is 1E8 while "10m" is 0.01.
TEST_F(ValuePromptTest, TypedTextsAgainstTheirRanges) {
  struct Case {
    const char* label;
    ValuePrompt (*prompt)();
    std::string text;
    bool accepted;
    float value;  // when accepted
  } cases[] = {
      // Source resistance 0.001 .. 1E9.
      {"lower bound", sourceResistancePrompt, "0.001 ", true, 0.001f},
      {"below the lower bound", sourceResistancePrompt, "0.00099", false, 0},
      {"upper bound", sourceResistancePrompt, "1E9   ", true, 1E9f},
      {"above the upper bound", sourceResistancePrompt, "1.1E9 ", false, 0},
      {"blank inside", sourceResistancePrompt, "1 2   ", true, 12.0f},
      {"E exponent", sourceResistancePrompt, "5E1   ", true, 50.0f},
      {"D exponent", sourceResistancePrompt, "1D3   ", true, 1000.0f},
      {"empty", sourceResistancePrompt, "", false, 0},
      {"no number", sourceResistancePrompt, "abc   ", false, 0},
      {"negative", sourceResistancePrompt, "-50   ", false, 0},
      {"beyond the single range", sourceResistancePrompt, "1E40  ", false, 0},
      {"beyond the single range, negative", sourceResistancePrompt, "-1E40 ",
       false, 0},
      {"beyond the double range", sourceResistancePrompt, "1E999 ", false, 0},
      // Load resistance, same range.
      {"load lower bound", loadResistancePrompt, "0.001 ", true, 0.001f},
      {"load above", loadResistancePrompt, "2E9   ", false, 0},
      // Pole count 2 .. 20; a fraction passes the range test.
      {"two poles", poleCountPrompt, "2 ", true, 2.0f},
      {"twenty poles", poleCountPrompt, "20", true, 20.0f},
      {"fractional", poleCountPrompt, "5.5", true, 5.5f},
      {"one pole", poleCountPrompt, "1 ", false, 0},
      {"21 poles", poleCountPrompt, "21", false, 0},
      // Ripple 0.0001 .. 10 (the reset text is replaced by typing).
      {"ripple upper bound", ripplePrompt, "10", true, 10.0f},
      {"ripple above", ripplePrompt, "11", false, 0},
      // Resistances take an SI multiplier and the unit after the number.
      {"kilo-ohm", sourceResistancePrompt, "1k    ", true, 1000.0f},
      {"kilo-ohm with a point", sourceResistancePrompt, "4.7k  ", true,
       4700.0f},
      {"kilo-ohm and the unit", sourceResistancePrompt, "1kohm ", true,
       1000.0f},
      {"blank before the multiplier", loadResistancePrompt, "47 k  ", true,
       47000.0f},
      {"megohm", loadResistancePrompt, "100M  ", true, 1E8f},
      {"milliohm", sourceResistancePrompt, "10m   ", true, 0.01f},
      {"ohm sign", sourceResistancePrompt, "75\xEA   ", true, 75.0f},
      {"the unit alone", sourceResistancePrompt, "12ohm ", true, 12.0f},
      {"blanks inside, no letter", sourceResistancePrompt, " 5 0  ", true,
       50.0f},
      {"exponent, no letter", loadResistancePrompt, "5E1   ", true, 50.0f},
      {"gigaohm above the upper bound", sourceResistancePrompt, "2.4G  ", false,
       0},
      {"a frequency for a resistance", sourceResistancePrompt, "100MHz", false,
       0},
      {"an unknown letter", sourceResistancePrompt, "100x  ", false, 0},
      {"a multiplier in place of the point", sourceResistancePrompt, "4k7   ",
       false, 0},
      // The pole count and the ripple keep the lenient reader: text after
      // the number is ignored there as before.
      {"pole count with a letter", poleCountPrompt, "5k", true, 5.0f},
      {"ripple with a letter", ripplePrompt, "0.5k", true, 0.5f},
  };
  for (const Case& c : cases) {
    ScriptedConsole console;
    drawStandardFrame(console);
    ValuePrompt prompt = c.prompt();
    std::string text = c.text;
    if (prompt.resetText) {
      // Type the case's text over the reset text, then clear the rest.
      console.type(c.text);
      // Typing "10" over the seven characters of "0.1    " leaves a '1' behind, so the value would
      // be 101 and be refused; the 7 - 2 = 5 delete keys remove it.
      for (std::size_t i = c.text.size(); i < prompt.resetText->size(); ++i) {
        console.press(keys::del);
      }
    }
    console.press(keys::enter);
    if (c.accepted) {
      const float value = promptForValue(console, colors_, prompt, text);
      EXPECT_EQ(value, c.value) << c.label;
      EXPECT_EQ(console.pendingKeys(), 0u) << c.label;
    } else {
      // The error box waits for its key, and then a new pass begins.
      console.press(Key::plain('k'));
      // Counted after the last press and before the run uses the keys up. For "abc   " it is 2,
      // Enter and 'k'; for the ripple "11" it is 2 + 5 + 2 = 9. Reading them all and still wanting
      // more proves that a new pass has begun.
      const std::size_t scripted = console.pendingKeys();
      console.allowEndOfScript();
      EXPECT_THROW(promptForValue(console, colors_, prompt, text),
                   ScriptExhausted)
          << c.label;
      EXPECT_EQ(static_cast<std::size_t>(console.keysRead()), scripted)
          << c.label;
    }
  }
}

// 1E40 is above the largest float, about 3.4E38, so it turns into infinity and must print as INF.
// The line has 16 + 5 + 47 = 68 characters and fills columns 5 to 72, so it also covers the box
// border at column 71.
TEST_F(ValuePromptTest, InfiniteValueIsRejectedAndShownSanely) {
  std::string text = "1E40  ";
  console_.press(keys::enter);
  promptUntilScriptEnds(sourceResistancePrompt(), text);
  EXPECT_EQ(console_.text(17, 5, 72), " Error: Rsource= INF " + kRsourceTail);
}

// Two runs use the same text: the peek stops at the error box to read the cut line, and the main
// run closes the box to show what the erase leaves.
TEST_F(ValuePromptTest, LongErrorLineIsCutAtTheErasedArea) {
  // -12345678 prints as "-1.234568E+07 ": the first line is 77 characters
  // and would run over the frame's right border at column 77.
  const Screen framed = console_.screen();
  std::string text = "-12345678";
  console_.press(keys::enter);
  {
    ScriptedConsole peek;
    fillScreen(peek, '.', 7, 2);
    drawStandardFrame(peek);
    peek.press(keys::enter);
    peek.allowEndOfScript();
    std::string peekText = text;
    EXPECT_THROW(
        promptForValue(peek, colors_, sourceResistancePrompt(), peekText),
        ScriptExhausted);
    const std::string line = " Error: Rsource=-1.234568E+07 " + kRsourceTail;
    // Columns 5 to 76 have room for 72 of the 77 characters. Column 77 must still hold the frame's
    // border, and the dots after it must be untouched.
    EXPECT_EQ(peek.text(17, 5, 76), line.substr(0, 72));
    EXPECT_EQ(peek.text(17, 77, 80), cp437("│..."));
  }
  console_.press(Key::plain('k'));
  promptUntilScriptEnds(sourceResistancePrompt(), text);
  // Outside the prompt box and the erased area, the screen is as framed.
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      // The area includes the shadow: the box itself ends at row 12 and column 62, its shadow at
      // row 13 and column 64.
      const bool promptBox =
          row >= 10 && row <= 13 && column >= 12 && column <= 64;
      const bool erased = row >= 16 && row <= 20 && column >= 4 && column <= 76;
      const bool indicator = row == 22 && column >= 66 && column <= 74;
      if (promptBox || erased || indicator) continue;
      ASSERT_EQ(console_.screen().at(row, column), framed.at(row, column))
          << "row " << row << ", column " << column;
    }
  }
}

// A text the resistance reader refuses gets the very error box of a text
// that holds no number: the value shown is 0.
TEST_F(ValuePromptTest, RefusedTextShowsTheErrorBoxOfANonNumber) {
  // Returns ten strings for one typed text, the five text rows 16 to 20 and then the same rows'
  // backgrounds, over the full 80 columns, so a difference beside the box counts too.
  const auto errorArea = [this](const std::string& typed) {
    ScriptedConsole c;
    fillScreen(c, '.', 7, 2);
    drawStandardFrame(c);
    std::string text = typed;
    c.press(keys::enter);
    c.allowEndOfScript();
    EXPECT_THROW(promptForValue(c, colors_, sourceResistancePrompt(), text),
                 ScriptExhausted);
    std::vector<std::string> area = rows(c, Layer::kText, 16, 20, 1, 80);
    for (const auto& row : rows(c, Layer::kBackground, 16, 20, 1, 80)) {
      area.push_back(row);
    }
    return area;
  };
  const std::vector<std::string> nonNumber = errorArea("abc   ");
  EXPECT_EQ(nonNumber[1].substr(4, 21), " Error: Rsource= 0  i");
  // Both "100x" and "100MHz" begin with 100, which is in range, so a displayed 0 proves that the
  // whole text is refused rather than read up to the letter. "k" has a multiplier but no number.
  for (const char* typed : {"100x  ", "100MHz", "4k7   ", "1k1k  ", "k     "}) {
    EXPECT_EQ(errorArea(typed), nonNumber) << typed;
  }
}

// A prompt whose error box grows: the box reaches one column past the
// longer line, here up to column 78 with its shadow on columns 79 and 80.
// After the key the erase clears columns 4 to 76, and the cells the box
// and its shadow covered beyond them get back what they showed: the frame's
// right border and the dotted screen outside it.
TEST_F(ValuePromptTest, GrownErrorBoxHoldsItsLinesAndLeavesNothingBehind) {
  ValuePrompt prompt = sourceResistancePrompt();
  prompt.errorBoxRight = 68;
  prompt.errorBoxGrows = true;
  prompt.errorHead = " Error: Upper ripple band edge frequency=";
  prompt.errorTail = " is out of range, ";
  prompt.secondErrorLine = "second line";
  const Screen framed = console_.screen();
  std::string text = "-123456789";
  console_.press(keys::enter);
  {
    ScriptedConsole peek;
    fillScreen(peek, '.', 7, 2);
    drawStandardFrame(peek);
    peek.press(keys::enter);
    peek.allowEndOfScript();
    std::string peekText = text;
    EXPECT_THROW(promptForValue(peek, colors_, prompt, peekText),
                 ScriptExhausted);
    // 41 + 14 + 18 = 73 characters: columns 5 to 77.
    const std::string line =
        " Error: Upper ripple band edge frequency=-1.234568E+08  is out of "
        "range, ";
    ASSERT_EQ(line.size(), 73u);
    EXPECT_THAT(rows(peek, Layer::kText, 16, 20, 3, 80),
                ElementsAreArray(golden({
                    "│┌──────────────────────────────────────────────────"
                    "───────────────────────┐..",
                    "││" + line + "│  ",
                    "││second line" + std::string(62, ' ') + "│  ",
                    "│└──────────────────────────────────────────────────"
                    "───────────────────────┘  ",
                    "│" + std::string(77, ' '),
                })));
    // 75 cells are columns 4 to 78, and the shadow takes 79 and 80, the last ones on the screen.
    // The top row has no shadow and shows the dotted screen's background 2 there; the last row's
    // shadow starts at column 6.
    const std::string box(75, '4');
    EXPECT_THAT(
        rows(peek, Layer::kBackground, 16, 20, 3, 80),
        ElementsAre("3" + box + "22", "3" + box + "00", "3" + box + "00",
                    "3" + box + "00", "333" + std::string(75, '0')));
  }
  console_.press(Key::plain('k'));
  promptUntilScriptEnds(prompt, text);
  for (int row = 16; row <= 20; ++row) {
    for (int column = 77; column <= 80; ++column) {
      EXPECT_EQ(console_.screen().at(row, column), framed.at(row, column))
          << "row " << row << ", column " << column;
    }
    EXPECT_EQ(console_.text(row, 3, 80),
              cp437("│") + std::string(73, ' ') + cp437("│") + "...")
        << "row " << row;
  }
}

// Without a long line the growing box keeps its right column; a prompt that
// does not grow its box cuts a long line at column 76 as before.
TEST(GrownErrorBoxRightTest, OneColumnPastTheLongerLine) {
  // The text starts at column 5, so a line of n characters ends at n + 4 and needs the border at n
  // + 5. With 63 that is 68, the given column; with 64 it is 69. The result stops at 78, which
  // leaves columns 79 and 80 for the shadow, so 80 characters give 78 and not 85.
  struct Case {
    const char* label;
    int right;
    std::size_t first, second;  // line lengths
    int grown;
  } cases[] = {
      {"short lines", 68, 54, 62, 68},
      {"exactly inside", 68, 63, 10, 68},
      {"one column over", 68, 64, 10, 69},
      {"first line longer", 68, 66, 62, 71},
      {"second line longer", 71, 54, 71, 76},
      {"widest", 68, 73, 10, 78},
      {"beyond the screen", 68, 80, 10, 78},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grownErrorBoxRight(c.right, std::string(c.first, 'x'),
                                 std::string(c.second, 'y')),
              c.grown)
        << c.label;
  }
}

// NaN compares false with both bounds, so a test written as "refuse if below or above" would let
// it through; the test has to ask whether the value lies inside. nextafter gives the closest float
// outside each bound, the tightest check that the bounds are exact.
TEST(AcceptRangeTest, InclusiveBoundsRejectNaNAndInfinities) {
  const auto accepts = acceptRange(2.0f, 20.0f);
  struct Case {
    float value;
    bool accepted;
  } cases[] = {
      {2.0f, true},
      {20.0f, true},
      {5.5f, true},
      {std::nextafter(2.0f, 0.0f), false},
      {std::nextafter(20.0f, 100.0f), false},
      {kInf, false},
      {-kInf, false},
      {kNaN, false},
      {-kNaN, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(accepts(c.value), c.accepted) << c.value;
  }
}

TEST(EntryPromptsTest, ParameterAndRipplePrompts) {
  struct Case {
    ValuePrompt prompt;
    int boxLeft, boxRight, promptColumn;
    const char* promptText;
    int width;
    float lower, upper;
    const char* head;
    const char* tail;
  } cases[] = {
      {sourceResistancePrompt(), 12, 62, 15,
       "Please enter the SOURCE resistance:", 6, 0.001f, 1E9f,
       " Error: Rsource=", " is out of range, please use 0.001<Rsource<1E9 "},
      {loadResistancePrompt(), 12, 62, 15,
       "Please enter the LOAD resistance:", 6, 0.001f, 1E9f,
       " Error: Rload=", " is out of range, please use 0.001<Rload<1E9 "},
      {poleCountPrompt(), 12, 62, 15, "Please enter the NUMBER OF POLES:", 6,
       2.0f, 20.0f, " Error: N=", " is out of range, please use 2<=N<=20 "},
      {ripplePrompt(), 8, 68, 9,
       "Please enter the maximum passband ripple in dB:", 7, 0.0001f, 10.0f,
       " Error: Ripple=", " is out of range, please use 0.0001<Ripple<10 "},
  };
  for (const Case& c : cases) {
    const ValuePrompt& p = c.prompt;
    SCOPED_TRACE(c.promptText);
    EXPECT_EQ(p.boxTop, 10);
    EXPECT_EQ(p.boxBottom, 12);
    EXPECT_EQ(p.boxLeft, c.boxLeft);
    EXPECT_EQ(p.boxRight, c.boxRight);
    EXPECT_EQ(p.promptRow, 11);
    EXPECT_EQ(p.promptColumn, c.promptColumn);
    EXPECT_EQ(p.promptText, c.promptText);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.errorBoxRight, 71);
    EXPECT_EQ(p.errorHead, c.head);
    EXPECT_EQ(p.errorTail, c.tail);
    EXPECT_EQ(p.secondErrorLine, " Press <RETURN> to continue...");
    // The bounds are the single-precision constants, both inclusive.
    EXPECT_TRUE(p.accepts(c.lower));
    EXPECT_TRUE(p.accepts(c.upper));
    // The neighbouring float must fail: above 1E9f the next one is 1000000064, as floats are 64
    // apart there.
    EXPECT_FALSE(p.accepts(std::nextafter(c.lower, 0.0f)));
    EXPECT_FALSE(p.accepts(std::nextafter(c.upper, kInf)));
  }
  // Only the ripple prompt has a reset text, and its seven characters fill the field of width 7.
  // The other three go on with the text the caller passes in.
  EXPECT_FALSE(sourceResistancePrompt().resetText.has_value());
  EXPECT_FALSE(loadResistancePrompt().resetText.has_value());
  EXPECT_FALSE(poleCountPrompt().resetText.has_value());
  EXPECT_EQ(ripplePrompt().resetText, "0.1    ");
}

}  // namespace
}  // namespace korvel
