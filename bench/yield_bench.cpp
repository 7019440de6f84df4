// The tolerance yield's speed: trials per second of a 9-pole Chebyshev
// bandpass against a three-band mask, and of a 4-pole elliptic bandstop
// whose drawn parts stand spikes in its stop band, on one worker and on
// every core, beside the same Monte Carlo run by ngspice (its own .control
// loop:
// alter every part, one AC analysis per band, the margins from the
// vectors) and by scikit-rf (bench/yield_bench_skrf.py: one cascade of
// lumped elements per trial over the same frequencies).
//
//   korvel_yield_bench [--trials N] [--spice-trials N] [--skrf-trials N]
//                      [--skrf-script PATH] [--numpy-script PATH]
//                      [--jobs N]
//   korvel_yield_bench --count N [--lossy]   N trials on one worker, for
//                                            an instruction count
//   korvel_yield_bench --bounded N [--full]  N trials of each design on one
//                                            worker, bounded and full
//
// A figure for docs/benchmarks.md, never a test.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/ladder/component_loss.h"
#include "core/ladder/fast_ladder.h"
#include "core/ladder/prototype_ladders.h"
#include "core/mask/mask.h"
#include "core/mask/mask_search.h"
#include "core/mask/tolerance_yield.h"
#include "core/synthesis/synthesis.h"

