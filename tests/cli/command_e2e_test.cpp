// The korvel binary as scripts run it: its help, refusals that leave the
// folder as it was, write failures, the response against ngspice on the
// PSPICE file it wrote, `korvel check` reading back every format, and the
// SVG plot through rsvg-convert.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/tmux_driver.h"
#include "support/ngspice_runner.h"
#include "support/stray_warnings.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using e2e::CommandResult;
using e2e::runShell;
using e2e::shellQuote;
using nlohmann::json;

// The path must be absolute, or a bare name found through PATH: Folder::korvel changes into a
// temporary folder before it starts the binary, so a path relative to the build folder would no
// longer resolve.
const std::string kKorvel = KORVEL_BINARY;

// A folder of its own for each test, removed afterwards.
class Folder {
 public:
  Folder() {
    // mkdtemp overwrites the six X's in place, so the template has to be a writable array and not
    // a pointer to a string literal.
    char name[] = "/tmp/korvel-cli-XXXXXX";
    path_ = mkdtemp(name);
  }
  // remove_all deletes symbolic links themselves and does not follow them, so the links some tests
  // create cannot reach outside the folder.
  ~Folder() { fs::remove_all(path_); }
  // A copy would hold the same path, and the first of the two to be destroyed would delete the
  // folder under the other.
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

  // Runs korvel with `arguments` (already quoted as needed) in the folder.
  CommandResult korvel(const std::string& arguments) const {
    // `arguments` goes to the shell unquoted, so callers can pass redirections such as
    // `>/dev/full` and `$(printf ...)`, and have to quote blanks themselves. The `cd` lets tests
    // use short relative names, which the expected messages then repeat. Standard input is
    // /dev/null, so a command that reads it meets end of file and does not wait on a terminal.
    return runShell("cd " + shellQuote(path_.string()) + " && " +
                    shellQuote(kKorvel) + " " + arguments + " </dev/null");
  }
  // Lists the top level of the folder: the contents of a subfolder do not appear, while a dangling
  // link does.
  std::vector<std::string> names() const {
    std::vector<std::string> result;
    for (const auto& entry : fs::directory_iterator(path_)) {
      result.push_back(entry.path().filename().string());
    }
    // directory_iterator gives entries in no fixed order; sorting lets tests compare the result
    // with a literal list or an earlier call.
    std::sort(result.begin(), result.end());
    return result;
  }

 private:
  fs::path path_;
};

// Binary mode keeps CR LF and odd bytes exactly as they are on disk. A file that cannot be opened
// yields an empty string and no error, so a missing file shows up as a mismatch in the caller's
// comparison.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(KorvelCommands, HelpListsTheCommandsAndTheirOptions) {
  const CommandResult top = runShell(shellQuote(kKorvel) + " --help");
  EXPECT_EQ(top.status, 0);
  EXPECT_TRUE(top.out.starts_with("usage: korvel [--help | --version]\n"));
  EXPECT_NE(top.out.find("korvel design [OPTIONS]"), std::string::npos);
  EXPECT_NE(top.out.find("korvel check FILE"), std::string::npos);

  const CommandResult design = runShell(shellQuote(kKorvel) + " design --help");
  EXPECT_EQ(design.status, 0);
  EXPECT_NE(design.out.find("--bandpass F1,F2"), std::string::npos);
  EXPECT_NE(design.out.find("korvel design --poles 5 --chebyshev 0.5"),
            std::string::npos);
  const CommandResult check = runShell(shellQuote(kKorvel) + " check --help");
  EXPECT_EQ(check.status, 0);
  EXPECT_NE(check.out.find("FILE"), std::string::npos);
}

// A refused command neither creates a file nor touches one that is there.
TEST(KorvelCommands, RefusalsLeaveTheFolderAsItWas) {
  Folder folder;
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // any command runs. The same idiom is used throughout these tests.
  std::ofstream(folder / "old.cir") << "kept";
  // All four kinds of output are asked for at once, and --spice points at the file that exists, so
  // each refusal is tested both for creating new files and for truncating an old one.
  const std::string files =
      " --touchstone a.ckt --mmicad b.ckt --spice old.cir --plot p.svg";
  // Some of these are refused for the combination and not for a single option: kDesigns holds a
  // four-pole Chebyshev with 75 and 50 ohm ends that must be accepted, while the one here gives no
  // --rs or --rl.
  const char* refusals[] = {
      "--rs 0.0009",
      "--poles 5.5",
      "--chebyshev 3.5 --3db",
      "--poles 4 --chebyshev 1",
      "--rl 75 --first series",
      "--butterworth --values 1,2",
      "--lowpass 1G --highpass 1G",
      "--bandpass 2G,1G",
      "--bogus",
  };
  for (const char* refusal : refusals) {
    const CommandResult r =
        folder.korvel(std::string("design ") + refusal + files);
    EXPECT_EQ(r.status, 2) << refusal;
    EXPECT_EQ(r.out, "") << refusal;
    EXPECT_TRUE(r.err.starts_with("korvel design: ")) << refusal << r.err;
    // Exactly one newline: the refusal is a single line, without a usage text after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(folder.names(), std::vector<std::string>{"old.cir"}) << refusal;
    EXPECT_EQ(readFile(folder / "old.cir"), "kept") << refusal;
  }
}

