/*
 * Turns the analysis of ladders into output: the Smith chart and the step and impulse plot as SVG,
 * step figures and part sensitivities as text and JSON, and report sections that wrap these in
 * HTML. The time outputs share the list built by ladderTimes, in which a ladder without a response
 * keeps its place, so that positions, colours and columns still match. The Smith chart computes
 * its own responses at the frequencies it is given, adds points where a curve turns fast and drops
 * those too close together to see. Nothing is kept between calls; the results are returned as
 * strings or JSON.
 */
#include "cli/outputs/analysis_outputs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <utility>

#include "cli/outputs/built_response.h"
#include "cli/outputs/plot.h"
#include "cli/text/shell_text.h"
#include "core/circuit/written_numbers.h"
#include "core/drawing/markup_text.h"
#include "numtext/engineering_units.h"

namespace korvel::cli {
namespace {

// The points of a Smith chart's sweep, and the smallest step a curve
// draws: closer points lie within a quarter of a pixel of the line.
constexpr int kSmithLeastPoints = 4001;
constexpr int kSmithMostPoints = 20001;
constexpr double kThinnestStepPx = 0.25;
// The longest step a curve takes between two points of its sweep before
// the step is halved (in frequency) to follow the curve, and how often.
constexpr double kChartRadiusPx = 260;
// On a chart of radius 260 px, 2 px is a difference in reflection of about 0.0077.
constexpr double kLongestStepPx = 2;
// Bounds both the depth of the recursion and its cost: ten halvings cut one interval of the sweep
// into at most 1024 pieces, which adds at most 1023 points, even where the curve never comes
// within the longest step.
constexpr int kMostHalvings = 10;

bool finite(std::complex<double> g) {
  return std::isfinite(g.real()) && std::isfinite(g.imag());
}

// The ladder's response across `hertz`, and between two neighbours whose
// reflection (at port 1, and at port 2 with `bothPorts`) lies more than
// kLongestStepPx apart on the chart, at the frequencies halfway between
// (geometrically), until it does not or kMostHalvings halvings are taken:
// a reflection that turns fast between the sweep's points is drawn as it
// turns, not as a chord.
std::vector<TwoPortResponse> refinedResponse(const Ladder& ladder,
                                             const std::vector<double>& hertz,
                                             bool bothPorts) {
  // The loop below pairs swept[i] with hertz[i], so the responses must come one for each frequency
  // and in the same order.
  const std::vector<TwoPortResponse> swept = sweepResponse(ladder, hertz);
  const auto far = [&](const TwoPortResponse& a, const TwoPortResponse& b) {
    const auto apart = [](std::complex<double> ga, std::complex<double> gb) {
      // An end that is not finite counts as not far, so an interval next to a reflection that
      // cannot be drawn is not halved in vain.
      return finite(ga) && finite(gb) &&
             kChartRadiusPx * std::abs(ga - gb) > kLongestStepPx;
    };
    return apart(a.s11, b.s11) || (bothPorts && apart(a.s22, b.s22));
  };
  std::vector<TwoPortResponse> out;
  out.reserve(swept.size());
  // Adds only the points strictly between its two ends, first the lower half, then the middle,
  // then the upper half, so `out` stays in order of frequency. The ends themselves are added by
  // the loop below; adding them here too would double them. The lambda takes itself as `self`
  // because it cannot name itself.
  const auto fill = [&](const auto& self, double fa, const TwoPortResponse& ra,
                        double fb, const TwoPortResponse& rb,
                        int halvings) -> void {
    if (halvings == 0 || !far(ra, rb)) return;
    // The geometric middle suits a logarithmic sweep: between 1 MHz and 4 MHz it is 2 MHz. With an
    // end at 0 Hz it would be 0 again and the halving would get nowhere, so the plain mean is used
    // there.
    const double fm = fa > 0 && fb > 0 ? std::sqrt(fa * fb) : 0.5 * (fa + fb);
    const TwoPortResponse rm = twoPortResponse(ladder, fm);
    self(self, fa, ra, fm, rm, halvings - 1);
    out.push_back(rm);
    self(self, fm, rm, fb, rb, halvings - 1);
  };
  for (std::size_t i = 0; i < swept.size(); ++i) {
    if (i > 0) {
      fill(fill, hertz[i - 1], swept[i - 1], hertz[i], swept[i], kMostHalvings);
    }
    out.push_back(swept[i]);
  }
  return out;
}

// A coordinate to two decimals, as "%.2f" writes it (std::to_chars rounds
// the same, and thousands of points a chart make snprintf's cost show).
std::string px(double pixels) {
  char text[32];
  const std::to_chars_result end = std::to_chars(
      text, text + sizeof text, pixels, std::chars_format::fixed, 2);
  return std::string(text, end.ptr);
}

// svgHead declares the document as UTF-8, so titles, ladder keys and mark labels pass through
// utf8Text before xmlText makes them fit for markup.
std::string escaped(const std::string& bytes) {
  return xmlText(utf8Text(bytes), {false, ControlCharacters::kReplacement});
}

// Leaves the svg element open: the caller adds its shapes and must end the text with "</svg>". The
// white rectangle comes first because SVG paints in document order, so it lies behind everything
// added later.
std::string svgHead(int width, int height, const std::string& title) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         std::to_string(width) + "\" height=\"" + std::to_string(height) +
         "\" viewBox=\"0 0 " + std::to_string(width) + " " +
         std::to_string(height) +
         "\" font-family=\"sans-serif\" font-size=\"12\">\n"
         "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
         "<text x=\"" +
         std::to_string(width / 2) +
         "\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">" +
         escaped(title) + "</text>\n";
}

// The colours of the curves: the first ladder's S11, S22, then the
// second's.
const char* const kColours[] = {"#1f4fbf", "#b8390e", "#2e8b2e", "#8e44ad"};

}  // namespace

