#include "numtext/number_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

namespace korvel {
namespace {

// Walks the text, skipping blanks, tabs, CR and LF before every character.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  // The next character that is not skipped, or '\0' at the end (a NUL byte
  // in the text fits nothing either, so both end the number).
  char peek() {
    while (pos_ < text_.size() && isSkipped(text_[pos_])) ++pos_;
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  void advance() { ++pos_; }
  // The characters taken so far, the blanks skipped by the last peek
  // included.
  std::size_t position() const { return pos_; }

 private:
  static bool isSkipped(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
  }
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of c as a digit of the base, or -1.
int digitValue(char c, int base) {
  int value = -1;
  if (isDigit(c)) {
    value = c - '0';
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  }
  return value < base ? value : -1;
}

// An unsigned integer in base 16 or 8; no digits give 0.
double readInteger(Scanner& in, int base, LeadingNumber& read) {
  double value = 0.0;
  for (int d = digitValue(in.peek(), base); d >= 0;
       d = digitValue(in.peek(), base)) {
    value = value * base + d;  // exact while below 2^53, inf when far beyond
    read.hasDigits = true;
    in.advance();
  }
  return value;
}

// value * 10^power in one correctly rounded step: every power of ten up to
// 10^22 is exact in a double.
double scaledInteger(double value, int power) {
  if (power == 0 || value == 0.0) return value;
  const int size = power < 0 ? -power : power;
  if (size > 22) {
    return power > 0 ? value * std::pow(10.0, size)
                     : value / std::pow(10.0, size);
  }
  double scale = 1.0;
  for (int i = 0; i < size; ++i) scale *= 10.0;  // exact up to 10^22
  return power > 0 ? value * scale : value / scale;
}

// Digits kept for the conversion. A decimal text needs at most 768
// significant digits to decide the rounding to a double; beyond that only
// whether some further digit is nonzero matters.
constexpr std::size_t kKeptDigits = 800;
// Decimal exponents of the first digit beyond which the value surely
// overflows (or underflows) a double; they keep the arithmetic small.
constexpr std::int64_t kExponentLimit = 400;

double readDecimal(Scanner& in, int extraPower, LeadingNumber& read) {
  bool negative = false;
  if (in.peek() == '+' || in.peek() == '-') {
    negative = in.peek() == '-';
    in.advance();
  }

  // The value is 0.<significant> * 10^power.
  std::string significant;
  bool droppedNonZero = false;
  std::int64_t power = 0;
  bool sawDigit = false;
  auto take = [&](char c) {
    if (significant.size() < kKeptDigits) {
      significant += c;
    } else if (c != '0') {
      droppedNonZero = true;
    }
  };
  for (char c = in.peek(); isDigit(c); c = in.peek()) {
    sawDigit = true;
    if (!significant.empty() || c != '0') {
      take(c);
      ++power;
    }
    in.advance();
  }
  if (in.peek() == '.') {
    in.advance();
    for (char c = in.peek(); isDigit(c); c = in.peek()) {
      sawDigit = true;
      if (significant.empty() && c == '0') {
        --power;  // 0.05 is 0.5 * 10^-1
      } else {
        take(c);
      }
      in.advance();
    }
  }
  if (!sawDigit) return 0.0;
  read.hasDigits = true;
  power += extraPower;

  const char letter = in.peek();
  if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
    in.advance();
    bool negativeExponent = false;
    if (in.peek() == '+' || in.peek() == '-') {
      negativeExponent = in.peek() == '-';
      in.advance();
    }
    std::int64_t exponent = 0;
    read.danglingExponent = !isDigit(in.peek());
    for (char c = in.peek(); isDigit(c); c = in.peek()) {
      // Saturate: any exponent this large over- or underflows anyway.
      if (exponent < 1'000'000'000'000) exponent = exponent * 10 + (c - '0');
      in.advance();
    }
    power += negativeExponent ? -exponent : exponent;
  }

  if (significant.empty() || power < -kExponentLimit) return 0.0;
  const double huge = negative ? -HUGE_VAL : HUGE_VAL;
  if (power > kExponentLimit) return huge;

  // The standard library does the correctly rounded conversion of the
  // cleaned text "0.<digits>e<power>"; a nonzero digit stands for all the
  // dropped ones.
  std::string text = "0.";
  text += significant;
  if (droppedNonZero) text += '1';
  text += 'e';
  text += std::to_string(power);
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) return power > 0 ? huge : 0.0;
  if (error != std::errc{} || value == 0.0) return 0.0;
  return negative ? -value : value;
}

}  // namespace

LeadingNumber readLeadingNumber(std::string_view text, int powerOfTen) {
  LeadingNumber read;
  Scanner in(text);
  if (in.peek() == '&') {
    in.advance();
    const char kind = in.peek();
    int base = 8;  // "&17"; "&" with no digit gives 0
    if (kind == 'H' || kind == 'h') {
      in.advance();
      base = 16;
    } else if (kind == 'O' || kind == 'o') {
      in.advance();
    }
    read.value = scaledInteger(readInteger(in, base, read), powerOfTen);
  } else {
    read.value = readDecimal(in, powerOfTen, read);
  }
  in.peek();  // the blanks after the number belong to it
  read.length = in.position();
  return read;
}

double readNumber(std::string_view text) {
  return readLeadingNumber(text).value;
}

}  // namespace korvel
