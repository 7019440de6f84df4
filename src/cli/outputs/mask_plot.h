#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/outputs/plot.h"
#include "core/ladder/sweep.h"
#include "core/mask/mask.h"
#include "core/mask/tolerance_yield.h"

namespace korvel::cli {

// What the plot of a design to a mask shows over its curves: the mask's
// limit lines and the envelope of S21 over the tolerance trials.
struct PlotOverlay {
  std::vector<MaskBand> mask;
  std::optional<Envelope> envelope;  // S21 in dB at hertz
};

// The lowest dB the overlay needs the plot to reach: the deepest limit line
// of a stop or return-loss band (-DB), or of a pass band, and the envelope's
// lowest point; 0 when it has neither.
double overlayLowestDb(const PlotOverlay& overlay);

// The SVG elements of the overlay's envelope on a plot of frequency axis
// `axis` (in the displayed unit, `multiplier` hertz each) and dB axis down
// to `bottomDb`: a shaded band between its lowest and highest S21, named
// in the title's row.
std::string overlaySvg(const PlotOverlay& overlay, const FrequencyAxis& axis,
                       double multiplier, double bottomDb);

// The mask's limit lines on that axis: each band of the mask from F1 to F2
// (cut to the axis) at -DB, with its kind and level as its label ("pass
// 0.1 dB", "stop 34.8 dB", "RL 16.4 dB"). A pass band's line is what S21
// must stay above, a stop band's what it must stay below, a return loss
// band's what S11 must stay below. A band wholly off the axis, or touching
// it only at an end (a line of no length), is left out.
struct LimitLine {
  BandKind kind = BandKind::kPass;
  double x1 = 0;  // pixels
  double x2 = 0;
  double db = 0;  // the line's level, -DB
  const char* colour = "";
  std::string label;
};
std::vector<LimitLine> limitLines(const PlotOverlay& overlay,
                                  const FrequencyAxis& axis, double multiplier);

}  // namespace korvel::cli
