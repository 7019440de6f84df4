// The PSPICE statements: source, load, sweep and the L and C elements,
// paired into components.

#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/circuit/circuit_reader_detail.h"
#include "core/circuit/file_numbers.h"
#include "core/circuit/file_statements.h"
#include "core/circuit/written_numbers.h"

namespace korvel::reader_detail {

using circuit_text::refuse;

namespace {

// The record reader takes the statements' names exactly as written.
constexpr circuit_text::SpiceRules kRecordRules{.namesInAnyCase = false};

}  // namespace

// The statement walk calls back into this object (onAcSweep and onStatement are its handlers), so
// the checks after it look at what those handlers left in the members. Anything absent is refused
// at the file's last line, as no single statement is to blame.
void Reader::readSpice(std::size_t index) {
  readKind();
  const bool ended =
      circuit_text::readSpiceStatements(lines_, index, kRecordRules, *this);
  const int last = lines_.lastLine();
  if (!sourceNode_ || !rSource_) refuse(last, "the file has no source Rs");
  if (!outputNode_ || !rLoad_) refuse(last, "the file has no load RL");
  if (!sweepLine_) refuse(last, "the file has no .AC sweep");
  if (!ended) refuse(last, "the file has no .END");

  std::vector<Component*> inductors;
  std::vector<Component*> capacitors;
  // The pointers reach into spiceParts_ itself, so the values that settleSpiceUnits rewrites are
  // the ones the pairing loop below reads. Units have to be settled first, because a resonator
  // takes over only the bare values of its two parts and not their scales.
  for (auto& [position, pair] : spiceParts_) {
    if (pair.first) inductors.push_back(&*pair.first);
    if (pair.second) capacitors.push_back(&*pair.second);
  }
  settleSpiceUnits(inductors, true);
  settleSpiceUnits(capacitors, false);

  // Each component from its parts: one inductor or capacitor, or (in a
  // bandpass) an inductor and a capacitor in series through an inner
  // node or in parallel to ground.
  for (auto& [position, pair] : spiceParts_) {
    auto& [inductor, capacitor] = pair;
    // readSpiceElement fills a slot as soon as it makes an entry, so at least one of the two is
    // present and the capacitor can be taken when there is no inductor.
    const Component& any = inductor ? *inductor : *capacitor;
    // Numbers must run from 1 without gaps: with one component held, an entry numbered 3 is
    // refused as "component 3 where component 2 belongs".
    if (position != static_cast<int>(components_.size()) + 1) {
      refuse(any.line, "component " + std::to_string(position) +
                           " where component " +
                           std::to_string(components_.size() + 1) + " belongs");
    }
    Component component;
    if (inductor && capacitor) {
      component.line = inductor->line;
      // Parallel to ground: "L2 2 0" with "C2 2 0" becomes PLC 2 0. The order of the nodes counts,
      // so ground has to be written second in both.
      if (inductor->secondNode == 0 && capacitor->secondNode == 0 &&
          inductor->firstNode == capacitor->firstNode) {
        component.keyword = "PLC";
        component.firstNode = inductor->firstNode;
        component.secondNode = 0;
      } else if (inductor->secondNode == capacitor->firstNode &&
                 inductor->secondNode != 0) {
        // The inner node drops out: "L1 1 102" with "C1 102 2" becomes SLC 1 2. The inner node may
        // not be 0, since the two parts would then each end at ground instead of joining in
        // series.
        component.keyword = "SLC";
        component.firstNode = inductor->firstNode;
        component.secondNode = capacitor->secondNode;
      } else {
        refuse(capacitor->line,
               "L" + std::to_string(position) + " and C" +
                   std::to_string(position) +
                   " form neither a series nor a parallel resonator");
      }
      component.inductance = inductor->inductance;
      component.capacitance = capacitor->capacitance;
    } else {
      component = inductor ? *inductor : *capacitor;
    }
    addComponent(component);
  }
  // No close look is read from a PSPICE file, so the detail range is the whole sweep. The step is
  // not written there either and is worked out from the two ends.
  circuit_.detailStart = circuit_.sweepStart;
  circuit_.detailStop = circuit_.sweepStop;
  circuit_.sweepStep =
      circuit_text::spiceSweepStep(circuit_.sweepStart, circuit_.sweepStop);
}

// ".AC LIN 51     0.1000MEGHZ    2.5000MEGHZ": the numbers and units run
// together, the unit named by the text's ending.
void Reader::onAcSweep(const FileLine& line, const Words& words) {
  const std::string text = circuit_text::withoutBlanks(line.text);
  if (words.size() < 4 || words[1] != "LIN" || words[2] != "51") {
    refuse(line.number, "expected .AC LIN 51 <start> <stop>");
  }
  // With the blanks gone, the example above leaves "0.1000MEGHZ2.5000MEGHZ" once the eight
  // characters of ".ACLIN51" are cut off. The check of LIN and 51 above is what makes a fixed
  // length right here.
  std::string rest = text.substr(std::string(".ACLIN51").size());
  // Two numbers, each followed by its frequency unit.
  std::string unitText;
  // The first candidate that ends the text wins, so a unit that is itself the ending of a longer
  // one has to stand after it in the list.
  for (const char* candidate : circuit_text::kSpiceFrequencyUnits) {
    if (rest.ends_with(candidate)) {
      unitText = candidate;
      break;
    }
  }
  const std::size_t split =
      unitText.empty() ? std::string::npos : rest.find(unitText);
  // If the first place the unit is found is also the end of the text, it was written only once. A
  // start in KHZ with a stop in MEGHZ is refused this way.
  if (split == std::string::npos || split + unitText.size() >= rest.size()) {
    refuse(line.number, "expected a start and a stop frequency with units");
  }
  const std::string start = rest.substr(0, split);
  // Traced for the example: the text has 22 characters, the unit 5, and split is 6. The stop
  // therefore begins at 11 and runs for 22 - 6 - 10 = 6 characters, "2.5000".
  const std::string stop = rest.substr(
      split + unitText.size(), rest.size() - split - 2 * unitText.size());
  circuit_.sweepStart =
      circuit_text::frequency(line.number, start, "the sweep start");
  circuit_.sweepStop =
      circuit_text::frequency(line.number, stop, "the sweep stop");
  circuit_text::checkRange(line.number, circuit_.sweepStart, circuit_.sweepStop,
                           "the sweep");
  // The unit table is searched by the circuit file's spelling, so MEGHZ is turned into MHZ first.
  frequencyUnit_ =
      unitByText(kFrequencyUnits, circuit_text::fileFrequencyUnit(unitText));
  sweepLine_ = line.number;
}

// " Vin 100 0 AC 2.0000", " Rs 100 1 50 ", " RL 3 0 50 ", the elements.
void Reader::onStatement(const FileLine& line, const Words& words,
                         std::string_view name) {
  // Vin is checked for its shape only; the magnitude is neither read nor kept.
  if (name == "Vin") {
    if (words.size() != 5 || words[1] != "100" || words[2] != "0" ||
        words[3] != "AC") {
      refuse(line.number, "expected Vin 100 0 AC <magnitude>");
    }
  } else if (name == "Rs") {
    if (words.size() != 4 || words[1] != "100" || words[2] != "1") {
      refuse(line.number, "expected Rs 100 1 <ohms>");
    }
    rSource_ = resistance(line, words[3]);
    // Rs runs from the outer node 100 to node 1, which is why the filter's own source node is
    // fixed at 1 and not read from the line.
    sourceNode_ = 1;
  } else if (name == "RL") {
    if (words.size() != 4 || words[2] != "0") {
      refuse(line.number, "expected RL <output node> 0 <ohms>");
    }
    // The load's first node is what defines the output node in a PSPICE file; outputLine_
    // remembers where it was given.
    outputNode_ = node(line, words[1]);
    outputLine_ = line.number;
    // The name must not be empty, since its first letter is looked at before its length. A lone
    // "L" or "C" has no number and falls through to the refusal.
    rLoad_ = resistance(line, words[3]);
  } else if ((name[0] == 'L' || name[0] == 'C') && name.size() > 1) {
    readSpiceElement(line, words);
  } else {
    refuse(line.number, "unknown statement '" + std::string(name) + "'");
  }
}

// " L1 1  2     1.0000uH", " C2 103  2    12.5000pF", " L1 1  2     1.0000 "
void Reader::readSpiceElement(const FileLine& line, const Words& words) {
  const std::string name(words[0]);
  const bool inductor = name[0] == 'L';
  const std::optional<double> numberValue =
      readWrittenNumber(std::string_view(name).substr(1));
  // Tested ahead of the general check so that a whole number beyond the limit gets a message of
  // its own. Both tests also look at the word count, so a line that is too short gets the general
  // message.
  if (numberValue && *numberValue > static_cast<double>(kMostComponents) &&
      std::floor(*numberValue) == *numberValue && words.size() >= 4) {
    refuse(line.number,
           "more than " + std::to_string(kMostComponents) + " components");
  }
  if (!numberValue || *numberValue < 1 ||
      *numberValue > static_cast<double>(kMostComponents) ||
      std::floor(*numberValue) != *numberValue || words.size() < 4) {
    refuse(line.number, "expected L<n> or C<n>, two nodes and a value");
  }
  // The range check has to come before this cast, because converting a double that does not fit an
  // int is undefined.
  const int index = static_cast<int>(*numberValue);
  Component element;
  element.line = line.number;
  element.keyword = inductor ? "L" : "C";
  element.firstNode = node(line, words[1]);
  element.secondNode = node(line, words[2]);
  const std::string value = circuit_text::joined(words, 3);
  const char* what = inductor ? "the inductance" : "the capacitance";
  const circuit_text::SpiceNumber read =
      circuit_text::spiceNumber(line.number, value, what);
  circuit_text::requireAboveZero(line.number, read.number, value, what);
  // Number and scale stay apart until the file's unit is known: "12.5000pF" is held as 12.5, scale
  // 1E-12 and unit pF. The unit is empty when the suffix matches none.
  element.spiceScale = read.scale;
  element.spiceUnit = circuit_text::spiceSuffixUnit(inductor, read.suffix);
  element.valueText = value;
  element.name = name;
  if (inductor) {
    element.inductance = read.number;
  } else {
    element.capacitance = read.number;
  }
  // The first of L<n> and C<n> creates the entry and the second finds it, whichever comes first in
  // the file. Only a repeat of the same letter and number is refused.
  auto& slotPair = spiceParts_[index];
  std::optional<Component>& place = inductor ? slotPair.first : slotPair.second;
  if (place) refuse(line.number, name + " is given twice");
  place = element;
}

// Brings all elements of one kind to a single unit, the one used most, and records a warning for
// each value it had to convert. With no elements the unit is still set, to H or F.
void Reader::settleSpiceUnits(std::vector<Component*>& elements,
                              bool inductors) {
  std::vector<std::string> units;
  for (const Component* element : elements) units.push_back(element->spiceUnit);
  const std::string chosen =
      circuit_text::mostUsedUnit(units, inductors ? "H" : "F");
  // The lookup is dereferenced at once, so each name spiceSuffixUnit can return, and H and F, must
  // also stand in these tables.
  const Unit unit = inductors ? *unitByText(kInductanceUnits, chosen)
                              : *unitByText(kCapacitanceUnits, chosen);
  (inductors ? inductanceUnit_ : capacitanceUnit_) = unit;
  for (Component* element : elements) {
    std::optional<double>& value =
        inductors ? element->inductance : element->capacitance;
    if (element->spiceUnit == unit.text) continue;  // as written, exactly
    // 500 nH in a file of uH becomes 500 * 1E-9 / 1E-6 = 0.5. Values already in the chosen unit
    // skip this, as multiplying and dividing could change their last digits.
    value = *value * element->spiceScale / unit.multiplier;
    warnings_.push_back(circuit_text::unitWarning(
        element->line, element->name, element->valueText, element->spiceUnit,
        unit.text, inductors));
  }
}

}  // namespace korvel::reader_detail