namespace {

using namespace korvel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Must stay odd while bandpass() uses equal terminations, since an equal-ripple prototype of even
// order needs a load other than 1. An odd order also makes the ladder begin and end with a shunt
// branch.
constexpr int kOrder = 9;
constexpr double kRippleDb = 0.1;
constexpr double kCentreHz = 100e6;
// The band edges multiply to the centre squared, which puts them at about 95.1 and 105.1 MHz. The
// pass band in mask() lies inside them.
constexpr double kBandwidthHz = 10e6;  // the ripple band, geometric
constexpr double kOhms = 50;
// Half the width of the spread: 0.5 lets a part's factor run from 0.995 to 1.005.
constexpr double kTolerancePercent = 0.5;

// The 0.1 dB equal-ripple prototype from the closed form.
std::vector<double> chebyshevG(int n, double rippleDb) {
  // For 0.1 dB and n = 9, beta is about 5.157 and gamma about 0.2905, so the first value is 2
  // sin(10°) / 0.2905, or about 1.196.
  const double beta = std::log(1 / std::tanh(rippleDb * std::log(10.0) / 40));
  const double gamma = std::sinh(beta / (2 * n));
  // One element more than n, so that g is indexed from 1 as in the formulas. g[0] stays 1 and
  // bandpass() skips it.
  std::vector<double> g(static_cast<std::size_t>(n) + 1, 1.0);
  double previousA = 0;
  double previousB = 0;
  for (int k = 1; k <= n; ++k) {
    const double a = std::sin((2 * k - 1) * std::numbers::pi / (2 * n));
    const double s = std::sin(k * std::numbers::pi / n);
    const double b = gamma * gamma + s * s;
    // Each value needs a, b and g of the step before, so k must run upwards. The first has its own
    // formula because previousB is still 0 there and cannot be a divisor.
    g[static_cast<std::size_t>(k)] =
        k == 1 ? 2 * a / gamma
               : 4 * previousA * a /
                     (previousB * g[static_cast<std::size_t>(k - 1)]);
    previousA = a;
    previousB = b;
  }
  return g;
}

// Shunt parallel LC first, series LC between.
Ladder bandpass() {
  const std::vector<double> g = chebyshevG(kOrder, kRippleDb);
  const double w0 = 2 * std::numbers::pi * kCentreHz;
  const double dw = 2 * std::numbers::pi * kBandwidthHz;
  Ladder ladder;
  ladder.rSource = kOhms;
  ladder.rLoad = kOhms;
  for (int k = 1; k <= kOrder; ++k) {
    const double gk = g[static_cast<std::size_t>(k)];
    const std::string n = std::to_string(k);
    // Nine values give five shunt and four series branches, 18 parts in all.
    const bool series = k % 2 == 0;
    Network l, c;
    if (series) {
      // L times C is 1 / w0², so the series branch resonates at the centre frequency, where it
      // lets the signal through.
      l = partNetwork(PartKind::kInductor, gk * kOhms / dw, "L" + n);
      c = partNetwork(PartKind::kCapacitor, dw / (gk * kOhms * w0 * w0),
                      "C" + n);
      ladder.branches.push_back(networkBranch(true, seriesNetwork({l, c})));
    } else {
      // The dual of the series case, with the same product 1 / w0². For a prototype value of
      // 1.196, L is about 6.66 nH and C about 381 pF.
      l = partNetwork(PartKind::kInductor, kOhms * dw / (gk * w0 * w0),
                      "L" + n);
      c = partNetwork(PartKind::kCapacitor, gk / (kOhms * dw), "C" + n);
      ladder.branches.push_back(networkBranch(false, parallelNetwork({l, c})));
    }
  }
  return ladder;
}

// A realistic mask for such a filter: at most 1 dB through the
// middle 8 MHz, at least 60 dB below 91 MHz and above 110 MHz.
std::vector<MaskBand> mask() {
  // Callers pair bands with grids and results by index, so the order here has to be the same for
  // all of them.
  return {{BandKind::kStop, 50e6, 91e6, 60},
          {BandKind::kPass, 96e6, 104e6, 1.0},
          {BandKind::kStop, 110e6, 200e6, 60}};
}

// The elliptic bandstop of the yield example: N = 4, 0.2 dB ripple, 40 dB
// from its stop edges, stop band 10 to 12 MHz, 50 ohms, shunt first (10
// parts); every L and C within 1 % (normal, 3 sigma), against at least
// 40 dB from 10.8 to 11.2 MHz (across its notch) and at most 0.5 dB from
// 1 to 9.8 MHz. About seven trials in ten fail in the stop band, most of
// them at a spike narrower than the grid's step.
Ladder ellipticBandstop() {
  const EllipticStopband stop = ellipticStopbandForAttenuation(4, 0.2, 40);
  const PrototypeSynthesis synthesis =
      ellipticLadder(4, 0.2, stop.stopEdge, 1.0, false);
  return prototypeBandLadder(synthesis.ladder,
                             bandstopTransformation(10e6, 12e6), 50);
}

std::vector<MaskBand> bandstopMask() {
  return {{BandKind::kStop, 10.8e6, 11.2e6, 40},
          {BandKind::kPass, 1e6, 9.8e6, 0.5}};
}

// A floating-point duration keeps the fraction that a cast to whole seconds would drop.
double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

struct Run {
  double seconds = 0;
  YieldResult result;
};

Run runYield(long long trials, int jobs, int bandPoints = 0,
             bool bounded = true) {
  ToleranceSpec spec;
  spec.bounded = bounded;
  spec.trialBandPoints = bandPoints;
  spec.inductorPercent = kTolerancePercent;
  spec.capacitorPercent = kTolerancePercent;
  spec.trials = trials;
  spec.jobs = jobs;
  spec.seed = 1;
  std::atomic<bool> stop{false};
  const auto start = Clock::now();
  Run run;
  run.result = toleranceYield(bandpass(), mask(), spec, stop);
  run.seconds = seconds(Clock::now() - start);
  return run;
}

// The bandpass built of lossy parts: inductors of Q 200, capacitors of
// Q 800 at the centre, drawn alike (each loss resistor follows its part).
Ladder lossyBandpass() {
  return lossyLadder(bandpass(), {200, 800, kCentreHz});
}

Run runLossyYield(long long trials, int jobs) {
  ToleranceSpec spec;
  spec.inductorPercent = kTolerancePercent;
  spec.capacitorPercent = kTolerancePercent;
  spec.trials = trials;
  spec.jobs = jobs;
  spec.seed = 1;
  std::atomic<bool> stop{false};
  const auto start = Clock::now();
  Run run;
  run.result = toleranceYield(lossyBandpass(), mask(), spec, stop);
  run.seconds = seconds(Clock::now() - start);
  return run;
}

Run runBandstopYield(long long trials, int jobs, bool bounded = true) {
  ToleranceSpec spec;
  spec.bounded = bounded;
  spec.inductorPercent = 1;
  spec.capacitorPercent = 1;
  spec.distribution = ToleranceDistribution::kNormal;
  spec.trials = trials;
  spec.jobs = jobs;
  spec.seed = 1;
  std::atomic<bool> stop{false};
  const auto start = Clock::now();
  Run run;
  run.result = toleranceYield(ellipticBandstop(), bandstopMask(), spec, stop);
  run.seconds = seconds(Clock::now() - start);
  return run;
}

// What the search does a trial beyond the grid: points evaluated one at a
// time (refinements, seeds, the certificate's), intervals split, and the
// share of trials whose roots followed the nominal ladder's.
void searchWork(const char* label, const Ladder& ladder,
                const std::vector<MaskBand>& bands, const ToleranceSpec& spec) {
  MaskSearch search(bands);
  LadderFactors nominal;
  nominal.compute(FastLadder(ladder), search.referenceHz(),
                  search.needsReflection());
  long long points = 0;
  long long splits = 0;
  long long followed = 0;
  long long certified = 0;
  const int count = 2000;
  MaskResult result;
  for (int trial = 0; trial < count; ++trial) {
    FastLadder fast(trialLadder(ladder, spec, trial));
    search.evaluate(fast, result, &nominal);
    points += search.stats().singlePoints;
    splits += search.stats().splits;
    followed += search.stats().tracked ? 1 : 0;
    certified += search.stats().certified ? 1 : 0;
  }
  std::printf(
      "  %s, over %d trials: %.1f points a trial beyond the grid, %.1f "
      "splits, roots followed in %.1f %%, certified in %lld\n",
      label, count, static_cast<double>(points) / count,
      static_cast<double>(splits) / count,
      100.0 * static_cast<double>(followed) / count, certified);
}

// Twelve significant digits are far finer than the tolerance, and 40 characters hold the longest
// such text with its sign and exponent.
std::string number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.12g", value);
  return text;
}

