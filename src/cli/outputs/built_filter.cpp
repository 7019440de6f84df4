/*
 * Renders one BuiltFilter as text and as JSON: the values it is built of, how they were chosen and
 * the resistors that stand for its losses. builtTableText opens with builtDescription and puts
 * fitText's comparison after the table of standard values; builtJson carries the same description
 * and nests fitJson under its own key. Both take the loss resistors from the built ladder, so
 * table and JSON agree on names and ohms. The functions share no state and can be called in any
 * order.
 */
#include "cli/outputs/built_filter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>

#include "cli/text/shell_text.h"
#include "core/circuit/circuit_files.h"
#include "core/circuit/written_numbers.h"
#include "numtext/engineering_units.h"

namespace korvel::cli {
namespace {}  // namespace

namespace {

// A Q that is not finite stands for a part without loss, so an infinite Q reads "lossless" and no
// infinity reaches the text.
std::string qText(double q) {
  return std::isfinite(q) ? "Q " + sixDigits(q) : "lossless";
}

// A goal as the fit states it: the mask's worst margin, or the departure
// from the design (the goal is minus the departure).
std::string goalText(const StandardFit& fit, double goal) {
  // A departure of 0.25 dB is stored as -0.25 so that a larger goal is the better one with or
  // without a mask; the minus here turns it back into 0.25 for the reader.
  return numberText(fit.masked ? goal : -goal, Digits::decimals(3, true)) +
         " dB";
}

}  // namespace

std::string builtDescription(const BuiltFilter& filter) {
  std::string text;
  if (filter.request.series) {
    text = std::string(seriesName(*filter.request.series)) + " standard values";
  }
  // The wording takes both Qs from filter.q rather than from the request, where each is optional.
  // The phrase therefore names both kinds of part even when one option was given, and the kind
  // whose Q is infinite reads "lossless".
  if (filter.request.lossy()) {
    if (!text.empty()) text += ", ";
    text += "inductor " + qText(filter.q.inductorQ) + " and capacitor " +
            qText(filter.q.capacitorQ) + " at " +
            engineeringHertz(filter.q.hertz);
  }
  return text.empty() ? "the designed values" : text;
}

std::string builtTableText(const BuiltFilter& filter) {
  // Besides leaving the design's own table alone, this return is what allows filter.built to be
  // dereferenced for the loss resistors further down.
  if (!filter.built) return "";
  std::string text = "\nAs built: " + builtDescription(filter) + "\n";
  // One buffer serves each row in turn, so a row must be appended to text before the next is
  // formatted. The widths of a value row add up to 54 characters, well within 160; snprintf would
  // cut a longer row, its line end included.
  char line[160];
  if (!filter.changes.empty()) {
    // filter.fit is tested before its method is read; a filter with changes but no fit was simply
    // rounded.
    text += filter.fit && filter.fit->method == FitMethod::kRetune
                ? "Standard values: fixed one at a time, the free parts "
                  "re-tuned after each (--retune)\n"
            : filter.fit ? "Standard values: chosen together among each part's "
                           "two neighbours in the series (--fit)\n"
                         : "Standard values: the nearest of the series in the "
                           "logarithmic sense\n";
    std::snprintf(line, sizeof line, "%-8s%16s%16s%14s\n", "Part", "Designed",
                  "Standard", "Difference");
    text += line;
    for (const StandardValueChange& change : filter.changes) {
      // Each value in the unit its own size asks for (never "470000 nH"
      // beside "0.47 uH").
      const char* unit = change.kind == PartKind::kInductor ? "H" : "F";
      // The last column is 12 wide plus " %", which makes the 14 of the heading "Difference".
      std::snprintf(
          line, sizeof line, "%-8s%16s%16s%12s %%\n", change.name.c_str(),
          engineeringText(change.designed, unit, kTablePartValues).c_str(),
          engineeringText(change.standard, unit, kTablePartValues).c_str(),
          numberText(change.differencePercent, Digits::decimals(2, true))
              .c_str());
      text += line;
    }
    // Appended without a test because fitText is empty when there was no fit. It stands inside
    // this branch, so a filter without changed values shows no comparison either.
    text += fitText(filter);
  }
  // Loss does not depend on the standard values: a filter of designed values with a Q gets this
  // section without a parts table. For example, 159.155 nH at 100 MHz has a reactance of 100 ohms,
  // so Q 100 puts 1 ohm in series; 31.831 pF has 50 ohms there, so Q 500 puts 25000 ohms across
  // it.
  if (filter.request.lossy()) {
    text +=
        "Loss: R = 2 pi F L / Q in series with each inductor, R = Q / (2 pi "
        "F C) across each capacitor, F = " +
        engineeringHertz(filter.q.hertz) + "\n";
    for (const LossResistor& r : lossResistors(*filter.built)) {
      std::snprintf(line, sizeof line, "%-8s%16s ohms %s %s\n", r.name.c_str(),
                    sixDigits(r.ohms).c_str(),
                    r.series ? "in series with" : "across", r.part.c_str());
      text += line;
    }
  }
  return text;
}

std::string fitText(const BuiltFilter& filter) {
  if (!filter.fit) return "";
  const StandardFit& fit = *filter.fit;
  std::string text = fit.method == FitMethod::kRetune
                         ? "\nStandard values: rounding vs re-tuned\n"
                         : "\nStandard values: rounding vs fit\n";
  text += fit.masked ? "Goal: the largest worst margin of the mask as built\n"
                     : "Goal: the smallest worst departure of S21 as built "
                       "from the design\n";
  const bool retuned = fit.method == FitMethod::kRetune;
  text += std::string(fit.masked ? "Worst margin" : "Worst departure") +
          ": rounding " + goalText(fit, fit.roundedGoal) +
          (retuned ? ", re-tuned " : ", fit ") + goalText(fit, fit.fittedGoal) +
          "\n";
  // Only a re-tuning depends on the order in which parts were fixed, so the order is printed for
  // that method alone; the other branch tells an exhaustive search from a descent.
  if (fit.method == FitMethod::kRetune) {
    text += "Search: re-tuned around each part as it was fixed, in order ";
    for (std::size_t i = 0; i < fit.fixOrder.size(); ++i) {
      text += (i ? ", " : "") + fit.fixOrder[i];
    }
    text += ", " + std::to_string(fit.evaluations) + " built filters judged" +
            (fit.keptRounding ? "; rounding kept, it does better" : "") + "\n";
  } else {
    text += "Search: " +
            std::string(fit.exhaustive ? "every combination"
                                       : "coordinate descent from rounding") +
            ", " + std::to_string(fit.evaluations) + " built filters judged\n";
  }
  char line[160];
  std::snprintf(line, sizeof line, "%-8s%16s%16s%16s\n", "Part", "Designed",
                "Rounding", retuned ? "Re-tuned" : "Fit");
  text += line;
  // fitted and rounded are paired by index, so both must list the same parts in the same order.
  // "changed" compares the stored values exactly, not their printed text.
  for (std::size_t i = 0; i < fit.fitted.size(); ++i) {
    const StandardValueChange& change = fit.fitted[i];
    const char* unit = change.kind == PartKind::kInductor ? "H" : "F";
    std::snprintf(
        line, sizeof line, "%-8s%16s%16s%16s%s\n", change.name.c_str(),
        engineeringText(change.designed, unit, kTablePartValues).c_str(),
        engineeringText(fit.rounded[i].standard, unit, kTablePartValues)
            .c_str(),
        engineeringText(change.standard, unit, kTablePartValues).c_str(),
        change.standard != fit.rounded[i].standard ? "  changed" : "");
    text += line;
  }
  // Yields are fractions of the trials: 0.873 prints as 87.3 %. The JSON keeps the fraction.
  if (fit.yields) {
    text += "Yield on the same " + std::to_string(fit.yields->trials) +
            " trials (seed " + std::to_string(fit.yields->seed) +
            "): rounding " +
            numberText(100 * fit.yields->rounding, Digits::decimals(1)) +
            " %, " + (retuned ? "re-tuned " : "fit ") +
            numberText(100 * fit.yields->chosen, Digits::decimals(1)) + " %\n";
  }
  const std::vector<std::string> changed = fit.changedParts();
  text += "Parts that changed choice: ";
  if (changed.empty()) text += "none";
  for (std::size_t i = 0; i < changed.size(); ++i) {
    text += (i ? ", " : "") + changed[i];
  }
  return text + "\n";
}

nlohmann::ordered_json fitJson(const StandardFit& fit) {
  nlohmann::ordered_json json;
  json["goal"] = fit.masked ? "worstMarginDb" : "worstDepartureDb";
  // The sign is undone as in goalText, so a departure is positive here too.
  json["rounding"] = fit.masked ? fit.roundedGoal : -fit.roundedGoal;
  // The key stays "fit" for a re-tuning as well; "search" tells the methods apart.
  json["fit"] = fit.masked ? fit.fittedGoal : -fit.fittedGoal;
  json["search"] = fit.method == FitMethod::kRetune ? "retune"
                   : fit.exhaustive                 ? "exhaustive"
                                                    : "coordinateDescent";
  if (fit.method == FitMethod::kRetune) {
    json["fixOrder"] = fit.fixOrder;
    json["keptRounding"] = fit.keptRounding;
  }
  json["evaluations"] = fit.evaluations;
  nlohmann::ordered_json parts = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < fit.fitted.size(); ++i) {
    parts.push_back({{"name", fit.fitted[i].name},
                     {"designed", fit.fitted[i].designed},
                     {"rounding", fit.rounded[i].standard},
                     {"fit", fit.fitted[i].standard}});
  }
  json["parts"] = parts;
  json["changed"] = fit.changedParts();
  if (fit.yields) {
    json["yield"] = {{"trials", fit.yields->trials},
                     {"seed", fit.yields->seed},
                     {"rounding", fit.yields->rounding},
                     {"fit", fit.yields->chosen}};
  }
  return json;
}

