/*
 * Measures how far two ladders' S21 curves part over the bands of a finished filter. The band
 * edges come from the circuit kind and its frequencies, and compareLinearly samples each band and
 * folds its worst departure into a running BandComparison. recordBandDepartures fills a pass and a
 * stop band this way, while roundingCostDb runs the pass band alone over the as-written and the
 * unrounded ladder of one circuit.
 */
#include "core/check/record_bands.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace korvel {
namespace {

constexpr int kPoints = 2000;

}  // namespace

std::pair<double, double> recordPassBand(int kind, double lower, double upper) {
  if (kind == 4) return {lower, upper};
  if (kind == 3) return {lower, 4 * lower};
  return {0, lower};
}

// `band.limitDb` goes into the comparison, so it must be set before the call. `fromHz` and `toHz`
// stay as the caller left them.
void compareLinearly(const Ladder& a, const Ladder& b, double from, double to,
                     int count, BandComparison& band) {
  std::vector<double> hertz;
  for (int i = 0; i <= count; ++i) {
    const double f = from + (to - from) * i / count;
    if (f > 0) hertz.push_back(f);
  }
  const BandComparison worst =
      s21Departure(a, b, hertz, band.limitDb, kFloorDb);
  // Worsening instead of overwriting lets several calls share one band, as the two sides of a
  // bandpass's stop band do. On a tie the earlier frequency stays.
  if (worst.worstDb > band.worstDb) {
    band.worstDb = worst.worstDb;
    band.atHz = worst.atHz;
  }
}

RecordBands recordBandDepartures(const Ladder& file, const Ladder& design,
                                 int kind, double lower, double upper) {
  RecordBands bands;
  BandComparison& pass = bands.pass;
  BandComparison& stop = bands.stop;
  pass.limitDb = kPassBandLimitDb;
  stop.limitDb = kStopBandLimitDb;
  if (kind == 4) {
    const double width = upper - lower;
    const double centre = std::sqrt(lower * upper);
    pass.fromHz = lower;
    pass.toHz = upper;
    compareLinearly(file, design, lower, upper, kPoints, pass);
    // Not below a tenth of the centre, nor above a tenth of the lower edge
    // for a band so wide that the other would lie above the edge.
    const double floor = centre / 10 < lower ? centre / 10 : lower / 10;
    // Edges of 100 and 200 Hz give a width of 100 and a centre of 141.4, so lower - 3 * width is
    // -200 and the floor of 14.1 Hz takes over. Edges of 1 and 10000 Hz have their centre at 100,
    // whose tenth lies above the lower edge, so the floor is 0.1 Hz.
    stop.fromHz = std::max(floor, lower - 3 * width);
    stop.toHz = upper + 3 * width;
    compareLinearly(file, design, stop.fromHz, lower, kPoints / 2, stop);
    compareLinearly(file, design, upper, stop.toHz, kPoints / 2, stop);
  } else if (kind == 3) {
    pass.fromHz = lower;
    pass.toHz = 4 * lower;
    compareLinearly(file, design, pass.fromHz, pass.toHz, kPoints, pass);
    stop.fromHz = lower / 10;
    stop.toHz = lower;
    compareLinearly(file, design, stop.fromHz, stop.toHz, kPoints, stop);
  } else {
    pass.fromHz = 0;
    pass.toHz = lower;
    compareLinearly(file, design, 0, lower, kPoints, pass);
    stop.fromHz = lower;
    stop.toHz = 4 * lower;
    compareLinearly(file, design, stop.fromHz, stop.toHz, kPoints, stop);
  }
  return bands;
}

double roundingCostDb(const CircuitRecord& circuit,
                      const FilterDesign& design) {
  return roundingCostDb(
      circuit, circuitLadder(circuit, design, ValueSource::kAsWritten),
      circuitLadder(circuit, design, ValueSource::kUnrounded));
}

double roundingCostDb(const CircuitRecord& circuit, const Ladder& files,
                      const Ladder& designed) {
  const int kind = static_cast<int>(std::lround(circuit.circuitKind));
  // A prototype carries no frequency of its own, so this default of 1 rad/s stands for kind 1 and
  // the other kinds overwrite it.
  double lower = 1 / (2 * std::numbers::pi);
  double upper = lower;
  if (kind == 4) {
    lower = static_cast<double>(circuit.lowerEdgeFrequency);
    upper = static_cast<double>(circuit.upperEdgeFrequency);
  } else if (kind != 1) {
    lower = upper = static_cast<double>(circuit.cutoffFrequency);
  }
  const auto [from, to] = recordPassBand(kind, lower, upper);
  BandComparison band;
  compareLinearly(files, designed, from, to, kPoints, band);
  return band.worstDb;
}

}  // namespace korvel
