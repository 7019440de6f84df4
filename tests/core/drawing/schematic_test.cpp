// The schematic of a ladder, read back without a renderer from the data
// attributes the drawing writes for that purpose: no label overlaps
// another label, a symbol or a wire, whatever the design; every part is
// drawn and labelled with its value; the wires, followed end to end, join
// each symbol's ends to the nodes the ladder puts them on. And the outside
// world: every picture is XML that Python's parser reads, rsvg-convert
// renders it, and the rendered text stays inside the boxes the drawing
// reserved for it.
#include "core/drawing/schematic.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/ladder/component_loss.h"
#include "core/ladder/ladder_check.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/standard_values.h"
#include "support/designed_filters.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------
// A small reader of the SVG's elements and their attributes.

struct Element {
  std::string tag;
  std::map<std::string, std::string> attributes;
  std::vector<std::string> lines;  // a text's tspans

  // A missing attribute and an empty one both give an empty string, which lets describe() join
  // several names without asking which of them exist.
  std::string attribute(const std::string& name) const {
    const auto it = attributes.find(name);
    return it == attributes.end() ? std::string() : it->second;
  }
  // The class is compared as a whole string, so an element given a second class would no longer
  // match.
  bool is(const std::string& t, const std::string& cls) const {
    return tag == t && attribute("class") == cls;
  }
};

std::string unescaped(std::string text) {
  // The ampersand comes last on purpose. "&amp;lt;" must end as the text "&lt;"; decoding "&amp;"
  // first would leave "&lt;" for a later pass to turn into "<".
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities) {
    // The search resumes one character on, just behind the single character put in, so an
    // ampersand produced here is not decoded twice.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + 1)) {
      text.replace(at, std::string(from).size(), to);
    }
  }
  return text;
}

// Returns a flat list in document order, without nesting. Closing tags do not match, since a
// letter must follow the "<". Attribute values must stand in double quotes, as the patterns accept
// nothing else.
std::vector<Element> readElements(const std::string& svg) {
  static const std::regex tagPattern(
      R"(<([a-zA-Z]+)((?:\s+[\w:-]+="[^"]*")*)\s*/?>)");
  // The raw string needs the delimiter "re" because the pattern itself contains a parenthesis
  // followed by a quote, which would end a plain raw string early.
  static const std::regex attributePattern(R"re(([\w:-]+)="([^"]*)")re");
  static const std::regex tspanPattern(R"(<tspan[^>]*>([^<]*)</tspan>)");
  std::vector<Element> elements;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), tagPattern);
       it != std::sregex_iterator(); ++it) {
    Element e;
    e.tag = (*it)[1];
    const std::string attributes = (*it)[2];
    for (auto a = std::sregex_iterator(attributes.begin(), attributes.end(),
                                       attributePattern);
         a != std::sregex_iterator(); ++a) {
      e.attributes[(*a)[1]] = unescaped((*a)[2]);
    }
    if (e.tag == "text") {
      // The match ends behind the opening tag, so the text's content runs from there to the
      // closing tag. Only what stands inside tspans becomes a line; bare text would leave the list
      // empty.
      const auto from = static_cast<std::size_t>(it->position() + it->length());
      const std::size_t to = svg.find("</text>", from);
      const std::string inner = svg.substr(from, to - from);
      for (auto t =
               std::sregex_iterator(inner.begin(), inner.end(), tspanPattern);
           t != std::sregex_iterator(); ++t) {
        e.lines.push_back(unescaped((*t)[1]));
      }
    }
    // The tspans are already kept as lines of their text element, so they are not listed a second
    // time.
    if (e.tag != "tspan") elements.push_back(std::move(e));
  }
  return elements;
}

// Reading stops at the first thing that is not a number: "1 2 x" gives two values. Callers that
// check the count thereby also notice a malformed attribute.
std::vector<double> numbers(const std::string& text) {
  std::vector<double> out;
  std::istringstream in(text);
  for (double v; in >> v;) out.push_back(v);
  return out;
}

// The corner x, y is the upper left one, because y grows downwards in SVG; y + h is therefore the
// lower edge.
struct Box {
  double x = 0, y = 0, w = 0, h = 0;
};
Box boxOf(const Element& e) {
  const std::vector<double> v = numbers(e.attribute("data-box"));
  // The failure is recorded without stopping the test, and the empty box returned lets the
  // caller's loops carry on to the remaining elements.
  if (v.size() != 4) {
    ADD_FAILURE() << "<" << e.tag << " class=" << e.attribute("class")
                  << "> has no data-box";
    return {};
  }
  return {v[0], v[1], v[2], v[3]};
}

struct Point {
  double x = 0, y = 0;
};
struct Segment {
  Point a, b;
};

