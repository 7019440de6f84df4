// Component values as a schematic labels them: four significant digits,
// the SI prefix that keeps one to three digits before the point.
#include "core/drawing/engineering_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace korvel {
namespace {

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
      // Beyond p and G: exponent notation.
      {9.9e-13, "F", "9.9e-13 F"},
      {1.5e-15, "F", "1.5e-15 F"},
      {999.9e9, "Ω", "999.9 GΩ"},
      {1e12, "Ω", "1e+12 Ω"},
      {std::numeric_limits<double>::infinity(), "H", "inf H"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engineeringText(c.value, c.unit), c.expected)
        << c.value << " " << c.unit;
  }
}

}  // namespace
}  // namespace korvel
