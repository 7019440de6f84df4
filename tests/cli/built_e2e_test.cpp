// The filter as built, through the korvel binary: the PSPICE files written
// with standard values and with loss resistors run in ngspice and agree with
// the response the command reports; every S-parameter file is read by
// scikit-rf and holds the JSON's S21 and S11; the plot of a build draws the
// design beside it and renders in rsvg-convert; refusals leave the folder as
// it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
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
const fs::path kReadTouchstone =
    fs::path(KORVEL_LADDER_SCRIPTS) / "read_touchstone.py";

class Folder {
 public:
  Folder() {
    char name[] = "/tmp/korvel-built-XXXXXX";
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
  std::vector<std::string> names() const {
    std::vector<std::string> result;
    for (const auto& entry : fs::directory_iterator(path_)) {
      result.push_back(entry.path().filename().string());
    }
    std::sort(result.begin(), result.end());
    return result;
  }

 private:
  fs::path path_;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

json reportOf(const Folder& folder, const std::string& arguments) {
  const CommandResult r = folder.korvel(arguments);
  EXPECT_EQ(r.status, 0) << arguments << ": " << r.err;
  return r.status == 0 ? json::parse(r.out) : json::object();
}

// The output node the PSPICE file names in its comment "PLOT V( 3 )".
int plottedNode(const std::string& spice) {
  const std::size_t at = spice.find("PLOT V(");
  return at == std::string::npos ? -1 : std::stoi(spice.substr(at + 7));
}

// Designs over pole counts 3 to 20, every transformation, equal and unequal
// terminations.
const char* const kDesigns[] = {
    "--poles 3 --lowpass 100MHz",
    "--rs 50 --rl 75 --poles 5 --lowpass 100MHz",
    "--rs 75 --rl 50 --poles 7 --chebyshev 0.1 --lowpass 15k",
    "--poles 20 --chebyshev 0.01 --rs 250 --rl 50 --highpass 2.4G",
    "--poles 4 --first series --highpass 1G",
    "--poles 5 --chebyshev 0.5 --first series --bandpass 88MHz,108MHz",
    "--rs 75 --rl 50 --poles 8 --bandpass 1G,1.5G",
    "--poles 20 --bandpass 1G,1.2G",
};
const char* const kBuilds[] = {
    "--series E24",
    "--series E6",
    "--q-inductor 150 --q-capacitor 800",
    "--series E12 --q-inductor 60",
    "--q-capacitor 40 --q-at 1.5G",
};

// ngspice on the PSPICE file of the build gives the S21 the command
// reports for the built filter, at every response point.
TEST(BuiltFilterCommand, NgspiceAgreesWithTheBuiltResponse) {
  if (!testing::ngspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  Folder folder;
  for (const char* design : kDesigns) {
    for (const char* build : kBuilds) {
      SCOPED_TRACE(std::string(design) + " " + build);
      const json report =
          reportOf(folder, std::string("design ") + design + " " + build +
                               " --spice f.cir --json --response");
      ASSERT_TRUE(report.contains("response"));
      const std::string file = readFile(folder / "f.cir");
      std::vector<double> hertz;
      for (const json& point : report["response"]["points"]) {
        hertz.push_back(point["hertz"].get<double>());
      }
      const testing::SpiceRun run =
          testing::runNgspice(folder / "f.cir", plottedNode(file), hertz);
      ASSERT_EQ(run.exitStatus, 0) << run.output;
      EXPECT_TRUE(run.problems.empty()) << run.output;
      ASSERT_EQ(run.points.size(), hertz.size()) << run.output;
      // S21 = 2 sqrt(Rs/RL) Vout/Vs, Vs the magnitude the file gives.
      const std::size_t vin = file.find(" Vin 100 0 AC ");
      ASSERT_NE(vin, std::string::npos);
      const double magnitude = std::stod(file.substr(vin + 14));
      const double rs = report["circuit"]["sourceOhms"].get<double>();
      const double rl = report["circuit"]["loadOhms"].get<double>();
      const double offset = 20 * std::log10(2 * std::sqrt(rs / rl) / magnitude);
      for (std::size_t i = 0; i < hertz.size(); ++i) {
        const json& point = report["response"]["points"][i];
        const double built = point["built"]["s21Db"].get<double>();
        if (built < -150) continue;  // below what ngspice resolves
        EXPECT_NEAR(built, run.points[i].vdb + offset, 0.01)
            << point["label"] << " at " << hertz[i] << " Hz";
      }
      // The file carries what the JSON says was built: a loss resistor
      // for each lossy part, the standard values where asked.
      if (report["built"].contains("lossResistors")) {
        for (const json& r : report["built"]["lossResistors"]) {
          EXPECT_NE(file.find(" " + r["name"].get<std::string>() + " "),
                    std::string::npos)
              << r["name"];
        }
      }
    }
  }
}

struct Touchstone {
  std::vector<double> hertz, s21Db, s11Db;
  double z1 = 0, z2 = 0;
};

// What scikit-rf reads from `file`.
Touchstone readWithScikitRf(const fs::path& file) {
  const CommandResult r =
      runShell("/usr/bin/python3 " + shellQuote(kReadTouchstone.string()) +
               " " + shellQuote(file.string()));
  EXPECT_EQ(r.status, 0) << r.err;
  Touchstone t;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "file") {
      std::string path, z0, points;
      words >> path >> z0 >> t.z1 >> t.z2;
    } else if (kind == "point") {
      double v[11];
      for (double& x : v) words >> x;
      t.hertz.push_back(v[0]);
      t.s21Db.push_back(v[9]);
      t.s11Db.push_back(v[10]);
    }
  }
  return t;
}

bool scikitRfAvailable() {
  return runShell(
             "/usr/bin/python3 -c 'import numpy; numpy.complex = "
             "complex; import skrf' >/dev/null 2>&1")
             .status == 0;
}

// Every S-parameter file the command writes, designed, built or read back,
// reads in scikit-rf as the JSON's swept S21 and S11, referred to the
// terminations.
TEST(BuiltFilterCommand, ScikitRfReadsTheSParameterFilesAsTheJsonSays) {
  if (!scikitRfAvailable()) GTEST_SKIP() << "scikit-rf is not installed";
  Folder folder;
  struct Case {
    const char* arguments;
    const char* key;  // the ladder the file holds
    double rs, rl;
  } cases[] = {
      {"design --poles 5 --lowpass 100MHz --s2p a.s2p --json", "files", 50, 50},
      {"design --rs 50 --rl 75 --poles 5 --lowpass 100MHz --series E12 "
       "--q-inductor 100 --s2p a.s2p --json",
       "built", 50, 75},
      {"design --poles 5 --chebyshev 0.5 --bandpass 88MHz,108MHz --series "
       "E24 --sweep 60MHz:140MHz:301:lin --s2p a.s2p --json",
       "built", 50, 50},
      {"design --rs 250 --rl 50 --poles 6 --highpass 2.4G --q-capacitor 300 "
       "--sweep 1G:10G:51 --s2p a.s2p --json",
       "built", 250, 50},
      // A prototype is referred to its normalized 1 ohm.
      {"design --poles 3 --s2p a.s2p --json", "files", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const json report = reportOf(folder, c.arguments);
    ASSERT_TRUE(report.contains("sweep"));
    const json& sweep = report["sweep"];
    EXPECT_EQ(sweep["s2p"], c.key);
    const Touchstone t = readWithScikitRf(folder / "a.s2p");
    EXPECT_EQ(t.z1, c.rs);
    EXPECT_EQ(t.z2, c.rl);
    const json& f = sweep["frequenciesHz"];
    ASSERT_EQ(t.hertz.size(), f.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
      EXPECT_NEAR(t.hertz[i], f[i].get<double>(), f[i].get<double>() * 1e-12);
      EXPECT_NEAR(t.s21Db[i], sweep[c.key]["s21Db"][i].get<double>(), 1e-6)
          << f[i];
      if (!sweep[c.key]["s11Db"][i].is_null()) {
        EXPECT_NEAR(t.s11Db[i], sweep[c.key]["s11Db"][i].get<double>(), 1e-6)
            << f[i];
      }
    }
    // The comments name the design and what it is built of.
    const std::string text = readFile(folder / "a.s2p");
    EXPECT_TRUE(text.starts_with("! KORVEL design: ")) << text.substr(0, 200);
    EXPECT_NE(text.find("! built of "), std::string::npos);
    EXPECT_NE(text.find("! sweep: "), std::string::npos);
  }

  // A file read back gives its own response across the sweep.
  ASSERT_EQ(folder
                .korvel("design --poles 5 --chebyshev 0.5 --bandpass "
                        "88MHz,108MHz --spice fm.cir")
                .status,
            0);
  const json back =
      reportOf(folder,
               "check fm.cir --json --response --sweep 50MHz:150MHz:201:lin "
               "--s2p back.s2p");
  const Touchstone t = readWithScikitRf(folder / "back.s2p");
  ASSERT_EQ(t.hertz.size(), 201u);
  for (std::size_t i = 0; i < t.hertz.size(); ++i) {
    EXPECT_NEAR(t.s21Db[i], back["sweep"]["files"]["s21Db"][i].get<double>(),
                1e-6);
  }
  EXPECT_TRUE(back["response"].contains("figures"));
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// A build's plot draws the design dashed beside it, S21, S11 and the delay
// of each, says which is which, and renders.
TEST(BuiltFilterCommand, ThePlotOfABuildShowsBothAndItsDelay) {
  if (runShell("command -v rsvg-convert").status != 0) {
    GTEST_SKIP() << "rsvg-convert is not installed";
  }
  Folder folder;
  struct Case {
    const char* arguments;
    std::size_t dashed, solid;
    std::vector<std::string> texts;
  } cases[] = {
      {"design --poles 5 --lowpass 100MHz --series E6 --q-inductor 50 "
       "--plot p.svg",
       4,
       4,
       {"Frequency (MHz)", "cut-off 100 MHz", "group delay (ns)", "S21 design",
        "S21 built", "delay built", ">10<", ">100<", ">1000<"}},
      {"design --poles 5 --chebyshev 0.5 --bandpass 88MHz,108MHz --sweep "
       "60MHz:140MHz:401:lin --plot p.svg",
       0,
       4,
       {"Frequency (MHz)", "lower edge 88 MHz", "upper edge 108 MHz",
        "group delay (", ">S21<", ">60<", ">140<"}},
      {"design --poles 3 --plot p.svg", 0, 4, {"Frequency (Hz)", "1 rad/s"}},
      {"design --poles 7 --highpass 2.4GHz --q-capacitor 200 --plot p.svg",
       4,
       4,
       {"Frequency (GHz)", "cut-off 2.4 GHz"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ASSERT_EQ(folder.korvel(c.arguments).status, 0);
    const std::string svg = readFile(folder / "p.svg");
    EXPECT_EQ(count(svg, "<polyline"), c.dashed + c.solid);
    EXPECT_EQ(count(svg,
                    "<polyline fill=\"none\" stroke=\"#1f4fbf\" "
                    "stroke-width=\"2\" stroke-dasharray"),
              c.dashed / 2);
    for (const std::string& text : c.texts) {
      EXPECT_NE(svg.find(text), std::string::npos) << text;
    }
    const CommandResult r =
        runShell("rsvg-convert " + shellQuote((folder / "p.svg").string()) +
                 " -o " + shellQuote((folder / "p.png").string()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(readFile(folder / "p.png").starts_with("\x89PNG\r\n\x1a\n"));
  }
}

// A refused option of the build touches nothing on the disk.
TEST(BuiltFilterCommand, RefusalsLeaveTheFolderAsItWas) {
  Folder folder;
  std::ofstream(folder / "old.s2p") << "kept";
  const char* refusals[] = {
      "--series E7",     "--q-inductor 0",       "--q-capacitor 2e6",
      "--q-at 1G",       "--sweep 2G:1G",        "--sweep 0:1G",
      "--sweep 1M:1G:1", "--sweep 1M:1G:100002", "--s2p p.svg",
  };
  for (const char* refusal : refusals) {
    const CommandResult r = folder.korvel(
        std::string("design --poles 3 --lowpass 1G --spice a.cir --plot "
                    "p.svg --s2p old.s2p ") +
        refusal);
    EXPECT_EQ(r.status, 2) << refusal;
    EXPECT_EQ(r.out, "") << refusal;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(folder.names(), std::vector<std::string>{"old.s2p"}) << refusal;
    EXPECT_EQ(readFile(folder / "old.s2p"), "kept") << refusal;
  }
  // An S-parameter file under another name of a file already written is
  // refused as one file.
  fs::create_symlink("old.s2p", folder / "link.s2p");
  const CommandResult clash = folder.korvel(
      "design --poles 3 --s2p old.s2p --plot x.svg --sweep 1:2 --spice "
      "link.s2p");
  EXPECT_EQ(clash.status, 2);
  EXPECT_NE(clash.err.find("name the same file"), std::string::npos)
      << clash.err;
  EXPECT_EQ(readFile(folder / "old.s2p"), "kept");
  // check refuses an S-parameter file that is the file it reads.
  const CommandResult self = folder.korvel("check old.s2p --s2p ./old.s2p");
  EXPECT_EQ(self.status, 2);
  EXPECT_EQ(readFile(folder / "old.s2p"), "kept");
}

}  // namespace
}  // namespace korvel
