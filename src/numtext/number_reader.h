#pragma once

#include <string_view>

namespace korvel {

// Reads the number at the start of a typed text, leniently:
//  - blanks, tabs, carriage returns and line feeds are skipped wherever they
//    stand: " 1 2" -> 12, "- 5" -> -5;
//  - a decimal number is an optional sign, digits with an optional point and
//    an optional exponent (E or D in either case, optional sign, digits):
//    "5E1" -> 50, "1d3" -> 1000, ".5" -> 0.5, "-.25" -> -0.25;
//  - "&H" (or "&h") starts a hexadecimal integer, "&O" ("&o") or "&" and a
//    digit an octal one: "&H1F" -> 31, "&O17" -> 15, "&17" -> 15;
//  - reading stops at the first character that fits none of these, so
//    trailing text is ignored and an incomplete exponent counts as none:
//    "12ohm" -> 12, "1e" -> 1, "1e+" -> 1;
//  - a text with no number at its start gives 0: "", "abc", ".", "-".
//
// Hexadecimal and octal numbers are unsigned magnitudes, as a user typing
// them for a resistance expects: "&HFFFF" -> 65535, never -1. They are
// exact up to 2^53 and become +infinity when far too long for a double.
// A sign is part of a decimal number only, so "-&H10" gives 0.
//
// The result is a double, correctly rounded from the decimal digits; the
// caller rounds it to single precision. A magnitude beyond the double range
// gives +-infinity (HUGE_VAL); one too small for it gives 0. The reader never
// returns negative zero.
double readNumber(std::string_view text);

}  // namespace korvel
