#pragma once

#include <string>
#include <vector>

#include "core/ladder/ladder_response.h"

namespace korvel {

// A LADDER AS A KICAD SCHEMATIC
//
// The filter as a KiCad schematic in the S-expression format of KiCad 6
// and later (version 20211123), drawn as the SVG schematic draws it: the
// series arms along the top line from the global label IN on the left to
// the global label OUT on the right, each shunt arm dropping from its
// node to a ground symbol, a branch's network laid out as its tree says
// (series members end to end, parallel members side by side between two
// bus wires: below the top line in a series arm, to the right of the drop
// in a shunt arm). A ladder wider than a row (241.3 mm, inside an A4
// sheet's frame) continues on further rows below, as the SVG schematic's
// does: a row ends in a local label lettered A, B, ... and the next row
// starts from a label of the same letter, one net. The terminations are
// not drawn: IN is where the source's
// resistance meets the filter, OUT where the load hangs; the text block
// above the drawing names the design and them.
//
// The symbols are Device:R, Device:L, Device:C and power:GND, their
// drawings carried in the file's lib_symbols so that it opens without any
// library. Each part's reference is its name in the ladder ("L2", "RL2"),
// its value the part's in engineering units ("61.8 nH", kPartValues). The
// ground symbols are #PWR01, #PWR02, ...
//
// Everything lies on KiCad's 1.27 mm (50 mil) grid. Wires meet only at
// their ends, at a pin's end or at another wire's end, never in the middle
// of one, and a junction dot marks every point where three or more ends
// meet, so that any reader joins the nets as KiCad does. The sheet is the
// smallest of A4 to A0 that holds the drawing (a larger one of the size
// it needs). Identifiers are counted, not random: the same ladder gives
// the same file.
struct KicadOptions {
  std::vector<std::string> textLines;  // the text block, top to bottom
  std::string title;                   // the title block's title
};

// The schematic's text, lines ended by LF. Pure.
std::string kicadSchematicText(const Ladder& ladder,
                               const KicadOptions& options);

// The ladder without the parts named in `names` (the loss resistors of a
// lossy build): a series member left out joins its neighbours, a parallel
// member is dropped, a join left with one member becomes that member.
Ladder ladderWithout(const Ladder& ladder,
                     const std::vector<std::string>& names);

}  // namespace korvel
