// The circuit files of a general ladder, checked from outside: ngspice runs
// the PSPICE file of lossy lowpass, highpass and bandpass ladders, of
// elliptic arms and of a ladder moved to standard values, and the
// Touchstone and MMICAD files, read back and solved as networks, must give
// the same response as the ladder itself. A lossless ladder of a circuit
// record must come out as the record writers' own files.
#include "core/ladder/ladder_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "core/circuit/circuit_files.h"
#include "core/ladder/component_loss.h"
#include "core/ladder/ladder_check.h"
#include "core/ladder/ladder_reader.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/prototype_ladders.h"
#include "core/ladder/standard_values.h"
#include "core/synthesis/synthesis.h"
#include "support/circuit_file_reader.h"
#include "support/designed_filters.h"
#include "support/ngspice_runner.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::CircuitFormat;
using testing::CircuitShape;

constexpr double kTwoPi = 2 * std::numbers::pi;

// The exact decimal value of the unit texts these tests use.
double unitOf(const std::string& unit) {
  if (unit == "nH" || unit == "nF") return 1e-9;
  if (unit == "uH") return 1e-6;
  if (unit == "pF") return 1e-12;
  ADD_FAILURE() << "no unit " << unit;
  return 1;
}

// Every part rounded to four decimals in the displayed units (ohms for a
// resistor), a value each of the files' number forms carries exactly: the
// ladder a simulator sees in the files is then the ladder itself.
void roundParts(Network& network, const testing::Units& units) {
  if (network.join != Join::kPart) {
    for (Network& member : network.members) roundParts(member, units);
    return;
  }
  Part& part = network.part;
  const double unit =
      part.kind == PartKind::kInductor    ? unitOf(units.inductanceUnit)
      : part.kind == PartKind::kCapacitor ? unitOf(units.capacitanceUnit)
                                          : 1.0;
  part.value = std::round(part.value / unit * 1e4) / 1e4 * unit;
}

Ladder rounded(const Ladder& ladder, const testing::Units& units) {
  Ladder result = generalLadder(ladder);
  for (LadderBranch& branch : result.branches) {
    roundParts(*branch.network, units);
    branch = networkBranch(branch.series, *branch.network);
  }
  return result;
}

// A ladder with the loss of inductors of Q `inductorQ` and capacitors of
// Q `capacitorQ` at `hertz` (50 and 300 unless said), rounded as above.
Ladder lossy(const Ladder& ladder, double hertz, const testing::Units& units,
             double inductorQ = 50, double capacitorQ = 300) {
  ComponentQ q;
  q.inductorQ = inductorQ;
  q.capacitorQ = capacitorQ;
  q.hertz = hertz;
  return rounded(lossyLadder(ladder, q), units);
}

// A highpass from lowpass values: series capacitors 1/(ωc·g·R0), shunt
// inductors R0/(ωc·g), the load the lowpass has.
Ladder highpassOf(const std::vector<double>& g, double rSource, double cutoffHz,
                  bool seriesFirst) {
  Ladder ladder = testing::lowpassOf(g, rSource, cutoffHz, seriesFirst);
  const double w = kTwoPi * cutoffHz;
  for (std::size_t i = 0; i < ladder.branches.size(); ++i) {
    LadderBranch& b = ladder.branches[i];
    const double gk = g[i + 1];
    b.network.reset();
    if (b.series) {
      b.kind = BranchKind::kCapacitor;
      b.inductance = 0;
      b.capacitance = 1 / (w * gk * rSource);
    } else {
      b.kind = BranchKind::kInductor;
      b.capacitance = 0;
      b.inductance = rSource / (w * gk);
    }
  }
  return ladder;
}

// A bandstop from lowpass values: a series inductor becomes L and C in
// parallel (L = g·R0·FBW/ω0, C = 1/(ω0·g·R0·FBW)), a shunt capacitor L
// and C in series (L = R0/(ω0·g·FBW), C = g·FBW/(ω0·R0)).
Ladder bandstopOf(const std::vector<double>& g, double rSource, double f0,
                  double bw, bool seriesFirst) {
  Ladder ladder = testing::lowpassOf(g, rSource, f0, seriesFirst);
  const double w0 = kTwoPi * f0;
  const double fbw = bw / f0;
  for (std::size_t i = 0; i < ladder.branches.size(); ++i) {
    LadderBranch& b = ladder.branches[i];
    const double gk = g[i + 1];
    b.network.reset();
    if (b.series) {
      b.kind = BranchKind::kParallelResonator;
      b.inductance = gk * rSource * fbw / w0;
      b.capacitance = 1 / (w0 * gk * rSource * fbw);
    } else {
      b.kind = BranchKind::kSeriesResonator;
      b.inductance = rSource / (w0 * gk * fbw);
      b.capacitance = gk * fbw / (w0 * rSource);
    }
  }
  return ladder;
}

