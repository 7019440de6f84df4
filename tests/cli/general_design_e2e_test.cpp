// The synthesized responses and the bandstop through the korvel binary:
// published element values come out of `korvel design`, and every circuit
// file of every kind is read back by `korvel check`, which designs the
// filter its header names again and finds the file equal to it, or finds
// a file whose part was changed departing from it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/tmux_driver.h"
#include "support/ngspice_runner.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using e2e::CommandResult;
using e2e::runShell;
using e2e::shellQuote;
using nlohmann::json;

const std::string kKorvel = KORVEL_BINARY;

class Folder {
 public:
  Folder() {
    char name[] = "/tmp/korvel-general-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~Folder() { fs::remove_all(path_); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  fs::path operator/(const std::string& name) const { return path_ / name; }
  CommandResult korvel(const std::string& arguments) const {
    return runShell("cd " + shellQuote(path_.string()) + " && " +
                    shellQuote(kKorvel) + " " + arguments + " </dev/null");
  }

 private:
  fs::path path_;
};

json reportOf(const Folder& folder, const std::string& arguments) {
  const CommandResult r = folder.korvel(arguments);
  EXPECT_EQ(r.status, 0) << arguments << ": " << r.err;
  return r.status == 0 ? json::parse(r.out) : json::object();
}

// The ladder's parts, source side first, as "C1=2.2034" (SI values).
std::vector<std::pair<std::string, double>> partsOf(const json& report) {
  std::vector<std::pair<std::string, double>> parts;
  for (const json& branch : report["ladder"]["branches"]) {
    for (const json& part : branch["parts"]) {
      parts.emplace_back(part["name"].get<std::string>(),
                         part["si"].get<double>());
    }
  }
  return parts;
}

// Published prototype values: the Bessel ladder of three poles between
// 1 ohm terminations, 3 dB at 1 rad/s (tables print 0.3374, 0.9705,
// 2.2034 from the small end), and the elliptic ladder C03 20 21 of Saal
// and Ulbrich's tables (20 % reflection, 0.17729 dB, stop edge 2.790428):
// shunt C 1.12149, tank L 1.05926 with C 0.0924741 notching at 3.19513,
// shunt C 1.12149, at least 36.14 dB in the stop band.
TEST(GeneralDesignCommand, GivesPublishedPrototypeValues) {
  Folder folder;
  struct Case {
    const char* arguments;
    std::vector<std::pair<std::string, double>> parts;
    double tolerance;  // relative
  } cases[] = {
      {"--poles 3 --bessel",
       {{"C1", 2.2034}, {"L2", 0.9705}, {"C3", 0.3374}},
       1e-4},
      {"--poles 3 --bessel --first series",
       {{"L1", 2.2034}, {"C2", 0.9705}, {"L3", 0.3374}},
       1e-4},
      {"--poles 3 --elliptic 0.17729 --stop-edge 2.790428",
       {{"C1", 1.12149}, {"L2", 1.05926}, {"C2", 0.0924741}, {"C3", 1.12149}},
       2e-5},
      {"--poles 3 --elliptic 0.17729 --stop-db 36.14",
       {{"C1", 1.12149}, {"L2", 1.05926}, {"C2", 0.0924741}, {"C3", 1.12149}},
       2e-4},
  };
  for (const Case& c : cases) {
    const json report =
        reportOf(folder, std::string("design ") + c.arguments + " --json");
    const auto parts = partsOf(report);
    ASSERT_EQ(parts.size(), c.parts.size()) << c.arguments;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(parts[i].first, c.parts[i].first) << c.arguments;
      EXPECT_NEAR(parts[i].second, c.parts[i].second,
                  c.tolerance * c.parts[i].second)
          << c.arguments << " " << parts[i].first;
    }
  }
  const json elliptic =
      reportOf(folder,
               "design --poles 3 --elliptic 0.17729 --stop-edge "
               "2.790428 --json");
  const json& figures = elliptic["figures"];
  EXPECT_NEAR(figures["stopAttenuationDb"].get<double>(), 36.14, 0.005);
  ASSERT_EQ(figures["notchesHz"].size(), 1u);
  EXPECT_NEAR(figures["notchesHz"][0].get<double>() * 2 * std::numbers::pi,
              3.19513, 2e-5);
}

