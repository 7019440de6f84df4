#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "platform/terminal_console.h"

namespace korvel {
namespace {

std::string describe(const CellStyle& s) {
  return std::to_string(s.foreground) + "/" + std::to_string(s.background) +
         (s.bold ? " bold" : "") + (s.blink ? " blink" : "") +
         (s.reverse ? " reverse" : "");
}

TEST(TerminalColor, PaletteToTerminalNumbers) {
  // Palette: black blue green cyan red magenta brown grey, then bright.
  // Terminal: black red green yellow blue magenta cyan white, then bright.
  const int expected[16] = {0, 4,  2,  6,  1, 5,  3,  7,
                            8, 12, 10, 14, 9, 13, 11, 15};
  for (int color = 0; color < 16; ++color) {
    EXPECT_EQ(terminalColor(color), expected[color]) << color;
  }
}

TEST(StyleForCell, ScreenColoursOnEachKindOfTerminal) {
  struct Case {
    int foreground;
    int background;
    ColorDepth depth;
    CellStyle expected;
  } cases[] = {
      // Sixteen colours: white on magenta, light red on cyan, white on blue.
      {15, 5, ColorDepth::kSixteen, {15, 5}},
      {12, 3, ColorDepth::kSixteen, {9, 6}},
      {15, 1, ColorDepth::kSixteen, {15, 4}},
      {28, 3, ColorDepth::kSixteen, {9, 6, false, true}},
      {0, 7, ColorDepth::kSixteen, {0, 7}},
      // Eight colours: bright as bold.
      {15, 5, ColorDepth::kEight, {7, 5, true}},
      {12, 3, ColorDepth::kEight, {1, 6, true}},
      {7, 0, ColorDepth::kEight, {7, 0}},
      {28, 3, ColorDepth::kEight, {1, 6, true, true}},
      // No colours: the highlight (blue) and light grey reversed.
      {15, 1, ColorDepth::kMonochrome, {-1, -1, false, false, true}},
      {0, 7, ColorDepth::kMonochrome, {-1, -1, false, false, true}},
      {15, 5, ColorDepth::kMonochrome, {-1, -1}},
      {15, 4, ColorDepth::kMonochrome, {-1, -1}},
      {31, 3, ColorDepth::kMonochrome, {-1, -1, false, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(styleForCell(c.foreground, c.background, c.depth)),
              describe(c.expected))
        << c.foreground << " on " << c.background << " depth "
        << static_cast<int>(c.depth);
  }
}

// With colours, no two palette combinations look alike; so whatever the
// screens draw in different colours stays different on the terminal.
TEST(StyleForCell, DistinctColoursStayDistinct) {
  for (ColorDepth depth : {ColorDepth::kSixteen, ColorDepth::kEight}) {
    std::set<std::tuple<int, int, bool, bool>> seen;
    for (int foreground = 0; foreground < 32; ++foreground) {
      for (int background = 0; background < 8; ++background) {
        const CellStyle s = styleForCell(foreground, background, depth);
        EXPECT_TRUE(
            seen.emplace(s.foreground, s.background, s.bold, s.blink).second)
            << foreground << " on " << background;
        EXPECT_GE(s.background, 0);
        EXPECT_LE(s.background, 7);
        EXPECT_LE(s.foreground, depth == ColorDepth::kEight ? 7 : 15);
      }
    }
  }
}

TEST(EnlargeRequest, TwentyFourRowsOfEightyAreEnough) {
  struct Case {
    int columns;
    int rows;
    std::optional<std::string> expected;
  } cases[] = {
      // Large enough: the whole grid, or all of it but its last row.
      {80, 25, std::nullopt},
      {80, 24, std::nullopt},
      {200, 60, std::nullopt},
      // One row or one column short of that.
      {80, 23, "Please enlarge the window to 80 x 24 (now 80 x 23)"},
      {79, 24, "Please enlarge the window to 80 x 24 (now 79 x 24)"},
      {79, 25, "Please enlarge the window to 80 x 24 (now 79 x 25)"},
      {1, 1, "Please enlarge the window to 80 x 24 (now 1 x 1)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(enlargeRequest(c.columns, c.rows), c.expected)
        << c.columns << " x " << c.rows;
  }
}

}  // namespace
}  // namespace korvel
