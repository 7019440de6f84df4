#include "cli/outputs/plot.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cli/outputs/mask_plot.h"
#include "cli/outputs/report.h"
#include "cli/text/shell_text.h"
#include "core/drawing/markup_text.h"
#include "numtext/engineering_units.h"

namespace korvel::cli {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 840;

// The three panels, top to bottom: S21 and S11, the pass band's S21, the
// group delay. They share the frequency axis.
struct Panel {
  double top;
  double bottom;
};
constexpr Panel kResponsePanel{kPlotTop, kPlotBottom};
constexpr Panel kPassbandPanel{480, 600};
constexpr Panel kDelayPanel{640, 760};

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
  if (!std::isfinite(value) || value < low) value = low;
  if (value > high) value = high;
  return top + (high - value) / (high - low) * (bottom - top);
}

// A round step of 1, 2 or 5 times a power of ten that divides `span` into
// at most `most` intervals.
double roundStep(double span, double most) {
  const double decade = std::pow(10.0, std::floor(std::log10(span / most)));
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (span / (factor * decade) <= most * (1 + 1e-9)) return factor * decade;
  }
  return 10 * decade;
}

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
  if (axis.logarithmic && axis.low > 0 && f > 0) {
    return kPlotLeft + std::log(f / axis.low) / std::log(axis.high / axis.low) *
                           (kPlotRight - kPlotLeft);
  }
  return kPlotLeft +
         (f - axis.low) / (axis.high - axis.low) * (kPlotRight - kPlotLeft);
}

double plotBottomDb(double lowestS21Db) {
  return std::clamp(std::floor(lowestS21Db / 10.0) * 10.0 - 10.0, -100.0,
                    -10.0);
}

double plotY(double db, double bottomDb) {
  return panelY(db, bottomDb, 0, kPlotTop, kPlotBottom);
}

std::vector<double> roundTicks(double low, double high) {
  const double span = high - low;
  std::vector<double> ticks;
  if (!(span > 0) || !std::isfinite(span)) return ticks;
  const double step = roundStep(span, 10);
  for (double k = std::ceil(low / step - 1e-9); k * step <= high * (1 + 1e-12);
       k += 1) {
    // k * step, not a running sum, keeps 0.3 from becoming 0.30000000000004.
    ticks.push_back(k * step);
  }
  return ticks;
}

LogTicks logTicks(double low, double high) {
  LogTicks ticks;
  if (!(low > 0) || !(high > low) || !std::isfinite(high)) return ticks;
  const auto inside = [&](double f) {
    return f >= low * (1 - 1e-9) && f <= high * (1 + 1e-9);
  };
  std::vector<double> all;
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
  if (ticks.labelled.size() < 4) {
    ticks.labelled = all.size() >= 3 ? all : roundTicks(low, high);
    ticks.unlabelled.clear();
  }
  return ticks;
}

double passbandDepthDb(double largestLossDb) {
  const double need = 1.2 * std::max(largestLossDb, 0.0);
  for (const double depth : {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 50.0}) {
    if (need <= depth) return depth;
  }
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
    marks.push_back({static_cast<double>(circuit.lowerEdgeFrequency) / scale,
                     "lower edge", band.lowerHz});
    marks.push_back({static_cast<double>(circuit.upperEdgeFrequency) / scale,
                     "upper edge", band.upperHz});
  } else {
    marks.push_back({static_cast<double>(circuit.cutoffFrequency) / scale,
                     "cut-off", kind == 3 ? band.lowerHz : band.upperHz});
  }
  return marks;
}

