#include "core/drawing/schematic.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/drawing/markup_text.h"
#include "numtext/engineering_units.h"

namespace korvel {
namespace {

// Text. Widths are estimated from the character count: a monospace font
// advances 0.6 em a character; 0.62 leaves room for a renderer's rounding.
constexpr double kFontSize = 11;
constexpr double kNodeFontSize = 9;
constexpr double kTitleFontSize = 13;
constexpr double kAdvance = 0.62;      // em per character
constexpr double kLineSpacing = 1.25;  // em per line
constexpr double kAscent = 0.95;       // em from a line's top to baseline
constexpr double kTextPad = 1;         // around every text box

// Parts, drawn along an axis: body in the middle, leads to both ends.
constexpr double kMinPartLength = 60;
constexpr double kCoilLength = 40;  // four humps of radius 5
constexpr double kHumpRadius = 5;
constexpr double kResistorLength = 36;
constexpr double kResistorHalfWidth = 6;
constexpr double kPlateGap = 6;
constexpr double kPlateHalfLength = 11;
constexpr double kStroke = 1;       // body boxes reach past the lines by this
constexpr double kLabelGap = 4;     // symbol to label
constexpr double kLabelSide = 4;    // label to the part's ends, along it
constexpr double kBusLead = 8;      // terminal to a parallel join's bus
constexpr double kStackGap = 8;     // between parallel members
constexpr double kSlotGap = 10;     // between branches on a row
constexpr double kDropLead = 12;    // top line to a shunt arm's network
constexpr double kGroundLead = 10;  // shunt arm's network to the rail
constexpr double kRailGap = 14;     // series arm's lowest point to the rail

// The ladder's frame.
constexpr double kMargin = 16;
constexpr double kRowGap = 28;
constexpr double kSourceRadius = 12;
constexpr double kSourceLead = 14;  // Vin to Rs along the top line
constexpr double kLoadGap = 14;     // last branch to the load's drop
constexpr double kGroundDepth = 20;
constexpr double kFlagHeight = 14;
constexpr double kFlagTip = 7;
constexpr double kNodeLabelLift = 3;  // node number's bottom above the line

std::string number(double v) {
  const double rounded = std::round(v * 100) / 100;
  char buffer[32];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, rounded == 0 ? 0 : rounded);
  return std::string(buffer, result.ptr);
}

struct Point {
  double x = 0;
  double y = 0;
};

struct Box {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
};

std::string boxText(const Box& b) {
  return number(b.x) + " " + number(b.y) + " " + number(b.w) + " " +
         number(b.h);
}

Box boxAround(Point a, Point b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x),
          std::fabs(a.y - b.y)};
}

// A block of text lines, left-aligned or centred in its box.
struct TextBlock {
  std::vector<std::string> lines;
  double fontSize = kFontSize;

  double width() const {
    int columns = 0;
    for (const auto& line : lines) {
      columns = std::max(columns, textColumns(line));
    }
    return columns * kAdvance * fontSize + 2 * kTextPad;
  }
  double height() const {
    return static_cast<double>(lines.size()) * kLineSpacing * fontSize +
           2 * kTextPad;
  }
};

// The SVG being built, in three layers: wires, symbols, texts.
class Canvas {
 public:
  void wire(Point a, Point b) {
    wires_ += "<line class=\"wire\" x1=\"" + number(a.x) + "\" y1=\"" +
              number(a.y) + "\" x2=\"" + number(b.x) + "\" y2=\"" +
              number(b.y) + "\"/>\n";
    extend(a);
    extend(b);
  }
  void dot(Point p) {
    wires_ += "<circle class=\"junction\" cx=\"" + number(p.x) + "\" cy=\"" +
              number(p.y) + "\" r=\"2.5\" fill=\"black\" stroke=\"none\"/>\n";
  }
  // A symbol: its group's attributes and its drawing.
  void symbol(const std::string& attributes, const Box& box,
              const std::string& drawing) {
    symbols_ += "<g " + attributes + " data-box=\"" + boxText(box) + "\">\n" +
                drawing + "</g>\n";
    extend({box.x, box.y});
    extend({box.x + box.w, box.y + box.h});
  }
  // Text in `box`, its lines centred or from the box's left.
  void text(const std::string& attributes, const TextBlock& block,
            const Box& box, bool centred) {
    const double x = centred ? box.x + box.w / 2 : box.x + kTextPad;
    std::string out = "<text " + attributes + " data-box=\"" + boxText(box) +
                      "\" font-size=\"" + number(block.fontSize) + "\"" +
                      (centred ? " text-anchor=\"middle\"" : "") + ">";
    double baseline = box.y + kTextPad + kAscent * block.fontSize;
    for (const auto& line : block.lines) {
      out += "<tspan x=\"" + number(x) + "\" y=\"" + number(baseline) + "\">" +
             xmlText(line, {.controls = ControlCharacters::kQuestionMark}) +
             "</tspan>";
      baseline += kLineSpacing * block.fontSize;
    }
    texts_ += out + "</text>\n";
    extend({box.x, box.y});
    extend({box.x + box.w, box.y + box.h});
  }

