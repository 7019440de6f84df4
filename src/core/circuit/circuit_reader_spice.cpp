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
#include "core/circuit/written_numbers.h"

namespace korvel::reader_detail {

void Reader::readSpice(std::size_t index) {
  readKind();
  // Component number -> its inductor and capacitor lines.
  std::map<int, std::pair<std::optional<Component>, std::optional<Component>>>
      parts;
  bool ended = false;
  std::optional<float> sourceNode;
  for (; index < lines_.size(); ++index) {
    const Line& line = lines_[index];
    if (isBlank(line.text) || line.text.starts_with('*')) continue;
    if (ended) fail(line.number, "text after .END");
    const std::vector<std::string> words = tokens(line.text);
    const std::string& name = words[0];
    if (name == ".END") {
      ended = true;
    } else if (name == ".PROBE") {
      // Nothing to read.
    } else if (name == ".AC") {
      readSpiceSweep(line, words);
    } else if (name == "Vin") {
      if (words.size() != 5 || words[1] != "100" || words[2] != "0" ||
          words[3] != "AC") {
        fail(line.number, "expected Vin 100 0 AC <magnitude>");
      }
    } else if (name == "Rs") {
      if (words.size() != 4 || words[1] != "100" || words[2] != "1") {
        fail(line.number, "expected Rs 100 1 <ohms>");
      }
      rSource_ = number(line, words[3], "the resistance");
      sourceNode = 1;
    } else if (name == "RL") {
      if (words.size() != 4 || words[2] != "0") {
        fail(line.number, "expected RL <output node> 0 <ohms>");
      }
      outputNode_ = node(line, words[1]);
      outputLine_ = line.number;
      rLoad_ = number(line, words[3], "the resistance");
    } else if ((name[0] == 'L' || name[0] == 'C') && name.size() > 1) {
      readSpiceElement(line, words, parts);
    } else {
      fail(line.number, "unknown statement '" + name + "'");
    }
  }
  const int last = lineNumber(lines_.size());
  if (!sourceNode || !rSource_) fail(last, "the file has no source Rs");
  if (!outputNode_ || !rLoad_) fail(last, "the file has no load RL");
  if (!sweepLine_) fail(last, "the file has no .AC sweep");
  if (!ended) fail(last, "the file has no .END");

  // Each component from its parts: one inductor or capacitor, or (in a
  // bandpass) an inductor and a capacitor in series through an inner
  // node or in parallel to ground.
  for (auto& [position, pair] : parts) {
    auto& [inductor, capacitor] = pair;
    const Component& any = inductor ? *inductor : *capacitor;
    if (position != static_cast<int>(components_.size()) + 1) {
      fail(any.line, "component " + std::to_string(position) +
                         " where component " +
                         std::to_string(components_.size() + 1) + " belongs");
    }
    Component component;
    if (inductor && capacitor) {
      component.line = inductor->line;
      if (inductor->secondNode == 0 && capacitor->secondNode == 0 &&
          inductor->firstNode == capacitor->firstNode) {
        component.keyword = "PLC";
        component.firstNode = inductor->firstNode;
        component.secondNode = 0;
      } else if (inductor->secondNode == capacitor->firstNode &&
                 inductor->secondNode != 0) {
        component.keyword = "SLC";
        component.firstNode = inductor->firstNode;
        component.secondNode = capacitor->secondNode;
      } else {
        fail(capacitor->line,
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
  if (!inductanceUnit_) inductanceUnit_ = unitByText(kInductanceUnits, "H");
  if (!capacitanceUnit_) {
    capacitanceUnit_ = unitByText(kCapacitanceUnits, "F");
  }
  circuit_.detailStart = circuit_.sweepStart;
  circuit_.detailStop = circuit_.sweepStop;
  circuit_.sweepStep =
      static_cast<float>((static_cast<double>(circuit_.sweepStop) -
                          static_cast<double>(circuit_.sweepStart)) /
                         40.0);
}

// ".AC LIN 51     0.1000MEGHZ    2.5000MEGHZ"
void Reader::readSpiceSweep(const Line& line,
                            const std::vector<std::string>& words) {
  const std::string text = withoutBlanks(line.text);
  if (words.size() < 4 || words[1] != "LIN" || words[2] != "51") {
    fail(line.number, "expected .AC LIN 51 <start> <stop>");
  }
  std::string rest = text.substr(std::string(".ACLIN51").size());
  // Two numbers, each followed by its frequency unit.
  std::string unitText;
  for (const char* candidate : {"MEGHZ", "GHZ", "KHZ", "HZ"}) {
    if (endsWith(rest, candidate)) {
      unitText = candidate;
      break;
    }
  }
  const std::size_t split =
      unitText.empty() ? std::string::npos : rest.find(unitText);
  if (split == std::string::npos || split + unitText.size() >= rest.size()) {
    fail(line.number, "expected a start and a stop frequency with units");
  }
  const std::string start = rest.substr(0, split);
  const std::string stop = rest.substr(
      split + unitText.size(), rest.size() - split - 2 * unitText.size());
  circuit_.sweepStart = single(line, start);
  circuit_.sweepStop = single(line, stop);
  frequencyUnit_ =
      unitByText(kFrequencyUnits, unitText == "MEGHZ" ? "MHZ" : unitText);
  sweepLine_ = line.number;
}

// " L1 1  2     1.0000uH", " C2 103  2    12.5000pF", " L1 1  2     1.0000 "
void Reader::readSpiceElement(
    const Line& line, const std::vector<std::string>& words,
    std::map<int,
             std::pair<std::optional<Component>, std::optional<Component>>>&
        parts) {
  const std::string& name = words[0];
  const bool inductor = name[0] == 'L';
  const std::optional<double> numberValue =
      readWrittenNumber(std::string_view(name).substr(1));
  if (!numberValue || *numberValue < 1 ||
      *numberValue > static_cast<double>(kMostComponents) ||
      std::floor(*numberValue) != *numberValue || words.size() < 4) {
    fail(line.number, "expected L<n> or C<n>, two nodes and a value");
  }
  const int index = static_cast<int>(*numberValue);
  Component element;
  element.line = line.number;
  element.keyword = inductor ? "L" : "C";
  element.firstNode = node(line, words[1]);
  element.secondNode = node(line, words[2]);
  std::string value;
  for (std::size_t k = 3; k < words.size(); ++k) value += words[k];
  // The unit stands right after the number (a prototype has none).
  // (The base units H and F never follow a number there: F is femto.)
  std::optional<Unit> unit;
  const auto findUnit = [&](const auto& units) {
    for (const Unit& u : units) {
      if (std::string_view(u.text).size() == 2 && endsWith(value, u.text)) {
        unit = u;
      }
    }
  };
  if (inductor) {
    findUnit(kInductanceUnits);
  } else {
    findUnit(kCapacitanceUnits);
  }
  if (unit) value.resize(value.size() - std::string_view(unit->text).size());
  const double amount =
      number(line, value, inductor ? "the inductance" : "the capacitance");
  std::optional<Unit>& held = inductor ? inductanceUnit_ : capacitanceUnit_;
  if (unit && held && std::string_view(held->text) != unit->text) {
    fail(line.number, std::string("the unit ") + unit->text +
                          " differs from the file's " + held->text);
  }
  if (unit) held = unit;
  if (inductor) {
    element.inductance = amount;
  } else {
    element.capacitance = amount;
  }
  auto& slotPair = parts[index];
  std::optional<Component>& place = inductor ? slotPair.first : slotPair.second;
  if (place) fail(line.number, name + " is given twice");
  place = element;
}

}  // namespace korvel::reader_detail