// An angular frequency is 2 pi times the frequency, so 1 Hz gives about 6.283 rad/s; the other
// units only divide by their multiplier. A unit without a positive multiplier leaves the value in
// hertz rather than dividing by zero.
double inFrequencyUnit(double hertz, const std::string& unit) {
  if (unit == "rad/s") return hertz * 2 * std::numbers::pi;
  const double multiplier = unitMultiplier(unit);
  return hertz / (multiplier > 0 ? multiplier : 1);
}

// One frequency to stand for the whole band: the edge of a lowpass or highpass, and the geometric
// centre of a bandpass or bandstop. Edges at 1 MHz and 4 MHz give 2 MHz.
double bandHertz(const Passband& passband) {
  switch (passband.shape) {
    case PassbandShape::kLowpass:
      return passband.upperHz;
    case PassbandShape::kHighpass:
      return passband.lowerHz;
    case PassbandShape::kBandpass:
    case PassbandShape::kBandstop:
      break;
  }
  return std::sqrt(passband.lowerHz * passband.upperHz);
}

// Gives one entry for each ladder, in the ladders' order, whether or not its response could be
// computed. An entry is in one of three states that the outputs tell apart: no response (the
// outcome carries the error), a response without figures, or a response with figures.
std::vector<LadderTime> ladderTimes(const std::vector<NamedLadder>& ladders,
                                    double referenceHz) {
  std::vector<LadderTime> times;
  for (const NamedLadder& named : ladders) {
    LadderTime time;
    time.key = named.key;
    time.outcome = timeResponse(named.ladder, referenceHz);
    if (time.outcome.response) {
      time.figures = stepFigures(*time.outcome.response);
    }
    times.push_back(std::move(time));
  }
  return times;
}

// THE SMITH CHART

Sweep smithSweep(const Sweep& sweep) {
  // Only the number of points changes; the rest of the sweep is kept. 201 points become 4001,
  // 10000 stay, and 50000 are cut to 20001, since refinedResponse adds points again where a curve
  // needs them.
  Sweep dense = sweep;
  dense.points = std::clamp(dense.points, kSmithLeastPoints, kSmithMostPoints);
  return dense;
}

