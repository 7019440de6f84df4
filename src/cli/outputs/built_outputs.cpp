/*
 * Gathers what is shown of a filter over a sweep: the frequencies, the ladders to draw, the plot,
 * the comment lines of an S-parameter file and the swept JSON. shownSweep and shownLadders make
 * the choices, and their results are what plotOf and sweepSectionJson take. The order and number
 * of the ladders carry meaning, since plotOf treats a list of two as a design beside its build.
 */
#include "cli/outputs/built_outputs.h"

#include <cmath>

#include "cli/outputs/report.h"
#include "cli/text/shell_text.h"
#include "numtext/number_text.h"

namespace korvel::cli {

Sweep shownSweep(const std::optional<Sweep>& asked,
                 const CircuitRecord& circuit) {
  return asked ? *asked : defaultSweep(recordPassband(circuit));
}

// The design must stay first, because plotOf dashes the first curve of a pair.
std::vector<NamedLadder> shownLadders(const BuiltFilter& filter) {
  if (filter.built) {
    return {{"design", filter.designed}, {"built", *filter.built}};
  }
  return {{"files", filter.files}};
}

// The two names are joined without a space, so any space between them has to come from the strings
// themselves. poleCount is a floating value, rounded so that 5.0 reads "N=5".
std::string plotTitle(const CircuitRecord& circuit,
                      const FilterDesign& design) {
  return trimmed(design.responseName + circuit.filterTitle) +
         ", N=" + std::to_string(std::lround(design.poleCount));
}

std::string plotOf(const CircuitRecord& circuit, const FilterDesign& design,
                   const std::vector<NamedLadder>& ladders, const Sweep& sweep,
                   const PlotOverlay* overlay) {
  PlotRequest request;
  request.overlay = overlay;
  request.title = plotTitle(circuit, design);
  request.sweep = sweep;
  const bool pair = ladders.size() == 2;
  for (std::size_t i = 0; i < ladders.size(); ++i) {
    // A lone ladder gets an empty label and a solid curve, having nothing to be told apart from.
    request.curves.push_back({pair ? ladders[i].key : std::string(),
                              ladders[i].ladder, pair && i == 0});
  }
  return responsePlotSvg(circuit, request);
}

std::vector<std::string> sParameterComments(const std::string& origin,
                                            const CircuitRecord& circuit,
                                            const FilterDesign& design,
                                            const std::string& builtOf,
                                            const BuiltFilter* filter,
                                            const Sweep& sweep) {
  std::vector<std::string> comments;
  comments.push_back(
      origin + ": " + utf8Text(plotTitle(circuit, design)) + ", Rs " +
      trimmed(printedNumber(circuit.sourceResistance)) + " ohms, RL " +
      trimmed(printedNumber(circuit.loadResistance)) + " ohms");
  const Passband band = recordPassband(circuit);
  // The kind is held as a floating value and rounded before it is compared. Kind 1 is the
  // prototype: its cut-off of 1 rad/s is about 0.159 Hz, the figure in brackets.
  const int kind = static_cast<int>(std::lround(circuit.circuitKind));
  switch (band.shape) {
    case PassbandShape::kLowpass:
      comments.push_back(kind == 1
                             ? "prototype: cut-off 1 rad/s (" +
                                   engineeringHertz(band.upperHz) + ")"
                             : "cut-off " + engineeringHertz(band.upperHz));
      break;
    case PassbandShape::kHighpass:
      comments.push_back("cut-off " + engineeringHertz(band.lowerHz));
      break;
    case PassbandShape::kBandpass:
      comments.push_back("band edges " + engineeringHertz(band.lowerHz) +
                         " and " + engineeringHertz(band.upperHz));
      break;
    case PassbandShape::kBandstop:
      comments.push_back("stop band edges " + engineeringHertz(band.lowerHz) +
                         " and " + engineeringHertz(band.upperHz));
      break;
  }
  comments.push_back("built of " + builtOf);
  // filter may be null, in which case the loss line is left out. The conductance named here is the
  // reciprocal of the resistance Q / (2 pi F C) in the "As built" table.
  if (filter != nullptr && filter->request.lossy()) {
    comments.push_back(
        "loss: a resistor 2 pi F L / Q in series with each inductor, a "
        "conductance 2 pi F C / Q across each capacitor, F = " +
        engineeringHertz(filter->q.hertz) + ", fixed over frequency");
  }
  // The count is that of the frequencies really generated, and the pass band points are included
  // in it, hence "of them".
  comments.push_back(
      "sweep: " + std::to_string(sweepFrequencies(sweep).size()) + " points, " +
      (sweep.spacing == SweepSpacing::kLogarithmic ? "log" : "lin") + ", " +
      engineeringHertz(sweep.startHz) + " to " +
      engineeringHertz(sweep.stopHz) +
      (sweep.bandPoints > 0 ? ", " + std::to_string(sweep.bandPoints) +
                                  " of them lin across the pass band " +
                                  engineeringHertz(sweep.bandLowerHz) + " to " +
                                  engineeringHertz(sweep.bandUpperHz)
                            : std::string()));
  return comments;
}

nlohmann::ordered_json sweepSectionJson(const Sweep& sweep,
                                        const std::vector<NamedLadder>& ladders,
                                        const std::string& s2p) {
  // Generated once, so that "points", "frequenciesHz" and the arrays of each ladder match index by
  // index.
  const std::vector<double> hertz = sweepFrequencies(sweep);
  nlohmann::ordered_json json;
  json["startHz"] = sweep.startHz;
  json["stopHz"] = sweep.stopHz;
  json["points"] = hertz.size();
  json["spacing"] = sweep.spacing == SweepSpacing::kLogarithmic ? "log" : "lin";
  if (sweep.bandPoints > 0) {
    json["passBandPoints"] = sweep.bandPoints;
    json["passBandHz"] = {sweep.bandLowerHz, sweep.bandUpperHz};
  }
  if (!s2p.empty()) json["s2p"] = s2p;
  json["frequenciesHz"] = hertz;
  // Ladder keys sit beside the fixed keys in one object, so a ladder must not be named "points" or
  // "spacing", say.
  for (const NamedLadder& ladder : ladders) {
    json[ladder.key] = sweepJson(ladder.ladder, hertz);
  }
  return json;
}

}  // namespace korvel::cli
