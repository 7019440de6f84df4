// The ladder evaluator's cost: one sweep of a bandpass's full two-port
// response (S11, S21, S12, S22 and the group delay) for N = 5, 10 and 20
// and 101, 401 and 1601 points, and the files bench/ladder_compare needs to
// run the same 401-point N = 20 sweep through ngspice and scikit-rf.
//
//   korvel_ladder_bench                  the timing table
//   korvel_ladder_bench --count COUNT    COUNT sweeps of the N = 20, 401
//                                        points, for an instruction count
//   korvel_ladder_bench --files DIR      bandpass20.cir (the PSPICE file,
//                                        its .AC line a 401-point sweep) and
//                                        bandpass20.txt (the ladder and its
//                                        frequencies, for scikit-rf)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/circuit/circuit_files.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/sweep.h"
#include "core/prototype/prototype_design.h"
#include "core/transform/prototype_circuit.h"
#include "core/transform/transformations.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Designed {
  korvel::FilterDesign design;
  korvel::CircuitRecord circuit;
};

// A Butterworth bandpass from 88 to 108 MHz, 50 ohms, as the program
// designs it.
Designed bandpass(int n) {
  korvel::PrototypeRequest request;
  request.poleCount = static_cast<float>(n);
  Designed d;
  d.design = korvel::prototypeDesign(request).design;
  d.circuit = korvel::bandpassCircuit(
      d.design, 88e6f, 108e6f,
      korvel::prototypeCircuit(d.design, korvel::CircuitRecord{}));
  return d;
}

// The time of one sweep over `batches` batches, each long enough (about
// 20 ms) for the clock, in nanoseconds: the median and the best batch (the
// least disturbed by whatever else the machine runs).
struct Timing {
  double median;
  double best;
};
Timing sweepNanoseconds(const korvel::Ladder& ladder,
                        const std::vector<double>& hertz, int batches) {
  std::vector<korvel::TwoPortResponse> out(hertz.size());
  int repeats = 1;
  for (;;) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < repeats; ++i) korvel::sweepResponse(ladder, hertz, out);
    if (Clock::now() - start > std::chrono::milliseconds(20)) break;
    repeats *= 2;
  }
  std::vector<double> times;
  double sink = 0;
  for (int b = 0; b < batches; ++b) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < repeats; ++i) {
      korvel::sweepResponse(ladder, hertz, out);
      sink += out.back().groupDelay;
    }
    const std::chrono::duration<double, std::nano> took = Clock::now() - start;
    times.push_back(took.count() / repeats);
  }
  if (sink == 12345) std::printf(" ");  // keeps the work observable
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.front()};
}

int writeFiles(const std::filesystem::path& dir) {
  const Designed d = bandpass(20);
  const korvel::Sweep sweep =
      korvel::defaultSweep(korvel::recordPassband(d.circuit));
  // The PSPICE file with its own .AC line swept as ours: 401 points from
  // a third of the lower edge to three times the upper (linear spacing
  // there, which costs ngspice the same per point).
  std::istringstream spice(korvel::spiceText(d.circuit, d.design));
  std::ofstream cir(dir / "bandpass20.cir", std::ios::binary);
  for (std::string line; std::getline(spice, line);) {
    if (line.rfind(".AC", 0) == 0) {
      char text[120];
      std::snprintf(text, sizeof text, ".AC LIN %d %.17g %.17g\r", sweep.points,
                    sweep.startHz, sweep.stopHz);
      line = text;
    }
    cir << line << "\n";
  }
  // The ladder for scikit-rf: values as the PSPICE file carries them.
  const korvel::Ladder ladder = korvel::circuitLadder(
      d.circuit, d.design, korvel::ValueSource::kAsWritten);
  std::ofstream txt(dir / "bandpass20.txt");
  txt.precision(17);
  txt << "rs " << ladder.rSource << "\nrl " << ladder.rLoad << "\n";
  for (const korvel::LadderBranch& b : ladder.branches) {
    txt << (b.series ? "series SLC " : "shunt PLC ") << b.inductance << " "
        << b.capacitance << "\n";
  }
  for (double f : korvel::sweepFrequencies(sweep)) txt << "f " << f << "\n";
  return cir && txt ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--files") {
    return writeFiles(argv[2]);
  }
  if (argc == 3 && std::string_view(argv[1]) == "--count") {
    // A fixed amount of work for an instruction count: COUNT sweeps of
    // 401 points of the N = 20 bandpass (0 for the set-up alone).
    const Designed d = bandpass(20);
    const korvel::Ladder ladder = korvel::circuitLadder(
        d.circuit, d.design, korvel::ValueSource::kAsWritten);
    const std::vector<double> hertz = korvel::sweepFrequencies(
        korvel::defaultSweep(korvel::recordPassband(d.circuit)));
    std::vector<korvel::TwoPortResponse> out(hertz.size());
    const long count = std::atol(argv[2]);
    double sink = 0;
    for (long i = 0; i < count; ++i) {
      korvel::sweepResponse(ladder, hertz, out);
      sink += out.back().groupDelay;
    }
    std::printf("%zu points, %.17g\n", hertz.size(), sink);
    return 0;
  }
  std::printf("%4s %7s %14s %14s %12s %18s\n", "N", "points", "median ns",
              "best ns", "ns per point", "ns per point x N");
  std::printf("%4s %7s %14s %14s %12s %18s\n", "", "", "per sweep", "per sweep",
              "(best)", "(best)");
  for (int n : {5, 10, 20}) {
    const Designed d = bandpass(n);
    const korvel::Ladder ladder = korvel::circuitLadder(
        d.circuit, d.design, korvel::ValueSource::kAsWritten);
    for (int points : {101, 401, 1601}) {
      korvel::Sweep sweep =
          korvel::defaultSweep(korvel::recordPassband(d.circuit));
      sweep.points = points;
      const std::vector<double> hertz = korvel::sweepFrequencies(sweep);
      const Timing t = sweepNanoseconds(ladder, hertz, 15);
      std::printf("%4d %7d %14.0f %14.0f %12.1f %18.2f\n", n, points, t.median,
                  t.best, t.best / points, t.best / points / n);
    }
  }
  return 0;
}
