#include "core/ladder/ladder_comparison.h"

#include <algorithm>
#include <cmath>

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
      bands.stop = {
          {std::max(band.lowerHz - 3 * width, 0.1 * centre), band.lowerHz},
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

BandComparison s21Departure(
    const Ladder& file, const Ladder& design,
    const std::vector<std::pair<double, double>>& ranges, double limitDb,
    double floorDb) {
  BandComparison band;
  band.limitDb = limitDb;
  band.fromHz = ranges.front().first;
  band.toHz = ranges.back().second;
  constexpr int kPoints = 2001;
  for (const auto& [from, to] : ranges) {
    for (int i = 0; i < kPoints; ++i) {
      // The band's edges exactly: a steep filter's edge is where its
      // digits matter most.
      const double hertz =
          i == kPoints - 1 ? to
                           : from * std::pow(to / from, static_cast<double>(i) /
                                                            (kPoints - 1));
      const double a = ladderResponse(file, hertz).s21Db;
      const double b = ladderResponse(design, hertz).s21Db;
      const double fa = std::isnan(a) ? floorDb : std::max(a, floorDb);
      const double fb = std::isnan(b) ? floorDb : std::max(b, floorDb);
      const double departure = std::abs(fa - fb);
      if (departure > band.worstDb) {
        band.worstDb = departure;
        band.atHz = hertz;
      }
    }
  }
  return band;
}

}  // namespace korvel
