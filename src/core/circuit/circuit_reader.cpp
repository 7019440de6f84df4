#include "core/circuit/circuit_reader.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/circuit/written_numbers.h"
#include "core/prototype/prototypes.h"

namespace korvel {
namespace {

constexpr std::size_t kMostComponents = 30;

// Where reading stopped, and why.
struct ReadFailure {
  int line;
  std::string message;
};

[[noreturn]] void fail(int line, std::string message) {
  throw ReadFailure{line, std::move(message)};
}

struct Line {
  int number = 0;
  std::string text;
};

std::vector<Line> splitLines(std::string_view text) {
  std::vector<Line> lines;
  int number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({++number, std::string(line)});
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> tokens(std::string_view text) {
  std::vector<std::string> result;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) result.emplace_back(text.substr(start, i - start));
  }
  return result;
}

bool isBlank(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.substr(text.size() - suffix.size()) == suffix;
}

// The text after the first "=": " RLOAD= 50 " -> " 50 ".
std::string_view afterEquals(std::string_view text) {
  return text.substr(text.find('=') + 1);
}

std::string withoutBlanks(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (c != ' ' && c != '\t') result.push_back(c);
  }
  return result;
}

double number(const Line& line, std::string_view text, const char* what) {
  const std::optional<double> value = readWrittenNumber(text);
  if (!value || !std::isfinite(*value)) {
    fail(line.number,
         std::string("cannot read ") + what + " '" + std::string(text) + "'");
  }
  return *value;
}

float node(const Line& line, std::string_view text) {
  const double value = number(line, text, "the node number");
  if (value < 0 || value > 1000 || std::floor(value) != value) {
    fail(line.number, "'" + std::string(text) + "' is not a node number");
  }
  return static_cast<float>(value);
}

// A unit text and the single-precision scale the record keeps with it.
struct Unit {
  const char* text;
  float scale;
  double multiplier;
};
constexpr Unit kFrequencyUnits[] = {
    {"GHZ", 1E9f, 1E9}, {"MHZ", 1E6f, 1E6}, {"KHZ", 1E3f, 1E3}, {"HZ", 1, 1}};
constexpr Unit kInductanceUnits[] = {
    {"nH", 1E-9f, 1E-9}, {"uH", 1E-6f, 1E-6}, {"mH", 1E-3f, 1E-3}, {"H", 1, 1}};
constexpr Unit kCapacitanceUnits[] = {{"pF", 1E-12f, 1E-12},
                                      {"nF", 1E-9f, 1E-9},
                                      {"uF", 1E-6f, 1E-6},
                                      {"mF", 1E-3f, 1E-3},
                                      {"F", 1, 1}};

template <std::size_t N>
std::optional<Unit> unitByText(const Unit (&units)[N], std::string_view text) {
  for (const Unit& unit : units) {
    if (unit.text == text) return unit;
  }
  return std::nullopt;
}

// MMICAD names its units by multiplier: 1.00E-09 is nanohenries.
template <std::size_t N>
std::optional<Unit> unitByMultiplier(const Unit (&units)[N], double value) {
  for (const Unit& unit : units) {
    if (std::fabs(value / unit.multiplier - 1) < 1E-6) return unit;
  }
  return std::nullopt;
}

// One component as a line (or, in PSPICE, two lines) of the file gives it.
struct Component {
  int line = 0;
  float firstNode = 0;
  float secondNode = 0;
  std::string keyword;  // "IND", "CAP", "SLC", "PLC", "PRLC"; PSPICE: "L",
                        // "C" or "LC" for a resonator
  std::optional<double> inductance;
  std::optional<double> capacitance;
};

const char* const kFilterTitles[] = {"Low Pass Filter", "High Pass Filter",
                                     "Band Pass Filter"};

class Reader {
 public:
  explicit Reader(std::string_view text) : lines_(splitLines(text)) {}

  CircuitFileReading read() {
    CircuitFileReading reading;
    if (lines_.empty()) fail(1, "the file is empty");
    const char mark = lines_[0].text.starts_with('!') ? '!' : '*';
    std::size_t next = readHeader(mark);
    if (mark == '!') {
      next = skipBlank(next);
      if (next < lines_.size() && lines_[next].text == "DIM") {
        format_ = CircuitFormat::kTouchstone;
      } else if (next < lines_.size() && lines_[next].text == "GLOBAL") {
        format_ = CircuitFormat::kMmicad;
      } else {
        fail(lineNumber(next),
             "expected DIM (TOUCHSTONE) or GLOBAL (MMICAD) after the header");
      }
      readTouchstoneOrMmicad(next);
    } else {
      format_ = CircuitFormat::kSpice;
      readSpice(next);
    }
    finish();
    reading.format = format_;
    reading.circuit = circuit_;
    reading.design = design_;
    return reading;
  }

