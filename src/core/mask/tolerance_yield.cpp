/*
 * Estimates by repeated random trials what share of built ladders passes a mask. A draw plan made
 * once from the designed parts turns a trial's index into a set of part values, so a trial can be
 * redrawn at will instead of being stored. Worker threads claim chunks of trials, draw the values,
 * bound the margins where that pays and run the full mask search where the bounds leave the
 * verdict open. After they have joined, the calling thread adds up the counts and finds which
 * trials could still decide a percentile or the worst trial. A second round of workers searches
 * those in full, and the spreads, the worst trial and the merged envelope are then written to the
 * result.
 */
#include "core/mask/tolerance_yield.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <numbers>
#include <span>
#include <string_view>
#include <thread>
#include <utility>

#include "core/ladder/fast_ladder.h"
#include "core/mask/mask_search.h"
#include "core/mask/trial_random.h"

namespace korvel {
namespace {

// Gives the fewest digits that read back as the same double, so 50.0 prints as "50" and 0.1 as
// "0.1". The longest such text has 24 characters, which the 32-character buffer holds. to_chars
// writes no terminator, hence the string built from two pointers.
std::string shortest(double value) {
  std::array<char, 32> text{};
  const auto [end, error] =
      std::to_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return "?";
  return std::string(text.data(), end);
}

// How a part's value is drawn in a trial.
enum class Rule {
  kInductor,          // drawn with the inductor tolerance
  kCapacitor,         // drawn with the capacitor tolerance
  kFollowsInductor,   // a loss resistor: times L drawn / L designed
  kFollowsCapacitor,  // a loss resistor: times C designed / C drawn
  kFixed,             // any other resistor
};
struct PartRule {
  Rule rule = Rule::kFixed;
  // An index into the plan's parts. For the other rules it stays 0 and means nothing, so check the
  // rule before using it.
  std::size_t followed = 0;  // for the two follower rules
};

// The rules and designed values of every part of a ladder.
struct DrawPlan {
  std::vector<Part> parts;
  std::vector<double> designed;
  std::vector<PartRule> rules;
  double inductorTolerance = 0;  // fractions, not percent
  double capacitorTolerance = 0;
  ToleranceDistribution distribution = ToleranceDistribution::kUniform;
  std::uint64_t seed = 0;
};

DrawPlan drawPlan(const std::vector<Part>& parts, const ToleranceSpec& spec) {
  DrawPlan plan;
  plan.parts = parts;
  plan.inductorTolerance = spec.inductorPercent / 100;
  plan.capacitorTolerance = spec.capacitorPercent / 100;
  plan.distribution = spec.distribution;
  plan.seed = spec.seed;
  // Maps the names of inductors and capacitors to their indices. It is filled before the rules are
  // chosen because a loss resistor may be listed ahead of the part it follows. If two parts share
  // a name, the later one is followed.
  std::map<std::string, std::size_t, std::less<>> reactive;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    plan.designed.push_back(parts[i].value);
    if (parts[i].kind != PartKind::kResistor) reactive[parts[i].name] = i;
  }
  for (const Part& part : parts) {
    PartRule rule;
    if (part.kind == PartKind::kInductor) {
      rule.rule = Rule::kInductor;
    } else if (part.kind == PartKind::kCapacitor) {
      rule.rule = Rule::kCapacitor;
    } else if (part.name.size() > 1 && part.name[0] == 'R') {
      const auto found = reactive.find(std::string_view(part.name).substr(1));
      if (found != reactive.end()) {
        rule.followed = found->second;
        rule.rule = parts[found->second].kind == PartKind::kInductor
                        ? Rule::kFollowsInductor
                        : Rule::kFollowsCapacitor;
      }
    }
    plan.rules.push_back(rule);
  }
  return plan;
}

// One drawn factor: 1 + t·(2u - 1), or 1 + (t/3)·z with z a standard
// normal (Marsaglia's polar method) drawn again while |z| > 3.
double drawFactor(TrialRandom& random, double tolerance,
                  ToleranceDistribution distribution) {
  if (distribution == ToleranceDistribution::kUniform) {
    return 1.0 + tolerance * (2.0 * random.uniform() - 1.0);
  }
  double z = 0;
  do {
    double u = 0;
    double s = 0;
    do {
      u = 2.0 * random.uniform() - 1.0;
      const double v = 2.0 * random.uniform() - 1.0;
      s = u * u + v * v;
    } while (s >= 1.0 || s == 0.0);
    // The polar method yields a second normal from v. It is dropped, so no state beyond the stream
    // itself carries over from one part to the next.
    z = u * std::sqrt(-2.0 * std::log(s) / s);
  } while (std::abs(z) > 3.0);
  return 1.0 + tolerance / 3.0 * z;
}

// Fills out, which needs room for one value per part. The order of the parts fixes which random
// numbers a part receives, so reordering the loop or adding a draw changes the results of existing
// seeds. Resistors consume no random numbers.
void drawValues(const DrawPlan& plan, long long trial, std::span<double> out) {
  TrialRandom random(plan.seed, static_cast<std::uint64_t>(trial));
  for (std::size_t i = 0; i < plan.rules.size(); ++i) {
    switch (plan.rules[i].rule) {
      case Rule::kInductor:
        out[i] = plan.designed[i] *
                 drawFactor(random, plan.inductorTolerance, plan.distribution);
        break;
      case Rule::kCapacitor:
        out[i] = plan.designed[i] *
                 drawFactor(random, plan.capacitorTolerance, plan.distribution);
        break;
      default:
        out[i] = plan.designed[i];
        break;
    }
  }
  // The followers need a second pass because they read the drawn value of another part, which may
  // come later in the list. If L is drawn at 1.1 times its design, its resistor is multiplied by
  // 1.1; if C is, its resistor is divided by 1.1.
  for (std::size_t i = 0; i < plan.rules.size(); ++i) {
    const std::size_t j = plan.rules[i].followed;
    switch (plan.rules[i].rule) {
      case Rule::kFollowsInductor:
        out[i] = plan.designed[i] * (out[j] / plan.designed[j]);
        break;
      case Rule::kFollowsCapacitor:
        out[i] = plan.designed[i] * (plan.designed[j] / out[j]);
        break;
      default:
        break;
    }
  }
}

// The network with its parts' values taken from `values` in order.
void replaceValues(Network& network, std::span<const double> values,
                   std::size_t& next) {
  // The walk is depth first and must meet the leaf parts in the order in which the values were
  // drawn. The counter is passed by reference so that it keeps advancing across nested members and
  // from one branch to the next.
  if (network.join == Join::kPart) {
    network.part.value = values[next++];
    return;
  }
  for (Network& member : network.members) replaceValues(member, values, next);
}

Ladder ladderWithValues(const Ladder& ladder, std::span<const double> values) {
  // The general form is needed because the loop below reads a network from each branch. The
  // network is copied before its values are replaced, which leaves the source ladder as it was.
  const Ladder general = generalLadder(ladder);
  Ladder result;
  result.rSource = ladder.rSource;
  result.rLoad = ladder.rLoad;
  std::size_t next = 0;
  for (const LadderBranch& branch : general.branches) {
    Network network = *branch.network;
    replaceValues(network, values, next);
    result.branches.push_back(networkBranch(branch.series, std::move(network)));
  }
  return result;
}

// The n-th smallest (1-based) of `values`, reordering them.
double nthSmallest(std::vector<float>& values, std::size_t rank) {
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(rank - 1);
  std::nth_element(values.begin(), at, values.end());
  return static_cast<double>(*at);
}

// The nearest rank of percentile p in n values: ceil(p·n), at least 1.
std::size_t nearestRank(double p, std::size_t n) {
  // For p = 0.01 and n = 250 the product is 2.5, so the rank is 3. The clamp needs n to be at
  // least 1.
  const auto rank =
      static_cast<std::size_t>(std::ceil(p * static_cast<double>(n)));
  return std::clamp<std::size_t>(rank, 1, n);
}

// What one chunk of consecutive trials gave.
struct Chunk {
  long long first = 0;
  long long done = 0;
  long long passed = 0;
};

constexpr long long kChunkTrials = 256;
// The trials a worker bounds before it judges whether bounding pays.
constexpr long long kBoundTrialRun = 64;

}  // namespace

