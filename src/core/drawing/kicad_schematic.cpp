/*
 * Turns a ladder of series and shunt branches into the text of a KiCad schematic, and also strips
 * named parts from a ladder. The drawing is made in two passes: extentOf measures a nested network
 * in grid steps, then Sheet::place walks it the same way and records wires, parts and grounds, so
 * the two must agree on lengths and offsets. kicadSchematicText breaks the branches into rows,
 * fills one Sheet, derives the junctions and the paper size from it and then writes the sections
 * in order. Within a row, things connect only by landing on the same grid point; rows connect
 * through labels of equal name.
 */
#include "core/drawing/kicad_schematic.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>

#include "core/drawing/schematic.h"
#include "numtext/engineering_units.h"

namespace korvel {
namespace {

// Positions are whole numbers of grid steps (1.27 mm), x to the right and
// y downwards as KiCad's sheet has them.
constexpr int kStepHundredths = 127;  // hundredths of a millimetre a step

// The defaulted comparison orders by x, then y. It lets a point be the key of the map that counts
// wire ends, and gives Sheet::wire its test for two equal points.
struct Point {
  int x = 0;
  int y = 0;
  auto operator<=>(const Point&) const = default;
};

// Works in whole hundredths of a millimetre, so equal grid points print as equal text: 6 steps are
// 762 hundredths, "7.62". The sign is printed on its own because the remainder of a negative
// number is negative too and would put a second minus after the point.
std::string mm(int steps) {
  const int hundredths = steps * kStepHundredths;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%s%d.%02d", hundredths < 0 ? "-" : "",
                std::abs(hundredths) / 100, std::abs(hundredths) % 100);
  return buffer;
}

// For lengths that are not whole grid steps, to three decimals: 3.81 gives "3.810", then "3.81".
// The point is always there after "%.3f", so stripping zeros stops at it and 10 stays "10". A tiny
// negative value would end as "-0" and is written "0".
std::string mmExact(double millimetres) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", millimetres);
  std::string text = buffer;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

std::string at(Point p) { return mm(p.x) + " " + mm(p.y); }

// A KiCad string: in double quotes, a backslash or a quote escaped, a
// line end as \n.
std::string quotedText(const std::string& text) {
  std::string out = "\"";
  // Other control characters than tab and line end are dropped. The cast to unsigned char matters
  // where char is signed: the bytes of UTF-8 letters such as µ or Ω would otherwise be negative,
  // fall below 0x20 and vanish.
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
      out += c;
    }
  }
  return out + "\"";
}

const char* kFont = "(effects (font (size 1.27 1.27)))";
const char* kStroke = "(stroke (width 0) (type default) (color 0 0 0 0))";

// Along an axis: a part's length from pin end to pin end, and the room its
// labels take on either side of its line.
constexpr int kPartLength = 6;  // 7.62 mm, the standard symbols' pin span
constexpr int kLead = 1;        // a parallel member's wire to its bus

// The box a network needs, in grid steps, relative to the line it is drawn on. The line is that of
// the first member, not the middle of the box, so a parallel network grows on the positive side
// only.
struct Extent {
  int length = 0;
  int before = 0;  // room on the negative side of the line (above, left)
  int after = 0;   // room on the positive side (below, right)
};

Extent partExtent(bool horizontal) {
  // A horizontal part's reference above it, its value below; a vertical
  // part's both to its right, which takes room for a dozen characters.
  return horizontal ? Extent{kPartLength, 4, 4} : Extent{kPartLength, 2, 11};
}

