// The pure core's cost against the pole count N: each benchmark runs for
// N = 2, 5, 10 and 20, and its complexity fit shows how the cost grows.
#include <benchmark/benchmark.h>

#include "design/prototypes.h"

namespace {

void poleCounts(benchmark::internal::Benchmark* b) {
  for (int n : {2, 5, 10, 20}) b->Arg(n);
  b->Complexity(benchmark::oN);
}

// A Butterworth design as the design screen runs it: the element values,
// reversed into source-to-load order for unequal terminations, and the
// ladder's node numbers.
void BM_ButterworthDesign(benchmark::State& state, float normalizedLoad) {
  const auto n = static_cast<float>(state.range(0));
  for (auto _ : state) {
    korvel::ButterworthPrototype p =
        korvel::butterworthPrototype(n, normalizedLoad);
    if (p.reverseOrder == 1) korvel::reverseValues(p.values, n);
    const float leading = p.leadingElement == korvel::kUserChoosesLeadingElement
                              ? korvel::kShuntCapacitorFirst
                              : p.leadingElement;
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(korvel::ladderNodes(leading, n));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK_CAPTURE(BM_ButterworthDesign, equal_ends, 1.0f)->Apply(poleCounts);
BENCHMARK_CAPTURE(BM_ButterworthDesign, load_twice_source, 2.0f)
    ->Apply(poleCounts);

// A 1 dB Chebyshev design with the 3 dB point at 1 rad/s, into a load of
// three times the source (realizable for every N): the realizability test,
// the frequency factor, the element values and the node numbers.
void BM_ChebyshevDesign(benchmark::State& state) {
  const auto n = static_cast<float>(state.range(0));
  const float r = 3.0f;
  for (auto _ : state) {
    const double epsilon = korvel::rippleFactor(1.0f);
    if (!korvel::isChebyshevRealizable(n, r, epsilon)) {
      state.SkipWithError("not realizable");
      break;
    }
    const double factor = korvel::threeDbFrequencyFactor(epsilon, n);
    benchmark::DoNotOptimize(korvel::chebyshevValues(n, r, epsilon, factor));
    benchmark::DoNotOptimize(
        korvel::ladderNodes(korvel::leadingElementForLoad(r), n));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ChebyshevDesign)->Apply(poleCounts);

// The frequency transformations (src/transform, library
// korvel_transformations) and the three circuit-file texts
// (src/output/circuit_files.h: touchstoneText, mmicadText, spiceText) take
// their places here, one benchmark each over the same pole counts, on the
// records of a finished design:
//   BENCHMARK(BM_LowpassTransform)->Apply(poleCounts);
//   BENCHMARK(BM_TouchstoneText)->Apply(poleCounts);
// with their libraries added to korvel_core_bench in bench/CMakeLists.txt.

}  // namespace

BENCHMARK_MAIN();
