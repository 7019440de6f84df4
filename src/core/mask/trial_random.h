#pragma once

#include <cstdint>

namespace korvel {

// The random numbers of one tolerance trial, a stream of its own that
// depends on nothing but the run's seed and the trial's index: the first
// state is SplitMix64's finalizer of (the finalized seed XOR the index),
// and each number after it SplitMix64's step (add the golden-ratio
// increment, finalize). Any trial's draws can so be made again alone, in
// any thread, in any order, and a run gives the same results on any number
// of threads.
class TrialRandom {
 public:
  TrialRandom(std::uint64_t seed, std::uint64_t trial)
      : state_(finalize(finalize(seed) ^ trial)) {}

  // The next 64 random bits.
  std::uint64_t next() {
    state_ += kIncrement;
    return finalize(state_);
  }

  // A double in [0, 1): the top 53 bits of the next number.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  // SplitMix64's output function (Steele, Lea and Flood, 2014).
  static constexpr std::uint64_t finalize(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

 private:
  static constexpr std::uint64_t kIncrement = 0x9e3779b97f4a7c15ULL;
  std::uint64_t state_;
};

}  // namespace korvel