namespace {

// The curves' colours: S21 blue, S11 red, delay green.
constexpr char kS21Colour[] = "#1f4fbf";
constexpr char kS11Colour[] = "#c0392b";
constexpr char kDelayColour[] = "#1e8449";
constexpr char kGridColour[] = "#dddddd";

// One curve's response at the sweep's frequencies.
struct SweptCurve {
  std::vector<SParameters> s;
  std::vector<double> delay;  // seconds; 0 where it is not finite
};

// What the curves reach, which the panels' scales must hold.
struct CurveRanges {
  double lowestDb = 0;       // the deepest finite S21
  double largestLossDb = 0;  // the largest finite loss in the pass band
  double lowestDelay = 0;
  double highestDelay = 0;
};

std::vector<SweptCurve> sweptCurves(const std::vector<PlotCurve>& curves,
                                    const std::vector<double>& hertz,
                                    const Passband& band, CurveRanges& ranges) {
  std::vector<SweptCurve> swept;
  for (const PlotCurve& curve : curves) {
    const std::vector<TwoPortResponse> full =
        sweepResponse(curve.ladder, hertz);
    SweptCurve out;
    for (std::size_t i = 0; i < hertz.size(); ++i) {
      const SParameters point = ladderResponse(curve.ladder, hertz[i]);
      out.s.push_back(point);
      const double t =
          std::isfinite(full[i].groupDelay) ? full[i].groupDelay : 0.0;
      out.delay.push_back(t);
      if (std::isfinite(point.s21Db)) {
        ranges.lowestDb = std::min(ranges.lowestDb, point.s21Db);
        if (inPassband(band, hertz[i])) {
          ranges.largestLossDb = std::max(ranges.largestLossDb, -point.s21Db);
        }
      }
      ranges.lowestDelay = std::min(ranges.lowestDelay, t);
      ranges.highestDelay = std::max(ranges.highestDelay, t);
    }
    swept.push_back(std::move(out));
  }
  return swept;
}

// The unit engineers write for the cut-off or the centre: the largest of Hz
// to THz in which it is at least 1. A bandstop's unit is its centre's, the
// notch between its edges (its reference frequency lies a hundred times
// lower).
PrefixedUnit axisUnit(const Passband& band) {
  return prefixedUnit(band.shape == PassbandShape::kLowpass    ? band.upperHz
                      : band.shape == PassbandShape::kHighpass ? band.lowerHz
                      : band.shape == PassbandShape::kBandstop
                          ? std::sqrt(band.lowerHz * band.upperHz)
                          : band.referenceHz(),
                      "Hz", kHertz.prefixes);
}

// The sweep's span in `unit`, logarithmic for a log sweep; never empty.
FrequencyAxis frequencyAxis(const Sweep& sweep, const PrefixedUnit& unit) {
  const bool logarithmic =
      sweep.spacing == SweepSpacing::kLogarithmic && sweep.startHz > 0;
  FrequencyAxis x{sweep.startHz / unit.multiplier,
                  sweep.stopHz / unit.multiplier, logarithmic};
  if (!(x.high > x.low)) x.high = x.low + 1;
  return x;
}

// The delay panel's scale: the unit its largest delay asks for, and a range
// of whole round steps (at most five) that holds every delay.
struct DelayScale {
  PrefixedUnit unit;
  double low = 0;
  double high = 1;
  double step = 1;
};

DelayScale delayScale(double lowestDelay, double highestDelay) {
  DelayScale scale;
  scale.unit =
      prefixedUnit(std::max(highestDelay, -lowestDelay), "s", kDelayUnits);
  scale.high = highestDelay / scale.unit.multiplier;
  scale.low = lowestDelay / scale.unit.multiplier;
  if (!(scale.high > scale.low)) scale.high = scale.low + 1;
  scale.step = roundStep(scale.high - scale.low, 5);
  scale.low = std::floor(scale.low / scale.step + 1e-9) * scale.step;
  scale.high = std::ceil(scale.high / scale.step - 1e-9) * scale.step;
  if (!(scale.high > scale.low)) scale.high = scale.low + scale.step;
  return scale;
}

// Where everything lands: the frequency axis, the first panel's floor, the
// pass-band panel's depth and the delay panel's scale.
struct PlotScales {
  PrefixedUnit unit;  // the frequency axis's
  FrequencyAxis x;
  double bottomDb = -10;
  double depthDb = 1;
  DelayScale delay;

