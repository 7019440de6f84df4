#include "core/circuit/written_numbers.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <system_error>

#include "core/circuit/file_numbers.h"
#include "numtext/engineering_units.h"
#include "numtext/number_text.h"

namespace korvel {
namespace {

constexpr std::string_view kValuePattern = "#####.####";

// |value| with `decimals` places after the point: 0.013932, 7 -> "0.0139320".
std::string fixedDigits(double value, int decimals) {
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                    std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

// |value| in six significant digits with an E exponent: "1.50000E+10".
std::string exponentDigits(double value) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                    std::chars_format::scientific, 5);
  std::string text(buffer, result.ptr);
  text[text.find('e')] = 'E';
  return text;
}

// The decimal exponent of |value| once rounded to six significant digits:
// 999999.7 -> 6.
int roundedExponent(double value) {
  const std::string text = exponentDigits(value);
  int exponent = 0;
  const std::size_t at = text.find('E') + 1;
  const char* first = text.data() + at + (text[at] == '+' ? 1 : 0);
  std::from_chars(first, text.data() + text.size(), exponent);
  return exponent;
}

// The plain form of a finite value that is not 0, for a field `width`
// positions wide with at most `decimals` places: fixed where it holds six
// significant digits within the width, else with an E exponent.
std::string plainForm(double value, std::size_t width, int decimals) {
  const std::string sign = value < 0 ? "-" : "";
  const std::size_t room = width - sign.size();
  const int exponent = roundedExponent(value);
  std::string digits;
  if (exponent < 0) {
    // 0.0139320: the six significant digits after the zeros.
    const std::string fixed = fixedDigits(value, 5 - exponent);
    if (fixed.size() <= room) digits = fixed;
  } else {
    // 123456.789: at least the whole digits, then what room is left; below
    // 100000 (a narrow band's value) every decimal the field holds.
    const int most = exponent >= 5 ? decimals : 9;
    for (int places = most; places >= 0 && digits.empty(); --places) {
      const std::string fixed = fixedDigits(value, places);
      if (fixed.size() <= room) digits = fixed;
    }
  }
  if (digits.empty()) digits = exponentDigits(value);
  std::string text = sign + digits;
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// The number of significant digits a pattern's text shows: "    0.0139"
// 3, "   10.0000" 6, "    0.0000" 0.
std::size_t significantDigits(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) {
    if (c >= '1' && c <= '9') {
      ++count;
    } else if (c == '0' && count > 0) {
      ++count;
    }
  }
  return count;
}

int patternDecimals(std::string_view pattern) {
  const std::size_t point = pattern.find('.');
  if (point == std::string_view::npos) return 0;
  return static_cast<int>(pattern.size() - point - 1);
}

std::string mendedNumber(double value, std::string patterned,
                         std::string_view pattern) {
  if (!std::isfinite(value) || value == 0) return patterned;
  const bool overflow = patterned.find('%') != std::string::npos;
  if (!overflow && significantDigits(patterned) > 0) return patterned;
  std::string text = plainForm(value, pattern.size(), patternDecimals(pattern));
  if (text[0] != ' ') text.insert(0, 1, ' ');
  return text;
}

}  // namespace

std::string writtenValue(double value, double tolerance) {
  const std::string patterned = formatWithPattern(value, kValuePattern);
  if (!std::isfinite(value) || value == 0) return patterned;
  const bool overflow = patterned.find('%') != std::string::npos;
  const bool coarse = tolerance > 0 && 0.00005 / std::fabs(value) > tolerance;
  if (!overflow && !coarse && significantDigits(patterned) >= 4) {
    return patterned;
  }
  return plainForm(value, kValuePattern.size(), 4);
}

std::string writtenNumber(float value, std::string_view pattern) {
  return mendedNumber(static_cast<double>(value),
                      formatWithPattern(value, pattern), pattern);
}

std::string writtenNumber(double value, std::string_view pattern) {
  return mendedNumber(value, formatWithPattern(value, pattern), pattern);
}

double asWrittenValue(double value, double tolerance) {
  return readWrittenNumber(writtenValue(value, tolerance)).value_or(value);
}

std::optional<double> readWrittenNumber(std::string_view text) {
  std::string digits;
  bool overflowMark = false;
  for (char c : text) {
    if (c == ' ') continue;
    if (c == '%' && digits.empty() && !overflowMark) {
      overflowMark = true;
      continue;
    }
    digits.push_back(c == 'D' || c == 'd' ? 'E' : c);
  }
  if (digits.empty()) return std::nullopt;
  // A printed number leaves out the zero before the point: ".5", "-.25".
  double value = 0;
  const char* first = digits.data();
  const char* last = digits.data() + digits.size();
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

double asWritten(double value) {
  return readWrittenNumber(writtenNumber(value, kValuePattern)).value_or(value);
}

double unitMultiplier(std::string_view unit) {
  using circuit_text::unitByText;
  for (const auto& found :
       {unitByText(circuit_text::kFrequencyUnits, unit),
        unitByText(circuit_text::kInductanceUnits, unit),
        unitByText(circuit_text::kCapacitanceUnits, unit)}) {
    if (found) return found->multiplier;
  }
  return 0;
}

double unitValue(std::string_view unit, float scale) {
  const double multiplier = unitMultiplier(unit);
  return multiplier > 0 ? multiplier : static_cast<double>(scale);
}

std::string sixDigits(double value) {
  return numberText(value, Digits::significant(6));
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace korvel
