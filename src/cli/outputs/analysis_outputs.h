#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/outputs/html_report.h"
#include "core/analysis/sensitivity.h"
#include "core/analysis/time_response.h"
#include "core/judge/response_figures.h"
#include "core/ladder/sweep.h"

namespace korvel::cli {

// THE SMITH CHART, THE STEP RESPONSE AND THE SENSITIVITY TABLE
//
// Writers of what the analyses of a finished filter give: S11 (and S22)
// on a Smith chart, the step and impulse response and their figures, and
// which part moves the design's figures most.

// One ladder's response in time, or why it has none.
struct LadderTime {
  std::string key;  // "files", "design", "built"
  TimeResponseOutcome outcome;
  std::optional<StepFigures> figures;
};

// The frequency the response in time is computed at the scale of: a
// lowpass's cut-off, a highpass's, the geometric centre of a bandpass or a
// bandstop.
double bandHertz(const Passband& passband);

// The response in time of each of `ladders`, scaled to `referenceHz`.
std::vector<LadderTime> ladderTimes(const std::vector<NamedLadder>& ladders,
                                    double referenceHz);

// A marked frequency on the chart: "cut-off", "lower edge", ...
struct SmithMark {
  std::string label;
  double hertz = 0;
};

// The frequencies a Smith chart is drawn at: the sweep's range, at least
// 4001 points (a reflection turns fast in the pass band, where a plot's few
// points would draw corners) and at most 20001 (its 520-pixel circle shows
// no more; a denser sweep is for the plot and the S-parameter file).
Sweep smithSweep(const Sweep& sweep);

// An SVG Smith chart (600 x 680) of S11 of each ladder across `hertz`, and
// of S22 where the terminations differ (their reflection then differs at
// the two ports), the chart's circles of constant resistance and arcs of
// constant reactance at 0.2, 0.5, 1, 2 and 5 of the port's resistance,
// each mark a dot on every curve, labelled; the first ladder solid and a
// second dashed behind it. A curve keeps a point a quarter of a pixel or
// more from the last it kept (and its last), so that a dense sweep draws
// what can be seen. UTF-8 whatever bytes the title holds.
std::string smithChartSvg(const std::string& title,
                          const std::vector<NamedLadder>& ladders,
                          const std::vector<double>& hertz,
                          const std::vector<SmithMark>& marks);

// An SVG (800 x 640) of the step response (above) and the impulse
// response (below) of each ladder that has one, on the scale of S21
// (2·sqrt(Rs/RL)·v2/vs; the impulse times the time unit), to one and a half
// times the longest settling time, the final value a dashed line.
std::string stepResponseSvg(const std::string& title,
                            const std::vector<LadderTime>& times);

// The figures of the step responses, one column each, LF-ended:
//   Step response: v2/vs on the scale of S21 (2 sqrt(Rs/RL) v2/vs), time in ns
//   Measured                                  design       built
//   final value (the DC gain)                 1.0000      0.9901
//   rise time, 10 % to 90 % (ns)              3.4000      3.4100
//   overshoot (%)                            12.7800     12.0100
//   delay to 50 % (ns)                        5.1000      5.1200
// "undefined" where the final value is 0 (a highpass, a bandpass) or the
// response has no expansion.
std::string stepFiguresText(const std::vector<LadderTime>& times);
nlohmann::ordered_json stepJson(const std::vector<LadderTime>& times);

// The sensitivity table, sorted by influence, LF-ended, frequencies in
// `frequencyUnit` ("MHz", or "rad/s" for a prototype):
//   Sensitivity of the filter as designed: the change of each figure for +1 %
//   of one part Figure                                              Nominal [1]
//   3 dB cut-off (MHz)                             100.0000
//   ...
//   Part   Value          [1]        [2]   Influence  Failing rescued
//   L2     1.5 µH     -0.9901     0.0000      0.9901           12.5 %
std::string sensitivityText(const SensitivityTable& table,
                            const std::string& which,
                            const std::string& frequencyUnit);
nlohmann::ordered_json sensitivityJson(const SensitivityTable& table,
                                       const std::string& which);

// The report's sections: "smith" (the chart), "time" (the picture and its
// figures) and, where asked, "sensitivity" (the table).
ReportSection smithReportSection(const std::string& chartSvg);
ReportSection timeReportSection(const std::string& stepSvg,
                                const std::vector<LadderTime>& times);
ReportSection sensitivityReportSection(const std::string& tableText);

// A frequency in `unit` ("MHz", "rad/s").
double inFrequencyUnit(double hertz, const std::string& unit);

}  // namespace korvel::cli