// Every format of every kind: check reads it, designs the header's filter
// again and finds the file equal to it; its response at the points is the
// design's as the files write it.
TEST(GeneralDesignCommand, CheckReadsEveryFileBackAndFindsItsDesign) {
  Folder folder;
  const char* designs[] = {
      "--poles 5 --bessel --lowpass 10MHz",
      "--poles 4 --gaussian --highpass 2.4GHz --rs 50 --rl 75",
      "--poles 6 --legendre --bandpass 88MHz,108MHz --first series",
      "--poles 5 --elliptic 0.5 --stop-db 50 --lowpass 30MHz",
      "--poles 6 --elliptic 0.1 --stop-edge 1.5GHz --lowpass 1GHz --rl 25",
      "--poles 4 --elliptic 1 --stop-db 40 --highpass 1MHz --first series "
      "--rl 100",
      "--poles 3 --elliptic 0.25 --stop-edge 80MHz --bandpass 90MHz,110MHz",
      "--poles 3 --elliptic 0.5 --stop-db 30 --bandstop 10MHz,12MHz",
      "--poles 5 --butterworth --bandstop 1MHz,2MHz",
      "--poles 5 --chebyshev 0.5 --bandstop 400MHz,500MHz --rs 50 --rl 50",
      "--poles 4 --bessel --bandstop 10kHz,20kHz --first series",
      "--poles 5 --elliptic 0.5 --stop-edge 1.3",
  };
  for (const char* design : designs) {
    const json report =
        reportOf(folder, std::string("design ") + design +
                             " --touchstone t.ckt --mmicad m.ckt --spice s.cir "
                             "--response --json");
    ASSERT_TRUE(report.contains("response")) << design;
    for (const char* file : {"t.ckt", "m.ckt", "s.cir"}) {
      const std::string label = std::string(design) + ": " + file;
      const CommandResult r =
          folder.korvel(std::string("check ") + file + " --json");
      EXPECT_EQ(r.status, 0) << label << ": " << r.err;
      if (r.status != 0 && r.status != 3) continue;
      const json check = json::parse(r.out);
      EXPECT_TRUE(check["check"]["checked"].get<bool>()) << label;
      EXPECT_TRUE(check["check"]["passed"].get<bool>()) << label;
      const json& designed = report["response"]["points"];
      const json& read = check["response"]["points"];
      ASSERT_EQ(read.size(), designed.size()) << label;
      for (std::size_t i = 0; i < read.size(); ++i) {
        const json& a = designed[i]["files"]["s21Db"];
        const json& b = read[i]["files"]["s21Db"];
        if (a.is_null() || b.is_null()) continue;
        // Where S21 is above the depths a notch's placement decides.
        if (a.get<double>() < -100) continue;
        EXPECT_NEAR(b.get<double>(), a.get<double>(), 1e-6)
            << label << " at " << designed[i]["label"];
      }
    }
  }
}