// Gives the command's exit code, or -1 when it did not exit normally, for example after a signal.
// Callers test for 0, so both count as failure.
int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An ngspice deck that runs `trials` trials in its own control loop: each
// part altered to its value times 1 + t·sunif(0) (uniform in ±t), one
// linear AC analysis of the band's points per band, the band's margin
// from the vector, the passes counted. With `lossy`, every inductor has
// the series resistor and every capacitor the parallel one of
// lossyBandpass, altered with its part so that the Q stays.
std::string spiceDeck(const Ladder& ladder, const std::vector<MaskBand>& bands,
                      int trials, int bandPoints, bool lossy = false) {
  std::ostringstream deck;
  deck << "yield bench\nvs 1 0 ac 2\nrs 1 2 " << number(ladder.rSource) << "\n";
  int node = 2;
  int next = 3;
  struct Drawn {
    std::string name;
    double value;
    std::string loss;  // its resistor, or empty
    double lossOhms;
    bool inductor;
  };
  std::vector<Drawn> parts;
  const double w0 = 2 * std::numbers::pi * kCentreHz;
  for (std::size_t i = 0; i < ladder.branches.size(); ++i) {
    const LadderBranch& branch = ladder.branches[i];
    const std::string n = std::to_string(i + 1);
    const double l = branch.inductance;
    const double c = branch.capacitance;
    const double rl = w0 * l / 200;
    const double rc = 800 / (w0 * c);
    if (branch.series) {
      deck << "l" << n << " " << node << " " << next << " " << number(l)
           << "\n";
      int at = next;
      if (lossy) {
        deck << "rl" << n << " " << at << " " << at + 1 << " " << number(rl)
             << "\n";
        ++at;
      }
      deck << "c" << n << " " << at << " " << at + 1 << " " << number(c)
           << "\n";
      if (lossy) {
        deck << "rc" << n << " " << at << " " << at + 1 << " " << number(rc)
             << "\n";
      }
      node = at + 1;
      next = at + 2;
    } else {
      if (lossy) {
        deck << "l" << n << " " << node << " " << next << " " << number(l)
             << "\n";
        deck << "rl" << n << " " << next << " 0 " << number(rl) << "\n";
        ++next;
        deck << "rc" << n << " " << node << " 0 " << number(rc) << "\n";
      } else {
        deck << "l" << n << " " << node << " 0 " << number(l) << "\n";
      }
      deck << "c" << n << " " << node << " 0 " << number(c) << "\n";
    }
    parts.push_back({"l" + n, l, lossy ? "rl" + n : "", rl, true});
    parts.push_back({"c" + n, c, lossy ? "rc" + n : "", rc, false});
  }
  deck << "rl " << node << " 0 " << number(ladder.rLoad) << "\n";
  deck << ".control\nset noaskquit\nlet trial = 0\nlet passed = 0\n"
       << "while trial < " << trials << "\n";
  for (const Drawn& part : parts) {
    deck << "  let f = 1+" << number(kTolerancePercent / 100)
         << "*sunif(0)\n  alter " << part.name << " = " << number(part.value)
         << "*f\n";
    if (!part.loss.empty()) {
      deck << "  alter " << part.loss << " = " << number(part.lossOhms)
           << (part.inductor ? "*f" : "/f") << "\n";
    }
  }
  deck << "  let ok = 1\n";
  for (const MaskBand& band : bands) {
    deck << "  ac lin "
         << (bandPoints > 0 ? bandPoints
                            : korvel::bandPoints(band.lowerHz, band.upperHz))
         << " " << number(band.lowerHz) << " " << number(band.upperHz) << "\n";
    if (band.kind == BandKind::kPass) {
      deck << "  let margin = " << number(band.db) << " - vecmax(-db(v(" << node
           << ")))\n";
    } else {
      deck << "  let margin = vecmin(-db(v(" << node << "))) - "
           << number(band.db) << "\n";
    }
    deck << "  if margin < 0\n    let ok = 0\n  end\n";
    deck << "  destroy all\n";
  }
  deck << "  let passed = passed + ok\n  let trial = trial + 1\nend\n"
       << "echo passed $&passed\nquit\n.endc\n.end\n";
  return deck.str();
}