std::optional<std::string> toleranceError(const ToleranceSpec& spec) {
  const auto percentError = [](const char* which,
                               double percent) -> std::optional<std::string> {
    // The finiteness test turns away NaN and infinities before the range is judged. Both ends of
    // the range are allowed, and the upper limit of 50 % keeps the drawn factors at 0.5 or more,
    // so drawn values stay above 0 and can be divided by.
    if (std::isfinite(percent) && percent >= 0 &&
        percent <= kMostTolerancePercent) {
      return std::nullopt;
    }
    return std::string(which) + " tolerance " + shortest(percent) +
           " %: it must lie from 0 to " + shortest(kMostTolerancePercent) +
           " %";
  };
  if (auto error = percentError("inductor", spec.inductorPercent)) return error;
  if (auto error = percentError("capacitor", spec.capacitorPercent)) {
    return error;
  }
  if (spec.trials < 1 || spec.trials > kMostTrials) {
    return "trials " + std::to_string(spec.trials) +
           ": it must lie from 1 to " + std::to_string(kMostTrials);
  }
  if (spec.jobs < 1 || spec.jobs > kMostJobs) {
    return "jobs " + std::to_string(spec.jobs) + ": it must lie from 1 to " +
           std::to_string(kMostJobs);
  }
  if (spec.trialBandPoints != 0 &&
      (spec.trialBandPoints < 3 || spec.trialBandPoints > kMaximumBandPoints)) {
    return "trial band points " + std::to_string(spec.trialBandPoints) +
           ": it must be 0 (the full grid) or from 3 to " +
           std::to_string(kMaximumBandPoints);
  }
  for (const double hertz : spec.envelopeHertz) {
    if (!std::isfinite(hertz) || hertz <= 0) {
      return "envelope frequency " + shortest(hertz) +
             " Hz: it must be a finite frequency above 0 Hz";
    }
  }
  if (spec.envelopeTrials < 0) {
    return "envelope trials " + std::to_string(spec.envelopeTrials) +
           ": it must be 0 (every trial) or more";
  }
  return std::nullopt;
}