  std::string document() const {
    const double width = right_ + kMargin;
    const double height = bottom_ + kMargin;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           number(width) + "\" height=\"" + number(height) +
           "\" viewBox=\"0 0 " + number(width) + " " + number(height) +
           "\" font-family=\"DejaVu Sans Mono, Liberation Mono, monospace\">\n"
           "<rect class=\"background\" x=\"0\" y=\"0\" width=\"" +
           number(width) + "\" height=\"" + number(height) +
           "\" fill=\"white\"/>\n"
           "<g class=\"wires\" stroke=\"black\" stroke-width=\"1.5\" "
           "stroke-linecap=\"square\">\n" +
           wires_ +
           "</g>\n"
           "<g class=\"symbols\" stroke=\"black\" stroke-width=\"1.5\" "
           "fill=\"none\">\n" +
           symbols_ +
           "</g>\n"
           "<g class=\"texts\" fill=\"black\">\n" +
           texts_ + "</g>\n</svg>\n";
  }

 private:
  void extend(Point p) {
    right_ = std::max(right_, p.x);
    bottom_ = std::max(bottom_, p.y);
  }

  std::string wires_, symbols_, texts_;
  double right_ = 0;
  double bottom_ = 0;
};

// A network is laid out along an axis: `along` runs from its first
// terminal to its second, `across` away from the main line, negative on
// the side its labels take (above a horizontal part, right of a vertical
// one). Horizontal maps (along, across) to (x, y); vertical turns that a
// quarter right, to (-across, along), so a coil's humps bulge up on the
// top line and to the right in a shunt arm.
enum class Axis { kHorizontal, kVertical };

struct Frame {
  Point origin;
  Axis axis = Axis::kHorizontal;

  Point at(double along, double across) const {
    if (axis == Axis::kHorizontal) {
      return {origin.x + along, origin.y + across};
    }
    return {origin.x - across, origin.y + along};
  }
  Frame shifted(double along, double across) const {
    return {at(along, across), axis};
  }
};

// How much room a network takes: its length, and how far it reaches to
// the label side (up) and away from it (down) of its main line.
struct Extent {
  double length = 0;
  double up = 0;
  double down = 0;
};

// The body's reach to the label side and away from it, stroke included.
double bodyUp(PartKind kind) {
  switch (kind) {
    case PartKind::kInductor:
      return kHumpRadius + kStroke;
    case PartKind::kCapacitor:
      return kPlateHalfLength + kStroke;
    case PartKind::kResistor:
      return kResistorHalfWidth + kStroke;
  }
  return 0;
}
double bodyDown(PartKind kind) {
  return kind == PartKind::kInductor ? kStroke : bodyUp(kind);
}
double bodyLength(PartKind kind) {
  switch (kind) {
    case PartKind::kInductor:
      return kCoilLength;
    case PartKind::kCapacitor:
      return kPlateGap;
    case PartKind::kResistor:
      return kResistorLength;
  }
  return 0;
}

// Names the nodes inside branches: "2a", "2b", ... per ladder node.
class InnerNodes {
 public:
  std::string next(const std::string& base) {
    int n = counts_[base]++;
    std::string letters;
    // Bijective base 26: 0 a, 25 z, 26 aa, 27 ab.
    do {
      letters.insert(letters.begin(), static_cast<char>('a' + n % 26));
      n = n / 26 - 1;
    } while (n >= 0);
    return base + letters;
  }

 private:
  std::map<std::string, int> counts_;
};

class Drawer {
 public:
  Drawer(Canvas& canvas, const SchematicOptions& options)
      : canvas_(canvas), options_(options) {}

