// The frequency transformations as pure functions: the unit choice at and
// around its bounds, the worked examples, the node numbering, the finished
// records, extreme designs, and the response of every transformed ladder
// built from its displayed values as a user would solder it.
#include "core/transform/transformations.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "core/prototype/prototypes.h"
#include "numtext/number_text.h"
#include "support/ladder_response.h"

namespace korvel {
namespace {

using testing::LadderBranch;
using testing::transducerGainDb;

constexpr double kPi = std::numbers::pi;

// A design as designPrototype leaves it: N, terminations, g(1..N) in
// source-to-load order, the leading element, pairCount CEIL(N/2).
FilterDesign makeDesign(float rSource, float rLoad,
                        const std::vector<double>& g, float leading) {
  FilterDesign design;
  design.rSource = rSource;
  design.rLoad = rLoad;
  design.poleCount = static_cast<float>(g.size());
  design.normalizedLoad = rLoad / rSource;
  design.pairCount = transformPairCount(design.poleCount);
  design.leadingElement = leading;
  for (std::size_t i = 0; i < g.size(); ++i) {
    design.prototypeValues[i + 1] = g[i];
  }
  return design;
}

// The record a prototype design leaves: hertz, henries and farads.
CircuitRecord afterPrototype() {
  CircuitRecord record;
  record.frequencyScale = 1;
  record.frequencyUnit = "HZ";
  record.inductanceScale = 1;
  record.inductanceUnit = "H";
  record.capacitanceScale = 1;
  record.capacitanceUnit = "F";
  return record;
}

std::string shown(double value) {
  return formatWithPattern(value, "#####.####");
}
std::string shown5(double value) {
  return formatWithPattern(value, "#####.#####");
}

TEST(TwoPiTest, IsTheSingle6Point28318) {
  EXPECT_EQ(std::bit_cast<std::uint32_t>(kTwoPi), 0x40C90FD0u);
  EXPECT_EQ(static_cast<double>(kTwoPi), 6.283180236816406);
  // The stand-in shows in the last digit: 50 ohms, 1 GHz, g = 1.
  const double full = 50.0 / (2 * kPi * 1E9) / 1E-9;
  EXPECT_EQ(shown(full), "    7.9577");
  const FilterDesign design = makeDesign(50, 50, {1, 2, 1}, 1);
  EXPECT_EQ(
      shown(lowpassCircuit(design, 1E9f, afterPrototype()).lowpassValues[1]),
      "    7.9578");
}

TEST(UnitChoiceTest, FrequencyAtAndAroundEveryBound) {
  const UnitPair none{7, "none"};
  struct Case {
    float f;
    float scale;
    const char* unit;
  } cases[] = {
      {1E12f, 1E9f, "GHZ"},
      {1E9f, 1E9f, "GHZ"},
      {999500000.0f, 1E6f, "MHZ"},  // passes the GHz test, then the MHz one
      {999000000.0f, 1E6f, "MHZ"},
      {1E6f, 1E6f, "MHZ"},
      {999500.0f, 1E3f, "KHZ"},
      {999000.0f, 1E3f, "KHZ"},
      {1000.0f, 1E3f, "KHZ"},
      {999.5f, 1, "HZ"},
      {999.0f, 1, "HZ"},
      {0.001f, 1, "HZ"},
      // Not a frequency: the pair in force stays.
      {0, 7, "none"},
      {-5, 7, "none"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chooseFrequencyUnit(c.f, none), (UnitPair{c.scale, c.unit}))
        << c.f;
  }
}

// The value ranges start 1.001 times above each decade bound; in the gaps,
// and from 1 H or 1 F on, a real unit in force stays.
TEST(UnitChoiceTest, InductanceRangesAndGapsKeepARealUnitInForce) {
  const UnitPair inForce{1E-3f, "mH"};
  const UnitPair nH{1E-9f, "nH"}, uH{1E-6f, "uH"}, mH{1E-3f, "mH"};
  const UnitPair microInForce{1E-6f, "uH"};
  struct Case {
    double x;
    UnitPair expected;
  } cases[] = {
      {1E-15, nH},
      {0.5E-6, nH},
      {std::nextafter(static_cast<double>(1E-6f), 0.0), nH},
      // The gap from 1E-6 to 1.001E-6, both ends included.
      {static_cast<double>(1E-6f), inForce},
      {1.0005E-6, inForce},
      {static_cast<double>(1.001E-6f), inForce},
      {std::nextafter(static_cast<double>(1.001E-6f), 1.0), uH},
      {2E-6, uH},
      {std::nextafter(static_cast<double>(1E-3f), 0.0), uH},
      {static_cast<double>(1E-3f), inForce},
      {static_cast<double>(1.001E-3f), inForce},
      {std::nextafter(static_cast<double>(1.001E-3f), 1.0), mH},
      {0.5, mH},
      {std::nextafter(1.0, 0.0), mH},
      {1.0, inForce},
      {2.0, inForce},
      {1E300, inForce},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chooseInductanceUnit(c.x, inForce), c.expected) << c.x;
  }
  // Whatever real unit is in force stays.
  EXPECT_EQ(chooseInductanceUnit(2.0, microInForce), microInForce);
  EXPECT_EQ(chooseInductanceUnit(1E-6, nH), nH);
}

TEST(UnitChoiceTest, CapacitanceRangesAndGapsKeepARealUnitInForce) {
  const UnitPair inForce{1E-12f, "pF"};
  const UnitPair pF{1E-12f, "pF"}, nF{1E-9f, "nF"}, uF{1E-6f, "uF"},
      mF{1E-3f, "mF"};
  struct Case {
    double y;
    UnitPair expected;
  } cases[] = {
      {1E-12, pF},
      {1E-20, pF},
      {std::nextafter(static_cast<double>(1E-9f), 0.0), pF},
      {static_cast<double>(1E-9f), inForce},
      {1.0005E-9, inForce},
      {static_cast<double>(1.001E-9f), inForce},
      {std::nextafter(static_cast<double>(1.001E-9f), 1.0), nF},
      {0.5E-6, nF},
      {1E-6, inForce},
      {1.0005E-6, inForce},
      {2E-6, uF},
      {static_cast<double>(1E-3f), inForce},
      {1.0005E-3, inForce},
      {2E-3, mF},
      {0.999, mF},
      {1.0, inForce},
      {3.0, inForce},
  };
  const UnitPair uFInForce{1E-6f, "uF"};
  for (const auto& c : cases) {
    EXPECT_EQ(chooseCapacitanceUnit(c.y, inForce), c.expected) << c.y;
    // Outside the gaps the pair in force plays no part.
    if (!(c.expected == inForce)) {
      EXPECT_EQ(chooseCapacitanceUnit(c.y, uFInForce), c.expected) << c.y;
    }
  }
}

// The base units a prototype leaves are never kept: a value in a gap, or of
// 1 H / 1 F and more, then takes the unit of its own decade.
TEST(UnitChoiceTest, BaseUnitsGiveWayToTheDecadeUnit) {
  const UnitPair henries{1, "H"}, farads{1, "F"}, unset{1, ""};
  struct Case {
    double value;
    const char* inductanceUnit;
    const char* capacitanceUnit;
  } cases[] = {
      {static_cast<double>(1E-9f), "nH", "nF"},
      {1.0005E-9, "nH", "nF"},
      {static_cast<double>(1E-6f), "uH", "uF"},
      {1.0005E-6, "uH", "uF"},
      {static_cast<double>(1.001E-6f), "uH", "uF"},
      {static_cast<double>(1E-3f), "mH", "mF"},
      {1.0005E-3, "mH", "mF"},
      {1.0, "mH", "mF"},
      {2.0, "mH", "mF"},
      {1E300, "mH", "mF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chooseInductanceUnit(c.value, henries).unit, c.inductanceUnit)
        << c.value;
    EXPECT_EQ(chooseCapacitanceUnit(c.value, farads).unit, c.capacitanceUnit)
        << c.value;
    EXPECT_EQ(chooseInductanceUnit(c.value, unset).unit, c.inductanceUnit)
        << c.value;
    EXPECT_EQ(chooseCapacitanceUnit(c.value, unset).unit, c.capacitanceUnit)
        << c.value;
  }
  EXPECT_EQ(chooseInductanceUnit(2.0, henries).scale, 1E-3f);
  EXPECT_EQ(chooseCapacitanceUnit(1E-9, farads).scale, 1E-9f);
}

// Both sides of the base-unit rule in a real lowpass: 1 MHz at 50 ohms with
// g(2) = 0.31431 gives a first capacitor of 1.0005 nF, in the gap above
// 1 nF.
TEST(UnitChoiceTest, FirstTransformationAfterAPrototypeShowsRealUnits) {
  const FilterDesign design = makeDesign(50, 50, {1, 0.31431, 1}, 1);
  const double c = lowpassElementValues(design, 1E6f)[2];
  ASSERT_GT(c, static_cast<double>(1E-9f));
  ASSERT_LT(c, static_cast<double>(1.001E-9f));

  const CircuitRecord fresh = lowpassCircuit(design, 1E6f, afterPrototype());
  EXPECT_EQ(fresh.capacitanceUnit, "nF");
  EXPECT_EQ(fresh.capacitanceScale, 1E-9f);
  EXPECT_EQ(shown(fresh.lowpassValues[2]), "    1.0005");

  // After a transformation that chose picofarads, they stay.
  CircuitRecord before = afterPrototype();
  before.capacitanceScale = 1E-12f;
  before.capacitanceUnit = "pF";
  const CircuitRecord kept = lowpassCircuit(design, 1E6f, before);
  EXPECT_EQ(kept.capacitanceUnit, "pF");
  EXPECT_EQ(shown(kept.lowpassValues[2]), " 1000.4806");
}

TEST(NodeNumberingTest, SeriesAndShuntFirstLadders) {
  struct Case {
    float leading;
    int n;
    std::vector<std::pair<float, float>> nodes;
  } cases[] = {
      {1, 5, {{1, 2}, {2, 0}, {2, 3}, {3, 0}, {3, 4}}},
      {2, 5, {{1, 0}, {1, 2}, {2, 0}, {2, 3}, {3, 0}}},
      {1, 2, {{1, 2}, {2, 0}}},
      {2, 2, {{1, 0}, {1, 2}}},
      {2, 4, {{1, 0}, {1, 2}, {2, 0}, {2, 3}}},
  };
  for (const auto& c : cases) {
    const FilterDesign design =
        makeDesign(50, 50, std::vector<double>(c.nodes.size(), 1.0), c.leading);
    const CircuitRecord records[] = {
        lowpassCircuit(design, 1E9f, afterPrototype()),
        highpassCircuit(design, 1E9f, afterPrototype()),
        bandpassCircuit(design, 1E9f, 2E9f, afterPrototype()),
    };
    for (const CircuitRecord& record : records) {
      for (std::size_t k = 1; k <= c.nodes.size(); ++k) {
        EXPECT_EQ(record.firstNode[k], c.nodes[k - 1].first)
            << "leading " << c.leading << " element " << k;
        EXPECT_EQ(record.secondNode[k], c.nodes[k - 1].second)
            << "leading " << c.leading << " element " << k;
      }
    }
  }
  // Twenty elements, series first: the last joins node 11 to ground.
  const FilterDesign twenty =
      makeDesign(50, 50, std::vector<double>(20, 1.0), 1);
  const CircuitRecord record = lowpassCircuit(twenty, 1E9f, afterPrototype());
  EXPECT_EQ(record.firstNode[19], 10);
  EXPECT_EQ(record.secondNode[19], 11);
  EXPECT_EQ(record.firstNode[20], 11);
  EXPECT_EQ(record.secondNode[20], 0);
}

TEST(LowpassTest, WorkedExampleAndRecord) {
  CircuitRecord before = afterPrototype();
  before.lowerEdgeFrequency = 123;
  before.highpassValues[1] = 4.5;
  before.elementLabels[0][9] = "PRLC";
  const FilterDesign design = makeDesign(50, 75, {1, 2, 1}, 1);
  const CircuitRecord r = lowpassCircuit(design, 1E9f, before);

  EXPECT_EQ(r.circuitKind, 2);
  EXPECT_EQ(r.filterTitle, "Low Pass Filter");
  EXPECT_EQ(r.sourceResistance, 50);
  EXPECT_EQ(r.loadResistance, 75);
  EXPECT_EQ(r.cutoffFrequency, 1E9f);
  EXPECT_EQ(r.frequencyUnit, "GHZ");
  EXPECT_EQ(r.frequencyScale, 1E9f);
  EXPECT_EQ(r.inductanceUnit, "nH");
  EXPECT_EQ(r.inductanceScale, 1E-9f);
  EXPECT_EQ(r.capacitanceUnit, "pF");
  EXPECT_EQ(r.capacitanceScale, 1E-12f);
  EXPECT_EQ(shown(r.lowpassValues[1]), "    7.9578");
  EXPECT_EQ(shown(r.lowpassValues[2]), "    6.3662");
  EXPECT_EQ(shown(r.lowpassValues[3]), "    7.9578");
  EXPECT_EQ(r.sweepStart, 0.1f);
  EXPECT_EQ(r.sweepStop, 2.5f);
  EXPECT_EQ(r.sweepStep, 0.06f);
  EXPECT_EQ(r.detailStart, 0.1f);
  EXPECT_EQ(r.detailStop, 1.0f);
  EXPECT_EQ(r.circuitFileName, "LOWPASS.CKT ");
  EXPECT_EQ(r.spiceFileName, "LOWPASS.CIR ");
  EXPECT_EQ(r.elementLabels[0][1], "CAP");
  EXPECT_EQ(r.elementLabels[0][2], "C=");
  EXPECT_EQ(r.elementLabels[0][5], "C");
  EXPECT_EQ(r.elementLabels[1][1], "IND");
  EXPECT_EQ(r.elementLabels[1][2], "L=");
  EXPECT_EQ(r.elementLabels[1][5], "L");
  // What a lowpass does not touch carries over.
  EXPECT_EQ(r.lowerEdgeFrequency, 123);
  EXPECT_EQ(r.highpassValues[1], 4.5);
  EXPECT_EQ(r.elementLabels[0][9], "PRLC");
}

// The first inductor and the first capacitor choose the units, whichever
// element comes first.
TEST(LowpassTest, UnitsFollowTheFirstInductorAndCapacitor) {
  // Shunt first at 50 ohms, 1 GHz: element 1 a 63.662 nF capacitor (g =
  // 20000), element 2 a 0.79578 nH inductor (g = 0.1).
  const FilterDesign shuntFirst = makeDesign(50, 50, {20000, 0.1, 1}, 2);
  const CircuitRecord r = lowpassCircuit(shuntFirst, 1E9f, afterPrototype());
  EXPECT_EQ(r.capacitanceUnit, "nF");
  EXPECT_EQ(r.inductanceUnit, "nH");
  EXPECT_EQ(shown(r.lowpassValues[1]), "   63.6620");
  EXPECT_EQ(shown(r.lowpassValues[2]), "    0.7958");
  // Element 3 is a capacitor too, shown in element 1's unit.
  EXPECT_EQ(shown(r.lowpassValues[3]), "    0.0032");
}

TEST(HighpassTest, WorkedExampleAndRecord) {
  const FilterDesign design = makeDesign(50, 50, {1, 2, 1}, 1);
  const CircuitRecord r = highpassCircuit(design, 1E9f, afterPrototype());
  EXPECT_EQ(r.circuitKind, 3);
  EXPECT_EQ(r.filterTitle, "High Pass Filter");
  EXPECT_EQ(r.frequencyUnit, "GHZ");
  EXPECT_EQ(r.inductanceUnit, "nH");
  EXPECT_EQ(r.capacitanceUnit, "pF");
  EXPECT_EQ(shown(r.highpassValues[1]), "    3.1831");
  EXPECT_EQ(shown(r.highpassValues[2]), "    3.9789");
  EXPECT_EQ(shown(r.highpassValues[3]), "    3.1831");
  EXPECT_EQ(r.sweepStart, 0.1f);
  EXPECT_EQ(r.sweepStop, 2.0f);
  EXPECT_EQ(r.sweepStep, 0.0475f);
  EXPECT_EQ(r.detailStart, 1.0f);
  EXPECT_EQ(r.detailStop, 2.0f);
  EXPECT_EQ(r.circuitFileName, "HIGHPASS.CKT");
  EXPECT_EQ(r.spiceFileName, "HIGHPASS.CIR");
  EXPECT_EQ(r.elementLabels[0][1], "IND");
  EXPECT_EQ(r.elementLabels[0][2], "L=");
  EXPECT_EQ(r.elementLabels[0][5], "L");
  EXPECT_EQ(r.elementLabels[1][1], "CAP");
  EXPECT_EQ(r.elementLabels[1][2], "C=");
  EXPECT_EQ(r.elementLabels[1][5], "C");

  // Shunt first: element 1 is the inductor.
  const CircuitRecord s =
      highpassCircuit(makeDesign(50, 50, {2, 1, 2}, 2), 1E9f, afterPrototype());
  EXPECT_EQ(s.inductanceUnit, "nH");
  EXPECT_EQ(shown(s.highpassValues[1]), "    3.9789");
  EXPECT_EQ(shown(s.highpassValues[2]), "    3.1831");
}

TEST(BandpassTest, WorkedExampleAndRecord) {
  CircuitRecord before = afterPrototype();
  before.lowpassValues[2] = 9;
  before.elementLabels[1][2] = "L=";
  const FilterDesign design = makeDesign(50, 50, {1, 2, 1}, 1);
  const CircuitRecord r = bandpassCircuit(design, 1E9f, 2E9f, before);
  EXPECT_EQ(r.circuitKind, 4);
  EXPECT_EQ(r.filterTitle, "Band Pass Filter");
  EXPECT_EQ(r.cutoffFrequency, 1414213504.0f);
  EXPECT_EQ(r.lowerEdgeFrequency, 1E9f);
  EXPECT_EQ(r.upperEdgeFrequency, 2E9f);
  EXPECT_EQ(r.frequencyUnit, "GHZ");
  EXPECT_EQ(r.inductanceUnit, "nH");
  EXPECT_EQ(r.capacitanceUnit, "pF");
  const char* inductance[] = {"", "    7.95775", "    1.98944", "    7.95775"};
  const char* capacitance[] = {"", "    1.59155", "    6.36620", "    1.59155"};
  for (std::size_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(shown5(r.bandpassInductance[k]), inductance[k]) << k;
    EXPECT_EQ(shown5(r.bandpassCapacitance[k]), capacitance[k]) << k;
  }
  EXPECT_EQ(formatWithPattern(r.sweepStart, "#####.#####"), "    0.14142");
  EXPECT_EQ(formatWithPattern(r.sweepStop, "#####.#####"), "    3.41421");
  EXPECT_EQ(formatWithPattern(r.sweepStep, "#####.#####"), "    0.08182");
  EXPECT_EQ(r.detailStart, 1.0f);
  EXPECT_EQ(r.detailStop, 2.0f);
  EXPECT_EQ(r.circuitFileName, "BANDPASS.CKT");
  EXPECT_EQ(r.spiceFileName, "BANDPASS.CIR");
  EXPECT_EQ(r.elementLabels[0][1], "PLC");
  EXPECT_EQ(r.elementLabels[0][9], "PRLC");
  EXPECT_EQ(r.elementLabels[1][1], "SLC");
  EXPECT_EQ(r.elementLabels[1][9], "SLC");
  // Neither the value prefixes nor the lowpass column change.
  EXPECT_EQ(r.elementLabels[1][2], "L=");
  EXPECT_EQ(r.lowpassValues[2], 9);

  // A narrow band: two bandwidths below the centre lie above a tenth of it.
  const CircuitRecord narrow =
      bandpassCircuit(design, 1E9f, 1.01E9f, afterPrototype());
  EXPECT_EQ(formatWithPattern(narrow.sweepStart, "#####.#####"), "    0.98499");
  EXPECT_EQ(formatWithPattern(narrow.sweepStop, "#####.#####"), "    1.02499");
}

// Resonator 1 alone chooses the units: element 2's capacitor here would
// want nanofarads, but shows in element 1's picofarads.
TEST(BandpassTest, UnitsFollowResonatorOneAlone) {
  const FilterDesign design = makeDesign(50, 50, {1, 2000, 1}, 1);
  const CircuitRecord r = bandpassCircuit(design, 1E9f, 2E9f, afterPrototype());
  const BandpassResonators raw = bandpassResonators(design, 1E9f, 2E9f);
  ASSERT_GT(raw.capacitance[2], 1.001E-9);
  EXPECT_EQ(r.inductanceUnit, "nH");
  EXPECT_EQ(r.capacitanceUnit, "pF");
  EXPECT_EQ(shown5(r.bandpassCapacitance[2]), " 6366.20289");
}

// Whatever finite positive g, resistance and frequency the entries accept,
// every shown value is a number: too large a value is held at the largest
// double, in the "%" form.
TEST(ExtremeDesignTest, NoInfiniteOrUndefinedValues) {
  const double kMax = std::numeric_limits<double>::max();
  const double kTiny = std::numeric_limits<double>::denorm_min();
  const std::vector<double> gs[] = {
      {kMax, kMax, kMax},   {kTiny, kTiny, kTiny}, {kMax, kTiny, kMax},
      {kTiny, kMax, kTiny}, {1E-300, 1E300, 1},
  };
  const float resistances[] = {0.001f, 1E9f};
  struct Band {
    float lower, upper;
  } bands[] = {
      {0.001f, 0.0010001f},
      {0.001f, 1E12f},
      {999999E6f, 1E12f},
  };
  const float cutoffs[] = {0.001f, 1E12f};
  auto check = [](double value, const std::string& what) {
    EXPECT_TRUE(std::isfinite(value)) << what;
    const std::string text = shown5(value);
    EXPECT_EQ(text.find("INF"), std::string::npos) << what << text;
    EXPECT_EQ(text.find("NAN"), std::string::npos) << what << text;
  };
  for (const auto& g : gs) {
    for (const float r : resistances) {
      for (const float leading : {1.0f, 2.0f}) {
        const FilterDesign design = makeDesign(r, r, g, leading);
        for (const float fc : cutoffs) {
          const CircuitRecord lp = lowpassCircuit(design, fc, afterPrototype());
          const CircuitRecord hp =
              highpassCircuit(design, fc, afterPrototype());
          for (std::size_t k = 1; k <= 3; ++k) {
            const std::string what = "g " + std::to_string(g[k - 1]) + " r " +
                                     std::to_string(r) + " fc " +
                                     std::to_string(fc);
            check(lp.lowpassValues[k], "lowpass " + what);
            check(hp.highpassValues[k], "highpass " + what);
          }
        }
        for (const Band& band : bands) {
          const CircuitRecord bp =
              bandpassCircuit(design, band.lower, band.upper, afterPrototype());
          for (std::size_t k = 1; k <= 3; ++k) {
            const std::string what = "bandpass g " + std::to_string(g[k - 1]) +
                                     " r " + std::to_string(r);
            check(bp.bandpassInductance[k], what);
            check(bp.bandpassCapacitance[k], what);
          }
          EXPECT_TRUE(std::isfinite(bp.sweepStart));
          EXPECT_TRUE(std::isfinite(bp.sweepStop));
          EXPECT_TRUE(std::isfinite(bp.sweepStep));
        }
      }
    }
  }
  // Values within the double range keep their digits, although their
  // products on the way are beyond it: g = 1E300 at 1 GHz and 1E9 ohms is
  // 1.59E299 H, shown in millihenries. At 1 mHz it is 1.59E311 H, held at
  // the largest double.
  const FilterDesign huge = makeDesign(1E9f, 1E9f, {1E300, 1, 1}, 1);
  const CircuitRecord r = lowpassCircuit(huge, 1E9f, afterPrototype());
  EXPECT_EQ(r.inductanceUnit, "mH");
  EXPECT_NEAR(r.lowpassValues[1] / 1.591551E302, 1.0, 1E-6);
  EXPECT_EQ(lowpassCircuit(huge, 0.001f, afterPrototype()).lowpassValues[1],
            kMax);
}

// ---------------------------------------------------------------------
// The physics: ladders built from the displayed values and units.

// A displayed value read back as the user reads it off the screen.
double readBack(const std::string& text) {
  EXPECT_EQ(text.find('%'), std::string::npos) << text;
  return std::stod(text);
}

struct Prototype {
  std::string label;
  FilterDesign design;
  double rippleDb;  // 0: 3.0103 dB at the edges
};

// Butterworth and Chebyshev prototypes in source-to-load order, with 50 ohm
// sources and loads of 50, 150 or 20 ohms.
std::vector<Prototype> prototypes() {
  std::vector<Prototype> result;
  auto add = [&](const std::string& label, float rLoad,
                 const PrototypeValues& g, float n, float leading,
                 double ripple) {
    std::vector<double> values(g.begin() + 1,
                               g.begin() + 1 + static_cast<int>(n));
    result.push_back({label + " N=" + std::to_string(static_cast<int>(n)),
                      makeDesign(50, rLoad, values, leading), ripple});
  };
  for (int n = 2; n <= 20; ++n) {
    const auto fn = static_cast<float>(n);
    for (const float rLoad : {50.0f, 150.0f, 20.0f}) {
      ButterworthPrototype p = butterworthPrototype(fn, rLoad / 50);
      if (p.reverseOrder == 1) reverseValues(p.values, fn);
      const float leading = p.leadingElement == kUserChoosesLeadingElement
                                ? static_cast<float>(1 + n % 2)
                                : p.leadingElement;
      add("Butterworth RL=" + std::to_string(static_cast<int>(rLoad)), rLoad,
          p.values, fn, leading, 0);
    }
    // Chebyshev: odd orders with equal terminations, even orders with a
    // 150 ohm load; ripple-band edge and 3 dB designs.
    const float rLoad = n % 2 == 1 ? 50.0f : 150.0f;
    const float r = rLoad / 50;
    const float leading = leadingElementForLoad(r) == kUserChoosesLeadingElement
                              ? kShuntCapacitorFirst
                              : leadingElementForLoad(r);
    const double eps = rippleFactor(0.5f);
    add("Chebyshev 0.5 dB edge", rLoad, chebyshevValues(fn, r, eps, 1), fn,
        leading, 0.5);
    const double eps3 = rippleFactor(0.1f);
    add("Chebyshev 0.1 dB, 3 dB", rLoad,
        chebyshevValues(fn, r, eps3, threeDbFrequencyFactor(eps3, fn)), fn,
        leading, 0);
  }
  return result;
}

// The loss at the edge below the passband's peak: the ripple for a
// ripple-band design, 3.0103 dB otherwise.
double edgeLoss(const Prototype& p) {
  return p.rippleDb > 0 ? p.rippleDb : 10 * std::log10(2.0);
}

// The highest gain over `count` frequencies from `from` to `to`.
template <typename Gain>
double peakGain(Gain gain, double from, double to) {
  double peak = -1E9;
  constexpr int kCount = 4000;
  for (int i = 0; i <= kCount; ++i) {
    peak = std::max(peak, gain(from + (to - from) * i / kCount));
  }
  return peak;
}

// Shown values keep four or five decimals; at the steep edges of high
// orders their rounding moves the level by a few hundredths of a dB.
constexpr double kLevelToleranceDb = 0.05;

TEST(PhysicsTest, LowpassAndHighpassLaddersMeetTheirCutOff) {
  const float cutoffs[] = {3.7f, 1234.0f, 2.2E6f, 1E9f, 5.5E9f};
  for (const Prototype& p : prototypes()) {
    const FilterDesign& d = p.design;
    const int n = static_cast<int>(d.poleCount);
    for (const float fc : cutoffs) {
      const std::string what = p.label + " fc=" + std::to_string(fc);
      const CircuitRecord lp = lowpassCircuit(d, fc, afterPrototype());
      const CircuitRecord hp = highpassCircuit(d, fc, afterPrototype());
      std::vector<LadderBranch> lowpass, highpass;
      for (int i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const bool series = isSeriesElement(d.leadingElement, k);
        LadderBranch l{series, false, 0, 0};
        LadderBranch h{series, false, 0, 0};
        const double lv = readBack(shown(lp.lowpassValues[k]));
        const double hv = readBack(shown(hp.highpassValues[k]));
        if (series) {
          l.inductance = lv * static_cast<double>(lp.inductanceScale);
          h.capacitance = hv * static_cast<double>(hp.capacitanceScale);
        } else {
          l.capacitance = lv * static_cast<double>(lp.capacitanceScale);
          h.inductance = hv * static_cast<double>(hp.inductanceScale);
        }
        lowpass.push_back(l);
        highpass.push_back(h);
      }
      const double rs = d.rSource, rl = d.rLoad;
      auto lpGain = [&](double f) {
        return transducerGainDb(lowpass, rs, rl, 2 * kPi * f);
      };
      auto hpGain = [&](double f) {
        return transducerGainDb(highpass, rs, rl, 2 * kPi * f);
      };
      const double f = fc;
      // Highpass passband scanned in 1/f, where it mirrors the lowpass's.
      const double lpPeak = peakGain(lpGain, f * 1E-3, f);
      const double hpPeak =
          peakGain([&](double x) { return hpGain(f / x); }, 1E-3, 1);
      EXPECT_NEAR(lpGain(f), lpPeak - edgeLoss(p), kLevelToleranceDb)
          << "lowpass " << what;
      EXPECT_NEAR(hpGain(f), hpPeak - edgeLoss(p), kLevelToleranceDb)
          << "highpass " << what;
      // And they filter: an octave into the stopband lies well below.
      EXPECT_LT(lpGain(2 * f), lpPeak - 6) << "lowpass " << what;
      EXPECT_LT(hpGain(f / 2), hpPeak - 6) << "highpass " << what;
    }
  }
}

TEST(PhysicsTest, BandpassLaddersMeetBothEdgesAndAreTunedToTheCentre) {
  struct Band {
    float lower, upper;
  } bands[] = {
      {10.0f, 40.0f}, {3000.0f, 4000.0f}, {1E6f, 2E6f},
      {1E9f, 2E9f},   {2E9f, 3E9f},
  };
  for (const Prototype& p : prototypes()) {
    const FilterDesign& d = p.design;
    const int n = static_cast<int>(d.poleCount);
    for (const Band& band : bands) {
      const std::string what = p.label + " band " + std::to_string(band.lower) +
                               ".." + std::to_string(band.upper);
      const CircuitRecord bp =
          bandpassCircuit(d, band.lower, band.upper, afterPrototype());
      const double f0 = std::sqrt(static_cast<double>(band.lower) *
                                  static_cast<double>(band.upper));
      std::vector<LadderBranch> ladder;
      for (int i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const bool series = isSeriesElement(d.leadingElement, k);
        const double l = readBack(shown5(bp.bandpassInductance[k])) *
                         static_cast<double>(bp.inductanceScale);
        const double c = readBack(shown5(bp.bandpassCapacitance[k])) *
                         static_cast<double>(bp.capacitanceScale);
        ladder.push_back({series, !series, l, c});
        const double resonance = 1 / (2 * kPi * std::sqrt(l * c));
        EXPECT_NEAR(resonance / f0, 1.0, 2E-4) << what << " resonator " << k;
      }
      auto gain = [&](double f) {
        return transducerGainDb(ladder, d.rSource, d.rLoad, 2 * kPi * f);
      };
      const double peak = peakGain(gain, band.lower, band.upper);
      EXPECT_NEAR(gain(band.lower), peak - edgeLoss(p), kLevelToleranceDb)
          << "lower edge, " << what;
      EXPECT_NEAR(gain(band.upper), peak - edgeLoss(p), kLevelToleranceDb)
          << "upper edge, " << what;
    }
  }
}

}  // namespace
}  // namespace korvel
