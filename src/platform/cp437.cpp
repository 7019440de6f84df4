/*
 * Translates single code page 437 bytes for display through constant tables and one switch, so
 * calls share no changing state and may come in any order. One 256-entry table serves both
 * directions: byte to Unicode by index, Unicode to byte by search. Its results can go straight to
 * the UTF-8 encoder, which appends to a string the caller owns. The line-glyph switch and the
 * ASCII tables are separate lossy mappings, where several bytes share one result and the byte
 * cannot be recovered.
 */
#include "platform/cp437.h"

#include <array>
#include <string>
#include <string_view>

namespace korvel {
namespace {

// Code page 437 as the text-mode screen shows it: the glyphs of the control
// range, then ASCII, then the upper half.
constexpr std::array<char32_t, 256> kUnicode = {
    // 0x00: NUL shows blank; the rest are the screen glyphs.
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
    // 0x20..0x7E: ASCII; 0x7F: house.
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  //
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  //
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  //
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  //
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  //
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  //
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  //
    // 0x80: accented letters and currency.
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  //
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  //
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  //
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    // 0xB0: shades and box drawing.
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  //
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  //
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  //
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    // 0xE0: Greek and mathematics; 0xFF is the no-break space.
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  //
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  //
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// ASCII look-alikes of bytes 0..31 and 128..255 (0x7F: '^').
constexpr std::string_view kAsciiLow =
    " ********o******><|!PS-|^v><L-^v";  // 0x00..0x1F
// Entry i belongs to byte 0x80 + i, and the sixteen-character rows join into one string. A
// character added or dropped in one row shifts the look-alikes of all later bytes. The escaped
// quote ending the 0xD0 row counts as one character.
constexpr std::string_view kAsciiHigh =
    "CueaaaaceeeiiiAA"  // 0x80
    "EaAooouuyOUcLYPf"  // 0x90
    "aiounNao?--%%!<>"  // 0xA0
    "###|++++++|+++++"  // 0xB0 ░▒▓│┤╡╢╖╕╣║╗╝╜╛┐
    "++++-++++++++=++"  // 0xC0 └┴┬├─┼╞╟╚╔╩╦╠═╬╧
    "+++++++++++#_##\""  // 0xD0 ╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀
    "aBGpSsutFOOd8fen"   // 0xE0
    "=+><()/~o..vn2# ";  // 0xF0
// These lengths keep the unchecked indexing in asciiFromCp437 in range: byte 0x1F reads entry 31
// of the low table, byte 0xFF entry 127 of the high one.
static_assert(kAsciiLow.size() == 32 && kAsciiHigh.size() == 128);

}  // namespace

// No range check is needed, since a std::uint8_t cannot exceed the table's last index, 255.
char32_t unicodeFromCp437(std::uint8_t c) { return kUnicode[c]; }

std::optional<std::uint8_t> cp437FromUnicode(char32_t u) {
  // Printable ASCII returns its own code without a search.
  if (u < 0x80 && u >= 0x20) return static_cast<std::uint8_t>(u);
  // Byte 0 shares the space with byte 32 and is never a result.
  for (std::size_t c = 1; c < kUnicode.size(); ++c) {
    if (kUnicode[c] == u) return static_cast<std::uint8_t>(c);
  }
  // Unicode control characters end here too: U+000A is in no table entry, so a line feed gives
  // nothing rather than byte 10, which stands for a screen glyph.
  return std::nullopt;
}

LineGlyph lineGlyphFromCp437(std::uint8_t c) {
  using G = LineGlyph;
  // Each corner, tee and cross gathers four bytes: the single form, the double form and the two
  // mixed ones. A byte may stand under one label only, as duplicate case values do not compile.
  switch (c) {
    case 4:
      return G::kDiamond;
    case 7:
    case 249:
    case 250:
      return G::kBullet;
    case 24:
    case 30:
      return G::kArrowUp;
    case 25:
    case 31:
      return G::kArrowDown;
    case 26:
    case 16:
      return G::kArrowRight;
    case 27:
    case 17:
      return G::kArrowLeft;
    case 156:
      return G::kSterling;
    case 176:
    case 177:
    case 178:
      return G::kCheckerboard;
    case 179:  // │
    case 186:  // ║
      return G::kVertical;
    case 180:  // ┤
    case 181:
    case 182:
    case 185:
      return G::kRightTee;
    case 183:  // ╖
    case 184:
    case 187:
    case 191:  // ┐
      return G::kUpperRight;
    case 188:  // ╝
    case 189:
    case 190:
    case 217:  // ┘
      return G::kLowerRight;
    case 192:  // └
    case 200:
    case 211:
    case 212:
      return G::kLowerLeft;
    case 193:  // ┴
    case 202:
    case 207:
    case 208:
      return G::kBottomTee;
    case 194:  // ┬
    case 203:
    case 209:
    case 210:
      return G::kTopTee;
    case 195:  // ├
    case 198:
    case 199:
    case 204:
      return G::kLeftTee;
    case 196:  // ─
    case 205:  // ═
      return G::kHorizontal;
    case 197:  // ┼
    case 206:
    case 215:
    case 216:
      return G::kCross;
    case 201:  // ╔
    case 213:
    case 214:
    case 218:  // ┌
      return G::kUpperLeft;
    case 219:  // █
    case 254:  // ■
      return G::kBlock;
    // The half blocks become a line on the same edge of the cell, lower half at the bottom and
    // upper half at the top.
    case 220:  // ▄
      return G::kScanLine9;
    case 223:  // ▀
      return G::kScanLine1;
    case 227:
      return G::kPi;
    case 241:
      return G::kPlusMinus;
    case 242:
      return G::kGreaterEqual;
    case 243:
      return G::kLessEqual;
    case 248:
      return G::kDegree;
    // Letters, digits and the left and right half blocks (221, 222) come here; asciiFromCp437 then
    // gives 'A' for 'A' and '#' for both half blocks.
    default:
      return G::kNone;
  }
}

char asciiFromCp437(std::uint8_t c) {
  if (c < 0x20) return kAsciiLow[c];
  if (c < 0x7F) return static_cast<char>(c);
  if (c == 0x7F) return '^';
  // The earlier returns leave only 0x80 and up, so the difference is never negative: 218 - 128 =
  // 90, the eleventh character of the 0xD0 row, '+'.
  return kAsciiHigh[static_cast<std::size_t>(c - 0x80)];
}

// Picks one, two or three bytes by the size of `c`. There is no four-byte form, which suffices for
// the table here, whose largest value is U+266B; above U+FFFF the lead byte would come out wrong.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // The lead byte carries the top five bits and the next byte the low six: U+03C0 gives 0xCF
    // 0x80.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    // Splits 16 bits as 4 + 6 + 6: U+2588 gives 0xE2 0x96 0x88.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace korvel
