// Number texts of many random values, checked two independent ways:
//  - read back, a text lies within half a unit of its last shown place of
//    the value (allowing for the first rounding to 16 digits), fits its
//    field unless it carries the "%" mark, and the mark is deserved;
//  - its digits equal printf's correctly rounded ones, except where the
//    16-digit string ends exactly in a half that printf, seeing the exact
//    binary value, rounds the other way.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "numtext/number_text.h"

namespace korvel {
namespace {

// ---- Values -------------------------------------------------------------

bool isFiniteSingle(double v) {
  return std::isfinite(v) && std::fabs(v) <= FLT_MAX;
}

// Finite doubles that stress the formats: magnitudes around the pattern
// fields, values beside decimal halves, short decimals and raw bit patterns.
std::vector<double> sampleValues(std::mt19937_64& random, int count) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> values;
  while (static_cast<int>(values.size()) < count) {
    const double sign = random() % 2 ? -1.0 : 1.0;
    double v = 0.0;
    switch (random() % 5) {
      case 0:
      case 1:  // log-uniform from 1e-8 to 1e15
        v = std::pow(10.0, -8.0 + 23.0 * unit(random));
        break;
      case 2: {  // just at, below or above a half of the 2nd..7th decimal
        const int places = 2 + static_cast<int>(random() % 6);
        const double k =
            std::floor(unit(random) * std::pow(10.0, random() % 11));
        v = (k + 0.5) / std::pow(10.0, places);
        const auto step = random() % 3;
        if (step == 1) v = std::nextafter(v, 0.0);
        if (step == 2) v = std::nextafter(v, 1e300);
        break;
      }
      case 3:  // a short decimal, often exact in a few digits
        v = static_cast<double>(random() % 100000) /
            std::pow(10.0, random() % 9);
        break;
      default:
        v = std::bit_cast<double>(random());
        if (!std::isfinite(v)) continue;
        break;
    }
    values.push_back(sign * std::fabs(v));
  }
  return values;
}

// ---- Reading a text back ------------------------------------------------

struct ReadBack {
  long double value = 0;
  long double lastPlace = 0;  // one unit of the last digit shown
  bool marked = false;        // carried the "%" mark
  bool exponentForm = false;
};

// Strips the mark and blanks, maps "D" to "E" and reads with strtold.
ReadBack readBack(const std::string& text) {
  ReadBack r;
  std::string clean;
  for (char c : text) {
    if (c == '%') {
      r.marked = true;
    } else if (c != ' ') {
      clean += c == 'D' ? 'E' : c;
    }
  }
  r.value = std::strtold(clean.c_str(), nullptr);
  const auto e = clean.find('E');
  r.exponentForm = e != std::string::npos;
  const auto point = clean.find('.');
  const long exponent = r.exponentForm ? std::atol(clean.c_str() + e + 1) : 0;
  long decimals = 0;
  if (point != std::string::npos) {
    decimals =
        static_cast<long>((r.exponentForm ? e : clean.size()) - point - 1);
  }
  r.lastPlace = std::pow(10.0L, static_cast<long double>(exponent - decimals));
  return r;
}

// Digits before the point of |v| (v != 0): 5 -> 1, 0.05 -> -1.
long double pointPosition(long double v) {
  return std::floor(std::log10(std::fabs(v))) + 1;
}

// The first rounding to 16 digits can move a value by half a unit of its
// 16th digit; a text is checked against the value within that much more.
long double firstRoundingSlack(double v) {
  if (v == 0) return 0;
  return 0.5L * std::pow(10.0L, pointPosition(v) - 16) +
         std::fabs(static_cast<long double>(v)) * 1e-18L;
}

// ---- The printf oracle --------------------------------------------------

// The 16-digit string of printf's "%.15e" and its point position.
std::string sixteenDigits(double v, int& pointPos) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15e", std::fabs(v));
  std::string digits;
  const char* p = text;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits += *p;
  }
  pointPos = std::atoi(p + 1) + 1;
  return digits;
}

