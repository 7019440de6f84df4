// The shared 16-digit string and its rounding, checked against printf's
// correctly rounded "%.15e" as an independent oracle.
#include "numtext/decimal_digits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace korvel {
namespace {

// The digits and point position that printf's "%.15e" gives.
DecimalDigits printfDigits(double value) {
  DecimalDigits result;
  if (value == 0.0) return result;
  char text[64];
  std::snprintf(text, sizeof text, "%.15e", value);
  const char* p = text;
  result.negative = *p == '-';
  if (result.negative) ++p;
  for (; *p != 'e'; ++p) {
    if (*p != '.') result.digits += *p;
  }
  result.pointPosition = std::atoi(p + 1) + 1;
  return result;
}

TEST(DecimalDigits, Examples) {
  struct Case {
    double value;
    bool negative;
    const char* digits;
    int pointPosition;
  } cases[] = {
      {0.0, false, "", 0},
      {-0.0, false, "", 0},
      {0.1, false, "1000000000000000", 0},
      {static_cast<double>(0.1f), false, "1000000014901161", 0},
      {-0.25, true, "2500000000000000", 0},
      {5.0, false, "5000000000000000", 1},
      {0.05, false, "5000000000000000", -1},
      {1e300, false, "1000000000000000", 301},
      {std::numeric_limits<double>::denorm_min(), false, "4940656458412465",
       -323},
      {1.7976931348623157e308, false, "1797693134862316", 309},
  };
  for (const auto& c : cases) {
    const DecimalDigits d = decimalDigits(c.value);
    EXPECT_EQ(d.negative, c.negative) << c.value;
    EXPECT_EQ(d.digits, c.digits) << c.value;
    EXPECT_EQ(d.pointPosition, c.pointPosition) << c.value;
  }
}

TEST(DecimalDigits, AgreesWithPrintfOnRandomBitPatterns) {
  std::mt19937_64 random(20240611);
  int checked = 0;
  while (checked < 200000) {
    const double value = std::bit_cast<double>(random());
    if (!std::isfinite(value)) continue;
    ASSERT_EQ(decimalDigits(value), printfDigits(value)) << value;
    // The same for singles, widened exactly.
    const float single =
        std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (std::isfinite(single)) {
      const auto widened = static_cast<double>(single);
      ASSERT_EQ(decimalDigits(widened), printfDigits(widened)) << single;
    }
    ++checked;
  }
}

TEST(RoundDigits, Table) {
  struct Case {
    const char* digits;
    int pointPosition;
    long long keep;
    const char* rounded;  // "" for zero
    int roundedPoint;
  } cases[] = {
      // Digit keep+1 alone decides: 4 drops, 5 rounds up.
      {"1000049981403351", 1, 5, "1", 1},
      {"1000050000000000", 1, 5, "10001", 1},
      {"1234567500000000", 7, 7, "1234568", 7},
      {"1234567499999999", 7, 7, "1234567", 7},
      // Carries that add a digit and move the point.
      {"9999960000000000", 1, 5, "1", 2},
      {"9999999500000000", 0, 7, "1", 1},
      {"9950000000000000", 1, 2, "1", 2},
      // Nothing kept: the first digit decides between zero and one unit.
      {"6000000000000000", -4, 0, "1", -3},
      {"5000000000000000", -4, 0, "1", -3},
      {"4999999999999999", -4, 0, "", 0},
      {"9000000000000000", -4, -1, "", 0},
      // Keeping all or more digits only drops trailing zeros.
      {"2500000000000000", 0, 16, "25", 0},
      {"1234567890123456", 5, 40, "1234567890123456", 5},
      {"", 0, 3, "", 0},
  };
  for (const auto& c : cases) {
    DecimalDigits number{true, c.digits, c.pointPosition};
    const DecimalDigits r = roundDigits(number, c.keep);
    EXPECT_EQ(r.digits, c.rounded) << c.digits << " keep " << c.keep;
    EXPECT_EQ(r.pointPosition, c.roundedPoint)
        << c.digits << " keep " << c.keep;
    // The sign survives unless the result is zero.
    EXPECT_EQ(r.negative, !r.digits.empty()) << c.digits << " keep " << c.keep;
  }
}

}  // namespace
}  // namespace korvel
