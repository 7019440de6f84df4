// The Touchstone and MMICAD files read back into a ladder: what they
// describe must filter as the designed ladder does. This catches wrong
// nodes, swapped labels and wrong units or scales, which a comparison of
// characters with a hand-made fixture would only catch where one exists.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/circuit/circuit_files.h"
#include "support/circuit_file_reader.h"
#include "support/designed_filters.h"
#include "support/ladder_response.h"

namespace korvel {
namespace {

using testing::CircuitFormat;
using testing::DesignedFilter;
using testing::ReadCircuit;
using testing::transducerGainDb;

constexpr double kTwoPi = 6.283185307179586;

// Between them the records cover odd and even orders, series-first and shunt-first ladders, ripple
// and no ripple, and the three unit constants. A writer branch that depends on one of these is
// reached by at least one entry, so a new unit or topology needs a row here.
std::vector<DesignedFilter> filtersOfEveryKind() {
  using namespace testing;
  const DesignedFilter b3 = butterworthFilter(3, 1, true);
  const DesignedFilter b4 = butterworthFilter(4, 1, false);
  const DesignedFilter c5 = chebyshevFilter(5, 1, 0.5f, true);
  const DesignedFilter c4 = chebyshevFilter(4, 2.5f, 0.25f, true);
  const DesignedFilter b20 = butterworthFilter(20, 1, false);
  const DesignedFilter b3r = butterworthFilter(3, 0.5f, true);
  return {
      b3,
      b4,
      c4,
      lowpassFilter(b3, 50, 1e9f, kGigahertz),
      lowpassFilter(b4, 50, 10e6f, kMegahertz),
      lowpassFilter(b20, 75, 2.4e9f, kGigahertz),
      highpassFilter(c5, 50, 1e9f, kGigahertz),
      highpassFilter(b4, 50, 1e9f, kGigahertz),
      highpassFilter(c4, 50, 3e6f, kMegahertz),
      bandpassFilter(b3, 50, 1e9f, 2e9f, kGigahertz),
      bandpassFilter(b4, 50, 1e9f, 1.2e9f, kGigahertz),
      bandpassFilter(b3r, 50, 9e6f, 11e6f, kMegahertzPico),
  };
}

// Both ladders go through the same transducerGainDb, so a gap between the two gains can only come
// from the file's text or its reading, not from the analysis. The structural checks come first
// because they name a wrong node or count more plainly than a shifted curve does.
void expectSameResponse(const DesignedFilter& filter, const ReadCircuit& read,
                        const char* format) {
  const std::string what = std::string(format) + " of " + filter.name;
  // A fatal check returns from this helper only, so the loops in the tests still go on to the next
  // filter.
  ASSERT_EQ(read.error, "") << what;
  EXPECT_EQ(read.inputNode, 1) << what;
  EXPECT_EQ(read.outputNode, filter.outputNode) << what;
  EXPECT_EQ(read.ladder.size(), filter.ladder.size()) << what;
  EXPECT_DOUBLE_EQ(read.rSource, filter.rSource) << what;
  EXPECT_DOUBLE_EQ(read.rLoad, filter.rLoad) << what;
  // The sweep, read in its own unit, spans the record's range in hertz
  // (its four decimals allowing).
  const double scale = filter.frequencyScale;
  // The tolerance is half a unit of the fourth decimal in the file's unit: for a scale of 1e9 it
  // is 50 kHz.
  EXPECT_NEAR(read.sweepStartHz, filter.circuit.sweepStart * scale,
              0.00005 * scale)
      << what;
  EXPECT_NEAR(read.sweepStopHz, filter.circuit.sweepStop * scale,
              0.00005 * scale)
      << what;
  for (double hertz : testing::checkFrequencies(filter, 25)) {
    const double w = kTwoPi * hertz;
    const double designed =
        transducerGainDb(filter.ladder, filter.rSource, filter.rLoad, w);
    const double written =
        transducerGainDb(read.ladder, read.rSource, read.rLoad, w);
    EXPECT_NEAR(written, designed, 0.05) << what << " at " << hertz << " Hz";
  }
}

TEST(CircuitReadBack, TouchstoneFileFiltersAsDesigned) {
  for (const DesignedFilter& f : filtersOfEveryKind()) {
    expectSameResponse(
        f,
        testing::readCircuitFile(touchstoneText(f.circuit, f.design),
                                 CircuitFormat::touchstone),
        "Touchstone");
  }
}

TEST(CircuitReadBack, MmicadFileFiltersAsDesigned) {
  for (const DesignedFilter& f : filtersOfEveryKind()) {
    expectSameResponse(f,
                       testing::readCircuitFile(mmicadText(f.circuit, f.design),
                                                CircuitFormat::mmicad),
                       "MMICAD");
  }
}

// The reader itself must refuse what would hide a fault of the writers.
TEST(CircuitReadBack, ReaderRefusesBrokenFiles) {
  const DesignedFilter f =
      testing::bandpassFilter(testing::butterworthFilter(3, 1, true), 50, 1e9f,
                              2e9f, testing::kGigahertz);
  const std::string good = touchstoneText(f.circuit, f.design);
  // The unbroken text must be accepted first. Otherwise each case below would yield an error for
  // some other reason and prove nothing.
  ASSERT_EQ(testing::readCircuitFile(good, CircuitFormat::touchstone).error,
            "");
  // Works on a fresh copy of the good text and changes the first match only, so a case carries a
  // single defect. The check on the position names the pattern when the writer's layout has
  // changed.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  // The patterns rely on this very filter. Series, shunt, series arms put the output on node 3 and
  // the parallel resonator on node 2. With the Butterworth value g = 2 its inductor is 50 / (2 pi
  // * 2 * 2 GHz) = 1.9894 nH, the number replaced below.
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"LF line ends", replaced("DIM\r\n", "DIM\n")},
      {"a wrong output node", replaced("DEF2P 1 3 ", "DEF2P 1 4 ")},
      {"a dangling node", replaced(" PLC 2  0", " PLC 4  0")},
      {"an overflowed value", replaced("L=    1.9894", "L=%123456.7890")},
      {"an MMICAD keyword", replaced(" PLC ", " PRLC ")},
      {"an unknown unit", replaced(" CAP  pF", " CAP  qF")},
      {"no load", replaced("DEF1P 1 RLOAD", "DEF1P 1 RLEAD")},
  };
  // Only the presence of an error is required, so the reader's wording may change freely.
  for (const Case& c : cases) {
    EXPECT_NE(testing::readCircuitFile(c.text, CircuitFormat::touchstone).error,
              "")
        << c.what;
  }
}

}  // namespace
}  // namespace korvel
