/*
 * Turns a finished design into the filter that will be built and reports it as text and JSON.
 * builtFilter does the work in a fixed order: standard values go into a copy of the record and
 * design, a ladder is read back from that copy as the files write it, and loss resistors are added
 * last. The table, the description and the JSON then read the resulting BuiltFilter without
 * changing it. Ladder values are in SI units, while the record holds displayed units, so values
 * are multiplied or divided by the unit at each crossing.
 */
#include "cli/built_filter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>

#include "core/circuit/circuit_files.h"
#include "core/circuit/written_numbers.h"

namespace korvel::cli {
namespace {

// snprintf cuts a result longer than 63 characters instead of overrunning the buffer.
std::string formatted(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

std::string sixDigits(double value) { return formatted("%.6g", value); }

namespace {

// The record and design with the standard value of every part in place of
// its designed one, in the record's displayed units: the slot and the kind
// of part come from the part's name ("L3": the inductance at position 3).
void putStandardValues(const std::vector<StandardValueChange>& changes,
                       CircuitRecord& record, FilterDesign& design) {
  // The record keeps its kind as a number: 1 prototype, 2 lowpass, 3 highpass, and anything else
  // is handled as a bandpass.
  const int kind = static_cast<int>(std::lround(record.circuitKind));
  for (const StandardValueChange& change : changes) {
    // Skips the letter and reads the digits, so "L3" gives 3. A name without digits after its
    // first letter gives 0 and is passed over below, as is a position above 30.
    const long position = std::strtol(change.name.c_str() + 1, nullptr, 10);
    if (position < 1 || position > 30) continue;
    const auto k = static_cast<std::size_t>(position);
    const bool inductor = change.kind == PartKind::kInductor;
    // From SI to the displayed unit: 1.5E-7 H in a record that shows nH becomes 150.
    const double displayed =
        change.standard /
        (inductor ? unitValue(record.inductanceUnit, record.inductanceScale)
                  : unitValue(record.capacitanceUnit, record.capacitanceScale));
    // Prototype values live in the design, all others in the record. The first three kinds hold
    // one part per position, so inductors and capacitors share an array; a bandpass has both at
    // the same position and needs two.
    switch (kind) {
      case 1:
        design.prototypeValues[k] = displayed;
        break;
      case 2:
        record.lowpassValues[k] = displayed;
        break;
      case 3:
        record.highpassValues[k] = displayed;
        break;
      default:
        (inductor ? record.bandpassInductance : record.bandpassCapacitance)[k] =
            displayed;
        break;
    }
  }
}

// An infinite Q stands for a part without loss; builtFilter sets it when only the other Q was
// given.
std::string qText(double q) {
  return std::isfinite(q) ? "Q " + sixDigits(q) : "lossless";
}

}  // namespace

std::string engineeringHertz(double hertz) {
  struct Unit {
    double multiplier;
    const char* name;
  } constexpr kUnits[] = {
      {1e12, "THz"}, {1e9, "GHz"}, {1e6, "MHz"}, {1e3, "kHz"}, {1, "Hz"}};
  // Runs from the largest unit down and stops at the first that fits. The margin of 5E-7 matches
  // the rounding to six digits: 999999.6 Hz reaches the MHz entry and prints as "1 MHz", where kHz
  // would have printed "1000 kHz".
  for (const Unit& unit : kUnits) {
    // The unit whose value, rounded to six digits, is at least 1.
    if (std::abs(hertz) >= unit.multiplier * (1 - 5e-7)) {
      return sixDigits(hertz / unit.multiplier) + " " + unit.name;
    }
  }
  // Below 1 Hz, zero included, no entry fits and the value stays in Hz.
  return sixDigits(hertz) + " Hz";
}

// Picks the frequency by the shape of the pass band. The geometric mean lies below the midpoint:
// stop band edges of 1 and 4 GHz give 2 GHz, not 2.5.
double defaultQHertz(const CircuitRecord& circuit) {
  const Passband band = recordPassband(circuit);
  switch (band.shape) {
    case PassbandShape::kLowpass:
      return band.upperHz;
    case PassbandShape::kHighpass:
      return band.lowerHz;
    case PassbandShape::kBandpass:
      return band.referenceHz();
    case PassbandShape::kBandstop:
      // The notch, whose depth the resonators' Q sets.
      return std::sqrt(band.lowerHz * band.upperHz);
  }
  // Reached only if the shape is none of the enumerators above.
  return band.upperHz;
}

BuiltFilter builtFilter(const CircuitRecord& circuit,
                        const FilterDesign& design,
                        const BuiltRequest& request) {
  BuiltFilter filter;
  filter.request = request;
  filter.designed = circuitLadder(circuit, design, ValueSource::kUnrounded);
  filter.files = circuitLadder(circuit, design, ValueSource::kAsWritten);
  // Starts as the design's own record, so a request with Q options alone still writes the designed
  // values.
  filter.writtenRecord = circuit;
  filter.writtenDesign = design;
  // Leaves `built` empty, which builtTableText takes as nothing to report.
  if (!request.differs()) return filter;

  if (request.series) {
    // Chosen from the unrounded ladder, so that the four decimals of the files cannot tip a value
    // to a different neighbour in the series.
    filter.changes =
        standardValueLadder(filter.designed, *request.series).changes;
    putStandardValues(filter.changes, filter.writtenRecord,
                      filter.writtenDesign);
  }
  // The values as the files for the built filter write them.
  Ladder built = circuitLadder(filter.writtenRecord, filter.writtenDesign,
                               ValueSource::kAsWritten);
  if (request.lossy()) {
    // A Q that was not given becomes infinite, which makes that kind of part lossless.
    filter.q.inductorQ =
        request.inductorQ.value_or(std::numeric_limits<double>::infinity());
    filter.q.capacitorQ =
        request.capacitorQ.value_or(std::numeric_limits<double>::infinity());
    filter.q.hertz = request.qAtHertz.value_or(defaultQHertz(circuit));
    // Comes after the standard values because each resistor depends on the part as built: 150 nH
    // with Q 100 at 100 MHz gives 2 pi 1E8 1.5E-7 / 100, about 0.942 ohms.
    built = lossyLadder(built, filter.q);
    // The loss resistors as the files write them, in ohms.
    const double tolerance = valueTolerance(filter.writtenRecord);
    // The inductors and capacitors were rounded when the ladder was read as written. The resistors
    // are computed after that, so they need the same rounding here for the response to match the
    // files.
    for (LadderBranch& branch : built.branches) {
      if (!branch.network) continue;
      eachPart(*branch.network, [&](Part& part) {
        if (part.kind == PartKind::kResistor) {
          part.value = asWrittenValue(part.value, tolerance);
        }
      });
    }
  }
  filter.built = std::move(built);
  return filter;
}

std::vector<LossResistor> lossResistors(const Ladder& ladder) {
  std::vector<LossResistor> resistors;
  for (const Part& part : ladderParts(ladder)) {
    // The length is tested first because the next tests read the second character. A name must
    // also have something after "RL" or "RC".
    if (part.kind != PartKind::kResistor || part.name.size() < 3 ||
        part.name[0] != 'R' || (part.name[1] != 'L' && part.name[1] != 'C')) {
      continue;
    }
    // Dropping the "R" leaves the part's name, so "RL1" gives "L1". The L or C that follows it
    // tells series from parallel.
    resistors.push_back(
        {part.name, part.value, part.name.substr(1), part.name[1] == 'L'});
  }
  return resistors;
}

// With an inductor Q of 100 alone at 100 MHz the text is "inductor Q 100 and capacitor lossless at
// 100 MHz".
std::string builtDescription(const BuiltFilter& filter) {
  std::string text;
  if (filter.request.series) {
    text = std::string(seriesName(*filter.request.series)) + " standard values";
  }
  if (filter.request.lossy()) {
    if (!text.empty()) text += ", ";
    text += "inductor " + qText(filter.q.inductorQ) + " and capacitor " +
            qText(filter.q.capacitorQ) + " at " +
            engineeringHertz(filter.q.hertz);
  }
  return text.empty() ? "the designed values" : text;
}

std::string builtTableText(const BuiltFilter& filter,
                           const CircuitRecord& circuit) {
  // The loss section below dereferences `built` and relies on this return.
  if (!filter.built) return "";
  std::string text = "\nAs built: " + builtDescription(filter) + "\n";
  char line[160];
  if (!filter.changes.empty()) {
    text +=
        "Standard values: the nearest of the series in the logarithmic "
        "sense\n";
    std::snprintf(line, sizeof line, "%-8s%16s%16s%14s\n", "Part", "Designed",
                  "Standard", "Difference");
    text += line;
    for (const StandardValueChange& change : filter.changes) {
      const bool inductor = change.kind == PartKind::kInductor;
      const std::string& unit =
          inductor ? circuit.inductanceUnit : circuit.capacitanceUnit;
      const double multiplier =
          inductor
              ? unitValue(circuit.inductanceUnit, circuit.inductanceScale)
              : unitValue(circuit.capacitanceUnit, circuit.capacitanceScale);
      // The last column is 12 wide plus a space and the percent sign, which makes the 14 of its
      // heading.
      std::snprintf(
          line, sizeof line, "%-8s%16s%16s%12s %%\n", change.name.c_str(),
          (sixDigits(change.designed / multiplier) + " " + unit).c_str(),
          (sixDigits(change.standard / multiplier) + " " + unit).c_str(),
          formatted("%+.2f", change.differencePercent).c_str());
      text += line;
    }
  }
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

nlohmann::ordered_json builtJson(const BuiltFilter& filter) {
  nlohmann::ordered_json json;
  json["series"] = filter.request.series
                       ? nlohmann::ordered_json(
                             std::string(seriesName(*filter.request.series)))
                       : nlohmann::ordered_json(nullptr);
  // Reads the request rather than filter.q: an option not given becomes null, where filter.q would
  // hold infinity, which JSON has no number for.
  const auto q = [](const std::optional<double>& value) {
    return value ? nlohmann::ordered_json(*value)
                 : nlohmann::ordered_json(nullptr);
  };
  json["inductorQ"] = q(filter.request.inductorQ);
  json["capacitorQ"] = q(filter.request.capacitorQ);
  // The frequency in use, which is the default one when the request named none.
  json["qAtHz"] = filter.request.lossy()
                      ? nlohmann::ordered_json(filter.q.hertz)
                      : nlohmann::ordered_json(nullptr);
  json["description"] = builtDescription(filter);
  // "parts" and "lossResistors" are left out when they do not apply, while the keys above are
  // present in every result, if need be as null.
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