// The elliptic prototype (shunt capacitors, series arms L ∥ C) scaled to a
// band of centre f0 and width bw from R0: an inductor becomes L and C in
// series, a capacitor L and C in parallel, so that a series arm L ∥ C
// becomes parallel(series(Ls, Cs), Lp, Cp).
Ladder ellipticBandpass(int n, double r0, double f0, double bw) {
  const PrototypeSynthesis design = ellipticLadder(n, 0.1, 1.5, 1, false);
  EXPECT_TRUE(design.ok()) << design.error;
  const double w0 = kTwoPi * f0;
  const double fbw = bw / f0;
  Ladder ladder;
  ladder.rSource = r0;
  ladder.rLoad = r0 * design.ladder.rLoad;
  int position = 0;
  for (const PrototypeBranch& b : design.ladder.branches) {
    const std::string k = std::to_string(++position);
    const auto seriesPair = [&](double l, const std::string& tag) {
      return seriesNetwork(
          {partNetwork(PartKind::kInductor, l * r0 / (w0 * fbw), "L" + tag),
           partNetwork(PartKind::kCapacitor, fbw / (w0 * l * r0), "C" + tag)});
    };
    const auto parallelPair = [&](double c, const std::string& tag) {
      return parallelNetwork(
          {partNetwork(PartKind::kInductor, fbw * r0 / (w0 * c), "L" + tag),
           partNetwork(PartKind::kCapacitor, c / (w0 * fbw * r0), "C" + tag)});
    };
    Network arm;
    if (b.series && b.capacitance != 0) {
      Network tank = parallelPair(b.capacitance, k + "P");
      tank.members.insert(tank.members.begin(),
                          seriesPair(b.inductance, k + "S"));
      arm = tank;
    } else if (b.series) {
      arm = seriesPair(b.inductance, k);
    } else {
      arm = parallelPair(b.capacitance, k);
    }
    ladder.branches.push_back(networkBranch(b.series, arm));
  }
  return ladder;
}

// The elliptic lowpass itself, series first: series inductors, shunt arms
// L and C in series.
Ladder ellipticLowpass(int n, double r0, double cutoffHz) {
  const PrototypeSynthesis design = ellipticLadder(n, 0.1, 1.5, 1, true);
  EXPECT_TRUE(design.ok()) << design.error;
  const double w = kTwoPi * cutoffHz;
  Ladder ladder;
  ladder.rSource = r0;
  ladder.rLoad = r0 * design.ladder.rLoad;
  for (const PrototypeBranch& b : design.ladder.branches) {
    LadderBranch branch;
    branch.series = b.series;
    const double l = b.inductance * r0 / w;
    const double c = b.capacitance / (w * r0);
    if (b.inductance != 0 && b.capacitance != 0) {
      branch.kind = b.series ? BranchKind::kParallelResonator
                             : BranchKind::kSeriesResonator;
    } else {
      branch.kind =
          b.inductance != 0 ? BranchKind::kInductor : BranchKind::kCapacitor;
    }
    branch.inductance = l;
    branch.capacitance = c;
    ladder.branches.push_back(branch);
  }
  return ladder;
}

struct LossyCase {
  std::string name;
  Ladder ladder;
  testing::Units units;
  double fromHz = 0;  // the sweep
  double toHz = 0;
};

// The header of a case: its name as the title, the sweep and a close look
// over its middle half.
LadderFileHeader headerOf(const LossyCase& c) {
  LadderFileHeader header;
  header.titleLines = {c.name,
                       "N= " + std::to_string(c.ladder.branches.size())};
  header.circuitFileName = "LOSSY.CKT";
  header.spiceFileName = "LOSSY.CIR";
  header.frequencyUnit = c.units.frequencyUnit;
  header.frequencyScale = c.units.frequencyScale;
  header.inductanceUnit = c.units.inductanceUnit;
  header.inductanceScale = c.units.inductanceScale;
  header.capacitanceUnit = c.units.capacitanceUnit;
  header.capacitanceScale = c.units.capacitanceScale;
  const double scale = c.units.frequencyScale;
  header.sweepStart = static_cast<float>(c.fromHz / scale);
  header.sweepStop = static_cast<float>(c.toHz / scale);
  header.sweepStep = static_cast<float>((c.toHz - c.fromHz) / 40 / scale);
  header.detailStart =
      static_cast<float>((0.75 * c.fromHz + 0.25 * c.toHz) / scale);
  header.detailStop =
      static_cast<float>((0.25 * c.fromHz + 0.75 * c.toHz) / scale);
  return header;
}

