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

  const double low = std::min(axis.low, axis.high) * multiplier;
  const double high = std::max(axis.low, axis.high) * multiplier;
  for (const MaskBand& band : overlay.mask) {
    if (band.upperHz < low || band.lowerHz > high) continue;
    const double x1 = px(std::max(band.lowerHz, low));
    const double x2 = px(std::min(band.upperHz, high));
    const std::string y = px1(py(-band.db));
    const char* colour = lineColour(band.kind);
    add("<line x1=\"" + px1(x1) + "\" y1=\"" + y + "\" x2=\"" + px1(x2) +
        "\" y2=\"" + y + "\" stroke=\"" + colour + "\" stroke-width=\"3\"/>");
    add("<text x=\"" + px1(x1 + 4) + "\" y=\"" +
        // A pass line lies near 0 dB, under the marks' labels: its label
        // goes below it.
        px1(py(-band.db) + (band.kind == BandKind::kPass ? 15 : -5)) +
        "\" fill=\"" + colour + "\">" + lineLabel(band) + "</text>");
  }
  return svg;
}

}  // namespace korvel::cli