  double delayY(double seconds) const {
    return panelY(seconds / delay.unit.multiplier, delay.low, delay.high,
                  kDelayPanel.top, kDelayPanel.bottom);
  }
  double passbandY(double db) const {
    return panelY(db, -depthDb, 0, kPassbandPanel.top, kPassbandPanel.bottom);
  }
};

PlotScales plotScales(const Passband& band, const Sweep& sweep,
                      const CurveRanges& ranges) {
  PlotScales scales;
  scales.unit = axisUnit(band);
  scales.x = frequencyAxis(sweep, scales.unit);
  scales.bottomDb = plotBottomDb(ranges.lowestDb);
  scales.depthDb = passbandDepthDb(ranges.largestLossDb);
  scales.delay = delayScale(ranges.lowestDelay, ranges.highestDelay);
  return scales;
}

// The SVG text being written, an element a line, and the elements the
// panels share.
class PlotSvg {
 public:
  explicit PlotSvg(const FrequencyAxis& x) : x_(x) {}

  void add(const std::string& element) { svg_ += element + "\n"; }
  void append(const std::string& elements) { svg_ += elements; }
  double x(double f) const { return plotX(x_, f); }

  // A grid line across the panels' width at `y`.
  void levelLine(double y, const char* colour) {
    add("<line x1=\"" + px1(kPlotLeft) + "\" y1=\"" + px1(y) + "\" x2=\"" +
        px1(kPlotRight) + "\" y2=\"" + px1(y) + "\" stroke=\"" + colour +
        "\"/>");
  }
  // A level's label, left of the panels.
  void levelLabel(double y, const std::string& text) {
    add("<text x=\"" + px1(kPlotLeft - 6) + "\" y=\"" + px1(y) +
        "\" text-anchor=\"end\" dominant-baseline=\"middle\">" + text +
        "</text>");
  }
  // A line at frequency `f` through all three panels.
  void frequencyLine(double f, const char* colour, const char* dash) {
    const std::string xs = px1(x(f));
    for (const Panel& panel : {kResponsePanel, kPassbandPanel, kDelayPanel}) {
      add("<line x1=\"" + xs + "\" y1=\"" + px1(panel.top) + "\" x2=\"" + xs +
          "\" y2=\"" + px1(panel.bottom) + "\" stroke=\"" + colour + "\"" +
          dash + "/>");
    }
  }
  void frame(const Panel& panel) {
    add("<rect x=\"" + px1(kPlotLeft) + "\" y=\"" + px1(panel.top) +
        "\" width=\"" + px1(kPlotRight - kPlotLeft) + "\" height=\"" +
        px1(panel.bottom - panel.top) + "\" fill=\"none\" stroke=\"black\"/>");
  }
  // A panel's title, turned upright along its left side.
  void sideTitle(const Panel& panel, const std::string& text) {
    const std::string middle = px1((panel.top + panel.bottom) / 2);
    add("<text x=\"18\" y=\"" + middle +
        "\" text-anchor=\"middle\" transform=\"rotate(-90 18 " + middle +
        ")\">" + text + "</text>");
  }

  std::string finish() {
    add("</svg>");
    return std::move(svg_);
  }

