// korvel in a real 80 x 25 terminal writing its circuit files: a prototype
// designed and written in each format from the output menu, the files then
// read from the disk.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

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

  // Waits for the welcome screen and leaves it with a key.
  static void passWelcomeScreen(const TmuxPane& pane) {
    ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
      return s.contains("Welcome to KORVEL");
    })) << pane.capture().dump();
    pane.sendKey("Space");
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
  ASSERT_NO_FATAL_FAILURE(passWelcomeScreen(pane));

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
  ASSERT_NO_FATAL_FAILURE(passWelcomeScreen(pane));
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
  ASSERT_NO_FATAL_FAILURE(passWelcomeScreen(pane));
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

// Butterworth responses of N poles in real units, by the frequency
// transformations' own definitions: x is the lowpass prototype's frequency
// that a real frequency maps to.
double butterworthDb(int n, double x) {
  return -10.0 * std::log10(1.0 + std::pow(std::fabs(x), 2.0 * n));
}
double lowpassX(double f, double fc) { return f / fc; }
double highpassX(double f, double fc) { return fc / f; }
double bandpassX(double f, double lower, double upper) {
  const double centre = std::sqrt(lower * upper);
  return (f / centre - centre / f) * centre / (upper - lower);
}

// A PSPICE file run in ngspice must show `expectedDb` at each frequency.
void expectInNgspice(const fs::path& file, int outputNode,
                     const std::vector<double>& hertz,
                     const std::function<double(double)>& expectedDb) {
  if (!testing::ngspiceAvailable()) {
    GTEST_SKIP() << "ngspice is not installed: the PSPICE file is not run";
  }
  const testing::SpiceRun run = testing::runNgspice(file, outputNode, hertz);
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_TRUE(run.problems.empty()) << run.output;
  ASSERT_EQ(run.points.size(), hertz.size()) << run.output;
  for (std::size_t k = 0; k < hertz.size(); ++k) {
    EXPECT_NEAR(run.points[k].vdb, expectedDb(hertz[k]), 0.05)
        << file.filename() << " at " << hertz[k] << " Hz";
  }
}

// A table page: waits for its last line, then goes on with a key.
void nextPage(const TmuxPane& pane, const char* lastLine) {
  ASSERT_TRUE(pane.waitFor([&](const ShownScreen& s) {
    return s.contains(lastLine) && s.contains("Press any key to continue...");
  })) << pane.capture().dump();
  pane.sendKey("Space");
}

// From the main menu: chooses `key`, then in the output menu `format`
// (nothing for Continue...) with the default name.
void chooseFormatWithDefaultName(const TmuxPane& pane, const char* format) {
  ASSERT_TRUE(pane.waitForText(7, 28, "Generate Output Files"))
      << pane.capture().dump();
  pane.sendText(format);
  ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
    return s.hasText(9, 13, "Please enter the name of the");
  })) << pane.capture().dump();
  pane.sendKey("Enter");
  ASSERT_TRUE(pane.waitForText(7, 28, "Filter Transformations"))
      << pane.capture().dump();
}

TEST_F(KorvelWritesFiles, TheTypicalRunFromWelcomeToQuit) {
  TmuxPane pane({kKorvel}, {});
  ASSERT_NO_FATAL_FAILURE(passWelcomeScreen(pane));

  // A Butterworth prototype written as a Touchstone file.
  designDefaultPrototype(pane);
  chooseFormatWithDefaultName(pane, "T");
  expectButterworthLadder(contents(fs::path(pane.folder()) / "PROTO.CKT"),
                          CircuitFormat::touchstone);

  // Then a bandpass from the default edges, 1 and 2 GHz, as a PSPICE file.
  pane.sendText("B");
  ASSERT_TRUE(pane.waitForText(6, 16, "LOW PASS ==> BAND PASS TRANSFORMATION"))
      << pane.capture().dump();
  ASSERT_TRUE(
      pane.waitForText(11, 11, "Please enter the Lower 3 dB frequency:"))
      << pane.capture().dump();
  pane.sendKey("Enter");
  ASSERT_TRUE(
      pane.waitForText(11, 11, "Please enter the Upper 3 dB frequency:"))
      << pane.capture().dump();
  pane.sendKey("Enter");
  ASSERT_TRUE(pane.waitForText(8, 16, "Center Frequency=    1.4142 GHZ"))
      << pane.capture().dump();
  {
    const ShownScreen s = pane.capture();
    EXPECT_TRUE(s.hasText(6, 16, "Transformed Lowpass Filter Components:"));
    EXPECT_TRUE(s.hasText(7, 16, "F=GHZ IND=nH CAP=pF RS= 50  RL= 50 "));
    EXPECT_TRUE(s.hasText(9, 16, "PLC 1  0 L="));
    EXPECT_TRUE(s.hasText(14, 16, "Press any key to continue..."));
  }
  pane.sendKey("Space");
  chooseFormatWithDefaultName(pane, "P");
  expectInNgspice(
      fs::path(pane.folder()) / "BANDPASS.CIR", 3,
      {0.8e9, 1e9, 1.2e9, 1.4142e9, 1.7e9, 2e9, 2.5e9},
      [](double f) { return butterworthDb(5, bandpassX(f, 1e9, 2e9)); });

  pane.sendText("Q");
  EXPECT_EQ(pane.waitForExit(), 0);
  EXPECT_EQ(pane.programStderr(), "");
  EXPECT_EQ(restoreProblems(pane), "");
}

