#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::circuit_text {

// THE NUMBERS OF THE CIRCUIT FILES, AS THEIR READERS TAKE THEM
//
// Both readers of the circuit files, readCircuitFile (into the circuit
// record) and readLadderFile (into a general ladder), read numbers, units
// and SPICE values through the functions here, and refuse a file through
// them: each refusal names the line and what is wrong, and is thrown as a
// FileRefusal that the reader's entry point turns into its reading's
// error and errorLine. A refusal quotes the text it could not take.

// Where reading a file stopped, and why.
struct FileRefusal {
  int line = 0;
  std::string message;
};

// Stops reading with the line and the reason.
[[noreturn]] void refuse(int line, std::string message);

// What `read` returns, or, where it refuses the file, a `Reading` that
// holds only the refusal, in its error and errorLine.
template <typename Reading, typename Read>
Reading readingOrRefusal(Read read) {
  try {
    return read();
  } catch (const FileRefusal& refusal) {
    Reading reading;
    reading.error = refusal.message;
    reading.errorLine = refusal.line;
    return reading;
  }
}

// A number's text as a refusal quotes it, without the blanks and tabs
// around it: " 50 " -> "50".
std::string shown(std::string_view text);

// How a refusal to read a number quotes its text: trimmed (shown), or as
// it stands in the line, blanks and all (the record reader's way with the
// texts after an "=").
enum class Quote { kTrimmed, kAsWritten };

// A written number of the files (readWrittenNumber: "    7.9578",
// " 1.5E+07 ", "4.00000E-04", "1D-3") that is finite; anything else is
// refused as "cannot read the inductance '1.2.3'".
double finiteNumber(int line, std::string_view text, std::string_view what,
                    Quote quote = Quote::kTrimmed);

// Refuses a value that is not above 0: "the inductance '0.0000' is not
// above 0" (NaN is not above 0 either).
void requireAboveZero(int line, double value, std::string_view text,
                      std::string_view what);

// A value `number` written in units of `multiplier`, in SI: above 0 as
// written, and finite and normal in henries, farads or ohms, so that every
// impedance of a ladder stays a number; else "... is not above 0" or
// "the capacitance '1E-320' is out of range".
double siValue(int line, double number, double multiplier,
               std::string_view text, std::string_view what);

// A sweep or plot frequency in displayed units: a finite number, 0 or
// above ("the sweep start '-1' is below 0"), finite also as the single
// the record and the header keep it in ("... is too large").
float frequency(int line, std::string_view text, std::string_view what);

// Refuses a range whose stop is not above its start: "the sweep runs
// backwards: its stop is not above its start".
void checkRange(int line, float start, float stop, std::string_view what);

// A unit text of the files, the single-precision scale the record keeps
// with it, and its exact multiplier.
struct Unit {
  const char* text;
  float scale;
  double multiplier;
};
inline constexpr Unit kFrequencyUnits[] = {
    {"GHZ", 1E9f, 1E9}, {"MHZ", 1E6f, 1E6}, {"KHZ", 1E3f, 1E3}, {"HZ", 1, 1}};
inline constexpr Unit kInductanceUnits[] = {
    {"nH", 1E-9f, 1E-9}, {"uH", 1E-6f, 1E-6}, {"mH", 1E-3f, 1E-3}, {"H", 1, 1}};
inline constexpr Unit kCapacitanceUnits[] = {{"pF", 1E-12f, 1E-12},
                                             {"nF", 1E-9f, 1E-9},
                                             {"uF", 1E-6f, 1E-6},
                                             {"mF", 1E-3f, 1E-3},
                                             {"F", 1, 1}};

template <std::size_t N>
std::optional<Unit> unitByText(const Unit (&units)[N], std::string_view text) {
  for (const Unit& unit : units) {
    if (unit.text == text) return unit;
  }
  return std::nullopt;
}

// MMICAD names its units by multiplier: 1.00E-09 is nanohenries (within a
// millionth).
template <std::size_t N>
std::optional<Unit> unitByMultiplier(const Unit (&units)[N], double value) {
  for (const Unit& unit : units) {
    if (std::fabs(value / unit.multiplier - 1) < 1E-6) return unit;
  }
  return std::nullopt;
}

// A number as SPICE reads it: "14.7872p" -> 14.7872 and scale 1E-12,
// "1.5MEG" -> 1.5 and 1E6, "7.9577nH" -> 7.9577 and 1E-9 (the letters after
// the scale are ignored), "1.47872E-11" -> scale 1. Scales: T G MEG K MIL
// M(milli) U N P F(femto), in any case; `suffix` is the scale's upper-case
// spelling, empty for none. An exponent is taken only where digits follow
// its E ("1F" is femto). An older file's "%" overflow form is read too,
// and only there an exponent with D ("%1.5D+07"). Nothing for a text with
// anything but letters after the number.
struct SpiceNumber {
  double number = 0;
  double scale = 1;
  std::string suffix;
};
std::optional<SpiceNumber> readSpiceNumber(std::string_view text);

// readSpiceNumber's number, finite, or a refusal quoting the text as it
// is: "cannot read the capacitance '1.2.3p'".
SpiceNumber spiceNumber(int line, std::string_view text, std::string_view what);

// The unit text a SPICE suffix spells for inductors ("" H, "N" nH, "U" uH,
// "M" mH) or capacitors ("" F, "P" pF, "N" nF, "U" uF, "M" mF); empty for a
// scale no unit of the files has.
std::string spiceSuffixUnit(bool inductor, std::string_view suffix);

// The frequency units after .AC's numbers, in the order a reader tries
// them as a text's ending, and the unit text of the files each stands for:
// "MEGHZ" -> "MHZ"; the others as they are.
inline constexpr const char* kSpiceFrequencyUnits[] = {"MEGHZ", "GHZ", "KHZ",
                                                       "HZ"};
std::string fileFrequencyUnit(std::string_view spiceUnit);

// The unit most of a file's inductors (or capacitors) are written in, the
// first of a tie in the order given; `fallback` where none names a unit
// (every text empty).
std::string mostUsedUnit(const std::vector<std::string>& units,
                         std::string_view fallback);

// The warning for a PSPICE value written in another unit than the file's
// others: "line 21: C3 '3.1831E-12' is in farads, having no suffix, while
// the file's capacitances are in pF; it is read as SPICE reads it".
// `writtenIn` is the value's unit text (spiceSuffixUnit), `fileUnit` the
// one the file's values are in.
std::string unitWarning(int line, std::string_view name,
                        std::string_view valueText, std::string_view writtenIn,
                        std::string_view fileUnit, bool inductors);

}  // namespace korvel::circuit_text
