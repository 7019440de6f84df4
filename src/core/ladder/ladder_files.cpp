#include "core/ladder/ladder_files.h"

#include <algorithm>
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

constexpr std::string_view kValuePattern = "#####.####";
constexpr std::string_view kWidePattern = "########.####";
constexpr std::string_view kScalePattern = "##.##^^^^";

// The text of a file, one line at a time, each ended by CR LF.
class Lines {
 public:
  void add(std::string_view line) {
    text_ += line;
    text_ += "\r\n";
  }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// A node number as the files print it: 3 -> " 3 ".
std::string nodeText(int node) {
  return printedNumber(static_cast<double>(node));
}

// A tenth of a plot range, rounded to single: the grid step.
float tenth(float start, float stop) {
  return static_cast<float>(
      (static_cast<double>(stop) - static_cast<double>(start)) / 10.0);
}

// A frequency of the record in displayed units, rounded to single.
float displayed(float hertz, float scale) {
  return static_cast<float>(static_cast<double>(hertz) /
                            static_cast<double>(scale));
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
  const std::string text = formatWithPattern(scale, kScalePattern);
  const auto value = readWrittenNumber(text);
  return value && *value > 0 ? *value : static_cast<double>(scale);
}

// The multipliers a file's values are divided by.
struct Units {
  double inductance = 1;
  double capacitance = 1;
};

// A value as the files write it, in units of `unit`.
std::string valueText(double value, double unit, double tolerance) {
  return writtenValue(value / unit, tolerance);
}

// Lines 1 to 9 of the Touchstone and MMICAD files: the title, the caller's
// description, the file's name and the attribution.
void addCktHeader(Lines& lines, const LadderFileHeader& header) {
  lines.add("!============= KORVEL FILTER SYNTHESIS PROGRAM ====== V 2.0 ====");
  lines.add("! ");
  lines.add("! ");
  for (const std::string& line : header.titleLines) lines.add("! " + line);
  lines.add("! FILENAME= " + header.circuitFileName);
  lines.add("!  ");
  lines.add("!=== " + std::string(kAttribution) + " ===");
}

// The element lines of the Touchstone and MMICAD files; the parallel
// resonator's keyword is `parallelKeyword` ("PLC" or "PRLC").
void addCktElements(Lines& lines, const Layout& layout, const Units& units,
                    double tolerance, std::string_view parallelKeyword) {
  for (const Element& e : layout.elements) {
    const std::string nodes = nodeText(e.from) + nodeText(e.to);
    switch (e.shape) {
      case Element::Shape::kSeriesLC:
      case Element::Shape::kParallelLC: {
        const std::string keyword = e.shape == Element::Shape::kSeriesLC
                                        ? std::string("SLC")
                                        : std::string(parallelKeyword);
        lines.add(" " + keyword + nodes + "L=" +
                  valueText(e.inductance, units.inductance, tolerance) + " C=" +
                  valueText(e.capacitance, units.capacitance, tolerance));
        break;
      }
      case Element::Shape::kPart:
        switch (e.part.kind) {
          case PartKind::kInductor:
            lines.add(" IND" + nodes + "L=" +
                      valueText(e.part.value, units.inductance, tolerance));
            break;
          case PartKind::kCapacitor:
            lines.add(" CAP" + nodes + "C=" +
                      valueText(e.part.value, units.capacitance, tolerance));
            break;
          case PartKind::kResistor:
            lines.add(" RES" + nodes +
                      "R=" + valueText(e.part.value, 1, tolerance));
            break;
        }
        break;
    }
  }
}

// The " RANGE" lines of the grid block: a plot range and a tenth of it.
std::string rangeLine(float start, float stop) {
  return " RANGE " + writtenNumber(start, kValuePattern) +
         writtenNumber(stop, kValuePattern) +
         writtenNumber(tenth(start, stop), kValuePattern);
}

// The grid block both .CKT files end with.
void addGrid(Lines& lines, const LadderFileHeader& header) {
  lines.add("GRID");
  lines.add(rangeLine(header.sweepStart, header.sweepStop));
  lines.add(" GR1 -50 0 10");
  lines.add(rangeLine(header.detailStart, header.detailStop));
  lines.add(" GR2 -5  0 0.5 ");
}

// The element letter of a part's kind.
char letterOf(PartKind kind) {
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

// The PSPICE element name of a part: its reference, behind its letter
// where the reference does not start with it ("L1" stays, "X1" becomes
// "LX1"); a simulator takes the element's kind from that letter.
std::string spiceName(const Part& part) {
  const char letter = letterOf(part.kind);
  const char lower = static_cast<char>(letter - 'A' + 'a');
  if (!part.name.empty() && (part.name[0] == letter || part.name[0] == lower))
    return part.name;
  return letter + part.name;
}

// A unit text after a PSPICE number: "H" and "F" as a blank, since F
// there means femto and H means nothing.
std::string spiceUnit(const std::string& unit) {
  if (unit == "F" || unit == "H") return " ";
  return unit;
}

}  // namespace

LadderFileHeader recordFileHeader(const CircuitRecord& circuit,
                                  const FilterDesign& design) {
  LadderFileHeader header;
  header.titleLines.push_back(design.responseName + circuit.filterTitle);
  header.titleLines.push_back("N=" + printedNumber(design.poleCount));
  const auto edge = [&](const std::string& label, float hertz) {
    header.titleLines.push_back(
        label + "=" +
        writtenNumber(displayed(hertz, circuit.frequencyScale), kValuePattern) +
        " " + circuit.frequencyUnit);
  };
  switch (std::lround(circuit.circuitKind)) {
    case 2:
    case 3:
      edge(design.cutoffLabel, circuit.cutoffFrequency);
      break;
    case 4:  // bandpass: the pass band's edges
    case 5:  // bandstop: the stop band's edges
      edge(design.lowerEdgeLabel, circuit.lowerEdgeFrequency);
      edge(design.upperEdgeLabel, circuit.upperEdgeFrequency);
      break;
    default:
      header.titleLines.push_back(design.normalizedFrequencyNote);
      break;
  }
  header.circuitFileName = circuit.circuitFileName;
  header.spiceFileName = circuit.spiceFileName;
  header.frequencyUnit = circuit.frequencyUnit;
  header.frequencyScale = circuit.frequencyScale;
  header.inductanceUnit = circuit.inductanceUnit;
  header.inductanceScale = circuit.inductanceScale;
  header.capacitanceUnit = circuit.capacitanceUnit;
  header.capacitanceScale = circuit.capacitanceScale;
  header.sweepStart = circuit.sweepStart;
  header.sweepStop = circuit.sweepStop;
  header.sweepStep = circuit.sweepStep;
  header.detailStart = circuit.detailStart;
  header.detailStop = circuit.detailStop;
  header.valueTolerance = valueTolerance(circuit);
  return header;
}

int ladderOutputNode(const Ladder& ladder) {
  int node = 1;
  for (const LadderBranch& branch : ladder.branches) {
    if (branch.series) ++node;
  }
  return node;
}

std::string ladderTouchstoneText(const Ladder& ladder,
                                 const LadderFileHeader& header) {
  const Layout layout = layOut(ladder, true);
  const Units units{unitValue(header.inductanceUnit, header.inductanceScale),
                    unitValue(header.capacitanceUnit, header.capacitanceScale)};
  Lines lines;
  addCktHeader(lines, header);
  lines.add("DIM");
  lines.add(" FREQ  " + header.frequencyUnit);
  lines.add(" CAP  " + header.capacitanceUnit);
  lines.add(" IND  " + header.inductanceUnit);
  lines.add("  ");
  lines.add("CKT");
  addCktElements(lines, layout, units, header.valueTolerance, "PLC");
  lines.add("DEF2P 1" + nodeText(layout.outputNode) + " FILTER");
  lines.add(" ");
  lines.add(" RES 1 0 R=" + printedNumber(ladder.rSource));
  lines.add("DEF1P 1 RSOURCE");
  lines.add(" ");
  lines.add(" RES 1 0 R=" + printedNumber(ladder.rLoad));
  lines.add("DEF1P 1 RLOAD");
  lines.add("  ");
  lines.add("TERM");
  lines.add(" FILTER RSOURCE RLOAD");
  lines.add("  ");
  lines.add("FREQ");
  lines.add(" SWEEP" + writtenNumber(header.sweepStart, kValuePattern) +
            writtenNumber(header.sweepStop, kValuePattern) +
            writtenNumber(header.sweepStep, kValuePattern));
  lines.add("  ");
  lines.add("OUT");
  lines.add(" FILTER SPAR");
  lines.add(" FILTER DB[S21] GR1");
  lines.add(" FILTER DB[S11] GR1");
  lines.add(" FILTER S11 SC2");
  lines.add(" FILTER DB[S21] GR2");
  lines.add(" FILTER DB[S11] GR2");
  lines.add(" ");
  addGrid(lines, header);
  return lines.take();
}

std::string ladderMmicadText(const Ladder& ladder,
                             const LadderFileHeader& header) {
  const Layout layout = layOut(ladder, true);
  const Units units{dimValue(header.inductanceScale),
                    dimValue(header.capacitanceScale)};
  Lines lines;
  addCktHeader(lines, header);
  lines.add("GLOBAL");
  lines.add(
      "DIM FREQ=" + formatWithPattern(header.frequencyScale, kScalePattern) +
      " CAP=  " + formatWithPattern(header.capacitanceScale, kScalePattern) +
      " IND= " + formatWithPattern(header.inductanceScale, kScalePattern));
  lines.add("  ");
  lines.add("VAR");
  lines.add(" RSOURCE=" + printedNumber(ladder.rSource));
  lines.add(" RLOAD=" + printedNumber(ladder.rLoad));
  lines.add(" ");
  lines.add("CKT");
  addCktElements(lines, layout, units, header.valueTolerance, "PRLC");
  lines.add("DEF2P 1" + nodeText(layout.outputNode) + " FILTER");
  lines.add(" ");
  lines.add("TERM");
  lines.add(" FILTER RSOURCE RLOAD");
  lines.add("  ");
  lines.add("FREQ");
  // A quarter of the sweep's step: four times the Touchstone file's points.
  lines.add(" SWEEP" + writtenNumber(header.sweepStart, kValuePattern) +
            writtenNumber(header.sweepStop, kValuePattern) +
            writtenNumber(header.sweepStep / 4.0f, kValuePattern));
  lines.add("  ");
  lines.add("OUT");
  lines.add(" FILTER DB[S21] GR1");
  lines.add(" FILTER DB[S11] GR1");
  lines.add(" FILTER DB[S21] GR2");
  lines.add(" FILTER DB[S11] GR2");
  lines.add(" FILTER S11 SC2");
  lines.add(" FILTER SPAR SCREEN");
  lines.add(" ");
  addGrid(lines, header);
  return lines.take();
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
  const Units units{unitValue(header.inductanceUnit, header.inductanceScale),
                    unitValue(header.capacitanceUnit, header.capacitanceScale)};
  const std::string outputNode = nodeText(layout.outputNode);
  const std::string sourceNode = std::to_string(layout.block);
  Lines lines;
  lines.add("============KORVEL FILTER SYNTHESIS PROGRAM ======= V 2.0 ======");
  lines.add("* ");
  lines.add("* ");
  for (const std::string& line : header.titleLines) lines.add("* " + line);
  lines.add("* FILENAME= " + header.spiceFileName);
  lines.add("*  ");
  lines.add("*  PLOT V(" + outputNode + ") FOR FILTER RESPONSE");
  lines.add("* ");
  lines.add("*  NOTE: The AC magnitude of Vin is scaled to normalize");
  lines.add("*     the filter response and is equal to (RL+Rs)/RL.");
  lines.add("* ");
  lines.add("*=== " + std::string(kAttribution) + " ===");
  lines.add("   ");
  const double rs = ladder.rSource;
  const double rl = ladder.rLoad;
  lines.add(" Vin " + sourceNode + " 0 AC " +
            writtenNumber(static_cast<float>((rl + rs) / rl), kWidePattern));
  lines.add(" Rs " + sourceNode + " 1 " + printedNumber(rs));
  lines.add("  ");
  const double tolerance = header.valueTolerance;
  if (layout.dcAids > 0) {
    lines.add("* RDC and RDS: paths for SPICE's DC operating point, no part");
    lines.add("* of the filter (the response moves by less than 1E-8 dB)");
  }
  for (const Element& e : layout.elements) {
    const Part& part = e.part;
    std::string value;
    switch (part.kind) {
      case PartKind::kInductor:
        value = valueText(part.value, units.inductance, tolerance) +
                spiceUnit(header.inductanceUnit);
        break;
      case PartKind::kCapacitor:
        value = valueText(part.value, units.capacitance, tolerance) +
                spiceUnit(header.capacitanceUnit);
        break;
      case PartKind::kResistor:
        value = valueText(part.value, 1, tolerance);
        break;
    }
    lines.add(" " + spiceName(part) + nodeText(e.from) + nodeText(e.to) +
              value);
  }
  lines.add(" ");
  lines.add(" RL " + outputNode + " 0 " + printedNumber(rl));
  lines.add(" ");
  const std::string unit = spiceFrequencyUnit(header.frequencyUnit);
  lines.add(".AC LIN 51 " + writtenNumber(header.sweepStart, kValuePattern) +
            unit + writtenNumber(header.sweepStop, kValuePattern) + unit);
  lines.add(".PROBE ");
  lines.add(".END");
  return lines.take();
}

std::optional<std::string> unwritableLadderPart(const Ladder& ladder) {
  for (const Part& part : ladderParts(ladder)) {
    if (!std::isfinite(part.value) || part.value == 0) return part.name;
  }
  return std::nullopt;
}

}  // namespace korvel
