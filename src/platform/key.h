#pragma once

#include <cstdint>

namespace korvel {

// One key press in the program's key model: a normal key is one character;
// an extended key (arrows, Insert, Delete, function keys) is the character 0
// followed by its scan code. A Key holds both halves, so a whole press is
// read at once.
struct Key {
  std::uint8_t character = 0;  // 0 for an extended key
  std::uint8_t scanCode = 0;   // only for an extended key

  static constexpr Key plain(std::uint8_t c) { return Key{c, 0}; }
  static constexpr Key extended(std::uint8_t scan) { return Key{0, scan}; }
  constexpr bool isExtended() const { return character == 0; }
  constexpr bool isExtended(std::uint8_t scan) const {
    return character == 0 && scanCode == scan;
  }
  constexpr bool is(std::uint8_t c) const { return character == c; }
  friend constexpr bool operator==(const Key&, const Key&) = default;
};

namespace keys {
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kEscape = 27;

// Scan codes of extended keys.
inline constexpr std::uint8_t kF1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPageUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPageDown = 81;
inline constexpr std::uint8_t kInsert = 82;
inline constexpr std::uint8_t kDelete = 83;
inline constexpr std::uint8_t kShiftTab = 15;

inline constexpr Key up = Key::extended(kUp);
inline constexpr Key down = Key::extended(kDown);
inline constexpr Key left = Key::extended(kLeft);
inline constexpr Key right = Key::extended(kRight);
inline constexpr Key insert = Key::extended(kInsert);
inline constexpr Key del = Key::extended(kDelete);
inline constexpr Key enter = Key::plain(kEnter);
inline constexpr Key backspace = Key::plain(kBackspace);
inline constexpr Key escape = Key::plain(kEscape);
inline constexpr Key tab = Key::plain(kTab);
}  // namespace keys

}  // namespace korvel
