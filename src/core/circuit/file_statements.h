#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/circuit/circuit_reader.h"
#include "core/circuit/file_numbers.h"

namespace korvel::circuit_text {

// THE STATEMENTS OF THE CIRCUIT FILES, AS THEIR READERS WALK THEM
//
// Both readers (readCircuitFile into the record, readLadderFile into a
// general ladder) split a file into numbered lines, tell its format from
// its first lines, and walk the Touchstone and MMICAD blocks and the
// PSPICE statements here. What a statement means is the reader's: the
// walk settles the statements both readers take alike and hands the
// reader each other one, in the file's order, each refusal at the line
// that shows it. Refusals are thrown as FileRefusal (file_numbers.h).

struct FileLine {
  int number = 0;  // counted from 1
  std::string_view text;
};

// The lines of a text, numbered from 1, without their CR LF or LF (a last
// line without one counts too). The lines view the text, which must
// outlive them.
class NumberedLines {
 public:
  explicit NumberedLines(std::string_view text);

  bool empty() const { return lines_.empty(); }
  std::size_t size() const { return lines_.size(); }
  const FileLine& operator[](std::size_t index) const { return lines_[index]; }

  // The number of the line at `index`; past the end, the last line's (1
  // for an empty text): where a refusal of something missing points.
  int lineNumber(std::size_t index) const;
  int lastLine() const { return lineNumber(lines_.size()); }

  // The first index from `index` on whose line is not blank.
  std::size_t skipBlank(std::size_t index) const;

 private:
  std::vector<FileLine> lines_;
};

using Words = std::vector<std::string_view>;

// The words of a line, split at blanks and tabs.
Words wordsOf(std::string_view text);
// Only blanks and tabs, or nothing.
bool isBlank(std::string_view text);
std::string withoutBlanks(std::string_view text);
// The words from `first` on, run together: "L=", "7.9577" -> "L=7.9577".
std::string joined(const Words& words, std::size_t first);
// The text with its ASCII letters in upper case: "meghz" -> "MEGHZ".
std::string upperCase(std::string_view text);
// The text of a comment line after its mark and one blank: "! N= 3 " ->
// "N= 3 ", "*" -> "".
std::string_view commentBody(std::string_view text);

// The comment mark of the file's family: '!' where the first line starts
// with it (Touchstone, MMICAD), else '*' (PSPICE, whose first line is its
// title). An empty text is refused: "the file is empty".
char commentMark(const NumberedLines& lines);

// The format of a '!' file from its first statement after the header, at
// or after `index` (moved past blank lines): DIM for Touchstone, GLOBAL
// for MMICAD; anything else is refused.
CircuitFormat cktFormat(const NumberedLines& lines, std::size_t& index);

// --- Touchstone and MMICAD ---------------------------------------------
//
// A line starting at its first position is a block keyword (DIM, GLOBAL,
// VAR, CKT, TERM, FREQ, OUT, GRID) or, in its block, a statement of its
// own (MMICAD's "DIM FREQ= ..." in GLOBAL, DEF2P and DEF1P in CKT); an
// indented line is a statement of the block it stands in. The walk reads
// the unit lines, the TERM and OUT lines, the sweep and the grid itself,
// and hands the reader the rest.

// How strictly a reader takes the blocks.
struct CktRules {
  // Lines starting with "!" between the blocks are comments (else
  // keywords, and unknown ones).
  bool commentLines = false;
  // A tab indents a statement as a blank does (else only a blank).
  bool tabIndents = false;
  // A DIM line of its own opens the unit block in an MMICAD file too.
  bool unitBlockInMmicad = true;
};

enum class Quantity { kFrequency, kCapacitance, kInductance };

// " FREQ  GHZ", " CAP  pF", " IND  nH".
struct UnitStatement {
  Quantity quantity = Quantity::kFrequency;
  Unit unit{};
};

// " SWEEP start stop step", the step as the record keeps it (an MMICAD
// file's SWEEP step is a quarter of it).
struct SweepStatement {
  float start = 0;
  float stop = 0;
  float step = 0;
};

// The three number texts of "DIM FREQ= 1.00E+06 CAP=   1.00E-09 IND=
// 1.00E-06", without their blanks.
struct DimMultipliers {
  std::string frequency;
  std::string capacitance;
  std::string inductance;
};

// What a reader does with the statements the walk hands it.
class CktStatements {
 public:
  // Before each block keyword line, the keyword.
  virtual void onKeyword(const FileLine& line, std::string_view keyword);
  // MMICAD's "DIM FREQ= ..." line in the GLOBAL block.
  virtual void onMultipliers(const FileLine& line,
                             const DimMultipliers& texts) = 0;
  // DEF2P and DEF1P in the CKT block.
  virtual void onTwoPort(const FileLine& line, const Words& words) = 0;
  virtual void onOnePort(const FileLine& line, const Words& words) = 0;
  // A unit line of the DIM block, its unit known.
  virtual void onUnit(const FileLine& line, const UnitStatement& unit) = 0;
  // A line of the VAR block.
  virtual void onVariable(const FileLine& line, const Words& words) = 0;
  // A line of the CKT block.
  virtual void onCircuit(const FileLine& line, const Words& words) = 0;
  // The SWEEP line, its numbers read.
  virtual void onSweep(const FileLine& line, const SweepStatement& sweep) = 0;
  // The grid's second RANGE: the close look at the pass band.
  virtual void onCloseLook(float start, float stop) = 0;

 protected:
  ~CktStatements() = default;
};

// Walks the blocks from `index` to the end of the file; true when the
// grid held a close look (a second RANGE).
bool readCktStatements(const NumberedLines& lines, std::size_t index,
                       CircuitFormat format, const CktRules& rules,
                       CktStatements& reader);

// Refuses, at the file's last line, a file without what every .CKT file
// has, in this order: the two-port, both terminations, the sweep, the
// units.
void requireCktSections(int lastLine, bool twoPort, bool terminated, bool swept,
                        bool unitsNamed);

// --- PSPICE ------------------------------------------------------------
//
// After the title line, every line that is not blank and not a "*"
// comment is a statement, named by its first word: .END (nothing may
// follow it), .PROBE (nothing to read), .AC (the sweep) or anything else.

struct SpiceRules {
  // The names .END, .PROBE and .AC in any case, and the other statements'
  // names handed on in upper case (else exactly as written).
  bool namesInAnyCase = false;
};

class SpiceStatements {
 public:
  // The .AC line.
  virtual void onAcSweep(const FileLine& line, const Words& words) = 0;
  // Any other statement but .END and .PROBE, by its name.
  virtual void onStatement(const FileLine& line, const Words& words,
                           std::string_view name) = 0;

 protected:
  ~SpiceStatements() = default;
};

// The sweep step both readers give a PSPICE file, which carries none: a
// fortieth of its .AC range, rounded to single.
float spiceSweepStep(float start, float stop);

// Walks the statements from `index` to the end of the file; true when it
// met .END.
bool readSpiceStatements(const NumberedLines& lines, std::size_t index,
                         const SpiceRules& rules, SpiceStatements& reader);

}  // namespace korvel::circuit_text