TEST(KorvelCommands, AWriteThatFailsExitsOneAndLeavesTheOldFile) {
  Folder folder;
  const std::string design =
      "design --poles 20 --bandpass 88MHz,108MHz --spice big.cir";
  ASSERT_EQ(folder.korvel(design).status, 0);
  ASSERT_GT(fs::file_size(folder / "big.cir"), 1100u);
  fs::remove(folder / "big.cir");

  // A file size limit cuts the write short: nothing is left behind, and
  // the reason is the system's.
  const std::string limitedRun = "cd " + shellQuote(folder.path().string()) +
                                 " && ulimit -f 1 && trap '' XFSZ && " +
                                 shellQuote(kKorvel) + " " + design +
                                 " >/dev/null";
  const CommandResult limited = runShell(limitedRun);
  EXPECT_EQ(limited.status, 1);
  EXPECT_EQ(testing::withoutStrayWarnings(limited.err),
            "korvel design: --spice: the PSPICE file 'big.cir' could not be "
            "written: File too large\n");
  EXPECT_TRUE(folder.names().empty());
  // An old file of that name stays as it was: the command removes nothing.
  std::ofstream(folder / "big.cir") << "kept";
  EXPECT_EQ(runShell(limitedRun).status, 1);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"big.cir"});
  EXPECT_EQ(readFile(folder / "big.cir"), "kept");
  fs::remove(folder / "big.cir");

  // A full device: the failure is reported; the device is left alone.
  const CommandResult full = folder.korvel("design --spice /dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err,
            "korvel design: --spice: the PSPICE file '/dev/full' could not be "
            "written: No space left on device\n");
  const CommandResult out = folder.korvel("design >/dev/full");
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.err, "korvel design: cannot write to standard output\n");
  const CommandResult toStdout = folder.korvel("design --spice - >/dev/full");
  EXPECT_EQ(toStdout.status, 1);

  // A folder that is not there.
  const CommandResult missing = folder.korvel("design --touchstone no/x.ckt");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "korvel design: --touchstone: the TOUCHSTONE file 'no/x.ckt' could "
            "not be written: No such file or directory\n");
  EXPECT_TRUE(folder.names().empty());
}

// The designs the outside-world checks run over.
const char* const kDesigns[] = {
    "--poles 3",
    "--rs 50 --rl 75 --poles 5 --lowpass 100MHz",
    "--rs 75 --rl 50 --poles 4 --chebyshev 0.1 --lowpass 15k",
    "--poles 20 --chebyshev 0.01 --rs 250 --rl 50 --highpass 2.4G",
    "--poles 5 --chebyshev 0.5 --first series --bandpass 88MHz,108MHz",
    "--poles 20 --bandpass 1G,1.01G",
    "--values 1,2,1 --first series --highpass 1e9",
};

// Runs a design in `folder` and returns its parsed report. `arguments` may hold output options,
// whose files then lie in the folder for the caller to read. The status is checked with EXPECT
// because ASSERT cannot be used in a function that returns a value; if the output is not JSON,
// json::parse throws and the test fails there.
json designJson(const Folder& folder, const std::string& arguments) {
  const CommandResult r =
      folder.korvel("design " + arguments + " --json --response");
  EXPECT_EQ(r.status, 0) << arguments << ": " << r.err;
  return json::parse(r.out);
}

// Takes the highest node number in the ladder as the output, which relies on nodes being numbered
// upwards from the input at 1, with ground as 0. Components on nodes (1,0), (1,2) and (2,0) give
// 2; with shunt parts on node 1 alone, or with no components, the result is 1.
int outputNode(const json& circuit) {
  int node = 1;
  for (const json& component : circuit["components"]) {
    node = std::max({node, component["nodes"][0].get<int>(),
                     component["nodes"][1].get<int>()});
  }
  return node;
}

