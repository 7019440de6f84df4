#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

// The numbers and units of the circuit files as a simulator reads them
// back: what the response of a file's values and the file reader share.

// A part's value (an inductance or a capacitance in displayed units) in the
// files' ten-position field "#####.####". The pattern's own text is kept
// wherever it carries the value: four decimals, at least four significant
// digits, no "%":
//   7.95776 -> "    7.9578"   0.2436238 -> "    0.2436"   0 -> "    0.0000"
// Where the pattern would lose digits (fewer than four significant digits
// of a value that is not 0) or overflow into its "%" form, the value is
// written plainly, with at least six significant digits, in a form every
// simulator reads:
// - 0.001 to 0.1: fixed, six significant digits, right-aligned in the ten
//   positions:                       0.013932 -> " 0.0139320"
//                                    0.00123456789 -> "0.00123457"
// - 100000 to 1E10 (below): fixed, as many of the four decimals as the
//   ten positions hold (none for nine or ten digits before the point):
//                                    123456.78901 -> "123456.789"
//                                    1591550.76032 -> "1591550.76"
//                                    123456789.4 -> " 123456789"
// - otherwise: six significant digits with an E exponent, one or two
//   positions wider than the field:  0.0004 -> "4.00000E-04"
//                                    1.5E10 -> "1.50000E+10"
// A value that is not finite keeps the pattern's "%INF" or "%NAN"; no file
// should carry one (see unwritableComponent).
//
// A narrow band needs more: where `tolerance` (a relative error, see
// valueTolerance in circuit_files.h) is above 0 and the four decimals could
// move the value by more than that (0.00005 / |value| > tolerance), it is
// written plainly as well; from 1 to 100000 with as many decimals as the
// ten positions hold:
//   0.3180027, tolerance 1E-6 -> "  0.318003"
//   3.1830989, tolerance 1E-6 -> "3.18309890"
std::string writtenValue(double value, double tolerance = 0);

// Any other number of the files in the field of `pattern` ("#####.####"
// for frequencies, "########.####" for the PSPICE source's magnitude): the
// pattern's own text, but where that would be its "%" overflow form or
// would lose every digit of a value that is not 0 ("0.0000"), the plain
// form above for a field of the pattern's width, always after a blank, so
// that numbers written side by side stay apart:
//   88.0 -> "   88.0000"   0.0016 -> "    0.0016"   0.000015 -> " 1.50000E-05"
//   13748000.0 -> " 13748000.0"   1E12 (wide) -> " 1000000000000"
std::string writtenNumber(float value, std::string_view pattern);
std::string writtenNumber(double value, std::string_view pattern);

// A displayed frequency as the files write it and a simulator reads it
// back: 7.95776 -> 7.9578, 123456.7 -> 123456.7 (the plain form keeps the
// digits).
double asWritten(double value);

// A part's value as the files write it (writtenValue) and a simulator reads
// it back: 7.95776 -> 7.9578, 0.013932 -> 0.013932, 0.0004 -> 0.0004.
double asWrittenValue(double value, double tolerance = 0);

// A number as the files write it: a printed number (" 50 ", " .5 ",
// " 1.5E+07 "), a pattern field ("    7.9578", "   -0.5000"), a plain form
// (" 0.0139320", "4.00000E-04") or an older "%" overflow form
// ("%123456.7000", "% 1000.0000E+07"), exponents with E or D. Blanks around
// it are allowed, nothing else; nothing for any other text.
std::optional<double> readWrittenNumber(std::string_view text);

// The multiplier a unit text of the files stands for, exactly in decimal:
// "GHZ" 1E9, "MHZ" 1E6, "KHZ" 1E3, "HZ" 1, "nH" 1E-9, "uH" 1E-6, "mH"
// 1E-3, "H" 1, "pF" 1E-12, "nF" 1E-9, "uF" 1E-6, "mF" 1E-3, "F" 1;
// 0 for any other text.
double unitMultiplier(std::string_view unit);

// What one displayed unit is in SI, as a file with the unit text `unit`
// states it: "nH" exactly 1E-9; `scale` (the record's or header's) for a
// text the files do not know.
double unitValue(std::string_view unit, float scale);

// A number to six significant digits, as a table shows a value:
// 1.5915494E-7 -> "1.59155e-07".
std::string sixDigits(double value);

// A text without its leading and trailing blanks: " 1E+09 " -> "1E+09".
std::string trimmed(const std::string& text);

}  // namespace korvel
