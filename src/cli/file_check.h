#pragma once

#include <optional>
#include <string>

#include "core/circuit/circuit_record.h"
#include "core/ladder/ladder_comparison.h"
#include "core/prototype/filter_design.h"

namespace korvel::cli {

// The check of a circuit file against the filter its header names: the
// response (Butterworth, Chebyshev or typed-in), the terminations, the pole
// count, the leading element and the cut-off or band edges. That filter is
// designed again with the same functions as the screens and the two
// responses are compared on a dense grid:
//
//   lowpass and prototype: pass band 0 .. cut-off, stop band cut-off .. 4x
//   highpass:              pass band cut-off .. 4x, stop band 0.1x .. cut-off
//   bandpass:              pass band lower .. upper edge, stop band three
//                          bandwidths beyond each edge (not below a tenth of
//                          the centre)
//
// The file fails where its S21 departs from the design's by more than
// kPassBandLimitDb anywhere in the pass band or by more than
// kStopBandLimitDb in the stop band (both curves floored at kFloorDb: no
// bench resolves more).
//
// The design is compared as the circuit files write it (four decimals of
// the displayed units, more where they would not carry the value), so that
// a file KORVEL wrote compares equal to its own rounding however much that
// rounding costs, and unrounded, which is the nearer one where the header's
// frequencies cannot be found to the last digit the files write; the nearer
// of the two counts. What the files' rounding costs against the unrounded
// design is reported beside it. What the header does
// not pin down is taken from the file's values: the Chebyshev ripple (no
// header names it), and each frequency within the header's four decimals
// (1.0000 GHZ is anything from 0.99995 to 1.00005 GHz), by a least-squares
// fit of the designed values to the file's. A typed-in bandpass is checked
// for resonators that agree with one prototype value each and with the band;
// a typed-in prototype, lowpass or highpass carries its values and nothing
// else, so there is nothing to compare them with: it is reported as not
// checked.
struct FileCheck {
  // False when the file cannot be compared; `notChecked` says why.
  bool checked = false;
  std::string notChecked;
  // Set when the header's design cannot be the file's ladder at all (an
  // unrealizable design, another leading element); the file fails.
  std::string mismatch;

  // What was designed again: "Chebyshev, ripple band edge" and the values
  // taken from the file.
  std::string response;
  std::optional<double> rippleDb;  // the Chebyshev ripple read from the file
  double lowerHz = 0;              // the frequencies designed with: the
  double upperHz = 0;              // cut-off (lowerHz alone) or the edges
  // What the file was compared with: "the design as the files write it"
  // or "the unrounded design", whichever it departs from less.
  std::string against;
  BandComparison passBand;
  BandComparison stopBand;
  // The largest |S21| difference in the pass band between the design as the
  // files write it and the unrounded design.
  double roundingCostDb = 0;

  bool passed() const {
    return !checked ||
           (mismatch.empty() && passBand.passed() && stopBand.passed());
  }
};

// The largest |S21| difference over the pass band (as above) between a
// finished filter's values as the circuit files write them and its
// unrounded values: what the files' four decimals cost.
double roundingCostDb(const CircuitRecord& circuit, const FilterDesign& design);

// Checks a file as readCircuitFile read it.
FileCheck checkCircuitFile(const CircuitRecord& circuit,
                           const FilterDesign& design);

}  // namespace korvel::cli
