#pragma once

#include <complex>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/ladder/ladder_response.h"

namespace korvel {

// THE RESPONSE IN TIME
//
// A ladder's step and impulse response, from its transfer function as a
// sum of poles and residues. The transfer is taken on the scale of S21:
//   T(s) = 2·sqrt(Rs/RL) · V2(s) / Vs(s) = 2·sqrt(Rs·RL) / Δ(s)
// (Vs the source's open voltage behind Rs, V2 across RL, Δ the chain's
// A·RL + B + C·Rs·RL + D·Rs at complex s), so that T(jω) is S21. Its
// final value for a step, T(0), is the voltage transfer's DC gain
// RL/(Rs + RL) on that scale: 1 for equal terminations, 2·sqrt(Rs·RL)/
// (Rs + RL) below 1 for unequal ones, 0 for a highpass or a bandpass.
//
// The poles are the network's natural frequencies (the roots of its nodal
// determinant, ladder_modes.h, to some 1E-9 of their size); each residue
// is the contour integral of T around its pole alone,
//   r = (1/2πj) ∮ T(s) ds,   and   r·(p - c) = (1/2πj) ∮ (s - c)·T(s) ds
// by the trapezoidal rule on 32 points of a circle about the root found, c,
// a quarter of the way to the nearest other root (exact to rounding for so
// small a circle: the other poles leave (1/4)^32), in extended precision;
// the second moment gives the pole again, to what the residue is known. A
// natural frequency on the jω axis whose residue is nothing (a lossless
// loop the ports do not see)
// is left out. Then
//   T(s)    = T(∞) + Σ r / (s - p)
//   step    y(t) = T(0) + Σ (r/p)·e^(p·t)       (y(0+) = T(∞))
//   impulse h(t) = T(∞)·δ(t) + Σ r·e^(p·t)
// The sum at t = 0, T(0) + Σ r/p, must give back T(∞) as the chain gives
// it far above every pole: the expansion is refused where the two differ
// by more than 1E-6. (T(0) and T(∞) come from points either side of 0 and
// of infinity, extrapolated; twenty Butterworth poles, whose terms r/p
// reach 2865 times the response, still sum to 1E-8.)
struct TimeResponse {
  std::vector<std::complex<double>> poles;     // rad/s
  std::vector<std::complex<double>> residues;  // rad/s, one per pole
  double dcGain = 0;                           // T(0): the step's final value
  double directGain = 0;  // T(∞): the step's value at 0+, the impulse's δ
  // The time after which the step lies within 1 % of its final value
  // whatever the residues' phases: Σ |r/p|·e^(Re p·t) ≤ 0.01.
  double settleSeconds = 0;

  double step(double seconds) const;
  double impulse(double seconds) const;  // without the δ at 0
  // Both at `points` evenly spaced times from 0 to `endSeconds` (both
  // included), each pole's exponential carried from one time to the next
  // by one multiplication: the same values to some 1E-12.
  std::vector<double> stepOnGrid(double endSeconds, int points) const;
  std::vector<double> impulseOnGrid(double endSeconds, int points) const;
};

// The most parts a ladder's analyses take: its natural frequencies are the
// eigenvalues of a dense matrix of about as many rows (a cost that grows
// as the cube), and its sensitivity measures it again for every part.
inline constexpr std::size_t kMostAnalysedParts = 400;

// The expansion of `ladder` (terminations and parts above 0), or why there
// is none: "it has 1200 parts, more than 400", "its poles could not be
// found", "its expansion does not account for its response". `referenceHz`: a
// frequency of its pass band, to which the computation is scaled.
struct TimeResponseOutcome {
  std::optional<TimeResponse> response;
  std::string error;
};
TimeResponseOutcome timeResponse(const Ladder& ladder, double referenceHz);

// T(s) of `ladder` at the complex frequency s (rad/s): S21 continued off
// the jω axis.
std::complex<double> transferAt(const Ladder& ladder, std::complex<double> s);

// The figures read off a step response whose final value is above 0:
// the rise time from 10 % to 90 % of the final value (the first time each
// level is reached), the overshoot of the highest peak above the final
// value in percent of it (0 where the response never exceeds it), and the
// delay to the first time it reaches 50 %. Each time is found on a grid
// of 20000 points to the settling time and then bisected to 1E-12 of it;
// the peak by a golden-section search between its grid neighbours.
struct StepFigures {
  double finalValue = 0;
  double riseSeconds = 0;
  double overshootPercent = 0;
  double peakSeconds = 0;
  double delaySeconds = 0;
};
std::optional<StepFigures> stepFigures(const TimeResponse& response);

// `points` evenly spaced times from 0 to `endSeconds`, both included.
std::vector<double> timeGrid(double endSeconds, int points);

}  // namespace korvel