// Wall time of ngspice on a deck of `trials` trials, and the passes it
// counted (-1 when it failed).
struct SpiceRun {
  double seconds = 0;
  long passed = -1;
};
SpiceRun runSpice(const fs::path& dir, int trials, int bandPoints,
                  bool lossy = false) {
  const std::string name =
      "bench" + std::to_string(trials) + (lossy ? "lossy" : "");
  const fs::path deck = dir / (name + ".cir");
  const fs::path log = dir / (name + ".log");
  std::ofstream(deck) << spiceDeck(bandpass(), mask(), trials, bandPoints,
                                   lossy);
  const auto start = Clock::now();
  const int status = shell("ngspice -b '" + deck.string() + "' >'" +
                           log.string() + "' 2>&1 </dev/null");
  SpiceRun run;
  run.seconds = seconds(Clock::now() - start);
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("passed ", 0) == 0) run.passed = std::atol(line.c_str() + 7);
  }
  if (status != 0) run.passed = -1;
  return run;
}

// The parts and the grid for the scikit-rf script, and its timing.
struct SkrfRun {
  // Stays 0 when the script fails, which is how main() tells that there is nothing to report. The
  // figure is the script's own, not timed here.
  double perTrial = 0;
  long passed = -1;
  int trials = 0;
  std::string nominal;
};
// The input both python scripts read: the ladder, the tolerance, the
// bands and their grids.
fs::path writeScriptInput(const fs::path& dir) {
  const Ladder ladder = bandpass();
  const fs::path input = dir / "skrf_input.txt";
  {
    std::ofstream out(input);
    out.precision(17);
    out << "tolerance " << kTolerancePercent / 100 << "\n";
    for (const LadderBranch& branch : ladder.branches) {
      out << (branch.series ? "series " : "shunt ") << branch.inductance << " "
          << branch.capacitance << "\n";
    }
    MaskSearch search(mask());
    const std::vector<MaskBand> bands = mask();
    for (std::size_t b = 0; b < bands.size(); ++b) {
      out << (bands[b].kind == BandKind::kPass ? "pass " : "stop ")
          << bands[b].db;
      for (const double f : search.gridHertz(b)) out << " " << f;
      out << "\n";
    }
  }
  return input;
}