// Boxes that share more than an edge (touching is allowed).
bool overlap(const Box& p, const Box& q) {
  // With the slack, boxes spanning 0 to 10 and 10 to 20 do not overlap, as 10.01 < 10 fails.
  // Coordinates printed with a small rounding error therefore still count as touching.
  constexpr double kSlack = 0.01;
  return p.x + kSlack < q.x + q.w && q.x + kSlack < p.x + p.w &&
         p.y + kSlack < q.y + q.h && q.y + kSlack < p.y + p.h;
}

// A wire through the inside of a box (Liang-Barsky clipping against the
// box shrunk a little, so a wire along its edge does not count).
bool crosses(const Segment& s, const Box& box) {
  constexpr double kSlack = 0.01;
  const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
  // The range t0 to t1 is the part of the segment still inside the box, beginning with the whole
  // segment. Take a wire from x = 0 to 20 and a box from x = 5 to 9: the left side raises t0 to
  // 5.01 / 20 = 0.2505 and the right side lowers t1 to 8.99 / 20 = 0.4495. A range is left, so the
  // wire crosses if its height also lies within the box.
  double t0 = 0, t1 = 1;
  const double p[] = {-dx, dx, -dy, dy};
  const double q[] = {
      s.a.x - (box.x + kSlack), (box.x + box.w - kSlack) - s.a.x,
      s.a.y - (box.y + kSlack), (box.y + box.h - kSlack) - s.a.y};
  for (int i = 0; i < 4; ++i) {
    // A horizontal or vertical wire is parallel to two of the sides, and dividing by zero must be
    // avoided. It is either outside such a side, which settles the matter, or that side does not
    // limit it.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    // A negative p means the segment enters through this side and a positive one that it leaves,
    // hence the latest entry and the earliest exit are kept.
    if (p[i] < 0) {
      t0 = std::max(t0, r);
    } else {
      t1 = std::min(t1, r);
    }
    if (t0 > t1) return false;
  }
  return true;
}

std::string describe(const Element& e) {
  // Symbols, labels, node numbers and connectors carry their names in different attributes. Absent
  // ones add nothing, so joining the four serves for any of them.
  std::string name = e.attribute("data-ref") + e.attribute("data-label-for") +
                     e.attribute("data-node") + e.attribute("data-name");
  return e.tag + "." + e.attribute("class") + "[" + name + "]";
}

// ---------------------------------------------------------------------
// The designs.

enum class Kind { kPrototype, kLowpass, kHighpass, kBandpass };

testing::DesignedFilter filterOf(const testing::DesignedFilter& prototype,
                                 Kind kind) {
  switch (kind) {
    case Kind::kPrototype:
      return prototype;
    case Kind::kLowpass:
      return testing::lowpassFilter(prototype, 50, 100e6f, testing::kGigahertz);
    case Kind::kHighpass:
      return testing::highpassFilter(prototype, 50, 1e9f, testing::kGigahertz);
    case Kind::kBandpass:
      return testing::bandpassFilter(prototype, 50, 88e6f, 108e6f,
                                     testing::kMegahertzPico);
  }
  // Reached by none of the listed kinds; it gives the function a value on the path after the
  // switch.
  return prototype;
}

Ladder designedLadder(int n, Kind kind) {
  // Series first for even N, shunt first for odd, as a user might choose.
  const auto f = filterOf(
      testing::butterworthFilter(static_cast<float>(n), 1, n % 2 == 0), kind);
  // The ladder is taken from the circuit record, not from the filter's own ladder, so names and
  // values are those the record yields.
  return circuitLadder(f.circuit, f.design, ValueSource::kAsWritten);
}

Network part(PartKind kind, double value, const char* name) {
  return partNetwork(kind, value, name);
}

// Elliptic-style arms and their bandstop images, in both orientations, and
// branches that do not alternate.
Ladder nestedLadder() {
  // Part names must be unique, since the tests look parts up by name and expect one drawing of
  // each. The three series arms lead from node 1 to 2, 2 to 3 and 3 to 4, which puts the load and
  // the last two shunt arms on node 4.
  Ladder ladder;
  ladder.rSource = 50;
  ladder.rLoad = 75;
  ladder.branches.push_back(networkBranch(
      true,
      parallelNetwork({seriesNetwork({part(PartKind::kInductor, 1e-7, "L1"),
                                      part(PartKind::kCapacitor, 1e-11, "C1")}),
                       part(PartKind::kInductor, 2.2e-7, "L2"),
                       part(PartKind::kCapacitor, 3.3e-12, "C2")})));
  ladder.branches.push_back(networkBranch(
      false,
      parallelNetwork({seriesNetwork({part(PartKind::kInductor, 1e-7, "L3"),
                                      part(PartKind::kCapacitor, 1e-11, "C3")}),
                       part(PartKind::kInductor, 2.2e-7, "L4"),
                       part(PartKind::kCapacitor, 3.3e-12, "C4")})));
  ladder.branches.push_back(networkBranch(
      false, seriesNetwork(
                 {part(PartKind::kInductor, 4.7e-8, "L5"),
                  part(PartKind::kResistor, 0.5, "RL5"),
                  parallelNetwork({part(PartKind::kCapacitor, 1e-10, "C5"),
                                   part(PartKind::kResistor, 1e5, "RC5")})})));
  // Two series arms in a row, the second a deep tree.
  ladder.branches.push_back(
      networkBranch(true, part(PartKind::kInductor, 1.5e-6, "L6")));
  ladder.branches.push_back(networkBranch(
      true, seriesNetwork(
                {parallelNetwork(
                     {seriesNetwork({part(PartKind::kInductor, 1e-8, "L7"),
                                     part(PartKind::kCapacitor, 1e-12, "C7")}),
                      part(PartKind::kResistor, 1e3, "R7")}),
                 part(PartKind::kCapacitor, 2.2e-9, "C8")})));
  // Two shunt arms on one node.
  ladder.branches.push_back(
      networkBranch(false, part(PartKind::kCapacitor, 1e-11, "C9")));
  ladder.branches.push_back(
      networkBranch(false, part(PartKind::kCapacitor, 2e-11, "C10")));
  return ladder;
}

