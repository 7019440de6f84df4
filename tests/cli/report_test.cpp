// What the batch command reports, value by value: the JSON of a design
// pinned against hand-worked values (a unit's scale divided instead of
// multiplied, or a float's noise, shows), the text forms for bytes that are
// not UTF-8, and the plot's geometry as functions: the frequency axis grows
// to the right, 0 dB is at the top, the grid steps are 1, 2 or 5 times a
// power of ten, and the prototype is marked at 1 rad/s.
#include "cli/outputs/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands/command.h"
#include "cli/outputs/plot.h"
#include "cli/text/shell_text.h"
#include "support/memory_file_system.h"

namespace korvel::cli {
namespace {

using korvel::testing::MemoryFileSystem;
using nlohmann::json;

json designJson(const std::vector<std::string>& options) {
  std::vector<std::string> arguments{"design"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back("--json");
  MemoryFileSystem files;
  std::ostringstream out, err;
  CommandIo io{out, err, files, {}};
  EXPECT_EQ(runCommand(arguments, io), 0) << err.str();
  return json::parse(out.str());
}

// A 3-pole Butterworth lowpass at 100 MHz between 50 ohm: g = 1, 2, 1, so
// C1 = 1 / (2pi 50 ohm 100 MHz) = 31.8310 pF and L2 = 2 x 50 / (2pi 100 MHz)
// = 159.1551 nH (2pi as the decimal 6.28318). The design's single-precision
// g3 (1.000003) shows in C3's last digit, as the screen shows it.
TEST(DesignJson, CarriesEveryValueAsTheTableShowsIt) {
  const json expected = json::parse(R"({
    "inputs": {"rs": 50.0, "rl": 50.0, "poles": 3, "response": "butterworth",
               "first": "shunt", "transformation": "lowpass",
               "cutoffHz": 100000000.0},
    "circuit": {
      "kind": "lowpass", "title": "Butterworth Low Pass Filter", "poles": 3,
      "sourceOhms": 50.0, "loadOhms": 50.0, "leadingElement": "shunt",
      "cutoffHz": 100000000.0,
      "units": {"frequency": {"unit": "MHZ", "scale": 1000000.0},
                "inductance": {"unit": "nH", "scale": 1e-09},
                "capacitance": {"unit": "pF", "scale": 1e-12}},
      "sweep": {"start": 10.0, "stop": 250.0, "step": 6.0, "unit": "MHZ"},
      "components": [
        {"index": 1, "orientation": "shunt", "nodes": [1, 0],
         "row": "CAP 1  0 C=   31.8310", "kind": "capacitor",
         "capacitance": {"displayed": 31.831, "unit": "pF",
                         "si": 3.1831e-11, "siUnit": "F"}},
        {"index": 2, "orientation": "series", "nodes": [1, 2],
         "row": "IND 1  2 L=  159.1551", "kind": "inductor",
         "inductance": {"displayed": 159.1551, "unit": "nH",
                        "si": 1.591551e-07, "siUnit": "H"}},
        {"index": 3, "orientation": "shunt", "nodes": [2, 0],
         "row": "CAP 2  0 C=   31.8311", "kind": "capacitor",
         "capacitance": {"displayed": 31.8311, "unit": "pF",
                         "si": 3.18311e-11, "siUnit": "F"}}]},
    "files": []})");
  EXPECT_EQ(designJson({"--poles", "3", "--lowpass", "100MHz"}), expected);
}

// A bandpass row shows five decimals, and so does its JSON; the response
// points' frequencies are the shown decimals, not their float noise: the
// centre of 88 and 108 MHz is shown as 97.4885 MHZ and is 97488500 Hz.
TEST(DesignJson, BandpassValuesAndPointsAreTheShownDecimals) {
  const json report = designJson({"--poles", "5", "--chebyshev", "0.5",
                                  "--bandpass", "88MHz,108MHz", "--response"});
  const json& first = report["circuit"]["components"][0];
  EXPECT_EQ(first["row"], "PLC 1  0 L=    9.81734 C=  271.48175");
  EXPECT_EQ(first["inductance"]["displayed"], 9.81734);
  EXPECT_EQ(first["inductance"]["si"], 9.81734e-09);
  EXPECT_EQ(first["capacitance"]["displayed"], 271.48175);
  EXPECT_EQ(first["capacitance"]["si"], 2.7148175e-10);
  struct Point {
    const char* label;
    double shown;
    double hertz;
  } points[] = {
      {"lower edge - bandwidth", 68, 68e6},   {"lower edge", 88, 88e6},
      {"centre", 97.4885, 97488500},          {"upper edge", 108, 108e6},
      {"upper edge + bandwidth", 128, 128e6},
  };
  const json& shown = report["response"]["points"];
  ASSERT_EQ(shown.size(), std::size(points));
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i]["label"], points[i].label);
    EXPECT_EQ(shown[i]["shown"].get<double>(), points[i].shown)
        << points[i].label;
    EXPECT_DOUBLE_EQ(shown[i]["hertz"].get<double>(), points[i].hertz)
        << points[i].label;
  }
  // The prototype's values are in henries and farads.
  const json prototype = designJson({"--poles", "3"});
  EXPECT_EQ(prototype["circuit"]["components"][1]["inductance"],
            json::parse(R"({"displayed": 2.0, "unit": "H", "si": 2.0,
                            "siUnit": "H"})"));
}