// 41 frequencies evenly over the case's sweep.
std::vector<double> frequenciesOf(const LossyCase& c) {
  std::vector<double> hertz;
  for (int k = 0; k <= 40; ++k) {
    hertz.push_back(c.fromHz + (c.toHz - c.fromHz) * k / 40);
  }
  return hertz;
}

std::vector<LossyCase> lossyCases() {
  using testing::butterworthG;
  using testing::chebyshevG;
  using testing::kGigahertz;
  using testing::kMegahertz;
  using testing::kMegahertzPico;
  std::vector<LossyCase> cases;
  const auto add = [&](std::string name, const Ladder& lossless,
                       double referenceHz, const testing::Units& units,
                       double fromHz, double toHz, double inductorQ = 50,
                       double capacitorQ = 300) {
    cases.push_back({std::move(name),
                     lossy(lossless, referenceHz, units, inductorQ, capacitorQ),
                     units, fromHz, toHz});
  };
  const auto reloaded = [](Ladder ladder, double rLoad) {
    ladder.rLoad = rLoad;
    return ladder;
  };

  // Lowpass: series inductors and shunt capacitors.
  add("lowpass N=3 50/50", testing::lowpassOf(butterworthG(3), 50, 1e9, true),
      1e9, kGigahertz, 0.1e9, 3e9);
  add("lowpass N=5 50/100",
      reloaded(testing::lowpassOf(chebyshevG(5, 0.5), 50, 10e6, false), 100),
      10e6, kMegahertz, 1e6, 20e6);
  add("lowpass N=20 Chebyshev (unequal ends)",
      testing::lowpassOf(chebyshevG(20, 0.1), 50, 100e6, false), 100e6,
      kMegahertz, 10e6, 130e6);
  // Highpass: series capacitors and shunt inductors.
  add("highpass N=3 50/50", highpassOf(butterworthG(3), 50, 1e9, true), 1e9,
      kGigahertz, 0.2e9, 4e9);
  add("highpass N=5 50/200",
      reloaded(highpassOf(chebyshevG(5, 0.1), 50, 30e6, true), 200), 30e6,
      kMegahertzPico, 10e6, 100e6);
  add("highpass N=20 Chebyshev (unequal ends)",
      highpassOf(chebyshevG(20, 0.1), 50, 1e9, true), 1e9, kGigahertz, 0.8e9,
      5e9);
  // Bandpass: series and parallel resonators, the loss resistors among
  // them through inner nodes.
  add("bandpass N=3 50/50",
      testing::bandpassOf(butterworthG(3), 50, std::sqrt(2.0) * 1e9, 1e9, true),
      std::sqrt(2.0) * 1e9, kGigahertz, 0.3e9, 4e9);
  add("bandpass N=5 50/100",
      reloaded(testing::bandpassOf(chebyshevG(5, 0.5), 50, 70e6, 10e6, false),
               100),
      70e6, kMegahertzPico, 50e6, 95e6);
  add("bandpass N=20 Chebyshev (unequal ends)",
      testing::bandpassOf(chebyshevG(20, 0.1), 50, 10.7e6, 1.5e6, true), 10.7e6,
      kMegahertzPico, 9e6, 12.6e6);
  // Bandstop: parallel resonators in the series arms, series ones in the
  // shunt arms.
  add("bandstop N=5 50/50", bandstopOf(butterworthG(5), 50, 1e9, 500e6, true),
      1e9, kGigahertz, 0.3e9, 3e9);
  // One kind of part lossy, the other ideal: series(L, RL, C) beside
  // parallel(series(L, RL), C), and series(L, parallel(C, RC)) beside
  // parallel(L, C, RC); and no loss at all, the resonators as SLC and PLC.
  const double inf = std::numeric_limits<double>::infinity();
  const Ladder bandpass5 =
      testing::bandpassOf(chebyshevG(5, 0.1), 50, 1e9, 100e6, true);
  add("bandpass N=5, lossy inductors only", bandpass5, 1e9, kGigahertz, 0.8e9,
      1.25e9, 50, inf);
  add("bandpass N=5, lossy capacitors only", bandpass5, 1e9, kGigahertz, 0.8e9,
      1.25e9, inf, 300);
  add("bandpass N=5, lossless", bandpass5, 1e9, kGigahertz, 0.8e9, 1.25e9, inf,
      inf);
  // Elliptic arms: a lowpass's series L-C shunt arms, and the bandpass
  // image parallel(series(L, C), L, C) in every series arm.
  add("elliptic lowpass N=5", ellipticLowpass(5, 50, 100e6), 100e6,
      kMegahertzPico, 10e6, 300e6);
  add("elliptic bandpass N=5", ellipticBandpass(5, 50, 1e9, 200e6), 1e9,
      kGigahertz, 0.5e9, 1.6e9);
  // A ladder moved to the E24 values.
  add("bandpass N=5 in E24 values",
      standardValueLadder(
          testing::bandpassOf(chebyshevG(5, 0.1), 50, 100e6, 20e6, true),
          ESeries::kE24)
          .ladder,
      100e6, kMegahertzPico, 60e6, 150e6);
  return cases;
}

