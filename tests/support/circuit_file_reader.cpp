/*
 * Parses circuit text into components, units, terminations and a sweep, checks how the parts
 * connect, and computes the scattering parameters of the result. Reader first cuts the text into
 * lines, then lets the last block keyword decide how each indented line is read. Numbers stay in
 * file units until finish(), which scales them and either walks the ladder or hands over to the
 * network checks. The first problem ends the reading and yields a result holding just an error
 * text. nodalResponse() works from the element list, so it serves both shapes; it does not look at
 * the error, so callers must.
 */
#include "support/circuit_file_reader.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace korvel::testing {
namespace {

// The cast to unsigned char matters: std::toupper is undefined for a negative char value.
std::string upper(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A line of blanks gives an empty vector, which read() takes as a line to skip.
std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> result;
  for (std::string word; in >> word;) result.push_back(word);
  return result;
}

std::optional<double> number(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The whole text must be consumed, so "1.0x" is refused at the x instead of being read as 1.0.
  // std::from_chars also ignores the locale, so the decimal sign is always a point.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::optional<int> node(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Node "1.5" fails because parsing stops at the point. Zero is accepted, being the ground node.
  if (ec != std::errc() || ptr != end || value < 0) return std::nullopt;
  return value;
}

// Hertz per unit of a frequency unit text.
std::optional<double> frequencyMultiplier(const std::string& unit) {
  static const std::map<std::string, double> units = {
      {"HZ", 1.0}, {"KHZ", 1e3}, {"MHZ", 1e6}, {"GHZ", 1e9}};
  // The lookup ignores case, so "GHz" and "GHZ" both give 1e9.
  const auto it = units.find(upper(unit));
  if (it == units.end()) return std::nullopt;
  return it->second;
}

// Henries or farads per unit of "nH", "uF", "H", ...: the base letter, with
// an optional prefix before it.
std::optional<double> partMultiplier(const std::string& unit, char base) {
  // Case counts here, unlike in frequencyMultiplier(). With base 'H', "H" gives 1, "nH" gives
  // 1e-9, and "NH" is refused.
  if (unit.size() == 1 && unit[0] == base) return 1.0;
  if (unit.size() != 2 || unit[1] != base) return std::nullopt;
  switch (unit[0]) {
    case 'p':
      return 1e-12;
    case 'n':
      return 1e-9;
    case 'u':
      return 1e-6;
    case 'm':
      return 1e-3;
    default:
      return std::nullopt;
  }
}

// Quantities that a component does not have stay zero, so finish() can scale each field without
// asking for the keyword.
struct Component {
  std::string keyword;
  int a = 0;
  int b = 0;
  double inductance = 0;  // in file units, until the multipliers are known
  double capacitance = 0;
  double resistance = 0;  // ohms
};

// "L=", "C=" with their numbers; the number may stand in the same word
// ("L=1.0") or follow it ("L=    1.0000").
std::string readAssignments(const std::vector<std::string>& w, std::size_t from,
                            std::map<std::string, double>& values) {
  // The first `from` words are the keyword and nodes, already handled by the caller. The result is
  // an empty string on success, else the problem.
  for (std::size_t i = from; i < w.size(); ++i) {
    const auto eq = w[i].find('=');
    if (eq == std::string::npos) return "no assignment in '" + w[i] + "'";
    const std::string name = upper(w[i].substr(0, eq));
    std::string text = w[i].substr(eq + 1);
    if (text.empty()) {
      if (i + 1 >= w.size()) return "no value for " + name;
      // The increment uses up the following word as well. For "L=", "1.0" the value is 1.0 and the
      // loop goes on after it, so the number is not mistaken for an assignment.
      text = w[++i];
    }
    const auto value = number(text);
    if (!value) return "unreadable value '" + text + "' for " + name;
    // A repeated name keeps its last value and still counts once in values.size(), which callers
    // compare with the number of names they expect.
    values[name] = *value;
  }
  return {};
}

// Holds everything gathered from one text. The state is only added to and never cleared, so an
// instance serves a single read().
class Reader {
 public:
  Reader(CircuitFormat format, CircuitShape shape)
      : format_(format), shape_(shape) {}