// An elliptic design's zeros come in one order, ascending, as the prototype
// (rad/s) and as the real notches (Hz); the ladder's arms hold them in
// another (7 poles: the middle arm's zero is the lowest).
TEST(DesignJson, TheZerosAscendInBothUnits) {
  const json figures =
      designJson({"--poles", "7", "--elliptic", "0.1", "--stop-db", "60",
                  "--lowpass", "1MHz"})["figures"];
  const std::vector<double> zeros = figures["prototypeZeros"];
  const std::vector<double> notches = figures["notchesHz"];
  ASSERT_EQ(zeros.size(), 3u);
  ASSERT_EQ(notches.size(), 3u);
  for (std::size_t i = 0; i < zeros.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(zeros[i - 1], zeros[i]) << i;
    }
    EXPECT_NEAR(notches[i], zeros[i] * 1e6, 1e-6 * notches[i]) << i;
  }
}

// At a bandstop's notch the transmission vanishes: its delay is undefined,
// and the table says so rather than print a number.
TEST(ResponseText, TheDelayAtANotchIsUndefined) {
  MemoryFileSystem files;
  std::ostringstream out, err;
  CommandIo io{out, err, files, {}};
  ASSERT_EQ(runCommand({"design", "--poles", "4", "--bessel", "--bandstop",
                        "10MHz,12MHz", "--response"},
                       io),
            0)
      << err.str();
  const std::string text = out.str();
  const std::size_t table = text.find("Delay and return loss");
  ASSERT_NE(table, std::string::npos) << text;
  const std::size_t centre = text.find("\ncentre", table);
  ASSERT_NE(centre, std::string::npos) << text;
  const std::string line =
      text.substr(centre + 1, text.find('\n', centre + 1) - centre - 1);
  EXPECT_NE(line.find("undefined"), std::string::npos) << line;
}

TEST(ReportText, BytesBecomeUtf8AndLongValuesAreCut) {
  struct Case {
    const char* bytes;
    const char* utf8;
  } cases[] = {
      {"x.ckt", "x.ckt"},
      {"x\xff.ckt", "x\u00a0.ckt"},            // not UTF-8: code page 437
      {"\x82t\xe9", "\u00e9t\u0398"},          // é, then 0xE9 is Θ
      {"\xc3\xa9t\xc3\xa9", "\u00e9t\u00e9"},  // well-formed UTF-8 stays
      {"\xc0\xaf", "\u2514\u00bb"},            // an overlong form is no UTF-8
      {"\xed\xa0\x80", "\u03c6\u00e1\u00c7"},  // nor is a surrogate
      {"\x01tab\t", "\x01tab\t"},  // control bytes are JSON's to escape
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8Text(c.bytes), c.utf8) << c.bytes;
  }
  EXPECT_EQ(echoed(std::string(40, 'x')), std::string(40, 'x'));
  EXPECT_EQ(echoed(std::string(41, 'x')), std::string(37, 'x') + "...");
}

// Terminal text and table figures: control bytes visible, no signed zero.
TEST(ReportText, ControlBytesShowAndZerosLoseTheirSign) {
  struct Case {
    const char* in;
    const char* visible;
  } shown[] = {
      {"plain", "plain"},
      {"a\x1b[2Jb", "a\\x1B[2Jb"},         // an escape sequence, harmless
      {"t\tab\x7f\n", "t\\x09ab\\x7F\n"},  // the line feed stays
  };
  for (const Case& c : shown) EXPECT_EQ(visible(c.in), c.visible) << c.in;
  struct Zero {
    const char* in;
    const char* out;
  } zeros[] = {
      {"   -0.0000   -3.0103\n", "    0.0000   -3.0103\n"},
      {"-0.000000 x", " 0.000000 x"},              // at the start, any decimals
      {"  -0.0001  -0.00", "  -0.0001   0.00"},    // a small value keeps it
      {"a-0.0000 -0.0000x", "a-0.0000 -0.0000x"},  // no word of its own
  };
  for (const Zero& z : zeros) EXPECT_EQ(unsignedZeros(z.in), z.out) << z.in;
  // Levels below -300 dB (a notch, a perfect match) are no figures; their
  // differences are left out.
  EXPECT_EQ(dbCell(-3.0103, 12, 4), "     -3.0103");
  EXPECT_EQ(dbCell(-838.7441, 12, 4), "  below -300");
  EXPECT_EQ(dbCell(-std::numeric_limits<double>::infinity(), 12, 4),
            "  below -300");
  EXPECT_EQ(dbCell(std::nan(""), 12, 4), "  below -300");
  EXPECT_EQ(dbDifferenceCell(-838.7441, -573.78, 12, 6), std::string(12, ' '));
  EXPECT_EQ(dbDifferenceCell(-3.0107, -3.0103, 12, 6), "    0.000400");
}

