/*
 * Draws the response plot as one growing string of SVG. responsePlotSvg first evaluates every
 * curve over the sweep, because the panels' scales depend on the extremes across all curves, and
 * only then writes grids, frames, marks, the mask overlay, curves and legend. SVG paints in
 * document order, so that sequence decides what covers what. Frequencies become pixels through
 * plotX and values through panelY, which keeps grid lines, marks and curves on the same scales.
 */
#include "cli/plot.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cli/mask_plot.h"
#include "cli/report.h"
#include "core/circuit/written_numbers.h"
#include "core/drawing/markup_text.h"
#include "numtext/engineering_units.h"

namespace korvel::cli {
namespace {

// Below the delay panel the tick labels stand at y 776, the axis title at 800 and the legend at
// 822 to 826. The first two follow kDelayBottom and the legend follows kHeight, so changing one of
// them alone can make the rows collide.
constexpr int kWidth = 800;
constexpr int kHeight = 840;
// The pass-band panel and the delay panel below the first.
constexpr double kZoomTop = 480;
constexpr double kZoomBottom = 600;
constexpr double kDelayTop = 640;
constexpr double kDelayBottom = 760;

// Text for an SVG element: the UTF-8 form of the bytes, the markup
// characters escaped and every control character replaced by '?'.
std::string escaped(const std::string& bytes) {
  return xmlText(utf8Text(bytes),
                 {.controls = ControlCharacters::kQuestionMark});
}

// A tick label, to six significant digits: 97.4885, 105.488.
std::string tickText(double value) {
  return numberText(value, Digits::significant(6));
}

// The y pixel of `value` in a panel from `top` (value `high`) to `bottom`
// (value `low`), clamped to the panel; a value that is not finite lies at
// the bottom.
double panelY(double value, double low, double high, double top,
              double bottom) {
  // The finite test has to come first, since NaN compares false with both limits and would pass
  // through. `high` must be above `low`, or the division fails. With 0 to -60 dB in the first
  // panel, -3 dB lands at 50 + 3 / 60 x 390 = 69.5.
  if (!std::isfinite(value) || value < low) value = low;
  if (value > high) value = high;
  return top + (high - value) / (high - low) * (bottom - top);
}

// A round step of 1, 2 or 5 times a power of ten that divides `span` into
// at most `most` intervals.
double roundStep(double span, double most) {
  // The decade is the power of ten at or below the ideal step. For a span of 80 and 10 intervals
  // the ideal is 8 and the decade 1; steps 1, 2 and 5 give 80, 40 and 16 intervals, so 10 is
  // chosen, with 8. The span must be above 0 for the logarithm.
  const double decade = std::pow(10.0, std::floor(std::log10(span / most)));
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    // The slack lets a step that fits exactly pass in spite of rounding, where it would otherwise
    // jump to the next larger one.
    if (span / (factor * decade) <= most * (1 + 1e-9)) return factor * decade;
  }
  return 10 * decade;
}

// Decides which sweep points count towards the largest loss, and through it the depth of the
// pass-band panel.
bool inPassband(const Passband& band, double hertz) {
  switch (band.shape) {
    case PassbandShape::kLowpass:
      return hertz <= band.upperHz;
    case PassbandShape::kHighpass:
      return hertz >= band.lowerHz;
    case PassbandShape::kBandpass:
      return hertz >= band.lowerHz && hertz <= band.upperHz;
    case PassbandShape::kBandstop:
      return hertz <= band.lowerHz || hertz >= band.upperHz;
  }
  return false;
}

}  // namespace

std::string px1(double pixels) {
  return numberText(pixels, Digits::decimals(1));
}

std::string px2(double pixels) {
  return numberText(pixels, Digits::decimals(2));
}