// The response printed for the values as written agrees with ngspice
// running the PSPICE file, at the same frequencies.
// A report lists only the files that were written, and those that could
// not be, apart, each with the system's reason; design and check alike.
TEST(KorvelCommands, AReportListsOnlyWhatWasWritten) {
  Folder folder;
  for (const std::string& command :
       {std::string("design --poles 3 --lowpass 1MHz --spice nodir/x.cir "
                    "--touchstone t.ckt --report r.html"),
        std::string("check t.ckt --plot nodir/p.svg --s2p s.s2p "
                    "--report c.html")}) {
    const CommandResult run = folder.korvel(command);
    EXPECT_EQ(run.status, 1) << command << "\n" << run.err;
    const std::string report =
        readFile(folder / (command.starts_with("check") ? "c.html" : "r.html"));
    ASSERT_FALSE(report.empty()) << command;
    const std::size_t notWritten = report.find("<p>Not written:</p>");
    ASSERT_NE(notWritten, std::string::npos) << command;
    const std::string failed =
        command.starts_with("check") ? "nodir/p.svg" : "nodir/x.cir";
    const std::string written =
        command.starts_with("check") ? "s.s2p" : "t.ckt";
    // The failed file only after "Not written", with its reason; the
    // written one before it.
    EXPECT_GT(report.find("<code>" + failed + "</code>"), notWritten)
        << command;
    EXPECT_NE(report.find("No such file or directory", notWritten),
              std::string::npos)
        << command;
    EXPECT_LT(report.find("<code>" + written + "</code>"), notWritten)
        << command;
  }
}

