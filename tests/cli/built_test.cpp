// The filter as built in `korvel design`: standard values pinned against
// values worked out by hand, the loss of finite Q against the classical
// estimate, the sweep and Q frequency defaults, the refusals of the new
// options, and the plot's geometry; what the outputs say of a bandstop.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands/command.h"
#include "cli/outputs/built_filter.h"
#include "cli/outputs/built_outputs.h"
#include "cli/outputs/built_response.h"
#include "cli/outputs/plot.h"
#include "cli/outputs/report.h"
#include "core/ladder/prototype_ladders.h"
#include "support/memory_file_system.h"

namespace korvel::cli {
namespace {

using korvel::testing::MemoryFileSystem;
using nlohmann::json;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  MemoryFileSystem files;
};

void run(const std::string& line, Outcome& result) {
  std::vector<std::string> arguments;
  std::istringstream words(line);
  for (std::string word; words >> word;) arguments.push_back(word);
  std::ostringstream out, err;
  CommandIo io{out, err, result.files, {}};
  result.status = runCommand(arguments, io);
  result.out = out.str();
  result.err = err.str();
}

json designJson(const std::string& options) {
  Outcome result;
  run("design " + options + " --json", result);
  EXPECT_EQ(result.status, 0) << options << ": " << result.err;
  return json::parse(result.out);
}

// Standard values worked out by hand. A 5-pole Butterworth lowpass at
// 100 MHz, 50 ohms: C = g/(2 pi f R), L = g R/(2 pi f) with g = 0.618034,
// 1.618034, 2: C1 = 19.6726 pF, L2 = 128.759 nH, C3 = 63.662 pF. In E12:
// 18 (the boundary to 22 is sqrt(18 x 22) = 19.90), 120 (sqrt(120 x 150) =
// 134.2), 68 (sqrt(56 x 68) = 61.71). A typed-in prototype in E6: 1.82 ->
// 2.2 (sqrt(1.5 x 2.2) = 1.8166), 0.999 -> 1.0 across the decade, 1.23 ->
// 1.5 (sqrt(1 x 1.5) = 1.2247; the arithmetic middle 1.25 would give 1.0).
TEST(BuiltFilter, StandardValuesAreTheNearestInTheLogarithmicSense) {
  struct Part {
    const char* name;
    double designed;  // SI, to the digits given
    double standard;
  };
  struct Case {
    const char* options;
    std::vector<Part> parts;
    double designedTolerance;  // relative
  } cases[] = {
      {"--poles 5 --lowpass 100MHz --series E12",
       {{"C1", 19.6726e-12, 18e-12},
        {"L2", 128.759e-9, 120e-9},
        {"C3", 63.662e-12, 68e-12},
        {"L4", 128.759e-9, 120e-9},
        {"C5", 19.6726e-12, 18e-12}},
       1e-5},
      {"--values 1.82,0.999,1.23 --first series --series e6",
       {{"L1", 1.82, 2.2}, {"C2", 0.999, 1.0}, {"L3", 1.23, 1.5}},
       1e-12},
      // E192 keeps three digits: 31.831 pF -> 32.0 (the boundary to 31.6
      // is 31.7998), 159.155 nH -> 160 (to 158: 158.997).
      {"--poles 3 --lowpass 100MHz --series E192",
       {{"C1", 31.831e-12, 32.0e-12},
        {"L2", 159.155e-9, 160e-9},
        {"C3", 31.831e-12, 32.0e-12}},
       1e-5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const json report = designJson(c.options);
    const json& parts = report["built"]["parts"];
    ASSERT_EQ(parts.size(), c.parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const Part& want = c.parts[i];
      EXPECT_EQ(parts[i]["name"], want.name);
      EXPECT_NEAR(parts[i]["designed"].get<double>(), want.designed,
                  want.designed * c.designedTolerance)
          << want.name;
      EXPECT_NEAR(parts[i]["standard"].get<double>(), want.standard,
                  want.standard * 1e-12)
          << want.name;
      const double designed = parts[i]["designed"].get<double>();
      EXPECT_NEAR(parts[i]["differencePercent"].get<double>(),
                  100 * (want.standard - designed) / designed, 1e-9)
          << want.name;
    }
  }
}

// The table keeps the design's rows as they were and adds the build: each
// part designed, standard and the difference in percent.
TEST(BuiltFilter, TheTableShowsDesignedStandardAndTheDifference) {
  Outcome plain, built;
  run("design --values 1.82,0.999,1.23 --first series", plain);
  run("design --values 1.82,0.999,1.23 --first series --series E6", built);
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_TRUE(built.out.starts_with(plain.out));
  const std::string rest = built.out.substr(plain.out.size());
  struct Row {
    const char* part;
    const char* percent;  // (standard - designed) / designed, by hand
  } rows[] = {
      {"L1", "+20.88 %"},  // 2.2 / 1.82 = 1.208791
      {"C2", "+0.10 %"},   // 1 / 0.999 = 1.001001
      {"L3", "+21.95 %"},  // 1.5 / 1.23 = 1.219512
  };
  for (const Row& row : rows) {
    const std::size_t at = rest.find("\n" + std::string(row.part) + " ");
    ASSERT_NE(at, std::string::npos) << row.part << "\n" << rest;
    const std::string line = rest.substr(at + 1, rest.find('\n', at + 1) - at);
    EXPECT_NE(line.find(row.percent), std::string::npos) << line;
  }
  EXPECT_NE(rest.find("As built: E6 standard values"), std::string::npos)
      << rest;
}

// The loss of a narrow bandpass of parts of finite Q, at its centre, is
// the classical estimate 4.343 x sum(g) / (FBW x Q) dB (Cohn): for the
// 5-pole Butterworth (sum g = 6.472) at 10 % bandwidth and Q 1000 about
// 0.281 dB. Each kind of part alone takes its share: the resonators' Q is
// that of their parts combined, 1/Q = 1/QL + 1/QC.
TEST(BuiltFilter, FiniteQCostsWhatTheClassicalEstimateSays) {
  const double sumG = 2 * 0.6180340 + 2 * 1.6180340 + 2;
  const double centre = std::sqrt(0.95e9 * 1.05e9);
  const double bandwidth = 0.1e9 / centre;
  struct Case {
    const char* q;
    double combinedQ;
  } cases[] = {
      {"--q-inductor 1000", 1000},
      {"--q-capacitor 1000", 1000},
      {"--q-inductor 2000 --q-capacitor 2000", 1000},
      {"--q-inductor 500", 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.q);
    const json report = designJson(
        std::string("--poles 5 --bandpass 950MHz,1.05GHz --response ") + c.q);
    const json& figures = report["response"]["figures"];
    const double loss = figures["built"]["insertionLossDb"].get<double>();
    const double estimate =
        20 / std::log(10.0) * sumG / 2 / (bandwidth * c.combinedQ);
    EXPECT_NEAR(loss, estimate, 0.05 * estimate);
    EXPECT_NEAR(figures["design"]["insertionLossDb"].get<double>(), 0, 1e-9);
    // The Q holds at the centre, the geometric mean of the edges.
    EXPECT_NEAR(report["built"]["qAtHz"].get<double>(), centre, 1e-3);
  }
}

// Where Q holds by default, and the sweep shown by default: a decade either
// side of the cut-off, from a third of the lower edge to three times the
// upper one, a prototype's in hertz of the normalized design.
TEST(BuiltFilter, TheDefaultsFollowTheCutOffOrTheBand) {
  const double radian = 1 / (2 * std::numbers::pi);
  struct Case {
    const char* options;
    double qAt, start, stop;
  } cases[] = {
      {"--poles 3 --lowpass 100MHz", 100e6, 10e6, 1e9},
      {"--poles 3 --highpass 2.4GHz", 2.4e9, 0.24e9, 24e9},
      {"--poles 3 --bandpass 88MHz,108MHz", std::sqrt(88e6 * 108e6), 88e6 / 3,
       324e6},
      {"--poles 3", radian, radian / 10, radian * 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const json report =
        designJson(std::string(c.options) + " --q-inductor 100 --s2p x.s2p");
    EXPECT_NEAR(report["built"]["qAtHz"].get<double>(), c.qAt, c.qAt * 1e-6);
    const json& sweep = report["sweep"];
    EXPECT_EQ(sweep["spacing"], "log");
    EXPECT_NEAR(sweep["startHz"].get<double>(), c.start, c.start * 1e-6);
    EXPECT_NEAR(sweep["stopHz"].get<double>(), c.stop, c.stop * 1e-6);
    const std::vector<double> f = sweep["frequenciesHz"];
    EXPECT_EQ(sweep["points"], f.size());
    // Log spacing: every step of the 401-point grid the same ratio.
    const double ratio = std::pow(c.stop / c.start, 1.0 / 400);
    const bool band =
        std::string(c.options).find("bandpass") != std::string::npos;
    if (!band) {
      ASSERT_EQ(f.size(), 401u);
      for (std::size_t i = 1; i < f.size(); ++i) {
        EXPECT_NEAR(f[i] / f[i - 1], ratio, 1e-9);
      }
      continue;
    }
    // A bandpass of 88 to 108 MHz: the grid's 35 points in the band give
    // way to 101 from edge to edge, 0.2 MHz apart; the grid stays outside.
    std::vector<double> inside;
    for (std::size_t i = 0; i < f.size(); ++i) {
      if (f[i] >= 88e6 && f[i] <= 108e6) {
        inside.push_back(f[i]);
      } else if (i > 0 && f[i - 1] > 108e6) {
        EXPECT_NEAR(f[i] / f[i - 1], ratio, 1e-9);
      } else if (i + 1 < f.size() && f[i + 1] < 88e6) {
        EXPECT_NEAR(f[i + 1] / f[i], ratio, 1e-9);
      }
    }
    ASSERT_EQ(inside.size(), 101u);
    for (std::size_t i = 0; i < inside.size(); ++i) {
      EXPECT_NEAR(inside[i], 88e6 + 0.2e6 * static_cast<double>(i), 1e-3);
    }
    EXPECT_EQ(f.size(), 401u - 35u + 101u);
  }
  // --q-at moves the frequency, and with it the resistors: R = 2 pi F L / Q.
  const json at =
      designJson("--poles 3 --lowpass 100MHz --q-inductor 100 --q-at 200MHz");
  EXPECT_EQ(at["built"]["qAtHz"], 200e6);
  const json& resistor = at["built"]["lossResistors"][0];
  EXPECT_EQ(resistor["name"], "RL2");
  // L2 = 2 x 50 / (2 pi 100 MHz) = 159.155 nH, written 159.1549 nH.
  EXPECT_NEAR(resistor["ohms"].get<double>(),
              2 * std::numbers::pi * 200e6 * 159.1549e-9 / 100, 1e-4);
}

// Every refusal of the new options: one line naming the option and what it
// takes, status 2, nothing written although files are asked for.
TEST(BuiltFilter, RefusalsNameTheOptionAndWriteNothing) {
  const std::string files = " --spice f.cir --plot p.svg --s2p f.s2p";
  struct Case {
    const char* options;
    const char* message;
  } cases[] = {
      {"--series E13",
       "--series 'E13' is not a series; use E6, E12, E24, E48, E96 or E192"},
      {"--series 12",
       "--series '12' is not a series; use E6, E12, E24, E48, E96 or E192"},
      {"--q-inductor 0", "--q-inductor 0 is out of range; use 1 to 1E6"},
      {"--q-inductor -5", "--q-inductor -5 is out of range; use 1 to 1E6"},
      {"--q-capacitor 0.5", "--q-capacitor 0.5 is out of range; use 1 to 1E6"},
      {"--q-capacitor 1.5e6",
       "--q-capacitor 1.5e6 is out of range; use 1 to 1E6"},
      {"--q-inductor high",
       "--q-inductor 'high' is not a number (an unloaded Q such as 100, 250 "
       "or 1k)"},
      {"--q-at 100MHz",
       "--q-at needs --q-inductor or --q-capacitor; it says at which "
       "frequency their Q holds"},
      {"--q-inductor 100 --q-at 0",
       "--q-at 0 is out of range; use a frequency above 0 Hz, at most 1E15 "
       "Hz"},
      {"--sweep 1G:100M", "--sweep 1G:100M: F1 1G must lie below F2 100M"},
      {"--sweep 1G:1G", "--sweep 1G:1G: F1 1G must lie below F2 1G"},
      {"--sweep 0:1G",
       "--sweep 0:1G: F1 0 is out of range; use a frequency above 0 Hz, at "
       "most 1E15 Hz"},
      {"--sweep -1M:1G",
       "--sweep -1M:1G: F1 -1M is out of range; use a frequency above 0 Hz, "
       "at most 1E15 Hz"},
      {"--sweep 1M:1G:1",
       "--sweep 1M:1G:1: POINTS '1' is out of range; use a whole number from "
       "2 to 100001"},
      {"--sweep 1M:1G:100002",
       "--sweep 1M:1G:100002: POINTS '100002' is out of range; use a whole "
       "number from 2 to 100001"},
      {"--sweep 1M:1G:20.5",
       "--sweep 1M:1G:20.5: POINTS '20.5' is out of range; use a whole number "
       "from 2 to 100001"},
      {"--sweep 1M:1G:201:cubic",
       "--sweep 1M:1G:201:cubic: the spacing 'cubic' must be log or lin"},
      {"--sweep 1G",
       "--sweep '1G' needs F1:F2[:POINTS[:log|lin]], such as 10MHz:1GHz or "
       "1k:1MEG:201:lin"},
      {"--sweep 1M:x",
       "--sweep 1M:x: F2 'x' is not a frequency (such as 100MHz, 2.4G, 15k "
       "or 1e9)"},
      {"--s2p ' '", "--s2p needs a file name"},
      {"--s2p f.cir", "--spice and --s2p name the same file 'f.cir'"},
      {"--s2p - --spice -",
       "--spice - and --s2p - both write to standard output; give one of them "
       "a file"},
      {"--eseries E12",
       "--eseries is not an option; did you mean --series "
       "E6|E12|E24|E48|E96|E192?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // Options that take the place of one of the files' own.
    std::string line =
        "design --poles 3 --lowpass 1G " + std::string(c.options);
    if (std::string(c.options).find("--s2p") == std::string::npos) {
      line += files;
    } else if (std::string(c.options).find("--spice") == std::string::npos) {
      line += " --spice f.cir";
    }
    Outcome result;
    if (std::string(c.options) == "--s2p ' '") {
      std::ostringstream out, err;
      CommandIo io{out, err, result.files, {}};
      result.status = runCommand(
          {"design", "--poles", "3", "--s2p", " ", "--spice", "f.cir"}, io);
      result.err = err.str();
      result.out = out.str();
    } else {
      run(line, result);
    }
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "korvel design: " + std::string(c.message) + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.files.created, 0);
  }
  // --sweep shows itself only in a plot, an S-parameter file, the JSON or
  // the response's text.
  Outcome alone;
  run("design --poles 3 --sweep 1:2 --spice f.cir", alone);
  EXPECT_EQ(alone.status, 2);
  EXPECT_EQ(alone.err,
            "korvel design: --sweep sets the frequencies of --plot, --s2p, "
            "--json and --response; give one of them\n");
  // check takes no build: the series and Q are a design's.
  Outcome check;
  run("check f.cir --series E12", check);
  EXPECT_EQ(check.status, 2);
  EXPECT_EQ(check.err,
            "korvel check: --series is not an option; see korvel check "
            "--help\n");
}

// The log axis keeps each decade's 1, 2 and 5 labelled, and a frequency's
// place is its logarithm's: a decade takes the same width anywhere.
TEST(Plot, ALogAxisGivesEachDecadeTheSameWidth) {
  const FrequencyAxis axis{10, 1000, true};
  EXPECT_DOUBLE_EQ(plotX(axis, 10), kPlotLeft);
  EXPECT_DOUBLE_EQ(plotX(axis, 1000), kPlotRight);
  EXPECT_DOUBLE_EQ(plotX(axis, 100), (kPlotLeft + kPlotRight) / 2);
  struct Case {
    double low, high;
    std::vector<double> labelled;
  } cases[] = {
      {10, 1000, {10, 20, 50, 100, 200, 500, 1000}},
      {29.3, 324, {30, 40, 50, 60, 70, 80, 90, 100, 200, 300}},
      {0.0159, 1.59, {0.02, 0.05, 0.1, 0.2, 0.5, 1}},
      // Fewer than four of 1, 2, 5: every whole multiple of the decade.
      {35, 350, {40, 50, 60, 70, 80, 90, 100, 200, 300}},
      // Fewer than three of those: the linear axis's round steps.
      {88, 180, {90, 100, 110, 120, 130, 140, 150, 160, 170, 180}},
  };
  for (const Case& c : cases) {
    const LogTicks ticks = logTicks(c.low, c.high);
    ASSERT_EQ(ticks.labelled.size(), c.labelled.size())
        << c.low << " " << c.high;
    for (std::size_t i = 0; i < c.labelled.size(); ++i) {
      EXPECT_NEAR(ticks.labelled[i], c.labelled[i], c.labelled[i] * 1e-12)
          << c.low << " " << c.high;
    }
  }
  // The pass-band panel deep enough for the largest loss, in round steps.
  struct Depth {
    double loss, depth;
  } depths[] = {{0, 0.1},    {0.01, 0.1}, {0.1, 0.2}, {0.5, 1},
                {3.0103, 5}, {9, 20},     {200, 100}};
  for (const Depth& d : depths) {
    EXPECT_EQ(passbandDepthDb(d.loss), d.depth) << d.loss;
  }
}

// The number at the end of the text's line that starts with `label`, or
// NaN when no line does.
double figureAfter(const std::string& text, const std::string& label) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(label, 0) != 0) continue;
    const std::size_t last = line.find_last_of(' ');
    return std::stod(line.substr(last + 1));
  }
  ADD_FAILURE() << "no line \"" << label << "\" in\n" << text;
  return NAN;
}