// ngspice's output voltage, from a source of (RL+Rs)/RL volts, as S21:
// S21 = 2·V(out)·√(Rs/RL)·RL/(RL+Rs).
double s21FromVdb(double vdb, const Ladder& ladder) {
  const double rs = ladder.rSource;
  const double rl = ladder.rLoad;
  return vdb + 20 * std::log10(2 * std::sqrt(rs * rl) / (rl + rs));
}

double s21Db(const Ladder& ladder, double hertz) {
  return twoPortResponse(ladder, hertz).s21Db();
}

class LadderSpiceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::ngspiceAvailable()) {
      GTEST_SKIP() << "ngspice is not installed: the PSPICE files were NOT "
                      "simulated (install the Debian package ngspice)";
    }
  }
};

void expectSimulatedAsEvaluated(const LossyCase& c) {
  SCOPED_TRACE(c.name);
  testing::TempDir dir;
  const fs::path file = dir.path() / "LOSSY.CIR";
  testing::writeFile(file, ladderSpiceText(c.ladder, headerOf(c)));
  const std::vector<double> hertz = frequenciesOf(c);
  const testing::SpiceRun run =
      testing::runNgspice(file, ladderOutputNode(c.ladder), hertz);
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  ASSERT_TRUE(run.problems.empty())
      << "first complaint: " << run.problems.front() << "\n"
      << run.output;
  ASSERT_EQ(run.sweep.size(), 51u) << run.output;
  ASSERT_EQ(run.points.size(), hertz.size()) << run.output;
  for (std::size_t k = 0; k < hertz.size(); ++k) {
    EXPECT_NEAR(s21FromVdb(run.points[k].vdb, c.ladder),
                s21Db(c.ladder, hertz[k]), 0.01)
        << "at " << hertz[k] << " Hz";
  }
  // The file's own sweep spans the header's range.
  EXPECT_NEAR(run.sweep.front().hertz, c.fromHz, 1e-4 * c.fromHz);
  EXPECT_NEAR(run.sweep.back().hertz, c.toHz, 1e-4 * c.toHz);
  for (const testing::SpicePoint& p : run.sweep) {
    EXPECT_NEAR(s21FromVdb(p.vdb, c.ladder), s21Db(c.ladder, p.hertz), 0.01)
        << "sweep point " << p.hertz << " Hz";
  }
}

TEST_F(LadderSpiceFile, LossyLaddersSimulateAsTheyEvaluate) {
  for (const LossyCase& c : lossyCases()) expectSimulatedAsEvaluated(c);
}