TEST(Plot, FrequencyGrowsToTheRightAndDecibelsFallDownwards) {
  const FrequencyAxis axis{57.5, 137.5};
  EXPECT_DOUBLE_EQ(plotX(axis, 57.5), kPlotLeft);
  EXPECT_DOUBLE_EQ(plotX(axis, 137.5), kPlotRight);
  EXPECT_DOUBLE_EQ(plotX(axis, 97.5), (kPlotLeft + kPlotRight) / 2);
  EXPECT_LT(plotX(axis, 88), plotX(axis, 108));

  struct Case {
    double db, bottom, y;
  } cases[] = {
      {0, -60, kPlotTop},
      {3, -60, kPlotTop},  // above 0 dB stays at the top
      {-60, -60, kPlotBottom},
      {-200, -60, kPlotBottom},
      {-INFINITY, -60, kPlotBottom},  // a perfect match
      {NAN, -60, kPlotBottom},
      {-30, -60, (kPlotTop + kPlotBottom) / 2},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(plotY(c.db, c.bottom), c.y) << c.db;
  }
  struct Bottom {
    double lowest, bottom;
  } bottoms[] = {{0, -10}, {-3.2, -20}, {-47, -60}, {-90, -100}, {-300, -100}};
  for (const Bottom& b : bottoms) {
    EXPECT_EQ(plotBottomDb(b.lowest), b.bottom) << b.lowest;
  }
}

// Every tick is a whole multiple of one step of 1, 2 or 5 times a power of
// ten, inside the range, at most ten steps across it, and none is missed.
TEST(Plot, GridLinesAreRoundFrequencies) {
  struct Case {
    double low, high;
    std::vector<double> ticks;
  } cases[] = {
      {57.49, 137.49, {60, 70, 80, 90, 100, 110, 120, 130}},
      {0.0016, 0.3979, {0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.35}},
      {10, 250, {50, 100, 150, 200, 250}},
      {0.9985,
       1.0025,
       {0.9985, 0.999, 0.9995, 1, 1.0005, 1.001, 1.0015, 1.002, 1.0025}},
      {0, 1, {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1}},
  };
  for (const Case& c : cases) {
    const std::vector<double> ticks = roundTicks(c.low, c.high);
    ASSERT_EQ(ticks.size(), c.ticks.size()) << c.low << " to " << c.high;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      EXPECT_NEAR(ticks[i], c.ticks[i], 1e-12 * std::abs(c.ticks[i]) + 1e-15)
          << c.low << " to " << c.high;
    }
  }
  for (double low = 0.001; low < 1e9; low *= 7.3) {
    for (const double width : {0.01, 0.3, 1.0, 17.0, 250.0}) {
      const double high = low + width * low;
      const std::vector<double> ticks = roundTicks(low, high);
      ASSERT_GE(ticks.size(), 2u) << low << " " << high;
      const double step = ticks[1] - ticks[0];
      const double mantissa =
          step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
      EXPECT_TRUE(std::abs(mantissa - 1) < 1e-6 ||
                  std::abs(mantissa - 2) < 1e-6 ||
                  std::abs(mantissa - 5) < 1e-6)
          << low << " " << high << " step " << step;
      EXPECT_LE((high - low) / step, 10.0 + 1e-9) << low << " " << high;
      EXPECT_GE(ticks.front(), low * (1 - 1e-12));
      EXPECT_LE(ticks.back(), high * (1 + 1e-12));
      EXPECT_LT(ticks.front() - step, low) << "a tick below the first fits";
      EXPECT_GT(ticks.back() + step, high) << "a tick above the last fits";
    }
  }
}

TEST(Plot, MarksThePrototypeAtOneRadianPerSecond) {
  CircuitRecord prototype;
  prototype.circuitKind = 1;
  prototype.frequencyScale = 1;
  const std::vector<PlotMark> marks = plotMarks(prototype);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].label, "1 rad/s");
  EXPECT_DOUBLE_EQ(marks[0].at, 0.15915494309189535);  // 1 / (2 pi) Hz

  CircuitRecord bandpass;
  bandpass.circuitKind = 4;
  bandpass.frequencyScale = 1E6f;
  bandpass.lowerEdgeFrequency = 88E6f;
  bandpass.upperEdgeFrequency = 108E6f;
  const std::vector<PlotMark> edges = plotMarks(bandpass);
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_EQ(edges[0].label, "lower edge");
  EXPECT_NEAR(edges[0].at, 88, 1e-5);
  EXPECT_EQ(edges[1].label, "upper edge");
  EXPECT_NEAR(edges[1].at, 108, 1e-5);
}

}  // namespace
}  // namespace korvel::cli
