/*
 * Turns a mask and a tolerance envelope into what the response plot draws over its curves. The
 * plot calls overlayLowestDb before it fixes its dB scale, so that the axis is deep enough;
 * limitLines gives spans that the plot draws and labels itself, and overlaySvg writes the envelope
 * as finished SVG. A band's level is a positive figure, negated here because the axis runs down
 * from 0 dB.
 */
#include "cli/outputs/mask_plot.h"

#include <algorithm>
#include <cmath>

#include "numtext/engineering_units.h"

namespace korvel::cli {
namespace {

const char* lineColour(BandKind kind) {
  switch (kind) {
    case BandKind::kPass:
      return "#1e8449";
    case BandKind::kStop:
      return "#d35400";
    case BandKind::kReturnLoss:
      return "#8e44ad";
  }
  return "black";
}

// "pass 0.1 dB", "stop 34.8 dB", "RL 16.4 dB".
std::string lineLabel(const MaskBand& band) {
  const char* kind = band.kind == BandKind::kPass   ? "pass"
                     : band.kind == BandKind::kStop ? "stop"
                                                    : "RL";
  return std::string(kind) + " " +
         unitText(band.db, "dB", Digits::significant(6));
}

}  // namespace

double overlayLowestDb(const PlotOverlay& overlay) {
  double lowest = 0;
  for (const MaskBand& band : overlay.mask) lowest = std::min(lowest, -band.db);
  if (overlay.envelope) {
    for (const double db : overlay.envelope->lowestDb) {
      // A low of -infinity would drag the axis down to the -100 dB limit of plotBottomDb, so it is
      // skipped.
      if (std::isfinite(db)) lowest = std::min(lowest, db);
    }
  }
  return lowest;
}

std::string overlaySvg(const PlotOverlay& overlay, const FrequencyAxis& axis,
                       double multiplier, double bottomDb) {
  std::string svg;
  const auto add = [&](const std::string& text) { svg += text + "\n"; };
  const auto px = [&](double hertz) {
    return plotX(axis, hertz / (multiplier > 0 ? multiplier : 1));
  };
  const auto py = [&](double db) { return plotY(db, bottomDb); };

  if (overlay.envelope && !overlay.envelope->hertz.empty()) {
    const Envelope& envelope = *overlay.envelope;
    std::string points;
    // The outline runs along the highest values from left to right, then back along the lowest, so
    // the polygon closes without crossing itself. Both dB lists must be as long as hertz.
    for (std::size_t i = 0; i < envelope.hertz.size(); ++i) {
      points += px2(px(envelope.hertz[i])) + "," +
                px2(py(envelope.highestDb[i])) + " ";
    }
    for (std::size_t i = envelope.hertz.size(); i-- > 0;) {
      points += px2(px(envelope.hertz[i])) + "," +
                px2(py(envelope.lowestDb[i])) + " ";
    }
    add("<polygon fill=\"#1f4fbf\" fill-opacity=\"0.25\" stroke=\"none\" "
        "points=\"" +
        points + "\"/>");
    // Named in the title's row, at the left, where no curve runs.
    add("<text x=\"" + px1(kPlotLeft) +
        "\" y=\"22\" fill=\"#1f4fbf\">shaded: S21 over " +
        std::to_string(envelope.trials) + " trials</text>");
  }
  return svg;
}

std::vector<LimitLine> limitLines(const PlotOverlay& overlay,
                                  const FrequencyAxis& axis,
                                  double multiplier) {
  std::vector<LimitLine> lines;
  const double unit = multiplier > 0 ? multiplier : 1;
  const double low = std::min(axis.low, axis.high) * unit;
  const double high = std::max(axis.low, axis.high) * unit;
  for (const MaskBand& band : overlay.mask) {
    const double from = std::max(band.lowerHz, low);
    const double to = std::min(band.upperHz, high);
    // Written as a negation so that a NaN edge is dropped too. On an axis of 1 to 5 MHz, a band of
    // 2 to 10 MHz is kept as 2 to 5.
    if (!(to > from)) continue;
    lines.push_back({band.kind, plotX(axis, from / unit),
                     plotX(axis, to / unit), -band.db, lineColour(band.kind),
                     lineLabel(band)});
  }
  return lines;
}

}  // namespace korvel::cli
