// The three circuit files' texts, character by character: whole files of
// each kind of circuit against fixtures written out by hand, the lines that
// matter in place, and the forms that only unusual records reach.
#include "core/circuit/circuit_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace korvel {
namespace {

// Reads a fixture in binary mode, so that CR LF pairs reach the comparison unchanged on platforms
// that translate line ends. A missing file records a failure but does not stop the test; the
// result is then an empty string.
std::string golden(const std::string& name) {
  std::ifstream in(std::string(KORVEL_GOLDEN_DIR) + "/" + name,
                   std::ios::binary);
  EXPECT_TRUE(in) << "missing fixture " << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of a text that ends every line in CR LF; a line that does not
// fails the test.
std::vector<std::string> crlfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Empty text gives no lines, and a final CR LF adds no empty line after it: "a\r\nb\r\n" gives
  // "a" and "b".
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      // Unterminated text is reported and left out of the result, so callers see a shorter list.
      ADD_FAILURE() << "text after the last CR LF: " << text.substr(start);
      break;
    }
    lines.push_back(text.substr(start, end - start));
    // The search matches the pair, so a lone LF stays inside the line: "a\nb\r\n" comes out as one
    // line and is caught here. The line is already stored, so size() is its 1-based number.
    EXPECT_EQ(lines.back().find_first_of("\r\n"), std::string::npos)
        << "a lone CR or LF in line " << lines.size();
    // Steps over both characters of the CR LF.
    start = end + 2;
  }
  return lines;
}

// The trailing blank in the response name is needed: the writers put the filter title straight
// after it, as in "! Butterworth Low Pass Filter".
void setButterworthLabels(FilterDesign& d) {
  d.normalizedFrequencyNote =
      "Normalized 3 dB cutoff frequency Wc=1, fc=1/2/PI";
  d.cutoffLabel = "3 dB cut off frequency";
  d.lowerEdgeLabel = "Lower 3 dB frequency";
  d.upperEdgeLabel = "Upper 3 dB frequency";
  d.responseName = "Butterworth ";
}

// The first index is 0 for shunt elements and 1 for series ones. Slot 1 holds the keyword of the
// ".CKT" lines, slot 2 the value prefix and slot 5 the letter of the PSPICE part name: a lowpass
// shunt element reads " CAP 2  0 C=" in one format and " C2 2  0" in the other. A highpass swaps
// inductors and capacitors, so the two rows trade their contents.
void setPlainLabels(CircuitRecord& c, bool highpass) {
  const char* shunt = highpass ? "L" : "C";
  const char* series = highpass ? "C" : "L";
  c.elementLabels[0][1] = highpass ? "IND" : "CAP";
  c.elementLabels[0][2] = std::string(shunt) + "=";
  c.elementLabels[0][5] = shunt;
  c.elementLabels[1][1] = highpass ? "CAP" : "IND";
  c.elementLabels[1][2] = std::string(series) + "=";
  c.elementLabels[1][5] = series;
}

// The bandpass keywords sit in slots 1 and 9. The shunt row needs both, because the MMICAD text
// expects "PRLC" for a parallel resonator; the series row has "SLC" in each.
void setBandpassLabels(CircuitRecord& c) {
  c.elementLabels[0][1] = "PLC";
  c.elementLabels[0][9] = "PRLC";
  c.elementLabels[1][1] = "SLC";
  c.elementLabels[1][9] = "SLC";
}

// The list counts from 0 but the records count elements from 1, so slot 0 is left alone. A second
// node of 0 is ground, which marks a shunt element. The list must not be longer than the record's
// node arrays can hold.
void setNodes(CircuitRecord& c, std::vector<std::pair<float, float>> nodes) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    c.firstNode[i + 1] = nodes[i].first;
    c.secondNode[i + 1] = nodes[i].second;
  }
}

// Scales and unit texts are stored separately and nothing here checks that they agree, so pass
// them as matching pairs, such as 1e6 with "MHZ". The order is frequency, inductance, capacitance;
// the MMICAD units line prints capacitance before inductance.
void setUnits(CircuitRecord& c, float fs, const char* fu, float ls,
              const char* lu, float cs, const char* cu) {
  c.frequencyScale = fs;
  c.frequencyUnit = fu;
  c.inductanceScale = ls;
  c.inductanceUnit = lu;
  c.capacitanceScale = cs;
  c.capacitanceUnit = cu;
}

// Keeps a design and its circuit record together, because the writers need both: the design
// supplies pole count, labels and prototype values, the record supplies nodes, units and component
// values.
struct Filter {
  FilterDesign design;
  CircuitRecord circuit;
};