struct Design {
  std::string label;
  Ladder ladder;
  SchematicOptions options;
};

// Each test that draws runs over this list, apart from the row width test, so a new shape of
// ladder added here is at once checked for overlaps, labels, wiring and rendering. The label
// appears in the failure trace and should tell the design apart.
std::vector<Design> designs() {
  std::vector<Design> out;
  const std::pair<Kind, const char*> kinds[] = {{Kind::kPrototype, "prototype"},
                                                {Kind::kLowpass, "lowpass"},
                                                {Kind::kHighpass, "highpass"},
                                                {Kind::kBandpass, "bandpass"}};
  for (const int n : {2, 5, 20}) {
    for (const auto& [kind, name] : kinds) {
      out.push_back({std::string(name) + " N=" + std::to_string(n),
                     designedLadder(n, kind),
                     {}});
    }
  }
  // Lossy parts: a resistor in series with each L, across each C.
  for (const int n : {5, 20}) {
    ComponentQ q;
    q.inductorQ = 100;
    q.capacitorQ = 500;
    // Midway between the band edges of 88 and 108 MHz that filterOf() gives the bandpass. The
    // lowpass, cut off at 100 MHz, uses the same frequency.
    q.hertz = 98e6;
    out.push_back({"lossy lowpass N=" + std::to_string(n),
                   lossyLadder(designedLadder(n, Kind::kLowpass), q),
                   {}});
    out.push_back({"lossy bandpass N=" + std::to_string(n),
                   lossyLadder(designedLadder(n, Kind::kBandpass), q),
                   {}});
  }
  // Standard values, the designed value beside or instead.
  for (const auto place :
       {SchematicOptions::Place::kBeside, SchematicOptions::Place::kInstead}) {
    // The first pair is spelt out so that the list's element type can be deduced; the second, in
    // bare braces, then converts to it.
    for (const auto& [kind, name] : {std::pair{Kind::kLowpass, "lowpass"},
                                     {Kind::kBandpass, "bandpass"}}) {
      const StandardValueLadder standard =
          standardValueLadder(designedLadder(20, kind), ESeries::kE12);
      Design d{std::string("E12 ") + name + " N=20" +
                   (place == SchematicOptions::Place::kBeside ? " beside"
                                                              : " instead"),
               standard.ladder,
               {}};
      d.options.secondTextPlace = place;
      for (const StandardValueChange& change : standard.changes) {
        // The designed value is written in nH for an inductor and in pF otherwise, with no unit:
        // 4.623e-8 H becomes "46.23". The tests compare the drawn text with this string literally.
        char text[32];
        std::snprintf(text, sizeof text, "%.4g",
                      change.designed /
                          (change.kind == PartKind::kInductor ? 1e-9 : 1e-12));
        d.options.secondTexts[change.name] = text;
      }
      out.push_back(std::move(d));
    }
  }
  out.push_back({"nested arms", nestedLadder(), {}});
  Design titled{"nested arms, titled", nestedLadder(), {}};
  // The angle brackets and the ampersand are not legal as they stand in XML text, so a title
  // written without escaping would fail the parse test.
  titled.options.title = "Elliptic <draft> & bandstop \"arms\"";
  out.push_back(titled);
  Design narrow{
      "lowpass N=5, one branch a row", designedLadder(5, Kind::kLowpass), {}};
  narrow.options.maxRowWidth = 10;
  out.push_back(narrow);
  // The smallest drawing: source, source resistor and load. With no series arm the node count
  // stays at 1, so both resistors meet on node 1.
  Design nothing{"no branches", {}, {}};
  nothing.ladder.rSource = 50;
  nothing.ladder.rLoad = 50;
  out.push_back(nothing);
  return out;
}

// ---------------------------------------------------------------------
// What a drawing must show, worked out here from the ladder.

