/*
 * Pins down how editLine lets a user change a text inside a field of fixed width: what the text
 * becomes, how often the bell rings and what the screen shows. A ScriptedConsole stands in for
 * keyboard and screen, so the keys are queued first, the cursor is put on the field's first cell,
 * and then editLine is called. It returns on Enter; a script without Enter ends in
 * ScriptExhausted, which leaves the screen as it stood in mid-edit. The text goes in by reference
 * and is both the starting value and the result.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_rows.h"
#include "support/scripted_console.h"

namespace korvel {
namespace {

using ::korvel::testing::fillScreen;
using ::korvel::testing::ScriptedConsole;
using ::korvel::testing::ScriptExhausted;

constexpr int kRow = 11;
constexpr int kColumn = 50;

// A field at row 11, column 50 on a dotted grey-on-green screen, edited in
// white on magenta with a blue cursor cell, as every caller does.
class LineEditorTest : public ::testing::Test {
 protected:
  // Dots in 7 on 2 mark cells the editor has left alone, so a blank that it wrote can be told from
  // a cell it did not touch.
  void SetUp() override { fillScreen(console_, '.', 7, 2); }

  // editLine is given no position and starts the field at the cursor, so moveTo has to come first.
  // Row and column are parameters for the tests that push the field against the screen's edge.
  void edit(std::string& text, int width, int row = kRow,
            int column = kColumn) {
    console_.moveTo(row, column);
    editLine(console_, text, width, 15, 5, 1);
  }

  // Runs the script and stops at the next key wait, to look at the field
  // as the user sees it mid-edit.
  void editUntilScriptEnds(std::string& text, int width) {
    // This has to precede the edit, since the keys run out inside it. The script must not contain
    // Enter, or editLine would return and EXPECT_THROW would fail.
    console_.allowEndOfScript();
    EXPECT_THROW(edit(text, width), ScriptExhausted);
  }

  void press(const std::vector<Key>& keys) {
    for (const Key& key : keys) console_.press(key);
  }

  ScriptedConsole console_;
};

std::vector<Key> repeated(Key key, int times) {
  // A negative count would wrap to a huge size in the cast, so times has to be zero or more.
  return std::vector<Key>(static_cast<std::size_t>(times), key);
}

// std::vector has no operator+, so this one joins key scripts in reading order. The left operand
// is taken by value, so a chain of several parts appends to a temporary and leaves named operands
// unchanged.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<Key> typed(std::string_view text) {
  std::vector<Key> result;
  // The cast keeps a byte above 127 from turning negative where char is signed. No Enter is added.
  for (char c : text)
    result.push_back(Key::plain(static_cast<std::uint8_t>(c)));
  return result;
}

TEST_F(LineEditorTest, EntryShowsPaddedTextCursorCellAndIndicator) {
  std::string text = "5 ";
  editUntilScriptEnds(text, 6);

  // The text has two characters and the field six: columns 50 to 55 take the field's colours,
  // padded with blanks, while 49 and 56 keep their dots. Colour strings hold one hexadecimal digit
  // per cell, so colour 15 reads 'f', and the cursor cell at column 50 is the single '1'.
  EXPECT_EQ(console_.text(kRow, 49, 57), ".5     ..");
  EXPECT_EQ(console_.backgrounds(kRow, 49, 57), "215555522");
  EXPECT_EQ(console_.foregrounds(kRow, 49, 57), "7ffffff77");
  EXPECT_EQ(console_.blinks(kRow, 49, 57), ".b.......");

  EXPECT_EQ(console_.text(22, 65, 75), ".<INS>=OFF.");
  EXPECT_EQ(console_.backgrounds(22, 65, 75), "25555555552");
  EXPECT_EQ(console_.foregrounds(22, 65, 75), "7fffffffff7");
}

// Whether a character is taken depends on the cursor's place. Overwriting needs an existing
// character, or the place just past the end when that is the field's last cell: "5 " with 1, 2, 3
// becomes "12" and the 3 beeps, while "12345" takes a 6 in cell 6. Inserting needs a place within
// the width, but the length may grow beyond it: x typed on cell 6 of "123456" gives "12345x6", and
// one place further right it beeps.
TEST_F(LineEditorTest, EditedTexts) {
  const Key f1 = Key::extended(keys::kF1);
  const Key home = Key::extended(keys::kHome);
  struct Case {
    const char* label;
    std::string text;
    int width;
    std::vector<Key> keys;
    std::string result;
    int bells;
  } cases[] = {
      // Overwrite mode.
      {"replaces, then beeps past the end short of the last cell", "5 ", 6,
       typed("123"), "12", 1},
      {"appends on the last cell only", "12345", 6,
       repeated(keys::right, 5) + typed("67"), "123456", 1},
      {"keeps the trailing blanks", "50    ", 6, typed("75"), "75    ", 0},
      {"Enter first returns the text unchanged", "abc", 6, {}, "abc", 0},
      {"an emptied text refuses overwriting", "ab", 6,
       repeated(keys::right, 2) + repeated(keys::backspace, 2) + typed("x"), "",
       1},
      {"Right stops one past the last character", "123456", 6,
       repeated(keys::right, 8) + typed("x") + std::vector{keys::backspace},
       "12345", 1},
      {"control characters are stored as typed",
       "abc",
       6,
       {keys::escape, keys::tab},
       "\x1b\tc",
       0},
      // Insert mode.
      {"insert at the start grows the text past the field",
       "50    ",
       6,
       {keys::insert, Key::plain('7')},
       "750    ",
       0},
      {"insert into an emptied text", "ab", 6,
       repeated(keys::right, 2) + repeated(keys::backspace, 2) +
           std::vector{keys::insert} + typed("xy"),
       "xy", 0},
      {"insert on the last cell of the field", "12345", 6,
       std::vector{keys::insert} + repeated(keys::right, 5) + typed("xy"),
       "12345x", 1},
      {"insert inside a full field", "123456", 6,
       std::vector{keys::insert} + repeated(keys::right, 5) + typed("x"),
       "12345x6", 0},
      {"insert past the width beeps", "123456", 6,
       std::vector{keys::insert} + repeated(keys::right, 6) + typed("x"),
       "123456", 1},
      {"Insert twice is overwrite again",
       "12",
       6,
       {keys::insert, keys::insert, Key::plain('9')},
       "92",
       0},
      // Deleting and moving.
      {"Delete removes the character under the cursor",
       "12345",
       6,
       {keys::right, keys::del},
       "1345",
       0},
      {"Delete at the end does nothing",
       "12",
       6,
       {keys::right, keys::right, keys::del},
       "12",
       0},
      {"Backspace removes the character left of the cursor",
       "12345",
       6,
       {keys::right, keys::right, keys::backspace},
       "1345",
       0},
      {"Backspace and Left at the start do nothing",
       "12",
       6,
       {keys::backspace, keys::left, Key::plain('9')},
       "92",
       0},
      {"other extended keys are ignored without a beep",
       "12",
       6,
       {keys::up, keys::down, home, f1, Key::plain('9')},
       "92",
       0},
  };
  for (const Case& c : cases) {
    ScriptedConsole console;
    for (const Key& key : c.keys) console.press(key);
    // Enter is added here, so the scripts above leave it out and the case with no keys tests Enter
    // alone.
    console.press(keys::enter);
    std::string text = c.text;
    console.moveTo(kRow, kColumn);
    editLine(console, text, c.width, 15, 5, 1);
    EXPECT_EQ(text, c.result) << c.label;
    EXPECT_EQ(console.bellCount(), c.bells) << c.label;
    // A leftover key would mean that the editor returned before it reached Enter, which the text
    // alone might not reveal.
    EXPECT_EQ(console.pendingKeys(), 0u) << c.label;
  }
}

// The cursor may stand one past the text, even right of the field. In the last case the inserted 0
// makes seven characters and leaves the cursor on the second; six Rights bring it to place 8,
// column 57, and the seventh changes nothing.
TEST_F(LineEditorTest, FieldAsShownAfterEachKindOfEdit) {
  struct Case {
    const char* label;
    std::string text;
    std::vector<Key> keys;
    // Six field cells and the two right of them, where a dot means not written. The literal with
    // the two \xFE squares is split before its "c", because c is a hexadecimal digit and would be
    // read as part of the escape.
    std::string cells;  // columns 50..57
    int cursorColumn;
  } cases[] = {
      {"Backspace moves the rest left and clears the last cell",
       "12345",
       {keys::right, keys::right, keys::backspace},
       "1345  ..",
       51},
      {"Backspace at the end blanks the last character", "12345",
       repeated(keys::right, 5) + std::vector{keys::backspace}, "1234  ..", 54},
      {"Backspace on the last character moves it left", "12345",
       repeated(keys::right, 4) + std::vector{keys::backspace}, "1235  ..", 53},
      {"Delete moves the rest left and clears the last cell",
       "12345",
       {keys::right, keys::del},
       "1345  ..",
       51},
      {"insert shifts the rest right",
       "123",
       {keys::insert, keys::right, Key::plain('x')},
       "1x23  ..",
       52},
      {"insert into a full field shows the text past it",
       "123456",
       {keys::insert, Key::plain('0')},
       "0123456.",
       51},
      {"appending on the last cell puts the cursor past the field", "12345",
       repeated(keys::right, 5) + std::vector{Key::plain('6')}, "123456 .", 56},
      {"control characters are shown as a small square",
       "abc",
       {keys::escape, keys::tab},
       "\xFE\xFE"
       "c   ..",
       52},
      // Moving the cursor over characters right of the field leaves them
      // shown there.
      {"cells past the field keep their characters", "123456",
       std::vector{keys::insert, Key::plain('0')} + repeated(keys::right, 7),
       "0123456 ", 57},
  };
  for (const Case& c : cases) {
    ScriptedConsole console;
    fillScreen(console, '.', 7, 2);
    for (const Key& key : c.keys) console.press(key);
    console.allowEndOfScript();
    std::string text = c.text;
    console.moveTo(kRow, kColumn);
    // The scripts lack Enter because Enter redraws the field in normal colours, and the cursor
    // cell would be gone.
    EXPECT_THROW(editLine(console, text, 6, 15, 5, 1), ScriptExhausted);
    EXPECT_EQ(console.text(kRow, 50, 57), c.cells) << c.label;
    // Exactly one cursor cell, blinking on blue.
    std::string blinks(8, '.');
    // Subtracting 50 turns the column into an index, so a case's cursor column has to lie in 50 to
    // 57.
    blinks[static_cast<std::size_t>(c.cursorColumn - 50)] = 'b';
    EXPECT_EQ(console.blinks(kRow, 50, 57), blinks) << c.label;
    EXPECT_EQ(console.backgrounds(kRow, c.cursorColumn, c.cursorColumn), "1")
        << c.label;
  }
}

TEST_F(LineEditorTest, IndicatorFollowsTheMode) {
  std::string text = "12";
  press({keys::insert});
  editUntilScriptEnds(text, 6);
  // The blank after ON makes it cover the same nine cells as OFF; without it the last F would stay
  // on the screen.
  EXPECT_EQ(console_.text(22, 66, 74), "<INS>=ON ");
  EXPECT_EQ(console_.foregrounds(22, 66, 74), std::string(9, 'f'));
  EXPECT_EQ(console_.backgrounds(22, 66, 74), std::string(9, '5'));
}

TEST_F(LineEditorTest, EnterRedrawsTheFieldAndMovesToTheNextRow) {
  std::string text = "50    ";
  press({keys::insert, Key::plain('7'), keys::enter});
  edit(text, 6);
  EXPECT_EQ(text, "750    ");
  // All seven characters in normal colours, nothing blinking.
  EXPECT_EQ(console_.text(kRow, 49, 58), ".750    ..");
  EXPECT_EQ(console_.blinks(kRow, 49, 58), std::string(10, '.'));
  EXPECT_EQ(console_.backgrounds(kRow, 49, 58), "2555555522");
  EXPECT_EQ(console_.cursorRow(), kRow + 1);
  EXPECT_EQ(console_.cursorColumn(), 1);
  // The indicator is left showing the last mode.
  EXPECT_EQ(console_.text(22, 66, 74), "<INS>=ON ");

  // The next call starts afresh: overwrite mode, cursor on the first cell.
  text = "12";
  // Overwriting gives "92"; had insert mode carried over from the first call, the result would be
  // "912".
  press({Key::plain('9'), keys::enter});
  edit(text, 6);
  EXPECT_EQ(text, "92");
  EXPECT_EQ(console_.text(22, 66, 74), "<INS>=OFF");
}

TEST_F(LineEditorTest, LongInsertNearTheRightEdgeStaysOnItsRow) {
  // A copy taken before the edit, so the comparison below still has the original cells after
  // console_ changes.
  const Screen before = console_.screen();
  // Insert 300 characters at the field's first cell, walk the cursor far
  // past the screen's edge, edit there, and come back.
  std::vector<Key> script{keys::insert};
  for (int i = 0; i < 300; ++i) {
    script.push_back(Key::plain('x'));
    // Left puts the cursor back on the first cell after each x. Without it the cursor would leave
    // the six-cell field after six characters, and the remaining inserts would beep.
    script.push_back(keys::left);
  }
  script =
      script + repeated(keys::right, 400) +
      std::vector{keys::insert, Key::plain('y'), keys::backspace, keys::del} +
      repeated(keys::left, 150) + std::vector{keys::del, keys::enter};
  // Of the 400 Rights, 300 move the cursor, to place 301, one past the end. The second Insert
  // switches back to overwrite, so y beeps; Backspace leaves 299 characters with the cursor at
  // place 300, where Delete does nothing. The 150 Lefts reach place 150, and the last Delete
  // leaves 298.
  press(script);

  std::string text;
  edit(text, 6, kRow, 70);
  EXPECT_EQ(text, std::string(298, 'x'));
  EXPECT_EQ(console_.bellCount(), 1);  // the 'y' past the end

  // Only the field's row from column 70 and the indicator changed.
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const bool field = row == kRow && column >= 70;
      const bool indicator = row == 22 && column >= 66 && column <= 74;
      if (field || indicator) continue;
      ASSERT_EQ(console_.screen().at(row, column), before.at(row, column))
          << "row " << row << ", column " << column;
    }
  }
  EXPECT_EQ(console_.text(kRow, 70, 80), std::string(11, 'x'));
  EXPECT_EQ(console_.cursorRow(), kRow + 1);
  EXPECT_EQ(console_.cursorColumn(), 1);
}

TEST_F(LineEditorTest, FieldOnTheBottomRightCornerIsSafe) {
  const Screen before = console_.screen();
  std::string text = "abc";
  press({keys::insert, Key::plain('1'), Key::plain('2'), keys::right,
         keys::right, keys::right, keys::enter});
  // Just two of the field's three cells, columns 79 and 80, are on the screen. The two inserts
  // bring the cursor to place 3, beyond the edge, and the three Rights take it to place 6, one
  // past "12abc".
  edit(text, 3, 25, 79);
  EXPECT_EQ(text, "12abc");
  EXPECT_EQ(console_.text(25, 79, 80), "12");
  for (int column = 1; column <= 78; ++column) {
    ASSERT_EQ(console_.screen().at(25, column), before.at(25, column))
        << "column " << column;
  }
  // Writing into the bottom right corner can make a console scroll. That would bring row 25 up to
  // row 24, so the dots here show that it did not happen.
  EXPECT_EQ(console_.text(24), std::string(80, '.'));
}

}  // namespace
}  // namespace korvel