// The three-pole Butterworth prototype, equal terminations, series
// inductor first, default names.
Filter prototype3() {
  Filter f;
  setButterworthLabels(f.design);
  f.design.poleCount = 3;
  f.design.leadingElement = 1;
  // Prototype element values are in the design, not in the circuit record's per-kind arrays as for
  // the other filters.
  f.design.prototypeValues[1] = 1;
  f.design.prototypeValues[2] = 2;
  f.design.prototypeValues[3] = 1;
  CircuitRecord& c = f.circuit;
  c.circuitKind = 1;
  c.filterTitle = "Low Pass Filter";
  c.sourceResistance = 1;
  c.loadResistance = 1;
  setUnits(c, 1, "HZ", 1, "H", 1, "F");
  // The sweep is built around the normalized cutoff 1/(2 pi) = 0.159155 Hz: it starts at a
  // hundredth of that, stops at 2.5 times it and steps by a twentieth, 0.0079578.
  c.sweepStart = 0.00159155065f;
  c.sweepStop = 0.397887677f;
  c.sweepStep = 0.00795775373f;
  c.detailStart = c.sweepStart;
  c.detailStop = 0.159155071f;
  // The padding blanks count: the expected "FILENAME=" lines carry them through to the end of the
  // line.
  c.circuitFileName = "PROTO.CKT   ";
  c.spiceFileName = "PROTO.CIR  ";
  setPlainLabels(c, false);
  setNodes(c, {{1, 2}, {2, 0}, {2, 3}});
  return f;
}

// Four-pole Butterworth lowpass, shunt capacitor first, 50 ohms, 10 MHz.
Filter lowpass4ShuntFirst() {
  Filter f;
  setButterworthLabels(f.design);
  f.design.poleCount = 4;
  f.design.leadingElement = 2;
  CircuitRecord& c = f.circuit;
  c.circuitKind = 2;
  c.filterTitle = "Low Pass Filter";
  c.sourceResistance = 50;
  c.loadResistance = 50;
  // The cutoff is in hertz, while the sweep and detail limits below are in the display unit, here
  // MHz.
  c.cutoffFrequency = 1e7f;
  setUnits(c, 1e6f, "MHZ", 1e-6f, "uH", 1e-9f, "nF");
  c.sweepStart = 1;
  c.sweepStop = 25;
  // A fortieth of the span: (25 - 1) / 40 = 0.6. The other 50 ohm fixtures in this file choose
  // their steps the same way.
  c.sweepStep = 0.6f;
  c.detailStart = 1;
  c.detailStop = 10;
  c.circuitFileName = "LOWPASS.CKT ";
  c.spiceFileName = "LOWPASS.CIR ";
  setPlainLabels(c, false);
  // Shunt elements go from the current node to 0 and series elements move on to the next node, so
  // two series elements after node 1 put the output at node 3.
  setNodes(c, {{1, 0}, {1, 2}, {2, 0}, {2, 3}});
  // Values are in display units, nF for the shunt capacitors and uH for the series inductors. With
  // the Butterworth value 0.7654 the first is 0.7654 / (50 * 2 pi * 1e7) = 0.2436 nF.
  c.lowpassValues[1] = 0.2436238;
  c.lowpassValues[2] = 1.4703999;
  c.lowpassValues[3] = 0.5881600;
  c.lowpassValues[4] = 0.6090596;
  return f;
}

// Four-pole Butterworth highpass, shunt inductor first, 50 ohms, 1 GHz.
Filter highpass4ShuntFirst() {
  Filter f;
  setButterworthLabels(f.design);
  f.design.poleCount = 4;
  f.design.leadingElement = 2;
  CircuitRecord& c = f.circuit;
  c.circuitKind = 3;
  c.filterTitle = "High Pass Filter";
  c.sourceResistance = 50;
  c.loadResistance = 50;
  c.cutoffFrequency = 1e9f;
  setUnits(c, 1e9f, "GHZ", 1e-9f, "nH", 1e-12f, "pF");
  c.sweepStart = 0.1f;
  c.sweepStop = 2;
  c.sweepStep = 0.0475f;
  c.detailStart = 1;
  c.detailStop = 2;
  c.circuitFileName = "HIGHPASS.CKT";
  c.spiceFileName = "HIGHPASS.CIR";
  setPlainLabels(c, true);
  setNodes(c, {{1, 0}, {1, 2}, {2, 0}, {2, 3}});
  // A highpass divides by the prototype value: the first inductor is 50 / (2 pi * 1e9 * 0.7654) =
  // 10.397 nH. Odd slots are inductors in nH, even slots capacitors in pF.
  c.highpassValues[1] = 10.397298;
  c.highpassValues[2] = 1.722681;
  c.highpassValues[3] = 4.306702;
  c.highpassValues[4] = 4.158919;
  return f;
}

