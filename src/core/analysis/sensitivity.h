#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/ladder/ladder_response.h"
#include "core/ladder/sweep.h"
#include "core/mask/mask.h"
#include "core/mask/tolerance_yield.h"

namespace korvel {

// WHICH PART TO TUNE
//
// The change of the figures that decide a design for a change of +1 % of
// each inductor and capacitor, one part at a time, measured on the ladder
// with that part's value times 1.01 exactly as on the ladder itself (the
// same edge search, the same mask evaluation): a difference of two
// measurements, not a derivative's estimate. A part's loss resistor, named
// "R" and its name, follows it as the tolerance trials make it follow, so
// that its Q stays.
//
// The figures, in this order:
//   each 3 dB edge of the pass band the ladder has (Hz)
//   the insertion loss at the pass band's reference frequency (dB): the
//   centre of a bandpass, 1 % of a lowpass's cut-off or of a bandstop's
//   lower edge, 100 times a highpass's cut-off
//   the worst point of each band of the mask: its insertion loss, or its
//   return loss for a return loss band (dB)
//
// A part's influence, by which the table is sorted (the largest first, the
// ladder's order among equals), is the largest change of any figure with
// each edge counted in percent of the band's width (the cut-off of a
// lowpass or highpass, the width between the edges of a bandpass or a
// bandstop) and each loss in dB.
struct SensitivityFigure {
  std::string label;  // "upper 3 dB edge", "insertion loss at the centre"
  std::string unit;   // "Hz" or "dB"
  double nominal = 0;
};

struct PartSensitivity {
  std::string part;  // "L2"
  PartKind kind = PartKind::kInductor;
  double value = 0;             // henries or farads
  std::vector<double> changes;  // one per figure: at 1.01 x value, less
                                // the nominal (NaN where either is missing)
  double influence = 0;
  // With a tolerance run: the failing trials that pass with this part at
  // its nominal value, in percent of the failing trials examined.
  std::optional<double> failingSharePercent;
};

struct SensitivityTable {
  std::vector<SensitivityFigure> figures;
  std::vector<PartSensitivity> parts;  // sorted by influence
  double bandWidthHz = 0;  // what an edge's change is counted against
  // The trials examined for the failing shares, and how many failed.
  long long trialsExamined = 0;
  long long trialsFailing = 0;
};

SensitivityTable sensitivityTable(const Ladder& ladder,
                                  const Passband& passband,
                                  const std::vector<MaskBand>& mask);

// Adds to `table` each part's share of the failing trials among the first
// `most` trials of a tolerance run of `spec` on `ladder` (trialLadder makes
// each again): a failing trial counts for a part when the trial, with that
// part (and its loss) put back at its nominal value, passes `mask`. No
// part gets a share where no trial failed.
void addFailingShares(SensitivityTable& table, const Ladder& ladder,
                      const std::vector<MaskBand>& mask,
                      const ToleranceSpec& spec, long long most);

// The ladder with part `index` of ladderParts(ladder) at `factor` times its
// value, its loss resistor following it.
Ladder scaledPart(const Ladder& ladder, std::size_t index, double factor);

}  // namespace korvel
