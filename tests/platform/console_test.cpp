// The console's shared drawing logic: colours, cursor, clipping.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scripted_console.h"

namespace korvel {
namespace {

using testing::ScriptedConsole;

TEST(ConsoleTest, WritesInTheCurrentColoursAndAdvancesTheCursor) {
  ScriptedConsole console;
  console.setColors(15 + 16, 1);  // blinking white on blue
  console.writeAt(3, 10, "ab");
  EXPECT_EQ(console.text(3, 10, 11), "ab");
  // The blink offset stays part of the stored foreground, so 15 + 16 reads back as 31.
  EXPECT_EQ(console.screen().at(3, 10).foreground, 31);
  EXPECT_EQ(console.screen().at(3, 11).background, 1);
  EXPECT_EQ(console.cursorRow(), 3);
  EXPECT_EQ(console.cursorColumn(), 12);
  console.endLine();
  EXPECT_EQ(console.cursorRow(), 4);
  EXPECT_EQ(console.cursorColumn(), 1);
}

TEST(ConsoleTest, ClearKeepsTheForegroundAndFillsWithTheBackground) {
  ScriptedConsole console;
  console.setColors(12, 2);
  console.writeAt(5, 5, "x");
  console.setBackground(5);
  console.clearScreen();
  EXPECT_EQ(console.foreground(), 12);
  EXPECT_EQ(console.text(5, 5, 5), " ");
  // One digit per column: row 25 must be background 5 across all 80 columns, so the fill reaches
  // the bottom row.
  EXPECT_EQ(console.backgrounds(25), std::string(80, '5'));
  EXPECT_EQ(console.cursorRow(), 1);
  EXPECT_EQ(console.cursorColumn(), 1);
}

TEST(ConsoleTest, TextIsClippedAtTheScreenEdgeAndNeverWraps) {
  ScriptedConsole console;
  console.setColors(7, 0);
  console.clearScreen();
  // A copy taken before the clipped writes, as the reference for the final comparison.
  const Screen before = console.screen();
  console.setColors(15, 4);
  // Only columns 78 to 80 remain, so 3 of the 300 characters land.
  console.writeAt(10, 78, std::string(300, '#'));
  EXPECT_EQ(console.text(10, 78, 80), "###");
  EXPECT_EQ(console.text(11), before.text(11));  // nothing spilled over
  // Rows and columns off the screen take nothing at all.
  console.writeAt(0, 1, "top");
  console.writeAt(26, 1, "bottom");
  // Clipping on the left drops characters rather than shifting the text: a to d fall on columns -3
  // to 0, e lands on 1 and f on 2.
  console.writeAt(5, -3, "abcdef");
  EXPECT_EQ(console.text(5, 1, 2), "ef");
  // Blanking the five written cells in the cleared colours leaves any other changed cell to fail
  // the comparison.
  console.setColors(7, 0);
  console.writeAt(10, 78, "   ");
  console.writeAt(5, 1, "  ");
  EXPECT_EQ(console.screen(), before);
}

}  // namespace
}  // namespace korvel