  ReadCircuit read(std::string_view text) {
    // All lines are split before any is interpreted, so a bad line ending is reported ahead of any
    // other problem.
    if (!splitLines(text)) return fail("a line does not end in CR LF");
    std::size_t i = 0;
    // The comment header.
    while (i < lines_.size() && !lines_[i].empty() && lines_[i][0] == '!') ++i;
    // Stays empty until the first keyword, so an indented line before it matches no block and is
    // refused.
    std::string block;
    for (; i < lines_.size(); ++i) {
      const std::string& line = lines_[i];
      const std::vector<std::string> w = words(line);
      if (w.empty()) continue;
      // The first column tells a keyword from block content. Indexing is in range because a line
      // with at least one word is not empty.
      if (line[0] != ' ') {  // a block keyword, or a statement of its own
        // DEF2P and DEF1P stand inside the CKT block.
        if (w[0] != "DEF2P" && w[0] != "DEF1P") block = w[0];
        // In MMICAD the multipliers stand on the DIM line itself; in Touchstone they follow on
        // indented lines, which unitLine() reads.
        if (block == "DIM" && format_ == CircuitFormat::mmicad) {
          if (!globalDim(w)) return fail("bad GLOBAL DIM line: " + line);
        } else if (w[0] == "DEF2P") {
          if (block != "CKT" || !def2p(w))
            return fail("bad DEF2P line: " + line);
        } else if (w[0] == "DEF1P") {
          if (block != "CKT") return fail("DEF1P outside CKT: " + line);
          if (!def1p(w)) return fail("bad DEF1P line: " + line);
        } else if (block != "DIM" && block != "GLOBAL" && block != "VAR" &&
                   block != "CKT" && block != "TERM" && block != "FREQ" &&
                   block != "OUT" && block != "GRID") {
          return fail("unknown statement: " + line);
        }
        continue;
      }
      // The line handlers return an empty string when they accept the line; otherwise the text is
      // reported with the line attached.
      std::string problem;
      if (block == "DIM" && format_ == CircuitFormat::touchstone) {
        problem = unitLine(w);
      } else if (block == "VAR") {
        problem = variableLine(w);
      } else if (block == "CKT") {
        problem = circuitLine(w);
      } else if (block == "TERM") {
        // The terminations block must hold just these three words in this order; the resistances
        // themselves come from elsewhere.
        if (w != std::vector<std::string>{"FILTER", "RSOURCE", "RLOAD"})
          problem = "unexpected terminations";
      } else if (block == "FREQ") {
        // Lines under OUT and GRID are passed over unread, while an indented line under GLOBAL, or
        // under DIM in MMICAD, is an error.
        problem = sweepLine(w);
      } else if (block != "OUT" && block != "GRID") {
        problem = "a line outside any known block";
      }
      if (!problem.empty()) return fail(problem + ": " + line);
    }
    return finish();
  }

 private:
  bool splitLines(std::string_view text) {
    while (!text.empty()) {
      const auto end = text.find("\r\n");
      // A last line without its CR LF also ends up here. Empty text passes with no lines and fails
      // later in finish() for want of units.
      if (end == std::string_view::npos) return false;
      const std::string line(text.substr(0, end));
      // Catches a lone CR or LF inside a line: "a\nb\r\n" is refused rather than taken as one
      // line.
      if (line.find_first_of("\r\n") != std::string::npos) return false;
      lines_.push_back(line);
      text.remove_prefix(end + 2);
    }
    return true;
  }

  // Starts from a fresh result, so nothing half read is returned along with the error.
  ReadCircuit fail(std::string why) {
    ReadCircuit result;
    result.error = std::move(why);
    return result;
  }

  // MMICAD: "DIM FREQ= 1.00E+06 CAP=   1.00E-09 IND=  1.00E-06".
  bool globalDim(const std::vector<std::string>& w) {
    std::map<std::string, double> values;
    if (!readAssignments(w, 1, values).empty()) return false;
    // Three entries with all three names present leave no room for an unknown name. A CAP
    // multiplier of 1.00E-09 makes a file value of 2 mean 2e-9 F.
    if (values.size() != 3 || !values.count("FREQ") || !values.count("CAP") ||
        !values.count("IND"))
      return false;
    frequencyScale_ = values["FREQ"];
    capacitanceScale_ = values["CAP"];
    inductanceScale_ = values["IND"];
    return true;
  }

