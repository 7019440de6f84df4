/*
 * Turns the number texts of circuit files into checked values, and throws a FileRefusal carrying
 * the line number when a text cannot be used. Plain numbers go through readWrittenNumber and are
 * then tested for being finite, for sign and for range. SPICE numbers are split first into a
 * number and a scale suffix, which stay separate so that a caller can keep the digits as written.
 * The suffix leads to a unit name, the names of a file's elements are counted to choose one unit,
 * and values in another unit get a warning text. Nothing is shared between calls.
 */
#include "core/circuit/file_numbers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/circuit/written_numbers.h"

namespace korvel::circuit_text {

// It never returns, and callers build on that: finiteNumber and spiceNumber dereference their
// optional right after the branch that refuses.
[[noreturn]] void refuse(int line, std::string message) {
  throw FileRefusal{line, std::move(message)};
}

std::string shown(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  // Text of blanks only is returned as it is, so a message quotes the blanks instead of nothing.
  if (first == std::string_view::npos) return std::string(text);
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

namespace {

// "<what> '<text>'", the text trimmed.
std::string quoted(std::string_view what, std::string_view text) {
  return std::string(what) + " '" + shown(text) + "'";
}

}  // namespace

double finiteNumber(int line, std::string_view text, std::string_view what,
                    Quote quote) {
  // Text that is no number and text that reads as infinity or NaN end in the same refusal. The
  // quote setting changes only how the message shows the text.
  const std::optional<double> value = readWrittenNumber(text);
  if (!value || !std::isfinite(*value)) {
    refuse(line,
           "cannot read " + std::string(what) + " '" +
               (quote == Quote::kTrimmed ? shown(text) : std::string(text)) +
               "'");
  }
  return *value;
}

void requireAboveZero(int line, double value, std::string_view text,
                      std::string_view what) {
  // Written as a negation so that NaN, which fails every comparison, is refused too.
  if (!(value > 0)) refuse(line, quoted(what, text) + " is not above 0");
}

double siValue(int line, double number, double multiplier,
               std::string_view text, std::string_view what) {
  requireAboveZero(line, number, text, what);
  const double si = number * multiplier;
  // The product can leave the normal range although both factors are fine: 1E-300 times 1E-12 is
  // about 1E-312, below the smallest normal double, and is refused rather than kept with lost
  // digits.
  if (!std::isfinite(si) || !std::isnormal(si)) {
    refuse(line, quoted(what, text) + " is out of range");
  }
  return si;
}

float frequency(int line, std::string_view text, std::string_view what) {
  const double value = finiteNumber(line, text, what);
  // Zero is allowed, unlike in siValue, so a sweep may start at 0.
  if (value < 0) refuse(line, quoted(what, text) + " is below 0");
  const float single = static_cast<float>(value);
  if (!std::isfinite(single))
    refuse(line, quoted(what, text) + " is too large");
  return single;
}

void checkRange(int line, float start, float stop, std::string_view what) {
  // Equal ends are refused as well, so a sweep always has some width.
  if (!(stop > start)) {
    refuse(line, std::string(what) +
                     " runs backwards: its stop is not above its start");
  }
}

namespace {

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// Returns nothing for unreadable text and leaves the refusal to spiceNumber. The text must be a
// number followed by letters alone; letters after a known suffix are ignored, so "12.5pF" gives
// 12.5, scale 1E-12 and suffix P.
std::optional<SpiceNumber> readSpiceNumber(std::string_view text) {
  bool older = false;
  // The leading % only makes D an exponent letter. Without it "1D-9" stops after the 1, and the
  // "-" among the letters that remain makes it unreadable.
  if (text.starts_with('%')) {
    older = true;
    text.remove_prefix(1);
  }
  // The number: sign, digits with a point, an exponent.
  std::size_t end = 0;
  const auto digits = [&] {
    const std::size_t start = end;
    while (end < text.size() && isDigit(text[end])) ++end;
    return end > start;
  };
  if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
  bool any = digits();
  if (end < text.size() && text[end] == '.') {
    ++end;
    // digits() has to stand first: it moves end past the decimals, and behind a true any it would
    // be skipped. "5." and ".5" both pass, "." alone does not.
    any = digits() || any;
  }
  if (!any) return std::nullopt;
  // An exponent only where digits follow the E (or an older file's D):
  // "1E-9", but "1F" is femto.
  if (end < text.size() &&
      (upper(text[end]) == 'E' || (older && upper(text[end]) == 'D'))) {
    // A second position looks ahead, and end moves only once a digit is found. In "1E" the E
    // therefore stays behind as a letter without a scale, and the number is 1.
    std::size_t at = end + 1;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (at < text.size() && isDigit(text[at])) {
      end = at;
      digits();
    }
  }
  const std::optional<double> number = readWrittenNumber(text.substr(0, end));
  if (!number) return std::nullopt;
  std::string rest;
  for (char c : text.substr(end)) {
    if (!isLetter(c)) return std::nullopt;
    rest.push_back(upper(c));
  }
  struct Scale {
    const char* suffix;
    double scale;
  };
  // The first match wins, so MEG and MIL must stand before M; otherwise "2.5MEG" would be read as
  // 2.5E-3.
  static constexpr Scale kScales[] = {
      {"MEG", 1E6}, {"MIL", 25.4E-6}, {"T", 1E12}, {"G", 1E9},   {"K", 1E3},
      {"M", 1E-3},  {"U", 1E-6},      {"N", 1E-9}, {"P", 1E-12}, {"F", 1E-15}};
  SpiceNumber result;
  result.number = *number;
  for (const Scale& s : kScales) {
    if (rest.starts_with(s.suffix)) {
      result.scale = s.scale;
      result.suffix = s.suffix;
      break;
    }
  }
  return result;
}

SpiceNumber spiceNumber(int line, std::string_view text,
                        std::string_view what) {
  const std::optional<SpiceNumber> read = readSpiceNumber(text);
  if (!read || !std::isfinite(read->number)) {
    refuse(line,
           "cannot read " + std::string(what) + " '" + std::string(text) + "'");
  }
  return *read;
}

std::string spiceSuffixUnit(bool inductor, std::string_view suffix) {
  static const std::map<std::string, std::string, std::less<>> kInductors = {
      {"", "H"}, {"N", "nH"}, {"U", "uH"}, {"M", "mH"}};
  static const std::map<std::string, std::string, std::less<>> kCapacitors = {
      {"", "F"}, {"P", "pF"}, {"N", "nF"}, {"U", "uF"}, {"M", "mF"}};
  const auto& units = inductor ? kInductors : kCapacitors;
  // A suffix with no unit gives an empty name, such as MEG, or F on a capacitor, where it means
  // femto. settleSpiceUnits then converts the value by its scale. The std::less<> in the maps lets
  // find take the string_view directly.
  const auto unit = units.find(suffix);
  return unit == units.end() ? "" : unit->second;
}

std::string fileFrequencyUnit(std::string_view spiceUnit) {
  return spiceUnit == "MEGHZ" ? "MHZ" : std::string(spiceUnit);
}

std::string mostUsedUnit(const std::vector<std::string>& units,
                         std::string_view fallback) {
  std::map<std::string, int> counts;
  int most = 0;
  for (const std::string& unit : units) {
    if (!unit.empty()) most = std::max(most, ++counts[unit]);
  }
  // This second pass goes in the order of the list, not of the map, so a tie goes to the unit that
  // appears first: nH, uH, uH, nH gives nH. Empty names have no vote.
  for (const std::string& unit : units) {
    if (!unit.empty() && counts[unit] == most) return unit;
  }
  return std::string(fallback);
}

std::string unitWarning(int line, std::string_view name,
                        std::string_view valueText, std::string_view writtenIn,
                        std::string_view fileUnit, bool inductors) {
  // H and F come only from a value without a suffix, so the message says that instead of naming a
  // unit the file does not show.
  const std::string unit = writtenIn.empty()
                               ? "a SPICE scale no unit of the file has"
                           : writtenIn == "H" ? "henries, having no suffix"
                           : writtenIn == "F" ? "farads, having no suffix"
                                              : std::string(writtenIn);
  return "line " + std::to_string(line) + ": " + std::string(name) + " '" +
         std::string(valueText) + "' is in " + unit + ", while the file's " +
         (inductors ? "inductances" : "capacitances") + " are in " +
         std::string(fileUnit) + "; it is read as SPICE reads it";
}

}  // namespace korvel::circuit_text
