// What the files' digits cost, on designs whose cost lies next to a
// threshold: the digits a general design's files carry (more of them where
// the four decimals cost its pass band more than 0.005 dB) and the figure
// of the design command's warning (printed to four decimals above
// 0.05 dB), each the one a walk of every point through the general
// evaluator gives. The designs were found by scanning orders, responses
// and narrow bands for costs within a few millionths of a dB of 0.005, of
// 0.05 and of a four-decimal rounding boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands/command.h"
#include "cli/options/design_options.h"
#include "core/circuit/circuit_files.h"
#include "core/design/design.h"
#include "core/ladder/ladder_comparison.h"
#include "core/ladder/ladder_response.h"
#include "support/memory_file_system.h"
#include "support/stray_warnings.h"

namespace korvel {
namespace {

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// The pass-band cost as it was first computed: every point of the judged
// pass bands (2001 a band, log spaced, the edges exactly) through the
// general evaluator.
double walkedCost(const Design& design, double tolerance) {
  Design tried = design;
  tried.valueTolerance = tolerance;
  const Ladder files =
      asWrittenLadder(design.ladder, generalFileHeader(tried, tried.record));
  double worst = 0;
  for (const auto& [from, to] : judgedBands(design.band).pass) {
    for (int i = 0; i < 2001; ++i) {
      const double hertz =
          i == 2000 ? to
                    : from * std::pow(to / from, static_cast<double>(i) / 2000);
      const double a = ladderResponse(files, hertz).s21Db;
      const double b = ladderResponse(design.ladder, hertz).s21Db;
      const double fa = std::isnan(a) ? kFloorDb : std::max(a, kFloorDb);
      const double fb = std::isnan(b) ? kFloorDb : std::max(b, kFloorDb);
      worst = std::max(worst, std::abs(fa - fb));
    }
  }
  return worst;
}

TEST(FilesRoundingCost, DigitsNearTheThresholdAreThoseAWalkChooses) {
  struct Case {
    const char* command;
    int tolerancesTried;  // 1: the record's, 2: 1E-6 too, 3: 1E-9 too
    double nearest;       // the figure next to its threshold
  } cases[] = {
      // The record's digits, their cost just under 0.005 dB.
      {"--poles 13 --legendre --bandstop 100MHz,100.6MHz", 1, 0.00499622},
      {"--poles 14 --bandstop 100MHz,100.34MHz", 1, 0.00499338},
      {"--poles 5 --bessel --bandpass 100MHz,100.34MHz", 1, 0.00499399},
      // Four decimals cost too much; six are just enough.
      {"--poles 7 --legendre --bandpass 100MHz,100.2MHz", 2, 0.00499648},
      {"--poles 15 --gaussian --bandpass 100MHz,100.34MHz", 2, 0.00498960},
      // Four decimals cost just over 0.005 dB (and six cost more).
      {"--poles 15 --gaussian --bandpass 100MHz,100.344MHz", 3, 0.00502508},
      // Warning figures next to 0.05 dB or to a rounding boundary.
      {"--poles 11 --elliptic 0.1 --stop-db 60 --bandpass 1GHz,1001.75MHz", 3,
       0.04940675},
      {"--poles 9 --chebyshev 1 --bandstop 100MHz,100.22MHz", 3, 0.05495016},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const cli::DesignCommandLine line =
        cli::parseDesignCommand(words(c.command));
    ASSERT_TRUE(line.error.empty()) << line.error;
    const DesignOutcome outcome = designFilter(
        line.options,
        static_cast<int>(std::lround(line.options.prototype.poleCount)));
    ASSERT_TRUE(outcome.design) << outcome.error;
    const Design& design = *outcome.design;
    ASSERT_FALSE(design.specified);
    // The digits a walk chooses: more while the cost is above 0.005 dB.
    double tolerance = valueTolerance(design.record);
    double cost = walkedCost(design, tolerance);
    int tried = 1;
    bool nearSeen = std::abs(cost - c.nearest) < 1e-8;
    for (const double next : {1E-6, 1E-9}) {
      if (cost <= kDigitsCostDb) break;
      tolerance = tolerance > 0 ? std::min(tolerance, next) : next;
      cost = walkedCost(design, tolerance);
      nearSeen = nearSeen || std::abs(cost - c.nearest) < 1e-8;
      ++tried;
    }
    EXPECT_TRUE(nearSeen) << "the case is no longer next to its threshold";
    EXPECT_EQ(tried, c.tolerancesTried);
    EXPECT_EQ(design.valueTolerance, tolerance);
    EXPECT_EQ(design.filesRoundingCostDb, cost);
  }
}

TEST(FilesRoundingCost, TheWarningShowsTheFigureNextToItsThreshold) {
  struct Case {
    const char* command;
    const char* figure;  // empty: no warning
  } cases[] = {
      // The screens' designs, their files against the design in full
      // double precision: 0.09174976 and 0.34754990, within a millionth
      // of a dB of a rounding boundary; 0.04996646 and 0.05010888, either
      // side of 0.05.
      {"--poles 9 --chebyshev 0.5 --bandpass 100MHz,100.13MHz", "0.0917"},
      {"--poles 11 --chebyshev 0.5 --3db --bandpass 100MHz,100.19MHz",
       "0.3475"},
      {"--poles 16 --bandpass 100MHz,100.58MHz", ""},
      {"--poles 19 --chebyshev 0.5 --bandpass 100MHz,100.85MHz", "0.0501"},
      // General designs: 0.05495016 and 0.07485039 next to a boundary,
      // 0.04940675 under 0.05.
      {"--poles 9 --chebyshev 1 --bandstop 100MHz,100.22MHz", "0.0550"},
      {"--poles 15 --chebyshev 1 --3db --bandstop 100MHz,100.25MHz", "0.0749"},
      {"--poles 11 --elliptic 0.1 --stop-db 60 --bandpass 1GHz,1001.75MHz", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::vector<std::string> arguments = words(c.command);
    arguments.insert(arguments.begin(), "design");
    arguments.insert(arguments.end(), {"--spice", "f.cir"});
    testing::MemoryFileSystem files;
    std::ostringstream out, err;
    cli::CommandIo io{out, err, files, {}};
    ASSERT_EQ(cli::runCommand(arguments, io), 0) << err.str();
    EXPECT_EQ(testing::withoutStrayWarnings(err.str()),
              *c.figure == 0
                  ? std::string()
                  : std::string("korvel design: warning: the files' rounding "
                                "moves S21 by up to ") +
                        c.figure +
                        " dB in the pass band against the design (see "
                        "--response)\n");
  }
}

}  // namespace
}  // namespace korvel