// Measures a network recursively without drawing it. Sheet::place repeats this arithmetic, so a
// change to a gap, lead or offset here has to be made there as well, or wires will miss their
// pins.
Extent extentOf(const Network& network, bool horizontal) {
  switch (network.join) {
    case Join::kPart:
      return partExtent(horizontal);
    case Join::kSeries: {
      Extent e;
      for (std::size_t i = 0; i < network.members.size(); ++i) {
        const Extent m = extentOf(network.members[i], horizontal);
        // Two steps of wire separate neighbours: two single parts in series take 6 + 2 + 6 = 14
        // steps.
        e.length += m.length + (i ? 2 : 0);
        e.before = std::max(e.before, m.before);
        e.after = std::max(e.after, m.after);
      }
      return e;
    }
    case Join::kParallel: {
      Extent e;
      int offset = 0;
      for (std::size_t i = 0; i < network.members.size(); ++i) {
        const Extent m = extentOf(network.members[i], horizontal);
        // The first member lies on the network's own line, so its room before becomes the
        // network's. Each later line is moved on by the previous member's room after plus its own
        // room before: two horizontal parts lie 4 + 4 = 8 steps apart, which gives before 4, after
        // 12.
        if (i == 0) {
          e.before = m.before;
        } else {
          offset += m.before;
        }
        // The longest member sets the length, with one lead at each end: single parts of 6 steps
        // make a network of 8.
        e.length = std::max(e.length, m.length + 2 * kLead);
        e.after = offset + m.after;
        offset += m.after;
      }
      return e;
    }
  }
  return {};
}

// A part with its position on the sheet. The pins are kept beside the centre because the symbol is
// written at its centre, while the count for junctions needs the points where wires meet it.
struct PlacedPart {
  Part part;
  Point centre;
  bool horizontal = false;
  Point pin1;
  Point pin2;
};

// Collects the geometry in grid steps before any text exists, so that junctions and the paper size
// can be worked out from the whole drawing.
class Sheet {
 public:
  // A wire from `a` to `b` (nothing where they are one point).
  void wire(Point a, Point b) {
    // Leaving out a wire of no length also keeps the junction count right, since it would add two
    // ends to its one point.
    if (a != b) wires_.push_back({a, b});
  }

  // `network` along the axis from `start` (its first terminal) for its
  // extent's length, horizontal or vertical.
  void place(const Network& network, Point start, bool horizontal) {
    // Maps a step along the network's axis and one across it to sheet coordinates, so the code
    // below serves both directions.
    const auto move = [&](Point p, int along, int across) {
      return horizontal ? Point{p.x + along, p.y + across}
                        : Point{p.x + across, p.y + along};
    };
    const Extent extent = extentOf(network, horizontal);
    switch (network.join) {
      case Join::kPart: {
        PlacedPart placed;
        placed.part = network.part;
        placed.horizontal = horizontal;
        placed.pin1 = start;
        placed.pin2 = move(start, kPartLength, 0);
        // Half the length is 3 steps, 3.81 mm, the distance of the pins from the origin in
        // deviceSymbol. Changing kPartLength alone would part the pins from their wires.
        placed.centre = move(start, kPartLength / 2, 0);
        parts_.push_back(placed);
        return;
      }
      case Join::kSeries: {
        Point here = start;
        for (std::size_t i = 0; i < network.members.size(); ++i) {
          if (i) {
            const Point next = move(here, 2, 0);
            wire(here, next);
            here = next;
          }
          place(network.members[i], here, horizontal);
          here = move(here, extentOf(network.members[i], horizontal).length, 0);
        }
        return;
      }
      case Join::kParallel: {
        int offset = 0;
        // The bus is drawn in pieces from one member's line to the next, not as one long wire. A
        // middle member's point then has three wire ends, two of the bus and one of the lead, and
        // is counted as a junction.
        Point previousStart = start;
        Point previousEnd = move(start, extent.length, 0);
        for (std::size_t i = 0; i < network.members.size(); ++i) {
          const Extent m = extentOf(network.members[i], horizontal);
          if (i) offset += m.before;
          const Point lineStart = move(start, 0, offset);
          const Point lineEnd = move(start, extent.length, offset);
          // The bus, from the member before to this one, at both ends.
          wire(previousStart, lineStart);
          wire(previousEnd, lineEnd);
          previousStart = lineStart;
          previousEnd = lineEnd;
          // Centres a shorter member between the buses. In a network 16 steps long, a single part
          // of 6 gets a lead of 5 on either side; the longest member gets kLead.
          const int lead = (extent.length - m.length) / 2;
          const Point memberStart = move(lineStart, lead, 0);
          const Point memberEnd = move(memberStart, m.length, 0);
          wire(lineStart, memberStart);
          wire(memberEnd, lineEnd);
          place(network.members[i], memberStart, horizontal);
          offset += m.after;
        }
        return;
      }
    }
  }

