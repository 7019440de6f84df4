/*
 * Draws boxes and frames on a scripted console, then reads the cells back as strings and compares
 * them by text, background and foreground. Each test starts from a screen of dots in colour 7 on
 * 2, so a cell that drawing missed or overran stands out as a dot or a wrong colour digit. Colours
 * read back as one hexadecimal digit per cell, and row and column numbers start at 1. The box
 * tests check geometry, shadow and overlap; the frame tests check the fixed text lines, the border
 * and the rows that must stay untouched.
 */
#include "console/windows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "screen_rows.h"
#include "support/scripted_console.h"

namespace korvel {
namespace {

using ::korvel::testing::fillScreen;
using ::korvel::testing::golden;
using ::korvel::testing::Layer;
using ::korvel::testing::rows;
using ::korvel::testing::ScriptedConsole;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A dotted screen, grey on green, shows which cells a drawing touched.
class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override { fillScreen(console_, '.', 7, 2); }
  ScriptedConsole console_;
};

TEST_F(WindowsTest, ShadowBoxBordersInteriorAndOpaqueShadow) {
  // The arguments run top, left, bottom, right, foreground, background: rows 3..6, columns 5..12,
  // colour 15 on 5.
  drawShadowBox(console_, 3, 5, 6, 12, 15, 5);

  // Rows 2..8, columns 4..15: the box over 5..12, its right-hand shadow on
  // columns 13 and 14 from row 4, its lower shadow on row 7, columns 7..14.
  EXPECT_THAT(rows(console_, Layer::kText, 2, 8, 4, 15),
              ElementsAreArray(golden({
                  "............",
                  ".┌──────┐...",
                  ".│      │  .",
                  ".│      │  .",
                  ".└──────┘  .",
                  "...        .",
                  "............",
              })));
  // The first digit is column 4. The box's top row has no shadow beside it, and the lower shadow
  // starts two columns in from the left edge: "222" is columns 4..6, then eight zeros are columns
  // 7..14.
  EXPECT_THAT(rows(console_, Layer::kBackground, 2, 8, 4, 15),
              ElementsAre("222222222222",  //
                          "255555555222",  //
                          "255555555002",  //
                          "255555555002",  //
                          "255555555002",  //
                          "222000000002",  //
                          "222222222222"));
  // Only the background changes for the shadow; its blanks keep the box's
  // foreground.
  EXPECT_THAT(rows(console_, Layer::kForeground, 2, 8, 4, 15),
              ElementsAre("777777777777",  //
                          "7ffffffff777",  //
                          "7ffffffffff7",  //
                          "7ffffffffff7",  //
                          "7ffffffffff7",  //
                          "777ffffffff7",  //
                          "777777777777"));
  // Drawing leaves the box's colours current, so a caller that prints next writes in 15 on 5.
  EXPECT_EQ(console_.foreground(), 15);
  EXPECT_EQ(console_.background(), 5);
}

TEST_F(WindowsTest, NarrowAndFlatBoxes) {
  // right = left + 1 and bottom = top + 1: no interior at all.
  drawShadowBox(console_, 10, 20, 11, 21, 15, 5);
  // The shadow keeps its offsets on the smallest box: columns 22 and 23 beside row 11, and the
  // same two columns on row 12, since left + 2 = 22 and right + 2 = 23.
  EXPECT_THAT(rows(console_, Layer::kText, 9, 13, 19, 24),
              ElementsAreArray(golden({
                  "......",
                  ".┌┐...",
                  ".└┘  .",
                  "...  .",
                  "......",
              })));

  // An empty interior two rows high.
  drawShadowBox(console_, 15, 30, 18, 31, 15, 5);
  EXPECT_THAT(rows(console_, Layer::kText, 14, 20, 29, 34),
              ElementsAreArray(golden({
                  "......",
                  ".┌┐...",
                  ".││  .",
                  ".││  .",
                  ".└┘  .",
                  "...  .",
                  "......",
              })));
}

TEST_F(WindowsTest, BoxFullyReplacesAnEarlierBoxUnderIt) {
  // Overlaps the second box in rows 6..9 and columns 20..40, so leftovers of its border or colours
  // would show there.
  drawShadowBox(console_, 4, 10, 9, 40, 14, 1);
  drawShadowBox(console_, 6, 20, 12, 50, 15, 5);

  ScriptedConsole alone;
  fillScreen(alone, '.', 7, 2);
  drawShadowBox(alone, 6, 20, 12, 50, 15, 5);

  // Every cell of the second box and its shadow is as if drawn alone.
  auto covered = [](int row, int column) {
    const bool box = row >= 6 && row <= 12 && column >= 20 && column <= 50;
    // The right-hand shadow begins one row below the top, 6 + 1 = 7, and is two columns wide.
    const bool rightShadow =
        row >= 7 && row <= 12 && (column == 51 || column == 52);
    // The lower shadow is one row at bottom + 1 = 13, from left + 2 = 22 to right + 2 = 52.
    const bool lowerShadow = row == 13 && column >= 22 && column <= 52;
    return box || rightShadow || lowerShadow;
  };
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (covered(row, column)) {
        // A fatal assertion stops at the first differing cell instead of reporting hundreds.
        ASSERT_EQ(console_.screen().at(row, column),
                  alone.screen().at(row, column))
            << "row " << row << ", column " << column;
      }
    }
  }
  // The earlier box still shows outside the later one.
  EXPECT_EQ(console_.text(4, 10, 12), testing::cp437("┌──"));
  EXPECT_EQ(console_.backgrounds(5, 10, 12), "111");
}