// A file whose capacitor was changed by a few per cent departs from the
// design its header names: exit status 3 and the band it fails in.
TEST(GeneralDesignCommand, CheckFailsAFileWhosePartWasChanged) {
  Folder folder;
  ASSERT_EQ(folder
                .korvel("design --poles 5 --elliptic 0.5 --stop-db 40 "
                        "--lowpass 10MHz --spice s.cir")
                .status,
            0);
  std::ifstream in(folder / "s.cir", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string spice = text.str();
  // C3 is 600.305 pF; make it 640 pF.
  const std::size_t at = spice.find(" C3 ");
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = spice.find("pF", at);
  const std::size_t start = spice.rfind(' ', end);
  spice.replace(start + 1, end - start - 1, "640.0000");
  std::ofstream(folder / "bad.cir", std::ios::binary) << spice;
  const CommandResult r = folder.korvel("check bad.cir");
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(r.err.find("fails its check: S21 departs from the design"),
            std::string::npos)
      << r.err;
}

// --poles auto on an elliptic design: with its least attenuation fixed,
// the stop band's edge moves in with every pole, and the smallest count
// whose edge lies at or below the mask's stop band is chosen. The yield of
// its trials and the pictures of a design beyond the screens are written
// as for every design.
TEST(GeneralDesignCommand, MaskOrderAndYieldWorkOnAnEllipticDesign) {
  Folder folder;
  const std::string common =
      "design --elliptic 0.5 --stop-db 40 --lowpass 10MHz --json ";
  const json chosen = reportOf(
      folder, common +
                  "--poles auto --pass 1k:10MHz:0.6 --stop 12MHz:100MHz:39.9 "
                  "--tolerance 1 --trials 200");
  ASSERT_TRUE(chosen.contains("order"));
  const int n = chosen["order"]["chosen"].get<int>();
  ASSERT_GT(n, 2);
  const auto edgeOf = [&](int poles) {
    const json report =
        reportOf(folder, common + "--poles " + std::to_string(poles));
    return report["figures"]["stopEdgesHz"][0].get<double>();
  };
  EXPECT_LE(edgeOf(n), 12e6);
  EXPECT_GT(edgeOf(n - 1), 12e6);
  EXPECT_TRUE(chosen["mask"]["passed"].get<bool>());
  const json& yield = chosen["yield"];
  EXPECT_EQ(yield["trials"].get<int>(), 200) << yield.dump();
  EXPECT_GE(yield["yield"].get<double>(), 0);
  EXPECT_LE(yield["yield"].get<double>(), 1);

  const CommandResult pictures = folder.korvel(
      "design --poles 5 --elliptic 0.5 --stop-db 40 --bandstop 10MHz,12MHz "
      "--series E24 --schematic s.svg --plot p.svg --report r.html");
  ASSERT_EQ(pictures.status, 0) << pictures.err;
  for (const char* svg : {"s.svg", "p.svg"}) {
    const CommandResult render =
        runShell("rsvg-convert -o " +
                 shellQuote((folder / (std::string(svg) + ".png")).string()) +
                 " " + shellQuote((folder / svg).string()) + " 2>&1");
    EXPECT_EQ(render.status, 0) << svg << ": " << render.out;
  }
  std::ifstream in(folder / "r.html", std::ios::binary);
  std::ostringstream page;
  page << in.rdbuf();
  EXPECT_NE(page.str().find("Elliptic Band Stop Filter"), std::string::npos);
  EXPECT_NE(page.str().find("L2a"), std::string::npos)
      << "the elliptic arm's bandstop image, part by part";
}

// A build with loss resistors is no circuit record, but check reads every
// file KORVEL writes: such a file is shown as the ladder it holds, with the
// built response, and checked against the build its header names (the
// standard values and the Q of its parts): a build of Q 1E6 and one of E12
// values and inductors of Q 20 both pass.
TEST(GeneralDesignCommand, CheckReadsTheFilesOfABuildWithItsLosses) {
  Folder folder;
  struct Case {
    const char* build;
    int status;
  } cases[] = {
      {"--q-inductor 1E6 --q-capacitor 1E6", 0},
      {"--series E12 --q-inductor 20", 0},
  };
  for (const Case& c : cases) {
    const json report = reportOf(
        folder, std::string("design --poles 5 --lowpass 10MHz ") + c.build +
                    " --touchstone t.ckt --mmicad m.ckt --spice s.cir "
                    "--response --json");
    ASSERT_TRUE(report.contains("response")) << c.build;
    for (const char* file : {"t.ckt", "m.ckt", "s.cir"}) {
      const std::string label = std::string(c.build) + ": " + file;
      const CommandResult r =
          folder.korvel(std::string("check ") + file + " --json");
      EXPECT_EQ(r.status, c.status) << label << ": " << r.err;
      if (r.status != 0 && r.status != 3) continue;
      const json check = json::parse(r.out);
      EXPECT_TRUE(check["check"]["checked"].get<bool>()) << label;
      const json& built = report["response"]["points"];
      const json& read = check["response"]["points"];
      ASSERT_EQ(read.size(), built.size()) << label;
      for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_NEAR(read[i]["files"]["s21Db"].get<double>(),
                    built[i]["built"]["s21Db"].get<double>(), 1e-6)
            << label << " at " << built[i]["label"];
      }
    }
  }
}

// A steep elliptic design (nine poles, its stop band from 1.002 times the
// cut-off) loses its pass band to four decimals of its values: its files
// carry more digits, so ngspice on the PSPICE file gives the unrounded
// design's S21 at every response point of the pass band.
TEST(GeneralDesignCommand, SteepDesignsFilesCarryTheDigitsTheyNeed) {
  if (!testing::ngspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  Folder folder;
  const json report = reportOf(
      folder,
      "design --poles 9 --elliptic 0.5 --stop-edge 1.002MHz --lowpass 1MHz "
      "--spice f.cir --json --response");
  ASSERT_TRUE(report.contains("response"));
  std::ifstream in(folder / "f.cir", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string file = text.str();
  std::vector<double> hertz;
  for (const json& point : report["response"]["points"]) {
    hertz.push_back(point["hertz"].get<double>());
  }
  const std::size_t plot = file.find("PLOT V(");
  ASSERT_NE(plot, std::string::npos);
  const testing::SpiceRun run = testing::runNgspice(
      folder / "f.cir", std::stoi(file.substr(plot + 7)), hertz);
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_TRUE(run.problems.empty()) << run.output;
  ASSERT_EQ(run.points.size(), hertz.size()) << run.output;
  // Equal terminations: S21 = 2 Vout / Vs, Vs = 2.
  for (std::size_t i = 0; i < hertz.size(); ++i) {
    if (hertz[i] > 1e6) continue;  // the pass band, its edge included
    const json& point = report["response"]["points"][i];
    EXPECT_NEAR(run.points[i].vdb, point["design"]["s21Db"].get<double>(),
                0.005)
        << point["label"];
  }
}

}  // namespace
}  // namespace korvel
