/*
 * Escapes text for markup and counts its code points byte by byte, without decoding: the
 * characters escaped or replaced are all ASCII, and no ASCII byte occurs inside a multi-byte UTF-8
 * sequence.
 */
#include "core/drawing/markup_text.h"

namespace korvel {
namespace {

bool isControl(char c) {
  // Where char is signed, bytes from 0x80 up are negative and would pass the test below 0x20, so
  // UTF-8 letters would count as controls.
  const auto code = static_cast<unsigned char>(c);
  return code < 0x20 || code == 0x7F;
}

}  // namespace

std::string xmlText(std::string_view utf8, MarkupEscapes escapes) {
  std::string out;
  for (const char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '"':
        out += "&quot;";
        continue;
      case '\'':
        if (escapes.apostrophe) {
          out += "&#39;";
          continue;
        }
        // Leaves the switch, not the loop: the apostrophe is then copied below.
        break;
      default:
        break;
    }
    if (!isControl(c)) {
      out.push_back(c);
      continue;
    }
    switch (escapes.controls) {
      case ControlCharacters::kKept:
        out.push_back(c);
        break;
      case ControlCharacters::kQuestionMark:
        out.push_back('?');
        break;
      case ControlCharacters::kReplacement:
        if (c == '\t' || c == '\n') {
          out.push_back(c);
        } else {
          out += "\uFFFD";
        }
        break;
    }
  }
  return out;
}

// Combining marks count too: an e followed by U+0301 gives 2.
int textColumns(std::string_view text) {
  int columns = 0;
  for (const char c : text) {
    // Every byte but a UTF-8 continuation byte starts a code point.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
  }
  return columns;
}

}  // namespace korvel
