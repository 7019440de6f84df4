// korvel in a real 80 x 25 terminal writing its circuit files: a prototype
// designed and written in each format from the output menu, the files then
// read from the disk.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/tmux_driver.h"
#include "support/circuit_file_reader.h"
#include "support/ladder_response.h"
#include "support/ngspice_runner.h"

namespace korvel::e2e {
namespace {

namespace fs = std::filesystem;
using testing::CircuitFormat;
using testing::transducerGainDb;

// The default design: 5 poles, Butterworth, normalized to 1 ohm and 1 rad/s.
// Its gain is -10 log10(1 + w^10) dB whatever the element values, so the
// files are checked against the physics, not against the program's numbers.
double butterworthDb(double omega) {
  return -10.0 * std::log10(1.0 + std::pow(omega, 10.0));
}
constexpr double kTwoPi = 6.283185307179586;
constexpr double kOmegas[] = {0.1, 0.5, 0.9, 1.0, 1.2, 2.0};

// A Touchstone or MMICAD file read back into its ladder filters as designed.
void expectButterworthLadder(const std::string& text, CircuitFormat format) {
  const testing::ReadCircuit read = testing::readCircuitFile(text, format);
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.ladder.size(), 5u);
  for (double omega : kOmegas) {
    EXPECT_NEAR(transducerGainDb(read.ladder, read.rSource, read.rLoad, omega),
                butterworthDb(omega), 0.01)
        << omega;
  }
}

// The PSPICE file through ngspice: its output voltage is normalized to 0 dB
// in the passband, so it shows the same gain.
void expectButterworthInNgspice(const fs::path& file) {
  if (!testing::ngspiceAvailable()) {
    GTEST_SKIP() << "ngspice is not installed: the PSPICE file is not run";
  }
  std::vector<double> hertz;
  for (double omega : kOmegas) hertz.push_back(omega / kTwoPi);
  const testing::SpiceRun run = testing::runNgspice(file, 3, hertz);
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_TRUE(run.problems.empty()) << run.output;
  ASSERT_EQ(run.points.size(), hertz.size()) << run.output;
  for (std::size_t k = 0; k < hertz.size(); ++k) {
    EXPECT_NEAR(run.points[k].vdb, butterworthDb(kOmegas[k]), 0.01)
        << kOmegas[k];
  }
}

const std::string kKorvel = KORVEL_BINARY;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class KorvelWritesFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  }

  // From the welcome screen or the main menu's "N": the default 50, 50, 5
  // Butterworth design with a parallel capacitor first, to its table.
  static void designDefaultPrototype(const TmuxPane& pane) {
    ASSERT_TRUE(pane.waitForText(6, 25, "INPUT FILTER PARAMETERS"))
        << pane.capture().dump();
    for (const char* key : {"Enter", "Enter", "Enter"}) pane.sendKey(key);
    ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
      return s.contains("Butterworth Response");
    })) << pane.capture().dump();
    pane.sendKey("Enter");
    ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
      return s.contains("Parallel Capacitor");
    })) << pane.capture().dump();
    pane.sendKey("Enter");
    ASSERT_TRUE(pane.waitForText(13, 15, "Press any key to continue..."))
        << pane.capture().dump();
    pane.sendKey("Space");
  }

  // The output menu, opened on "Continue..." (shown highlighted in blue).
  static void expectOutputMenu(const TmuxPane& pane) {
    ASSERT_TRUE(pane.waitForText(7, 28, "Generate Output Files"))
        << pane.capture().dump();
    const ShownScreen s = pane.capture();
    EXPECT_TRUE(s.hasText(13, 23, "MMICAD Output"));
    EXPECT_TRUE(s.hasText(14, 23, "TOUCHSTONE Output"));
    EXPECT_TRUE(s.hasText(15, 23, "PSPICE Output"));
    EXPECT_TRUE(s.hasText(16, 23, "Continue..."));
    EXPECT_EQ(s.at(16, 23).background, 4);  // terminal blue
    EXPECT_EQ(s.at(13, 23).background, 5);
  }
};

