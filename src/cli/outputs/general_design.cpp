/*
 * Turns a ladder and the design around it into an aligned text table, JSON objects and a table of
 * response rows. The text and the JSON each walk the branches in order with a position that counts
 * from 1 and a running node number that rises after a series branch, and both get parts and joins
 * from branchNetwork, so names and nodes agree between them. The text scales each inductor and
 * capacitor to its own size, while the JSON gives the SI value and the value in the record's
 * units. Nothing is kept between calls.
 */
#include "cli/outputs/general_design.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <numbers>

#include "cli/outputs/coupled_outputs.h"
#include "cli/text/shell_text.h"
#include "core/circuit/circuit_files.h"
#include "core/circuit/written_numbers.h"
#include "core/design/design.h"
#include "core/ladder/component_loss.h"
#include "core/ladder/standard_values.h"
#include "core/prototype/prototype_design.h"
#include "core/prototype/prototypes.h"
#include "core/transform/transformations.h"
#include "numtext/engineering_units.h"
#include "numtext/number_text.h"

namespace korvel::cli {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// A frequency as the tables show it: a prototype's in rad/s, others in
// the unit engineers write.
std::string shownHertz(double hertz, const CircuitRecord& record) {
  // Rounding before the compare makes a kind of 0.9999 count as 1. Such a record's frequencies are
  // multiplied by 2 pi, so 0.159155 Hz reads as about 1 rad/s.
  if (std::lround(record.circuitKind) == 1) {
    return unitText(hertz * kTwoPi, "rad/s", Digits::significant(6));
  }
  return engineeringHertz(hertz);
}

// A network as a formula: "+" for parts in series, "||" in parallel.
std::string networkFormula(const Network& network, bool nested) {
  // A single part ends the recursion and takes no brackets, whatever `nested` says.
  if (network.join == Join::kPart) return network.part.name;
  std::string text;
  for (const Network& member : network.members) {
    if (!text.empty()) text += network.join == Join::kSeries ? " + " : " || ";
    // Members are asked for as nested, so a join inside a join gets brackets: L2 in series with
    // the parallel pair L3 and C3 gives "L2 + (L3 || C3)". The outermost call passes false and so
    // has none around the whole.
    text += networkFormula(member, true);
  }
  return nested ? "(" + text + ")" : text;
}

// Mirrors the tree of joins: a leaf names its part, an inner node lists its members in order.
// Values are left out, since the branch's "parts" list gives them under the same names.
nlohmann::ordered_json networkJson(const Network& network) {
  if (network.join == Join::kPart) {
    return {{"join", "part"}, {"part", network.part.name}};
  }
  // Starting from an explicit array keeps "members" an array even when nothing is pushed; a
  // default-made json value would be null.
  nlohmann::ordered_json members = nlohmann::ordered_json::array();
  for (const Network& member : network.members) {
    members.push_back(networkJson(member));
  }
  return {{"join", network.join == Join::kSeries ? "series" : "parallel"},
          {"members", members}};
}

// A part's value in the units the files use: its number and unit text.
std::pair<double, std::string> displayedPart(const Part& part,
                                             const CircuitRecord& record) {
  switch (part.kind) {
    case PartKind::kInductor:
      // The SI value is divided by the size of the unit: where unitValue gives 1e-9, an inductor
      // of 1.5e-9 H is displayed as 1.5.
      return {
          part.value / unitValue(record.inductanceUnit, record.inductanceScale),
          record.inductanceUnit};
    case PartKind::kCapacitor:
      return {part.value /
                  unitValue(record.capacitanceUnit, record.capacitanceScale),
              record.capacitanceUnit};
    case PartKind::kResistor:
      // Resistors leave the switch for the return below it, in plain ohms. With no default case, a
      // compiler can warn here when a new part kind is added.
      break;
  }
  return {part.value, "ohms"};
}

}  // namespace

