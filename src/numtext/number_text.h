#pragma once

#include <string>
#include <string_view>

namespace korvel {

// The text forms of numbers. A float follows the single rules (at most 7
// significant digits, exponent letter "E"), a double the double rules (at
// most 16 digits, letter "D"). Every form starts from the value's 16-digit
// decimal string (a float widened exactly to double first) and rounds that
// string half away from zero.
//
// Values that are not finite have fixed texts, in the free format
//   " INF", "-INF", " NAN"
// and, since they fit no pattern, with a pattern "%INF", "%-INF", "%NAN".
// Negative zero is not negative: it is written as zero, " 0".

// The free format: a sign position (blank, or "-" for a negative value),
// then the digits, with no zero before the point and no trailing zeros:
//   0.5f -> " .5"     -0.25f -> "-.25"     100.0f -> " 100"
//   1234567.0f -> " 1234567"   12345678.0f -> " 1.234568E+07"
//   0.00001234f -> " 1.234E-05"   1e300 -> " 1D+300"
// The exponent form is taken when the digits would reach more than 7 (16)
// places beyond the point or before it.
std::string numberToText(float value);
std::string numberToText(double value);

// numberToText followed by one blank, as every printed number is:
//   5.0f -> " 5 "
std::string printedNumber(float value);
std::string printedNumber(double value);

// A number laid out by a pattern of "#" digit positions, an optional point,
// further "#" positions and an optional trailing "^^^^" (exponent form).
// The program uses "#####.####", "#####.#####", "######.####",
// "########.####" and "##.##^^^^"; other characters in a pattern are ignored.
//
// Fixed form: the value is rounded to the decimal places after the point and
// right-aligned in the positions before it; a negative value needs one
// position for its "-", a value below 1 shows "0" before the point:
//   1.4142136 "#####.####" -> "    1.4142"
//   -0.5f     "#####.####" -> "   -0.5000"
//   9.99996   "#####.####" -> "   10.0000"     (carry into a new digit)
// The sign is the value's own, also when it rounds to zero (negative zero
// is not negative):
//   -0.00004f "#####.####" -> "   -0.0000"
// A value that needs 1 to 4 positions more than the pattern has is written
// whole behind a "%"; one that needs more is written behind a "%" in the
// exponent form of the same pattern:
//   99999.99996 "#####.####" -> "%100000.0000"
//   -10000.0f   "#####.####" -> "%-10000.0000"
//   1e10f       "#####.####" -> "% 1000.0000E+07"
//
// Exponent form: a sign position, the digits before the point (one fewer than
// the pattern has "#" there), the digits after it, "E" or "D", and a signed
// exponent of two digits (three from 100 on, making the text one longer):
//   1000000.0f "##.##^^^^" -> " 1.00E+06"
//   1e-300     "##.##^^^^" -> " 1.00D-300"
std::string formatWithPattern(float value, std::string_view pattern);
std::string formatWithPattern(double value, std::string_view pattern);

// Only float and double have number texts; an int, long double etc. must be
// converted explicitly so that the kind (and its rules) is a visible choice.
template <typename T>
std::string numberToText(T) = delete;
template <typename T>
std::string printedNumber(T) = delete;
template <typename T>
std::string formatWithPattern(T, std::string_view) = delete;

}  // namespace korvel
