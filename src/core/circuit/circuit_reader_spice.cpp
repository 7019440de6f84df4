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
  // The header's kind comes first, then the statements in whatever order they stand, and last the
  // pairing of elements. Elements are gathered by number because the L and the C of one resonator
  // are separate lines that need not be neighbours.
  readKind();
  // Component number -> its inductor and capacitor lines.
  std::map<int, std::pair<std::optional<Component>, std::optional<Component>>>
      parts;
  bool ended = false;
  std::optional<float> sourceNode;
  for (; index < lines_.size(); ++index) {
    const Line& line = lines_[index];
    // Blank and comment lines are skipped before the .END test, so they may follow .END while a
    // statement may not. The skip also ensures that words[0] exists below.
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
      // The shape and the nodes are checked, but the magnitude in words[4] is not read.
      if (words.size() != 5 || words[1] != "100" || words[2] != "0" ||
          words[3] != "AC") {
        fail(line.number, "expected Vin 100 0 AC <magnitude>");
      }
    } else if (name == "Rs") {
      if (words.size() != 4 || words[1] != "100" || words[2] != "1") {
        fail(line.number, "expected Rs 100 1 <ohms>");
      }
      rSource_ = resistance(line, words[3]);
      // Set together with rSource_, as a sign that an Rs line was seen.
      sourceNode = 1;
    } else if (name == "RL") {
      if (words.size() != 4 || words[2] != "0") {
        fail(line.number, "expected RL <output node> 0 <ohms>");
      }
      // The output node is taken from the load; finish() checks it against the ladder's last node,
      // and outputLine_ lets that message point here.
      outputNode_ = node(line, words[1]);
      outputLine_ = line.number;
      rLoad_ = resistance(line, words[3]);
    } else if ((name[0] == 'L' || name[0] == 'C') && name.size() > 1) {
      readSpiceElement(line, words, parts);
    } else {
      fail(line.number, "unknown statement '" + name + "'");
    }
  }
  // What is missing can be known only after the whole file is read, as the statements have no
  // fixed order; such messages name the end of the file.
  const int last = lineNumber(lines_.size());
  if (!sourceNode || !rSource_) fail(last, "the file has no source Rs");
  if (!outputNode_ || !rLoad_) fail(last, "the file has no load RL");
  if (!sweepLine_) fail(last, "the file has no .AC sweep");
  if (!ended) fail(last, "the file has no .END");

  // The pointers lead to the elements inside the map, which gains and loses no entries from here
  // on. The conversions made through them are therefore what the pairing loop below sees.
  std::vector<Component*> inductors;
  std::vector<Component*> capacitors;
  for (auto& [position, pair] : parts) {
    if (pair.first) inductors.push_back(&*pair.first);
    if (pair.second) capacitors.push_back(&*pair.second);
  }
  // Must come before the pairing, which copies the values: each list has to be in one unit by
  // then.
  settleSpiceUnits(inductors, true);
  settleSpiceUnits(capacitors, false);

  // Each component from its parts: one inductor or capacitor, or (in a
  // bandpass) an inductor and a capacitor in series through an inner
  // node or in parallel to ground.
  for (auto& [position, pair] : parts) {
    auto& [inductor, capacitor] = pair;
    // One of the two is present in every entry, because readSpiceElement() fills the slot as soon
    // as it creates the entry.
    const Component& any = inductor ? *inductor : *capacitor;
    // The map runs in ascending order and every pass adds one component, so the numbers must be 1,
    // 2, 3 without a gap. With L1 and C3 alone, the second pass finds 3 where 2 belongs and fails.
    if (position != static_cast<int>(components_.size()) + 1) {
      fail(any.line, "component " + std::to_string(position) +
                         " where component " +
                         std::to_string(components_.size() + 1) + " belongs");
    }
    Component component;
    if (inductor && capacitor) {
      component.line = inductor->line;
      // A parallel resonator needs both parts on the same upper node and both second nodes at
      // ground.
      if (inductor->secondNode == 0 && capacitor->secondNode == 0 &&
          inductor->firstNode == capacitor->firstNode) {
        component.keyword = "PLC";
        component.firstNode = inductor->firstNode;
        component.secondNode = 0;
      } else if (inductor->secondNode == capacitor->firstNode &&
                 inductor->secondNode != 0) {
        // The inductor must end where the capacitor begins. L1 1 102 and C1 102 2 become one SLC
        // from 1 to 2; the inner node 102 is dropped, so it does not upset the ladder's node
        // numbering.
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
      // A lone part keeps its keyword "L" or "C", which spiceKeyword() turns into IND or CAP
      // later.
      component = inductor ? *inductor : *capacitor;
    }
    addComponent(component);
  }
  // The PSPICE statements give no separate close range, so the detail range is the sweep itself.
  circuit_.detailStart = circuit_.sweepStart;
  circuit_.detailStop = circuit_.sweepStop;
  // The step is a fortieth of the sweep, independent of the 51 points in the .AC statement: from
  // 0.1 to 2.5 it is 2.4 / 40 = 0.06.
  circuit_.sweepStep =
      static_cast<float>((static_cast<double>(circuit_.sweepStop) -
                          static_cast<double>(circuit_.sweepStart)) /
                         40.0);
}

