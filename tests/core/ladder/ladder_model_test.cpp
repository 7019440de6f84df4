// The general ladder model and its one evaluator: circuit records of every
// kind convert to networks of named parts whose response is, digit for
// digit, the response the shorthand branches gave; ngspice agrees on every
// PSPICE file; the four S-parameters and the group delay obey the physics
// (no loss without resistors, reciprocity, the mirror image, the delay as
// the phase's slope, the prototype's DC delay Σg/2).
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "core/circuit/circuit_files.h"
#include "core/ladder/component_loss.h"
#include "core/ladder/ladder_check.h"
#include "core/ladder/ladder_response.h"
#include "support/designed_filters.h"
#include "support/ngspice_runner.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::DesignedFilter;

constexpr double kTwoPi = 2 * std::numbers::pi;

enum class Kind { kPrototype, kLowpass, kHighpass, kBandpass };

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::kPrototype:
      return "prototype";
    case Kind::kLowpass:
      return "lowpass";
    case Kind::kHighpass:
      return "highpass";
    case Kind::kBandpass:
      return "bandpass";
  }
  return "";
}

DesignedFilter filterOf(const DesignedFilter& prototype, Kind kind) {
  switch (kind) {
    case Kind::kPrototype:
      return prototype;
    case Kind::kLowpass:
      return testing::lowpassFilter(prototype, 50, 100e6f, testing::kGigahertz);
    case Kind::kHighpass:
      return testing::highpassFilter(prototype, 50, 1e9f, testing::kGigahertz);
    case Kind::kBandpass:
      return testing::bandpassFilter(prototype, 50, 88e6f, 108e6f,
                                     testing::kMegahertzPico);
  }
  return prototype;
}

// Every kind, N = 3..20, equal terminations (Butterworth, and Chebyshev of
// odd N) and unequal ones (Butterworth for a load twice the source), each
// orientation.
std::vector<DesignedFilter> everyFilter(Kind kind) {
  std::vector<DesignedFilter> filters;
  for (int n = 3; n <= 20; ++n) {
    const auto poles = static_cast<float>(n);
    const bool seriesFirst = n % 2 == 0;
    filters.push_back(
        filterOf(testing::butterworthFilter(poles, 1, seriesFirst), kind));
    filters.push_back(
        filterOf(testing::butterworthFilter(poles, 2, !seriesFirst), kind));
    if (n % 2 == 1) {
      filters.push_back(filterOf(
          testing::chebyshevFilter(poles, 1, 0.1f, seriesFirst), kind));
    }
  }
  return filters;
}

std::string label(const DesignedFilter& f, Kind kind) {
  return std::string(kindName(kind)) + ": " + f.name;
}

// The same ladder described by its shorthand alone, as before the general
// form existed.
Ladder shorthandOnly(Ladder ladder) {
  for (LadderBranch& branch : ladder.branches) branch.network.reset();
  return ladder;
}

TEST(LadderModel, RecordLaddersAnswerDigitForDigitAsTheShorthandDid) {
  for (Kind kind :
       {Kind::kPrototype, Kind::kLowpass, Kind::kHighpass, Kind::kBandpass}) {
    for (const DesignedFilter& f : everyFilter(kind)) {
      SCOPED_TRACE(label(f, kind));
      for (ValueSource source :
           {ValueSource::kAsWritten, ValueSource::kUnrounded}) {
        const Ladder general = circuitLadder(f.circuit, f.design, source);
        const Ladder old = shorthandOnly(general);
        ASSERT_EQ(general.branches.size(),
                  static_cast<std::size_t>(f.design.poleCount));
        for (const LadderBranch& branch : general.branches) {
          ASSERT_TRUE(branch.network.has_value());
          EXPECT_NE(branch.kind, BranchKind::kNetwork);
        }
        for (double hertz : testing::checkFrequencies(f, 21)) {
          const SParameters now = ladderResponse(general, hertz);
          const SParameters before = ladderResponse(old, hertz);
          EXPECT_EQ(now.s21Db, before.s21Db) << hertz;
          EXPECT_EQ(now.s11Db, before.s11Db) << hertz;
          // The full evaluator does its complex arithmetic its own way:
          // S21 the same to 1E-12 dB; S11, which near a perfect match is a
          // small difference of large terms, the same to 1E-12 of the
          // incident wave.
          const TwoPortResponse full = twoPortResponse(general, hertz);
          EXPECT_NEAR(full.s21Db(), now.s21Db,
                      1e-12 * std::max(1.0, std::fabs(now.s21Db)))
              << hertz;
          EXPECT_NEAR(std::abs(full.s11), std::pow(10.0, now.s11Db / 20), 1e-12)
              << hertz;
        }
      }
    }
  }
}