struct Expected {
  std::string kind;
  // Two node names with a space between, in drawing order: "2 3" and "3 2" are different here,
  // because the string is compared as it stands and the first name belongs to the first drawn end.
  std::string nodes;
  double value = 0;
  const char* unit = "";
};

const char* kindText(PartKind kind) {
  switch (kind) {
    case PartKind::kInductor:
      return "inductor";
    case PartKind::kCapacitor:
      return "capacitor";
    case PartKind::kResistor:
      return "resistor";
  }
  return "";
}
const char* unitText(PartKind kind) {
  switch (kind) {
    case PartKind::kInductor:
      return "H";
    case PartKind::kCapacitor:
      return "F";
    case PartKind::kResistor:
      return "Ω";
  }
  return "";
}

// Inner nodes: the branch's source-side node and a letter, counted per
// ladder node in drawing order.
struct Walker {
  // Keyed by part name, so two parts of one name would fall together into a single entry.
  std::map<std::string, Expected> parts;
  // The counts last for the whole ladder, not for one branch. Two arms hanging on the same node
  // would otherwise both call their first inner node "2a" and appear joined.
  std::map<std::string, int> letters;

  std::string inner(const std::string& base) {
    const int n = letters[base]++;
    std::string name = base;
    // After z come two letters: count 0 gives "2a", 25 gives "2z", 26 gives "2aa" and 52 gives
    // "2ba". The scheme reaches "zz" at count 701.
    if (n >= 26) name += static_cast<char>('a' + n / 26 - 1);
    name += static_cast<char>('a' + n % 26);
    return name;
  }
  // Descends the tree with the two nodes a network lies between, and records the parts at its
  // leaves. Parallel members share both nodes; series members are chained through new inner nodes.
  // The order of descent decides the letters, so it must be the order in which the drawing names
  // its nodes.
  void walk(const Network& network, const std::string& a, const std::string& b,
            const std::string& base) {
    switch (network.join) {
      case Join::kPart:
        parts[network.part.name] = {kindText(network.part.kind), a + " " + b,
                                    network.part.value,
                                    unitText(network.part.kind)};
        return;
      case Join::kParallel:
        for (const Network& m : network.members) walk(m, a, b, base);
        return;
      case Join::kSeries: {
        std::string from = a;
        for (std::size_t i = 0; i < network.members.size(); ++i) {
          // The last member ends on b and takes no letter. The node is named before the member is
          // walked, so an outer chain gets its letter ahead of chains nested in it: in the arm
          // from 3 to 4 of the nested ladder, C8 begins at 3a while L7 and C7 meet at 3b.
          const std::string to =
              i + 1 == network.members.size() ? b : inner(base);
          walk(network.members[i], from, to, base);
          from = to;
        }
        return;
      }
    }
  }
};

std::map<std::string, Expected> expectedParts(const Ladder& ladder) {
  Walker walker;
  int node = 1;
  // generalLadder() comes first because the walk needs a network tree in every branch, also where
  // the ladder holds plain parts. A series arm moves on to the next node; a shunt arm goes to
  // ground and stays on its node.
  for (const LadderBranch& branch : generalLadder(ladder).branches) {
    const std::string here = std::to_string(node);
    if (branch.series) {
      walker.walk(*branch.network, here, std::to_string(node + 1), here);
      ++node;
    } else {
      walker.walk(*branch.network, here, "0", here);
    }
  }
  // The source's far side has the node name 100, which the ladder nodes, counted up from 1, do not
  // reach in these designs. The load can only be added after the loop, when the count has arrived
  // at the output node.
  walker.parts["Vin"] = {"source", "100 0", 0, ""};
  walker.parts["Rs"] = {"resistor", "100 1", ladder.rSource, "Ω"};
  walker.parts["RL"] = {"resistor", std::to_string(node) + " 0", ladder.rLoad,
                        "Ω"};
  return walker.parts;
}

// "46.23 nH" -> 46.23E-9 when its unit is `unit`.
std::optional<double> engineeringValue(const std::string& text,
                                       const std::string& unit) {
  // The number must fill the text up to the space and the unit must end the rest; what lies
  // between is the prefix. For "46.23 nH" that is 46.23 and "n", giving 4.623e-8. Anything else
  // yields no value, so a leftover second text in parentheses is not silently accepted.
  const std::size_t space = text.find(' ');
  if (space == std::string::npos) return std::nullopt;
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + space, v);
  if (r.ptr != text.data() + space) return std::nullopt;
  std::string rest = text.substr(space + 1);
  // The lengths are in bytes. That is right for the two-byte ohm sign too, as the text and the
  // unit hold the same bytes.
  if (rest.size() < unit.size() ||
      rest.compare(rest.size() - unit.size(), unit.size(), unit) != 0) {
    return std::nullopt;
  }
  const std::string prefix = rest.substr(0, rest.size() - unit.size());
  const std::map<std::string, double> scale = {
      {"p", 1e-12}, {"n", 1e-9}, {"µ", 1e-6}, {"u", 1e-6}, {"m", 1e-3},
      {"", 1},      {"k", 1e3},  {"M", 1e6},  {"G", 1e9}};
  const auto it = scale.find(prefix);
  if (it == scale.end()) return std::nullopt;
  return v * it->second;
}

