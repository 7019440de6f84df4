/*
 * Turns the computed response of one or more ladders into tables and JSON: S21, S11, delay and
 * VSWR at chosen points, the figures measured on each ladder, and whole sweeps. builtResponseText
 * maps keys to ladder indices, and those indices pick the columns of both its tables;
 * addBuiltResponseJson writes the same numbers into an existing response object. sweepJson and
 * sweepResponseText start from the ladders instead and compute the response themselves. Values
 * that are no finite number become words in the tables and null in the JSON.
 */
#include "cli/outputs/built_response.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "cli/text/shell_text.h"
#include "core/circuit/written_numbers.h"
#include "numtext/engineering_units.h"

namespace korvel::cli {
namespace {

std::string fourDecimals(double value) {
  return numberText(value, Digits::decimals(4));
}

// JSON has no infinity or NaN, and both occur here: a transmission of zero is minus infinity in
// dB.
nlohmann::ordered_json finiteOrNull(double value) {
  if (!std::isfinite(value)) return nullptr;
  return value;
}

// A frequency in the response table's unit: rad/s for a prototype, else
// the record's frequency unit.
double shownFrequency(const ResponsePoints& points, double hertz) {
  // A prototype's 0.159155 Hz shows as 1 rad/s.
  if (points.shownUnit == "rad/s") return hertz * 2 * std::numbers::pi;
  const double multiplier = unitMultiplier(points.shownUnit);
  // A unit without a positive multiplier falls back to 1, which leaves the value in hertz and
  // avoids a division by zero. In MHz, 1E8 Hz becomes 100.
  return hertz / (multiplier > 0 ? multiplier : 1);
}

// The voltage standing wave ratio of a reflection: (1 + |S11|) / (1 - |S11|).
double vswrOf(const TwoPortResponse& at) {
  const double g = std::abs(at.s11);
  // |S11| = 0.1 gives 1.1 / 0.9 = 1.2222. Total reflection divides by zero and gives infinity, and
  // an |S11| rounded to just above 1 gives a large negative number; vswrCell handles both.
  return (1 + g) / (1 - g);
}

// The VSWR as a cell: "undefined" for no number, "above 1E5" where the
// reflection is total, or nearly.
std::string vswrCell(const TwoPortResponse& at, int width) {
  const double vswr = vswrOf(at);
  char cell[64];
  // NaN has to be tested first: it fails every comparison, so !(vswr >= 0) would also accept it
  // and print "above 1E5". The limit 99999.99995 is where four decimals would round up to
  // 100000.0000, whose 11 characters would fill the narrowest VSWR column and touch its neighbour.
  if (std::isnan(vswr)) {
    std::snprintf(cell, sizeof cell, "%*s", width, "undefined");
  } else if (!(vswr >= 0) || vswr > 99999.99995) {
    std::snprintf(cell, sizeof cell, "%*s", width, "above 1E5");
  } else {
    std::snprintf(cell, sizeof cell, "%*.4f", width, vswr);
  }
  return cell;
}

// A key that is not found gives the number of ladders, one past the last index, which the caller
// must test before using it.
std::size_t indexOf(const BuiltResponse& response, const std::string& key) {
  for (std::size_t i = 0; i < response.ladders.size(); ++i) {
    if (response.ladders[i].key == key) return i;
  }
  return response.ladders.size();
}

nlohmann::ordered_json figuresJson(const LadderFigures& figures,
                                   const BuiltResponse& response) {
  const auto edge = [](const std::optional<double>& hertz) {
    return hertz ? nlohmann::ordered_json(*hertz)
                 : nlohmann::ordered_json(nullptr);
  };
  // The range searched is the same for all ladders and comes from the response; the worst value
  // and its frequency are the ladder's own.
  nlohmann::ordered_json worst = {{"fromHz", response.returnLossFromHz},
                                  {"toHz", response.returnLossToHz}};
  if (response.returnLossAbove) {
    // A bandstop's upper pass band, searched as well.
    worst["upperFromHz"] = response.returnLossAbove->fromHz;
    worst["upperToHz"] = response.returnLossAbove->toHz;
  }
  // A perfect match has an infinite return loss, which becomes null.
  worst["returnLossDb"] = finiteOrNull(figures.worst.returnLossDb);
  worst["atHz"] = figures.worst.hertz;
  return {
      {"referenceHz", figures.passband.referenceHz},
      {"insertionLossDb", finiteOrNull(figures.passband.insertionLossDb)},
      {"lower3DbHz", edge(figures.passband.lowerEdgeHz)},
      {"upper3DbHz", edge(figures.passband.upperEdgeHz)},
      {"worstReturnLoss", worst},
  };
}

}  // namespace

// One unit is chosen for the whole list by its largest magnitude, so delays of 3 ns and 12 ns are
// both scaled as 12 ns asks. Values that are not finite are skipped, or a single infinity would
// decide the unit; an empty list is judged as 0.
PrefixedUnit delayUnit(const std::vector<double>& seconds) {
  double largest = 0;
  for (const double s : seconds) {
    if (std::isfinite(s)) largest = std::max(largest, std::abs(s));
  }
  return prefixedUnit(largest, "s", kDelayUnits);
}

namespace {

// The delay and return loss at the response points of the ladders at
// `shown`: two side by side with their differences, or one alone.
std::string pointsTableText(const BuiltResponse& response,
                            const std::vector<std::size_t>& shown) {
  // The delays of all shown ladders go into one list, so that both delay columns and their
  // difference share a unit.
  std::vector<double> delays;
  for (const BuiltResponseRow& row : response.rows) {
    for (const std::size_t i : shown) {
      delays.push_back(row.response[i].groupDelay);
    }
  }
  const PrefixedUnit unit = delayUnit(delays);
  // The delay of a point where the transmission vanishes (below the
  // tables' deepest level, or no number at all) is undefined: its phase
  // has no slope to speak of.
  const auto defined = [](const TwoPortResponse& at, const SParameters& db) {
    return std::isfinite(at.groupDelay) && db.s21Db >= kDeepestShownDb;
  };
  const auto delayCell = [&](const TwoPortResponse& at, const SParameters& db,
                             int width) {
    char cell[64];
    if (!defined(at, db)) {
      std::snprintf(cell, sizeof cell, "%*s", width, "undefined");
    } else {
      std::snprintf(cell, sizeof cell, "%*.4f", width,
                    at.groupDelay / unit.multiplier);
    }
    return std::string(cell);
  };
  const std::string& frequencyUnit = response.points.shownUnit;
  char line[256];
  std::string text;
  // A list of exactly two gives the comparison; with any other length the table further down shows
  // the first ladder alone, so shown must not be empty.
  if (shown.size() == 2) {
    const std::string& a = response.ladders[shown[0]].key;
    const std::string& b = response.ladders[shown[1]].key;
    text += "Built beside the design: S21 and S11 in dB, delay in " +
            unit.name + ", frequency in " + frequencyUnit + "\n";
    // These widths are repeated in the cells of the rows below and must change together with them.
    // They add up to 166 characters, within the buffer of 256.
    std::snprintf(line, sizeof line,
                  "%-24s%14s%12s%12s%12s%12s%12s%14s%14s%14s%13s%13s\n",
                  "Point", "Frequency", ("S21 " + a).c_str(),
                  ("S21 " + b).c_str(), "S21 diff", ("S11 " + a).c_str(),
                  ("S11 " + b).c_str(), ("Delay " + a).c_str(),
                  ("Delay " + b).c_str(), "Delay diff", ("VSWR " + a).c_str(),
                  ("VSWR " + b).c_str());
    text += line;
    for (const BuiltResponseRow& row : response.rows) {
      const SParameters& x = row.db[shown[0]];
      const SParameters& y = row.db[shown[1]];
      const TwoPortResponse& rx = row.response[shown[0]];
      const TwoPortResponse& ry = row.response[shown[1]];
      std::snprintf(line, sizeof line, "%-24s%14.4f", row.point.label.c_str(),
                    row.point.shown);
      text += line + dbCell(x.s21Db, 12, 4) + dbCell(y.s21Db, 12, 4) +
              dbDifferenceCell(x.s21Db, y.s21Db, 12, 4) +
              dbCell(x.s11Db, 12, 4) + dbCell(y.s11Db, 12, 4) +
              delayCell(rx, x, 14) + delayCell(ry, y, 14);
      // The difference is built minus design, so 10 ns designed and 10.4 ns built give 0.4000. It
      // needs both delays; otherwise 14 blanks hold the column so that the VSWR cells stay under
      // their headings.
      if (defined(rx, x) && defined(ry, y)) {
        std::snprintf(line, sizeof line, "%14.4f",
                      (ry.groupDelay - rx.groupDelay) / unit.multiplier);
        text += line;
      } else {
        text += std::string(14, ' ');
      }
      text += vswrCell(rx, 13) + vswrCell(ry, 13) + "\n";
    }
    return text;
  }
  const std::size_t i = shown[0];
  text += "Delay and return loss (" + response.ladders[i].key + "), delay in " +
          unit.name + ", frequency in " + frequencyUnit + "\n";
  std::snprintf(line, sizeof line, "%-24s%14s%12s%13s%11s\n", "Point",
                "Frequency", "Delay", "Return loss", "VSWR");
  text += line;
  for (const BuiltResponseRow& row : response.rows) {
    std::snprintf(line, sizeof line, "%-24s%14.4f", row.point.label.c_str(),
                  row.point.shown);
    // The return loss of no number (a broken DC path at 0 Hz) is
    // undefined; that of a perfect match, above the tables' depth.
    const double s11 = row.db[i].s11Db;
    char loss[32];
    // NaN comes first because the negated comparison after it is true for NaN as well. The return
    // loss is minus S11 in dB: -20 prints as 20.0000.
    if (std::isnan(s11)) {
      std::snprintf(loss, sizeof loss, "%13s", "undefined");
    } else if (!(s11 >= kDeepestShownDb)) {
      std::snprintf(loss, sizeof loss, "%13s", "above 300");
    } else {
      std::snprintf(loss, sizeof loss, "%13.4f", -s11);
    }
    text += line + delayCell(row.response[i], row.db[i], 12) + loss +
            vswrCell(row.response[i], 11) + "\n";
  }
  return text;
}

// The figures measured on the ladders at `shown`, one column each: the
// 3 dB edges, the insertion loss and the worst return loss with where it
// is.
std::string measuredFiguresText(const BuiltResponse& response,
                                const std::vector<std::size_t>& shown) {
  const std::string& frequencyUnit = response.points.shownUnit;
  const auto f = [&](double hertz) {
    return fourDecimals(shownFrequency(response.points, hertz));
  };
  char line[256];
  std::snprintf(line, sizeof line, "%-52s", "Measured");
  std::string text = line;
  for (const std::size_t i : shown) {
    std::snprintf(line, sizeof line, "%14s", response.ladders[i].key.c_str());
    text += line;
  }
  text += "\n";
  // Writes one row: the label, then what `value` makes of each shown ladder's figures. The 52 is a
  // minimum width, so a longer label, as the worst return loss can have, pushes its values to the
  // right. The lambda reuses `line`, whose contents are copied into `row` before each new use.
  const auto figureRow = [&](const std::string& label, auto value) {
    std::snprintf(line, sizeof line, "%-52s", label.c_str());
    std::string row = line;
    for (const std::size_t i : shown) {
      std::snprintf(line, sizeof line, "%14s",
                    value(response.figures[i]).c_str());
      row += line;
    }
    text += row + "\n";
  };
  const auto edgeText = [&](const std::optional<double>& hertz) {
    // An edge is optional, and a ladder on which none was found reads "none"; the JSON has null
    // there.
    return hertz ? f(*hertz) : std::string("none");
  };
  const std::string u = " (" + frequencyUnit + ")";
  const Passband& band = response.passband;
  if (band.shape == PassbandShape::kBandstop) {
    figureRow("3 dB lower stop band edge" + u, [&](const LadderFigures& x) {
      return edgeText(x.passband.lowerEdgeHz);
    });
    figureRow("3 dB upper stop band edge" + u, [&](const LadderFigures& x) {
      return edgeText(x.passband.upperEdgeHz);
    });
  } else if (band.shape == PassbandShape::kBandpass) {
    figureRow("3 dB lower edge" + u, [&](const LadderFigures& x) {
      return edgeText(x.passband.lowerEdgeHz);
    });
    figureRow("3 dB upper edge" + u, [&](const LadderFigures& x) {
      return edgeText(x.passband.upperEdgeHz);
    });
  } else {
    // A low pass ends its pass band at the upper edge and a high pass begins it at the lower one,
    // so one row serves both shapes.
    figureRow("3 dB cut-off" + u, [&](const LadderFigures& x) {
      return edgeText(band.shape == PassbandShape::kLowpass
                          ? x.passband.upperEdgeHz
                          : x.passband.lowerEdgeHz);
    });
  }
  // These words restate the frequency that referenceHz() returns for each shape, and must follow
  // it if it changes. A low pass with its cut-off at 100 MHz is labelled for 1 MHz.
  const char* where =
      band.shape == PassbandShape::kBandpass   ? "the centre"
      : band.shape == PassbandShape::kLowpass  ? "1 % of the cut-off"
      : band.shape == PassbandShape::kBandstop ? "1 % of the lower edge"
                                               : "100 x the cut-off";
  figureRow("insertion loss at " + std::string(where) + ", " +
                f(band.referenceHz()) + " " + frequencyUnit + " (dB)",
            [&](const LadderFigures& x) {
              return fourDecimals(x.passband.insertionLossDb);
            });
  // Unequal terminations lose their mismatch even at the peak: the level
  // counts from it, and says so.
  const std::string level =
      response.returnLossLevelDb <= 0 ? std::string()
      : response.returnLossPeakDb < 0
          ? " where S21 is within " +
                numberText(response.returnLossLevelDb, Digits::significant(6)) +
                " dB of its peak (" +
                numberText(response.returnLossPeakDb, Digits::decimals(4)) +
                " dB)"
          : " where S21 is above " +
                numberText(-response.returnLossLevelDb,
                           Digits::significant(6)) +
                " dB";
  // With --pass bands the range is the user's, so the S21 level is not mentioned. Otherwise the
  // level is named first, then one range, or two where returnLossAbove holds the band above a
  // bandstop's upper edge. A level of 3 reads "above -3 dB" when the peak is not below 0 dB, and
  // "within 3 dB of its peak" when it is.
  const std::string searched =
      response.returnLossInPassBands
          ? std::string(response.returnLossAbove ? " in the --pass bands, "
                                                 : " in the --pass band, ") +
                f(response.returnLossFromHz) + " to " +
                f(response.returnLossToHz) +
                (response.returnLossAbove
                     ? " and " + f(response.returnLossAbove->fromHz) + " to " +
                           f(response.returnLossAbove->toHz)
                     : std::string())
      : response.returnLossAbove
          ? level + " below the lower edge and above the upper edge, " +
                f(response.returnLossFromHz) + " to " +
                f(response.returnLossToHz) + " and " +
                f(response.returnLossAbove->fromHz) + " to " +
                f(response.returnLossAbove->toHz)
          : level + ", " + f(response.returnLossFromHz) + " to " +
                f(response.returnLossToHz);
  figureRow(
      "worst return loss" + searched + " " + frequencyUnit + " (dB)",
      [&](const LadderFigures& x) {
        // NaN is caught before std::min, which is no test for it. The cap lets a perfect match
        // print 999.9999 instead of infinity.
        return std::isnan(x.worst.returnLossDb)
                   ? std::string("undefined")
                   : fourDecimals(std::min(x.worst.returnLossDb, 999.9999));
      });
  figureRow("  where" + u,
            [&](const LadderFigures& x) { return f(x.worst.hertz); });
  return text;
}

}  // namespace

std::string builtResponseText(const BuiltResponse& response,
                              const std::vector<std::string>& keys) {
  // Keys that name no ladder are dropped, and the order of the rest is the order of the columns.
  // For a comparison the design's key must come first, since differences are taken from the first
  // ladder to the second.
  std::vector<std::size_t> shown;
  for (const std::string& key : keys) {
    if (const std::size_t i = indexOf(response, key);
        i < response.ladders.size()) {
      shown.push_back(i);
    }
  }
  if (shown.empty()) return "";
  return unsignedZeros(pointsTableText(response, shown) + "\n" +
                       measuredFiguresText(response, shown));
}

void addBuiltResponseJson(nlohmann::ordered_json& responseJson,
                          const BuiltResponse& response) {
  // Indexing adds "points" as null when it is missing; null has size 0, so the loop below then
  // does nothing.
  nlohmann::ordered_json& points = responseJson["points"];
  // Rows and JSON points are matched by position, so both must list the same points in the same
  // order; the shorter list ends the loop.
  for (std::size_t p = 0; p < response.rows.size() && p < points.size(); ++p) {
    const BuiltResponseRow& row = response.rows[p];
    for (std::size_t i = 0; i < response.ladders.size(); ++i) {
      nlohmann::ordered_json& s = points[p][response.ladders[i].key];
      // Levels already written under this key are kept, and the pair is filled in only for a
      // ladder that has none. The three values after it are set in either case.
      if (!s.contains("s21Db")) {
        s["s21Db"] = finiteOrNull(row.db[i].s21Db);
        s["s11Db"] = finiteOrNull(row.db[i].s11Db);
      }
      s["returnLossDb"] = finiteOrNull(-row.db[i].s11Db);
      s["groupDelaySeconds"] = finiteOrNull(row.response[i].groupDelay);
      s["vswr"] = finiteOrNull(vswrOf(row.response[i]));
    }
  }
  nlohmann::ordered_json figures;
  for (std::size_t i = 0; i < response.ladders.size(); ++i) {
    figures[response.ladders[i].key] =
        figuresJson(response.figures[i], response);
  }
  // This replaces any "figures" already in the object.
  responseJson["figures"] = figures;
}

nlohmann::ordered_json sweepJson(const Ladder& ladder,
                                 const std::vector<double>& hertz) {
  // The delay comes from the response of the whole sweep, the dB levels from ladderResponse at
  // each frequency; both are read with the same index.
  const std::vector<TwoPortResponse> responses = sweepResponse(ladder, hertz);
  nlohmann::ordered_json s21 = nlohmann::ordered_json::array();
  nlohmann::ordered_json s11 = nlohmann::ordered_json::array();
  nlohmann::ordered_json delay = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < hertz.size(); ++i) {
    const SParameters db = ladderResponse(ladder, hertz[i]);
    // A null keeps its place in the array, so index i still belongs to hertz[i]; skipping the
    // value would shift the rest.
    s21.push_back(finiteOrNull(db.s21Db));
    s11.push_back(finiteOrNull(db.s11Db));
    delay.push_back(finiteOrNull(responses[i].groupDelay));
  }
  return {{"s21Db", s21}, {"s11Db", s11}, {"groupDelaySeconds", delay}};
}

