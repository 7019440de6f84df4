#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/circuit/circuit_files.h"
#include "core/circuit/circuit_record.h"
#include "core/circuit/file_sections.h"
#include "core/ladder/component_loss.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/standard_values.h"
#include "core/prototype/filter_design.h"

namespace korvel {

// THE CIRCUIT FILES OF A GENERAL LADDER
//
// The Touchstone, MMICAD and PSPICE files of any `Ladder`: what the record
// writers (circuit_files.h) cannot describe, such as parts with their loss
// resistors (finite Q), ladders moved to standard values and the branches
// of the elliptic and bandstop responses. Each file keeps its format's own
// conventions as the record writers lay them out, so that a simulator and
// an engineer see the same kind of file: the same header block, units
// block, terminations, sweep, output and grid sections, the same number
// forms, every line (the last one too) ended in CR LF. A lossless ladder of
// a circuit record, written with the header that record gives
// (recordFileHeader), is the record writer's file byte for byte.
//
// Nodes. The ladder's own nodes are numbered as the record numbers them:
// node 1 at the source, one more after each series branch, 0 the ground;
// the output node is the last. A series join inside a branch runs through
// inner nodes, numbered where no ladder node can be: the k-th inner node
// of the branch at position p (1 for the first branch) is k·B + p + 1,
// where B is 100, or the first power of ten above both the ladder's
// highest node and its branch count plus one. For B = 100 the first inner
// node is the record's p + 101, the second p + 201, and so on; the PSPICE
// source node is B (100).
//
// Elements. A branch of one part is that part between its nodes; a branch
// that is exactly an inductor and a capacitor in series or in parallel,
// and nothing else, is one resonator line in the Touchstone and MMICAD
// files, as the record writes it; any other branch is written part by
// part, a parallel join's members side by side between the same nodes, a
// series join's members one after the other through inner nodes, in the
// order of the network's members. Values are in the header's displayed
// units (the units block's: "nH" is 1E-9 H, MMICAD's "IND= 1.00E-09" the
// same), resistors in ohms, each written as writtenValue writes a part's
// value (the pattern "#####.####", the plain form where the pattern cannot
// carry it, more digits where valueTolerance asks).

// What the files say around the ladder is a LadderFileHeader
// (file_sections.h); the header of a circuit record's own files is
// recordFileHeader (circuit_files.h).

// The output node: 1 plus the number of series branches.
int ladderOutputNode(const Ladder& ladder);

// The element letter of a part's kind, as the files name parts: 'L', 'C',
// 'R'.
char partLetter(PartKind kind);

// The examples below are the 1 to 2 GHz Butterworth bandpass of three
// resonators between 50 ohms, series resonator first, its inductors of
// Q 50 and capacitors of Q 300 at the centre √2 GHz: the series branch at
// position 1 is series(L1, RL1, parallel(C1, RC1)) from node 1 to node 2,
// the shunt branch at position 2 parallel(series(L2, RL2), C2, RC2) from
// node 2 to ground.

// The Touchstone file (".CKT"): the FILTER two-port from node 1 to the
// output node, terminated by RSOURCE and RLOAD (" RES 1 0 R= 50 " with
// DEF1P). Its elements are " IND", " CAP" and " RES" lines; a lossless
// resonator is one line, " SLC 1  2 L=    7.9577 C=    1.5915" or
// " PLC 2  0 L=    1.9894 C=    6.3662". The lossy bandpass:
//   " IND 1  102 L=    7.9577"     " IND 2  103 L=    1.9894"
//   " RES 102  202 R=    1.4142"   " RES 103  0 R=    0.3536"
//   " CAP 202  2 C=    1.5915"     " CAP 2  0 C=    6.3662"
//   " RES 202  2 R=21213.2034"     " RES 2  0 R= 5303.3009"
std::string ladderTouchstoneText(const Ladder& ladder,
                                 const LadderFileHeader& header);

// The MMICAD file (".CKT"), named circuitFileName: units as multipliers
// ("DIM FREQ= 1.00E+09 CAP=   1.00E-12 IND=  1.00E-09"), the terminations
// as the variables RSOURCE and RLOAD, the sweep four times finer. Elements
// as in the Touchstone file, a lossless parallel resonator
// " PRLC 2  0 L=    1.9894 C=    6.3662". The lossy bandpass, as there:
//   " IND 1  102 L=    7.9577"     " IND 2  103 L=    1.9894"
//   " RES 102  202 R=    1.4142"   " RES 103  0 R=    0.3536"
//   " CAP 202  2 C=    1.5915"     " CAP 2  0 C=    6.3662"
//   " RES 202  2 R=21213.2034"     " RES 2  0 R= 5303.3009"
std::string ladderMmicadText(const Ladder& ladder,
                             const LadderFileHeader& header);

// The resistors a PSPICE file adds where SPICE's DC operating point needs
// them (a node between capacitors only, a loop of inductors): across such
// a node to the ground kDcShuntAid times the larger termination, named
// "RDC1", "RDC2", ...; in series with the inductor that closes a loop
// kDcSeriesAid times the smaller one, named "RDS1", ... (through a node
// above every other). Both move the response by less than 1E-8 dB; the
// file says so in a comment before its parts. The ladders of the screens'
// designs need none.
inline constexpr double kDcShuntAid = 1E9;
inline constexpr double kDcSeriesAid = 1E-9;

// The PSPICE file (".CIR"), named spiceFileName: the source node B (100)
// driven by an AC magnitude (RL+Rs)/RL, so that V(output node) reads 0 dB
// where the ladder passes the source straight through; the sweep
// ".AC LIN 51" in spiceFrequencyUnit. Every part is one element named by
// its reference (Part::name; the element letter L, C or R put before a
// name that does not start with it), inductors and capacitors with their
// unit after the value ("H" and "F" as a blank, since after a number F
// means femto), resistors in plain ohms. The lossy bandpass:
//   " L1 1  102     7.9577nH"     " L2 2  103     1.9894nH"
//   " RL1 102  202     1.4142"    " RL2 103  0     0.3536"
//   " C1 202  2     1.5915pF"     " C2 2  0     6.3662pF"
//   " RC1 202  2 21213.2034"      " RC2 2  0  5303.3009"
std::string ladderSpiceText(const Ladder& ladder,
                            const LadderFileHeader& header);

// A termination as the files print it: the shortest decimal that reads
// back as the value, in the printed-number form of the record's
// terminations, with an E exponent where one is needed, never the double
// form's D, which SPICE does not read as an exponent (ngspice takes
// "1.000000047497451D-03" for -3 ohms). A value that is a single, as every
// termination typed in is, is written with the single's digits, so that 0.1
// typed in prints as " .1 " and not as the double it widens to:
//   50 -> " 50 "   0.001f -> " .001 "   50.12345f -> " 50.12345 "
//   1E-9f -> " 1E-09 "   1E6f -> " 1000000 "   33.333333f -> " 33.333332 "
//   16777216.0f -> " 16777216 "   1.2345678E-9f -> " 1.2345678E-09 "
std::string ladderTerminationText(double ohms);

// The header of a build's files: the design's header with the build after
// its lines, so that a reader can build the same filter again:
//   "Standard values= E12"               the series, with --series
//   "Inductor Q= 100", "Capacitor Q= 300" each finite Q, shortest digits
//   "Q frequency=  100.0000 MHZ"         where they hold, in the header's
//                                        frequency unit
// and, where the design is a Chebyshev one (rippleDb above 0) and the
// header names no ripple, "Passband ripple=    0.5000 dB".
LadderFileHeader builtFileHeader(LadderFileHeader header,
                                 std::optional<ESeries> series,
                                 const ComponentQ& q, double rippleDb);

// The first part whose value no circuit file can carry (0, or not a
// finite number), by its reference name, or nothing when every value can
// be written. Such a ladder must not be written.
std::optional<std::string> unwritableLadderPart(const Ladder& ladder);

}  // namespace korvel