SkrfRun runSkrf(const fs::path& dir, const std::string& script, int trials) {
  const fs::path input = writeScriptInput(dir);
  const fs::path output = dir / "skrf_output.txt";
  SkrfRun run;
  run.trials = trials;
  if (shell("/usr/bin/python3 '" + script + "' '" + input.string() + "' " +
            std::to_string(trials) + " >'" + output.string() +
            "' 2>/dev/null </dev/null") != 0) {
    return run;
  }
  std::ifstream in(output);
  std::string word;
  while (in >> word) {
    if (word == "per_trial") in >> run.perTrial;
    if (word == "passed") in >> run.passed;
    if (word == "nominal") std::getline(in, run.nominal);
  }
  return run;
}

// The plain numpy chain's time a trial (0 when it did not run), lossless
// or with the lossy parts of lossyBandpass.
double runNumpy(const fs::path& dir, const std::string& script, int trials,
                bool lossy) {
  const fs::path input = writeScriptInput(dir);
  const fs::path output = dir / "numpy_output.txt";
  const std::string losses = lossy ? " 200 800 " + number(kCentreHz) : "";
  if (shell("/usr/bin/python3 '" + script + "' '" + input.string() + "' " +
            std::to_string(trials) + losses + " >'" + output.string() +
            "' 2>/dev/null </dev/null") != 0) {
    return 0;
  }
  std::ifstream in(output);
  std::string word;
  double perTrial = 0;
  while (in >> word) {
    if (word == "per_trial") in >> perTrial;
  }
  return perTrial;
}

}  // namespace