// The element lines of a PSPICE file: " L2 1  103     0.5000uH".
struct SpiceElement {
  std::string name;
  double value = 0;  // henries or farads
};
std::vector<SpiceElement> spiceElements(const std::string& text) {
  std::vector<SpiceElement> elements;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string name, a, b, value;
    if (!(fields >> name >> a >> b >> value)) continue;
    if (name.size() < 2 || (name[0] != 'L' && name[0] != 'C')) continue;
    double number = 0;
    const char* end = value.data() + value.size();
    const auto [rest, error] = std::from_chars(value.data(), end, number);
    if (error != std::errc()) continue;
    const std::string unit(rest, end);
    const double multiplier = unit.empty()     ? 1
                              : unit[0] == 'n' ? 1e-9
                              : unit[0] == 'u' ? 1e-6
                              : unit[0] == 'p' ? 1e-12
                              : unit[0] == 'm' ? 1e-3
                                               : 0;
    elements.push_back({name, number * multiplier});
  }
  return elements;
}

TEST(LadderModel, PartsAreNamedAndValuedAsThePspiceFileWritesThem) {
  for (Kind kind :
       {Kind::kPrototype, Kind::kLowpass, Kind::kHighpass, Kind::kBandpass}) {
    for (const DesignedFilter& f : everyFilter(kind)) {
      SCOPED_TRACE(label(f, kind));
      const std::vector<SpiceElement> file =
          spiceElements(spiceText(f.circuit, f.design));
      const std::vector<Part> parts = ladderParts(
          circuitLadder(f.circuit, f.design, ValueSource::kAsWritten));
      ASSERT_EQ(parts.size(), file.size());
      for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i].name, file[i].name);
        EXPECT_EQ(parts[i].kind, file[i].name[0] == 'L' ? PartKind::kInductor
                                                        : PartKind::kCapacitor);
        EXPECT_NEAR(parts[i].value, file[i].value, 1e-15 * file[i].value)
            << file[i].name;
      }
    }
  }
}

// The AC magnitude of the PSPICE file's source: " Vin 100 0 AC  2.0000".
double spiceEmf(const std::string& text) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string name, a, b, ac;
    double emf = 0;
    if (fields >> name >> a >> b >> ac >> emf && name == "Vin") return emf;
  }
  return 0;
}

