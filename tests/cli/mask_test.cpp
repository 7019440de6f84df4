// The pieces of design to a mask: how bands and tolerances are read from
// the command line, how frequencies are shown, and where the plot takes the
// trials' envelope.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options/design_options.h"
#include "cli/outputs/mask_plot.h"
#include "cli/outputs/mask_report.h"
#include "core/judge/mask_judgement.h"

namespace korvel::cli {
namespace {

TEST(SpecOptions, BandsAreReadWithEngineeringSuffixes) {
  const DesignCommandLine line =
      parseDesignCommand({"--lowpass", "1MHz", "--stop", "2MHz:10MHz:34.8",
                          "--pass", "1k:1MEG:0.1dB", "--stop", "1.5e7:2.4G:60",
                          "--return-loss", "100Hz:999.9kHz:16"});
  ASSERT_EQ(line.error, "");
  const std::vector<SpecBand>& bands = line.options.spec.bands;
  // The bands come back grouped by kind, not in the order typed: --stop was given first, yet the
  // pass band leads, then the two stop bands in their own order, then the return loss.
  struct Expected {
    BandKind kind;
    double lower, upper, db;
    const char* text;
  } expected[] = {
      {BandKind::kPass, 1e3, 1e6, 0.1, "1k:1MEG:0.1dB"},
      {BandKind::kStop, 2e6, 1e7, 34.8, "2MHz:10MHz:34.8"},
      {BandKind::kStop, 1.5e7, 2.4e9, 60, "1.5e7:2.4G:60"},
      {BandKind::kReturnLoss, 100, 999.9e3, 16, "100Hz:999.9kHz:16"},
  };
  // This has to stop the test on a mismatch, because the loop below indexes expected by the
  // position in bands and a surplus band would read past the table.
  ASSERT_EQ(bands.size(), std::size(expected));
  for (std::size_t i = 0; i < bands.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_EQ(bands[i].band.kind, expected[i].kind);
    // The comparison is exact, so a suffix has to scale to the same double as the literal:
    // 999.9kHz must equal 999.9e3 to the last bit.
    EXPECT_EQ(bands[i].band.lowerHz, expected[i].lower);
    EXPECT_EQ(bands[i].band.upperHz, expected[i].upper);
    EXPECT_EQ(bands[i].band.db, expected[i].db);
    // The text stays as typed, unit included, so "0.1dB" is kept although db holds the bare 0.1.
    EXPECT_EQ(bands[i].text, expected[i].text);
  }
  EXPECT_FALSE(line.options.spec.tolerance.has_value());
  EXPECT_FALSE(line.options.spec.autoPoles);
}

TEST(SpecOptions, ATolerancesDefaultsAndItsOwnValues) {
  struct Case {
    const char* label;
    std::vector<std::string> more;
    double inductor, capacitor;
    ToleranceDistribution distribution;
    long long trials;
    // The seed defaults to 1. The last case passes 2^64 - 1, the largest value the type holds,
    // which would not survive a trip through a signed integer or a double.
    std::uint64_t seed;
  } cases[] = {
      {"both kinds at once",
       {"--tolerance", "5"},
       5,
       5,
       ToleranceDistribution::kUniform,
       10'000,
       1},
      {"each kind, with a percent sign",
       {"--tolerance-l", "2%", "--tolerance-c", "0.5"},
       2,
       0.5,
       ToleranceDistribution::kUniform,
       10'000,
       1},
      {"inductors only",
       {"--tolerance-l", "10"},
       10,
       0,
       ToleranceDistribution::kUniform,
       10'000,
       1},
      {"everything given",
       {"--tolerance", "50", "--distribution", "normal", "--trials", "10000000",
        "--seed", "18446744073709551615", "--jobs", "3"},
       50,
       50,
       ToleranceDistribution::kNormal,
       10'000'000,
       18446744073709551615ULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts from a stop band because a tolerance without a mask is refused.
    std::vector<std::string> arguments = {"--lowpass", "1MHz", "--stop",
                                          "2MHz:3MHz:10"};
    arguments.insert(arguments.end(), c.more.begin(), c.more.end());
    const DesignCommandLine line = parseDesignCommand(arguments);
    ASSERT_EQ(line.error, "");
    // The next line dereferences the optional, which is undefined when it is empty, so the test
    // must end here in that case.
    ASSERT_TRUE(line.options.spec.tolerance.has_value());
    const ToleranceSpec& run = *line.options.spec.tolerance;
    EXPECT_EQ(run.inductorPercent, c.inductor);
    EXPECT_EQ(run.capacitorPercent, c.capacitor);
    EXPECT_EQ(run.distribution, c.distribution);
    EXPECT_EQ(run.trials, c.trials);
    EXPECT_EQ(run.seed, c.seed);
    EXPECT_GE(run.jobs, 1);
  }
}

TEST(SpecOptions, PolesAutoLeavesTheCountToTheSearch) {
  const DesignCommandLine line =
      parseDesignCommand({"--poles", "auto", "--chebyshev", "0.1", "--lowpass",
                          "1MHz", "--stop", "2MHz:10MHz:30"});
  ASSERT_EQ(line.error, "");
  EXPECT_TRUE(line.options.spec.autoPoles);
  // "auto" is that word only.
  EXPECT_EQ(parseDesignCommand({"--poles", "Auto", "--stop", "1:2:3"}).error,
            "--poles 'Auto' is not a number");
}

TEST(SpecReport, FrequenciesTakeTheirPrefix) {
  // Figures are shown to six significant digits, and the prefix has to suit the rounded value:
  // 999.9999999 rounds to 1000, which must read "1 kHz" and not "1000 Hz". Below 1 Hz the prefix
  // is milli.
  struct Case {
    double hertz;
    const char* shown;
  } cases[] = {
      {2e6, "2 MHz"},   {1591.549, "1.59155 kHz"}, {0.5, "500 mHz"},
      {1, "1 Hz"},      {999.9999999, "1 kHz"},    {2.4e9, "2.4 GHz"},
      {88e6, "88 MHz"}, {1.5e12, "1.5 THz"},       {0.159155, "159.155 mHz"},
  };
  for (const Case& c : cases) EXPECT_EQ(hertzText(c.hertz), c.shown) << c.hertz;
}

// The orders the search skipped, one line for each cause, its orders in
// ascending order; the JSON keeps each order with its own cause.
TEST(SpecReport, SkippedOrdersAreNamedOnceForEachCause) {
  OrderSearch search;
  search.chosen = OrderTrial{9, {}};
  // The arrow needs a chosen trial to point to, so this has to follow the assignment above.
  search.chosen->result.passes = true;
  // The two causes alternate, so the text can only give one line for each by gathering orders that
  // are not neighbours: 2, 4 and 6 for A, 3 and 7 for B.
  search.skipped = {{2, "cause A"},
                    {3, "cause B"},
                    {4, "cause A"},
                    {6, "cause A"},
                    {7, "cause B"}};
  const std::string text = orderText({}, search);
  EXPECT_NE(text.find("\n  skipped N = 2, 4, 6: cause A\n"
                      "  skipped N = 3, 7: cause B\n"),
            std::string::npos)
      << text;
  const nlohmann::ordered_json json = orderJson({}, search);
  EXPECT_EQ(json["unrealizable"], nlohmann::ordered_json({2, 3, 4, 6, 7}));
  // Indexing a const JSON array past its end is undefined, so the size is settled before entries 1
  // and 4 are read.
  ASSERT_EQ(json["skipped"].size(), 5u);
  EXPECT_EQ(json["skipped"][1]["poles"], 3);
  EXPECT_EQ(json["skipped"][1]["reason"], "cause B");
  EXPECT_EQ(json["skipped"][4]["poles"], 7);
  EXPECT_EQ(json["skipped"][4]["reason"], "cause B");
}

// No mask text reads "-0.0000": a margin within the tolerance is 0, a
// failing one nearer 0 than four decimals show gets six.
TEST(SpecReport, NoFigureReadsMinusZero) {
  // The cases close in on both limits. 1e-6 still counts as zero while 3e-6 does not; -0.00004
  // would round to -0.0000 at four decimals and so gets six, whereas -0.00005 rounds to -0.0001
  // and keeps four.
  struct Case {
    double db;
    const char* shown;
  } cases[] = {
      {-1e-15, "0.0000 dB"},    {-1e-6, "0.0000 dB"},
      {1e-6, "0.0000 dB"},      {-3e-6, "-0.000003 dB"},
      {3e-6, "0.000003 dB"},    {-0.00004, "-0.000040 dB"},
      {-0.00005, "-0.0001 dB"}, {-0.0521, "-0.0521 dB"},
      {34.84789, "34.8479 dB"},
  };
  for (const Case& c : cases) EXPECT_EQ(dbText(c.db), c.shown) << c.db;

  const std::vector<SpecBand> bands = {
      {{BandKind::kPass, 1e3, 1e6, 0.1}, "--pass", "1k:1MEG:0.1"}};
  ToleranceSpec spec;
  YieldResult run;
  run.trialsDone = 10;
  run.passCount = 9;
  run.yield = 0.9;
  // One row of four margins for the single band above: the first is too large to count as zero and
  // takes six decimals, the second is within the tolerance and loses its sign.
  run.bands = {{-3e-6, -1e-9, 0.0, 0.25}};
  const std::string text = yieldText(bands, spec, run, "as designed");
  // The trailing space matters: without it the search would also match the start of the legitimate
  // "-0.000003".
  EXPECT_EQ(text.find("-0.0000 "), std::string::npos) << text;
  EXPECT_NE(text.find(" -0.000003    0.0000    0.0000    0.2500\n"),
            std::string::npos)
      << text;
}

TEST(SpecPlot, TheEnvelopeIsTakenOnTheSweepsOwnPoints) {
  struct Case {
    const char* label;
    Sweep sweep;
    // With 401 points and a limit of 201, taking indices 0, 2, ... 400 gives exactly 201 and still
    // includes the last point. The linear sweep steps by 100 kHz, so dropping 0 Hz leaves 10 of
    // its 11 points.
    int most;
    std::size_t count;
  } cases[] = {
      {"a sweep within the limit",
       {1e6, 1e8, 101, SweepSpacing::kLogarithmic},
       201,
       101},
      {"every other point of 401",
       {1e6, 1e8, 401, SweepSpacing::kLogarithmic},
       201,
       201},
      {"a linear sweep from 0 Hz leaves 0 out",
       {0, 1e6, 11, SweepSpacing::kLinear},
       201,
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<double> all = sweepFrequencies(c.sweep);
    const std::vector<double> hertz = envelopeHertz(c.sweep, c.most);
    EXPECT_EQ(hertz.size(), c.count);
    // front() and back() are undefined on an empty vector.
    ASSERT_FALSE(hertz.empty());
    EXPECT_GT(hertz.front(), 0);
    EXPECT_EQ(hertz.back(), all.back());
    for (const double f : hertz) {
      // The search is for an exactly equal double, so a frequency recomputed with a slightly
      // different rounding would fail even if it lay on the same grid.
      EXPECT_NE(std::find(all.begin(), all.end(), f), all.end()) << f;
    }
  }
}

}  // namespace
}  // namespace korvel::cli
