#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/outputs/design_outputs.h"

namespace korvel::cli {

// THE FILES FOR THE BENCH
//
// What an engineer takes from a finished design to build it: the parts to
// order (--bom), the filter alone for a larger simulation (--subckt), the
// schematic for the CAD tool (--kicad). Each is the filter as built where
// --series or a Q option makes it differ from the design (the schematic's
// ladder), else the ladder as designed, at full precision: never the
// circuit files' four decimals.

// The bill of materials (partsListCsv): the series, the tolerances of a
// tolerance run and the Q options in their columns; the loss resistors
// left out.
std::string billOfMaterialsText(const DesignResult& result);

// The SPICE subcircuit (subcircuitText), named after the design's title,
// its comment header naming the design, the terminations it expects, what
// it is built of, the loss model and how to place it; after its .ENDS, as
// comments, the PSPICE file the command writes, so that `korvel check`
// reads the subcircuit as that file with its own parts (subcircuitDeck).
std::string subcircuitFileText(const DesignResult& result);

// The KiCad schematic (kicadSchematicText), the loss resistors drawn only
// with --kicad-losses; its text block names the design, the terminations
// and what it is built of.
std::string kicadFileText(const DesignResult& result);

// The subcircuit as `korvel check` reads it: the PSPICE file it stands
// for, which the subcircuit carries after its .ENDS as comments "*| ...",
// with the subcircuit's own parts in place of the file's. IN is the node Rs
// feeds, OUT RL's, GND the ground; every other node takes the number the
// file gives it where a part of the same name meets it there (so that a
// file of the screens' designs keeps its numbering), else its own number
// where it has one that is free, else one from 1000 on. Each inductor is
// written in one unit and each capacitor in one, ten digits, as a PSPICE
// file writes them. `lines` gives, for each line of the deck, the
// subcircuit's line it comes from (counted from 1). Nothing for a text
// that is no subcircuit carrying its file.
struct SubcircuitDeck {
  std::string text;
  std::vector<int> lines;
};
std::optional<SubcircuitDeck> subcircuitDeck(const std::string& text);

// What `korvel check` says of a text that is one of these files rather
// than a circuit file, or empty: a bill of materials, a KiCad schematic and
// a subcircuit that carries no PSPICE file (subcircuitDeck) hold none of
// the terminations, band and design of a circuit file's header, which the
// check designs again and compares with, so each is refused in one line
// naming what the file is and what the check reads:
//   "a SPICE subcircuit (korvel design --subckt) is no circuit file and
//    names no design to check against; korvel check reads TOUCHSTONE,
//    MMICAD and PSPICE circuit files"
// Told by the text, not the name: a bill of materials begins with its
// header row, a KiCad schematic with "(kicad_sch", a subcircuit's first
// line that is no comment is its .SUBCKT line.
std::string benchFileCheckRefusal(const std::string& text);

}  // namespace korvel::cli
