#pragma once

#include <vector>

#include "core/ladder/fast_ladder.h"
#include "core/mask/mask.h"

namespace korvel {

// The search evaluateMask makes, held ready to run again and again: each
// band's grid (hertz, ω, 1/ω) is laid once, and the scratch space for the
// ratios is kept, so that evaluating a ladder allocates nothing once the
// result's band list has its length. The tolerance trials keep one per
// worker.
class MaskSearch {
 public:
  // For a valid mask (maskError gives nothing), each band on the grid
  // bandPoints lays over it, or on `pointsPerBand` points (at least 3)
  // when that is given.
  explicit MaskSearch(const std::vector<MaskBand>& mask, int pointsPerBand = 0);

  // The mask's result on the ladder's values now in force, into `result`
  // (its band list resized to the mask's).
  void evaluate(FastLadder& ladder, MaskResult& result);

  // The grid laid over band `band`, in hertz.
  const std::vector<double>& gridHertz(std::size_t band) const {
    return grids_[band].hertz;
  }

 private:
  struct Grid {
    std::vector<double> hertz;
    std::vector<double> omega;
    std::vector<double> inverseOmega;
    std::vector<double> logHertz;
  };
  BandResult evaluateBand(FastLadder& ladder, const MaskBand& band,
                          const Grid& grid);

  std::vector<MaskBand> mask_;
  std::vector<Grid> grids_;
  std::vector<double> loss_;
  std::vector<double> reflected_;
  std::vector<double> badness_;
};

// The points of the grid laid over a band from lowerHz to upperHz (0 <
// lowerHz < upperHz): kMinimumBandPoints, or kBandPointsPerDecade per
// decade, at most kMaximumBandPoints.
int bandPoints(double lowerHz, double upperHz);

}  // namespace korvel
