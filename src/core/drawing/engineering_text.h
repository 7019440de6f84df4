#pragma once

#include <string>
#include <string_view>

namespace korvel {

// A component value as a schematic labels it: four significant digits,
// trailing zeros dropped, with the SI prefix p, n, µ, m, k, M or G that
// keeps the digits before the point between 1 and 999, then a space and
// the unit:
//   4.7e-8, "H" -> "47 nH"       3.3e-12, "F" -> "3.3 pF"
//   1.2, "Ω" -> "1.2 Ω"          4.623456e-8, "H" -> "46.23 nH"
//   9.99996e-7, "H" -> "1 µH"    (rounding carries into the next prefix)
//   0, "F" -> "0 F"              -2.5e3, "Ω" -> "-2.5 kΩ"
// A value whose prefix would lie beyond p or G keeps the shortest form of
// its four digits in exponent notation ("1.5e-15 F", "2e+12 Ω"); a value
// that is not finite is written as std::to_chars writes it ("inf H").
std::string engineeringText(double value, std::string_view unit);

}  // namespace korvel