  // Touchstone: " FREQ  GHZ", " CAP  pF", " IND  nH".
  std::string unitLine(const std::vector<std::string>& w) {
    if (w.size() != 2) return "a unit line needs a quantity and a unit";
    std::optional<double> scale;
    if (w[0] == "FREQ") {
      scale = frequencyMultiplier(w[1]);
      // An unknown unit stores an empty scale, but the return below then reports it and reading
      // stops.
      frequencyScale_ = scale;
    } else if (w[0] == "CAP") {
      scale = partMultiplier(w[1], 'F');
      capacitanceScale_ = scale;
    } else if (w[0] == "IND") {
      scale = partMultiplier(w[1], 'H');
      inductanceScale_ = scale;
    } else {
      return "unknown quantity";
    }
    return scale ? std::string() : "unknown unit";
  }

  // MMICAD: " RSOURCE= 50 ", " RLOAD= 75 ".
  std::string variableLine(const std::vector<std::string>& w) {
    std::map<std::string, double> values;
    // Starts at word 0, since a variable line has no keyword. One line may set either resistance
    // or both.
    std::string problem = readAssignments(w, 0, values);
    if (!problem.empty()) return problem;
    for (const auto& [name, value] : values) {
      if (name == "RSOURCE") {
        rSource_ = value;
      } else if (name == "RLOAD") {
        rLoad_ = value;
      } else {
        return "unknown variable " + name;
      }
    }
    return {};
  }

  // Takes a resistor or a reactive component. What RES means depends on the shape and on whether
  // DEF2P has been seen, so the order of lines matters.
  std::string circuitLine(const std::vector<std::string>& w) {
    if (w.size() < 3) return "a component needs a keyword and two nodes";
    const std::string& keyword = w[0];
    const auto a = node(w[1]);
    const auto b = node(w[2]);
    if (!a || !b) return "unreadable node";
    std::map<std::string, double> values;
    std::string problem = readAssignments(w, 3, values);
    if (!problem.empty()) return problem;

    if (keyword == "RES" && shape_ == CircuitShape::network && !defined2p_) {
      // A resistor of the two-port itself.
      if (values.size() != 1 || !values.count("R"))
        return "wrong values for RES";
      // Ohms have no multiplier in these files, so the value is stored in its final unit.
      components_.push_back({keyword, *a, *b, 0, 0, values["R"]});
      return {};
    }
    if (keyword == "RES") {  // a termination, named by the DEF1P after it
      // A termination is a one-port of its own, with its own node 1 against ground, unrelated to
      // node 1 of the two-port.
      if (format_ != CircuitFormat::touchstone || values.size() != 1 ||
          !values.count("R") || *a != 1 || *b != 0)
        return "a termination is RES 1 0 R=";
      pendingResistance_ = values["R"];
      return {};
    }
    // The parallel pair has a different keyword in each format, and the other format's keyword is
    // refused as unknown.
    const std::string parallel =
        format_ == CircuitFormat::touchstone ? "PLC" : "PRLC";
    Component part{keyword, *a, *b, 0, 0, 0};
    // Moves a value out of the map, so whatever remains afterwards does not belong to this
    // keyword. "IND 1 2 L=3 C=4" leaves C behind and fails.
    const auto take = [&](const char* name, double& into) {
      if (!values.count(name)) return false;
      into = values[name];
      values.erase(name);
      return true;
    };
    bool complete = false;
    if (keyword == "IND") {
      complete = take("L", part.inductance);
    } else if (keyword == "CAP") {
      complete = take("C", part.capacitance);
    } else if (keyword == "SLC" || keyword == parallel) {
      complete = take("L", part.inductance) && take("C", part.capacitance);
    } else {
      return "unknown component keyword";
    }
    if (!complete || !values.empty()) return "wrong values for " + keyword;
    // DEF2P closes the two-port, so a later component would belong to nothing.
    if (defined2p_) return "a component after DEF2P";
    components_.push_back(part);
    return {};
  }

