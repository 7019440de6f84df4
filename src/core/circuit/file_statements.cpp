/*
 * Splits a circuit file into numbered lines, tells its format and walks its statements, handing
 * them to a reader through callbacks in file order. A reader makes a NumberedLines, asks
 * commentMark for the family and, for a '!' file, cktFormat for the format and the starting index;
 * then readCktStatements or readSpiceStatements runs to the end. Lines and words are views into
 * the caller's text, which has to stay alive throughout. A refusal is thrown, so it ends the walk
 * at once, after the callbacks for earlier lines have already run.
 */
#include "core/circuit/file_statements.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/circuit/file_numbers.h"

namespace korvel::circuit_text {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

}  // namespace

NumberedLines::NumberedLines(std::string_view text) {
  // A line for every LF, and one after the last: the vector is made once,
  // never copied as it grows (a file near the largest read has some
  // hundred thousand lines).
  lines_.reserve(
      static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  int number = 0;
  std::size_t start = 0;
  // A final LF adds no empty line: "a\n" gives one line, "a\n\nb" gives three, the second empty.
  // Where the last line has no LF, `start` ends up one past the size, which also stops the loop.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines_.push_back({++number, line});
    start = end + 1;
  }
}

int NumberedLines::lineNumber(std::size_t index) const {
  if (index < lines_.size()) return lines_[index].number;
  return lines_.empty() ? 1 : lines_.back().number;
}

std::size_t NumberedLines::skipBlank(std::size_t index) const {
  while (index < lines_.size() && isBlank(lines_[index].text)) ++index;
  // Equals size() when only blank lines are left, so a caller must check the index before using
  // it.
  return index;
}