// ".AC LIN 51     0.1000MEGHZ    2.5000MEGHZ"
void Reader::readSpiceSweep(const Line& line,
                            const std::vector<std::string>& words) {
  // Without blanks, a unit may stand apart from its number or directly against it. The word check
  // below ensures that the text begins with ".ACLIN51" before that prefix is cut off.
  const std::string text = withoutBlanks(line.text);
  if (words.size() < 4 || words[1] != "LIN" || words[2] != "51") {
    fail(line.number, "expected .AC LIN 51 <start> <stop>");
  }
  std::string rest = text.substr(std::string(".ACLIN51").size());
  // Two numbers, each followed by its frequency unit.
  std::string unitText;
  // HZ must come last: the other three end in it too, and would be taken for plain hertz.
  for (const char* candidate : {"MEGHZ", "GHZ", "KHZ", "HZ"}) {
    if (endsWith(rest, candidate)) {
      unitText = candidate;
      break;
    }
  }
  // The unit is recognised at the end of the text and then searched from the front, where it
  // should close the start frequency. If only the stop has it, the search finds that last one,
  // nothing follows it, and the line fails below.
  const std::size_t split =
      unitText.empty() ? std::string::npos : rest.find(unitText);
  if (split == std::string::npos || split + unitText.size() >= rest.size()) {
    fail(line.number, "expected a start and a stop frequency with units");
  }
  const std::string start = rest.substr(0, split);
  // What is left after the start and both units: "0.1000MEGHZ2.5000MEGHZ" has 22 characters and
  // splits at 6, so the stop begins at 11 and is 22 - 6 - 10 = 6 long, "2.5000".
  const std::string stop = rest.substr(
      split + unitText.size(), rest.size() - split - 2 * unitText.size());
  circuit_.sweepStart = frequency(line, start, "the sweep start");
  circuit_.sweepStop = frequency(line, stop, "the sweep stop");
  checkRange(line, circuit_.sweepStart, circuit_.sweepStop, "the sweep");
  // PSPICE writes mega as MEG because its M means milli; the unit table knows the same unit as
  // MHZ. The sweep values themselves stay in this unit.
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
  // The rest of the name is read as a number, so it must be tested for being whole before it
  // serves as a map key.
  const std::optional<double> numberValue =
      readWrittenNumber(std::string_view(name).substr(1));
  // A whole number above the limit gets its own message here; otherwise the check below would
  // blame the form of the line.
  if (numberValue && *numberValue > static_cast<double>(kMostComponents) &&
      std::floor(*numberValue) == *numberValue && words.size() >= 4) {
    fail(line.number,
         "more than " + std::to_string(kMostComponents) + " components");
  }
  // Refuses L0, L1.5 and names without a number. Past this point the cast to int is exact and
  // within 1 to kMostComponents.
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
  // A value split by blanks is joined again, so "1.0000 uH" reads as "1.0000uH".
  for (std::size_t k = 3; k < words.size(); ++k) value += words[k];
  const char* what = inductor ? "the inductance" : "the capacitance";
  const std::optional<SpiceNumber> read = readSpiceNumber(value);
  if (!read || !std::isfinite(read->number)) {
    fail(line.number, std::string("cannot read ") + what + " '" + value + "'");
  }
  if (!(read->number > 0)) {
    fail(line.number, std::string(what) + " '" + value + "' is not above 0");
  }
  // The record's unit the suffix spells: n, u, m before H; p, n, u, m
  // before F; none for the base unit.
  static const std::map<std::string, std::string> kInductorUnits = {
      {"", "H"}, {"N", "nH"}, {"U", "uH"}, {"M", "mH"}};
  static const std::map<std::string, std::string> kCapacitorUnits = {
      {"", "F"}, {"P", "pF"}, {"N", "nF"}, {"U", "uF"}, {"M", "mF"}};
  const auto& units = inductor ? kInductorUnits : kCapacitorUnits;
  const auto unit = units.find(read->suffix);
  element.spiceScale = read->scale;
  // A suffix such as K or MEG has no entry and leaves the unit empty. The same goes for a
  // capacitor's "1F", where F is femto. settleSpiceUnits() converts these by their scale.
  element.spiceUnit = unit == units.end() ? "" : unit->second;
  element.valueText = value;
  element.name = name;
  if (inductor) {
    element.inductance = read->number;
  } else {
    element.capacitance = read->number;
  }
  // Creates the pair on first use. Its slot is filled below unless the element is a repeat, which
  // fails.
  auto& slotPair = parts[index];
  std::optional<Component>& place = inductor ? slotPair.first : slotPair.second;
  if (place) fail(line.number, name + " is given twice");
  place = element;
}

