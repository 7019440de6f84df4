// Sweeps and the figures measured on a response: the frequency grids, the
// default sweep and passband of each record kind, the 3 dB frequencies
// and other edges where the responses' own formulas put them, and the
// worst passband return loss of equal-ripple designs.
#include "core/ladder/ladder_figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/ladder/component_loss.h"
#include "core/ladder/ladder_check.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/prototype_ladders.h"
#include "core/ladder/sweep.h"
#include "support/designed_filters.h"

namespace korvel {
namespace {

using testing::DesignedFilter;

TEST(Sweep, LogAndLinearGrids) {
  struct Case {
    const char* name;
    Sweep sweep;
  } cases[] = {
      {"401 log", {10e6, 1e9, 401, SweepSpacing::kLogarithmic}},
      {"11 log", {1e3, 1e4, 11, SweepSpacing::kLogarithmic}},
      {"2 log", {5, 7, 2, SweepSpacing::kLogarithmic}},
      {"101 lin", {88e6, 108e6, 101, SweepSpacing::kLinear}},
      {"3 lin", {0, 2, 3, SweepSpacing::kLinear}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> f = sweepFrequencies(c.sweep);
    ASSERT_EQ(f.size(), static_cast<std::size_t>(c.sweep.points));
    EXPECT_EQ(f.front(), c.sweep.startHz);
    EXPECT_EQ(f.back(), c.sweep.stopHz);
    const double n = c.sweep.points - 1;
    for (std::size_t i = 1; i < f.size(); ++i) {
      if (c.sweep.spacing == SweepSpacing::kLogarithmic) {
        EXPECT_NEAR(f[i] / f[i - 1],
                    std::pow(c.sweep.stopHz / c.sweep.startHz, 1 / n), 1e-12)
            << i;
      } else {
        EXPECT_NEAR(f[i] - f[i - 1], (c.sweep.stopHz - c.sweep.startHz) / n,
                    1e-9 * c.sweep.stopHz)
            << i;
      }
    }
  }
  // 1 kHz to 10 kHz in 11 log points: 1000·10^(i/10).
  const std::vector<double> decade =
      sweepFrequencies({1e3, 1e4, 11, SweepSpacing::kLogarithmic});
  EXPECT_NEAR(decade[5], 1e3 * std::sqrt(10.0), 1e-9);
  EXPECT_EQ(sweepFrequencies({3, 9, 1, SweepSpacing::kLogarithmic}),
            std::vector<double>{3});
  EXPECT_TRUE(sweepFrequencies({3, 9, 0, SweepSpacing::kLinear}).empty());
  // A span whose ratio no double holds (1E-294 Hz to 1E15 Hz) is spread
  // evenly in log frequency too: finite, rising, 10^(309/4) apart.
  const std::vector<double> wide =
      sweepFrequencies({1e-294, 1e15, 5, SweepSpacing::kLogarithmic});
  ASSERT_EQ(wide.size(), 5u);
  for (std::size_t i = 1; i < wide.size(); ++i) {
    ASSERT_TRUE(std::isfinite(wide[i])) << i;
    EXPECT_NEAR(std::log10(wide[i]) - std::log10(wide[i - 1]), 309.0 / 4, 1e-9)
        << i;
  }
}

TEST(Sweep, EachRecordKindsPassbandAndDefaultSweep) {
  const DesignedFilter p = testing::butterworthFilter(5, 1, true);
  struct Case {
    const char* name;
    DesignedFilter filter;
    PassbandShape shape;
    double lower, upper;  // the passband's
    double start, stop;   // the default sweep's
    double reference;
  } cases[] = {
      {"prototype", p, PassbandShape::kLowpass, 0, 1 / (2 * std::numbers::pi),
       0.1 / (2 * std::numbers::pi), 10 / (2 * std::numbers::pi),
       0.01 / (2 * std::numbers::pi)},
      {"lowpass", testing::lowpassFilter(p, 50, 100e6f, testing::kGigahertz),
       PassbandShape::kLowpass, 0, 100e6, 10e6, 1e9, 1e6},
      {"highpass", testing::highpassFilter(p, 50, 88e6f, testing::kMegahertz),
       PassbandShape::kHighpass, 88e6, 0, 8.8e6, 880e6, 8.8e9},
      {"bandpass",
       testing::bandpassFilter(p, 50, 88e6f, 108e6f, testing::kMegahertz),
       PassbandShape::kBandpass, 88e6, 108e6, 88e6 / 3, 324e6,
       std::sqrt(88e6 * 108e6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Passband band = recordPassband(c.filter.circuit);
    EXPECT_EQ(band.shape, c.shape);
    // Exactly the decimal frequencies, though the record holds singles.
    EXPECT_EQ(band.lowerHz, c.lower);
    EXPECT_EQ(band.upperHz, c.upper);
    EXPECT_NEAR(band.referenceHz(), c.reference, 1e-12 * c.reference);
    const Sweep sweep = defaultSweep(band);
    EXPECT_EQ(sweep.points, 401);
    EXPECT_EQ(sweep.spacing, SweepSpacing::kLogarithmic);
    EXPECT_NEAR(sweep.startHz, c.start, 1e-12 * c.start);
    EXPECT_NEAR(sweep.stopHz, c.stop, 1e-12 * c.stop);
  }
}

// A bandstop as the batch command's record describes one (kind 5): the stop
// band's edges 1 and 2 MHz, in MHZ.
CircuitRecord bandstopRecord() {
  CircuitRecord c;
  c.circuitKind = 5;
  c.lowerEdgeFrequency = 1e6f;
  c.upperEdgeFrequency = 2e6f;
  c.frequencyScale = 1e6f;
  c.frequencyUnit = "MHZ";
  return c;
}

TEST(Sweep, ABandstopPassesBelowAndAboveItsStopBand) {
  const Passband band = recordPassband(bandstopRecord());
  EXPECT_EQ(band.shape, PassbandShape::kBandstop);
  EXPECT_EQ(band.lowerHz, 1e6);
  EXPECT_EQ(band.upperHz, 2e6);
  // In the lower pass band, as a lowpass's reference is.
  EXPECT_NEAR(band.referenceHz(), 10e3, 1e-9);
  const Sweep sweep = defaultSweep(band);
  EXPECT_EQ(sweep.points, 401);
  EXPECT_EQ(sweep.spacing, SweepSpacing::kLogarithmic);
  EXPECT_NEAR(sweep.startHz, 1e6 / 3, 1e-6);
  EXPECT_NEAR(sweep.stopHz, 6e6, 1e-6);
}

// A bandpass's default sweep: the 401-point log grid from a third of the
// lower edge to three times the upper; a band holding fewer than 100 of its
// points is swept by 101 evenly spaced points instead of the grid's own
// inside it, 433 MHz 10 MHz wide as 88 to 108 MHz (35 of the grid's), and
// a wide band keeps the grid alone.
TEST(Sweep, ANarrowBandIsSweptDenselyBesideTheLogGrid) {
  struct Case {
    double lower, upper;
    bool dense;
  } cases[] = {{428e6, 438e6, true}, {88e6, 108e6, true}, {1e6, 100e6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lower);
    const std::vector<double> f =
        sweepFrequencies(defaultSweep(bandpassBand(c.lower, c.upper)));
    const double start = c.lower / 3;
    const double stop = c.upper * 3;
    std::vector<double> grid;
    for (int i = 0; i <= 400; ++i) {
      grid.push_back(start * std::pow(stop / start, i / 400.0));
    }
    std::vector<double> expected;
    for (const double g : grid) {
      if (!c.dense || g < c.lower) expected.push_back(g);
    }
    if (c.dense) {
      for (int k = 0; k <= 100; ++k) {
        expected.push_back(c.lower + (c.upper - c.lower) * k / 100);
      }
      for (const double g : grid) {
        if (g > c.upper) expected.push_back(g);
      }
    }
    ASSERT_EQ(f.size(), expected.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
      EXPECT_NEAR(f[i], expected[i], 1e-9 * expected[i]) << i;
      if (i > 0) {
        EXPECT_LT(f[i - 1], f[i]) << i;
      }
    }
    int inside = 0;
    for (const double x : f) inside += x >= c.lower && x <= c.upper;
    EXPECT_GE(inside, 100);
  }
}

// ε of an equal-ripple design with ripple Ap dB.
double epsilon(double rippleDb) {
  return std::sqrt(std::pow(10.0, rippleDb / 10) - 1);
}

// The prototype's attenuation in dB at Ω (rad/s) and the Ω beyond the band
// where it reaches `db`: Butterworth 10·log10(1 + Ω^2N); Chebyshev
// 10·log10(1 + ε²·T_N(Ω)²), T_N(Ω) = cos(N·acos Ω) within the band and
// cosh(N·acosh Ω) beyond it.
struct Attenuation {
  int n;
  double rippleDb;  // 0 for Butterworth

  double at(double omega) const {
    if (rippleDb == 0) return 10 * std::log10(1 + std::pow(omega, 2 * n));
    const double t = omega <= 1 ? std::cos(n * std::acos(omega))
                                : std::cosh(n * std::acosh(omega));
    return 10 * std::log10(1 + epsilon(rippleDb) * epsilon(rippleDb) * t * t);
  }
  double reaching(double db) const {
    const double x = std::pow(10.0, db / 10) - 1;
    if (rippleDb == 0) return std::pow(x, 1.0 / (2 * n));
    return std::cosh(std::acosh(std::sqrt(x) / epsilon(rippleDb)) / n);
  }
};

TEST(PassbandFigures, EdgesWhereTheResponsesPutThem) {
  // Each edge lies `drop` dB beyond the loss at the reference frequency,
  // which for a lowpass is 1 % of the cut-off (Ω = 0.01), for a bandpass
  // its centre (Ω = 0), for a highpass 100 times the cut-off (Ω = 0.01).
  struct Case {
    std::string name;
    Ladder ladder;
    Passband band;
    double dropDb;
    double lower, upper;  // expected edges, 0 for none
    double referenceLossDb;
  };
  std::vector<Case> cases;
  const double fc = 100e6;
  const double f0 = std::sqrt(88e6 * 108e6);
  // Ω → f for the bandpass: f = f0·(Ω·B/2f0 ± √((Ω·B/2f0)² + 1)).
  const auto bandEdges = [&](double omega) {
    const double x = omega * 20e6 / (2 * f0);
    const double root = std::sqrt(x * x + 1);
    return std::pair{f0 * (root - x), f0 * (root + x)};
  };
  for (int n = 2; n <= 10; ++n) {
    const std::vector<double> g = testing::butterworthG(n);
    const Attenuation a{n, 0};
    const double ref = a.at(0.01);
    cases.push_back({"Butterworth lowpass N=" + std::to_string(n),
                     testing::lowpassOf(g, 50, fc, n % 2 == 0), lowpassBand(fc),
                     kHalfPowerDb, 0, fc * a.reaching(ref + kHalfPowerDb),
                     ref});
    // A bandpass maps the cut-off exactly onto both band edges.
    cases.push_back({"Butterworth bandpass N=" + std::to_string(n),
                     testing::bandpassOf(g, 50, f0, 20e6, true),
                     bandpassBand(88e6, 108e6), kHalfPowerDb, 88e6, 108e6, 0});
  }
  for (int n : {3, 5, 7, 9}) {
    for (double ripple : {0.01, 0.1, 1.0}) {
      const std::vector<double> g = testing::chebyshevG(n, ripple);
      const std::string name =
          "Chebyshev " + std::to_string(ripple) + " dB N=" + std::to_string(n);
      const Attenuation a{n, ripple};
      const double ref = a.at(0.01);
      for (double drop : {kHalfPowerDb, 20.0}) {
        cases.push_back({name + " lowpass, " + std::to_string(drop) + " dB",
                         testing::lowpassOf(g, 50, fc, drop > 10),
                         lowpassBand(fc), drop, 0, fc * a.reaching(ref + drop),
                         ref});
      }
      const auto [lower, upper] = bandEdges(a.reaching(kHalfPowerDb));
      cases.push_back(
          {name + " bandpass", testing::bandpassOf(g, 50, f0, 20e6, false),
           bandpassBand(88e6, 108e6), kHalfPowerDb, lower, upper, 0});
    }
  }
  {
    // A highpass of unequal terminations (Butterworth, load 100 ohms): the
    // passband loses the mismatch, 10 log10(9/8) dB, and the 3 dB point
    // below that is the cut-off.
    const DesignedFilter f = testing::highpassFilter(
        testing::butterworthFilter(6, 2, true), 50, 1e9f, testing::kGigahertz);
    cases.push_back(
        {"Butterworth highpass, load 100 ohms",
         circuitLadder(f.circuit, f.design, ValueSource::kUnrounded),
         highpassBand(1e9), kHalfPowerDb, 1e9, 0, 10 * std::log10(9.0 / 8.0)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PassbandFigures figures = passbandFigures(c.ladder, c.band, c.dropDb);
    EXPECT_NEAR(figures.insertionLossDb, c.referenceLossDb, 1e-7);
    if (c.lower > 0) {
      ASSERT_TRUE(figures.lowerEdgeHz.has_value());
      // A record's single-precision parts hold about 1E-7.
      EXPECT_NEAR(*figures.lowerEdgeHz, c.lower, 1e-6 * c.lower);
    } else {
      EXPECT_FALSE(figures.lowerEdgeHz.has_value());
    }
    if (c.upper > 0) {
      ASSERT_TRUE(figures.upperEdgeHz.has_value());
      EXPECT_NEAR(*figures.upperEdgeHz, c.upper, 1e-9 * c.upper);
    } else {
      EXPECT_FALSE(figures.upperEdgeHz.has_value());
    }
  }
}

// A FilterDesign of g(0..N+1) (the source's 1, the elements, the load),
// leading element 1 (series) or 2 (shunt).
FilterDesign gDesign(const std::vector<double>& g, float leading) {
  FilterDesign design;
  const std::size_t n = g.size() - 2;
  design.poleCount = static_cast<float>(n);
  design.normalizedLoad = static_cast<float>(g.back());
  design.leadingElement = leading;
  for (std::size_t i = 1; i <= n; ++i) design.prototypeValues[i] = g[i];
  return design;
}

TEST(PassbandFigures, ABandstopsEdgesAreWhereItsPrototypeIsAtItsBandEdge) {
  // Under s -> B s / (s^2 + w0^2) the real ladder at f is the prototype at
  // W = B f / |f0^2 - f^2| (B = 1 MHz, f0^2 = 2E12 Hz^2), so the prototype
  // frequency W reaches back to f = (sqrt((B/W)^2 + 4 f0^2) -+ B/W) / 2,
  // one root below the notch and one above: W = 1 gives 1 and 2 MHz. Each
  // edge lies dropDb beyond the loss of its own pass band's reference:
  // 1 % of the lower edge (W = 0.01 / 1.9999) and 100 times the upper
  // (W = 200 / 39999).
  const double b = 1e6;
  const double f0Squared = 2e12;
  const auto omegaAt = [&](double f) {
    return b * f / std::fabs(f0Squared - f * f);
  };
  const auto edges = [&](double omega) {
    const double root = std::sqrt(b * b / (omega * omega) + 4 * f0Squared);
    return std::pair{(root - b / omega) / 2, (root + b / omega) / 2};
  };
  struct Case {
    std::string name;
    std::vector<double> g;
    float leading;
    Attenuation a;
  };
  const std::vector<Case> cases = {
      {"Butterworth N=3 (1, 2, 1) shunt first", {1, 1, 2, 1, 1}, 2, {3, 0}},
      {"Butterworth N=3 (1, 2, 1) series first", {1, 1, 2, 1, 1}, 1, {3, 0}},
      {"Butterworth N=6", testing::butterworthG(6), 2, {6, 0}},
      {"Chebyshev 0.5 dB N=5", testing::chebyshevG(5, 0.5), 1, {5, 0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ladder ladder = designBandLadder(
        gDesign(c.g, c.leading), bandstopTransformation(1e6, 2e6), 50);
    const PassbandFigures figures =
        passbandFigures(ladder, recordPassband(bandstopRecord()));
    const double lowerLoss = c.a.at(omegaAt(10e3));
    const double upperLoss = c.a.at(omegaAt(200e6));
    EXPECT_EQ(figures.referenceHz, 10e3);
    EXPECT_NEAR(figures.insertionLossDb, lowerLoss, 1e-9);
    ASSERT_TRUE(figures.lowerEdgeHz && figures.upperEdgeHz);
    const double lower = edges(c.a.reaching(lowerLoss + kHalfPowerDb)).first;
    const double upper = edges(c.a.reaching(upperLoss + kHalfPowerDb)).second;
    EXPECT_NEAR(*figures.lowerEdgeHz, lower, 1e-9 * lower);
    EXPECT_NEAR(*figures.upperEdgeHz, upper, 1e-9 * upper);
    if (c.a.rippleDb == 0) {
      // All-pole: the 3 dB points are the stop band's edges.
      EXPECT_NEAR(*figures.lowerEdgeHz, 1e6, 1e-6 * 1e6);
      EXPECT_NEAR(*figures.upperEdgeHz, 2e6, 1e-6 * 2e6);
    }
  }
}

TEST(PassbandFigures, ABuiltFilterLosesAtItsCentreAndNarrows) {
  // The published 6-pole bandpass built with inductors of Q 1400: 2.014 dB
  // at the centre; its 3 dB points, measured from that loss, lie inside
  // the lossless design's.
  const double width = 26.9e6;
  const double lower =
      0.5 * (std::sqrt(width * width + 4 * 2.3e9 * 2.3e9) - width);
  const Passband band = bandpassBand(lower, lower + width);
  const Ladder lossless =
      testing::bandpassOf(testing::chebyshevG(6, 0.01), 50, 2.3e9, width, true);
  ComponentQ q;
  q.inductorQ = 1400;
  q.hertz = 2.3e9;
  const PassbandFigures ideal = passbandFigures(lossless, band);
  const PassbandFigures built = passbandFigures(lossyLadder(lossless, q), band);
  EXPECT_NEAR(built.insertionLossDb, 2.014, 0.0006);
  ASSERT_TRUE(ideal.lowerEdgeHz && ideal.upperEdgeHz);
  ASSERT_TRUE(built.lowerEdgeHz && built.upperEdgeHz);
  // The lossless edges: T_6(Ω) = 1/ε beyond the ripple band edges.
  EXPECT_GT(*ideal.lowerEdgeHz, 2.2e9);
  EXPECT_LT(*ideal.lowerEdgeHz, lower);
  EXPECT_GT(*built.lowerEdgeHz, *ideal.lowerEdgeHz);
  EXPECT_LT(*built.upperEdgeHz, *ideal.upperEdgeHz);
}

TEST(WorstReturnLoss, EqualRippleDesignsReturnWhatTheirRipplePromises) {
  // −10·log10(1 − 10^(−Ap/10)): 0.1 dB gives 16.43 dB, 0.01 dB 26.38 dB.
  EXPECT_NEAR(-10 * std::log10(1 - std::pow(10.0, -0.01)), 16.43, 0.005);
  EXPECT_NEAR(-10 * std::log10(1 - std::pow(10.0, -0.001)), 26.38, 0.005);
  struct Case {
    std::string name;
    Ladder ladder;
    double low, high;
    double ripple;
  };
  std::vector<Case> cases;
  for (int n : {3, 5, 7, 9}) {
    for (double ripple : {0.01, 0.1, 0.5}) {
      const std::vector<double> g = testing::chebyshevG(n, ripple);
      const std::string name =
          std::to_string(ripple) + " dB N=" + std::to_string(n);
      cases.push_back({name + " lowpass", testing::lowpassOf(g, 50, 1e6, true),
                       0, 1e6, ripple});
      cases.push_back(
          {name + " bandpass",
           testing::bandpassOf(g, 50, std::sqrt(88e6 * 108e6), 20e6, false),
           88e6, 108e6, ripple});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WorstReturnLoss worst = worstReturnLoss(c.ladder, c.low, c.high);
    const double promised =
        -10 * std::log10(1 - std::pow(10.0, -c.ripple / 10));
    EXPECT_NEAR(worst.returnLossDb, promised, 1e-6);
    EXPECT_GE(worst.hertz, c.low);
    EXPECT_LE(worst.hertz, c.high);
    // It is the return loss there.
    EXPECT_NEAR(twoPortResponse(c.ladder, worst.hertz).returnLossDb(),
                worst.returnLossDb, 1e-12);
  }
}

}  // namespace
}  // namespace korvel
