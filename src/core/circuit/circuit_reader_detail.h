#pragma once

// The record's reader of the circuit files, shared between its files: its
// number helpers, the parts of a ladder as a file gives them, and the
// Reader that walks a file through the statements and numbers every
// reader shares (file_statements.h, file_numbers.h). Only
// circuit_reader.h is public.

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
#include "core/circuit/file_numbers.h"
#include "core/circuit/file_statements.h"
#include "core/prototype/filter_design.h"

namespace korvel::reader_detail {

// The longest ladder a record holds and the designs make.
inline constexpr std::size_t kMostComponents = 20;

using circuit_text::FileLine;
using circuit_text::kCapacitanceUnits;
using circuit_text::kFrequencyUnits;
using circuit_text::kInductanceUnits;
using circuit_text::Unit;
using circuit_text::Words;

// A written number of the line, or a refusal quoting the text as it
// stands: "cannot read N ' 3x '".
double number(const FileLine& line, std::string_view text, const char* what);
// A node number 0..1000 of the line, or a refusal.
float node(const FileLine& line, std::string_view text);
// A written number above 0: a part's value. "L=    0.0000" is refused with
// "the inductance '0.0000' is not above 0".
double positiveNumber(const FileLine& line, std::string_view text,
                      const char* what);
// A termination in ohms, above 0 and finite also as the single the record
// keeps it in.
float resistance(const FileLine& line, std::string_view text);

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

inline const char* const kFilterTitles[] = {
    "Low Pass Filter", "High Pass Filter", "Band Pass Filter"};

class Reader : private circuit_text::CktStatements,
               private circuit_text::SpiceStatements {
 public:
  explicit Reader(std::string_view text) : lines_(text) {}

  CircuitFileReading read();

 private:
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

  static std::optional<FrequencyLine> frequencyLine(const FileLine& line);

  // The kind from the title and the frequency lines, and the labels.
  void readKind();

  // --- Touchstone and MMICAD ------------------------------------------
  void readTouchstoneOrMmicad(std::size_t index);

  // The statements the walk hands on (file_statements.h).
  void onMultipliers(const FileLine& line,
                     const circuit_text::DimMultipliers& texts) override;
  void onTwoPort(const FileLine& line, const Words& words) override;
  void onOnePort(const FileLine& line, const Words& words) override;
  void onUnit(const FileLine& line,
              const circuit_text::UnitStatement& unit) override;
  void onVariable(const FileLine& line, const Words& words) override;
  void onCircuit(const FileLine& line, const Words& words) override;
  void onSweep(const FileLine& line,
               const circuit_text::SweepStatement& sweep) override;
  void onCloseLook(float start, float stop) override;

  // " IND 1  2 L=    1.0000" or " SLC 1  2 L=    0.5000 C=   12.5000"
  void readComponentLine(const FileLine& line, const Words& words);

  // --- PSPICE ---------------------------------------------------------
  void readSpice(std::size_t index);

  // ".AC LIN 51     0.1000MEGHZ    2.5000MEGHZ"
  void onAcSweep(const FileLine& line, const Words& words) override;

  // Vin, Rs, RL and the L and C elements.
  void onStatement(const FileLine& line, const Words& words,
                   std::string_view name) override;

  // " L1 1  2     1.0000uH", " C2 103  2    12.5000pF", " L1 1  2     1.0000 "
  void readSpiceElement(const FileLine& line, const Words& words);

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

  circuit_text::NumberedLines lines_;
  CircuitFormat format_ = CircuitFormat::kTouchstone;
  CircuitRecord circuit_;
  FilterDesign design_;
  int kind_ = 0;

  double headerCount_ = 0;
  int headerCountLine_ = 0;
  std::vector<const FileLine*> frequencyLines_;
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
  std::optional<float> pendingResistance_;  // a RES line's, until its DEF1P
  std::optional<float> sourceNode_;         // PSPICE: Rs's
  // PSPICE: component number -> its inductor and capacitor lines.
  std::map<int, std::pair<std::optional<Component>, std::optional<Component>>>
      spiceParts_;
  std::vector<Component> components_;
  std::vector<std::string> warnings_;
};

}  // namespace korvel::reader_detail
