#include "core/ladder/subcircuit_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "core/ladder/ladder_files.h"

namespace korvel {
namespace {

// Names the nodes inside branches: "2a", "2b", ... per ladder node, the
// letters running on past z as aa, ab, ...
std::string innerName(const std::string& node, int index) {
  std::string letters;
  int n = index;
  do {
    letters.insert(letters.begin(), static_cast<char>('a' + n % 26));
    n = n / 26 - 1;
  } while (n >= 0);
  return node + letters;
}

struct Element {
  Part part;
  std::string a;
  std::string b;
};

class Writer {
 public:
  explicit Writer(std::vector<Element>& elements) : elements_(elements) {}

  // The parts of `network` between nodes `a` and `b`; `base` names the
  // nodes inside it.
  void write(const Network& network, const std::string& a, const std::string& b,
             const std::string& base) {
    switch (network.join) {
      case Join::kPart:
        elements_.push_back({network.part, a, b});
        return;
      case Join::kParallel:
        for (const Network& member : network.members) {
          write(member, a, b, base);
        }
        return;
      case Join::kSeries: {
        std::string from = a;
        for (std::size_t i = 0; i < network.members.size(); ++i) {
          const std::string to = i + 1 == network.members.size()
                                     ? b
                                     : innerName(base, next_[base]++);
          write(network.members[i], from, to, base);
          from = to;
        }
        return;
      }
    }
  }

 private:
  std::vector<Element>& elements_;
  std::map<std::string, int> next_;
};

// Groups of nodes joined so far; join() says whether the two were apart.
class NodeGroups {
 public:
  bool join(const std::string& a, const std::string& b) {
    const std::string ra = root(a);
    const std::string rb = root(b);
    if (ra == rb) return false;
    parent_[ra] = rb;
    return true;
  }

 private:
  std::string root(std::string n) {
    while (parent_.count(n) && parent_[n] != n) n = parent_[n];
    return n;
  }
  std::map<std::string, std::string> parent_;
};

// The resistors SPICE's DC operating point needs around the subcircuit as
// its PSPICE file has them (ladder_files.h): in series with an inductor
// that closes a loop of inductors alone (a short at DC, a singular
// matrix), kDcSeriesAid times the smaller termination through a node of
// its own, "RDS1", ...; from a node with no DC path to the ground (through
// inductors, resistors, and the terminations at IN and OUT) kDcShuntAid
// times the larger one, "RDC1", .... They move the response by less than
// 1E-8 dB. The number of them.
int addDcAids(std::vector<Element>& elements, double rs, double rl) {
  NodeGroups inductive;
  std::vector<Element> with;
  int loops = 0;
  for (const Element& e : elements) {
    if (e.part.kind != PartKind::kInductor || inductive.join(e.a, e.b)) {
      with.push_back(e);
      continue;
    }
    const std::string middle = "DC" + std::to_string(loops + 1);
    with.push_back({e.part, e.a, middle});
    with.push_back({{PartKind::kResistor, kDcSeriesAid * std::min(rs, rl),
                     "RDS" + std::to_string(++loops)},
                    middle,
                    e.b});
  }
  NodeGroups conducting;
  conducting.join("IN", "GND");
  conducting.join("OUT", "GND");
  for (const Element& e : with) {
    if (e.part.kind != PartKind::kCapacitor) conducting.join(e.a, e.b);
  }
  int floating = 0;
  std::vector<Element> aids;
  for (const Element& e : with) {
    for (const std::string& node : {e.a, e.b}) {
      if (!conducting.join(node, "GND")) continue;
      aids.push_back({{PartKind::kResistor, kDcShuntAid * std::max(rs, rl),
                       "RDC" + std::to_string(++floating)},
                      node,
                      "GND"});
    }
  }
  with.insert(with.end(), aids.begin(), aids.end());
  elements = std::move(with);
  return loops + floating;
}

}  // namespace

std::string spiceValue(double value, int digits) {
  struct Suffix {
    double scale;
    const char* text;
  };
  static constexpr Suffix kSuffixes[] = {
      {1e12, "T"}, {1e9, "G"},  {1e6, "MEG"}, {1e3, "K"},   {1, ""},
      {1e-3, "M"}, {1e-6, "U"}, {1e-9, "N"},  {1e-12, "P"}, {1e-15, "F"}};
  char buffer[64];
  const double magnitude = std::fabs(value);
  if (!(magnitude > 0) || !std::isfinite(value)) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    return buffer;
  }
  for (const Suffix& suffix : kSuffixes) {
    // The largest scale in which the value, rounded, reads at least 1.
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value / suffix.scale);
    if (std::fabs(std::strtod(buffer, nullptr)) >= 1 || suffix.scale == 1e-15) {
      std::string text = buffer;
      for (char& c : text) {
        if (c == 'e') c = 'E';
      }
      std::string lower = suffix.text;
      for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      // MEG keeps its case so that no reader takes it for milli.
      return text + (lower == "meg" ? std::string("MEG") : lower);
    }
  }
  return buffer;
}

std::string subcircuitName(const std::string& title) {
  std::vector<std::string> words;
  std::string word;
  const auto end = [&] {
    if (!word.empty() && word != "FILTER") words.push_back(word);
    word.clear();
  };
  for (const char c : title) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x80 && std::isalnum(code)) {
      word += static_cast<char>(std::toupper(code));
    } else if (c != '=') {
      end();
    }
  }
  end();
  std::string name;
  for (const std::string& w : words) {
    name += (name.empty() ? "" : "_") + w;
  }
  if (name.empty()) return "FILTER";
  if (std::isdigit(static_cast<unsigned char>(name.front()))) {
    name = "F" + name;
  }
  return name;
}

std::string subcircuitText(const Ladder& input,
                           const SubcircuitHeader& header) {
  const Ladder ladder = generalLadder(input);
  int seriesCount = 0;
  for (const LadderBranch& branch : ladder.branches) {
    if (branch.series) ++seriesCount;
  }
  const int last = 1 + seriesCount;
  const auto nodeName = [&](int node) {
    return node == 1      ? std::string("IN")
           : node == last ? std::string("OUT")
                          : std::to_string(node);
  };
  std::string text;
  for (const std::string& comment : header.comments) {
    text += "* " + comment + "\n";
  }
  std::vector<Element> elements;
  Writer writer(elements);
  int node = 1;
  for (const LadderBranch& branch : ladder.branches) {
    const std::string here = nodeName(node);
    const std::string base = std::to_string(node);
    if (branch.series) {
      writer.write(*branch.network, here, nodeName(node + 1), base);
      ++node;
    } else {
      writer.write(*branch.network, here, "GND", base);
    }
  }
  if (addDcAids(elements, ladder.rSource, ladder.rLoad) > 0) {
    text += "* RDC and RDS: paths for SPICE's DC operating point, no part\n";
    text += "* of the filter (the response moves by less than 1E-8 dB)\n";
  }
  text += ".SUBCKT " + header.name + " IN OUT GND\n";
  for (const Element& e : elements) {
    text += e.part.name + " " + e.a + " " + e.b + " " +
            spiceValue(e.part.value) + "\n";
  }
  text += ".ENDS " + header.name + "\n";
  return text;
}

}  // namespace korvel
