/*
 * Turns raw bytes and numbers into text for messages, tables, JSON and command lines. The
 * functions share no state and can be called in any order; the links between them are that echoed
 * escapes through visible, and utf8Text decides with isUtf8 whether to convert. Both level cells
 * test against the same floor, kDeepestShownDb.
 */
#include "cli/text/shell_text.h"

#include <cctype>
#include <charconv>
#include <cstdio>

#include "numtext/engineering_units.h"
#include "platform/cp437.h"

namespace korvel::cli {
namespace {

// True for well-formed UTF-8: no stray continuation byte, no overlong form,
// no surrogate, nothing beyond U+10FFFF.
bool isUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
      code = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      code = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      code = b & 0x07;
    } else {
      return false;
    }
    // Checked before the loop below reads ahead, so a sequence cut off by the end of the text is
    // refused.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      code = (code << 6) | (c & 0x3F);
    }
    // Two-byte forms need no overlong test, because lead bytes C0 and C1 were already refused. E0
    // 80 80 decodes to 0, below 0x800, and fails here.
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
        code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

std::string utf8Text(std::string_view bytes) {
  // All or nothing: a single malformed byte sends the whole text through code page 437, including
  // sequences that are valid by themselves.
  if (isUtf8(bytes)) return std::string(bytes);
  std::string text;
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x80) {
      text.push_back(byte);
    } else {
      appendUtf8(text, unicodeFromCp437(code));
    }
  }
  return text;
}

std::string visible(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if ((code < 0x20 && c != '\n') || code == 0x7F) {
      constexpr char kHex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += kHex[code >> 4];
      shown += kHex[code & 0xF];
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string unsignedZeros(std::string text) {
  const auto blank = [&](std::size_t i) {
    return i >= text.size() || text[i] == ' ' || text[i] == '\n';
  };
  // Stopping three short guarantees a character after "-0." and cannot underflow on a short text.
  for (std::size_t i = 0; i + 3 < text.size(); ++i) {
    if (text[i] != '-' || !(i == 0 || text[i - 1] == ' ') ||
        text.compare(i + 1, 2, "0.") != 0) {
      continue;
    }
    std::size_t end = i + 3;
    while (end < text.size() && text[end] == '0') ++end;
    // "-0.0001" stops at the 1, which is not blank, and keeps its sign.
    if (end > i + 3 && blank(end)) text[i] = ' ';
  }
  return text;
}

std::string dbCell(double db, int width, int decimals) {
  char cell[64];
  // The negated test also catches NaN, which fails every comparison.
  if (!(db >= kDeepestShownDb)) {
    std::snprintf(cell, sizeof cell, "%*s", width, "below -300");
  } else {
    std::snprintf(cell, sizeof cell, "%*.*f", width, decimals, db);
  }
  return cell;
}

std::string dbDifferenceCell(double a, double b, int width, int decimals) {
  if (!(a >= kDeepestShownDb) || !(b >= kDeepestShownDb)) {
    return std::string(static_cast<std::size_t>(width), ' ');
  }
  char cell[64];
  std::snprintf(cell, sizeof cell, "%*.*f", width, decimals, b - a);
  return cell;
}

std::string echoed(std::string_view text) {
  if (text.size() <= 40) return visible(text);
  // Cut before escaping, so no \xNN is split; each control byte kept then takes four characters.
  return visible(text.substr(0, 37)) + "...";
}

double decimalOf(float value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  double result = 0;
  // Parsing the shortest float text as a double avoids the widened binary error a plain cast would
  // keep.
  std::from_chars(buffer, end, result);
  return result;
}

std::string engineeringHertz(double hertz) {
  return engineeringText(hertz, "Hz", kHertz);
}

std::string shellCommandLine(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    // An empty word must be quoted as '' or it would vanish from the line.
    bool plain = !word.empty();
    for (const char c : word) {
      const auto code = static_cast<unsigned char>(c);
      if (!(std::isalnum(code) || code >= 0x80 ||
            std::string_view("-_.,:/=+@%^").find(c) !=
                std::string_view::npos)) {
        plain = false;
      }
    }
    if (plain) {
      line += word;
      continue;
    }
    line += '\'';
    for (const char c : word) {
      if (c == '\'') {
        // Nothing escapes a quote inside single quotes, so this closes them, adds an escaped quote
        // and reopens.
        line += "'\\''";
      } else {
        line += c;
      }
    }
    line += '\'';
  }
  return line;
}

}  // namespace korvel::cli
