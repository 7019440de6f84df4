#pragma once

#include <optional>

#include "core/ladder/ladder_response.h"
#include "core/ladder/sweep.h"

namespace korvel {

// Figures measured on a ladder's response, as one would on the bench, for
// any ladder (a design, its standard values, its lossy build): found
// numerically from the evaluator, never from the design's formulas.

// Half power: the "3 dB" of a 3 dB frequency, 10·log10(2) = 3.0103 dB.
inline constexpr double kHalfPowerDb = 3.0102999566398120;

struct PassbandFigures {
  double referenceHz = 0;      // Passband::referenceHz()
  double insertionLossDb = 0;  // -20 log10 |S21| there
  // Where the insertion loss first rises `dropDb` above the reference's,
  // going out from the reference frequency: below it (a bandpass's lower
  // edge, a highpass's cut-off) and above it (a bandpass's upper edge, a
  // lowpass's cut-off). Empty where the loss does not rise that far within
  // a factor of 1000 in frequency (a lowpass has no lower edge).
  //
  // A bandstop has a pass band either side of its stop band: its lower
  // edge is found going up from the reference (1 % of the lower edge, in
  // the lower pass band) against the reference's loss, its upper edge
  // coming down from 100 times the upper edge (in the upper pass band)
  // against the loss there, so that each edge is measured from the pass
  // band beside it (a lossy build may lose differently in the two).
  std::optional<double> lowerEdgeHz;
  std::optional<double> upperEdgeHz;
};

// The insertion loss at the passband's reference frequency and the edges
// around it. Each edge is bracketed by stepping out from the reference in
// steps of 0.5 % in frequency, then bisected (in log frequency) to 1E-12
// of its frequency. A 5-pole Butterworth lowpass cut off at 100 MHz gives
// 0 dB at 1 MHz and its upper edge at 100 MHz; a 3-pole Butterworth
// bandstop of 1 to 2 MHz gives 0 dB at 10 kHz and its edges at 1 MHz
// and 2 MHz.
PassbandFigures passbandFigures(const Ladder& ladder, const Passband& passband,
                                double dropDb = kHalfPowerDb);

// The worst (smallest) return loss at port 1, -20 log10 |S11|, over
// lowHz..highHz and where it is: found on a grid of 2001 points evenly
// spread in frequency, then refined by a golden-section search between the
// worst point's neighbours. A 0.1 dB Chebyshev design returns 16.43 dB
// over its ripple band.
struct WorstReturnLoss {
  double hertz = 0;
  double returnLossDb = 0;
};
WorstReturnLoss worstReturnLoss(const Ladder& ladder, double lowHz,
                                double highHz);

}  // namespace korvel