TEST_F(KorvelWritesFiles, AHighpassAsMmicadAndATwentyPoleLowpassAsPspice) {
  TmuxPane pane({kKorvel}, {});
  ASSERT_NO_FATAL_FAILURE(passWelcomeScreen(pane));
  designDefaultPrototype(pane);
  ASSERT_TRUE(pane.waitForText(7, 28, "Generate Output Files"))
      << pane.capture().dump();
  pane.sendKey("Enter");  // Continue...

  // A highpass at 100 MHz, typed over the default "1E9".
  ASSERT_TRUE(pane.waitForText(7, 28, "Filter Transformations"))
      << pane.capture().dump();
  pane.sendText("h");
  ASSERT_TRUE(
      pane.waitForText(11, 11, "Please enter the 3 dB cut off frequency:"))
      << pane.capture().dump();
  pane.sendText("1E8");
  pane.sendKey("Enter");
  ASSERT_TRUE(pane.waitForText(7, 16, "F=MHZ IND=nH CAP=pF"))
      << pane.capture().dump();
  EXPECT_TRUE(pane.capture().hasText(8, 16, "IND 1  0 L="));
  pane.sendKey("Space");
  chooseFormatWithDefaultName(pane, "M");
  {
    const testing::ReadCircuit read = testing::readCircuitFile(
        contents(fs::path(pane.folder()) / "HIGHPASS.CKT"),
        CircuitFormat::mmicad);
    ASSERT_EQ(read.error, "");
    for (double f : {30e6, 80e6, 100e6, 120e6, 200e6}) {
      EXPECT_NEAR(
          transducerGainDb(read.ladder, read.rSource, read.rLoad, kTwoPi * f),
          butterworthDb(5, highpassX(f, 100e6)), 0.05)
          << f;
    }
  }

  // A new design of 20 poles: its table takes two pages.
  pane.sendText("N");
  ASSERT_TRUE(pane.waitForText(6, 25, "INPUT FILTER PARAMETERS"))
      << pane.capture().dump();
  pane.sendKey("Enter");
  pane.sendKey("Enter");
  ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
    return s.contains("Please enter the NUMBER OF POLES:");
  })) << pane.capture().dump();
  pane.sendText("20");
  pane.sendKey("Enter");
  ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
    return s.contains("Butterworth Response");
  })) << pane.capture().dump();
  pane.sendKey("Enter");
  ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
    return s.contains("Parallel Capacitor");
  })) << pane.capture().dump();
  pane.sendKey("Enter");
  nextPage(pane, "More components on the next page.");
  nextPage(pane, "The Normalized Load Resistance= 1");
  ASSERT_TRUE(pane.waitForText(7, 28, "Generate Output Files"))
      << pane.capture().dump();
  pane.sendKey("Enter");

  // Its lowpass at the default 1 GHz, both pages of the table shown.
  ASSERT_TRUE(pane.waitForText(7, 28, "Filter Transformations"))
      << pane.capture().dump();
  pane.sendText("L");
  ASSERT_TRUE(
      pane.waitForText(11, 11, "Please enter the 3 dB cut off frequency:"))
      << pane.capture().dump();
  pane.sendKey("Enter");
  ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
    return s.hasText(8, 16, "CAP 1  0 C=") &&
           s.contains("More components on the next page.");
  })) << pane.capture().dump();
  pane.sendKey("Space");
  ASSERT_TRUE(pane.waitFor([](const ShownScreen& s) {
    return s.contains("IND 10  11 L=") && s.contains("CAP 10  0 C=") &&
           s.contains("Press any key to continue...");
  })) << pane.capture().dump();
  pane.sendKey("Space");
  chooseFormatWithDefaultName(pane, "P");
  expectInNgspice(fs::path(pane.folder()) / "LOWPASS.CIR", 11,
                  {0.5e9, 0.9e9, 0.97e9, 1e9, 1.03e9, 1.1e9},
                  [](double f) { return butterworthDb(20, lowpassX(f, 1e9)); });

  pane.sendText("q");
  EXPECT_EQ(pane.waitForExit(), 0);
  EXPECT_EQ(restoreProblems(pane), "");
}

}  // namespace
}  // namespace korvel::e2e