Words wordsOf(std::string_view text) {
  Words words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isSpace(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !isSpace(text[i])) ++i;
    // Blanks at the end of the text leave `i` equal to `start`, and no empty word is added. A
    // blank line therefore gives no words at all, which is why the walks skip such lines before
    // they use words[0].
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

bool isBlank(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

std::string withoutBlanks(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (!isSpace(c)) result.push_back(c);
  }
  return result;
}

std::string joined(const Words& words, std::size_t first) {
  std::string text;
  for (std::size_t k = first; k < words.size(); ++k) text += words[k];
  return text;
}

std::string upperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string_view commentBody(std::string_view text) {
  if (text.empty()) return text;
  // The first character goes whatever it is, so the caller must already know that this is a
  // comment line. Of the blanks after it only one goes: "!  x" leaves " x".
  text.remove_prefix(1);
  if (text.starts_with(' ')) text.remove_prefix(1);
  return text;
}

char commentMark(const NumberedLines& lines) {
  if (lines.empty()) refuse(1, "the file is empty");
  return lines[0].text.starts_with('!') ? '!' : '*';
}

CircuitFormat cktFormat(const NumberedLines& lines, std::size_t& index) {
  // `index` is left on the DIM or GLOBAL line, not past it, so that a walk started there opens
  // that block itself. The line must match exactly; even a trailing blank makes it refused.
  index = lines.skipBlank(index);
  if (index < lines.size() && lines[index].text == "DIM") {
    return CircuitFormat::kTouchstone;
  }
  if (index < lines.size() && lines[index].text == "GLOBAL") {
    return CircuitFormat::kMmicad;
  }
  refuse(lines.lineNumber(index),
         "expected DIM (TOUCHSTONE) or GLOBAL (MMICAD) after the header");
}

// --- Touchstone and MMICAD ---------------------------------------------

void CktStatements::onKeyword(const FileLine&, std::string_view) {}

namespace {

// Where the walk stands, which decides how an indented line is read. DEF2P and DEF1P have no entry
// because they leave CKT open.
enum class Block {
  kNone,
  kDim,
  kGlobal,
  kVar,
  kCkt,
  kTerm,
  kFreq,
  kOut,
  kGrid
};

// " FREQ  GHZ": the quantity and its unit, each refused where unknown.
UnitStatement unitStatement(const FileLine& line, const Words& words) {
  if (words.size() != 2) {
    refuse(line.number, "expected FREQ, CAP or IND and a unit");
  }
  UnitStatement statement;
  std::optional<Unit> unit;
  if (words[0] == "FREQ") {
    statement.quantity = Quantity::kFrequency;
    unit = unitByText(kFrequencyUnits, words[1]);
  } else if (words[0] == "CAP") {
    statement.quantity = Quantity::kCapacitance;
    unit = unitByText(kCapacitanceUnits, words[1]);
  } else if (words[0] == "IND") {
    statement.quantity = Quantity::kInductance;
    unit = unitByText(kInductanceUnits, words[1]);
  } else {
    refuse(line.number, "expected FREQ, CAP or IND");
  }
  if (!unit)
    refuse(line.number, "unknown unit '" + std::string(words[1]) + "'");
  statement.unit = *unit;
  return statement;
}

// "DIM FREQ= 1.00E+06 CAP=   1.00E-09 IND=  1.00E-06": the three number
// texts, in this order.
DimMultipliers dimMultipliers(const FileLine& line) {
  // With the blanks gone, the example becomes "DIMFREQ=1.00E+06CAP=1.00E-09IND=1.00E-06": FREQ= is
  // at 3 and CAP= at 16, so the first text starts at 8 and is 16 - 3 - 5 = 8 characters long. The
  // texts are not checked as numbers here, and one may be empty.
  const std::string text = withoutBlanks(line.text);
  const std::size_t freq = text.find("FREQ=");
  const std::size_t cap = text.find("CAP=");
  const std::size_t ind = text.find("IND=");
  // The order must hold before the lengths below are computed, since they are unsigned differences
  // of these positions.
  if (!text.starts_with("DIMFREQ=") || cap == std::string::npos ||
      ind == std::string::npos || !(freq < cap && cap < ind)) {
    refuse(line.number, "expected DIM FREQ= CAP= IND=");
  }
  return {text.substr(freq + 5, cap - freq - 5),
          text.substr(cap + 4, ind - cap - 4), text.substr(ind + 4)};
}

// " SWEEP start stop step", each a frequency, the range upwards, the step
// above 0; an MMICAD step four times as fine as the record's.
SweepStatement sweepStatement(const FileLine& line, const Words& words,
                              CircuitFormat format) {
  if (words.size() != 4 || words[0] != "SWEEP") {
    refuse(line.number, "expected SWEEP <start> <stop> <step>");
  }
  SweepStatement sweep;
  sweep.start = frequency(line.number, words[1], "the sweep start");
  sweep.stop = frequency(line.number, words[2], "the sweep stop");
  sweep.step = frequency(line.number, words[3], "the sweep step");
  checkRange(line.number, sweep.start, sweep.stop, "the sweep");
  // frequency() lets 0 through, but a step may not be 0. The check comes before the MMICAD
  // scaling, so the refusal quotes the step as written; a written 0.005 is then returned as 0.02.
  if (!(sweep.step > 0)) {
    refuse(line.number,
           "the sweep step '" + std::string(words[3]) + "' is not above 0");
  }
  // MMICAD sweeps four times as finely.
  if (format == CircuitFormat::kMmicad) sweep.step *= 4;
  return sweep;
}

// The block a keyword line opens, or what it is in its block.
void readKeyword(const FileLine& line, const Words& words, CircuitFormat format,
                 const CktRules& rules, Block& block, CktStatements& reader) {
  const std::string_view keyword = words[0];
  // Called before the keyword is judged, so the reader also hears of one that is refused below.
  reader.onKeyword(line, keyword);
  const bool unitBlock =
      rules.unitBlockInMmicad || format != CircuitFormat::kMmicad;
  // A lone DIM must be tested ahead of the GLOBAL case, or it would be taken for a multiplier line
  // there. With unitBlockInMmicad off, an MMICAD file's lone DIM does go that way and is refused
  // for lacking FREQ=.
  if (keyword == "DIM" && words.size() == 1 && unitBlock) {
    block = Block::kDim;
  } else if (keyword == "GLOBAL") {
    block = Block::kGlobal;
  } else if (keyword == "DIM" && block == Block::kGlobal) {
    reader.onMultipliers(line, dimMultipliers(line));
  } else if (keyword == "VAR") {
    block = Block::kVar;
  } else if (keyword == "CKT") {
    block = Block::kCkt;
  } else if (keyword == "DEF2P" && block == Block::kCkt) {
    reader.onTwoPort(line, words);
  } else if (keyword == "DEF1P" && block == Block::kCkt) {
    reader.onOnePort(line, words);
  } else if (keyword == "TERM") {
    block = Block::kTerm;
  } else if (keyword == "FREQ") {
    block = Block::kFreq;
  } else if (keyword == "OUT") {
    block = Block::kOut;
  } else if (keyword == "GRID") {
    block = Block::kGrid;
  } else {
    refuse(line.number, "unknown statement '" + std::string(keyword) + "'");
  }
}

}  // namespace

bool readCktStatements(const NumberedLines& lines, std::size_t index,
                       CircuitFormat format, const CktRules& rules,
                       CktStatements& reader) {
  Block block = Block::kNone;
  int ranges = 0;
  for (; index < lines.size(); ++index) {
    const FileLine& line = lines[index];
    // Must come first: the code below reads text[0] and words[0], which a blank line may not have.
    if (isBlank(line.text)) continue;
    if (rules.commentLines && line.text.starts_with('!')) continue;
    const Words words = wordsOf(line.text);
    // Without tabIndents a line starting with a tab goes to readKeyword, its first word taken as
    // the keyword.
    const bool statement =
        line.text[0] == ' ' || (rules.tabIndents && line.text[0] == '\t');
    if (!statement) {
      readKeyword(line, words, format, rules, block, reader);
      continue;
    }
    switch (block) {
      case Block::kDim:
        reader.onUnit(line, unitStatement(line, words));
        break;
      case Block::kVar:
        reader.onVariable(line, words);
        break;
      case Block::kCkt:
        reader.onCircuit(line, words);
        break;
      case Block::kTerm:
        if (words.size() != 3 || words[0] != "FILTER" ||
            words[1] != "RSOURCE" || words[2] != "RLOAD") {
          refuse(line.number, "expected FILTER RSOURCE RLOAD");
        }
        break;
      case Block::kFreq:
        reader.onSweep(line, sweepStatement(line, words, format));
        break;
      case Block::kOut:
        if (words[0] != "FILTER") refuse(line.number, "expected FILTER ...");
        break;
      case Block::kGrid:
        if (words[0] == "RANGE") {
          // Each RANGE needs four words, but only the second has its start and stop read; the grid
          // step is not read as a number. The count runs over the whole file and a new GRID does
          // not reset it.
          if (words.size() != 4) {
            refuse(line.number, "expected RANGE <start> <stop> <step>");
          }
          // The second range is the close look at the pass band.
          if (++ranges == 2) {
            const float start =
                frequency(line.number, words[1], "the plot range's start");
            const float stop =
                frequency(line.number, words[2], "the plot range's stop");
            checkRange(line.number, start, stop, "the plot range");
            reader.onCloseLook(start, stop);
          }
        } else if (words[0] != "GR1" && words[0] != "GR2") {
          refuse(line.number, "expected RANGE, GR1 or GR2");
        }
        break;
      case Block::kNone:
      case Block::kGlobal:
        refuse(line.number, "a statement outside any block");
    }
  }
  return ranges >= 2;
}

void requireCktSections(int lastLine, bool twoPort, bool terminated, bool swept,
                        bool unitsNamed) {
  // Since refuse does not return, a file lacking several of these is reported for the first one
  // only.
  if (!twoPort) refuse(lastLine, "the file has no DEF2P two-port");
  if (!terminated) refuse(lastLine, "the file lacks a termination");
  if (!swept) refuse(lastLine, "the file has no SWEEP");
  if (!unitsNamed) refuse(lastLine, "the file does not name its units");
}

// --- PSPICE ------------------------------------------------------------

float spiceSweepStep(float start, float stop) {
  // Taken in double and rounded once: 1 to 3 gives 0.05.
  return static_cast<float>(
      (static_cast<double>(stop) - static_cast<double>(start)) / 40.0);
}

bool readSpiceStatements(const NumberedLines& lines, std::size_t index,
                         const SpiceRules& rules, SpiceStatements& reader) {
  bool ended = false;
  // `index` must already be past the title line, which would otherwise be handed on as a
  // statement.
  for (; index < lines.size(); ++index) {
    const FileLine& line = lines[index];
    if (isBlank(line.text) || line.text.starts_with('*')) continue;
    // Blank and comment lines were skipped above, so they may still follow .END.
    if (ended) refuse(line.number, "text after .END");
    const Words words = wordsOf(line.text);
    // A copy that lives for this pass of the loop only: a reader that keeps the name past
    // onStatement must copy it. `words` keeps the spelling of the file even where the name is in
    // upper case.
    const std::string name =
        rules.namesInAnyCase ? upperCase(words[0]) : std::string(words[0]);
    if (name == ".END") {
      ended = true;
    } else if (name == ".PROBE") {
      // Nothing to read.
    } else if (name == ".AC") {
      reader.onAcSweep(line, words);
    } else {
      reader.onStatement(line, words, name);
    }
  }
  // A missing .END is not refused here; the caller decides what false means.
  return ended;
}

}  // namespace korvel::circuit_text
