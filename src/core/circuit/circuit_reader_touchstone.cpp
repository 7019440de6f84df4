// The Touchstone and MMICAD blocks as the record reads them: units,
// terminations and the circuit, through the walk every reader shares
// (file_statements.h).

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/circuit/circuit_reader_detail.h"
#include "core/circuit/file_numbers.h"
#include "core/circuit/file_statements.h"

namespace korvel::reader_detail {

using circuit_text::refuse;

namespace {

// The record reader takes the blocks strictly: no comments between them,
// statements indented by a blank; a DIM line of its own opens a unit block
// in either format.
constexpr circuit_text::CktRules kRecordRules{
    .commentLines = false, .tabIndents = false, .unitBlockInMmicad = true};

}  // namespace

void Reader::readTouchstoneOrMmicad(std::size_t index) {
  readKind();
  // The walk fills the members through the handlers below and reports whether a close look was
  // read. The section check can only follow it, since it judges by which members are set.
  const bool closeLook = circuit_text::readCktStatements(lines_, index, format_,
                                                         kRecordRules, *this);
  circuit_text::requireCktSections(
      lines_.lastLine(), outputNode_.has_value(), rSource_ && rLoad_,
      sweepLine_ != 0, inductanceUnit_ && capacitanceUnit_ && frequencyUnit_);
  // Without a close look the detail range is the whole sweep. This has to wait until the walk has
  // ended, when onSweep has stored the sweep.
  if (!closeLook) {
    circuit_.detailStart = circuit_.sweepStart;
    circuit_.detailStop = circuit_.sweepStop;
  }
}

// "DIM FREQ= 1.00E+06 CAP=   1.00E-09 IND=  1.00E-06"
void Reader::onMultipliers(const FileLine& line,
                           const circuit_text::DimMultipliers& texts) {
  const double f = number(line, texts.frequency, "the frequency multiplier");
  const double c =
      number(line, texts.capacitance, "the capacitance multiplier");
  const double l = number(line, texts.inductance, "the inductance multiplier");
  // Units are found by their multiplier here, not by name. One multiplier that fits no unit
  // refuses the whole line, even if the other two were found.
  frequencyUnit_ = unitByMultiplier(kFrequencyUnits, f);
  capacitanceUnit_ = unitByMultiplier(kCapacitanceUnits, c);
  inductanceUnit_ = unitByMultiplier(kInductanceUnits, l);
  if (!frequencyUnit_ || !capacitanceUnit_ || !inductanceUnit_) {
    refuse(line.number, "a unit multiplier no unit has");
  }
}

// "DEF2P 1 3  FILTER": the two-port from node 1 to the output node.
void Reader::onTwoPort(const FileLine& line, const Words& words) {
  if (words.size() != 4 || words[1] != "1" || words[3] != "FILTER") {
    refuse(line.number, "expected DEF2P 1 <output node> FILTER");
  }
  // Setting the output node also closes the list of components: onCircuit refuses any that come
  // after it.
  outputNode_ = node(line, words[2]);
  outputLine_ = line.number;
}

// "DEF1P 1 RSOURCE" after its " RES 1 0 R= 50 ".
void Reader::onOnePort(const FileLine& line, const Words& words) {
  // The resistance comes from the RES line that onCircuit read earlier; the DEF1P line only says
  // which end of the filter it belongs to.
  if (words.size() != 3 || words[1] != "1" || !pendingResistance_) {
    refuse(line.number, "expected DEF1P 1 RSOURCE or RLOAD after a RES");
  }
  if (words[2] == "RSOURCE") {
    rSource_ = pendingResistance_;
  } else if (words[2] == "RLOAD") {
    rLoad_ = pendingResistance_;
  } else {
    refuse(line.number, "expected RSOURCE or RLOAD");
  }
  // Used up, so each termination needs a RES of its own. A DEF1P RLOAD directly after DEF1P
  // RSOURCE is refused, not given the source's value.
  pendingResistance_.reset();
}

void Reader::onUnit(const FileLine&, const circuit_text::UnitStatement& unit) {
  // There is no default branch, so a quantity added to the enum needs its own case here or its
  // unit would be dropped without a word.
  switch (unit.quantity) {
    case circuit_text::Quantity::kFrequency:
      frequencyUnit_ = unit.unit;
      break;
    case circuit_text::Quantity::kCapacitance:
      capacitanceUnit_ = unit.unit;
      break;
    case circuit_text::Quantity::kInductance:
      inductanceUnit_ = unit.unit;
      break;
  }
}

// " RSOURCE= 50 ", " RLOAD= 50 ": the texts after the "=" as they stand.
void Reader::onVariable(const FileLine& line, const Words& words) {
  // On a line without "=", find returns npos and adding 1 wraps to 0, so this takes the whole line
  // and does not throw; the keyword tests below then refuse it. For " RSOURCE= 50 " it gives " 50
  // ".
  const std::string_view value = line.text.substr(line.text.find('=') + 1);
  if (words.size() >= 2 && words[0] == "RSOURCE=") {
    rSource_ = resistance(line, value);
  } else if (words.size() >= 2 && words[0] == "RLOAD=") {
    rLoad_ = resistance(line, value);
  } else {
    refuse(line.number, "expected RSOURCE= or RLOAD=");
  }
}

// A component before the two-port's DEF2P, or a termination's RES.
void Reader::onCircuit(const FileLine& line, const Words& words) {
  // RES is accepted on either side of DEF2P because it belongs to a termination; only components
  // are bound to come before it.
  if (words[0] == "RES") {
    if (words.size() < 4 || words[1] != "1" || words[2] != "0" ||
        !words[3].starts_with("R=")) {
      refuse(line.number, "expected RES 1 0 R=<ohms>");
    }
    // Both "R=50" and "R= 50" work, as the value is cut from the line and not from the words. The
    // three words before it are known to be RES, 1 and 0, so the first "R=" is the right one.
    pendingResistance_ =
        resistance(line, line.text.substr(line.text.find("R=") + 2));
  } else if (outputNode_) {
    refuse(line.number, "a component after the two-port's DEF2P");
  } else {
    readComponentLine(line, words);
  }
}

void Reader::onSweep(const FileLine& line,
                     const circuit_text::SweepStatement& sweep) {
  circuit_.sweepStart = sweep.start;
  circuit_.sweepStop = sweep.stop;
  circuit_.sweepStep = sweep.step;
  // The line number doubles as the mark that a sweep was given: readTouchstoneOrMmicad takes 0 to
  // mean there was none.
  sweepLine_ = line.number;
}

void Reader::onCloseLook(float start, float stop) {
  circuit_.detailStart = start;
  circuit_.detailStop = stop;
}

// " IND 1  2 L=    1.0000" or " SLC 1  2 L=    0.5000 C=   12.5000"
void Reader::readComponentLine(const FileLine& line, const Words& words) {
  static const char* const kKeywords[] = {"IND", "CAP", "SLC", "PLC", "PRLC"};
  // All five keywords pass this test in either format, so that PRLC in a TOUCHSTONE file reaches
  // the clearer message below.
  if (std::find(std::begin(kKeywords), std::end(kKeywords), words[0]) ==
          std::end(kKeywords) ||
      words.size() < 4) {
    refuse(line.number,
           "expected a component (IND, CAP, SLC, " +
               std::string(format_ == CircuitFormat::kMmicad ? "PRLC" : "PLC") +
               ") with two nodes and its value");
  }
  if (format_ == CircuitFormat::kTouchstone && words[0] == "PRLC") {
    refuse(line.number,
           "PRLC is an MMICAD keyword; a TOUCHSTONE file names a parallel "
           "resonator PLC");
  }
  Component component;
  component.line = line.number;
  component.keyword = words[0];
  component.firstNode = node(line, words[1]);
  component.secondNode = node(line, words[2]);
  // The values: everything after the nodes, blanks left out.
  const std::string rest = circuit_text::joined(words, 3);
  // The search starts at 1 so that a value beginning with "C=" is not mistaken for a second one.
  // In "L=0.5000C=12.5000" it finds 8, which makes the inductance the 6 characters from 2 and the
  // capacitance the text from 10.
  const std::size_t cAt = rest.find("C=", 1);
  if (rest.starts_with("L=")) {
    component.inductance = positiveNumber(
        line,
        std::string_view(rest).substr(
            2, cAt == std::string::npos ? std::string::npos : cAt - 2),
        "the inductance");
    if (cAt != std::string::npos) {
      component.capacitance = positiveNumber(
          line, std::string_view(rest).substr(cAt + 2), "the capacitance");
    }
  } else if (rest.starts_with("C=")) {
    component.capacitance = positiveNumber(
        line, std::string_view(rest).substr(2), "the capacitance");
  } else {
    refuse(line.number, "expected L= or C= and a value");
  }
  addComponent(component);
}

}  // namespace korvel::reader_detail
