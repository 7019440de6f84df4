/*
 * Words the figures of a coupled-resonator design as console text and as JSON, and warns of
 * bandpass parts that are too small or too widely spread for a real layout. The text and the JSON
 * read the same optional figures in the design and give an empty result when there are none. The
 * warnings work from the request and a ladder instead: one pass over the parts gathers names and
 * extremes, and up to three lines are made from them afterwards. No state is kept between calls.
 */
#include "cli/outputs/coupled_outputs.h"

#include <algorithm>
#include <cstdio>

#include "numtext/engineering_units.h"

namespace korvel::cli {
namespace {

// Part values in the coupled lines: four digits, "u" for micro.
constexpr EngineeringStyle kFigureValues{
    4, {kFemto, kGiga, 4, false, "u"}, PrefixRounding::kOnce};

// The flag picks only the unit, H or F; callers must pass the kind that belongs to the value,
// since nothing here can check it.
std::string part(double value, bool inductor) {
  return engineeringText(value, inductor ? "H" : "F", kFigureValues);
}

std::string hertz(double value) { return engineeringText(value, "Hz", kHertz); }

std::string figure(double value) {
  return numberText(value, Digits::significant(4));
}

}  // namespace

std::string coupledText(const Design& design) {
  // The figures are dereferenced right below, so a design without them has to leave here.
  if (!design.coupled) return "";
  const CoupledFigures& f = *design.coupled;
  const bool inductor = resonatorIsInductor(f.form);
  std::string text =
      std::string("Coupled resonators, ") + coupledFormName(f.form) +
      " form: every resonator's " + (inductor ? "inductor " : "capacitor ") +
      part(f.resonatorValue, inductor) + " (the form builds with " +
      part(f.range.lowest, inductor) + " to " +
      part(f.range.highest, inductor) + ")\n";
  if (!f.choice.empty()) text += f.choice + "\n";
  // The %-12s and %-15s widths are minimums: longer text pushes the next column along, and
  // snprintf cuts a line at the buffer's end instead of overrunning it.
  char line[160];
  std::snprintf(line, sizeof line, "%-12s%-15s%s\n", "Resonator",
                f.form == CoupledForm::kTopL ? "Total L" : "Total C",
                "Alone at");
  text += line;
  // totals and aloneHertz run in parallel, so aloneHertz needs at least as many entries as totals.
  // Resonators are numbered from 1.
  for (std::size_t k = 0; k < f.totals.size(); ++k) {
    std::snprintf(line, sizeof line, "%-12s%-15s%s\n",
                  std::to_string(k + 1).c_str(),
                  part(f.totals[k], f.form == CoupledForm::kTopL).c_str(),
                  hertz(f.aloneHertz[k]).c_str());
    text += line;
  }
  text += "Coupling";
  // Entry k couples resonators k + 1 and k + 2: index 0 prints as k(1,2), index 1 as k(2,3).
  for (std::size_t k = 0; k < f.coupling.size(); ++k) {
    text += (k == 0 ? " k(" : ", k(") + std::to_string(k + 1) + "," +
            std::to_string(k + 2) + ") " + figure(f.coupling[k]);
  }
  text += "; external Q in " + figure(f.externalQIn) + ", out " +
          figure(f.externalQOut) + "\n";
  // Only a positive ripple is reported, and the edges are then called ripple edges; coupledJson
  // applies the same test.
  const bool ripple = f.measuredRippleDb > 0;
  // Convergence changes only the opening words; the measured figures follow either way.
  text += std::string(f.converged ? "Pass band: "
                                  : "Pass band as close as the form comes: ");
  if (ripple) {
    text += "ripple " +
            unitText(f.measuredRippleDb, "dB", Digits::decimals(4)) +
            ", ripple edges ";
  } else {
    text += "edges ";
  }
  text += hertz(f.measuredLowerHz) + " and " + hertz(f.measuredUpperHz) +
          "; worst departure from the ideal bandpass " +
          unitText(f.worstDepartureDb, "dB", Digits::decimals(4)) + " at " +
          hertz(f.worstDepartureHertz) + "\n";
  return text;
}

nlohmann::ordered_json coupledJson(const Design& design) {
  nlohmann::ordered_json json;
  // A default-constructed value is JSON null, not an empty object.
  if (!design.coupled) return json;
  const CoupledFigures& f = *design.coupled;
  const bool inductor = resonatorIsInductor(f.form);
  json["form"] = coupledFormName(f.form);
  json[inductor ? "resonatorInductanceH" : "resonatorCapacitanceF"] =
      f.resonatorValue;
  json["range"] = {{"lowest", f.range.lowest}, {"highest", f.range.highest}};
  if (!f.choice.empty()) json["choice"] = f.choice;
  nlohmann::ordered_json resonators = nlohmann::ordered_json::array();
  for (std::size_t k = 0; k < f.totals.size(); ++k) {
    resonators.push_back({{"resonator", k + 1},
                          {f.form == CoupledForm::kTopL ? "totalInductanceH"
                                                        : "totalCapacitanceF",
                           f.totals[k]},
                          {"aloneHz", f.aloneHertz[k]}});
  }
  json["resonators"] = resonators;
  json["coupling"] = f.coupling;
  json["externalQIn"] = f.externalQIn;
  json["externalQOut"] = f.externalQOut;
  json["passBand"] = {{"withinLimits", f.converged},
                      {"lowerEdgeHz", f.measuredLowerHz},
                      {"upperEdgeHz", f.measuredUpperHz},
                      {"worstDepartureDb", f.worstDepartureDb},
                      {"worstDepartureHz", f.worstDepartureHertz}};
  // The key is left out when there is no ripple, so readers must treat it as optional.
  if (f.measuredRippleDb > 0) json["passBand"]["rippleDb"] = f.measuredRippleDb;
  return json;
}

std::vector<std::string> strayWarnings(const DesignRequest& request,
                                       const Ladder& designed) {
  std::vector<std::string> warnings;
  if (request.transformation != BandTransformation::kBandpass) return warnings;
  // The coupled forms have no transmission zeros: an elliptic design is
  // not told of them.
  const bool coupledCanHelp =
      !request.coupled && request.synthesized != SynthesizedResponse::kElliptic;
  const std::string way =
      coupledCanHelp ? "; --coupled auto builds this band of resonators that "
                       "share one inductor"
                     : "";
  std::string smallC;
  std::string smallL;
  // These point into `parts`, which must therefore outlive them, and the loop must take its parts
  // by reference: the address of a copy would dangle.
  const Part* lowest = nullptr;
  const Part* highest = nullptr;
  const std::vector<Part> parts = ladderParts(designed);
  for (const Part& p : parts) {
    if (p.kind == PartKind::kCapacitor && p.value < kSmallestCapacitance) {
      smallC +=
          (smallC.empty() ? "" : ", ") + p.name + " " + part(p.value, false);
    }
    if (p.kind == PartKind::kInductor) {
      if (p.value < kSmallestInductance) {
        smallL +=
            (smallL.empty() ? "" : ", ") + p.name + " " + part(p.value, true);
      }
      // Both pointers are set at the first inductor, so testing one for null later covers both.
      // Among equal values the first part keeps its place.
      if (lowest == nullptr || p.value < lowest->value) lowest = &p;
      if (highest == nullptr || p.value > highest->value) highest = &p;
    }
  }
  // The messages spell out the limits that the tests above take from constants, so the two must be
  // changed together.
  if (!smallC.empty()) {
    warnings.push_back(
        "capacitors below 1 pF, which the layout's strays "
        "swamp: " +
        smallC + way);
  }
  if (!smallL.empty()) {
    warnings.push_back(
        "inductors below 5 nH, which the layout's strays "
        "swamp: " +
        smallL + way);
  }
  // With inductors of 10 nH and 400 nH the ratio is 40, above 30, so the line is added. A single
  // inductor is both lowest and highest, ratio 1, and stays quiet.
  if (lowest != nullptr &&
      highest->value > kWidestInductanceSpread * lowest->value) {
    warnings.push_back("the inductors spread " +
                       figure(highest->value / lowest->value) +
                       " : 1, above 30 : 1 (" + lowest->name + " " +
                       part(lowest->value, true) + " to " + highest->name +
                       " " + part(highest->value, true) + ")" + way);
  }
  return warnings;
}

}  // namespace korvel::cli