std::string smithChartSvg(const std::string& title,
                          const std::vector<NamedLadder>& ladders,
                          const std::vector<double>& hertz,
                          const std::vector<SmithMark>& marks) {
  // The chart's rim is drawn further down with 300, 340 and 260 written into its markup; a change
  // of these constants must be made there as well, or the rim no longer encloses the grid and the
  // curves.
  constexpr double cx = 300;
  constexpr double cy = 340;
  constexpr double radius = kChartRadiusPx;
  const auto x = [&](std::complex<double> g) { return cx + radius * g.real(); };
  // The imaginary part is subtracted because y grows downwards in SVG; inductive reflections, with
  // a positive imaginary part, thus lie in the upper half as is usual.
  const auto y = [&](std::complex<double> g) { return cy - radius * g.imag(); };
  std::string svg = svgHead(600, 680, title);
  // The grid: circles of constant resistance r (centre r/(1+r), radius
  // 1/(1+r)) and arcs of constant reactance x (centre (1, 1/x), radius
  // 1/|x|). A reactance circle crosses the chart's rim at right angles, so
  // the part inside is its shorter arc, from the right end of the real axis
  // to ((x² - 1)/(x² + 1), 2x/(x² + 1)).
  svg += "<g fill=\"none\" stroke=\"#b0b0b0\" stroke-width=\"0.8\">\n";
  // For r = 1 the centre is at x = 300 + 260 / 2 = 430 and the radius is 130, so the circle runs
  // from the chart's centre at 300 to its right end at 560. All of these circles touch that right
  // end.
  for (const double r : {0.2, 0.5, 1.0, 2.0, 5.0}) {
    svg += "<circle cx=\"" + px(cx + radius * r / (1 + r)) + "\" cy=\"" +
           px(cy) + "\" r=\"" + px(radius / (1 + r)) + "\"/>\n";
  }
  for (const double reactance : {0.2, 0.5, 1.0, 2.0, 5.0}) {
    for (const double sign : {1.0, -1.0}) {
      const double xx = reactance * reactance;
      // For a reactance of 1 and a positive sign this is (0, 1), the top of the rim at pixel (300,
      // 80), reached by an arc of radius 260.
      const std::complex<double> end((xx - 1) / (xx + 1),
                                     sign * 2 * reactance / (xx + 1));
      // The two zeros before the last flag are the axis rotation and the large-arc flag; the
      // latter picks the shorter arc. The last flag is the direction of the turn and must follow
      // the sign, or the arc bends the wrong way.
      svg += "<path d=\"M " + px(cx + radius) + " " + px(cy) + " A " +
             px(radius / reactance) + " " + px(radius / reactance) + " 0 0 " +
             (sign > 0 ? "1" : "0") + " " + px(x(end)) + " " + px(y(end)) +
             "\"/>\n";
    }
  }
  svg += "<line x1=\"" + px(cx - radius) + "\" y1=\"" + px(cy) + "\" x2=\"" +
         px(cx + radius) + "\" y2=\"" + px(cy) + "\"/>\n</g>\n";
  svg +=
      "<circle cx=\"300\" cy=\"340\" r=\"260\" fill=\"none\" "
      "stroke=\"black\" stroke-width=\"1.2\"/>\n";
  svg += "<g font-size=\"10\" fill=\"#707070\" text-anchor=\"middle\">\n";
  // Each label stands where its circle crosses the real axis on the left, at (r - 1)/(r + 1),
  // moved 2 px right and 3 px up to clear the lines. For r = 1 that is the chart's centre, for r =
  // 0.2 two thirds of the radius to its left.
  for (const double r : {0.2, 0.5, 1.0, 2.0, 5.0}) {
    char label[16];
    std::snprintf(label, sizeof label, "%g", r);
    svg += "<text x=\"" + px(cx + radius * (r - 1) / (r + 1) + 2) + "\" y=\"" +
           px(cy - 3) + "\">" + label + "</text>\n";
  }
  svg += "</g>\n";
  // The curves: each ladder's S11, and S22 where the ports differ.
  struct LegendEntry {
    std::string stroke;
    std::string name;
    bool dashed = false;
  };
  std::vector<LegendEntry> legend;
  int colour = 0;
  for (std::size_t i = 0; i < ladders.size(); ++i) {
    const Ladder& ladder = ladders[i].ladder;
    // Decides both whether S22 is drawn and whether refinedResponse follows it, so no points are
    // spent on a curve that does not appear.
    const bool both = ladder.rSource != ladder.rLoad;
    const std::vector<TwoPortResponse> response =
        refinedResponse(ladder, hertz, both);
    for (const bool input : {true, false}) {
      if (!input && !both) continue;
      // The colour moves on with each curve drawn, not with each ladder, so a left-out S22 uses
      // none up: two ladders with equal ports get the first two colours. After the fourth curve
      // the colours start again.
      const char* stroke = kColours[colour++ % 4];
      std::string points;
      // The last point kept, and the last point seen but not yet kept.
      double keptX = 0;
      double keptY = 0;
      bool kept = false;
      // Holds the newest point that was too close to the last one kept. It is dropped as soon as a
      // later point is kept, and drawn after the loop otherwise, so that the curve still reaches
      // its true end.
      std::optional<std::pair<double, double>> pending;
      const auto keep = [&](double px0, double py0) {
        points += px(px0) + "," + px(py0) + " ";
        keptX = px0;
        keptY = py0;
        kept = true;
      };
      for (const TwoPortResponse& r : response) {
        const std::complex<double> g = input ? r.s11 : r.s22;
        // A point that is not finite is left out, and the polyline joins its neighbours directly;
        // written as a coordinate it would make the points list invalid.
        if (!std::isfinite(g.real()) || !std::isfinite(g.imag())) continue;
        const double gx = x(g);
        const double gy = y(g);
        // The distance is taken to the last point kept, not to the last one seen. Steps of 0.1 px
        // therefore add up, and about every third point is kept instead of none.
        if (kept && std::hypot(gx - keptX, gy - keptY) < kThinnestStepPx) {
          pending = std::pair{gx, gy};
          continue;
        }
        keep(gx, gy);
        pending.reset();
      }
      if (pending) keep(pending->first, pending->second);
      // Takes off the trailing blank. The string is empty when no point was finite, and pop_back
      // on an empty string is undefined.
      if (!points.empty()) points.pop_back();
      // A lone ladder whose key is "files" needs no telling apart, so its curves are plain "S11"
      // and "S22"; in the other cases the key is added.
      const std::string name = std::string(input ? "S11" : "S22") +
                               (ladders.size() > 1 || ladders[i].key != "files"
                                    ? " " + ladders[i].key
                                    : std::string());
      svg += "<polyline class=\"curve\" data-curve=\"" + escaped(name) +
             "\" fill=\"none\" stroke=\"" + stroke + "\" stroke-width=\"1.6\"" +
             (i > 0 ? " stroke-dasharray=\"6 3\"" : "") + " points=\"" +
             points + "\"/>\n";
      legend.push_back({stroke, name, i > 0});
      // The marks on this curve.
      for (const SmithMark& mark : marks) {
        // Computed at the mark's own frequency rather than taken from the nearest point of the
        // sweep, so the circle lies at the exact reflection.
        const TwoPortResponse at = twoPortResponse(ladder, mark.hertz);
        const std::complex<double> g = input ? at.s11 : at.s22;
        if (!std::isfinite(g.real()) || !std::isfinite(g.imag())) continue;
        svg += "<circle class=\"mark\" cx=\"" + px(x(g)) + "\" cy=\"" +
               px(y(g)) + "\" r=\"3.5\" fill=\"" + stroke + "\"/>\n";
        // Only the first ladder's marks carry text. Those of further ladders are circles in their
        // curve's colour, which keeps the same labels from being written over each other.
        if (i == 0) {
          svg += "<text x=\"" + px(x(g) + 6) + "\" y=\"" + px(y(g) - 6) +
                 "\" font-size=\"11\" fill=\"" + stroke + "\">" +
                 escaped(mark.label) + "</text>\n";
        }
      }
    }
  }
  // Lines of the legend are 16 px apart, so the four curves of two ladders with unequal ports end
  // at 676, within the height of 680.
  double ly = 628;
  for (const LegendEntry& entry : legend) {
    svg += "<line x1=\"40\" y1=\"" + px(ly - 4) + "\" x2=\"70\" y2=\"" +
           px(ly - 4) + "\" stroke=\"" + entry.stroke +
           "\" stroke-width=\"1.6\"" +
           (entry.dashed ? " stroke-dasharray=\"6 3\"" : "") +
           "/>\n<text x=\"78\" y=\"" + px(ly) + "\">" + escaped(entry.name) +
           "</text>\n";
    ly += 16;
  }
  svg +=
      "<text x=\"560\" y=\"640\" text-anchor=\"end\" font-size=\"11\" "
      "fill=\"#505050\">normalized to each port's resistance</text>\n";
  return svg + "</svg>\n";
}

