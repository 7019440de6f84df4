#pragma once

#include <string>

namespace korvel {

// A finite number as a sign, a digit string and a point position:
//   value = (negative ? -1 : +1) * 0.d1 d2 ... dn * 10^pointPosition
// so pointPosition is the number of digits before the point (0.05 has -1,
// 0.5 has 0, 5 has 1). The digits never start with "0"; zero has no digits,
// pointPosition 0 and is never negative.
struct DecimalDigits {
  bool negative = false;
  std::string digits;
  int pointPosition = 0;

  bool isZero() const { return digits.empty(); }
  // The i-th digit (from 0); "0" for positions beyond the digits, which is
  // how a rounded value is padded out to a field.
  char digitAt(long long i) const {
    return i >= 0 && i < static_cast<long long>(digits.size())
               ? digits[static_cast<std::size_t>(i)]
               : '0';
  }

  bool operator==(const DecimalDigits&) const = default;
};

// How many significant digits every number text starts from.
inline constexpr int kSignificantDigits = 16;

// The value rounded (correctly, by the standard library) to 16 significant
// digits. Trailing zeros are kept, so a nonzero value always has 16 digits:
//   0.1  -> "1000000000000000", pointPosition 0
//   0.1f -> "1000000014901161", pointPosition 0  (a single widened exactly)
// -0.0 gives zero. The value must be finite.
DecimalDigits decimalDigits(double value);

// The digit string rounded to `keep` significant digits, looking at digit
// keep+1 only: 5 or more adds one unit in the last kept place (half away from
// zero on the string), and a carry can add a leading 1 and move the point.
// Trailing zeros are then dropped. keep <= 0 rounds to the place just before
// the first digit: 0.6 (keep 0) -> 1 with pointPosition 1, 0.4 -> zero;
// keep < 0 always gives zero. A result of zero loses its sign.
//   "1000049981403351" p=1, keep 5 -> "1" p=1        (1.0000499... -> 1)
//   "9999960000000000" p=1, keep 5 -> "1" p=2        (9.99996 -> 10)
DecimalDigits roundDigits(DecimalDigits number, long long keep);

}  // namespace korvel
