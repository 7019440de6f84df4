#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvel {

// How the terminal shows the program's code page 437 text. A UTF-8 terminal
// gets the Unicode form of every character; a terminal without UTF-8 gets the
// nearest line-drawing character of its alternate character set, or failing
// that a plain ASCII look-alike.

// The Unicode character that code page 437 byte `c` stands for. Bytes 1..31
// and 127 are the screen glyphs of the text mode (1 -> U+263A smiley,
// 127 -> U+2302 house), never control characters; 0 and 255 show as blanks
// (U+0020 and U+00A0). Example: 218 -> U+250C, 219 -> U+2588.
char32_t unicodeFromCp437(std::uint8_t c);

// Appends `c` (at most U+FFFF) to `out` as UTF-8: U+00E9 -> "\xC3\xA9".
void appendUtf8(std::string& out, char32_t c);

// The code page 437 byte showing Unicode character `u`, or nothing when the
// code page has no such character. Inverse of unicodeFromCp437 for every
// byte but 0 (whose blank is the space, byte 32). Example: U+00E9 -> 130.
std::optional<std::uint8_t> cp437FromUnicode(char32_t u);

// The line-drawing characters of a terminal's alternate character set (the
// ACS_* characters of curses), named by their look.
enum class LineGlyph : std::uint8_t {
  kNone,  // no line-drawing character comes close: use the ASCII form
  kUpperLeft,
  kUpperRight,
  kLowerLeft,
  kLowerRight,
  kLeftTee,    // ├
  kRightTee,   // ┤
  kTopTee,     // ┬
  kBottomTee,  // ┴
  kHorizontal,
  kVertical,
  kCross,
  kBlock,         // solid block
  kCheckerboard,  // shaded block
  kScanLine1,     // a line along the top of the cell
  kScanLine9,     // a line along the bottom of the cell
  kDiamond,
  kDegree,
  kPlusMinus,
  kBullet,
  kArrowLeft,
  kArrowRight,
  kArrowUp,
  kArrowDown,
  kLessEqual,
  kGreaterEqual,
  kPi,
  kSterling,
};

// The alternate-character-set glyph nearest to byte `c`, or kNone. Double
// and mixed box lines map to the single-line glyph of the same shape, so a
// box keeps its corners: 201 ╔ -> kUpperLeft, 205 ═ -> kHorizontal.
LineGlyph lineGlyphFromCp437(std::uint8_t c);

// A printable ASCII look-alike (32..126) of byte `c`, for terminals with
// neither UTF-8 nor line drawing. ASCII bytes 32..126 stand for themselves;
// box corners and tees become '+', lines '-', '=' and '|', the full block
// '#', the lower and upper half blocks '_' and '"', accented letters their
// base letter: 218 ┌ -> '+', 196 ─ -> '-', 130 é -> 'e'.
char asciiFromCp437(std::uint8_t c);

}  // namespace korvel
