// The pure core's cost against the pole count N: the prototype designs, the
// three frequency transformations and the three circuit files' texts. Each
// benchmark runs for N = 2, 5, 10 and 20, and its complexity fit shows how
// the cost grows.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/circuit/circuit_files.h"
#include "core/circuit/circuit_record.h"
#include "core/prototype/filter_design.h"
#include "core/prototype/prototypes.h"
#include "core/transform/transformations.h"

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

// A finished design as the program holds it after the prototype table:
// the 50 ohm Butterworth of N poles between equal terminations with a shunt
// capacitor first, and the prototype's circuit record (hertz, henries and
// farads, the default file names) that a transformation starts from.
struct Finished {
  korvel::FilterDesign design;
  korvel::CircuitRecord prototype;
};

Finished finishedDesign(float n) {
  Finished f;
  korvel::FilterDesign& d = f.design;
  d.rSource = 50;
  d.rLoad = 50;
  d.poleCount = n;
  d.normalizedLoad = 1;
  d.pairCount = korvel::transformPairCount(n);
  d.prototypeValues = korvel::butterworthPrototype(n, 1).values;
  d.leadingElement = korvel::kShuntCapacitorFirst;
  d.normalizedFrequencyNote =
      "Normalized 3 dB cutoff frequency Wc=1, fc=1/2/PI";
  d.cutoffLabel = "3 dB cut off frequency";
  d.lowerEdgeLabel = "Lower 3 dB frequency";
  d.upperEdgeLabel = "Upper 3 dB frequency";
  d.responseName = "Butterworth ";

  korvel::CircuitRecord& c = f.prototype;
  c.circuitKind = 1;
  c.filterTitle = "Low Pass Filter";
  c.sourceResistance = 1;
  c.loadResistance = d.normalizedLoad;
  c.frequencyUnit = "HZ";
  c.inductanceUnit = "H";
  c.capacitanceUnit = "F";
  c.sweepStart = 0.00159155065f;
  c.sweepStop = 0.397887677f;
  c.sweepStep = 0.00795775373f;
  c.detailStart = c.sweepStart;
  c.detailStop = 0.159155071f;
  c.circuitFileName = "PROTO.CKT   ";
  c.spiceFileName = "PROTO.CIR  ";
  c.elementLabels[0][korvel::kElementKeyword] = "CAP";
  c.elementLabels[0][korvel::kValuePrefix] = "C=";
  c.elementLabels[0][korvel::kSpiceLetter] = "C";
  c.elementLabels[1][korvel::kElementKeyword] = "IND";
  c.elementLabels[1][korvel::kValuePrefix] = "L=";
  c.elementLabels[1][korvel::kSpiceLetter] = "L";
  const korvel::LadderNodes nodes = korvel::ladderNodes(d.leadingElement, n);
  c.firstNode = nodes.firstNode;
  c.secondNode = nodes.secondNode;
  return f;
}

// The three transformations, each from the prototype's record to its own
// finished record: element values, unit choice, scaling, node numbering and
// the sweep.
void BM_LowpassTransform(benchmark::State& state) {
  const Finished f = finishedDesign(static_cast<float>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        korvel::lowpassCircuit(f.design, 1e9f, f.prototype));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LowpassTransform)->Apply(poleCounts);

void BM_HighpassTransform(benchmark::State& state) {
  const Finished f = finishedDesign(static_cast<float>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        korvel::highpassCircuit(f.design, 1e9f, f.prototype));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_HighpassTransform)->Apply(poleCounts);

void BM_BandpassTransform(benchmark::State& state) {
  const Finished f = finishedDesign(static_cast<float>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        korvel::bandpassCircuit(f.design, 1e9f, 2e9f, f.prototype));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BandpassTransform)->Apply(poleCounts);

// Each circuit file's whole text, for the two records of the typical run:
// the prototype (one part per line) and the 1 to 2 GHz bandpass (one
// resonator per line, two values each).
using FileText = std::string (*)(const korvel::CircuitRecord&,
                                 const korvel::FilterDesign&);

void BM_FileText(benchmark::State& state, FileText text, bool bandpass) {
  const Finished f = finishedDesign(static_cast<float>(state.range(0)));
  const korvel::CircuitRecord record =
      bandpass ? korvel::bandpassCircuit(f.design, 1e9f, 2e9f, f.prototype)
               : f.prototype;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string file = text(record, f.design);
    bytes += file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetComplexityN(state.range(0));
}
BENCHMARK_CAPTURE(BM_FileText, touchstone_prototype, korvel::touchstoneText,
                  false)
    ->Apply(poleCounts);
BENCHMARK_CAPTURE(BM_FileText, mmicad_prototype, korvel::mmicadText, false)
    ->Apply(poleCounts);
BENCHMARK_CAPTURE(BM_FileText, spice_prototype, korvel::spiceText, false)
    ->Apply(poleCounts);
BENCHMARK_CAPTURE(BM_FileText, touchstone_bandpass, korvel::touchstoneText,
                  true)
    ->Apply(poleCounts);
BENCHMARK_CAPTURE(BM_FileText, mmicad_bandpass, korvel::mmicadText, true)
    ->Apply(poleCounts);
BENCHMARK_CAPTURE(BM_FileText, spice_bandpass, korvel::spiceText, true)
    ->Apply(poleCounts);

}  // namespace

BENCHMARK_MAIN();