int main(int argc, char** argv) {
  long long trials = 200000;
  int spiceTrials = 200;
  int skrfTrials = 100;
  int jobs = static_cast<int>(std::thread::hardware_concurrency());
  std::string skrfScript;
  std::string numpyScript;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--trials") trials = std::atoll(value.c_str());
    if (option == "--spice-trials") spiceTrials = std::atoi(value.c_str());
    if (option == "--skrf-trials") skrfTrials = std::atoi(value.c_str());
    if (option == "--skrf-script") skrfScript = value;
    if (option == "--numpy-script") numpyScript = value;
    if (option == "--jobs") jobs = std::atoi(value.c_str());
  }
  jobs = std::max(1, jobs);
  for (int i = 1; i + 1 < argc; ++i) {
    // The bounded trials against the full search on every trial, one
    // worker, COUNT trials of each design, the median of five runs each
    // (--full: the full search only, for an instruction count).
    if (std::string(argv[i]) == "--bounded") {
      const long long count = std::atoll(argv[i + 1]);
      const bool fullOnly =
          i + 2 < argc && std::string(argv[i + 2]) == "--full";
      const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
      };
      for (const bool bandstop : {false, true}) {
        {
          const Ladder ladder = bandstop ? ellipticBandstop() : bandpass();
          const std::vector<MaskBand> bands =
              bandstop ? bandstopMask() : mask();
          MaskSearch search(bands);
          LadderFactors nominal;
          FastLadder fast(ladder);
          nominal.compute(fast, search.referenceHz(), search.needsReflection());
          search.planBounds(fast, nominal);
          std::printf("%-9s the bounds' points a band:",
                      bandstop ? "bandstop" : "bandpass");
          for (std::size_t b = 0; b < bands.size(); ++b) {
            std::printf(" %zu of %zu", search.boundPoints(b),
                        search.gridHertz(b).size());
          }
          std::printf("\n");
        }
        for (const bool bounded : {true, false}) {
          if (fullOnly && bounded) continue;
          std::vector<double> times;
          Run run;
          for (int k = 0; k < (fullOnly ? 1 : 5); ++k) {
            run = bandstop ? runBandstopYield(count, 1, bounded)
                           : runYield(count, 1, 0, bounded);
            times.push_back(run.seconds);
          }
          std::printf(
              "%-9s %-8s %lld trials: %.2f us a trial (median of %zu), "
              "yield %.4f, full searches %lld (%.2f %%)\n",
              bandstop ? "bandstop" : "bandpass", bounded ? "bounded" : "full",
              run.result.trialsDone,
              1e6 * median(times) / static_cast<double>(count), times.size(),
              run.result.yield, run.result.fullSearches,
              100.0 * static_cast<double>(run.result.fullSearches) /
                  static_cast<double>(count));
        }
      }
      return 0;
    }
    // A fixed amount of work for an instruction count: COUNT trials of the
    // bandpass (with --lossy, of its lossy parts) on one worker.
    if (std::string(argv[i]) == "--count") {
      const long long count = std::atoll(argv[i + 1]);
      const bool lossy = i + 2 < argc && std::string(argv[i + 2]) == "--lossy";
      const Run run = lossy ? runLossyYield(count, 1) : runYield(count, 1);
      std::printf("%lld trials, yield %.4f\n", run.result.trialsDone,
                  run.result.yield);
      return 0;
    }
  }

  const Ladder ladder = bandpass();
  const std::vector<MaskBand> bands = mask();
  const MaskResult nominal = evaluateMask(ladder, bands);
  int points = 0;
  for (const MaskBand& band : bands)
    points += bandPoints(band.lowerHz, band.upperHz);
  std::printf(
      "tolerance yield: N = %d, %.1f dB Chebyshev bandpass, %g MHz, %g MHz "
      "wide, %zu parts at +-%g %% (uniform)\n",
      kOrder, kRippleDb, kCentreHz / 1e6, kBandwidthHz / 1e6,
      ladderParts(ladder).size(), kTolerancePercent);
  std::printf(
      "mask: stop 50-91 MHz >= 60 dB, pass 96-104 MHz <= 1 dB, "
      "stop 110-200 MHz >= 60 dB (%d grid points a trial)\n",
      points);
  std::printf("nominal margins:");
  for (const BandResult& band : nominal.bands) {
    std::printf(" %.4f dB at %.4f MHz;", band.marginDb, band.worstHz / 1e6);
  }
  std::printf("\n\n");

  // One worker: a tenth of the trials; every core: all of them; each grid
  // after a short warm-up run.
  double loadBefore = 0;
  if (std::FILE* load = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(load, "%lf", &loadBefore) != 1) loadBefore = -1;
    std::fclose(load);
  }
  struct Rates {
    double one = 0;
    double all = 0;
  };
  const auto measure = [&](int bandPoints, const char* label) {
    runYield(2000, 1, bandPoints);
    const long long oneTrials = std::max(1000LL, trials / 10);
    const Run one = runYield(oneTrials, 1, bandPoints);
    const Run all = runYield(trials, jobs, bandPoints);
    Rates rates;
    rates.one = static_cast<double>(one.result.trialsDone) / one.seconds;
    rates.all = static_cast<double>(all.result.trialsDone) / all.seconds;
    std::printf("korvel, %s\n", label);
    std::printf(
        "  1 job    %8lld trials in %7.3f s: %9.0f trials/s "
        "(%.2f us a trial), yield %.4f\n",
        one.result.trialsDone, one.seconds, rates.one, 1e6 / rates.one,
        one.result.yield);
    std::printf(
        "  %2d jobs  %8lld trials in %7.3f s: %9.0f trials/s, "
        "yield %.4f [%.4f, %.4f]\n",
        jobs, all.result.trialsDone, all.seconds, rates.all, all.result.yield,
        all.result.yieldLower, all.result.yieldUpper);
    std::printf("  speed-up %.2f x on %d jobs = %.2f x the cores\n",
                rates.all / rates.one, jobs, rates.all / rates.one / jobs);
    return rates;
  };
  std::printf("load average %.1f before the runs\n", loadBefore);
  const Rates full =
      measure(0, "the full grid (as evaluateMask), each trial bounded first");
  const Rates coarse = measure(64, "64 grid points a band, refined alike");

  // What the coarse grid gives up: both searches on the same trials.
  {
    ToleranceSpec spec;
    spec.inductorPercent = kTolerancePercent;
    spec.capacitorPercent = kTolerancePercent;
    spec.seed = 1;
    MaskSearch fine(bands);
    MaskSearch rough(bands, 64);
    MaskResult a, b;
    double worstDifference = 0;
    long disagreements = 0;
    const int compared = 20000;
    for (int trial = 0; trial < compared; ++trial) {
      FastLadder fast(trialLadder(ladder, spec, trial));
      fine.evaluate(fast, a);
      rough.evaluate(fast, b);
      for (std::size_t i = 0; i < bands.size(); ++i) {
        worstDifference =
            std::max(worstDifference,
                     std::abs(a.bands[i].marginDb - b.bands[i].marginDb));
      }
      if (a.passes != b.passes) ++disagreements;
    }
    std::printf(
        "  against the full grid over %d trials: margins differ by at "
        "most %.2g dB, %ld pass/fail verdicts differ\n\n",
        compared, worstDifference, disagreements);
  }
  // The same bandpass with losses, on one worker: a hundredth of the
  // trials.
  double lossyRate = 0;
  {
    runLossyYield(200, 1);
    const Run one = runLossyYield(std::max(500LL, trials / 100), 1);
    lossyRate = static_cast<double>(one.result.trialsDone) / one.seconds;
    std::printf(
        "korvel, the bandpass with losses (inductors Q 200, capacitors Q 800 "
        "at 100 MHz)\n");
    std::printf(
        "  1 job    %8lld trials in %7.3f s: %9.0f trials/s "
        "(%.2f us a trial, %.2f x the lossless trial), yield %.4f\n\n",
        one.result.trialsDone, one.seconds, lossyRate, 1e6 / lossyRate,
        full.one / lossyRate, one.result.yield);
  }
  // The elliptic bandstop: one worker for a twentieth of the trials,
  // every core for half of them.
  {
    runBandstopYield(1000, 1);
    const Run one = runBandstopYield(std::max(1000LL, trials / 20), 1);
    const Run all = runBandstopYield(std::max(1000LL, trials / 2), jobs);
    const double oneRate =
        static_cast<double>(one.result.trialsDone) / one.seconds;
    const double allRate =
        static_cast<double>(all.result.trialsDone) / all.seconds;
    std::printf(
        "korvel, the elliptic bandstop (N = 4, 10 parts within 1 %% normal; "
        "stop 10.8-11.2 MHz >= 40 dB, pass 1-9.8 MHz <= 0.5 dB)\n");
    std::printf(
        "  1 job    %8lld trials in %7.3f s: %9.0f trials/s "
        "(%.2f us a trial), yield %.4f\n",
        one.result.trialsDone, one.seconds, oneRate, 1e6 / oneRate,
        one.result.yield);
    std::printf(
        "  %2d jobs  %8lld trials in %7.3f s: %9.0f trials/s, "
        "yield %.4f [%.4f, %.4f]\n\n",
        jobs, all.result.trialsDone, all.seconds, allRate, all.result.yield,
        all.result.yieldLower, all.result.yieldUpper);
  }
  {
    std::printf("the search's work beyond the grid\n");
    ToleranceSpec spec;
    spec.inductorPercent = kTolerancePercent;
    spec.capacitorPercent = kTolerancePercent;
    spec.seed = 1;
    searchWork("the bandpass", ladder, bands, spec);
    spec.inductorPercent = spec.capacitorPercent = 1;
    spec.distribution = ToleranceDistribution::kNormal;
    searchWork("the elliptic bandstop", ellipticBandstop(), bandstopMask(),
               spec);
    std::printf("\n");
  }
  const double oneRate = full.one;
  const double allRate = full.all;
  const fs::path dir = fs::temp_directory_path() /
                       ("korvel_yield_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  if (shell("command -v ngspice >/dev/null 2>&1") == 0) {
    // The difference of two runs leaves out ngspice's start.
    const int few = std::max(1, spiceTrials / 10);
    const auto perSpiceTrial = [&](int bandPoints, const char* label,
                                   bool lossy = false) {
      const SpiceRun small = runSpice(dir, few, bandPoints, lossy);
      const SpiceRun large = runSpice(dir, spiceTrials, bandPoints, lossy);
      const double perTrial =
          (large.seconds - small.seconds) / (spiceTrials - few);
      std::printf(
          "ngspice, %s\n  %8d trials in %7.3f s (%d in %.3f s): "
          "%.3f ms a trial, %.1f trials/s, yield %.3f\n",
          label, spiceTrials, large.seconds, few, small.seconds, 1e3 * perTrial,
          1 / perTrial, static_cast<double>(large.passed) / spiceTrials);
      return perTrial;
    };
    const double spiceFull = perSpiceTrial(0, "the full grid (768 points)");
    const double spiceCoarse = perSpiceTrial(64, "64 points a band");
    const double spiceLossy =
        perSpiceTrial(0, "the full grid, the parts with losses", true);
    std::printf("korvel per trial against ngspice on the same grid:\n");
    std::printf("  full grid  %.0f x on one job, %.0f x on %d jobs\n",
                spiceFull * oneRate, spiceFull * allRate, jobs);
    std::printf("  64 points  %.0f x on one job, %.0f x on %d jobs\n",
                spiceCoarse * coarse.one, spiceCoarse * coarse.all, jobs);
    std::printf(
        "korvel on 64 points against ngspice on the full grid: "
        "%.0f x on one job\n",
        spiceFull * coarse.one);
    std::printf("  with losses  %.0f x on one job\n", spiceLossy * lossyRate);
  } else {
    std::printf("ngspice is not installed\n");
  }
  if (!skrfScript.empty()) {
    const SkrfRun skrf = runSkrf(dir, skrfScript, skrfTrials);
    if (skrf.perTrial > 0) {
      std::printf(
          "scikit-rf         %8d trials: %.3f ms a trial, %.1f "
          "trials/s, yield %.3f\n",
          skrf.trials, 1e3 * skrf.perTrial, 1 / skrf.perTrial,
          static_cast<double>(skrf.passed) / skrf.trials);
      std::printf("  nominal margins as scikit-rf finds them on the grid:%s\n",
                  skrf.nominal.c_str());
      std::printf(
          "  korvel per trial: %.0f x scikit-rf on one job, %.0f x on "
          "%d jobs\n",
          skrf.perTrial * oneRate, skrf.perTrial * allRate, jobs);
    } else {
      std::printf("scikit-rf did not run (python3 with skrf needed)\n");
    }
  }
  if (!numpyScript.empty()) {
    const double plain = runNumpy(dir, numpyScript, skrfTrials * 20, false);
    const double lossy = runNumpy(dir, numpyScript, skrfTrials * 20, true);
    if (plain > 0 && lossy > 0) {
      std::printf(
          "numpy (the chain over the 768 points in complex arrays)\n"
          "  %8d trials: %.1f us a trial lossless, %.1f us with losses\n",
          skrfTrials * 20, 1e6 * plain, 1e6 * lossy);
      std::printf(
          "  korvel per trial: %.0f x numpy lossless, %.0f x with losses, "
          "on one job\n",
          plain * oneRate, lossy * lossyRate);
    } else {
      std::printf("numpy did not run (python3 with numpy needed)\n");
    }
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