  void ground(Point p) { grounds_.push_back(p); }

  const std::vector<std::pair<Point, Point>>& wires() const { return wires_; }
  const std::vector<PlacedPart>& parts() const { return parts_; }
  const std::vector<Point>& grounds() const { return grounds_; }

 private:
  std::vector<std::pair<Point, Point>> wires_;
  std::vector<PlacedPart> parts_;
  std::vector<Point> grounds_;
};

// "A", "B", ... "Z", "AA", ...
std::string flagName(int index) {
  std::string name;
  int n = index;
  do {
    // Letters are found from the last to the first. The minus one below makes "AA" follow "Z":
    // index 25 gives Z and stops at -1, index 26 gives A, leaves 0 and puts another A in front.
    // The index must not be negative.
    name.insert(name.begin(), static_cast<char>('A' + n % 26));
    n = n / 26 - 1;
  } while (n >= 0);
  return name;
}

// Identifiers, counted: "00000000-0000-4000-8000-000000000001", ...
class Ids {
 public:
  // Counts up before printing, in hexadecimal, so the tenth identifier ends in "a". They are
  // unique within one file only, as each call of kicadSchematicText starts a new counter.
  std::string next() {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "00000000-0000-4000-8000-%012llx",
                  static_cast<unsigned long long>(++count_));
    return buffer;
  }

 private:
  unsigned long long count_ = 0;
};

// These names must be the ones deviceSymbol builds, "Device:" and the letter, since a placed
// symbol finds its drawing in the file by this name.
const char* libId(PartKind kind) {
  switch (kind) {
    case PartKind::kInductor:
      return "Device:L";
    case PartKind::kCapacitor:
      return "Device:C";
    case PartKind::kResistor:
      break;
  }
  return "Device:R";
}

// The pin's position is its outer end, where wires attach, and the angle points from there to the
// body: 270 down from the top pin, 90 up from the bottom one.
std::string pinLine(const char* type, double y, int angle, double length,
                    const char* number, const char* name, bool hidden) {
  return std::string("      (pin ") + type + " line (at 0 " + mmExact(y) + " " +
         std::to_string(angle) + ") (length " + mmExact(length) + ")" +
         (hidden ? " hide" : "") + "\n        (name " + quotedText(name) + " " +
         kFont + ")\n        (number " + quotedText(number) + " " + kFont +
         ")\n      )\n";
}

// Here `where` holds the position and the angle, unlike in instanceProperty, which takes the angle
// apart. The ids 0 to 3 stand for the same four fields in both.
std::string libProperty(const char* key, const char* value, int id,
                        const std::string& where, bool hidden) {
  return std::string("    (property ") + quotedText(key) + " " +
         quotedText(value) + " (id " + std::to_string(id) + ") (at " + where +
         ")\n      (effects (font (size 1.27 1.27))" + (hidden ? " hide" : "") +
         ")\n    )\n";
}

