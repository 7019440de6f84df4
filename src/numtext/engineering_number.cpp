#include "numtext/engineering_number.h"

#include <charconv>
#include <cmath>
#include <string>

#include "numtext/multiplied_number.h"

namespace korvel {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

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

// The unit after a number, as the command line spells it (UTF-8).
bool isUnit(std::string_view text, std::string_view unit) {
  return isUnitText(text, unit, SymbolBytes::kUtf8);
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
  const std::optional<int> power =
      readMultiplier(text.substr(length), unit, SymbolBytes::kUtf8);
  if (!power) return false;
  exponent += *power;
  return true;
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
