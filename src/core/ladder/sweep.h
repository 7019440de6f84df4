#pragma once

#include <vector>

#include "core/circuit/circuit_record.h"

namespace korvel {

// Where a filter passes, in hertz: the frame the default sweep and the
// measured figures work in.
//   lowpass   0 .. upperHz (the cut-off)
//   highpass  lowerHz (the cut-off) .. infinity
//   bandpass  lowerHz .. upperHz (the band edges)
//   bandstop  0 .. lowerHz and upperHz .. infinity: lowerHz and upperHz are
//             the stop band's edges, its notch at sqrt(lowerHz upperHz)
enum class PassbandShape { kLowpass, kHighpass, kBandpass, kBandstop };
struct Passband {
  PassbandShape shape = PassbandShape::kLowpass;
  double lowerHz = 0;
  double upperHz = 0;

  // The frequency at which the passband's insertion loss is read: the
  // geometric centre of a bandpass, 1 % of a lowpass's cut-off, 100 times
  // a highpass's, 1 % of a bandstop's lower edge (its lower pass band, as
  // for a lowpass).
  double referenceHz() const;
};
Passband lowpassBand(double cutoffHz);
Passband highpassBand(double cutoffHz);
Passband bandpassBand(double lowerHz, double upperHz);
// A bandstop of stop band edges lowerHz and upperHz.
Passband bandstopBand(double lowerHz, double upperHz);

// The passband of a finished circuit record: 1 prototype (a lowpass cut
// off at 1 rad/s, 1/(2π) Hz), 2 lowpass and 3 highpass at the cut-off,
// 4 bandpass between the band edges, 5 bandstop outside the stop band's
// edges; each frequency as the files' header names it (88 MHz is exactly
// 88E6 Hz).
Passband recordPassband(const CircuitRecord& circuit);

// A frequency grid from startHz to stopHz, both included, `points` in all:
// evenly spaced in log frequency (each point a fixed ratio above the one
// before) or in frequency. One point is startHz alone; none is empty.
//
// With bandPoints above 0 a band inside it is swept densely: bandPoints
// frequencies evenly spaced from bandLowerHz to bandUpperHz, both
// included, take the place of the grid's points inside that band, so the
// sweep holds the grid's points below it, the band's, and the grid's
// above it (sweepFrequencies(sweep).size() of them in all).
enum class SweepSpacing { kLogarithmic, kLinear };
struct Sweep {
  double startHz = 0;
  double stopHz = 0;
  int points = 401;
  SweepSpacing spacing = SweepSpacing::kLogarithmic;
  int bandPoints = 0;
  double bandLowerHz = 0;
  double bandUpperHz = 0;
};
std::vector<double> sweepFrequencies(const Sweep& sweep);

// The sweep a filter is shown over unless asked otherwise: 401 points, log
// spaced, one decade either side of the cut-off (fc/10 .. 10·fc), or for a
// bandpass or a bandstop from a third of the lower edge to three times the
// upper edge. A bandpass whose band would hold fewer than
// kDefaultBandPoints of those points has its band swept densely besides,
// kDefaultBandPoints + 1 frequencies evenly spaced from edge to edge, so
// that its ripple and its edges show however narrow it is.
inline constexpr int kDefaultBandPoints = 100;
Sweep defaultSweep(const Passband& passband);

}  // namespace korvel
