/*
 * Redesigns a filter from its record's header and measures how well the result reproduces the
 * values written in the file. RecordModel lays out the unknowns as one vector x: the header
 * frequencies first, then the logarithm of the ripple or of the typed-in values, with bounds and a
 * step for each. redesign turns an x into a prototype and its circuit, and residuals compares that
 * circuit with the file in units of the file's last digits. cost and roundsToTheFile both judge an
 * x by those residuals. valueLadder then builds a ladder that keeps the file's values where a
 * redesign agrees with them.
 */
#include "core/check/record_design.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "core/circuit/circuit_files.h"
#include "core/circuit/written_numbers.h"
#include "core/prototype/prototype_design.h"
#include "core/prototype/prototypes.h"
#include "core/transform/prototype_circuit.h"
#include "core/transform/transformations.h"

namespace korvel::record_fit {
namespace {

std::string trimmedName(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  return std::string(
      text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
// char can hold.
bool mentionsRipple(const std::string& label) {
  std::string lower;
  for (char c : label) {
    lower.push_back(
        static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return lower.find("ripple") != std::string::npos;
}

HeaderFrequency headerFrequency(float hertz, double multiplier) {
  return {asWritten(static_cast<double>(hertz) / multiplier), multiplier};
}

// The prototype the header names, at the ripple or the typed-in values of
// x.
PrototypeRequest prototypeAt(const RecordModel& model,
                             const std::vector<double>& x) {
  // `x` must be laid out as the RecordModel constructor does it, since the indexes used below come
  // from there. An unknown family is designed as a Butterworth.
  PrototypeRequest request;
  request.rSource = model.design.rSource;
  request.rLoad = model.design.rLoad;
  request.poleCount = model.design.poleCount;
  request.leadingElement = model.design.leadingElement;
  switch (model.family) {
    case Family::kButterworth:
    case Family::kUnknown:
      request.response = PrototypeResponse::kButterworth;
      break;
    case Family::kChebyshevRippleBand:
    case Family::kChebyshevThreeDb:
      request.response = model.family == Family::kChebyshevThreeDb
                             ? PrototypeResponse::kChebyshevThreeDb
                             : PrototypeResponse::kChebyshevRippleBand;
      request.rippleDb = static_cast<float>(std::exp(x[model.rippleIndex]));
      break;
    case Family::kTypedIn:
      request.response = PrototypeResponse::kTypedIn;
      // Typed values are counted from 1, so branch k of the file goes to slot k + 1. The
      // exponential keeps each value positive whatever x holds.
      for (std::size_t k = 0; k < model.fileParts.size(); ++k) {
        request.typedValues[k + 1] = std::exp(x[model.valuesIndex + k]);
      }
      break;
  }
  return request;
}

}  // namespace

// The name must match exactly once its outer spaces are gone. Both Chebyshev families share one
// name, so the frequency label that applies to the kind tells them apart: one mentioning "ripple"
// in any letter case means the ripple band edge.
Family familyOf(const FilterDesign& design, int kind) {
  const std::string name = trimmedName(design.responseName);
  if (name == "Butterworth") return Family::kButterworth;
  if (name == "USER DEFINED") return Family::kTypedIn;
  if (name != "Chebyshev") return Family::kUnknown;
  const std::string& label = kind == 1   ? design.normalizedFrequencyNote
                             : kind == 4 ? design.lowerEdgeLabel
                                         : design.cutoffLabel;
  return mentionsRipple(label) ? Family::kChebyshevRippleBand
                               : Family::kChebyshevThreeDb;
}

const char* familyText(Family family) {
  switch (family) {
    case Family::kButterworth:
      return "Butterworth";
    case Family::kChebyshevRippleBand:
      return "Chebyshev, cut-off at the ripple band edge";
    case Family::kChebyshevThreeDb:
      return "Chebyshev, cut-off at the 3 dB point";
    case Family::kTypedIn:
      return "typed-in prototype";
    case Family::kUnknown:
      break;
  }
  return "unknown";
}

// Picks the plain step where half a unit of the fourth decimal is, relative to the value, coarser
// than the tolerance. With a tolerance of 0.001 that holds below 0.05: for 0.01 the ratio is
// 0.005, for 1 it is 0.00005. A tolerance of zero selects `step`.
double WrittenPart::stepFor(double tolerance) const {
  return tolerance > 0 && 0.00005 / std::abs(displayed) > tolerance ? plainStep
                                                                    : step;
}

// Gives one entry per pole, in ladder order, so that a file's parts and a redesign's can be paired
// by index. A bandpass branch holds both an inductance and a capacitance, the other kinds just one
// of them. The steps are not set here; filePartsOf adds them.
std::vector<BranchParts> partsOf(const CircuitRecord& circuit,
                                 const FilterDesign& design) {
  std::vector<BranchParts> parts;
  const int kind = static_cast<int>(std::lround(circuit.circuitKind));
  const double henries =
      unitValue(circuit.inductanceUnit, circuit.inductanceScale);
  const double farads =
      unitValue(circuit.capacitanceUnit, circuit.capacitanceScale);
  const float n = std::clamp(design.poleCount, 0.0f, 30.0f);
  for (float i = 1; i <= n; i += 1) {
    const std::size_t k = slot(i);
    const bool series = circuit.secondNode[k] != 0;
    BranchParts branch;
    if (kind == 4) {
      branch.inductance = {true, circuit.bandpassInductance[k], henries};
      branch.capacitance = {true, circuit.bandpassCapacitance[k], farads};
    } else {
      const double value = kind == 1   ? design.prototypeValues[k]
                           : kind == 2 ? circuit.lowpassValues[k]
                                       : circuit.highpassValues[k];
      // A series branch is an inductor in a lowpass or prototype and a capacitor in a highpass,
      // and a shunt branch is the reverse.
      const bool inductor = (kind == 3) != series;
      (inductor ? branch.inductance : branch.capacitance) = {
          true, value, inductor ? henries : farads};
    }
    parts.push_back(branch);
  }
  return parts;
}

// Finds the place value of the last written digit from the text itself. "1.2345E-05" has 4
// decimals and exponent -5, giving 1E-9; "0.0123" gives 1E-4, and a text without a point or
// exponent gives 1.
double writtenStep(double displayed, double tolerance) {
  const std::string text = writtenValue(displayed, tolerance);
  const std::size_t point = text.find('.');
  const std::size_t mark = text.find_first_of("ED");
  int decimals = 0;
  if (point != std::string::npos) {
    const std::size_t end = mark == std::string::npos ? text.size() : mark;
    decimals = static_cast<int>(end - point - 1);
  }
  int exponent = 0;
  if (mark != std::string::npos) {
    exponent = std::atoi(text.c_str() + mark + 1);
  }
  return std::pow(10.0, exponent - decimals);
}

std::vector<BranchParts> filePartsOf(const CircuitRecord& circuit,
                                     const FilterDesign& design) {
  std::vector<BranchParts> parts = partsOf(circuit, design);
  for (BranchParts& branch : parts) {
    for (WrittenPart* part : {&branch.inductance, &branch.capacitance}) {
      if (part->present) {
        part->step = writtenStep(part->displayed, 0);
        // stepFor uses this second step for a positive tolerance only, hence a tolerance that is
        // tiny but not zero.
        part->plainStep = writtenStep(part->displayed, 1E-300);
      }
    }
  }
  return parts;
}

RecordModel::RecordModel(const CircuitRecord& circuitIn,
                         const FilterDesign& designIn, int kindIn,
                         Family familyIn)
    : circuit(circuitIn),
      design(designIn),
      kind(kindIn),
      family(familyIn),
      fileParts(filePartsOf(circuitIn, designIn)) {
  const double multiplier =
      unitValue(circuit.frequencyUnit, circuit.frequencyScale);
  // The order matters: redesign reads entry 0 as the lower edge or cut-off and entry 1 as the
  // upper edge. A prototype has no entry, so its x starts with the ripple or the typed values, if
  // there are any.
  if (kind == 4) {
    frequencies.push_back(
        headerFrequency(circuit.lowerEdgeFrequency, multiplier));
    frequencies.push_back(
        headerFrequency(circuit.upperEdgeFrequency, multiplier));
  } else if (kind != 1) {
    frequencies.push_back(headerFrequency(circuit.cutoffFrequency, multiplier));
  }
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    low.push_back(-1);
    high.push_back(1);
    // Above the single-precision granularity of the frequency.
    const HeaderFrequency& f = frequencies[i];
    const double ulp = std::abs(f.hertz(0)) * 1.2E-7;
    // The frequency reaches the design in single precision, so too small a step could leave it
    // unchanged. The divisor turns hertz into units of x: at 10 GHz written in GHz, ulp is 1200 Hz
    // and the step 4800 / 50000 = 0.096, while at 1 GHz the quotient is 0.0096 and 0.02 is used.
    step.push_back(std::max(0.02, 4 * ulp / (0.5E-4 * f.multiplier)));
  }
  if (chebyshev()) {
    // The index is taken before the pushes, while the size still equals the position the new entry
    // will get. The bounds are logarithms because `ripple` and prototypeAt apply the exponential.
    rippleIndex = low.size();
    low.push_back(std::log(static_cast<double>(kSmallestRipple)));
    high.push_back(std::log(family == Family::kChebyshevThreeDb
                                ? 3.0103
                                : static_cast<double>(kLargestRipple)));
    step.push_back(1E-4);
  }
  if (family == Family::kTypedIn) {
    // One unknown per branch of the file. The step is in the logarithm, so it amounts to a
    // relative change of about one millionth.
    valuesIndex = low.size();
    for (std::size_t k = 0; k < fileParts.size(); ++k) {
      low.push_back(std::log(1E-30));
      high.push_back(std::log(1E30));
      step.push_back(1E-6);
    }
  }
}

bool RecordModel::chebyshev() const {
  return family == Family::kChebyshevRippleBand ||
         family == Family::kChebyshevThreeDb;
}

float RecordModel::singleHertz(const std::vector<double>& x,
                               std::size_t i) const {
  return static_cast<float>(hertz(x, i));
}

// Valid for the Chebyshev families only, since `rippleIndex` is set for no other.
float RecordModel::ripple(const std::vector<double>& x) const {
  return static_cast<float>(std::exp(x[rippleIndex]));
}

// `ok` is set last, so a result must not be used before checking it; on failure `mismatch` says
// why, and `design` and `circuit` may already be partly filled.
Redesign redesign(const RecordModel& model, const std::vector<double>& x) {
  Redesign result;
  const PrototypeOutcome outcome = prototypeDesign(prototypeAt(model, x));
  if (!outcome.realizable) {
    result.mismatch =
        "no even-order Chebyshev design with these terminations is "
        "realizable";
    return result;
  }
  result.design = outcome.design;
  result.circuit = prototypeCircuit(result.design, CircuitRecord{});
  const auto single = [&](std::size_t i) { return model.singleHertz(x, i); };
  switch (model.kind) {
    case 2:
      result.circuit = lowpassCircuit(result.design, single(0), result.circuit);
      break;
    case 3:
      result.circuit =
          highpassCircuit(result.design, single(0), result.circuit);
      break;
    case 4:
      // Two edges that differ in x can become equal once rounded to single precision. The negated
      // comparison also turns away a frequency that is not a number.
      if (!(single(0) < single(1))) {
        result.mismatch = "the band edges meet";
        return result;
      }
      result.circuit =
          bandpassCircuit(result.design, single(0), single(1), result.circuit);
      break;
    default:
      break;
  }
  // The design can come back with the other leading element than the one requested. Its branches
  // would then pair series elements with shunt ones, so it is rejected before any values are
  // compared.
  if (result.design.leadingElement != model.design.leadingElement) {
    result.mismatch =
        model.design.leadingElement == kSeriesInductorFirst
            ? "the file's ladder starts with a series element where the "
              "design puts a shunt element"
            : "the file's ladder starts with a shunt element where the "
              "design puts a series element";
    return result;
  }
  result.ok = true;
  return result;
}

// Each residual is the designed value minus the file's, counted in steps of the file's last digit,
// so large and small elements weigh alike. Nothing is returned when the redesign fails or a
// residual is not finite.
std::optional<std::vector<double>> residuals(const RecordModel& model,
                                             const std::vector<double>& x) {
  const Redesign again = redesign(model, x);
  if (!again.ok) return std::nullopt;
  const std::vector<BranchParts> parts = partsOf(again.circuit, again.design);
  const double tolerance = valueTolerance(again.circuit);
  std::vector<double> r;
  for (std::size_t k = 0; k < model.fileParts.size() && k < parts.size(); ++k) {
    for (const auto member :
         {&BranchParts::inductance, &BranchParts::capacitance}) {
      const WrittenPart& file = model.fileParts[k].*member;
      const WrittenPart& designed = parts[k].*member;
      if (!file.present || !designed.present) continue;
      // Brings the designed value into the file's unit: 1.5 at a multiplier of 1E-6 becomes 1500
      // against a file at 1E-9.
      const double value =
          designed.displayed * (designed.multiplier / file.multiplier);
      r.push_back((value - file.displayed) / file.stepFor(tolerance));
    }
  }
  for (const double v : r) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  return r;
}

// The logarithm damps outliers: a residual of 1 adds 0.69 and one of 100 adds 9.2 rather than
// 10000, so a single odd value cannot drown the rest. An x without a design costs infinity and so
// loses to any that has one.
double cost(const RecordModel& model, const std::vector<double>& x) {
  const auto r = residuals(model, x);
  if (!r) return std::numeric_limits<double>::infinity();
  double sum = 0;
  for (const double v : *r) sum += std::log1p(v * v);
  return sum;
}

bool roundsToTheFile(const RecordModel& model, const std::vector<double>& x) {
  const auto r = residuals(model, x);
  if (!r) return false;
  for (const double v : *r) {
    // Half a step is the most that rounding can move a value. Against a written 1.2345, a designed
    // 1.23453 gives 0.3 and passes, while 1.2346 gives 1 and fails.
    if (std::abs(v) > 0.5) return false;
  }
  return true;
}

Ladder valueLadder(const CircuitRecord& circuit, const FilterDesign& design,
                   const Redesign* again) {
  // Supplies the ladder's structure; the loop below replaces the element values of its branches.
  Ladder ladder = circuitLadder(circuit, design, ValueSource::kAsWritten);
  // With the steps of the file's last digits: a designed value is the
  // file's own only where it rounds to the file's digits.
  const std::vector<BranchParts> file = filePartsOf(circuit, design);
  std::vector<BranchParts> designed;
  double tolerance = 0;
  if (again != nullptr) {
    designed = partsOf(again->circuit, again->design);
    tolerance = valueTolerance(again->circuit);
  }
  for (std::size_t k = 0; k < ladder.branches.size() && k < file.size(); ++k) {
    for (const auto member :
         {&BranchParts::inductance, &BranchParts::capacitance}) {
      const WrittenPart& f = file[k].*member;
      if (!f.present) continue;
      double shown = f.displayed;
      // Without a redesign `designed` is empty, so this test fails for each branch and the file's
      // own values stay.
      if (k < designed.size() && (designed[k].*member).present) {
        const WrittenPart& d = designed[k].*member;
        const double value = d.displayed * (d.multiplier / f.multiplier);
        // Within one step of the file's last digit the value is the
        // file's: a narrow band's fit cannot always find the header's
        // frequencies to the digit its many-digit values need.
        if (std::abs(value - f.displayed) > f.stepFor(tolerance) * 1.02) {
          // For a written 1.2345 with a step of 0.0001, a designed 1.2346 is one step away and the
          // file's value stays, while 1.2347 is two away and is taken, rounded as a file would
          // write it. The factor 1.02 leaves room for floating-point error at exactly one step.
          shown = asWrittenValue(value, tolerance);
        }
      }
      const double si = shown * f.multiplier;
      if (member == &BranchParts::inductance) {
        ladder.branches[k].inductance = si;
      } else {
        ladder.branches[k].capacitance = si;
      }
    }
    // The shorthand above is now the branch.
    ladder.branches[k].network.reset();
  }
  return ladder;
}

}  // namespace korvel::record_fit
