#pragma once

#include <string>
#include <vector>

#include "core/ladder/ladder_response.h"

namespace korvel {

// A LADDER AS A SPICE SUBCIRCUIT
//
// The filter alone, to be placed in a larger circuit: no source, no
// terminations, no analysis.
//
//   * KORVEL subcircuit: Butterworth Low Pass Filter, N=5
//   * ...the comment lines of the header...
//   .SUBCKT BUTTERWORTH_LOW_PASS_N5 IN OUT GND
//   C1 IN GND 19.09859317p
//   L2 IN 2 61.80339887n
//   ...
//   .ENDS BUTTERWORTH_LOW_PASS_N5
//
// The ladder's first node (where the source's resistance meets it) is IN,
// its last (where the load hangs) OUT, the ground GND: a port, so that the
// netlist around it chooses the reference. The other ladder nodes are
// numbered as the PSPICE file numbers them (one more after each series
// branch), the nodes inside a branch after the branch's source-side node
// and a letter ("2a", "2b", ...). Every part keeps its reference ("L2",
// "RL2" for the loss resistor of L2), each value in SI units with a SPICE
// suffix (f p n u m, none, k MEG g t) and ten significant digits, so that
// a simulator reads back the ladder's values to 1E-10. Where SPICE's DC
// operating point needs them, the resistors the PSPICE file adds come
// after the parts (ladder_files.h: "RDS1" in series with an inductor that
// closes a loop of inductors, through a node "DC1"; "RDC1" from a node
// with no DC path to GND), and a comment says what they are; IN and OUT
// count as having one, through the terminations.
struct SubcircuitHeader {
  std::string name;                   // the .SUBCKT name
  std::vector<std::string> comments;  // each after "* "
};

// The subcircuit's text, lines ended by LF. Pure.
std::string subcircuitText(const Ladder& ladder,
                           const SubcircuitHeader& header);

// A SPICE name made of `title`: its letters and digits in upper case, each
// run of anything else one "_", "FILTER" and "=" left out:
// "Butterworth Low Pass Filter, N=5" -> "BUTTERWORTH_LOW_PASS_N5". Never
// empty ("FILTER" when nothing is left), never starting with a digit.
std::string subcircuitName(const std::string& title);

// A value in SI with a SPICE suffix and `digits` significant digits:
// 1.5E-6 -> "1.5u", 2.7E-10 -> "270p", 4.7E6 -> "4.7MEG", 50 -> "50".
std::string spiceValue(double value, int digits = 10);

}  // namespace korvel