// A two-pin symbol of the Device library: its body, then pins 1 (top) and
// 2 (bottom) at ±3.81 mm.
std::string deviceSymbol(const char* name, const std::string& body,
                         double pinLength, const char* referencePrefix) {
  // The outer symbol carries the library prefix; the nested ones that hold the body and the pins
  // use the bare name with a suffix.
  const std::string full = std::string("Device:") + name;
  std::string text = "    (symbol " + quotedText(full) +
                     " (pin_numbers hide) (pin_names (offset 0)) "
                     "(in_bom yes) (on_board yes)\n";
  text += libProperty("Reference", referencePrefix, 0, "2.54 0 90", false);
  text += libProperty("Value", name, 1, "-2.54 0 90", false);
  text += libProperty("Footprint", "", 2, "0 0 0", true);
  text += libProperty("Datasheet", "~", 3, "0 0 0", true);
  text += "      (symbol " + quotedText(std::string(name) + "_0_1") + "\n" +
          body + "      )\n";
  text += "      (symbol " + quotedText(std::string(name) + "_1_1") + "\n";
  text += pinLine("passive", 3.81, 270, pinLength, "1", "~", false);
  text += pinLine("passive", -3.81, 90, pinLength, "2", "~", false);
  text += "      )\n    )\n";
  return text;
}

std::string libSymbols() {
  const std::string thin =
      "(stroke (width 0.254) (type default) "
      "(color 0 0 0 0)) (fill (type none))";
  const std::string thick =
      "(stroke (width 0.508) (type default) "
      "(color 0 0 0 0)) (fill (type none))";
  std::string inductor;
  // Four half circles of 1.27 mm run down from 2.54 to -2.54. The first goes from 2.54 through
  // (0.635, 1.905) to 1.27, and the last ends at -2.54, where the lower pin's 1.27 mm from -3.81
  // reaches it.
  for (int hump = 0; hump < 4; ++hump) {
    const double top = 2.54 - 1.27 * hump;
    inductor += "        (arc (start 0 " + mmExact(top) + ") (mid 0.635 " +
                mmExact(top - 0.635) + ") (end 0 " + mmExact(top - 1.27) +
                ") " + thin + ")\n";
  }
  std::string text = "  (lib_symbols\n";
  // The capacitor's longer pins end on the outer face of its plates: 3.81 - 2.794 = 1.016, which
  // is the plate's 0.762 plus half its 0.508 line width.
  text += deviceSymbol(
      "C",
      "        (polyline (pts (xy -2.032 -0.762) (xy 2.032 -0.762)) " + thick +
          ")\n        (polyline (pts (xy -2.032 0.762) (xy 2.032 0.762)) " +
          thick + ")\n",
      2.794, "C");
  text += deviceSymbol("L", inductor, 1.27, "L");
  text += deviceSymbol("R",
                       "        (rectangle (start -1.016 -2.54) (end 1.016 "
                       "2.54) " +
                           thin + ")\n",
                       1.27, "R");
  text +=
      "    (symbol \"power:GND\" (power) (pin_names (offset 0)) (in_bom yes) "
      "(on_board yes)\n";
  text += libProperty("Reference", "#PWR", 0, "0 -6.35 0", true);
  text += libProperty("Value", "GND", 1, "0 -3.81 0", false);
  text += libProperty("Footprint", "", 2, "0 0 0", true);
  text += libProperty("Datasheet", "", 3, "0 0 0", true);
  text +=
      "      (symbol \"GND_0_1\"\n        (polyline (pts (xy 0 0) (xy 0 "
      "-1.27) (xy 1.27 -1.27) (xy 0 -2.54) (xy -1.27 -1.27) (xy 0 -1.27)) " +
      std::string(kStroke) + " (fill (type none)))\n      )\n";
  text += "      (symbol \"GND_1_1\"\n";
  // A hidden pin of no length at the origin makes the symbol's own position the connecting point,
  // so a ground is placed right on the wire's end.
  text += pinLine("power_in", 0, 270, 0, "1", "GND", true);
  text += "      )\n    )\n";
  return text + "  )\n";
}

