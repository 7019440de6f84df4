#pragma once

// Filters designed on the test side, as a user of KORVEL would get them: a
// lowpass prototype from the prototype designs, scaled here by the textbook
// lowpass, highpass and bandpass transformations (full-precision 2 pi) into
// a filled circuit record, together with the ladder those unrounded values
// make. The writers' files of such a record must describe the same ladder.

#include <string>
#include <vector>

#include "core/circuit/circuit_record.h"
#include "core/prototype/filter_design.h"
#include "core/prototype/prototypes.h"
#include "support/ladder_response.h"

namespace korvel::testing {

struct DesignedFilter {
  std::string name;  // for failure messages
  FilterDesign design;
  CircuitRecord circuit;
  std::vector<LadderBranch> ladder;  // henries and farads, unrounded
  double rSource = 0;                // ohms
  double rLoad = 0;
  double frequencyScale = 1;    // hertz per displayed frequency unit
  std::vector<double> edgesHz;  // the cut-off or the two band edges
  int outputNode = 0;           // 1 + the number of series elements
};

// The displayed units of a transformed filter; each scale with its text.
struct Units {
  float frequencyScale;
  const char* frequencyUnit;
  float inductanceScale;
  const char* inductanceUnit;
  float capacitanceScale;
  const char* capacitanceUnit;
};
inline const Units kGigahertz{1e9f, "GHZ", 1e-9f, "nH", 1e-12f, "pF"};
inline const Units kMegahertz{1e6f, "MHZ", 1e-6f, "uH", 1e-9f, "nF"};
inline const Units kMegahertzPico{1e6f, "MHZ", 1e-6f, "uH", 1e-12f, "pF"};

// A Butterworth prototype of N poles for the load r; `seriesFirst` is the
// user's choice where r is 1 (otherwise the design's own).
DesignedFilter butterworthFilter(float n, float r, bool seriesFirst);
// A Chebyshev prototype with the ripple in dB, ripple band edge at 1 rad/s.
DesignedFilter chebyshevFilter(float n, float r, float rippleDb,
                               bool seriesFirst);

DesignedFilter lowpassFilter(const DesignedFilter& prototype, float rSource,
                             float cutoffHz, const Units& units);
DesignedFilter highpassFilter(const DesignedFilter& prototype, float rSource,
                              float cutoffHz, const Units& units);
DesignedFilter bandpassFilter(const DesignedFilter& prototype, float rSource,
                              float lowerHz, float upperHz, const Units& units);

// `count` frequencies evenly across the record's sweep, and the edges, in Hz.
std::vector<double> checkFrequencies(const DesignedFilter& filter, int count);

}  // namespace korvel::testing