 private:
  int lineNumber(std::size_t index) const {
    if (index < lines_.size()) return lines_[index].number;
    return lines_.empty() ? 1 : lines_.back().number;
  }

  std::size_t skipBlank(std::size_t index) const {
    while (index < lines_.size() && isBlank(lines_[index].text)) ++index;
    return index;
  }

  // The comment header both families share; returns the first line after
  // it. Touchstone and MMICAD comments start with "!", PSPICE comments
  // with "*" after a title line of its own.
  std::size_t readHeader(char mark) {
    std::size_t index = mark == '*' ? 1 : 0;
    std::vector<const Line*> comments;
    while (index < lines_.size() && lines_[index].text.starts_with(mark)) {
      comments.push_back(&lines_[index]);
      ++index;
    }
    const int end = lineNumber(index);
    // "! " + text: the text of a comment line.
    const auto body = [](const Line& line) {
      std::string_view text = line.text;
      text.remove_prefix(1);
      if (text.starts_with(' ')) text.remove_prefix(1);
      return text;
    };

    std::size_t title = comments.size();
    for (std::size_t k = 0; k < comments.size() && title == comments.size();
         ++k) {
      for (const char* filterTitle : kFilterTitles) {
        if (endsWith(body(*comments[k]), filterTitle)) {
          title = k;
          circuit_.filterTitle = filterTitle;
        }
      }
    }
    if (title == comments.size()) {
      fail(end,
           "the header names no filter (Low Pass Filter, High Pass Filter or "
           "Band Pass Filter)");
    }
    const std::string_view titleText = body(*comments[title]);
    design_.responseName = std::string(
        titleText.substr(0, titleText.size() - circuit_.filterTitle.size()));

    if (title + 1 >= comments.size() ||
        !startsWith(body(*comments[title + 1]), "N=")) {
      fail(comments[title]->number + 1, "expected the pole count, N=");
    }
    const Line& countLine = *comments[title + 1];
    headerCount_ = number(countLine, body(countLine).substr(2), "N");
    headerCountLine_ = countLine.number;

    std::size_t nameLine = title + 2;
    while (nameLine < comments.size() &&
           !startsWith(body(*comments[nameLine]), "FILENAME= ")) {
      ++nameLine;
    }
    if (nameLine == comments.size()) {
      fail(end, "the header has no FILENAME= line");
    }
    fileName_ = std::string(body(*comments[nameLine]).substr(10));
    for (std::size_t k = title + 2; k < nameLine; ++k) {
      frequencyLines_.push_back(comments[k]);
    }
    return index;
  }

  // "3 dB cut off frequency=   88.0000 MHZ": label, value, unit.
  struct FrequencyLine {
    std::string label;
    double value = 0;
    Unit unit{};
  };
  static std::optional<FrequencyLine> frequencyLine(const Line& line) {
    std::string_view text = line.text;
    text.remove_prefix(std::min<std::size_t>(2, text.size()));
    const std::size_t equals = text.rfind('=');
    const std::size_t blank = text.rfind(' ');
    if (equals == std::string_view::npos || blank == std::string_view::npos ||
        blank < equals) {
      return std::nullopt;
    }
    const std::optional<Unit> unit =
        unitByText(kFrequencyUnits, text.substr(blank + 1));
    const std::optional<double> value =
        readWrittenNumber(text.substr(equals + 1, blank - equals - 1));
    if (!unit || !value) return std::nullopt;
    return FrequencyLine{std::string(text.substr(0, equals)), *value, *unit};
  }

