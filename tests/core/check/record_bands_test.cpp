// The bands a file is compared over, those its kind documents, and what
// the files' four decimals cost a design.
#include "core/check/record_bands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "core/check/file_check.h"
#include "core/check/file_reading.h"
#include "core/design/design.h"
#include "core/design/design_request.h"
#include "written_files.h"

namespace korvel {
namespace {

using testing::writtenFiles;

struct Range {
  double from, to;  // Hz
};

// Each kind's pass and stop band, compared in a file its writers made (the
// widest reach of a band of two ranges: a bandpass's stop band, a
// bandstop's pass band). Frequencies that singles hold exactly.
TEST(CheckedBands, AreThoseOfTheFilesKind) {
  constexpr double kRadian = 1 / (2 * std::numbers::pi);
  const auto request = [](BandTransformation transformation, float cutoff,
                          float lower, float upper) {
    DesignRequest r;
    r.prototype.poleCount = 5;
    r.transformation = transformation;
    r.cutoff = cutoff;
    r.lowerEdge = lower;
    r.upperEdge = upper;
    return r;
  };
  const auto synthesized = [](DesignRequest r) {
    r.synthesized = SynthesizedResponse::kBessel;
    return r;
  };
  using enum BandTransformation;
  struct Case {
    const char* label;
    DesignRequest request;
    Range pass, stop;
  } cases[] = {
      // The screens' designs, on linear grids from 0 Hz.
      {"prototype",
       request(kNone, 0, 0, 0),
       {0, kRadian},
       {kRadian, 4 * kRadian}},
      {"lowpass", request(kLowpass, 100e6f, 0, 0), {0, 100e6}, {100e6, 400e6}},
      {"highpass",
       request(kHighpass, 2.4e9f, 0, 0),
       {2.4e9, 9.6e9},
       {0.24e9, 2.4e9}},
      // Three bandwidths (20 MHz) beyond each edge.
      {"bandpass",
       request(kBandpass, 0, 88e6f, 108e6f),
       {88e6, 108e6},
       {28e6, 168e6}},
      // Not below a tenth of the centre (10 MHz), but that is the lower
      // edge itself, which would leave no stop band below it: a tenth of
      // the lower edge.
      {"wide bandpass",
       request(kBandpass, 0, 1e6f, 100e6f),
       {1e6, 100e6},
       {0.1e6, 397e6}},
      // The general designs, on logarithmic grids.
      {"Bessel lowpass",
       synthesized(request(kLowpass, 100e6f, 0, 0)),
       {0.1e6, 100e6},
       {100e6, 400e6}},
      {"Bessel highpass",
       synthesized(request(kHighpass, 2.4e9f, 0, 0)),
       {2.4e9, 2.4e12},
       {0.6e9, 2.4e9}},
      {"Bessel bandpass",
       synthesized(request(kBandpass, 0, 88e6f, 108e6f)),
       {88e6, 108e6},
       {28e6, 168e6}},
      {"Butterworth bandstop",
       request(kBandstop, 0, 88e6f, 108e6f),
       {88e3, 108e9},
       {88e6, 108e6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string refusal;
    const auto files = writtenFiles(c.request, refusal);
    ASSERT_TRUE(files) << refusal;
    const CheckedFile file = readCheckedFile(files->at("t.ckt"));
    ASSERT_FALSE(file.refusal) << file.refusal->reason;
    const FileCheck check = checkFile(file);
    ASSERT_TRUE(check.checked) << check.notChecked;
    EXPECT_TRUE(check.passed());
    EXPECT_DOUBLE_EQ(check.passBand.fromHz, c.pass.from);
    EXPECT_DOUBLE_EQ(check.passBand.toHz, c.pass.to);
    EXPECT_DOUBLE_EQ(check.stopBand.fromHz, c.stop.from);
    EXPECT_DOUBLE_EQ(check.stopBand.toHz, c.stop.to);
    EXPECT_EQ(check.passBand.limitDb, 0.05);
    EXPECT_EQ(check.stopBand.limitDb, 1.0);
  }
}

// What the four decimals cost: nothing where they carry every value
// exactly (a typed-in prototype of 1, 2, 1), and a trace where they round
// values of six digits (the last decimal of 12.8759 nH is 4E-6 of it).
TEST(RoundingCost, IsWhatTheFourDecimalsMove) {
  DesignRequest exact;
  exact.prototype.response = PrototypeResponse::kTypedIn;
  exact.prototype.poleCount = 3;
  exact.prototype.typedValues[1] = 1;
  exact.prototype.typedValues[2] = 2;
  exact.prototype.typedValues[3] = 1;
  DesignRequest rounded;
  rounded.prototype.poleCount = 5;
  rounded.transformation = BandTransformation::kLowpass;
  rounded.cutoff = 1e9f;
  struct Case {
    const char* label;
    DesignRequest request;
    double atLeastDb, atMostDb;
  } cases[] = {
      {"typed-in 1, 2, 1", exact, 0, 0},
      {"Butterworth 1 GHz", rounded, 1E-9, 1E-3},
  };
  for (const Case& c : cases) {
    const DesignOutcome outcome = designFilter(
        c.request,
        static_cast<int>(std::lround(c.request.prototype.poleCount)));
    ASSERT_TRUE(outcome.design) << c.label << ": " << outcome.error;
    const double cost =
        roundingCostDb(outcome.design->record, outcome.design->design);
    EXPECT_GE(cost, c.atLeastDb) << c.label;
    EXPECT_LE(cost, c.atMostDb) << c.label;
  }
}

}  // namespace
}  // namespace korvel
