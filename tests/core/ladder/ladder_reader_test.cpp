// Reading circuit files back as general ladders. Ladders written by the
// three ladder writers (lossy parts, elliptic and bandstop arms, standard
// values, unequal ends) must come back as the ladders the files carry,
// their response checked by nodal analysis on the test side; every golden
// record file must give the ladder the record reader's record makes; a
// damaged file must be refused at the line that shows the damage.
#include "core/ladder/ladder_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "core/circuit/circuit_reader.h"
#include "core/ladder/component_loss.h"
#include "core/ladder/ladder_check.h"
#include "core/ladder/ladder_files.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/standard_values.h"
#include "core/synthesis/synthesis.h"
#include "support/circuit_file_reader.h"
#include "support/designed_filters.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
constexpr double kTwoPi = 2 * std::numbers::pi;

// --- The test side's own view of a ladder --------------------------------

// The ladder laid out on nodes by the test: each part one element between
// its nodes (series joins through fresh inner nodes), for nodal analysis.
void layOut(const Network& n, int a, int b, int& fresh,
            std::vector<testing::CircuitElement>& out) {
  // Recurses down the tree with a and b as the two end nodes of the network in hand, and appends
  // one element per leaf. The counter fresh is shared by reference through the whole recursion and
  // across branches, so no inner node number is handed out twice; a copy per call would short
  // unrelated joins together.
  switch (n.join) {
    case Join::kPart: {
      testing::CircuitElement e;
      e.a = a;
      e.b = b;
      switch (n.part.kind) {
        case PartKind::kInductor:
          e.keyword = "IND";
          e.inductance = n.part.value;
          break;
        case PartKind::kCapacitor:
          e.keyword = "CAP";
          e.capacitance = n.part.value;
          break;
        case PartKind::kResistor:
          e.keyword = "RES";
          e.resistance = n.part.value;
          break;
      }
      out.push_back(e);
      return;
    }
    // Members of a parallel join share both end nodes, so a and b pass down unchanged; a series
    // member among them takes its own inner nodes from fresh.
    case Join::kParallel:
      for (const Network& m : n.members) layOut(m, a, b, fresh, out);
      return;
    case Join::kSeries: {
      // A chain of n members needs n - 1 inner nodes, since the last member must end on b itself.
      // With fresh at 1000000, S(L,R,P(C,R)) between nodes 1 and 2 gives L on 1-1000000, R on
      // 1000000-1000001, and both C and R on 1000001-2. The member order fixes the path from a to
      // b.
      int here = a;
      for (std::size_t k = 0; k < n.members.size(); ++k) {
        const int next = k + 1 == n.members.size() ? b : fresh++;
        layOut(n.members[k], here, next, fresh, out);
        here = next;
      }
      return;
    }
  }
}

// Walks the branches from source to load. A series arm runs from the current node to the next one,
// a shunt arm from the current node to ground, which is 0. A series-shunt-series ladder thus
// becomes 1-2, 2-0, 2-3 with its output at node 3.
testing::ReadCircuit circuitOf(const Ladder& ladder) {
  testing::ReadCircuit circuit;
  circuit.rSource = ladder.rSource;
  circuit.rLoad = ladder.rLoad;
  circuit.inputNode = 1;
  int node = 1;
  // Inner nodes count up from a million while the main line counts up from 1 by one per series
  // arm, so the two ranges stay apart for ladders of the sizes used here.
  int fresh = 1000000;
  for (const LadderBranch& b : ladder.branches) {
    // A missing network fails the test but does not end it; the branch is then skipped, because
    // layOut below dereferences the network.
    EXPECT_TRUE(b.network.has_value()) << "a branch without its network";
    if (!b.network) continue;
    const int to = b.series ? node + 1 : 0;
    layOut(*b.network, node, to, fresh, circuit.elements);
    // Stepped on after the layout, and for series arms alone: a shunt arm hangs from the node it
    // found, so shunt arms in a row share that node.
    if (b.series) ++node;
  }
  // The node reached by the last series arm is where the load sits. A ladder without series arms
  // keeps input and output both at node 1.
  circuit.outputNode = node;
  return circuit;
}

// S21 in dB and S11 of a ladder by nodal analysis.
struct Response {
  double s21Db;
  std::complex<double> s11;
};
// S21 is given in dB, but S11 stays complex, so that comparing two ladders by S11 also catches a
// wrong phase, which magnitudes would hide.
Response nodal(const Ladder& ladder, double hertz) {
  const testing::NodalResponse r =
      testing::nodalResponse(circuitOf(ladder), hertz);
  return {20 * std::log10(std::abs(r.s21)), r.s11};
}

// A network as text: "S(L1=7.9577e-09,R2=1.4142,P(C3=1.5915e-12,R4=21213.2))".
std::string describe(const Network& n) {
  // Recursion ends at a part, printed to six significant digits: 21213.2034 ohms shows as 21213.2.
  // Two trees therefore describe alike when their shape, member order and names agree and their
  // values agree to those digits; finer differences must be caught by the response comparisons.
  if (n.join == Join::kPart) {
    std::ostringstream text;
    text.precision(6);
    text << n.part.name << "=" << n.part.value;
    return text.str();
  }
  std::string text = n.join == Join::kSeries ? "S(" : "P(";
  for (std::size_t k = 0; k < n.members.size(); ++k) {
    if (k > 0) text += ",";
    text += describe(n.members[k]);
  }
  return text + ")";
}

// One line per branch, from source to load, with its orientation in front. A branch that has no
// network is shown as such rather than dereferenced, so a failed comparison prints something
// readable.
std::string describe(const Ladder& ladder) {
  std::string text;
  for (const LadderBranch& b : ladder.branches) {
    text += b.series ? "series " : "shunt ";
    text += b.network ? describe(*b.network) : "<no network>";
    text += "\n";
  }
  return text;
}

// The names follow the order in which ladderParts lists the parts, so comparing two such lists
// checks the order as well as the names.
std::vector<std::string> partNames(const Ladder& ladder) {
  std::vector<std::string> names;
  for (const Part& p : ladderParts(ladder)) names.push_back(p.name);
  return names;
}

// --- Ladders to write ----------------------------------------------------

double unitOf(const std::string& unit) {
  // Covers the units the test ladders are written in. An unknown unit marks the test as failed and
  // goes on with a factor of 1, so the caller still gets a number it can divide by.
  if (unit == "nH" || unit == "nF") return 1e-9;
  if (unit == "uH") return 1e-6;
  if (unit == "pF") return 1e-12;
  ADD_FAILURE() << "no unit " << unit;
  return 1;
}