  // The kind from the title and the frequency lines, and the labels.
  void readKind() {
    std::vector<FrequencyLine> frequencies;
    for (const Line* line : frequencyLines_) {
      if (auto f = frequencyLine(*line)) frequencies.push_back(*f);
    }
    const int firstLine = frequencyLines_.empty()
                              ? headerCountLine_ + 1
                              : frequencyLines_.front()->number;
    const auto hertz = [](const FrequencyLine& f) {
      return static_cast<float>(f.value * f.unit.multiplier);
    };
    if (circuit_.filterTitle == "Band Pass Filter") {
      kind_ = 4;
      if (frequencies.size() != 2 || frequencyLines_.size() != 2) {
        fail(firstLine, "expected the lower and the upper band edge");
      }
      design_.lowerEdgeLabel = frequencies[0].label;
      design_.upperEdgeLabel = frequencies[1].label;
      circuit_.lowerEdgeFrequency = hertz(frequencies[0]);
      circuit_.upperEdgeFrequency = hertz(frequencies[1]);
      if (!(circuit_.lowerEdgeFrequency < circuit_.upperEdgeFrequency)) {
        fail(frequencyLines_[1]->number,
             "the upper band edge must lie above the lower one");
      }
      circuit_.cutoffFrequency = static_cast<float>(centreFrequencyExact(
          circuit_.lowerEdgeFrequency, circuit_.upperEdgeFrequency));
      headerUnit_ = frequencies[0].unit;
      return;
    }
    if (frequencyLines_.size() != 1) {
      fail(firstLine, "expected one frequency line");
    }
    if (frequencies.empty()) {
      if (circuit_.filterTitle != "Low Pass Filter") {
        fail(firstLine, "expected the cut-off frequency");
      }
      // The normalized prototype names its frequency in words.
      kind_ = 1;
      std::string_view note = frequencyLines_[0]->text;
      note.remove_prefix(std::min<std::size_t>(2, note.size()));
      design_.normalizedFrequencyNote = std::string(note);
      return;
    }
    kind_ = circuit_.filterTitle == "High Pass Filter" ? 3 : 2;
    design_.cutoffLabel = frequencies[0].label;
    circuit_.cutoffFrequency = hertz(frequencies[0]);
    headerUnit_ = frequencies[0].unit;
  }

  // --- Touchstone and MMICAD ------------------------------------------