double plotX(const FrequencyAxis& axis, double f) {
  // A logarithm needs positive values, so anything else falls through to the linear form. On an
  // axis of 10 to 1000, 100 lies halfway at x 420 when logarithmic, but near 133.6 when linear.
  // Frequencies outside the axis are not clamped; they land outside the panel.
  if (axis.logarithmic && axis.low > 0 && f > 0) {
    return kPlotLeft + std::log(f / axis.low) / std::log(axis.high / axis.low) *
                           (kPlotRight - kPlotLeft);
  }
  return kPlotLeft +
         (f - axis.low) / (axis.high - axis.low) * (kPlotRight - kPlotLeft);
}

double plotBottomDb(double lowestS21Db) {
  // The extra 10 dB leaves room under the deepest point. With no loss at all the sum is -10, the
  // upper limit; -95 would give -110 and is held at -100.
  return std::clamp(std::floor(lowestS21Db / 10.0) * 10.0 - 10.0, -100.0,
                    -10.0);
}

double plotY(double db, double bottomDb) {
  return panelY(db, bottomDb, 0, kPlotTop, kPlotBottom);
}

std::vector<double> roundTicks(double low, double high) {
  const double span = high - low;
  std::vector<double> ticks;
  // Covers an empty or reversed range, and NaN too, because the comparison is negated.
  if (!(span > 0) || !std::isfinite(span)) return ticks;
  const double step = roundStep(span, 10);
  // The small slack at both ends keeps a line that falls on the limit itself. From 57.49 with a
  // step of 10, k starts at 6, and the last line is 130 because 140 is past 137.49.
  for (double k = std::ceil(low / step - 1e-9); k * step <= high * (1 + 1e-12);
       k += 1) {
    // k * step, not a running sum, keeps 0.3 from becoming 0.30000000000004.
    ticks.push_back(k * step);
  }
  return ticks;
}

LogTicks logTicks(double low, double high) {
  LogTicks ticks;
  // No ticks without a positive low end and a finite high end: the logarithm below needs the
  // first, and the loop over decades ends only with the second.
  if (!(low > 0) || !(high > low) || !std::isfinite(high)) return ticks;
  const auto inside = [&](double f) {
    return f >= low * (1 - 1e-9) && f <= high * (1 + 1e-9);
  };
  std::vector<double> all;
  // Starts at the power of ten at or below `low`, so for 30 it starts at 10, and `inside` drops
  // the multiples that come too early.
  for (double decade = std::pow(10.0, std::floor(std::log10(low)));
       decade <= high * (1 + 1e-9); decade *= 10) {
    for (int m = 1; m <= 9; ++m) {
      // Rounded to 12 digits so that 3 x 0.1 is 0.3.
      const double f =
          std::stod(numberText(m * decade, Digits::significant(12)));
      if (!inside(f)) continue;
      all.push_back(f);
      const bool major = m == 1 || m == 2 || m == 5;
      (major ? ticks.labelled : ticks.unlabelled).push_back(f);
    }
  }
  // From 20 to 60 only 20 and 50 would be labelled, so all five multiples are. From 12 to 18 no
  // multiple falls inside, and roundTicks gives 12, 13 and so on to 18. The unlabelled list is
  // cleared because its members are now labelled or replaced.
  if (ticks.labelled.size() < 4) {
    ticks.labelled = all.size() >= 3 ? all : roundTicks(low, high);
    ticks.unlabelled.clear();
  }
  return ticks;
}

double passbandDepthDb(double largestLossDb) {
  // A negative loss, which is gain, counts as none and gives the shallowest panel.
  const double need = 1.2 * std::max(largestLossDb, 0.0);
  for (const double depth : {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 50.0}) {
    if (need <= depth) return depth;
  }
  // The last resort, even for a larger need; panelY then holds deeper values at the panel's floor.
  return 100;
}