// ---------------------------------------------------------------------

TEST(Schematic, NoLabelOverlapsALabelASymbolOrAWire) {
  for (const Design& d : designs()) {
    SCOPED_TRACE(d.label);
    const std::vector<Element> elements =
        readElements(schematicSvg(d.ladder, d.options));
    // These point into the vector above, which must not grow or be moved while they are in use.
    std::vector<const Element*> labels, symbols;
    std::vector<Segment> wires;
    for (const Element& e : elements) {
      // Node numbers and titles count as labels here as soon as they carry a box, not only the
      // labels of parts.
      if (e.tag == "text" && e.attributes.count("data-box")) {
        labels.push_back(&e);
      } else if (e.is("g", "part") || e.is("g", "connector") ||
                 e.is("g", "ground")) {
        symbols.push_back(&e);
      } else if (e.is("line", "wire")) {
        const auto v =
            numbers(e.attribute("x1") + " " + e.attribute("y1") + " " +
                    e.attribute("x2") + " " + e.attribute("y2"));
        wires.push_back({{v[0], v[1]}, {v[2], v[3]}});
      }
    }
    // Without labels the loops below would check nothing and the test would pass on an empty
    // picture.
    ASSERT_FALSE(labels.empty());
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const Box box = boxOf(*labels[i]);
      // A box of no width cannot be crossed by a wire in the sense of crosses(), so such a label
      // would slip through the wire check.
      EXPECT_GT(box.w, 0) << describe(*labels[i]);
      // Starting behind i takes each pair once and spares a label the comparison with itself.
      for (std::size_t j = i + 1; j < labels.size(); ++j) {
        EXPECT_FALSE(overlap(box, boxOf(*labels[j])))
            << describe(*labels[i]) << " and " << describe(*labels[j]);
      }
      for (const Element* symbol : symbols) {
        EXPECT_FALSE(overlap(box, boxOf(*symbol)))
            << describe(*labels[i]) << " and " << describe(*symbol);
      }
      for (const Segment& wire : wires) {
        EXPECT_FALSE(crosses(wire, box))
            << describe(*labels[i]) << " and the wire " << wire.a.x << ","
            << wire.a.y << " " << wire.b.x << "," << wire.b.y;
      }
    }
    // Symbols keep apart too.
    for (std::size_t i = 0; i < symbols.size(); ++i) {
      for (std::size_t j = i + 1; j < symbols.size(); ++j) {
        EXPECT_FALSE(overlap(boxOf(*symbols[i]), boxOf(*symbols[j])))
            << describe(*symbols[i]) << " and " << describe(*symbols[j]);
      }
    }
  }
}

TEST(Schematic, EveryPartIsDrawnAndLabelledWithItsValue) {
  for (const Design& d : designs()) {
    SCOPED_TRACE(d.label);
    const auto expected = expectedParts(d.ladder);
    const std::vector<Element> elements =
        readElements(schematicSvg(d.ladder, d.options));
    std::map<std::string, int> drawn;
    std::map<std::string, const Element*> labels;
    for (const Element& e : elements) {
      if (e.is("g", "part")) ++drawn[e.attribute("data-ref")];
      if (e.is("text", "label")) {
        EXPECT_EQ(labels.count(e.attribute("data-label-for")), 0u)
            << "two labels for " << e.attribute("data-label-for");
        labels[e.attribute("data-label-for")] = &e;
      }
    }
    // Equal sizes here and a count of one for each expected name below together rule out missing,
    // doubled and surplus parts. The size must be read first, because drawn[ref] adds an entry for
    // a name that is missing.
    EXPECT_EQ(drawn.size(), expected.size());
    for (const auto& [ref, part] : expected) {
      EXPECT_EQ(drawn[ref], 1) << ref;
      ASSERT_EQ(labels.count(ref), 1u) << ref;
      const std::vector<std::string>& lines = labels[ref]->lines;
      ASSERT_FALSE(lines.empty()) << ref;
      EXPECT_EQ(lines[0], ref);
      // The source needs only its name in the label, as it has no value to compare.
      if (part.kind == "source") continue;
      ASSERT_EQ(lines.size(), 2u) << ref;
      const auto second = d.options.secondTexts.find(ref);
      // In place of the value, the second text must be the whole line, so there is no number left
      // to check for this part.
      if (second != d.options.secondTexts.end() &&
          d.options.secondTextPlace == SchematicOptions::Place::kInstead) {
        EXPECT_EQ(lines[1], second->second) << ref;
        continue;
      }
      std::string valueText = lines[1];
      if (second != d.options.secondTexts.end()) {
        // Beside the value, the second text follows in parentheses. From "47 nH (46.23)" the tail
        // " (46.23)" is checked and cut off, and "47 nH" remains for the comparison with the
        // part's value.
        const std::string tail = " (" + second->second + ")";
        ASSERT_GT(valueText.size(), tail.size()) << ref;
        EXPECT_EQ(valueText.substr(valueText.size() - tail.size()), tail)
            << ref;
        valueText.resize(valueText.size() - tail.size());
      }
      // Four significant digits: within half a unit of the fourth.
      const auto shown = engineeringValue(valueText, part.unit);
      ASSERT_TRUE(shown.has_value()) << ref << ": " << valueText;
      // Relative to the value, the rounding error is largest just above 1.000, where half a unit
      // of the fourth digit is 0.0005 / 1 = 5e-4. The one tolerance therefore covers the other
      // leading digits as well.
      EXPECT_NEAR(*shown, part.value, 5e-4 * std::fabs(part.value))
          << ref << ": " << valueText;
    }
  }
}

