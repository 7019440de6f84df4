// Tables of number texts: the documented examples, and the values where
// rounding, carries, signs and field widths go wrong.
#include "numtext/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

namespace korvel {
namespace {

constexpr float kFloatInf = std::numeric_limits<float>::infinity();
constexpr double kDoubleInf = std::numeric_limits<double>::infinity();

struct SingleCase {
  float value;
  const char* text;
};
struct DoubleCase {
  double value;
  const char* text;
};

TEST(NumberToText, Single) {
  const SingleCase cases[] = {
      // Documented examples.
      {0.0f, " 0"},
      {5.0f, " 5"},
      {50.0f, " 50"},
      {0.5f, " .5"},
      {-0.25f, "-.25"},
      {1.4142136f, " 1.414214"},
      {1234567.0f, " 1234567"},
      {12345678.0f, " 1.234568E+07"},
      {1E7f, " 1E+07"},
      {10000000.0f, " 1E+07"},
      {0.0000001f, " .0000001"},
      {0.00001234f, " 1.234E-05"},
      {2.5f, " 2.5"},
      {100.0f, " 100"},
      // Negative zero is not negative.
      {-0.0f, " 0"},
      // The single's representation error stays below the 7th digit.
      {0.1f, " .1"},
      {-0.1f, "-.1"},
      // Largest fixed forms on either side, and one place beyond.
      {9999999.0f, " 9999999"},
      {-9999999.0f, "-9999999"},
      {0.00000001f, " 1E-08"},
      {0.0000012f, " .0000012"},
      {0.00000123f, " 1.23E-06"},
      // Rounding on the 16-digit string: an exact half goes away from zero
      // (round-half-even would give 1234568 and .8945312).
      {1234567.5f, " 1234568"},
      {1234568.5f, " 1234569"},
      {-1234568.5f, "-1234569"},
      {0.89453125f, " .8945313"},
      {1.0078125f, " 1.007813"},
      // 9.9999995e-17 rounds up into a new digit and a new exponent.
      {9.9999995e-17f, " 1E-16"},
      // The ends of the single range.
      {FLT_MAX, " 3.402823E+38"},
      {-FLT_MAX, "-3.402823E+38"},
      {FLT_MIN, " 1.175494E-38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
      // Not finite.
      {kFloatInf, " INF"},
      {-kFloatInf, "-INF"},
      {std::numeric_limits<float>::quiet_NaN(), " NAN"},
      {-std::numeric_limits<float>::quiet_NaN(), " NAN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numberToText(c.value), c.text) << "value " << c.value;
  }
}

TEST(NumberToText, Double) {
  const DoubleCase cases[] = {
      {0.0, " 0"},
      {-0.0, " 0"},
      {5.0, " 5"},
      {0.1, " .1"},
      {-0.25, "-.25"},
      {1.4142136, " 1.4142136"},
      {1.0 / 3.0, " .3333333333333333"},
      {2.0 / 3.0, " .6666666666666666"},  // 0.66666666666666663
      {0.1 + 0.2, " .3"},                 // 0.30000000000000004
      // 16 places before or after the point is the limit of the fixed form.
      {1234567890123456.0, " 1234567890123456"},
      {1e16, " 1D+16"},
      {12345678901234567.0, " 1.234567890123457D+16"},
      {1e-16, " .0000000000000001"},
      {1e-17, " 1D-17"},
      {0.00001234, " .00001234"},
      // A single widened to double shows all its digits.
      {static_cast<double>(0.1f), " .1000000014901161"},
      {static_cast<double>(1.4142136f), " 1.41421365737915"},
      // Three-digit exponents.
      {1e100, " 1D+100"},
      {-1e300, "-1D+300"},
      {1e-100, " 1D-100"},
      {DBL_MAX, " 1.797693134862316D+308"},
      {-DBL_MAX, "-1.797693134862316D+308"},
      {DBL_MIN, " 2.225073858507201D-308"},
      {std::numeric_limits<double>::denorm_min(), " 4.940656458412465D-324"},
      {kDoubleInf, " INF"},
      {-kDoubleInf, "-INF"},
      {std::numeric_limits<double>::quiet_NaN(), " NAN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numberToText(c.value), c.text) << "value " << c.value;
  }
}

TEST(PrintedNumber, AddsOneBlank) {
  EXPECT_EQ(printedNumber(0.0f), " 0 ");
  EXPECT_EQ(printedNumber(5.0f), " 5 ");
  EXPECT_EQ(printedNumber(-0.25f), "-.25 ");
  EXPECT_EQ(printedNumber(12345678.0f), " 1.234568E+07 ");
  EXPECT_EQ(printedNumber(0.1), " .1 ");
  EXPECT_EQ(printedNumber(1e100), " 1D+100 ");
  EXPECT_EQ(printedNumber(kFloatInf), " INF ");
  EXPECT_EQ(std::string("! N=") + printedNumber(5.0f), "! N= 5 ");
}

struct PatternCase {
  double value;
  bool single;  // format the value as a float
  const char* pattern;
  const char* text;
};

std::string format(const PatternCase& c) {
  return c.single ? formatWithPattern(static_cast<float>(c.value), c.pattern)
                  : formatWithPattern(c.value, c.pattern);
}

TEST(FormatWithPattern, FixedForms) {
  const PatternCase cases[] = {
      // Documented examples.
      {1.4142136, false, "#####.####", "    1.4142"},
      {0.5, true, "#####.####", "    0.5000"},
      {-0.5, true, "#####.####", "   -0.5000"},
      {0.0, true, "#####.####", "    0.0000"},
      {0.00004, true, "#####.####", "    0.0000"},
      {0.00006, true, "#####.####", "    0.0001"},
      {12345.6789, false, "#####.####", "12345.6789"},
      {9.99996, false, "#####.####", "   10.0000"},
      {99999.99996, false, "#####.####", "%100000.0000"},
      {-10000.0, true, "#####.####", "%-10000.0000"},
      {-12345.0, true, "#####.####", "%-12345.0000"},
      {0.159155071, true, "#####.####", "    0.1592"},
      {2.2, true, "########.####", "       2.2000"},
      {1.00005, true, "#####.####", "    1.0000"},  // 1.0000499...
      // The same decimal as a double lies above the half: 1.00005000000000011.
      {1.00005, false, "#####.####", "    1.0001"},
      {0.00005, false, "#####.####", "    0.0001"},
      {0.00005, true, "#####.####", "    0.0000"},  // 4.9999999e-05
      // The 16-digit string decides: 999999.99994999997 reads 9999999999500000.
      {999999.99995, false, "########.####", " 1000000.0000"},
      {999999.99995, false, "######.####", "%1000000.0000"},
      // Zero in every shape, negative zero, and negatives that round to zero.
      {-0.0, false, "#####.####", "    0.0000"},
      {-0.0, true, "##.##^^^^", " 0.00E+00"},
      {-0.00004, true, "#####.####", "   -0.0000"},
      {-0.00004, true, "#####.#####", "   -0.00004"},
      {-0.000004, false, "#####.#####", "   -0.00000"},
      {-0.00006, true, "#####.####", "   -0.0001"},
      {1e-300, false, "#####.####", "    0.0000"},
      {std::numeric_limits<float>::denorm_min(), true, "#####.####",
       "    0.0000"},
      // Every pattern, filled exactly.
      {-1234.5, false, "#####.####", "-1234.5000"},
      {-1234.5, false, "#####.#####", "-1234.50000"},
      {99999.99999, false, "#####.#####", "99999.99999"},
      {0.000005, false, "#####.#####", "    0.00001"},
      {0.000005, true, "#####.#####", "    0.00000"},
      {-99999.5, false, "######.####", "-99999.5000"},
      {123456.0, true, "######.####", "123456.0000"},
      {12345678.9, false, "########.####", "12345678.9000"},
      {-1234567.25, false, "########.####", "-1234567.2500"},
      {0.5, false, "########.####", "       0.5000"},
      // A negative value takes a position, so it overflows one digit sooner.
      {-99999.5, false, "#####.####", "%-99999.5000"},
      {-12345.0, false, "########.####", "  -12345.0000"},
      // Overflow by 1 to 4 positions: written whole behind "%".
      {123456.0, false, "#####.####", "%123456.0000"},
      {123456789.0, false, "#####.####", "%123456789.0000"},
      {-12345678.0, false, "#####.####", "%-12345678.0000"},
      {123456789012.0, false, "########.####", "%123456789012.0000"},
      {1234567890123.0, false, "########.####", "% 1234567.8901D+06"},
      // Overflow by more: "%" and the exponent form of the same pattern,
      // whose sign position is blank for a positive value.
      {1234567890.0, false, "#####.####", "% 1234.5679D+06"},
      {-123456789.0, false, "#####.####", "%-1234.5679D+05"},
      {1e10, true, "#####.####", "% 1000.0000E+07"},
      {1e10, true, "######.####", "% 10000.0000E+06"},
      {1e10, true, "########.####", "%10000000000.0000"},
      {1e300, false, "#####.####", "% 1000.0000D+297"},
      {FLT_MAX, true, "#####.#####", "% 3402.82347E+35"},
      {DBL_MAX, false, "########.####", "% 1797693.1349D+302"},
      // Not finite: no pattern holds these.
      {kDoubleInf, false, "#####.####", "%INF"},
      {-kDoubleInf, true, "#####.####", "%-INF"},
      {std::numeric_limits<double>::quiet_NaN(), false, "#####.####", "%NAN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format(c), c.text)
        << c.value << (c.single ? " single " : " double ") << c.pattern;
  }
}

TEST(FormatWithPattern, ExponentForms) {
  const PatternCase cases[] = {
      // Documented examples.
      {1000000.0, true, "##.##^^^^", " 1.00E+06"},
      {1e-12, true, "##.##^^^^", " 1.00E-12"},  // 9.99999996e-13 carries
      {1.0, true, "##.##^^^^", " 1.00E+00"},
      // A double writes "D".
      {1000000.0, false, "##.##^^^^", " 1.00D+06"},
      {-0.00123, true, "##.##^^^^", "-1.23E-03"},
      {0.0, true, "##.##^^^^", " 0.00E+00"},
      {0.0, false, "##.##^^^^", " 0.00D+00"},
      // Rounding to three digits, at and beside the half.
      {9.995, true, "##.##^^^^", " 9.99E+00"},   // 9.99499988...
      {9.995, false, "##.##^^^^", " 9.99D+00"},  // 9.9949999999999992
      {9.9951, false, "##.##^^^^", " 1.00D+01"},
      {1.125, false, "##.##^^^^", " 1.13D+00"},  // exact half: away from zero
      {-1.125, false, "##.##^^^^", "-1.13D+00"},
      {99950.0, true, "##.##^^^^", " 1.00E+05"},
      // The ends of both ranges; three exponent digits widen the text.
      {FLT_MAX, true, "##.##^^^^", " 3.40E+38"},
      {std::numeric_limits<float>::denorm_min(), true, "##.##^^^^",
       " 1.40E-45"},
      {1e300, false, "##.##^^^^", " 1.00D+300"},
      {1e-300, false, "##.##^^^^", " 1.00D-300"},
      {DBL_MAX, false, "##.##^^^^", " 1.80D+308"},
      {-std::numeric_limits<double>::denorm_min(), false, "##.##^^^^",
       "-4.94D-324"},
      {kDoubleInf, false, "##.##^^^^", "%INF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format(c), c.text)
        << c.value << (c.single ? " single " : " double ") << c.pattern;
  }
}

}  // namespace
}  // namespace korvel
