#include "numtext/engineering_number.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace korvel {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The number at the start of `text`: sign, digits, point, exponent. Its
// significand digits go to `digits` (with sign and point), its exponent to
// `exponent`; returns the length read, 0 when there is no number.
std::size_t scanNumber(std::string_view text, std::string& digits,
                       long& exponent) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') digits.push_back('-');
    ++i;
  }
  std::size_t mantissaDigits = 0;
  while (i < text.size() && isDigit(text[i])) {
    digits.push_back(text[i++]);
    ++mantissaDigits;
  }
  if (i < text.size() && text[i] == '.') {
    digits.push_back(text[i++]);
    while (i < text.size() && isDigit(text[i])) {
      digits.push_back(text[i++]);
      ++mantissaDigits;
    }
  }
  if (mantissaDigits == 0) return 0;
  exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    bool negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
      negative = text[j] == '-';
      ++j;
    }
    const std::size_t start = j;
    long value = 0;
    while (j < text.size() && isDigit(text[j])) {
      // Far beyond any double; kept from overflowing.
      if (value < 100000) value = value * 10 + (text[j] - '0');
      ++j;
    }
    if (j > start) {
      exponent = negative ? -value : value;
      i = j;
    }
    // An "e" with no digits after it is not an exponent; it stays for
    // the prefix and unit, where it is refused.
  }
  return i;
}

// The power of ten of a metric prefix at the start of `text`, and its
// length; nothing when `text` starts with none.
struct Prefix {
  std::string_view text;
  int power;
};
constexpr Prefix kPrefixes[] = {
    {"MEG", 6}, {"Meg", 6}, {"meg", 6},       {"T", 12}, {"t", 12},
    {"G", 9},   {"g", 9},   {"M", 6},         {"k", 3},  {"K", 3},
    {"m", -3},  {"u", -6},  {"\xC2\xB5", -6}, {"n", -9}, {"p", -12},
};

bool isUnit(std::string_view text, std::string_view unit) {
  if (text.empty()) return true;
  if (unit.empty()) return false;
  if (equalsIgnoringCase(text, unit)) return true;
  if (equalsIgnoringCase(unit, "ohm")) {
    return equalsIgnoringCase(text, "ohms") || text == "\xCE\xA9";
  }
  return false;
}

// How a number's digits and exponent read as a double.
enum class Reading { kValue, kOutOfRange, kMalformed };

Reading readDecimal(const std::string& digits, long exponent, double& value) {
  const std::string text = digits + "e" + std::to_string(exponent);
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) return Reading::kOutOfRange;
  if (error != std::errc() || end != text.data() + text.size()) {
    return Reading::kMalformed;
  }
  return std::isfinite(value) ? Reading::kValue : Reading::kOutOfRange;
}

std::optional<double> decimal(const std::string& digits, long exponent) {
  double value = 0;
  if (readDecimal(digits, exponent, value) != Reading::kValue) {
    return std::nullopt;
  }
  return value;
}

// The digits and the exponent (the prefix's power added) of an engineering
// number, when the text is one; false otherwise.
bool scanEngineering(std::string_view text, std::string_view unit,
                     std::string& digits, long& exponent) {
  const std::size_t length = scanNumber(text, digits, exponent);
  if (length == 0) return false;
  std::string_view rest = text.substr(length);
  if (isUnit(rest, unit)) return true;
  // "MEG" before "M": the longest prefix that leaves a unit.
  for (const Prefix& prefix : kPrefixes) {
    if (rest.starts_with(prefix.text) &&
        isUnit(rest.substr(prefix.text.size()), unit)) {
      exponent += prefix.power;
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<double> readEngineeringNumber(std::string_view text,
                                            std::string_view unit) {
  std::string digits;
  long exponent = 0;
  if (!scanEngineering(text, unit, digits, exponent)) return std::nullopt;
  return decimal(digits, exponent);
}

bool isOutOfRangeNumber(std::string_view text, std::string_view unit) {
  std::string digits;
  long exponent = 0;
  if (!scanEngineering(text, unit, digits, exponent)) return false;
  double value = 0;
  return readDecimal(digits, exponent, value) == Reading::kOutOfRange;
}

std::optional<double> readPlainNumber(std::string_view text,
                                      std::string_view unit) {
  std::string digits;
  long exponent = 0;
  const std::size_t length = scanNumber(text, digits, exponent);
  if (length == 0 || !isUnit(text.substr(length), unit)) return std::nullopt;
  return decimal(digits, exponent);
}

}  // namespace korvel
