#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ladder/ladder_response.h"
#include "core/mask/mask.h"

namespace korvel {

// TOLERANCE YIELD: how many filters built of real parts pass a mask.
//
// Each trial draws every inductor and capacitor of the ladder (every part
// of those kinds, in every branch network) independently around its
// designed value, with the tolerance given for its kind:
//   uniform  the value times 1 + t·(2u - 1), u uniform in [0, 1): anywhere
//            within ±t, every value equally likely;
//   normal   the value times 1 + (t/3)·z, z standard normal drawn again
//            while |z| > 3: a normal distribution of σ = t/3 cut off at
//            ±t (the tolerance is 3 σ).
// Parts are drawn in the order ladderParts lists them, one after another
// from the trial's own stream (TrialRandom: the seed and the trial's
// index), so any trial can be made again alone.
//
// A resistor named after an inductor or capacitor of the ladder, "R"
// followed by its name ("RL1" for L1, "RC2" for C2, as lossyLadder names
// a part's loss), is that part's loss and follows it so that the part's Q
// stays what it was: R scales with L for an inductor and with 1/C for a
// capacitor (the Q of a reactance X with a series R is X/R, with a
// parallel R it is R/X; keeping either means R in proportion to X). Every
// other resistor, and the terminations, keep their values.
//
// Each trial evaluates the mask as evaluateMask does (the same grids, the
// same refinement, the same certificate of its poles and zeros), so the
// trials give up no accuracy; only the roots come another way: each trial
// follows the nominal ladder's by Newton's method, and computes its own
// from the eigenvalues where that does not provably find them all. When
// trialBandPoints is set the grid has that many points a band: the
// certificate still bounds every band, so the worst points are the same,
// to kWorstToleranceDb.
enum class ToleranceDistribution { kUniform, kNormal };

// The limits of a run.
inline constexpr long long kMostTrials = 10'000'000;
inline constexpr int kMostJobs = 256;
inline constexpr double kMostTolerancePercent = 50;

struct ToleranceSpec {
  double inductorPercent = 5;  // t for inductors, in percent
  double capacitorPercent = 5;
  ToleranceDistribution distribution = ToleranceDistribution::kUniform;
  long long trials = 1000;
  std::uint64_t seed = 1;
  int jobs = 1;  // worker threads
  // Grid points a band in the trials (at least 3); 0: the grid
  // evaluateMask lays.
  int trialBandPoints = 0;
  // The envelope of S21 in dB at these frequencies (none when empty) over
  // the first envelopeTrials trials (all of them when 0).
  std::vector<double> envelopeHertz;
  long long envelopeTrials = 500;
  // Whether each trial is first bounded on a coarser grid (see
  // toleranceYield); false runs the full search on every trial, the
  // reference the bounded run gives result for result.
  bool bounded = true;
  // Whether the result keeps every trial's verdict.
  bool keepVerdicts = false;
};

// Why a run cannot be made, naming the value and its allowed range, or
// nothing:
//   inductor tolerance 60 %: it must lie from 0 to 50 %
//   trials 0: it must lie from 1 to 10000000
//   jobs 0: it must lie from 1 to 256
//   trial band points 2: it must be 0 (the full grid) or from 3 to 4096
//   envelope frequency -1 Hz: it must be a finite frequency above 0 Hz
std::optional<std::string> toleranceError(const ToleranceSpec& spec);

// The worst margin of one band over the trials: the smallest, the 1st and
// the 5th percentile and the median (each the nearest-rank value: the
// ceil(p·n)-th smallest of the n trials).
struct MarginSpread {
  double minimum = 0;
  double percentile1 = 0;
  double percentile5 = 0;
  double median = 0;
};

// One part of a trial: its value as designed and as drawn.
struct DrawnPart {
  std::string name;
  PartKind kind = PartKind::kInductor;
  double designed = 0;
  double drawn = 0;
};

// The trial with the smallest margin of any band (the lowest index of
// equals), its mask result and its parts.
struct WorstTrial {
  long long index = 0;
  MaskResult result;
  std::vector<DrawnPart> parts;
};

// The lowest and highest S21 in dB at each envelope frequency.
struct Envelope {
  std::vector<double> hertz;
  std::vector<double> lowestDb;
  std::vector<double> highestDb;
  long long trials = 0;  // how many trials it covers
};

struct YieldResult {
  long long trialsDone = 0;
  bool interrupted = false;  // stopped before every trial asked for ran
  long long passCount = 0;
  double yield = 0;  // passCount / trialsDone
  // The 95 % Wilson score interval of the yield.
  double yieldLower = 0;
  double yieldUpper = 0;
  std::vector<MarginSpread> bands;  // one per band of the mask
  std::optional<WorstTrial> worst;  // nothing when no trial ran
  std::optional<Envelope> envelope;
  // Trials the full search ran on (for a verdict, a printed spread or the
  // worst trial), and every trial's verdict (1 passes) when asked for.
  long long fullSearches = 0;
  std::vector<std::uint8_t> verdicts;
};

// Runs spec.trials trials on spec.jobs worker threads, for a valid ladder
// (terminations and part values above 0), mask (maskError gives nothing)
// and spec (toleranceError gives nothing). The results depend on the
// ladder, the mask and the spec (its seed among them) only: never on the
// number of jobs or their timing.
//
// `stop` is looked at between trials: once it is true the workers end
// after the trial they are in, and the result covers the trials done, with
// `interrupted` set. `progress`, when given, is called from the calling
// thread with the number of trials done, about ten times a second while
// the run lasts and once at its end.
//
// A bounded run first bounds each trial's margins (MaskSearch::bound: the
// trial's factors, its bands on a coarser subset of their grids and the
// most the response can reach between those points) and runs the full
// search only on the trials whose bounds leave the verdict open, then on
// those whose bounds overlap the range a printed spread or the worst trial
// can come from: every figure of the result is the full search's.
//
// Memory: two floats per trial and band for the margins' bounds (240 MB
// for 10 million trials of a three-band mask), and a byte per trial.
YieldResult toleranceYield(const Ladder& ladder,
                           const std::vector<MaskBand>& mask,
                           const ToleranceSpec& spec, std::atomic<bool>& stop,
                           const std::function<void(long long)>& progress = {});

// The ladder trial `trial` of a run of `spec` builds: every part's value
// as that trial draws it.
Ladder trialLadder(const Ladder& ladder, const ToleranceSpec& spec,
                   long long trial);

// The 95 % Wilson score interval of a proportion of `successes` in
// `trials` (trials > 0): (p + z²/2n ± z·sqrt(p(1-p)/n + z²/4n²)) /
// (1 + z²/n), z = 1.959964.
struct Interval {
  double lower = 0;
  double upper = 0;
};
Interval wilsonInterval(long long successes, long long trials);

}  // namespace korvel
