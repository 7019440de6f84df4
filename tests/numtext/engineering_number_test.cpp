// The command line's engineering numbers: exponents of either sign, with and
// without a prefix, the megahertz typed without shift, and the plain
// numbers. Every expected value is written out by hand.
#include "numtext/engineering_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace korvel {
namespace {

constexpr double kRefused = NAN;

struct Case {
  std::string text;
  std::string unit;
  double value;  // kRefused: nothing
};

template <typename Read>
void expectReads(const Case* begin, const Case* end, Read read) {
  for (const Case* c = begin; c != end; ++c) {
    const std::optional<double> value = read(c->text, c->unit);
    if (std::isnan(c->value)) {
      EXPECT_FALSE(value.has_value())
          << '"' << c->text << "\" read as " << value.value_or(0);
    } else {
      ASSERT_TRUE(value.has_value()) << '"' << c->text << '"';
      EXPECT_EQ(*value, c->value) << '"' << c->text << '"';
    }
  }
}

TEST(ReadEngineeringNumber, ExponentsOfEitherSign) {
  const Case cases[] = {
      // A negative exponent makes the number smaller, never larger.
      {"1e-3", "Hz", 0.001},
      {"1E-3", "Hz", 0.001},
      {"2.5e-6", "Hz", 2.5e-6},
      {"-1e-3", "Hz", -0.001},
      {"1e-0", "Hz", 1},
      {"1e-300", "Hz", 1e-300},
      {"1e-320", "Hz", 1e-320},  // a subnormal double
      {"1e+3", "Hz", 1000},
      {"1e3", "Hz", 1000},
      // With a prefix the powers add: 10^-3 * 10^3.
      {"1e-3k", "Hz", 1},
      {"1e-9G", "Hz", 1},
      {"1e-12T", "Hz", 1},
      {"5e-1MHz", "Hz", 5e5},
      {"4.7e-3kohm", "ohm", 4.7},
      {"1e3m", "Hz", 1},
      {"1e-3m", "Hz", 1e-6},
      // Too small for a double: no value (and out of range, below).
      {"1e-400", "Hz", kRefused},
  };
  expectReads(std::begin(cases), std::end(cases),
              [](const std::string& text, const std::string& unit) {
                return readEngineeringNumber(text, unit);
              });
  EXPECT_TRUE(isOutOfRangeNumber("1e-400", "Hz"));
  EXPECT_TRUE(isOutOfRangeNumber("1e-420G", "Hz"));
  EXPECT_FALSE(isOutOfRangeNumber("1e-3", "Hz"));
}

TEST(ReadEngineeringNumber, MegahertzTypedWithoutShift) {
  const Case cases[] = {
      {"100mhz", "Hz", 1e8},
      {"2.4mhz", "Hz", 2.4e6},
      {"100MHz", "Hz", 1e8},
      {"100MHZ", "Hz", 1e8},
      {"100Mhz", "Hz", 1e8},
      // "mHz" as SI writes it is millihertz, as is any other spelling with
      // a capital in the unit.
      {"100mHz", "Hz", 0.1},
      {"100mHZ", "Hz", 0.1},
      {"100mhZ", "Hz", 0.1},
      {"100m", "Hz", 0.1},
      // Only for hertz: "mhz" is no resistance.
      {"100mhz", "ohm", kRefused},
      {"100mohm", "ohm", 0.1},
  };
  expectReads(std::begin(cases), std::end(cases),
              [](const std::string& text, const std::string& unit) {
                return readEngineeringNumber(text, unit);
              });
}

TEST(ReadPlainNumber, ExponentsOfEitherSign) {
  const Case cases[] = {
      {"1e-3", "", 0.001},
      {"1E-3", "", 0.001},
      {"-2.5e-1dB", "dB", -0.25},
      {"5e-1dB", "dB", 0.5},
      {"1e+2", "", 100},
      {"1e-3k", "", kRefused},  // no prefix in a plain number
  };
  expectReads(std::begin(cases), std::end(cases),
              [](const std::string& text, const std::string& unit) {
                return readPlainNumber(text, unit);
              });
}

}  // namespace
}  // namespace korvel
