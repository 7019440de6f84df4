#pragma once

#include <string>
#include <vector>

#include "core/circuit/circuit_record.h"
#include "core/prototype/filter_design.h"

namespace korvel::cli {

// The SVG plot of a filter's S21 and S11 in dB across its files' sweep, and
// the pieces of its geometry: where a frequency and a dB value land, the
// grid's round steps and the marks.

// The plot area in SVG pixels (the image is 800 x 500): frequency grows to
// the right, dB falls downwards from 0 dB at the top.
inline constexpr double kPlotLeft = 70;
inline constexpr double kPlotRight = 770;
inline constexpr double kPlotTop = 50;
inline constexpr double kPlotBottom = 440;

// The frequency axis, in the displayed unit.
struct FrequencyAxis {
  double low = 0;
  double high = 1;
};

// The x pixel of frequency `f`: axis.low at kPlotLeft, axis.high at
// kPlotRight, linear between.
double plotX(const FrequencyAxis& axis, double f);

// The bottom of the dB axis: the deepest S21 rounded down to 10 dB, 10 dB
// lower again, kept within -100 to -10 dB: -3.2 -> -20, -47 -> -60.
double plotBottomDb(double lowestS21Db);

// The y pixel of `db`: 0 dB at kPlotTop, bottomDb at kPlotBottom; values
// above 0 dB stay at the top, deeper ones (and a perfect match, -infinity)
// at the bottom.
double plotY(double db, double bottomDb);

// Grid lines at round frequencies across [low, high]: a step of 1, 2 or 5
// times a power of ten giving at most ten intervals, each line a whole
// multiple of the step: 57.49 .. 137.49 -> 60, 70, ... 130.
std::vector<double> roundTicks(double low, double high);

// The marked frequencies, in the displayed unit: a prototype's 1 rad/s
// (1/(2 pi) Hz, 0.159155 HZ), the cut-off, or both band edges.
struct PlotMark {
  double at = 0;
  std::string label;  // "1 rad/s", "cut-off", "lower edge", "upper edge"
};
std::vector<PlotMark> plotMarks(const CircuitRecord& circuit);

// An SVG image of S21 and S11 in dB across the record's sweep, from the
// values as written, with the marks and the frequency axis in the displayed
// unit. UTF-8 whatever bytes the titles hold.
std::string responsePlotSvg(const CircuitRecord& circuit,
                            const FilterDesign& design);

}  // namespace korvel::cli