// Elliptic ladders can hold a node between capacitors only (a series-first
// highpass) and loops of inductors alone (a shunt-first highpass, a
// bandpass): SPICE's operating point before the AC sweep needs a DC path
// at every node and no such loop. The PSPICE file adds them, ngspice runs
// it without a complaint and as the ladder evaluates, and the reader
// leaves them out of the ladder it reads.
TEST_F(LadderSpiceFile, DcPathsLetSpiceFindItsOperatingPoint) {
  struct Case {
    std::string name;
    PrototypeSynthesis prototype;
    FrequencyBand band;
    const char* aid;  // the aid the file must hold
    testing::Units units;
    double fromHz, toHz;
  } cases[] = {
      {"elliptic highpass N=3, series first, load 3 x",
       ellipticLadder(3, 0.1, 2.0, 3, true), highpassTransformation(2.4e9),
       "RDC1", testing::kGigahertz, 0.5e9, 6e9},
      {"elliptic highpass N=6, shunt first",
       ellipticLadder(6, 0.2, 1.6, 1, false), highpassTransformation(1e9),
       "RDS1", testing::kGigahertz, 0.2e9, 3e9},
      {"elliptic bandpass N=4, shunt first",
       ellipticLadder(4, 0.5, 1.8, 1, false),
       bandpassTransformation(100e6, 120e6), "RDS1", testing::kMegahertzPico,
       60e6, 200e6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.prototype.ok()) << c.prototype.error;
    const Ladder ladder = prototypeBandLadder(c.prototype.ladder, c.band, 50);
    const LossyCase shape{c.name, ladder, c.units, c.fromHz, c.toHz};
    const std::string text = ladderSpiceText(ladder, headerOf(shape));
    EXPECT_NE(text.find("\r\n " + std::string(c.aid) + " "), std::string::npos)
        << text;
    testing::TempDir dir;
    const fs::path file = dir.path() / "AIDED.CIR";
    testing::writeFile(file, text);
    const std::vector<double> hertz = frequenciesOf(shape);
    const testing::SpiceRun run =
        testing::runNgspice(file, ladderOutputNode(ladder), hertz);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    ASSERT_TRUE(run.problems.empty())
        << "first complaint: " << run.problems.front() << "\n"
        << text;
    ASSERT_EQ(run.points.size(), hertz.size()) << run.output;
    // ngspice and the evaluator on the values the file holds (its four
    // decimals move the deep stop band of a narrow bandpass a little).
    const LadderFileReading read = readLadderFile(text);
    ASSERT_EQ(read.error, "") << "line " << read.errorLine;
    for (std::size_t k = 0; k < hertz.size(); ++k) {
      const double want = s21Db(read.ladder, hertz[k]);
      if (want < -80) continue;  // beside a notch
      EXPECT_NEAR(s21FromVdb(run.points[k].vdb, ladder), want, 0.01)
          << "at " << hertz[k] << " Hz";
    }
    std::vector<std::string> names, readNames;
    for (const Part& part : ladderParts(ladder)) names.push_back(part.name);
    for (const Part& part : ladderParts(read.ladder)) {
      readNames.push_back(part.name);
    }
    EXPECT_EQ(readNames, names);
    EXPECT_EQ(read.ladder.branches.size(), ladder.branches.size());
  }
}

TEST_F(LadderSpiceFile, InnerNodesStayApartFromLongLaddersNodes) {
  // 220 branches: ladder nodes up to 111, past the usual source node 100
  // and inner nodes 101 on, so the source and the inner nodes move to 1000
  // and above. Both files must still describe the ladder.
  const LossyCase c{
      "lowpass N=220",
      lossy(testing::lowpassOf(testing::butterworthG(220), 50, 1e9, true), 1e9,
            testing::kGigahertz),
      testing::kGigahertz, 0.5e9, 1.02e9};
  const std::string text = ladderSpiceText(c.ladder, headerOf(c));
  EXPECT_NE(text.find("\r\n Vin 1000 0 AC "), std::string::npos);
  EXPECT_NE(text.find("\r\n L1 1  1002 "), std::string::npos);
  EXPECT_NE(text.find("\r\n RL219 1220  111 "), std::string::npos);
  EXPECT_NE(text.find("\r\n RL  111  0 "), std::string::npos);
  expectSimulatedAsEvaluated(c);
  const testing::ReadCircuit read = testing::readCircuitFile(
      ladderTouchstoneText(c.ladder, headerOf(c)), CircuitFormat::touchstone,
      CircuitShape::network);
  ASSERT_EQ(read.error, "");
  for (double hertz : frequenciesOf(c)) {
    EXPECT_NEAR(
        20 * std::log10(std::abs(testing::nodalResponse(read, hertz).s21)),
        s21Db(c.ladder, hertz), 0.01)
        << "at " << hertz << " Hz";
  }
}

