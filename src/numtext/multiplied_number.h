#pragma once

#include <optional>
#include <string_view>

namespace korvel {

// How a text spells the micro sign and the ohm sign: a command line gives
// UTF-8 ("\xC2\xB5", "\xCE\xA9"), the screens hold code page 437 bytes
// ("\xE6", "\xEA").
enum class SymbolBytes { kUtf8, kCp437 };

// Whether `text` is the unit as the number readers take it after a number:
// nothing at all, or `unit` in any case ("Hz", "HZ", "hz"); for the unit
// "ohm" also "ohms" in any case and the ohm sign. An empty `unit` takes
// only the empty text.
bool isUnitText(std::string_view text, std::string_view unit,
                SymbolBytes bytes);

// The power of ten of the SI multiplier that stands, with an optional unit
// after it, right after a number; 0 for no multiplier:
//   "MHz" -> 6    "k" -> 3    "Hz" -> 0    "" -> 0    "MEGHz" -> 6
//   "mHz" -> -3   "mhz" -> 6  "\xE6" -> -6 (code page 437)
// Multipliers keep the case engineers give them: T (or t) tera, G (g) giga,
// M, MEG, Meg or meg mega, k (K) kilo, m milli, u or the micro sign micro,
// n nano, p pico; the unit follows as isUnitText takes it. No blanks.
//
// One spelling breaks the SI case rule on purpose: with the unit "Hz", an
// all lower-case "mhz" is megahertz, because an engineer typing without
// shift means 100 MHz by "100mhz", never 0.1 Hz. Every other spelling keeps
// its case: "mHz" and "mHZ" are millihertz, "Mhz" and "MHZ" megahertz.
//
// Nothing for any other text: "x", "kk", "Hzk", "MHzz", "M Hz", "mohm" with
// the unit "Hz".
std::optional<int> readMultiplier(std::string_view suffix,
                                  std::string_view unit, SymbolBytes bytes);

// A typed number with an optional multiplier and unit, as the screens read
// a frequency (unit "Hz") or a resistance (unit "ohm"):
//   "100MHz" -> 1E8    "2.4G" -> 2.4E9    "1k" -> 1000    "100mhz" -> 1E8
//   "4.7 k ohm" -> 4700    "1.5e3k" -> 1.5E6    "50 ohms" -> 50
// The number is the lenient reader's (number_reader.h), so blanks count for
// nothing wherever they stand ("1 0 0 M Hz" -> 1E8), and "&H10k" is 16000.
// The multiplier's power joins the decimal exponent before the one correctly
// rounded conversion: "2.4G" reads exactly as "2.4E9".
//
// A text with no letter after its number reads exactly as readNumber does:
//   " 5 0 " -> 50   "5E1" -> 50   "1D3" -> 1000   ".5" -> 0.5   "1e" -> 1
//   "12,5" -> 12    "" -> 0
// (a letter: an ASCII letter, or any byte beyond ASCII, which covers the
// micro and ohm signs in both spellings and every accented letter).
//
// Nothing when a letter follows the number but what follows is no
// multiplier and unit, when there is no number before the letter, or when
// the number ends in an exponent letter without digits:
//   "100x"  "1k5"  "100MHzz"  "100Hz" (unit "ohm")  "MHz"  "abc"  "1ek"
// A screen refuses such a text as it refuses one that is no number.
std::optional<double> readNumberWithMultiplier(std::string_view text,
                                               std::string_view unit,
                                               SymbolBytes bytes);

}  // namespace korvel
