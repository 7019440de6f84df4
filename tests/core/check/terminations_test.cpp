// The files the ladder writers make (synthesized responses, bandstops,
// builds with loss resistors) at terminations from a thousandth of an ohm
// to a megohm: ngspice runs the PSPICE file as the design it holds, no file
// carries a number with the D exponent SPICE does not read, and the check
// reads every file back as its own design.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "core/check/file_check.h"
#include "core/check/file_reading.h"
#include "core/design/build.h"
#include "core/design/design.h"
#include "core/design/design_request.h"
#include "core/ladder/component_loss.h"
#include "core/ladder/ladder_check.h"
#include "core/ladder/ladder_response.h"
#include "support/ngspice_runner.h"
#include "written_files.h"

namespace korvel {
namespace {

using testing::writtenFiles;

struct Filter {
  const char* label;
  DesignRequest request;
  // Where S21 is compared: the pass band and its edges, where the files'
  // four decimals move it by far less than the comparison's 0.01 dB.
  std::vector<double> hertz;
};

DesignRequest general(SynthesizedResponse response, int poles) {
  DesignRequest r;
  r.synthesized = response;
  r.prototype.poleCount = static_cast<float>(poles);
  return r;
}

std::vector<Filter> filters() {
  std::vector<Filter> cases;
  DesignRequest bessel = general(SynthesizedResponse::kBessel, 3);
  bessel.transformation = BandTransformation::kLowpass;
  bessel.cutoff = 1e6f;
  cases.push_back({"Bessel lowpass N=3 1 MHz", bessel, {1e5, 5e5, 1e6, 2e6}});

  DesignRequest elliptic = general(SynthesizedResponse::kElliptic, 5);
  elliptic.ellipticRippleDb = 0.1;
  elliptic.stopDb = 50;
  elliptic.transformation = BandTransformation::kLowpass;
  elliptic.cutoff = 30e6f;
  cases.push_back(
      {"elliptic lowpass N=5 30 MHz", elliptic, {3e6, 15e6, 27e6, 30e6}});

  DesignRequest bandstop = general(SynthesizedResponse::kNone, 4);
  bandstop.prototype.response = PrototypeResponse::kButterworth;
  bandstop.transformation = BandTransformation::kBandstop;
  bandstop.lowerEdge = 10.5e6f;
  bandstop.upperEdge = 10.9e6f;
  cases.push_back({"Butterworth bandstop N=4 10.5-10.9 MHz",
                   bandstop,
                   {1e6, 5e6, 10.5e6, 10.9e6, 20e6, 100e6}});

  DesignRequest built = general(SynthesizedResponse::kNone, 5);
  built.prototype.response = PrototypeResponse::kButterworth;
  built.transformation = BandTransformation::kLowpass;
  built.cutoff = 100e6f;
  built.built.inductorQ = 100;
  cases.push_back({"Butterworth lowpass N=5 100 MHz, inductors of Q 100",
                   built,
                   {10e6, 50e6, 90e6, 100e6}});
  return cases;
}

struct Terminations {
  float rSource, rLoad;
};
// 33.333333 is the single 33.33333206..., which seven digits do not
// carry.
constexpr Terminations kTerminations[] = {
    {0.001f, 0.001f},       {0.05f, 0.05f},           {1, 1},       {50, 50},
    {50.12345f, 50.12345f}, {33.333333f, 33.333333f}, {1e6f, 1e6f},
};

// The design's own S21, from its unrounded ladder (with the loss of the
// build's parts, as component_loss.h adds it).
double designS21Db(const DesignRequest& request, double hertz) {
  const DesignOutcome outcome = designFilter(
      request, static_cast<int>(std::lround(request.prototype.poleCount)));
  EXPECT_TRUE(outcome.design) << outcome.error;
  if (!outcome.design) return 0;
  Ladder ladder = outcome.design->ladder;
  if (request.built.inductorQ) {
    ComponentQ q;
    q.inductorQ = *request.built.inductorQ;
    q.hertz = request.cutoff;
    ladder = lossyLadder(ladder, q);
  }
  return twoPortResponse(ladder, hertz).s21Db();
}

// The number after `key` on the file's first line holding it.
double numberAfter(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key);
  EXPECT_NE(at, std::string::npos) << key << " in\n" << text;
  if (at == std::string::npos) return 0;
  return std::strtod(text.c_str() + at + key.size(), nullptr);
}

TEST(LadderWriterTerminations, NoFileWritesTheDExponent) {
  const std::regex dExponent("[0-9.]D[-+]?[0-9]");
  for (const Filter& filter : filters()) {
    for (const Terminations& t : kTerminations) {
      DesignRequest request = filter.request;
      request.prototype.rSource = t.rSource;
      request.prototype.rLoad = t.rLoad;
      std::string refusal;
      const auto files = writtenFiles(request, refusal);
      ASSERT_TRUE(files) << filter.label << ": " << refusal;
      for (const auto& [name, text] : *files) {
        EXPECT_FALSE(std::regex_search(text, dExponent))
            << filter.label << ", " << t.rSource << " ohms, " << name << ":\n"
            << text;
      }
    }
  }
}

// The PSPICE file in ngspice: S21 from the output voltage and the file's
// own source magnitude m, S21 = V(out) + 20 log10(2 sqrt(Rs/RL) / m).
TEST(LadderWriterTerminations, NgspiceRunsThePspiceFileAsTheDesign) {
  if (!testing::ngspiceAvailable()) {
    GTEST_SKIP() << "ngspice is not installed: the PSPICE files were NOT "
                    "simulated (install the Debian package ngspice)";
  }
  for (const Filter& filter : filters()) {
    for (const Terminations& t : kTerminations) {
      DesignRequest request = filter.request;
      request.prototype.rSource = t.rSource;
      request.prototype.rLoad = t.rLoad;
      SCOPED_TRACE(std::string(filter.label) + ", " +
                   std::to_string(t.rSource) + " ohms");
      std::string refusal;
      const auto files = writtenFiles(request, refusal);
      ASSERT_TRUE(files) << refusal;
      const std::string& text = files->at("s.cir");
      testing::TempDir dir;
      const std::filesystem::path path = dir.path() / "S.CIR";
      testing::writeFile(path, text);
      const int output = static_cast<int>(numberAfter(text, "PLOT V(") + 0.5);
      const double magnitude = numberAfter(text, " Vin 100 0 AC");
      const testing::SpiceRun run =
          testing::runNgspice(path, output, filter.hertz);
      ASSERT_EQ(run.exitStatus, 0) << run.output;
      ASSERT_EQ(run.points.size(), filter.hertz.size()) << run.output;
      const double rs = t.rSource;
      const double rl = t.rLoad;
      for (std::size_t k = 0; k < filter.hertz.size(); ++k) {
        const double s21 = run.points[k].vdb +
                           20 * std::log10(2 * std::sqrt(rs / rl) / magnitude);
        EXPECT_NEAR(s21, designS21Db(request, filter.hertz[k]), 0.01)
            << "at " << filter.hertz[k] << " Hz\n"
            << text;
      }
    }
  }
}

// korvel check of every file: a design, and a build with loss resistors
// against the build its header names, pass.
TEST(LadderWriterTerminations, TheCheckReadsEachFileAsItsDesign) {
  for (const Filter& filter : filters()) {
    for (const Terminations& t : kTerminations) {
      DesignRequest request = filter.request;
      request.prototype.rSource = t.rSource;
      request.prototype.rLoad = t.rLoad;
      std::string refusal;
      const auto files = writtenFiles(request, refusal);
      ASSERT_TRUE(files) << filter.label << ": " << refusal;
      for (const auto& [name, text] : *files) {
        const std::string label = std::string(filter.label) + ", " +
                                  std::to_string(t.rSource) + " ohms, " + name;
        const CheckedFile file = readCheckedFile(text);
        ASSERT_FALSE(file.refusal) << label << ": " << file.refusal->reason;
        // The terminations read back as the model of what the files hold
        // says; a general design's as the singles typed in (a build of the
        // screens' responses keeps its record's seven digits, as the
        // record's own files print them).
        const DesignOutcome outcome = designFilter(
            request,
            static_cast<int>(std::lround(request.prototype.poleCount)));
        ASSERT_TRUE(outcome.design) << label;
        const BuiltFilter build = buildFilter(*outcome.design, request.built);
        const Ladder& model = build.built ? *build.built : build.files;
        EXPECT_EQ(file.ladder.rSource, model.rSource) << label;
        EXPECT_EQ(file.ladder.rLoad, model.rLoad) << label;
        if (!outcome.design->specified) {
          EXPECT_EQ(static_cast<float>(file.ladder.rSource), t.rSource)
              << label;
          EXPECT_EQ(static_cast<float>(file.ladder.rLoad), t.rLoad) << label;
        }
        const FileCheck check = checkFile(file);
        EXPECT_TRUE(check.checked) << label << ": " << check.notChecked;
        EXPECT_TRUE(check.mismatch.empty()) << label << ": " << check.mismatch;
        EXPECT_TRUE(check.passed())
            << label << ": pass band " << check.passBand.worstDb
            << " dB, stop band " << check.stopBand.worstDb << " dB";
      }
    }
  }
}

}  // namespace
}  // namespace korvel
