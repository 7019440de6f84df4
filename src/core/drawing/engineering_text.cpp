#include "core/drawing/engineering_text.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

namespace korvel {
namespace {

constexpr int kSignificantDigits = 4;

// The prefixes from 1E-12 to 1E9, one per power of a thousand.
constexpr std::string_view kPrefixes[] = {"p", "n", "µ", "m",
                                          "",  "k", "M", "G"};
constexpr int kLowestExponent = -12;
constexpr int kHighestExponent = 9;

std::string toChars(double value, std::chars_format format, int precision) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  if (result.ec != std::errc()) return "?";
  return std::string(buffer, result.ptr);
}

// "46.2300" -> "46.23", "47.00" -> "47", "100" -> "100".
std::string withoutTrailingZeros(std::string digits) {
  if (digits.find('.') == std::string::npos) return digits;
  while (digits.back() == '0') digits.pop_back();
  if (digits.back() == '.') digits.pop_back();
  return digits;
}

}  // namespace

std::string engineeringText(double value, std::string_view unit) {
  const std::string suffix = " " + std::string(unit);
  if (!std::isfinite(value)) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr) + suffix;
  }
  if (value == 0) return "0" + suffix;

  // The digits rounded once, correctly, in exponent form: "4.623e-08". Its
  // exponent is that of the rounded value, so 9.99996e-7 reads 1.000e-06.
  const std::string scientific =
      toChars(value, std::chars_format::scientific, kSignificantDigits - 1);
  const std::size_t e = scientific.find('e');
  // from_chars takes a minus sign but no plus: "e+01" is read from "01".
  const std::size_t digits = scientific[e + 1] == '+' ? e + 2 : e + 1;
  int exponent = 0;
  std::from_chars(scientific.data() + digits,
                  scientific.data() + scientific.size(), exponent);
  if (exponent < kLowestExponent || exponent >= kHighestExponent + 3) {
    return withoutTrailingZeros(scientific.substr(0, e)) +
           scientific.substr(e) + suffix;
  }

  // Floor division by 3, also for negative exponents: -8 -> -9.
  const int group = exponent >= 0 ? exponent / 3 : -((-exponent + 2) / 3);
  const int prefixExponent = group * 3;
  const int integerDigits = exponent - prefixExponent + 1;  // 1, 2 or 3
  // Move the point of "4.623" right: 1 digit before it stays "4.623", 2
  // give "46.23", 3 give "462.3".
  std::string mantissa = scientific.substr(0, e);
  const std::size_t sign = mantissa.front() == '-' ? 1 : 0;
  mantissa.erase(sign + 1, 1);
  mantissa.insert(sign + static_cast<std::size_t>(integerDigits), ".");
  const auto prefix = kPrefixes[(prefixExponent - kLowestExponent) / 3];
  return withoutTrailingZeros(mantissa) + " " + std::string(prefix) +
         std::string(unit);
}

}  // namespace korvel