// Union-find over points of the drawing, keyed by their coordinates.
class Joins {
 public:
  int id(Point p) {
    // Points are keyed in hundredths of a drawing unit, so 12.001 and 12.004 are the same point.
    // This absorbs differences in the last printed digits between a wire's end and a symbol's.
    const auto key =
        std::make_pair(std::lround(p.x * 100), std::lround(p.y * 100));
    const auto [it, added] =
        ids_.try_emplace(key, static_cast<int>(up_.size()));
    // A new point starts as its own root. Both vectors grow together, which keeps an id valid as
    // an index into either.
    if (added) {
      up_.push_back(it->second);
      points_.push_back(p);
    }
    return it->second;
  }
  int root(int i) {
    while (up_[static_cast<std::size_t>(i)] != i) {
      // Halves the path on the way up by hanging each visited point on its grandparent. This
      // shortens later searches and leaves the root unchanged.
      i = up_[static_cast<std::size_t>(i)] =
          up_[static_cast<std::size_t>(up_[static_cast<std::size_t>(i)])];
    }
    return i;
  }
  void join(int a, int b) { up_[static_cast<std::size_t>(root(a))] = root(b); }
  // The reference is to the live vector, which id() may reallocate; copy it before asking for
  // further ids.
  const std::vector<Point>& points() const { return points_; }

 private:
  std::map<std::pair<long, long>, int> ids_;
  std::vector<int> up_;
  std::vector<Point> points_;
};

bool onSegment(Point p, const Segment& s) {
  constexpr double kSlack = 0.02;
  // The cross product is the distance from the line times the segment's length, hence the limit
  // scaled by the length. For a wire from (0, 0) to (10, 0) the limit is 0.2: the point (4, 0.01)
  // gives 0.1 and lies on it, (4, 0.05) gives 0.5 and does not. The floor of 1 keeps very short
  // wires from having almost no tolerance.
  const double cross =
      (s.b.x - s.a.x) * (p.y - s.a.y) - (s.b.y - s.a.y) * (p.x - s.a.x);
  const double length = std::hypot(s.b.x - s.a.x, s.b.y - s.a.y);
  if (std::fabs(cross) > kSlack * std::max(length, 1.0)) return false;
  // The line through the wire goes on beyond its ends, so the point must also lie within the
  // wire's extent.
  return p.x >= std::min(s.a.x, s.b.x) - kSlack &&
         p.x <= std::max(s.a.x, s.b.x) + kSlack &&
         p.y >= std::min(s.a.y, s.b.y) - kSlack &&
         p.y <= std::max(s.a.y, s.b.y) + kSlack;
}

