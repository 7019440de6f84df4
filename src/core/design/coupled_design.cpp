/*
 * Replaces the classic ladder of a bandpass design with a coupled-resonator one. The design as it
 * stands becomes the target, and each form the request allows gets a range of resonator values,
 * then one value in it, given or chosen, and a stray margin. The form with the largest margin is
 * designed and moved into the design with its figures and a text explaining the choice. Until that
 * last step the design is only read, so a refusal leaves it as it was.
 */
#include "core/design/coupled_design.h"

#include <cmath>
#include <limits>
#include <vector>

#include "numtext/engineering_units.h"

namespace korvel {
namespace {

// Part values in messages: four digits, "u" for micro.
constexpr EngineeringStyle kMessageValues{
    4, {kFemto, kGiga, 4, false, "u"}, PrefixRounding::kOnce};

std::string valueText(double value, bool inductor) {
  return engineeringText(value, inductor ? "H" : "F", kMessageValues);
}

// Takes a fraction, not a percentage: 0.0512 gives "5.12 %".
std::string percentText(double fraction) {
  return numberText(100 * fraction, Digits::significant(3)) + " %";
}

// The target of the request's design: its prototype, band, terminations
// and the classic ladder's response as the ideal.
CoupledTarget targetOf(const DesignRequest& request, const Design& general) {
  CoupledTarget target;
  target.prototype = general.prototype;
  target.band = general.band;
  target.rSource = general.ladder.rSource;
  target.rLoad = general.ladder.rLoad;
  // The lambda keeps its own copy of the ladder: makeCoupled later overwrites general.ladder, and
  // the ideal must stay the classic response.
  target.idealDb = [classic = general.ladder](double hertz) {
    return ladderResponse(classic, hertz).s21Db;
  };
  target.rippleDb = general.rippleDb;
  target.rippleLowerHz = general.band.lowerHz;
  target.rippleUpperHz = general.band.upperHz;
  if (general.rippleDb > 0 &&
      request.prototype.response == PrototypeResponse::kChebyshevThreeDb) {
    // The ripple band lies inside the 3 dB edges, at the prototype's
    // 1 / cosh(acosh(1 / eps) / N).
    const double eps = std::sqrt(std::pow(10.0, general.rippleDb / 10) - 1);
    const double n = static_cast<double>(general.prototype.branches.size());
    // With 0.1 dB ripple and N = 3, eps is 0.1526 and omega 0.72, so the ripple band ends at 0.72
    // of the prototype's 3 dB edge. The test for a ripple above 0 keeps 1 / eps finite, and acosh
    // needs eps to be at most 1.
    const double omega = 1 / std::cosh(std::acosh(1 / eps) / n);
    const std::vector<double> edges = bandFrequencies(general.band, omega);
    target.rippleLowerHz = edges[0];
    target.rippleUpperHz = edges[1];
  }
  return target;
}

// The smallest capacitor and inductor of a ladder.
std::pair<double, double> smallestParts(const Ladder& ladder) {
  // Starting from infinity lets the first part of each kind win; a ladder without that kind
  // returns infinity for it.
  double c = std::numeric_limits<double>::infinity();
  double l = std::numeric_limits<double>::infinity();
  for (const Part& part : ladderParts(ladder)) {
    if (part.kind == PartKind::kCapacitor) c = std::min(c, part.value);
    if (part.kind == PartKind::kInductor) l = std::min(l, part.value);
  }
  return {c, l};
}

// ", its inductors spread 56.4 : 1" where they spread beyond 30 : 1.
std::string spreadText(const Ladder& ladder) {
  double lowest = std::numeric_limits<double>::infinity();
  double highest = 0;
  for (const Part& part : ladderParts(ladder)) {
    if (part.kind != PartKind::kInductor) continue;
    lowest = std::min(lowest, part.value);
    highest = std::max(highest, part.value);
  }
  // Without inductors this compares 0 with infinity and returns here, so the division below has
  // real values on both sides.
  if (!(highest > kWidestInductanceSpread * lowest)) return "";
  return ", its inductors spread " +
         numberText(highest / lowest, Digits::significant(3)) + " : 1";
}

// One form tried: its range, the value taken, and its design.
struct Candidate {
  CoupledForm form;
  ResonatorRange range;
  double value = 0;
  // What strayMargin gives for the value; the largest one decides between the forms.
  double margin = 0;
  CoupledDesign design;
};

}  // namespace

// Needs request.coupled to be set. Returns an empty text once `general` holds the coupled ladder,
// otherwise the message that says why no form would do.
std::string makeCoupled(const DesignRequest& request, Design& general) {
  const DesignRequest::Coupled& asked = *request.coupled;
  const CoupledTarget target = targetOf(request, general);
  std::vector<CoupledForm> forms;
  if (asked.automatic) {
    // A given value limits the forms to those whose resonators share that kind of part: a
    // capacitor leaves top-L, an inductor leaves top-C and shunt-C.
    if (!asked.capacitor) {
      forms.push_back(CoupledForm::kTopC);
      forms.push_back(CoupledForm::kShuntC);
    }
    if (!asked.inductor) forms.push_back(CoupledForm::kTopL);
  } else {
    forms.push_back(asked.form);
  }
  const double fractional =
      general.figures.bandwidthHz / general.figures.centreHz;
  std::vector<Candidate> candidates;
  std::string refusal;
  std::string outside;  // "7.978 nH to 695.1 nH for top-C"
  for (const CoupledForm form : forms) {
    Candidate candidate{form, resonatorRange(form, target), 0, 0, {}};
    const bool inductor = resonatorIsInductor(form);
    const std::string option =
        inductor ? "--inductor" : "--resonator-capacitor";
    const std::optional<double> given =
        inductor ? asked.inductor : asked.capacitor;
    if (candidate.range.empty()) {
      // A message already there stays: this one is used only if no earlier form left a refusal.
      if (refusal.empty()) {
        refusal =
            std::string("the ") + coupledFormName(form) +
            " form realizes at most " +
            percentText(widestFractionalBandwidth(form, target.prototype)) +
            " fractional bandwidth with this prototype; this band is " +
            percentText(fractional);
      }
      continue;
    }
    const std::string range = valueText(candidate.range.lowest, inductor) +
                              " to " +
                              valueText(candidate.range.highest, inductor);
    if (given) {
      // Both ends of the range are excluded, so a value equal to either is refused.
      if (!(*given > candidate.range.lowest &&
            *given < candidate.range.highest)) {
        // With auto, the ranges of every form the value was tried in.
        const std::string what = inductor ? "inductors" : "capacitors";
        if (outside.empty()) {
          refusal = option + " " + valueText(*given, inductor) +
                    " lies outside " + range + ", the " + what +
                    " for which every part of the " + coupledFormName(form) +
                    " form is positive";
        } else {
          refusal = option + " " + valueText(*given, inductor) +
                    " lies outside the " + what +
                    " for which every part is positive: " + outside + " and " +
                    range + " for " + coupledFormName(form);
        }
        // Added only after the message is made, so that a second failing form finds the first
        // one's range here and names both.
        outside += std::string(outside.empty() ? "" : ", ") + range + " for " +
                   coupledFormName(form);
        continue;
      }
      candidate.value = *given;
    } else {
      const std::optional<double> chosen = chosenResonatorValue(
          form, candidate.range, target, request.built.series);
      if (!chosen) {
        if (refusal.empty()) {
          refusal = std::string("no E12 value lies inside ") + range +
                    ", the range of the " + coupledFormName(form) +
                    " form; give " + option + " inside it";
        }
        continue;
      }
      candidate.value = *chosen;
    }
    candidate.margin = strayMargin(form, candidate.value, target);
    candidates.push_back(candidate);
  }
  if (candidates.empty()) return refusal;

  std::size_t best = 0;
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    // On equal margins the form tried earlier stays, in the order top-C, shunt-C, top-L.
    if (candidates[i].margin > candidates[best].margin) best = i;
  }
  Candidate& chosen = candidates[best];
  chosen.design = coupledDesign(chosen.form, chosen.value, target);
  // A design error of the best form ends the attempt; the other candidates are not tried in its
  // place.
  if (!chosen.design.error.empty()) {
    return std::string("the ") + coupledFormName(chosen.form) +
           " form cannot be designed: " + chosen.design.error;
  }
  CoupledFigures& figures = chosen.design.figures;
  figures.range = chosen.range;
  const bool inductor = resonatorIsInductor(chosen.form);
  std::string why;
  if (asked.automatic) {
    const auto [c, l] = smallestParts(chosen.design.ladder);
    why = std::string("auto chose ") + coupledFormName(chosen.form) + " with " +
          valueText(chosen.value, inductor) + ": its smallest capacitor " +
          valueText(c, false) + " and inductor " + valueText(l, true) +
          " are the largest against 1 pF and 5 nH";
    // The forms that lost are designed here only to quote their smallest parts beside the
    // winner's.
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (i == best) continue;
      const CoupledDesign other =
          coupledDesign(candidates[i].form, candidates[i].value, target);
      const auto [oc, ol] = smallestParts(other.ladder);
      why += std::string("; ") + coupledFormName(candidates[i].form) +
             " with " +
             valueText(candidates[i].value,
                       resonatorIsInductor(candidates[i].form)) +
             " has " + valueText(oc, false) + " and " + valueText(ol, true) +
             spreadText(other.ladder);
    }
    // A form without a candidate was refused above. Its refusal text is not shown once another
    // form succeeds, so it is named here.
    for (const CoupledForm form : forms) {
      bool tried = false;
      for (const Candidate& c2 : candidates) tried = tried || c2.form == form;
      if (!tried) {
        why += std::string("; ") + coupledFormName(form) + " cannot be built";
      }
    }
  }
  // Only for a value chosen here. The line break separates this from the auto text; with a fixed
  // form there is none, and with a given value as well the whole text stays empty.
  if (!(inductor ? asked.inductor : asked.capacitor)) {
    const std::string part = inductor ? "inductor" : "capacitor";
    why += std::string(why.empty() ? "" : "\n") + "The resonators' " + part +
           " is the E12 value " +
           (request.built.series
                ? "whose build of " +
                      std::string(seriesName(*request.built.series)) +
                      " values departs least from the design in the pass "
                      "band, of those whose parts clear 1 pF and 5 nH"
                : std::string("whose smallest parts are largest")) +
           "; give " + (inductor ? "--inductor" : "--resonator-capacitor") +
           " inside the range for another";
  }
  figures.choice = why;
  // Only the ladder is moved out, so `figures`, a reference into the same design, is still whole
  // for the move below.
  general.ladder = std::move(chosen.design.ladder);
  // Top-C and top-L start with a series part, shunt-C with a shunt one.
  general.seriesFirst = chosen.form != CoupledForm::kShuntC;
  // generalBuiltFilter later hands these figures on, and a retune uses their form and resonator
  // value to find the parts that must share one standard value.
  general.coupled = std::move(figures);
  return "";
}

}  // namespace korvel