  bool def2p(const std::vector<std::string>& w) {
    // A second DEF2P is refused, as it would replace the nodes from which the checks start.
    if (w.size() != 4 || w[3] != "FILTER" || defined2p_) return false;
    const auto a = node(w[1]);
    const auto b = node(w[2]);
    if (!a || !b) return false;
    inputNode_ = *a;
    outputNode_ = *b;
    defined2p_ = true;
    return true;
  }

  bool def1p(const std::vector<std::string>& w) {
    // DEF1P names the resistor read just before it: after "RES 1 0 R=50", "DEF1P 1 RSOURCE" makes
    // 50 the source resistance.
    if (w.size() != 3 || w[1] != "1" || !pendingResistance_) return false;
    if (w[2] == "RSOURCE") {
      rSource_ = pendingResistance_;
    } else if (w[2] == "RLOAD") {
      rLoad_ = pendingResistance_;
    } else {
      return false;
    }
    // Emptied so that the next DEF1P needs a RES of its own, and so that finish() can detect a
    // resistor left unnamed.
    pendingResistance_.reset();
    return true;
  }

  std::string sweepLine(const std::vector<std::string>& w) {
    if (w.size() != 4 || w[0] != "SWEEP")
      return "a sweep is SWEEP start stop step";
    const auto start = number(w[1]);
    const auto stop = number(w[2]);
    const auto step = number(w[3]);
    if (!start || !stop || !step) return "unreadable sweep";
    // Kept in the file's frequency unit, because finish() applies the multiplier. A later SWEEP
    // line replaces an earlier one.
    sweep_ = {*start, *stop, *step};
    return {};
  }

  // Follows the nodes from the input: at each node every shunt branch to
  // ground, then the one series branch to a node not yet reached.
  ReadCircuit finish() {
    // These checks come first because the code below, branch() included, dereferences the
    // optionals without asking again.
    if (!frequencyScale_ || !capacitanceScale_ || !inductanceScale_)
      return fail("units missing");
    if (!rSource_ || !rLoad_) return fail("a termination is missing");
    if (!defined2p_) return fail("no DEF2P");
    if (sweep_.size() != 3) return fail("no sweep");
    if (pendingResistance_) return fail("a resistor without DEF1P");

    ReadCircuit result;
    result.inputNode = inputNode_;
    result.outputNode = outputNode_;
    result.rSource = *rSource_;
    result.rLoad = *rLoad_;
    // With a GHZ unit, a start of 0.1 becomes 1e8 Hz.
    result.sweepStartHz = sweep_[0] * *frequencyScale_;
    result.sweepStopHz = sweep_[1] * *frequencyScale_;
    result.sweepStepHz = sweep_[2] * *frequencyScale_;
    // The element list is filled for both shapes, ahead of the topology checks.
    for (const Component& c : components_) {
      result.elements.push_back(
          {c.keyword, c.a, c.b, c.inductance * *inductanceScale_,
           c.capacitance * *capacitanceScale_, c.resistance});
    }
    if (shape_ == CircuitShape::network) return network(std::move(result));

    std::vector<bool> used(components_.size(), false);
    std::vector<int> reached{0};
    int here = inputNode_;
    for (;;) {
      reached.push_back(here);
      std::optional<std::size_t> onward;
      // The whole list is scanned before moving on, so shunts precede the onward series branch
      // whatever the file order. With input 1 and "IND 1 2", "IND 2 3", "CAP 2 0", the ladder
      // becomes series, shunt, series.
      for (std::size_t k = 0; k < components_.size(); ++k) {
        const Component& c = components_[k];
        // Without this skip, the series branch just crossed would look like a loop back to the
        // previous node.
        if (used[k]) continue;
        const bool touches = c.a == here || c.b == here;
        if (!touches) continue;
        const int other = c.a == here ? c.b : c.a;
        if (other == here) return fail("a component from a node to itself");
        if (other == 0) {
          used[k] = true;
          result.ladder.push_back(branch(c, false));
        } else {
          for (int r : reached) {
            if (r == other)
              return fail("a loop back to node " + std::to_string(other));
          }
          // Two components in parallel between the same ladder nodes also end here, because the
          // second finds `onward` already set.
          if (onward) return fail("node " + std::to_string(here) + " branches");
          onward = k;
        }
      }
      if (!onward) break;
      used[*onward] = true;
      const Component& c = components_[*onward];
      result.ladder.push_back(branch(c, true));
      here = c.a == here ? c.b : c.a;
    }
    // The walk stops where no unused component leads onward, and that must be the node DEF2P gave
    // as output.
    if (here != outputNode_)
      return fail("the ladder ends at node " + std::to_string(here) +
                  ", the two-port at node " + std::to_string(outputNode_));
    // Whatever the walk never touched hangs on nodes that cannot be reached from the input.
    for (bool u : used) {
      if (!u) return fail("a component off the ladder");
    }
    return result;
  }

