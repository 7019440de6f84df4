/*
 * Checks menus that drawMenu paints and selectMenuItem then drives on a scripted console. The
 * drawing step paints the title box, the items box and their shadows but no highlight; the
 * selecting step adds the highlight, reads keys until an item is chosen and writes that item's key
 * into choice. The same string also decides which item is highlighted at the start, so the
 * table-driven tests pass a copy of the case's value. Items live in slots 1 to itemCount, and much
 * of the checking concerns empty slots and the slots just outside that range.
 */
#include "console/menus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_rows.h"
#include "support/scripted_console.h"

namespace korvel {
namespace {

using ::korvel::testing::fillScreen;
using ::korvel::testing::golden;
using ::korvel::testing::Layer;
using ::korvel::testing::rows;
using ::korvel::testing::ScriptedConsole;
using ::testing::ElementsAreArray;

// The program's main menu: white on magenta, highlight white on blue.
MenuDef mainMenu() {
  // The 8 is the row of the title box's bottom border. The items box starts four rows lower, on
  // row 12, and spans columns 20 to 54, so item i stands on row 12 + i: rows 13 to 17 for these
  // five.
  return MenuDef{"Filter Transformations", 5, 8, 20, 54, 15, 5, 15, 1};
}

// Slot 0 is a filler, so that an item's index equals its number in the menu. The last value is the
// place of the key in the label, counted from 1: in "Low Pass to High Pass" the H is character 13.
MenuItems mainMenuItems() {
  return {
      MenuItem{},
      MenuItem{"Low Pass to Low Pass", "L", 1},
      MenuItem{"Low Pass to High Pass", "H", 13},
      MenuItem{"Low Pass to Band Pass", "B", 13},
      MenuItem{"Start a New Low Pass Prototype", "N", 9},
      MenuItem{"Quit", "Q", 1},
  };
}

// Same place and colours as the main menu, with a variable number of items. The bottom border
// falls on row 13 + itemCount, and the item list passed along needs itemCount + 1 slots because of
// slot 0.
MenuDef smallMenu(int itemCount) {
  return MenuDef{"Choose", itemCount, 8, 20, 54, 15, 5, 15, 1};
}

// Rows of the items whose label starts on a blue cell.
std::vector<int> highlightedRows(const ScriptedConsole& console,
                                 const MenuDef& menu) {
  std::vector<int> result;
  // One probe per item is enough, at column left + 3, because the highlight begins on the label's
  // first cell. Comparing the result with a one-element vector therefore also shows that no second
  // item is lit.
  for (int i = 1; i <= menu.itemCount; ++i) {
    const int row = menu.top + 4 + i;
    if (console.backgrounds(row, menu.left + 3, menu.left + 3) == "1") {
      result.push_back(row);
    }
  }
  return result;
}

class MenusTest : public ::testing::Test {
 protected:
  // The dotted ground shows where painting stops: a dot in an expected picture is a cell the menu
  // left alone.
  void SetUp() override { fillScreen(console_, '.', 7, 2); }
  ScriptedConsole console_;
};

TEST_F(MenusTest, MainMenuTitleBoxItemsBoxAndShadows) {
  drawMenu(console_, mainMenu(), mainMenuItems());

  // Rows 5..20, columns 19..57.
  EXPECT_THAT(rows(console_, Layer::kText, 5, 20, 19, 57),
              ElementsAreArray(golden({
                  ".......................................",
                  ".......┌────────────────────────┐......",
                  ".......│ Filter Transformations │  ....",
                  ".......└────────────────────────┘  ....",
                  ".........                          ....",
                  ".......................................",
                  ".......................................",
                  ".┌─────────────────────────────────┐...",
                  ".│  Low Pass to Low Pass           │  .",
                  ".│  Low Pass to High Pass          │  .",
                  ".│  Low Pass to Band Pass          │  .",
                  ".│  Start a New Low Pass Prototype │  .",
                  ".│  Quit                           │  .",
                  ".└─────────────────────────────────┘  .",
                  "...                                   .",
                  ".......................................",
              })));
  // Background 0 is the shadow. It has the box's shape moved two columns right and one row down,
  // and just the part that sticks out is visible: the items box spans columns 20 to 54, its shadow
  // on row 19 columns 22 to 56.
  EXPECT_THAT(rows(console_, Layer::kBackground, 5, 20, 19, 57),
              ElementsAreArray({
                  "222222222222222222222222222222222222222",
                  "222222255555555555555555555555555222222",
                  "222222255555555555555555555555555002222",
                  "222222255555555555555555555555555002222",
                  "222222222000000000000000000000000002222",
                  "222222222222222222222222222222222222222",
                  "222222222222222222222222222222222222222",
                  "255555555555555555555555555555555555222",
                  "255555555555555555555555555555555555002",
                  "255555555555555555555555555555555555002",
                  "255555555555555555555555555555555555002",
                  "255555555555555555555555555555555555002",
                  "255555555555555555555555555555555555002",
                  "255555555555555555555555555555555555002",
                  "222000000000000000000000000000000000002",
                  "222222222222222222222222222222222222222",
              }));
  // Row 16 holds the item whose key is the N at column 31. The row has one foreground colour from
  // border to border, so the key letter is not set apart.
  EXPECT_EQ(console_.foregrounds(16, 20, 54), std::string(35, 'f'));
  EXPECT_TRUE(highlightedRows(console_, mainMenu()).empty());
  // The painting is done in 15 on 5, but the console's current colours end up as 7 on 0, so later
  // output does not inherit the menu's.
  EXPECT_EQ(console_.foreground(), 7);
  EXPECT_EQ(console_.background(), 0);
}

TEST_F(MenusTest, InitialHighlightCoversTheLabelOnly) {
  struct Case {
    std::string choice;
    int row;
    int labelLength;
  } cases[] = {
      {"N", 16, 30},  // "Start a New Low Pass Prototype"
      {"L", 13, 20},
      {"", 17, 4},   // no choice: the last item
      {"X", 17, 4},  // unknown choice: the last item
  };
  for (const Case& c : cases) {
    ScriptedConsole console;
    drawMenu(console, mainMenu(), mainMenuItems());
    // With no keys queued, selectMenuItem paints the highlight and stops at its first key wait,
    // which is the state to look at.
    console.allowEndOfScript();
    std::string choice = c.choice;
    EXPECT_THROW(selectMenuItem(console, mainMenu(), mainMenuItems(), choice),
                 testing::ScriptExhausted);
    const auto label = static_cast<std::size_t>(c.labelLength);
    // Columns 21 to 53 are the 33 cells between the borders: two blanks, the label and the rest of
    // the remaining 31. For "L" that is 2 + 20 + 11. The longest label has 30 characters, so the
    // unsigned subtraction does not wrap.
    const std::string expected = std::string(2, '5') + std::string(label, '1') +
                                 std::string(31 - label, '5');
    EXPECT_EQ(console.backgrounds(c.row, 21, 53), expected)
        << "choice '" << c.choice << "'";
    EXPECT_EQ(console.foregrounds(c.row, 23, 23), "f");
    EXPECT_EQ(highlightedRows(console, mainMenu()), std::vector<int>{c.row})
        << "choice '" << c.choice << "'";
  }
}

// Arrows move the highlight and need Enter to choose, while a hot key in upper or lower case
// chooses at once, which is why those scripts have no Enter. Moves wrap round: from N in slot 4,
// two Downs pass slot 5 and reach L in slot 1. The last case sends eight refused keys, one bell
// each, and the Enter after them still picks N.
TEST_F(MenusTest, MainMenuKeys) {
  const Key f1 = Key::extended(keys::kF1);
  struct Case {
    const char* label;
    std::string choice;
    std::vector<Key> keys;
    std::string chosen;
    int bells;
  } cases[] = {
      {"Enter on the initial item", "N", {keys::enter}, "N", 0},
      {"empty choice starts on the last item", "", {keys::enter}, "Q", 0},
      {"last item's key starts on the last item", "Q", {keys::enter}, "Q", 0},
      {"unknown choice starts on the last item", "X", {keys::enter}, "Q", 0},
      {"Up from the first wraps to the last",
       "L",
       {keys::up, keys::enter},
       "Q",
       0},
      {"Down from the last wraps to the first",
       "N",
       {keys::down, keys::down, keys::enter},
       "L",
       0},
      {"Up moves one item", "N", {keys::up, keys::enter}, "B", 0},
      {"Down from H four times wraps to L",
       "H",
       {keys::down, keys::down, keys::down, keys::down, keys::enter},
       "L",
       0},
      {"lower-case hot key", "N", {Key::plain('h')}, "H", 0},
      {"upper-case hot key", "L", {Key::plain('B')}, "B", 0},
      {"q quits", "N", {Key::plain('q')}, "Q", 0},
      {"hot key after moving", "N", {keys::down, Key::plain('l')}, "L", 0},
      {"refused keys beep and keep the highlight",
       "N",
       {keys::escape, keys::tab, f1, keys::left, keys::right, Key::plain('z'),
        Key::plain('7'), Key::plain(' '), keys::enter},
       "N",
       8},
  };
  for (const Case& c : cases) {
    ScriptedConsole console;
    for (const Key& key : c.keys) console.press(key);
    drawMenu(console, mainMenu(), mainMenuItems());
    std::string choice = c.choice;
    selectMenuItem(console, mainMenu(), mainMenuItems(), choice);
    EXPECT_EQ(choice, c.chosen) << c.label;
    EXPECT_EQ(console.bellCount(), c.bells) << c.label;
    // A leftover key would mean that the menu returned too soon, for instance by taking a refused
    // key as a choice.
    EXPECT_EQ(console.pendingKeys(), 0u) << c.label;
    // The chosen item stays highlighted, and only that one.
    const int chosenRow =
        12 + static_cast<int>(std::string("LHBNQ").find(c.chosen)) + 1;
    // The search string lists the keys in slot order, so the position found gives the row: "B" is
    // at index 2, hence 12 + 2 + 1 = 15.
    EXPECT_EQ(highlightedRows(console, mainMenu()), std::vector<int>{chosenRow})
        << c.label;
    EXPECT_EQ(console.foreground(), 7) << c.label;
    EXPECT_EQ(console.background(), 0) << c.label;
  }
}

// A slot counts as empty when it is a bare MenuItem{}, and also when its last value is 0 despite a
// label and a key, as with "Gone". An arrow walks on over empty slots between the ends, but slots
// 1 and itemCount stop it even when empty: with 1 and 2 empty, Up from 3 passes 2 and halts on 1.
TEST_F(MenusTest, ArrowsPassOverEmptySlots) {
  const MenuItem empty{};
  struct Case {
    const char* label;
    MenuItems items;
    std::string choice;
    std::vector<Key> keys;
    std::string chosen;
    int bells;
  } cases[] = {
      {"Down from 1 skips the empty slot",
       {empty, {"Alpha", "A", 1}, empty, {"Charlie", "C", 1}},
       "A",
       {keys::down, keys::enter},
       "C",
       0},
      {"Up from 3 skips the empty slot",
       {empty, {"Alpha", "A", 1}, empty, {"Charlie", "C", 1}},
       "",
       {keys::up, keys::enter},
       "A",
       0},
      // Up stops on item 1 although it is empty: Enter there chooses
      // nothing, and Down then walks to item 3.
      {"Up stops on an empty item 1",
       {empty, empty, empty, {"Charlie", "C", 1}},
       "",
       {keys::up, keys::enter, keys::down, keys::enter},
       "C",
       0},
      // Down stops on item n although it is empty.
      {"Down stops on an empty last item",
       {empty, {"Alpha", "A", 1}, {"Bravo", "B", 1}, empty},
       "B",
       {keys::down, keys::enter, keys::up, keys::enter},
       "B",
       0},
      {"a hot key in an empty slot is no hot key",
       {empty, {"Alpha", "A", 1}, {"Gone", "G", 0}, {"Charlie", "C", 1}},
       "A",
       {Key::plain('g'), keys::enter},
       "A",
       1},
  };
  for (const Case& c : cases) {
    ScriptedConsole console;
    for (const Key& key : c.keys) console.press(key);
    // With three items, slot 3 is the last one, and the cases with an empty choice start there.
    const MenuDef menu = smallMenu(3);
    drawMenu(console, menu, c.items);
    std::string choice = c.choice;
    selectMenuItem(console, menu, c.items, choice);
    EXPECT_EQ(choice, c.chosen) << c.label;
    // Enter on an empty slot is silent: the cases that press it there expect no bell, unlike those
    // with a refused key.
    EXPECT_EQ(console.bellCount(), c.bells) << c.label;
    EXPECT_EQ(console.pendingKeys(), 0u) << c.label;
  }
}

TEST_F(MenusTest, SlotsBeyondItemCountAreNeitherDrawnNorChosen) {
  const MenuItems items = {
      MenuItem{}, {"Alpha", "A", 1}, {"Bravo", "B", 1}, {"Charlie", "C", 1}};
  const MenuDef menu = smallMenu(2);
  // Charlie sits in slot 3 while the count is 2, so c is refused with a bell. The empty choice has
  // put the highlight on item 2, and Enter therefore gives "B".
  console_.press({Key::plain('c'), keys::enter});
  drawMenu(console_, menu, items);
  std::string choice;
  selectMenuItem(console_, menu, items, choice);
  EXPECT_EQ(choice, "B");
  EXPECT_EQ(console_.bellCount(), 1);
  // Row 15 is the items box's bottom border, not a third label.
  EXPECT_EQ(console_.text(15, 20, 25), testing::cp437("└─────"));
}

// Slot 0 and the slot beyond itemCount hold items here, hot keys and all:
// neither the arrows nor a hot key ever reach them.
TEST_F(MenusTest, ArrowsStayWithinItemsOneToItemCount) {
  const MenuItem zero{"Zero", "Z", 1};
  const MenuItem beyond{"Charlie", "C", 1};
  const MenuItem empty{};
  const MenuItems full = {zero, {"Alpha", "A", 1}, {"Bravo", "B", 1}, beyond};
  struct Case {
    const char* label;
    MenuItems items;
    std::string choice;
    std::vector<Key> keys;
    std::string chosen;
    int bells;
  } cases[] = {
      {"Up from the first wraps to item n",
       full,
       "A",
       {keys::up, keys::enter},
       "B",
       0},
      {"Down from item n wraps to the first",
       full,
       "",
       {keys::down, keys::enter},
       "A",
       0},
      {"Down twice from item n",
       full,
       "",
       {keys::down, keys::down, keys::enter},
       "B",
       0},
      {"hot keys of slot 0 and beyond choose nothing",
       full,
       "A",
       {Key::plain('z'), Key::plain('c'), keys::enter},
       "A",
       2},
      // An empty item 1 stops the walk up; Enter there chooses nothing.
      {"Up stops on an empty item 1, not slot 0",
       {zero, empty, {"Bravo", "B", 1}, beyond},
       "",
       {keys::up, keys::enter, keys::down, keys::enter},
       "B",
       0},
      // An empty item n stops the walk down.
      {"Down stops on an empty item n, not beyond",
       {zero, {"Alpha", "A", 1}, empty, beyond},
       "A",
       {keys::down, keys::enter, keys::up, keys::enter},
       "A",
       0},
  };
  for (const Case& c : cases) {
    ScriptedConsole console;
    fillScreen(console, '.', 7, 2);
    for (const Key& key : c.keys) console.press(key);
    const MenuDef menu = smallMenu(2);
    drawMenu(console, menu, c.items);
    std::string choice = c.choice;
    selectMenuItem(console, menu, c.items, choice);
    EXPECT_EQ(choice, c.chosen) << c.label;
    EXPECT_EQ(console.bellCount(), c.bells) << c.label;
    EXPECT_EQ(console.pendingKeys(), 0u) << c.label;
    // Nothing was written over the box's borders: rows 12 and 15.
    EXPECT_EQ(console.text(12, 20, 25), testing::cp437("┌─────")) << c.label;
    // By the rule row = 12 + i, slot 0 would fall on row 12 and slot 3 on row 15, with labels from
    // column 23. Drawing or lighting either of them would replace border characters within columns
    // 20 to 25.
    EXPECT_EQ(console.text(15, 20, 25), testing::cp437("└─────")) << c.label;
  }
}

TEST_F(MenusTest, BlankTitleDrawsNoTitleBox) {
  MenuDef menu = smallMenu(2);
  // Blanks instead of an empty string: a title that holds nothing else counts as no title.
  menu.title = "      ";
  drawMenu(console_, menu, {MenuItem{}, {"Alpha", "A", 1}, {"Bravo", "B", 1}});
  // The title box would take rows 6 to 8 and its shadow row 9. The items box begins on row 12,
  // just below the range checked.
  for (int row = 5; row <= 11; ++row) {
    EXPECT_EQ(console_.text(row), std::string(80, '.')) << "row " << row;
  }
  // The items do not move up when the title box is absent: item 1 is still on row 13.
  EXPECT_EQ(console_.text(13, 23, 27), "Alpha");
}

TEST_F(MenusTest, TitleIsCentredOnSeventyEightColumnsWithoutTrailingBlanks) {
  MenuDef menu = smallMenu(1);
  // That is 19 characters and 59 blanks. If the blanks counted, the box would have to hold 78
  // characters and the words would stand at its left end.
  menu.title = "Choose the response" + std::string(59, ' ');  // 78 wide
  drawMenu(console_, menu, {MenuItem{}, {"Alpha", "A", 1}});
  // L = 19: c = 29, box from column 27 to 49.
  EXPECT_EQ(console_.text(7, 26, 52),
            testing::cp437(".│ Choose the response │  ."));
}

}  // namespace
}  // namespace korvel