// The edges of the ranges as the messages state them, and a file replaced
// through the atomic write keeps the mode it had, even one the umask could
// not make.
TEST(KorvelCommands, RangeEdgesHoldAndAReplacedFileKeepsItsMode) {
  Folder folder;
  EXPECT_EQ(
      folder.korvel("design --poles 3 --lowpass 1MHz --q-inductor 1").status,
      0);
  const CommandResult below =
      folder.korvel("design --poles 3 --lowpass 1MHz --q-inductor 0.999");
  EXPECT_EQ(below.status, 2);
  EXPECT_EQ(
      below.err,
      "korvel design: --q-inductor 0.999 is out of range; use 1 to 1E6\n");
  // 999999.9 Hz is shown as the engineer writes it: 1 MHz, not 1000 kHz.
  const CommandResult shown =
      folder.korvel("design --poles 3 --lowpass 999999.9 --q-inductor 100");
  EXPECT_NE(shown.out.find("F = 1 MHz\n"), std::string::npos) << shown.out;

  ASSERT_EQ(
      folder.korvel("design --poles 3 --lowpass 1MHz --spice m.cir").status, 0);
  fs::permissions(folder / "m.cir",
                  fs::perms::owner_read | fs::perms::owner_write);
  const CommandResult again = runShell(
      "cd " + shellQuote(folder.path().string()) + " && umask 022 && " +
      shellQuote(kKorvel) + " design --poles 3 --lowpass 2MHz --spice m.cir");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(fs::status(folder / "m.cir").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_NE(readFile(folder / "m.cir").find("2.0000 MHZ"), std::string::npos);
}

// A header whose band KORVEL could not have designed (a cut-off of 1E-100
// or 1E99 GHZ, or of 0) names no design to check against: refused, never
// passed, never an inf or a nan.
TEST(KorvelCommands, CheckRefusesAHeaderBandOutOfRange) {
  Folder folder;
  for (const char* response : {"", "--bessel"}) {
    ASSERT_EQ(folder
                  .korvel(std::string("design --poles 3 --lowpass 1GHz ") +
                          response + " --spice f.cir")
                  .status,
              0);
    const std::string text = readFile(folder / "f.cir");
    const std::string written = "1.0000 GHZ";
    const std::size_t at = text.find(written);
    ASSERT_NE(at, std::string::npos);
    for (const char* cutoff : {"1E-100", "1E99", "0.0000"}) {
      std::string edited = text;
      edited.replace(at, written.size(), std::string(cutoff) + " GHZ");
      {
        std::ofstream out(folder / "g.cir", std::ios::binary);
        out << edited;
      }
      const CommandResult run = folder.korvel("check g.cir");
      const std::string label = std::string(response) + " " + cutoff;
      EXPECT_EQ(run.status, 2) << label << "\n" << run.out << run.err;
      EXPECT_EQ(run.out.find("passed"), std::string::npos) << label;
      for (const char* word : {"inf", "nan"}) {
        EXPECT_EQ((run.out + run.err).find(word), std::string::npos)
            << label << ": " << run.err;
      }
    }
  }
}

// The response printed for the values as written agrees with ngspice
// running the PSPICE file, at the same frequencies.
TEST(KorvelCommands, ResponseAgreesWithNgspiceOnTheWrittenFile) {
  if (!testing::ngspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  Folder folder;
  for (const char* design : kDesigns) {
    SCOPED_TRACE(design);
    // Each design overwrites f.cir, so the ngspice run and the readFile below have to come before
    // the next pass of the loop.
    const json report =
        designJson(folder, std::string(design) + " --spice f.cir");
    const json& circuit = report["circuit"];
    // The frequencies are passed to ngspice in the order of the report, which is what lets
    // run.points[i] be compared with point i below.
    std::vector<double> hertz;
    for (const json& point : report["response"]["points"]) {
      hertz.push_back(point["hertz"].get<double>());
    }
    const testing::SpiceRun run =
        testing::runNgspice(folder / "f.cir", outputNode(circuit), hertz);
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_TRUE(run.problems.empty()) << run.output;
    // Has to be an ASSERT: the loop below indexes run.points by the size of `hertz`.
    ASSERT_EQ(run.points.size(), hertz.size()) << run.output;

    // The source drives the magnitude the file gives it, (RL+Rs)/RL to
    // four decimals; S21 = 2 sqrt(Rs/RL) Vout/Vs.
    const std::string file = readFile(folder / "f.cir");
    const std::size_t vin = file.find(" Vin 100 0 AC ");
    ASSERT_NE(vin, std::string::npos);
    // The search text is 14 characters long, so the number starts at vin + 14; stod stops at the
    // first character that is not part of it. Using the rounded figure from the file, and not the
    // exact ratio, keeps that rounding out of the comparison.
    const double magnitude = std::stod(file.substr(vin + 14));
    const double rs = circuit["sourceOhms"].get<double>();
    const double rl = circuit["loadOhms"].get<double>();
    // ngspice gives Vout in dB, so the constant factor of S21 becomes an addition. With equal ends
    // the magnitude is 2 and the offset 0 dB; with Rs=50 and RL=75 the magnitude is 1.6667, 2
    // sqrt(50/75) is 1.6330, and the offset is about -0.177 dB.
    const double offset = 20 * std::log10(2 * std::sqrt(rs / rl) / magnitude);
    for (std::size_t i = 0; i < hertz.size(); ++i) {
      const json& point = report["response"]["points"][i];
      const double spiceS21 = run.points[i].vdb + offset;
      EXPECT_NEAR(point["files"]["s21Db"].get<double>(), spiceS21, 0.01)
          << point["label"] << " at " << hertz[i] << " Hz";
    }
  }
}

// `korvel check` reads each format back to the ladder and response that
// `korvel design --response` printed for the values as written.
TEST(KorvelCommands, CheckReadsBackWhatDesignWroteInEveryFormat) {
  Folder folder;
  for (const char* design : kDesigns) {
    SCOPED_TRACE(design);
    // One run writes all three files, so they and the report come from the same component values.
    const json report = designJson(
        folder, std::string(design) +
                    " --touchstone t.ckt --mmicad m.ckt --spice s.cir");
    for (const char* file : {"t.ckt", "m.ckt", "s.cir"}) {
      SCOPED_TRACE(file);
      const CommandResult r =
          folder.korvel(std::string("check ") + file + " --json");
      ASSERT_EQ(r.status, 0) << r.err;
      const json back = json::parse(r.out);
      const json& points = back["response"]["points"];
      const json& expected = report["response"]["points"];
      ASSERT_EQ(points.size(), expected.size());
      for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i]["label"], expected[i]["label"]);
        // Labels and frequencies must match exactly; the dB values below get a tolerance of 1e-9.
        EXPECT_EQ(points[i]["hertz"], expected[i]["hertz"]);
        for (const char* s : {"s21Db", "s11Db"}) {
          const json& got = points[i]["files"][s];
          const json& want = expected[i]["files"][s];
          // A null in the design's response must come back as null. It needs its own branch
          // because get<double> throws on null.
          if (want.is_null()) {
            EXPECT_TRUE(got.is_null());
          } else {
            EXPECT_NEAR(got.get<double>(), want.get<double>(), 1e-9)
                << points[i]["label"] << " " << s;
          }
        }
      }
      // The same ladder: kinds, nodes, units, and each value as the file
      // writes it (four decimals of the displayed units).
      const json& components = back["circuit"]["components"];
      const json& designed = report["circuit"]["components"];
      ASSERT_EQ(components.size(), designed.size());
      for (std::size_t k = 0; k < components.size(); ++k) {
        EXPECT_EQ(components[k]["kind"], designed[k]["kind"]);
        EXPECT_EQ(components[k]["nodes"], designed[k]["nodes"]);
        for (const char* part : {"inductance", "capacitance"}) {
          // A component may have one part or both, as a series resonator does. The test for the
          // key must come first: operator[] on a const json with a missing key is undefined
          // behaviour.
          if (!designed[k].contains(part)) continue;
          EXPECT_EQ(components[k][part]["unit"], designed[k][part]["unit"]);
          // Rounding to four decimals moves a value by at most 0.00005: 1.23456 is written as
          // 1.2346, which is 0.00004 off. The small excess in 5.01e-5 leaves room for binary
          // floating point.
          EXPECT_NEAR(components[k][part]["displayed"].get<double>(),
                      designed[k][part]["displayed"].get<double>(), 5.01e-5);
        }
      }
      EXPECT_EQ(back["circuit"]["kind"], report["circuit"]["kind"]);
      EXPECT_EQ(back["circuit"]["title"], report["circuit"]["title"]);
    }
  }
}

