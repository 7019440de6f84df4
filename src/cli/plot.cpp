#include "cli/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "cli/report.h"
#include "core/circuit/written_numbers.h"
#include "core/ladder/ladder_response.h"

namespace korvel::cli {
namespace {

std::string formatted(const char* format, double a) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, a);
  return buffer;
}

// Text for an SVG element: the UTF-8 form of the bytes, the markup
// characters escaped and the control characters XML does not allow
// replaced by '?'.
std::string escaped(const std::string& bytes) {
  std::string out;
  for (char c : utf8Text(bytes)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default: {
        const auto code = static_cast<unsigned char>(c);
        out.push_back(code < 0x20 || code == 0x7F ? '?' : c);
      }
    }
  }
  return out;
}

// A tick label, to six significant digits: 97.4885, 105.488.
std::string tickText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

}  // namespace

double plotX(const FrequencyAxis& axis, double f) {
  return kPlotLeft +
         (f - axis.low) / (axis.high - axis.low) * (kPlotRight - kPlotLeft);
}

double plotBottomDb(double lowestS21Db) {
  return std::clamp(std::floor(lowestS21Db / 10.0) * 10.0 - 10.0, -100.0,
                    -10.0);
}

double plotY(double db, double bottomDb) {
  if (!std::isfinite(db) || db < bottomDb) db = bottomDb;
  if (db > 0) db = 0;
  return kPlotTop + (0 - db) / (0 - bottomDb) * (kPlotBottom - kPlotTop);
}

std::vector<double> roundTicks(double low, double high) {
  const double span = high - low;
  std::vector<double> ticks;
  if (!(span > 0) || !std::isfinite(span)) return ticks;
  const double decade = std::pow(10.0, std::floor(std::log10(span / 10.0)));
  double step = decade;
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * decade;
    if (span / step <= 10.0) break;
  }
  for (double k = std::ceil(low / step - 1e-9); k * step <= high * (1 + 1e-12);
       k += 1) {
    // k * step, not a running sum, keeps 0.3 from becoming 0.30000000000004.
    ticks.push_back(k * step);
  }
  return ticks;
}

std::vector<PlotMark> plotMarks(const CircuitRecord& circuit) {
  std::vector<PlotMark> marks;
  const int kind = static_cast<int>(std::lround(circuit.circuitKind));
  const double scale = static_cast<double>(circuit.frequencyScale);
  if (kind == 1) {
    marks.push_back({1.0 / (2.0 * std::numbers::pi), "1 rad/s"});
  } else if (kind == 4) {
    marks.push_back({static_cast<double>(circuit.lowerEdgeFrequency) / scale,
                     "lower edge"});
    marks.push_back({static_cast<double>(circuit.upperEdgeFrequency) / scale,
                     "upper edge"});
  } else {
    marks.push_back(
        {static_cast<double>(circuit.cutoffFrequency) / scale, "cut-off"});
  }
  return marks;
}

