// The Touchstone and MMICAD blocks: units, terminations, the circuit, the
// sweep and the grid.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/circuit/circuit_reader_detail.h"

namespace korvel::reader_detail {

void Reader::readTouchstoneOrMmicad(std::size_t index) {
  // Settles the kind from the header, then walks the lines with the current block as its state.
  // Unindented lines switch blocks or define ports; indented ones are read according to the block
  // they stand in.
  readKind();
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
  Block block = Block::kNone;
  // Carries the value of a RES line to the DEF1P line that names it as source or load.
  std::optional<float> pendingResistance;
  int ranges = 0;
  for (; index < lines_.size(); ++index) {
    const Line& line = lines_[index];
    if (isBlank(line.text)) continue;
    const std::vector<std::string> words = tokens(line.text);
    // A leading blank, not a tab, marks a statement inside a block; a line that starts in the
    // first column must be a keyword.
    const bool statement = line.text.starts_with(' ');
    if (!statement) {
      const std::string& keyword = words[0];
      // DIM has two uses: alone it opens the block of unit lines, while under GLOBAL it carries
      // the multipliers on the same line. The word count tells them apart.
      if (keyword == "DIM" && words.size() == 1) {
        block = Block::kDim;
      } else if (keyword == "GLOBAL") {
        block = Block::kGlobal;
      } else if (keyword == "DIM" && block == Block::kGlobal) {
        readMultipliers(line);
      } else if (keyword == "VAR") {
        block = Block::kVar;
      } else if (keyword == "CKT") {
        block = Block::kCkt;
      } else if (keyword == "DEF2P" && block == Block::kCkt) {
        if (words.size() != 4 || words[1] != "1" || words[3] != "FILTER") {
          fail(line.number, "expected DEF2P 1 <output node> FILTER");
        }
        // Once this is set, the CKT block accepts no further components, so the two-port's parts
        // must come before its DEF2P.
        outputNode_ = node(line, words[2]);
        outputLine_ = line.number;
      } else if (keyword == "DEF1P" && block == Block::kCkt) {
        if (words.size() != 3 || words[1] != "1" || !pendingResistance) {
          fail(line.number, "expected DEF1P 1 RSOURCE or RLOAD after a RES");
        }
        if (words[2] == "RSOURCE") {
          rSource_ = pendingResistance;
        } else if (words[2] == "RLOAD") {
          rLoad_ = pendingResistance;
        } else {
          fail(line.number, "expected RSOURCE or RLOAD");
        }
        // Cleared so that one RES cannot serve both terminations; the next DEF1P needs a RES of
        // its own.
        pendingResistance.reset();
      } else if (keyword == "TERM") {
        block = Block::kTerm;
      } else if (keyword == "FREQ") {
        block = Block::kFreq;
      } else if (keyword == "OUT") {
        block = Block::kOut;
      } else if (keyword == "GRID") {
        block = Block::kGrid;
      } else {
        fail(line.number, "unknown statement '" + keyword + "'");
      }
      continue;
    }

    switch (block) {
      case Block::kDim:
        readUnitLine(line, words);
        break;
      case Block::kVar:
        // The name with its "=" must be a word of its own, so "RSOURCE= 50" is read and
        // "RSOURCE=50" is refused.
        if (words.size() >= 2 && words[0] == "RSOURCE=") {
          rSource_ = resistance(line, afterEquals(line.text));
        } else if (words.size() >= 2 && words[0] == "RLOAD=") {
          rLoad_ = resistance(line, afterEquals(line.text));
        } else {
          fail(line.number, "expected RSOURCE= or RLOAD=");
        }
        break;
      case Block::kCkt:
        if (words[0] == "RES") {
          if (words.size() < 4 || words[1] != "1" || words[2] != "0" ||
              !startsWith(words[3], "R=")) {
            fail(line.number, "expected RES 1 0 R=<ohms>");
          }
          // Reads from the line and not from words[3], because blanks may separate "R=" from its
          // number.
          pendingResistance =
              resistance(line, line.text.substr(line.text.find("R=") + 2));
        } else if (outputNode_) {
          fail(line.number, "a component after the two-port's DEF2P");
        } else {
          readComponentLine(line, words);
        }
        break;
      case Block::kTerm:
        // The three words are compared as a whole, so a missing, extra or reordered one fails.
        if (words != std::vector<std::string>{"FILTER", "RSOURCE", "RLOAD"}) {
          fail(line.number, "expected FILTER RSOURCE RLOAD");
        }
        break;
      case Block::kFreq:
        if (words.size() != 4 || words[0] != "SWEEP") {
          fail(line.number, "expected SWEEP <start> <stop> <step>");
        }
        circuit_.sweepStart = frequency(line, words[1], "the sweep start");
        circuit_.sweepStop = frequency(line, words[2], "the sweep stop");
        circuit_.sweepStep = frequency(line, words[3], "the sweep step");
        checkRange(line, circuit_.sweepStart, circuit_.sweepStop, "the sweep");
        if (!(circuit_.sweepStep > 0)) {
          fail(line.number, "the sweep step '" + words[3] + "' is not above 0");
        }
        if (format_ == CircuitFormat::kMmicad) {
          // MMICAD sweeps four times as finely.
          circuit_.sweepStep = 4 * circuit_.sweepStep;
        }
        sweepLine_ = line.number;
        break;
      case Block::kOut:
        if (words[0] != "FILTER") fail(line.number, "expected FILTER ...");
        break;
      case Block::kGrid:
        if (words[0] == "RANGE") {
          if (words.size() != 4) {
            fail(line.number, "expected RANGE <start> <stop> <step>");
          }
          // The second range is the close look at the pass band.
          if (++ranges == 2) {
            circuit_.detailStart =
                frequency(line, words[1], "the plot range's start");
            circuit_.detailStop =
                frequency(line, words[2], "the plot range's stop");
            checkRange(line, circuit_.detailStart, circuit_.detailStop,
                       "the plot range");
          }
        } else if (words[0] != "GR1" && words[0] != "GR2") {
          fail(line.number, "expected RANGE, GR1 or GR2");
        }
        break;
      case Block::kNone:
      case Block::kGlobal:
        // GLOBAL holds just the unindented DIM line, so an indented statement there is as
        // misplaced as one before the first block.
        fail(line.number, "a statement outside any block");
    }
  }
  // These checks stand after the loop because the blocks may come in different orders. finish()
  // relies on them when it uses the units, terminations and output node without testing.
  const int last = lineNumber(lines_.size());
  if (!outputNode_) fail(last, "the file has no DEF2P two-port");
  if (!rSource_ || !rLoad_) fail(last, "the file lacks a termination");
  if (!sweepLine_) fail(last, "the file has no SWEEP");
  if (!inductanceUnit_ || !capacitanceUnit_ || !frequencyUnit_) {
    fail(last, "the file does not name its units");
  }
  // Without a second range the detail range falls back to the whole sweep.
  if (ranges < 2) {
    circuit_.detailStart = circuit_.sweepStart;
    circuit_.detailStop = circuit_.sweepStop;
  }
}

void Reader::readUnitLine(const Line& line,
                          const std::vector<std::string>& words) {
  if (words.size() != 2)
    fail(line.number, "expected FREQ, CAP or IND and a unit");
  if (words[0] == "FREQ") {
    // An unknown name leaves the unit empty, which the shared check at the end of this method
    // turns into an error.
    frequencyUnit_ = unitByText(kFrequencyUnits, words[1]);
  } else if (words[0] == "CAP") {
    capacitanceUnit_ = unitByText(kCapacitanceUnits, words[1]);
  } else if (words[0] == "IND") {
    inductanceUnit_ = unitByText(kInductanceUnits, words[1]);
  } else {
    fail(line.number, "expected FREQ, CAP or IND");
  }
  if ((words[0] == "FREQ" && !frequencyUnit_) ||
      (words[0] == "CAP" && !capacitanceUnit_) ||
      (words[0] == "IND" && !inductanceUnit_)) {
    fail(line.number, "unknown unit '" + words[1] + "'");
  }
}

// "DIM FREQ= 1.00E+06 CAP=   1.00E-09 IND=  1.00E-06"
void Reader::readMultipliers(const Line& line) {
  // Blanks vary with the width of the numbers, so they are removed and the values are cut out
  // between the names. In "DIMFREQ=1.00E+06CAP=1.00E-09IND=1.00E-06", FREQ= is at 3 and CAP= at
  // 16, which gives 16 - 3 - 5 = 8 characters from position 8.
  const std::string text = withoutBlanks(line.text);
  const std::size_t freq = text.find("FREQ=");
  const std::size_t cap = text.find("CAP=");
  const std::size_t ind = text.find("IND=");
  // The fixed order is required because each value ends where the next name begins; another order
  // would make the lengths below wrap around.
  if (!startsWith(text, "DIMFREQ=") || cap == std::string::npos ||
      ind == std::string::npos || !(freq < cap && cap < ind)) {
    fail(line.number, "expected DIM FREQ= CAP= IND=");
  }
  const double f = number(line, text.substr(freq + 5, cap - freq - 5),
                          "the frequency multiplier");
  const double c = number(line, text.substr(cap + 4, ind - cap - 4),
                          "the capacitance multiplier");
  const double l =
      number(line, text.substr(ind + 4), "the inductance multiplier");
  // Here the file names its units by size, so each is looked up by its multiplier, and one without
  // a matching unit is refused.
  frequencyUnit_ = unitByMultiplier(kFrequencyUnits, f);
  capacitanceUnit_ = unitByMultiplier(kCapacitanceUnits, c);
  inductanceUnit_ = unitByMultiplier(kInductanceUnits, l);
  if (!frequencyUnit_ || !capacitanceUnit_ || !inductanceUnit_) {
    fail(line.number, "a unit multiplier no unit has");
  }
}

// " IND 1  2 L=    1.0000" or " SLC 1  2 L=    0.5000 C=   12.5000"
void Reader::readComponentLine(const Line& line,
                               const std::vector<std::string>& words) {
  static const char* const kKeywords[] = {"IND", "CAP", "SLC", "PLC", "PRLC"};
  if (std::find(std::begin(kKeywords), std::end(kKeywords), words[0]) ==
          std::end(kKeywords) ||
      words.size() < 4) {
    fail(line.number,
         "expected a component (IND, CAP, SLC, " +
             std::string(format_ == CircuitFormat::kMmicad ? "PRLC" : "PLC") +
             ") with two nodes and its value");
  }
  // Only this direction is refused at once; a PLC in an MMICAD file passes here and is refused in
  // storeValues().
  if (format_ == CircuitFormat::kTouchstone && words[0] == "PRLC") {
    fail(line.number,
         "PRLC is an MMICAD keyword; a TOUCHSTONE file names a parallel "
         "resonator PLC");
  }
  Component component;
  component.line = line.number;
  component.keyword = words[0];
  component.firstNode = node(line, words[1]);
  component.secondNode = node(line, words[2]);
  // The values: everything after the nodes, blanks left out.
  std::string rest;
  for (std::size_t k = 3; k < words.size(); ++k) rest += words[k];
  // The search starts at 1 so that a leading "C=" is not taken for a second value. In
  // "L=0.5C=12.5" it finds 5, and the inductance is the 5 - 2 = 3 characters from position 2,
  // "0.5".
  const std::size_t cAt = rest.find("C=", 1);
  if (startsWith(rest, "L=")) {
    component.inductance = positiveNumber(
        line,
        std::string_view(rest).substr(
            2, cAt == std::string::npos ? std::string::npos : cAt - 2),
        "the inductance");
    if (cAt != std::string::npos) {
      component.capacitance = positiveNumber(
          line, std::string_view(rest).substr(cAt + 2), "the capacitance");
    }
  } else if (startsWith(rest, "C=")) {
    component.capacitance = positiveNumber(
        line, std::string_view(rest).substr(2), "the capacitance");
  } else {
    fail(line.number, "expected L= or C= and a value");
  }
  // Whether the values suit the keyword and the place is not judged here, since that depends on
  // the finished ladder; finish() does it through storeValues().
  addComponent(component);
}

}  // namespace korvel::reader_detail
