/*
 * Checks the start-up logo and the screen that showWelcomeScreen draws, on a console that records
 * its cells. The logo tests look only at the strings from welcomeLogo(): their lengths, their
 * glyphs and the number of letters. The screen tests share a set-up that clears to magenta and
 * draws once; they then read back the box, its shadow and the texts, and the values left in
 * ScreenColors.
 */
#include "console/welcome_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scripted_console.h"

namespace korvel {
namespace {

using ::korvel::testing::cp437;
using ::korvel::testing::ScriptedConsole;

// The three block glyphs of code page 437: full cell, lower half and upper half.
constexpr char kFull = '\xDB';
constexpr char kLower = '\xDC';
constexpr char kUpper = '\xDF';

TEST(WelcomeLogoTest, RowLengthsLeadingBlanksAndGlyphs) {
  const auto logo = welcomeLogo();
  for (std::size_t i = 0; i < logo.size(); ++i) {
    const std::string& row = logo[i];
    const std::size_t expected = i == 0 ? 69 : i == 8 ? 70 : 68;
    EXPECT_EQ(row.size(), expected) << "row " << i;
    // Two or three blanks, then the art.
    const std::size_t first = row.find_first_not_of(' ');
    // An all-blank row fails here too, since find_first_not_of then returns npos.
    EXPECT_TRUE(first == 2 || first == 3) << "row " << i;
    for (char c : row) {
      // The cast goes through unsigned char, as a signed char would print 0xDB as -37 instead of
      // 219.
      ASSERT_TRUE(c == ' ' || c == kFull || c == kLower || c == kUpper)
          << "row " << i << " holds " << int(static_cast<unsigned char>(c));
    }
  }
  // Written from column 4, the rows end in columns 72, 71 and 73: the art
  // stays within columns 4..73.
  EXPECT_EQ(4 + static_cast<int>(logo.front().size()) - 1, 72);
  EXPECT_EQ(4 + static_cast<int>(logo.back().size()) - 1, 73);
}

TEST(WelcomeLogoTest, SixLettersStandSeparatedByBlankColumns) {
  const auto logo = welcomeLogo();
  // Columns blank in every letter row (all but the underline) part the
  // letters: exactly six runs of inked columns.
  int letters = 0;
  bool inLetter = false;
  for (std::size_t column = 0; column < 70; ++column) {
    bool inked = false;
    // The last row is left out, because the underline would join the letters into one run. The
    // rows differ in length, so the column is checked before the cell is read.
    for (std::size_t row = 0; row + 1 < logo.size(); ++row) {
      if (column < logo[row].size() && logo[row][column] != ' ') inked = true;
    }
    // A letter is counted at the first inked column after a blank one, so its width does not
    // matter.
    if (inked && !inLetter) ++letters;
    inLetter = inked;
  }
  EXPECT_EQ(letters, 6);
}

class WelcomeScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // As at start-up: the screen cleared to magenta.
    console_.setBackground(5);
    console_.clearScreen();
    showWelcomeScreen(console_, colors_);
  }
  ScriptedConsole console_;
  ScreenColors colors_;
};

TEST_F(WelcomeScreenTest, CyanBoxWithShadowOnTheMagentaScreen) {
  EXPECT_EQ(console_.text(2, 2, 77),
            cp437("┌") + std::string(74, '\xC4') + cp437("┐"));
  EXPECT_EQ(console_.text(22, 2, 77),
            cp437("└") + std::string(74, '\xC4') + cp437("┘"));
  EXPECT_EQ(console_.backgrounds(2), "5" + std::string(76, '3') + "555");
  // The shadow starts one row below the top edge, on columns 78 and 79, and ends in row 23 on
  // columns 4 to 79. Row 22 is the box's bottom edge, so it has corners in place of the side
  // lines.
  for (int row = 3; row <= 22; ++row) {
    ASSERT_EQ(console_.backgrounds(row), "5" + std::string(76, '3') + "005")
        << "row " << row;
    ASSERT_EQ(console_.text(row, 2, 2), cp437(row == 22 ? "└" : "│"));
    ASSERT_EQ(console_.text(row, 77, 77), cp437(row == 22 ? "┘" : "│"));
  }
  EXPECT_EQ(console_.backgrounds(23), "555" + std::string(76, '0') + "5");
  for (int row : {1, 24, 25}) {
    EXPECT_EQ(console_.backgrounds(row), std::string(80, '5')) << "row " << row;
  }
  EXPECT_EQ(console_.foregrounds(2, 2, 77), std::string(76, 'f'));
}