// THE STEP RESPONSE

std::string stepResponseSvg(const std::string& title,
                            const std::vector<LadderTime>& times) {
  constexpr double left = 80;
  constexpr double right = 770;
  double end = 0;
  for (const LadderTime& time : times) {
    if (time.outcome.response) {
      // The time axis is shared, so it must suit the slowest ladder: settling times of 2 us and 3
      // us give an axis of 4.5 us. The extra half shows the curves at rest.
      end = std::max(end, 1.5 * time.outcome.response->settleSeconds);
    }
  }
  std::string svg = svgHead(800, 640, title);
  // Without a positive end there is no time axis, and xAt would divide by zero. A picture is still
  // returned, with a line of text in place of the panels.
  if (!(end > 0)) {
    svg +=
        "<text x=\"400\" y=\"320\" text-anchor=\"middle\">no response in "
        "time could be computed</text>\n";
    return svg + "</svg>\n";
  }
  const PrefixedUnit unit = prefixedUnit(end, "s", kDelayUnits);
  const std::vector<double> t = timeGrid(end, 801);
  struct Curve {
    std::vector<double> step, impulse;
    double finalValue = 0;
  };
  // A ladder without a response gets an empty curve instead of none, because the drawing below
  // uses one index for the curve, its key in `times` and its colour.
  std::vector<Curve> curves;
  // Starting from 0 keeps zero within both ranges, so the zero line falls inside its panel even
  // for curves that stay on one side of it.
  double stepLow = 0, stepHigh = 0, impulseLow = 0, impulseHigh = 0;
  for (const LadderTime& time : times) {
    Curve curve;
    if (time.outcome.response) {
      const TimeResponse& r = *time.outcome.response;
      curve.finalValue = r.dcGain;
      curve.step = r.stepOnGrid(end, static_cast<int>(t.size()));
      curve.impulse = r.impulseOnGrid(end, static_cast<int>(t.size()));
      // The impulse response is per second; multiplied by the unit's seconds it becomes per unit,
      // as the panel's label says. With microseconds, 3e6 per second is shown as 3.
      for (double& v : curve.impulse) v *= unit.multiplier;
      for (const double v : curve.step) {
        stepLow = std::min(stepLow, v);
        stepHigh = std::max(stepHigh, v);
      }
      for (const double v : curve.impulse) {
        impulseLow = std::min(impulseLow, v);
        impulseHigh = std::max(impulseHigh, v);
      }
    }
    curves.push_back(std::move(curve));
  }
  struct Panel {
    double top, bottom, low, high;
    const char* label;
  };
  // Adds 5 % of the range at both ends, so that 0 to 1 becomes -0.05 to 1.05 and the curves stay
  // off the frame. The least span keeps yAt from dividing by zero when the values are all 0.
  const auto padded = [](double low, double high) {
    const double span = std::max(high - low, 1e-12);
    return std::pair{low - 0.05 * span, high + 0.05 * span};
  };
  const auto [sl, sh] = padded(stepLow, stepHigh);
  const auto [il, ih] = padded(impulseLow, impulseHigh);
  // The panel keeps only a pointer to this text, so the string must be a named variable that lives
  // as long as `panels`; a temporary would leave the pointer dangling.
  const std::string impulseLabel = "impulse (per " + unit.name + ")";
  const Panel panels[] = {{50, 320, sl, sh, "step"},
                          {370, 590, il, ih, impulseLabel.c_str()}};
  const auto xAt = [&](double seconds) {
    return left + (right - left) * seconds / end;
  };
  for (int p = 0; p < 2; ++p) {
    const Panel& panel = panels[p];
    // Maps the panel's low value to its bottom and its high value to its top, again because y
    // grows downwards.
    const auto yAt = [&](double v) {
      return panel.bottom - (panel.bottom - panel.top) * (v - panel.low) /
                                (panel.high - panel.low);
    };
    svg += "<rect x=\"" + px(left) + "\" y=\"" + px(panel.top) + "\" width=\"" +
           px(right - left) + "\" height=\"" + px(panel.bottom - panel.top) +
           "\" fill=\"none\" stroke=\"black\"/>\n";
    svg += "<text x=\"" + px(left + 6) + "\" y=\"" + px(panel.top + 16) +
           "\">" + escaped(panel.label) + "</text>\n";
    // The zero line, and the time grid in tenths.
    svg += "<line x1=\"" + px(left) + "\" y1=\"" + px(yAt(0)) + "\" x2=\"" +
           px(right) + "\" y2=\"" + px(yAt(0)) +
           "\" stroke=\"#909090\" stroke-width=\"0.8\"/>\n";
    // The time grid at round times of the unit (roundTicks: a step of 1,
    // 2 or 5 times a power of ten, at most ten intervals).
    for (const double shown : roundTicks(0, end / unit.multiplier)) {
      // The ticks are round numbers in the shown unit, while xAt works in seconds, so each one is
      // converted back for its place.
      const double seconds = shown * unit.multiplier;
      svg += "<line x1=\"" + px(xAt(seconds)) + "\" y1=\"" + px(panel.top) +
             "\" x2=\"" + px(xAt(seconds)) + "\" y2=\"" + px(panel.bottom) +
             "\" stroke=\"#e0e0e0\"/>\n";
      // Adding 0.0 turns a negative zero into a plain one, so that the first tick cannot read
      // "-0".
      svg += "<text x=\"" + px(xAt(seconds)) + "\" y=\"" +
             px(panel.bottom + 14) + "\" text-anchor=\"middle\">" +
             numberText(shown + 0.0, Digits::significant(6)) + "</text>\n";
    }
    for (const double v : {panel.low, panel.high, 0.0}) {
      svg += "<text x=\"" + px(left - 6) + "\" y=\"" + px(yAt(v) + 4) +
             "\" text-anchor=\"end\">" + numberText(v, Digits::significant(3)) +
             "</text>\n";
    }
    for (std::size_t i = 0; i < curves.size(); ++i) {
      const Curve& curve = curves[i];
      // Skips a ladder that has no response; its key still appears in the legend above the panels.
      if (curve.step.empty()) continue;
      const std::vector<double>& values = p == 0 ? curve.step : curve.impulse;
      std::string points;
      for (std::size_t k = 0; k < t.size(); ++k) {
        points += px(xAt(t[k])) + "," + px(yAt(values[k])) + " ";
      }
      points.pop_back();
      // The dotted line at the final value belongs to the step alone.
      if (p == 0) {
        svg += "<line x1=\"" + px(left) + "\" y1=\"" +
               px(yAt(curve.finalValue)) + "\" x2=\"" + px(right) + "\" y2=\"" +
               px(yAt(curve.finalValue)) + "\" stroke=\"" + kColours[i % 4] +
               "\" stroke-dasharray=\"2 4\"/>\n";
      }
      svg += "<polyline class=\"curve\" data-curve=\"" +
             escaped((p == 0 ? "step " : "impulse ") + times[i].key) +
             "\" fill=\"none\" stroke=\"" + kColours[i % 4] +
             "\" stroke-width=\"1.6\"" +
             (i > 0 ? " stroke-dasharray=\"6 3\"" : "") + " points=\"" +
             points + "\"/>\n";
    }
  }
  svg += "<text x=\"" + px((left + right) / 2) +
         "\" y=\"620\" text-anchor=\"middle\">time (" + unit.name +
         "); v2/vs on the scale of S21, 2 sqrt(Rs/RL) v2/vs</text>\n";
  double lx = right - 150;
  for (std::size_t i = 0; i < times.size(); ++i) {
    svg += "<line x1=\"" + px(lx) + "\" y1=\"" + px(36) + "\" x2=\"" +
           px(lx + 24) + "\" y2=\"36\" stroke=\"" + kColours[i % 4] +
           "\" stroke-width=\"1.6\"" +
           (i > 0 ? " stroke-dasharray=\"6 3\"" : "") + "/>\n<text x=\"" +
           px(lx + 30) + "\" y=\"40\">" + escaped(times[i].key) + "</text>\n";
    lx += 75;
  }
  return svg + "</svg>\n";
}