  // The label of a part: its reference above its value.
  TextBlock label(const std::string& name, const std::string& value) const {
    std::string shown = value;
    if (const auto it = options_.secondTexts.find(name);
        it != options_.secondTexts.end()) {
      shown = options_.secondTextPlace == SchematicOptions::Place::kInstead
                  ? it->second
                  : value + " (" + it->second + ")";
    }
    TextBlock block;
    if (!name.empty()) block.lines.push_back(name);
    block.lines.push_back(shown);
    return block;
  }
  TextBlock label(const Part& part) const {
    return label(part.name,
                 engineeringText(part.value, partUnit(part.kind), kPartValues));
  }

  Extent partExtent(const Part& part, Axis axis) const {
    const TextBlock text = label(part);
    // Along a horizontal part the label takes its width, beside a
    // vertical one its height; across, the other.
    const bool horizontal = axis == Axis::kHorizontal;
    const double labelAlong = horizontal ? text.width() : text.height();
    const double labelAcross = horizontal ? text.height() : text.width();
    return {std::max(kMinPartLength, labelAlong + 2 * kLabelSide),
            bodyUp(part.kind) + kLabelGap + labelAcross, bodyDown(part.kind)};
  }

  Extent extent(const Network& network, Axis axis) const {
    if (network.join == Join::kPart) return partExtent(network.part, axis);
    if (network.members.empty()) return {kMinPartLength / 2, 0, 0};
    if (network.members.size() == 1) {
      return extent(network.members.front(), axis);
    }
    if (network.join == Join::kSeries) {
      Extent total;
      for (const Network& member : network.members) {
        const Extent e = extent(member, axis);
        total.length += e.length;
        total.up = std::max(total.up, e.up);
        total.down = std::max(total.down, e.down);
      }
      return total;
    }
    // Parallel: stacked away from the label side, each member's labels
    // in the space above it.
    Extent total;
    double offset = 0;
    double inner = 0;
    bool first = true;
    for (const Network& member : network.members) {
      const Extent e = extent(member, axis);
      if (first) {
        total.up = e.up;
      } else {
        offset += kStackGap + e.up;
      }
      inner = std::max(inner, e.length);
      total.down = offset + e.down;
      offset += e.down;
      first = false;
    }
    total.length = inner + 2 * kBusLead;
    return total;
  }

  // Draws `network` from `frame`'s origin along its axis, between the
  // nodes `a` and `b`; inner nodes are named after `base`.
  void draw(const Network& network, const Frame& frame, const std::string& a,
            const std::string& b, const std::string& base) {
    if (network.join == Join::kPart) {
      drawPart(network.part, frame, a, b);
      return;
    }
    const Extent whole = extent(network, frame.axis);
    if (network.members.empty()) {
      // No members: a plain wire for a series join (a short circuit), two
      // stubs with nothing between them for a parallel one (an open one).
      if (network.join == Join::kSeries) {
        canvas_.wire(frame.at(0, 0), frame.at(whole.length, 0));
      } else {
        canvas_.wire(frame.at(0, 0), frame.at(whole.length / 3, 0));
        canvas_.wire(frame.at(2 * whole.length / 3, 0),
                     frame.at(whole.length, 0));
      }
      return;
    }
    if (network.members.size() == 1) {
      draw(network.members.front(), frame, a, b, base);
      return;
    }
    if (network.join == Join::kSeries) {
      double along = 0;
      std::string from = a;
      for (std::size_t i = 0; i < network.members.size(); ++i) {
        const Network& member = network.members[i];
        const std::string to =
            i + 1 == network.members.size() ? b : inner_.next(base);
        draw(member, frame.shifted(along, 0), from, to, base);
        along += extent(member, frame.axis).length;
        from = to;
      }
      return;
    }
    // Parallel: the buses at kBusLead from either end.
    const double busA = kBusLead;
    const double busB = whole.length - kBusLead;
    canvas_.wire(frame.at(0, 0), frame.at(busA, 0));
    canvas_.wire(frame.at(busB, 0), frame.at(whole.length, 0));
    double offset = 0;
    double lastOffset = 0;
    for (std::size_t i = 0; i < network.members.size(); ++i) {
      const Network& member = network.members[i];
      const Extent e = extent(member, frame.axis);
      if (i > 0) offset += kStackGap + e.up;
      const double start = busA + (busB - busA - e.length) / 2;
      if (start > busA) {
        canvas_.wire(frame.at(busA, offset), frame.at(start, offset));
        canvas_.wire(frame.at(start + e.length, offset),
                     frame.at(busB, offset));
      }
      draw(member, frame.shifted(start, offset), a, b, base);
      if (i + 1 < network.members.size()) {
        // A T where this member meets the bus, which goes on down.
        canvas_.dot(frame.at(busA, offset));
        canvas_.dot(frame.at(busB, offset));
      }
      lastOffset = offset;
      offset += e.down;
    }
    canvas_.wire(frame.at(busA, 0), frame.at(busA, lastOffset));
    canvas_.wire(frame.at(busB, 0), frame.at(busB, lastOffset));
  }

