#pragma once

#include <span>
#include <utility>
#include <vector>

#include "core/ladder/ladder_response.h"
#include "core/ladder/prototype_ladders.h"

namespace korvel {

// THE S21 OF TWO LADDERS COMPARED
//
// How far one ladder's transmission departs from another's (a file from
// its design, the files' digits from the unrounded values), band by band,
// with the limits a file's check holds it to: 0.05 dB in a pass band, 1 dB
// in a stop band, both curves floored at -150 dB (no bench resolves more).
inline constexpr double kPassBandLimitDb = 0.05;
inline constexpr double kStopBandLimitDb = 1.0;
inline constexpr double kFloorDb = -150.0;

// The worst departure within one band.
struct BandComparison {
  double fromHz = 0;  // the band compared
  double toHz = 0;
  double limitDb = 0;
  double worstDb = 0;  // |S21 file - S21 design|, the largest on the grid
  double atHz = 0;     // where it is
  bool passed() const { return worstDb <= limitDb; }
};

// The frequency ranges a general design is judged over, on its band:
//   lowpass, prototype: pass 0.001x .. cut-off, stop cut-off .. 4x
//   highpass:           pass cut-off .. 1000x, stop 0.25x .. cut-off
//   bandpass:           pass between the edges, stop three bandwidths
//                       beyond each (not below a tenth of the centre, or
//                       of the lower edge where that is lower)
//   bandstop:           pass a thousandth of the lower edge .. the lower
//                       edge and the upper edge .. 1000x; stop between
using FrequencyRanges = std::vector<std::pair<double, double>>;
struct JudgedBands {
  FrequencyRanges pass;
  FrequencyRanges stop;
};
JudgedBands judgedBands(const FrequencyBand& band);

// The worst |S21| difference between two ladders over `ranges` (2001
// points spread logarithmically over each, its edges exactly), both curves
// floored at `floorDb` (no number, as at an ideal notch, is the floor).
// The first point of the largest difference is `atHz`. The figure and its
// place are, to the last bit, those of a walk of every point through
// ladderResponse, at a small part of its cost: both ladders run on the
// compiled evaluator, whose chain is the general evaluator's bit for bit
// (FastLadder::deltas), and only the points that can hold the worst
// departure take the general evaluator's last step (its complex quotient,
// magnitude and logarithm); every other point is ruled out on |S21|^2,
// known to a few units in the last place.
BandComparison s21Departure(const Ladder& file, const Ladder& design,
                            const FrequencyRanges& ranges, double limitDb,
                            double floorDb);

// The same at each of `hertz` in turn (fromHz and toHz the first and the
// last of them).
BandComparison s21Departure(const Ladder& file, const Ladder& design,
                            std::span<const double> hertz, double limitDb,
                            double floorDb);

}  // namespace korvel
