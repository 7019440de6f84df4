#pragma once

#include <optional>
#include <string_view>

namespace korvel {

// A number as engineers write one on a command line: an optional sign,
// digits with an optional point, an optional exponent, then an optional
// metric prefix and an optional unit, with no blanks:
//   "100MHz" -> 1E8    "2.4G" -> 2.4E9    "15k" -> 15000    "1e9" -> 1E9
//   "4.7kohm" -> 4700  "10m" -> 0.01      "1.5e3k" -> 1.5E6
// Prefixes keep the case engineers give them: T (or t) tera, G (g) giga,
// M, MEG, Meg or meg mega, k (K) kilo, m milli, u (or the micro sign) micro,
// n nano, p pico. `unit` (such as "Hz" or "ohm") may follow in any case,
// with a plural s for "ohm"; "Ω" is the same as "ohm". The prefixes and
// units are those of readMultiplier (multiplied_number.h), which the screens
// read too; so an all lower-case "mhz" is megahertz ("100mhz" -> 1E8),
// while "mHz" exactly is millihertz ("100mHz" -> 0.1).
// The value is the decimal number correctly rounded to a double: "2.4G"
// reads as the decimal 2.4E9, exactly as typing 2.4E9 would. Nothing for
// any other text, including a number too large for a double.
std::optional<double> readEngineeringNumber(std::string_view text,
                                            std::string_view unit = {});

// True for a text that is an engineering number in form (as above) whose
// value a double cannot hold: "1E400", "1E-400", "1e300G". Such a text is
// out of range rather than not a number.
bool isOutOfRangeNumber(std::string_view text, std::string_view unit = {});

// A plain decimal number with an optional exponent and no prefix:
// "5" -> 5, "0.5" -> 0.5, "1e-3" -> 0.001; an optional `unit` (in any case)
// may follow: "0.5dB".
std::optional<double> readPlainNumber(std::string_view text,
                                      std::string_view unit = {});

}  // namespace korvel