  // One symbol and its label; `a` and `b` the nodes of its two ends.
  void drawPart(const Part& part, const Frame& frame, const std::string& a,
                const std::string& b) {
    const Extent e = partExtent(part, frame.axis);
    const double bodyStart = (e.length - bodyLength(part.kind)) / 2;
    const double bodyEnd = bodyStart + bodyLength(part.kind);
    const Point end1 = frame.at(0, 0);
    const Point end2 = frame.at(e.length, 0);
    const auto p = [](Point q) { return number(q.x) + " " + number(q.y); };

    std::string drawing;
    const auto lead = [&](double from, double to) {
      drawing += "<path d=\"M " + p(frame.at(from, 0)) + " L " +
                 p(frame.at(to, 0)) + "\"/>\n";
    };
    lead(0, bodyStart);
    lead(bodyEnd, e.length);
    switch (part.kind) {
      case PartKind::kInductor: {
        std::string d = "M " + p(frame.at(bodyStart, 0));
        for (int i = 1; i <= 4; ++i) {
          d += " A " + number(kHumpRadius) + " " + number(kHumpRadius) +
               " 0 0 1 " + p(frame.at(bodyStart + 2 * kHumpRadius * i, 0));
        }
        drawing += "<path d=\"" + d + "\"/>\n";
        break;
      }
      case PartKind::kCapacitor:
        for (const double along : {bodyStart, bodyEnd}) {
          drawing += "<path d=\"M " + p(frame.at(along, -kPlateHalfLength)) +
                     " L " + p(frame.at(along, kPlateHalfLength)) +
                     "\" stroke-width=\"2.5\"/>\n";
        }
        break;
      case PartKind::kResistor: {
        const Box r = boxAround(frame.at(bodyStart, -kResistorHalfWidth),
                                frame.at(bodyEnd, kResistorHalfWidth));
        drawing += "<rect x=\"" + number(r.x) + "\" y=\"" + number(r.y) +
                   "\" width=\"" + number(r.w) + "\" height=\"" + number(r.h) +
                   "\" fill=\"white\"/>\n";
        break;
      }
    }
    const Box body =
        boxAround(frame.at(bodyStart - kStroke, -bodyUp(part.kind)),
                  frame.at(bodyEnd + kStroke, bodyDown(part.kind)));
    canvas_.symbol("class=\"part\" data-ref=\"" + xmlText(part.name) +
                       "\" data-kind=\"" + partKindName(part.kind) +
                       "\" data-nodes=\"" + a + " " + b + "\" data-ends=\"" +
                       p(end1) + " " + p(end2) + "\"",
                   body, drawing);

    const TextBlock text = label(part);
    Box box{0, 0, text.width(), text.height()};
    const double labelNear = bodyUp(part.kind) + kLabelGap;
    if (frame.axis == Axis::kHorizontal) {
      const Point centre = frame.at(e.length / 2, -labelNear);
      box.x = centre.x - box.w / 2;
      box.y = centre.y - box.h;
    } else {
      const Point centre = frame.at(e.length / 2, -labelNear);
      box.x = centre.x;
      box.y = centre.y - box.h / 2;
    }
    canvas_.text(
        "class=\"label\" data-label-for=\"" + xmlText(part.name) + "\"", text,
        box, frame.axis == Axis::kHorizontal);
  }

 private:
  Canvas& canvas_;
  const SchematicOptions& options_;
  InnerNodes inner_;
};