TEST(Schematic, TheWiresJoinEverySymbolToItsNodes) {
  for (const Design& d : designs()) {
    SCOPED_TRACE(d.label);
    const auto expected = expectedParts(d.ladder);
    const std::vector<Element> elements =
        readElements(schematicSvg(d.ladder, d.options));

    // The order matters: first the elements register their points and the wires join their own
    // ends, then junctions along wires are added, then flags and grounds. Only after that are the
    // groups final and may be compared with the node names.
    Joins joins;
    std::vector<Segment> wires;
    struct End {
      std::string owner;
      std::string node;
      int id;
    };
    std::vector<End> ends;
    std::map<std::string, std::vector<int>> flags;
    std::vector<int> grounds;
    for (const Element& e : elements) {
      if (e.is("line", "wire")) {
        const auto v =
            numbers(e.attribute("x1") + " " + e.attribute("y1") + " " +
                    e.attribute("x2") + " " + e.attribute("y2"));
        const Segment s{{v[0], v[1]}, {v[2], v[3]}};
        wires.push_back(s);
        // Only wires join points. The two ends of a part stay apart, as they belong to different
        // nodes.
        joins.join(joins.id(s.a), joins.id(s.b));
      } else if (e.is("g", "part")) {
        const std::string ref = e.attribute("data-ref");
        const auto it = expected.find(ref);
        // Fatal, because the iterator is dereferenced on the next lines.
        ASSERT_NE(it, expected.end()) << "a part not in the ladder: " << ref;
        EXPECT_EQ(e.attribute("data-kind"), it->second.kind) << ref;
        EXPECT_EQ(e.attribute("data-nodes"), it->second.nodes) << ref;
        const auto nodes = e.attribute("data-nodes");
        const auto v = numbers(e.attribute("data-ends"));
        ASSERT_EQ(v.size(), 4u) << ref;
        const std::size_t space = nodes.find(' ');
        // The first coordinate pair goes with the first node name and the second with the second,
        // so a part drawn the wrong way round shows up as an end on the wrong node.
        ends.push_back({ref, nodes.substr(0, space), joins.id({v[0], v[1]})});
        ends.push_back({ref, nodes.substr(space + 1), joins.id({v[2], v[3]})});
      } else if (e.is("g", "connector")) {
        const auto v = numbers(e.attribute("data-ends"));
        ASSERT_EQ(v.size(), 2u);
        const int id = joins.id({v[0], v[1]});
        flags[e.attribute("data-name")].push_back(id);
        ends.push_back(
            {"flag " + e.attribute("data-name"), e.attribute("data-node"), id});
      } else if (e.is("g", "ground")) {
        const auto v = numbers(e.attribute("data-ends"));
        ASSERT_EQ(v.size(), 2u);
        grounds.push_back(joins.id({v[0], v[1]}));
        ends.push_back({"ground", "0", grounds.back()});
      }
    }
    EXPECT_FALSE(grounds.empty());
    // A wire's end, or a symbol's, on another wire is a junction there.
    const std::vector<Point> points = joins.points();
    // Joining with one end of the wire is enough, as its two ends were joined before. Two wires
    // that merely cross have no end at the crossing and stay separate. The loop runs over a copy
    // of the points, so calls of id() cannot disturb it.
    for (std::size_t i = 0; i < points.size(); ++i) {
      for (const Segment& s : wires) {
        if (onSegment(points[i], s)) {
          joins.join(static_cast<int>(i), joins.id(s.a));
        }
      }
    }
    // Flags of one name are one node; every ground is the ground.
    for (const auto& [name, ids] : flags) {
      // A flag stands where the drawing leaves one place and where it takes up again, so a name
      // seen once is a wire leading nowhere.
      EXPECT_EQ(ids.size(), 2u) << "flag " << name;
      for (const int id : ids) joins.join(id, ids.front());
    }
    for (const int id : grounds) joins.join(id, grounds.front());

    // Each node name is one group of joined wires, and no two names share
    // one.
    std::map<std::string, int> groupOf;
    std::map<int, std::string> nameOf;
    for (const End& end : ends) {
      const int group = joins.root(end.id);
      // The first end seen sets the group for its node name, and later ends must agree. A
      // difference means an open connection.
      const auto [it, added] = groupOf.try_emplace(end.node, group);
      EXPECT_EQ(it->second, group) << end.owner << "'s end on " << end.node
                                   << " is not joined to the rest of that node";
      // The same table the other way round: a group that already has another name means two nodes
      // are shorted together.
      const auto [named, fresh] = nameOf.try_emplace(group, end.node);
      EXPECT_EQ(named->second, end.node)
          << end.owner << "'s end on " << end.node << " is joined to node "
          << named->second;
    }
    // Every ladder node's number stands above the top line of that node.
    for (const Element& e : elements) {
      if (!e.is("text", "node")) continue;
      const std::string node = e.attribute("data-node");
      // Fatal checks guard what follows: the number's text must be the node name itself, and the
      // node must already have a group for the lookup below.
      ASSERT_EQ(e.lines, std::vector<std::string>{node});
      ASSERT_EQ(groupOf.count(node), 1u) << "node " << node;
      const Box box = boxOf(e);
      bool found = false;
      for (const Segment& s : wires) {
        // y grows downwards, so a positive distance means that the wire runs below the number. It
        // must be horizontal, less than 8 units away and reach across the full width of the box.
        const double below = s.a.y - (box.y + box.h);
        if (s.a.y == s.b.y && below > 0 && below < 8 &&
            std::min(s.a.x, s.b.x) <= box.x &&
            std::max(s.a.x, s.b.x) >= box.x + box.w) {
          found = true;
          EXPECT_EQ(joins.root(joins.id(s.a)), groupOf[node])
              << "node " << node << "'s number stands over another node";
        }
      }
      EXPECT_TRUE(found) << "node " << node << "'s number is over no wire";
    }
  }
}