// An empty `justify` leaves the text centred; it is read at its first character, so it must not be
// null.
std::string instanceProperty(const char* key, const std::string& value, int id,
                             const std::string& where, const char* justify,
                             bool hidden, int angle = 0) {
  return std::string("    (property ") + quotedText(key) + " " +
         quotedText(value) + " (id " + std::to_string(id) + ") (at " + where +
         " " + std::to_string(angle) +
         ")\n      (effects (font (size 1.27 1.27))" +
         (justify[0] ? std::string(" (justify ") + justify + ")" : "") +
         (hidden ? " hide" : "") + ")\n    )\n";
}

// The sheet sizes, smallest first: A4 to A0, landscape, in millimetres.
struct Paper {
  const char* name;
  double width;
  double height;
};
constexpr Paper kPapers[] = {{"A4", 297, 210},
                             {"A3", 420, 297},
                             {"A2", 594, 420},
                             {"A1", 841, 594},
                             {"A0", 1189, 841}};

}  // namespace

// Returns a copy in general form, with the remaining branches in their order. Every part bearing a
// listed name goes, and a name that matches none has no effect. A part dropped from a series chain
// leaves its neighbours joined directly, one dropped from a parallel group just leaves the group.
Ladder ladderWithout(const Ladder& ladder,
                     const std::vector<std::string>& names) {
  const auto dropped = [&](const Part& part) {
    return std::find(names.begin(), names.end(), part.name) != names.end();
  };
  // The network without those parts, or nothing when none of it is left.
  const auto without = [&](const auto& self,
                           const Network& network) -> std::optional<Network> {
    if (network.join == Join::kPart) {
      if (dropped(network.part)) return std::nullopt;
      return network;
    }
    Network kept = network;
    kept.members.clear();
    for (const Network& member : network.members) {
      if (auto m = self(self, member)) kept.members.push_back(std::move(*m));
    }
    // An empty join is passed up as nothing, so its parent drops it too. A join left with one
    // member is replaced by that member: a parallel L and C without the C becomes the plain L.
    if (kept.members.empty()) return std::nullopt;
    if (kept.members.size() == 1) return kept.members.front();
    return kept;
  };
  Ladder result = generalLadder(ladder);
  std::vector<LadderBranch> branches;
  for (const LadderBranch& branch : result.branches) {
    // A branch with nothing left is omitted whole, so no empty network reaches the drawing code.
    if (auto network = without(without, *branch.network)) {
      branches.push_back(networkBranch(branch.series, std::move(*network)));
    }
  }
  result.branches = std::move(branches);
  return result;
}