std::string stepFiguresText(const std::vector<LadderTime>& times) {
  // The unit of the figures' times, or of the settling times where no
  // figure has one.
  double longest = 0;
  double settling = 0;
  for (const LadderTime& time : times) {
    if (time.outcome.response) {
      settling = std::max(settling, time.outcome.response->settleSeconds);
    }
    if (time.figures) {
      longest = std::max(
          {longest, time.figures->riseSeconds, time.figures->delaySeconds});
    }
  }
  if (!(longest > 0)) longest = settling;
  const PrefixedUnit unit = prefixedUnit(longest, "s", kDelayUnits);
  char line[256];
  std::string text =
      "Step response: v2/vs on the scale of S21 (2 sqrt(Rs/RL) v2/vs), time "
      "in " +
      unit.name + "\n";
  std::snprintf(line, sizeof line, "%-40s", "Measured");
  text += line;
  for (const LadderTime& time : times) {
    std::snprintf(line, sizeof line, "%14s", time.key.c_str());
    text += line;
  }
  text += "\n";
  // Writes one line of the table, with `value` picking the figure out of StepFigures. A cell reads
  // "none" when the ladder has no response at all, and "undefined" when it has one but no figures;
  // the notes under the table give the reasons.
  const auto row = [&](const std::string& label, auto value) {
    std::snprintf(line, sizeof line, "%-40s", label.c_str());
    text += line;
    for (const LadderTime& time : times) {
      std::string cell = "undefined";
      if (time.figures) {
        cell = numberText(value(*time.figures), Digits::decimals(4));
      } else if (!time.outcome.response) {
        cell = "none";
      }
      std::snprintf(line, sizeof line, "%14s", cell.c_str());
      text += line;
    }
    text += "\n";
  };
  row("final value (the DC gain)",
      [](const StepFigures& f) { return f.finalValue; });
  row("rise time, 10 % to 90 % (" + unit.name + ")",
      [&](const StepFigures& f) { return f.riseSeconds / unit.multiplier; });
  row("overshoot (%)", [](const StepFigures& f) { return f.overshootPercent; });
  row("delay to 50 % (" + unit.name + ")",
      [&](const StepFigures& f) { return f.delaySeconds / unit.multiplier; });
  for (const LadderTime& time : times) {
    if (!time.outcome.response) {
      text += "no response in time of " + time.key + ": " + time.outcome.error +
              "\n";
    } else if (!time.figures) {
      text += time.key +
              ": the step's final value is 0 (no transmission at DC); rise "
              "time, overshoot and delay are undefined\n";
    }
  }
  return unsignedZeros(text);
}

