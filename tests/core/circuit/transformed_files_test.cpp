// The files of the program's own transformations: each record the
// lowpass, highpass and bandpass fillers make, written in all three formats,
// must describe the filter that was designed. The Touchstone and MMICAD
// files are read back into a ladder, the PSPICE file is run in ngspice, and
// both are held against a ladder scaled here from the same prototype with
// the full-precision 2 pi.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/circuit/circuit_files.h"
#include "core/transform/transformations.h"
#include "support/circuit_file_reader.h"
#include "support/designed_filters.h"
#include "support/ladder_response.h"
#include "support/ngspice_runner.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::DesignedFilter;

constexpr double kTwoPi = 6.283185307179586;

enum class Kind { lowpass, highpass, bandpass };

struct Design {
  const char* name;
  DesignedFilter prototype;
  float rSource;
  Kind kind;
  float f1;  // the cut-off, or the lower band edge
  float f2;  // the upper band edge
};

// The test-side filter with the record the program's filler makes for it,
// starting, as the program does, from the prototype's record in hertz,
// henries and farads.
DesignedFilter programFilter(const Design& d) {
  FilterDesign design = d.prototype.design;
  design.rSource = d.rSource;
  design.rLoad = d.rSource * design.normalizedLoad;
  design.pairCount = std::ceil(design.poleCount / 2);
  const CircuitRecord before = d.prototype.circuit;
  DesignedFilter f;
  switch (d.kind) {
    case Kind::lowpass:
      f = testing::lowpassFilter(d.prototype, d.rSource, d.f1,
                                 testing::kGigahertz);
      f.circuit = lowpassCircuit(design, d.f1, before);
      break;
    case Kind::highpass:
      f = testing::highpassFilter(d.prototype, d.rSource, d.f1,
                                  testing::kGigahertz);
      f.circuit = highpassCircuit(design, d.f1, before);
      break;
    case Kind::bandpass:
      f = testing::bandpassFilter(d.prototype, d.rSource, d.f1, d.f2,
                                  testing::kGigahertz);
      f.circuit = bandpassCircuit(design, d.f1, d.f2, before);
      break;
  }
  f.design = design;
  f.frequencyScale = f.circuit.frequencyScale;
  f.name = std::string(d.name);
  return f;
}

std::vector<Design> designs() {
  using namespace testing;
  const DesignedFilter b3 = butterworthFilter(3, 1, true);
  const DesignedFilter b4r = butterworthFilter(4, 0.5f, true);  // reversed
  const DesignedFilter b20 = butterworthFilter(20, 1, false);
  const DesignedFilter c5 = chebyshevFilter(5, 1, 0.5f, false);
  const DesignedFilter c6 = chebyshevFilter(6, 2, 0.1f, true);
  const DesignedFilter b3s = butterworthFilter(3, 1, false);
  return {
      {"Butterworth 3 lowpass 1 GHz", b3, 50, Kind::lowpass, 1e9f, 0},
      {"Butterworth 3 highpass 1 GHz", b3, 50, Kind::highpass, 1e9f, 0},
      {"Butterworth 3 bandpass 1-2 GHz", b3, 50, Kind::bandpass, 1e9f, 2e9f},
      {"Butterworth 4 reversed lowpass 50 MHz", b4r, 50, Kind::lowpass, 50e6f,
       0},
      {"Butterworth 4 reversed bandpass 88-108 MHz", b4r, 50, Kind::bandpass,
       88e6f, 108e6f},
      {"Butterworth 20 lowpass 1.5 MHz", b20, 75, Kind::lowpass, 1.5e6f, 0},
      {"Butterworth 20 highpass 2.4 GHz", b20, 50, Kind::highpass, 2.4e9f, 0},
      {"Butterworth 20 bandpass 400-600 MHz", b20, 50, Kind::bandpass, 400e6f,
       600e6f},
      {"Chebyshev 5 lowpass 15 kHz", c5, 600, Kind::lowpass, 15e3f, 0},
      {"Chebyshev 5 highpass 300 Hz", c5, 8, Kind::highpass, 300, 0},
      {"Chebyshev 5 bandpass 3-5 kHz", c5, 600, Kind::bandpass, 3e3f, 5e3f},
      {"Chebyshev 6 lowpass 2.4 GHz", c6, 50, Kind::lowpass, 2.4e9f, 0},
      {"Chebyshev 6 bandpass 10-14 MHz", c6, 50, Kind::bandpass, 10e6f, 14e6f},
      // A band a thousandth of its centre wide: parts of 0.0004 uH and
      // 636620 pF beside each other, which four decimals cannot carry.
      {"Butterworth 3 series first bandpass 10-10.01 MHz", b3, 50,
       Kind::bandpass, 10e6f, 10.01e6f},
      {"Butterworth 3 shunt first bandpass 10-10.01 MHz", b3s, 50,
       Kind::bandpass, 10e6f, 10.01e6f},
  };
}