// A symbol that is not a part of the ladder: the source, a ground, a
// continuation flag.
void drawSource(Canvas& canvas, Point top, Point bottom,
                const std::string& node) {
  const double mid = (top.y + bottom.y) / 2;
  const double r = kSourceRadius;
  const auto p = [](double x, double y) { return number(x) + " " + number(y); };
  const double x = top.x;
  std::string drawing = "<path d=\"M " + p(x, top.y) + " L " + p(x, mid - r) +
                        " M " + p(x, mid + r) + " L " + p(x, bottom.y) +
                        "\"/>\n";
  drawing += "<circle cx=\"" + number(x) + "\" cy=\"" + number(mid) +
             "\" r=\"" + number(r) + "\"/>\n";
  drawing += "<path d=\"M " + p(x - 7, mid) + " Q " + p(x - 3.5, mid - 7) +
             " " + p(x, mid) + " T " + p(x + 7, mid) + "\"/>\n";
  const Box box{x - r - kStroke, mid - r - kStroke, 2 * (r + kStroke),
                2 * (r + kStroke)};
  canvas.symbol(
      "class=\"part\" data-ref=\"Vin\" data-kind=\"source\" "
      "data-nodes=\"" +
          node + " 0\" data-ends=\"" + p(x, top.y) + " " + p(x, bottom.y) +
          "\"",
      box, drawing);
}

void drawGround(Canvas& canvas, Point at) {
  const auto p = [](double x, double y) { return number(x) + " " + number(y); };
  const double lead = 8;
  std::string d = "M " + p(at.x, at.y) + " L " + p(at.x, at.y + lead);
  const double halves[] = {10, 6, 2};
  for (int i = 0; i < 3; ++i) {
    const double y = at.y + lead + 4 * i;
    d += " M " + p(at.x - halves[i], y) + " L " + p(at.x + halves[i], y);
  }
  canvas.symbol("class=\"ground\" data-ends=\"" + p(at.x, at.y) + "\"",
                {at.x - 10 - kStroke, at.y + lead - kStroke, 2 * (10 + kStroke),
                 8 + 2 * kStroke},
                "<path d=\"" + d + "\"/>\n");
}

TextBlock flagText(const std::string& name) {
  TextBlock text;
  text.lines = {name};
  text.fontSize = kNodeFontSize;
  return text;
}

double flagWidth(const std::string& name) {
  return flagText(name).width() + 6 + kFlagTip;
}

// A flag pointing right, its left edge at `left` on the line `y`; the wire
// meets it at `end`.
void drawFlag(Canvas& canvas, double left, double y, Point end,
              const std::string& name, int node) {
  const auto p = [](double x, double yy) {
    return number(x) + " " + number(yy);
  };
  const double w = flagWidth(name);
  const double h = kFlagHeight / 2;
  std::string drawing = "<path d=\"M " + p(left, y - h) + " L " +
                        p(left + w - kFlagTip, y - h) + " L " + p(left + w, y) +
                        " L " + p(left + w - kFlagTip, y + h) + " L " +
                        p(left, y + h) + " Z\" fill=\"white\"/>\n";
  const TextBlock text = flagText(name);
  drawing += "<text class=\"flag-name\" x=\"" +
             number(left + (w - kFlagTip) / 2) + "\" y=\"" +
             number(y + 0.35 * kNodeFontSize) + "\" font-size=\"" +
             number(kNodeFontSize) +
             "\" text-anchor=\"middle\" fill=\"black\" stroke=\"none\">" +
             name + "</text>\n";
  canvas.symbol("class=\"connector\" data-name=\"" + name + "\" data-node=\"" +
                    std::to_string(node) + "\" data-ends=\"" + p(end.x, end.y) +
                    "\"",
                {left - kStroke, y - h - kStroke, w + 2 * kStroke,
                 kFlagHeight + 2 * kStroke},
                drawing);
}

TextBlock nodeText(int node) {
  TextBlock text;
  text.lines = {std::to_string(node)};
  text.fontSize = kNodeFontSize;
  return text;
}

// The room a node's number takes on the top line where the node begins.
double nodeGap(int node) {
  return std::max(16.0, nodeText(node).width() + 2 * kNodeLabelLift + 2);
}