Interval wilsonInterval(long long successes, long long trials) {
  constexpr double z = 1.959963984540054;  // the 97.5 % normal quantile
  const double n = static_cast<double>(trials);
  const double p = static_cast<double>(successes) / n;
  const double z2 = z * z;
  const double denominator = 1 + z2 / n;
  const double centre = (p + z2 / (2 * n)) / denominator;
  // For 0 successes in 10 trials the centre and the half width are both about 0.139, which gives
  // an interval from 0 to about 0.277. The limits below absorb rounding that would push an end
  // slightly outside 0 to 1.
  const double half =
      z * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / denominator;
  return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

Ladder trialLadder(const Ladder& ladder, const ToleranceSpec& spec,
                   long long trial) {
  // Goes through the same plan and drawing code as a run, so the seed and the index are enough to
  // rebuild the ladder. This relies on ladderParts listing the parts in the order the run uses.
  const DrawPlan plan = drawPlan(ladderParts(ladder), spec);
  std::vector<double> values(plan.parts.size());
  drawValues(plan, trial, values);
  return ladderWithValues(ladder, values);
}

YieldResult toleranceYield(const Ladder& ladder,
                           const std::vector<MaskBand>& mask,
                           const ToleranceSpec& spec, std::atomic<bool>& stop,
                           const std::function<void(long long)>& progress) {
  const FastLadder nominal(ladder);
  const DrawPlan plan = drawPlan(nominal.parts(), spec);
  // The nominal ladder's factors, which every trial's follow from.
  LadderFactors nominalFactors;
  {
    // This search serves just to supply the reference frequency and whether reflection is needed.
    // The factors must be complete before the workers start, as the threads all use this one
    // object.
    const MaskSearch search(mask, spec.trialBandPoints);
    nominalFactors.compute(nominal, search.referenceHz(),
                           search.needsReflection());
  }
  const long long trials = spec.trials;
  const std::size_t bandCount = mask.size();
  // With 1000 trials and an envelope limit of 500, trials 0 to 499 count towards the envelope. The
  // limit is on the trial's index, so which trials are covered does not depend on how threads
  // share the work.
  const long long envelopeLimit =
      spec.envelopeHertz.empty()
          ? 0
          : (spec.envelopeTrials == 0 ? trials
                                      : std::min(trials, spec.envelopeTrials));

  // Each trial's margins lie in [lower, upper] band by band (both the full
  // search's margin, rounded to float, once it has run).
  const auto slots = bandCount * static_cast<std::size_t>(trials);
  std::vector<float> lower(slots);
  std::vector<float> upper(slots);
  // Bytes rather than vector<bool>, whose packed bits would make threads that write neighbouring
  // trials race on the same word.
  std::vector<std::uint8_t> searched(static_cast<std::size_t>(trials), 0);
  std::vector<std::uint8_t> verdicts(static_cast<std::size_t>(trials), 0);
  const auto slot = [&](std::size_t band, long long trial) {
    // The trials of one band lie together: with 1000 trials, band 2 of trial 7 is at 2007.
    return band * static_cast<std::size_t>(trials) +
           static_cast<std::size_t>(trial);
  };
  // Makes both bounds equal, so later code can read either one as the margin. No lock is needed
  // because, within a round of workers, one thread at most writes a given trial.
  const auto keepExact = [&](long long trial, const MaskResult& result) {
    for (std::size_t b = 0; b < bandCount; ++b) {
      const auto margin = static_cast<float>(result.bands[b].marginDb);
      lower[slot(b, trial)] = margin;
      upper[slot(b, trial)] = margin;
    }
    searched[static_cast<std::size_t>(trial)] = 1;
  };
  // Rounds up so that a partial chunk is counted: 1000 trials make 4 chunks, the last with 232
  // trials.
  const long long chunkCount = (trials + kChunkTrials - 1) / kChunkTrials;
  std::vector<Chunk> chunks(static_cast<std::size_t>(chunkCount));
  std::atomic<long long> nextChunk{0};
  std::atomic<long long> done{0};
  std::atomic<long long> fullSearches{0};

  // Each worker's envelope, merged below (the lowest and the highest do
  // not depend on the order).
  struct WorkerEnvelope {
    std::vector<double> lowest;
    std::vector<double> highest;
    long long trials = 0;
  };
  const int jobs = std::max(1, spec.jobs);
  std::vector<WorkerEnvelope> envelopes(static_cast<std::size_t>(jobs));

  std::mutex mutex;
  std::condition_variable finishedOne;
  int finished = 0;

  const auto work = [&](std::size_t worker) {
    // setValues changes the ladder, so a worker needs its own copy. The bounds are planned on the
    // next lines while that copy still holds the nominal values that nominalFactors belongs to.
    FastLadder fast = nominal;
    MaskSearch search(mask, spec.trialBandPoints);
    if (spec.bounded) search.planBounds(fast, nominalFactors);
    MaskResult result;
    std::vector<MaskSearch::MarginBounds> bounds(bandCount);
    std::vector<double> values(plan.parts.size());
    WorkerEnvelope& envelope = envelopes[worker];
    const std::size_t points = spec.envelopeHertz.size();
    std::vector<double> omega(points), inverseOmega(points), loss(points),
        reflected(points);
    for (std::size_t i = 0; i < points; ++i) {
      omega[i] = 2.0 * std::numbers::pi * spec.envelopeHertz[i];
      inverseOmega[i] = 1.0 / omega[i];
    }
    // The infinities are neutral for min and max, so a worker that evaluates no envelope trial
    // does not affect the merge.
    envelope.lowest.assign(points, std::numeric_limits<double>::infinity());
    envelope.highest.assign(points, -std::numeric_limits<double>::infinity());
    long long searches = 0;
    long long tried = 0;
    long long settledCount = 0;

    for (;;) {
      // The atomic increment hands out a chunk to one worker only. The counter may run past the
      // last chunk, which is what ends the loop.
      const long long c = nextChunk.fetch_add(1);
      if (c >= chunkCount || stop.load(std::memory_order_relaxed)) break;
      Chunk& chunk = chunks[static_cast<std::size_t>(c)];
      chunk.first = c * kChunkTrials;
      const long long end = std::min(trials, chunk.first + kChunkTrials);
      for (long long trial = chunk.first; trial < end; ++trial) {
        if (stop.load(std::memory_order_relaxed)) break;
        drawValues(plan, trial, values);
        fast.setValues(values);
        // The verdict from the bounds where they settle it: every band's
        // margin surely at least 0, or one's surely below.
        bool settled = false;
        bool passes = true;
        // A worker whose bounds settle too few trials (a band across a
        // notch, most trials near a limit) stops bounding: the full search
        // alone is then the quicker.
        const bool bounding = spec.bounded && !(tried >= kBoundTrialRun &&
                                                2 * settledCount < tried);
        if (bounding) ++tried;
        if (bounding && search.bound(fast, bounds, &nominalFactors)) {
          bool allPass = true;
          bool oneFails = false;
          for (std::size_t b = 0; b < bandCount; ++b) {
            // The negated test keeps a NaN bound from counting as a pass, and the next test does
            // not count it as a failure, so such a trial goes to the full search.
            if (!(bounds[b].lower >= 0)) allPass = false;
            if (bounds[b].upper < 0) oneFails = true;
            // Outwards to float: the full search's margin, rounded to
            // float, stays inside.
            auto lo = static_cast<float>(bounds[b].lower);
            if (static_cast<double>(lo) > bounds[b].lower) {
              lo = std::nextafter(lo, -std::numeric_limits<float>::infinity());
            }
            auto hi = static_cast<float>(bounds[b].upper);
            if (static_cast<double>(hi) < bounds[b].upper) {
              hi = std::nextafter(hi, std::numeric_limits<float>::infinity());
            }
            lower[slot(b, trial)] = lo;
            upper[slot(b, trial)] = hi;
          }
          // One band surely below 0 is enough to fail the mask, whatever the others do: bounds of
          // 0.2 to 0.9 and -0.4 to -0.1 settle the trial as a failure. A band from -0.1 to 0.3
          // with no failing band leaves it open.
          if (allPass || oneFails) {
            settled = true;
            passes = allPass;
            ++settledCount;
          }
          if (!settled) {
            search.evaluate(fast, result, &nominalFactors, true);
          }
        } else {
          search.evaluate(fast, result, &nominalFactors);
        }
        if (!settled) {
          ++searches;
          // Overwrites any bounds stored above, so an unsettled trial keeps its searched margins
          // for the percentiles.
          keepExact(trial, result);
          passes = result.passes;
        }
        verdicts[static_cast<std::size_t>(trial)] = passes ? 1 : 0;
        if (passes) ++chunk.passed;
        if (trial < envelopeLimit) {
          fast.evaluate(omega, inverseOmega, loss, reflected);
          for (std::size_t i = 0; i < points; ++i) {
            // The loss is a power ratio, so 1 gives 0 dB and 2 gives about -3.01 dB.
            const double db = -10.0 * std::log10(loss[i]);
            envelope.lowest[i] = std::min(envelope.lowest[i], db);
            envelope.highest[i] = std::max(envelope.highest[i], db);
          }
          ++envelope.trials;
        }
        // Counted last, once the trial's margins, verdict and envelope are stored, so a stop
        // between trials cannot leave a half-recorded trial in the totals.
        ++chunk.done;
      }
      done.fetch_add(chunk.done, std::memory_order_relaxed);
    }
    fullSearches.fetch_add(searches, std::memory_order_relaxed);
    {
      // The count changes under the mutex so that the waiting thread cannot miss it between
      // testing its condition and going to sleep. It comes after the worker's results are written.
      const std::lock_guard lock(mutex);
      ++finished;
    }
    finishedOne.notify_all();
  };

  // Runs `work` on the workers while the calling thread reports progress.
  const auto runWorkers = [&](const auto& task) {
    finished = 0;
    // The threads are declared before the lock, so on return the lock is released first and the
    // jthread destructors then join. The shared vectors can be read without a lock afterwards.
    std::vector<std::jthread> workers;
    workers.reserve(static_cast<std::size_t>(jobs));
    for (int i = 0; i < jobs; ++i) {
      workers.emplace_back(task, static_cast<std::size_t>(i));
    }
    std::unique_lock lock(mutex);
    while (!finishedOne.wait_for(lock, std::chrono::milliseconds(100),
                                 [&] { return finished == jobs; })) {
      if (progress) {
        // The lock is given up during the callback so that a slow one does not hold back workers
        // that are finishing.
        lock.unlock();
        progress(done.load(std::memory_order_relaxed));
        lock.lock();
      }
    }
  };
  runWorkers(work);

  YieldResult out;
  for (const Chunk& chunk : chunks) {
    out.trialsDone += chunk.done;
    out.passCount += chunk.passed;
  }
  out.interrupted = out.trialsDone < trials;
  if (out.trialsDone > 0) {
    out.yield = static_cast<double>(out.passCount) /
                static_cast<double>(out.trialsDone);
    const Interval interval = wilsonInterval(out.passCount, out.trialsDone);
    out.yieldLower = interval.lower;
    out.yieldUpper = interval.upper;
  }
  // The trials done, in index order.
  std::vector<long long> doneTrials;
  doneTrials.reserve(static_cast<std::size_t>(out.trialsDone));
  for (const Chunk& chunk : chunks) {
    for (long long k = 0; k < chunk.done; ++k) {
      doneTrials.push_back(chunk.first + k);
    }
  }
  if (spec.keepVerdicts) {
    for (const long long trial : doneTrials) {
      // Verdicts are packed in the order of the trials done, so a position equals a trial's index
      // only if no earlier trial is absent.
      out.verdicts.push_back(verdicts[static_cast<std::size_t>(trial)]);
    }
  }

  if (out.trialsDone > 0) {
    const std::size_t n = doneTrials.size();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // The spreads: the r-th smallest margin lies between the r-th smallest
    // lower and upper bounds, L and U. Trials whose upper bound is below L
    // lie below it; those whose lower bound is above U above it; the
    // full search settles the ones between.
    struct Rank {
      std::size_t band = 0;
      double MarginSpread::*figure = nullptr;
      std::size_t rank = 0;
      std::size_t below = 0;
      std::vector<long long> between;
    };
    std::vector<Rank> ranks;
    std::vector<float> scratch(n);
    struct Figure {
      double MarginSpread::*figure;
      double p;  // 0: the smallest
    };
    constexpr Figure kFigures[] = {{&MarginSpread::minimum, 0.0},
                                   {&MarginSpread::percentile1, 0.01},
                                   {&MarginSpread::percentile5, 0.05},
                                   {&MarginSpread::median, 0.5}};
    for (std::size_t b = 0; b < bandCount; ++b) {
      for (const Figure& f : kFigures) {
        Rank r;
        r.band = b;
        r.figure = f.figure;
        r.rank = f.p == 0.0 ? 1 : nearestRank(f.p, n);
        for (std::size_t i = 0; i < n; ++i) {
          scratch[i] = lower[slot(b, doneTrials[i])];
        }
        // Take lower bounds -3, 1, 2, 6 with upper bounds -2, 3, 4, 7 and rank 2: low is 1 and
        // high is 3. The first trial lies below, the last above, and the middle two need exact
        // margins.
        const float low = static_cast<float>(nthSmallest(scratch, r.rank));
        for (std::size_t i = 0; i < n; ++i) {
          scratch[i] = upper[slot(b, doneTrials[i])];
        }
        const float high = static_cast<float>(nthSmallest(scratch, r.rank));
        for (const long long trial : doneTrials) {
          if (upper[slot(b, trial)] < low) {
            ++r.below;
          } else if (!(lower[slot(b, trial)] > high)) {
            r.between.push_back(trial);
          }
        }
        ranks.push_back(std::move(r));
      }
    }
    // The worst trial: the smallest margin of any band, the lowest index of
    // equals. Only a trial whose least possible margin (one float step
    // wider) is at most the smallest most possible one can be it.
    std::vector<float> leastOf(n), mostOf(n);
    float smallestMost = kInfinity;
    for (std::size_t i = 0; i < n; ++i) {
      float least = kInfinity;
      float most = kInfinity;
      for (std::size_t b = 0; b < bandCount; ++b) {
        least = std::min(least, lower[slot(b, doneTrials[i])]);
        most = std::min(most, upper[slot(b, doneTrials[i])]);
      }
      // Stored margins may have been rounded to nearest in either direction, while the worst trial
      // is chosen in double. One step outwards covers that difference, so trials that tie as
      // floats all remain candidates.
      leastOf[i] = std::nextafter(least, -kInfinity);
      mostOf[i] = std::nextafter(most, kInfinity);
      smallestMost = std::min(smallestMost, mostOf[i]);
    }
    std::vector<long long> candidates;
    for (std::size_t i = 0; i < n; ++i) {
      // With ranges of -1 to -0.5, -0.8 to 0.2 and 0.1 to 0.4, the smallest upper end is about
      // -0.5, so the first two trials stay and the third cannot be the worst.
      if (!(leastOf[i] > smallestMost)) candidates.push_back(doneTrials[i]);
    }
    // The full search on every trial these need that has not had it.
    std::vector<long long> needed;
    for (const Rank& r : ranks) {
      for (const long long trial : r.between) {
        if (!searched[static_cast<std::size_t>(trial)]) {
          // Marked while queueing, before the search has run, so that a trial wanted by several
          // ranks or bands is queued once.
          searched[static_cast<std::size_t>(trial)] = 1;
          needed.push_back(trial);
        }
      }
    }
    // The candidates again, for their margins in double.
    const std::size_t first = needed.size();
    needed.insert(needed.end(), candidates.begin(), candidates.end());
    std::vector<double> worstMargins(needed.size());
    std::atomic<std::size_t> next{0};
    // Redraws the values from the index, which gives the same parts as in the first round. It does
    // not look at stop, so the spreads of an interrupted run still rest on full searches.
    const auto settle = [&](std::size_t /*worker*/) {
      FastLadder fast = nominal;
      MaskSearch search(mask, spec.trialBandPoints);
      MaskResult result;
      std::vector<double> values(plan.parts.size());
      long long searches = 0;
      for (;;) {
        const std::size_t k = next.fetch_add(1);
        if (k >= needed.size()) break;
        drawValues(plan, needed[k], values);
        fast.setValues(values);
        search.evaluate(fast, result, &nominalFactors);
        // Only the first part writes shared margins. A trial listed in both parts therefore has
        // one writer, and its second search fills just its own place in worstMargins.
        if (k < first) {
          ++searches;
          keepExact(needed[k], result);
        }
        worstMargins[k] = result.worstMarginDb;
      }
      fullSearches.fetch_add(searches, std::memory_order_relaxed);
      {
        const std::lock_guard lock(mutex);
        ++finished;
      }
      finishedOne.notify_all();
    };
    if (!needed.empty()) runWorkers(settle);

    out.bands.assign(bandCount, MarginSpread{});
    for (const Rank& r : ranks) {
      scratch.clear();
      for (const long long trial : r.between) {
        // The trials in between have had the full search by now, so the lower bound is the margin
        // itself.
        scratch.push_back(lower[slot(r.band, trial)]);
      }
      // Trials known to lie below are skipped in the rank: rank 2 with one below takes the
      // smallest of the rest. Fewer than rank trials can lie below, so the difference is at least
      // 1.
      out.bands[r.band].*r.figure = nthSmallest(scratch, r.rank - r.below);
    }

    long long worstIndex = -1;
    double worstMargin = std::numeric_limits<double>::infinity();
    for (std::size_t k = first; k < needed.size(); ++k) {
      // The test for a negative index accepts the first candidate even if its margin is infinite.
      if (worstIndex < 0 || worstMargins[k] < worstMargin ||
          (worstMargins[k] == worstMargin && needed[k] < worstIndex)) {
        worstMargin = worstMargins[k];
        worstIndex = needed[k];
      }
    }

    WorstTrial worst;
    worst.index = worstIndex;
    std::vector<double> values(plan.parts.size());
    // The settling round kept only margins, so the worst trial is drawn and searched once more for
    // its full result and part values.
    drawValues(plan, worstIndex, values);
    FastLadder fast = nominal;
    fast.setValues(values);
    MaskSearch search(mask, spec.trialBandPoints);
    search.evaluate(fast, worst.result, &nominalFactors);
    for (std::size_t i = 0; i < plan.parts.size(); ++i) {
      worst.parts.push_back({plan.parts[i].name, plan.parts[i].kind,
                             plan.designed[i], values[i]});
    }
    out.worst = std::move(worst);
  } else {
    // With no trial done, the spreads are zeros that stand for no measurement, and worst stays
    // empty.
    out.bands.assign(bandCount, MarginSpread{});
  }
  out.fullSearches = fullSearches.load();

  if (!spec.envelopeHertz.empty()) {
    Envelope envelope;
    envelope.hertz = spec.envelopeHertz;
    // If no trial was covered, these infinities remain in the result, so a reader should look at
    // the envelope's trial count first.
    envelope.lowestDb.assign(envelope.hertz.size(),
                             std::numeric_limits<double>::infinity());
    envelope.highestDb.assign(envelope.hertz.size(),
                              -std::numeric_limits<double>::infinity());
    for (const WorkerEnvelope& part : envelopes) {
      envelope.trials += part.trials;
      for (std::size_t i = 0; i < part.lowest.size(); ++i) {
        envelope.lowestDb[i] = std::min(envelope.lowestDb[i], part.lowest[i]);
        envelope.highestDb[i] =
            std::max(envelope.highestDb[i], part.highest[i]);
      }
    }
    out.envelope = std::move(envelope);
  }
  if (progress) progress(out.trialsDone);
  return out;
}

}  // namespace korvel