// True when the 16-digit string, cut after `keep` digits, leaves exactly
// "5" followed by zeros: a half that only the exact value can settle.
bool sixteenDigitHalf(double v, long keep) {
  if (v == 0 || keep < 0 || keep >= 16) return false;
  int pointPos = 0;
  const std::string tail =
      sixteenDigits(v, pointPos).substr(static_cast<std::size_t>(keep));
  return tail.front() == '5' &&
         tail.find_first_not_of('0', 1) == std::string::npos;
}

long keptForDecimals(double v, int decimals) {
  int pointPos = 0;
  sixteenDigits(v, pointPos);
  return pointPos + decimals;
}

std::string printfText(const char* format, int precision, double v) {
  char text[400];
  std::snprintf(text, sizeof text, format, precision, v);
  return text;
}

// ---- The checks ---------------------------------------------------------

struct Kind {
  bool single;
  int digits;  // significant digits of the free format
  char letter;
};
constexpr Kind kSingle{true, 7, 'E'};
constexpr Kind kDouble{false, 16, 'D'};

std::string freeText(double v, const Kind& kind) {
  return kind.single ? numberToText(static_cast<float>(v)) : numberToText(v);
}
std::string patternText(double v, const Kind& kind, const char* pattern) {
  return kind.single ? formatWithPattern(static_cast<float>(v), pattern)
                     : formatWithPattern(v, pattern);
}

void checkFreeFormat(double v, const Kind& kind) {
  const std::string text = freeText(v, kind);
  SCOPED_TRACE(testing::Message()
               << printfText("%.*g", 17, v) << " -> \"" << text << "\"");
  // Shape: sign position, then either a fixed form without leading or
  // trailing zeros or an exponent form.
  static const std::regex fixed(
      R"([ -](0|[1-9][0-9]*|([1-9][0-9]*)?\.[0-9]*[1-9]))");
  static const std::regex single(R"([ -][1-9](\.[0-9]*[1-9])?E[+-][0-9]{2})");
  static const std::regex dbl(R"([ -][1-9](\.[0-9]*[1-9])?D[+-][0-9]{2,3})");
  ASSERT_TRUE(std::regex_match(text, fixed) ||
              std::regex_match(text, kind.single ? single : dbl));
  ASSERT_EQ(text.front() == '-', v < 0);

  const ReadBack r = readBack(text);
  ASSERT_FALSE(r.marked);
  if (v != 0) {
    const long double unit =
        std::pow(10.0L, pointPosition(r.value) - kind.digits);
    ASSERT_LE(std::fabs(r.value - v), 0.5L * unit + firstRoundingSlack(v));
  }
  // printf's digits, rounded to as many significant digits.
  const std::string oracle = printfText("%.*e", kind.digits - 1, v);
  if (std::strtold(oracle.c_str(), nullptr) != r.value) {
    ASSERT_TRUE(sixteenDigitHalf(v, kind.digits)) << "printf " << oracle;
  }
}

struct Pattern {
  const char* text;
  int before;
  int after;
};
constexpr Pattern kFixedPatterns[] = {{"#####.####", 5, 4},
                                      {"#####.#####", 5, 5},
                                      {"######.####", 6, 4},
                                      {"########.####", 8, 4}};

