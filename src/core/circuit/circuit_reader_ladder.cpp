// The ladder the components form: its node numbering, the kinds of part
// each place needs, the values and labels the record keeps.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/circuit/circuit_reader_detail.h"
#include "core/circuit/file_numbers.h"
#include "core/prototype/prototypes.h"

namespace korvel::reader_detail {

using circuit_text::refuse;

void Reader::addComponent(const Component& component) {
  // Tested before the part is added: the 20th is taken and the 21st refused at its own line. This
  // keeps finish, which counts from 1, within index 20 of the record's arrays.
  if (components_.size() == kMostComponents) {
    refuse(component.line,
           "more than " + std::to_string(kMostComponents) + " components");
  }
  components_.push_back(component);
}

// The kind of part a component of this circuit must be, and its labels.
void Reader::finish() {
  // Needs the whole walk behind it: the units, the output node and both terminations are
  // dereferenced below without a test, so they must be set by now.
  const float n = static_cast<float>(components_.size());
  const int last = lines_.lastLine();
  if (components_.empty()) refuse(last, "the file has no components");
  // An exact comparison, so a fractional count such as N= 3.5 never matches.
  if (headerCount_ != static_cast<double>(n)) {
    refuse(headerCountLine_, "the header's N= does not match the " +
                                 std::to_string(components_.size()) +
                                 " components of the file");
  }
  if (n < 2) refuse(components_[0].line, "a ladder needs two components");

  circuit_.circuitKind = static_cast<float>(kind_);
  circuit_.frequencyUnit = frequencyUnit_->text;
  circuit_.frequencyScale = frequencyUnit_->scale;
  circuit_.inductanceUnit = inductanceUnit_->text;
  circuit_.inductanceScale = inductanceUnit_->scale;
  circuit_.capacitanceUnit = capacitanceUnit_->text;
  circuit_.capacitanceScale = capacitanceUnit_->scale;
  // A prototype's header names no unit and skips this check. Where headerUnit_ is set, readKind
  // has parsed a frequency line, so frequencyLines_[0] exists.
  if (headerUnit_ && std::string_view(headerUnit_->text) !=
                         std::string_view(frequencyUnit_->text)) {
    refuse(frequencyLines_[0]->number,
           "the header's frequency unit differs from the sweep's");
  }
  setLabels();

  // Ground is node 0 and a shunt part ends on it, so the first part's second node gives the
  // orientation: "IND 1  2" is series first, "CAP 1  0" shunt first. The two constants serve all
  // kinds, also a highpass, whose series part is a capacitor; here they stand for the orientation
  // alone.
  const Component& first = components_[0];
  design_.leadingElement =
      first.secondNode != 0 ? kSeriesInductorFirst : kShuntCapacitorFirst;
  design_.poleCount = n;
  design_.parity = parityText(n);
  design_.pairCount = transformPairCount(n);
  // The expected numbering follows from the leading element and the count, and the file has to
  // match it node for node. The node and value arrays count from 1, components_ from 0. Three
  // parts, series first, run 1-2, 2-0, 2-3, so lastNode goes 2, 2, 3 and the output node must be
  // 3.
  const LadderNodes nodes = ladderNodes(design_.leadingElement, n);
  float lastNode = 1;
  for (std::size_t k = 1; k <= components_.size(); ++k) {
    const Component& c = components_[k - 1];
    if (c.firstNode != nodes.firstNode[k] ||
        c.secondNode != nodes.secondNode[k]) {
      refuse(c.line, "component " + std::to_string(k) +
                         " does not continue the ladder: expected nodes " +
                         std::to_string(static_cast<int>(nodes.firstNode[k])) +
                         " and " +
                         std::to_string(static_cast<int>(nodes.secondNode[k])));
    }
    // Takes both nodes into account because a closing shunt part has 0 as its second node.
    lastNode = std::max({lastNode, c.firstNode, c.secondNode});
    storeValues(c, k, nodes.orientation[k] == 1);
    circuit_.firstNode[k] = c.firstNode;
    circuit_.secondNode[k] = c.secondNode;
  }
  if (*outputNode_ != lastNode) {
    refuse(outputLine_, "the output node is not the ladder's last node " +
                            std::to_string(static_cast<int>(lastNode)));
  }

  circuit_.sourceResistance = static_cast<float>(*rSource_);
  circuit_.loadResistance = static_cast<float>(*rLoad_);
  // A prototype is normalized to a source of 1, so its load is the ratio itself; otherwise the
  // ratio comes from the two terminations, for example 75 / 50 = 1.5.
  if (kind_ == 1) {
    design_.rSource = 1;
    design_.rLoad = circuit_.loadResistance;
  } else {
    design_.rSource = circuit_.sourceResistance;
    design_.rLoad = circuit_.loadResistance;
  }
  design_.normalizedLoad = design_.rLoad / design_.rSource;
  if (format_ == CircuitFormat::kSpice) {
    circuit_.spiceFileName = fileName_;
  } else {
    circuit_.circuitFileName = fileName_;
  }
}

void Reader::setLabels() {
  // Row 0 is shunt and row 1 series. kind_ must be settled before this. A bandpass place holds
  // both an inductor and a capacitor, so it gets keywords but no single prefix or letter.
  auto& shunt = circuit_.elementLabels[0];
  auto& series = circuit_.elementLabels[1];
  if (kind_ == 4) {
    shunt[1] = "PLC";
    shunt[9] = "PRLC";
    series[1] = "SLC";
    series[9] = "SLC";
  } else if (kind_ == 3) {
    shunt[1] = "IND", shunt[2] = "L=", shunt[5] = "L";
    series[1] = "CAP", series[2] = "C=", series[5] = "C";
  } else {
    shunt[1] = "CAP", shunt[2] = "C=", shunt[5] = "C";
    series[1] = "IND", series[2] = "L=", series[5] = "L";
  }
}

// Checks that component k is the kind of part its place needs, and
// stores its values.
void Reader::storeValues(const Component& c, std::size_t k, bool series) {
  const std::string keyword = spiceKeyword(c);
  // A value must stay a number above 0 in henries or farads too.
  const auto inRange = [&](const std::optional<double>& value, const Unit& unit,
                           const char* what, const char* base) {
    if (!value) return;
    const double si = *value * unit.multiplier;
    if (!std::isfinite(si) || !std::isnormal(si)) {
      refuse(c.line, std::string(what) + " of component " + std::to_string(k) +
                         " is out of range in " + base);
    }
  };
  inRange(c.inductance, *inductanceUnit_, "the inductance", "henries");
  inRange(c.capacitance, *capacitanceUnit_, "the capacitance", "farads");
  if (kind_ == 4) {
    // Equal flags mean a mismatch: a parallel resonator in a series place, or the reverse. The
    // format tests keep each file to its own spelling, PLC in Touchstone and PRLC in MMICAD.
    const bool parallel = keyword == "PLC" || keyword == "PRLC";
    if (!c.inductance || !c.capacitance || series == parallel ||
        (format_ == CircuitFormat::kTouchstone && keyword == "PRLC") ||
        (format_ == CircuitFormat::kMmicad && keyword == "PLC")) {
      refuse(c.line, std::string("a bandpass needs a ") +
                         (series ? "series resonator" : "parallel resonator") +
                         " here");
    }
    circuit_.bandpassInductance[k] = *c.inductance;
    circuit_.bandpassCapacitance[k] = *c.capacitance;
    return;
  }
  // A highpass swaps the roles: its shunt parts are inductors, while a lowpass or prototype has
  // them in series. So part 2 of a ladder with series first is an inductor in a highpass and a
  // capacitor in a lowpass.
  const bool inductor = (kind_ == 3) != series;
  const char* expected = inductor ? "IND" : "CAP";
  const bool right = inductor
                         ? (keyword == "IND" && c.inductance && !c.capacitance)
                         : (keyword == "CAP" && c.capacitance && !c.inductance);
  if (!right) {
    refuse(c.line, std::string("expected ") +
                       (inductor ? "an inductor" : "a capacitor") + " (" +
                       expected + ") as " + (series ? "series" : "shunt") +
                       " element " + std::to_string(k));
  }
  const double value = inductor ? *c.inductance : *c.capacitance;
  // The value stays in the file's displayed units, unscaled, and goes to the array that the
  // writers read for this kind; a prototype's belongs to the design, not to the record.
  if (kind_ == 1) {
    design_.prototypeValues[k] = value;
  } else if (kind_ == 2) {
    circuit_.lowpassValues[k] = value;
  } else {
    circuit_.highpassValues[k] = value;
  }
}

// A PSPICE part named as the Touchstone keyword of its kind.
std::string Reader::spiceKeyword(const Component& c) {
  // Touchstone and MMICAD keywords pass through unchanged, so storeValues can test a single
  // inductor or capacitor by one spelling in all three formats.
  if (c.keyword == "L") return "IND";
  if (c.keyword == "C") return "CAP";
  return c.keyword;
}

}  // namespace korvel::reader_detail