TEST(Schematic, RowsKeepWithinTheWidthGiven) {
  // The 20-pole lowpass at several widths: each row of the drawing within
  // the width (plus the margin of 16 on either side); narrower, more rows.
  const Ladder ladder = designedLadder(20, Kind::kLowpass);
  std::size_t previousFlags = 0;
  // The widths must fall from one pass to the next, since the test compares the flag count with
  // that of the wider drawing before it.
  for (const double width : {3000.0, 1500.0, 1000.0, 600.0}) {
    SCOPED_TRACE(width);
    SchematicOptions options;
    options.maxRowWidth = width;
    const std::vector<Element> elements =
        readElements(schematicSvg(ladder, options));
    ASSERT_EQ(elements.front().tag, "svg");
    const auto viewBox = numbers(elements.front().attribute("viewBox"));
    ASSERT_EQ(viewBox.size(), 4u);
    // The 32 are the two margins of 16. The picture's width is that of its widest row, so one
    // comparison covers the rows together.
    EXPECT_LE(viewBox[2], width + 32);
    std::size_t flags = 0;
    for (const Element& e : elements) flags += e.is("g", "connector");
    EXPECT_GE(flags, previousFlags);
    previousFlags = flags;
  }
  // If no width had forced a break, the count would have been 0 throughout and the comparisons
  // above would have held without testing anything.
  EXPECT_GT(previousFlags, 0u);
}

// ---------------------------------------------------------------------
// The outside world.

int shell(const std::string& command) {
  // std::system() gives a wait status, not the exit code, so it must be unpacked. A command ended
  // by a signal gives -1, which no caller takes for success.
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Keeps the shell from splitting a path at its spaces. The text itself must not contain a single
// quote, which would end the quoting.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

bool rsvgAvailable() {
  // When the program is missing the shell itself returns a nonzero status, so no separate search
  // of the path is needed.
  return shell("rsvg-convert --version >/dev/null 2>&1") == 0;
}

// Writes every design's picture into `dir`, one file each.
std::vector<fs::path> writePictures(const fs::path& dir) {
  std::vector<fs::path> files;
  int i = 0;
  for (const Design& d : designs()) {
    const fs::path file = dir / ("schematic" + std::to_string(i++) + ".svg");
    testing::writeFile(file, schematicSvg(d.ladder, d.options));
    files.push_back(file);
  }
  return files;
}

TEST(Schematic, EveryPictureIsSelfContainedXml) {
  testing::TempDir dir;
  const std::vector<fs::path> files = writePictures(dir.path());
  const fs::path script = dir.path() / "parse.py";
  // The script stops with a nonzero status at the first picture that does not parse or fails an
  // assertion, and prints one line for each picture it accepts.
  testing::writeFile(script,
                     "import sys, xml.dom.minidom\n"
                     "for name in sys.argv[1:]:\n"
                     "    svg = xml.dom.minidom.parse(name).documentElement\n"
                     "    assert svg.tagName == 'svg', name\n"
                     "    assert svg.getAttribute('viewBox'), name\n"
                     "    print(len(svg.getElementsByTagName('text')))\n");
  std::vector<std::string> args;
  for (const fs::path& f : files) args.push_back(f.string());
  std::string out, log;
  ASSERT_EQ(testing::runPython(script, args, out, log), 0) << log;
  // One line of output per file shows that the script went through the whole list and did not
  // merely end without error.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'),
            static_cast<long>(files.size()));
  // Nothing reaches outside the file: no links, scripts, fonts or images.
  for (const fs::path& f : files) {
    const std::string text = testing::readFile(f);
    for (const char* outside :
         {"href", "<script", "url(", "@import", "<image", "@font-face"}) {
      // This is a plain search of the text, so these strings may not occur in a title or a label
      // either.
      EXPECT_EQ(text.find(outside), std::string::npos) << f << ": " << outside;
    }
  }
}

TEST(Schematic, RsvgConvertRendersEveryPicture) {
  if (!rsvgAvailable()) GTEST_SKIP() << "rsvg-convert is not installed";
  testing::TempDir dir;
  for (const fs::path& svg : writePictures(dir.path())) {
    fs::path png = svg;
    png.replace_extension(".png");
    // The renderer's messages go to a file beside the picture, so that they can be quoted if the
    // command fails.
    EXPECT_EQ(
        shell("rsvg-convert -o " + quoted(png.string()) + " " +
              quoted(svg.string()) + " 2>" + quoted(png.string() + ".log")),
        0)
        << svg << ": " << testing::readFile(png.string() + ".log");
    const std::string image = testing::readFile(png);
    // These eight bytes are the PNG signature. They show that an image was really written, which
    // the exit status alone would not.
    EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n") << png;
  }
}

TEST(Schematic, RenderedTextStaysInsideItsBoxes) {
  if (!rsvgAvailable()) GTEST_SKIP() << "rsvg-convert is not installed";
  testing::TempDir dir;
  std::vector<std::string> args;
  for (const fs::path& f : writePictures(dir.path())) {
    args.push_back(f.string());
  }
  std::string out, log;
  // The script takes the pictures in a single run and reports through its exit status. Its folder
  // comes from a macro that the build has to define.
  EXPECT_EQ(
      testing::runPython(fs::path(KORVEL_DRAWING_SCRIPTS) / "text_in_boxes.py",
                         args, out, log),
      0)
      << out << log;
}

}  // namespace
}  // namespace korvel
