/*
 * Leads from a circuit record to the frequencies of a sweep: the record gives a passband, the
 * passband a default sweep, and the sweep a list in hertz. The functions share no state, so a
 * caller can enter at any step. One grid builder serves both the final list and the test whether a
 * default sweep resolves its passband.
 */
#include "core/ladder/sweep.h"

#include <cmath>
#include <numbers>

#include "core/ladder/ladder_response.h"

namespace korvel {

// A frequency well inside the passband: for a bandstop of 1 to 2 MHz it lies below the stop band
// at 10 kHz, for a bandpass with those edges at 1.4142 MHz.
double Passband::referenceHz() const {
  switch (shape) {
    case PassbandShape::kLowpass:
      return 0.01 * upperHz;
    case PassbandShape::kHighpass:
      return 100 * lowerHz;
    case PassbandShape::kBandpass:
      return std::sqrt(lowerHz * upperHz);
    case PassbandShape::kBandstop:
      return 0.01 * lowerHz;
  }
  return 0;
}

Passband lowpassBand(double cutoffHz) {
  return {PassbandShape::kLowpass, 0, cutoffHz};
}

Passband highpassBand(double cutoffHz) {
  return {PassbandShape::kHighpass, cutoffHz, 0};
}

Passband bandpassBand(double lowerHz, double upperHz) {
  return {PassbandShape::kBandpass, lowerHz, upperHz};
}

Passband bandstopBand(double lowerHz, double upperHz) {
  return {PassbandShape::kBandstop, lowerHz, upperHz};
}

Passband recordPassband(const CircuitRecord& circuit) {
  const int kind = static_cast<int>(std::lround(circuit.circuitKind));
  // Kind 1 takes no frequency from the record: its cut-off is 1 rad/s, which is 0.159155 Hz.
  if (kind == 1) return lowpassBand(1 / (2 * std::numbers::pi));
  if (kind == 4 || kind == 5) {
    const double lower = headerHertz(circuit.lowerEdgeFrequency, circuit);
    const double upper = headerHertz(circuit.upperEdgeFrequency, circuit);
    return kind == 4 ? bandpassBand(lower, upper) : bandstopBand(lower, upper);
  }
  const double cutoff = headerHertz(circuit.cutoffFrequency, circuit);
  return kind == 3 ? highpassBand(cutoff) : lowpassBand(cutoff);
}

namespace {

std::vector<double> gridFrequencies(const Sweep& sweep) {
  std::vector<double> hertz;
  if (sweep.points <= 0) return hertz;
  hertz.reserve(static_cast<std::size_t>(sweep.points));
  hertz.push_back(sweep.startHz);
  if (sweep.points == 1) return hertz;
  const int last = sweep.points - 1;
  const double ratio = sweep.stopHz / sweep.startHz;
  // A ratio too large for a double (F1 near the smallest doubles) is
  // spread in logarithms instead.
  const double logStart = std::log(sweep.startHz);
  const double logSpan = std::log(sweep.stopHz) - logStart;
  for (int i = 1; i < last; ++i) {
    const double t = static_cast<double>(i) / last;
    // Spacing is tested first, so a linear sweep may start at 0 Hz: the ratio and logarithms are
    // then computed but not used.
    hertz.push_back(sweep.spacing == SweepSpacing::kLinear
                        ? sweep.startHz + (sweep.stopHz - sweep.startHz) * t
                    : std::isfinite(ratio) ? sweep.startHz * std::pow(ratio, t)
                                           : std::exp(logStart + logSpan * t));
  }
  hertz.push_back(sweep.stopHz);
  return hertz;
}

}  // namespace

// Grid points within the band, edges included, give way to bandPoints evenly spaced ones, so an
// edge on the grid isn't written twice. A grid of 1, 2, 3, 4, 5 Hz with 5 points from 2 to 4 Hz
// becomes 1, 2, 2.5, 3, 3.5, 4, 5. A single band point stands at the lower edge.
std::vector<double> sweepFrequencies(const Sweep& sweep) {
  std::vector<double> grid = gridFrequencies(sweep);
  if (sweep.bandPoints <= 0) return grid;
  std::vector<double> hertz;
  hertz.reserve(grid.size() + static_cast<std::size_t>(sweep.bandPoints));
  for (const double f : grid) {
    if (f < sweep.bandLowerHz) hertz.push_back(f);
  }
  const double low = sweep.bandLowerHz;
  const double high = sweep.bandUpperHz;
  const int last = sweep.bandPoints - 1;
  hertz.push_back(low);
  for (int k = 1; k < last; ++k) {
    hertz.push_back(low + (high - low) * static_cast<double>(k) / last);
  }
  if (last > 0) hertz.push_back(high);
  for (const double f : grid) {
    if (f > sweep.bandUpperHz) hertz.push_back(f);
  }
  return hertz;
}

Sweep defaultSweep(const Passband& passband) {
  Sweep sweep;
  switch (passband.shape) {
    case PassbandShape::kLowpass:
      sweep.startHz = passband.upperHz / 10;
      sweep.stopHz = passband.upperHz * 10;
      break;
    case PassbandShape::kHighpass:
      sweep.startHz = passband.lowerHz / 10;
      sweep.stopHz = passband.lowerHz * 10;
      break;
    case PassbandShape::kBandpass:
    case PassbandShape::kBandstop:
      sweep.startHz = passband.lowerHz / 3;
      sweep.stopHz = passband.upperHz * 3;
      break;
  }
  // A narrow band can slip between grid points: for 1 to 1.01 MHz the sweep runs from 0.333 to
  // 3.03 MHz, and on logarithmic spacing the band covers about 0.45 % of it. Equal edges are left
  // out, since their band points would coincide.
  if (passband.shape == PassbandShape::kBandpass &&
      passband.upperHz > passband.lowerHz) {
    int inside = 0;
    for (const double f : gridFrequencies(sweep)) {
      inside += f >= passband.lowerHz && f <= passband.upperHz;
    }
    if (inside < kDefaultBandPoints) {
      // The extra point makes kDefaultBandPoints equal intervals with a point on both edges.
      sweep.bandPoints = kDefaultBandPoints + 1;
      sweep.bandLowerHz = passband.lowerHz;
      sweep.bandUpperHz = passband.upperHz;
    }
  }
  return sweep;
}

}  // namespace korvel
