/*
 * Ranks a ladder's inductors and capacitors by how far a small rise in each moves the filter's
 * figures, and finds how often putting one part back to nominal rescues a failing tolerance trial.
 * Both jobs rebuild the ladder with substituted part values and measure or judge it again.
 * sensitivityTable must run first, since addFailingShares only fills in the rows it made. Parts
 * are identified by their position in ladderParts until the table is sorted, and by name after
 * that.
 */
#include "core/analysis/sensitivity.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "core/ladder/ladder_figures.h"

namespace korvel {
namespace {

// Changes are not divided by this step, so another factor here would alter the scale of every
// change and influence.
constexpr double kStep = 1.01;

// The figures of `ladder`, in the table's order.
std::vector<double> measured(const Ladder& ladder, const Passband& passband,
                             const std::vector<MaskBand>& mask) {
  const PassbandFigures figures = passbandFigures(ladder, passband);
  // A missing edge holds its place as NaN. Dropping it would shift the later figures, and the
  // subtraction by index in sensitivityTable would then compare different quantities.
  const double missing = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> out;
  const bool lower = passband.shape != PassbandShape::kLowpass;
  const bool upper = passband.shape != PassbandShape::kHighpass;
  if (lower) out.push_back(figures.lowerEdgeHz.value_or(missing));
  if (upper) out.push_back(figures.upperEdgeHz.value_or(missing));
  out.push_back(figures.insertionLossDb);
  if (!mask.empty()) {
    const MaskResult result = evaluateMask(ladder, mask);
    for (const BandResult& band : result.bands) out.push_back(band.worstDb);
  }
  return out;
}

// Every part's value of `ladder`, in ladderParts order, replaced through
// `value` (given the part's index and the part).
template <typename F>
Ladder withValues(const Ladder& ladder, F value) {
  // The index counts the parts as eachPart visits them, resistors included, so callers must not
  // number the reactive parts separately.
  Ladder general = generalLadder(ladder);
  std::size_t index = 0;
  for (LadderBranch& branch : general.branches) {
    eachPart(*branch.network, [&](Part& part) {
      part.value = value(index, part);
      ++index;
    });
  }
  return general;
}

}  // namespace

// The index is not checked and must be below the size of ladderParts(ladder).
Ladder scaledPart(const Ladder& ladder, std::size_t index, double factor) {
  const std::vector<Part> parts = ladderParts(ladder);
  const Part& chosen = parts[index];
  const std::string loss = "R" + chosen.name;
  return withValues(ladder, [&](std::size_t i, const Part& part) {
    if (i == index) return part.value * factor;
    if (part.kind == PartKind::kResistor && part.name == loss) {
      // An inductor's Q goes as L/R and so needs R to rise with L, while a capacitor's loss must
      // keep the product C·R. At a factor of 1.01, RL2 is multiplied by 1.01 along with L2, but
      // RC3 is divided by 1.01 when C3 grows.
      return chosen.kind == PartKind::kInductor ? part.value * factor
                                                : part.value / factor;
    }
    return part.value;
  });
}

SensitivityTable sensitivityTable(const Ladder& ladder,
                                  const Passband& passband,
                                  const std::vector<MaskBand>& mask) {
  SensitivityTable table;
  const bool lower = passband.shape != PassbandShape::kLowpass;
  const bool upper = passband.shape != PassbandShape::kHighpass;
  const bool stop = passband.shape == PassbandShape::kBandstop;
  // The labels from here to the mask bands must be pushed under the same conditions and in the
  // same order as the values in measured, because the two lists are joined by index alone.
  if (lower) {
    table.figures.push_back({stop ? "lower 3 dB stop band edge"
                             : passband.shape == PassbandShape::kHighpass
                                 ? "3 dB cut-off"
                                 : "lower 3 dB edge",
                             "Hz", 0});
  }
  if (upper) {
    table.figures.push_back({stop ? "upper 3 dB stop band edge"
                             : passband.shape == PassbandShape::kLowpass
                                 ? "3 dB cut-off"
                                 : "upper 3 dB edge",
                             "Hz", 0});
  }
  table.figures.push_back({passband.shape == PassbandShape::kBandpass
                               ? "insertion loss at the centre"
                           : passband.shape == PassbandShape::kLowpass
                               ? "insertion loss at 1 % of the cut-off"
                           : passband.shape == PassbandShape::kBandstop
                               ? "insertion loss at 1 % of the lower edge"
                               : "insertion loss at 100 x the cut-off",
                           "dB", 0});
  for (std::size_t b = 0; b < mask.size(); ++b) {
    table.figures.push_back({"worst of mask band " + std::to_string(b + 1) +
                                 " (" + bandKindName(mask[b].kind) + ")",
                             "dB", 0});
  }
  const std::vector<double> nominal = measured(ladder, passband, mask);
  for (std::size_t f = 0; f < nominal.size(); ++f) {
    table.figures[f].nominal = nominal[f];
  }
  // With edges at 9 and 11 MHz the width is 2 MHz, so an edge that moves by 50 kHz counts 2.5, as
  // much as a loss that changes by 2.5 dB.
  table.bandWidthHz = (passband.shape == PassbandShape::kBandpass ||
                       passband.shape == PassbandShape::kBandstop)
                          ? passband.upperHz - passband.lowerHz
                      : passband.shape == PassbandShape::kLowpass
                          ? passband.upperHz
                          : passband.lowerHz;
  const std::vector<Part> parts = ladderParts(ladder);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Resistors get no row, but i still counts them, as scaledPart expects.
    if (parts[i].kind == PartKind::kResistor) continue;
    PartSensitivity row;
    row.part = parts[i].name;
    row.kind = parts[i].kind;
    row.value = parts[i].value;
    const std::vector<double> changed =
        measured(scaledPart(ladder, i, kStep), passband, mask);
    for (std::size_t f = 0; f < nominal.size(); ++f) {
      const double change = changed[f] - nominal[f];
      row.changes.push_back(change);
      // A change that is not finite stays in the row, which keeps one entry per figure, but has no
      // say in the influence. A part with no finite change keeps influence 0.
      if (!std::isfinite(change)) continue;
      const double counted = table.figures[f].unit == "Hz"
                                 ? std::abs(change) / table.bandWidthHz * 100
                                 : std::abs(change);
      row.influence = std::max(row.influence, counted);
    }
    table.parts.push_back(std::move(row));
  }
  // From here on a row's position no longer tells its place in the ladder.
  std::stable_sort(table.parts.begin(), table.parts.end(),
                   [](const PartSensitivity& a, const PartSensitivity& b) {
                     return a.influence > b.influence;
                   });
  return table;
}