// Three-pole bandpass of the 1, 2, 1 prototype, series resonator first,
// 50 ohms, band edges 1 and 2 GHz.
Filter bandpass3SeriesFirst() {
  Filter f;
  setButterworthLabels(f.design);
  f.design.poleCount = 3;
  f.design.leadingElement = 1;
  CircuitRecord& c = f.circuit;
  c.circuitKind = 4;
  c.filterTitle = "Band Pass Filter";
  c.sourceResistance = 50;
  c.loadResistance = 50;
  // The geometric mean of the band edges, sqrt(1 GHz * 2 GHz) = 1.41421 GHz, as the nearest float.
  c.cutoffFrequency = 1414213504.0f;
  c.lowerEdgeFrequency = 1e9f;
  c.upperEdgeFrequency = 2e9f;
  setUnits(c, 1e9f, "GHZ", 1e-9f, "nH", 1e-12f, "pF");
  // Two bandwidths below the centre would be negative, 1.414 - 2, so the start is a tenth of the
  // centre instead. The stop is two bandwidths above it, 3.414.
  c.sweepStart = 0.14142135f;
  c.sweepStop = 3.4142134f;
  c.sweepStep = 0.0818198f;
  c.detailStart = 1;
  c.detailStop = 2;
  c.circuitFileName = "BANDPASS.CKT";
  c.spiceFileName = "BANDPASS.CIR";
  setBandpassLabels(c);
  setNodes(c, {{1, 2}, {2, 0}, {2, 3}});
  // A series resonator takes its inductor from the bandwidth, 50 / (2 pi * 1e9) = 7.958 nH, and
  // its capacitor from resonance at the centre frequency, 1.592 pF. The shunt resonator in slot 2
  // does the reverse, with the capacitor set by the bandwidth.
  c.bandpassInductance[1] = c.bandpassInductance[3] = 7.957785;
  c.bandpassCapacitance[1] = c.bandpassCapacitance[3] = 1.591557;
  c.bandpassInductance[2] = 1.989446;
  c.bandpassCapacitance[2] = 6.366203;
  return f;
}

// Three-pole bandpass, parallel resonator first, 50 to 100 ohms, band
// edges 10.2 and 11.2 MHz, in nH and nF.
Filter bandpass3ShuntFirst() {
  Filter f;
  setButterworthLabels(f.design);
  f.design.poleCount = 3;
  f.design.leadingElement = 2;
  CircuitRecord& c = f.circuit;
  c.circuitKind = 4;
  c.filterTitle = "Band Pass Filter";
  c.sourceResistance = 50;
  c.loadResistance = 100;
  c.cutoffFrequency = 10688311.0f;
  c.lowerEdgeFrequency = 10.2e6f;
  c.upperEdgeFrequency = 11.2e6f;
  setUnits(c, 1e6f, "MHZ", 1e-9f, "nH", 1e-9f, "nF");
  // Here two bandwidths of 1 MHz fit on both sides of the centre: 10.688 - 2 and 10.688 + 2.
  c.sweepStart = 8.6883106f;
  c.sweepStop = 12.688311f;
  c.sweepStep = 0.1f;
  c.detailStart = 10.2f;
  c.detailStop = 11.2f;
  c.circuitFileName = "BANDPASS.CKT";
  c.spiceFileName = "BANDPASS.CIR";
  setBandpassLabels(c);
  // With just one series element the output is node 2, unlike the four-pole records, which end at
  // node 3.
  setNodes(c, {{1, 0}, {1, 2}, {2, 0}});
  c.bandpassInductance[1] = c.bandpassInductance[3] = 69.658151;
  c.bandpassCapacitance[1] = c.bandpassCapacitance[3] = 3.183099;
  c.bandpassInductance[2] = 15915.494309;
  // Four decimals would turn this into 0.0139 and lose precision, which makes it a good probe for
  // the six-digit form.
  c.bandpassCapacitance[2] = 0.013932;
  return f;
}

// The three-pole 1, 2, 1 prototype at 50 ohms and 1 GHz, series element
// first: the lowpass of inductors 7.9578 nH and a capacitor 6.3662 pF.
Filter lowpass3SeriesFirst() {
  Filter f;
  setButterworthLabels(f.design);
  f.design.poleCount = 3;
  f.design.leadingElement = 1;
  CircuitRecord& c = f.circuit;
  c.circuitKind = 2;
  c.filterTitle = "Low Pass Filter";
  c.sourceResistance = 50;
  c.loadResistance = 50;
  c.cutoffFrequency = 1e9f;
  setUnits(c, 1e9f, "GHZ", 1e-9f, "nH", 1e-12f, "pF");
  c.sweepStart = 0.1f;
  c.sweepStop = 2.5f;
  c.sweepStep = 0.06f;
  c.detailStart = 0.1f;
  c.detailStop = 1;
  c.circuitFileName = "LOWPASS.CKT ";
  c.spiceFileName = "LOWPASS.CIR ";
  setPlainLabels(c, false);
  setNodes(c, {{1, 2}, {2, 0}, {2, 3}});
  // 50 / (2 pi * 1e9) = 7.958 nH for the unit elements; the middle one is 2 / (50 * 2 pi * 1e9) =
  // 6.366 pF.
  c.lowpassValues[1] = c.lowpassValues[3] = 7.9577860;
  c.lowpassValues[2] = 6.3662288;
  return f;
}

