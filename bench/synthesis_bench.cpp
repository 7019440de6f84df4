// The cost of synthesizing the prototype ladders of the responses beyond
// the screens' (Bessel, Gaussian, Legendre, elliptic) against the pole
// count N: roots of the transfer function, the reflection polynomial, the
// element extraction and its refinement, for equal 1 ohm terminations.
// Each runs for N = 2, 5, 10, 15 and 20.
#include <benchmark/benchmark.h>

#include "core/synthesis/synthesis.h"

namespace {

void poleCounts(benchmark::internal::Benchmark* b) {
  for (int n : {2, 5, 10, 15, 20}) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}

template <korvel::PrototypeSynthesis (*Synthesis)(int, double, bool,
                                                  korvel::LoadSearch)>
void BM_AllPole(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        Synthesis(n, 1.0, false, korvel::LoadSearch::kOnRefusal));
  }
}

// An elliptic ladder of 0.1 dB ripple whose stop band begins at 1.5 rad/s.
void BM_Elliptic(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(korvel::ellipticLadder(n, 0.1, 1.5, 1.0, false));
  }
}

BENCHMARK(BM_AllPole<korvel::besselLadder>)->Name("bessel")->Apply(poleCounts);
BENCHMARK(BM_AllPole<korvel::gaussianLadder>)
    ->Name("gaussian")
    ->Apply(poleCounts);
BENCHMARK(BM_AllPole<korvel::legendreLadder>)
    ->Name("legendre")
    ->Apply(poleCounts);
BENCHMARK(BM_Elliptic)->Name("elliptic")->Apply(poleCounts);

}  // namespace

BENCHMARK_MAIN();