// The Touchstone and MMICAD files, read back as networks and solved by
// nodal analysis on the test side.
TEST(LadderCktFiles, LossyLaddersReadBackAsTheyEvaluate) {
  for (const LossyCase& c : lossyCases()) {
    for (const CircuitFormat format :
         {CircuitFormat::touchstone, CircuitFormat::mmicad}) {
      const bool touchstone = format == CircuitFormat::touchstone;
      SCOPED_TRACE(c.name + (touchstone ? " (Touchstone)" : " (MMICAD)"));
      const LadderFileHeader header = headerOf(c);
      const std::string text = touchstone
                                   ? ladderTouchstoneText(c.ladder, header)
                                   : ladderMmicadText(c.ladder, header);
      const testing::ReadCircuit read =
          testing::readCircuitFile(text, format, CircuitShape::network);
      ASSERT_EQ(read.error, "") << text;
      EXPECT_EQ(read.inputNode, 1);
      EXPECT_EQ(read.outputNode, ladderOutputNode(c.ladder));
      EXPECT_EQ(read.rSource, c.ladder.rSource);
      EXPECT_EQ(read.rLoad, c.ladder.rLoad);
      EXPECT_NEAR(read.sweepStartHz, c.fromHz, 1e-4 * c.fromHz);
      EXPECT_NEAR(read.sweepStopHz, c.toHz, 1e-4 * c.toHz);
      // Every part is in the file once (a resonator line holds two).
      std::size_t parts = 0;
      for (const testing::CircuitElement& e : read.elements) {
        parts += e.keyword == "SLC" || e.keyword == "PLC" || e.keyword == "PRLC"
                     ? 2
                     : 1;
      }
      EXPECT_EQ(parts, ladderParts(c.ladder).size());
      for (double hertz : frequenciesOf(c)) {
        const double fromFile =
            20 * std::log10(std::abs(testing::nodalResponse(read, hertz).s21));
        EXPECT_NEAR(fromFile, s21Db(c.ladder, hertz), 0.01)
            << "at " << hertz << " Hz";
      }
    }
  }
}

// The element lines of the documented lossy bandpass branches: the 1 to
// 2 GHz Butterworth bandpass (series resonator first), inductors of Q 50
// and capacitors of Q 300 at its centre √2 GHz. There ω0·L is 70.711 ohms
// for the series resonator (R = 1.4142, C's resistor 300 · 70.711) and
// 17.678 ohms for the shunt one (R = 0.3536, C's resistor 5303.3).
TEST(LadderCktFiles, LossyResonatorsAreWrittenPartByPart) {
  const Ladder ladder =
      lossy(testing::bandpassOf(testing::butterworthG(3), 50,
                                std::sqrt(2.0) * 1e9, 1e9, true),
            std::sqrt(2.0) * 1e9, testing::kGigahertz);
  const LossyCase c{"Butterworth Band Pass Filter", ladder, testing::kGigahertz,
                    0.5e9, 3e9};
  const LadderFileHeader header = headerOf(c);
  struct Case {
    const char* format;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"Touchstone",
       ladderTouchstoneText(ladder, header),
       {" IND 1  102 L=    7.9577", " RES 102  202 R=    1.4142",
        " CAP 202  2 C=    1.5915", " RES 202  2 R=21213.2034",
        " IND 2  103 L=    1.9894", " RES 103  0 R=    0.3536",
        " CAP 2  0 C=    6.3662", " RES 2  0 R= 5303.3009"}},
      {"MMICAD",
       ladderMmicadText(ladder, header),
       {" IND 1  102 L=    7.9577", " RES 102  202 R=    1.4142",
        " CAP 202  2 C=    1.5915", " RES 202  2 R=21213.2034"}},
      {"PSPICE",
       ladderSpiceText(ladder, header),
       {" L1 1  102     7.9577nH", " RL1 102  202     1.4142",
        " C1 202  2     1.5915pF", " RC1 202  2 21213.2034",
        " L2 2  103     1.9894nH", " RL2 103  0     0.3536",
        " C2 2  0     6.3662pF", " RC2 2  0  5303.3009"}},
  };
  for (const Case& k : cases) {
    for (const std::string& line : k.lines) {
      EXPECT_NE(k.text.find("\r\n" + line + "\r\n"), std::string::npos)
          << k.format << ": no line '" << line << "' in\n"
          << k.text;
    }
  }
}

// The lines of a text, CR LF taken off.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + " <no CR LF>");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

void expectSameLines(const std::string& ours, const std::string& record,
                     const std::string& what) {
  const std::vector<std::string> a = linesOf(ours);
  const std::vector<std::string> b = linesOf(record);
  for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k) {
    EXPECT_EQ(a[k], b[k]) << what << ", line " << k + 1;
  }
  EXPECT_EQ(a.size(), b.size()) << what;
  EXPECT_EQ(ours, record) << what;
}