 private:
  FrequencyAxis x_;
  std::string svg_;
};

// The XML declaration, the <svg> element, the white background and the
// title above the panels.
void openDocument(PlotSvg& svg, const std::string& title) {
  svg.add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  svg.add("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
          std::to_string(kWidth) + "\" height=\"" + std::to_string(kHeight) +
          "\" viewBox=\"0 0 " + std::to_string(kWidth) + " " +
          std::to_string(kHeight) +
          "\" font-family=\"sans-serif\" font-size=\"12\">");
  svg.add("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>");
  svg.add("<text x=\"" + px1((kPlotLeft + kPlotRight) / 2) +
          "\" y=\"22\" text-anchor=\"middle\" font-size=\"15\">" +
          escaped(title) + "</text>");
}

// The horizontal grids, labelled: 10 dB steps, the pass band's fifths, the
// delay's round steps.
void drawLevelGrids(PlotSvg& svg, const PlotScales& scales) {
  for (double level = 0; level >= scales.bottomDb - 1e-9; level -= 10) {
    const double y = plotY(level, scales.bottomDb);
    svg.levelLine(y, kGridColour);
    svg.levelLabel(y, numberText(level, Digits::decimals(0)));
  }
  for (int k = 0; k <= 5; ++k) {
    const double level = -scales.depthDb * k / 5;
    const double y = scales.passbandY(level);
    svg.levelLine(y, kGridColour);
    svg.levelLabel(y, tickText(level + 0.0));
  }
  const DelayScale& delay = scales.delay;
  for (double k = std::round(delay.low / delay.step);
       k * delay.step <= delay.high + delay.step * 1e-9; k += 1) {
    const double y = panelY(k * delay.step, delay.low, delay.high,
                            kDelayPanel.top, kDelayPanel.bottom);
    svg.levelLine(y, kGridColour);
    svg.levelLabel(y, tickText(k * delay.step + 0.0));
  }
}

// The vertical grid lines through all three panels, labelled below the
// last: a log axis's unlabelled lines first, lighter.
void drawFrequencyGrid(PlotSvg& svg, const FrequencyAxis& x) {
  std::vector<double> labelled;
  if (x.logarithmic) {
    const LogTicks ticks = logTicks(x.low, x.high);
    for (const double f : ticks.unlabelled) svg.frequencyLine(f, "#eeeeee", "");
    labelled = ticks.labelled;
  } else {
    labelled = roundTicks(x.low, x.high);
  }
  for (const double f : labelled) {
    svg.frequencyLine(f, kGridColour, "");
    svg.add("<text x=\"" + px1(svg.x(f)) + "\" y=\"" +
            px1(kDelayPanel.bottom + 16) + "\" text-anchor=\"middle\">" +
            tickText(f) + "</text>");
  }
}

// The panels' frames, the frequency axis's title and each panel's.
void drawFramesAndTitles(PlotSvg& svg, const PlotScales& scales) {
  svg.frame(kResponsePanel);
  svg.frame(kPassbandPanel);
  svg.frame(kDelayPanel);
  svg.add("<text x=\"" + px1((kPlotLeft + kPlotRight) / 2) + "\" y=\"" +
          px1(kDelayPanel.bottom + 40) +
          "\" text-anchor=\"middle\">Frequency (" + scales.unit.name +
          ")</text>");
  svg.sideTitle(kResponsePanel, "S21, S11 (dB)");
  svg.sideTitle(kPassbandPanel, "pass band S21 (dB)");
  svg.sideTitle(kDelayPanel, "group delay (" + scales.delay.unit.name + ")");
}

// The cut-off or the band edges on the axis, dashed, labelled with their
// unit above the first panel.
void drawMarks(PlotSvg& svg, const std::vector<PlotMark>& marks,
               const PlotScales& scales) {
  for (std::size_t m = 0; m < marks.size(); ++m) {
    const double f = marks[m].hertz / scales.unit.multiplier;
    if (!(f >= scales.x.low && f <= scales.x.high)) continue;
    svg.frequencyLine(f, "#444444", " stroke-dasharray=\"6 4\"");
    // A band's lower edge is labelled to the left of its line, the upper
    // to the right, so that close edges keep their labels apart.
    const bool pair = marks.size() == 2;
    const char* anchor = !pair ? "middle" : m == 0 ? "end" : "start";
    const double shift = !pair ? 0 : m == 0 ? -3 : 3;
    svg.add("<text x=\"" + px1(svg.x(f) + shift) + "\" y=\"" +
            px1(kPlotTop - 6) + "\" text-anchor=\"" + anchor + "\">" +
            marks[m].label + " " +
            unitText(marks[m].hertz, scales.unit, Digits::significant(6)) +
            "</text>");
  }
}

// Each curve's S21 and S11, its pass-band S21 and its delay, one polyline
// each; a design beside its build dashed.
void drawCurves(PlotSvg& svg, const std::vector<double>& hertz,
                const std::vector<SweptCurve>& swept,
                const std::vector<PlotCurve>& curves,
                const PlotScales& scales) {
  const auto polyline = [&](const std::vector<double>& ys, const char* colour,
                            bool dashed) {
    std::string points;
    for (std::size_t i = 0; i < hertz.size(); ++i) {
      points += px2(svg.x(hertz[i] / scales.unit.multiplier)) + "," +
                px2(ys[i]) + " ";
    }
    svg.add(std::string("<polyline fill=\"none\" stroke=\"") + colour +
            "\" stroke-width=\"2\"" +
            (dashed ? " stroke-dasharray=\"8 5\"" : "") + " points=\"" +
            points + "\"/>");
  };
  for (std::size_t c = 0; c < curves.size(); ++c) {
    const bool dashed = curves[c].dashed;
    std::vector<double> s21, s11, zoom, t;
    for (std::size_t i = 0; i < hertz.size(); ++i) {
      s21.push_back(plotY(swept[c].s[i].s21Db, scales.bottomDb));
      s11.push_back(plotY(swept[c].s[i].s11Db, scales.bottomDb));
      zoom.push_back(scales.passbandY(swept[c].s[i].s21Db));
      t.push_back(scales.delayY(swept[c].delay[i]));
    }
    polyline(s21, kS21Colour, dashed);
    polyline(s11, kS11Colour, dashed);
    polyline(zoom, kS21Colour, dashed);
    polyline(t, kDelayColour, dashed);
  }
}

// The legend, in a row below the frequency axis where no curve runs: a
// stroke of each curve and what it is.
void drawLegend(PlotSvg& svg, const std::vector<PlotCurve>& curves) {
  struct Entry {
    std::string label;
    const char* colour;
    bool dashed;
  };
  std::vector<Entry> entries;
  for (const PlotCurve& curve : curves) {
    const std::string name =
        curve.name.empty() ? "" : " " + escaped(curve.name);
    entries.push_back({"S21" + name, kS21Colour, curve.dashed});
    entries.push_back({"S11" + name, kS11Colour, curve.dashed});
    entries.push_back({"delay" + name, kDelayColour, curve.dashed});
  }
  const double spacing =
      (kPlotRight - kPlotLeft) / static_cast<double>(entries.size());
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const double at = kPlotLeft + spacing * static_cast<double>(e);
    const Entry& entry = entries[e];
    svg.add("<line x1=\"" + px1(at) + "\" y1=\"" + px1(kHeight - 18) +
            "\" x2=\"" + px1(at + 28) + "\" y2=\"" + px1(kHeight - 18) +
            "\" stroke=\"" + entry.colour + "\" stroke-width=\"2\"" +
            (entry.dashed ? " stroke-dasharray=\"8 5\"" : "") + "/>");
    svg.add("<text x=\"" + px1(at + 34) + "\" y=\"" + px1(kHeight - 14) +
            "\" fill=\"" + entry.colour + "\">" + entry.label + "</text>");
  }
}

}  // namespace

std::string responsePlotSvg(const CircuitRecord& circuit,
                            const PlotRequest& request) {
  const Passband band = recordPassband(circuit);
  const std::vector<double> hertz = sweepFrequencies(request.sweep);
  CurveRanges ranges;
  const std::vector<SweptCurve> swept =
      sweptCurves(request.curves, hertz, band, ranges);
  if (request.overlay != nullptr) {
    ranges.lowestDb =
        std::min(ranges.lowestDb, overlayLowestDb(*request.overlay));
  }
  const PlotScales scales = plotScales(band, request.sweep, ranges);

  PlotSvg svg(scales.x);
  openDocument(svg, request.title);
  drawLevelGrids(svg, scales);
  drawFrequencyGrid(svg, scales.x);
  drawFramesAndTitles(svg, scales);
  drawMarks(svg, plotMarks(circuit), scales);
  if (request.overlay != nullptr) {
    svg.append(overlaySvg(*request.overlay, scales.x, scales.unit.multiplier,
                          scales.bottomDb));
  }
  drawCurves(svg, hertz, swept, request.curves, scales);
  drawLegend(svg, request.curves);
  return svg.finish();
}

}  // namespace korvel::cli
