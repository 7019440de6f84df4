#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/key.h"
#include "platform/terminal_console.h"

// Only for the key codes; after gtest, without the function macros.
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace korvel {
namespace {

std::string describe(const std::optional<Key>& key) {
  if (!key) return "nothing";
  return std::to_string(key->character) + "," + std::to_string(key->scanCode);
}

TEST(KeyFromCurses, MapsTerminalKeysToTheKeyModel) {
  struct Case {
    int code;
    const char* label;
    std::optional<Key> expected;
  } cases[] = {
      // The keys the screens use.
      {KEY_UP, "KEY_UP", keys::up},
      {KEY_DOWN, "KEY_DOWN", keys::down},
      {KEY_LEFT, "KEY_LEFT", keys::left},
      {KEY_RIGHT, "KEY_RIGHT", keys::right},
      {KEY_IC, "KEY_IC", keys::insert},
      {KEY_DC, "KEY_DC", keys::del},
      {KEY_HOME, "KEY_HOME", Key::extended(71)},
      {KEY_END, "KEY_END", Key::extended(79)},
      {KEY_PPAGE, "KEY_PPAGE", Key::extended(73)},
      {KEY_NPAGE, "KEY_NPAGE", Key::extended(81)},
      {KEY_BTAB, "KEY_BTAB", Key::extended(15)},
      // Enter and Backspace in every form a terminal sends them.
      {'\r', "CR", Key::plain(13)},
      {'\n', "LF", Key::plain(13)},
      {KEY_ENTER, "KEY_ENTER", Key::plain(13)},
      {8, "BS", Key::plain(8)},
      {127, "DEL", Key::plain(8)},
      {KEY_BACKSPACE, "KEY_BACKSPACE", Key::plain(8)},
      // Escape and Tab are plain characters.
      {27, "ESC", Key::plain(27)},
      {'\t', "TAB", Key::plain(9)},
      // Shifted and keypad forms read as the plain key.
      {KEY_SLEFT, "KEY_SLEFT", keys::left},
      {KEY_SR, "KEY_SR", keys::up},
      {KEY_SDC, "KEY_SDC", keys::del},
      {KEY_A1, "KEY_A1", Key::extended(71)},
      {KEY_C3, "KEY_C3", Key::extended(81)},
      // Function keys: F1..F10, F11, F12, then the shifted, control and
      // alt groups.
      {KEY_F(1), "F1", Key::extended(59)},
      {KEY_F(10), "F10", Key::extended(68)},
      {KEY_F(11), "F11", Key::extended(133)},
      {KEY_F(12), "F12", Key::extended(134)},
      {KEY_F(13), "shift-F1", Key::extended(84)},
      {KEY_F(22), "shift-F10", Key::extended(93)},
      {KEY_F(24), "shift-F12", Key::extended(136)},
      {KEY_F(25), "ctrl-F1", Key::extended(94)},
      {KEY_F(36), "ctrl-F12", Key::extended(138)},
      {KEY_F(49), "alt-F1", Key::extended(104)},
      {KEY_F(60), "alt-F12", Key::extended(140)},
      // Characters stand for themselves, code page 437 bytes included.
      {'a', "a", Key::plain('a')},
      {'Q', "Q", Key::plain('Q')},
      {'0', "0", Key::plain('0')},
      {' ', "blank", Key::plain(' ')},
      {1, "ctrl-A", Key::plain(1)},
      {130, "e acute", Key::plain(130)},
      {255, "255", Key::plain(255)},
      // No key of the model.
      {0, "NUL", std::nullopt},
      {-1, "ERR", std::nullopt},
      {KEY_RESIZE, "KEY_RESIZE", std::nullopt},
      {KEY_MOUSE, "KEY_MOUSE", std::nullopt},
      {KEY_F(0), "F0", std::nullopt},
      {KEY_F(37), "ctrl-shift-F1", std::nullopt},
      {KEY_F(61), "F61", std::nullopt},
      {KEY_B2, "KEY_B2", Key::extended(76)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(keyFromCurses(c.code)), describe(c.expected)) << c.label;
  }
}

TEST(KeyFromCurses, CursorKeysWithModifiersByTheirCursesNames) {
  struct Case {
    const char* name;
    std::optional<Key> expected;
  } cases[] = {
      // Shift alone is the key itself; Ctrl and Alt have codes of their own,
      // and Alt wins over Ctrl.
      {"kUP", keys::up},
      {"kUP2", keys::up},
      {"kUP5", Key::extended(141)},
      {"kUP3", Key::extended(152)},
      {"kUP7", Key::extended(152)},
      {"kDN6", Key::extended(145)},
      {"kLFT5", Key::extended(115)},
      {"kRIT3", Key::extended(157)},
      {"kHOM5", Key::extended(119)},
      {"kEND5", Key::extended(117)},
      {"kPRV5", Key::extended(132)},
      {"kNXT3", Key::extended(161)},
      {"kIC5", Key::extended(146)},
      {"kDC3", Key::extended(163)},
      // Not a cursor key.
      {"kUP9", std::nullopt},
      {"KEY_UP", std::nullopt},
      {"kxIN", std::nullopt},
      {"UNKNOWN KEY", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(modifiedKeyFromName(c.name)), describe(c.expected))
        << c.name;
  }
}

TEST(KeyFromCurses, AltWithACharacter) {
  struct Case {
    int code;
    std::optional<Key> expected;
  } cases[] = {
      // The ends of each keyboard row, in both cases.
      {'q', Key::extended(16)},
      {'Q', Key::extended(16)},
      {'p', Key::extended(25)},
      {']', Key::extended(27)},
      {'a', Key::extended(30)},
      {'L', Key::extended(38)},
      {'`', Key::extended(41)},
      {'\\', Key::extended(43)},
      {'z', Key::extended(44)},
      {'m', Key::extended(50)},
      {'/', Key::extended(53)},
      {'1', Key::extended(120)},
      {'0', Key::extended(129)},
      {'=', Key::extended(131)},
      {27, Key::extended(1)},
      {127, Key::extended(14)},
      {8, Key::extended(14)},
      {9, Key::extended(165)},
      {13, Key::extended(28)},
      // No Alt form.
      {' ', std::nullopt},
      {'!', std::nullopt},
      {0, std::nullopt},
      {0xE9, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(altKeyFromCharacter(c.code)), describe(c.expected))
        << c.code;
  }
}

TEST(KeyFromCurses, NeverYieldsABareZero) {
  // A plain 0 would read as the first half of an extended key.
  for (int code = -1; code <= KEY_MAX; ++code) {
    if (auto key = keyFromCurses(code)) {
      EXPECT_FALSE(key->character == 0 && key->scanCode == 0) << code;
    }
  }
}

}  // namespace
}  // namespace korvel
