#pragma once

// The reader of the circuit files, shared between its files: the line,
// number and unit helpers, the parts of a ladder as a file gives them, and
// the Reader that walks a file. Only circuit_reader.h is public.

#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/circuit/circuit_reader.h"
#include "core/circuit/circuit_record.h"
#include "core/prototype/filter_design.h"

namespace korvel::reader_detail {

// The longest ladder a record holds and the designs make.
inline constexpr std::size_t kMostComponents = 20;

// Where reading stopped, and why.
struct ReadFailure {
  int line;
  std::string message;
};

// Stops reading with the line and the reason.
[[noreturn]] void fail(int line, std::string message);

struct Line {
  int number = 0;
  std::string text;
};

// The lines of a text, numbered from 1, without their CR LF or LF.
std::vector<Line> splitLines(std::string_view text);
// The words of a line, split at blanks and tabs.
std::vector<std::string> tokens(std::string_view text);
bool isBlank(std::string_view text);
bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);
// The text after the first "=": " RLOAD= 50 " -> " 50 ".
std::string_view afterEquals(std::string_view text);
std::string withoutBlanks(std::string_view text);
// A written number of the line, or a failure naming `what`.
double number(const Line& line, std::string_view text, const char* what);
// A node number 0..1000 of the line, or a failure.
float node(const Line& line, std::string_view text);
// A written number above 0: a part's value. "L=    0.0000" fails with
// "the inductance '0.0000' is not above 0".
double positiveNumber(const Line& line, std::string_view text,
                      const char* what);
// A termination in ohms, above 0 and finite also as the single the record
// keeps it in.
float resistance(const Line& line, std::string_view text);
// A sweep or plot frequency in displayed units: 0 or above, finite also as
// a single.
float frequency(const Line& line, std::string_view text, const char* what);
// Fails unless the sweep from `start` to `stop` runs upwards.
void checkRange(const Line& line, float start, float stop, const char* what);

// A unit text and the single-precision scale the record keeps with it.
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

// MMICAD names its units by multiplier: 1.00E-09 is nanohenries.
template <std::size_t N>
std::optional<Unit> unitByMultiplier(const Unit (&units)[N], double value) {
  for (const Unit& unit : units) {
    if (std::fabs(value / unit.multiplier - 1) < 1E-6) return unit;
  }
  return std::nullopt;
}

// One component as a line (or, in PSPICE, two lines) of the file gives it.
struct Component {
  int line = 0;
  float firstNode = 0;
  float secondNode = 0;
  std::string keyword;  // "IND", "CAP", "SLC", "PLC", "PRLC"; PSPICE: "L",
                        // "C" or "LC" for a resonator
  std::optional<double> inductance;
  std::optional<double> capacitance;
  // A PSPICE element's value as SPICE reads it: the number written times
  // the scale of its suffix, the record's unit text that suffix spells ("nH",
  // "pF"; "H" or "F" for none; empty for a scale no record unit has), and
  // the value as written, for messages.
  double spiceScale = 1;
  std::string spiceUnit;
  std::string valueText;
  std::string name;
};

// A number as SPICE reads it: "14.7872p" -> 14.7872 and scale 1E-12,
// "1.5MEG" -> 1.5 and 1E6, "7.9577nH" -> 7.9577 and 1E-9 (the letters after
// the scale are ignored), "1.47872E-11" -> scale 1. Scales: T G MEG K MIL
// M(milli) U N P F(femto), in any case. `suffix` is the scale's upper-case
// spelling, empty for none. An older file's "%" overflow form is read too.
struct SpiceNumber {
  double number = 0;
  double scale = 1;
  std::string suffix;
};
std::optional<SpiceNumber> readSpiceNumber(std::string_view text);

inline const char* const kFilterTitles[] = {
    "Low Pass Filter", "High Pass Filter", "Band Pass Filter"};

class Reader {
 public:
  explicit Reader(std::string_view text) : lines_(splitLines(text)) {}

  CircuitFileReading read();

 private:
  int lineNumber(std::size_t index) const;

  std::size_t skipBlank(std::size_t index) const;

  // The comment header both families share; returns the first line after
  // it. Touchstone and MMICAD comments start with "!", PSPICE comments
  // with "*" after a title line of its own.
  std::size_t readHeader(char mark);

  // "3 dB cut off frequency=   88.0000 MHZ": label, value, unit.
  struct FrequencyLine {
    std::string label;
    double value = 0;
    Unit unit{};
    int line = 0;
    std::string text;  // the number as written
  };

  static std::optional<FrequencyLine> frequencyLine(const Line& line);

  // The kind from the title and the frequency lines, and the labels.
  void readKind();

  // --- Touchstone and MMICAD ------------------------------------------
  void readTouchstoneOrMmicad(std::size_t index);

  void readUnitLine(const Line& line, const std::vector<std::string>& words);

  // "DIM FREQ= 1.00E+06 CAP=   1.00E-09 IND=  1.00E-06"
  void readMultipliers(const Line& line);

  // " IND 1  2 L=    1.0000" or " SLC 1  2 L=    0.5000 C=   12.5000"
  void readComponentLine(const Line& line,
                         const std::vector<std::string>& words);

  // --- PSPICE ---------------------------------------------------------
  void readSpice(std::size_t index);

  // ".AC LIN 51     0.1000MEGHZ    2.5000MEGHZ"
  void readSpiceSweep(const Line& line, const std::vector<std::string>& words);

  // " L1 1  2     1.0000uH", " C2 103  2    12.5000pF", " L1 1  2     1.0000 "
  void readSpiceElement(
      const Line& line, const std::vector<std::string>& words,
      std::map<int,
               std::pair<std::optional<Component>, std::optional<Component>>>&
          parts);

  // The record's unit of the inductors (or capacitors) among `elements`:
  // the unit most of them are written in; each value in that unit, and a
  // warning for each written in another.
  void settleSpiceUnits(std::vector<Component*>& elements, bool inductors);

  // --- The ladder -------------------------------------------------------
  void addComponent(const Component& component);

  // The kind of part a component of this circuit must be, and its labels.
  void finish();

  void setLabels();

  // Checks that component k is the kind of part its place needs, and
  // stores its values.
  void storeValues(const Component& c, std::size_t k, bool series);

  // A PSPICE part named as the Touchstone keyword of its kind.
  static std::string spiceKeyword(const Component& c);

  std::vector<Line> lines_;
  CircuitFormat format_ = CircuitFormat::kTouchstone;
  CircuitRecord circuit_;
  FilterDesign design_;
  int kind_ = 0;

  double headerCount_ = 0;
  int headerCountLine_ = 0;
  std::vector<const Line*> frequencyLines_;
  std::optional<Unit> headerUnit_;
  std::string fileName_;

  std::optional<Unit> frequencyUnit_;
  std::optional<Unit> inductanceUnit_;
  std::optional<Unit> capacitanceUnit_;
  std::optional<float> rSource_;
  std::optional<float> rLoad_;
  std::optional<float> outputNode_;
  int outputLine_ = 0;
  int sweepLine_ = 0;
  std::vector<Component> components_;
  std::vector<std::string> warnings_;
};

}  // namespace korvel::reader_detail