void drawNodeNumber(Canvas& canvas, double segmentStart, double topY,
                    int node) {
  const TextBlock text = nodeText(node);
  const Box box{segmentStart + kNodeLabelLift,
                topY - kNodeLabelLift - text.height(), text.width(),
                text.height()};
  canvas.text("class=\"node\" data-node=\"" + std::to_string(node) + "\"", text,
              box, false);
}

// "A", "B", ... "Z", "AA", ...
std::string flagName(int index) {
  std::string name;
  do {
    name.insert(name.begin(), static_cast<char>('A' + index % 26));
    index = index / 26 - 1;
  } while (index >= 0);
  return name;
}

// One branch of the ladder as the schematic places it.
struct Item {
  const Network* network = nullptr;
  bool series = true;
  Extent extent;
  double width = 0;  // of its slot along the top line
};

// Where each row of the schematic starts, and the end of the last: greedy,
// breaking before a branch that would take the row past `maxWidth` with
// its end (the load or a flag) still to come.
std::vector<std::size_t> rowStartsOf(const std::vector<Item>& items,
                                     double sourceWidth, double loadWidth,
                                     double maxWidth) {
  std::vector<std::size_t> rowStarts = {0};
  double width = sourceWidth + nodeGap(1);
  int node = 1;
  int flags = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const double reserve = std::max(loadWidth, 4 + flagWidth(flagName(flags)));
    const double w =
        items[i].width + kSlotGap + (items[i].series ? nodeGap(node + 1) : 0);
    if (i > rowStarts.back() && width + w + reserve > maxWidth) {
      rowStarts.push_back(i);
      width = flagWidth(flagName(flags)) + nodeGap(node);
      ++flags;
    }
    width += w;
    if (items[i].series) ++node;
  }
  rowStarts.push_back(items.size());
  return rowStarts;
}

// How far a row's items [begin, end) reach above its top line and below
// it, with what the source (`sourceUp`) or the load (`loadDepth`) needs
// on the first and the last row.
std::pair<double, double> rowReach(const std::vector<Item>& items,
                                   std::size_t begin, std::size_t end,
                                   double sourceUp, double loadDepth) {
  double up = std::max({nodeText(99).height() + kNodeLabelLift,
                        kFlagHeight / 2 + kStroke, sourceUp});
  double depth = std::max(2 * kSourceRadius + 2 * kSourceLead, loadDepth);
  for (std::size_t i = begin; i < end; ++i) {
    const Item& item = items[i];
    if (item.series) {
      up = std::max(up, item.extent.up);
      depth = std::max(depth, item.extent.down + kRailGap);
    } else {
      depth = std::max(depth, kDropLead + item.extent.length + kGroundLead);
    }
  }
  return {up, depth};
}

}  // namespace