// The same prototype as a highpass: series capacitors 3.1831 pF and a
// shunt inductor 3.9789 nH.
Filter highpass3SeriesFirst() {
  Filter f;
  setButterworthLabels(f.design);
  f.design.poleCount = 3;
  f.design.leadingElement = 1;
  CircuitRecord& c = f.circuit;
  c.circuitKind = 3;
  c.filterTitle = "High Pass Filter";
  c.sourceResistance = 50;
  c.loadResistance = 50;
  c.cutoffFrequency = 1e9f;
  setUnits(c, 1e9f, "GHZ", 1e-9f, "nH", 1e-12f, "pF");
  c.sweepStart = 0.1f;
  c.sweepStop = 2;
  c.sweepStep = 0.0475f;
  c.detailStart = 1;
  c.detailStop = 2;
  c.circuitFileName = "HIGHPASS.CKT";
  c.spiceFileName = "HIGHPASS.CIR";
  setPlainLabels(c, true);
  setNodes(c, {{1, 2}, {2, 0}, {2, 3}});
  c.highpassValues[1] = c.highpassValues[3] = 3.1831144;
  c.highpassValues[2] = 3.9788930;
  return f;
}

// The four-pole lowpass with values the four decimals cannot carry: too
// small for four significant digits, or too large for the field.
Filter lowpassPlainValues() {
  Filter f = lowpass4ShuntFirst();
  f.circuit.circuitFileName = "PLAIN.CKT   ";
  f.circuit.spiceFileName = "PLAIN.CIR   ";
  // Four decimals leave 0.0004 a single significant digit and 0.0253 three. The two large values
  // need more than the ten characters that a number such as "    1.0000" takes up.
  f.circuit.lowpassValues[1] = 0.0004;
  f.circuit.lowpassValues[2] = 1591550.76032;
  f.circuit.lowpassValues[3] = 0.0253;
  f.circuit.lowpassValues[4] = 123456789.4;
  return f;
}

using Writer = std::string (*)(const CircuitRecord&, const FilterDesign&);

TEST(CircuitFiles, WholeFilesMatchTheirFixturesByteForByte) {
  // Each row holds its own filter by value, so no row can disturb the records of another.
  struct Case {
    const char* fixture;
    Filter filter;
    Writer writer;
  } cases[] = {
      // The three-pole prototype in every format.
      {"PROTO.CKT", prototype3(), touchstoneText},
      {"PROTO_MMICAD.CKT", prototype3(), mmicadText},
      {"PROTO.CIR", prototype3(), spiceText},
      // A shunt-first lowpass in MHz: "MEGHZ" only on the sweep line.
      {"LOWPASS.CKT", lowpass4ShuntFirst(), touchstoneText},
      {"LOWPASS_MMICAD.CKT", lowpass4ShuntFirst(), mmicadText},
      {"LOWPASS.CIR", lowpass4ShuntFirst(), spiceText},
      // A shunt-first highpass: the labels swap, inductors to ground.
      {"LOWPASS_SERIES.CKT", lowpass3SeriesFirst(), touchstoneText},
      {"LOWPASS_SERIES.CIR", lowpass3SeriesFirst(), spiceText},
      {"HIGHPASS.CKT", highpass4ShuntFirst(), touchstoneText},
      {"HIGHPASS_SERIES_MMICAD.CKT", highpass3SeriesFirst(), mmicadText},
      {"HIGHPASS_SERIES.CIR", highpass3SeriesFirst(), spiceText},
      {"HIGHPASS.CIR", highpass4ShuntFirst(), spiceText},
      // Bandpass resonators, series first; two edge lines.
      {"BANDPASS.CKT", bandpass3SeriesFirst(), touchstoneText},
      {"BANDPASS_MMICAD.CKT", bandpass3SeriesFirst(), mmicadText},
      {"BANDPASS.CIR", bandpass3SeriesFirst(), spiceText},
      // Parallel resonator first, unequal terminations (source 1.5); the
      // series capacitor 0.013932 nF in six significant digits.
      {"BANDPASS_SHUNT.CIR", bandpass3ShuntFirst(), spiceText},
      // Values in their plain forms: an E exponent, fixed digits.
      {"LOWPASS_PLAIN.CKT", lowpassPlainValues(), touchstoneText},
      {"LOWPASS_PLAIN.CIR", lowpassPlainValues(), spiceText},
  };
  for (const Case& c : cases) {
    const std::string expected = golden(c.fixture);
    const std::string actual = c.writer(c.filter.circuit, c.filter.design);
    // This comparison covers the whole text, line ends included; the line-by-line checks after it
    // just locate a difference.
    EXPECT_EQ(actual, expected) << c.fixture;
    // A difference shown line by line, for the reader of a failure.
    const std::vector<std::string> want = crlfLines(expected);
    const std::vector<std::string> got = crlfLines(actual);
    // Stops at the shorter list, so a missing or extra line cannot index past the end; the size
    // check after the loop reports it.
    for (std::size_t i = 0; i < std::min(want.size(), got.size()); ++i) {
      EXPECT_EQ(got[i], want[i]) << c.fixture << " line " << i + 1;
    }
    EXPECT_EQ(got.size(), want.size()) << c.fixture;
  }
}

