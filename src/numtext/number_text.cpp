#include "numtext/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "numtext/decimal_digits.h"

namespace korvel {
namespace {

// What differs between a single and a double.
struct KindRules {
  int maxDigits;        // significant digits of the free format
  char exponentLetter;  // "E" or "D"
};
constexpr KindRules kSingleRules{7, 'E'};
constexpr KindRules kDoubleRules{16, 'D'};

// "E+07", "D-300": the letter, the sign, at least two digits.
void appendExponent(std::string& out, char letter, int exponent) {
  out += letter;
  out += exponent < 0 ? '-' : '+';
  const int magnitude = std::abs(exponent);
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
}

// " INF", "-INF", " NAN": the free-format text of a value that is not finite.
std::string nonFiniteText(double value) {
  if (std::isnan(value)) return " NAN";
  return value < 0 ? "-INF" : " INF";
}

std::string freeFormat(double value, KindRules rules) {
  if (!std::isfinite(value)) return nonFiniteText(value);
  const DecimalDigits number =
      roundDigits(decimalDigits(value), rules.maxDigits);
  std::string out(1, number.negative ? '-' : ' ');
  if (number.isZero()) return out + '0';

  // The value is the integer d1..dn times 10^e, with p digits before the
  // point.
  const int n = static_cast<int>(number.digits.size());
  const int p = number.pointPosition;
  const int e = p - n;
  if (std::abs(e) > rules.maxDigits || p > rules.maxDigits) {
    // 12345678 -> "1.234568E+07", 1E7 -> "1E+07".
    out += number.digits.front();
    if (n > 1) {
      out += '.';
      out.append(number.digits, 1);
    }
    appendExponent(out, rules.exponentLetter, p - 1);
  } else if (p <= 0) {
    // 0.05 -> ".05": no zero before the point.
    out += '.';
    out.append(static_cast<std::size_t>(-p), '0');
    out += number.digits;
  } else if (p < n) {
    // 1.5 -> "1.5"
    out.append(number.digits, 0, static_cast<std::size_t>(p));
    out += '.';
    out.append(number.digits, static_cast<std::size_t>(p));
  } else {
    // 500 -> "500"
    out += number.digits;
    out.append(static_cast<std::size_t>(p - n), '0');
  }
  return out;
}

// The shape of a pattern. Counts are capped so that a pathological pattern
// cannot overflow the arithmetic; the program's patterns are far smaller.
struct PatternShape {
  int before = 0;  // "#" positions before the point
  int after = 0;   // "#" positions after it
  bool point = false;
  bool exponent = false;  // ends in "^^^^"
};
constexpr int kMaxPositions = 1000;

PatternShape parsePattern(std::string_view pattern) {
  PatternShape shape;
  shape.exponent = pattern.ends_with("^^^^");
  if (shape.exponent) pattern.remove_suffix(4);
  for (char c : pattern) {
    if (c == '.') {
      shape.point = true;
    } else if (c == '#') {
      int& count = shape.point ? shape.after : shape.before;
      count = std::min(count + 1, kMaxPositions);
    }
  }
  return shape;
}

// The exponent form of a pattern: one of the positions before the point is
// the sign position, the others show the first significant digits.
//   1000000 with 2 before, 2 after -> " 1.00E+06"
//   1e10 with 5 before, 4 after    -> " 1000.0000E+07"
std::string exponentForm(double value, const PatternShape& shape,
                         KindRules rules) {
  int before = std::max(shape.before - 1, 0);
  // A pattern with no digit position at all still shows one digit.
  if (before + shape.after == 0) before = 1;
  const DecimalDigits number =
      roundDigits(decimalDigits(value), before + shape.after);
  std::string out(1, number.negative ? '-' : ' ');
  for (int i = 0; i < before; ++i) out += number.digitAt(i);
  if (shape.point) out += '.';
  for (int i = 0; i < shape.after; ++i) out += number.digitAt(before + i);
  appendExponent(out, rules.exponentLetter,
                 number.isZero() ? 0 : number.pointPosition - before);
  return out;
}

// The fixed form: rounded to the places after the point and right-aligned
// in the positions before it.
std::string fixedForm(double value, const PatternShape& shape,
                      KindRules rules) {
  const DecimalDigits exact = decimalDigits(value);
  // Keep every digit down to the last place after the point; a value whose
  // first digit lies further right than that becomes zero.
  const DecimalDigits number = roundDigits(
      exact, static_cast<long long>(exact.pointPosition) + shape.after);
  const int p = number.isZero() ? 0 : number.pointPosition;
  // The sign is the value's own, so a small negative value that rounds to
  // zero still shows that it was negative ("-0.0000"); negative zero is
  // not negative.
  const bool negative = value < 0;
  const int sign = negative ? 1 : 0;
  const int needed = std::max(p, 0) + sign;

  std::string out;
  const int overflow = needed - shape.before;
  if (overflow > 4) return '%' + exponentForm(value, shape, rules);
  if (overflow > 0) {
    out += '%';  // written whole, with no leading blanks
    if (negative) out += '-';
  } else {
    int blanks = -overflow;
    const bool leadingZero = p <= 0 && blanks >= 1;
    if (leadingZero) --blanks;
    out.append(static_cast<std::size_t>(blanks), ' ');
    if (negative) out += '-';
    if (leadingZero) out += '0';  // "-0.5000": the zero follows the sign
  }
  for (int i = 0; i < p; ++i) out += number.digitAt(i);
  if (shape.point) out += '.';
  // Places after the point: zeros that a small value needs, its digits,
  // then zeros up to the last place.
  for (int i = 0; i < shape.after; ++i) {
    out += number.digitAt(static_cast<long long>(p) + i);
  }
  return out;
}

std::string patternFormat(double value, std::string_view pattern,
                          KindRules rules) {
  if (!std::isfinite(value)) {
    // Nothing that is not a number fits a pattern.
    std::string text = nonFiniteText(value);
    if (text.front() == ' ') text.erase(0, 1);
    return '%' + text;
  }
  const PatternShape shape = parsePattern(pattern);
  return shape.exponent ? exponentForm(value, shape, rules)
                        : fixedForm(value, shape, rules);
}

}  // namespace

std::string numberToText(float value) {
  return freeFormat(static_cast<double>(value), kSingleRules);
}
std::string numberToText(double value) {
  return freeFormat(value, kDoubleRules);
}

std::string printedNumber(float value) { return numberToText(value) + ' '; }
std::string printedNumber(double value) { return numberToText(value) + ' '; }

std::string formatWithPattern(float value, std::string_view pattern) {
  return patternFormat(static_cast<double>(value), pattern, kSingleRules);
}
std::string formatWithPattern(double value, std::string_view pattern) {
  return patternFormat(value, pattern, kDoubleRules);
}

}  // namespace korvel
