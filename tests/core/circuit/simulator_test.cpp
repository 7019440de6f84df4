// Every kind of PSPICE file KORVEL writes, simulated by ngspice: the file
// must load without complaint, and the output voltage it reports must be
// the designed ladder's response, at the file's own sweep points and at the
// cut-off or band edges exactly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/circuit/circuit_files.h"
#include "support/designed_filters.h"
#include "support/ladder_response.h"
#include "support/ngspice_runner.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::DesignedFilter;

constexpr double kTwoPi = 6.283185307179586;

// A directory of its own for one test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (fs::temp_directory_path() / "korvel_spice_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temp dir";
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The output voltage in dB that the file's source, (RL+Rs)/RL volts, gives
// for the transducer gain G:  |V|^2 = G (RL+Rs)^2 / (4 Rs RL).
double expectedVdb(const DesignedFilter& f, double hertz) {
  const double gainDb =
      testing::transducerGainDb(f.ladder, f.rSource, f.rLoad, kTwoPi * hertz);
  const double sum = f.rSource + f.rLoad;
  return gainDb + 10 * std::log10(sum * sum / (4 * f.rSource * f.rLoad));
}

void expectSimulatedAsDesigned(const DesignedFilter& f) {
  SCOPED_TRACE(f.name);
  TempDir dir;
  const fs::path file = dir.path() / "FILTER.CIR";
  {
    std::ofstream out(file, std::ios::binary);
    out << spiceText(f.circuit, f.design);
  }
  const std::vector<double> exact = testing::checkFrequencies(f, 11);
  const testing::SpiceRun run = testing::runNgspice(file, f.outputNode, exact);

  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_TRUE(run.problems.empty())
      << "first complaint: " << run.problems.front() << "\n"
      << run.output;
  ASSERT_EQ(run.sweep.size(), 51u) << run.output;
  ASSERT_EQ(run.points.size(), exact.size()) << run.output;

  // The file's own sweep runs over the record's range, in its unit.
  const double scale = f.frequencyScale;
  EXPECT_NEAR(run.sweep.front().hertz, f.circuit.sweepStart * scale,
              0.00005 * scale);
  EXPECT_NEAR(run.sweep.back().hertz, f.circuit.sweepStop * scale,
              0.00005 * scale);
  for (const testing::SpicePoint& p : run.sweep) {
    EXPECT_NEAR(p.vdb, expectedVdb(f, p.hertz), 0.05)
        << "sweep point " << p.hertz << " Hz";
  }
  for (std::size_t k = 0; k < exact.size(); ++k) {
    // wrdata writes nine significant digits.
    EXPECT_NEAR(run.points[k].hertz, exact[k], 1e-8 * exact[k]);
    EXPECT_NEAR(run.points[k].vdb, expectedVdb(f, exact[k]), 0.05)
        << "exact point " << exact[k] << " Hz";
  }
}

class SimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::ngspiceAvailable()) {
      GTEST_SKIP() << "ngspice is not installed: the PSPICE files were NOT "
                      "simulated (install the Debian package ngspice)";
    }
  }
};

TEST_F(SimulatorTest, PrototypeFilesSimulateAsDesigned) {
  using namespace testing;
  expectSimulatedAsDesigned(butterworthFilter(3, 1, true));
  expectSimulatedAsDesigned(butterworthFilter(4, 1, false));
  expectSimulatedAsDesigned(butterworthFilter(3, 0.5f, true));
  expectSimulatedAsDesigned(chebyshevFilter(5, 1, 1, false));
  expectSimulatedAsDesigned(chebyshevFilter(19, 1, 0.1f, true));
}

TEST_F(SimulatorTest, LowpassFilesSimulateAsDesigned) {
  using namespace testing;
  expectSimulatedAsDesigned(
      lowpassFilter(butterworthFilter(3, 1, true), 50, 1e9f, kGigahertz));
  expectSimulatedAsDesigned(
      lowpassFilter(butterworthFilter(4, 1, false), 50, 10e6f, kMegahertz));
  expectSimulatedAsDesigned(
      lowpassFilter(chebyshevFilter(6, 2, 0.1f, true), 50, 2.4e9f, kGigahertz));
  expectSimulatedAsDesigned(
      lowpassFilter(butterworthFilter(20, 1, false), 75, 1.5e6f, kMegahertz));
}

TEST_F(SimulatorTest, HighpassFilesSimulateAsDesigned) {
  using namespace testing;
  expectSimulatedAsDesigned(
      highpassFilter(butterworthFilter(4, 1, false), 50, 1e9f, kGigahertz));
  expectSimulatedAsDesigned(
      highpassFilter(chebyshevFilter(5, 1, 0.5f, true), 50, 1e6f, kMegahertz));
  expectSimulatedAsDesigned(
      highpassFilter(butterworthFilter(3, 2, true), 50, 10e6f, kMegahertz));
  expectSimulatedAsDesigned(
      highpassFilter(butterworthFilter(20, 1, true), 50, 1e9f, kGigahertz));
}

TEST_F(SimulatorTest, BandpassFilesSimulateAsDesigned) {
  using namespace testing;
  expectSimulatedAsDesigned(bandpassFilter(butterworthFilter(3, 1, true), 50,
                                           1e9f, 2e9f, kGigahertz));
  expectSimulatedAsDesigned(bandpassFilter(butterworthFilter(4, 1, false), 50,
                                           1e9f, 1.2e9f, kGigahertz));
  expectSimulatedAsDesigned(bandpassFilter(butterworthFilter(3, 0.5f, true), 50,
                                           9e6f, 11e6f, kMegahertzPico));
  expectSimulatedAsDesigned(bandpassFilter(chebyshevFilter(20, 3, 0.5f, false),
                                           50, 1e9f, 1.5e9f, kGigahertz));
}

// The runner must not pass what ngspice refuses: a "%" overflow value (as
// the fixed pattern alone would write 123456.7) is an unknown parameter to
// it.
TEST_F(SimulatorTest, RunnerReportsARejectedFile) {
  using namespace testing;
  DesignedFilter f =
      lowpassFilter(butterworthFilter(3, 1, true), 50, 1e9f, kGigahertz);
  f.circuit.lowpassValues[1] = 123456.7;
  std::string text = spiceText(f.circuit, f.design);
  const std::size_t at = text.find(" 123456.700");
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, 11, " %123456.7000");
  TempDir dir;
  const fs::path file = dir.path() / "BAD.CIR";
  {
    std::ofstream out(file, std::ios::binary);
    out << text;
  }
  const SpiceRun run = runNgspice(file, f.outputNode, {1e9});
  EXPECT_FALSE(run.problems.empty()) << run.output;
  EXPECT_TRUE(run.sweep.empty()) << "a rejected file simulated nothing";
}

}  // namespace
}  // namespace korvel
