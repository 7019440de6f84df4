// Numbers with units, in each style the batch command writes them. The
// expected texts are those korvel design and korvel check print, for
// values typed on their command lines (the prompt above each group names
// where they show), and the rounding edges of each rule: exact powers of
// a thousand, the value just below one that rounds up into it, zero and
// negative values.
#include "numtext/engineering_units.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace korvel {
namespace {

// Component values as a schematic labels them (and the report's parts
// table): four significant digits, the SI prefix that keeps one to three
// digits before the point.
TEST(EngineeringText, FourSignificantDigitsUnderTheRightPrefix) {
  struct Case {
    double value;
    const char* unit;
    const char* expected;
  } cases[] = {
      // Plain values, trailing zeros dropped.
      {4.7e-8, "H", "47 nH"},
      {3.3e-12, "F", "3.3 pF"},
      {1.2, "Ω", "1.2 Ω"},
      {50, "Ω", "50 Ω"},
      {75, "Ω", "75 Ω"},
      {100, "Ω", "100 Ω"},
      {1000, "Ω", "1 kΩ"},
      {1e6, "Ω", "1 MΩ"},
      {2.2e9, "Ω", "2.2 GΩ"},
      {1e-3, "Ω", "1 mΩ"},
      {1.5e-6, "H", "1.5 µH"},
      // Four digits kept, the fifth rounded away.
      {4.623456e-8, "H", "46.23 nH"},
      {4.623556e-8, "H", "46.24 nH"},
      {1.234567e-10, "F", "123.5 pF"},
      {12345678, "Ω", "12.35 MΩ"},
      {165.14e-3, "Ω", "165.1 mΩ"},
      // Rounding that carries into the next digit or the next prefix.
      {999.94e-9, "H", "999.9 nH"},
      {9.99996e-7, "H", "1 µH"},
      {999.96, "Ω", "1 kΩ"},
      {0.99999e-12, "F", "1 pF"},
      // Signs and zero.
      {0, "F", "0 F"},
      {-2.5e3, "Ω", "-2.5 kΩ"},
      {-4.7e-8, "H", "-47 nH"},
      // Below 1 pF in fF; beyond f and G: exponent notation.
      {9.9e-13, "F", "990 fF"},
      {1.5e-15, "F", "1.5 fF"},
      {1.5e-16, "F", "1.5e-16 F"},  // below 1 fF: no prefix reads it
      {999.9e9, "Ω", "999.9 GΩ"},
      {1e12, "Ω", "1e+12 Ω"},
      {std::numeric_limits<double>::infinity(), "H", "inf H"},
      {-std::numeric_limits<double>::infinity(), "H", "-inf H"},
      {std::numeric_limits<double>::quiet_NaN(), "F", "nan F"},
      {-0.0, "F", "0 F"},
      // korvel design --poles 3 --bessel --rs R --rl R --lowpass 1MHz
      // --schematic s.svg --report r.html: the label of Rs and RL.
      {0.001, "Ω", "1 mΩ"},
      {0.5, "Ω", "500 mΩ"},
      {999.94, "Ω", "999.9 Ω"},
      {999.96, "Ω", "1 kΩ"},
      {999.9999, "Ω", "1 kΩ"},
      {4.7e3, "Ω", "4.7 kΩ"},
      {12345678, "Ω", "12.35 MΩ"},
      {999.94e6, "Ω", "999.9 MΩ"},
      {999.95e6, "Ω", "1 GΩ"},  // a tie, rounded to even: up
      {1e9, "Ω", "1 GΩ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engineeringText(c.value, c.unit, kPartValues), c.expected)
        << c.value << " " << c.unit;
  }
}

// Frequencies in Hz to THz, six significant digits: the S-parameter file's
// comments (and the plot's axis unit).
TEST(EngineeringText, HertzToTeraWithSixDigits) {
  struct Case {
    double hertz;
    const char* expected;
  } cases[] = {
      // korvel design --poles 3 --lowpass 1MHz --s2p - --sweep F:1e15:2:
      // "! sweep: 2 points, log, F to 1000 THz".
      {1e-5, "1e-05 Hz"},
      {0.0005, "0.0005 Hz"},
      {0.001, "0.001 Hz"},
      {0.5, "0.5 Hz"},
      {0.9999994, "0.999999 Hz"},
      {0.9999995, "1 Hz"},
      {1, "1 Hz"},
      {999.9994, "999.999 Hz"},
      {999.9995, "1 kHz"},
      {999.9999, "1 kHz"},
      {1000, "1 kHz"},
      {47e3, "47 kHz"},
      {999999.4, "999.999 kHz"},
      {999999.5, "1 MHz"},
      {1.0000005e6, "1 MHz"},
      {123456789, "123.457 MHz"},
      {3.3e11, "330 GHz"},
      {1e12, "1 THz"},
      {999.9999e12, "1000 THz"},
      {1e15, "1000 THz"},
      // Zero and negative values.
      {0, "0 Hz"},
      {-2.4e9, "-2.4 GHz"},
      {-0.5, "-0.5 Hz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engineeringText(c.hertz, "Hz", kHertz), c.expected) << c.hertz;
  }
}

// The same from mHz up: the mask report's bands and worst points.
TEST(EngineeringText, HertzFromMilliWithSixDigits) {
  struct Case {
    double hertz;
    const char* expected;
  } cases[] = {
      // korvel design --poles 3 --lowpass 1MHz --stop F:2e15:1:
      // "stop F to 2000 THz, at least 1 dB".
      {1e-9, "1e-06 mHz"},
      {0.0000005, "0.0005 mHz"},
      {0.0001, "0.1 mHz"},
      {0.0009999994, "0.999999 mHz"},
      {0.0009999995, "1 mHz"},
      {0.001, "1 mHz"},
      {0.5, "500 mHz"},
      {0.9999995, "1 Hz"},
      {999.9999, "1 kHz"},
      {999999.5, "1 MHz"},
      {1.0000005e6, "1 MHz"},
      {2.4e9, "2.4 GHz"},
      {1.5e12, "1.5 THz"},
      {999.9999e12, "1000 THz"},
      {1e15, "1000 THz"},
      // Zero and negative values.
      {0, "0 mHz"},
      {-0.5, "-500 mHz"},
      {-2e6, "-2 MHz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engineeringText(c.hertz, "Hz", kHertzFromMilli), c.expected)
        << c.hertz;
  }
}

// The prefixed units themselves: their multipliers are the doubles the
// literals 1E6, 1E-9, ... give, which every value is divided by.
TEST(PrefixedUnit, TheLargestPrefixInWhichTheValueReadsOne) {
  struct Case {
    const char* label;
    double magnitude;
    const char* unit;
    PrefixRule rule;
    double multiplier;
    const char* name;
  } cases[] = {
      // The plot's frequency axis: Hz to THz, carried at six digits.
      {"cut-off", 1e8, "Hz", kHertz.prefixes, 1e6, "MHz"},
      {"rounds up", 999999.5, "Hz", kHertz.prefixes, 1e6, "MHz"},
      {"stays", 999999.4, "Hz", kHertz.prefixes, 1e3, "kHz"},
      {"prototype", 0.159155, "Hz", kHertz.prefixes, 1, "Hz"},
      {"above THz", 1e15, "Hz", kHertz.prefixes, 1e12, "THz"},
      {"negative", -2.4e9, "Hz", kHertz.prefixes, 1e9, "GHz"},
      // Group delays: s to ps, from exactly 1 of a unit on, micro as "u",
      // zero in s (a plot with no delay at all).
      {"ns", 4.2e-9, "s", kDelayUnits, 1e-9, "ns"},
      {"exactly 1 ns", 1e-9, "s", kDelayUnits, 1e-9, "ns"},
      {"just below 1 ns", 0.9999999e-9, "s", kDelayUnits, 1e-12, "ps"},
      {"us", 3.5e-6, "s", kDelayUnits, 1e-6, "us"},
      {"ms", 0.25, "s", kDelayUnits, 1e-3, "ms"},
      {"s", 1, "s", kDelayUnits, 1, "s"},
      {"above s", 120, "s", kDelayUnits, 1, "s"},
      {"below ps", 1e-15, "s", kDelayUnits, 1e-12, "ps"},
      {"zero", 0, "s", kDelayUnits, 1, "s"},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), "s", kDelayUnits, 1,
       "s"},
      // Micro spelled as the sign, and a narrower range.
      {"micro sign", 4.7e-6, "H", kPartValues.prefixes, 1e-6, "µH"},
      {"milli lowest", 1e-9, "Hz", kHertzFromMilli.prefixes, 1e-3, "mHz"},
      {"zero, lowest", 0, "Hz", kHertzFromMilli.prefixes, 1e-3, "mHz"},
  };
  for (const Case& c : cases) {
    const PrefixedUnit unit = prefixedUnit(c.magnitude, c.unit, c.rule);
    EXPECT_EQ(unit.multiplier, c.multiplier) << c.label;
    EXPECT_EQ(unit.name, c.name) << c.label;
  }
}

TEST(UnitText, DigitsAndSignsAsPrintfWritesThem) {
  struct Case {
    const char* label;
    double value;
    const char* unit;
    Digits digits;
    const char* expected;
  } cases[] = {
      // korvel design ... --stop 2MHz:10MHz:34.8 --tolerance T: "at least
      // 34.8 dB", "inductors within 2 %".
      {"level", 34.8, "dB", Digits::significant(6), "34.8 dB"},
      {"small level", 1e-7, "dB", Digits::significant(6), "1e-07 dB"},
      {"large level", 300, "dB", Digits::significant(6), "300 dB"},
      {"tolerance", 0.123456789, "%", Digits::significant(6), "0.123457 %"},
      // A worst trial's part: "C1 = 3.03217e-09 F".
      {"part", 3.0321700e-9, "F", Digits::significant(6), "3.03217e-09 F"},
      {"part, no exponent", 1.5e-4, "H", Digits::significant(6), "0.00015 H"},
      // dB and percentages to fixed decimals.
      {"dB", -3.0102999566, "dB", Digits::decimals(4), "-3.0103 dB"},
      {"dB, rounding up", 34.84796, "dB", Digits::decimals(4), "34.8480 dB"},
      {"yield", 92.95, "%", Digits::decimals(4), "92.9500 %"},
      {"difference", 3.6726, "%", Digits::decimals(2, true), "+3.67 %"},
      {"difference below", -5.752, "%", Digits::decimals(2, true), "-5.75 %"},
      {"no difference", 0, "%", Digits::decimals(3, true), "+0.000 %"},
      {"perfect match", std::numeric_limits<double>::infinity(), "dB",
       Digits::decimals(4), "inf dB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unitText(c.value, c.unit, c.digits), c.expected) << c.label;
  }
  // A prefixed unit divides first: a mark of the plot, "cut-off 100 MHz".
  EXPECT_EQ(unitText(1e8, PrefixedUnit{1e6, "MHz"}, Digits::significant(6)),
            "100 MHz");
  EXPECT_EQ(
      unitText(1.5915494e-1, PrefixedUnit{1, "Hz"}, Digits::significant(6)),
      "0.159155 Hz");
}

TEST(NumberText, TheNumberAlone) {
  struct Case {
    double value;
    Digits digits;
    const char* expected;
  } cases[] = {
      // Tick labels and coordinates of the plot.
      {97.48849999, Digits::significant(6), "97.4885"},
      {105.48849, Digits::significant(6), "105.488"},
      {0.30000000000000004, Digits::significant(12), "0.3"},
      {-0.0, Digits::decimals(0), "-0"},
      {-20, Digits::decimals(0), "-20"},
      {70, Digits::decimals(1), "70.0"},
      {123.455, Digits::decimals(2), "123.45"},  // 123.4549999...
      {123.456, Digits::decimals(2), "123.46"},
      // More digits than a short buffer would hold.
      {1e30, Digits::decimals(4), "1000000000000000019884624838656.0000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numberText(c.value, c.digits), c.expected) << c.value;
  }
}

}  // namespace
}  // namespace korvel
