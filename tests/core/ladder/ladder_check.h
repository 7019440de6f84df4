#pragma once

// Outside-world checks of the ladder model, shared by its tests: a netlist
// of any ladder written here on the test side, ngspice's complex node
// voltages for a netlist, the scattering parameters those voltages give, a
// Python runner for scikit-rf, and prototype element values from the
// textbook formulas.

#include <complex>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ladder/ladder_response.h"

namespace korvel::testing {

// A directory of its own for one test, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, const std::string& text);
std::string readFile(const std::filesystem::path& path);

// A SPICE netlist of `ladder` driven by an AC source of `emf` volts through
// Rs into node 1, loaded by RL at the returned output node; every part of
// every branch network is one element line, named here ("X1", "X2", ...
// after its letter), joined through inner nodes as its tree says. The
// netlist has no analysis: ngspiceVoltages adds one.
struct Netlist {
  std::string text;
  int outputNode = 0;
};
Netlist ladderNetlist(const Ladder& ladder, double emf);

// v(inNode) and v(outNode) as ngspice computes them for the netlist file at
// each frequency (one exact single-point AC analysis each); empty when
// ngspice fails, with its output in `log`.
struct NodeVoltages {
  double hertz = 0;
  std::complex<double> in;
  std::complex<double> out;
};
std::vector<NodeVoltages> ngspiceVoltages(const std::filesystem::path& netlist,
                                          int inNode, int outNode,
                                          const std::vector<double>& hertz,
                                          std::string& log);

// The scattering parameters of a source of `emf` volts behind rSource
// driving the ladder into rLoad: S11 = 2·V1/E − 1, S21 = 2·V2/E·√(Rs/RL).
struct MeasuredS {
  std::complex<double> s11;
  std::complex<double> s21;
};
MeasuredS sFromVoltages(const NodeVoltages& v, double emf, double rSource,
                        double rLoad);

// True when /usr/bin/python3 imports skrf.
bool scikitRfAvailable();

// Runs /usr/bin/python3 on `script` with `args`; returns its exit status,
// its standard output in `out` (standard error goes to `log`).
int runPython(const std::filesystem::path& script,
              const std::vector<std::string>& args, std::string& out,
              std::string& log);

// Lowpass prototype element values g1..gN (index 0 is g0 = 1, index N+1
// the load) for equal-ripple and maximally flat designs, from the closed
// forms: Butterworth g_k = 2·sin((2k−1)π/2N); Chebyshev from
// β = ln coth(Ap·ln10/40), γ = sinh(β/2N), a_k, b_k.
std::vector<double> butterworthG(int n);
std::vector<double> chebyshevG(int n, double rippleDb);

// Ladders of those values between rSource and the load g(N+1) calls for
// (g(N+1)·Rs after a shunt element, Rs/g(N+1) after a series one), scaled
// to a cut-off or a band: series L / shunt C lowpass, series-LC / parallel-LC
// bandpass, elements alternating from `seriesFirst`. Built by the shorthand
// fields only, as a caller outside the library would.
Ladder lowpassOf(const std::vector<double>& g, double rSource, double cutoffHz,
                 bool seriesFirst);
Ladder bandpassOf(const std::vector<double>& g, double rSource, double centreHz,
                  double bandwidthHz, bool seriesFirst);

}  // namespace korvel::testing