void expectNgspiceAgrees(Kind kind) {
  if (!testing::ngspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  for (const DesignedFilter& f : everyFilter(kind)) {
    SCOPED_TRACE(label(f, kind));
    testing::TempDir dir;
    const fs::path file = dir.path() / "FILTER.CIR";
    const std::string text = spiceText(f.circuit, f.design);
    testing::writeFile(file, text);
    const Ladder ladder =
        circuitLadder(f.circuit, f.design, ValueSource::kAsWritten);
    const std::vector<double> hertz = testing::checkFrequencies(f, 13);
    std::string log;
    const std::vector<testing::NodeVoltages> spice =
        testing::ngspiceVoltages(file, 1, f.outputNode, hertz, log);
    ASSERT_EQ(spice.size(), hertz.size()) << log;
    const double emf = spiceEmf(text);
    ASSERT_GT(emf, 0);
    for (std::size_t i = 0; i < spice.size(); ++i) {
      // ngspice prints its frequency to nine digits: take the one asked.
      const testing::NodeVoltages& v = spice[i];
      const testing::MeasuredS theirs =
          testing::sFromVoltages(v, emf, ladder.rSource, ladder.rLoad);
      const TwoPortResponse ours = twoPortResponse(ladder, hertz[i]);
      const double theirDb = 20 * std::log10(std::abs(theirs.s21));
      if (ours.s21Db() > -120) {
        EXPECT_NEAR(ours.s21Db(), theirDb, 0.01) << v.hertz;
      } else {
        EXPECT_LT(theirDb, -100) << v.hertz;
      }
      EXPECT_NEAR(std::abs(ours.s11 - theirs.s11), 0, 1e-5) << v.hertz;
    }
  }
}

TEST(LadderModel, NgspiceAgreesOnEveryPrototypeFile) {
  expectNgspiceAgrees(Kind::kPrototype);
}
TEST(LadderModel, NgspiceAgreesOnEveryLowpassFile) {
  expectNgspiceAgrees(Kind::kLowpass);
}
TEST(LadderModel, NgspiceAgreesOnEveryHighpassFile) {
  expectNgspiceAgrees(Kind::kHighpass);
}
TEST(LadderModel, NgspiceAgreesOnEveryBandpassFile) {
  expectNgspiceAgrees(Kind::kBandpass);
}

Network part(PartKind kind, double value, const char* name) {
  return partNetwork(kind, value, name);
}
constexpr PartKind kL = PartKind::kInductor;
constexpr PartKind kC = PartKind::kCapacitor;
constexpr PartKind kR = PartKind::kResistor;

// Ladders of the shapes later responses need, with made-up but plausible
// values around 100 MHz and 50 ohms.
struct Shaped {
  const char* name;
  Ladder ladder;
  bool lossless;
};
std::vector<Shaped> shapedLadders() {
  std::vector<Shaped> ladders;
  {
    // An elliptic lowpass: shunt C, a series arm of L parallel to C (a
    // notch), shunt C; and its dual's series-LC shunt arm.
    Ladder l;
    l.rSource = 50;
    l.rLoad = 50;
    l.branches.push_back(networkBranch(false, part(kC, 35.7e-12, "C1")));
    l.branches.push_back(networkBranch(
        true,
        parallelNetwork({part(kL, 84.3e-9, "L2"), part(kC, 2.94e-12, "C2")})));
    l.branches.push_back(networkBranch(false, part(kC, 35.7e-12, "C3")));
    l.branches.push_back(networkBranch(
        false, seriesNetwork({part(kL, 40e-9, "L4"), part(kC, 20e-12, "C4")})));
    ladders.push_back({"elliptic lowpass", l, true});
  }
  {
    // A bandstop image of an elliptic arm: a series LC in parallel with a
    // parallel LC, in the series arm, between unequal terminations.
    Ladder l;
    l.rSource = 50;
    l.rLoad = 75;
    l.branches.push_back(networkBranch(
        false,
        parallelNetwork({part(kL, 30e-9, "L1"), part(kC, 80e-12, "C1")})));
    l.branches.push_back(networkBranch(
        true,
        parallelNetwork(
            {seriesNetwork({part(kL, 200e-9, "L2"), part(kC, 13e-12, "C2")}),
             part(kL, 60e-9, "L3"), part(kC, 45e-12, "C3")})));
    l.branches.push_back(networkBranch(
        false,
        parallelNetwork({part(kL, 30e-9, "L4"), part(kC, 80e-12, "C4")})));
    ladders.push_back({"bandstop image", l, true});
  }
  {
    // The same lowpass with lossy parts, and a resistor of its own.
    Ladder l =
        testing::lowpassOf(testing::chebyshevG(5, 0.1), 50, 100e6, false);
    ComponentQ q;
    q.inductorQ = 50;
    q.capacitorQ = 200;
    q.hertz = 100e6;
    l = lossyLadder(l, q);
    l.branches.push_back(networkBranch(true, part(kR, 5, "R9")));
    ladders.push_back({"lossy lowpass", l, false});
  }
  return ladders;
}

Ladder reversed(const Ladder& ladder) {
  Ladder mirror;
  mirror.rSource = ladder.rLoad;
  mirror.rLoad = ladder.rSource;
  mirror.branches.assign(ladder.branches.rbegin(), ladder.branches.rend());
  return mirror;
}

TEST(TwoPortResponse, ConservesPowerIsReciprocalAndMirrorsToItsReverse) {
  std::vector<Shaped> cases = shapedLadders();
  cases.push_back(
      {"bandpass N=20",
       testing::bandpassOf(testing::butterworthG(20), 50, 2.45e9, 0.1e9, true),
       true});
  for (const Shaped& c : cases) {
    SCOPED_TRACE(c.name);
    const Ladder mirror = reversed(c.ladder);
    for (double hertz = 10e6; hertz < 5e9; hertz *= 1.07) {
      const TwoPortResponse r = twoPortResponse(c.ladder, hertz);
      const TwoPortResponse m = twoPortResponse(mirror, hertz);
      const double power = std::norm(r.s11) + std::norm(r.s21);
      if (c.lossless) {
        EXPECT_NEAR(power, 1, 1e-9) << hertz;
        EXPECT_NEAR(std::norm(r.s22) + std::norm(r.s12), 1, 1e-9) << hertz;
      } else {
        EXPECT_LT(power, 1) << hertz;
      }
      EXPECT_EQ(r.s12, r.s21) << hertz;
      // Port 2 of the ladder is port 1 of its mirror image.
      EXPECT_NEAR(std::abs(r.s22 - m.s11), 0, 1e-9) << hertz;
      EXPECT_NEAR(std::abs(r.s11 - m.s22), 0, 1e-9) << hertz;
      EXPECT_NEAR(std::abs(r.s21 - m.s21), 0, 1e-9 * std::abs(r.s21) + 1e-15)
          << hertz;
    }
  }
}

TEST(TwoPortResponse, ASweepGivesThePointsDigitForDigit) {
  // A sweep runs the ladder compiled, a single point walks its tree: the
  // same operations, so the same digits, for every shape of branch and for
  // branches given by their shorthand alone.
  std::vector<Shaped> cases = shapedLadders();
  cases.push_back(
      {"bandpass N=20 shorthand",
       testing::bandpassOf(testing::butterworthG(20), 50, 2.45e9, 0.1e9, true),
       true});
  cases.push_back(
      {"lowpass shorthand",
       testing::lowpassOf(testing::chebyshevG(7, 0.1), 50, 1e9, false), true});
  {
    const DesignedFilter f =
        testing::bandpassFilter(testing::butterworthFilter(9, 1, false), 50,
                                88e6f, 108e6f, testing::kMegahertzPico);
    cases.push_back(
        {"bandpass record",
         circuitLadder(f.circuit, f.design, ValueSource::kAsWritten), true});
  }
  for (const Shaped& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> hertz;
    for (double f = 1e5; f < 1e10; f *= 1.05) hertz.push_back(f);
    const std::vector<TwoPortResponse> sweep = sweepResponse(c.ladder, hertz);
    ASSERT_EQ(sweep.size(), hertz.size());
    for (std::size_t i = 0; i < hertz.size(); ++i) {
      const TwoPortResponse point = twoPortResponse(c.ladder, hertz[i]);
      EXPECT_EQ(sweep[i].hertz, hertz[i]);
      EXPECT_EQ(sweep[i].s11, point.s11) << hertz[i];
      EXPECT_EQ(sweep[i].s21, point.s21) << hertz[i];
      EXPECT_EQ(sweep[i].s12, point.s12) << hertz[i];
      EXPECT_EQ(sweep[i].s22, point.s22) << hertz[i];
      EXPECT_EQ(sweep[i].groupDelay, point.groupDelay) << hertz[i];
    }
  }
}

TEST(TwoPortResponse, NgspiceAgreesOnNetworksOfEveryShape) {
  if (!testing::ngspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  for (const Shaped& c : shapedLadders()) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const double emf = 2;
    const testing::Netlist netlist = testing::ladderNetlist(c.ladder, emf);
    const fs::path file = dir.path() / "ladder.cir";
    testing::writeFile(file, netlist.text + ".end\n");
    std::vector<double> hertz;
    for (double f = 20e6; f < 2e9; f *= 1.13) hertz.push_back(f);
    std::string log;
    const std::vector<testing::NodeVoltages> spice =
        testing::ngspiceVoltages(file, 1, netlist.outputNode, hertz, log);
    ASSERT_EQ(spice.size(), hertz.size()) << log;
    for (std::size_t i = 0; i < spice.size(); ++i) {
      const testing::NodeVoltages& v = spice[i];
      const testing::MeasuredS theirs =
          testing::sFromVoltages(v, emf, c.ladder.rSource, c.ladder.rLoad);
      const TwoPortResponse ours = twoPortResponse(c.ladder, hertz[i]);
      // ngspice writes nine digits.
      EXPECT_NEAR(std::abs(ours.s21 - theirs.s21), 0,
                  1e-7 * std::abs(ours.s21) + 1e-9)
          << v.hertz;
      EXPECT_NEAR(std::abs(ours.s11 - theirs.s11), 0, 1e-7) << v.hertz;
    }
  }
}

double sum(const std::vector<double>& g) {
  // g1..gN: the vector holds g0 and g(N+1) at its ends.
  return std::accumulate(g.begin() + 1, g.end() - 1, 0.0);
}

TEST(GroupDelay, AtLowFrequencyALowpassDelaysByHalfItsSumOfG) {
  // Normalized, the delay at DC is Σg/2 seconds; cut off at fc it is
  // Σg / (2 · 2π fc).
  struct Case {
    std::string name;
    std::vector<double> g;
  };
  std::vector<Case> cases;
  for (int n = 3; n <= 10; ++n) {
    cases.push_back(
        {"Butterworth N=" + std::to_string(n), testing::butterworthG(n)});
  }
  for (int n : {3, 5, 7, 9}) {
    for (double ripple : {0.01, 0.1, 0.5}) {
      cases.push_back(
          {"Chebyshev " + std::to_string(ripple) + " dB N=" + std::to_string(n),
           testing::chebyshevG(n, ripple)});
    }
  }
  const double cutoff = 10e6;
  for (const Case& c : cases) {
    for (bool seriesFirst : {true, false}) {
      const Ladder ladder = testing::lowpassOf(c.g, 50, cutoff, seriesFirst);
      const double expected = sum(c.g) / (2 * kTwoPi * cutoff);
      const double delay = twoPortResponse(ladder, 1e-3 * cutoff).groupDelay;
      EXPECT_NEAR(delay, expected, 1e-3 * expected)
          << c.name << (seriesFirst ? " series first" : " shunt first");
    }
  }
  // The published figure: a 0.1 dB Chebyshev of N = 5 delays 3.5055 s at
  // DC, normalized.
  const Ladder normalized =
      testing::lowpassOf(testing::chebyshevG(5, 0.1), 1, 1 / kTwoPi, false);
  EXPECT_NEAR(twoPortResponse(normalized, 1e-5).groupDelay, 3.5055, 2e-4);
}

// -d(arg S21)/dω by a central difference of the phase, ω ± 1E-6 ω.
double phaseSlopeDelay(const Ladder& ladder, double hertz) {
  const double h = 1e-6;
  const std::complex<double> below =
      twoPortResponse(ladder, hertz * (1 - h)).s21;
  const std::complex<double> above =
      twoPortResponse(ladder, hertz * (1 + h)).s21;
  // The phase step between the two, in (-π, π].
  const double step = std::arg(above / below);
  return -step / (kTwoPi * hertz * 2 * h);
}

TEST(GroupDelay, IsTheSlopeOfThePhase) {
  std::vector<Shaped> cases = shapedLadders();
  cases.push_back(
      {"bandpass N=20",
       testing::bandpassOf(testing::butterworthG(20), 50, 2.45e9, 0.1e9, true),
       true});
  cases.push_back(
      {"Chebyshev lowpass N=9",
       testing::lowpassOf(testing::chebyshevG(9, 0.5), 50, 1e6, true), true});
  {
    ComponentQ q;
    q.inductorQ = 300;
    q.capacitorQ = 1000;
    q.hertz = 2.45e9;
    cases.push_back(
        {"lossy bandpass N=7",
         lossyLadder(testing::bandpassOf(testing::chebyshevG(7, 0.1), 50,
                                         2.45e9, 0.2e9, false),
                     q),
         false});
  }
  {
    const DesignedFilter f = testing::highpassFilter(
        testing::butterworthFilter(6, 2, true), 50, 1e9f, testing::kGigahertz);
    cases.push_back(
        {"highpass record",
         circuitLadder(f.circuit, f.design, ValueSource::kUnrounded), true});
  }
  for (const Shaped& c : cases) {
    SCOPED_TRACE(c.name);
    double largest = 0;
    std::vector<std::pair<double, double>> delays;
    for (double hertz = 1e5; hertz < 1e10; hertz *= 1.031) {
      const double delay = twoPortResponse(c.ladder, hertz).groupDelay;
      delays.emplace_back(hertz, delay);
      largest = std::max(largest, std::fabs(delay));
    }
    ASSERT_GT(largest, 0);
    for (const auto& [hertz, delay] : delays) {
      EXPECT_NEAR(delay, phaseSlopeDelay(c.ladder, hertz),
                  1e-5 * std::fabs(delay) + 1e-7 * largest)
          << hertz;
    }
  }
}

}  // namespace
}  // namespace korvel