double designedDb(const DesignedFilter& f, double hertz) {
  return testing::transducerGainDb(f.ladder, f.rSource, f.rLoad,
                                   kTwoPi * hertz);
}

TEST(TransformedFiles, TouchstoneAndMmicadFilesReadBackAsDesigned) {
  for (const Design& d : designs()) {
    const DesignedFilter f = programFilter(d);
    for (auto format :
         {testing::CircuitFormat::touchstone, testing::CircuitFormat::mmicad}) {
      const std::string text = format == testing::CircuitFormat::touchstone
                                   ? touchstoneText(f.circuit, f.design)
                                   : mmicadText(f.circuit, f.design);
      const testing::ReadCircuit read = testing::readCircuitFile(text, format);
      const std::string what =
          f.name + (format == testing::CircuitFormat::touchstone
                        ? " (Touchstone)"
                        : " (MMICAD)");
      ASSERT_EQ(read.error, "") << what;
      EXPECT_EQ(read.outputNode, f.outputNode) << what;
      EXPECT_DOUBLE_EQ(read.rSource, f.rSource) << what;
      EXPECT_DOUBLE_EQ(read.rLoad, f.rLoad) << what;
      for (double hertz : testing::checkFrequencies(f, 25)) {
        const double written = testing::transducerGainDb(
            read.ladder, read.rSource, read.rLoad, kTwoPi * hertz);
        EXPECT_NEAR(written, designedDb(f, hertz), 0.05)
            << what << " at " << hertz << " Hz";
      }
    }
  }
}

TEST(TransformedFiles, PspiceFilesSimulateAsDesigned) {
  if (!testing::ngspiceAvailable()) {
    GTEST_SKIP() << "ngspice is not installed: the PSPICE files were NOT "
                    "simulated (install the Debian package ngspice)";
  }
  std::string pattern =
      (fs::temp_directory_path() / "korvel_transformed_XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  for (const Design& d : designs()) {
    const DesignedFilter f = programFilter(d);
    const fs::path file = dir / "FILTER.CIR";
    {
      std::ofstream out(file, std::ios::binary);
      out << spiceText(f.circuit, f.design);
    }
    const std::vector<double> exact = testing::checkFrequencies(f, 11);
    const testing::SpiceRun run =
        testing::runNgspice(file, f.outputNode, exact);
    EXPECT_EQ(run.exitStatus, 0) << f.name << "\n" << run.output;
    EXPECT_TRUE(run.problems.empty()) << f.name << "\n" << run.output;
    ASSERT_EQ(run.points.size(), exact.size()) << f.name << "\n" << run.output;
    EXPECT_EQ(run.sweep.size(), 51u) << f.name;
    // The source's (RL+Rs)/RL volts lift the output by this much over the
    // transducer gain.
    const double sum = f.rSource + f.rLoad;
    const double lift = 10 * std::log10(sum * sum / (4 * f.rSource * f.rLoad));
    for (std::size_t k = 0; k < exact.size(); ++k) {
      EXPECT_NEAR(run.points[k].vdb, designedDb(f, exact[k]) + lift, 0.05)
          << f.name << " at " << exact[k] << " Hz";
    }
    for (const testing::SpicePoint& p : run.sweep) {
      EXPECT_NEAR(p.vdb, designedDb(f, p.hertz) + lift, 0.05)
          << f.name << " sweep point " << p.hertz << " Hz";
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvel
