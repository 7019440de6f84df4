/*
 * Words a mask result, an order search and a tolerance yield, as text for people and as JSON for
 * scripts. The text is put together from bandText, dbText and hertzText, so a requirement reads
 * the same in the report and in the error line. Bands and their results are matched by index
 * alone, so both lists must be in the same order. The JSON keeps the stored values where the text
 * rounds them, and the dB figures that may be infinite go through number or singleNumber, which
 * make them null.
 */
#include "cli/outputs/mask_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli/text/shell_text.h"
#include "numtext/engineering_units.h"

namespace korvel::cli {
namespace {

// A level or a tolerance as given: "34.8 dB", "2 %".
std::string givenText(double value, const char* unit) {
  return unitText(value, unit, Digits::significant(6));
}

// JSON has no infinities: a perfect match's return loss is null.
nlohmann::ordered_json number(double value) {
  // Both arms name the JSON type because the conditional operator needs one common type for a
  // double and a null.
  return std::isfinite(value) ? nlohmann::ordered_json(value)
                              : nlohmann::ordered_json(nullptr);
}

// A margin of the trials' spread, which the trials keep as singles: the
// shortest decimal that reads back as the single (0.05813489, never
// 0.058134887367486954); null where it is no finite number.
nlohmann::ordered_json singleNumber(double value) {
  return std::isfinite(value)
             ? nlohmann::ordered_json(decimalOf(static_cast<float>(value)))
             : nlohmann::ordered_json(nullptr);
}

// The failure of one band: "stop 2 MHz to 10 MHz, at least 34.9 dB, by
// 0.0466 dB at 2 MHz".
std::string bandFailure(const MaskBand& band, const BandResult& result) {
  // The margin is negative when a band fails, so it is negated to read as a shortfall: a margin of
  // -0.0466 becomes "by 0.0466 dB". Meant for a failing band only.
  return bandText(band) + ", by " + dbText(-result.marginDb) + " at " +
         hertzText(result.worstHz);
}

std::string unitOf(PartKind kind) {
  switch (kind) {
    case PartKind::kInductor:
      return "H";
    case PartKind::kCapacitor:
      return "F";
    case PartKind::kResistor:
      return "ohm";
  }
  return "";
}

// A figure in dB, with four decimals. One nearer 0 than they show never
// reads "-0.0000": within the margins' tolerance it is 0.0000 (as the
// margin is), beyond it six decimals show what it is ("-0.000003", a band
// that fails by 3E-6 dB).
std::string dbNumber(double db) {
  // The constant 0.0 is formatted rather than db itself, which drops the sign of a tiny negative
  // value.
  if (std::abs(db) <= kMarginToleranceDb) {
    return numberText(0.0, Digits::decimals(4));
  }
  // 0.00005 is half a unit of the fourth decimal. A value of 0.00004 would round to 0.0000 with
  // four places and so gets six, while 0.0466 gets four.
  return numberText(db, Digits::decimals(std::abs(db) < 0.00005 ? 6 : 4));
}

}  // namespace

std::string dbText(double db) { return dbNumber(db) + " dB"; }

std::string hertzText(double hertz) {
  return engineeringText(hertz, "Hz", kHertzFromMilli);
}

std::string bandText(const MaskBand& band) {
  // A pass band's level is the largest loss allowed. The levels of stop and return-loss bands are
  // both minimums, so they share "at least".
  const char* relation = band.kind == BandKind::kPass ? "at most" : "at least";
  return std::string(bandKindName(band.kind)) + " " + hertzText(band.lowerHz) +
         " to " + hertzText(band.upperHz) + ", " + relation + " " +
         givenText(band.db, "dB");
}

std::string maskText(const std::vector<SpecBand>& bands,
                     const MaskResult& result, const std::string& which) {
  std::string text = "Mask, the filter " + which + ":\n";
  // Stops at the shorter list, so a result with fewer bands than the mask gives fewer lines
  // instead of reading past its end.
  for (std::size_t i = 0; i < bands.size() && i < result.bands.size(); ++i) {
    const BandResult& band = result.bands[i];
    text += "  " + bandText(bands[i].band) + ": worst " + dbText(band.worstDb) +
            " at " + hertzText(band.worstHz) + ", margin " +
            dbText(band.marginDb) + ", " + (band.passes ? "PASS" : "FAIL") +
            "\n";
  }
  text += result.passes ? "Result: every band passes\n" : "Result: FAILED\n";
  return text;
}

// The wording says that the filter fails whatever result.passes holds, so call it only for a
// failed result, as specStatus does. If the worst band's index fits either list badly, the line is
// still written, without the band's details.
std::string maskFailure(const std::vector<SpecBand>& bands,
                        const MaskResult& result, const std::string& which) {
  const std::size_t worst = result.worstBand;
  if (worst >= bands.size() || worst >= result.bands.size()) {
    return "the filter " + which + " fails its mask";
  }
  return "the filter " + which + " fails its mask: " +
         bandFailure(bands[worst].band, result.bands[worst]);
}

nlohmann::ordered_json maskJson(const std::vector<SpecBand>& bands,
                                const MaskResult& result) {
  nlohmann::ordered_json json;
  json["passed"] = result.passes;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < bands.size() && i < result.bands.size(); ++i) {
    const MaskBand& band = bands[i].band;
    const BandResult& outcome = result.bands[i];
    // Each inner pair begins with a string, so the JSON library reads the braces as an object and
    // not as an array. The ordered type then writes the keys in the order given here.
    list.push_back({{"option", bands[i].option},
                    {"kind", bandKindName(band.kind)},
                    {"fromHz", band.lowerHz},
                    {"toHz", band.upperHz},
                    {"levelDb", band.db},
                    {"worstDb", number(outcome.worstDb)},
                    {"atHz", outcome.worstHz},
                    {"marginDb", number(outcome.marginDb)},
                    {"passed", outcome.passes}});
  }
  json["bands"] = list;
  return json;
}

// Tells three outcomes apart by which optional is set: an order was chosen, none passed but one
// came closest, or none could be realized at all. The bands must be the ones the search judged,
// because worstBand is used directly as an index into both them and the trial's results.
std::string orderText(const std::vector<SpecBand>& bands,
                      const OrderSearch& search) {
  std::string text;
  if (search.chosen) {
    text = "Order: N = " + std::to_string(search.chosen->order) +
           ", the smallest that meets the mask";
    if (search.below) {
      const MaskResult& below = search.below->result;
      text += "; N = " + std::to_string(search.below->order) + " fails " +
              bandFailure(bands[below.worstBand].band,
                          below.bands[below.worstBand]);
    } else {
      text += " (no smaller order can be realized)";
    }
    text += "\n";
  } else if (search.best) {
    const MaskResult& best = search.best->result;
    text = "Order: no N from " + std::to_string(kSmallestOrder) + " to " +
           std::to_string(kLargestOrder) +
           " meets the mask; the closest, N = " +
           std::to_string(search.best->order) + ", fails " +
           bandFailure(bands[best.worstBand].band, best.bands[best.worstBand]) +
           "\n";
  } else {
    text = "Order: no N from " + std::to_string(kSmallestOrder) + " to " +
           std::to_string(kLargestOrder) +
           " can be realized with these terminations\n";
  }
  // One line a reason, in the order of its first skipped order.
  std::vector<std::pair<std::string, std::string>> reasons;  // reason, orders
  for (const SkippedOrder& skipped : search.skipped) {
    // A linear search over a vector keeps the reasons in the order they first appear, which a
    // sorted map would not. If orders 2 and 4 share a reason and 3 has another, the lines are "2,
    // 4" and then "3".
    auto same = std::find_if(reasons.begin(), reasons.end(), [&](auto& line) {
      return line.first == skipped.reason;
    });
    if (same == reasons.end()) {
      reasons.emplace_back(skipped.reason, std::to_string(skipped.order));
    } else {
      same->second += ", " + std::to_string(skipped.order);
    }
  }
  for (const auto& [reason, orders] : reasons) {
    text += "  skipped N = " + orders + ": " + reason + "\n";
  }
  return text;
}

nlohmann::ordered_json orderJson(const std::vector<SpecBand>& bands,
                                 const OrderSearch& search) {
  // Gives "below" and "closest" the same shape, or null when that trial does not exist, so a
  // script can read both with the same code. "worstBand" is an index into the "bands" list of the
  // nested mask, and "worstOption" names the option that set that band.
  const auto trial = [&](const std::optional<OrderTrial>& tried) {
    if (!tried) return nlohmann::ordered_json(nullptr);
    const MaskResult& result = tried->result;
    nlohmann::ordered_json json;
    json["poles"] = tried->order;
    json["passed"] = result.passes;
    json["worstBand"] = result.worstBand;
    json["worstOption"] = bands[result.worstBand].option;
    json["worstMarginDb"] = number(result.worstMarginDb);
    json["mask"] = maskJson(bands, result);
    return json;
  };
  nlohmann::ordered_json json;
  json["chosen"] = search.chosen ? nlohmann::ordered_json(search.chosen->order)
                                 : nlohmann::ordered_json(nullptr);
  json["below"] = trial(search.below);
  json["closest"] = trial(search.best);
  // The same skipped orders are written twice: "unrealizable" holds the bare numbers, "skipped"
  // pairs each number with its reason.
  nlohmann::ordered_json orders = nlohmann::ordered_json::array();
  nlohmann::ordered_json skipped = nlohmann::ordered_json::array();
  for (const SkippedOrder& order : search.skipped) {
    orders.push_back(order.order);
    skipped.push_back({{"poles", order.order}, {"reason", order.reason}});
  }
  json["unrealizable"] = orders;
  json["skipped"] = skipped;
  return json;
}

// Writes the heading and any interruption first, then the yield, the table of margins and the
// worst trial. The percentages and the table need at least one finished trial, so the text ends
// early without one.
std::string yieldText(const std::vector<SpecBand>& bands,
                      const ToleranceSpec& spec, const YieldResult& result,
                      const std::string& which) {
  std::string text =
      "Tolerance yield, the filter " + which + ": inductors within " +
      givenText(spec.inductorPercent, "%") + ", capacitors within " +
      givenText(spec.capacitorPercent, "%") + " (" +
      (spec.distribution == ToleranceDistribution::kUniform
           ? "uniform"
           : "normal, 3 sigma") +
      "), seed " + std::to_string(spec.seed) + "\n";
  if (result.interrupted) {
    text += "  interrupted after " + std::to_string(result.trialsDone) +
            " of " + std::to_string(spec.trials) + " trials\n";
  }
  if (result.trialsDone == 0) return text + "  no trial ran\n";
  const Digits percent = Digits::decimals(4);
  // The yield and its bounds are fractions, hence the factor of 100: 0.95 is shown as 95 %. The
  // count is taken out of the trials that ran, not out of those asked for.
  text += "  yield " + unitText(100 * result.yield, "%", percent) + " (" +
          std::to_string(result.passCount) + " of " +
          std::to_string(result.trialsDone) + " trials pass), 95 % interval " +
          numberText(100 * result.yieldLower, percent) + " to " +
          unitText(100 * result.yieldUpper, "%", percent) + "\n";
  // One row a band, its label padded to the longest.
  std::size_t width = 0;
  for (const SpecBand& band : bands) {
    width = std::max(width, bandText(band.band).size());
  }
  const auto padded = [&](std::string label) {
    // Taking the larger size matters because resize would otherwise cut off the end of a label
    // longer than width.
    label.resize(std::max(width, label.size()), ' ');
    return label;
  };
  text += "  " + padded("worst margin over the trials (dB)") +
          "   minimum   1st pct   5th pct    median\n";
  for (std::size_t i = 0; i < bands.size() && i < result.bands.size(); ++i) {
    const MarginSpread& spread = result.bands[i];
    std::string row;
    for (const double margin : {spread.minimum, spread.percentile1,
                                spread.percentile5, spread.median}) {
      const std::string number = dbNumber(margin);
      // Right-aligns each figure in ten characters, the width of each column title above:
      // "-0.0466" has seven and gets three spaces. The sizes are unsigned, so the test keeps a
      // longer figure from wrapping round to a huge count of spaces.
      row += std::string(number.size() < 10 ? 10 - number.size() : 0, ' ') +
             number;
    }
    text += "  " + padded(bandText(bands[i].band)) + row + "\n";
  }
  if (result.worst) {
    const WorstTrial& worst = *result.worst;
    // This index is used unchecked below, so the worst trial must have been judged against these
    // same bands.
    const std::size_t band = worst.result.worstBand;
    text += "  worst trial " + std::to_string(worst.index) + ": " +
            bandText(bands[band].band) + ", margin " +
            dbText(worst.result.bands[band].marginDb) + " at " +
            hertzText(worst.result.bands[band].worstHz) + "\n";
    for (const DrawnPart& part : worst.parts) {
      // The deviation from nominal in percent: a part designed as 4 and drawn as 3.9 gives 100 *
      // (3.9 / 4 - 1) = -2.5. A nominal value of 0 has no relative change and shows as 0 instead
      // of being divided by.
      const double change =
          part.designed != 0 ? 100 * (part.drawn / part.designed - 1) : 0;
      // In the unit its size asks for, as the part tables write values:
      // "3.63208 nF", never "3.63208e-09 F".
      const std::string unit = unitOf(part.kind);
      text += "    " + part.name + " = " +
              engineeringText(part.drawn, unit, kTablePartValues) +
              " (nominal " +
              engineeringText(part.designed, unit, kTablePartValues) + ", " +
              unitText(change, "%", Digits::decimals(3, true)) + ")\n";
    }
  }
  return text;
}