// Every part in the digits a file carries exactly: four decimals in the
// displayed unit (ohms for a resistor), whole units from 100000 up, where
// the files' ten positions leave no room for four decimals.
void roundParts(Network& network, const testing::Units& units) {
  // A join carries no value of its own, so rounding passes straight down to its members; the
  // network is changed in place.
  if (network.join != Join::kPart) {
    for (Network& member : network.members) roundParts(member, units);
    return;
  }
  Part& part = network.part;
  const double unit =
      part.kind == PartKind::kInductor    ? unitOf(units.inductanceUnit)
      : part.kind == PartKind::kCapacitor ? unitOf(units.capacitanceUnit)
                                          : 1.0;
  // Rounds in the unit the file shows, not in henries or farads. An inductor of 7.957747 nH
  // becomes 7.9577 nH, and a resistor of 123456.7 ohms becomes 123457. Below 0.00005 of a unit the
  // result is 0, so the test ladders have to keep their values well above that.
  const double shown = part.value / unit;
  part.value =
      (shown < 1e5 ? std::round(shown * 1e4) / 1e4 : std::round(shown)) * unit;
}

// Rounding first makes the ladder handed to the writers equal to what their text can hold. Without
// it the later comparisons would measure the digits lost in writing instead of the reader's work.
Ladder rounded(const Ladder& ladder, const testing::Units& units) {
  // The general form is needed first: the loop dereferences the network of each branch, and
  // ladders built from shorthand may come without one.
  Ladder result = generalLadder(ladder);
  for (LadderBranch& branch : result.branches) {
    roundParts(*branch.network, units);
    // The whole branch is rebuilt from its rounded network, so the old branch's unrounded
    // shorthand values do not stay beside it.
    branch = networkBranch(branch.series, *branch.network);
  }
  return result;
}

Ladder lossy(const Ladder& ladder, double hertz, const testing::Units& units,
             double inductorQ = 50, double capacitorQ = 300) {
  ComponentQ q;
  q.inductorQ = inductorQ;
  q.capacitorQ = capacitorQ;
  q.hertz = hertz;
  return rounded(lossyLadder(ladder, q), units);
}