// A lossless ladder of a circuit record, written with the record's header,
// is the record writers' own file: the same header, element lines (IND,
// CAP, SLC, PLC or PRLC; L, C with their units), nodes and sections.
TEST(LadderCktFiles, RecordLaddersAreTheRecordWritersFiles) {
  using namespace testing;
  const DesignedFilter b3 = butterworthFilter(3, 1, true);
  const DesignedFilter b4 = butterworthFilter(4, 1, false);
  const DesignedFilter c5 = chebyshevFilter(5, 2, 0.5f, false);
  std::vector<DesignedFilter> filters = {
      b3,
      c5,
      lowpassFilter(b3, 50, 1e9f, kGigahertz),
      lowpassFilter(b4, 50, 10e6f, kMegahertz),
      lowpassFilter(butterworthFilter(20, 1, false), 75, 2.4e9f, kGigahertz),
      highpassFilter(c5, 50, 1e9f, kGigahertz),
      highpassFilter(b4, 50, 3e6f, kMegahertz),
      bandpassFilter(b3, 50, 1e9f, 2e9f, kGigahertz),
      bandpassFilter(b4, 50, 1e9f, 1.2e9f, kGigahertz),
      bandpassFilter(butterworthFilter(3, 0.5f, true), 50, 9e6f, 11e6f,
                     kMegahertzPico),
      // A band so narrow that the values take more digits.
      bandpassFilter(b3, 50, 10e6f, 10.01e6f, kMegahertzPico),
  };
  // Values no four decimals carry: written plainly.
  DesignedFilter plain = lowpassFilter(b4, 50, 10e6f, kMegahertz);
  plain.name = "plain forms";
  plain.circuit.lowpassValues[1] = 0.0004;
  plain.circuit.lowpassValues[2] = 1591550.76032;
  plain.circuit.lowpassValues[3] = 0.0253;
  plain.circuit.lowpassValues[4] = 123456789.4;
  filters.push_back(plain);

  for (const DesignedFilter& f : filters) {
    SCOPED_TRACE(f.name);
    const Ladder ladder =
        circuitLadder(f.circuit, f.design, ValueSource::kAsWritten);
    const LadderFileHeader header = recordFileHeader(f.circuit, f.design);
    expectSameLines(ladderTouchstoneText(ladder, header),
                    touchstoneText(f.circuit, f.design), "Touchstone");
    expectSameLines(ladderMmicadText(ladder, header),
                    mmicadText(f.circuit, f.design), "MMICAD");
    expectSameLines(ladderSpiceText(ladder, header),
                    spiceText(f.circuit, f.design), "PSPICE");
  }
}