TEST_F(WelcomeScreenTest, LogoTrademarkAndTextsInWhiteOnCyan) {
  const auto logo = welcomeLogo();
  for (int i = 0; i < 9; ++i) {
    const int row = 3 + i;
    const std::string& art = logo[static_cast<std::size_t>(i)];
    // A row of n characters from column 4 ends at column n + 3, so the 69 of the first row reach
    // column 72.
    ASSERT_EQ(console_.text(row, 4, 3 + static_cast<int>(art.size())), art)
        << "row " << row;
    // Nothing of the logo lies outside columns 4..73.
    ASSERT_EQ(console_.text(row, 3, 3), " ") << "row " << row;
  }
  // TM takes columns 74 and 75, beyond the logo's limit of 73; the row below is blank there.
  EXPECT_EQ(console_.text(3, 72, 76), "  TM ");
  EXPECT_EQ(console_.text(4, 72, 76), "     ");

  EXPECT_EQ(console_.text(12, 3, 76),
            std::string(12, ' ') +
                " Filter Synthesis program - version 2.0 - JAN. 1994" +
                std::string(11, ' '));

  // The attribution: 43 characters from column 18, then 28 characters that
  // begin with nine blanks.
  const std::string first = console_.text(13, 18, 60);
  EXPECT_NE(first.find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(console_.text(13, 3, 17), std::string(15, ' '));
  EXPECT_EQ(console_.text(13, 61, 76), std::string(16, ' '));
  EXPECT_EQ(console_.text(14, 3, 26), std::string(24, ' '));
  EXPECT_NE(console_.text(14, 27, 27), " ");
  EXPECT_NE(console_.text(14, 45, 45), " ");
  EXPECT_EQ(console_.text(14, 46, 76), std::string(31, ' '));

  EXPECT_EQ(console_.text(15, 3, 76), std::string(74, ' '));
  const char* introduction[] = {
      " Welcome to KORVEL, the electronic filter calculator.  KORVEL allows "
      "fast ",
      " design of Butterworth, Chebyshev and User defined lumped element "
      "filters.",
      " Low pass, high pass and band pass frequency transformations are "
      "performed",
      " quickly and easily under user control.  KORVEL supports MMICAD, "
      "PSPICE   ",
      " and TOUCHSTONE circuit formats allowing you to verify your design "
      "using  ",
      " your favorite circuit simulator.                                  "
      "       ",
  };
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(console_.text(16 + i, 3, 76), introduction[i])
        << "row " << 16 + i;
  }

  for (int row = 3; row <= 21; ++row) {
    ASSERT_EQ(console_.foregrounds(row, 3, 76), std::string(74, 'f'))
        << "row " << row;
    ASSERT_EQ(console_.backgrounds(row, 3, 76), std::string(74, '3'))
        << "row " << row;
    ASSERT_EQ(console_.blinks(row, 3, 76), std::string(74, '.'))
        << "row " << row;
  }
}

// SetUp has already drawn the cyan box, so these are the values left behind by the drawing:
// background 5, not the box's 3.
TEST_F(WelcomeScreenTest, LeavesTheWorkingBackgroundMagenta) {
  EXPECT_EQ(colors_.background, 5);
  EXPECT_EQ(colors_.boxForeground, 15);
  EXPECT_EQ(colors_.textForeground, 15);
  EXPECT_EQ(colors_.highlightBackground, 1);
}

}  // namespace
}  // namespace korvel