TEST(KorvelCommands, PlotsAreSvgThatRsvgConvertRenders) {
  if (runShell("command -v rsvg-convert").status != 0) {
    GTEST_SKIP() << "rsvg-convert is not installed";
  }
  Folder folder;
  ASSERT_EQ(folder
                .korvel("design --poles 5 --chebyshev 0.5 --bandpass "
                        "88MHz,108MHz --spice fm.cir --plot fm.svg")
                .status,
            0);
  // This plot is drawn from what check reads in fm.cir, with no design options given; it is
  // compared with fm.svg at the end.
  ASSERT_EQ(folder.korvel("check fm.cir --plot back.svg").status, 0);
  ASSERT_EQ(folder.korvel("design --poles 3 --plot proto.svg").status, 0);
  for (const char* svg : {"fm.svg", "back.svg", "proto.svg"}) {
    const std::string text = readFile(folder / svg);
    // The text stops at the parenthesis because the unit depends on the design; MHz is checked for
    // fm.svg below.
    EXPECT_NE(text.find("Frequency ("), std::string::npos) << svg;
    const CommandResult r = runShell(
        "rsvg-convert " + shellQuote((folder / svg).string()) + " -o " +
        shellQuote((folder / (std::string(svg) + ".png")).string()));
    EXPECT_EQ(r.status, 0) << svg << ": " << r.err;
    const std::string png = readFile(folder / (std::string(svg) + ".png"));
    // These eight bytes are the PNG signature, so a picture was really written, which the exit
    // status alone does not show.
    EXPECT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n")) << svg;
  }
  const std::string plot = readFile(folder / "fm.svg");
  EXPECT_NE(plot.find("Frequency (MHz)"), std::string::npos);
  EXPECT_NE(plot.find("lower edge 88"), std::string::npos);
  EXPECT_NE(plot.find("upper edge 108"), std::string::npos);
  // The comparison is byte for byte, so nothing that differs between the two runs, such as the
  // command or the name of the plot, may enter the SVG.
  EXPECT_EQ(readFile(folder / "fm.svg"), readFile(folder / "back.svg"));
}

TEST(KorvelCommands, CheckRefusesWhatItCannotRead) {
  Folder folder;
  ASSERT_EQ(folder
                .korvel("design --poles 3 --first series --bandpass 1G,2G "
                        "--spice s.cir")
                .status,
            0);
  std::string text = readFile(folder / "s.cir");
  // Moves one end of C1 to another node, so it no longer pairs with L1. Both texts are 7
  // characters long and no line is added, which keeps the line number 21 in the expected message
  // valid. If the text were not found, replace would throw and fail the test.
  text.replace(text.find(" C1 102"), 7, " C1 104");
  std::ofstream(folder / "bad.cir", std::ios::binary) << text;

  const CommandResult bad = folder.korvel("check bad.cir");
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err,
            "korvel check: bad.cir:21: L1 and C1 form neither a series nor a "
            "parallel resonator\n");
  EXPECT_EQ(bad.out, "");

  const CommandResult missing = folder.korvel("check none.cir");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(
      missing.err,
      "korvel check: cannot read 'none.cir': No such file or directory\n");
  const CommandResult same = folder.korvel("check s.cir --plot s.cir");
  EXPECT_EQ(same.status, 2);
  // The file still opens with its ruled header, so no plot was written over it.
  EXPECT_EQ(readFile(folder / "s.cir").substr(0, 12), "============");
  EXPECT_EQ(folder.korvel("check").status, 2);

  const CommandResult good = folder.korvel("check s.cir");
  EXPECT_EQ(good.status, 0) << good.err;
  // The figures follow from the options: the center is sqrt(1 x 2) = 1.4142 GHz, and with g1 = 1
  // for a three-pole Butterworth the first series inductor is 50 / (2 pi x 1 GHz) = 7.9577 nH, 1
  // GHz being the bandwidth.
  EXPECT_TRUE(good.out.starts_with(
      "s.cir: PSPICE file, Butterworth Band Pass Filter, N=3\n\n"
      "Transformed Bandpass Filter Components:\n"
      "F=GHZ IND=nH CAP=pF RS= 50  RL= 50 \n"
      "Center Frequency=    1.4142 GHZ\n"
      "SLC 1  2 L=    7.95770 C=    1.59160\n"))
      << good.out;
}

