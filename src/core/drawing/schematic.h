#pragma once

#include <functional>
#include <map>
#include <string>

#include "core/ladder/ladder_response.h"

namespace korvel {

// A SCHEMATIC OF A LADDER
//
// The ladder drawn as an engineer draws one, as a self-contained SVG
// picture (black lines on white, monospace text, no external fonts,
// scripts or images):
//
//        Rs       1      L1      2      L3      3
//   ┌───[▭▭]───────────⌒⌒⌒⌒────┬──────⌒⌒⌒⌒────┬─────┐
//   │                           │              │     │
//  (~) Vin                  C2 ═╧═         C4 ═╧═   [ ] RL
//   │                           │              │     │
//   ┴───────────────────────────┴──────────────┴─────┘
//
// the voltage source and its resistance Rs on the left, the load RL on the
// right, the ground rail along the bottom; series arms on the top line,
// shunt arms down to the rail. Symbols: inductors as coils (four humps),
// capacitors as two plates, resistors (terminations and loss elements) as
// the IEC rectangle. A branch's network is drawn as its tree says, to any
// depth: series members end to end, parallel members side by side between
// two bus lines (on the top line they hang below it; in a shunt arm they
// stand side by side to the left of the arm's drop).
//
// Each part is labelled with its reference ("L1") above its value in
// engineering units ("46.23 nH", kPartValues of engineering_units.h);
// horizontal parts
// carry the label above them, vertical parts to their right. Labels never
// overlap one another, a symbol or a wire: every box is reserved when the
// drawing is laid out, text widths taken as 0.62 em a character (a
// monospace font's advance is 0.6 em).
//
// A ladder too wide for `maxRowWidth` continues on further rows: the top
// line of a row ends in a flag lettered A, B, ... and the next row starts
// from a flag of the same letter, on the same node; every row's ground
// rail has its own ground symbol.
//
// NODES. The top-line nodes are numbered as the PSPICE file numbers them:
// node 1 where Rs meets the ladder, one more after each series branch,
// ground 0; the number is written small above the top line where each
// node begins (again at the start of a continued row). The source's own
// node, between Vin and Rs, is 100 as in the PSPICE file (or, for a ladder
// that reaches node 100, the number after its last node).
// A node inside a branch, between series members, is named after the
// branch's source-side ladder node and a letter, the letters counting
// a, b, c, ... per ladder node in drawing order (after z: aa, ab, ...): a
// series arm series(L1, C1) from node 1 to node 2 puts L1 on "1 1a" and
// C1 on "1a 2"; a shunt arm series(L2, RL2, C2) at node 2 puts L2 on
// "2 2a", RL2 on "2a 2b" and C2 on "2b 0", and a later arm from node 2
// goes on with "2c". Inner nodes are not drawn.
//
// FOR MACHINES. Every element carries data attributes, so a program can
// check the drawing without rendering it (all boxes are "x y w h" in the
// viewBox's units):
//   <g class="part" data-ref="L1" data-kind="inductor" data-nodes="1 2"
//      data-ends="x1 y1 x2 y2" data-box="...">  a symbol; kind inductor,
//      capacitor, resistor or source; the ends are where its leads meet
//      the wires, in the order of data-nodes; the box is the symbol's body
//      (Rs and RL are resistors, Vin the source on "100 0")
//   <text class="label" data-label-for="L1" data-box="...">  its label
//   <text class="node" data-node="2" data-box="...">  a node number
//   <text class="title" data-box="...">  the title, if any
//   <line class="wire" .../>  a wire; a wire's end on another wire joins
//      them (dots mark the T junctions), wires that cross without an end
//      on each other do not meet (the drawing has no such crossings)
//   <g class="connector" data-name="A" data-node="5" data-ends="x y"
//      data-box="...">  a continuation flag; flags of one name are one node
//   <g class="ground" data-ends="x y" data-box="...">  a ground symbol
// The width of the page the schematic is drawn for, in px: a landscape
// page, as wide as a common screen, on which a five-pole bandpass with its
// loss resistors and standard values beside the designed ones takes two
// rows.
inline constexpr double kSchematicPageWidth = 1280;

struct SchematicOptions {
  // A second text per part, by reference name ("L1" -> "47 nH"): the
  // standard value the part is bought as, say, or a note. With kBeside the
  // value line reads "46.23 nH (47 nH)"; with kInstead it reads "47 nH".
  // (For "47 nH (46.2)", draw the standard-value ladder with the designed
  // values as second texts.) Rs and RL take second texts too; names that
  // are not in the ladder are ignored.
  enum class Place { kBeside, kInstead };
  std::map<std::string, std::string, std::less<>> secondTexts;
  Place secondTextPlace = Place::kBeside;
  // A line of text above the drawing, when not empty.
  std::string title;
  // The widest a row may be, in the viewBox's units (px); a wider ladder
  // continues on further rows. A row holds at least one branch, however
  // narrow this is, and may always be as wide as the title, which makes
  // the picture that wide anyway. The picture adds a margin of 16 all
  // round. By default the page's width: kSchematicPageWidth.
  double maxRowWidth = kSchematicPageWidth;
};

// The SVG document (UTF-8, with its XML declaration) of the ladder's
// schematic. A branch without a network is drawn as its shorthand, its
// parts named by position (see generalLadder); a part without a name is
// labelled with its value alone. Pure: the same ladder and options give
// the same text.
std::string schematicSvg(const Ladder& ladder,
                         const SchematicOptions& options = {});

// The unit symbol of a part's value in the pictures and the report: "H",
// "F" or "Ω".
const char* partUnit(PartKind kind);

}  // namespace korvel
