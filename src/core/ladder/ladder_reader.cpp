/*
 * Turns the text of a TOUCHSTONE, MMICAD or PSPICE circuit file into a ladder of series and shunt
 * branches between two resistive terminations. The first character of the text and the first
 * statement after the header pick the format; the matching reader then fills in the header, the
 * ports and the terminations and gathers the parts. Parts wait in a list until units and shorted
 * nodes are settled, and then go to the solver as edges between numbered nodes. The solver merges
 * them by series and parallel joins and walks what is left from the input node to the output node.
 * An error in the file at any stage is thrown as a failure with a line number, and the entry point
 * at the end turns it into an error result.
 */
#include "core/ladder/ladder_reader.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/circuit/written_numbers.h"

namespace korvel {
namespace {

// Where reading stopped, and why.
struct Failure {
  // Counted from 1. When the file lacks something, this is its last line, as there is no better
  // place to point at.
  int line;
  std::string message;
};

// Callers count on this not coming back: they dereference optionals and index words straight after
// a check that ends here.
[[noreturn]] void fail(int line, std::string message) {
  throw Failure{line, std::move(message)};
}

// The text is a view into the caller's buffer, not a copy, so that buffer must outlive the lines
// and the views cut from them.
struct Line {
  int number = 0;
  std::string_view text;
};

// The lines of a text, numbered from 1, without their CR LF or LF.
std::vector<Line> splitLines(std::string_view text) {
  std::vector<Line> lines;
  int number = 0;
  std::size_t start = 0;
  // A final newline adds no empty line: "a\nb\n" gives two lines, and so does "a\nb". An empty
  // text gives none.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may lack its newline. Then start moves to one past the size and the loop ends.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({++number, line});
    start = end + 1;
  }
  return lines;
}

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// The words of a line, split at blanks and tabs.
std::vector<std::string_view> wordsOf(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isSpace(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !isSpace(text[i])) ++i;
    // Trailing blanks leave start at the end of the text with nothing after it, so no empty word
    // is added.
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// An empty text counts as blank too, as no character in it breaks the test.
bool isBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), isSpace);
}

// The words from `first` on, run together: "L=", "7.9577" -> "L=7.9577".
std::string joined(const std::vector<std::string_view>& words,
                   std::size_t first) {
  // With `first` at or past the end the result is empty, so callers may join before they have
  // checked how many words there are.
  std::string text;
  for (std::size_t k = first; k < words.size(); ++k) text += words[k];
  return text;
}

std::string withoutBlanks(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (!isSpace(c)) result.push_back(c);
  }
  return result;
}

// Changes only the letters a to z, whatever the locale.
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = upper(c);
  return result;
}