nlohmann::ordered_json builtJson(const BuiltFilter& filter) {
  nlohmann::ordered_json json;
  // Both arms are wrapped as JSON values because the conditional needs a single type; a series not
  // asked for becomes null, and the key is still there.
  json["series"] = filter.request.series
                       ? nlohmann::ordered_json(
                             std::string(seriesName(*filter.request.series)))
                       : nlohmann::ordered_json(nullptr);
  const auto q = [](const std::optional<double>& value) {
    return value ? nlohmann::ordered_json(*value)
                 : nlohmann::ordered_json(nullptr);
  };
  // Unlike the description, these come from the request: null means the option was not given.
  json["inductorQ"] = q(filter.request.inductorQ);
  json["capacitorQ"] = q(filter.request.capacitorQ);
  json["qAtHz"] = filter.request.lossy()
                      ? nlohmann::ordered_json(filter.q.hertz)
                      : nlohmann::ordered_json(nullptr);
  json["description"] = builtDescription(filter);
  if (!filter.changes.empty()) {
    nlohmann::ordered_json parts = nlohmann::ordered_json::array();
    for (const StandardValueChange& change : filter.changes) {
      const bool inductor = change.kind == PartKind::kInductor;
      parts.push_back({{"name", change.name},
                       {"kind", inductor ? "inductor" : "capacitor"},
                       {"designed", change.designed},
                       {"standard", change.standard},
                       {"siUnit", inductor ? "H" : "F"},
                       {"differencePercent", change.differencePercent}});
    }
    json["parts"] = parts;
  }
  if (filter.fit) json["fit"] = fitJson(*filter.fit);
  // There is no early return here as in builtTableText, so built is tested before it is
  // dereferenced.
  if (filter.request.lossy() && filter.built) {
    nlohmann::ordered_json resistors = nlohmann::ordered_json::array();
    for (const LossResistor& r : lossResistors(*filter.built)) {
      resistors.push_back({{"name", r.name},
                           {"ohms", r.ohms},
                           {"part", r.part},
                           {"connection", r.series ? "series" : "parallel"}});
    }
    json["lossResistors"] = resistors;
  }
  return json;
}

}  // namespace korvel::cli