TEST_F(WindowsTest, StandardFrameWithTitleAndBottomLine) {
  drawStandardFrame(console_);

  EXPECT_EQ(console_.text(2, 1, 11), testing::cp437("..┌────────"));
  EXPECT_EQ(console_.text(2, 12, 51),
            " KORVEL V2.0 Filter Synthesis Program - ");
  // An 18-character attribution (columns 52..69) and one blank.
  const std::string titleAttribution = console_.text(2, 52, 69);
  // The attribution's wording is left free; non-blank ends pin its width and position.
  EXPECT_NE(titleAttribution.front(), ' ');
  EXPECT_NE(titleAttribution.back(), ' ');
  EXPECT_EQ(console_.text(2, 70, 80), testing::cp437(" ──────┐..."));

  // 2 + 1 + 73 + 1 + 3 makes 80 columns, with the border in columns 3 and 77.
  const std::string interior =
      testing::cp437("..│") + std::string(73, ' ') + testing::cp437("│...");
  for (int row = 3; row <= 22; ++row) {
    ASSERT_EQ(console_.text(row), interior) << "row " << row;
    ASSERT_EQ(console_.backgrounds(row), "22" + std::string(75, '3') + "222")
        << "row " << row;
  }

  EXPECT_EQ(console_.text(23, 1, 16), testing::cp437("..└──────────── "));
  // A 43-character attribution (columns 17..59) between two blanks.
  const std::string bottomAttribution = console_.text(23, 17, 59);
  EXPECT_NE(bottomAttribution.front(), ' ');
  EXPECT_NE(bottomAttribution.back(), ' ');
  EXPECT_EQ(console_.text(23, 60, 80), testing::cp437(" ────────────────┘..."));

  // Light red border, white lines, all on cyan.
  const std::string titleColours = std::string(2, '7') + std::string(9, 'c') +
                                   std::string(59, 'f') + std::string(7, 'c') +
                                   std::string(3, '7');
  // The runs add up to 80. White covers columns 12..70, which takes in the blanks around the title
  // text.
  EXPECT_EQ(console_.foregrounds(2), titleColours);
  // Here white covers columns 16..60: the 43 characters and a blank on either side.
  const std::string bottomColours = std::string(2, '7') + std::string(13, 'c') +
                                    std::string(45, 'f') +
                                    std::string(17, 'c') + std::string(3, '7');
  EXPECT_EQ(console_.foregrounds(23), bottomColours);
  EXPECT_EQ(console_.foregrounds(10, 3, 77), std::string(75, 'c'));
  for (int row : {2, 23}) {
    EXPECT_EQ(console_.backgrounds(row), "22" + std::string(75, '3') + "222")
        << "row " << row;
  }

  // Rows 1, 24 and 25 stay untouched.
  for (int row : {1, 24, 25}) {
    EXPECT_EQ(console_.text(row), std::string(80, '.')) << "row " << row;
    EXPECT_EQ(console_.backgrounds(row), std::string(80, '2')) << "row " << row;
  }
  EXPECT_EQ(console_.foreground(), 15);
  EXPECT_EQ(console_.background(), 3);
}

TEST_F(WindowsTest, FrameLinesStandAtFixedPositionsWhateverTheBounds) {
  // The border follows the bounds given, while the two text lines keep rows 2 and 23. The dots
  // checked beside them show that no border is drawn there.
  drawScreenFrame(console_, 5, 10, 20, 70);

  EXPECT_EQ(console_.text(5, 9, 11), testing::cp437(".┌─"));
  EXPECT_EQ(console_.text(2, 1, 11), std::string(11, '.'));
  EXPECT_EQ(console_.text(2, 12, 51),
            " KORVEL V2.0 Filter Synthesis Program - ");
  EXPECT_EQ(console_.text(2, 71, 71), ".");
  EXPECT_EQ(console_.text(23, 15, 16), ". ");
  EXPECT_EQ(console_.text(23, 60, 61), " .");
  EXPECT_EQ(console_.foregrounds(23, 16, 60), std::string(45, 'f'));
}

}  // namespace
}  // namespace korvel
