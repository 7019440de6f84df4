#include "core/ladder/ladder_files.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/circuit/circuit_files.h"
#include "core/circuit/written_numbers.h"
#include "numtext/number_text.h"

namespace korvel {
namespace {

// A node number as the files print it: 3 -> " 3 ".
std::string nodeText(int node) {
  return printedNumber(static_cast<double>(node));
}

// One element of a file: a part between two nodes, or (for the Touchstone
// and MMICAD files) a whole lossless resonator.
struct Element {
  enum class Shape { kPart, kSeriesLC, kParallelLC };
  Shape shape = Shape::kPart;
  Part part;               // kPart
  double inductance = 0;   // the resonators, henries
  double capacitance = 0;  // farads
  int from = 0;
  int to = 0;
};

// The inductor and the capacitor of a network that is exactly one of each
// joined in series or in parallel; nothing for any other network.
std::optional<std::pair<double, double>> resonatorValues(const Network& n) {
  if (n.join == Join::kPart || n.members.size() != 2) return std::nullopt;
  const Network& a = n.members[0];
  const Network& b = n.members[1];
  if (a.join != Join::kPart || b.join != Join::kPart) return std::nullopt;
  if (a.part.kind == PartKind::kInductor && b.part.kind == PartKind::kCapacitor)
    return std::pair(a.part.value, b.part.value);
  if (a.part.kind == PartKind::kCapacitor && b.part.kind == PartKind::kInductor)
    return std::pair(b.part.value, a.part.value);
  return std::nullopt;
}

// The ladder laid out on numbered nodes.
struct Layout {
  std::vector<Element> elements;
  int outputNode = 1;
  int block = 100;  // B: the source node, and the inner nodes' base
  int dcAids = 0;   // the PSPICE file's DC paths (addDcAids)
};

// The first power of ten from 100 up that is above both the highest
// ladder node and the branch count plus one.
int nodeBlock(const Ladder& ladder) {
  const int bound = std::max(ladderOutputNode(ladder),
                             static_cast<int>(ladder.branches.size()) + 1);
  int block = 100;
  while (block <= bound) block *= 10;
  return block;
}

// Lays a branch's network out between nodes `from` and `to`, part by
// part; a series join takes the branch's next inner nodes.
class BranchWriter {
 public:
  BranchWriter(std::vector<Element>& out, int block, int position)
      : out_(out), block_(block), position_(position) {}

  void write(const Network& network, int from, int to) {
    switch (network.join) {
      case Join::kPart: {
        Element e;
        e.part = network.part;
        e.from = from;
        e.to = to;
        out_.push_back(std::move(e));
        break;
      }
      case Join::kParallel:
        for (const Network& member : network.members) write(member, from, to);
        break;
      case Join::kSeries: {
        int here = from;
        for (std::size_t i = 0; i < network.members.size(); ++i) {
          const int next = i + 1 == network.members.size() ? to : innerNode();
          write(network.members[i], here, next);
          here = next;
        }
        break;
      }
    }
  }

 private:
  // The k-th inner node of the branch at position p: k·B + p + 1.
  int innerNode() { return ++inner_ * block_ + position_ + 1; }