  // The checks of a general network: every element reached from the input
  // node (through any element, ground included), the output node among
  // them, no element from a node to itself and no dangling inner node.
  ReadCircuit network(ReadCircuit result) {
    if (inputNode_ == 0 || outputNode_ == 0)
      return fail("the two-port's nodes must not be ground");
    std::map<int, int> ends;
    for (const Component& c : components_) {
      if (c.a == c.b) return fail("a component from a node to itself");
      ++ends[c.a];
      ++ends[c.b];
    }
    // A lone element end at an inner node can carry no current. Input and output are exempt
    // because the terminations connect there.
    for (const auto& [n, count] : ends) {
      if (n != 0 && n != inputNode_ && n != outputNode_ && count < 2)
        return fail("node " + std::to_string(n) + " dangles");
    }
    std::vector<int> reached{inputNode_};
    std::vector<bool> used(components_.size(), false);
    // Repeats until a pass adds nothing, since elements may come in any order. With input 1 and
    // the list "2 3", "1 2", the first pass takes only the second element, and the next pass takes
    // the first.
    for (bool grew = true; grew;) {
      grew = false;
      for (std::size_t k = 0; k < components_.size(); ++k) {
        if (used[k]) continue;
        const Component& c = components_[k];
        const auto seen = [&](int n) {
          for (int r : reached) {
            if (r == n) return true;
          }
          return false;
        };
        if (!seen(c.a) && !seen(c.b)) continue;
        used[k] = true;
        grew = true;
        if (!seen(c.a)) reached.push_back(c.a);
        if (!seen(c.b)) reached.push_back(c.b);
      }
    }
    for (bool u : used) {
      if (!u) return fail("a component off the network");
    }
    // All elements can be connected and still none touch the output node, so it is looked up
    // separately.
    bool output = false;
    for (int r : reached) output = output || r == outputNode_;
    if (!output)
      return fail("the output node " + std::to_string(outputNode_) +
                  " is not reached");
    return result;
  }

  // Converts one component to SI units; it relies on the scales that finish() has already checked.
  // A part the component lacks stays zero.
  LadderBranch branch(const Component& c, bool series) const {
    LadderBranch b;
    b.series = series;
    b.inductance = c.inductance * *inductanceScale_;
    b.capacitance = c.capacitance * *capacitanceScale_;
    b.resonatorParallel = c.keyword == "PLC" || c.keyword == "PRLC";
    return b;
  }

  CircuitFormat format_;
  CircuitShape shape_;
  std::vector<std::string> lines_;
  // Optional, so that a value never given differs from one given as zero.
  std::optional<double> frequencyScale_, capacitanceScale_, inductanceScale_;
  // pendingResistance_ holds a RES value between its own line and the DEF1P that names it.
  std::optional<double> rSource_, rLoad_, pendingResistance_;
  std::vector<Component> components_;
  // Empty until a SWEEP line is read, then start, stop and step in that order.
  std::vector<double> sweep_;
  bool defined2p_ = false;
  int inputNode_ = 0;
  int outputNode_ = 0;
};

}  // namespace

ReadCircuit readCircuitFile(std::string_view text, CircuitFormat format,
                            CircuitShape shape) {
  return Reader(format, shape).read(text);
}