// Times are given in plain seconds, unlike in the text table, so a reader needs no unit. A ladder
// without a response has only its "error" entry.
nlohmann::ordered_json stepJson(const std::vector<LadderTime>& times) {
  nlohmann::ordered_json json;
  json["scale"] = "2 sqrt(Rs/RL) v2/vs";
  for (const LadderTime& time : times) {
    nlohmann::ordered_json each;
    if (!time.outcome.response) {
      each["error"] = time.outcome.error;
    } else {
      const TimeResponse& r = *time.outcome.response;
      each["finalValue"] = r.dcGain;
      each["initialValue"] = r.directGain;
      each["settleSeconds"] = r.settleSeconds;
      if (time.figures) {
        each["riseSeconds"] = time.figures->riseSeconds;
        each["overshootPercent"] = time.figures->overshootPercent;
        each["peakSeconds"] = time.figures->peakSeconds;
        each["delaySeconds"] = time.figures->delaySeconds;
      } else {
        // The figures are written as null instead of being left out, so that each ladder with a
        // response has the same set of keys.
        each["riseSeconds"] = nullptr;
        each["overshootPercent"] = nullptr;
        each["peakSeconds"] = nullptr;
        each["delaySeconds"] = nullptr;
      }
      nlohmann::ordered_json poles = nlohmann::ordered_json::array();
      // Poles and residues are matched by position, so both lists must have the same length and
      // order.
      for (std::size_t k = 0; k < r.poles.size(); ++k) {
        poles.push_back({{"re", r.poles[k].real()},
                         {"im", r.poles[k].imag()},
                         {"residueRe", r.residues[k].real()},
                         {"residueIm", r.residues[k].imag()}});
      }
      each["poles"] = poles;
    }
    // The key names the entry, so two ladders with the same key would leave only the later one.
    json[time.key] = each;
  }
  return json;
}

