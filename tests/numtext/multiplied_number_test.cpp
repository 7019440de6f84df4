// Numbers typed with an SI multiplier and a unit: the multiplier's power of
// ten, and the screens' reader built on the lenient number reader. Every
// expected value is written out by hand.
#include "numtext/multiplied_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>

#include "numtext/number_reader.h"

namespace korvel {
namespace {

constexpr auto kUtf8 = SymbolBytes::kUtf8;
constexpr auto kCp437 = SymbolBytes::kCp437;
// No value: the text is refused.
constexpr double kRefused = NAN;

TEST(ReadMultiplier, Table) {
  struct Case {
    std::string suffix;
    std::string unit;
    SymbolBytes bytes;
    std::optional<int> power;
  } cases[] = {
      // No multiplier: nothing, or the unit in any case.
      {"", "Hz", kCp437, 0},
      {"Hz", "Hz", kCp437, 0},
      {"hz", "Hz", kCp437, 0},
      {"HZ", "Hz", kCp437, 0},
      {"", "", kCp437, 0},
      // Each multiplier, alone and before the unit.
      {"T", "Hz", kCp437, 12},
      {"t", "Hz", kCp437, 12},
      {"THz", "Hz", kCp437, 12},
      {"G", "Hz", kCp437, 9},
      {"g", "Hz", kCp437, 9},
      {"GHz", "Hz", kCp437, 9},
      {"M", "Hz", kCp437, 6},
      {"MEG", "Hz", kCp437, 6},
      {"Meg", "Hz", kCp437, 6},
      {"meg", "Hz", kCp437, 6},
      {"MEGHz", "Hz", kCp437, 6},
      {"meghz", "Hz", kCp437, 6},
      {"k", "Hz", kCp437, 3},
      {"K", "Hz", kCp437, 3},
      {"kHz", "Hz", kCp437, 3},
      {"m", "Hz", kCp437, -3},
      {"u", "Hz", kCp437, -6},
      {"uHz", "Hz", kCp437, -6},
      {"\xE6", "Hz", kCp437, -6},  // the micro sign in code page 437
      {"\xE6Hz", "Hz", kCp437, -6},
      {"\xC2\xB5", "Hz", kUtf8, -6},  // and in UTF-8
      {"n", "Hz", kCp437, -9},
      {"p", "Hz", kCp437, -12},
      // Megahertz and millihertz: only an all lower-case "mhz" is mega.
      {"MHz", "Hz", kCp437, 6},
      {"MHZ", "Hz", kCp437, 6},
      {"Mhz", "Hz", kCp437, 6},
      {"mhz", "Hz", kCp437, 6},
      {"mhz", "Hz", kUtf8, 6},
      {"mHz", "Hz", kCp437, -3},
      {"mHZ", "Hz", kCp437, -3},
      {"mhZ", "Hz", kCp437, -3},
      // Resistances.
      {"ohm", "ohm", kCp437, 0},
      {"Ohms", "ohm", kCp437, 0},
      {"OHM", "ohm", kCp437, 0},
      {"kohm", "ohm", kCp437, 3},
      {"kOhms", "ohm", kCp437, 3},
      {"M", "ohm", kCp437, 6},
      {"m", "ohm", kCp437, -3},
      {"k\xEA", "ohm", kCp437, 3},  // the ohm sign in code page 437
      {"\xEA", "ohm", kCp437, 0},
      {"k\xCE\xA9", "ohm", kUtf8, 3},  // and in UTF-8
      {"mhz", "ohm", kCp437, std::nullopt},
      // Refused: unknown letters, doubled or misplaced multipliers, blanks,
      // the wrong unit, a sign spelled in the other encoding, case changes
      // the SI symbols do not have.
      {"x", "Hz", kCp437, std::nullopt},
      {"kk", "Hz", kCp437, std::nullopt},
      {"Mk", "Hz", kCp437, std::nullopt},
      {"Hzk", "Hz", kCp437, std::nullopt},
      {"MHzz", "Hz", kCp437, std::nullopt},
      {"M Hz", "Hz", kCp437, std::nullopt},
      {"ohm", "Hz", kCp437, std::nullopt},
      {"Hz", "ohm", kCp437, std::nullopt},
      {"Hz", "", kCp437, std::nullopt},
      {"U", "Hz", kCp437, std::nullopt},
      {"N", "Hz", kCp437, std::nullopt},
      {"P", "Hz", kCp437, std::nullopt},
      {"MEg", "Hz", kCp437, std::nullopt},
      {"\xE6", "Hz", kUtf8, std::nullopt},
      {"\xC2\xB5", "Hz", kCp437, std::nullopt},
      {"\xCE\xA9", "ohm", kCp437, std::nullopt},
      {"\xEA", "ohm", kUtf8, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readMultiplier(c.suffix, c.unit, c.bytes), c.power)
        << '"' << c.suffix << "\" unit " << c.unit;
  }
}

struct ReadCase {
  std::string text;
  double value;  // kRefused: nothing
};

void expectReads(const ReadCase* begin, const ReadCase* end,
                 const std::string& unit, SymbolBytes bytes) {
  for (const ReadCase* c = begin; c != end; ++c) {
    const std::optional<double> value =
        readNumberWithMultiplier(c->text, unit, bytes);
    if (std::isnan(c->value)) {
      EXPECT_FALSE(value.has_value())
          << '"' << c->text << "\" read as " << value.value_or(0);
    } else {
      ASSERT_TRUE(value.has_value()) << '"' << c->text << '"';
      EXPECT_EQ(*value, c->value) << '"' << c->text << '"';
    }
  }
}

TEST(ReadNumberWithMultiplier, Frequencies) {
  const ReadCase cases[] = {
      // A multiplier, with or without the unit, as a field holds it (the
      // field's blanks after the text included).
      {"100MHz", 1e8},
      {"100MHz    ", 1e8},
      {"100M", 1e8},
      {"100MHZ", 1e8},
      {"100Mhz", 1e8},
      {"2.4G", 2.4e9},  // the decimal 2.4E9, not 2.4 * 1E9
      {"2.4GHz", 2.4e9},
      {"1k", 1000},
      {"1kHz", 1000},
      {"1KHZ", 1000},
      {"1T", 1e12},
      {"1MEG", 1e6},
      {"10u", 1e-5},
      {"10\xE6Hz", 1e-5},
      {"4.7n", 4.7e-9},
      {"33p", 3.3e-11},
      {"-5k", -5000},
      {".5k", 500},
      {"1.5e3k", 1.5e6},
      {"1E9Hz", 1e9},
      {"88hz", 88},
      // Negative exponents before a multiplier.
      {"1e-3k", 1},
      {"1E-3M", 1000},
      {"2.5D-1k", 250},
      {"5e-9G", 5},
      // Megahertz typed without shift; millihertz spelled as SI spells it.
      {"100mhz", 1e8},
      {"100mHz", 0.1},
      {"100mHZ", 0.1},
      {"100m", 0.1},
      // Blanks count for nothing, here as in every typed number.
      {"100 MHz", 1e8},
      {"  100 M Hz ", 1e8},
      {"1 0 0 M H z", 1e8},
      {"2 . 4 G", 2.4e9},
      {"1 MEG Hz", 1e6},
      {"100 m hz", 1e8},
      {"\t1\tk\r\n", 1000},
      // Hexadecimal and octal integers take a multiplier too.
      {"&H10k", 16000},
      {"&O17k", 15000},
      {"&H10m", 0.016},
      // No letter after the number: the lenient reading, unchanged.
      {" 5 0 ", 50},
      {"5E1", 50},
      {"1D3", 1000},
      {".5", 0.5},
      {"1e", 1},
      {"1e+", 1},
      {"12,5", 12},
      {"7,5k", 7},
      {"1e5.5", 1e5},
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {"&H", 0},
      // Refused: a letter that is no multiplier or unit, a multiplier that
      // leaves text after it, no number before the letter, an exponent
      // letter with no digits before a multiplier.
      {"100x", kRefused},
      {"100h", kRefused},
      {"1k5", kRefused},
      {"100MHzz", kRefused},
      {"100 Hz Hz", kRefused},
      {"10mm", kRefused},
      {"1Mk", kRefused},
      {"100ohm", kRefused},
      {"1\x82", kRefused},  // an accented letter (e acute)
      {"1\xE6\xE6", kRefused},
      {"MHz", kRefused},
      {"k", kRefused},
      {"abc", kRefused},
      {". k", kRefused},
      {"1ek", kRefused},
      {"1 e k", kRefused},
      {"1D-M", kRefused},
  };
  expectReads(std::begin(cases), std::end(cases), "Hz", kCp437);
}

TEST(ReadNumberWithMultiplier, Resistances) {
  const ReadCase cases[] = {
      {"50", 50},        {"1k", 1000},         {"4.7k", 4700},
      {"4.7kohm", 4700}, {"4.7 k Ohms", 4700}, {"75\xEA", 75},
      {"2k2", kRefused},  // a multiplier in place of the point is not read
      {"1M", 1e6},       {"1MEG", 1e6},        {"1m", 0.001},
      {"2.4G", 2.4e9},   {"50 ohms", 50},      {" 5 0 ", 50},
      {"5E1", 50},       {"100MHz", kRefused}, {"1mhz", kRefused},
      {"1Hz", kRefused},
  };
  expectReads(std::begin(cases), std::end(cases), "ohm", kCp437);
}

// The command line spells the micro and ohm signs in UTF-8; a byte of the
// other spelling is a letter that fits nothing.
TEST(ReadNumberWithMultiplier, SymbolSpellings) {
  const ReadCase utf8[] = {
      {"10\xC2\xB5", 1e-5}, {"75\xCE\xA9", 75},   {"4.7k\xCE\xA9", 4700},
      {"10\xE6", kRefused}, {"75\xEA", kRefused},
  };
  expectReads(std::begin(utf8), std::end(utf8), "ohm", kUtf8);
  const ReadCase cp437[] = {
      {"10\xE6", 1e-5},
      {"75\xEA", 75},
      {"10\xC2\xB5", kRefused},
      {"75\xCE\xA9", kRefused},
  };
  expectReads(std::begin(cp437), std::end(cp437), "ohm", kCp437);
}

// A multiplier is the same as its exponent: "12.5k" reads exactly as
// "12.5e3" does with the lenient reader (itself checked against strtod),
// for random decimals of up to 20 digits, with and without blanks.
TEST(ReadNumberWithMultiplier, MultiplierEqualsItsExponent) {
  const struct {
    const char* multiplier;
    const char* exponent;
  } multipliers[] = {
      {"T", "e12"}, {"G", "e9"},  {"M", "e6"},  {"MEG", "e6"}, {"k", "e3"},
      {"m", "e-3"}, {"u", "e-6"}, {"n", "e-9"}, {"p", "e-12"},
  };
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> length(1, 20);
  for (int trial = 0; trial < 2000; ++trial) {
    std::string number;
    const int digits = length(random);
    const int point = std::uniform_int_distribution<int>(0, digits)(random);
    for (int i = 0; i < digits; ++i) {
      if (i == point) number += '.';
      number += static_cast<char>('0' + digit(random));
      if (digit(random) == 0) number += ' ';  // blanks count for nothing
    }
    if (trial % 3 == 0) number.insert(0, "-");
    for (const auto& m : multipliers) {
      const std::string text = number + m.multiplier + "Hz";
      const std::optional<double> value =
          readNumberWithMultiplier(text, "Hz", kCp437);
      ASSERT_TRUE(value.has_value()) << '"' << text << '"';
      ASSERT_EQ(*value, readNumber(number + m.exponent)) << '"' << text << '"';
    }
  }
}

}  // namespace
}  // namespace korvel
