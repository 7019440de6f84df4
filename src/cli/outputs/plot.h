#pragma once

#include <string>
#include <vector>

#include "core/circuit/circuit_record.h"
#include "core/ladder/ladder_response.h"
#include "core/ladder/sweep.h"
#include "core/prototype/filter_design.h"

namespace korvel::cli {

// The SVG plot of a filter's response across a sweep, and the pieces of its
// geometry: where a frequency and a dB value land, the grid's round steps
// and the marks. Three panels share the frequency axis: S21 and S11 in dB,
// the pass band's S21 at a scale that shows its ripple, and the group
// delay. A bandstop's pass bands are both sides of its stop band: the
// panel's scale holds the largest loss below the lower edge and above the
// upper edge (each edge itself included, as a bandpass's are), so both
// pass bands' ripple and their roll-off into the edges show, the stop band
// below the panel.

// The first panel in SVG pixels (the image is 800 x 840): frequency grows
// to the right, dB falls downwards from 0 dB at the top.
inline constexpr double kPlotLeft = 70;
inline constexpr double kPlotRight = 770;
inline constexpr double kPlotTop = 50;
inline constexpr double kPlotBottom = 440;

// The frequency axis, in the plot's frequency unit, linear or logarithmic.
struct FrequencyAxis {
  double low = 0;
  double high = 1;
  bool logarithmic = false;
};

// A coordinate as the plot writes it: to one decimal for the lines and the
// texts ("70.0"), to two for the points of a curve or a shaded band
// ("123.46").
std::string px1(double pixels);
std::string px2(double pixels);

// The x pixel of frequency `f`: axis.low at kPlotLeft, axis.high at
// kPlotRight, linear between in f, or in log f for a logarithmic axis.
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

// Grid lines of a logarithmic axis across [low, high] (low above 0): the
// labelled ones at 1, 2 and 5 times each power of ten (every whole
// multiple 1 to 9 when fewer than four of those fall inside, the linear
// axis's roundTicks when fewer than three of these do), and the
// unlabelled ones at the other whole multiples:
//   10 .. 1000 -> labelled 10 20 50 100 200 500 1000; unlabelled 30 40 ...
struct LogTicks {
  std::vector<double> labelled;
  std::vector<double> unlabelled;
};
LogTicks logTicks(double low, double high);

// The depth of the pass-band panel: the smallest of 0.1, 0.2, 0.5, 1, 2,
// 5, 10, 20, 50 and 100 dB that holds 1.2 times the largest insertion loss
// in the pass band, so that a 0.5 dB ripple spans a fifth of the panel or
// more: 0.5 -> 1 (grid every 0.2 dB), 3.0103 -> 5 (every 1 dB).
double passbandDepthDb(double largestLossDb);

// The marked frequencies: a prototype's 1 rad/s (1/(2 pi) Hz, 0.159155
// HZ), the cut-off, or both band edges (a bandpass's, or a bandstop's stop
// band edges, "lower edge" and "upper edge" alike); `at` in the record's
// displayed unit, `hertz` as the files' header names it.
struct PlotMark {
  double at = 0;
  std::string label;  // "1 rad/s", "cut-off", "lower edge", "upper edge"
  double hertz = 0;
};
std::vector<PlotMark> plotMarks(const CircuitRecord& circuit);

// One ladder's curves: solid, or dashed for a design beside its build.
struct PlotCurve {
  std::string name;  // "design", "built"; empty for a plot of one ladder
  Ladder ladder;
  bool dashed = false;
};

// What a plot shows: its title, the ladders, the sweep and the record whose
// marks and pass band it shows; and, with a mask, its limit lines and the
// tolerance trials' envelope under the curves (mask_plot.h), the dB axis
// reaching down to them.
struct PlotOverlay;
struct PlotRequest {
  std::string title;  // bytes, shown as UTF-8
  std::vector<PlotCurve> curves;
  Sweep sweep;
  const PlotOverlay* overlay = nullptr;
};

// An SVG image of S21 and S11 in dB, the pass band's S21 and the group
// delay across the sweep, for each curve, with the marks (labelled with
// their unit, "cut-off 100 MHz") and the frequency axis in the unit
// engineers write (Hz, kHz, MHz, GHz, THz, chosen by the cut-off or the
// centre, a bandpass's or a bandstop's), linear or logarithmic as the sweep is
// spaced, the delay in s, ms, us, ns or ps. UTF-8 whatever bytes the title
// holds, and no number that is not finite.
//
// The curves come from each ladder's compiled form (FastLadder). Each
// pixel column of the axis keeps the first, the last, the lowest and the
// highest point of the sweep that falls in it, so a dense sweep draws
// every peak at a few thousand points a curve (a sweep of fewer points
// than columns keeps them all). A curve that leaves a panel through its
// floor is cut where it crosses it, a polyline for each part inside. With
// a mask, each limit line's label goes where it lies whole inside its
// panel and clear of the curves, the lines and the other labels; the pass
// bands' lines are drawn in the pass band's panel too, whose depth holds
// them.
std::string responsePlotSvg(const CircuitRecord& circuit,
                            const PlotRequest& request);

}  // namespace korvel::cli
