#include "platform/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <optional>

namespace korvel {
namespace {

TEST(Cp437, BoxAndBlockCharactersInEveryForm) {
  struct Case {
    std::uint8_t byte;
    char32_t unicode;
    LineGlyph line;
    char ascii;
  } cases[] = {
      // The box of every window.
      {218, U'┌', LineGlyph::kUpperLeft, '+'},
      {196, U'─', LineGlyph::kHorizontal, '-'},
      {191, U'┐', LineGlyph::kUpperRight, '+'},
      {179, U'│', LineGlyph::kVertical, '|'},
      {192, U'└', LineGlyph::kLowerLeft, '+'},
      {217, U'┘', LineGlyph::kLowerRight, '+'},
      // The blocks of the logo.
      {219, U'█', LineGlyph::kBlock, '#'},
      {220, U'▄', LineGlyph::kScanLine9, '_'},
      {223, U'▀', LineGlyph::kScanLine1, '"'},
      // Double lines keep their shape with single-line glyphs.
      {201, U'╔', LineGlyph::kUpperLeft, '+'},
      {205, U'═', LineGlyph::kHorizontal, '='},
      {186, U'║', LineGlyph::kVertical, '|'},
      // Text.
      {'A', U'A', LineGlyph::kNone, 'A'},
      {' ', U' ', LineGlyph::kNone, ' '},
      {130, U'é', LineGlyph::kNone, 'e'},
      {0, U' ', LineGlyph::kNone, ' '},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unicodeFromCp437(c.byte), c.unicode) << int{c.byte};
    EXPECT_EQ(lineGlyphFromCp437(c.byte), c.line) << int{c.byte};
    EXPECT_EQ(asciiFromCp437(c.byte), c.ascii) << int{c.byte};
  }
}

// The C library's own IBM437 converter is the reference for the printable
// range (it maps the control range to control characters, which a text
// screen shows as glyphs instead).
TEST(Cp437, AgreesWithTheSystemConverterOnPrintableBytes) {
  iconv_t converter = iconv_open("UTF-32LE", "IBM437");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    GTEST_SKIP() << "the C library has no IBM437 converter";
  }
  for (int byte = 32; byte < 256; ++byte) {
    if (byte == 127) continue;
    char in = static_cast<char>(byte);
    unsigned char out[4] = {};
    char* inPointer = &in;
    auto* outPointer = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    ASSERT_NE(iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft),
              static_cast<std::size_t>(-1))
        << byte;
    const char32_t expected = static_cast<char32_t>(out[0]) |
                              (static_cast<char32_t>(out[1]) << 8) |
                              (static_cast<char32_t>(out[2]) << 16) |
                              (static_cast<char32_t>(out[3]) << 24);
    EXPECT_EQ(unicodeFromCp437(static_cast<std::uint8_t>(byte)), expected)
        << byte;
  }
  iconv_close(converter);
}

TEST(Cp437, EveryByteComesBackFromItsUnicodeForm) {
  for (int byte = 1; byte < 256; ++byte) {
    const auto c = static_cast<std::uint8_t>(byte);
    EXPECT_EQ(cp437FromUnicode(unicodeFromCp437(c)), std::optional(c)) << byte;
  }
  EXPECT_EQ(cp437FromUnicode(U' '), std::optional<std::uint8_t>(32));
  EXPECT_EQ(cp437FromUnicode(U'€'), std::nullopt);
  EXPECT_EQ(cp437FromUnicode(U'中'), std::nullopt);
  EXPECT_EQ(cp437FromUnicode(U'\u00ad'), std::nullopt);  // soft hyphen
}

TEST(Cp437, FallbacksAreAlwaysPrintable) {
  for (int byte = 0; byte < 256; ++byte) {
    const auto c = static_cast<std::uint8_t>(byte);
    const char ascii = asciiFromCp437(c);
    EXPECT_GE(ascii, 32) << byte;
    EXPECT_LE(ascii, 126) << byte;
    if (byte >= 32 && byte < 127) {
      EXPECT_EQ(ascii, byte);
    }
  }
  // Every box-drawing byte has a line glyph, so no box loses a piece.
  for (int byte = 179; byte <= 218; ++byte) {
    EXPECT_NE(lineGlyphFromCp437(static_cast<std::uint8_t>(byte)),
              LineGlyph::kNone)
        << byte;
  }
}

}  // namespace
}  // namespace korvel
