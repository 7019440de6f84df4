#pragma once

#include <span>
#include <vector>

#include "core/ladder/fast_ladder.h"
#include "core/mask/ladder_modes.h"
#include "core/mask/mask.h"

namespace korvel {

// What one evaluate() did, for the tests and the benchmarks: the points
// evaluated one at a time (refinements, seeds, the certificate's
// subdivisions), the intervals the certificate split, and whether every
// band's certificate closed (see mask.h).
struct SearchStats {
  long long singlePoints = 0;
  long long splits = 0;
  bool certified = true;
  bool tracked = false;  // the factors followed from the nominal ladder's
};

// The search evaluateMask makes, held ready to run again and again: each
// band's grid (hertz, ω, 1/ω) is laid once, and the scratch space for the
// ratios, the factors and the certificate is kept, so that evaluating a
// ladder allocates nothing once its vectors have grown. The tolerance
// trials keep one per worker.
class MaskSearch {
 public:
  // For a valid mask (maskError gives nothing), each band on the grid
  // bandPoints lays over it, or on `pointsPerBand` points (at least 3)
  // when that is given.
  explicit MaskSearch(const std::vector<MaskBand>& mask, int pointsPerBand = 0);

  // The mask's result on the ladder's values now in force, into `result`
  // (its band list resized to the mask's). With `nominal`, the factors of
  // the same ladder at other values (its designed ones), the factors are
  // followed from those by Newton's method where that provably finds them
  // all, and computed afresh where it does not.
  // With `factorsReady`, the factors the last bound() found for the same
  // values are used as they are.
  void evaluate(FastLadder& ladder, MaskResult& result,
                const LadderFactors* nominal = nullptr,
                bool factorsReady = false);

  // Where each band's margin lies, as evaluate() would give it: at most
  // what the band's points on a coarser grid (a subset of its own) give,
  // at least what a bound of the response between those points, from the
  // factors, allows. Both ends are widened by kBoundSlackDb. False when
  // the factors or a point's number could not be had; `bounds` then says
  // nothing. The factors found stay for evaluate(..., true).
  struct MarginBounds {
    double lower = 0;
    double upper = 0;
  };
  bool bound(FastLadder& ladder, std::span<MarginBounds> bounds,
             const LadderFactors* nominal);
  // Chooses each band's coarse grid for bound() from the ladder the trials
  // vary, at its designed values, and its factors `nominal`: every k-th
  // point of the band's grid, k the largest power of 2 up to 64 for which
  // the factors' curvature over the band bends the level between two
  // points by at most a hundredth of the band's designed margin, from
  // 0.001 to 0.03 dB (every point where it cannot say, as across a notch).
  void planBounds(FastLadder& ladder, const LadderFactors& nominal);

  // The factors the last evaluate() used.
  const LadderFactors& factors() const { return factors_; }
  const SearchStats& stats() const { return stats_; }

  // The frequency the factors' matrices are scaled to.
  double referenceHz() const { return referenceHz_; }
  // Whether the mask has a return-loss band (which needs the zeros of S11).
  bool needsReflection() const { return needsReflection_; }

  // The points bound() evaluates in band `band`.
  std::size_t boundPoints(std::size_t band) const {
    return coarse_[band].hertz.size();
  }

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
    // (f[j+1] - f[j])² / 8 of each interval, for bound().
    std::vector<double> eighthSquares;
  };
  static void laySquares(Grid& grid);
  // One factor as a band sees it: ln((f - c)² + w²) with the sign it has
  // in the band's quantity; a bump (sign -1) rises to a peak at c.
  struct Term {
    double centre = 0;
    double width = 0;
    bool bump = false;
    double error = 0;  // how far the centre may be off (ResponseFactor)
  };
  struct Sample {
    double hertz = 0;
    double level = 0;
  };
  struct Interval {
    Sample a;
    Sample b;
  };
  BandResult evaluateBand(FastLadder& ladder, const MaskBand& band,
                          const Grid& grid);
  // The certificate of one band whose grid and refinement found the worst
  // level `found`: a worse level where it finds one (its place in
  // bestHz_), else 0.
  double certify(FastLadder& ladder, const MaskBand& band, const Grid& grid,
                 double found);
  void collectTerms(const MaskBand& band, double widestStep);
  double levelAt(FastLadder& ladder, BandKind kind, double hertz);
  // The most the band's level reaches from a to b, where it is la and lb,
  // by the near terms one by one.
  double intervalBound(double a, double la, double b, double lb) const;
  bool cleared(const Interval& interval, double best) const;
  static double concavity(const Term& t, double nearest, double farthest);

  std::vector<MaskBand> mask_;
  std::vector<Grid> grids_;
  std::vector<Grid> coarse_;  // bound()'s grids
  double referenceHz_ = 1;
  bool needsReflection_ = false;
  LadderFactors factors_;
  bool factorsFound_ = false;
  double bestHz_ = 0;
  SearchStats stats_;
  std::vector<double> loss_;
  std::vector<double> reflected_;
  std::vector<double> badness_;
  std::vector<double> levels_;
  // The certificate's scratch: the band's terms (the far ones summed into
  // farCurvature_), its points besides the grid's, the intervals left to
  // look at.
  std::vector<Term> near_;
  // The near ones whose centre is in the band, in order of centre.
  std::vector<Term> inside_;
  double farCurvature_ = 0;
  double nearCurvature_ = 0;     // the near ones' most over the whole band
  double outsideCurvature_ = 0;  // the same of those outside the band
  int insideDips_ = 0;
  int insideBumps_ = 0;
  double insideError_ = 0;  // the largest error of their centres
  double widestBump_ = 0;
  double narrowestBump_ = 0;
  std::vector<Sample> extra_;
  std::vector<double> spikes_;  // bound()'s zeros on the jω axis in a band
  std::vector<std::size_t> failing_;  // grid intervals, by their right end
  std::vector<Interval> stack_;
};

// How far bound() widens each end of a margin, in dB: more than the
// rounding between the coarse pass's numbers and the full search's.
inline constexpr double kBoundSlackDb = 1e-9;

// The points of the grid laid over a band from lowerHz to upperHz (0 <
// lowerHz < upperHz): kMinimumBandPoints, or kBandPointsPerDecade per
// decade, at most kMaximumBandPoints.
int bandPoints(double lowerHz, double upperHz);

}  // namespace korvel
