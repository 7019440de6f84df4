// The pure core behind --response and `korvel check`: the ladder response
// (against the physics and the tests' own ABCD evaluator) and the reader of
// the three circuit files (its read-back writes the same file again, and a
// file it cannot read is reported at the right line).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "core/circuit/circuit_files.h"
#include "core/circuit/circuit_reader.h"
#include "core/circuit/written_numbers.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/prototype_ladders.h"
#include "core/prototype/prototype_design.h"
#include "core/transform/prototype_circuit.h"
#include "core/transform/transformations.h"
#include "support/ladder_response.h"

namespace korvel {
namespace {

struct Designed {
  FilterDesign design;
  CircuitRecord circuit;
};

enum class Kind { kPrototype, kLowpass, kHighpass, kBandpass };

Designed designed(const PrototypeRequest& request, Kind kind, float f1 = 0,
                  float f2 = 0) {
  Designed d;
  const PrototypeOutcome outcome = prototypeDesign(request);
  EXPECT_TRUE(outcome.realizable);
  d.design = outcome.design;
  d.circuit = prototypeCircuit(d.design, CircuitRecord{});
  switch (kind) {
    case Kind::kPrototype:
      break;
    case Kind::kLowpass:
      d.circuit = lowpassCircuit(d.design, f1, d.circuit);
      break;
    case Kind::kHighpass:
      d.circuit = highpassCircuit(d.design, f1, d.circuit);
      break;
    case Kind::kBandpass:
      d.circuit = bandpassCircuit(d.design, f1, f2, d.circuit);
      break;
  }
  return d;
}

PrototypeRequest butterworth(float n, float rs = 50, float rl = 50,
                             float leading = kShuntCapacitorFirst) {
  PrototypeRequest request;
  request.rSource = rs;
  request.rLoad = rl;
  request.poleCount = n;
  request.leadingElement = leading;
  return request;
}

PrototypeRequest chebyshev(float n, float rippleDb, float rs = 50,
                           float rl = 50,
                           float leading = kShuntCapacitorFirst) {
  PrototypeRequest request = butterworth(n, rs, rl, leading);
  request.response = PrototypeResponse::kChebyshevRippleBand;
  request.rippleDb = rippleDb;
  return request;
}

double s21(const Designed& d, double hertz,
           ValueSource source = ValueSource::kUnrounded) {
  return ladderResponse(circuitLadder(d.circuit, d.design, source), hertz)
      .s21Db;
}

constexpr double kRadian = 1.0 / (2.0 * std::numbers::pi);  // 1 rad/s in Hz

TEST(LadderResponse, FiltersAsTheirResponsesPromise) {
  // A Butterworth prototype is 3 dB down at 1 rad/s, whatever its order,
  // its leading element or its terminations' ratio (measured from its
  // passband level, the mismatch loss of unequal terminations).
  for (float n : {2.0f, 5.0f, 20.0f}) {
    for (float leading : {kSeriesInductorFirst, kShuntCapacitorFirst}) {
      const Designed d =
          designed(butterworth(n, 50, 50, leading), Kind::kPrototype);
      EXPECT_NEAR(s21(d, kRadian), -3.0103, 2e-3) << n;
      EXPECT_NEAR(s21(d, 0.01 * kRadian), 0, 1e-6) << n;
    }
  }
  const Designed unequal = designed(butterworth(4, 50, 100), Kind::kPrototype);
  EXPECT_NEAR(s21(unequal, kRadian) - s21(unequal, 1e-4 * kRadian), -3.0103,
              2e-3);
  EXPECT_NEAR(s21(unequal, 1e-4 * kRadian), 10 * std::log10(8.0 / 9.0), 1e-6);

  // A Chebyshev design stays within its ripple over the ripple band and
  // reaches it at the band edge.
  const Designed ripple = designed(chebyshev(5, 0.5), Kind::kPrototype);
  double worst = 0;
  for (int i = 0; i <= 200; ++i)
    worst = std::min(worst, s21(ripple, i / 200.0 * kRadian));
  EXPECT_NEAR(worst, -0.5, 1e-3);
  EXPECT_NEAR(s21(ripple, kRadian), -0.5, 1e-3);

  // Transformed: lowpass and highpass 3 dB points at the cut-off, a
  // bandpass passes its centre and stops well outside its band.
  const Designed lowpass = designed(butterworth(5), Kind::kLowpass, 100e6f);
  EXPECT_NEAR(s21(lowpass, 100e6), -3.0103, 2e-3);
  const Designed highpass = designed(butterworth(5), Kind::kHighpass, 1e9f);
  EXPECT_NEAR(s21(highpass, 1e9), -3.0103, 2e-3);
  EXPECT_LT(s21(highpass, 0.5e9), -30);
  const Designed bandpass =
      designed(chebyshev(5, 0.5), Kind::kBandpass, 88e6f, 108e6f);
  EXPECT_NEAR(s21(bandpass, 88e6), -0.5, 2e-3);
  EXPECT_NEAR(s21(bandpass, 108e6), -0.5, 2e-3);
  EXPECT_GT(s21(bandpass, std::sqrt(88e6 * 108e6)), -0.5);
  EXPECT_LT(s21(bandpass, 68e6), -40);
}

TEST(LadderResponse, IsLosslessAndAgreesWithTheTestsOwnEvaluator) {
  const Designed cases[] = {
      designed(butterworth(20, 50, 50, kSeriesInductorFirst), Kind::kBandpass,
               2.4e9f, 2.5e9f),
      designed(chebyshev(20, 0.01f, 250, 50), Kind::kHighpass, 1e9f),
      designed(chebyshev(7, 1, 50, 50, kSeriesInductorFirst), Kind::kLowpass,
               15e3f),
  };
  for (const Designed& d : cases) {
    const Ladder ladder =
        circuitLadder(d.circuit, d.design, ValueSource::kUnrounded);
    // The test evaluator's ladder from the same parts.
    std::vector<testing::LadderBranch> theirs;
    for (const LadderBranch& branch : ladder.branches) {
      testing::LadderBranch b;
      b.series = branch.series;
      b.resonatorParallel = branch.kind == BranchKind::kParallelResonator;
      b.inductance =
          branch.kind == BranchKind::kCapacitor ? 0 : branch.inductance;
      b.capacitance =
          branch.kind == BranchKind::kInductor ? 0 : branch.capacitance;
      theirs.push_back(b);
    }
    const double start = d.circuit.sweepStart * d.circuit.frequencyScale;
    const double stop = d.circuit.sweepStop * d.circuit.frequencyScale;
    for (int i = 0; i <= 50; ++i) {
      const double hertz = start + (stop - start) * i / 50;
      const SParameters s = ladderResponse(ladder, hertz);
      const double expected = testing::transducerGainDb(
          theirs, ladder.rSource, ladder.rLoad, 2 * std::numbers::pi * hertz);
      EXPECT_NEAR(s.s21Db, expected, 1e-9 + 1e-9 * std::fabs(expected))
          << hertz;
      // No part dissipates: what is not passed on is reflected.
      const double passed = std::pow(10, s.s21Db / 10);
      const double reflected = std::pow(10, s.s11Db / 10);
      EXPECT_NEAR(passed + reflected, 1, 1e-9) << hertz;
    }
  }
}

TEST(LadderResponse, ValuesAsWrittenAndTheirUnits) {
  EXPECT_EQ(asWritten(7.95776), 7.9578);
  EXPECT_EQ(asWritten(123456.7), 123456.7);  // the "%" form keeps digits
  EXPECT_EQ(asWritten(1e10), 1e10);
  EXPECT_EQ(*readWrittenNumber(" .5 "), 0.5);
  EXPECT_EQ(*readWrittenNumber("-.25"), -0.25);
  EXPECT_EQ(*readWrittenNumber(" 1D+300 "), 1e300);
  EXPECT_EQ(*readWrittenNumber("% 1000.0000E+07"), 1e10);
  EXPECT_FALSE(readWrittenNumber("1.0nH").has_value());
  EXPECT_FALSE(readWrittenNumber("").has_value());
  struct Case {
    const char* unit;
    double multiplier;
  } units[] = {{"GHZ", 1e9},  {"MHZ", 1e6}, {"KHZ", 1e3}, {"HZ", 1},
               {"nH", 1e-9},  {"uH", 1e-6}, {"mH", 1e-3}, {"H", 1},
               {"pF", 1e-12}, {"nF", 1e-9}, {"uF", 1e-6}, {"mF", 1e-3},
               {"F", 1},      {"MEGHZ", 0}, {"", 0}};
  for (const Case& c : units) EXPECT_EQ(unitMultiplier(c.unit), c.multiplier);

  // As written, a value rounds to the four decimals of its file; the
  // response from it differs from the unrounded one by no more than that.
  const Designed d = designed(butterworth(5), Kind::kLowpass, 100e6f);
  const Ladder written =
      circuitLadder(d.circuit, d.design, ValueSource::kAsWritten);
  EXPECT_EQ(written.branches[0].capacitance, 19.6726e-12);
  EXPECT_NEAR(s21(d, 200e6, ValueSource::kAsWritten), s21(d, 200e6), 1e-3);
}

// The fields of the files: the pattern's four decimals where they carry a
// part's value, six significant digits plainly where they would not.
TEST(LadderResponse, PartValuesTheFourDecimalsCannotCarryAreWrittenPlainly) {
  struct Case {
    double value;
    const char* written;
  } values[] = {
      // The pattern's own text: four significant digits or more.
      {7.95776, "    7.9578"},
      {0.2436238, "    0.2436"},
      {0.1, "    0.1000"},
      {0, "    0.0000"},
      {99999.99, "99999.9900"},
      // Fewer than four significant digits: fixed where six fit.
      {0.09999, "    0.1000"},  // rounds up to four digits
      {0.0999, " 0.0999000"},
      {0.013932, " 0.0139320"},
      {-0.013932, "-0.0139320"},
      {0.00123456789, "0.00123457"},
      // ... else an E exponent.
      {0.000999, "9.99000E-04"},
      {0.0004, "4.00000E-04"},
      {1e-300, "1.00000E-300"},
      // The "%" overflow: the whole digits and what decimals fit.
      {99999.99996, "100000.000"},
      {123456.78901, "123456.789"},
      {1591550.76032, "1591550.76"},
      {12345678.9, "12345678.9"},
      {123456789.4, " 123456789"},
      {1.5e10, "1.50000E+10"},
  };
  for (const Case& c : values) {
    EXPECT_EQ(writtenValue(c.value), c.written) << c.value;
    // A simulator reads back the digits written.
    EXPECT_EQ(asWrittenValue(c.value), *readWrittenNumber(c.written))
        << c.value;
  }
  // A narrow band's resonators: every value the four decimals could move by
  // more than the tolerance, with the digits the field holds.
  struct TolerantCase {
    double value;
    double tolerance;
    const char* written;
  } narrow[] = {
      {0.3180027, 1e-6, "  0.318003"}, {3.1830989, 1e-6, "3.18309890"},
      {795.7748, 1e-6, "  795.7748"},   // four decimals suffice
      {3.1830989, 1e-4, "    3.1831"},  // a wide band's tolerance
      {0.0004, 1e-6, "4.00000E-04"},
  };
  for (const TolerantCase& c : narrow) {
    EXPECT_EQ(writtenValue(c.value, c.tolerance), c.written) << c.value;
  }
  // Frequencies keep the pattern unless it gives "%" or no digit at all,
  // and always stand after a blank.
  struct FrequencyCase {
    float value;
    const char* pattern;
    const char* written;
  } frequencies[] = {
      {88.0f, "#####.####", "   88.0000"},
      {0.0016f, "#####.####", "    0.0016"},
      {0.00006f, "#####.####", "    0.0001"},
      {0.000015f, "#####.####", " 1.50000E-05"},
      {13748000.0f, "#####.####", " 13748000.0"},
      {0, "#####.####", "    0.0000"},
      {2.5f, "########.####", "       2.5000"},
      {1e9f, "########.####", " 1000000000.00"},
  };
  for (const FrequencyCase& c : frequencies) {
    EXPECT_EQ(writtenNumber(c.value, c.pattern), c.written) << c.value;
  }
  EXPECT_EQ(asWritten(0.0016), 0.0016);
  EXPECT_EQ(asWritten(0.00159155), 0.0016);
}

TEST(ResponsePoints, TheCutOffOrTheBandAndAroundThem) {
  const auto hertz = [](const ResponsePoints& p) {
    std::vector<double> result;
    for (const ResponsePoint& point : p.points) result.push_back(point.hertz);
    return result;
  };
  const ResponsePoints lowpass =
      responsePoints(designed(butterworth(5), Kind::kLowpass, 100e6f).circuit);
  EXPECT_EQ(lowpass.shownUnit, "MHZ");
  EXPECT_EQ(hertz(lowpass),
            (std::vector<double>{25e6, 50e6, 100e6, 200e6, 400e6}));
  EXPECT_EQ(lowpass.points[2].label, "cut-off");
  EXPECT_EQ(lowpass.points[2].shown, 100);

  const ResponsePoints bandpass = responsePoints(
      designed(butterworth(5), Kind::kBandpass, 88e6f, 108e6f).circuit);
  ASSERT_EQ(bandpass.points.size(), 5u);
  EXPECT_EQ(bandpass.points[0].hertz, 68e6);
  EXPECT_EQ(bandpass.points[1].hertz, 88e6);
  EXPECT_EQ(bandpass.points[2].label, "centre");
  EXPECT_EQ(bandpass.points[2].hertz, 97.4885e6);  // as the file names it
  EXPECT_EQ(bandpass.points[4].hertz, 128e6);

  // A band wider than its lower edge has nothing one bandwidth below it.
  const ResponsePoints wide = responsePoints(
      designed(butterworth(5), Kind::kBandpass, 1e9f, 2e9f).circuit);
  EXPECT_EQ(wide.points.front().label, "lower edge");

  const ResponsePoints prototype =
      responsePoints(designed(butterworth(5), Kind::kPrototype).circuit);
  EXPECT_EQ(prototype.shownUnit, "rad/s");
  EXPECT_EQ(prototype.points[2].shown, 1);
  EXPECT_DOUBLE_EQ(prototype.points[2].hertz, kRadian);
}

// A bandstop record as the batch command describes one (kind 5): the stop
// band's edges in hertz, shown in MHZ.
CircuitRecord bandstopRecord(float lowerHz, float upperHz) {
  CircuitRecord c;
  c.circuitKind = 5;
  c.lowerEdgeFrequency = lowerHz;
  c.upperEdgeFrequency = upperHz;
  c.frequencyScale = 1e6f;
  c.frequencyUnit = "MHZ";
  return c;
}

TEST(ResponsePoints, ABandstopsCentreIsReadBesideItsNotch) {
  const ResponsePoints points = responsePoints(bandstopRecord(1e6f, 2e6f));
  EXPECT_EQ(points.shownUnit, "MHZ");
  // The 3-pole Butterworth bandstop of 1 to 2 MHz (g = 1, 2, 1) at f is
  // its prototype at W = B f / |f0^2 - f^2| (B = 1 MHz, f0^2 = 2E12):
  // |S21|^2 = 1 / (1 + W^6), 3 dB down at both edges, and at the centre
  // (the notch, where W is infinite) nothing passes.
  FilterDesign design;
  design.poleCount = 3;
  design.normalizedLoad = 1;
  design.leadingElement = 2;
  design.prototypeValues[1] = 1;
  design.prototypeValues[2] = 2;
  design.prototypeValues[3] = 1;
  const Ladder ladder =
      designBandLadder(design, bandstopTransformation(1e6, 2e6), 50);
  const auto prototypeDb = [](double hertz) {
    const double w = 1e6 * hertz / std::fabs(2e12 - hertz * hertz);
    return -10 * std::log10(1 + std::pow(w, 6));
  };
  const double centre = std::sqrt(2e12);
  struct Row {
    const char* label;
    double hertz;
    double shown;
  } rows[] = {
      // One bandwidth below 1 MHz is 0 Hz: left out.
      {"lower edge", 1e6, 1},
      {"centre", centre, centre / 1e6},
      {"upper edge", 2e6, 2},
      {"upper edge + bandwidth", 3e6, 3},
  };
  ASSERT_EQ(points.points.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    const ResponsePoint& p = points.points[i];
    SCOPED_TRACE(r.label);
    EXPECT_EQ(p.label, r.label);
    EXPECT_NEAR(p.shown, r.shown, 1e-12 * r.shown);
    const double s21 = ladderResponse(ladder, p.hertz).s21Db;
    ASSERT_TRUE(std::isfinite(s21)) << p.hertz << " Hz";
    if (r.hertz == centre) {
      // Read a part in 1E9 above the notch: finite, and deep.
      EXPECT_GT(p.hertz, centre);
      EXPECT_NEAR(p.hertz, centre, 2e-9 * centre);
      EXPECT_LT(s21, -100);
    } else {
      EXPECT_EQ(p.hertz, r.hertz);
      EXPECT_NEAR(s21, prototypeDb(r.hertz), 1e-9);
    }
  }

  // A stop band narrower than its lower edge has a point below it.
  const ResponsePoints narrow = responsePoints(bandstopRecord(10e6f, 12e6f));
  ASSERT_EQ(narrow.points.size(), 5u);
  EXPECT_EQ(narrow.points.front().label, "lower edge - bandwidth");
  EXPECT_EQ(narrow.points.front().hertz, 8e6);
  EXPECT_EQ(narrow.points.front().shown, 8);
}

// Every kind of circuit in every format: read back, it writes the same
// file again, and its ladder is the file's.
TEST(CircuitReader, ReadsBackWhatEveryWriterWrites) {
  struct Case {
    const char* label;
    Designed d;
  } cases[] = {
      {"Butterworth prototype N=5", designed(butterworth(5), Kind::kPrototype)},
      {"typed-in prototype 100 to 50",
       [] {
         PrototypeRequest r = butterworth(3, 100, 50);
         r.response = PrototypeResponse::kTypedIn;
         r.typedValues[1] = 0.5905;
         r.typedValues[2] = 1.5578;
         r.typedValues[3] = 1.6306;
         return designed(r, Kind::kPrototype);
       }()},
      {"Chebyshev lowpass N=20 75 to 50",
       designed(chebyshev(20, 0.01f, 250, 50), Kind::kLowpass, 15e3f)},
      {"Butterworth lowpass series first",
       designed(butterworth(2, 50, 50, kSeriesInductorFirst), Kind::kLowpass,
                100e6f)},
      {"Chebyshev highpass N=5",
       designed(chebyshev(5, 0.5, 50, 50, kSeriesInductorFirst),
                Kind::kHighpass, 2.4e9f)},
      {"Butterworth bandpass N=20 shunt first",
       designed(butterworth(20), Kind::kBandpass, 88e6f, 108e6f)},
      {"Chebyshev bandpass N=3 series first kHz",
       designed(chebyshev(3, 1, 50, 50, kSeriesInductorFirst), Kind::kBandpass,
                10e3f, 20e3f)},
  };
  struct Writer {
    CircuitFormat format;
    std::string (*text)(const CircuitRecord&, const FilterDesign&);
  } writers[] = {{CircuitFormat::kTouchstone, touchstoneText},
                 {CircuitFormat::kMmicad, mmicadText},
                 {CircuitFormat::kSpice, spiceText}};
  for (const Case& c : cases) {
    for (const Writer& writer : writers) {
      SCOPED_TRACE(std::string(c.label) + ", " + formatName(writer.format));
      const std::string text = writer.text(c.d.circuit, c.d.design);
      const CircuitFileReading reading = readCircuitFile(text);
      ASSERT_TRUE(reading.ok())
          << "line " << reading.errorLine << ": " << reading.error;
      EXPECT_EQ(reading.format, writer.format);
      EXPECT_EQ(writer.text(reading.circuit, reading.design), text);
      EXPECT_TRUE(reading.warnings.empty()) << reading.warnings.front();

      const Ladder original =
          circuitLadder(c.d.circuit, c.d.design, ValueSource::kAsWritten);
      const Ladder read = circuitLadder(reading.circuit, reading.design,
                                        ValueSource::kAsWritten);
      ASSERT_EQ(read.branches.size(), original.branches.size());
      for (std::size_t k = 0; k < read.branches.size(); ++k) {
        EXPECT_EQ(read.branches[k].series, original.branches[k].series);
        EXPECT_EQ(read.branches[k].kind, original.branches[k].kind);
        EXPECT_EQ(read.branches[k].inductance, original.branches[k].inductance);
        EXPECT_EQ(read.branches[k].capacitance,
                  original.branches[k].capacitance);
      }
      EXPECT_EQ(read.rSource, original.rSource);
      EXPECT_EQ(read.rLoad, original.rLoad);
      EXPECT_EQ(responsePoints(reading.circuit).points.size(),
                responsePoints(c.d.circuit).points.size());
    }
  }
}

// Replaces line `number` (from 1) of a CR LF text.
std::string withLine(const std::string& text, int number,
                     const std::string& replacement) {
  std::string result;
  int line = 1;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    const std::string current = text.substr(start, end - start);
    if (line == number) {
      if (replacement != "<gone>") result += replacement + "\r\n";
    } else {
      result += current + "\r\n";
    }
    ++line;
    start = end + 2;
  }
  return result;
}

TEST(CircuitReader, NamesTheLineOfWhatItCannotRead) {
  const Designed bandpass =
      designed(butterworth(3, 50, 50, kSeriesInductorFirst), Kind::kBandpass,
               1e9f, 2e9f);
  const Designed lowpass = designed(butterworth(3), Kind::kLowpass, 1e9f);
  const std::string touchstone =
      touchstoneText(bandpass.circuit, bandpass.design);
  const std::string mmicad = mmicadText(bandpass.circuit, bandpass.design);
  const std::string spice = spiceText(bandpass.circuit, bandpass.design);
  const std::string lowpassFile =
      touchstoneText(lowpass.circuit, lowpass.design);
  // The bandpass Touchstone file: 5 N=, 12 the FREQ unit, 17..19 the
  // components, 20 DEF2P, 32 SWEEP, 46 lines. MMICAD: 12 DIM, 19..21 the
  // components. PSPICE: 20..25 the parts, 31 .END.
  struct Case {
    const char* label;
    std::string text;
    int line;
    const char* message;
  } cases[] = {
      {"empty", "", 1, "the file is empty"},
      {"not a circuit file", "hello\r\nworld\r\n", 2,
       "the header names no filter (Low Pass Filter, High Pass Filter or Band "
       "Pass Filter)"},
      {"count", withLine(touchstone, 5, "! N= 4 "), 5,
       "the header's N= does not match the 3 components of the file"},
      {"unit", withLine(touchstone, 12, " FREQ  THZ"), 12,
       "unknown unit 'THZ'"},
      {"value", withLine(touchstone, 17, " SLC 1  2 L=    abc C=    1.0000"),
       17, "cannot read the inductance 'abc'"},
      {"nodes", withLine(touchstone, 18, " PLC 3  0 L=    1.9894 C=    6.3662"),
       18, "component 2 does not continue the ladder: expected nodes 2 and 0"},
      {"keyword", withLine(touchstone, 17, " RES 1  2 L=    1.0000"), 17,
       "expected RES 1 0 R=<ohms>"},
      {"output node", withLine(touchstone, 20, "DEF2P 1 4  FILTER"), 20,
       "the output node is not the ladder's last node 3"},
      {"no sweep", withLine(touchstone, 32, "<gone>"), 45,
       "the file has no SWEEP"},
      {"statement", withLine(touchstone, 25, "PRINT"), 25,
       "unknown statement 'PRINT'"},
      {"MMICAD multipliers",
       withLine(mmicad, 12,
                "DIM FREQ= 1.00E+09 CAP=   3.00E-12 IND=  1.00E-09"),
       12, "a unit multiplier no unit has"},
      {"MMICAD keyword",
       withLine(mmicad, 20, " PLC 2  0 L=    1.9894 C=    6.3662"), 20,
       "a bandpass needs a parallel resonator here"},
      {"PSPICE resonator", withLine(spice, 21, " C1 104  2     1.5915pF"), 21,
       "L1 and C1 form neither a series nor a parallel resonator"},
      {"PSPICE end", withLine(spice, 31, "<gone>"), 30, "the file has no .END"},
      {"wrong part", withLine(lowpassFile, 16, " IND 1  0 L=    1.0000"), 16,
       "expected a capacitor (CAP) as shunt element 1"},
  };
  for (const Case& c : cases) {
    const CircuitFileReading reading = readCircuitFile(c.text);
    EXPECT_FALSE(reading.ok()) << c.label;
    EXPECT_EQ(reading.errorLine, c.line) << c.label << ": " << reading.error;
    EXPECT_EQ(reading.error, c.message) << c.label;
  }

  // Line feeds alone (a file that passed through a tool) read the same.
  std::string unix = spice;
  for (std::size_t at; (at = unix.find('\r')) != std::string::npos;) {
    unix.erase(at, 1);
  }
  const CircuitFileReading reading = readCircuitFile(unix);
  ASSERT_TRUE(reading.ok()) << reading.error;
  EXPECT_EQ(spiceText(reading.circuit, reading.design), spice);
}

// A PSPICE value is read as SPICE reads it: a bare number in henries or
// farads, a suffix scaling it in any case, letters after the suffix
// ignored. A value in another unit than the file's others is read all the
// same and named in a warning at its line.
TEST(CircuitReader, ReadsSpiceValuesAsSpiceDoes) {
  const Designed bandpass =
      designed(butterworth(3, 50, 50, kSeriesInductorFirst), Kind::kBandpass,
               1e9f, 2e9f);
  const std::string spice = spiceText(bandpass.circuit, bandpass.design);
  // Lines 20..25: L1 7.9577nH, C1 1.5916pF, L2 1.9894nH, C2 6.3662pF (the
  // shunt resonator, component 2), L3, C3.
  const auto otherUnit = [](const char* line, const char* name,
                            const char* text, const char* unit,
                            const char* files, const char* fileUnit) {
    return std::string("line ") + line + ": " + name + " '" + text +
           "' is in " + unit + ", while the file's " + files + " are in " +
           fileUnit + "; it is read as SPICE reads it";
  };
  struct Case {
    const char* label;
    int line;
    std::string replacement;
    double inductance;    // henries, of component 2
    double capacitance;   // farads
    std::string warning;  // empty: none
  } cases[] = {
      {"as written", 23, " C2 2  0     6.3662pF", 1.9894e-9, 6.3662e-12, ""},
      {"a bare number is farads", 23, " C2 2  0 6.3662E-12", 1.9894e-9,
       6.3662e-12,
       otherUnit("23", "C2", "6.3662E-12", "farads, having no suffix",
                 "capacitances", "pF")},
      {"farads written bare", 23, " C2 2  0 1.47872E-11", 1.9894e-9,
       1.47872e-11,
       otherUnit("23", "C2", "1.47872E-11", "farads, having no suffix",
                 "capacitances", "pF")},
      {"p alone is pico", 23, " C2 2  0 14.7872p", 1.9894e-9, 14.7872e-12, ""},
      {"case does not matter", 22, " L2 2  0     1.9894NH", 1.9894e-9,
       6.3662e-12, ""},
      {"F is femto", 23, " C2 2  0 6366.2f", 1.9894e-9, 6.3662e-12,
       otherUnit("23", "C2", "6366.2f", "a SPICE scale no unit of the file has",
                 "capacitances", "pF")},
      {"meg is mega", 23, " C2 2  0 6.3662E-18meg", 1.9894e-9, 6.3662e-12,
       otherUnit("23", "C2", "6.3662E-18meg",
                 "a SPICE scale no unit of the file has", "capacitances",
                 "pF")},
      {"an exponent and a scale", 23, " C2 2  0 6.3662E-6uF", 1.9894e-9,
       6.3662e-12,
       otherUnit("23", "C2", "6.3662E-6uF", "uF", "capacitances", "pF")},
      {"microhenries among nanohenries", 22, " L2 2  0     1.9894uH", 1.9894e-6,
       6.3662e-12,
       otherUnit("22", "L2", "1.9894uH", "uH", "inductances", "nH")},
      {"letters after no scale", 22, " L2 2  0 1.9894E-9henry", 1.9894e-9,
       6.3662e-12,
       otherUnit("22", "L2", "1.9894E-9henry", "henries, having no suffix",
                 "inductances", "nH")},
  };
  for (const Case& c : cases) {
    const CircuitFileReading reading =
        readCircuitFile(withLine(spice, c.line, c.replacement));
    ASSERT_TRUE(reading.ok())
        << c.label << ": line " << reading.errorLine << ": " << reading.error;
    EXPECT_EQ(reading.circuit.inductanceUnit, "nH") << c.label;
    EXPECT_EQ(reading.circuit.capacitanceUnit, "pF") << c.label;
    const Ladder ladder =
        circuitLadder(reading.circuit, reading.design, ValueSource::kUnrounded);
    ASSERT_EQ(ladder.branches.size(), 3u) << c.label;
    EXPECT_NEAR(ladder.branches[1].inductance, c.inductance,
                1e-6 * c.inductance)
        << c.label;
    EXPECT_NEAR(ladder.branches[1].capacitance, c.capacitance,
                1e-6 * c.capacitance)
        << c.label;
    if (c.warning.empty()) {
      EXPECT_TRUE(reading.warnings.empty()) << c.label;
    } else {
      ASSERT_EQ(reading.warnings.size(), 1u) << c.label;
      EXPECT_EQ(reading.warnings[0], c.warning) << c.label;
    }
  }

  // A prototype's bare numbers are henries and farads, with no warning.
  const Designed prototype = designed(butterworth(5), Kind::kPrototype);
  const CircuitFileReading normalized =
      readCircuitFile(spiceText(prototype.circuit, prototype.design));
  ASSERT_TRUE(normalized.ok()) << normalized.error;
  EXPECT_TRUE(normalized.warnings.empty());
  EXPECT_EQ(normalized.circuit.inductanceUnit, "H");
  EXPECT_EQ(normalized.circuit.capacitanceUnit, "F");

  // What SPICE cannot read either.
  struct Refused {
    const char* label;
    const char* replacement;
    const char* message;
  } refused[] = {
      {"no number", " C2 2  0 pF", "cannot read the capacitance 'pF'"},
      {"a digit after the unit", " C2 2  0 6.3662pF2",
       "cannot read the capacitance '6.3662pF2'"},
  };
  for (const Refused& r : refused) {
    const CircuitFileReading reading =
        readCircuitFile(withLine(spice, 23, r.replacement));
    EXPECT_EQ(reading.errorLine, 23) << r.label;
    EXPECT_EQ(reading.error, r.message) << r.label;
  }
}

// Values no filter has are refused at their line: parts and terminations
// of 0 or below, cut-offs and band edges of 0 or below or too large for
// the record, sweeps that run backwards or start below 0, more components
// than a record holds, and keywords of the other format.
TEST(CircuitReader, RefusesValuesNoFilterHas) {
  const Designed bandpass =
      designed(butterworth(3, 50, 50, kSeriesInductorFirst), Kind::kBandpass,
               1e9f, 2e9f);
  const Designed lowpass = designed(butterworth(3), Kind::kLowpass, 1e9f);
  const Designed longest = designed(butterworth(20), Kind::kLowpass, 1e9f);
  const std::string touchstone =
      touchstoneText(bandpass.circuit, bandpass.design);
  const std::string mmicad = mmicadText(bandpass.circuit, bandpass.design);
  const std::string spice = spiceText(bandpass.circuit, bandpass.design);
  const std::string lowpassFile =
      touchstoneText(lowpass.circuit, lowpass.design);
  const std::string longTouchstone =
      touchstoneText(longest.circuit, longest.design);
  const std::string longSpice = spiceText(longest.circuit, longest.design);
  // The bandpass Touchstone file: 6 and 7 the band edges, 17..19 the
  // components, 20 DEF2P, 22 and 25 the terminations, 32 SWEEP, 45 the
  // pass band's RANGE. MMICAD: 15 RSOURCE, 28 SWEEP. PSPICE: 18 Rs, 20..25
  // the parts, 27 RL, 29 .AC. The lowpass: 6 the cut-off. The 20-pole
  // lowpass: 16..35 the components, 36 DEF2P; PSPICE 19..38 the parts.
  struct Case {
    const char* label;
    std::string text;
    int line;
    const char* message;
  } cases[] = {
      // Parts.
      {"zero inductance",
       withLine(touchstone, 17, " SLC 1  2 L=    0.0000 C=    1.5916"), 17,
       "the inductance '0.0000' is not above 0"},
      {"negative capacitance",
       withLine(touchstone, 18, " PLC 2  0 L=    1.9894 C=   -6.3662"), 18,
       "the capacitance '-6.3662' is not above 0"},
      {"MMICAD zero capacitance",
       withLine(mmicad, 19, " SLC 1  2 L=    7.9577 C=    0.0000"), 19,
       "the capacitance '0.0000' is not above 0"},
      {"PSPICE zero inductance", withLine(spice, 20, " L1 1  102     0.0000nH"),
       20, "the inductance '0.0000nH' is not above 0"},
      {"PSPICE negative capacitance",
       withLine(spice, 23, " C2 2  0    -6.3662pF"), 23,
       "the capacitance '-6.3662pF' is not above 0"},
      {"a value no double holds in henries",
       withLine(touchstone, 17, " SLC 1  2 L=1.0E-300 C=    1.5916"), 17,
       "the inductance of component 1 is out of range in henries"},
      // Terminations.
      {"zero source", withLine(touchstone, 22, " RES 1 0 R= 0 "), 22,
       "the resistance '0' is not above 0"},
      {"negative load", withLine(touchstone, 25, " RES 1 0 R=-50 "), 25,
       "the resistance '-50' is not above 0"},
      {"a load no single holds", withLine(touchstone, 25, " RES 1 0 R= 1E+39 "),
       25, "the resistance '1E+39' is too large"},
      {"MMICAD zero source", withLine(mmicad, 15, " RSOURCE= 0 "), 15,
       "the resistance '0' is not above 0"},
      {"PSPICE zero source", withLine(spice, 18, " Rs 100 1  0 "), 18,
       "the resistance '0' is not above 0"},
      {"PSPICE negative load", withLine(spice, 27, " RL  3  0 -50 "), 27,
       "the resistance '-50' is not above 0"},
      // Cut-off and band edges.
      {"zero cut-off",
       withLine(lowpassFile, 6, "! 3 dB cut off frequency=    0.0000 GHZ"), 6,
       "the cut-off frequency '0.0000' is not above 0"},
      {"negative cut-off",
       withLine(lowpassFile, 6, "! 3 dB cut off frequency=   -1.0000 GHZ"), 6,
       "the cut-off frequency '-1.0000' is not above 0"},
      {"zero lower edge",
       withLine(touchstone, 6, "! Lower 3 dB frequency=    0.0000 GHZ"), 6,
       "the lower band edge '0.0000' is not above 0"},
      {"an upper edge no single holds",
       withLine(touchstone, 7, "! Upper 3 dB frequency= 1.0E+31 GHZ"), 7,
       "the upper band edge '1.0E+31' is too large"},
      {"PSPICE negative lower edge",
       withLine(spice, 6, "* Lower 3 dB frequency=   -1.0000 GHZ"), 6,
       "the lower band edge '-1.0000' is not above 0"},
      // Sweeps.
      {"backwards sweep",
       withLine(touchstone, 32, " SWEEP    3.4142    0.1414    0.0818"), 32,
       "the sweep runs backwards: its stop is not above its start"},
      {"sweep below 0",
       withLine(touchstone, 32, " SWEEP   -0.1414    3.4142    0.0818"), 32,
       "the sweep start '-0.1414' is below 0"},
      {"infinite sweep stop",
       withLine(touchstone, 32, " SWEEP    0.1414 1.0E+39    0.0818"), 32,
       "the sweep stop '1.0E+39' is too large"},
      {"negative step",
       withLine(touchstone, 32, " SWEEP    0.1414    3.4142   -0.0818"), 32,
       "the sweep step '-0.0818' is below 0"},
      {"MMICAD zero step",
       withLine(mmicad, 28, " SWEEP    0.1414    3.4142    0.0000"), 28,
       "the sweep step '0.0000' is not above 0"},
      {"backwards plot range",
       withLine(touchstone, 45, " RANGE     2.0000    1.0000    0.1000"), 45,
       "the plot range runs backwards: its stop is not above its start"},
      {"PSPICE backwards sweep",
       withLine(spice, 29, ".AC LIN 51     3.4142GHZ    0.1414GHZ"), 29,
       "the sweep runs backwards: its stop is not above its start"},
      {"PSPICE sweep below 0",
       withLine(spice, 29, ".AC LIN 51    -0.1414GHZ    3.4142GHZ"), 29,
       "the sweep start '-0.1414' is below 0"},
      // The ladder.
      {"21 components",
       withLine(longTouchstone, 36,
                " IND 11  12 L=    1.0000\r\nDEF2P 1 12  FILTER"),
       36, "more than 20 components"},
      {"PSPICE 21 components",
       withLine(longSpice, 38,
                " L20 10  11     1.2488nH\r\n L21 11  12     1.0000nH"),
       39, "more than 20 components"},
      {"output node below the last",
       withLine(touchstone, 20, "DEF2P 1 2  FILTER"), 20,
       "the output node is not the ladder's last node 3"},
      {"PSPICE output node below the last",
       withLine(spice, 27, " RL  2  0  50 "), 27,
       "the output node is not the ladder's last node 3"},
      {"PRLC in a TOUCHSTONE file",
       withLine(touchstone, 18, " PRLC 2  0 L=    1.9894 C=    6.3662"), 18,
       "PRLC is an MMICAD keyword; a TOUCHSTONE file names a parallel "
       "resonator PLC"},
  };
  for (const Case& c : cases) {
    const CircuitFileReading reading = readCircuitFile(c.text);
    EXPECT_FALSE(reading.ok()) << c.label;
    EXPECT_EQ(reading.errorLine, c.line) << c.label << ": " << reading.error;
    EXPECT_EQ(reading.error, c.message) << c.label;
  }
}

// What a reading holds must be a filter: terminations and parts above 0
// and finite, in displayed units and in ohms, henries and farads, a
// cut-off or band edges above 0, a sweep from 0 or above that runs upwards.
void expectSound(const CircuitFileReading& reading, const std::string& label) {
  const CircuitRecord& c = reading.circuit;
  const auto positive = [](double value) {
    return std::isfinite(value) && value > 0;
  };
  EXPECT_TRUE(positive(c.sourceResistance)) << label;
  EXPECT_TRUE(positive(c.loadResistance)) << label;
  EXPECT_TRUE(positive(reading.design.normalizedLoad)) << label;
  const long n = std::lround(reading.design.poleCount);
  EXPECT_GE(n, 2) << label;
  EXPECT_LE(n, 20) << label;
  const int kind = static_cast<int>(std::lround(c.circuitKind));
  if (kind >= 2) {
    EXPECT_TRUE(positive(c.cutoffFrequency)) << label;
  }
  if (kind == 4) {
    EXPECT_TRUE(positive(c.lowerEdgeFrequency)) << label;
    EXPECT_LT(c.lowerEdgeFrequency, c.upperEdgeFrequency) << label;
  }
  EXPECT_GE(c.sweepStart, 0) << label;
  EXPECT_LT(c.sweepStart, c.sweepStop) << label;
  EXPECT_TRUE(std::isfinite(c.sweepStop)) << label;
  const Ladder ladder =
      circuitLadder(c, reading.design, ValueSource::kAsWritten);
  EXPECT_EQ(static_cast<long>(ladder.branches.size()), n) << label;
  for (const LadderBranch& branch : ladder.branches) {
    if (branch.kind != BranchKind::kCapacitor) {
      EXPECT_TRUE(positive(branch.inductance)) << label;
    }
    if (branch.kind != BranchKind::kInductor) {
      EXPECT_TRUE(positive(branch.capacitance)) << label;
    }
  }
}

// Damaged files of every format, line by line and byte by byte: the reader
// reports them or reads a sound filter from them, and what it reads writes
// a file that reads back; it never fails otherwise (the
// sanitizer build watches for that). A minus sign put before any value or
// termination, or a value set to zero, must be refused.
TEST(CircuitReader, SurvivesDamagedFiles) {
  const Designed d =
      designed(chebyshev(4, 0.1f, 50, 100), Kind::kBandpass, 88e6f, 108e6f);
  const std::string texts[] = {touchstoneText(d.circuit, d.design),
                               mmicadText(d.circuit, d.design),
                               spiceText(d.circuit, d.design)};
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const char replacements[] = {'\0', ' ',  '=', '%', '-',  '9',   'E',
                               '\n', '\r', 'Z', '.', '\t', '\xff'};
  int read = 0;
  int mustRefuse = 0;
  for (const std::string& text : texts) {
    SCOPED_TRACE(formatName(readCircuitFile(text).format));
    std::vector<std::string> damaged;
    // Each line left out, and each line doubled.
    for (int line = 1; line <= 45; ++line) {
      damaged.push_back(withLine(text, line, "<gone>"));
    }
    for (int i = 0; i < 400; ++i) {
      std::string copy = text;
      const std::size_t at = next() % copy.size();
      copy[at] = replacements[next() % sizeof replacements];
      damaged.push_back(copy);
      damaged.push_back(text.substr(0, next() % text.size()));
    }
    for (std::size_t k = 0; k < damaged.size(); ++k) {
      const std::string& file = damaged[k];
      const std::string label = "damaged copy " + std::to_string(k);
      const CircuitFileReading reading = readCircuitFile(file);
      if (!reading.ok()) {
        EXPECT_GE(reading.errorLine, 1) << label;
        EXPECT_FALSE(reading.error.empty()) << label;
        continue;
      }
      ++read;
      expectSound(reading, label);
      const std::string again =
          reading.format == CircuitFormat::kTouchstone
              ? touchstoneText(reading.circuit, reading.design)
          : reading.format == CircuitFormat::kMmicad
              ? mmicadText(reading.circuit, reading.design)
              : spiceText(reading.circuit, reading.design);
      const CircuitFileReading back = readCircuitFile(again);
      ASSERT_TRUE(back.ok())
          << label << ": line " << back.errorLine << ": " << back.error;
      (void)responsePoints(reading.circuit);
    }

    // The blank before each value, resistance and sweep frequency made a
    // minus sign, and each value made zero: a file no filter has.
    std::vector<std::string> broken;
    for (const char* mark :
         {"L=    ", "C=    ", "C=   ", "R= ", "RSOURCE= ", "RLOAD= ", "nH",
          "pF", " Rs 100 1 ", " RL  3  0 ", " SWEEP   "}) {
      for (std::size_t at = text.find(mark); at != std::string::npos;
           at = text.find(mark, at + 1)) {
        std::string copy = text;
        const std::string_view m(mark);
        if (m == "nH" || m == "pF") {
          // " L1 1  0    11.7054nH": the value's digits before the unit.
          std::size_t start = at;
          while (start > 0 && copy[start - 1] != ' ') --start;
          copy.replace(start, at - start, "0.0000");
        } else {
          copy[at + m.size() - 1] = '-';
        }
        broken.push_back(copy);
      }
    }
    EXPECT_GT(broken.size(), 4u);
    for (std::size_t k = 0; k < broken.size(); ++k) {
      ++mustRefuse;
      const CircuitFileReading reading = readCircuitFile(broken[k]);
      EXPECT_FALSE(reading.ok()) << "broken copy " << k << ":\n" << broken[k];
    }
  }
  EXPECT_GT(read, 0);  // harmless damage (a blank changed) still reads
  EXPECT_GT(mustRefuse, 20);
}

}  // namespace
}  // namespace korvel