// The example lines of the three formats, each at its own line number in a
// whole file of the three-pole prototype or a record around it.
TEST(CircuitFiles, ExampleLinesStandInTheirPlaces) {
  const Filter proto = prototype3();
  Filter lowpassMhz = lowpass4ShuntFirst();
  // Changes the sweep limits alone, to get 0.1 and 2.5 on a line whose unit must be spelt "MEGHZ".
  lowpassMhz.circuit.sweepStart = 0.1f;
  lowpassMhz.circuit.sweepStop = 2.5f;
  Filter uhNf = lowpass4ShuntFirst();  // MMICAD multipliers of MHZ, nF, uH

  // Several expected numbers are derived from the record. The RANGE steps are a tenth of their
  // span: (0.3979 - 0.0016) / 10 = 0.0396. The MMICAD sweep uses a quarter of the record's step:
  // 0.0079578 / 4 = 0.0020. The source magnitude is (Rs + RL) / RL, so equal terminations give 2.
  struct Case {
    const char* what;
    std::string text;
    std::size_t line;  // 1-based
    const char* expected;
  } cases[] = {
      {"touchstone", touchstoneText(proto.circuit, proto.design), 4,
       "! Butterworth Low Pass Filter"},
      {"touchstone", touchstoneText(proto.circuit, proto.design), 5, "! N= 3 "},
      {"touchstone", touchstoneText(proto.circuit, proto.design), 7,
       "! FILENAME= PROTO.CKT   "},
      {"touchstone", touchstoneText(proto.circuit, proto.design), 11,
       " FREQ  HZ"},
      {"touchstone", touchstoneText(proto.circuit, proto.design), 12,
       " CAP  F"},
      {"touchstone", touchstoneText(proto.circuit, proto.design), 13,
       " IND  H"},
      {"touchstone", touchstoneText(proto.circuit, proto.design), 16,
       " IND 1  2 L=    1.0000"},
      {"touchstone", touchstoneText(proto.circuit, proto.design), 17,
       " CAP 2  0 C=    2.0000"},
      {"touchstone", touchstoneText(proto.circuit, proto.design), 18,
       " IND 2  3 L=    1.0000"},
      {"touchstone", touchstoneText(proto.circuit, proto.design), 19,
       "DEF2P 1 3  FILTER"},
      {"touchstone", touchstoneText(proto.circuit, proto.design), 21,
       " RES 1 0 R= 1 "},
      {"touchstone", touchstoneText(proto.circuit, proto.design), 24,
       " RES 1 0 R= 1 "},
      {"touchstone", touchstoneText(proto.circuit, proto.design), 31,
       " SWEEP    0.0016    0.3979    0.0080"},
      {"touchstone", touchstoneText(proto.circuit, proto.design), 42,
       " RANGE     0.0016    0.3979    0.0396"},
      {"touchstone", touchstoneText(proto.circuit, proto.design), 44,
       " RANGE     0.0016    0.1592    0.0158"},
      {"mmicad", mmicadText(proto.circuit, proto.design), 11,
       "DIM FREQ= 1.00E+00 CAP=   1.00E+00 IND=  1.00E+00"},
      {"mmicad", mmicadText(proto.circuit, proto.design), 14, " RSOURCE= 1 "},
      {"mmicad", mmicadText(proto.circuit, proto.design), 15, " RLOAD= 1 "},
      {"mmicad", mmicadText(proto.circuit, proto.design), 18,
       " IND 1  2 L=    1.0000"},
      {"mmicad", mmicadText(proto.circuit, proto.design), 19,
       " CAP 2  0 C=    2.0000"},
      {"mmicad", mmicadText(proto.circuit, proto.design), 20,
       " IND 2  3 L=    1.0000"},
      {"mmicad", mmicadText(proto.circuit, proto.design), 21,
       "DEF2P 1 3  FILTER"},
      {"mmicad", mmicadText(proto.circuit, proto.design), 27,
       " SWEEP    0.0016    0.3979    0.0020"},
      {"mmicad uH nF", mmicadText(uhNf.circuit, uhNf.design), 11,
       "DIM FREQ= 1.00E+06 CAP=   1.00E-09 IND=  1.00E-06"},
      {"pspice", spiceText(proto.circuit, proto.design), 5, "* N= 3 "},
      {"pspice", spiceText(proto.circuit, proto.design), 7,
       "* FILENAME= PROTO.CIR  "},
      {"pspice", spiceText(proto.circuit, proto.design), 9,
       "*  PLOT V( 3 ) FOR FILTER RESPONSE"},
      {"pspice", spiceText(proto.circuit, proto.design), 16,
       " Vin 100 0 AC        2.0000"},
      {"pspice", spiceText(proto.circuit, proto.design), 17, " Rs 100 1  1 "},
      {"pspice", spiceText(proto.circuit, proto.design), 19,
       " L1 1  2     1.0000 "},
      {"pspice", spiceText(proto.circuit, proto.design), 20,
       " C2 2  0     2.0000 "},
      {"pspice", spiceText(proto.circuit, proto.design), 21,
       " L3 2  3     1.0000 "},
      {"pspice", spiceText(proto.circuit, proto.design), 23, " RL  3  0  1 "},
      {"pspice", spiceText(proto.circuit, proto.design), 25,
       ".AC LIN 51     0.0016HZ    0.3979HZ"},
      {"pspice MHz", spiceText(lowpassMhz.circuit, lowpassMhz.design), 26,
       ".AC LIN 51     0.1000MEGHZ    2.5000MEGHZ"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = crlfLines(c.text);
    // Must be fatal, since the next statement indexes the line.
    ASSERT_GE(lines.size(), c.line) << c.what << " line " << c.line;
    // Compares the exact text, so trailing blanks such as the one after "N= 3" matter.
    EXPECT_EQ(lines[c.line - 1], c.expected) << c.what << " line " << c.line;
  }
}

// The attribution fills its frame: "!=== " or "*=== ", 55 characters,
// " ===", like the title line's 64.
TEST(CircuitFiles, AttributionLineIsSixtyFourCharacters) {
  EXPECT_EQ(kAttribution.size(), 55u);
  const Filter f = prototype3();
  const struct {
    Writer writer;
    std::size_t line;
    const char* frame;
  } cases[] = {{touchstoneText, 9, "!=== "},
               {mmicadText, 9, "!=== "},
               {spiceText, 14, "*=== "}};
  for (const auto& c : cases) {
    const std::vector<std::string> lines =
        crlfLines(c.writer(f.circuit, f.design));
    ASSERT_GT(lines.size(), c.line);
    const std::string& line = lines[c.line - 1];
    EXPECT_EQ(line.size(), 64u) << line;
    EXPECT_EQ(line.size(), lines[0].size()) << "as long as the title line";
    EXPECT_EQ(line.substr(0, 5), c.frame) << line;
    // Position 60 is the 5 characters of the opening frame plus the 55 of the attribution; four
    // more complete the 64.
    EXPECT_EQ(line.substr(60), " ===") << line;
    EXPECT_EQ(line.substr(5, 55), kAttribution) << line;
  }
}

// A bandpass's last series resonator of twenty goes through node 121.
TEST(CircuitFiles, TwentiethSeriesResonatorUsesInnerNode121) {
  // Borrowed for its units and labels; pole count, leading element, nodes and the values in slots
  // 1..20 are replaced below.
  Filter f = bandpass3SeriesFirst();
  f.design.poleCount = 20;
  f.design.leadingElement = 2;  // shunt first: element 20 is series
  std::vector<std::pair<float, float>> nodes;
  float running = 1;
  for (int i = 1; i <= 20; ++i) {
    // Even elements are series and advance the node, odd ones hang from the current node to
    // ground. Ten series elements move the node from 1 to 11, so element 19 sits at node 10 and
    // element 20 joins 10 to 11.
    if (i % 2 == 0) {
      nodes.push_back({running, running + 1});
      running += 1;
    } else {
      nodes.push_back({running, 0});
    }
    f.circuit.bandpassInductance[static_cast<std::size_t>(i)] = 0.5;
    f.circuit.bandpassCapacitance[static_cast<std::size_t>(i)] = 12.5;
  }
  setNodes(f.circuit, nodes);
  const std::vector<std::string> lines =
      crlfLines(spiceText(f.circuit, f.design));
  // 15 header lines (two edge lines), Vin, Rs, a blank, then 2 per element.
  const std::size_t l20 = 19 + 2 * 19;  // 0-based index of " L20"
  ASSERT_GT(lines.size(), l20 + 1);
  // PSPICE has no single resonator part, so a series one becomes two parts joined at an inner
  // node: the inductor from 10 to 121, the capacitor from 121 to 11.
  EXPECT_EQ(lines[l20], " L20 10  121     0.5000nH");
  EXPECT_EQ(lines[l20 + 1], " C20 121  11    12.5000pF");
  // Each resonator takes two lines, so two lines back is L19. As a shunt part its inductor goes
  // straight from node 10 to ground.
  EXPECT_EQ(lines[l20 - 2], " L19 10  0     0.5000nH");
  EXPECT_EQ(lines[l20 + 3], " RL  11  0  50 ");
  EXPECT_EQ(lines[9], "*  PLOT V( 11 ) FOR FILTER RESPONSE");

  // The ".CKT" files name the same output node.
  const std::vector<std::string> ckt =
      crlfLines(touchstoneText(f.circuit, f.design));
  ASSERT_GT(ckt.size(), 16u + 20);
  // The first element of this bandpass is at index 16, one later than in a lowpass file, which has
  // one edge line fewer. Twenty elements later comes the DEF2P line.
  EXPECT_EQ(ckt[16 + 20], "DEF2P 1 11  FILTER");
  EXPECT_EQ(ckt[16 + 19], " SLC 10  11 L=    0.5000 C=   12.5000");
  const std::vector<std::string> mmicad =
      crlfLines(mmicadText(f.circuit, f.design));
  ASSERT_GT(mmicad.size(), 18u);
  // Index 18 is element 1 in the MMICAD text, where a shunt resonator uses the "PRLC" keyword.
  EXPECT_EQ(mmicad[18], " PRLC 1  0 L=    0.5000 C=   12.5000");
}

// Lines that only unusual records reach.
TEST(CircuitFiles, UnusualRecordsKeepTheirForms) {
  // A value of 100000 display units or more would overflow its field into
  // a "%" form no simulator reads: its digits are written plainly.
  Filter big = lowpass4ShuntFirst();
  // With four decimals this would be 123456.7890, eleven characters for a field of ten.
  big.circuit.lowpassValues[2] = 123456.78901;
  big.circuit.lowpassValues[4] = 1.5e10;
  const std::vector<std::string> ckt =
      crlfLines(touchstoneText(big.circuit, big.design));
  ASSERT_EQ(ckt.size(), 46u);
  // Nine significant digits fit exactly; the larger value in slot 4 falls back to an exponent.
  EXPECT_EQ(ckt[16], " IND 1  2 L=123456.789");
  EXPECT_EQ(ckt[18], " IND 2  3 L=1.50000E+10");
  const std::vector<std::string> cir =
      crlfLines(spiceText(big.circuit, big.design));
  ASSERT_EQ(cir.size(), 28u);
  EXPECT_EQ(cir[19], " L2 1  2 123456.789uH");

  // A sweep step that the four decimals would write as 0: the MMICAD
  // file's quarter step of a 0.001 Hz lowpass.
  Filter slow = lowpass4ShuntFirst();
  setUnits(slow.circuit, 1, "HZ", 1, "H", 1e-3f, "mF");
  slow.circuit.sweepStart = 0.0001f;
  slow.circuit.sweepStop = 0.0025f;
  // A quarter of this is 0.000015, which four decimals would print as 0.0000, a step that never
  // advances; hence the exponent form expected below.
  slow.circuit.sweepStep = 0.00006f;
  const std::vector<std::string> mmicad =
      crlfLines(mmicadText(slow.circuit, slow.design));
  ASSERT_EQ(mmicad.size(), 42u);
  EXPECT_EQ(mmicad[27], " SWEEP    0.0001    0.0025 1.50000E-05");
  const std::vector<std::string> slowTouchstone =
      crlfLines(touchstoneText(slow.circuit, slow.design));
  ASSERT_EQ(slowTouchstone.size(), 46u);
  // The Touchstone text uses the undivided step, 0.00006, which rounds to 0.0001 and so stays in
  // the normal field.
  EXPECT_EQ(slowTouchstone[31], " SWEEP    0.0001    0.0025    0.0001");

  // A source magnitude beyond the wide field: 1 GOhm into 1 ohm.
  Filter lopsided = lowpass4ShuntFirst();
  lopsided.circuit.sourceResistance = 1e9f;
  lopsided.circuit.loadResistance = 1;
  const std::vector<std::string> driven =
      crlfLines(spiceText(lopsided.circuit, lopsided.design));
  ASSERT_EQ(driven.size(), 28u);
  // (1e9 + 1) / 1 is expected without its final 1: neighbouring floats near 1e9 are 64 apart, so
  // the addition is lost. Two decimals replace the usual four.
  EXPECT_EQ(driven[15], " Vin 100 0 AC  1000000000.00");

  // Rs 50 and RL 100 drive the source with 1.5; Rs 75 and RL 50 with 2.5.
  Filter unequal = lowpass4ShuntFirst();
  // (50 + 100) / 100 = 1.5, and for the second pair (75 + 50) / 50 = 2.5.
  unequal.circuit.loadResistance = 100;
  const std::vector<std::string> toHundred =
      crlfLines(spiceText(unequal.circuit, unequal.design));
  ASSERT_EQ(toHundred.size(), 28u);
  EXPECT_EQ(toHundred[15], " Vin 100 0 AC        1.5000");
  unequal.circuit.sourceResistance = 75;
  unequal.circuit.loadResistance = 50;
  const std::vector<std::string> toFifty =
      crlfLines(spiceText(unequal.circuit, unequal.design));
  ASSERT_EQ(toFifty.size(), 28u);
  EXPECT_EQ(toFifty[15], " Vin 100 0 AC        2.5000");

  // A Chebyshev design's labels and a typed-in design's blank-framed name.
  Filter cheby = highpass4ShuntFirst();
  cheby.design.responseName = " USER DEFINED ";
  cheby.design.cutoffLabel = "Ripple band edge frequency";
  cheby.circuit.cutoffFrequency = 2.45e9f;
  const std::vector<std::string> head =
      crlfLines(touchstoneText(cheby.circuit, cheby.design));
  ASSERT_EQ(head.size(), 46u);
  // The two blanks after "!" are the comment's own and the one that begins the response name.
  EXPECT_EQ(head[3], "!  USER DEFINED High Pass Filter");
  // The cutoff is divided by the frequency scale: 2.45e9 / 1e9 = 2.4500 GHZ.
  EXPECT_EQ(head[5], "! Ripple band edge frequency=    2.4500 GHZ");
}

// A part no file can carry is named as the PSPICE file names it; only
// components 1..N count.
TEST(CircuitFiles, UnwritableComponentNamesTheFirstPartOfZeroOrNoNumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    // The label identifies a failing row; an empty optional as the expected value means that the
    // files can be written.
    const char* label;
    Filter filter;
    std::optional<std::string> expected;
  } cases[] = {
      {"every value written", lowpass4ShuntFirst(), std::nullopt},
      {"plain forms are writable", lowpassPlainValues(), std::nullopt},
      {"lowpass shunt C3 of 0",
       [] {
         Filter f = lowpass4ShuntFirst();
         f.circuit.lowpassValues[3] = 0;
         return f;
       }(),
       "C3"},
      {"lowpass series L2 not a number, C3 0 after it",
       [&] {
         Filter f = lowpass4ShuntFirst();
         // Two bad parts in one record show that the lowest-numbered one is named, whatever makes
         // it unwritable.
         f.circuit.lowpassValues[2] = nan;
         f.circuit.lowpassValues[3] = 0;
         return f;
       }(),
       "L2"},
      {"highpass shunt inductor infinite",
       [&] {
         Filter f = highpass4ShuntFirst();
         f.circuit.highpassValues[1] = inf;
         return f;
       }(),
       "L1"},
      {"highpass series capacitor of minus infinity",
       [&] {
         Filter f = highpass4ShuntFirst();
         f.circuit.highpassValues[4] = 1;
         // Negative infinity must be refused as well as positive; slot 4 keeps a finite value, so
         // slot 2 is the one to name.
         f.circuit.highpassValues[2] = -inf;
         return f;
       }(),
       "C2"},
      {"prototype value 0",
       [] {
         Filter f = prototype3();
         // For a prototype the check has to look at the design's values, since this record's
         // component arrays are not filled in.
         f.design.prototypeValues[3] = 0;
         return f;
       }(),
       "L3"},
      {"bandpass resonator inductance 0",
       [] {
         Filter f = bandpass3SeriesFirst();
         f.circuit.bandpassInductance[2] = 0;
         return f;
       }(),
       "L2"},
      {"bandpass resonator capacitance not a number",
       [&] {
         Filter f = bandpass3SeriesFirst();
         // The resonator's inductance is still good, so the answer must name the capacitor; both
         // halves need checking.
         f.circuit.bandpassCapacitance[1] = nan;
         return f;
       }(),
       "C1"},
      {"a value beyond the pole count is not written",
       [] {
         Filter f = lowpass4ShuntFirst();
         // The pole count is 4, so slot 5 lies outside the filter and its zero must not count.
         f.circuit.lowpassValues[5] = 0;
         return f;
       }(),
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unwritableComponent(c.filter.circuit, c.filter.design),
              c.expected)
        << c.label;
  }
}