// A narrow bandstop (kind 5) described by its record, as the batch command
// writes one: the 3-pole Butterworth (g = 1, 2, 1, shunt first) stopping
// 10 to 10.01 MHz at 50 ohms. Its header names the stop band's edges, and
// its resonators, tuned to the notch, take as many digits as a bandpass's
// of that width: four decimals alone (0.3180 pF for 0.317992 pF) would
// detune the shunt ones by 1.4 % of the band and move the edges' loss by
// 0.1 dB. ngspice finds the file's 3 dB points at the edges, and the
// notch between them.
TEST_F(LadderSpiceFile, ANarrowBandstopKeepsItsEdgesInItsFiles) {
  FilterDesign design;
  design.poleCount = 3;
  design.normalizedLoad = 1;
  design.leadingElement = 2;
  design.prototypeValues[1] = 1;
  design.prototypeValues[2] = 2;
  design.prototypeValues[3] = 1;
  design.responseName = "Butterworth ";
  design.lowerEdgeLabel = "Lower stop band edge";
  design.upperEdgeLabel = "Upper stop band edge";
  CircuitRecord record;
  record.circuitKind = 5;
  record.filterTitle = "Band Stop Filter";
  record.sourceResistance = 50;
  record.loadResistance = 50;
  record.lowerEdgeFrequency = 10e6f;
  record.upperEdgeFrequency = 10.01e6f;
  record.frequencyScale = 1e6f;
  record.frequencyUnit = "MHZ";
  record.inductanceScale = 1e-6f;
  record.inductanceUnit = "uH";
  record.capacitanceScale = 1e-12f;
  record.capacitanceUnit = "pF";
  record.sweepStart = 9.9f;
  record.sweepStop = 10.1f;
  record.sweepStep = 0.005f;
  record.circuitFileName = "BANDSTOP.CKT";
  record.spiceFileName = "BANDSTOP.CIR";

  const LadderFileHeader header = recordFileHeader(record, design);
  EXPECT_EQ(header.titleLines,
            (std::vector<std::string>{"Butterworth Band Stop Filter", "N= 3 ",
                                      "Lower stop band edge=   10.0000 MHZ",
                                      "Upper stop band edge=   10.0100 MHZ"}));
  // A thousandth of the width over the centre: 1E4 / sqrt(10E6 10.01E6).
  EXPECT_NEAR(header.valueTolerance, 9.995003e-7, 1e-12);
  const Ladder ladder =
      designBandLadder(design, bandstopTransformation(10e6, 10.01e6), 50);
  const std::string touchstone = ladderTouchstoneText(ladder, header);
  EXPECT_NE(touchstone.find("! Lower stop band edge=   10.0000 MHZ\r\n"),
            std::string::npos)
      << touchstone;

  testing::TempDir dir;
  const fs::path file = dir.path() / "BANDSTOP.CIR";
  testing::writeFile(file, ladderSpiceText(ladder, header));
  const double centre = std::sqrt(10e6 * 10.01e6);
  const std::vector<double> hertz = {9e6, 10e6, centre, 10.01e6, 11e6};
  const testing::SpiceRun run =
      testing::runNgspice(file, ladderOutputNode(ladder), hertz);
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  ASSERT_TRUE(run.problems.empty())
      << "first complaint: " << run.problems.front() << "\n"
      << run.output;
  ASSERT_EQ(run.points.size(), hertz.size()) << run.output;
  const auto s21 = [&](std::size_t k) {
    return s21FromVdb(run.points[k].vdb, ladder);
  };
  // 10 log10(1 + W^6) with W = B f / |f0^2 - f^2|: 3.4E-14 dB at 9 MHz.
  EXPECT_NEAR(s21(0), 0, 0.01) << "9 MHz";
  EXPECT_NEAR(s21(1), -10 * std::log10(2.0), 0.02) << "lower edge";
  EXPECT_LT(s21(2), -60) << "the notch";
  EXPECT_NEAR(s21(3), -10 * std::log10(2.0), 0.02) << "upper edge";
  EXPECT_NEAR(s21(4), 0, 0.01) << "11 MHz";
}

TEST(LadderCktFiles, PartsNoFileCanCarryAreNamed) {
  Ladder ladder = testing::lowpassOf(testing::butterworthG(3), 50, 1e9, true);
  struct Case {
    const char* what;
    double value;
    bool writable;
  } cases[] = {
      {"a value", 2e-12, true},
      {"zero", 0, false},
      {"infinity", INFINITY, false},
      {"not a number", NAN, false},
  };
  for (const Case& c : cases) {
    ladder.branches[1].capacitance = c.value;
    const auto named = unwritableLadderPart(ladder);
    if (c.writable) {
      EXPECT_FALSE(named.has_value()) << c.what;
    } else {
      EXPECT_EQ(named, "C2") << c.what;
    }
  }
}

// The reader read as a network must refuse what would hide a fault of the
// writers: a lost node, a part off the ladder, the wrong output.
TEST(LadderCktFiles, ReaderRefusesBrokenNetworks) {
  LossyCase c;
  for (const LossyCase& k : lossyCases()) {
    if (k.name == "bandpass N=3 50/50") c = k;
  }
  const std::string good = ladderTouchstoneText(c.ladder, headerOf(c));
  ASSERT_EQ(testing::readCircuitFile(good, CircuitFormat::touchstone,
                                     CircuitShape::network)
                .error,
            "");
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"a dangling inner node", replaced(" RES 102  202 ", " RES 102  302 ")},
      {"a part off the network", replaced(" RES 102  202 ", " RES 502  602 ")},
      {"a wrong output node", replaced("DEF2P 1 3 ", "DEF2P 1 4 ")},
      {"a part from a node to itself",
       replaced(" RES 102  202 ", " RES 202  202 ")},
      {"a resistor without its value",
       replaced(" R=    1.4142", " L=    1.4142")},
  };
  for (const Case& k : cases) {
    EXPECT_NE(testing::readCircuitFile(k.text, CircuitFormat::touchstone,
                                       CircuitShape::network)
                  .error,
              "")
        << k.what;
  }
  // As a ladder, the same file is no ladder of the record's components.
  EXPECT_NE(testing::readCircuitFile(good, CircuitFormat::touchstone).error,
            "");
}

}  // namespace
}  // namespace korvel