  std::vector<Element>& out_;
  int block_;
  int position_;
  int inner_ = 0;
};

// The elements of the whole ladder, source side first; `resonators` keeps
// a lossless L-C branch as one resonator element.
Layout layOut(const Ladder& ladder, bool resonators) {
  Layout layout;
  layout.block = nodeBlock(ladder);
  int node = 1;
  for (std::size_t i = 0; i < ladder.branches.size(); ++i) {
    const LadderBranch& branch = ladder.branches[i];
    const int position = static_cast<int>(i) + 1;
    const Network network = branchNetwork(branch, position);
    const int from = node;
    const int to = branch.series ? node + 1 : 0;
    if (branch.series) ++node;
    const auto lc = resonatorValues(network);
    if (resonators && lc) {
      Element e;
      e.shape = network.join == Join::kSeries ? Element::Shape::kSeriesLC
                                              : Element::Shape::kParallelLC;
      e.inductance = lc->first;
      e.capacitance = lc->second;
      e.from = from;
      e.to = to;
      layout.elements.push_back(std::move(e));
      continue;
    }
    BranchWriter(layout.elements, layout.block, position)
        .write(network, from, to);
  }
  layout.outputNode = node;
  return layout;
}

// The MMICAD DIM line's multiplier as written and read back: 1E-9 as
// " 1.00E-09" is exactly 1E-9.
double dimValue(float scale) {
  const std::string text = circuit_text::dimScale(scale);
  const auto value = readWrittenNumber(text);
  return value && *value > 0 ? *value : static_cast<double>(scale);
}

// The multipliers a file's values are divided by.
struct Units {
  double inductance = 1;
  double capacitance = 1;
};

// The multipliers of the Touchstone and PSPICE files: what the unit
// texts state ("nH" exactly 1E-9).
Units statedUnits(const LadderFileHeader& header) {
  return {unitValue(header.inductanceUnit, header.inductanceScale),
          unitValue(header.capacitanceUnit, header.capacitanceScale)};
}

// The multipliers of the MMICAD file: its DIM line's, as written.
Units dimUnits(const LadderFileHeader& header) {
  return {dimValue(header.inductanceScale), dimValue(header.capacitanceScale)};
}

// A part's value as the files write it, in the file's units.
std::string partValue(const Part& part, const Units& units, double tolerance) {
  const double unit = part.kind == PartKind::kInductor    ? units.inductance
                      : part.kind == PartKind::kCapacitor ? units.capacitance
                                                          : 1.0;
  return writtenValue(part.value / unit, tolerance);
}

// The ladder's ends: its output node, the PSPICE source at node B, the
// terminations in their shortest digits.
circuit_text::FilePorts portsOf(const Ladder& ladder, const Layout& layout) {
  circuit_text::FilePorts ports;
  ports.outputNode = nodeText(layout.outputNode);
  ports.sourceNode = std::to_string(layout.block);
  ports.sourceText = ladderTerminationText(ladder.rSource);
  ports.loadText = ladderTerminationText(ladder.rLoad);
  ports.source = ladder.rSource;
  ports.load = ladder.rLoad;
  return ports;
}

// The keyword and the value's prefix of a part's line in the Touchstone
// and MMICAD files: " IND ... L=", " CAP ... C=", " RES ... R=".
std::pair<std::string_view, std::string_view> cktKeyword(PartKind kind) {
  switch (kind) {
    case PartKind::kInductor:
      return {"IND", "L="};
    case PartKind::kCapacitor:
      return {"CAP", "C="};
    case PartKind::kResistor:
      break;
  }
  return {"RES", "R="};
}

// The element lines of the Touchstone and MMICAD files; the parallel
// resonator's keyword is `parallelKeyword` ("PLC" or "PRLC").
circuit_text::ComponentLines cktElements(const Layout& layout,
                                         const Units& units, double tolerance,
                                         std::string_view parallelKeyword) {
  return [&layout, units, tolerance,
          parallelKeyword](circuit_text::FileText& text) {
    for (const Element& e : layout.elements) {
      const std::string nodes = nodeText(e.from) + nodeText(e.to);
      if (e.shape == Element::Shape::kPart) {
        const auto [keyword, prefix] = cktKeyword(e.part.kind);
        text.add(circuit_text::partLine(keyword, nodes, prefix,
                                        partValue(e.part, units, tolerance)));
        continue;
      }
      text.add(circuit_text::resonatorLine(
          e.shape == Element::Shape::kSeriesLC ? "SLC" : parallelKeyword, nodes,
          writtenValue(e.inductance / units.inductance, tolerance),
          writtenValue(e.capacitance / units.capacitance, tolerance)));
    }
  };
}

// The PSPICE element name of a part: its reference, behind its letter
// where the reference does not start with it ("L1" stays, "X1" becomes
// "LX1"); a simulator takes the element's kind from that letter.
std::string spiceName(const Part& part) {
  const char letter = partLetter(part.kind);
  const char lower = static_cast<char>(letter - 'A' + 'a');
  if (!part.name.empty() && (part.name[0] == letter || part.name[0] == lower))
    return part.name;
  return letter + part.name;
}

}  // namespace

int ladderOutputNode(const Ladder& ladder) {
  int node = 1;
  for (const LadderBranch& branch : ladder.branches) {
    if (branch.series) ++node;
  }
  return node;
}

char partLetter(PartKind kind) {
  switch (kind) {
    case PartKind::kInductor:
      return 'L';
    case PartKind::kCapacitor:
      return 'C';
    case PartKind::kResistor:
      break;
  }
  return 'R';
}

std::string ladderTouchstoneText(const Ladder& ladder,
                                 const LadderFileHeader& header) {
  const Layout layout = layOut(ladder, true);
  return circuit_text::touchstoneFile(
      header, portsOf(ladder, layout),
      cktElements(layout, statedUnits(header), header.valueTolerance, "PLC"));
}

std::string ladderMmicadText(const Ladder& ladder,
                             const LadderFileHeader& header) {
  const Layout layout = layOut(ladder, true);
  return circuit_text::mmicadFile(
      header, portsOf(ladder, layout),
      cktElements(layout, dimUnits(header), header.valueTolerance, "PRLC"));
}

// Nodes joined into groups (union-find), for the paths SPICE's operating
// point needs.
class NodeGroups {
 public:
  int find(int node) {
    auto it = parent_.find(node);
    if (it == parent_.end()) {
      parent_[node] = node;
      return node;
    }
    if (it->second == node) return node;
    const int root = find(it->second);
    parent_[node] = root;
    return root;
  }
  // False when the two were one group already.
  bool join(int a, int b) {
    const int ra = find(a);
    const int rb = find(b);
    if (ra == rb) return false;
    parent_[ra] = rb;
    return true;
  }

