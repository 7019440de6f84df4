#include "cli/outputs/plot.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include "cli/outputs/mask_plot.h"
#include "cli/outputs/report.h"
#include "cli/text/shell_text.h"
#include "core/drawing/markup_text.h"
#include "core/ladder/fast_ladder.h"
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

// `value` to `decimals` places, as printf's %.*f writes it (both round the
// exact binary value to nearest), without its cost.
void appendFixed(std::string& text, double value, int decimals) {
  std::array<char, 64> digits;
  const std::to_chars_result result =
      std::to_chars(digits.data(), digits.data() + digits.size(), value,
                    std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) {
    text += numberText(value, Digits::decimals(decimals));
    return;
  }
  text.append(digits.data(), result.ptr);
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
  std::string text;
  appendFixed(text, pixels, 1);
  return text;
}

std::string px2(double pixels) {
  std::string text;
  appendFixed(text, pixels, 2);
  return text;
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

// One curve's response at the sweep's frequencies: S21 and S11 in dB, the
// group delay in seconds (0 where it is not finite).
struct SweptCurve {
  std::vector<double> s21Db;
  std::vector<double> s11Db;
  std::vector<double> delay;
};

// What the curves reach, which the panels' scales must hold.
struct CurveRanges {
  double lowestDb = 0;       // the deepest finite S21
  double largestLossDb = 0;  // the largest finite loss in the pass band
  double lowestDelay = 0;
  double highestDelay = 0;
};

// The response of one ladder from its compiled form: S21 and S11 from the
// two power ratios, |S21|^2 = 1 / loss and |S11|^2 = reflected / loss
// (within a few units in the last place of what the general evaluator
// gives, far below what a pixel shows); the delay -d(arg S21)/dω =
// d(arg Δ)/dω = Re(Δ'(s)/Δ(s)) at s = jω, from the chain's derivative.
// Block by block, so that the scratch space stays small whatever the
// sweep's length.
SweptCurve sweptCurve(const Ladder& ladder, const std::vector<double>& hertz) {
  FastLadder fast(ladder);
  SweptCurve out;
  const std::size_t n = hertz.size();
  out.s21Db.resize(n);
  out.s11Db.resize(n);
  out.delay.resize(n);
  constexpr std::size_t kBlock = 512;
  std::array<double, kBlock> omega, inverse, loss, reflected;
  for (std::size_t start = 0; start < n; start += kBlock) {
    const std::size_t count = std::min(kBlock, n - start);
    for (std::size_t i = 0; i < count; ++i) {
      omega[i] = 2.0 * std::numbers::pi * hertz[start + i];
      inverse[i] = 1.0 / omega[i];
    }
    fast.evaluate(
        std::span(omega.data(), count), std::span(inverse.data(), count),
        std::span(loss.data(), count), std::span(reflected.data(), count));
    for (std::size_t i = 0; i < count; ++i) {
      out.s21Db[start + i] = -10.0 * std::log10(loss[i]);
      out.s11Db[start + i] = 10.0 * std::log10(reflected[i] / loss[i]);
      const FastLadder::ChainSlope chain = fast.chainAt({0.0, omega[i]}, false);
      const double t = (chain.derivative / chain.value).real();
      out.delay[start + i] = std::isfinite(t) ? t : 0.0;
    }
  }
  return out;
}

std::vector<SweptCurve> sweptCurves(const std::vector<PlotCurve>& curves,
                                    const std::vector<double>& hertz,
                                    const Passband& band, CurveRanges& ranges) {
  std::vector<SweptCurve> swept;
  for (const PlotCurve& curve : curves) {
    SweptCurve out = sweptCurve(curve.ladder, hertz);
    for (std::size_t i = 0; i < hertz.size(); ++i) {
      const double db = out.s21Db[i];
      if (std::isfinite(db)) {
        ranges.lowestDb = std::min(ranges.lowestDb, db);
        if (inPassband(band, hertz[i])) {
          ranges.largestLossDb = std::max(ranges.largestLossDb, -db);
        }
      }
      ranges.lowestDelay = std::min(ranges.lowestDelay, out.delay[i]);
      ranges.highestDelay = std::max(ranges.highestDelay, out.delay[i]);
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

// A box of text or of a part of a curve, in pixels: left, top, width,
// height.
struct Box {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
};

bool overlapping(const Box& p, const Box& q) {
  return p.x < q.x + q.w && q.x < p.x + p.w && p.y < q.y + q.h &&
         q.y < p.y + p.h;
}

bool within(const Box& inner, const Box& outer) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

// The box a label of 12 px sans-serif text takes: 0.62 em a character
// (wider than any proportional font's average), from 10 px above its
// baseline to 3 px below; `anchor` as the text-anchor attribute says.
enum class Anchor { kStart, kMiddle, kEnd };
Box textBox(double x, double baseline, const std::string& text, Anchor anchor) {
  double characters = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) characters += 1;
  }
  const double w = characters * 0.62 * 12;
  const double left = anchor == Anchor::kStart    ? x
                      : anchor == Anchor::kMiddle ? x - w / 2
                                                  : x - w;
  return {left, baseline - 10, w, 13};
}

const char* anchorName(Anchor anchor) {
  return anchor == Anchor::kStart    ? "start"
         : anchor == Anchor::kMiddle ? "middle"
                                     : "end";
}

// A point of a curve in pixels.
struct Pixel {
  double x = 0;
  double y = 0;
};
using Polyline = std::vector<Pixel>;

// Whether the segment a-b passes through the box (Liang and Barsky's
// clipping of the segment to the box).
bool crosses(const Pixel& a, const Pixel& b, const Box& box) {
  double t0 = 0;
  double t1 = 1;
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const std::array<double, 4> p = {-dx, dx, -dy, dy};
  const std::array<double, 4> q = {a.x - box.x, box.x + box.w - a.x,
                                   a.y - box.y, box.y + box.h - a.y};
  for (std::size_t k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  return true;
}

bool crosses(const Polyline& line, const Box& box) {
  if (line.size() == 1) return crosses(line[0], line[0], box);
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (crosses(line[i - 1], line[i], box)) return true;
  }
  return false;
}

// The points of a sweep worth drawing, by index: in each pixel column (the
// points whose x has the same whole part, one after another), the first
// and the last of them and the lowest and the highest value among them, in
// the order they come. Nothing that can be seen is lost, a peak narrower
// than a column included, and a sweep of fewer points than columns keeps
// every point. A value that is not a number counts as the lowest.
std::vector<std::size_t> shownPoints(const std::vector<double>& xs,
                                     const std::vector<double>& values) {
  const auto key = [](double v) {
    return std::isnan(v) ? -std::numeric_limits<double>::infinity() : v;
  };
  std::vector<std::size_t> shown;
  std::size_t first = 0;
  const std::size_t n = xs.size();
  while (first < n) {
    const double column = std::floor(xs[first]);
    std::size_t last = first;
    std::size_t lowest = first;
    std::size_t highest = first;
    while (last + 1 < n && std::floor(xs[last + 1]) == column) {
      ++last;
      if (key(values[last]) < key(values[lowest])) lowest = last;
      if (key(values[last]) > key(values[highest])) highest = last;
    }
    std::array<std::size_t, 4> picks = {first, lowest, highest, last};
    std::sort(picks.begin(), picks.end());
    for (std::size_t k = 0; k < picks.size(); ++k) {
      if (k == 0 || picks[k] != picks[k - 1]) shown.push_back(picks[k]);
    }
    first = last + 1;
  }
  return shown;
}

// The y pixel of `value` in a panel from `top` (value `high`) to `bottom`
// (value `low`): above `high` it stays at the top; below `low` it lies
// past the bottom, infinitely far for -infinity and for what is not a
// number, so that the curve can be cut where it leaves the panel.
double openY(double value, double low, double high, double top, double bottom) {
  if (std::isnan(value) || value == -std::numeric_limits<double>::infinity()) {
    return std::numeric_limits<double>::infinity();
  }
  if (value > high) value = high;
  return top + (high - value) / (high - low) * (bottom - top);
}

// The parts of a curve inside its panel, whose floor is at `bottom`: each
// part runs from where the curve comes up through the floor (or from the
// sweep's start) to where it goes down through it (or to the sweep's
// end); a point infinitely far below leaves the panel at its own
// frequency.
std::vector<Polyline> clippedRuns(const Polyline& points, double bottom) {
  std::vector<Polyline> runs;
  Polyline run;
  const auto crossing = [&](const Pixel& in, const Pixel& out) {
    if (!std::isfinite(out.y)) return Pixel{out.x, bottom};
    const double t = (bottom - in.y) / (out.y - in.y);
    return Pixel{in.x + t * (out.x - in.x), bottom};
  };
  const auto push = [&](const Pixel& p) {
    if (run.empty() || run.back().x != p.x || run.back().y != p.y) {
      run.push_back(p);
    }
  };
  for (std::size_t i = 0; i < points.size(); ++i) {
    const bool inside = points[i].y <= bottom;
    if (i > 0) {
      const bool before = points[i - 1].y <= bottom;
      if (before && !inside) {
        push(crossing(points[i - 1], points[i]));
        runs.push_back(std::move(run));
        run.clear();
      } else if (!before && inside) {
        push(crossing(points[i], points[i - 1]));
      }
    }
    if (inside) push(points[i]);
  }
  if (!run.empty()) runs.push_back(std::move(run));
  return runs;
}

// Each curve's polylines in pixels, panel by panel, thinned to what the
// pixel columns show and cut at the panels' floors.
struct CurveLines {
  std::vector<Polyline> s21;
  std::vector<Polyline> s11;
  std::vector<Polyline> zoom;  // the pass band's S21
  Polyline delay;
};

CurveLines curveLines(const std::vector<double>& xs, const SweptCurve& curve,
                      const PlotScales& scales) {
  CurveLines lines;
  const auto along = [&](const std::vector<double>& values, auto y) {
    Polyline points;
    for (const std::size_t i : shownPoints(xs, values)) {
      points.push_back({xs[i], y(values[i])});
    }
    return points;
  };
  lines.s21 = clippedRuns(along(curve.s21Db,
                                [&](double db) {
                                  return openY(db, scales.bottomDb, 0, kPlotTop,
                                               kPlotBottom);
                                }),
                          kPlotBottom);
  lines.s11 = clippedRuns(along(curve.s11Db,
                                [&](double db) {
                                  return openY(db, scales.bottomDb, 0, kPlotTop,
                                               kPlotBottom);
                                }),
                          kPlotBottom);
  lines.zoom = clippedRuns(along(curve.s21Db,
                                 [&](double db) {
                                   return openY(db, -scales.depthDb, 0,
                                                kPassbandPanel.top,
                                                kPassbandPanel.bottom);
                                 }),
                           kPassbandPanel.bottom);
  lines.delay = along(curve.delay,
                      [&](double seconds) { return scales.delayY(seconds); });
  return lines;
}

// What a label must keep clear of in its panel: the curves and the limit
// lines drawn there, and the labels placed before it.
struct PanelObstacles {
  std::vector<const Polyline*> lines;
  std::vector<Box> labels;
};

// A label's place: the first of `candidates` whose box lies inside the
// panel's frame and crosses neither a line nor another label; failing
// that, the one inside the frame that crosses the fewest (the first when
// none lies inside).
struct LabelPlace {
  double x = 0;
  double baseline = 0;
  Anchor anchor = Anchor::kStart;
};
LabelPlace placeLabel(const std::vector<LabelPlace>& candidates,
                      const std::string& text, const Panel& panel,
                      PanelObstacles& obstacles) {
  const Box frame{kPlotLeft + 1, panel.top + 1, kPlotRight - kPlotLeft - 2,
                  panel.bottom - panel.top - 2};
  std::size_t best = 0;
  std::size_t fewest = std::numeric_limits<std::size_t>::max();
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    const Box box = textBox(candidates[c].x, candidates[c].baseline, text,
                            candidates[c].anchor);
    if (!within(box, frame)) continue;
    std::size_t hits = 0;
    for (const Polyline* line : obstacles.lines) hits += crosses(*line, box);
    for (const Box& label : obstacles.labels) hits += overlapping(label, box);
    if (hits < fewest) {
      fewest = hits;
      best = c;
    }
    if (hits == 0) break;
  }
  const LabelPlace& place = candidates[best];
  obstacles.labels.push_back(
      textBox(place.x, place.baseline, text, place.anchor));
  return place;
}

// The places a limit line's label may take, the preferred first: beside
// its left end on the preferred side of the line (a pass line's label
// below it, away from the marks' labels above the panel; the others'
// above), then its right end, then along the line; then the same on the
// other side.
std::vector<LabelPlace> limitLabelPlaces(const LimitLine& line, double y,
                                         bool below, const std::string& text) {
  std::vector<LabelPlace> places;
  const double width = textBox(0, 0, text, Anchor::kStart).w;
  for (const bool under : {below, !below}) {
    const double baseline = y + (under ? 15 : -5);
    places.push_back({line.x1 + 4, baseline, Anchor::kStart});
    places.push_back({line.x2 - 4, baseline, Anchor::kEnd});
    for (double x = line.x1 + 24; x + width <= line.x2 - 4; x += 20) {
      places.push_back({x, baseline, Anchor::kStart});
    }
    // Past the ends of a line too short for its label.
    for (double x = line.x1 + 4; x >= kPlotLeft; x -= 20) {
      places.push_back({x, baseline, Anchor::kEnd});
    }
    for (double x = line.x2 - 4; x <= kPlotRight; x += 20) {
      places.push_back({x, baseline, Anchor::kStart});
    }
  }
  return places;
}

// The mask's limit lines: every band in the first panel, the pass bands
// in the pass band's panel too (where their level lies inside it), each
// labelled where its label is whole and clear of the curves.
void drawLimitLines(PlotSvg& svg, const std::vector<LimitLine>& lines,
                    const std::vector<CurveLines>& curves,
                    const PlotScales& scales) {
  PanelObstacles first;
  PanelObstacles zoom;
  for (const CurveLines& curve : curves) {
    for (const Polyline& run : curve.s21) first.lines.push_back(&run);
    for (const Polyline& run : curve.s11) first.lines.push_back(&run);
    for (const Polyline& run : curve.zoom) zoom.lines.push_back(&run);
  }
  // The lines themselves, so that no label lies on another's line.
  std::vector<Polyline> ownLines;
  ownLines.reserve(2 * lines.size());
  for (const LimitLine& line : lines) {
    const double y = plotY(line.db, scales.bottomDb);
    ownLines.push_back({{line.x1, y}, {line.x2, y}});
    first.lines.push_back(&ownLines.back());
    if (line.kind == BandKind::kPass && line.db >= -scales.depthDb) {
      const double z = scales.passbandY(line.db);
      ownLines.push_back({{line.x1, z}, {line.x2, z}});
      zoom.lines.push_back(&ownLines.back());
    }
  }
  const auto draw = [&](const LimitLine& line, double y, const Panel& panel,
                        PanelObstacles& obstacles) {
    const std::string ys = px1(y);
    svg.add("<line x1=\"" + px1(line.x1) + "\" y1=\"" + ys + "\" x2=\"" +
            px1(line.x2) + "\" y2=\"" + ys + "\" stroke=\"" + line.colour +
            "\" stroke-width=\"3\"/>");
    const LabelPlace place = placeLabel(
        limitLabelPlaces(line, y, line.kind == BandKind::kPass, line.label),
        line.label, panel, obstacles);
    svg.add(
        "<text x=\"" + px1(place.x) + "\" y=\"" + px1(place.baseline) + "\"" +
        (place.anchor == Anchor::kStart ? std::string()
                                        : std::string(" text-anchor=\"") +
                                              anchorName(place.anchor) + "\"") +
        " fill=\"" + line.colour + "\">" + line.label + "</text>");
  };
  for (const LimitLine& line : lines) {
    draw(line, plotY(line.db, scales.bottomDb), kResponsePanel, first);
  }
  for (const LimitLine& line : lines) {
    if (line.kind != BandKind::kPass || line.db < -scales.depthDb) continue;
    draw(line, scales.passbandY(line.db), kPassbandPanel, zoom);
  }
}

// The cut-off or the band edges on the axis, dashed, labelled with their
// unit above the first panel, each label kept whole inside the picture.
void drawMarks(PlotSvg& svg, const std::vector<PlotMark>& marks,
               const PlotScales& scales) {
  for (std::size_t m = 0; m < marks.size(); ++m) {
    const double f = marks[m].hertz / scales.unit.multiplier;
    if (!(f >= scales.x.low && f <= scales.x.high)) continue;
    svg.frequencyLine(f, "#444444", " stroke-dasharray=\"6 4\"");
    // A band's lower edge is labelled to the left of its line, the upper
    // to the right, so that close edges keep their labels apart.
    const bool pair = marks.size() == 2;
    Anchor anchor = !pair    ? Anchor::kMiddle
                    : m == 0 ? Anchor::kEnd
                             : Anchor::kStart;
    double x = svg.x(f) + (!pair ? 0 : m == 0 ? -3 : 3);
    const std::string text =
        marks[m].label + " " +
        unitText(marks[m].hertz, scales.unit, Digits::significant(6));
    // A label that would run past the picture's edge starts (or ends)
    // at the edge instead.
    const Box box = textBox(x, kPlotTop - 6, text, anchor);
    if (box.x < 2) {
      anchor = Anchor::kStart;
      x = 2;
    } else if (box.x + box.w > kWidth - 2) {
      anchor = Anchor::kEnd;
      x = kWidth - 2;
    }
    svg.add("<text x=\"" + px1(x) + "\" y=\"" + px1(kPlotTop - 6) +
            "\" text-anchor=\"" + anchorName(anchor) + "\">" + text +
            "</text>");
  }
}

// Each curve's S21 and S11, its pass-band S21 and its delay, a polyline
// for each part inside its panel; a design beside its build dashed.
void drawCurves(PlotSvg& svg, const std::vector<CurveLines>& lines,
                const std::vector<PlotCurve>& curves) {
  const auto polyline = [&](const Polyline& line, const char* colour,
                            bool dashed) {
    std::string points;
    points.reserve(line.size() * 16);
    for (const Pixel& p : line) {
      appendFixed(points, p.x, 2);
      points += ',';
      appendFixed(points, p.y, 2);
      points += ' ';
    }
    svg.add(std::string("<polyline fill=\"none\" stroke=\"") + colour +
            "\" stroke-width=\"2\"" +
            (dashed ? " stroke-dasharray=\"8 5\"" : "") + " points=\"" +
            points + "\"/>");
  };
  for (std::size_t c = 0; c < curves.size(); ++c) {
    const bool dashed = curves[c].dashed;
    for (const Polyline& run : lines[c].s21) {
      polyline(run, kS21Colour, dashed);
    }
    for (const Polyline& run : lines[c].s11) {
      polyline(run, kS11Colour, dashed);
    }
    for (const Polyline& run : lines[c].zoom) {
      polyline(run, kS21Colour, dashed);
    }
    polyline(lines[c].delay, kDelayColour, dashed);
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
  std::vector<LimitLine> limits;
  if (request.overlay != nullptr) {
    ranges.lowestDb =
        std::min(ranges.lowestDb, overlayLowestDb(*request.overlay));
    // The pass band's panel reaches down to the pass bands' limits.
    limits = limitLines(*request.overlay,
                        frequencyAxis(request.sweep, axisUnit(band)),
                        axisUnit(band).multiplier);
    for (const LimitLine& line : limits) {
      if (line.kind == BandKind::kPass) {
        ranges.largestLossDb = std::max(ranges.largestLossDb, -line.db);
      }
    }
  }
  const PlotScales scales = plotScales(band, request.sweep, ranges);

  std::vector<double> xs;
  xs.reserve(hertz.size());
  for (const double f : hertz)
    xs.push_back(plotX(scales.x, f / scales.unit.multiplier));
  std::vector<CurveLines> lines;
  for (const SweptCurve& curve : swept) {
    lines.push_back(curveLines(xs, curve, scales));
  }

  PlotSvg svg(scales.x);
  openDocument(svg, request.title);
  drawLevelGrids(svg, scales);
  drawFrequencyGrid(svg, scales.x);
  drawFramesAndTitles(svg, scales);
  drawMarks(svg, plotMarks(circuit), scales);
  if (request.overlay != nullptr) {
    svg.append(overlaySvg(*request.overlay, scales.x, scales.unit.multiplier,
                          scales.bottomDb));
    drawLimitLines(svg, limits, lines, scales);
  }
  drawCurves(svg, lines, request.curves);
  drawLegend(svg, request.curves);
  return svg.finish();
}

}  // namespace korvel::cli