// One file under two names: whatever the spelling, two outputs (or the plot
// and the file being checked) that land in one file are refused before
// anything is written, and the folder stays as it was.
TEST(KorvelCommands, OutputsThatAreOneFileOnDiskAreRefused) {
  Folder folder;
  const std::string abs = (folder / "a.ckt").string();
  std::ofstream(folder / "kept.ckt") << "kept";
  fs::create_directory(folder / "sub");
  fs::create_symlink("kept.ckt", folder / "link.ckt");
  // The target does not exist, so the clash with new.ckt can be found only by following the link's
  // text; there is no file yet whose identity could be compared.
  fs::create_symlink("new.ckt", folder / "dangling.ckt");
  // The opposite case: no resolving of paths makes the two names equal, and only the identity of
  // the file on disk shows that they are one.
  fs::create_hard_link(folder / "kept.ckt", folder / "hard.ckt");
  struct Case {
    const char* label;
    std::string outputs;
  } cases[] = {
      {"relative, not there", "--touchstone a.ckt --spice ./a.ckt"},
      {"absolute, not there", "--touchstone a.ckt --mmicad " + shellQuote(abs)},
      {"through a folder", "--touchstone sub/../a.ckt --spice a.ckt"},
      {"there, relative", "--touchstone kept.ckt --spice ./kept.ckt"},
      {"symbolic link", "--touchstone kept.ckt --spice link.ckt"},
      {"dangling link", "--touchstone new.ckt --spice dangling.ckt"},
      {"hard link", "--touchstone kept.ckt --mmicad hard.ckt"},
      {"plot and file", "--spice p.svg --plot ./p.svg"},
  };
  // Taken after the folder, links and kept file are in place, so it is the state each refusal must
  // preserve.
  const std::vector<std::string> before = folder.names();
  for (const Case& c : cases) {
    const CommandResult r = folder.korvel("design --poles 3 " + c.outputs);
    EXPECT_EQ(r.status, 2) << c.label << ": " << r.err;
    EXPECT_TRUE(r.err.starts_with("korvel design: --")) << c.label << r.err;
    EXPECT_TRUE(r.err.ends_with("' name the same file\n")) << c.label << r.err;
    EXPECT_EQ(r.out, "") << c.label;
    EXPECT_EQ(folder.names(), before) << c.label;
    EXPECT_EQ(readFile(folder / "kept.ckt"), "kept") << c.label;
  }
  // Different files are not a clash, even through a link's folder.
  EXPECT_EQ(folder.korvel("design --touchstone a.ckt --spice sub/a.ckt").status,
            0);

  // A name with a blank at either end is refused: the header would record
  // another name than the disk gets.
  for (const char* name : {"'a.ckt '", "' a.ckt'", "'   '"}) {
    // The names carry their own single quotes; without them the shell would drop the blanks before
    // korvel saw them.
    const CommandResult r =
        folder.korvel(std::string("design --spice ") + name);
    EXPECT_EQ(r.status, 2) << name << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // The name checked has the trailing blank. A plain a.ckt does exist by now, written by the
  // accepted command above.
  EXPECT_FALSE(fs::exists(folder / "a.ckt "));

  // check: the plot may not be the file being checked, by any name.
  ASSERT_EQ(folder.korvel("design --poles 3 --spice f.cir").status, 0);
  // The copy and the link below both end in .svg, so the refusals that follow cannot come from the
  // rule on the plot's extension and must come from the files being the same.
  fs::copy_file(folder / "f.cir", folder / "f.svg");
  fs::create_symlink("f.cir", folder / "to-f.svg");
  const std::string circuit = readFile(folder / "f.cir");
  for (const char* arguments :
       {"check f.svg --plot ./f.svg", "check f.cir --plot to-f.svg",
        "check ./f.svg --plot f.svg"}) {
    const CommandResult r = folder.korvel(arguments);
    EXPECT_EQ(r.status, 2) << arguments;
    EXPECT_TRUE(r.err.ends_with("' names the file being checked\n")) << r.err;
    // f.svg is a copy of f.cir, so one saved text serves to check both files.
    EXPECT_EQ(readFile(folder / "f.cir"), circuit) << arguments;
    EXPECT_EQ(readFile(folder / "f.svg"), circuit) << arguments;
  }
  const CommandResult png = folder.korvel("check f.cir --plot f.png");
  EXPECT_EQ(png.status, 2);
  EXPECT_EQ(png.err,
            "korvel check: --plot 'f.png' must name an .svg file; the plot is "
            "SVG text\n");
  EXPECT_FALSE(fs::exists(folder / "f.png"));
  // The extension is accepted in capitals too. On a file system that tells case apart, F.SVG is a
  // new file and not the f.svg made above.
  EXPECT_EQ(folder.korvel("check f.cir --plot F.SVG").status, 0);
}

// Bytes that are not UTF-8 in a name or in a file's header: the JSON stays
// JSON (the bytes read as code page 437) and nothing aborts.
TEST(KorvelCommands, JsonIsValidWhateverBytesItCarries) {
  Folder folder;
  // After C++ unescaping the shell's printf gets \377, the octal for byte 0xFF, which cannot occur
  // in UTF-8. The double quotes keep the name one word.
  const CommandResult named = folder.korvel(
      "design --poles 3 --touchstone \"$(printf 'x\\377.ckt')\" --json");
  ASSERT_EQ(named.status, 0) << named.err;
  const json report = json::parse(named.out);
  // Byte 0xFF is the no-break space, U+00A0, in code page 437. The JSON name therefore differs
  // from the name on disk, which keeps the raw byte, as the next check shows.
  EXPECT_EQ(report["files"][0]["name"].get<std::string>(), "x\u00a0.ckt");
  EXPECT_TRUE(fs::exists(folder / "x\xff.ckt"));
  // The header records the bytes as the shell gave them.
  EXPECT_NE(readFile(folder / "x\xff.ckt").find("FILENAME= x\xff.ckt"),
            std::string::npos);

  ASSERT_EQ(folder.korvel("design --poles 3 --spice t.cir").status, 0);
  std::string text = readFile(folder / "t.cir");
  // Puts two bytes inside the title, 17 characters being replaced by 19. In code page 437, 0x82 is
  // e with an acute accent and 0xFF the no-break space, which gives the title expected below.
  text.replace(text.find("* Butterworth Low"), 17, "* Butter\x82\xffworth Low");
  std::ofstream(folder / "odd.cir", std::ios::binary) << text;
  const CommandResult odd = folder.korvel("check odd.cir --json");
  EXPECT_EQ(odd.status, 0) << odd.err;
  const json back = json::parse(odd.out);
  EXPECT_EQ(back["circuit"]["title"],
            "Butter\u00e9\u00a0worth Low Pass Filter");
  // With the altered title the file is read and reported with status 0, but not compared with a
  // design, and the JSON says so.
  EXPECT_FALSE(back["check"]["checked"].get<bool>());
  // A UTF-8 name stays as it is.
  const CommandResult utf8 = folder.korvel(
      "design --poles 3 --spice \"$(printf '\\303\\251.cir')\" --json");
  ASSERT_EQ(utf8.status, 0) << utf8.err;
  // Octal 303 251 is C3 A9, valid UTF-8 for one accented letter. Read as code page 437 it would
  // turn into two characters, so this shows that conversion is not applied to names that are
  // already valid.
  EXPECT_EQ(json::parse(utf8.out)["files"][0]["name"].get<std::string>(),
            "\u00e9.cir");
}

// What check refuses to read, without reading it: devices, folders, pipes,
// and files larger than 4 MiB; and text it cannot be: UTF-16, CR-only lines.
TEST(KorvelCommands, CheckRefusesWhatIsNoCircuitFile) {
  Folder folder;
  // An ordinary open of a pipe with no writer blocks, so a check that opened it that way before
  // looking at its type would hang here.
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  {
    // The inner braces close the stream, so the full size is on disk before check runs. This file
    // is one byte over the limit and the next exactly at it.
    std::ofstream big(folder / "big.cir", std::ios::binary);
    big << std::string(4 * 1024 * 1024 + 1, '*');
  }
  {
    std::ofstream exact(folder / "exact.cir", std::ios::binary);
    exact << std::string(4 * 1024 * 1024, '*');
  }
  ASSERT_EQ(folder.korvel("design --poles 3 --spice f.cir").status, 0);
  std::string crlf = readFile(folder / "f.cir");
  std::string cr, utf16 = "\xff\xfe";
  // Derives both bad texts from a good file with CR LF lines. Dropping each LF leaves CR as the
  // only line end; following each byte with a zero, after the FF FE mark, makes little-endian
  // UTF-16, so 'F' becomes 46 00.
  for (const char c : crlf) {
    if (c != '\n') cr.push_back(c);
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  std::ofstream(folder / "cr.cir", std::ios::binary) << cr;
  std::ofstream(folder / "utf16.cir", std::ios::binary) << utf16;

  struct Case {
    const char* file;
    const char* message;
  } cases[] = {
      {"/dev/zero",
       "korvel check: cannot read '/dev/zero': not a regular file (a device, "
       "a folder or a pipe); check reads circuit files\n"},
      {"/dev/full",
       "korvel check: cannot read '/dev/full': not a regular file (a device, "
       "a folder or a pipe); check reads circuit files\n"},
      {".",
       "korvel check: cannot read '.': not a regular file (a device, a "
       "folder or a pipe); check reads circuit files\n"},
      {"pipe",
       "korvel check: cannot read 'pipe': not a regular file (a device, a "
       "folder or a pipe); check reads circuit files\n"},
      {"big.cir",
       "korvel check: cannot read 'big.cir': larger than 4 MiB (4194304 "
       "bytes), the most check reads; no circuit file is that large\n"},
      {"cr.cir",
       "korvel check: cr.cir: the lines end in CR alone; KORVEL reads lines "
       "ended by CR LF or LF\n"},
      {"utf16.cir",
       "korvel check: utf16.cir: the file is UTF-16 text; KORVEL reads 8-bit "
       "text (ASCII or code page 437), as it writes it\n"},
  };
  // The names go to the shell as they are, since none of them needs quoting. /dev/zero has no end,
  // so reading it until end of file would not finish.
  for (const Case& c : cases) {
    const CommandResult r = folder.korvel(std::string("check ") + c.file);
    EXPECT_EQ(r.status, 2) << c.file;
    EXPECT_EQ(r.err, c.message) << c.file;
    EXPECT_EQ(r.out, "") << c.file;
  }
  // Exactly 4 MiB is read (and is no circuit file).
  const CommandResult exact = folder.korvel("check exact.cir");
  EXPECT_EQ(exact.status, 2);
  EXPECT_TRUE(exact.err.starts_with("korvel check: exact.cir:1: "))
      << exact.err;
}

// A file whose capacitor was made ten times too large: exit 3, the worst
// point on standard error, the comparison in the JSON.
TEST(KorvelCommands, CheckFailsAFileThatDepartsFromItsDesign) {
  Folder folder;
  ASSERT_EQ(
      folder.korvel("design --poles 3 --lowpass 1G --touchstone f.ckt").status,
      0);
  std::string text = readFile(folder / "f.ckt");
  // The first capacitor of this design is 1 / (2 pi x 1 GHz x 50 ohm) = 3.1831 pF. Search text and
  // replacement are both 22 characters, so the number grows tenfold while the columns of the file
  // stay aligned.
  const std::size_t at = text.find(" CAP 1  0 C=    3.1831");
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, 22, " CAP 1  0 C=   31.8310");
  std::ofstream(folder / "bad.ckt", std::ios::binary) << text;

  const CommandResult bad = folder.korvel("check bad.ckt");
  // Status 3 sets a file that was read but fails its comparison apart from status 2, which the
  // refusals above give.
  EXPECT_EQ(bad.status, 3);
  EXPECT_TRUE(
      bad.err.starts_with("korvel check: bad.ckt fails its check: S21 "
                          "departs from the design by "))
      << bad.err;
  EXPECT_TRUE(bad.err.ends_with(" GHZ in the pass band (limit 0.05 dB)\n"))
      << bad.err;
  EXPECT_NE(bad.out.find("Result: FAILED"), std::string::npos);
  const CommandResult asJson = folder.korvel("check bad.ckt --json");
  EXPECT_EQ(asJson.status, 3);
  // The report is complete JSON on standard output even though the command exits with 3.
  const json report = json::parse(asJson.out);
  EXPECT_FALSE(report["check"]["passed"].get<bool>());
  EXPECT_GT(report["check"]["passBand"]["worstDb"].get<double>(), 1.0);

  const CommandResult good = folder.korvel("check f.ckt --json");
  EXPECT_EQ(good.status, 0) << good.err;
  const json fine = json::parse(good.out)["check"];
  EXPECT_TRUE(fine["passed"].get<bool>());
  // The departure is exactly zero and not merely under the limit, so the four-decimal rounding of
  // the values in the file does not count as one.
  EXPECT_EQ(fine["passBand"]["worstDb"].get<double>(), 0.0);
  EXPECT_EQ(fine["passBand"]["fromHz"].get<double>(), 0.0);
  EXPECT_EQ(fine["passBand"]["toHz"].get<double>(), 1e9);
  // For a 1 GHz low pass the pass band is compared from 0 to the edge, and the stop band up to
  // four times the edge.
  EXPECT_EQ(fine["stopBand"]["toHz"].get<double>(), 4e9);
}

}  // namespace
}  // namespace korvel
