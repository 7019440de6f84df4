#pragma once

#include <optional>
#include <string_view>

namespace korvel {

// The numbers and units of the circuit files as a simulator reads them
// back: what the response of a file's values and the file reader share.

// A displayed value as the files write it and a simulator reads it back:
// 7.95776 -> 7.9578, 123456.7 -> 123456.7 (the "%" form keeps the digits).
double asWritten(double value);

// A number as the files write it: a printed number (" 50 ", " .5 ",
// " 1.5E+07 "), a pattern field ("    7.9578", "   -0.5000") or its "%"
// overflow form ("%123456.7000", "% 1000.0000E+07"), exponents with E or
// D. Blanks around it are allowed, nothing else; nothing for any other
// text.
std::optional<double> readWrittenNumber(std::string_view text);

// The multiplier a unit text of the files stands for, exactly in decimal:
// "GHZ" 1E9, "MHZ" 1E6, "KHZ" 1E3, "HZ" 1, "nH" 1E-9, "uH" 1E-6, "mH"
// 1E-3, "H" 1, "pF" 1E-12, "nF" 1E-9, "uF" 1E-6, "mF" 1E-3, "F" 1;
// 0 for any other text.
double unitMultiplier(std::string_view unit);
}  // namespace korvel
