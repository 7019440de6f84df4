#include "core/ladder/ladder_comparison.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>

#include "core/ladder/fast_ladder.h"

namespace korvel {

JudgedBands judgedBands(const FrequencyBand& band) {
  JudgedBands bands;
  switch (band.transformation) {
    case Transformation::kLowpass:
      bands.pass = {{1E-3 * band.cutoffHz, band.cutoffHz}};
      bands.stop = {{band.cutoffHz, 4 * band.cutoffHz}};
      break;
    case Transformation::kHighpass:
      bands.pass = {{band.cutoffHz, 1E3 * band.cutoffHz}};
      bands.stop = {{0.25 * band.cutoffHz, band.cutoffHz}};
      break;
    case Transformation::kBandpass: {
      const double width = band.upperHz - band.lowerHz;
      const double centre = std::sqrt(band.lowerHz * band.upperHz);
      bands.pass = {{band.lowerHz, band.upperHz}};
      // Not below a tenth of the centre, nor, for a band so wide that a
      // tenth of its centre lies above its lower edge, above a tenth of
      // that edge: the stop band below always reaches below the edge.
      const double floor =
          0.1 * centre < band.lowerHz ? 0.1 * centre : 0.1 * band.lowerHz;
      bands.stop = {{std::max(band.lowerHz - 3 * width, floor), band.lowerHz},
                    {band.upperHz, band.upperHz + 3 * width}};
      break;
    }
    case Transformation::kBandstop:
      bands.pass = {{1E-3 * band.lowerHz, band.lowerHz},
                    {band.upperHz, 1E3 * band.upperHz}};
      bands.stop = {{band.lowerHz, band.upperHz}};
      break;
  }
  return bands;
}

BandComparison s21Departure(const Ladder& file, const Ladder& design,
                            std::span<const double> hertz, double limitDb,
                            double floorDb) {
  BandComparison band;
  band.limitDb = limitDb;
  const std::size_t n = hertz.size();
  if (n == 0) return band;
  band.fromHz = hertz.front();
  band.toHz = hertz.back();
  const FastLadder a(file);
  const FastLadder b(design);
  std::vector<std::complex<double>> deltaA(n);
  std::vector<std::complex<double>> deltaB(n);
  a.deltas(hertz, deltaA);
  b.deltas(hertz, deltaB);
  // Which points can hold the worst departure: from |S21|^2, which s21Db's
  // last step would give to within a few units in the last place (so the
  // departure to within about 1E-13 dB), the points within kScreenDb of the
  // largest. Only they take the general evaluator's quotient, magnitude and
  // logarithms; every other point departs by less than one of them does,
  // so the worst figure and its place are those of a scan of every point.
  // A point whose power is no finite positive number is always taken.
  constexpr double kScreenDb = 1E-9;
  const double floorPower = std::pow(10.0, floorDb / 10);
  std::vector<double> ratio(n);
  double largest = 1;
  for (std::size_t i = 0; i < n; ++i) {
    const double pa = a.s21PowerOf(deltaA[i]);
    const double pb = b.s21PowerOf(deltaB[i]);
    if (!(std::isfinite(pa) && pa > 0 && std::isfinite(pb) && pb > 0)) {
      ratio[i] = std::numeric_limits<double>::infinity();
      continue;
    }
    const double fa = std::max(pa, floorPower);
    const double fb = std::max(pb, floorPower);
    ratio[i] = std::max(fa / fb, fb / fa);
    largest = std::max(largest, ratio[i]);
  }
  const double threshold = largest * std::pow(10.0, -kScreenDb / 10);
  for (std::size_t i = 0; i < n; ++i) {
    if (!(ratio[i] >= threshold)) continue;
    const double sa = a.s21DbOf(deltaA[i]);
    const double sb = b.s21DbOf(deltaB[i]);
    const double fa = std::isnan(sa) ? floorDb : std::max(sa, floorDb);
    const double fb = std::isnan(sb) ? floorDb : std::max(sb, floorDb);
    const double departure = std::abs(fa - fb);
    if (departure > band.worstDb) {
      band.worstDb = departure;
      band.atHz = hertz[i];
    }
  }
  return band;
}

BandComparison s21Departure(const Ladder& file, const Ladder& design,
                            const FrequencyRanges& ranges, double limitDb,
                            double floorDb) {
  constexpr int kPoints = 2001;
  std::vector<double> hertz;
  hertz.reserve(ranges.size() * kPoints);
  for (const auto& [from, to] : ranges) {
    for (int i = 0; i < kPoints; ++i) {
      // The band's edges exactly: a steep filter's edge is where its
      // digits matter most.
      hertz.push_back(i == kPoints - 1
                          ? to
                          : from * std::pow(to / from, static_cast<double>(i) /
                                                           (kPoints - 1)));
    }
  }
  BandComparison band = s21Departure(file, design, hertz, limitDb, floorDb);
  band.fromHz = ranges.front().first;
  band.toHz = ranges.back().second;
  return band;
}

}  // namespace korvel
