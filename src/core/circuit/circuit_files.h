#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/circuit/circuit_record.h"
#include "core/circuit/file_sections.h"
#include "core/prototype/filter_design.h"

namespace korvel {

// The texts of the three circuit files, as pure functions of the finished
// filter (the circuit record) and the design it came from (its pole count,
// leading element, prototype values and labels). Every line, the last one
// too, ends in CR LF; the text is 8-bit code page 437, as the record's texts
// are. Nothing in the record changes: the output node (the highest node
// number, maxNode) is worked out from the node columns each time.
//
// The record's circuitKind, rounded to nearest, chooses the header's
// frequency lines and the component lines: 1 prototype (prototypeValues of
// the design), 2 lowpass (lowpassValues), 3 highpass (highpassValues),
// 4 bandpass (bandpassInductance and bandpassCapacitance, one resonator per
// position). Components 1..poleCount are written; their orientation
// alternates from the design's leadingElement (1 series first, 2 shunt
// first) and picks the row of elementLabels, 1 series and 0 shunt.
//
// Numbers follow the number-text rules: node numbers, N and resistances as
// printed singles (" 2 "), values and frequencies in the pattern
// "#####.####". A part's value that the pattern would write with fewer than
// four significant digits, or in its "%" overflow form, is written plainly
// with at least six (writtenValue: 0.013932 -> " 0.0139320", 1591550.76032
// -> "1591550.76", 0.0004 -> "4.00000E-04"), and so is a bandpass
// resonator's value that the four decimals would detune (valueTolerance);
// a frequency or the PSPICE
// source's magnitude only where the pattern would give "%" or lose every
// digit (writtenNumber: 0.000015 -> " 1.50000E-05"). Every simulator and
// readCircuitFile read these forms. Frequencies in the comments are the
// record's hertz divided by frequencyScale and rounded to single; the grid
// steps are a tenth of each plot range, rounded to single.

// The columns of a row of CircuitRecord::elementLabels that the files read.
inline constexpr std::size_t kElementKeyword = 1;  // "IND", "CAP", "SLC", "PLC"
inline constexpr std::size_t kValuePrefix = 2;     // "L=", "C="
inline constexpr std::size_t kSpiceLetter = 5;     // "L", "C"
inline constexpr std::size_t kMmicadKeyword = 9;   // "SLC", "PRLC"

// Who wrote the file, framed as "!=== " ... " ===" (or "*=== " ... " ===")
// into a comment line of 64 characters.
inline constexpr std::string_view kAttribution =
    "KORVEL 2.0 -- lumped-element LC ladder filter synthesis";
static_assert(kAttribution.size() == 55);

// The Touchstone circuit file (".CKT"), named circuitFileName (as edited,
// trailing blanks kept) in its header. The units block names the unit
// texts; the ladder is the two-port FILTER from node 1 to the output node,
// terminated by the one-ports RSOURCE and RLOAD. For the 3-pole Butterworth
// prototype, series first:
//   " IND 1  2 L=    1.0000"   " CAP 2  0 C=    2.0000"
//   " IND 2  3 L=    1.0000"   "DEF2P 1 3  FILTER"
// and a bandpass resonator " PLC 2  0 L=    0.5000 C=   12.5000".
std::string touchstoneText(const CircuitRecord& circuit,
                           const FilterDesign& design);

// The MMICAD circuit file (".CKT"), named circuitFileName in its header,
// which is the Touchstone file's. The units are multipliers,
//   "DIM FREQ= 1.00E+06 CAP=   1.00E-09 IND=  1.00E-06"
// the terminations the variables RSOURCE and RLOAD, the sweep four times
// finer, and a shunt bandpass resonator is " PRLC 1  0 L=    0.5000 C=..."
std::string mmicadText(const CircuitRecord& circuit,
                       const FilterDesign& design);

// The PSPICE circuit file (".CIR"), named spiceFileName in its header. The
// source node is 100, driven by an AC magnitude (RL+Rs)/RL so that the
// output voltage V(maxNode) reads 0 dB where the ladder passes the source
// straight through (a lowpass at DC); a series bandpass resonator runs
// through the inner node i + 101:
//   " L2 1  103     0.5000uH"   " C2 103  2    12.5000pF"
// A prototype's units "H" and "F" are written as a blank, since after a
// number F means femto; the sweep is ".AC LIN 51" in spiceFrequencyUnit.
std::string spiceText(const CircuitRecord& circuit, const FilterDesign& design);

// The first component whose value no circuit file can carry (0, or not a
// finite number), named as the PSPICE file names it ("L2", "C3"; a
// bandpass resonator's L or C), or nothing when every value can be
// written. Such a design must not be written.
std::optional<std::string> unwritableComponent(const CircuitRecord& circuit,
                                               const FilterDesign& design);

// The relative error a bandpass (or bandstop, kind 5) record's values may
// take from the file's digits: a thousandth of the band's width over its
// centre, so that the resonators of a narrow band keep their tuning (10 to
// 10.01 MHz: 1E-6); 0 for the other kinds, whose values the four decimals
// carry.
double valueTolerance(const CircuitRecord& circuit);

// The header a circuit record's own files have: its response and title,
// "N= 3 ", its frequency lines (a prototype's note, the cut-off, or the two
// band edges, as the record writers word them; a bandstop's, kind 5, are
// its stop band's edges under the design's edge labels), both file names,
// its units, sweep and close look, and the record's valueTolerance. The
// record writers above write kind 5 as a prototype, with its note.
LadderFileHeader recordFileHeader(const CircuitRecord& circuit,
                                  const FilterDesign& design);

// The frequency unit as the PSPICE file writes it after a number: "MHZ"
// becomes "MEGHZ" (a lone M is milli there); "GHZ", "KHZ", "HZ" stay.
std::string spiceFrequencyUnit(std::string_view frequencyUnit);

}  // namespace korvel