std::string sweepResponseText(const std::vector<NamedLadder>& ladders,
                              const Sweep& sweep,
                              const ResponsePoints& points) {
  std::string text =
      "Response across the sweep: S21 and S11 in dB, "
      "frequency in " +
      points.shownUnit + "\n";
  char cell[64];
  std::snprintf(cell, sizeof cell, "%14s", "Frequency");
  text += cell;
  // The columns are grouped by parameter: S21 of each ladder, then S11 of each. The rows below
  // must keep this order.
  for (const char* parameter : {"S21", "S11"}) {
    for (const NamedLadder& ladder : ladders) {
      std::snprintf(cell, sizeof cell, "%14s",
                    (std::string(parameter) + " " + ladder.key).c_str());
      text += cell;
    }
  }
  text += "\n";
  for (const double hertz : sweepFrequencies(sweep)) {
    std::snprintf(cell, sizeof cell, "%14.4f", shownFrequency(points, hertz));
    text += cell;
    // Each ladder is computed once per frequency and kept, because its S21 and S11 are printed in
    // separate passes.
    std::vector<SParameters> db;
    for (const NamedLadder& ladder : ladders) {
      db.push_back(ladderResponse(ladder.ladder, hertz));
    }
    for (const bool s21 : {true, false}) {
      for (const SParameters& each : db) {
        text += dbCell(s21 ? each.s21Db : each.s11Db, 14, 4);
      }
    }
    text += "\n";
  }
  return unsignedZeros(text);
}

}  // namespace korvel::cli