// THE SENSITIVITY TABLE

std::string sensitivityText(const SensitivityTable& table,
                            const std::string& which,
                            const std::string& frequencyUnit) {
  // Only figures in hertz are converted. The conversion is a pure factor without an offset, so it
  // holds for changes as well as for nominal values: a shift of 5000 Hz is 5 kHz.
  const auto shown = [&](const SensitivityFigure& figure, double value) {
    return figure.unit == "Hz" ? inFrequencyUnit(value, frequencyUnit) : value;
  };
  char line[512];
  std::string text = "Sensitivity of the filter " + which +
                     ": the change of each figure for +1 % of one part\n";
  std::snprintf(line, sizeof line, "%-52s%14s\n", "Figure", "Nominal");
  text += line;
  // The figures are listed first with a number each, because their labels are too long to head the
  // columns; the table of parts below refers to them as [1], [2] and so on.
  for (std::size_t f = 0; f < table.figures.size(); ++f) {
    const SensitivityFigure& figure = table.figures[f];
    const std::string label =
        "[" + std::to_string(f + 1) + "] " + figure.label + " (" +
        (figure.unit == "Hz" ? frequencyUnit : figure.unit) + ")";
    // The string from numberText is a temporary, but it lives until the end of this whole
    // statement, so its c_str() is still valid while snprintf reads it.
    std::snprintf(
        line, sizeof line, "%-52s%14s\n", label.c_str(),
        std::isfinite(figure.nominal)
            ? numberText(shown(figure, figure.nominal), Digits::decimals(4))
                  .c_str()
            : "none");
    text += line;
  }
  // The first part decides for the heading and the closing note, while each row goes by its own
  // part. The parts must therefore agree on having a share, or rows and heading differ.
  const bool shares =
      !table.parts.empty() && table.parts[0].failingSharePercent.has_value();
  std::snprintf(line, sizeof line, "%-8s%-12s", "Part", "Value");
  text += line;
  for (std::size_t f = 0; f < table.figures.size(); ++f) {
    std::snprintf(line, sizeof line, "%12s",
                  ("[" + std::to_string(f + 1) + "]").c_str());
    text += line;
  }
  std::snprintf(line, sizeof line, "%12s", "Influence");
  text += line;
  if (shares) text += "  Rescues failing";
  text += "\n";
  for (const PartSensitivity& part : table.parts) {
    const std::string value = engineeringText(
        part.value, part.kind == PartKind::kInductor ? "H" : "F", kPartValues);
    std::snprintf(line, sizeof line, "%-8s", part.part.c_str());
    // The blanks are counted by hand since printf pads by bytes, and a sign such as the micro sign
    // takes two bytes in UTF-8 but one column. A value 7 columns wide gets 5 blanks; one of 12 or
    // more still gets 1, so it never runs into the next column.
    text += line + value +
            std::string(
                static_cast<std::size_t>(std::max(1, 12 - textColumns(value))),
                ' ');
    for (std::size_t f = 0; f < table.figures.size(); ++f) {
      // The changes of a part are in the order of table.figures, and there must be one for each
      // figure.
      const double change = part.changes[f];
      std::snprintf(
          line, sizeof line, "%12s",
          std::isfinite(change)
              ? numberText(shown(table.figures[f], change), Digits::decimals(4))
                    .c_str()
              : "none");
      text += line;
    }
    std::snprintf(line, sizeof line, "%12.4f", part.influence);
    text += line;
    if (part.failingSharePercent) {
      std::snprintf(line, sizeof line, "%14.1f %%", *part.failingSharePercent);
      text += line;
    }
    text += "\n";
  }
  text +=
      "Influence: the largest change, an edge in percent of the band's "
      "width (" +
      numberText(inFrequencyUnit(table.bandWidthHz, frequencyUnit),
                 Digits::decimals(4)) +
      " " + frequencyUnit + "), a loss in dB\n";
  // Explains why the column of shares is missing when trials were examined but none failed.
  // Without examined trials neither note about failures is due from this test.
  if (table.trialsExamined > 0 && table.trialsFailing == 0) {
    text += "No trial failed among the first " +
            std::to_string(table.trialsExamined) +
            ": no part has a share of failing trials\n";
  }
  if (shares) {
    text += "Rescues failing: of the " + std::to_string(table.trialsFailing) +
            " failing trials among the first " +
            std::to_string(table.trialsExamined) +
            ", the share that pass with this part at its nominal value\n";
  }
  return unsignedZeros(text);
}

