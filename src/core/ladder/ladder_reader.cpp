#include "core/ladder/ladder_reader.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/circuit/file_numbers.h"
#include "core/circuit/file_statements.h"
#include "core/circuit/written_numbers.h"
#include "core/ladder/ladder_files.h"
#include "core/ladder/ladder_reader_network.h"

namespace korvel {
namespace {

using circuit_text::FileLine;
using circuit_text::refuse;
using circuit_text::shown;
using circuit_text::Words;
using ladder_reading::LadderSolver;

// A node number: a whole number from 0 to 1E9.
int nodeOf(int line, std::string_view text) {
  const std::optional<double> value = readWrittenNumber(text);
  if (!value || !(*value >= 0) || *value > 1e9 ||
      std::floor(*value) != *value) {
    refuse(line, "'" + shown(text) + "' is not a node number");
  }
  return static_cast<int>(*value);
}

// A resistance in ohms: a finite number above 0, normal as a double.
double resistanceOf(int line, std::string_view text) {
  return circuit_text::siValue(
      line, circuit_text::finiteNumber(line, text, "the resistance"), 1, text,
      "the resistance");
}

// What a refusal calls a part's value.
const char* valueName(PartKind kind) {
  switch (kind) {
    case PartKind::kInductor:
      return "the inductance";
    case PartKind::kCapacitor:
      return "the capacitance";
    case PartKind::kResistor:
      break;
  }
  return "the resistance";
}

// The ladder reader takes the blocks leniently: "!" comments between
// them, statements indented by a blank or a tab; in an MMICAD file a DIM
// line is GLOBAL's multipliers only.
constexpr circuit_text::CktRules kLadderRules{
    .commentLines = true, .tabIndents = true, .unitBlockInMmicad = false};

// PSPICE names in any case, as SPICE takes them.
constexpr circuit_text::SpiceRules kLadderSpiceRules{.namesInAnyCase = true};

class FileReader : private circuit_text::CktStatements,
                   private circuit_text::SpiceStatements {
 public:
  explicit FileReader(std::string_view text) : lines_(text) {}

  LadderFileReading read();

 private:
  // The comment lines after the first line: the title lines between the
  // two empty comment lines and the FILENAME line, and the file's name.
  // Returns the index of the first line after the comments.
  std::size_t readHeader(char mark);

  // Refuses ports that are the same node, or the ground.
  void checkPorts(int line) const;

  // --- Touchstone and MMICAD ------------------------------------------

  // An element line of the two-port, kept until the units are known:
  // " IND 1  2 L=    1.0000", " RES 102  202 R=    1.4142",
  // " SLC 1  2 L=    0.5000 C=   12.5000".
  struct PendingElement {
    int line = 0;
    int ordinal = 0;  // its number among the element lines
    std::string keyword;
    int a = 0;
    int b = 0;
    // Kept as text so that a later error can quote what the file says. Those that do not apply to
    // the keyword stay empty.
    std::string inductance;  // the values as written
    std::string capacitance;
    std::string resistance;
  };

  void readTouchstoneOrMmicad(std::size_t index);

  // The statements the walk hands on (file_statements.h).
  void onKeyword(const FileLine& line, std::string_view keyword) override;
  void onMultipliers(const FileLine& line,
                     const circuit_text::DimMultipliers& texts) override;
  void onTwoPort(const FileLine& line, const Words& words) override;
  void onOnePort(const FileLine& line, const Words& words) override;
  void onUnit(const FileLine& line,
              const circuit_text::UnitStatement& unit) override;
  void onVariable(const FileLine& line, const Words& words) override;
  void onCircuit(const FileLine& line, const Words& words) override;
  void onSweep(const FileLine& line,
               const circuit_text::SweepStatement& sweep) override;
  void onCloseLook(float start, float stop) override;

  // A termination's " RES 1 0 R= 50 " after the two-port, until its DEF1P.
  void readTermination(const FileLine& line, const Words& words);

  void readElement(const FileLine& line, const Words& words, int ordinal);

  // The element's parts in SI units, named by their letter and the line's
  // ordinal, into the solver.
  void addElement(const PendingElement& e);

  // --- PSPICE ---------------------------------------------------------

  // An inductor or capacitor element, kept until the file's units are
  // settled.
  struct SpiceElement {
    int line = 0;
    // Its value is already in SI units, because a PSPICE number brings its own scale.
    Part part;
    int a = 0;
    int b = 0;
    std::string unit;  // the header's unit text its suffix spells, or ""
    std::string valueText;
  };

  void readSpice(std::size_t index);

  // ".AC LIN 51     0.1000MEGHZ    2.5000MEGHZ"
  void onAcSweep(const FileLine& line, const Words& words) override;

  // Vin, Rs, RL and the L, C and R elements, each name once.
  void onStatement(const FileLine& line, const Words& words,
                   std::string_view name) override;

  // The parts, their units settled and the DC aids left out, into the
  // solver.
  void addSpiceParts(int sourceNode);

  // The writer's DC paths (kDcShuntAid, kDcSeriesAid): a resistor named
  // RDC<n> of at least a tenth of its size across a node is left out; one
  // named RDS<n> of at most ten times its size is a short, its nodes one
  // (the higher number, its own node, becomes the lower).
  static bool isAid(const SpiceElement& e, std::string_view prefix);
  static void dropDcAids(std::vector<SpiceElement>& elements, double rs,
                         double rl);

  double spiceResistance(const FileLine& line, std::string_view text) const;

  // " L1 1  102     7.9577nH", " RC1 202  2 21213.2034", " C2 2  0     2.0000 "
  SpiceElement spiceElement(const FileLine& line, const Words& words) const;

  // The header's unit of the file's inductors (or capacitors): the unit
  // most of them are written in, the first of a tie; a warning for each
  // written in another.
  void settleSpiceUnits(PartKind kind);

  circuit_text::NumberedLines lines_;
  LadderFileReading reading_;
  LadderSolver solver_;
  int inputLine_ = 0;
  int outputLine_ = 0;
  int sweepLine_ = 0;
  std::optional<double> rSource_;
  std::optional<double> rLoad_;

  // Touchstone and MMICAD.
  bool twoPort_ = false;
  int pendingLine_ = 0;  // a termination's RES line, until its DEF1P
  double pending_ = 0;
  int pendingNode_ = 0;
  int elementLines_ = 0;
  // Whether the FREQ, CAP and IND lines have been seen, in that order.
  bool named_[3] = {false, false, false};
  bool unitsNamed_ = false;
  // Multipliers for the values of TOUCHSTONE and MMICAD parts. The PSPICE reader does not use
  // them.
  double inductanceUnit_ = 1;
  double capacitanceUnit_ = 1;
  std::vector<PendingElement> elements_;

  // PSPICE.
  std::optional<int> sourceNode_;  // Vin's
  int sourceLine_ = 0;
  std::optional<int> feedNode_;       // Rs's first node
  std::map<std::string, int> names_;  // upper case -> line
  std::vector<SpiceElement> spiceElements_;
};

LadderFileReading FileReader::read() {
  const char mark = circuit_text::commentMark(lines_);
  std::size_t next = readHeader(mark);
  if (mark == '!') {
    reading_.format = circuit_text::cktFormat(lines_, next);
    readTouchstoneOrMmicad(next);
  } else {
    reading_.format = CircuitFormat::kSpice;
    readSpice(next);
  }
  if (solver_.empty()) refuse(lines_.lastLine(), "the file has no parts");
  reading_.ladder.branches = solver_.solve(reading_.inputNode, inputLine_,
                                           reading_.outputNode, outputLine_);
  return std::move(reading_);
}

std::size_t FileReader::readHeader(char mark) {
  std::size_t index = 1;
  while (index < lines_.size() && lines_[index].text.starts_with(mark)) {
    ++index;
  }
  const auto body = [&](std::size_t k) {
    return circuit_text::commentBody(lines_[k].text);
  };
  std::size_t name = 1;
  while (name < index && !body(name).starts_with("FILENAME= ")) ++name;
  if (name == index) {
    refuse(lines_.lineNumber(index), "the header has no FILENAME= line");
  }
  std::size_t first = 1;
  while (first < name && first < 3 && circuit_text::isBlank(body(first))) {
    ++first;
  }
  for (std::size_t k = first; k < name; ++k) {
    reading_.header.titleLines.emplace_back(body(k));
  }
  std::string fileName(body(name).substr(10));
  (mark == '!' ? reading_.header.circuitFileName
               : reading_.header.spiceFileName) = std::move(fileName);
  return index;
}

void FileReader::checkPorts(int line) const {
  if (reading_.inputNode == 0 || reading_.outputNode == 0) {
    refuse(line, "a port at the ground node 0");
  }
  if (reading_.inputNode == reading_.outputNode) {
    refuse(line, "the input and the output are the same node");
  }
}

// --- Touchstone and MMICAD ----------------------------------------------

void FileReader::readTouchstoneOrMmicad(std::size_t index) {
  const bool closeLook = circuit_text::readCktStatements(
      lines_, index, reading_.format, kLadderRules, *this);
  if (pendingLine_) {
    refuse(pendingLine_, "expected DEF1P 1 RSOURCE or RLOAD after the RES");
  }
  circuit_text::requireCktSections(lines_.lastLine(), twoPort_,
                                   rSource_ && rLoad_, sweepLine_ != 0,
                                   unitsNamed_);
  LadderFileHeader& header = reading_.header;
  if (!closeLook) {
    header.detailStart = header.sweepStart;
    header.detailStop = header.sweepStop;
  }
  reading_.ladder.rSource = *rSource_;
  reading_.ladder.rLoad = *rLoad_;
  // Each element is one or two parts; the elements go once the solver
  // holds them.
  solver_.reserve(2 * elements_.size());
  for (const PendingElement& e : elements_) addElement(e);
  std::vector<PendingElement>().swap(elements_);
}

void FileReader::onKeyword(const FileLine&, std::string_view keyword) {
  if (pendingLine_ && keyword != "DEF1P") {
    refuse(pendingLine_, "expected DEF1P 1 RSOURCE or RLOAD after the RES");
  }
}

// "DIM FREQ= 1.00E+09 CAP=   1.00E-12 IND=  1.00E-09"
void FileReader::onMultipliers(const FileLine& line,
                               const circuit_text::DimMultipliers& texts) {
  const auto multiplier = [&](std::string_view number, const char* what) {
    const double value = circuit_text::finiteNumber(line.number, number, what);
    return circuit_text::siValue(line.number, value, 1, number, what);
  };
  const double f = multiplier(texts.frequency, "the frequency multiplier");
  const double c = multiplier(texts.capacitance, "the capacitance multiplier");
  const double l = multiplier(texts.inductance, "the inductance multiplier");
  // The unit text of a multiplier, or "" for none.
  const auto unitText = [](const auto& units, double value) {
    const auto unit = circuit_text::unitByMultiplier(units, value);
    return unit ? std::string(unit->text) : std::string();
  };
  LadderFileHeader& header = reading_.header;
  header.frequencyUnit = unitText(circuit_text::kFrequencyUnits, f);
  header.capacitanceUnit = unitText(circuit_text::kCapacitanceUnits, c);
  header.inductanceUnit = unitText(circuit_text::kInductanceUnits, l);
  header.frequencyScale = static_cast<float>(f);
  header.capacitanceScale = static_cast<float>(c);
  header.inductanceScale = static_cast<float>(l);
  reading_.hertzPerUnit = f;
  capacitanceUnit_ = c;
  inductanceUnit_ = l;
  for (const auto& [unit, what] :
       {std::pair(&header.frequencyUnit, "frequency"),
        std::pair(&header.capacitanceUnit, "capacitance"),
        std::pair(&header.inductanceUnit, "inductance")}) {
    if (unit->empty()) {
      reading_.warnings.push_back(
          "line " + std::to_string(line.number) + ": the " + what +
          " multiplier is no unit's; the values are read in it");
    }
  }
  unitsNamed_ = true;
}

// "DEF2P 1 3  FILTER": the two-port between any two nodes.
void FileReader::onTwoPort(const FileLine& line, const Words& words) {
  if (words.size() != 4 || words[3] != "FILTER") {
    refuse(line.number, "expected DEF2P <input node> <output node> FILTER");
  }
  if (twoPort_) refuse(line.number, "a second DEF2P");
  reading_.inputNode = nodeOf(line.number, words[1]);
  reading_.outputNode = nodeOf(line.number, words[2]);
  inputLine_ = line.number;
  outputLine_ = line.number;
  checkPorts(line.number);
  twoPort_ = true;
}

// "DEF1P 1 RSOURCE" on the node of the RES line before it.
void FileReader::onOnePort(const FileLine& line, const Words& words) {
  if (words.size() != 3 || !pendingLine_ ||
      nodeOf(line.number, words[1]) != pendingNode_) {
    refuse(line.number, "expected DEF1P 1 RSOURCE or RLOAD after a RES 1 0");
  }
  std::optional<double>* end = nullptr;
  if (words[2] == "RSOURCE") {
    end = &rSource_;
  } else if (words[2] == "RLOAD") {
    end = &rLoad_;
  } else {
    refuse(line.number, "expected RSOURCE or RLOAD");
  }
  if (*end) refuse(line.number, std::string(words[2]) + " is given twice");
  *end = pending_;
  pendingLine_ = 0;
}

// " FREQ  GHZ", " CAP  pF", " IND  nH"
void FileReader::onUnit(const FileLine&,
                        const circuit_text::UnitStatement& unit) {
  const double multiplier = unit.unit.multiplier;
  const float scale = static_cast<float>(multiplier);
  LadderFileHeader& header = reading_.header;
  switch (unit.quantity) {
    case circuit_text::Quantity::kFrequency:
      header.frequencyUnit = unit.unit.text;
      header.frequencyScale = scale;
      reading_.hertzPerUnit = multiplier;
      named_[0] = true;
      break;
    case circuit_text::Quantity::kCapacitance:
      header.capacitanceUnit = unit.unit.text;
      header.capacitanceScale = scale;
      capacitanceUnit_ = multiplier;
      named_[1] = true;
      break;
    case circuit_text::Quantity::kInductance:
      header.inductanceUnit = unit.unit.text;
      header.inductanceScale = scale;
      inductanceUnit_ = multiplier;
      named_[2] = true;
      break;
  }
  unitsNamed_ = named_[0] && named_[1] && named_[2];
}

// " RSOURCE= 50 ", " RLOAD= 50 ", each once.
void FileReader::onVariable(const FileLine& line, const Words& words) {
  std::optional<double>* end = nullptr;
  if (words[0].starts_with("RSOURCE=")) end = &rSource_;
  if (words[0].starts_with("RLOAD=")) end = &rLoad_;
  if (!end) refuse(line.number, "expected RSOURCE= or RLOAD=");
  const std::string_view value = line.text.substr(line.text.find('=') + 1);
  if (*end) refuse(line.number, "a termination given twice");
  *end = resistanceOf(line.number, value);
}

// The two-port's elements before its DEF2P, the terminations after it.
void FileReader::onCircuit(const FileLine& line, const Words& words) {
  if (!twoPort_) {
    readElement(line, words, ++elementLines_);
  } else if (words[0] == "RES") {
    readTermination(line, words);
  } else {
    refuse(line.number, "a part after the two-port's DEF2P");
  }
}

void FileReader::onSweep(const FileLine& line,
                         const circuit_text::SweepStatement& sweep) {
  LadderFileHeader& header = reading_.header;
  header.sweepStart = sweep.start;
  header.sweepStop = sweep.stop;
  header.sweepStep = sweep.step;
  sweepLine_ = line.number;
}

void FileReader::onCloseLook(float start, float stop) {
  reading_.header.detailStart = start;
  reading_.header.detailStop = stop;
}

void FileReader::readTermination(const FileLine& line, const Words& words) {
  if (pendingLine_) {
    refuse(pendingLine_, "expected DEF1P 1 RSOURCE or RLOAD after the RES");
  }
  const std::string rest = circuit_text::joined(words, 3);
  if (words.size() < 4 || nodeOf(line.number, words[2]) != 0 ||
      !rest.starts_with("R=")) {
    refuse(line.number, "expected RES 1 0 R=<ohms>");
  }
  pendingNode_ = nodeOf(line.number, words[1]);
  pending_ = resistanceOf(line.number, std::string_view(rest).substr(2));
  pendingLine_ = line.number;
}

void FileReader::readElement(const FileLine& line, const Words& words,
                             int ordinal) {
  const bool mmicad = reading_.format == CircuitFormat::kMmicad;
  const std::string_view keyword = words[0];
  const bool pair = keyword == "SLC" || keyword == "PLC" || keyword == "PRLC";
  if ((keyword != "IND" && keyword != "CAP" && keyword != "RES" && !pair) ||
      words.size() < 4) {
    refuse(line.number, "expected a part (IND, CAP, RES, SLC, " +
                            std::string(mmicad ? "PRLC" : "PLC") +
                            ") with two nodes and its value");
  }
  if (!mmicad && keyword == "PRLC") {
    refuse(line.number,
           "PRLC is an MMICAD keyword; a TOUCHSTONE file names a parallel "
           "resonator PLC");
  }
  if (mmicad && keyword == "PLC") {
    refuse(line.number,
           "PLC is a TOUCHSTONE keyword; an MMICAD file names a parallel "
           "resonator PRLC");
  }
  PendingElement e;
  e.line = line.number;
  e.ordinal = ordinal;
  e.keyword = keyword;
  e.a = nodeOf(line.number, words[1]);
  e.b = nodeOf(line.number, words[2]);
  // The values: everything after the nodes, blanks left out. The text
  // after `key` up to `next` (or the end), and the text after `next`.
  const std::string rest = circuit_text::joined(words, 3);
  const auto value = [&](std::string_view key, std::string_view next) {
    if (!rest.starts_with(key)) {
      refuse(line.number, "expected " + std::string(key) + " and a value");
    }
    std::size_t end = std::string::npos;
    if (!next.empty()) {
      end = rest.find(next, key.size());
      if (end == std::string::npos) {
        refuse(line.number, "expected " + std::string(next) + " and a value");
      }
    }
    const std::string first =
        rest.substr(key.size(), end == std::string::npos ? std::string::npos
                                                         : end - key.size());
    return std::pair(first, end == std::string::npos
                                ? std::string()
                                : rest.substr(end + next.size()));
  };
  if (keyword == "IND") {
    e.inductance = value("L=", "").first;
  } else if (keyword == "CAP") {
    e.capacitance = value("C=", "").first;
  } else if (keyword == "RES") {
    e.resistance = value("R=", "").first;
  } else {
    auto [l, c] = value("L=", "C=");
    e.inductance = std::move(l);
    e.capacitance = std::move(c);
  }
  elements_.push_back(std::move(e));
}

void FileReader::addElement(const PendingElement& e) {
  const std::string number = std::to_string(e.ordinal);
  const auto part = [&](PartKind kind, const std::string& text) {
    const char* what = valueName(kind);
    const double unit = kind == PartKind::kInductor    ? inductanceUnit_
                        : kind == PartKind::kCapacitor ? capacitanceUnit_
                                                       : 1.0;
    const double written = circuit_text::finiteNumber(e.line, text, what);
    return Part{kind, circuit_text::siValue(e.line, written, unit, text, what),
                partLetter(kind) + number};
  };
  if (e.keyword == "IND") {
    solver_.addPart(part(PartKind::kInductor, e.inductance), e.a, e.b, e.line);
  } else if (e.keyword == "CAP") {
    solver_.addPart(part(PartKind::kCapacitor, e.capacitance), e.a, e.b,
                    e.line);
  } else if (e.keyword == "RES") {
    solver_.addPart(part(PartKind::kResistor, e.resistance), e.a, e.b, e.line);
  } else {
    // The capacitance is read first: a line whose two values are both
    // wrong is refused for its C=.
    Part capacitor = part(PartKind::kCapacitor, e.capacitance);
    Part inductor = part(PartKind::kInductor, e.inductance);
    solver_.addPair(e.keyword == "SLC" ? Join::kSeries : Join::kParallel,
                    std::move(inductor), std::move(capacitor), e.a, e.b,
                    e.line);
  }
}

// --- PSPICE -------------------------------------------------------------

void FileReader::readSpice(std::size_t index) {
  // An element a line at most: the vector of them never grows by copying
  // (which would hold it twice over).
  spiceElements_.reserve(lines_.size() - std::min(index, lines_.size()));
  const bool ended = circuit_text::readSpiceStatements(
      lines_, index, kLadderSpiceRules, *this);
  const int last = lines_.lastLine();
  if (!sourceNode_) refuse(last, "the file has no source Vin");
  if (!rSource_) refuse(last, "the file has no source resistance Rs");
  if (*feedNode_ != *sourceNode_ || *sourceNode_ == 0) {
    refuse(sourceLine_, "the source Vin at node " +
                            std::to_string(*sourceNode_) +
                            " does not drive Rs, which starts at node " +
                            std::to_string(*feedNode_));
  }
  if (!rLoad_) refuse(last, "the file has no load RL");
  if (!sweepLine_) refuse(last, "the file has no .AC sweep");
  if (!ended) refuse(last, "the file has no .END");
  checkPorts(names_["RS"]);
  // The names were wanted to find a name given twice; they go before the
  // solver is built.
  std::map<std::string, int>().swap(names_);
  if (reading_.inputNode == *sourceNode_ ||
      reading_.outputNode == *sourceNode_) {
    refuse(sourceLine_, "the source's node " + std::to_string(*sourceNode_) +
                            " is a port of the filter");
  }
  reading_.ladder.rSource = *rSource_;
  reading_.ladder.rLoad = *rLoad_;
  addSpiceParts(*sourceNode_);
  LadderFileHeader& header = reading_.header;
  header.detailStart = header.sweepStart;
  header.detailStop = header.sweepStop;
  header.sweepStep =
      circuit_text::spiceSweepStep(header.sweepStart, header.sweepStop);
}

// ".AC LIN 51     0.1000MEGHZ    2.5000MEGHZ": each number followed by
// its frequency unit, both the same, in any case.
void FileReader::onAcSweep(const FileLine& line, const Words& words) {
  using circuit_text::upperCase;
  if (words.size() != 5 || upperCase(words[1]) != "LIN" ||
      !readWrittenNumber(words[2])) {
    refuse(line.number, "expected .AC LIN 51 <start> <stop>");
  }
  std::string unit;
  for (const char* candidate : circuit_text::kSpiceFrequencyUnits) {
    if (upperCase(words[3]).ends_with(candidate)) {
      unit = candidate;
      break;
    }
  }
  if (unit.empty() || !upperCase(words[4]).ends_with(unit) ||
      words[3].size() == unit.size() || words[4].size() == unit.size()) {
    refuse(line.number, "expected a start and a stop frequency with units");
  }
  LadderFileHeader& header = reading_.header;
  header.sweepStart = circuit_text::frequency(
      line.number, words[3].substr(0, words[3].size() - unit.size()),
      "the sweep start");
  header.sweepStop = circuit_text::frequency(
      line.number, words[4].substr(0, words[4].size() - unit.size()),
      "the sweep stop");
  circuit_text::checkRange(line.number, header.sweepStart, header.sweepStop,
                           "the sweep");
  header.frequencyUnit = circuit_text::fileFrequencyUnit(unit);
  reading_.hertzPerUnit = unitMultiplier(header.frequencyUnit);
  header.frequencyScale = static_cast<float>(reading_.hertzPerUnit);
  sweepLine_ = line.number;
}

void FileReader::onStatement(const FileLine& line, const Words& words,
                             std::string_view name) {
  if (name.starts_with('.') || name.starts_with('+')) {
    refuse(line.number, "unknown statement '" + std::string(words[0]) + "'");
  }
  const auto [seen, added] = names_.try_emplace(std::string(name), line.number);
  if (!added) {
    refuse(line.number, std::string(words[0]) + " is given twice (line " +
                            std::to_string(seen->second) + ")");
  }
  using circuit_text::upperCase;
  if (name == "VIN") {
    if (words.size() != 5 || nodeOf(line.number, words[2]) != 0 ||
        upperCase(words[3]) != "AC" ||
        !circuit_text::readSpiceNumber(words[4])) {
      refuse(line.number, "expected Vin <source node> 0 AC <magnitude>");
    }
    sourceNode_ = nodeOf(line.number, words[1]);
    sourceLine_ = line.number;
  } else if (name == "RS") {
    if (words.size() != 4) {
      refuse(line.number, "expected Rs <source node> <input node> <ohms>");
    }
    feedNode_ = nodeOf(line.number, words[1]);
    reading_.inputNode = nodeOf(line.number, words[2]);
    inputLine_ = line.number;
    rSource_ = spiceResistance(line, words[3]);
  } else if (name == "RL") {
    if (words.size() != 4 || nodeOf(line.number, words[2]) != 0) {
      refuse(line.number, "expected RL <output node> 0 <ohms>");
    }
    reading_.outputNode = nodeOf(line.number, words[1]);
    outputLine_ = line.number;
    rLoad_ = spiceResistance(line, words[3]);
  } else if (name[0] == 'L' || name[0] == 'C' || name[0] == 'R') {
    if (words.size() < 4) {
      refuse(line.number,
             "expected " + std::string(words[0]) + ", two nodes and a value");
    }
    spiceElements_.push_back(spiceElement(line, words));
  } else {
    refuse(line.number, "unknown statement '" + std::string(words[0]) + "'");
  }
}

void FileReader::addSpiceParts(int sourceNode) {
  settleSpiceUnits(PartKind::kInductor);
  settleSpiceUnits(PartKind::kCapacitor);
  dropDcAids(spiceElements_, *rSource_, *rLoad_);
  solver_.reserve(spiceElements_.size());
  for (SpiceElement& e : spiceElements_) {
    if (e.a == sourceNode || e.b == sourceNode) {
      refuse(e.line, "the source's node " + std::to_string(sourceNode) +
                         " is no node of the filter");
    }
    solver_.addPart(std::move(e.part), e.a, e.b, e.line);
  }
  std::vector<SpiceElement>().swap(spiceElements_);
}

bool FileReader::isAid(const SpiceElement& e, std::string_view prefix) {
  const std::string name = circuit_text::upperCase(e.part.name);
  return e.part.kind == PartKind::kResistor && name.starts_with(prefix) &&
         name.size() > prefix.size() &&
         name.find_first_not_of("0123456789", prefix.size()) ==
             std::string::npos;
}

void FileReader::dropDcAids(std::vector<SpiceElement>& elements, double rs,
                            double rl) {
  // The kept elements move up in place, in order: no second vector of
  // them.
  std::size_t kept = 0;
  std::map<int, int> shorted;
  for (SpiceElement& e : elements) {
    if (isAid(e, "RDC") &&
        e.part.value >= 0.1 * kDcShuntAid * std::max(rs, rl)) {
      continue;
    }
    if (isAid(e, "RDS") && e.a != e.b &&
        e.part.value <= 10 * kDcSeriesAid * std::min(rs, rl)) {
      shorted[std::max(e.a, e.b)] = std::min(e.a, e.b);
      continue;
    }
    if (&elements[kept] != &e) elements[kept] = std::move(e);
    ++kept;
  }
  elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(kept),
                 elements.end());
  const auto node = [&](int n) {
    for (auto it = shorted.find(n); it != shorted.end(); it = shorted.find(n)) {
      n = it->second;
    }
    return n;
  };
  for (SpiceElement& e : elements) {
    e.a = node(e.a);
    e.b = node(e.b);
  }
}

double FileReader::spiceResistance(const FileLine& line,
                                   std::string_view text) const {
  const circuit_text::SpiceNumber read =
      circuit_text::spiceNumber(line.number, text, "the resistance");
  return circuit_text::siValue(line.number, read.number, read.scale, text,
                               "the resistance");
}

FileReader::SpiceElement FileReader::spiceElement(const FileLine& line,
                                                  const Words& words) const {
  SpiceElement e;
  e.line = line.number;
  const char letter = circuit_text::upperCase(words[0])[0];
  e.part.kind = letter == 'L'   ? PartKind::kInductor
                : letter == 'C' ? PartKind::kCapacitor
                                : PartKind::kResistor;
  e.part.name = words[0];
  e.a = nodeOf(line.number, words[1]);
  e.b = nodeOf(line.number, words[2]);
  e.valueText = circuit_text::joined(words, 3);
  const char* what = valueName(e.part.kind);
  const circuit_text::SpiceNumber read =
      circuit_text::spiceNumber(line.number, e.valueText, what);
  e.part.value = circuit_text::siValue(line.number, read.number, read.scale,
                                       e.valueText, what);
  if (e.part.kind != PartKind::kResistor) {
    e.unit = circuit_text::spiceSuffixUnit(e.part.kind == PartKind::kInductor,
                                           read.suffix);
  }
  return e;
}

void FileReader::settleSpiceUnits(PartKind kind) {
  const bool inductors = kind == PartKind::kInductor;
  std::vector<std::string> units;
  for (const SpiceElement& e : spiceElements_) {
    if (e.part.kind == kind) units.push_back(e.unit);
  }
  const std::string chosen =
      circuit_text::mostUsedUnit(units, inductors ? "H" : "F");
  LadderFileHeader& header = reading_.header;
  (inductors ? header.inductanceUnit : header.capacitanceUnit) = chosen;
  (inductors ? header.inductanceScale : header.capacitanceScale) =
      static_cast<float>(unitMultiplier(chosen));
  for (const SpiceElement& e : spiceElements_) {
    if (e.part.kind != kind || e.unit == chosen) continue;
    reading_.warnings.push_back(circuit_text::unitWarning(
        e.line, e.part.name, e.valueText, e.unit, chosen, inductors));
  }
}

}  // namespace

LadderFileReading readLadderFile(std::string_view text) {
  return circuit_text::readingOrRefusal<LadderFileReading>(
      [text] { return FileReader(text).read(); });
}

}  // namespace korvel