// A number as a message shows it, without its blanks.
std::string shown(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  // A text of nothing but blanks is shown as it stands, so that the quotes in the message still
  // hold what was written.
  if (first == std::string_view::npos) return std::string(text);
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// A written number of the files, finite, or a failure naming `what`.
double numberOf(int line, std::string_view text, const std::string& what) {
  const std::optional<double> value = readWrittenNumber(text);
  if (!value || !std::isfinite(*value)) {
    fail(line, "cannot read " + what + " '" + shown(text) + "'");
  }
  return *value;
}

// A value `number` times `multiplier` in SI units: above 0 as written, and
// finite and normal in henries, farads or ohms, so that every impedance of
// the ladder stays a number.
double siValue(int line, double number, double multiplier,
               std::string_view text, const std::string& what) {
  // Written as a negated comparison so that a NaN is refused along with zero and negative numbers.
  if (!(number > 0)) {
    fail(line, what + " '" + shown(text) + "' is not above 0");
  }
  const double si = number * multiplier;
  // A product can leave the normal range though both factors are fine: 1E-300 times 1E-12 is
  // 1E-312, which a double holds only as a subnormal. One that underflows to 0 is refused here as
  // well.
  if (!std::isfinite(si) || !std::isnormal(si)) {
    fail(line, what + " '" + shown(text) + "' is out of range");
  }
  return si;
}

// A node number: a whole number from 0 to 1E9.
int nodeOf(int line, std::string_view text) {
  const std::optional<double> value = readWrittenNumber(text);
  // The range is checked before the cast below, so the value is known to fit an int. The negated
  // comparison also turns away a NaN.
  if (!value || !(*value >= 0) || *value > 1e9 ||
      std::floor(*value) != *value) {
    fail(line, "'" + shown(text) + "' is not a node number");
  }
  return static_cast<int>(*value);
}

// A sweep or plot frequency in displayed units: 0 or above, finite also as
// the single the header keeps it in.
float frequencyOf(int line, std::string_view text, const std::string& what) {
  const double value = numberOf(line, text, what);
  if (value < 0) fail(line, what + " '" + shown(text) + "' is below 0");
  // A finite double can still be too large for a float: 1E39 becomes infinity here and is refused
  // on the next line.
  const float single = static_cast<float>(value);
  if (!std::isfinite(single)) {
    fail(line, what + " '" + shown(text) + "' is too large");
  }
  return single;
}

void checkRange(int line, float start, float stop, const std::string& what) {
  // Equal ends are refused as well, so a range that passes has a width above 0.
  if (!(stop > start)) {
    fail(line, what + " runs backwards: its stop is not above its start");
  }
}

// The unit texts the files name, with their exact multipliers.
const char* const kFrequencyUnits[] = {"GHZ", "MHZ", "KHZ", "HZ"};
const char* const kInductanceUnits[] = {"nH", "uH", "mH", "H"};
const char* const kCapacitanceUnits[] = {"pF", "nF", "uF", "mF", "F"};

template <std::size_t N>
bool knownUnit(const char* const (&units)[N], std::string_view text) {
  // The comparison is exact in case: "nH" is known, "NH" is not.
  return std::find(std::begin(units), std::end(units), text) != std::end(units);
}

// The unit text of a family whose multiplier is `value` (an MMICAD DIM
// line's 1.00E-09 is "nH"), or "" for none.
template <std::size_t N>
std::string unitOfMultiplier(const char* const (&units)[N], double value) {
  for (const char* unit : units) {
    // The difference is relative, since the multipliers span many powers of ten and a fixed
    // tolerance could not suit both 1E-12 and 1E9. The caller has made sure that the value is
    // above 0.
    if (std::fabs(value / unitMultiplier(unit) - 1) < 1e-6) return unit;
  }
  return "";
}

// A number as SPICE reads it: "14.7872p" -> 14.7872 and scale 1E-12,
// "1.5MEG" -> 1.5 and 1E6, "7.9577nH" -> 7.9577 and 1E-9 (the letters after
// the scale are ignored), "1.47872E-11" -> scale 1. Scales: T G MEG K MIL
// M(milli) U N P F(femto), in any case; `suffix` is the scale's upper-case
// spelling, empty for none. An older file's "%" overflow form is read too.
struct SpiceValue {
  double number = 0;
  double scale = 1;
  std::string suffix;
};

std::optional<SpiceValue> spiceValue(std::string_view text) {
  // The mark does two things: it is taken off the front, and it lets a D stand for the exponent's
  // E further down.
  bool older = false;
  if (text.starts_with('%')) {
    older = true;
    text.remove_prefix(1);
  }
  std::size_t end = 0;
  // Moves `end` past a run of digits and tells whether there was at least one. The scan below
  // relies on that side effect.
  const auto digits = [&] {
    const std::size_t start = end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return end > start;
  };
  if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
  bool any = digits();
  if (end < text.size() && text[end] == '.') {
    ++end;
    // The call must stand first: in "5.25", `any` is already true, and the other order would skip
    // the call and leave "25" unread. Digits on one side of the point are enough, so "5." and ".5"
    // pass and "." alone does not.
    any = digits() || any;
  }
  if (!any) return std::nullopt;
  // An exponent only where digits follow the E (or an older file's D):
  // "1E-9", but "1F" is femto.
  if (end < text.size() &&
      (upper(text[end]) == 'E' || (older && upper(text[end]) == 'D'))) {
    // Looks ahead without moving `end`. If no digit follows, the E stays among the trailing
    // letters, where it matches no scale: "2E" is 2 with scale 1.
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
  // Only letters may follow the number. A digit, sign or blank after the scale, as in "7.9nH2",
  // makes the whole text unreadable.
  for (char c : text.substr(end)) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
      return std::nullopt;
    rest.push_back(upper(c));
  }
  struct Scale {
    const char* suffix;
    double scale;
  };
  // The first match wins, so MEG and MIL must stand before M; otherwise "1.5MEG" would come out as
  // 1.5E-3.
  static constexpr Scale kScales[] = {
      {"MEG", 1E6}, {"MIL", 25.4E-6}, {"T", 1E12}, {"G", 1E9},   {"K", 1E3},
      {"M", 1E-3},  {"U", 1E-6},      {"N", 1E-9}, {"P", 1E-12}, {"F", 1E-15}};
  SpiceValue result;
  result.number = *number;
  // For "7.9577nH" the rest is "NH", which starts with N, so the H is passed over. A rest of "H"
  // alone matches nothing and leaves scale 1 and an empty suffix.
  for (const Scale& s : kScales) {
    if (rest.starts_with(s.suffix)) {
      result.scale = s.scale;
      result.suffix = s.suffix;
      break;
    }
  }
  return result;
}

// --- The network and its ladder ----------------------------------------

// Solves a network of two-terminal parts on numbered nodes as a ladder
// from an input node to an output node, 0 the ground, by joining parts in
// parallel (same two nodes) and in series (through a node exactly two of
// them meet) until only the ladder's branches are left.
class LadderSolver {
 public:
  // Adds a part between nodes a and b, given at `line`; `order` tells the
  // parts of one line apart (an SLC line's L before its C).
  void addPart(Part part, int a, int b, int line, int order = 0) {
    // An edge from a node to itself would have no other end, which both the joining and the walk
    // depend on.
    if (a == b) {
      fail(line,
           part.name + " runs from node " + std::to_string(a) + " to itself");
    }
    // Parts and trees refer to each other by index, not by pointer, because both vectors grow
    // while the network is built and joined.
    Tree tree;
    tree.part = static_cast<int>(parts_.size());
    tree.line = line;
    tree.order = order;
    parts_.push_back(std::move(part));
    trees_.push_back(std::move(tree));
    // If the two nodes already share an edge, the part is joined to it in parallel at once and no
    // new edge appears.
    addEdge(nodeIndex(a, line), nodeIndex(b, line),
            Ref{static_cast<int>(trees_.size()) - 1, false});
  }

  // Adds two parts of one line joined in series (an SLC line) or in
  // parallel (PLC, PRLC) between nodes a and b.
  void addPair(Join join, Part first, Part second, int a, int b, int line) {
    if (a == b) {
      fail(line, first.name + " and " + second.name + " run from node " +
                     std::to_string(a) + " to itself");
    }
    // The join is built here rather than through nodes, because the point between the two parts of
    // a series pair has no node number in the file.
    Tree pair;
    pair.join = join;
    pair.line = line;
    for (Part* part : {&first, &second}) {
      Tree leaf;
      leaf.part = static_cast<int>(parts_.size());
      leaf.line = line;
      // The first part gets order 0 and the second 1, which keeps an inductor before its capacitor
      // when parallel members are sorted by line and order.
      leaf.order = static_cast<int>(pair.members.size());
      parts_.push_back(std::move(*part));
      trees_.push_back(std::move(leaf));
      pair.members.push_back(Ref{static_cast<int>(trees_.size()) - 1, false});
    }
    trees_.push_back(std::move(pair));
    addEdge(nodeIndex(a, line), nodeIndex(b, line),
            Ref{static_cast<int>(trees_.size()) - 1, false});
  }

  bool empty() const { return parts_.empty(); }

  // The ladder from `in` to `out`; `inLine` and `outLine` are the lines
  // that name the two ports. A port no part meets is named first, before
  // the parts its absence leaves hanging.
  std::vector<LadderBranch> solve(int in, int inLine, int out, int outLine) {
    for (const auto& [port, line] :
         {std::pair(in, inLine), std::pair(out, outLine)}) {
      if (!index_.contains(port)) {
        fail(line, "no part meets the " +
                       std::string(port == in ? "input" : "output") + " node " +
                       std::to_string(port));
      }
    }
    // The ports and the ground must be marked before reducing, or a port that two edges meet would
    // be joined away like an inner node. Marking node 0 does nothing when no part meets the
    // ground.
    terminal(in);
    terminal(out);
    terminal(0);
    reduce();
    // The walk moves the parts out of the solver, so the ladder can be taken from it once.
    return walk(in, out, outLine);
  }

 private:
  // A member of a join, and whether it runs from the join's second end to
  // its first.
  struct Ref {
    // An index into trees_. The same tree can be seen from either end through two refs that differ
    // in the flag below.
    int tree = 0;
    bool reversed = false;
  };
  // A part, or a join of members; `line` and `order` are those of its
  // first part in the file, which orders a parallel join's members.
  struct Tree {
    Join join = Join::kPart;
    // An index into parts_ for a single part, -1 for a join.
    int part = -1;
    std::vector<Ref> members;
    int line = 0;
    int order = 0;
  };
  // A part or join between two nodes (indices), oriented from a to b.
  struct Edge {
    int a = 0;
    int b = 0;
    Ref ref;
    // Cleared when the edge is joined into another. The entry itself stays, so the indices of
    // later edges do not shift.
    bool alive = true;
  };
  // A numbered node of the file. Once the reducing is over, a node that is not a terminal has
  // either lost its edges to a join or still meets at least three.
  struct Node {
    int number = 0;
    int line = 0;  // where the node first shows
    bool terminal = false;
    // Indices of the live edges that meet here. The set is ordered, so the order in which edges
    // are visited depends on the file alone.
    std::set<int> edges;
  };

  static Ref flipped(Ref ref) { return Ref{ref.tree, !ref.reversed}; }

  int nodeIndex(int number, int line) {
    // A new number takes the next free index, and the node is added in the same step, so that
    // index_ and nodes_ stay matched. A known number keeps the line it first showed on.
    const auto [at, added] =
        index_.try_emplace(number, static_cast<int>(nodes_.size()));
    if (added) nodes_.push_back(Node{number, line, false, {}});
    return at->second;
  }

  void terminal(int number) {
    const auto at = index_.find(number);
    if (at != index_.end())
      nodes_[static_cast<std::size_t>(at->second)].terminal = true;
  }

  // The references from these three helpers hold only until their vector grows. Code that adds a
  // tree must have finished with references to older ones.
  Node& node(int index) { return nodes_[static_cast<std::size_t>(index)]; }
  Edge& edge(int index) { return edges_[static_cast<std::size_t>(index)]; }
  Tree& tree(int index) { return trees_[static_cast<std::size_t>(index)]; }

  // Expects `index` to be one of the edge's two ends; for a node that is neither it would return
  // a.
  int other(const Edge& e, int index) const { return e.a == index ? e.b : e.a; }

  // The member `ref` oriented from node `from`: as it is where its edge
  // starts there, else turned round.
  Ref from(const Edge& e, int index) const {
    return e.a == index ? e.ref : flipped(e.ref);
  }

  int joinTree(Join join, Ref first, Ref second) {
    Tree joined;
    joined.join = join;
    const Tree& a = tree(first.tree);
    const Tree& b = tree(second.tree);
    const bool aFirst =
        std::pair(a.line, a.order) <= std::pair(b.line, b.order);
    joined.line = aFirst ? a.line : b.line;
    joined.order = aFirst ? a.order : b.order;
    joined.members = {first, second};
    // a and b refer into trees_, and this call may move it, so what is needed from them has been
    // copied out above.
    trees_.push_back(std::move(joined));
    return static_cast<int>(trees_.size()) - 1;
  }

  // Adds an edge from a to b; one already between the two nodes takes it
  // in parallel. Returns whether the nodes gained an edge.
  bool addEdge(int a, int b, Ref ref) {
    // The smaller index comes first, so an edge from 3 to 5 and one from 5 to 3 are found under
    // the same key.
    const auto key = std::minmax(a, b);
    const auto at = between_.find(key);
    if (at != between_.end()) {
      Edge& e = edge(at->second);
      // Both members must run the same way as the existing edge, from e.a to e.b. A part given in
      // the other direction is turned round first, which keeps the order of a series chain inside
      // it right.
      const Ref same = e.a == a ? ref : flipped(ref);
      e.ref = Ref{joinTree(Join::kParallel, e.ref, same), false};
      return false;
    }
    const int index = static_cast<int>(edges_.size());
    edges_.push_back(Edge{a, b, ref, true});
    node(a).edges.insert(index);
    node(b).edges.insert(index);
    between_.emplace(key, index);
    return true;
  }

  void removeEdge(int index) {
    Edge& e = edge(index);
    e.alive = false;
    node(e.a).edges.erase(index);
    node(e.b).edges.erase(index);
    // The entry has to go along with the edge. Otherwise a later edge between the same nodes would
    // be joined to a dead one and vanish from the network.
    between_.erase(std::minmax(e.a, e.b));
  }

  [[noreturn]] void dangling(const Node& n, bool alone) {
    fail(n.line, "node " + std::to_string(n.number) + " leads nowhere" +
                     (alone ? ": only one part meets it" : ""));
  }

  // Joins in series through every inner node that exactly two edges meet,
  // until none is left.
  void reduce() {
    // Nodes are taken in the order the file first shows them, so of several faulty nodes the
    // earliest is reported. The stable sort keeps nodes of one line in index order.
    std::vector<int> byLine(nodes_.size());
    for (std::size_t k = 0; k < byLine.size(); ++k) {
      byLine[k] = static_cast<int>(k);
    }
    std::stable_sort(byLine.begin(), byLine.end(),
                     [&](int x, int y) { return node(x).line < node(y).line; });
    // Looks for loose ends before anything is joined, while a node still meets the parts the file
    // gave it.
    for (int k : byLine) {
      if (!node(k).terminal && node(k).edges.size() == 1) {
        // One edge may already hold several parallel parts. The message says that only one part
        // meets the node when the edge is a single part, and leaves that out otherwise.
        dangling(node(k), tree(edge(*node(k).edges.begin()).ref.tree).join ==
                              Join::kPart);
      }
    }
    // Filled in reverse because work is taken from the back, so the earliest node comes off first.
    std::vector<int> work(byLine.rbegin(), byLine.rend());
    while (!work.empty()) {
      const int x = work.back();
      work.pop_back();
      Node& n = node(x);
      // Tested afresh for each entry: a node can be in the list twice, or have gained or lost
      // edges since it was put there. A node already joined through has no edges left and is
      // skipped.
      if (n.terminal || n.edges.size() != 2) continue;
      const int first = *n.edges.begin();
      const int second = *std::next(n.edges.begin());
      const int u = other(edge(first), x);
      const int v = other(edge(second), x);
      // Parallel edges are always one, so u and v differ.
      const Ref toX = flipped(from(edge(first), x));
      const Ref fromX = from(edge(second), x);
      removeEdge(first);
      removeEdge(second);
      // If u and v already share an edge, the new join goes into it in parallel, and both nodes
      // end up with one edge fewer than before. Without such an edge their counts stay the same.
      addEdge(u, v, Ref{joinTree(Join::kSeries, toX, fromX), false});
      // The fewer edges may open the next step. An end that falls from three edges to two can now
      // be joined through, and one that falls from two to one has become a loose end. Each join
      // strips x of its edges for good, so the loop comes to an end.
      for (int y : {u, v}) {
        const Node& m = node(y);
        if (m.terminal) continue;
        if (m.edges.size() == 1) dangling(m, false);
        if (m.edges.size() == 2) work.push_back(y);
      }
    }
  }

  // The members of a join, members of the same kind of join spliced in, in
  // order from the join's first end (for a series join) when `ref` runs
  // from its first end.
  void collect(Ref ref, Join join, std::vector<Ref>& out) {
    // Nested joins of the same kind are flattened with a stack of their own: a series join of (L1,
    // C1) and L2 comes out as L1, C1, L2.
    std::vector<Ref> stack{ref};
    while (!stack.empty()) {
      const Ref r = stack.back();
      stack.pop_back();
      const Tree& t = tree(r.tree);
      if (t.join != join) {
        out.push_back(r);
        continue;
      }
      // Pushed last to first, so that they come off first to last.
      const std::size_t count = t.members.size();
      for (std::size_t k = 0; k < count; ++k) {
        // For members A, B, C a forward join pushes C, B, A and so yields A, B, C. A reversed one
        // pushes A, B, C and yields C, B, A.
        const std::size_t i = r.reversed ? k : count - 1 - k;
        const Ref m = t.members[i];
        // Two reversals cancel out: a member that runs backwards inside a join that is itself read
        // backwards runs forwards.
        stack.push_back(Ref{m.tree, m.reversed != r.reversed});
      }
    }
  }

  // Builds the nested result from the trees, calling itself for the members. Since members of the
  // same kind are spliced in, a member is either a single part or a join of the other kind.
  Network network(Ref ref) {
    const Tree& t = tree(ref.tree);
    if (t.join == Join::kPart) {
      Network leaf;
      // The part is moved, not copied. This works because each part belongs to one leaf and each
      // edge is taken once in the walk.
      leaf.part = std::move(parts_[static_cast<std::size_t>(t.part)]);
      return leaf;
    }
    const Join join = t.join;
    std::vector<Ref> members;
    collect(ref, join, members);
    // The order of parallel members has no electrical meaning, so they follow the file. Series
    // members must keep the order of the path and are left as collected.
    if (join == Join::kParallel) {
      std::stable_sort(
          members.begin(), members.end(), [&](const Ref& x, const Ref& y) {
            const Tree& a = tree(x.tree);
            const Tree& b = tree(y.tree);
            return std::pair(a.line, a.order) < std::pair(b.line, b.order);
          });
    }
    Network joined;
    joined.join = join;
    joined.members.reserve(members.size());
    for (const Ref& m : members) joined.members.push_back(network(m));
    return joined;
  }

  // The line of an edge's first part.
  int lineOf(int index) { return tree(edge(index).ref.tree).line; }

  // The ladder's branches along the path from the input node: at each
  // node its shunt branch, then the series branch on. Every edge must be
  // one of them.
  std::vector<LadderBranch> walk(int inNumber, int outNumber, int outLine) {
    // With C1 from 1 to 0, L2 from 1 to 2 and C3 from 2 to 0, the walk from node 1 to node 2 gives
    // shunt C1, series L2, shunt C3.
    std::vector<LadderBranch> branches;
    const auto in = index_.find(inNumber);
    const auto out = index_.find(outNumber);
    const auto notReached = [&] {
      fail(outLine, "the output node " + std::to_string(outNumber) +
                        " is not reached from node " +
                        std::to_string(inNumber) + " along a ladder");
    };
    if (in == index_.end() || out == index_.end()) notReached();
    const auto ground = index_.find(0);
    // -1 matches no node, so in a network without a ground no edge is taken for a shunt.
    const int groundIndex = ground == index_.end() ? -1 : ground->second;
    std::vector<bool> taken(edges_.size());
    std::vector<bool> passed(nodes_.size());
    int here = in->second;
    // The edge the walk arrived by, which must not count as a way on. At the input node there is
    // none.
    int came = -1;
    while (true) {
      passed[static_cast<std::size_t>(here)] = true;
      int shunt = -1;
      int next = -1;
      for (int e : node(here).edges) {
        if (e == came) continue;
        if (other(edge(e), here) == groundIndex) {
          // There is one such edge at the most, since edges between the same two nodes have been
          // merged, so nothing is overwritten here.
          shunt = e;
        } else if (next == -1) {
          next = e;
        } else {
          // Of the two ways on, the message points at the one whose first part stands later in the
          // file.
          const int later = lineOf(e) > lineOf(next) ? e : next;
          fail(lineOf(later),
               "node " + std::to_string(node(here).number) +
                   " has more than one way on to the output node: no "
                   "ladder (a bridge, or a network of no series and "
                   "parallel joins)");
        }
      }
      // The shunt goes in before the series branch, so the list follows the signal from input to
      // output. It is oriented from the node towards the ground.
      if (shunt != -1) {
        taken[static_cast<std::size_t>(shunt)] = true;
        branches.push_back(
            networkBranch(false, network(from(edge(shunt), here))));
      }
      // The output node's own shunt has been added by now. A further edge that does not lead to
      // the ground would carry the network beyond the port.
      if (here == out->second) {
        if (next != -1) {
          fail(lineOf(next), "a part past the output node " +
                                 std::to_string(outNumber) +
                                 ": the ladder must end there");
        }
        break;
      }
      if (next == -1) notReached();
      taken[static_cast<std::size_t>(next)] = true;
      branches.push_back(networkBranch(true, network(from(edge(next), here))));
      came = next;
      here = other(edge(next), here);
      // Coming back to a node already passed means the path runs in a ring. Stopping here keeps
      // the loop from going round without end.
      if (passed[static_cast<std::size_t>(here)]) notReached();
    }
    // The first line of a part the path did not take.
    int off = -1;
    // Catches live edges that the path from input to output never touched, such as a separate
    // piece of network, and names the one that stands first in the file.
    for (std::size_t e = 0; e < edges_.size(); ++e) {
      const int i = static_cast<int>(e);
      if (edges_[e].alive && !taken[e] &&
          (off == -1 || lineOf(i) < lineOf(off)))
        off = i;
    }
    if (off != -1) {
      fail(lineOf(off), "a part off the ladder from node " +
                            std::to_string(inNumber) + " to node " +
                            std::to_string(outNumber));
    }
    return branches;
  }

  // The parts as given, in the order they were added. Taking the finished ladder moves them out.
  std::vector<Part> parts_;
  // Single parts and joins together. Joining adds a new tree and leaves its members in place, so a
  // ref stays valid as the network shrinks.
  std::vector<Tree> trees_;
  std::vector<Edge> edges_;
  std::vector<Node> nodes_;
  std::map<int, int> index_;                    // node number -> index
  std::map<std::pair<int, int>, int> between_;  // live edge of two nodes
};

// --- The files ---------------------------------------------------------

// The letter a part's kind is named by.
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

Part namedPart(PartKind kind, double value, std::string name) {
  return Part{kind, value, std::move(name)};
}

// Reads one text, once: read() moves its result out, and the solver gives up its parts. The text
// must stay in place while the reader is in use, as the lines are views into it.
class FileReader {
 public:
  explicit FileReader(std::string_view text) : lines_(splitLines(text)) {}

  LadderFileReading read() {
    if (lines_.empty()) fail(1, "the file is empty");
    // Whatever does not start with "!" is read as PSPICE. The first line serves for this choice
    // alone; the header and the statements start from the second.
    const char mark = lines_[0].text.starts_with('!') ? '!' : '*';
    std::size_t next = readHeader(mark);
    if (mark == '!') {
      while (next < lines_.size() && isBlank(lines_[next].text)) ++next;
      // The line must be exactly the keyword, with no blanks before or after it.
      if (next < lines_.size() && lines_[next].text == "DIM") {
        reading_.format = CircuitFormat::kTouchstone;
      } else if (next < lines_.size() && lines_[next].text == "GLOBAL") {
        reading_.format = CircuitFormat::kMmicad;
      } else {
        fail(lineNumber(next),
             "expected DIM (TOUCHSTONE) or GLOBAL (MMICAD) after the header");
      }
      // The index still points at DIM or GLOBAL, so that the reader meets the keyword itself and
      // opens its block.
      readTouchstoneOrMmicad(next);
    } else {
      reading_.format = CircuitFormat::kSpice;
      readSpice(next);
    }
    // Checked before solving, as otherwise an empty file would be reported as having no part at
    // its input node.
    if (solver_.empty())
      fail(lineNumber(lines_.size()), "the file has no parts");
    reading_.ladder.branches = solver_.solve(reading_.inputNode, inputLine_,
                                             reading_.outputNode, outputLine_);
    return std::move(reading_);
  }

 private:
  // An index past the end gives the last line, which lets the checks for something absent point at
  // the end of the file.
  int lineNumber(std::size_t index) const {
    if (index < lines_.size()) return lines_[index].number;
    return lines_.empty() ? 1 : lines_.back().number;
  }

  int lastLine() const { return lineNumber(lines_.size()); }

  // The comment lines after the first line: the title lines between the
  // two empty comment lines and the FILENAME line, and the file's name.
  // Returns the index of the first line after the comments.
  std::size_t readHeader(char mark) {
    // The header is the unbroken run of comment lines after the first line. A blank line ends it.
    std::size_t index = 1;
    while (index < lines_.size() && lines_[index].text.starts_with(mark)) {
      ++index;
    }
    // "! " + text: the text of a comment line.
    const auto body = [&](std::size_t k) {
      std::string_view text = lines_[k].text.substr(1);
      if (text.starts_with(' ')) text.remove_prefix(1);
      return text;
    };
    std::size_t name = 1;
    while (name < index && !body(name).starts_with("FILENAME= ")) ++name;
    if (name == index)
      fail(lineNumber(index), "the header has no FILENAME= line");
    // Skips two blank comment lines at the most. A third one counts as a title line, and so do
    // blank lines that come after a title.
    std::size_t first = 1;
    while (first < name && first < 3 && isBlank(body(first))) ++first;
    for (std::size_t k = first; k < name; ++k) {
      reading_.header.titleLines.emplace_back(body(k));
    }
    // "FILENAME= " has 10 characters, counting the blank after the equals sign.
    std::string fileName(body(name).substr(10));
    (mark == '!' ? reading_.header.circuitFileName
                 : reading_.header.spiceFileName) = std::move(fileName);
    return index;
  }

  // --- Touchstone and MMICAD ------------------------------------------

  void readTouchstoneOrMmicad(std::size_t index) {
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
    const bool mmicad = reading_.format == CircuitFormat::kMmicad;
    // The block opened last decides what an indented line may say. A keyword in the first column
    // opens the next one.
    Block block = Block::kNone;
    // Set by DEF2P, and splits the CKT block in two: before it come the filter's parts, after it
    // the RES and DEF1P pairs that give the terminations.
    bool twoPort = false;
    // 0 means that no termination is open. Lines count from 1, so a real line cannot be mistaken
    // for it; sweepLine below works the same way.
    int pendingLine = 0;  // a termination's RES line, until its DEF1P
    double pending = 0;
    int pendingNode = 0;
    int ranges = 0;
    int sweepLine = 0;
    int elementLines = 0;
    std::optional<double> rSource;
    std::optional<double> rLoad;
    LadderFileHeader& header = reading_.header;
    for (; index < lines_.size(); ++index) {
      const Line& line = lines_[index];
      if (isBlank(line.text) || line.text.starts_with('!')) continue;
      const std::vector<std::string_view> words = wordsOf(line.text);
      // Blank lines are out of the way, so there is a first character to test. An indented line
      // belongs to the open block, one in the first column is a keyword.
      const bool statement = isSpace(line.text[0]);
      if (!statement) {
        const std::string_view keyword = words[0];
        // A RES after the two-port must be followed by its DEF1P. Any other keyword in between is
        // an error, reported at the RES.
        if (pendingLine && keyword != "DEF1P") {
          fail(pendingLine, "expected DEF1P 1 RSOURCE or RLOAD after the RES");
        }
        // In a TOUCHSTONE file DIM stands alone and opens a block of unit lines. In an MMICAD file
        // it sits under GLOBAL and carries the multipliers on its own line.
        if (keyword == "DIM" && words.size() == 1 && !mmicad) {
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
          if (words.size() != 4 || words[3] != "FILTER") {
            fail(line.number,
                 "expected DEF2P <input node> <output node> FILTER");
          }
          if (twoPort) fail(line.number, "a second DEF2P");
          reading_.inputNode = nodeOf(line.number, words[1]);
          reading_.outputNode = nodeOf(line.number, words[2]);
          inputLine_ = line.number;
          outputLine_ = line.number;
          checkPorts(line.number);
          twoPort = true;
        } else if (keyword == "DEF1P" && block == Block::kCkt) {
          // The node must be the one of the RES line just read, which ties the name given here to
          // that resistance.
          if (words.size() != 3 || !pendingLine ||
              nodeOf(line.number, words[1]) != pendingNode) {
            fail(line.number,
                 "expected DEF1P 1 RSOURCE or RLOAD after a RES 1 0");
          }
          // Picks which termination to fill. In the last arm fail() throws, and the rSource after
          // the comma is there to give the expression its type.
          std::optional<double>& end =
              words[2] == "RSOURCE" ? rSource
              : words[2] == "RLOAD"
                  ? rLoad
                  : (fail(line.number, "expected RSOURCE or RLOAD"), rSource);
          if (end) fail(line.number, std::string(words[2]) + " is given twice");
          end = pending;
          pendingLine = 0;
        } else if (keyword == "TERM") {
          block = Block::kTerm;
        } else if (keyword == "FREQ") {
          block = Block::kFreq;
        } else if (keyword == "OUT") {
          block = Block::kOut;
        } else if (keyword == "GRID") {
          block = Block::kGrid;
        } else {
          fail(line.number, "unknown statement '" + std::string(keyword) + "'");
        }
        continue;
      }

      switch (block) {
        case Block::kDim:
          readUnitLine(line, words);
          break;
        case Block::kVar: {
          std::optional<double>* end = nullptr;
          if (words[0].starts_with("RSOURCE=")) end = &rSource;
          if (words[0].starts_with("RLOAD=")) end = &rLoad;
          if (!end) fail(line.number, "expected RSOURCE= or RLOAD=");
          // Cut from the line rather than from the word, so that blanks between the equals sign
          // and the number do no harm. The first word holds an equals sign, so the search finds
          // one.
          const std::string_view value =
              line.text.substr(line.text.find('=') + 1);
          if (*end) fail(line.number, "a termination given twice");
          *end = resistance(line.number, value);
          break;
        }
        case Block::kCkt:
          if (!twoPort) {
            // The count names the parts: an IND on the third element line becomes L3, and a pair
            // on that line becomes L3 and C3.
            readElement(line, words, ++elementLines);
          } else if (words[0] == "RES") {
            if (pendingLine) {
              fail(pendingLine,
                   "expected DEF1P 1 RSOURCE or RLOAD after the RES");
            }
            const std::string rest = joined(words, 3);
            // The word count is tested first, because the checks after it read the third word.
            if (words.size() < 4 || nodeOf(line.number, words[2]) != 0 ||
                !rest.starts_with("R=")) {
              fail(line.number, "expected RES 1 0 R=<ohms>");
            }
            pendingNode = nodeOf(line.number, words[1]);
            pending = resistance(line.number, std::string_view(rest).substr(2));
            pendingLine = line.number;
          } else {
            fail(line.number, "a part after the two-port's DEF2P");
          }
          break;
        case Block::kTerm:
          if (words.size() != 3 || words[0] != "FILTER" ||
              words[1] != "RSOURCE" || words[2] != "RLOAD") {
            fail(line.number, "expected FILTER RSOURCE RLOAD");
          }
          break;
        case Block::kFreq:
          if (words.size() != 4 || words[0] != "SWEEP") {
            fail(line.number, "expected SWEEP <start> <stop> <step>");
          }
          header.sweepStart =
              frequencyOf(line.number, words[1], "the sweep start");
          header.sweepStop =
              frequencyOf(line.number, words[2], "the sweep stop");
          header.sweepStep =
              frequencyOf(line.number, words[3], "the sweep step");
          checkRange(line.number, header.sweepStart, header.sweepStop,
                     "the sweep");
          if (!(header.sweepStep > 0)) {
            fail(line.number, "the sweep step '" + std::string(words[3]) +
                                  "' is not above 0");
          }
          // MMICAD sweeps four times as finely.
          if (mmicad) header.sweepStep *= 4;
          sweepLine = line.number;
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
              header.detailStart =
                  frequencyOf(line.number, words[1], "the plot range's start");
              header.detailStop =
                  frequencyOf(line.number, words[2], "the plot range's stop");
              checkRange(line.number, header.detailStart, header.detailStop,
                         "the plot range");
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
    // Covers a file that ends right after a RES line, where no later keyword could notice the open
    // termination.
    if (pendingLine) {
      fail(pendingLine, "expected DEF1P 1 RSOURCE or RLOAD after the RES");
    }
    if (!twoPort) fail(lastLine(), "the file has no DEF2P two-port");
    if (!rSource || !rLoad) fail(lastLine(), "the file lacks a termination");
    if (!sweepLine) fail(lastLine(), "the file has no SWEEP");
    if (!unitsNamed_) fail(lastLine(), "the file does not name its units");
    // Without a second plot range the close look covers the whole sweep.
    if (ranges < 2) {
      header.detailStart = header.sweepStart;
      header.detailStop = header.sweepStop;
    }
    reading_.ladder.rSource = *rSource;
    reading_.ladder.rLoad = *rLoad;
    // Parts are added last, once the units are known, as a value such as 7.9577 has no size before
    // that.
    for (const PendingElement& e : elements_) addElement(e);
  }

  // Refuses ports that are the same node, or the ground.
  void checkPorts(int line) const {
    if (reading_.inputNode == 0 || reading_.outputNode == 0) {
      fail(line, "a port at the ground node 0");
    }
    if (reading_.inputNode == reading_.outputNode) {
      fail(line, "the input and the output are the same node");
    }
  }

  double resistance(int line, std::string_view text) const {
    return siValue(line, numberOf(line, text, "the resistance"), 1, text,
                   "the resistance");
  }

  // " FREQ  GHZ", " CAP  pF", " IND  nH"
  void readUnitLine(const Line& line,
                    const std::vector<std::string_view>& words) {
    if (words.size() != 2) {
      fail(line.number, "expected FREQ, CAP or IND and a unit");
    }
    const std::string_view unit = words[1];
    LadderFileHeader& header = reading_.header;
    // The comma in the last arm gives the expression its bool type; fail() has thrown before it is
    // reached.
    const bool known =
        words[0] == "FREQ"  ? knownUnit(kFrequencyUnits, unit)
        : words[0] == "CAP" ? knownUnit(kCapacitanceUnits, unit)
        : words[0] == "IND"
            ? knownUnit(kInductanceUnits, unit)
            : (fail(line.number, "expected FREQ, CAP or IND"), false);
    if (!known) fail(line.number, "unknown unit '" + std::string(unit) + "'");
    const double multiplier = unitMultiplier(unit);
    // The header keeps a float. The double is kept apart for the values of the parts, so that they
    // do not pick up its rounding.
    const float scale = static_cast<float>(multiplier);
    if (words[0] == "FREQ") {
      header.frequencyUnit = unit;
      header.frequencyScale = scale;
      reading_.hertzPerUnit = multiplier;
      named_[0] = true;
    } else if (words[0] == "CAP") {
      header.capacitanceUnit = unit;
      header.capacitanceScale = scale;
      capacitanceUnit_ = multiplier;
      named_[1] = true;
    } else {
      header.inductanceUnit = unit;
      header.inductanceScale = scale;
      inductanceUnit_ = multiplier;
      named_[2] = true;
    }
    // The three unit lines may come in any order, but all three must be there before the file
    // counts as having named its units.
    unitsNamed_ = named_[0] && named_[1] && named_[2];
  }

  // "DIM FREQ= 1.00E+09 CAP=   1.00E-12 IND=  1.00E-09"
  void readMultipliers(const Line& line) {
    // The padding after the equals signs varies, so the blanks go first:
    // "DIMFREQ=1.00E+09CAP=1.00E-12IND=1.00E-09".
    const std::string text = withoutBlanks(line.text);
    const std::size_t freq = text.find("FREQ=");
    const std::size_t cap = text.find("CAP=");
    const std::size_t ind = text.find("IND=");
    // The order matters because the lengths below are differences of these positions, and unsigned
    // ones would wrap round if CAP= stood before FREQ=.
    if (!text.starts_with("DIMFREQ=") || cap == std::string::npos ||
        ind == std::string::npos || !(freq < cap && cap < ind)) {
      fail(line.number, "expected DIM FREQ= CAP= IND=");
    }
    // The factor 1 leaves the number as it is; the call is there for its checks. A multiplier of 0
    // would make every part value 0.
    const auto multiplier = [&](std::string_view number, const char* what) {
      const double value = numberOf(line.number, number, what);
      return siValue(line.number, value, 1, number, what);
    };
    const std::string_view all = text;
    // FREQ= is found at 3 and, with a number of 8 characters, CAP= at 16. The number thus starts
    // at 8 and is 16 - 3 - 5 = 8 long.
    const double f = multiplier(all.substr(freq + 5, cap - freq - 5),
                                "the frequency multiplier");
    const double c = multiplier(all.substr(cap + 4, ind - cap - 4),
                                "the capacitance multiplier");
    const double l =
        multiplier(all.substr(ind + 4), "the inductance multiplier");
    LadderFileHeader& header = reading_.header;
    header.frequencyUnit = unitOfMultiplier(kFrequencyUnits, f);
    header.capacitanceUnit = unitOfMultiplier(kCapacitanceUnits, c);
    header.inductanceUnit = unitOfMultiplier(kInductanceUnits, l);
    header.frequencyScale = static_cast<float>(f);
    header.capacitanceScale = static_cast<float>(c);
    header.inductanceScale = static_cast<float>(l);
    reading_.hertzPerUnit = f;
    capacitanceUnit_ = c;
    inductanceUnit_ = l;
    // An unusual multiplier is no error. The values are still scaled by it, but the header has no
    // unit text for it and the reading carries a warning.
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

  void readElement(const Line& line, const std::vector<std::string_view>& words,
                   int ordinal) {
    const bool mmicad = reading_.format == CircuitFormat::kMmicad;
    const std::string_view keyword = words[0];
    const bool pair = keyword == "SLC" || keyword == "PLC" || keyword == "PRLC";
    if ((keyword != "IND" && keyword != "CAP" && keyword != "RES" && !pair) ||
        words.size() < 4) {
      fail(line.number, "expected a part (IND, CAP, RES, SLC, " +
                            std::string(mmicad ? "PRLC" : "PLC") +
                            ") with two nodes and its value");
    }
    // The two formats have different names for the same parallel pair, and each is refused in the
    // other's files with a message that gives the right one.
    if (!mmicad && keyword == "PRLC") {
      fail(line.number,
           "PRLC is an MMICAD keyword; a TOUCHSTONE file names a parallel "
           "resonator PLC");
    }
    if (mmicad && keyword == "PLC") {
      fail(line.number,
           "PLC is a TOUCHSTONE keyword; an MMICAD file names a parallel "
           "resonator PRLC");
    }
    PendingElement e;
    e.line = line.number;
    e.ordinal = ordinal;
    e.keyword = keyword;
    e.a = nodeOf(line.number, words[1]);
    e.b = nodeOf(line.number, words[2]);
    // The values: everything after the nodes, blanks left out.
    const std::string rest = joined(words, 3);
    // Splits the joined text at its keys. For "L=0.5000C=12.5000" with the keys "L=" and "C=" the
    // second key is found at 8, which gives "0.5000" and "12.5000". With an empty `next` the whole
    // remainder is the first value.
    const auto value = [&](std::string_view key, std::string_view next) {
      if (!rest.starts_with(key)) {
        fail(line.number, "expected " + std::string(key) + " and a value");
      }
      std::size_t end = std::string::npos;
      if (!next.empty()) {
        end = rest.find(next, key.size());
        if (end == std::string::npos) {
          fail(line.number, "expected " + std::string(next) + " and a value");
        }
      }
      const std::string first =
          rest.substr(key.size(), end == std::string::npos ? std::string::npos
                                                           : end - key.size());
      return std::pair(first, end == std::string::npos
                                  ? std::string()
                                  : rest.substr(end + next.size()));
    };
    // Nothing is read as a number yet, so a bad value on this line shows up when the elements are
    // added, after the checks on the rest of the file.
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

  void addElement(const PendingElement& e) {
    const std::string number = std::to_string(e.ordinal);
    // Makes one part in SI units: an inductance of 7.9577 in a file that counts in nH becomes
    // 7.9577E-9 henries. Resistances are written in ohms and keep a factor of 1.
    const auto part = [&](PartKind kind, const std::string& text) {
      const char* what = kind == PartKind::kInductor    ? "the inductance"
                         : kind == PartKind::kCapacitor ? "the capacitance"
                                                        : "the resistance";
      const double unit = kind == PartKind::kInductor    ? inductanceUnit_
                          : kind == PartKind::kCapacitor ? capacitanceUnit_
                                                         : 1.0;
      const double written = numberOf(e.line, text, what);
      return namedPart(kind, siValue(e.line, written, unit, text, what),
                       letterOf(kind) + number);
    };
    if (e.keyword == "IND") {
      solver_.addPart(part(PartKind::kInductor, e.inductance), e.a, e.b,
                      e.line);
    } else if (e.keyword == "CAP") {
      solver_.addPart(part(PartKind::kCapacitor, e.capacitance), e.a, e.b,
                      e.line);
    } else if (e.keyword == "RES") {
      solver_.addPart(part(PartKind::kResistor, e.resistance), e.a, e.b,
                      e.line);
    } else {
      // The inductor is handed over first, which puts it ahead of the capacitor in the finished
      // branch.
      solver_.addPair(e.keyword == "SLC" ? Join::kSeries : Join::kParallel,
                      part(PartKind::kInductor, e.inductance),
                      part(PartKind::kCapacitor, e.capacitance), e.a, e.b,
                      e.line);
    }
  }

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

  void readSpice(std::size_t index) {
    bool ended = false;
    // These optionals stay empty until their statement turns up, and the checks after the loop
    // tell from that what the file lacks.
    std::optional<int> sourceNode;  // Vin's
    int sourceLine = 0;
    std::optional<int> feedNode;  // Rs's first node
    int sweepLine = 0;
    std::optional<double> rSource;
    std::optional<double> rLoad;
    std::map<std::string, int> names;  // upper case -> line
    std::vector<SpiceElement> elements;
    for (; index < lines_.size(); ++index) {
      const Line& line = lines_[index];
      if (isBlank(line.text) || line.text.starts_with('*')) continue;
      // Blank and comment lines are still allowed after .END, since they are skipped before this
      // test.
      if (ended) fail(line.number, "text after .END");
      const std::vector<std::string_view> words = wordsOf(line.text);
      const std::string name = upperCase(words[0]);
      if (name == ".END") {
        ended = true;
        continue;
      }
      if (name == ".PROBE") continue;
      if (name == ".AC") {
        readSpiceSweep(line, words);
        sweepLine = line.number;
        continue;
      }
      // A line that starts with "+" would continue the one before it in SPICE. That is not read
      // here, so it is refused rather than dropped.
      if (name.starts_with('.') || name.starts_with('+')) {
        fail(line.number, "unknown statement '" + std::string(words[0]) + "'");
      }
      // Names are compared in upper case, so L1 and l1 clash. Vin, Rs and RL pass through here
      // too, which is why their branches need no test for a second one.
      const auto [seen, added] = names.try_emplace(name, line.number);
      if (!added) {
        fail(line.number, std::string(words[0]) + " is given twice (line " +
                              std::to_string(seen->second) + ")");
      }
      if (name == "VIN") {
        // The magnitude has to be readable, but its value is not kept.
        if (words.size() != 5 || nodeOf(line.number, words[2]) != 0 ||
            upperCase(words[3]) != "AC" || !spiceValue(words[4])) {
          fail(line.number, "expected Vin <source node> 0 AC <magnitude>");
        }
        sourceNode = nodeOf(line.number, words[1]);
        sourceLine = line.number;
      } else if (name == "RS") {
        if (words.size() != 4)
          fail(line.number, "expected Rs <source node> <input node> <ohms>");
        // Set together with rSource, so the later test that Rs was given covers this node as well.
        feedNode = nodeOf(line.number, words[1]);
        reading_.inputNode = nodeOf(line.number, words[2]);
        inputLine_ = line.number;
        rSource = spiceResistance(line, words[3]);
      } else if (name == "RL") {
        if (words.size() != 4 || nodeOf(line.number, words[2]) != 0) {
          fail(line.number, "expected RL <output node> 0 <ohms>");
        }
        reading_.outputNode = nodeOf(line.number, words[1]);
        outputLine_ = line.number;
        rLoad = spiceResistance(line, words[3]);
      } else if (name[0] == 'L' || name[0] == 'C' || name[0] == 'R') {
        if (words.size() < 4) {
          fail(line.number,
               "expected " + std::string(words[0]) + ", two nodes and a value");
        }
        elements.push_back(spiceElement(line, words));
      } else {
        fail(line.number, "unknown statement '" + std::string(words[0]) + "'");
      }
    }
    if (!sourceNode) fail(lastLine(), "the file has no source Vin");
    if (!rSource) fail(lastLine(), "the file has no source resistance Rs");
    // Both optionals hold a value here, thanks to the two checks above.
    if (*feedNode != *sourceNode || *sourceNode == 0) {
      fail(sourceLine, "the source Vin at node " + std::to_string(*sourceNode) +
                           " does not drive Rs, which starts at node " +
                           std::to_string(*feedNode));
    }
    if (!rLoad) fail(lastLine(), "the file has no load RL");
    if (!sweepLine) fail(lastLine(), "the file has no .AC sweep");
    if (!ended) fail(lastLine(), "the file has no .END");
    checkPorts(names["RS"]);
    if (reading_.inputNode == *sourceNode ||
        reading_.outputNode == *sourceNode) {
      fail(sourceLine, "the source's node " + std::to_string(*sourceNode) +
                           " is a port of the filter");
    }
    reading_.ladder.rSource = *rSource;
    reading_.ladder.rLoad = *rLoad;
    // The units must be settled before the parts are moved to the solver, because the warnings
    // quote their names.
    settleSpiceUnits(elements, PartKind::kInductor);
    settleSpiceUnits(elements, PartKind::kCapacitor);
    // Has to come before the parts are added: a resistor that is there only as a DC path would
    // otherwise become part of the ladder or spoil its shape.
    dropDcAids(elements, *rSource, *rLoad);
    for (SpiceElement& e : elements) {
      // Tested after the shorted nodes have been renamed, so it sees the nodes the solver will
      // get.
      if (e.a == *sourceNode || e.b == *sourceNode) {
        fail(e.line, "the source's node " + std::to_string(*sourceNode) +
                         " is no node of the filter");
      }
      solver_.addPart(std::move(e.part), e.a, e.b, e.line);
    }
    LadderFileHeader& header = reading_.header;
    header.detailStart = header.sweepStart;
    header.detailStop = header.sweepStop;
    // The step is a fortieth of the sweep and does not depend on the count in the .AC line: from
    // 0.1 to 2.5 it is 2.4 / 40 = 0.06. The difference is taken in double to keep the rounding
    // small.
    header.sweepStep =
        static_cast<float>((static_cast<double>(header.sweepStop) -
                            static_cast<double>(header.sweepStart)) /
                           40.0);
  }

  // The writer's DC paths (kDcShuntAid, kDcSeriesAid): a resistor named
  // RDC<n> of at least a tenth of its size across a node is left out; one
  // named RDS<n> of at most ten times its size is a short, its nodes one
  // (the higher number, its own node, becomes the lower).
  static bool isAid(const SpiceElement& e, std::string_view prefix) {
    // At least one digit and nothing but digits must follow the prefix: RDC1 matches, while RDC
    // and RDCX do not.
    const std::string name = upperCase(e.part.name);
    return e.part.kind == PartKind::kResistor && name.starts_with(prefix) &&
           name.size() > prefix.size() &&
           name.find_first_not_of("0123456789", prefix.size()) ==
               std::string::npos;
  }
  static void dropDcAids(std::vector<SpiceElement>& elements, double rs,
                         double rl) {
    std::vector<SpiceElement> kept;
    std::map<int, int> shorted;
    for (SpiceElement& e : elements) {
      // The limit follows the larger termination: with 50 and 75 ohms it is 7.5 times kDcShuntAid.
      // A resistor below it stays in the network in spite of its name.
      if (isAid(e, "RDC") &&
          e.part.value >= 0.1 * kDcShuntAid * std::max(rs, rl)) {
        continue;
      }
      // The limit here follows the smaller termination, 500 times kDcSeriesAid for 50 and 75 ohms.
      // A short with both ends on one node is not taken, as it would map the node to itself and
      // the search below would not end.
      if (isAid(e, "RDS") && e.a != e.b &&
          e.part.value <= 10 * kDcSeriesAid * std::min(rs, rl)) {
        shorted[std::max(e.a, e.b)] = std::min(e.a, e.b);
        continue;
      }
      kept.push_back(std::move(e));
    }
    // Follows a chain of shorts to its end: with 5 to 3 and 3 to 1, node 5 becomes 1. Each step
    // leads to a lower number, so the loop ends, and the ground, being the lowest, keeps its
    // number.
    const auto node = [&](int n) {
      for (auto it = shorted.find(n); it != shorted.end();
           it = shorted.find(n)) {
        n = it->second;
      }
      return n;
    };
    // Done in a second pass, because a short may stand in the file after the parts whose nodes it
    // renames.
    for (SpiceElement& e : kept) {
      e.a = node(e.a);
      e.b = node(e.b);
    }
    elements = std::move(kept);
  }

  double spiceResistance(const Line& line, std::string_view text) const {
    const std::optional<SpiceValue> read = spiceValue(text);
    if (!read || !std::isfinite(read->number)) {
      fail(line.number,
           "cannot read the resistance '" + std::string(text) + "'");
    }
    return siValue(line.number, read->number, read->scale, text,
                   "the resistance");
  }

  // " L1 1  102     7.9577nH", " RC1 202  2 21213.2034", " C2 2  0     2.0000 "
  SpiceElement spiceElement(const Line& line,
                            const std::vector<std::string_view>& words) {
    SpiceElement e;
    e.line = line.number;
    // The caller has checked that the name starts with L, C or R, so what is neither of the first
    // two is a resistor.
    const char letter = upper(words[0][0]);
    e.part.kind = letter == 'L'   ? PartKind::kInductor
                  : letter == 'C' ? PartKind::kCapacitor
                                  : PartKind::kResistor;
    e.part.name = words[0];
    e.a = nodeOf(line.number, words[1]);
    e.b = nodeOf(line.number, words[2]);
    // Run together so that a blank between the number and its suffix, as in "7.9577 nH", does no
    // harm.
    e.valueText = joined(words, 3);
    const char* what = e.part.kind == PartKind::kInductor    ? "the inductance"
                       : e.part.kind == PartKind::kCapacitor ? "the capacitance"
                                                             : "the resistance";
    const std::optional<SpiceValue> read = spiceValue(e.valueText);
    if (!read || !std::isfinite(read->number)) {
      fail(line.number,
           std::string("cannot read ") + what + " '" + e.valueText + "'");
    }
    e.part.value =
        siValue(line.number, read->number, read->scale, e.valueText, what);
    // The header's unit the suffix spells: n, u, m before H; p, n, u, m
    // before F; none for the base unit.
    static const std::map<std::string, std::string> kInductors = {
        {"", "H"}, {"N", "nH"}, {"U", "uH"}, {"M", "mH"}};
    static const std::map<std::string, std::string> kCapacitors = {
        {"", "F"}, {"P", "pF"}, {"N", "nF"}, {"U", "uF"}, {"M", "mF"}};
    if (e.part.kind != PartKind::kResistor) {
      const auto& units =
          e.part.kind == PartKind::kInductor ? kInductors : kCapacitors;
      // A scale outside the table, such as MEG, leaves the unit empty. The value is still right,
      // and a warning follows when the units are settled.
      const auto unit = units.find(read->suffix);
      e.unit = unit == units.end() ? "" : unit->second;
    }
    return e;
  }

  // ".AC LIN 51     0.1000MEGHZ    2.5000MEGHZ"
  void readSpiceSweep(const Line& line,
                      const std::vector<std::string_view>& words) {
    if (words.size() != 5 || upperCase(words[1]) != "LIN" ||
        !readWrittenNumber(words[2])) {
      fail(line.number, "expected .AC LIN 51 <start> <stop>");
    }
    // Each number followed by its frequency unit, both the same.
    std::string unit;
    // The order matters, since each text that ends in MEGHZ also ends in GHZ, and all of these end
    // in HZ. The first match is therefore the longest.
    for (const char* candidate : {"MEGHZ", "GHZ", "KHZ", "HZ"}) {
      if (upperCase(words[3]).ends_with(candidate)) {
        unit = candidate;
        break;
      }
    }
    // A word no longer than the unit has no number in front of it. For "0.1000MEGHZ" the cut below
    // leaves "0.1000".
    if (unit.empty() || !upperCase(words[4]).ends_with(unit) ||
        words[3].size() == unit.size() || words[4].size() == unit.size()) {
      fail(line.number, "expected a start and a stop frequency with units");
    }
    LadderFileHeader& header = reading_.header;
    header.sweepStart = frequencyOf(
        line.number, words[3].substr(0, words[3].size() - unit.size()),
        "the sweep start");
    header.sweepStop = frequencyOf(
        line.number, words[4].substr(0, words[4].size() - unit.size()),
        "the sweep stop");
    checkRange(line.number, header.sweepStart, header.sweepStop, "the sweep");
    // The header spells megahertz as MHZ, while the PSPICE file writes MEG, as a plain M would
    // mean milli.
    header.frequencyUnit = unit == "MEGHZ" ? "MHZ" : unit;
    reading_.hertzPerUnit = unitMultiplier(header.frequencyUnit);
    header.frequencyScale = static_cast<float>(reading_.hertzPerUnit);
  }

  // The header's unit of the file's inductors (or capacitors): the unit
  // most of them are written in, the first of a tie; a warning for each
  // written in another.
  void settleSpiceUnits(const std::vector<SpiceElement>& elements,
                        PartKind kind) {
    const bool inductors = kind == PartKind::kInductor;
    std::map<std::string, int> counts;
    int most = 0;
    for (const SpiceElement& e : elements) {
      if (e.part.kind == kind && !e.unit.empty()) {
        // Counting and taking the maximum in one step: for nH, uH, nH the counts end at 2 and 1,
        // and `most` at 2.
        most = std::max(most, ++counts[e.unit]);
      }
    }
    // Stands when the file has no part of this kind, or none in a unit the header knows.
    std::string chosen = inductors ? "H" : "F";
    for (const SpiceElement& e : elements) {
      // Goes through the parts in file order, so of two units used equally often the one written
      // first is chosen.
      if (e.part.kind == kind && !e.unit.empty() && counts[e.unit] == most) {
        chosen = e.unit;
        break;
      }
    }
    LadderFileHeader& header = reading_.header;
    (inductors ? header.inductanceUnit : header.capacitanceUnit) = chosen;
    (inductors ? header.inductanceScale : header.capacitanceScale) =
        static_cast<float>(unitMultiplier(chosen));
    for (const SpiceElement& e : elements) {
      // A part in another unit keeps its value, which was scaled by its own suffix. The choice
      // affects the header and these warnings alone.
      if (e.part.kind != kind || e.unit == chosen) continue;
      const std::string writtenIn =
          e.unit.empty()  ? "a SPICE scale no unit of the file has"
          : e.unit == "H" ? "henries, having no suffix"
          : e.unit == "F" ? "farads, having no suffix"
                          : e.unit;
      reading_.warnings.push_back(
          "line " + std::to_string(e.line) + ": " + e.part.name + " '" +
          e.valueText + "' is in " + writtenIn + ", while the file's " +
          (inductors ? "inductances" : "capacitances") + " are in " + chosen +
          "; it is read as SPICE reads it");
    }
  }

  std::vector<Line> lines_;
  LadderFileReading reading_;
  LadderSolver solver_;
  // The lines that name the two ports, kept so that the solver can point at them when a port is
  // not met or not reached.
  int inputLine_ = 0;
  int outputLine_ = 0;
  // Whether the FREQ, CAP and IND lines have been seen, in that order.
  bool named_[3] = {false, false, false};
  bool unitsNamed_ = false;
  // Multipliers for the values of TOUCHSTONE and MMICAD parts. The PSPICE reader does not use
  // them.
  double inductanceUnit_ = 1;
  double capacitanceUnit_ = 1;
  std::vector<PendingElement> elements_;
};

}  // namespace

LadderFileReading readLadderFile(std::string_view text) {
  try {
    return FileReader(text).read();
  } catch (const Failure& failure) {
    // Starts from a fresh result, so that nothing read before the failure shows beside the error.
    // Other exceptions, such as running out of memory, pass on to the caller.
    LadderFileReading reading;
    reading.error = failure.message;
    reading.errorLine = failure.line;
    return reading;
  }
}

}  // namespace korvel