std::string schematicSvg(const Ladder& input, const SchematicOptions& options) {
  const Ladder ladder = generalLadder(input);
  Canvas canvas;
  Drawer drawer(canvas, options);

  std::vector<Item> items;
  int lastNode = 1;
  for (const LadderBranch& branch : ladder.branches) {
    const Network& network = *branch.network;
    const Axis axis = branch.series ? Axis::kHorizontal : Axis::kVertical;
    const Extent e = drawer.extent(network, axis);
    items.push_back(
        {&network, branch.series, e, branch.series ? e.length : e.down + e.up});
    if (branch.series) ++lastNode;
  }
  const std::string sourceNode =
      lastNode < 100 ? "100" : std::to_string(lastNode + 1);
  const Part rs{PartKind::kResistor, ladder.rSource, "Rs"};
  const Part rl{PartKind::kResistor, ladder.rLoad, "RL"};
  const Extent rsExtent = drawer.partExtent(rs, Axis::kHorizontal);
  const Extent rlExtent = drawer.partExtent(rl, Axis::kVertical);
  TextBlock vinLabel;
  vinLabel.lines = {"Vin"};

  // Rows: greedy, breaking before a branch that would take the row past
  // the widest it may be with its end (the load or a flag) still to come.
  const double sourceX = kMargin + vinLabel.width() + kLabelGap + kSourceRadius;
  const double sourceWidth = sourceX - kMargin + kSourceLead + rsExtent.length;
  const double loadWidth = kLoadGap + rlExtent.down + rlExtent.up;
  TextBlock title;
  title.lines = {options.title};
  title.fontSize = kTitleFontSize;
  const double rowWidth = std::max(options.maxRowWidth,
                                   options.title.empty() ? 0.0 : title.width());
  const std::vector<std::size_t> rowStarts =
      rowStartsOf(items, sourceWidth, loadWidth, rowWidth);

  double rowTop = kMargin;
  if (!options.title.empty()) {
    canvas.text("class=\"title\"", title,
                {kMargin, kMargin, title.width(), title.height()}, false);
    rowTop += title.height() + 8;
  }

  int node = 1;
  for (std::size_t row = 0; row + 1 < rowStarts.size(); ++row) {
    const bool firstRow = row == 0;
    const bool lastRow = row + 2 == rowStarts.size();
    // Heights: the most any item of the row reaches above the top line
    // and below it.
    const auto [up, depth] = rowReach(
        items, rowStarts[row], rowStarts[row + 1], firstRow ? rsExtent.up : 0,
        lastRow ? kDropLead + rlExtent.length + kGroundLead : 0);
    const double topY = rowTop + up;
    const double groundY = topY + depth;

    double x = 0;
    double railStart = 0;
    if (firstRow) {
      const double mid = (topY + groundY) / 2;
      canvas.text("class=\"label\" data-label-for=\"Vin\"", vinLabel,
                  {kMargin, mid - vinLabel.height() / 2, vinLabel.width(),
                   vinLabel.height()},
                  false);
      drawSource(canvas, {sourceX, topY}, {sourceX, groundY}, sourceNode);
      canvas.wire({sourceX, topY}, {sourceX + kSourceLead, topY});
      drawer.drawPart(rs, {{sourceX + kSourceLead, topY}, Axis::kHorizontal},
                      sourceNode, "1");
      x = sourceX + kSourceLead + rsExtent.length;
      railStart = sourceX;
      drawGround(canvas, {sourceX, groundY});
      canvas.dot({sourceX, groundY});
    } else {
      const std::string name = flagName(static_cast<int>(row) - 1);
      x = kMargin + flagWidth(name);
      drawFlag(canvas, kMargin, topY, {x, topY}, name, node);
      railStart = x;
      drawGround(canvas, {railStart, groundY});
    }
    double segmentStart = x;
    drawNodeNumber(canvas, segmentStart, topY, node);
    x += nodeGap(node);

    for (std::size_t i = rowStarts[row]; i < rowStarts[row + 1]; ++i) {
      const Item& item = items[i];
      const std::string here = std::to_string(node);
      if (item.series) {
        canvas.wire({segmentStart, topY}, {x, topY});
        drawer.draw(*item.network, {{x, topY}, Axis::kHorizontal}, here,
                    std::to_string(node + 1), here);
        x += item.extent.length;
        ++node;
        segmentStart = x;
        drawNodeNumber(canvas, segmentStart, topY, node);
        x += nodeGap(node) + kSlotGap;
      } else {
        const double nodeX = x + item.extent.down;
        const double networkTop = topY + kDropLead;
        canvas.wire({nodeX, topY}, {nodeX, networkTop});
        drawer.draw(*item.network, {{nodeX, networkTop}, Axis::kVertical}, here,
                    "0", here);
        canvas.wire({nodeX, networkTop + item.extent.length}, {nodeX, groundY});
        canvas.dot({nodeX, topY});
        canvas.dot({nodeX, groundY});
        x = nodeX + item.extent.up + kSlotGap;
      }
    }

    double railEnd = 0;
    if (lastRow) {
      const double loadX = x + kLoadGap + rlExtent.down;
      canvas.wire({segmentStart, topY}, {loadX, topY});
      canvas.wire({loadX, topY}, {loadX, topY + kDropLead});
      drawer.drawPart(rl, {{loadX, topY + kDropLead}, Axis::kVertical},
                      std::to_string(node), "0");
      canvas.wire({loadX, topY + kDropLead + rlExtent.length},
                  {loadX, groundY});
      railEnd = loadX;
    } else {
      const std::string name = flagName(static_cast<int>(row));
      const double flagX = x + 4;
      canvas.wire({segmentStart, topY}, {flagX, topY});
      drawFlag(canvas, flagX, topY, {flagX, topY}, name, node);
      railEnd = flagX + flagWidth(name);
    }
    canvas.wire({railStart, groundY}, {railEnd, groundY});
    rowTop = groundY + kGroundDepth + kRowGap;
  }
  return canvas.document();
}

const char* partUnit(PartKind kind) {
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

}  // namespace korvel
