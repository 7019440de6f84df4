#pragma once

// An evaluator and a dense sweep of the tests' own, for judging the mask
// search: the ABCD chain of a ladder's branch networks, each network's
// impedance from its parts (jωL, 1/(jωC), R) joined in series (sums) and
// in parallel (inverse of the sum of inverses), in real arithmetic for a
// lossless ladder (A and D real, B and C imaginary), in complex arithmetic
// written out otherwise; and a sweep of many points evenly spaced in log
// frequency with a golden-section refinement of its worst points. Nothing
// here comes from the library's evaluators or its search.

#include <vector>

#include "core/ladder/ladder_response.h"
#include "core/mask/mask.h"

namespace korvel::testing {

// A ladder's branch networks, taken once.
struct Chain {
  std::vector<Network> networks;
  std::vector<bool> series;
  double rs = 0;
  double rl = 0;
  bool lossless = true;
};
Chain chainOf(const Ladder& ladder);

// How bad a band's quantity is at f, as a power ratio that grows the worse
// it gets: the loss ratio |Δ|²/(4 Rs RL) of a pass band, its inverse for a
// stop band, |S11|² = |N|²/|Δ|² for return loss.
double badnessAt(const Chain& chain, BandKind kind, double hertz);

// The band's quantity in dB from its badness (insertion loss for pass and
// stop bands, return loss), and at a frequency.
double dbOf(BandKind kind, double badness);
double bandDbAt(const Chain& chain, BandKind kind, double hertz);

struct Worst {
  double db = 0;
  double hertz = 0;
};

// The sweep: `points` frequencies evenly spaced in log frequency, both
// edges included, then golden-section search between the neighbours of
// every local worst within 0.1 dB (2.3 %) of the worst sample.
Worst sweepWorst(const Chain& chain, const MaskBand& band, int points);

}  // namespace korvel::testing