nlohmann::ordered_json yieldJson(const std::vector<SpecBand>& bands,
                                 const ToleranceSpec& spec,
                                 const YieldResult& result) {
  nlohmann::ordered_json json;
  json["inductorPercent"] = spec.inductorPercent;
  json["capacitorPercent"] = spec.capacitorPercent;
  json["distribution"] = spec.distribution == ToleranceDistribution::kUniform
                             ? "uniform"
                             : "normal";
  json["seed"] = spec.seed;
  // "trials" is the number asked for and "trialsDone" the number that ran; the pass count belongs
  // to the latter.
  json["trials"] = spec.trials;
  json["trialsDone"] = result.trialsDone;
  json["interrupted"] = result.interrupted;
  json["passCount"] = result.passCount;
  // These three stay fractions from 0 to 1, while the text shows percentages. They are written
  // even when no trial ran, so a script should look at "trialsDone" first.
  json["yield"] = result.yield;
  json["yieldLower"] = result.yieldLower;
  json["yieldUpper"] = result.yieldUpper;
  nlohmann::ordered_json spreads = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < bands.size() && i < result.bands.size(); ++i) {
    const MarginSpread& spread = result.bands[i];
    spreads.push_back({{"option", bands[i].option},
                       {"kind", bandKindName(bands[i].band.kind)},
                       {"minimumDb", singleNumber(spread.minimum)},
                       {"percentile1Db", singleNumber(spread.percentile1)},
                       {"percentile5Db", singleNumber(spread.percentile5)},
                       {"medianDb", singleNumber(spread.median)}});
  }
  json["bands"] = spreads;
  if (result.worst) {
    nlohmann::ordered_json worst;
    worst["trial"] = result.worst->index;
    // The whole mask result of the worst trial, in the same form as the main report's, so each
    // band's margin in that trial can be read and not just the worst one.
    worst["mask"] = maskJson(bands, result.worst->result);
    nlohmann::ordered_json parts = nlohmann::ordered_json::array();
    for (const DrawnPart& part : result.worst->parts) {
      parts.push_back({{"name", part.name},
                       {"kind", partKindName(part.kind)},
                       {"nominal", part.designed},
                       {"drawn", part.drawn}});
    }
    worst["parts"] = parts;
    json["worstTrial"] = worst;
  } else {
    // The key is written in both cases, so a script can test for null and need not test for a
    // missing key.
    json["worstTrial"] = nullptr;
  }
  return json;
}

}  // namespace korvel::cli
