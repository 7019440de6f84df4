#pragma once

#include <string>
#include <string_view>

namespace korvel {

// NUMBERS WITH UNITS, as the batch command's tables, pictures and messages
// write them: "-3.0103 dB", "3.03217e-09 F", "100 MHz", "46.23 nH".
// (The circuit files and the screens keep their own number texts,
// number_text.h.)

// How many digits a number shows.
struct Digits {
  enum class Kind {
    kSignificant,  // as printf's %g: 1.5915494E-7 -> "1.59155e-07" at 6
    kDecimals,     // as printf's %f: -3.01029996 -> "-3.0103" at 4
  };
  Kind kind = Kind::kSignificant;
  int count = 6;
  bool plusSign = false;  // "+" before a value that is not negative

  static constexpr Digits significant(int count) {
    return {Kind::kSignificant, count, false};
  }
  static constexpr Digits decimals(int count, bool plusSign = false) {
    return {Kind::kDecimals, count, plusSign};
  }
};

// A number alone, with its sign, no blank before it:
//   97.48849999, Digits::significant(6) -> "97.4885"
//   2.5, Digits::decimals(1)            -> "2.5"
//   -4.742, Digits::decimals(3, true)   -> "-4.742"; 4.742 -> "+4.742"
std::string numberText(double value, Digits digits);

// A number, one blank and its unit:
//   -3.0103, "dB", Digits::decimals(4)    -> "-3.0103 dB"
//   3.03217e-9, "F", Digits::significant(6) -> "3.03217e-09 F"
std::string unitText(double value, std::string_view unit, Digits digits);

// SI PREFIXES

// The powers of ten the prefixes stand for, femto to tera.
inline constexpr int kFemto = -15;
inline constexpr int kPico = -12;
inline constexpr int kNano = -9;
inline constexpr int kMicro = -6;
inline constexpr int kMilli = -3;
inline constexpr int kUnprefixed = 0;
inline constexpr int kKilo = 3;
inline constexpr int kMega = 6;
inline constexpr int kGiga = 9;
inline constexpr int kTera = 12;

// Which prefixes a unit takes and where one gives way to the next.
struct PrefixRule {
  // Two of the powers above, kFemto to kTera, `lowest` not above
  // `highest`.
  int lowest = kPico;
  int highest = kTera;
  // A value takes a prefix once it reads at least 1 in it when rounded to
  // this many significant digits: at 6, 999999.5 Hz is already "1 MHz"
  // rather than "1000 kHz". At 0 it takes one only from exactly 1 of it on.
  int carryDigits = 0;
  // Zero (or NaN) takes the unit itself, without a prefix, rather than the
  // lowest prefix.
  bool zeroUnprefixed = false;
  // The micro prefix: the sign (UTF-8), or "u" in text that stays ASCII.
  std::string_view micro = "\u00B5";
};

// A unit with a prefix, as a value is divided by and written in.
struct PrefixedUnit {
  double multiplier = 1;  // 1E6 for "MHz"
  std::string name;       // "MHz"
};

// The unit that values of the size of `magnitude` are shown in: of the
// rule's prefixes, the largest in which |magnitude| reads at least 1 (see
// PrefixRule::carryDigits); the lowest for a smaller one. Each multiplier
// is the double nearest to its power of ten.
//   1.5E8, "Hz", {kUnprefixed, kTera, 6}  -> {1E6, "MHz"}
//   4.2E-9, "s", {kPico, kUnprefixed, 0, true, "u"} -> {1E-9, "ns"}
PrefixedUnit prefixedUnit(double magnitude, std::string_view unit,
                          const PrefixRule& rule);

// A value in `unit`: value / unit.multiplier as `digits` say, one blank,
// the unit's name: 1.5E8, {1E6, "MHz"}, Digits::significant(6) -> "150 MHz".
std::string unitText(double value, const PrefixedUnit& unit, Digits digits);

// How a value and its prefix are rounded.
enum class PrefixRounding {
  // The prefix by the rule, then value / multiplier rounded as printf's %g
  // rounds it; a value beyond the prefixes keeps the nearest one ("1000
  // THz", "1e-06 mHz"), and NaN and infinity are "nan" and "inf".
  kAfterScaling,
  // The value's own digits rounded once, correctly, and the prefix that of
  // the rounded value (so a value carries into the next prefix just as
  // carryDigits at the same digits would say); the trailing zeros dropped.
  // Zero, a value beyond the prefixes and one that is not finite take
  // none: "0 F", "1.5e-15 F" (its shortest digits), "inf H". The rule's
  // carryDigits and zeroUnprefixed play no part.
  kOnce,
};

struct EngineeringStyle {
  int significantDigits = 6;
  PrefixRule prefixes;
  PrefixRounding rounding = PrefixRounding::kAfterScaling;
};

// A value with the prefix its own size asks for, one blank before it:
//   4.623456E-8, "H", kPartValues   -> "46.23 nH"
//   9.99996E-7, "H", kPartValues    -> "1 µH"
//   1.5915494E-1, "Hz", kHertz      -> "0.159155 Hz"
//   999.9999, "Hz", kHertz          -> "1 kHz"
std::string engineeringText(double value, std::string_view unit,
                            const EngineeringStyle& style);

// The styles in use.

// Part values on a schematic and in the report's tables: four significant
// digits, f to G, so that every value reads at least 1 in its unit: "47
// nH", "1.2 kΩ", "680 fF" (a value below 1 fF keeps its exponent,
// "1.5e-16 F").
inline constexpr EngineeringStyle kPartValues{
    4, {kFemto, kGiga, 4, true, "\u00B5"}, PrefixRounding::kOnce};

// Part values in the batch command's text tables: six significant digits,
// f to G, each reading at least 1 and under 1000 in its unit, micro as
// "u" so that the columns stay ASCII: "470 uH", "470 pF", "680 fF".
inline constexpr EngineeringStyle kTablePartValues{
    6, {kFemto, kGiga, 6, false, "u"}, PrefixRounding::kAfterScaling};

// Frequencies in Hz, kHz, MHz, GHz or THz, six significant digits: "100
// MHz", "2.4 GHz", "0.159155 Hz".
inline constexpr EngineeringStyle kHertz{
    6, {kUnprefixed, kTera, 6, false, "\u00B5"}, PrefixRounding::kAfterScaling};

// The same from mHz up: "500 mHz", "0 mHz".
inline constexpr EngineeringStyle kHertzFromMilli{
    6, {kMilli, kTera, 6, false, "\u00B5"}, PrefixRounding::kAfterScaling};

// The unit of a group delay, s, ms, us, ns or ps, from exactly 1 of it on
// ("us" keeps the text ASCII); zero in s.
inline constexpr PrefixRule kDelayUnits{kPico, kUnprefixed, 0, true, "u"};

}  // namespace korvel