// The table must come from this same ladder, as rows are matched by part name. Each failing trial
// costs one more mask evaluation per inductor and capacitor: 200 trials with 20 failing and 10
// such parts take 200 + 200 evaluations.
void addFailingShares(SensitivityTable& table, const Ladder& ladder,
                      const std::vector<MaskBand>& mask,
                      const ToleranceSpec& spec, long long most) {
  const std::vector<Part> parts = ladderParts(ladder);
  std::vector<long long> rescued(parts.size(), 0);
  table.trialsExamined = std::min(spec.trials, most);
  table.trialsFailing = 0;
  for (long long trial = 0; trial < table.trialsExamined; ++trial) {
    const Ladder drawn = trialLadder(ladder, spec, trial);
    if (evaluateMask(drawn, mask).passes) continue;
    ++table.trialsFailing;
    const std::vector<Part> drawnParts = ladderParts(drawn);
    for (std::size_t k = 0; k < parts.size(); ++k) {
      if (parts[k].kind == PartKind::kResistor) continue;
      const std::string loss = "R" + parts[k].name;
      const Ladder restored = withValues(drawn, [&](std::size_t i,
                                                    const Part& part) {
        // Only this part and its loss resistor return to nominal; the others keep the values drawn
        // for the trial. This relies on the drawn ladder listing its parts in the nominal ladder's
        // order.
        if (i == k || (part.kind == PartKind::kResistor && part.name == loss)) {
          return parts[i].value;
        }
        return part.value;
      });
      if (evaluateMask(restored, mask).passes) ++rescued[k];
    }
  }
  // No failing trial: no share to give.
  if (table.trialsFailing == 0) return;
  for (PartSensitivity& row : table.parts) {
    for (std::size_t k = 0; k < parts.size(); ++k) {
      if (parts[k].name != row.part) continue;
      // If 40 trials fail and 30 of them pass with L2 restored, L2 gets 75. The shares need not
      // add up to 100, since one trial may be rescued by several parts or by none.
      row.failingSharePercent =
          table.trialsFailing > 0 ? 100.0 * static_cast<double>(rescued[k]) /
                                        static_cast<double>(table.trialsFailing)
                                  : 0.0;
    }
  }
}

}  // namespace korvel
