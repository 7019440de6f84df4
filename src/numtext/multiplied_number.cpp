/*
 * Turns the text after a number into a power of ten and, for a typed text, into the scaled value.
 * readNumberWithMultiplier lets the lenient reader take the number, then hands the rest to
 * readMultiplier without its blanks. There the rest is tried first as a bare unit, then as a
 * multiplier with a unit behind it, and isUnitText judges both. Nothing is kept between calls.
 */
#include "numtext/multiplied_number.h"

#include <cctype>
#include <cstddef>
#include <string>

#include "numtext/number_reader.h"

namespace korvel {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // std::tolower is undefined for a negative char other than EOF, so bytes from 0x80 up must
    // pass through unsigned char.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string_view microSign(SymbolBytes bytes) {
  return bytes == SymbolBytes::kUtf8 ? "\xC2\xB5" : "\xE6";
}

std::string_view ohmSign(SymbolBytes bytes) {
  return bytes == SymbolBytes::kUtf8 ? "\xCE\xA9" : "\xEA";
}

struct Multiplier {
  std::string_view text;
  int power;
};
// "MEG" before "M": the first multiplier that leaves a unit wins.
constexpr Multiplier kMultipliers[] = {
    {"MEG", 6}, {"Meg", 6}, {"meg", 6}, {"T", 12},  {"t", 12},
    {"G", 9},   {"g", 9},   {"M", 6},   {"k", 3},   {"K", 3},
    {"m", -3},  {"u", -6},  {"n", -9},  {"p", -12},
};

// The multiplier at the start of `suffix` that leaves a unit after it.
std::optional<int> multiplierBeforeUnit(std::string_view suffix,
                                        std::string_view unit,
                                        SymbolBytes bytes) {
  for (const Multiplier& m : kMultipliers) {
    if (!suffix.starts_with(m.text)) continue;
    const std::string_view rest = suffix.substr(m.text.size());
    // A multiplier that leaves no unit doesn't end the search; a later entry may still fit.
    if (!isUnitText(rest, unit, bytes)) continue;
    // "100mhz": megahertz typed without shift (see the header).
    if (m.text == "m" && rest == "hz" && equalsIgnoringCase(unit, "Hz")) {
      return 6;
    }
    return m.power;
  }
  // The sign's bytes depend on the encoding, two in UTF-8 and one in code page 437, so it is
  // matched apart from the constant table.
  const std::string_view micro = microSign(bytes);
  if (suffix.starts_with(micro) &&
      isUnitText(suffix.substr(micro.size()), unit, bytes)) {
    return -6;
  }
  return std::nullopt;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

bool isUnitText(std::string_view text, std::string_view unit,
                SymbolBytes bytes) {
  if (text.empty()) return true;
  if (unit.empty()) return false;
  if (equalsIgnoringCase(text, unit)) return true;
  if (equalsIgnoringCase(unit, "ohm")) {
    return equalsIgnoringCase(text, "ohms") || text == ohmSign(bytes);
  }
  return false;
}

std::optional<int> readMultiplier(std::string_view suffix,
                                  std::string_view unit, SymbolBytes bytes) {
  if (isUnitText(suffix, unit, bytes)) return 0;
  return multiplierBeforeUnit(suffix, unit, bytes);
}

std::optional<double> readNumberWithMultiplier(std::string_view text,
                                               std::string_view unit,
                                               SymbolBytes bytes) {
  const LeadingNumber number = readLeadingNumber(text);
  const std::string_view rest = text.substr(number.length);
  // Nothing, or no letter, after the number: the lenient reading as it is.
  if (rest.empty() || !isLetter(rest.front())) return number.value;
  // "1ek" gets here with "k" left over, because the reader has already taken the "e"; only the
  // flag tells it from "1k".
  if (!number.hasDigits || number.danglingExponent) return std::nullopt;

  // Blanks count for nothing here either: "100 M Hz" is "100MHz".
  std::string suffix;
  for (const char c : rest) {
    if (!isBlank(c)) suffix += c;
  }
  const std::optional<int> power = readMultiplier(suffix, unit, bytes);
  if (!power) return std::nullopt;
  if (*power == 0) return number.value;
  // Reading again with the power keeps a decimal number to one rounding, where multiplying
  // number.value would round twice. "4.7 k ohm" gives the suffix "kohm", power 3, and reads as
  // 4.7E3.
  return readLeadingNumber(text, *power).value;
}

}  // namespace korvel
