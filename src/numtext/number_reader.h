#pragma once

#include <cstddef>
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

// What the lenient reader takes from the start of a text, for readers that
// go on after the number (a multiplier, a unit).
struct LeadingNumber {
  // readNumber(text), times 10^powerOfTen: "2.4" with power 9 -> 2.4E9.
  // A decimal number is scaled in its exponent before the one correctly
  // rounded conversion, so it reads exactly as "2.4E9" would; a hexadecimal
  // or octal integer is multiplied (or divided) by the exact power of ten.
  double value = 0;
  // The characters the number took, the blanks after it included: the rest
  // of the text starts with the first character that fits no number.
  //   "100 MHz" -> 4 ("MHz" is left)    "1e5.5" -> 3    "abc" -> 0
  std::size_t length = 0;
  // Digits were read: false for "", "abc", ".", "-", "&H".
  bool hasDigits = false;
  // The number ended in an exponent letter with no digits after it, which
  // readNumber counts as no exponent: "1e", "1D-".
  bool danglingExponent = false;
};
// `powerOfTen` lies within -400 .. 400.
LeadingNumber readLeadingNumber(std::string_view text, int powerOfTen = 0);

}  // namespace korvel
