#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/circuit/circuit_reader.h"
#include "core/ladder/ladder_files.h"
#include "core/ladder/ladder_response.h"

namespace korvel {

// READING A CIRCUIT FILE BACK AS A GENERAL LADDER
//
// Reads any Touchstone, MMICAD or PSPICE file KORVEL writes, from a
// circuit record (circuit_files.h) or from a general ladder
// (ladder_files.h), into a `Ladder`: the file's two-port solved as a
// ladder, whatever parts it holds (inductors, capacitors, resistors) and
// however they are joined, as long as the joins are series and parallel.
// The formats are told apart as readCircuitFile tells them: a first line
// starting with "!" opens a Touchstone file (DIM after the header) or an
// MMICAD file (GLOBAL after it); any other first line is a PSPICE title.
//
// The network. Every part lies between two nodes (whole numbers, 0 the
// ground): a Touchstone or MMICAD " IND", " CAP" or " RES" line before the
// two-port's DEF2P, an " SLC" line (L and C in series) or a " PLC" (MMICAD
// " PRLC") line (L and C in parallel), or a PSPICE element whose name
// starts with L, C or R (other than the terminations Rs and RL). The
// two-port runs from its input node (DEF2P's first node, or the node Rs
// feeds) to its output node (DEF2P's second, or RL's node). The parts are
// joined from the leaves up:
// - parts between the same two nodes are one parallel join, its members
//   in the order of the file's lines;
// - a node other than the ground, the input and the output that exactly
//   two parts (or joins) meet is a series join of the two, through that
//   node, its members in the order the path from the input meets them.
// What is left must be a ladder: a path of series branches from the input
// node to the output node, each node of it with at most one shunt branch
// to the ground. A ladder node that no shunt branch meets joins its two
// series branches into one (the same two-port); all parts of one node to
// the ground are one shunt branch. So the lossy series resonator
//   " IND 1  102 L=    7.9577"   " RES 102  202 R=    1.4142"
//   " CAP 202  2 C=    1.5915"   " RES 202  2 R=21213.2034"
// is the series branch series(L, R, parallel(C, R)) from node 1 to node 2.
//
// A file that is no such ladder is refused at a line that shows it: a part
// from a node to itself; a node only one part (or join) meets, which leads
// nowhere; a part or join the path from the input does not take, such as a
// bridge across the ladder or a network that is no series/parallel tree;
// an output node the path never reaches.
//
// Names. A PSPICE part keeps its element name ("L1", "RL1", "C2"); a
// Touchstone or MMICAD part is named by its letter and the number of its
// line among the file's element lines: the third element line " RES ..."
// is "R3", and the L and C of an SLC, PLC or PRLC line share the line's
// number ("L2", "C2"). A record's file so gives each part the name
// circuitLadder gives it.
//
// Values. Each value is read in the units its file states, as a simulator
// reads them, into henries, farads and ohms: a Touchstone DIM block's unit
// texts ("nH" is exactly 1E-9 H), an MMICAD DIM line's multipliers
// (" 1.00E-09"), a PSPICE value's SPICE suffix (T G MEG K MIL M U N P F in
// any case, F femto; letters after it ignored: "7.9577nH", "14.7872p" and
// "1.47872E-11" are all read as SPICE reads them). Every part and
// termination must be a number above 0 that stays finite and normal in SI
// units; the sweep starts at 0 or above and runs upwards. Limits of size
// (how many parts, how long a file) are the caller's; the reading of a
// file of n parts takes time of order n log n.
//
// Lines end in CR LF (a bare LF is taken too).

struct LadderFileReading {
  // Empty when the file was read; otherwise what is wrong, naming the line
  // `errorLine` (counted from 1) where it shows.
  std::string error;
  int errorLine = 0;

  CircuitFormat format = CircuitFormat::kTouchstone;
  Ladder ladder;  // every branch in general form, with its shorthand
  // What the file says around the ladder, as ladder_files.h writes it:
  // - titleLines: the header's description lines, each as written after
  //   the comment mark and one blank ("Butterworth Band Pass Filter",
  //   "N= 3 ", "Lower 3 dB frequency=    1.0000 GHZ");
  // - the FILENAME, in circuitFileName (Touchstone, MMICAD) or
  //   spiceFileName (PSPICE);
  // - the units: the texts ("GHZ", "nH", "pF"; an MMICAD multiplier that
  //   no unit text has leaves its text empty) and their scales;
  // - the sweep in the displayed frequency unit: its start and stop, its
  //   step (MMICAD's four times its SWEEP step; PSPICE's a fortieth of the
  //   range, which its file does not carry) and the close look (the second
  //   RANGE of the grid; the whole sweep where a file has none).
  // valueTolerance is 0.
  LadderFileHeader header;
  double hertzPerUnit = 1;  // the displayed frequency unit in hertz
  int inputNode = 1;
  int outputNode = 0;

  // What a reader should know although the file was read, each starting
  // with its line: "line 21: C2 '1.47872E-11' is in farads, ...".
  std::vector<std::string> warnings;

  bool ok() const { return error.empty(); }
};

// Reads a circuit file as described above; whatever the text, a file it
// cannot read comes back refused (error and errorLine), never thrown.
LadderFileReading readLadderFile(std::string_view text);

}  // namespace korvel