// A bandstop (kind 5) described by its stand-in record, the 3-pole
// Butterworth of g = 1, 2, 1 (shunt first) stopping 1 to 2 MHz at 50 ohms,
// and the ladder designed for it. A lossless ladder reflects what it does
// not pass: at each edge |S21|^2 = |S11|^2 = 1/2, a return loss of
// 3.0103 dB, the worst of either pass band (it falls towards the edges),
// and at the notch everything, 0 dB.
TEST(BuiltFilter, ABandstopShowsItsStopBandAndBothPassBands) {
  FilterDesign design;
  design.poleCount = 3;
  design.normalizedLoad = 1;
  design.leadingElement = 2;
  design.prototypeValues[1] = 1;
  design.prototypeValues[2] = 2;
  design.prototypeValues[3] = 1;
  design.responseName = "Butterworth ";
  CircuitRecord record;
  record.circuitKind = 5;
  record.filterTitle = "Band Stop Filter";
  record.sourceResistance = 50;
  record.loadResistance = 50;
  record.lowerEdgeFrequency = 1e6f;
  record.upperEdgeFrequency = 2e6f;
  record.frequencyScale = 1e6f;
  record.frequencyUnit = "MHZ";
  const Ladder ladder =
      designBandLadder(design, bandstopTransformation(1e6, 2e6), 50);
  const double halfPower = 10 * std::log10(2.0);

  const BuiltResponse response = builtResponse(record, {{"design", ladder}});
  ASSERT_EQ(response.figures.size(), 1u);
  const LadderFigures& figures = response.figures[0];
  ASSERT_TRUE(figures.passband.lowerEdgeHz && figures.passband.upperEdgeHz);
  EXPECT_NEAR(*figures.passband.lowerEdgeHz, 1e6, 1e-6 * 1e6);
  EXPECT_NEAR(*figures.passband.upperEdgeHz, 2e6, 1e-6 * 2e6);
  EXPECT_NEAR(figures.worst.returnLossDb, halfPower, 1e-6);
  const double at = figures.worst.hertz;
  EXPECT_TRUE(std::fabs(at - 1e6) < 1 || std::fabs(at - 2e6) < 1) << at;

  const std::string text = builtResponseText(response, {"design"});
  struct Figure {
    const char* label;
    double value;
  } rows[] = {
      {"3 dB lower stop band edge (MHZ)", 1},
      {"3 dB upper stop band edge (MHZ)", 2},
      {"insertion loss at 1 % of the lower edge, 0.0100 MHZ (dB)", 0},
      {"worst return loss below the lower edge and above the upper edge, "
       "0.0000 to 1.0000 and 2.0000 to 20.0000 MHZ (dB)",
       halfPower},
  };
  for (const Figure& f : rows) {
    EXPECT_NEAR(figureAfter(text, f.label), f.value, 5e-5) << f.label;
  }
  // The notch, at 1.4142 MHz, reflects all: no return loss, and a VSWR
  // beyond any bench's.
  const std::size_t notch = text.find("centre                          1.4142");
  ASSERT_NE(notch, std::string::npos) << text;
  const std::string row = text.substr(notch, text.find('\n', notch) - notch);
  EXPECT_TRUE(row.ends_with(" 0.0000  above 1E5")) << row;
  nlohmann::ordered_json responseJson = {{"points", json::array()}};
  addBuiltResponseJson(responseJson, response);
  const auto& worst = responseJson["figures"]["design"]["worstReturnLoss"];
  EXPECT_EQ(worst["fromHz"], 0.0);
  EXPECT_EQ(worst["toHz"], 1e6);
  EXPECT_EQ(worst["upperFromHz"], 2e6);
  EXPECT_EQ(worst["upperToHz"], 20e6);

  // Q holds at the notch, whose depth it sets.
  EXPECT_NEAR(defaultQHertz(record), std::sqrt(2e12), 1e-3);
  const Sweep sweep = shownSweep(std::nullopt, record);
  const std::vector<std::string> comments = sParameterComments(
      "KORVEL design", record, design, "the designed values", nullptr, sweep);
  EXPECT_EQ(comments, (std::vector<std::string>{
                          "KORVEL design: Butterworth Band Stop Filter, N=3, "
                          "Rs 50 ohms, RL 50 ohms",
                          "stop band edges 1 MHz and 2 MHz",
                          "built of the designed values",
                          "sweep: 401 points, log, 333.333 kHz to 6 MHz"}));
  EXPECT_EQ(circuitJson(record, design)["kind"], "bandstop");

  const std::vector<PlotMark> marks = plotMarks(record);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].label, "lower edge");
  EXPECT_NEAR(marks[0].at, 1, 1e-6);
  EXPECT_EQ(marks[0].hertz, 1e6);
  EXPECT_EQ(marks[1].label, "upper edge");
  EXPECT_NEAR(marks[1].at, 2, 1e-6);
  EXPECT_EQ(marks[1].hertz, 2e6);
  PlotRequest request;
  request.title = "Butterworth Band Stop Filter, N=3";
  request.curves = {{"", ladder, false}};
  request.sweep = sweep;
  const std::string svg = responsePlotSvg(record, request);
  for (const char* shown :
       {"Frequency (MHz)", ">lower edge 1 MHz<", ">upper edge 2 MHz<"}) {
    EXPECT_NE(svg.find(shown), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace korvel::cli
