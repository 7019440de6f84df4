#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "core/circuit/circuit_record.h"
#include "core/prototype/filter_design.h"

namespace korvel {

// The frequency transformations of the normalized lowpass prototype into
// real components, as pure functions: the element values in henries and
// farads, the choice of display units, and the finished circuit records
// that the transformation screens (and anything else that transforms a
// prototype) hand to the circuit-file writers.
//
// A prototype has a 1 ohm source and its cut-off at 1 rad/s; its elements
// g(1..N) alternate between series and shunt, the first one fixed by the
// design's leadingElement (1 series, 2 shunt). Frequencies and resistances
// are singles; component values are doubles.

// 2 pi as every transformation uses it: the decimal 6.28318 in single
// precision (6.283180236816406), not the full-precision 2 pi. The 0.8 parts
// per million between them reach the last shown digit of some values:
// 50 ohms at 1 GHz with g = 1 gives 7.9578 nH, where 2 pi would give 7.9577.
inline constexpr float kTwoPi = 6.28318f;

// The frequencies a transformation accepts, in Hz, bounds included and
// compared as singles: exactly 0.001 Hz or 1E12 Hz is accepted; an upper
// band edge must lie above the lower one.
inline constexpr float kLowestFrequency = 0.001f;
inline constexpr float kHighestFrequency = 1E12f;

// Element values in henries or farads (or, once scaled, in displayed
// units), index 1..N; index 0 is unused.
using ComponentValues = std::array<double, 31>;

// A display unit: the number of hertz, henries or farads per displayed unit
// and its name. The two always change together.
struct UnitPair {
  float scale = 1;
  std::string unit;
  friend bool operator==(const UnitPair&, const UnitPair&) = default;
};

// The frequency unit for a frequency f in Hz:
//   f >= 1E9 -> 1E9 "GHZ", 1E6 <= f < 1E9 -> 1E6 "MHZ",
//   1E3 <= f < 1E6 -> 1E3 "KHZ", 0 < f < 1E3 -> 1 "HZ".
// So 999500000 gives "MHZ" and 999.5 gives "HZ". A frequency that is not
// positive keeps `inForce`.
UnitPair chooseFrequencyUnit(float f, const UnitPair& inForce);

// The inductance unit for an inductance x in henries:
//   x < 1E-6 -> 1E-9 "nH"; 1.001E-6 < x < 1E-3 -> 1E-6 "uH";
//   1.001E-3 < x < 1 -> 1E-3 "mH".
// A value from a decade bound up to 1.001 times it (1E-6 .. 1.001E-6,
// 1E-3 .. 1.001E-3), or of 1 H and more, keeps the pair in force, so that
// it goes on showing the units the user last saw. Only nH, uH and mH are
// kept so; the base unit "H" of a prototype (or no unit at all) is not:
// such a value then takes the unit of its decade
// (1E-6 .. 1.001E-6 -> "uH", 1E-3 and more -> "mH"), since a value shown in
// henries rounds to nothing and a circuit simulator reads a bare "H" unit
// wrongly.
UnitPair chooseInductanceUnit(double x, const UnitPair& inForce);

// The capacitance unit for a capacitance y in farads:
//   y < 1E-9 -> 1E-12 "pF"; 1.001E-9 < y < 1E-6 -> 1E-9 "nF";
//   1.001E-6 < y < 1E-3 -> 1E-6 "uF"; 1.001E-3 < y < 1 -> 1E-3 "mF".
// The gaps keep a pair in force of pF, nF, uF or mF as for inductances;
// the base unit "F" is not kept: 1E-9 .. 1.001E-9 -> "nF", 1E-6 .. 1.001E-6 ->
// "uF", 1E-3 and more -> "mF".
UnitPair chooseCapacitanceUnit(double y, const UnitPair& inForce);

// True when component k of the ladder is a series element: odd k when the
// ladder starts with a series element (leadingElement 1), even k when it
// starts with a shunt element (2).
bool isSeriesElement(float leadingElement, std::size_t k);

// Lowpass elements for the cut-off fc (Hz) at the impedance level rSource:
// a series element becomes the inductor (g rSource) / (fc 2pi), a shunt
// element the capacitor g / ((rSource fc) 2pi). Henries and farads.
//   50 ohms, 1 GHz, g = 1, 2, 1, series first: 7.9578E-9 H, 6.3662E-12 F,
//   7.9578E-9 H
ComponentValues lowpassElementValues(const FilterDesign& design, float cutoff);

// Highpass elements for the cut-off fc (Hz): a series element becomes the
// capacitor (1 / ((rSource 2pi) fc)) / g, a shunt element the inductor
// (rSource / (2pi fc)) / g. Farads and henries.
//   50 ohms, 1 GHz, g = 1, 2, 1, series first: 3.1831E-12 F, 3.9789E-9 H,
//   3.1831E-12 F
ComponentValues highpassElementValues(const FilterDesign& design, float cutoff);

// Bandpass resonators for the band edges fL < fH (Hz), each tuned to the
// centre f0 (centreFrequencyExact) with bandwidth BW = fH - fL (a single)
// and W = (2pi f0)^2: a series element becomes the series pair
//   L = (rSource g) / (BW 2pi),  C = (BW 2pi) / ((g rSource) W),
// a shunt element the parallel pair
//   L = ((rSource 2pi) BW) / (g W),  C = g / ((BW rSource) 2pi).
// Henries and farads; L C = 1 / W in both.
struct BandpassResonators {
  ComponentValues inductance{};
  ComponentValues capacitance{};
};
BandpassResonators bandpassResonators(const FilterDesign& design,
                                      float lowerEdge, float upperEdge);

// The finished lowpass record (circuit kind 2) for the cut-off fc (Hz),
// from the design and the record as it stood before: the fields a lowpass
// does not set (the band edges, the other kinds' value columns, the MMICAD
// keywords) carry over, and so do the inductance and capacitance units when
// the first inductor's and first capacitor's values choose none. Component
// values are in the displayed units; the sweep runs from 0.1 fc to 2.5 fc,
// the close look from 0.1 fc to fc.
CircuitRecord lowpassCircuit(const FilterDesign& design, float cutoff,
                             const CircuitRecord& before);

// The finished highpass record (circuit kind 3), as lowpassCircuit; the
// sweep runs from 0.1 fc to 2 fc, the close look from fc to 2 fc.
CircuitRecord highpassCircuit(const FilterDesign& design, float cutoff,
                              const CircuitRecord& before);

// The finished bandpass record (circuit kind 4) for the band edges
// fL < fH (Hz). The units follow resonator 1 alone; cutoffFrequency holds
// the centre frequency. The sweep runs from two bandwidths below the centre
// (but not below a tenth of it) to two bandwidths above, the close look
// over the band.
CircuitRecord bandpassCircuit(const FilterDesign& design, float lowerEdge,
                              float upperEdge, const CircuitRecord& before);

}  // namespace korvel