TEST_F(KorvelWritesFiles, APrototypeInEachFormat) {
  TmuxPane pane({kKorvel}, {});
  ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
    return s.contains("Welcome to KORVEL");
  })) << pane.capture().dump();
  pane.sendKey("Space");

  struct Format {
    const char* key;
    const char* prompt;
    const char* shownName;
    const char* fileName;
    const char* firstLine;
    int check;  // 0 Touchstone, 1 MMICAD, 2 PSPICE
  } formats[] = {
      {"t", "Please enter the name of the TOUCHSTONE output file:",
       "PROTO.CKT   ", "PROTO.CKT",
       "!============= KORVEL FILTER SYNTHESIS PROGRAM ====== V 2.0 ====", 0},
      {"M", "Please enter the name of the MMICAD output file:", "PROTO.CKT   ",
       "PROTO.CKT",
       "!============= KORVEL FILTER SYNTHESIS PROGRAM ====== V 2.0 ====", 1},
      {"p", "Please enter the name of the PSPICE output file:", "PROTO.CIR  ",
       "PROTO.CIR",
       "============KORVEL FILTER SYNTHESIS PROGRAM ======= V 2.0 ======", 2},
  };
  bool first = true;
  for (const Format& f : formats) {
    if (!first) {
      pane.sendText("n");  // a new prototype from the main menu
    }
    first = false;
    designDefaultPrototype(pane);
    expectOutputMenu(pane);
    pane.sendText(f.key);
    ASSERT_TRUE(pane.waitForText(9, 13, f.prompt)) << pane.capture().dump();
    EXPECT_TRUE(pane.capture().hasText(10, 13, f.shownName));
    pane.sendKey("Enter");
    ASSERT_TRUE(pane.waitForText(7, 28, "Filter Transformations"))
        << pane.capture().dump();

    const fs::path path = fs::path(pane.folder()) / f.fileName;
    ASSERT_TRUE(fs::exists(path)) << f.fileName;
    const std::string text = contents(path);
    EXPECT_TRUE(text.starts_with(std::string(f.firstLine) + "\r\n"))
        << f.fileName;
    // The header names the file as it was edited, trailing blanks and all.
    EXPECT_NE(text.find(std::string("FILENAME= ") + f.shownName + "\r\n"),
              std::string::npos)
        << f.fileName;
    EXPECT_TRUE(text.ends_with("\r\n")) << f.fileName;
    // The same file name serves both .CKT formats: each is checked before
    // the next one replaces it.
    if (f.check == 0) expectButterworthLadder(text, CircuitFormat::touchstone);
    if (f.check == 1) expectButterworthLadder(text, CircuitFormat::mmicad);
    if (f.check == 2) expectButterworthInNgspice(path);
  }

  pane.sendText("q");
  EXPECT_EQ(pane.waitForExit(), 0);
  EXPECT_EQ(pane.programStderr(), "");
  EXPECT_EQ(restoreProblems(pane), "");
}

TEST_F(KorvelWritesFiles, ANameTypedWithAccentsIsTheNameOnDisk) {
  TmuxPane pane({kKorvel}, {});
  ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
    return s.contains("Welcome to KORVEL");
  })) << pane.capture().dump();
  pane.sendKey("Space");
  designDefaultPrototype(pane);
  expectOutputMenu(pane);
  pane.sendText("P");
  ASSERT_TRUE(pane.waitForText(9, 13, "Please enter the name of the PSPICE"))
      << pane.capture().dump();
  // Overwrite the start of "PROTO.CIR  " with "Fé".
  pane.sendText("Fé");
  ASSERT_TRUE(pane.waitForText(10, 13, "FéOTO.CIR")) << pane.capture().dump();
  pane.sendKey("Enter");
  ASSERT_TRUE(pane.waitForText(7, 28, "Filter Transformations"))
      << pane.capture().dump();
  EXPECT_TRUE(fs::exists(fs::path(pane.folder()) / "FéOTO.CIR"));
  pane.sendText("q");
  EXPECT_EQ(pane.waitForExit(), 0);
}

TEST_F(KorvelWritesFiles, ABadNameGivesTheRedBoxAndTheNameIsAskedAgain) {
  TmuxPane pane({kKorvel}, {});
  ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
    return s.contains("Welcome to KORVEL");
  })) << pane.capture().dump();
  pane.sendKey("Space");
  designDefaultPrototype(pane);
  expectOutputMenu(pane);
  pane.sendText("T");
  ASSERT_TRUE(
      pane.waitForText(9, 13, "Please enter the name of the TOUCHSTONE"))
      << pane.capture().dump();
  // "X/" over "PR": a folder that does not exist.
  pane.sendText("X/");
  pane.sendKey("Enter");
  ASSERT_TRUE(pane.waitForText(9, 13, "ERROR: Incorrect path or filespec "))
      << pane.capture().dump();
  EXPECT_TRUE(
      pane.capture().hasText(10, 13, "Please press any key to continue..."));
  EXPECT_EQ(pane.capture().at(9, 13).background, 1);  // terminal red
  pane.sendKey("Space");
  ASSERT_TRUE(pane.waitForText(10, 13, "X/OTO.CKT")) << pane.capture().dump();
  pane.sendText("GO");
  pane.sendKey("Enter");
  ASSERT_TRUE(pane.waitForText(7, 28, "Filter Transformations"))
      << pane.capture().dump();
  EXPECT_TRUE(fs::exists(fs::path(pane.folder()) / "GOOTO.CKT"));
  pane.sendText("q");
  EXPECT_EQ(pane.waitForExit(), 0);
}

}  // namespace
}  // namespace korvel::e2e