nlohmann::ordered_json sensitivityJson(const SensitivityTable& table,
                                       const std::string& which) {
  // JSON has no way to write NaN or infinity, so a figure that could not be determined becomes
  // null, where the text table says "none".
  const auto number = [](double value) {
    return std::isfinite(value) ? nlohmann::ordered_json(value)
                                : nlohmann::ordered_json(nullptr);
  };
  nlohmann::ordered_json json;
  json["filter"] = which;
  // The factor applied to a part's value, the same +1 % that heads the text table.
  json["step"] = 1.01;
  json["bandWidthHz"] = table.bandWidthHz;
  nlohmann::ordered_json figures = nlohmann::ordered_json::array();
  for (const SensitivityFigure& figure : table.figures) {
    figures.push_back({{"label", figure.label},
                       {"unit", figure.unit},
                       {"nominal", number(figure.nominal)}});
  }
  json["figures"] = figures;
  nlohmann::ordered_json parts = nlohmann::ordered_json::array();
  for (const PartSensitivity& part : table.parts) {
    nlohmann::ordered_json changes = nlohmann::ordered_json::array();
    for (const double change : part.changes) changes.push_back(number(change));
    nlohmann::ordered_json each = {{"part", part.part},
                                   {"kind", partKindName(part.kind)},
                                   {"value", part.value},
                                   {"changes", changes},
                                   {"influence", part.influence}};
    // This key, like the trial counts below, is left out when there is nothing to report, so a
    // reader must allow for its absence.
    if (part.failingSharePercent) {
      each["failingRescuedPercent"] = *part.failingSharePercent;
    }
    parts.push_back(each);
  }
  json["parts"] = parts;
  if (table.trialsExamined > 0) {
    json["trialsExamined"] = table.trialsExamined;
    json["trialsFailing"] = table.trialsFailing;
  }
  return json;
}

ReportSection smithReportSection(const std::string& chartSvg) {
  return {"smith", "Smith chart",
          "<figure class=\"plot\">\n" + inlineSvg(chartSvg) + "</figure>\n"};
}

// The picture comes ready-made while the table is made here, so `stepSvg` must have been drawn
// from the same `times` for the two to agree.
ReportSection timeReportSection(const std::string& stepSvg,
                                const std::vector<LadderTime>& times) {
  return {"time", "Step and impulse response",
          "<figure class=\"plot\">\n" + inlineSvg(stepSvg) + "</figure>\n" +
              preformattedHtml(stepFiguresText(times))};
}

// The text goes in preformatted because its columns are lined up with blanks, which HTML would
// otherwise collapse.
ReportSection sensitivityReportSection(const std::string& tableText) {
  return {"sensitivity", "Which part to tune", preformattedHtml(tableText)};
}

}  // namespace korvel::cli