Complex CircuitElement::admittance(double omega) const {
  // The frequency must be above zero, since the inductive terms divide by s.
  const Complex s(0.0, omega);
  if (keyword == "RES") return 1.0 / resistance;
  if (keyword == "IND") return 1.0 / (s * inductance);
  if (keyword == "CAP") return s * capacitance;
  // In series the impedances add and the sum is inverted; in the parallel pair below, the
  // admittances add directly.
  if (keyword == "SLC") return 1.0 / (s * inductance + 1.0 / (s * capacitance));
  return s * capacitance + 1.0 / (s * inductance);  // PLC, PRLC
}

NodalResponse nodalResponse(const ReadCircuit& circuit, double hertz) {
  // The unknowns: the voltage of every node but ground.
  std::map<int, std::size_t> index;
  const auto slot = [&](int n) {
    // emplace() leaves a known node's index as it is and gives a new node the next free one. Input
    // 1 and output 3 get 0 and 1, and an inner node 2 then gets 2.
    return index.emplace(n, index.size()).first->second;
  };
  slot(circuit.inputNode);
  slot(circuit.outputNode);
  for (const CircuitElement& e : circuit.elements) {
    // Ground is the reference at 0 V; a row for it would make the equations dependent.
    if (e.a != 0) slot(e.a);
    if (e.b != 0) slot(e.b);
  }
  const std::size_t n = index.size();
  std::vector<std::vector<Complex>> y(n, std::vector<Complex>(n + 1));
  const double omega = 2 * std::numbers::pi * hertz;
  for (const CircuitElement& e : circuit.elements) {
    const Complex g = e.admittance(omega);
    // An element between two nodes adds its admittance to both diagonal entries and subtracts it
    // from the two entries that couple them. An element to ground touches just one diagonal entry.
    if (e.a != 0) y[index[e.a]][index[e.a]] += g;
    if (e.b != 0) y[index[e.b]][index[e.b]] += g;
    if (e.a != 0 && e.b != 0) {
      y[index[e.a]][index[e.b]] -= g;
      y[index[e.b]][index[e.a]] -= g;
    }
  }
  // 1 V behind rSource as its Norton equivalent, and the load.
  const std::size_t in = index[circuit.inputNode];
  const std::size_t out = index[circuit.outputNode];
  // The source becomes a current of 1/rSource in parallel with rSource, hence the same number in
  // the matrix and on the right-hand side.
  y[in][in] += 1.0 / circuit.rSource;
  y[in][n] += 1.0 / circuit.rSource;
  y[out][out] += 1.0 / circuit.rLoad;
  // Gaussian elimination with partial pivoting, then back substitution;
  // column n is the right-hand side.
  for (std::size_t col = 0; col < n; ++col) {
    std::size_t pivot = col;
    for (std::size_t r = col + 1; r < n; ++r) {
      // The largest entry in the column becomes the pivot, which avoids dividing by a zero or very
      // small diagonal entry and limits rounding errors.
      if (std::abs(y[r][col]) > std::abs(y[pivot][col])) pivot = r;
    }
    std::swap(y[col], y[pivot]);
    for (std::size_t r = col + 1; r < n; ++r) {
      const Complex f = y[r][col] / y[col][col];
      if (f == Complex(0)) continue;
      for (std::size_t c = col; c <= n; ++c) y[r][c] -= f * y[col][c];
    }
  }
  std::vector<Complex> v(n);
  // Counts from n - 1 down to 0; testing before the decrement keeps the unsigned index from
  // wrapping inside the loop.
  for (std::size_t r = n; r-- > 0;) {
    Complex sum = y[r][n];
    for (std::size_t c = r + 1; c < n; ++c) sum -= y[r][c] * v[c];
    v[r] = sum / y[r][r];
  }
  NodalResponse response;
  // For a direct connection between 50 and 75 ohms, V is 75/125 = 0.6, so S11 is 0.2 and S21 is
  // 1.2·√(50/75), about 0.98. The squares, 0.04 and 0.96, add up to 1, as they must without loss.
  response.s11 = 2.0 * v[in] - 1.0;
  response.s21 = 2.0 * v[out] * std::sqrt(circuit.rSource / circuit.rLoad);
  return response;
}

}  // namespace korvel::testing
