#pragma once

#include <utility>

#include "core/circuit/circuit_record.h"
#include "core/ladder/ladder_comparison.h"
#include "core/ladder/ladder_response.h"
#include "core/prototype/filter_design.h"

namespace korvel {

// THE BANDS A RECORD'S FILE IS COMPARED OVER
//
// A file of the screens' designs is compared with its design on 2001
// points spread linearly over each band of its kind (1 a prototype, 2 a
// lowpass, 3 a highpass, 4 a bandpass), with the record's frequencies in
// Hz (1 / 2pi Hz, 1 rad/s, for a prototype):
//
//   lowpass and prototype: pass band 0 .. cut-off, stop band cut-off .. 4x
//   highpass:              pass band cut-off .. 4x, stop band 0.1x .. cut-off
//   bandpass:              pass band lower .. upper edge, stop band three
//                          bandwidths beyond each edge (not below a tenth of
//                          the centre, or of the lower edge where that is
//                          lower), 1001 points on either side
//
// with the limits of ladder_comparison.h, both curves floored at kFloorDb.

// The pass band of a finished filter in Hz, from its record's frequencies
// (`upper` read for a bandpass only).
std::pair<double, double> recordPassBand(int kind, double lower, double upper);

// Worsens `band` to the worst |S21 a - S21 b| at `count` + 1 points spread
// linearly from `from` to `to` (0 Hz left out), both curves floored at
// kFloorDb (a curve that is no number, as at an ideal notch, is the floor).
void compareLinearly(const Ladder& a, const Ladder& b, double from, double to,
                     int count, BandComparison& band);

// The worst departures of `file` from `design` in each band of its kind.
struct RecordBands {
  BandComparison pass;
  BandComparison stop;
};
RecordBands recordBandDepartures(const Ladder& file, const Ladder& design,
                                 int kind, double lower, double upper);

// The largest |S21| difference over the pass band (as above) between a
// finished filter's values as the circuit files write them and its
// unrounded values: what the files' four decimals cost.
double roundingCostDb(const CircuitRecord& circuit, const FilterDesign& design);

// The same for the record's two ladders already made: as the files write
// it and unrounded.
double roundingCostDb(const CircuitRecord& circuit, const Ladder& files,
                      const Ladder& designed);

}  // namespace korvel
