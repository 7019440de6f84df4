/*
 * Splits a double into sign, decimal digits and point position, then rounds on the digit string
 * instead of on the binary value. Callers convert first and round afterwards, so the second step
 * sees at most 16 digits.
 */
#include "numtext/decimal_digits.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace korvel {

DecimalDigits decimalDigits(double value) {
  DecimalDigits result;
  if (value == 0.0 || !std::isfinite(value)) return result;

  // Scientific form with 15 digits after the point: "-d.ddddddddddddddde-ddd".
  std::array<char, 40> buffer{};
  auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                    std::chars_format::scientific, kSignificantDigits - 1);
  if (error != std::errc{}) return result;  // cannot happen with 40 chars
  std::string_view text(buffer.data(),
                        static_cast<std::size_t>(end - buffer.data()));

  result.negative = text.front() == '-';
  if (result.negative) text.remove_prefix(1);
  const std::size_t e = text.find('e');
  result.digits.reserve(kSignificantDigits);
  for (char c : text.substr(0, e)) {
    if (c != '.') result.digits.push_back(c);
  }
  std::string_view exponent = text.substr(e + 1);
  // from_chars does not accept a leading plus sign, and to_chars writes one for exponents of zero
  // or more.
  if (exponent.front() == '+') exponent.remove_prefix(1);
  int power = 0;
  std::from_chars(exponent.data(), exponent.data() + exponent.size(), power);
  // Scientific form has one digit before the point, the struct has none: 5 is 5e+00 and gives 1,
  // 0.05 is 5e-02 and gives -1.
  result.pointPosition = power + 1;
  return result;
}

DecimalDigits roundDigits(DecimalDigits number, long long keep) {
  if (number.isZero() || keep < 0) return DecimalDigits{};
  std::string& digits = number.digits;
  if (keep < static_cast<long long>(digits.size())) {
    const auto cut = static_cast<std::size_t>(keep);
    const bool roundUp = digits[cut] >= '5';
    digits.resize(cut);
    if (roundUp) {
      std::size_t i = digits.size();
      while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
      if (i > 0) {
        ++digits[i - 1];
      } else {
        // 999 -> 1000 (or nothing -> 1): one more digit before the point.
        digits.insert(digits.begin(), '1');
        ++number.pointPosition;
      }
    }
  }
  // An empty string, left when keep is 0 and the first digit is below 5, also finds nothing here
  // and becomes plain zero.
  const std::size_t last = digits.find_last_not_of('0');
  if (last == std::string::npos) return DecimalDigits{};
  digits.resize(last + 1);
  return number;
}

}  // namespace korvel