void Reader::settleSpiceUnits(std::vector<Component*>& elements,
                              bool inductors) {
  // The unit most elements are written in; the first of a tie.
  std::map<std::string, int> counts;
  // The base unit stands when the list is empty or no element has a unit from the table.
  std::string chosen = inductors ? "H" : "F";
  int most = 0;
  for (const Component* element : elements) {
    // An element without a table unit has no vote, but it is still converted below.
    if (element->spiceUnit.empty()) continue;
    const int count = ++counts[element->spiceUnit];
    if (count > most) {
      most = count;
      chosen = element->spiceUnit;
    }
  }
  // The first pass favours the unit that reached the top count first; this one corrects ties in
  // favour of the element that comes first. For uH, nH, nH, uH the first pass picks nH, and this
  // pass changes it to uH.
  for (const Component* element : elements) {
    if (!element->spiceUnit.empty() && counts[element->spiceUnit] == most) {
      chosen = element->spiceUnit;
      break;
    }
  }
  const Unit unit = inductors ? *unitByText(kInductanceUnits, chosen)
                              : *unitByText(kCapacitanceUnits, chosen);
  (inductors ? inductanceUnit_ : capacitanceUnit_) = unit;
  for (Component* element : elements) {
    std::optional<double>& value =
        inductors ? element->inductance : element->capacitance;
    // Skipping the arithmetic matters: multiplying by the scale and dividing by the multiplier
    // could change the last digits of a value that needs no conversion.
    if (element->spiceUnit == unit.text) continue;  // as written, exactly
    // Goes to the base unit by the suffix's scale, then to the chosen unit: 500nH in a file of uH
    // is 500 * 1E-9 / 1E-6 = 0.5.
    value = *value * element->spiceScale / unit.multiplier;
    const std::string writtenIn =
        element->spiceUnit.empty()  ? "a SPICE scale no unit of the file has"
        : element->spiceUnit == "H" ? "henries, having no suffix"
        : element->spiceUnit == "F" ? "farads, having no suffix"
                                    : element->spiceUnit;
    // A mixed unit is converted and reported, not refused, and the message quotes the value as it
    // was written.
    warnings_.push_back(
        "line " + std::to_string(element->line) + ": " + element->name + " '" +
        element->valueText + "' is in " + writtenIn + ", while the file's " +
        (inductors ? "inductances" : "capacitances") + " are in " + unit.text +
        "; it is read as SPICE reads it");
  }
}

std::optional<SpiceNumber> readSpiceNumber(std::string_view text) {
  // A leading "%" marks a number of the older form, in which D may also introduce the exponent.
  // The mark is removed before reading.
  bool older = false;
  if (text.starts_with('%')) {
    older = true;
    text.remove_prefix(1);
  }
  // The number: sign, digits with a point, an exponent.
  std::size_t end = 0;
  // Moves end past a run of digits and tells whether there were any.
  const auto digits = [&] {
    const std::size_t start = end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return end > start;
  };
  if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
  bool any = digits();
  if (end < text.size() && text[end] == '.') {
    ++end;
    // digits() has to stand first: with any first, "5.25" would skip the call and leave "25"
    // unread.
    any = digits() || any;
  }
  if (!any) return std::nullopt;
  // An exponent only where digits follow the E (or an older file's D):
  // "1E-9", but "1F" is femto.
  if (end < text.size() &&
      (text[end] == 'E' || text[end] == 'e' ||
       (older && (text[end] == 'D' || text[end] == 'd')))) {
    // Looks ahead without moving end, so an E with no digits after it stays behind as the start of
    // the suffix.
    std::size_t at = end + 1;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      end = at;
      digits();
    }
  }
  const std::optional<double> number = readWrittenNumber(text.substr(0, end));
  if (!number) return std::nullopt;
  std::string rest;
  for (char c : text.substr(end)) {
    // Only letters may follow the number, so "12p5" is refused. They are raised to upper case
    // because the scales below are spelled that way.
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
      return std::nullopt;
    rest.push_back(static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c));
  }
  struct Scale {
    const char* suffix;
    double scale;
  };
  // The order matters, since the first match wins: MEG and MIL must precede M, or "MEGHZ" would be
  // read as milli.
  static constexpr Scale kScales[] = {
      {"MEG", 1E6}, {"MIL", 25.4E-6}, {"T", 1E12}, {"G", 1E9},   {"K", 1E3},
      {"M", 1E-3},  {"U", 1E-6},      {"N", 1E-9}, {"P", 1E-12}, {"F", 1E-15}};
  SpiceNumber result;
  result.number = *number;
  for (const Scale& s : kScales) {
    // Letters after the suffix are ignored, so "UH" matches U. A bare "H" matches nothing and
    // leaves the result's default scale and suffix, while "F" matches femto.
    if (rest.starts_with(s.suffix)) {
      result.scale = s.scale;
      result.suffix = s.suffix;
      break;
    }
  }
  return result;
}

}  // namespace korvel::reader_detail