void checkFixedPattern(double v, const Kind& kind, const Pattern& pattern) {
  const std::string text = patternText(v, kind, pattern.text);
  SCOPED_TRACE(testing::Message() << printfText("%.*g", 17, v) << " "
                                  << pattern.text << " -> \"" << text << "\"");
  const ReadBack r = readBack(text);
  const bool negative = v < 0;  // also when it rounds to zero
  const std::string mantissa = text.substr(0, text.find_first_of("ED"));
  ASSERT_EQ(mantissa.find('-') != std::string::npos, negative);
  const long double limit =
      std::pow(10.0L, pattern.before - (negative ? 1 : 0));  // first misfit

  if (!r.marked) {
    // Fits: exactly the pattern's width, " ...d.dddd".
    ASSERT_EQ(text.size(), std::string(pattern.text).size());
    ASSERT_LT(std::fabs(r.value), limit);
  } else if (!r.exponentForm) {
    ASSERT_GE(std::fabs(r.value), limit);
    ASSERT_LT(std::fabs(r.value), limit * 1e4L);
  } else {
    // The rounded value needs more than four positions beyond the field.
    ASSERT_GE(std::fabs(static_cast<long double>(v)) +
                  0.5L * std::pow(10.0L, -pattern.after) +
                  firstRoundingSlack(v),
              limit * 1e4L);
  }

  if (r.exponentForm) {
    const int digits = std::max(pattern.before - 1, 0) + pattern.after;
    ASSERT_LE(std::fabs(r.value - v),
              0.5L * r.lastPlace + firstRoundingSlack(v));
    const std::string oracle = printfText("%.*e", digits - 1, v);
    if (std::strtold(oracle.c_str(), nullptr) != r.value) {
      ASSERT_TRUE(sixteenDigitHalf(v, digits)) << "printf " << oracle;
    }
    return;
  }
  ASSERT_EQ(r.lastPlace, std::pow(10.0L, -pattern.after));
  ASSERT_LE(std::fabs(r.value - v), 0.5L * r.lastPlace + firstRoundingSlack(v));

  // printf's "%.4f" is the same text without blanks and mark ("-0.0000"
  // for a negative value rounded to zero, as here), except that negative
  // zero has no sign here.
  const std::string oracle =
      printfText("%.*f", pattern.after, v == 0 ? 0.0 : v);
  std::string bare;
  for (char c : text) {
    if (c != ' ' && c != '%') bare += c;
  }
  if (bare != oracle) {
    ASSERT_TRUE(sixteenDigitHalf(v, keptForDecimals(v, pattern.after)))
        << "printf " << oracle;
  }
}

void checkExponentPattern(double v, const Kind& kind) {
  const std::string text = patternText(v, kind, "##.##^^^^");
  SCOPED_TRACE(testing::Message() << printfText("%.*g", 17, v)
                                  << " ##.##^^^^ -> \"" << text << "\"");
  // printf's "%.2e" is the same text with a lower-case "e".
  std::string oracle = printfText("%.*e", 2, v);
  if (v == 0) oracle = "0.00e+00";  // not "-0.00e+00" for negative zero
  if (oracle.front() != '-') oracle.insert(0, 1, ' ');
  // " d.ddE+xx", or with a third exponent digit as printf writes it.
  ASSERT_EQ(text.size(), oracle.size());
  ASSERT_TRUE(text.size() == 9 || (!kind.single && text.size() == 10));
  ASSERT_EQ(text[5], kind.letter);
  ASSERT_EQ(text.front() == '-', v < 0);
  const ReadBack r = readBack(text);
  ASSERT_FALSE(r.marked);
  ASSERT_LE(std::fabs(r.value - v), 0.5L * r.lastPlace + firstRoundingSlack(v));
  std::string ours = text;
  ours[5] = 'e';
  if (ours != oracle) {
    ASSERT_TRUE(sixteenDigitHalf(v, 3)) << "printf " << oracle;
  }
}

void checkAll(double v, const Kind& kind) {
  checkFreeFormat(v, kind);
  for (const Pattern& p : kFixedPatterns) checkFixedPattern(v, kind, p);
  checkExponentPattern(v, kind);
}

TEST(NumberTextProperty, RandomDoubles) {
  std::mt19937_64 random(19830401);
  for (double v : sampleValues(random, 40000)) {
    checkAll(v, kDouble);
    if (HasFatalFailure()) return;
  }
}

TEST(NumberTextProperty, RandomSingles) {
  std::mt19937_64 random(20010911);
  std::vector<double> values;
  for (double v : sampleValues(random, 40000)) {
    if (isFiniteSingle(v)) values.push_back(static_cast<float>(v));
  }
  // Raw single bit patterns: subnormals, the ends of the range.
  while (values.size() < 60000) {
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (std::isfinite(f)) values.push_back(f);
  }
  for (double v : values) {
    checkAll(v, kSingle);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace korvel
