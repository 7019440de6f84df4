// Real ladders of normalized prototypes, checked by their physics: the
// real ladder's |S21|^2 at each frequency is the prototype's at the
// frequency the transformation maps it to, computed here from the
// transformations' definitions and the tests' own evaluators; bandstops of
// every response pass at their edges and notch at their centre, in the
// product's evaluator, the tests' own and ngspice; an elliptic bandpass
// notches where its prototype's zeros map to; scipy's transformed transfer
// functions give the same losses.
#include "core/ladder/prototype_ladders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/ladder/ladder_check.h"
#include "core/ladder/ladder_files.h"
#include "core/ladder/ladder_response.h"
#include "core/synthesis/synthesis.h"
#include "support/designed_filters.h"
#include "support/ladder_response.h"
#include "support/ngspice_runner.h"

namespace korvel {
namespace {

using Complex = std::complex<double>;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kHalfPowerDb = 3.0102999566398120;  // 10 log10 2

// ---------------------------------------------------------------------
// The tests' own view of the filters.

// The prototype's ladder in the tests' own evaluator: a series arm of L
// and C is a tank, a shunt arm of both L in series with C.
std::vector<testing::LadderBranch> testBranches(const PrototypeLadder& p) {
  std::vector<testing::LadderBranch> branches;
  for (const PrototypeBranch& b : p.branches) {
    testing::LadderBranch branch;
    branch.series = b.series;
    branch.resonatorParallel = b.series;
    branch.inductance = b.inductance;
    branch.capacitance = b.capacitance;
    branches.push_back(branch);
  }
  return branches;
}

// The prototype's loss, -10 log10 |S21|^2, at w rad/s.
double prototypeLossDb(const PrototypeLadder& p, double omega) {
  return -testing::transducerGainDb(testBranches(p), p.rSource, p.rLoad, omega);
}

// The impedance of a network tree at angular frequency omega.
Complex impedanceOf(const Network& network, double omega) {
  const Complex s(0, omega);
  if (network.join == Join::kPart) {
    const Part& part = network.part;
    switch (part.kind) {
      case PartKind::kInductor:
        return s * part.value;
      case PartKind::kCapacitor:
        return 1.0 / (s * part.value);
      case PartKind::kResistor:
        return part.value;
    }
  }
  Complex sum = 0;
  for (const Network& member : network.members) {
    const Complex z = impedanceOf(member, omega);
    sum += network.join == Join::kSeries ? z : 1.0 / z;
  }
  return network.join == Join::kSeries ? sum : 1.0 / sum;
}

// A real ladder's loss from its networks alone, by the tests' own chain.
double treeLossDb(const Ladder& ladder, double hertz) {
  const double omega = kTwoPi * hertz;
  Complex a = 1, b = 0, c = 0, d = 1;
  for (const LadderBranch& branch : ladder.branches) {
    const Complex z = impedanceOf(*branch.network, omega);
    if (branch.series) {
      b += a * z;
      d += c * z;
    } else {
      a += b / z;
      c += d / z;
    }
  }
  const double rs = ladder.rSource;
  const double rl = ladder.rLoad;
  const Complex den = a * rl + b + c * rs * rl + d * rs;
  return -10 * std::log10(4 * rs * rl / std::norm(den));
}

// A real ladder of single parts and L-C resonators as the shared test
// evaluator's branches; nothing for any other network.
std::optional<std::vector<testing::LadderBranch>> resonatorBranches(
    const Ladder& ladder) {
  std::vector<testing::LadderBranch> branches;
  for (const LadderBranch& branch : ladder.branches) {
    const Network& n = *branch.network;
    testing::LadderBranch t;
    t.series = branch.series;
    const auto take = [&t](const Part& part) {
      if (part.kind == PartKind::kInductor) t.inductance = part.value;
      if (part.kind == PartKind::kCapacitor) t.capacitance = part.value;
    };
    if (n.join == Join::kPart) {
      take(n.part);
    } else if (n.members.size() == 2 && n.members[0].join == Join::kPart &&
               n.members[1].join == Join::kPart &&
               n.members[0].part.kind != n.members[1].part.kind) {
      take(n.members[0].part);
      take(n.members[1].part);
      t.resonatorParallel = n.join == Join::kParallel;
    } else {
      return std::nullopt;
    }
    branches.push_back(t);
  }
  return branches;
}

// The prototype frequency a real one maps to, from the transformations'
// definitions in rad/s: w / wc, wc / w, (w^2 - w0^2) / (w B) and
// B w / (w0^2 - w^2), with w0^2 = w1 w2 and B = w2 - w1.
double mappedOmega(const FrequencyBand& band, double hertz) {
  const double w = kTwoPi * hertz;
  const double wc = kTwoPi * band.cutoffHz;
  const double w1 = kTwoPi * band.lowerHz;
  const double w2 = kTwoPi * band.upperHz;
  switch (band.transformation) {
    case Transformation::kLowpass:
      return w / wc;
    case Transformation::kHighpass:
      return wc / w;
    case Transformation::kBandpass:
      return std::abs((w * w - w1 * w2) / (w * (w2 - w1)));
    case Transformation::kBandstop:
      return std::abs((w2 - w1) * w / (w1 * w2 - w * w));
  }
  return 0;
}

// `count` frequencies spread evenly in log frequency over from..to.
std::vector<double> logSweep(double from, double to, int count) {
  std::vector<double> hertz;
  for (int k = 0; k < count; ++k) {
    hertz.push_back(from * std::pow(to / from, k / (count - 1.0)));
  }
  return hertz;
}

// The sweep around a band: two decades either side of its cut-off or
// centre.
std::vector<double> sweepOf(const FrequencyBand& band, int count) {
  const double centre = band.cutoffHz != 0
                            ? band.cutoffHz
                            : std::sqrt(band.lowerHz * band.upperHz);
  return logSweep(centre / 100, centre * 100, count);
}

// The smaller loss a part in 1E10 either side of `hertz`: the depth of a
// notch there, where the ideal ladder's own loss is no number.
double lossNextTo(const Ladder& ladder, double hertz) {
  return std::min(
      twoPortResponse(ladder, hertz * (1 - 1e-10)).insertionLossDb(),
      twoPortResponse(ladder, hertz * (1 + 1e-10)).insertionLossDb());
}

// ---------------------------------------------------------------------
// The prototypes: a design's g values and the synthesized responses.

struct Prototype {
  std::string label;
  PrototypeLadder ladder;
  double edgeLossDb = 0;  // the loss at 1 rad/s: 3 dB, or the ripple
  // How far the prototype's own loss at 1 rad/s may lie from that: the
  // designs keep the shift of their single-precision pi / 2 (some 4E-6 dB
  // for a Butterworth), the synthesized ladders are exact.
  double edgeToleranceDb = 1e-6;
  // Where its stop band starts (the elliptic stop-band edge; twice the
  // cut-off for an all-pole response) and the loss there.
  double stopOmega = 2;
  bool elliptic = false;
  int order = 0;
};

PrototypeLadder synthesized(const PrototypeSynthesis& synthesis) {
  EXPECT_TRUE(synthesis.ok()) << synthesis.error;
  return synthesis.ladder;
}

Prototype fromDesign(std::string label, const FilterDesign& design,
                     double edgeLossDb) {
  return {std::move(label),
          designPrototypeLadder(design),
          edgeLossDb,
          1e-5,
          2,
          false,
          static_cast<int>(design.poleCount)};
}

Prototype allPole(std::string label, const PrototypeSynthesis& synthesis,
                  int n) {
  return {std::move(label),
          synthesized(synthesis),
          kHalfPowerDb,
          1e-6,
          2,
          false,
          n};
}

Prototype elliptic(int n, double rippleDb, double stopEdge, double rLoad,
                   bool seriesFirst) {
  std::ostringstream label;
  label << "elliptic n=" << n << " " << rippleDb << " dB edge " << stopEdge
        << " r=" << rLoad << (seriesFirst ? " series first" : " shunt first");
  return {
      label.str(),
      synthesized(ellipticLadder(n, rippleDb, stopEdge, rLoad, seriesFirst)),
      rippleDb,
      1e-6,
      stopEdge,
      true,
      n};
}

// Equal terminations: the edges lie exactly at 3 dB or the ripple.
std::vector<Prototype> matchedPrototypes() {
  return {
      fromDesign("Butterworth n=5 series first",
                 testing::butterworthFilter(5, 1, true).design, kHalfPowerDb),
      fromDesign("Chebyshev n=5 0.5 dB shunt first",
                 testing::chebyshevFilter(5, 1, 0.5f, false).design, 0.5),
      allPole("Bessel n=5 shunt first", besselLadder(5, 1, false), 5),
      allPole("Bessel n=4 series first", besselLadder(4, 1, true), 4),
      elliptic(5, 0.1, 1.5, 1, false),
      elliptic(4, 0.5, 1.8, 1, true),
      elliptic(7, 0.05, 1.3, 1, true),
  };
}

// Every response, unequal terminations among them.
std::vector<Prototype> allPrototypes() {
  std::vector<Prototype> all = matchedPrototypes();
  const auto more = std::vector<Prototype>{
      fromDesign("Butterworth n=4 r=2",
                 testing::butterworthFilter(4, 2, true).design, 0),
      fromDesign("Chebyshev n=6 0.1 dB r=0.5",
                 testing::chebyshevFilter(6, 0.5f, 0.1f, false).design, 0),
      allPole("Bessel n=6 r=3 series first", besselLadder(6, 3, true), 6),
      allPole("Gaussian n=5", gaussianLadder(5, 1, false), 5),
      allPole("Legendre n=5", legendreLadder(5, 1, true), 5),
      allPole("Legendre n=4 r=0.5", legendreLadder(4, 0.5, false), 4),
      elliptic(3, 0.17729, 2.790428, 1, false),
      elliptic(6, 0.2, 1.4, 0.6, false),
      elliptic(9, 0.1, 1.2, 1, false),
  };
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

struct NamedBand {
  std::string label;
  FrequencyBand band;
  double rSource;
};

std::vector<NamedBand> bands() {
  return {
      {"lowpass 10 MHz, 50 ohms", lowpassTransformation(10e6), 50},
      {"highpass 10 MHz, 75 ohms", highpassTransformation(10e6), 75},
      {"bandpass 88-108 MHz, 50 ohms", bandpassTransformation(88e6, 108e6), 50},
      {"bandpass 1-2 kHz, 600 ohms", bandpassTransformation(1e3, 2e3), 600},
      {"bandstop 1-2 MHz, 50 ohms", bandstopTransformation(1e6, 2e6), 50},
      {"bandstop 10.6-10.8 MHz, 50 ohms",
       bandstopTransformation(10.6e6, 10.8e6), 50},
  };
}

// ---------------------------------------------------------------------
// Shapes and names.

std::string shapeOf(const Network& n) {
  if (n.join == Join::kPart) return n.part.name;
  std::string text = n.join == Join::kSeries ? "series(" : "parallel(";
  for (std::size_t i = 0; i < n.members.size(); ++i) {
    text += (i ? "," : "") + shapeOf(n.members[i]);
  }
  return text + ")";
}

TEST(PrototypeLadderShapes, EachArmBecomesItsTreeNamedByPosition) {
  // The arm under test sits at position 3, after two plain elements.
  struct Case {
    const char* label;
    PrototypeBranch arm;
    FrequencyBand band;
    const char* shape;
    BranchKind kind;
  } cases[] = {
      // Lowpass: parts stay parts.
      {"lowpass series L",
       {true, 1.2, 0},
       lowpassTransformation(1e6),
       "L3",
       BranchKind::kInductor},
      {"lowpass shunt C",
       {false, 0, 1.2},
       lowpassTransformation(1e6),
       "C3",
       BranchKind::kCapacitor},
      {"lowpass tank",
       {true, 1.2, 0.3},
       lowpassTransformation(1e6),
       "parallel(L3,C3)",
       BranchKind::kParallelResonator},
      {"lowpass shunt L-C",
       {false, 0.3, 1.2},
       lowpassTransformation(1e6),
       "series(L3,C3)",
       BranchKind::kSeriesResonator},
      // Highpass: an inductor becomes a capacitor and back.
      {"highpass series L",
       {true, 1.2, 0},
       highpassTransformation(1e6),
       "C3",
       BranchKind::kCapacitor},
      {"highpass shunt C",
       {false, 0, 1.2},
       highpassTransformation(1e6),
       "L3",
       BranchKind::kInductor},
      {"highpass tank",
       {true, 1.2, 0.3},
       highpassTransformation(1e6),
       "parallel(C3,L3)",
       BranchKind::kParallelResonator},
      {"highpass shunt L-C",
       {false, 0.3, 1.2},
       highpassTransformation(1e6),
       "series(C3,L3)",
       BranchKind::kSeriesResonator},
      // Bandpass: L -> series(L, C), C -> parallel(L, C).
      {"bandpass series L",
       {true, 1.2, 0},
       bandpassTransformation(1e6, 2e6),
       "series(L3,C3)",
       BranchKind::kSeriesResonator},
      {"bandpass shunt C",
       {false, 0, 1.2},
       bandpassTransformation(1e6, 2e6),
       "parallel(L3,C3)",
       BranchKind::kParallelResonator},
      {"bandpass tank",
       {true, 1.2, 0.3},
       bandpassTransformation(1e6, 2e6),
       "parallel(series(L3a,C3a),L3b,C3b)",
       BranchKind::kNetwork},
      {"bandpass shunt L-C",
       {false, 0.3, 1.2},
       bandpassTransformation(1e6, 2e6),
       "series(L3a,C3a,parallel(L3b,C3b))",
       BranchKind::kNetwork},
      // Bandstop: L -> parallel(L, C), C -> series(L, C).
      {"bandstop series L",
       {true, 1.2, 0},
       bandstopTransformation(1e6, 2e6),
       "parallel(L3,C3)",
       BranchKind::kParallelResonator},
      {"bandstop shunt C",
       {false, 0, 1.2},
       bandstopTransformation(1e6, 2e6),
       "series(L3,C3)",
       BranchKind::kSeriesResonator},
      {"bandstop tank",
       {true, 1.2, 0.3},
       bandstopTransformation(1e6, 2e6),
       "parallel(L3a,C3a,series(L3b,C3b))",
       BranchKind::kNetwork},
      {"bandstop shunt L-C",
       {false, 0.3, 1.2},
       bandstopTransformation(1e6, 2e6),
       "series(parallel(L3a,C3a),L3b,C3b)",
       BranchKind::kNetwork},
  };
  for (const Case& c : cases) {
    const auto plain = [](bool series) {
      return series ? PrototypeBranch{true, 0.5, 0}
                    : PrototypeBranch{false, 0, 0.5};
    };
    PrototypeLadder p;
    p.branches = {plain(!c.arm.series), plain(c.arm.series), c.arm};
    const Ladder ladder = prototypeBandLadder(p, c.band, 50);
    ASSERT_EQ(ladder.branches.size(), 3u) << c.label;
    const LadderBranch& arm = ladder.branches[2];
    EXPECT_EQ(arm.series, c.arm.series) << c.label;
    ASSERT_TRUE(arm.network.has_value()) << c.label;
    EXPECT_EQ(shapeOf(*arm.network), c.shape) << c.label;
    EXPECT_EQ(arm.kind, c.kind) << c.label;
    // Every name in the ladder is unique, as a netlist needs.
    std::vector<std::string> names;
    for (const Part& part : ladderParts(ladder)) names.push_back(part.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end())
        << c.label;
  }
}

TEST(PrototypeLadderShapes, DesignValuesFollowTheLeadingElement) {
  // g = 1, 2, 1 shunt first as a bandstop of 1 to 2 MHz at 50 ohms; worked
  // by hand: 50 / (2 pi 1E6) = 7.9577 uH, 1 / (50 2 pi 2E6) = 1.5915 nF.
  FilterDesign design;
  design.poleCount = 3;
  design.normalizedLoad = 1;
  design.leadingElement = 2;
  design.prototypeValues[1] = 1;
  design.prototypeValues[2] = 2;
  design.prototypeValues[3] = 1;
  const Ladder ladder =
      designBandLadder(design, bandstopTransformation(1e6, 2e6), 50);
  ASSERT_EQ(ladder.branches.size(), 3u);
  EXPECT_EQ(ladder.rSource, 50);
  EXPECT_EQ(ladder.rLoad, 50);
  struct Case {
    std::size_t branch;
    bool series;
    BranchKind kind;
    double henries;
    double farads;
  } cases[] = {
      {0, false, BranchKind::kSeriesResonator, 7.957747154594767e-6,
       1.5915494309189535e-9},
      {1, true, BranchKind::kParallelResonator, 7.957747154594767e-6,
       1.5915494309189535e-9},
      {2, false, BranchKind::kSeriesResonator, 7.957747154594767e-6,
       1.5915494309189535e-9},
  };
  for (const Case& c : cases) {
    const LadderBranch& b = ladder.branches[c.branch];
    EXPECT_EQ(b.series, c.series) << "branch " << c.branch;
    EXPECT_EQ(b.kind, c.kind) << "branch " << c.branch;
    EXPECT_NEAR(b.inductance, c.henries, 1e-12 * c.henries)
        << "branch " << c.branch;
    EXPECT_NEAR(b.capacitance, c.farads, 1e-12 * c.farads)
        << "branch " << c.branch;
  }
  // Series first the same values turn round: a series arm first.
  design.leadingElement = 1;
  const Ladder seriesFirst =
      designBandLadder(design, bandstopTransformation(1e6, 2e6), 50);
  EXPECT_TRUE(seriesFirst.branches[0].series);
  EXPECT_FALSE(seriesFirst.branches[1].series);
}

// ---------------------------------------------------------------------
// The physics: each real ladder is its prototype at the mapped frequency.

TEST(PrototypeLadderPhysics, RealLadderIsThePrototypeAtTheMappedFrequency) {
  // 1E-6 dB is far below what a 2 pi of 6.28318 would shift near a band
  // edge (0.8 ppm in frequency, some 1E-5 dB on these slopes).
  for (const Prototype& p : allPrototypes()) {
    for (const NamedBand& b : bands()) {
      SCOPED_TRACE(p.label + ", " + b.label);
      const Ladder ladder = prototypeBandLadder(p.ladder, b.band, b.rSource);
      EXPECT_DOUBLE_EQ(ladder.rLoad, b.rSource * p.ladder.rLoad);
      int failures = 0;
      for (const double hertz : sweepOf(b.band, 4001)) {
        const double expected =
            prototypeLossDb(p.ladder, mappedOmega(b.band, hertz));
        const double actual = twoPortResponse(ladder, hertz).insertionLossDb();
        // The deepest notches hold no digits in dB: beyond 150 dB only
        // the depth is checked.
        if (expected > 150) {
          EXPECT_GT(actual, 140) << "at " << hertz << " Hz";
          continue;
        }
        if (std::abs(actual - expected) > 1e-6 && ++failures <= 5) {
          ADD_FAILURE() << "at " << hertz << " Hz: " << actual
                        << " dB, the prototype " << expected << " dB";
        }
      }
      EXPECT_EQ(failures, 0);
    }
  }
}

// ---------------------------------------------------------------------
// Bandstops of every response.

// The loss the prototype has where its stop band starts.
double stopFigureDb(const Prototype& p) {
  return prototypeLossDb(p.ladder, p.stopOmega);
}

TEST(BandstopLadders, PassAtTheEdgesAndNotchAtTheCentre) {
  const double f1 = 1e6, f2 = 2e6;
  const double centre = std::sqrt(f1 * f2);
  const FrequencyBand band = bandstopTransformation(f1, f2);
  for (const Prototype& p : matchedPrototypes()) {
    SCOPED_TRACE(p.label);
    const Ladder ladder = prototypeBandLadder(p.ladder, band, 50);
    const auto shared = resonatorBranches(ladder);
    // Three evaluators: the product's, the tests' own over the networks,
    // and for resonator ladders the shared test evaluator.
    const auto losses = [&](double hertz) {
      std::vector<double> dB = {
          twoPortResponse(ladder, hertz).insertionLossDb(),
          treeLossDb(ladder, hertz)};
      if (shared) {
        dB.push_back(
            -testing::transducerGainDb(*shared, 50, 50, kTwoPi * hertz));
      }
      return dB;
    };
    EXPECT_EQ(shared.has_value(), !p.elliptic);
    // Both edges lose what the prototype loses at 1 rad/s.
    const double edgeDb = prototypeLossDb(p.ladder, 1);
    EXPECT_NEAR(edgeDb, p.edgeLossDb, p.edgeToleranceDb);
    for (const double edge : {f1, f2}) {
      for (const double dB : losses(edge)) {
        EXPECT_NEAR(dB, edgeDb, 1e-6) << "edge " << edge << " Hz";
      }
    }
    // The notch at the geometric centre: deeper than 150 dB a part in 1E9
    // either side, and deeper the nearer the centre on both sides. (At
    // the centre itself an ideal resonator's impedance is exactly 0 or
    // infinite, and the chain gives no number.)
    for (const double side : {-1.0, 1.0}) {
      double previous = 0;
      for (const double offset : {1e-2, 1e-4, 1e-6, 1e-9}) {
        const std::vector<double> dB = losses(centre * (1 + side * offset));
        for (const double loss : dB) {
          EXPECT_GT(loss, previous) << "at " << side * offset << " off";
        }
        previous = *std::min_element(dB.begin(), dB.end());
      }
      EXPECT_GT(previous, 150) << "at " << side * 1e-9 << " off centre";
    }
    // Inside the stop band (where the prototype sees its stop band) the
    // loss is at least the prototype's there.
    const double figure = stopFigureDb(p);
    int inside = 0;
    for (const double hertz : logSweep(f1, f2, 2001)) {
      if (mappedOmega(band, hertz) < p.stopOmega) continue;
      ++inside;
      for (const double dB : losses(hertz)) {
        EXPECT_GT(dB, figure - 1e-6) << "at " << hertz << " Hz";
      }
    }
    EXPECT_GT(inside, 100);
    // The report: the centre, and for an elliptic the stop band's edges
    // where the loss is the minimum attenuation.
    std::vector<double> zeros;
    std::optional<EllipticStopband> stop;
    if (p.elliptic) {
      const PrototypeSynthesis s =
          ellipticLadder(p.order, p.edgeLossDb, p.stopOmega, 1,
                         p.ladder.branches.front().series);
      zeros = s.transmissionZeros;
      stop = ellipticStopbandForEdge(p.order, p.edgeLossDb, p.stopOmega);
      ASSERT_TRUE(stop->ok()) << stop->error;
      EXPECT_NEAR(stop->attenuationDb, figure, 1e-6);
    }
    const BandFigures figures = bandFigures(band, zeros, stop);
    EXPECT_NEAR(figures.centreHz, centre, 1e-9 * centre);
    EXPECT_EQ(figures.bandwidthHz, f2 - f1);
    ASSERT_FALSE(figures.notchesHz.empty());
    EXPECT_EQ(figures.notchesHz.size(), 2 * zeros.size() + 1);
    for (const double notch : figures.notchesHz) {
      EXPECT_GT(lossNextTo(ladder, notch), 120) << "notch " << notch << " Hz";
      EXPECT_GT(notch, f1);
      EXPECT_LT(notch, f2);
    }
    if (p.elliptic) {
      ASSERT_EQ(figures.stopEdgesHz.size(), 2u);
      EXPECT_NEAR(figures.stopEdgesHz[0] * figures.stopEdgesHz[1], f1 * f2,
                  1e-9 * f1 * f2);
      for (const double edge : figures.stopEdgesHz) {
        EXPECT_NEAR(twoPortResponse(ladder, edge).insertionLossDb(), figure,
                    1e-6)
            << "stop edge " << edge << " Hz";
      }
      EXPECT_EQ(figures.stopAttenuationDb, stop->attenuationDb);
    } else {
      EXPECT_TRUE(figures.stopEdgesHz.empty());
    }
  }
}

// ngspice's output voltage, from a source of (RL+Rs)/RL volts, as S21 in
// dB: S21 = 2·V(out)·√(Rs/RL)·RL/(RL+Rs).
double s21FromVdb(double vdb, const Ladder& ladder) {
  const double rs = ladder.rSource;
  const double rl = ladder.rLoad;
  return vdb + 20 * std::log10(2 * std::sqrt(rs * rl) / (rl + rs));
}

TEST(BandstopLadders, NgspiceSimulatesTheirPspiceFiles) {
  if (!testing::ngspiceAvailable()) {
    GTEST_SKIP() << "ngspice is not installed: the bandstop files were NOT "
                    "simulated (install the Debian package ngspice)";
  }
  const double f1 = 1e6, f2 = 2e6;
  const double centre = std::sqrt(f1 * f2);
  const FrequencyBand band = bandstopTransformation(f1, f2);
  for (const Prototype& p : matchedPrototypes()) {
    SCOPED_TRACE(p.label);
    const Ladder ladder = prototypeBandLadder(p.ladder, band, 50);
    LadderFileHeader header;
    header.titleLines = {p.label + " Band Stop Filter"};
    header.circuitFileName = "STOP.CKT";
    header.spiceFileName = "STOP.CIR";
    header.frequencyUnit = "MHZ";
    header.frequencyScale = 1e6f;
    header.inductanceUnit = "uH";
    header.inductanceScale = 1e-6f;
    header.capacitanceUnit = "nF";
    header.capacitanceScale = 1e-9f;
    header.sweepStart = 0.1f;
    header.sweepStop = 10;
    header.sweepStep = 0.25f;
    header.detailStart = 1;
    header.detailStop = 2;
    // Enough digits that the file is the ladder within 1E-9 of each value.
    header.valueTolerance = 1e-9;
    testing::TempDir dir;
    const std::filesystem::path file = dir.path() / "STOP.CIR";
    testing::writeFile(file, ladderSpiceText(ladder, header));
    std::vector<double> hertz = {0.1e6, 0.5e6, 0.9e6, f1,    1.1e6, 1.3e6,
                                 1.7e6, 1.9e6, f2,    2.2e6, 4e6,   10e6};
    // At the very centre the output is exactly 0 V, whose dB ngspice
    // refuses; a part in 1E7 either side it is still deep.
    const double nearCentre[] = {centre * (1 - 1e-7), centre * (1 + 1e-7)};
    hertz.insert(hertz.end(), std::begin(nearCentre), std::end(nearCentre));
    const testing::SpiceRun run =
        testing::runNgspice(file, ladderOutputNode(ladder), hertz);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    ASSERT_TRUE(run.problems.empty()) << run.problems.front() << run.output;
    ASSERT_EQ(run.points.size(), hertz.size()) << run.output;
    const double figure = stopFigureDb(p);
    for (std::size_t k = 0; k < hertz.size(); ++k) {
      const double simulated = -s21FromVdb(run.points[k].vdb, ladder);
      const double evaluated =
          twoPortResponse(ladder, hertz[k]).insertionLossDb();
      if (std::abs(hertz[k] - centre) < 1e-6 * centre) {
        EXPECT_GT(simulated, std::max(figure, 100.0)) << "at " << hertz[k];
      } else {
        EXPECT_NEAR(simulated, evaluated, 0.01) << "at " << hertz[k] << " Hz";
      }
      if (hertz[k] == f1 || hertz[k] == f2) {
        EXPECT_NEAR(simulated, p.edgeLossDb, 0.01) << "edge " << hertz[k];
      }
    }
  }
}

// ---------------------------------------------------------------------
// Elliptic bandpass notches.

// The loss's local maximum between a and b (Hz), by golden section in log
// frequency.
double deepestBetween(const Ladder& ladder, double a, double b) {
  const auto loss = [&](double logHz) {
    return twoPortResponse(ladder, std::exp(logHz)).insertionLossDb();
  };
  double lo = std::log(a), hi = std::log(b);
  const double ratio = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 200 && hi - lo > 1e-15; ++i) {
    const double x1 = hi - ratio * (hi - lo);
    const double x2 = lo + ratio * (hi - lo);
    if (loss(x1) > loss(x2)) {
      hi = x2;  // the maximum lies left of x2
    } else {
      lo = x1;
    }
  }
  return std::exp((lo + hi) / 2);
}

TEST(EllipticBandpass, NotchesWhereThePrototypeZerosMapBothSides) {
  struct Case {
    Prototype prototype;
    double f1, f2;
  } cases[] = {
      {elliptic(5, 0.1, 1.5, 1, false), 88e6, 108e6},
      {elliptic(6, 0.2, 1.3, 1, false), 1e9, 1.2e9},
      {elliptic(7, 0.05, 1.3, 1, true), 10e3, 30e3},
      {elliptic(4, 0.5, 1.8, 2, true), 450e3, 460e3},
  };
  for (const Case& c : cases) {
    const Prototype& p = c.prototype;
    SCOPED_TRACE(p.label);
    const FrequencyBand band = bandpassTransformation(c.f1, c.f2);
    const Ladder ladder = prototypeBandLadder(p.ladder, band, 50);
    // The prototype's notches from its own arms: each L-C arm resonates
    // at 1 / sqrt(LC). Each maps to the two roots of
    // f^2 - W (f2 - f1) f - f1 f2 = 0.
    std::vector<double> expected;
    for (const PrototypeBranch& arm : p.ladder.branches) {
      if (arm.inductance == 0 || arm.capacitance == 0) continue;
      const double w = 1 / std::sqrt(arm.inductance * arm.capacitance);
      const double wb = w * (c.f2 - c.f1);
      const double upper = (wb + std::sqrt(wb * wb + 4 * c.f1 * c.f2)) / 2;
      expected.push_back(upper);
      expected.push_back(upper - wb);  // the root of -W: f1 f2 / upper
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_FALSE(expected.empty());
    // The notches found on the ladder's own response: the local maxima
    // of the loss above 60 dB on a fine grid, refined.
    std::vector<double> found;
    const std::vector<double> grid =
        logSweep(expected.front() / 1.5, expected.back() * 1.5, 20001);
    for (std::size_t k = 1; k + 1 < grid.size(); ++k) {
      const double here = twoPortResponse(ladder, grid[k]).insertionLossDb();
      if (here > 60 &&
          here > twoPortResponse(ladder, grid[k - 1]).insertionLossDb() &&
          here >= twoPortResponse(ladder, grid[k + 1]).insertionLossDb()) {
        found.push_back(deepestBetween(ladder, grid[k - 1], grid[k + 1]));
      }
    }
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t k = 0; k < found.size(); ++k) {
      EXPECT_NEAR(found[k], expected[k], 1e-9 * expected[k]) << "notch " << k;
      EXPECT_GT(lossNextTo(ladder, expected[k]), 120) << "notch " << k;
      // Below and above the passband, in geometric pairs about its centre.
      EXPECT_TRUE(found[k] < c.f1 || found[k] > c.f2) << "notch " << k;
      const double partner = found[found.size() - 1 - k];
      EXPECT_NEAR(found[k] * partner, c.f1 * c.f2, 1e-9 * c.f1 * c.f2)
          << "notch " << k;
    }
    // The report names the same notches, and the passband edges pass at
    // the ripple.
    const PrototypeSynthesis s =
        ellipticLadder(p.order, p.edgeLossDb, p.stopOmega, p.ladder.rLoad,
                       p.ladder.branches.front().series);
    const BandFigures figures = bandFigures(band, s.transmissionZeros);
    for (const double edge : {c.f1, c.f2}) {
      EXPECT_NEAR(twoPortResponse(ladder, edge).insertionLossDb(),
                  prototypeLossDb(p.ladder, 1), 1e-6)
          << "edge " << edge << " Hz";
    }
    ASSERT_EQ(figures.notchesHz.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      EXPECT_NEAR(figures.notchesHz[k], expected[k], 1e-12 * expected[k]);
    }
  }
}

// ---------------------------------------------------------------------
// scipy's transformed transfer functions.

struct ScipyCase {
  const char* label;
  bool elliptic;
  int n;
  double rippleDb;
  double attenuationDb;
  double stopEdge;
  Transformation transformation;
  double f1, f2;
  std::vector<double> hertz;
  std::vector<double> lossDb;
};
#include "prototype_ladders_oracle.inc"

TEST(PrototypeLadderOracle, ScipyTransformsGiveTheSameLosses) {
  for (const ScipyCase& c : kScipyCases) {
    SCOPED_TRACE(c.label);
    const PrototypeSynthesis s =
        c.elliptic ? ellipticLadder(c.n, c.rippleDb, c.stopEdge, 1, false)
                   : besselLadder(c.n, 1, false);
    ASSERT_TRUE(s.ok()) << s.error;
    FrequencyBand band;
    switch (c.transformation) {
      case Transformation::kHighpass:
        band = highpassTransformation(c.f1);
        break;
      case Transformation::kBandpass:
        band = bandpassTransformation(c.f1, c.f2);
        break;
      default:
        band = bandstopTransformation(c.f1, c.f2);
        break;
    }
    const Ladder ladder = prototypeBandLadder(s.ladder, band, 50);
    ASSERT_EQ(c.hertz.size(), c.lossDb.size());
    for (std::size_t k = 0; k < c.hertz.size(); ++k) {
      EXPECT_NEAR(twoPortResponse(ladder, c.hertz[k]).insertionLossDb(),
                  c.lossDb[k], 1e-6)
          << "at " << c.hertz[k] << " Hz";
    }
    // And the elliptic stop band where scipy puts it.
    if (c.elliptic) {
      const EllipticStopband stop =
          ellipticStopbandForEdge(c.n, c.rippleDb, c.stopEdge);
      ASSERT_TRUE(stop.ok()) << stop.error;
      const BandFigures figures = bandFigures(band, s.transmissionZeros, stop);
      for (const double edge : figures.stopEdgesHz) {
        EXPECT_NEAR(twoPortResponse(ladder, edge).insertionLossDb(),
                    c.attenuationDb, 1e-6)
            << "stop edge " << edge << " Hz";
      }
    }
  }
}

// ---------------------------------------------------------------------
// The mapping's own numbers, from worked examples.

TEST(PrototypeLadderBands, RealAndPrototypeFrequenciesCorrespond) {
  struct Case {
    const char* label;
    FrequencyBand band;
    double hertz;
    double omega;
  } cases[] = {
      {"lowpass at its cut-off", lowpassTransformation(10e6), 10e6, 1},
      {"lowpass at twice it", lowpassTransformation(10e6), 20e6, 2},
      {"highpass at half its cut-off", highpassTransformation(10e6), 5e6, 2},
      {"bandpass lower edge", bandpassTransformation(1e6, 2e6), 1e6, 1},
      {"bandpass upper edge", bandpassTransformation(1e6, 2e6), 2e6, 1},
      // |4 - 2| / (2 1) = 1... at 4 MHz: (16 - 2) / (4 1) = 3.5
      {"bandpass at 4 MHz", bandpassTransformation(1e6, 2e6), 4e6, 3.5},
      {"bandstop lower edge", bandstopTransformation(1e6, 2e6), 1e6, 1},
      {"bandstop upper edge", bandstopTransformation(1e6, 2e6), 2e6, 1},
      // 1 1.2 / (2 - 1.44) = 2.142857
      {"bandstop at 1.2 MHz", bandstopTransformation(1e6, 2e6), 1.2e6,
       1.2 / 0.56},
      // 1 4 / |2 - 16| = 0.285714
      {"bandstop at 4 MHz", bandstopTransformation(1e6, 2e6), 4e6, 4 / 14.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(prototypeFrequency(c.band, c.hertz), c.omega, 1e-12 * c.omega)
        << c.label;
    // And back: the real frequencies of that prototype frequency include
    // this one; two of them for a band, their product f1 f2.
    const std::vector<double> back = bandFrequencies(c.band, c.omega);
    const bool twoEdges = c.band.cutoffHz == 0;
    ASSERT_EQ(back.size(), twoEdges ? 2u : 1u) << c.label;
    EXPECT_TRUE(std::any_of(back.begin(), back.end(), [&](double f) {
      return std::abs(f - c.hertz) < 1e-9 * c.hertz;
    })) << c.label;
    if (twoEdges) {
      EXPECT_LT(back[0], back[1]) << c.label;
      EXPECT_NEAR(back[0] * back[1], c.band.lowerHz * c.band.upperHz,
                  1e-9 * c.band.lowerHz * c.band.upperHz)
          << c.label;
    }
  }
  EXPECT_TRUE(
      std::isinf(prototypeFrequency(bandstopTransformation(1e6, 4e6), 2e6)));
  EXPECT_TRUE(std::isinf(prototypeFrequency(highpassTransformation(1e6), 0)));
  EXPECT_TRUE(
      std::isinf(prototypeFrequency(bandpassTransformation(1e6, 4e6), 0)));
}

TEST(PrototypeLadderBands, EllipticLowpassReportWorkedExample) {
  // n = 3, 0.17729 dB, stop edge 2.790428 rad/s, notch 3.19513 rad/s, at
  // 10 MHz: the stop edge at 27.90428 MHz, the notch at 31.9513 MHz.
  const PrototypeSynthesis s = ellipticLadder(3, 0.17729, 2.790428, 1, false);
  ASSERT_TRUE(s.ok()) << s.error;
  const EllipticStopband stop = ellipticStopbandForEdge(3, 0.17729, 2.790428);
  const BandFigures f =
      bandFigures(lowpassTransformation(10e6), s.transmissionZeros, stop);
  EXPECT_EQ(f.centreHz, 10e6);
  EXPECT_EQ(f.bandwidthHz, 0);
  ASSERT_EQ(f.stopEdgesHz.size(), 1u);
  EXPECT_NEAR(f.stopEdgesHz[0], 27.90428e6, 1);
  ASSERT_EQ(f.notchesHz.size(), 1u);
  EXPECT_NEAR(f.notchesHz[0], 31.9513e6, 100);
  EXPECT_NEAR(f.stopAttenuationDb, 36.14, 0.01);
  // A highpass at 10 MHz mirrors it: 10 / 2.790428 MHz, 10 / 3.19513 MHz.
  const BandFigures h =
      bandFigures(highpassTransformation(10e6), s.transmissionZeros, stop);
  ASSERT_EQ(h.stopEdgesHz.size(), 1u);
  EXPECT_NEAR(h.stopEdgesHz[0], 10e6 / 2.790428, 1);
  ASSERT_EQ(h.notchesHz.size(), 1u);
  EXPECT_NEAR(h.notchesHz[0], 10e6 / 3.19513, 10);  // six digits given
}

}  // namespace
}  // namespace korvel