std::string ladderPartsText(const Ladder& ladder) {
  std::string text;
  char line[200];
  // The heading has the same column widths as the part lines below, so a change to one format
  // string must be made in the other too.
  std::snprintf(line, sizeof line, "%-8s%-8s%-11s%-8s%18s   %s\n", "Branch",
                "Arm", "Nodes", "Part", "Value", "Network");
  text += line;
  // Node 0 is the ground and the first branch starts at node 1. For the arms shunt, series, shunt
  // the nodes come out as 1-0, 1-2 and 2-0.
  int node = 1;
  int position = 0;
  for (const LadderBranch& branch : ladder.branches) {
    ++position;
    const Network network = branchNetwork(branch, position);
    const std::string nodes = std::to_string(node) + "-" +
                              std::to_string(branch.series ? node + 1 : 0);
    // True while the branch's first part is printed. Later parts leave position, arm, nodes and
    // network blank, so the lines of one branch read as a group.
    bool first = true;
    for (const Part& part : networkParts(network)) {
      // An inductor or capacitor in the unit its size asks for, as the
      // other tables write values; a resistor in ohms.
      const std::string value =
          part.kind == PartKind::kResistor
              ? unitText(part.value, "ohms", Digits::significant(6))
              : engineeringText(part.value,
                                part.kind == PartKind::kInductor ? "H" : "F",
                                kTablePartValues);
      // The temporary strings behind these c_str() calls live until the end of the whole
      // statement, so the pointers still hold while snprintf reads them.
      std::snprintf(line, sizeof line, "%-8s%-8s%-11s%-8s%18s   %s\n",
                    first ? std::to_string(position).c_str() : "",
                    first ? (branch.series ? "series" : "shunt") : "",
                    first ? nodes.c_str() : "", part.name.c_str(),
                    value.c_str(),
                    first && network.join != Join::kPart
                        ? networkFormula(network, false).c_str()
                        : "");
      text += line;
      first = false;
    }
    // A shunt branch ends at the ground and adds no node, so the branch after it starts from the
    // same node.
    if (branch.series) ++node;
  }
  return text;
}

std::string generalTableText(const Design& general) {
  const CircuitRecord& record = general.record;
  const Ladder& ladder = general.ladder;
  // N counts the prototype's branches, not the parts of the transformed ladder.
  std::string text =
      general.design.responseName + record.filterTitle +
      ", N=" + std::to_string(general.prototype.branches.size()) + ", Rs " +
      unitText(ladder.rSource, "ohms", Digits::significant(6)) + ", RL " +
      unitText(ladder.rLoad, "ohms", Digits::significant(6)) + ", " +
      (general.seriesFirst ? "series" : "shunt") + " first\n";
  // The search leaves out the first letter, so labels with "Ripple" and "ripple" both match. A
  // design with a stop band counts as ripple whatever its label says.
  const bool ripple = general.stopband || general.design.cutoffLabel.find(
                                              "ipple") != std::string::npos;
  const std::string at = ripple ? "ripple band edge" : "3 dB";
  const std::string edges = ripple ? "ripple" : "3 dB";
  switch (general.band.transformation) {
    case korvel::Transformation::kLowpass:
    case korvel::Transformation::kHighpass:
      // Going through shownHertz lets a prototype's cut-off read in rad/s; the band cases below
      // use engineeringHertz directly.
      text +=
          "Cut-off (" + at + ") " + shownHertz(general.band.cutoffHz, record);
      break;
    case korvel::Transformation::kBandpass:
      text += "Passband edges (" + edges + ") " +
              engineeringHertz(general.band.lowerHz) + " and " +
              engineeringHertz(general.band.upperHz) + ", centre " +
              engineeringHertz(general.figures.centreHz);
      break;
    case korvel::Transformation::kBandstop:
      text += "Stop band edges (" + edges + ") " +
              engineeringHertz(general.band.lowerHz) + " and " +
              engineeringHertz(general.band.upperHz) +
              ", notch at the centre " +
              engineeringHertz(general.figures.centreHz);
      break;
  }
  // No case of the switch ends its line, so the ripple can still join it; the line feed follows
  // for every design.
  if (general.stopband)
    text +=
        ", ripple " + unitText(general.rippleDb, "dB", Digits::significant(6));
  text += "\n";
  if (general.stopband) {
    text += "Stop band from";
    // One edge gives "from A", two give "from A and B".
    for (std::size_t i = 0; i < general.figures.stopEdgesHz.size(); ++i) {
      text += (i == 0 ? " " : " and ") +
              shownHertz(general.figures.stopEdgesHz[i], record);
    }
    // The synthesis counts the attenuation from the pass band's peak, which
    // with unequal terminations lies below 0 dB; a mask counts from 0 dB.
    const bool unequal = general.ladder.rSource != general.ladder.rLoad;
    text += ", at least " +
            unitText(general.stopband->attenuationDb, "dB",
                     Digits::significant(6)) +
            (unequal ? " below the pass band's peak" : "") + "\n";
  }
  // Tested apart from the stop band, so notches are listed for a design without one as well; an
  // empty list prints no line.
  if (!general.figures.notchesHz.empty()) {
    text += "Notches at";
    for (std::size_t i = 0; i < general.figures.notchesHz.size(); ++i) {
      text += (i == 0 ? " " : ", ") +
              shownHertz(general.figures.notchesHz[i], record);
    }
    text += "\n";
  }
  return text + ladderPartsText(ladder) + coupledText(general);
}

