// The lenient number reader: a table of typed texts, texts far beyond any
// field, and agreement with strtod on random well-formed decimals.
#include "numtext/number_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace korvel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ReadNumber, Table) {
  struct Case {
    std::string text;
    double value;
  } cases[] = {
      // No number at the start.
      {"", 0},
      {"abc", 0},
      {"   ", 0},
      {"\t\r\n", 0},
      {".", 0},
      {"-", 0},
      {"+.", 0},
      {"--5", 0},
      {"e5", 0},
      {"x5", 0},
      // Plain decimals, signs, points.
      {"0", 0},
      {"5", 5},
      {"+5", 5},
      {"-5", -5},
      {"000123", 123},
      {"5.", 5},
      {".5", 0.5},
      {"-.25", -0.25},
      {"0.001", 0.001},
      {"0.00099", 0.00099},
      {"1234567.5", 1234567.5},
      // Blanks, tabs, CR and LF count for nothing, wherever they stand.
      {" 1 2", 12},
      {"  42  ", 42},
      {"1\t2\r3\n4", 1234},
      {"- 5", -5},
      {"1 . 5", 1.5},
      {"1 e 2", 100},
      {"1e - 2", 0.01},
      // Exponents: E or D in either case, with or without a sign.
      {"5E1", 50},
      {"5e1", 50},
      {"1D3", 1000},
      {"1d3", 1000},
      {"1E+2", 100},
      {"1e-2", 0.01},
      {"-2.5D-1", -0.25},
      {"1E9", 1e9},
      {".5e1", 5},
      {"1e0000000000000000000000000001", 10},
      // An exponent letter without digits counts as no exponent.
      {"1e", 1},
      {"1e+", 1},
      {"1D-", 1},
      {"1ee2", 1},
      // Reading stops at the first character that fits nothing.
      {"12ohm", 12},
      {"1.2.3", 1.2},
      {"1e5.5", 1e5},
      {"3-4", 3},
      {"7,5", 7},
      {std::string("1\0"
                   "2",
                   3),
       1},
      // Hexadecimal and octal integers.
      {"&H1F", 31},
      {"&h1f", 31},
      {"&H 1 F", 31},
      {" &HFF", 255},
      {"&HFFFF", 65535},  // a magnitude, not a 16-bit -1
      {"&H7FFFFFFF", 2147483647},
      {"&HFFFFFFFFFFFFF", 4503599627370495},  // 2^52 - 1, exact
      {"&H1G", 1},
      {"&H", 0},
      {"&HG", 0},
      {"&O17", 15},
      {"&o17", 15},
      {"&17", 15},
      {"&O777", 511},
      {"&18", 1},
      {"&O8", 0},
      {"&8", 0},
      {"&", 0},
      {"&X1", 0},
      {"&H1.5", 1},
      {"-&H10", 0},  // a sign belongs to decimal numbers only
      // Beyond the double range.
      {"1E40", 1e40},  // a double; only a single overflows
      {"1E308", 1e308},
      {"1.7976931348623157E308", 1.7976931348623157e308},
      {"1E309", kInf},
      {"-1E309", -kInf},
      {"1E400", kInf},
      {"1e99999999999999999999999999", kInf},
      {"-1D99999999999999999999999999", -kInf},
      {"1E-400", 0},
      {"-1E-400", 0},
      {"1e-99999999999999999999999999", 0},
      {"4.9406564584124654E-324", std::numeric_limits<double>::denorm_min()},
      {"2E-324", 0},  // below half the smallest subnormal
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readNumber(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(ReadNumber, NeverNegativeZero) {
  for (const char* text : {"-0", "-0.000", "-0e5", "-1e-999", "- 0"}) {
    EXPECT_FALSE(std::signbit(readNumber(text))) << text;
  }
}

TEST(ReadNumber, HugeTexts) {
  const std::string zeros(5000, '0');
  // Thousands of digits before or after the point.
  EXPECT_EQ(readNumber("1" + zeros), kInf);
  EXPECT_EQ(readNumber("-1" + zeros), -kInf);
  EXPECT_EQ(readNumber(zeros + "7"), 7);
  EXPECT_EQ(readNumber("0." + zeros + "1"), 0);
  EXPECT_EQ(readNumber("0." + zeros + "1e5003"), 100);
  EXPECT_EQ(readNumber("1" + zeros + "e-5000"), 1);
  EXPECT_EQ(readNumber(std::string(5000, '3') + "e-5000"),
            1.0 / 3.0);  // .333... with 5000 threes
  // Only the first digits are kept, but a nonzero digit far behind still
  // decides a rounding: 1 + 2^-53 lies exactly halfway between 1 and the
  // next double, and ties go to the even 1.
  const std::string half =
      "1.00000000000000011102230246251565404236316680908203125";
  EXPECT_EQ(readNumber(half), 1.0);
  EXPECT_EQ(readNumber(half + zeros + "1"), std::nextafter(1.0, 2.0));
  EXPECT_EQ(readNumber(half + zeros), 1.0);
  // Long hexadecimal and octal digit strings overflow to infinity.
  EXPECT_EQ(readNumber("&H" + std::string(300, 'F')), kInf);
  EXPECT_EQ(readNumber("&O" + std::string(400, '7')), kInf);
  // Blanks by the thousand.
  EXPECT_EQ(
      readNumber(std::string(10000, ' ') + "1" + std::string(10000, ' ') + "5"),
      15);
}

// Well-formed decimals (no blanks, "E" exponents) read as strtod reads them.
TEST(ReadNumber, AgreesWithStrtod) {
  std::mt19937_64 random(4711);
  auto digits = [&](std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) {
      s += static_cast<char>('0' + random() % 10);
    }
    return s;
  };
  for (int i = 0; i < 50000; ++i) {
    std::string text;
    if (random() % 2) text += random() % 2 ? '-' : '+';
    // Up to 40 digits usually, now and then several hundred.
    const std::size_t length = random() % 20 == 0 ? 900 : random() % 40;
    text += digits(1 + length % 25);
    if (random() % 2) text += '.' + digits(length / 2);
    if (random() % 2) {
      text += random() % 2 ? 'E' : 'e';
      if (random() % 2) text += random() % 2 ? '-' : '+';
      text += std::to_string(random() % 340);
    }
    double expected = std::strtod(text.c_str(), nullptr);
    if (expected == 0) expected = 0;  // the reader never gives -0
    ASSERT_EQ(readNumber(text), expected) << text;
  }
}

}  // namespace
}  // namespace korvel