std::vector<PlotMark> plotMarks(const CircuitRecord& circuit) {
  std::vector<PlotMark> marks;
  const int kind = static_cast<int>(std::lround(circuit.circuitKind));
  const double scale = static_cast<double>(circuit.frequencyScale);
  const Passband band = recordPassband(circuit);
  if (kind == 1) {
    marks.push_back({1.0 / (2.0 * std::numbers::pi), "1 rad/s", band.upperHz});
  } else if (kind == 4 || kind == 5) {
    // Lower before upper: responsePlotSvg tells the two apart by position alone when it sets their
    // labels left and right.
    marks.push_back({static_cast<double>(circuit.lowerEdgeFrequency) / scale,
                     "lower edge", band.lowerHz});
    marks.push_back({static_cast<double>(circuit.upperEdgeFrequency) / scale,
                     "upper edge", band.upperHz});
  } else {
    // A highpass passes from its cut-off upwards, so its cut-off is the lower limit of the pass
    // band; a lowpass's is the upper.
    marks.push_back({static_cast<double>(circuit.cutoffFrequency) / scale,
                     "cut-off", kind == 3 ? band.lowerHz : band.upperHz});
  }
  return marks;
}

std::string responsePlotSvg(const CircuitRecord& circuit,
                            const PlotRequest& request) {
  constexpr double kLeft = kPlotLeft, kRight = kPlotRight, kTop = kPlotTop,
                   kBottom = kPlotBottom;
  const Passband band = recordPassband(circuit);
  // The unit engineers write for the cut-off or the centre: the largest of
  // Hz to THz in which it is at least 1. A bandstop's unit is its centre's,
  // the notch between its edges (its reference frequency lies a hundred
  // times lower).
  const PrefixedUnit unit =
      prefixedUnit(band.shape == PassbandShape::kLowpass    ? band.upperHz
                   : band.shape == PassbandShape::kHighpass ? band.lowerHz
                   : band.shape == PassbandShape::kBandstop
                       ? std::sqrt(band.lowerHz * band.upperHz)
                       : band.referenceHz(),
                   "Hz", kHertz.prefixes);
  // The one frequency list for all curves. Index i means the same frequency in `hertz`, in db[c]
  // and in delay[c].
  const std::vector<double> hertz = sweepFrequencies(request.sweep);
  // A sweep that starts at 0 has no logarithmic axis, whatever its spacing.
  const bool logarithmic =
      request.sweep.spacing == SweepSpacing::kLogarithmic &&
      request.sweep.startHz > 0;
  FrequencyAxis x{request.sweep.startHz / unit.multiplier,
                  request.sweep.stopHz / unit.multiplier, logarithmic};
  // A sweep of a single frequency would give an axis of no width and a division by zero in plotX.
  if (!(x.high > x.low)) x.high = x.low + 1;

  // Every curve's response, and the ranges the panels need.
  std::vector<std::vector<SParameters>> db;
  std::vector<std::vector<double>> delay;
  // All four extremes start at 0, so the dB axis and the delay axis both include zero, and
  // -lowestDelay further down is never negative.
  double lowest = 0;
  double largestLoss = 0;
  double lowestDelay = 0;
  double highestDelay = 0;
  for (const PlotCurve& curve : request.curves) {
    // Group delay is taken from here and the dB values from ladderResponse; both go by the same
    // index into `hertz`.
    const std::vector<TwoPortResponse> full =
        sweepResponse(curve.ladder, hertz);
    std::vector<SParameters> s;
    std::vector<double> d;
    for (std::size_t i = 0; i < hertz.size(); ++i) {
      const SParameters point = ladderResponse(curve.ladder, hertz[i]);
      s.push_back(point);
      // A delay that is not finite is drawn as 0, so that one such point cannot spoil the panel's
      // scale.
      const double t =
          std::isfinite(full[i].groupDelay) ? full[i].groupDelay : 0.0;
      d.push_back(t);
      // An infinite S21 stays out of the ranges but is still drawn, at the bottom, by panelY.
      if (std::isfinite(point.s21Db)) {
        lowest = std::min(lowest, point.s21Db);
        if (inPassband(band, hertz[i])) {
          largestLoss = std::max(largestLoss, -point.s21Db);
        }
      }
      lowestDelay = std::min(lowestDelay, t);
      highestDelay = std::max(highestDelay, t);
    }
    db.push_back(std::move(s));
    delay.push_back(std::move(d));
  }
  // Must come before bottomDb is computed, so that the axis reaches the mask's lowest line as
  // well.
  if (request.overlay != nullptr) {
    lowest = std::min(lowest, overlayLowestDb(*request.overlay));
  }
  const double bottomDb = plotBottomDb(lowest);
  const double depth = passbandDepthDb(largestLoss);
  // The unit suits the larger magnitude of the two ends, so a mostly negative delay is not shown
  // in too coarse or too fine a unit.
  const PrefixedUnit delayIn =
      prefixedUnit(std::max(highestDelay, -lowestDelay), "s", kDelayUnits);
  double delayHigh = highestDelay / delayIn.multiplier;
  double delayLow = lowestDelay / delayIn.multiplier;
  // A ladder without delay has both ends at 0; the range is opened to 1 so that roundStep gets a
  // positive span.
  if (!(delayHigh > delayLow)) delayHigh = delayLow + 1;
  // Both ends move outwards to whole steps. For 0 to 23 the step is 5 and the axis ends at 25; for
  // -3 to 23 it is 10, and the axis runs from -10 to 30. The slack keeps an end that is already a
  // whole step where it is.
  const double delayStep = roundStep(delayHigh - delayLow, 5);
  delayLow = std::floor(delayLow / delayStep + 1e-9) * delayStep;
  delayHigh = std::ceil(delayHigh / delayStep - 1e-9) * delayStep;
  if (!(delayHigh > delayLow)) delayHigh = delayLow + delayStep;

  const auto px = [&](double f) { return plotX(x, f); };
  std::string svg;
  const auto add = [&](const std::string& text) { svg += text + "\n"; };
  const auto hline = [&](double y, const char* colour) {
    add("<line x1=\"" + px1(kLeft) + "\" y1=\"" + px1(y) + "\" x2=\"" +
        px1(kRight) + "\" y2=\"" + px1(y) + "\" stroke=\"" + colour + "\"/>");
  };
  const auto yLabel = [&](double y, const std::string& text) {
    add("<text x=\"" + px1(kLeft - 6) + "\" y=\"" + px1(y) +
        "\" text-anchor=\"end\" dominant-baseline=\"middle\">" + text +
        "</text>");
  };
  const auto frame = [&](double top, double bottom) {
    add("<rect x=\"" + px1(kLeft) + "\" y=\"" + px1(top) + "\" width=\"" +
        px1(kRight - kLeft) + "\" height=\"" + px1(bottom - top) +
        "\" fill=\"none\" stroke=\"black\"/>");
  };
  const auto sideTitle = [&](double top, double bottom,
                             const std::string& text) {
    // The rotation turns about the text's own anchor point, so the title stays centred on its
    // panel.
    const std::string middle = px1((top + bottom) / 2);
    add("<text x=\"18\" y=\"" + middle +
        "\" text-anchor=\"middle\" transform=\"rotate(-90 18 " + middle +
        ")\">" + text + "</text>");
  };

  add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  add("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      std::to_string(kWidth) + "\" height=\"" + std::to_string(kHeight) +
      "\" viewBox=\"0 0 " + std::to_string(kWidth) + " " +
      std::to_string(kHeight) +
      "\" font-family=\"sans-serif\" font-size=\"12\">");
  add("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>");
  add("<text x=\"" + px1((kLeft + kRight) / 2) +
      "\" y=\"22\" text-anchor=\"middle\" font-size=\"15\">" +
      escaped(request.title) + "</text>");

  // Horizontal grids: 10 dB steps, the pass band's fifths, the delay's
  // round steps.
  for (double level = 0; level >= bottomDb - 1e-9; level -= 10) {
    const double y = plotY(level, bottomDb);
    hline(y, "#dddddd");
    yLabel(y, numberText(level, Digits::decimals(0)));
  }
  for (int k = 0; k <= 5; ++k) {
    const double level = -depth * k / 5;
    const double y = panelY(level, -depth, 0, kZoomTop, kZoomBottom);
    hline(y, "#dddddd");
    // For k = 0 the level is -0.0, and adding 0.0 makes it +0.0, so the label carries no minus
    // sign.
    yLabel(y, tickText(level + 0.0));
  }
  // delayLow is a whole multiple of delayStep by now, so k counts whole steps and a line falls on
  // zero delay.
  for (double k = std::round(delayLow / delayStep);
       k * delayStep <= delayHigh + delayStep * 1e-9; k += 1) {
    const double y =
        panelY(k * delayStep, delayLow, delayHigh, kDelayTop, kDelayBottom);
    hline(y, "#dddddd");
    yLabel(y, tickText(k * delayStep + 0.0));
  }

  // Vertical grid lines through all three panels, labelled below the last.
  const auto vline = [&](double f, const char* colour, const char* dash) {
    const std::string xs = px1(px(f));
    for (const auto& [top, bottom] :
         {std::pair{kTop, kBottom}, std::pair{kZoomTop, kZoomBottom},
          std::pair{kDelayTop, kDelayBottom}}) {
      add("<line x1=\"" + xs + "\" y1=\"" + px1(top) + "\" x2=\"" + xs +
          "\" y2=\"" + px1(bottom) + "\" stroke=\"" + colour + "\"" + dash +
          "/>");
    }
  };
  std::vector<double> labelled;
  if (logarithmic) {
    const LogTicks ticks = logTicks(x.low, x.high);
    // Drawn first, so that the darker labelled lines lie on top.
    for (const double f : ticks.unlabelled) vline(f, "#eeeeee", "");
    labelled = ticks.labelled;
  } else {
    labelled = roundTicks(x.low, x.high);
  }
  for (const double f : labelled) {
    vline(f, "#dddddd", "");
    add("<text x=\"" + px1(px(f)) + "\" y=\"" + px1(kDelayBottom + 16) +
        "\" text-anchor=\"middle\">" + tickText(f) + "</text>");
  }
  // After the grids, so that the black borders cover the ends of the grid lines.
  frame(kTop, kBottom);
  frame(kZoomTop, kZoomBottom);
  frame(kDelayTop, kDelayBottom);
  add("<text x=\"" + px1((kLeft + kRight) / 2) + "\" y=\"" +
      px1(kDelayBottom + 40) + "\" text-anchor=\"middle\">Frequency (" +
      unit.name + ")</text>");
  sideTitle(kTop, kBottom, "S21, S11 (dB)");
  sideTitle(kZoomTop, kZoomBottom, "pass band S21 (dB)");
  sideTitle(kDelayTop, kDelayBottom, "group delay (" + delayIn.name + ")");

  // The cut-off or the band edges, labelled with their unit.
  const std::vector<PlotMark> marks = plotMarks(circuit);
  for (std::size_t m = 0; m < marks.size(); ++m) {
    // Uses `hertz` and not `at`, because the plot's unit is chosen here and can differ from the
    // record's.
    const double f = marks[m].hertz / unit.multiplier;
    // plotX does not clamp, so a mark outside the sweep would be drawn beside the panels.
    if (!(f >= x.low && f <= x.high)) continue;
    vline(f, "#444444", " stroke-dasharray=\"6 4\"");
    // A band's lower edge is labelled to the left of its line, the upper
    // to the right, so that close edges keep their labels apart.
    const bool pair = marks.size() == 2;
    const char* anchor = !pair ? "middle" : m == 0 ? "end" : "start";
    const double shift = !pair ? 0 : m == 0 ? -3 : 3;
    add("<text x=\"" + px1(px(f) + shift) + "\" y=\"" + px1(kTop - 6) +
        "\" text-anchor=\"" + anchor + "\">" + marks[m].label + " " +
        unitText(marks[m].hertz, unit, Digits::significant(6)) + "</text>");
  }

  if (request.overlay != nullptr) {
    // Before the curves, which therefore stay visible over the mask. The overlay receives the same
    // axis, unit and bottomDb as they use.
    svg += overlaySvg(*request.overlay, x, unit.multiplier, bottomDb);
  }

  // The curves: S21 blue, S11 red, delay green; a design beside its build
  // dashed.
  const auto polyline = [&](const std::vector<double>& ys, const char* colour,
                            bool dashed) {
    std::string points;
    for (std::size_t i = 0; i < hertz.size(); ++i) {
      // `ys` must hold one pixel value for each sweep frequency, in the same order.
      points += px2(px(hertz[i] / unit.multiplier)) + "," + px2(ys[i]) + " ";
    }
    add(std::string("<polyline fill=\"none\" stroke=\"") + colour +
        "\" stroke-width=\"2\"" + (dashed ? " stroke-dasharray=\"8 5\"" : "") +
        " points=\"" + points + "\"/>");
  };
  constexpr char kS21Colour[] = "#1f4fbf";
  constexpr char kS11Colour[] = "#c0392b";
  constexpr char kDelayColour[] = "#1e8449";
  for (std::size_t c = 0; c < request.curves.size(); ++c) {
    const bool dashed = request.curves[c].dashed;
    std::vector<double> s21, s11, zoom, t;
    for (std::size_t i = 0; i < hertz.size(); ++i) {
      s21.push_back(plotY(db[c][i].s21Db, bottomDb));
      s11.push_back(plotY(db[c][i].s11Db, bottomDb));
      zoom.push_back(panelY(db[c][i].s21Db, -depth, 0, kZoomTop, kZoomBottom));
      // delayLow and delayHigh are in the unit chosen for the panel, so the delay in seconds is
      // converted first.
      t.push_back(panelY(delay[c][i] / delayIn.multiplier, delayLow, delayHigh,
                         kDelayTop, kDelayBottom));
    }
    polyline(s21, kS21Colour, dashed);
    polyline(s11, kS11Colour, dashed);
    polyline(zoom, kS21Colour, dashed);
    polyline(t, kDelayColour, dashed);
  }

  // The legend, in a row below the frequency axis where no curve runs:
  // a stroke of each curve and what it is.
  std::vector<std::pair<std::string, std::pair<const char*, bool>>> entries;
  for (const PlotCurve& curve : request.curves) {
    // The name goes into markup, so it is escaped here, once; the legend writes the label as it
    // stands.
    const std::string name =
        curve.name.empty() ? "" : " " + escaped(curve.name);
    entries.push_back({"S21" + name, {kS21Colour, curve.dashed}});
    entries.push_back({"S11" + name, {kS11Colour, curve.dashed}});
    entries.push_back({"delay" + name, {kDelayColour, curve.dashed}});
  }
  // The entries share the width evenly: one curve has three, 233.3 pixels apart, and two curves
  // have six, 116.7 apart. Each text starts 34 pixels in, clear of its 28 pixel stroke.
  const double spacing = (kRight - kLeft) / static_cast<double>(entries.size());
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const double at = kLeft + spacing * static_cast<double>(e);
    const auto& [label, style] = entries[e];
    add("<line x1=\"" + px1(at) + "\" y1=\"" + px1(kHeight - 18) + "\" x2=\"" +
        px1(at + 28) + "\" y2=\"" + px1(kHeight - 18) + "\" stroke=\"" +
        style.first + "\" stroke-width=\"2\"" +
        (style.second ? " stroke-dasharray=\"8 5\"" : "") + "/>");
    add("<text x=\"" + px1(at + 34) + "\" y=\"" + px1(kHeight - 14) +
        "\" fill=\"" + style.first + "\">" + label + "</text>");
  }
  add("</svg>");
  return svg;
}

}  // namespace korvel::cli