std::string responsePlotSvg(const CircuitRecord& circuit,
                            const FilterDesign& design) {
  constexpr int kWidth = 800;
  constexpr int kHeight = 500;
  constexpr int kSamples = 400;
  constexpr double kLeft = kPlotLeft, kRight = kPlotRight, kTop = kPlotTop,
                   kBottom = kPlotBottom;

  const double multiplier = unitMultiplier(circuit.frequencyUnit);
  // The sweep as the files write it, so that a file's plot and its
  // design's are one.
  FrequencyAxis x{asWritten(static_cast<double>(circuit.sweepStart)),
                  asWritten(static_cast<double>(circuit.sweepStop))};
  if (!(x.high > x.low)) x.high = x.low + 1;
  const Ladder ladder = circuitLadder(circuit, design, ValueSource::kAsWritten);

  std::vector<double> frequencies;
  std::vector<SParameters> values;
  double lowest = 0;
  for (int i = 0; i <= kSamples; ++i) {
    const double f = x.low + (x.high - x.low) * i / kSamples;
    const SParameters s = ladderResponse(ladder, f * multiplier);
    frequencies.push_back(f);
    values.push_back(s);
    if (std::isfinite(s.s21Db)) lowest = std::min(lowest, s.s21Db);
  }
  const double bottomDb = plotBottomDb(lowest);
  const auto px = [&](double f) { return plotX(x, f); };
  const auto py = [&](double db) { return plotY(db, bottomDb); };

  std::string svg;
  const auto add = [&](const std::string& text) { svg += text + "\n"; };
  add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  add("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      std::to_string(kWidth) + "\" height=\"" + std::to_string(kHeight) +
      "\" viewBox=\"0 0 " + std::to_string(kWidth) + " " +
      std::to_string(kHeight) +
      "\" font-family=\"sans-serif\" font-size=\"12\">");
  add("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>");
  add("<text x=\"" + formatted("%.1f", (kLeft + kRight) / 2) +
      "\" y=\"25\" text-anchor=\"middle\" font-size=\"15\">" +
      escaped(trimmed(design.responseName + circuit.filterTitle)) +
      ", N=" + std::to_string(std::lround(design.poleCount)) + "</text>");

  // Grid and axes.
  for (double db = 0; db >= bottomDb - 1e-9; db -= 10) {
    const std::string y = formatted("%.1f", py(db));
    add("<line x1=\"" + formatted("%.1f", kLeft) + "\" y1=\"" + y + "\" x2=\"" +
        formatted("%.1f", kRight) + "\" y2=\"" + y + "\" stroke=\"#dddddd\"/>");
    add("<text x=\"" + formatted("%.1f", kLeft - 6) + "\" y=\"" + y +
        "\" text-anchor=\"end\" dominant-baseline=\"middle\">" +
        formatted("%.0f", db) + "</text>");
  }
  for (const double f : roundTicks(x.low, x.high)) {
    const std::string xs = formatted("%.1f", px(f));
    add("<line x1=\"" + xs + "\" y1=\"" + formatted("%.1f", kTop) + "\" x2=\"" +
        xs + "\" y2=\"" + formatted("%.1f", kBottom) +
        "\" stroke=\"#dddddd\"/>");
    add("<text x=\"" + xs + "\" y=\"" + formatted("%.1f", kBottom + 16) +
        "\" text-anchor=\"middle\">" + tickText(f) + "</text>");
  }
  add("<rect x=\"" + formatted("%.1f", kLeft) + "\" y=\"" +
      formatted("%.1f", kTop) + "\" width=\"" +
      formatted("%.1f", kRight - kLeft) + "\" height=\"" +
      formatted("%.1f", kBottom - kTop) +
      "\" fill=\"none\" stroke=\"black\"/>");
  add("<text x=\"" + formatted("%.1f", (kLeft + kRight) / 2) + "\" y=\"" +
      formatted("%.1f", kBottom + 38) +
      "\" text-anchor=\"middle\">Frequency (" + escaped(circuit.frequencyUnit) +
      ")</text>");
  add("<text x=\"18\" y=\"" + formatted("%.1f", (kTop + kBottom) / 2) +
      "\" text-anchor=\"middle\" transform=\"rotate(-90 18 " +
      formatted("%.1f", (kTop + kBottom) / 2) + ")\">dB</text>");

  for (const PlotMark& mark : plotMarks(circuit)) {
    if (mark.at < x.low || mark.at > x.high) continue;
    const std::string xs = formatted("%.1f", px(mark.at));
    add("<line x1=\"" + xs + "\" y1=\"" + formatted("%.1f", kTop) + "\" x2=\"" +
        xs + "\" y2=\"" + formatted("%.1f", kBottom) +
        "\" stroke=\"#444444\" stroke-dasharray=\"6 4\"/>");
    add("<text x=\"" + xs + "\" y=\"" + formatted("%.1f", kTop - 6) +
        "\" text-anchor=\"middle\">" + mark.label + " " + tickText(mark.at) +
        "</text>");
  }

  // The two curves.
  const auto curve = [&](bool transmission, const char* colour) {
    std::string points;
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
      const double db = transmission ? values[i].s21Db : values[i].s11Db;
      points += formatted("%.2f", px(frequencies[i])) + "," +
                formatted("%.2f", py(db)) + " ";
    }
    add(std::string("<polyline fill=\"none\" stroke=\"") + colour +
        "\" stroke-width=\"2\" points=\"" + points + "\"/>");
  };
  curve(true, "#1f4fbf");
  curve(false, "#c0392b");
  add("<text x=\"" + formatted("%.1f", kRight - 150) + "\" y=\"" +
      formatted("%.1f", kBottom - 30) + "\" fill=\"#1f4fbf\">S21 (dB)</text>");
  add("<text x=\"" + formatted("%.1f", kRight - 150) + "\" y=\"" +
      formatted("%.1f", kBottom - 14) + "\" fill=\"#c0392b\">S11 (dB)</text>");
  add("</svg>");
  return svg;
}

}  // namespace korvel::cli