// The units block of the MMICAD file is the three multipliers, whatever
// the unit texts say.
TEST(CircuitFiles, MmicadDimLineFormatsTheScales) {
  // The members follow the printed order, capacitance before inductance, which is not the order
  // setUnits takes.
  struct Case {
    float frequencyScale, capacitanceScale, inductanceScale;
    const char* expected;
  } cases[] = {
      {1e9f, 1e-12f, 1e-9f,
       "DIM FREQ= 1.00E+09 CAP=   1.00E-12 IND=  1.00E-09"},
      {1e3f, 1e-3f, 1e-3f, "DIM FREQ= 1.00E+03 CAP=   1.00E-03 IND=  1.00E-03"},
      {1e6f, 1e-6f, 1e-6f, "DIM FREQ= 1.00E+06 CAP=   1.00E-06 IND=  1.00E-06"},
      {1, 1, 1, "DIM FREQ= 1.00E+00 CAP=   1.00E+00 IND=  1.00E+00"},
  };
  for (const Case& c : cases) {
    Filter f = lowpass4ShuntFirst();
    // Replaces the scales but keeps the texts "MHZ", "nF" and "uH", so a line built from the texts
    // would fail.
    f.circuit.frequencyScale = c.frequencyScale;
    f.circuit.capacitanceScale = c.capacitanceScale;
    f.circuit.inductanceScale = c.inductanceScale;
    const std::vector<std::string> lines =
        crlfLines(mmicadText(f.circuit, f.design));
    // Guards the index below and also shows that changing the scales adds or drops no line.
    ASSERT_EQ(lines.size(), 42u) << c.expected;
    EXPECT_EQ(lines[10], c.expected);
  }
}

// SPICE reads a leading M as milli, whatever its case, so mega has to be written MEG. G and K
// already mean giga and kilo and pass through unchanged, as does plain HZ.
TEST(CircuitFiles, SpiceFrequencyUnitSpellsMegaOnly) {
  EXPECT_EQ(spiceFrequencyUnit("MHZ"), "MEGHZ");
  EXPECT_EQ(spiceFrequencyUnit("GHZ"), "GHZ");
  EXPECT_EQ(spiceFrequencyUnit("KHZ"), "KHZ");
  EXPECT_EQ(spiceFrequencyUnit("HZ"), "HZ");
}

}  // namespace
}  // namespace korvel
