/*
 * Gives ladder tests reference data that does not come from the ladder evaluator. One path builds
 * a ladder from prototype g values, writes it as SPICE text, runs ngspice on the saved file and
 * turns the node voltages into S parameters; another hands a script to Python. External programs
 * run through the shell and leave their results in files, which are read back once the process has
 * ended. The caller must save the netlist text itself, and pass on the output node returned with
 * it.
 */
#include "core/ladder/ladder_check.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>

namespace korvel::testing {
namespace {

namespace fs = std::filesystem;

// 17 significant digits bring any finite double back exactly, so the netlist adds no rounding of
// its own.
std::string number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Returns the command's exit code, or -1 if the shell did not exit normally. A program the shell
// cannot find gives 127, so callers need only compare with 0.
int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TempDir::TempDir() {
  std::string pattern =
      (fs::temp_directory_path() / "korvel_ladder_XXXXXX").string();
  // mkdtemp replaces the X's inside the buffer, so path_ can be taken only after this call.
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temp dir";
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the test program.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Netlist ladderNetlist(const Ladder& ladder, double emf) {
  std::ostringstream text;
  text << "* ladder written by the test\n"
       << "Vin 100 0 AC " << number(emf) << "\n"
       << "Rsource 100 1 " << number(ladder.rSource) << "\n";
  // Ground is 0, the source node 100, and ladder nodes count up from 1, so they stay below 100
  // only with at most 98 series branches. Inner nodes start at 1001.
  int inner = 1000;
  int count = 0;
  // One element per part; a series join runs through fresh inner nodes.
  std::function<void(const Network&, int, int)> emit = [&](const Network& n,
                                                           int a, int b) {
    switch (n.join) {
      case Join::kPart: {
        const char letter = n.part.kind == PartKind::kInductor    ? 'L'
                            : n.part.kind == PartKind::kCapacitor ? 'C'
                                                                  : 'R';
        text << letter << "X" << ++count << " " << a << " " << b << " "
             << number(n.part.value) << "\n";
        break;
      }
      case Join::kParallel:
        for (const Network& m : n.members) emit(m, a, b);
        break;
      case Join::kSeries: {
        int from = a;
        for (std::size_t i = 0; i < n.members.size(); ++i) {
          // The last member must end on b to close the chain. Three members between nodes 1 and 2
          // become 1-1001, 1001-1002 and 1002-2.
          const int to = i + 1 == n.members.size() ? b : ++inner;
          emit(n.members[i], from, to);
          from = to;
        }
        break;
      }
    }
  };
  int node = 1;
  for (std::size_t i = 0; i < ladder.branches.size(); ++i) {
    const LadderBranch& branch = ladder.branches[i];
    const Network network = branchNetwork(branch, static_cast<int>(i) + 1);
    // Only a series branch moves on to a new node; shunt branches hang from the current node to
    // ground, so the final node is the output.
    if (branch.series) {
      emit(network, node, node + 1);
      ++node;
    } else {
      emit(network, node, 0);
    }
  }
  text << "Rload " << node << " 0 " << number(ladder.rLoad) << "\n";
  return {text.str(), node};
}

std::vector<NodeVoltages> ngspiceVoltages(const fs::path& netlist, int inNode,
                                          int outNode,
                                          const std::vector<double>& hertz,
                                          std::string& log) {
  const fs::path dir = fs::absolute(netlist).parent_path();
  const fs::path wrapper = dir / "voltages_wrapper.cir";
  const fs::path data = dir / "voltages.txt";
  const fs::path output = dir / "voltages.log";
  // Results of an earlier run in this directory must not be taken for this one's.
  fs::remove(data);
  {
    // The enclosing block closes the wrapper, and so flushes it, before ngspice reads it.
    std::ofstream out(wrapper);
    out << "* complex node voltages\n"
        << ".include \"" << fs::absolute(netlist).string() << "\"\n"
        << ".control\n";
    bool first = true;
    for (double f : hertz) {
      out << "ac lin 1 " << number(f) << " " << number(f) << "\n"
          << "wrdata " << data.string() << " v(" << inNode << ") v(" << outNode
          << ")\n";
      // Set after the first write, so that later frequencies add to the file instead of replacing
      // it.
      if (first) out << "set appendwrite\n";
      first = false;
    }
    out << "quit\n.endc\n.end\n";
  }
  const int status = shell("ngspice -b -n " + quoted(wrapper.string()) + " >" +
                           quoted(output.string()) + " 2>&1 </dev/null");
  log = readFile(output);
  std::vector<NodeVoltages> voltages;
  if (status != 0) return voltages;
  // Each line: f, re, im of the first vector, then f, re, im of the second.
  std::ifstream in(data);
  // Reading stops at the first incomplete record, so the result can be shorter than hertz; callers
  // should compare the sizes.
  for (double f1, r1, i1, f2, r2, i2; in >> f1 >> r1 >> i1 >> f2 >> r2 >> i2;)
    voltages.push_back({f1, {r1, i1}, {r2, i2}});
  return voltages;
}

// The root makes |S21| 1 at full power transfer: with emf 1, rSource 50 and rLoad 200, the output
// is 1 V and 2·1·√(50/200) = 1.
MeasuredS sFromVoltages(const NodeVoltages& v, double emf, double rSource,
                        double rLoad) {
  return {2.0 * v.in / emf - 1.0,
          2.0 * v.out / emf * std::sqrt(rSource / rLoad)};
}

bool scikitRfAvailable() {
  return shell("/usr/bin/python3 -c 'import skrf' >/dev/null 2>&1") == 0;
}

int runPython(const fs::path& script, const std::vector<std::string>& args,
              std::string& out, std::string& log) {
  // Lives until return, so both output files are read before the directory goes.
  TempDir dir;
  std::string command = "/usr/bin/python3 " + quoted(script.string());
  for (const std::string& arg : args) command += " " + quoted(arg);
  const fs::path stdoutFile = dir.path() / "out.txt";
  const fs::path stderrFile = dir.path() / "err.txt";
  command += " >" + quoted(stdoutFile.string()) + " 2>" +
             quoted(stderrFile.string()) + " </dev/null";
  const int status = shell(command);
  out = readFile(stdoutFile);
  log = readFile(stderrFile);
  return status;
}

// For n = 3 this gives {1, 1, 2, 1, 1}; both end entries keep the initial 1.
std::vector<double> butterworthG(int n) {
  std::vector<double> g(static_cast<std::size_t>(n) + 2, 1.0);
  for (int k = 1; k <= n; ++k) {
    g[static_cast<std::size_t>(k)] =
        2 * std::sin((2 * k - 1) * std::numbers::pi / (2 * n));
  }
  return g;
}

// Needs n of at least 1 and a ripple above 0, since zero ripple makes beta infinite. Each g from
// the second on is built from the one before, so the loop must run upwards.
std::vector<double> chebyshevG(int n, double rippleDb) {
  // β = ln coth(Ap / 17.37), with 17.37 in full: 40 / ln 10.
  const double beta = std::log(1 / std::tanh(rippleDb * std::log(10.0) / 40));
  const double gamma = std::sinh(beta / (2 * n));
  std::vector<double> a(static_cast<std::size_t>(n) + 1);
  std::vector<double> b(static_cast<std::size_t>(n) + 1);
  for (int k = 1; k <= n; ++k) {
    a[static_cast<std::size_t>(k)] =
        std::sin((2 * k - 1) * std::numbers::pi / (2 * n));
    const double s = std::sin(k * std::numbers::pi / n);
    b[static_cast<std::size_t>(k)] = gamma * gamma + s * s;
  }
  std::vector<double> g(static_cast<std::size_t>(n) + 2, 1.0);
  g[1] = 2 * a[1] / gamma;
  for (std::size_t k = 2; k <= static_cast<std::size_t>(n); ++k) {
    g[k] = 4 * a[k - 1] * a[k] / (b[k - 1] * g[k - 1]);
  }
  const double coth = 1 / std::tanh(beta / 4);
  // Even orders need an unequal load: 0.1 dB of ripple gives 1.3554.
  g[static_cast<std::size_t>(n) + 1] = n % 2 == 1 ? 1.0 : coth * coth;
  return g;
}

namespace {

// The load g(N+1) calls for after the last element.
double loadOf(const std::vector<double>& g, double rSource, bool lastSeries) {
  const double last = g.back();
  // The last g is a resistance after a shunt element but a conductance after a series one. With 50
  // ohms and 1.3554 that is 67.77 or 36.89 ohms.
  return lastSeries ? rSource / last : rSource * last;
}

}  // namespace

// g must hold at least one element between its two end entries, as the load depends on the last
// branch. For {1, 1, 2, 1, 1}, 50 ohms, 1 GHz and series first, the first inductor is 7.9577 nH
// and the shunt capacitor 6.3662 pF.
Ladder lowpassOf(const std::vector<double>& g, double rSource, double cutoffHz,
                 bool seriesFirst) {
  const int n = static_cast<int>(g.size()) - 2;
  const double w = 2 * std::numbers::pi * cutoffHz;
  Ladder ladder;
  ladder.rSource = rSource;
  bool series = seriesFirst;
  for (int k = 1; k <= n; ++k) {
    const double gk = g[static_cast<std::size_t>(k)];
    LadderBranch branch;
    branch.series = series;
    if (series) {
      branch.kind = BranchKind::kInductor;
      branch.inductance = gk * rSource / w;
    } else {
      branch.kind = BranchKind::kCapacitor;
      branch.capacitance = gk / (rSource * w);
    }
    ladder.branches.push_back(branch);
    series = !series;
  }
  ladder.rLoad = loadOf(g, rSource, ladder.branches.back().series);
  return ladder;
}

// Every resonator has L·C = 1/w0², so all tune to centreHz, which is the geometric mean of the
// band edges. Bandwidth sets the impedance level: g = 1 in series at 50 ohms, centre √2 GHz and
// width 1 GHz gives 7.9577 nH and 1.5915 pF.
Ladder bandpassOf(const std::vector<double>& g, double rSource, double centreHz,
                  double bandwidthHz, bool seriesFirst) {
  const int n = static_cast<int>(g.size()) - 2;
  const double w0 = 2 * std::numbers::pi * centreHz;
  const double dw = 2 * std::numbers::pi * bandwidthHz;
  Ladder ladder;
  ladder.rSource = rSource;
  bool series = seriesFirst;
  for (int k = 1; k <= n; ++k) {
    const double gk = g[static_cast<std::size_t>(k)];
    LadderBranch branch;
    branch.series = series;
    if (series) {
      branch.kind = BranchKind::kSeriesResonator;
      branch.inductance = gk * rSource / dw;
      branch.capacitance = dw / (gk * rSource * w0 * w0);
    } else {
      branch.kind = BranchKind::kParallelResonator;
      branch.inductance = rSource * dw / (gk * w0 * w0);
      branch.capacitance = gk / (rSource * dw);
    }
    ladder.branches.push_back(branch);
    series = !series;
  }
  ladder.rLoad = loadOf(g, rSource, ladder.branches.back().series);
  return ladder;
}

}  // namespace korvel::testing