// A branch holds neither its position nor its node, so the caller must count them: both start at
// 1, position rises with each branch, and node rises after a series one, as in ladderJson.
nlohmann::ordered_json ladderBranchJson(const CircuitRecord& record,
                                        const LadderBranch& branch,
                                        int position, int node) {
  const Network network = branchNetwork(branch, position);
  nlohmann::ordered_json parts = nlohmann::ordered_json::array();
  for (const Part& part : networkParts(network)) {
    const auto [value, unit] = displayedPart(part, record);
    // "si" is the part's value as held, and "displayed" is the same value in the record's unit.
    // For a resistor the two numbers are equal.
    parts.push_back({{"name", part.name},
                     {"kind", partKindName(part.kind)},
                     {"si", part.value},
                     {"siUnit", part.kind == PartKind::kInductor    ? "H"
                                : part.kind == PartKind::kCapacitor ? "F"
                                                                    : "ohm"},
                     {"displayed", value},
                     {"unit", unit}});
  }
  return {{"position", position},
          {"arm", branch.series ? "series" : "shunt"},
          {"nodes", {node, branch.series ? node + 1 : 0}},
          {"parts", parts},
          {"network", networkJson(network)}};
}

nlohmann::ordered_json ladderJson(const CircuitRecord& record,
                                  const Ladder& ladder,
                                  const std::string& title, int poles,
                                  bool seriesFirst, bool withBranches) {
  // An ordered_json keeps its keys in the order they are first set, so moving these assignments
  // changes the order in the output.
  nlohmann::ordered_json json;
  json["kind"] = recordKindName(record);
  // The title is made UTF-8 first because dumping a json string with invalid UTF-8 throws by
  // default.
  json["title"] = utf8Text(title);
  json["poles"] = poles;
  json["sourceOhms"] = ladder.rSource;
  json["loadOhms"] = ladder.rLoad;
  json["first"] = seriesFirst ? "series" : "shunt";
  json["units"] = {{"frequency",
                    {{"unit", record.frequencyUnit},
                     {"scale", decimalOf(record.frequencyScale)}}},
                   {"inductance",
                    {{"unit", record.inductanceUnit},
                     {"scale", decimalOf(record.inductanceScale)}}},
                   {"capacitance",
                    {{"unit", record.capacitanceUnit},
                     {"scale", decimalOf(record.capacitanceScale)}}}};
  // The key is left out altogether, not given as an empty array. "branches" is otherwise the last
  // key, so a writer adding the branches itself can append them after the rest.
  if (!withBranches) return json;
  nlohmann::ordered_json branches = nlohmann::ordered_json::array();
  int node = 1;
  int position = 0;
  for (const LadderBranch& branch : ladder.branches) {
    ++position;
    branches.push_back(ladderBranchJson(record, branch, position, node));
    if (branch.series) ++node;
  }
  json["branches"] = branches;
  return json;
}

nlohmann::ordered_json generalLadderJson(const Design& general) {
  // The prototype's branch count is passed as the poles, the same count the text table shows as N.
  return ladderJson(general.record, general.ladder,
                    general.design.responseName + general.record.filterTitle,
                    static_cast<int>(general.prototype.branches.size()),
                    general.seriesFirst);
}

nlohmann::ordered_json generalFiguresJson(const Design& general) {
  const BandFigures& figures = general.figures;
  nlohmann::ordered_json json;
  json["centreHz"] = figures.centreHz;
  json["bandwidthHz"] = figures.bandwidthHz;
  json["notchesHz"] = figures.notchesHz;
  // Without a stop band these four keys are absent, not null, so a reader has to test for them.
  if (general.stopband) {
    json["rippleDb"] = general.rippleDb;
    json["stopEdgesHz"] = figures.stopEdgesHz;
    json["stopAttenuationDb"] = general.stopband->attenuationDb;
    json["prototypeStopEdge"] = general.stopband->stopEdge;
  }
  // Ascending, as notchesHz are.
  std::vector<double> zeros = general.prototypeZeros;
  // Sorts the copy, as `general` is const and keeps its own order.
  std::sort(zeros.begin(), zeros.end());
  json["prototypeZeros"] = zeros;
  return json;
}

ResponseTable ladderResponseTable(const CircuitRecord& record,
                                  const Ladder& files, const Ladder* design) {
  // The points come from the record, and both ladders are computed at the same ones, so the two
  // sides of a row can be compared directly.
  const ResponsePoints points = responsePoints(record);
  ResponseTable table;
  table.shownUnit = points.shownUnit;
  for (const ResponsePoint& point : points.points) {
    ResponseRow row;
    row.point = point;
    row.files = ladderResponse(files, point.hertz);
    // Without a second ladder, `row.design` stays as ResponseRow makes it.
    if (design != nullptr) row.design = ladderResponse(*design, point.hertz);
    table.rows.push_back(row);
  }
  return table;
}

}  // namespace korvel::cli