 private:
  std::map<int, int> parent_;
};

// What a SPICE simulator needs beyond the ladder to find its operating
// point before the AC sweep: every node a DC path to the ground, and no
// loop of inductors alone (which SPICE treats as shorts at DC, a singular
// matrix; PSPICE refuses such a circuit). Ladders of the screens' designs
// need neither; elliptic and bandstop ladders can (a node between
// capacitors only, a shunt inductor, a tank's inductor and the next shunt
// inductor in a loop). The aids are resistors far from the terminations,
// so that the response moves by less than 1E-8 dB: from a floating node
// to the ground 1E9 times the larger termination ("RDC1", ...), in series
// with an inductor that closes a loop 1E-9 times the smaller one ("RDS1",
// ...), through a node of its own above every other. They come after the
// ladder's parts, the inductor's resistor right after it. readLadderFile
// knows them by their names and sizes and leaves them out of the ladder.
void addDcAids(Layout& layout, double rs, double rl) {
  const int source = layout.block;
  int highest = source;
  for (const Element& e : layout.elements) {
    highest = std::max({highest, e.from, e.to});
  }
  // Loops of inductors: the inductor that closes one gets its resistor.
  NodeGroups inductive;
  inductive.join(source, 0);  // the source, a short at DC as well
  std::vector<Element> elements;
  int loops = 0;
  for (const Element& e : layout.elements) {
    if (e.part.kind != PartKind::kInductor || inductive.join(e.from, e.to)) {
      elements.push_back(e);
      continue;
    }
    const int middle = ++highest;
    Element inductor = e;
    inductor.to = middle;
    elements.push_back(inductor);
    Element resistor;
    resistor.part = {PartKind::kResistor, kDcSeriesAid * std::min(rs, rl),
                     "RDS" + std::to_string(++loops)};
    resistor.from = middle;
    resistor.to = e.to;
    elements.push_back(resistor);
  }
  // Nodes without a DC path to the ground, through inductors, resistors
  // and the terminations.
  NodeGroups conducting;
  conducting.join(source, 0);
  conducting.join(source, 1);
  conducting.join(layout.outputNode, 0);
  for (const Element& e : elements) {
    if (e.part.kind != PartKind::kCapacitor) conducting.join(e.from, e.to);
  }
  int floating = 0;
  std::vector<Element> aids;
  for (const Element& e : elements) {
    for (const int node : {e.from, e.to}) {
      if (!conducting.join(node, 0)) continue;
      Element resistor;
      resistor.part = {PartKind::kResistor, kDcShuntAid * std::max(rs, rl),
                       "RDC" + std::to_string(++floating)};
      resistor.from = node;
      resistor.to = 0;
      aids.push_back(resistor);
    }
  }
  elements.insert(elements.end(), aids.begin(), aids.end());
  layout.elements = std::move(elements);
  layout.dcAids = loops + floating;
}

std::string ladderSpiceText(const Ladder& ladder,
                            const LadderFileHeader& header) {
  Layout layout = layOut(ladder, false);
  addDcAids(layout, ladder.rSource, ladder.rLoad);
  const Units units = statedUnits(header);
  const auto elements = [&](circuit_text::FileText& text) {
    if (layout.dcAids > 0) {
      text.add("* RDC and RDS: paths for SPICE's DC operating point, no part");
      text.add("* of the filter (the response moves by less than 1E-8 dB)");
    }
    for (const Element& e : layout.elements) {
      const Part& part = e.part;
      std::string value = partValue(part, units, header.valueTolerance);
      if (part.kind == PartKind::kInductor) {
        value += circuit_text::spiceValueUnit(header.inductanceUnit);
      } else if (part.kind == PartKind::kCapacitor) {
        value += circuit_text::spiceValueUnit(header.capacitanceUnit);
      }
      text.add(circuit_text::spiceLine(
          spiceName(part), nodeText(e.from) + nodeText(e.to), value));
    }
  };
  return circuit_text::spiceFile(header, portsOf(ladder, layout), elements);
}

std::string ladderTerminationText(double ohms) {
  const float single = static_cast<float>(ohms);
  const bool isSingle =
      std::isfinite(ohms) && static_cast<double>(single) == ohms;
  // The free form, where it reads back as the value and needs no D.
  const std::string printed =
      isSingle ? printedNumber(single) : printedNumber(ohms);
  const std::optional<double> back = readWrittenNumber(printed);
  const bool exact =
      back && (isSingle ? static_cast<float>(*back) == single : *back == ohms);
  if (!std::isfinite(ohms) ||
      (exact && printed.find('D') == std::string::npos)) {
    return printed;
  }
  // Otherwise the shortest digits that read back as the value, plain or
  // with an exponent as %g would lay them out.
  char buffer[64];
  const std::to_chars_result written =
      isSingle ? std::to_chars(buffer, buffer + sizeof buffer, single,
                               std::chars_format::general)
               : std::to_chars(buffer, buffer + sizeof buffer, ohms,
                               std::chars_format::general);
  std::string text(buffer, written.ptr);
  for (char& c : text) {
    if (c == 'e') c = 'E';
  }
  return (text.front() == '-' ? "" : " ") + text + " ";
}

LadderFileHeader builtFileHeader(LadderFileHeader header,
                                 std::optional<ESeries> series,
                                 const ComponentQ& q, double rippleDb) {
  std::vector<std::string>& lines = header.titleLines;
  const auto shortest = [](double value) {
    return trimmed(ladderTerminationText(value));
  };
  const bool named = std::any_of(
      lines.begin(), lines.end(),
      [](const std::string& l) { return l.starts_with("Passband ripple="); });
  if (rippleDb > 0 && !named) {
    lines.push_back("Passband ripple=" + writtenNumber(rippleDb, "#####.####") +
                    " dB");
  }
  if (series) {
    lines.push_back("Standard values= " + std::string(seriesName(*series)));
  }
  const bool inductors = std::isfinite(q.inductorQ);
  const bool capacitors = std::isfinite(q.capacitorQ);
  if (inductors) lines.push_back("Inductor Q= " + shortest(q.inductorQ));
  if (capacitors) lines.push_back("Capacitor Q= " + shortest(q.capacitorQ));
  if (inductors || capacitors) {
    const double unit = unitValue(header.frequencyUnit, header.frequencyScale);
    lines.push_back(
        "Q frequency=" + writtenNumber(q.hertz / unit, "#####.####") + " " +
        header.frequencyUnit);
  }
  return header;
}

std::optional<std::string> unwritableLadderPart(const Ladder& ladder) {
  for (const Part& part : ladderParts(ladder)) {
    if (!std::isfinite(part.value) || part.value == 0) return part.name;
  }
  return std::nullopt;
}

}  // namespace korvel