  void readTouchstoneOrMmicad(std::size_t index) {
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
    std::optional<double> pendingResistance;
    int ranges = 0;
    for (; index < lines_.size(); ++index) {
      const Line& line = lines_[index];
      if (isBlank(line.text)) continue;
      const std::vector<std::string> words = tokens(line.text);
      const bool statement = line.text.starts_with(' ');
      if (!statement) {
        const std::string& keyword = words[0];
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
          if (words.size() >= 2 && words[0] == "RSOURCE=") {
            rSource_ = number(line, afterEquals(line.text), "the resistance");
          } else if (words.size() >= 2 && words[0] == "RLOAD=") {
            rLoad_ = number(line, afterEquals(line.text), "the resistance");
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
            pendingResistance =
                number(line, line.text.substr(line.text.find("R=") + 2),
                       "the resistance");
          } else if (outputNode_) {
            fail(line.number, "a component after the two-port's DEF2P");
          } else {
            readComponentLine(line, words);
          }
          break;
        case Block::kTerm:
          if (words != std::vector<std::string>{"FILTER", "RSOURCE", "RLOAD"}) {
            fail(line.number, "expected FILTER RSOURCE RLOAD");
          }
          break;
        case Block::kFreq:
          if (words.size() != 4 || words[0] != "SWEEP") {
            fail(line.number, "expected SWEEP <start> <stop> <step>");
          }
          circuit_.sweepStart = single(line, words[1]);
          circuit_.sweepStop = single(line, words[2]);
          circuit_.sweepStep = single(line, words[3]);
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
              circuit_.detailStart = single(line, words[1]);
              circuit_.detailStop = single(line, words[2]);
            }
          } else if (words[0] != "GR1" && words[0] != "GR2") {
            fail(line.number, "expected RANGE, GR1 or GR2");
          }
          break;
        case Block::kNone:
        case Block::kGlobal:
          fail(line.number, "a statement outside any block");
      }
    }
    const int last = lineNumber(lines_.size());
    if (!outputNode_) fail(last, "the file has no DEF2P two-port");
    if (!rSource_ || !rLoad_) fail(last, "the file lacks a termination");
    if (!sweepLine_) fail(last, "the file has no SWEEP");
    if (!inductanceUnit_ || !capacitanceUnit_ || !frequencyUnit_) {
      fail(last, "the file does not name its units");
    }
    if (ranges < 2) {
      circuit_.detailStart = circuit_.sweepStart;
      circuit_.detailStop = circuit_.sweepStop;
    }
  }

  float single(const Line& line, std::string_view text) {
    return static_cast<float>(number(line, text, "the frequency"));
  }

  void readUnitLine(const Line& line, const std::vector<std::string>& words) {
    if (words.size() != 2)
      fail(line.number, "expected FREQ, CAP or IND and a unit");
    if (words[0] == "FREQ") {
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
  void readMultipliers(const Line& line) {
    const std::string text = withoutBlanks(line.text);
    const std::size_t freq = text.find("FREQ=");
    const std::size_t cap = text.find("CAP=");
    const std::size_t ind = text.find("IND=");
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
    frequencyUnit_ = unitByMultiplier(kFrequencyUnits, f);
    capacitanceUnit_ = unitByMultiplier(kCapacitanceUnits, c);
    inductanceUnit_ = unitByMultiplier(kInductanceUnits, l);
    if (!frequencyUnit_ || !capacitanceUnit_ || !inductanceUnit_) {
      fail(line.number, "a unit multiplier no unit has");
    }
  }

  // " IND 1  2 L=    1.0000" or " SLC 1  2 L=    0.5000 C=   12.5000"
  void readComponentLine(const Line& line,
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
    Component component;
    component.line = line.number;
    component.keyword = words[0];
    component.firstNode = node(line, words[1]);
    component.secondNode = node(line, words[2]);
    // The values: everything after the nodes, blanks left out.
    std::string rest;
    for (std::size_t k = 3; k < words.size(); ++k) rest += words[k];
    const std::size_t cAt = rest.find("C=", 1);
    if (startsWith(rest, "L=")) {
      component.inductance =
          number(line,
                 std::string_view(rest).substr(
                     2, cAt == std::string::npos ? std::string::npos : cAt - 2),
                 "the inductance");
      if (cAt != std::string::npos) {
        component.capacitance = number(
            line, std::string_view(rest).substr(cAt + 2), "the capacitance");
      }
    } else if (startsWith(rest, "C=")) {
      component.capacitance =
          number(line, std::string_view(rest).substr(2), "the capacitance");
    } else {
      fail(line.number, "expected L= or C= and a value");
    }
    addComponent(component);
  }

  // --- PSPICE ---------------------------------------------------------

  void readSpice(std::size_t index) {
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
  void readSpiceSweep(const Line& line, const std::vector<std::string>& words) {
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
  void readSpiceElement(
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
    std::optional<Component>& place =
        inductor ? slotPair.first : slotPair.second;
    if (place) fail(line.number, name + " is given twice");
    place = element;
  }

  // --- The ladder -------------------------------------------------------

  void addComponent(const Component& component) {
    if (components_.size() == kMostComponents) {
      fail(component.line, "more than 30 components");
    }
    components_.push_back(component);
  }

  // The kind of part a component of this circuit must be, and its labels.
  void finish() {
    const float n = static_cast<float>(components_.size());
    const int last = lineNumber(lines_.size());
    if (components_.empty()) fail(last, "the file has no components");
    if (headerCount_ != static_cast<double>(n)) {
      fail(headerCountLine_, "the header's N= does not match the " +
                                 std::to_string(components_.size()) +
                                 " components of the file");
    }
    if (n < 2) fail(components_[0].line, "a ladder needs two components");

    circuit_.circuitKind = static_cast<float>(kind_);
    circuit_.frequencyUnit = frequencyUnit_->text;
    circuit_.frequencyScale = frequencyUnit_->scale;
    circuit_.inductanceUnit = inductanceUnit_->text;
    circuit_.inductanceScale = inductanceUnit_->scale;
    circuit_.capacitanceUnit = capacitanceUnit_->text;
    circuit_.capacitanceScale = capacitanceUnit_->scale;
    if (headerUnit_ && std::string_view(headerUnit_->text) !=
                           std::string_view(frequencyUnit_->text)) {
      fail(frequencyLines_[0]->number,
           "the header's frequency unit differs from the sweep's");
    }
    setLabels();

    const Component& first = components_[0];
    design_.leadingElement =
        first.secondNode != 0 ? kSeriesInductorFirst : kShuntCapacitorFirst;
    design_.poleCount = n;
    design_.parity = parityText(n);
    design_.pairCount = transformPairCount(n);
    const LadderNodes nodes = ladderNodes(design_.leadingElement, n);
    float lastNode = 1;
    for (std::size_t k = 1; k <= components_.size(); ++k) {
      const Component& c = components_[k - 1];
      if (c.firstNode != nodes.firstNode[k] ||
          c.secondNode != nodes.secondNode[k]) {
        fail(c.line, "component " + std::to_string(k) +
                         " does not continue the ladder: expected nodes " +
                         std::to_string(static_cast<int>(nodes.firstNode[k])) +
                         " and " +
                         std::to_string(static_cast<int>(nodes.secondNode[k])));
      }
      lastNode = std::max({lastNode, c.firstNode, c.secondNode});
      storeValues(c, k, nodes.orientation[k] == 1);
      circuit_.firstNode[k] = c.firstNode;
      circuit_.secondNode[k] = c.secondNode;
    }
    if (*outputNode_ != lastNode) {
      fail(outputLine_, "the output node is not the ladder's last node " +
                            std::to_string(static_cast<int>(lastNode)));
    }

    circuit_.sourceResistance = static_cast<float>(*rSource_);
    circuit_.loadResistance = static_cast<float>(*rLoad_);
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

  void setLabels() {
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
  void storeValues(const Component& c, std::size_t k, bool series) {
    const std::string keyword = spiceKeyword(c);
    if (kind_ == 4) {
      const bool parallel = keyword == "PLC" || keyword == "PRLC";
      if (!c.inductance || !c.capacitance || series == parallel ||
          (format_ == CircuitFormat::kTouchstone && keyword == "PRLC") ||
          (format_ == CircuitFormat::kMmicad && keyword == "PLC")) {
        fail(c.line, std::string("a bandpass needs a ") +
                         (series ? "series resonator" : "parallel resonator") +
                         " here");
      }
      circuit_.bandpassInductance[k] = *c.inductance;
      circuit_.bandpassCapacitance[k] = *c.capacitance;
      return;
    }
    const bool inductor = (kind_ == 3) != series;
    const char* expected = inductor ? "IND" : "CAP";
    const bool right =
        inductor ? (keyword == "IND" && c.inductance && !c.capacitance)
                 : (keyword == "CAP" && c.capacitance && !c.inductance);
    if (!right) {
      fail(c.line, std::string("expected ") +
                       (inductor ? "an inductor" : "a capacitor") + " (" +
                       expected + ") as " + (series ? "series" : "shunt") +
                       " element " + std::to_string(k));
    }
    const double value = inductor ? *c.inductance : *c.capacitance;
    if (kind_ == 1) {
      design_.prototypeValues[k] = value;
    } else if (kind_ == 2) {
      circuit_.lowpassValues[k] = value;
    } else {
      circuit_.highpassValues[k] = value;
    }
  }

  // A PSPICE part named as the Touchstone keyword of its kind.
  static std::string spiceKeyword(const Component& c) {
    if (c.keyword == "L") return "IND";
    if (c.keyword == "C") return "CAP";
    return c.keyword;
  }

  std::vector<Line> lines_;
  CircuitFormat format_ = CircuitFormat::kTouchstone;
  CircuitRecord circuit_;
  FilterDesign design_;
  int kind_ = 0;

  double headerCount_ = 0;
  int headerCountLine_ = 0;
  std::vector<const Line*> frequencyLines_;
  std::optional<Unit> headerUnit_;
  std::string fileName_;

  std::optional<Unit> frequencyUnit_;
  std::optional<Unit> inductanceUnit_;
  std::optional<Unit> capacitanceUnit_;
  std::optional<double> rSource_;
  std::optional<double> rLoad_;
  std::optional<float> outputNode_;
  int outputLine_ = 0;
  int sweepLine_ = 0;
  std::vector<Component> components_;
};

}  // namespace

const char* formatName(CircuitFormat format) {
  switch (format) {
    case CircuitFormat::kTouchstone:
      return "TOUCHSTONE";
    case CircuitFormat::kMmicad:
      return "MMICAD";
    case CircuitFormat::kSpice:
      return "PSPICE";
  }
  return "";
}

CircuitFileReading readCircuitFile(std::string_view text) {
  try {
    return Reader(text).read();
  } catch (const ReadFailure& failure) {
    CircuitFileReading reading;
    reading.error = failure.message;
    reading.errorLine = failure.line;
    return reading;
  }
}

}  // namespace korvel