// A highpass from lowpass values: series capacitors 1/(ωc·g·R0), shunt
// inductors R0/(ωc·g).
Ladder highpassOf(const std::vector<double>& g, double rSource, double cutoffHz,
                  bool seriesFirst) {
  // The lowpass supplies the terminations and the alternation of series and shunt branches; the
  // loop then replaces both element values of every branch. With g = 1, 50 ohms and 1 GHz, a
  // series capacitor is 3.1831 pF; with g = 2 a shunt inductor is 3.9789 nH.
  Ladder ladder = testing::lowpassOf(g, rSource, cutoffHz, seriesFirst);
  const double w = kTwoPi * cutoffHz;
  for (std::size_t i = 0; i < ladder.branches.size(); ++i) {
    LadderBranch& b = ladder.branches[i];
    // g starts with the source termination g0, so branch i takes g[i + 1].
    const double gk = g[i + 1];
    // Drops a network that may describe the lowpass element, so that the kind and values set below
    // are what the branch stands for.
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

// A bandstop from lowpass values: series arms L ∥ C, shunt arms L and C in
// series, all resonant at f0.
Ladder bandstopOf(const std::vector<double>& g, double rSource, double f0,
                  double bw, bool seriesFirst) {
  // As in highpassOf, the lowpass lends its terminations and branch order and nothing of its
  // values, so f0 standing in for a cutoff has no effect on the result.
  Ladder ladder = testing::lowpassOf(g, rSource, f0, seriesFirst);
  const double w0 = kTwoPi * f0;
  // The fractional bandwidth scales L and C of an arm in opposite directions, which keeps L·C at
  // 1/ω0² whatever g is. For g = 2, 50 ohms, f0 = 1 GHz and bw = 500 MHz, a series arm gets 7.958
  // nH and 3.183 pF, whose product is 2.533E-20, the same as 1/ω0².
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

// The elliptic prototype scaled to a band: every series arm L ∥ C becomes
// parallel(series(Ls, Cs), Lp, Cp).
Ladder ellipticBandpass(int n, double r0, double f0, double bw) {
  // The prototype is normalized: its load is a multiple of the source resistance and its element
  // values have yet to be scaled by r0, ω0 and the bandwidth, which the code below does.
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
    // Turns a prototype inductance into a series resonator at f0. For l = 1, 50 ohms, 1 GHz and
    // 200 MHz this gives 39.789 nH and 0.6366 pF.
    const auto seriesPair = [&](double l, const std::string& tag) {
      return seriesNetwork(
          {partNetwork(PartKind::kInductor, l * r0 / (w0 * fbw), "L" + tag),
           partNetwork(PartKind::kCapacitor, fbw / (w0 * l * r0), "C" + tag)});
    };
    // Turns a prototype capacitance into a parallel resonator at f0. For c = 1 and the same 50
    // ohms, 1 GHz and 200 MHz this gives 1.5915 nH and 15.915 pF. c must not be 0, as it is
    // divided by.
    const auto parallelPair = [&](double c, const std::string& tag) {
      return parallelNetwork(
          {partNetwork(PartKind::kInductor, fbw * r0 / (w0 * c), "L" + tag),
           partNetwork(PartKind::kCapacitor, c / (w0 * fbw * r0), "C" + tag)});
    };
    Network arm;
    // A series arm with a capacitance is a notch, L parallel to C, and needs both resonators. The
    // suffixes S and P keep their parts apart, as in L2S and L2P, since a PSPICE file that gives
    // one name twice is refused.
    if (b.series && b.capacitance != 0) {
      Network tank = parallelPair(b.capacitance, k + "P");
      // The series resonator goes in front, so the arm reads P(S(L,C),L,C). It is a nested member,
      // not two more parts of the tank, because it must stay a single path in parallel with the
      // tank's inductor and capacitor.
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

// One ladder to be written in every format. The range in hertz serves twice: headerOf puts it into
// the file as the sweep, and frequenciesOf spreads the comparison points over it.
struct WrittenCase {
  std::string name;
  Ladder ladder;  // in the digits its files carry
  testing::Units units;
  double fromHz = 0;
  double toHz = 0;
};

// Fills in what the writers need beyond the ladder, with both file names set so that one header
// serves all three formats. Changing the titles or the number layout here also moves the text that
// the damage tests search for.
LadderFileHeader headerOf(const WrittenCase& c) {
  LadderFileHeader header;
  header.titleLines = {c.name,
                       "N= " + std::to_string(c.ladder.branches.size())};
  header.circuitFileName = "READ.CKT";
  header.spiceFileName = "READ.CIR";
  header.frequencyUnit = c.units.frequencyUnit;
  header.frequencyScale = c.units.frequencyScale;
  header.inductanceUnit = c.units.inductanceUnit;
  header.inductanceScale = c.units.inductanceScale;
  header.capacitanceUnit = c.units.capacitanceUnit;
  header.capacitanceScale = c.units.capacitanceScale;
  // Hertz become the displayed unit by division. A range of 0.3 to 4 GHz gives a sweep from 0.3 to
  // 4 in steps of 0.0925, and a detail range over the middle half, 1.225 to 3.075.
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

std::vector<double> frequenciesOf(const WrittenCase& c) {
  std::vector<double> hertz;
  // Forty equal steps make 41 points, both ends of the range included.
  for (int k = 0; k <= 40; ++k) {
    hertz.push_back(c.fromHz + (c.toHz - c.fromHz) * k / 40);
  }
  return hertz;
}

std::vector<WrittenCase> writtenCases() {
  using testing::butterworthG;
  using testing::chebyshevG;
  using testing::kGigahertz;
  using testing::kMegahertz;
  using testing::kMegahertzPico;
  std::vector<WrittenCase> cases;
  const double inf = std::numeric_limits<double>::infinity();
  // What is stored is the ladder after loss and rounding, not the lossless one passed in, so the
  // tests compare against exactly what the files hold. The reference frequency is where the Q
  // values apply, usually the cutoff or the band centre.
  const auto add = [&](std::string name, const Ladder& lossless,
                       double referenceHz, const testing::Units& units,
                       double fromHz, double toHz, double inductorQ = 50,
                       double capacitorQ = 300) {
    cases.push_back({std::move(name),
                     lossy(lossless, referenceHz, units, inductorQ, capacitorQ),
                     units, fromHz, toHz});
  };
  // Changes the load alone and leaves the elements as designed. The ladder is then mismatched,
  // which does not matter here: the unequal ends are there to show whether source and load keep
  // their places through writing and reading.
  const auto reloaded = [](Ladder ladder, double rLoad) {
    ladder.rLoad = rLoad;
    return ladder;
  };
  // Lossy lowpass, highpass and bandpass ladders of 3, 5 and 20 branches.
  add("lowpass N=3", testing::lowpassOf(butterworthG(3), 50, 1e9, true), 1e9,
      kGigahertz, 0.1e9, 3e9);
  add("lowpass N=5 50/100",
      reloaded(testing::lowpassOf(chebyshevG(5, 0.5), 50, 10e6, false), 100),
      10e6, kMegahertz, 1e6, 20e6);
  add("lowpass N=20", testing::lowpassOf(chebyshevG(20, 0.1), 50, 100e6, false),
      100e6, kMegahertz, 10e6, 130e6);
  add("highpass N=3", highpassOf(butterworthG(3), 50, 1e9, true), 1e9,
      kGigahertz, 0.2e9, 4e9);
  add("highpass N=5 50/200",
      reloaded(highpassOf(chebyshevG(5, 0.1), 50, 30e6, true), 200), 30e6,
      kMegahertzPico, 10e6, 100e6);
  add("highpass N=20", highpassOf(chebyshevG(20, 0.1), 50, 1e9, true), 1e9,
      kGigahertz, 0.8e9, 5e9);
  // A centre of √2 GHz with 1 GHz of bandwidth puts the band edges at 1 and 2 GHz, whose geometric
  // mean is the centre.
  add("bandpass N=3",
      testing::bandpassOf(butterworthG(3), 50, std::sqrt(2.0) * 1e9, 1e9, true),
      std::sqrt(2.0) * 1e9, kGigahertz, 0.3e9, 4e9);
  add("bandpass N=5 50/100",
      reloaded(testing::bandpassOf(chebyshevG(5, 0.5), 50, 70e6, 10e6, false),
               100),
      70e6, kMegahertzPico, 50e6, 95e6);
  add("bandpass N=20",
      testing::bandpassOf(chebyshevG(20, 0.1), 50, 10.7e6, 1.5e6, true), 10.7e6,
      kMegahertzPico, 9e6, 12.6e6);
  // Resonators without loss: one SLC or PLC (PRLC) line each.
  add("bandpass N=5 lossless",
      testing::bandpassOf(chebyshevG(5, 0.1), 50, 1e9, 100e6, true), 1e9,
      kGigahertz, 0.8e9, 1.25e9, inf, inf);
  // Runs with the default Q values, so its resonators carry loss resistors, unlike the case above.
  add("bandstop N=5", bandstopOf(butterworthG(5), 50, 1e9, 500e6, true), 1e9,
      kGigahertz, 0.3e9, 3e9);
  // parallel(series(L, C), L, C) in every series arm, lossy and not.
  add("elliptic bandpass N=5", ellipticBandpass(5, 50, 1e9, 200e6), 1e9,
      kGigahertz, 0.5e9, 1.6e9);
  add("elliptic bandpass N=5 lossless", ellipticBandpass(5, 50, 1e9, 200e6),
      1e9, kGigahertz, 0.5e9, 1.6e9, inf, inf);
  // The standard values are chosen on the lossless ladder; the new load and the loss resistors
  // come afterwards, so the resistors themselves are not E24 values.
  add("bandpass N=5 in E24 values, 50/75",
      reloaded(standardValueLadder(testing::bandpassOf(chebyshevG(5, 0.1), 50,
                                                       100e6, 20e6, true),
                                   ESeries::kE24)
                   .ladder,
               75),
      100e6, kMegahertzPico, 60e6, 150e6);
  // Joins three deep, whose member order shows which way each series join
  // runs: series(parallel(series(L, R), C), L) and its mirror image as a
  // series arm, series(L, parallel(series(C, R), L)) as a shunt arm.
  {
    const auto part = [](PartKind kind, double value, std::string name) {
      return partNetwork(kind, value, std::move(name));
    };
    Ladder nested;
    nested.rSource = 50;
    nested.rLoad = 60;
    nested.branches = {
        networkBranch(
            true,
            seriesNetwork(
                {parallelNetwork(
                     {seriesNetwork({part(PartKind::kInductor, 4.7e-9, "LA"),
                                     part(PartKind::kResistor, 1.5, "RA")}),
                      part(PartKind::kCapacitor, 1.2e-12, "CB")}),
                 part(PartKind::kInductor, 2.2e-9, "LC")})),
        networkBranch(
            false,
            seriesNetwork(
                {part(PartKind::kInductor, 3.3e-9, "LD"),
                 parallelNetwork(
                     {seriesNetwork({part(PartKind::kCapacitor, 2.7e-12, "CE"),
                                     part(PartKind::kResistor, 0.5, "RE")}),
                      part(PartKind::kInductor, 8.2e-9, "LF")})})),
        networkBranch(
            true, seriesNetwork(
                      {part(PartKind::kInductor, 2.2e-9, "LG"),
                       parallelNetwork(
                           {part(PartKind::kCapacitor, 1.2e-12, "CH"),
                            seriesNetwork(
                                {part(PartKind::kResistor, 1.5, "RI"),
                                 part(PartKind::kInductor, 4.7e-9, "LI")})})})),
    };
    // Added directly, without loss or rounding, so the values above must already fit four decimals
    // in nH, pF and ohms. Values with more digits would make the read ladder differ from this one.
    cases.push_back({"nested joins", nested, kGigahertz, 0.2e9, 5e9});
  }
  return cases;
}

// Ties a format's label and the reader's format code to its writer. The three writers share one
// signature, so the tests can loop over the table.
struct Format {
  const char* name;
  CircuitFormat format;
  std::string (*write)(const Ladder&, const LadderFileHeader&);
};
const Format kFormats[] = {
    {"Touchstone", CircuitFormat::kTouchstone, ladderTouchstoneText},
    {"MMICAD", CircuitFormat::kMmicad, ladderMmicadText},
    {"PSPICE", CircuitFormat::kSpice, ladderSpiceText},
};

// The element name the PSPICE file gives a part: its name behind its
// letter where it does not start with it.
std::string spiceNameOf(const Part& part) {
  // An inductor named L1 keeps its name, while one named X1 becomes LX1. Loss resistors such as
  // RL1 already begin with their letter. The comparison minds upper and lower case.
  const char letter = part.kind == PartKind::kInductor    ? 'L'
                      : part.kind == PartKind::kCapacitor ? 'C'
                                                          : 'R';
  return part.name.starts_with(letter) ? part.name : letter + part.name;
}

// Takes each ladder through write, read and write again. Counts, terminations, format and output
// node must match exactly; the electrical check uses the test's own nodal analysis on both
// ladders, so a mistake in the product's evaluator cannot hide one in the reader.
TEST(LadderReader, WrittenLaddersReadBackAsWritten) {
  for (const WrittenCase& c : writtenCases()) {
    for (const Format& f : kFormats) {
      SCOPED_TRACE(c.name + " (" + f.name + ")");
      const LadderFileHeader header = headerOf(c);
      const std::string text = f.write(c.ladder, header);
      const LadderFileReading read = readLadderFile(text);
      ASSERT_EQ(read.error, "") << "line " << read.errorLine << "\n" << text;
      EXPECT_EQ(read.format, f.format);
      EXPECT_EQ(read.ladder.rSource, c.ladder.rSource);
      EXPECT_EQ(read.ladder.rLoad, c.ladder.rLoad);
      EXPECT_EQ(read.ladder.branches.size(), c.ladder.branches.size());
      EXPECT_EQ(read.outputNode, ladderOutputNode(c.ladder));
      // The message after the check is built only when the check fails, so front() is not called
      // on an empty list.
      EXPECT_TRUE(read.warnings.empty()) << read.warnings.front();
      // PSPICE keeps the parts' names; the branches' trees are the
      // written ones.
      const std::vector<Part> parts = ladderParts(c.ladder);
      const std::vector<std::string> names = partNames(read.ladder);
      // Has to end the test on a mismatch, because the loop below indexes both lists with the same
      // k.
      ASSERT_EQ(names.size(), parts.size());
      if (f.format == CircuitFormat::kSpice) {
        for (std::size_t k = 0; k < parts.size(); ++k) {
          EXPECT_EQ(names[k], spiceNameOf(parts[k]));
        }
      }
      for (double hertz : frequenciesOf(c)) {
        const Response want = nodal(c.ladder, hertz);
        const Response got = nodal(read.ladder, hertz);
        // S21 is compared in dB and S11 as a complex difference. Both limits are far tighter than
        // a misplaced or misvalued part would allow, yet leave room for rounding in the two node
        // systems.
        EXPECT_NEAR(got.s21Db, want.s21Db, 1e-6) << "at " << hertz << " Hz";
        EXPECT_LT(std::abs(got.s11 - want.s11), 1e-7) << "at " << hertz;
      }
      // Written again with what was read, the file is the same text.
      EXPECT_EQ(f.write(read.ladder, read.header), text);
    }
  }
}

// The Touchstone and MMICAD files solved by the test side's own reader,
// against the product's evaluator of the ladder read from them.
TEST(LadderReader, ReadLaddersEvaluateAsTheFilesSolve) {
  // Two routes start from one text: the test's own file reader with nodal analysis, and
  // readLadderFile with the product's evaluator. PSPICE is skipped because the test's reader is
  // called here for the other two formats.
  for (const WrittenCase& c : writtenCases()) {
    for (const Format& f : kFormats) {
      if (f.format == CircuitFormat::kSpice) continue;
      SCOPED_TRACE(c.name + " (" + f.name + ")");
      const std::string text = f.write(c.ladder, headerOf(c));
      const LadderFileReading read = readLadderFile(text);
      ASSERT_EQ(read.error, "");
      const testing::ReadCircuit file =
          testing::readCircuitFile(text,
                                   f.format == CircuitFormat::kTouchstone
                                       ? testing::CircuitFormat::touchstone
                                       : testing::CircuitFormat::mmicad,
                                   testing::CircuitShape::network);
      ASSERT_EQ(file.error, "");
      for (double hertz : frequenciesOf(c)) {
        const double fromFile =
            20 * std::log10(std::abs(testing::nodalResponse(file, hertz).s21));
        EXPECT_NEAR(twoPortResponse(read.ladder, hertz).s21Db(), fromFile, 1e-6)
            << "at " << hertz << " Hz";
      }
    }
  }
}

// The documented lossy bandpass branches, and how each format names the
// parts: PSPICE by element name, Touchstone and MMICAD by element line.
TEST(LadderReader, BranchesAreRebuiltAsTrees) {
  // The prototype values are 1, 2, 1. The outer arms get 50/(2π·1E9) = 7.9577 nH. The shunt arm's
  // 6.3662 pF has 17.68 ohms of reactance at the centre, hence 17.68/50 = 0.3536 ohms beside its
  // inductor and 300·17.68 = 5303.3 ohms across its capacitor.
  const Ladder ladder =
      lossy(testing::bandpassOf(testing::butterworthG(3), 50,
                                std::sqrt(2.0) * 1e9, 1e9, true),
            std::sqrt(2.0) * 1e9, testing::kGigahertz);
  const WrittenCase c{"Butterworth Band Pass Filter", ladder,
                      testing::kGigahertz, 0.5e9, 3e9};
  struct Case {
    const char* format;
    std::string text;
    std::string ladder;
  } cases[] = {
      {"Touchstone", ladderTouchstoneText(ladder, headerOf(c)),
       "series S(L1=7.9577e-09,R2=1.4142,P(C3=1.5915e-12,R4=21213.2))\n"
       "shunt P(S(L5=1.9894e-09,R6=0.3536),C7=6.3662e-12,R8=5303.3)\n"
       "series S(L9=7.9577e-09,R10=1.4142,P(C11=1.5915e-12,R12=21213.2))\n"},
      {"MMICAD", ladderMmicadText(ladder, headerOf(c)),
       "series S(L1=7.9577e-09,R2=1.4142,P(C3=1.5915e-12,R4=21213.2))\n"
       "shunt P(S(L5=1.9894e-09,R6=0.3536),C7=6.3662e-12,R8=5303.3)\n"
       "series S(L9=7.9577e-09,R10=1.4142,P(C11=1.5915e-12,R12=21213.2))\n"},
      {"PSPICE", ladderSpiceText(ladder, headerOf(c)),
       "series S(L1=7.9577e-09,RL1=1.4142,P(C1=1.5915e-12,RC1=21213.2))\n"
       "shunt P(S(L2=1.9894e-09,RL2=0.3536),C2=6.3662e-12,RC2=5303.3)\n"
       "series S(L3=7.9577e-09,RL3=1.4142,P(C3=1.5915e-12,RC3=21213.2))\n"},
  };
  for (const Case& k : cases) {
    const LadderFileReading read = readLadderFile(k.text);
    ASSERT_EQ(read.error, "") << k.format;
    EXPECT_EQ(describe(read.ladder), k.ladder) << k.format;
    EXPECT_EQ(
        read.header.titleLines,
        (std::vector<std::string>{"Butterworth Band Pass Filter", "N= 3"}))
        << k.format;
  }
}

// --- The record files ----------------------------------------------------

std::string readText(const fs::path& path) {
  // Binary mode keeps the "\r\n" line ends as they are on every platform; goldenWithLine searches
  // for them. A file that cannot be opened comes back as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A golden record file with its line `number` (from 1) replaced by
// `replacement`, which may hold several lines ("\r\n" between them) or
// none ("" drops the line).
std::string goldenWithLine(const std::string& name, int number,
                           const std::string& replacement) {
  const std::string text = readText(fs::path(KORVEL_GOLDEN_DIR) / name);
  std::size_t start = 0;
  // Each step moves just past one line end, so number - 1 steps reach the start of the wanted line
  // and number = 1 leaves start at 0. The line must exist and end in "\r\n". Dropping or splitting
  // a line shifts the numbers of those after it.
  for (int k = 1; k < number; ++k) start = text.find("\r\n", start) + 2;
  const std::size_t end = text.find("\r\n", start) + 2;
  return text.substr(0, start) +
         (replacement.empty() ? "" : replacement + "\r\n") + text.substr(end);
}

// The two readers walk the same statements and read the same numbers:
// where their rules agree, a damaged file is refused by both at the same
// line with the same words; where the record reader is stricter (no
// comments between the blocks, a blank to indent, names as written, nodes
// up to 1000, a number quoted as it stands), each keeps its own rule.
TEST(LadderReader, BothReadersRefuseDamageByTheirOwnRules) {
  struct Refusal {
    int line;
    const char* message;  // nullptr: the file is read
  };
  struct Case {
    const char* what;
    const char* file;
    int line;
    const char* replacement;
    Refusal record;
    Refusal ladder;
  } cases[] = {
      // The walk's own refusals, the same for both.
      {"a TERM line short of RLOAD",
       "LOWPASS.CKT",
       29,
       " FILTER RSOURCE",
       {29, "expected FILTER RSOURCE RLOAD"},
       {29, "expected FILTER RSOURCE RLOAD"}},
      {"a sweep step of 0",
       "LOWPASS.CKT",
       32,
       " SWEEP    1.0000   25.0000    0.0000",
       {32, "the sweep step '0.0000' is not above 0"},
       {32, "the sweep step '0.0000' is not above 0"}},
      {"a sweep downwards",
       "LOWPASS.CKT",
       32,
       " SWEEP   25.0000    1.0000    0.6000",
       {32, "the sweep runs backwards: its stop is not above its start"},
       {32, "the sweep runs backwards: its stop is not above its start"}},
      {"a close look downwards",
       "LOWPASS.CKT",
       45,
       " RANGE    10.0000    1.0000    0.9000",
       {45, "the plot range runs backwards: its stop is not above its start"},
       {45, "the plot range runs backwards: its stop is not above its start"}},
      {"a third graph",
       "LOWPASS.CKT",
       44,
       " GR3 -50 0 10",
       {44, "expected RANGE, GR1 or GR2"},
       {44, "expected RANGE, GR1 or GR2"}},
      {"an unknown unit",
       "LOWPASS.CKT",
       11,
       " FREQ  THZ",
       {11, "unknown unit 'THZ'"},
       {11, "unknown unit 'THZ'"}},
      {"a unit line without its unit",
       "LOWPASS.CKT",
       12,
       " CAP",
       {12, "expected FREQ, CAP or IND and a unit"},
       {12, "expected FREQ, CAP or IND and a unit"}},
      {"an unknown block",
       "LOWPASS.CKT",
       28,
       "TERMS",
       {28, "unknown statement 'TERMS'"},
       {28, "unknown statement 'TERMS'"}},
      {"an output of no filter",
       "LOWPASS.CKT",
       35,
       " FILTR SPAR",
       {35, "expected FILTER ..."},
       {35, "expected FILTER ..."}},
      {"no sweep",
       "LOWPASS.CKT",
       32,
       "",
       {45, "the file has no SWEEP"},
       {45, "the file has no SWEEP"}},
      {"the multipliers out of order",
       "LOWPASS_MMICAD.CKT",
       11,
       "DIM FREQ= 1.00E+06 IND=  1.00E-06 CAP=   1.00E-09",
       {11, "expected DIM FREQ= CAP= IND="},
       {11, "expected DIM FREQ= CAP= IND="}},
      {"a part after .END",
       "LOWPASS.CIR",
       28,
       ".END\r\n L9 1 0 1",
       {29, "text after .END"},
       {29, "text after .END"}},
      {"no .END",
       "LOWPASS.CIR",
       28,
       "",
       {27, "the file has no .END"},
       {27, "the file has no .END"}},
      // D exponents: any written number of a .CKT file may have one; a
      // SPICE value only in the older "%" form.
      {"a D exponent in a .CKT value",
       "LOWPASS.CKT",
       16,
       " CAP 1  0 C=    2.436D-01",
       {0, nullptr},
       {0, nullptr}},
      {"a D exponent in a SPICE value",
       "LOWPASS.CIR",
       19,
       " C1 1  0     2.436D-01nF",
       {19, "cannot read the capacitance '2.436D-01nF'"},
       {19, "cannot read the capacitance '2.436D-01nF'"}},
      {"a D exponent in an older SPICE value",
       "LOWPASS.CIR",
       19,
       " C1 1  0     %2.436D-01nF",
       {0, nullptr},
       {0, nullptr}},
      // The rules on which the readers differ.
      {"a comment between the blocks",
       "LOWPASS.CKT",
       15,
       "! note\r\nCKT",
       {15, "unknown statement '!'"},
       {0, nullptr}},
      {"a statement indented by a tab",
       "LOWPASS.CKT",
       17,
       "\tIND 1  2 L=    1.4704",
       {17, "unknown statement 'IND'"},
       {0, nullptr}},
      {"a termination that is no number",
       "LOWPASS.CKT",
       22,
       " RES 1 0 R= 5x0 ",
       {22, "cannot read the resistance ' 5x0 '"},
       {22, "cannot read the resistance '5x0'"}},
      {"a node above 1000",
       "LOWPASS.CKT",
       20,
       "DEF2P 1 1003  FILTER",
       {20, "'1003' is not a node number"},
       {20, "no part meets the output node 1003"}},
      {"MMICAD units in a DIM block",
       "LOWPASS_MMICAD.CKT",
       11,
       "DIM\r\n FREQ  MHZ\r\n CAP  nF\r\n IND  uH",
       {0, nullptr},
       {11, "expected DIM FREQ= CAP= IND="}},
      {"a variable run into its value",
       "LOWPASS_MMICAD.CKT",
       14,
       " RSOURCE=50",
       {14, "expected RSOURCE= or RLOAD="},
       {0, nullptr}},
      {"a PSPICE name in lower case",
       "LOWPASS.CIR",
       17,
       " rs 100 1  50 ",
       {17, "unknown statement 'rs'"},
       {0, nullptr}},
      {"a lower-case .end",
       "LOWPASS.CIR",
       28,
       ".end",
       {28, "unknown statement '.end'"},
       {0, nullptr}},
  };
  // Both readers get the same damaged text and are judged separately, so one reader's mismatch
  // does not hide the other's. The words are compared in full: rewording an error in a reader
  // means changing it here as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " (" + c.file + ")");
    const std::string text = goldenWithLine(c.file, c.line, c.replacement);
    const CircuitFileReading record = readCircuitFile(text);
    const LadderFileReading ladder = readLadderFile(text);
    if (c.record.message == nullptr) {
      EXPECT_EQ(record.error, "") << "record reader, line " << record.errorLine;
    } else {
      EXPECT_EQ(record.error, c.record.message) << "record reader";
      EXPECT_EQ(record.errorLine, c.record.line) << "record reader";
    }
    if (c.ladder.message == nullptr) {
      EXPECT_EQ(ladder.error, "") << "ladder reader, line " << ladder.errorLine;
    } else {
      EXPECT_EQ(ladder.error, c.ladder.message) << "ladder reader";
      EXPECT_EQ(ladder.errorLine, c.ladder.line) << "ladder reader";
    }
  }
}

TEST(LadderReader, GoldenRecordFilesGiveTheRecordsLadders) {
  int files = 0;
  // Every entry of the directory is taken for a record file, so anything else placed there fails
  // the test at the first ASSERT.
  for (const auto& entry : fs::directory_iterator(KORVEL_GOLDEN_DIR)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    ++files;
    const std::string text = readText(entry.path());
    const CircuitFileReading record = readCircuitFile(text);
    ASSERT_EQ(record.error, "") << "the record reader refuses it";
    // The file holds rounded digits, so the ladder to compare with is the one built from the
    // values as written.
    const Ladder want =
        circuitLadder(record.circuit, record.design, ValueSource::kAsWritten);
    const LadderFileReading read = readLadderFile(text);
    ASSERT_EQ(read.error, "") << "line " << read.errorLine;
    EXPECT_EQ(read.format, record.format);
    EXPECT_EQ(read.ladder.rSource, want.rSource);
    EXPECT_EQ(read.ladder.rLoad, want.rLoad);
    EXPECT_EQ(partNames(read.ladder), partNames(want));
    EXPECT_EQ(describe(read.ladder), describe(want));
    // Over the file's sweep and a decade beyond each end.
    const double hz = read.hertzPerUnit;
    const double from = record.circuit.sweepStart * hz;
    const double to = record.circuit.sweepStop * hz;
    for (int k = 0; k <= 30; ++k) {
      // Thirty-one points in equal steps from a tenth of the sweep's start to ten times its stop:
      // a sweep from 1 to 25 MHz is checked from 0.1 to 250 MHz. A sweep that starts at 0 begins
      // at a thousandth of its stop instead, which keeps the analysis away from 0 Hz.
      const double hertz =
          (from > 0 ? from / 10 : to / 1000) + (10 * to - from / 10) * k / 30;
      EXPECT_NEAR(nodal(read.ladder, hertz).s21Db, nodal(want, hertz).s21Db,
                  1e-9)
          << "at " << hertz << " Hz";
    }
    // The header as the record's own files word it.
    const LadderFileHeader header =
        recordFileHeader(record.circuit, record.design);
    EXPECT_EQ(read.header.titleLines, header.titleLines);
    // Compares the file name belonging to the format just read; the other name is left out.
    if (read.format == CircuitFormat::kSpice) {
      EXPECT_EQ(read.header.spiceFileName, header.spiceFileName);
    } else {
      EXPECT_EQ(read.header.circuitFileName, header.circuitFileName);
    }
    EXPECT_EQ(read.header.frequencyUnit, header.frequencyUnit);
    EXPECT_EQ(read.header.inductanceUnit, header.inductanceUnit);
    EXPECT_EQ(read.header.capacitanceUnit, header.capacitanceUnit);
    EXPECT_EQ(read.header.frequencyScale, header.frequencyScale);
    EXPECT_EQ(read.header.inductanceScale, header.inductanceScale);
    EXPECT_EQ(read.header.capacitanceScale, header.capacitanceScale);
    EXPECT_EQ(read.header.sweepStart, header.sweepStart);
    EXPECT_EQ(read.header.sweepStop, header.sweepStop);
    EXPECT_EQ(read.header.sweepStep, header.sweepStep);
    EXPECT_EQ(read.header.detailStart, header.detailStart);
    EXPECT_EQ(read.header.detailStop, header.detailStop);
  }
  // Without a minimum count, an empty directory would pass having checked nothing.
  EXPECT_GE(files, 18);
}

// The number of the line on which `at` lies, counted from 1.
int lineAt(const std::string& text, std::size_t at) {
  // A line break belongs to the line it ends, so the position of the last "\n" gives the last line
  // and not the one after it. A position past the end counts the breaks of the whole text.
  int line = 1;
  for (std::size_t k = 0; k < at && k < text.size(); ++k) {
    if (text[k] == '\n') ++line;
  }
  return line;
}

// SPICE values as SPICE reads them: any suffix case, femto for F, the unit
// letters after the suffix ignored. The shunt bandpass's C1 is 3.1831 nF
// however it is written; one written in another unit than the rest is
// named in a warning.
TEST(LadderReader, SpiceValuesReadAsSpiceReadsThem) {
  const std::string golden =
      readText(fs::path(KORVEL_GOLDEN_DIR) / "BANDPASS_SHUNT.CIR");
  const std::string line = " C1 1  0     3.1831nF";
  ASSERT_NE(golden.find(line), std::string::npos);
  // The spellings all mean 3.1831 nF: 3183.1 pico, 3183100 femto, 0.0031831 micro and 0.0000031831
  // milli. The warning is expected wherever the suffix is not nano, including an exponent with no
  // suffix, even though the value is the same.
  struct Case {
    const char* written;
    bool warned;
  } cases[] = {
      {"3.1831nF", false}, {"3.1831n", false},     {"3.1831NF", false},
      {"3.1831N", false},  {"3183.1p", true},      {"3183.1PF", true},
      {"3.1831E-9", true}, {"3.1831e-9", true},    {"0.0031831u", true},
      {"3183100F", true},  {"3183100femto", true}, {"0.0000031831mF", true},
  };
  // Taken once from the golden text; the replacement adds no line break, so the number holds for
  // every case.
  const int lineNumber = lineAt(golden, golden.find(line));
  for (const Case& c : cases) {
    std::string text = golden;
    text.replace(text.find(line), line.size(),
                 std::string(" C1 1  0 ") + c.written);
    const LadderFileReading read = readLadderFile(text);
    ASSERT_EQ(read.error, "") << c.written;
    // C1 is the second part in ladder order. The name check that follows makes sure of it before
    // the value is judged.
    const Part c1 = ladderParts(read.ladder)[1];
    ASSERT_EQ(c1.name, "C1");
    // Allows for a few units in the last place, since scaling by a suffix can round differently
    // from one spelling to the next.
    EXPECT_NEAR(c1.value, 3.1831e-9, 1e-15 * 3.1831e-9) << c.written;
    // The unit has to stay nF even when C1 alone is written in another one: the rest of the file
    // decides it.
    EXPECT_EQ(read.header.capacitanceUnit, "nF") << c.written;
    if (c.warned) {
      ASSERT_EQ(read.warnings.size(), 1u) << c.written;
      EXPECT_TRUE(read.warnings[0].starts_with(
          "line " + std::to_string(lineNumber) + ": C1 '"))
          << read.warnings[0];
    } else {
      EXPECT_TRUE(read.warnings.empty()) << c.written;
    }
  }
}

// Two series arms one after the other meet at a node no shunt arm meets:
// they are one series arm, the same two-port.
TEST(LadderReader, SeriesArmsInARowAreOneArm) {
  // Rounded before the shunt branch is taken out, so both inductors are 7.9577 nH exactly as the
  // files show them and the read ladder can be held to 1E-9 dB. The two arms 1-2 and 2-3 have to
  // come back as one arm of two parts in series.
  Ladder ladder =
      rounded(testing::lowpassOf(testing::butterworthG(3), 50, 1e9, true),
              testing::kGigahertz);
  ladder.branches.erase(ladder.branches.begin() + 1);  // L1 then L3
  const WrittenCase c{"two series arms", ladder, testing::kGigahertz, 0.1e9,
                      3e9};
  for (const Format& f : kFormats) {
    const LadderFileReading read = readLadderFile(f.write(ladder, headerOf(c)));
    ASSERT_EQ(read.error, "") << f.name;
    // Ends the test on a wrong count, as the next line takes the first branch.
    ASSERT_EQ(read.ladder.branches.size(), 1u) << f.name;
    EXPECT_TRUE(read.ladder.branches[0].series);
    for (double hertz : frequenciesOf(c)) {
      EXPECT_NEAR(nodal(read.ladder, hertz).s21Db, nodal(ladder, hertz).s21Db,
                  1e-9)
          << f.name << " at " << hertz << " Hz";
    }
  }
}

// --- Damaged files -------------------------------------------------------

struct Damage {
  // One damage is one text replacement at the first place where the old text occurs, so that text
  // must be long enough to pick out the intended line.
  const char* what;
  const char* from;  // a text of the file, replaced ...
  const char* to;    // ... by this
  // Where the refusal must point: the line of the last `where` in the
  // damaged file, or its last line, or (neither given) the first line the
  // damage changed.
  const char* where = nullptr;
  // Takes precedence over a position given by the text to search for.
  bool last = false;
};

void expectRefused(const std::string& good, const char* format,
                   const std::vector<Damage>& damages) {
  // The undamaged text has to be read without error first; otherwise a refusal below would say
  // nothing about the damage.
  ASSERT_EQ(readLadderFile(good).error, "") << format;
  for (const Damage& d : damages) {
    SCOPED_TRACE(std::string(format) + ": " + d.what);
    std::string text = good;
    const std::size_t at = text.find(d.from);
    ASSERT_NE(at, std::string::npos) << d.from;
    text.replace(at, std::string_view(d.from).size(), d.to);
    // The search position itself will not do, because old and new text may begin alike. For a part
    // put before DEF2P the match starts on the line break of the line above, while the first
    // differing character lies on the new line. Where text is only added at the end, the loop
    // stops at the old length, which is the start of the addition.
    std::size_t changed = 0;
    while (changed < text.size() && changed < good.size() &&
           text[changed] == good[changed]) {
      ++changed;
    }
    int want = lineAt(text, changed);
    if (d.where) {
      // Needed when the reader can only notice the damage elsewhere, such as at a part left
      // hanging by a change further down. The last occurrence is used, so a line that appears for
      // both source and load means the load's.
      const std::size_t shown = text.rfind(d.where);
      ASSERT_NE(shown, std::string::npos) << d.where;
      want = lineAt(text, shown);
    }
    // Steps back by one character to land on the final line break, which still counts as part of
    // the last line.
    if (d.last) want = lineAt(text, text.size() - 1);
    const LadderFileReading read = readLadderFile(text);
    // Asks for some message and the right line; the exact wording is held by the test that
    // compares both readers.
    EXPECT_NE(read.error, "");
    EXPECT_EQ(read.errorLine, want) << read.error;
  }
}

// Finds a case by its exact name, so renaming one in writtenCases fails the damage tests that use
// it. The case is returned by value because the list it comes from is built for this call.
WrittenCase caseNamed(const std::string& name) {
  for (const WrittenCase& c : writtenCases()) {
    if (c.name == name) return c;
  }
  ADD_FAILURE() << "no case " << name;
  return {};
}

TEST(LadderReader, DamagedTouchstoneFilesAreRefusedAtTheirLine) {
  // The damages rely on this ladder's layout: the first arm runs from node 1 through the inner
  // nodes 102 and 202 to node 2, and the output is node 3. Another case, or another numbering of
  // inner nodes, would leave the texts below without a match.
  const WrittenCase c = caseNamed("bandpass N=3");
  const std::string good = ladderTouchstoneText(c.ladder, headerOf(c));
  // Two damages leave the range of a double: 1E+310 is above its largest value, about 1.8E308, and
  // 1E-300 pF is 1E-312 F, below its smallest normal value, about 2.2E-308.
  expectRefused(
      good, "Touchstone",
      {
          {"a part from a node to itself", " RES 102  202 ", " RES 202  202 "},
          {"a dangling inner node", " RES 102  202 ", " RES 102  302 "},
          // The first node left hanging is the inductor's inner node.
          {"a part off the network", " RES 102  202 ", " RES 502  602 ",
           " IND 1  102 "},
          {"a bridge across the ladder", "\r\nDEF2P",
           "\r\n CAP 1  3 C=    1.0000\r\nDEF2P"},
          {"a bridge between two branches' inner nodes", "\r\nDEF2P",
           "\r\n RES 102  103 R=   10.0000\r\nDEF2P"},
          {"an output node the ladder never reaches", "DEF2P 1 3 ",
           "DEF2P 1 4 "},
          {"the input and output the same node", "DEF2P 1 3 ", "DEF2P 3 3 "},
          {"a port at the ground", "DEF2P 1 3 ", "DEF2P 1 0 "},
          {"a value of 0", " L=    7.9577", " L=    0.0000"},
          {"a negative value", " R=    1.4142", " R=   -1.4142"},
          {"a value no number", " C=    1.5915", " C=    1.59x5"},
          {"a value too large for henries", " L=    7.9577", " L=1E+310"},
          {"a value too small for farads", " C=    1.5915", " C=1E-300"},
          {"a resistor with an inductor's value", " R=    1.4142",
           " L=    1.4142"},
          {"a node no whole number", " IND 1  102 ", " IND 1  10.5 "},
          {"a parallel resonator by MMICAD's keyword",
           " RES 102  202 R=", " PRLC 102  202 L=    1.0000 C="},
          {"an unknown part", " RES 102  202 ", " XYZ 102  202 "},
          {"a termination of 0", " RES 1 0 R= 50 ", " RES 1 0 R= 0 "},
          {"a termination without its DEF1P", "DEF1P 1 RLOAD\r\n", "",
           " RES 1 0 R="},
          {"an unknown unit", " IND  nH", " IND  pH"},
          {"a sweep that runs backwards", " SWEEP    0.3000    4.0000",
           " SWEEP    4.0000    0.3000"},
          {"a part after the two-port", "\r\n RES 1 0 R= 50 ",
           "\r\n IND 1  2 L=    1.0000\r\n RES 1 0 R= 50 "},
      });
}

TEST(LadderReader, DamagedMmicadFilesAreRefusedAtTheirLine) {
  // Without loss each branch is a single resonator line, on nodes 1-2, 2-0, 2-3, 3-0 and 3-4.
  // Naming node 3 as the output thus leaves the last line, 3-4, leading nowhere, and the refusal
  // points there instead of at DEF2P.
  const WrittenCase c = caseNamed("bandpass N=5 lossless");
  const std::string good = ladderMmicadText(c.ladder, headerOf(c));
  expectRefused(
      good, "MMICAD",
      {
          {"a parallel resonator by Touchstone's keyword", " PRLC 2  0 ",
           " PLC 2  0 "},
          {"a resonator without its capacitance", " C=", " R="},
          {"a multiplier of 0", "IND=  1.00E-09", "IND=  0.00E+00"},
          {"a shunt resonator to nowhere", " PRLC 2  0 ", " PRLC 2  7 "},
          {"a resonator from a node to itself", " SLC 1  2 ", " SLC 2  2 "},
          {"no DIM line", "DIM FREQ", "XDIM FREQ"},
          {"a termination of 0", " RLOAD= 50 ", " RLOAD= 0 "},
          // The last series resonator then leads nowhere.
          {"an output node before the ladder's end", "DEF2P 1 4 ", "DEF2P 1 3 ",
           " SLC 3  4 "},
      });
}

TEST(LadderReader, DamagedSpiceFilesAreRefusedAtTheirLine) {
  const WrittenCase c = caseNamed("bandpass N=3");
  const std::string good = ladderSpiceText(c.ladder, headerOf(c));
  // Node 100 lies between the source and its resistance Rs, outside the ladder, so a part attached
  // there is refused. With .END removed no line shows the damage, so the refusal is expected at
  // the last line left.
  expectRefused(
      good, "PSPICE",
      {
          {"a part from a node to itself", " RL1 102  202 ", " RL1 202  202 "},
          {"a dangling inner node", " RL1 102  202 ", " RL1 102  302 "},
          {"a name given twice", " RC1 202 ", " RL1 202 "},
          {"a part at the source's node", " L1 1  102 ", " L1 100  102 "},
          {"a value with no number", "7.9577nH", "nH"},
          {"a value of 0", "7.9577nH", "0.0000nH"},
          {"a value with a stray sign", "7.9577nH", "7.95-77nH"},
          {"an output node the ladder never reaches", " RL  3  0 ",
           " RL  5  0 "},
          {"a load from the output node to another", " RL  3  0 ",
           " RL  3  2 "},
          {"a source resistance of 0", " Rs 100 1  50 ", " Rs 100 1  0 "},
          {"a source not at Rs", " Vin 100 0 ", " Vin 200 0 "},
          {"an unknown statement", " Vin 100 0 ", " X1 1 0 5\r\n Vin 100 0 "},
          {"no .END", ".END\r\n", "", nullptr, true},
          {"text after .END", ".END\r\n", ".END\r\n L9 1 0 1\r\n"},
      });
}

TEST(LadderReader, EmptyAndHeaderlessFilesAreRefused) {
  struct Case {
    const char* what;
    std::string text;
    int line;
  } cases[] = {
      {"an empty file", "", 1},
      {"a title line only", "title\r\n", 1},
      {"no FILENAME line", "!x\r\n! \r\n! a\r\nDIM\r\n", 4},
      {"no block after the header", "!x\r\n! FILENAME= A\r\nCKT\r\n", 3},
  };
  for (const Case& c : cases) {
    const LadderFileReading read = readLadderFile(c.text);
    EXPECT_NE(read.error, "") << c.what;
    EXPECT_EQ(read.errorLine, c.line) << c.what << ": " << read.error;
  }
}

}  // namespace
}  // namespace korvel
