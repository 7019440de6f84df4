#pragma once

#include <limits>

#include "core/ladder/ladder_response.h"

namespace korvel {

// The loss of real inductors and capacitors, given as their unloaded Q at
// one frequency F.
//
// The model, with ω0 = 2π·F fixed when the ladder is built:
//   an inductor L of quality Q becomes L in series with R = ω0·L/Q,
//   a capacitor C of quality Q becomes C in parallel with G = ω0·C/Q
//   (a resistor of Q/(ω0·C) across it).
// R and G stay the same at every frequency of a sweep, so at a frequency f
// either part's Q is ωL/R = ωC/G = Q·f/F: the given Q at F, rising in
// proportion to f. That is Qucs's INDQ and CAPQ with Q given at F and
// proportional to frequency. A bandpass resonator built of such parts has,
// at its centre F, the Q of its parts combined as 1/Q = 1/Q_L + 1/Q_C
// (an inductor of Q 1400 and a lossless capacitor make a resonator of
// Q 1400).
//
// An infinite Q (the default) leaves that kind of part lossless; sensible
// values run from kMinimumQ to kMaximumQ.
inline constexpr double kMinimumQ = 1;
inline constexpr double kMaximumQ = 1e6;

struct ComponentQ {
  double inductorQ = std::numeric_limits<double>::infinity();
  double capacitorQ = std::numeric_limits<double>::infinity();
  double hertz = 0;  // F, where the Q values hold
};

// The ladder built of lossy parts: every inductor Lk with a finite Q gets a
// resistor "RLk" in series, every capacitor Ck with a finite Q a resistor
// "RCk" across it. Joins are kept flat: an inductor in a series resonator
// becomes series(L, RL, C), a capacitor in a parallel resonator
// parallel(L, C, RC). The ladder comes back in general form, the rest of
// it (terminations, resistors already there) as it was.
Ladder lossyLadder(const Ladder& ladder, const ComponentQ& q);

}  // namespace korvel