std::string kicadSchematicText(const Ladder& input,
                               const KicadOptions& options) {
  const Ladder ladder = generalLadder(input);
  // The drawing starts below the text block, a margin from the sheet's
  // edge. A ladder too wide for one row continues on further rows, as the
  // SVG schematic's does: a row ends in a label lettered A, B, ... and the
  // next starts from a label of the same letter, which KiCad joins into one
  // net. Each row's ground line lies below its longest shunt arm.
  constexpr int kLeft = 16;       // 20.32 mm
  constexpr int kRowWidth = 190;  // 241.3 mm, inside an A4 sheet's frame
  constexpr int kDrop = 4;
  const int textTop = 16;
  // Must equal what the drawing loop below adds to x for the same branch: two steps of wire on
  // either side of a series network, and at least two steps after a shunt arm.
  const auto widthOf = [](const LadderBranch& branch) {
    const Extent e = extentOf(*branch.network, branch.series);
    return branch.series ? 4 + e.length : e.before + std::max(e.after, 2);
  };
  std::vector<std::size_t> rowStarts = {0};
  int rowWidth = 2;
  // Chooses the row breaks in advance. With single parts, series ones take 10 steps and shunt ones
  // 13, so a ladder starting in series stands at 173 after 15 branches, and the next shunt, 173 +
  // 13 + 10 = 196, opens a new row. A row's first branch is exempt from the test: one too wide for
  // any row gets a row to itself instead of leaving an empty one before it.
  for (std::size_t i = 0; i < ladder.branches.size(); ++i) {
    const int w = widthOf(ladder.branches[i]);
    // Room for the row's end: its wire and the label.
    if (rowWidth + w + 10 > kRowWidth && i > rowStarts.back()) {
      rowStarts.push_back(i);
      rowWidth = 2;
    }
    rowWidth += w;
  }
  // The closing entry gives the last row its end. A ladder without branches still has one row, a
  // plain wire from IN to OUT.
  rowStarts.push_back(ladder.branches.size());

  Sheet sheet;
  std::vector<std::pair<std::string, Point>> flags;  // name, point
  Point in;
  Point out;
  int widest = 0;
  int top = textTop + 2 * static_cast<int>(options.textLines.size()) + 8;
  int lowest = top;
  for (std::size_t row = 0; row + 1 < rowStarts.size(); ++row) {
    int deepest = 0;
    for (std::size_t i = rowStarts[row]; i < rowStarts[row + 1]; ++i) {
      const LadderBranch& branch = ladder.branches[i];
      if (!branch.series) {
        deepest = std::max(deepest, extentOf(*branch.network, false).length);
      }
    }
    // The arms hang kDrop below the top line and end at least two steps above the ground line.
    // With single parts the ground line is 4 + 6 + 2 = 12 steps below the top.
    const int groundY = top + kDrop + deepest + 2;
    const Point start{kLeft, top};
    if (row == 0) {
      in = start;
    } else {
      flags.emplace_back(flagName(static_cast<int>(row) - 1), start);
    }
    int x = kLeft + 2;
    Point lastTop = start;
    // Extends the top line from where it last ended. Stopping at each shunt arm splits the line
    // there, which gives the arm's point the wire ends that make it a junction.
    const auto topTo = [&](int toX) {
      const Point p{toX, top};
      sheet.wire(lastTop, p);
      lastTop = p;
    };
    int bottom = groundY + 4;
    for (std::size_t i = rowStarts[row]; i < rowStarts[row + 1]; ++i) {
      const LadderBranch& branch = ladder.branches[i];
      const Extent e = extentOf(*branch.network, branch.series);
      if (branch.series) {
        topTo(x + 2);
        sheet.place(*branch.network, {x + 2, top}, true);
        // The network itself spans this stretch, so the top line resumes at its far end; a wire
        // across it would short it.
        lastTop = {x + 2 + e.length, top};
        x += 4 + e.length;
        bottom = std::max(bottom, top + e.after + 2);
      } else {
        // Steps right by the arm's room on the left first, so that its labels and body clear what
        // was drawn before.
        x += e.before;
        topTo(x);
        const Point drop{x, top + kDrop};
        sheet.wire({x, top}, drop);
        sheet.place(*branch.network, drop, false);
        // Arms shorter than the row's longest are wired down to the common ground line.
        sheet.wire({x, top + kDrop + e.length}, {x, groundY});
        sheet.ground({x, groundY});
        x += std::max(e.after, 2);
      }
    }
    topTo(x + 2);
    if (row + 2 == rowStarts.size()) {
      out = {x + 2, top};
    } else {
      // Each break adds two entries of one letter, the row's end here and the next row's start
      // above, in that order. The label loop relies on this alternation.
      flags.emplace_back(flagName(static_cast<int>(row)), Point{x + 2, top});
    }
    widest = std::max(widest, x + 2);
    // The next row starts ten steps below this one's lowest point, which leaves room for the
    // labels above its parts.
    lowest = bottom;
    top = bottom + 10;
  }

  // Where three or more ends meet: a junction.
  std::map<Point, int> ends;
  for (const auto& [a, b] : sheet.wires()) {
    ++ends[a];
    ++ends[b];
  }
  // Pins and grounds count as ends like wires do. A top-line point with an arm has the wire in,
  // the wire out and the drop, so three; a pin met by one wire has two and needs no dot.
  for (const PlacedPart& part : sheet.parts()) {
    ++ends[part.pin1];
    ++ends[part.pin2];
  }
  for (const Point& g : sheet.grounds()) ++ends[g];

  // Adds a margin on the right and below, then takes the first paper that holds both dimensions.
  // Beyond A0 a custom size is written that is never smaller than A0 in either direction.
  const double widthMm = (widest + 20) * 1.27;
  const double heightMm = (lowest + 8) * 1.27;
  std::string paper;
  for (const Paper& p : kPapers) {
    if (widthMm <= p.width && heightMm <= p.height) {
      paper = std::string("(paper ") + quotedText(p.name) + ")";
      break;
    }
  }
  if (paper.empty()) {
    paper = "(paper \"User\" " + mmExact(std::max(widthMm, 1189.0)) + " " +
            mmExact(std::max(heightMm, 841.0)) + ")";
  }

  Ids ids;
  std::string text =
      "(kicad_sch (version 20211123) (generator eeschema)\n\n  (uuid " +
      ids.next() + ")\n\n  " + paper + "\n\n";
  if (!options.title.empty()) {
    text += "  (title_block\n    (title " + quotedText(options.title) +
            ")\n  )\n\n";
  }
  text += libSymbols() + "\n";
  for (const auto& [point, count] : ends) {
    if (count >= 3) {
      text += "  (junction (at " + at(point) +
              ") (diameter 0) (color 0 0 0 0)\n    (uuid " + ids.next() +
              ")\n  )\n";
    }
  }
  text += "\n";
  for (const auto& [a, b] : sheet.wires()) {
    text += "  (wire (pts (xy " + at(a) + ") (xy " + at(b) + "))\n    " +
            kStroke + "\n    (uuid " + ids.next() + ")\n  )\n";
  }
  text += "\n";
  for (std::size_t i = 0; i < options.textLines.size(); ++i) {
    const Point p{kLeft, textTop + 2 * static_cast<int>(i)};
    text += "  (text " + quotedText(options.textLines[i]) + " (at " + at(p) +
            " 0)\n    (effects (font (size 1.27 1.27)) (justify left "
            "bottom))\n    (uuid " +
            ids.next() + ")\n  )\n";
  }
  text += "\n";
  // `left` is the side the label extends to from its point: IN is turned by 180 degrees and
  // right-justified so that it ends at the wire, OUT is the reverse.
  const auto label = [&](const char* name, const char* shape, Point p,
                         bool left) {
    text += std::string("  (global_label ") + quotedText(name) + " (shape " +
            shape + ") (at " + at(p) + (left ? " 180" : " 0") +
            ") (fields_autoplaced)\n    (effects (font (size 1.27 1.27)) "
            "(justify " +
            (left ? "right" : "left") + "))\n    (uuid " + ids.next() +
            ")\n    (property \"Intersheet References\" "
            "\"${INTERSHEET_REFS}\" (id 0) (at " +
            at({left ? p.x - 6 : p.x + 6, p.y}) +
            " 0)\n      (effects (font (size 1.27 1.27)) hide)\n    )\n  )\n";
  };
  label("IN", "input", in, true);
  label("OUT", "output", out, false);
  // The rows' labels: a row's end on the right, the next row's start on
  // the left of its point.
  for (std::size_t i = 0; i < flags.size(); ++i) {
    // Even entries are row ends and odd ones row starts, by the order in which the rows were laid
    // out.
    const bool end = i % 2 == 0;
    text += "  (label " + quotedText(flags[i].first) + " (at " +
            at(flags[i].second) + (end ? " 0" : " 180") +
            ")\n    (effects (font (size 1.27 1.27)) (justify " +
            (end ? "left" : "right") + " bottom))\n    (uuid " + ids.next() +
            ")\n  )\n";
  }
  text += "\n";

  // Symbols, then the instances that give them their references.
  std::string instances;
  // Gathers the entries while the symbols are written, because their section comes at the end of
  // the file. The path must hold the uuid of the symbol itself, and so callers draw that uuid once
  // and use it in both places.
  const auto instance = [&](const std::string& uuid, const std::string& ref,
                            const std::string& value) {
    instances += "    (path \"/" + uuid + "\"\n      (reference " +
                 quotedText(ref) + ") (unit 1) (value " + quotedText(value) +
                 ") (footprint \"\")\n    )\n";
  };
  for (const PlacedPart& placed : sheet.parts()) {
    const Part& part = placed.part;
    const std::string value =
        engineeringText(part.value, partUnit(part.kind), kPartValues);
    const std::string uuid = ids.next();
    const Point c = placed.centre;
    // Horizontal: turned a quarter, pin 1 on the left; the reference
    // above, the value below. Vertical: pin 1 on top, both to the right.
    std::string refAt;
    std::string valueAt;
    const char* justify = "";
    const double cx = c.x * 1.27;
    const double cy = c.y * 1.27;
    // The texts stay inside the room partExtent reserves: 3.302 mm above and below a horizontal
    // part, within its 4 steps (5.08 mm), or that far to the right of a vertical one.
    if (placed.horizontal) {
      refAt = mmExact(cx) + " " + mmExact(cy - 3.302);
      valueAt = mmExact(cx) + " " + mmExact(cy + 3.302);
    } else {
      refAt = mmExact(cx + 3.302) + " " + mmExact(cy - 1.27);
      valueAt = mmExact(cx + 3.302) + " " + mmExact(cy + 1.27);
      justify = "left";
    }
    text += std::string("  (symbol (lib_id ") + quotedText(libId(part.kind)) +
            ") (at " + at(c) + (placed.horizontal ? " 90" : " 0") +
            ") (unit 1)\n    (in_bom yes) (on_board yes)\n"
            "    (uuid " +
            uuid + ")\n";
    // A field's angle turns with its symbol's: a turned part's texts
    // are turned back so that they read horizontally.
    const int angle = placed.horizontal ? 90 : 0;
    text += instanceProperty("Reference", part.name, 0, refAt, justify, false,
                             angle);
    text += instanceProperty("Value", value, 1, valueAt, justify, false, angle);
    text += instanceProperty("Footprint", "", 2, at(c), "", true);
    text += instanceProperty("Datasheet", "~", 3, at(c), "", true);
    text += "    (pin \"1\" (uuid " + ids.next() + "))\n    (pin \"2\" (uuid " +
            ids.next() + "))\n  )\n\n";
    instance(uuid, part.name, value);
  }
  int groundNumber = 0;
  // Grounds are placed like parts, numbered from #PWR01, with the name GND shown three steps below
  // the connecting point and the reference hidden.
  for (const Point& g : sheet.grounds()) {
    char reference[16];
    std::snprintf(reference, sizeof reference, "#PWR%02d", ++groundNumber);
    const std::string uuid = ids.next();
    text += "  (symbol (lib_id \"power:GND\") (at " + at(g) +
            " 0) (unit 1)\n    (in_bom yes) (on_board yes) "
            "(fields_autoplaced)\n    (uuid " +
            uuid + ")\n";
    text += instanceProperty("Reference", reference, 0, at({g.x, g.y + 5}), "",
                             true);
    text += instanceProperty("Value", "GND", 1, at({g.x, g.y + 3}), "", false);
    text += instanceProperty("Footprint", "", 2, at(g), "", true);
    text += instanceProperty("Datasheet", "", 3, at(g), "", true);
    text += "    (pin \"1\" (uuid " + ids.next() + "))\n  )\n\n";
    instance(uuid, reference, "GND");
  }
  text += "  (sheet_instances\n    (path \"/\" (page \"1\"))\n  )\n\n";
  text += "  (symbol_instances\n" + instances + "  )\n)\n";
  return text;
}

}  // namespace korvel
