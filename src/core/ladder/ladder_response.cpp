#include "core/ladder/ladder_response.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <utility>

#include "core/circuit/circuit_files.h"
#include "core/circuit/written_numbers.h"
#include "core/prototype/prototypes.h"
#include "core/transform/transformations.h"
#include "numtext/number_text.h"

namespace korvel {
namespace {

using Complex = std::complex<double>;

Complex impedance(const LadderBranch& branch, double omega) {
  const Complex s(0.0, omega);
  switch (branch.kind) {
    case BranchKind::kInductor:
      return s * branch.inductance;
    case BranchKind::kCapacitor:
      return 1.0 / (s * branch.capacitance);
    case BranchKind::kSeriesResonator:
      return s * branch.inductance + 1.0 / (s * branch.capacitance);
    case BranchKind::kParallelResonator:
      return 1.0 / (s * branch.capacitance + 1.0 / (s * branch.inductance));
  }
  return 0.0;
}

Complex admittance(const LadderBranch& branch, double omega) {
  const Complex s(0.0, omega);
  switch (branch.kind) {
    case BranchKind::kInductor:
      return 1.0 / (s * branch.inductance);
    case BranchKind::kCapacitor:
      return s * branch.capacitance;
    case BranchKind::kSeriesResonator:
      return 1.0 / (s * branch.inductance + 1.0 / (s * branch.capacitance));
    case BranchKind::kParallelResonator:
      return s * branch.capacitance + 1.0 / (s * branch.inductance);
  }
  return 0.0;
}

double decibels(Complex ratio) { return 20.0 * std::log10(std::abs(ratio)); }

double partValue(double displayed, float scale, const std::string& unit,
                 ValueSource source, double tolerance) {
  if (source == ValueSource::kUnrounded) {
    return displayed * static_cast<double>(scale);
  }
  return asWrittenValue(displayed, tolerance) * unitMultiplier(unit);
}

double resistance(float value, ValueSource source) {
  if (source == ValueSource::kUnrounded) return static_cast<double>(value);
  return readWrittenNumber(printedNumber(value)).value_or(0.0);
}

// A frequency as the header of a file names it: displayed value in
// "#####.####" times the unit, in Hz.
double writtenHertz(double hertz, float scale, const std::string& unit) {
  const float shown = static_cast<float>(hertz / static_cast<double>(scale));
  return asWritten(static_cast<double>(shown)) * unitMultiplier(unit);
}

}  // namespace

SParameters ladderResponse(const Ladder& ladder, double hertz) {
  const double omega = 2.0 * std::numbers::pi * hertz;
  Complex a = 1.0, b = 0.0, c = 0.0, d = 1.0;
  for (const LadderBranch& branch : ladder.branches) {
    // The chain times the branch's matrix, on the right.
    if (branch.series) {
      const Complex z = impedance(branch, omega);
      b = a * z + b;
      d = c * z + d;
    } else {
      const Complex y = admittance(branch, omega);
      a = a + b * y;
      c = c + d * y;
    }
  }
  const double rs = ladder.rSource;
  const double rl = ladder.rLoad;
  const Complex forward = a * rl + b;
  const Complex backward = c * rs * rl + d * rs;
  const Complex denominator = forward + backward;
  return {decibels(2.0 * std::sqrt(rs * rl) / denominator),
          decibels((forward - backward) / denominator)};
}

Ladder circuitLadder(const CircuitRecord& circuit, const FilterDesign& design,
                     ValueSource source) {
  Ladder ladder;
  ladder.rSource = resistance(circuit.sourceResistance, source);
  ladder.rLoad = resistance(circuit.loadResistance, source);
  const int kind = static_cast<int>(std::lround(circuit.circuitKind));
  const float n = std::clamp(design.poleCount, 0.0f, 30.0f);
  for (float i = 1; i <= n; i += 1) {
    const std::size_t k = slot(i);
    LadderBranch branch;
    branch.series = circuit.secondNode[k] != 0;
    const auto inductance = [&](double displayed) {
      return partValue(displayed, circuit.inductanceScale,
                       circuit.inductanceUnit, source, valueTolerance(circuit));
    };
    const auto capacitance = [&](double displayed) {
      return partValue(displayed, circuit.capacitanceScale,
                       circuit.capacitanceUnit, source,
                       valueTolerance(circuit));
    };
    if (kind == 4) {
      branch.kind = branch.series ? BranchKind::kSeriesResonator
                                  : BranchKind::kParallelResonator;
      branch.inductance = inductance(circuit.bandpassInductance[k]);
      branch.capacitance = capacitance(circuit.bandpassCapacitance[k]);
    } else {
      const double value = kind == 1   ? design.prototypeValues[k]
                           : kind == 2 ? circuit.lowpassValues[k]
                                       : circuit.highpassValues[k];
      // Lowpass ladders carry their inductors in the series branches,
      // highpass ladders in the shunt branches.
      const bool inductor = (kind == 3) != branch.series;
      branch.kind = inductor ? BranchKind::kInductor : BranchKind::kCapacitor;
      if (inductor) {
        branch.inductance = inductance(value);
      } else {
        branch.capacitance = capacitance(value);
      }
    }
    ladder.branches.push_back(branch);
  }
  return ladder;
}

ResponsePoints responsePoints(const CircuitRecord& circuit) {
  ResponsePoints result;
  const int kind = static_cast<int>(std::lround(circuit.circuitKind));
  const double multiplier = unitMultiplier(circuit.frequencyUnit);
  const auto add = [&](std::string label, double hertz, double shown) {
    if (hertz > 0) result.points.push_back({std::move(label), hertz, shown});
  };
  const auto factorPoints = [&](double cutoffHz, double cutoffShown) {
    add("0.25 x cut-off", 0.25 * cutoffHz, 0.25 * cutoffShown);
    add("0.5 x cut-off", 0.5 * cutoffHz, 0.5 * cutoffShown);
    add("cut-off", cutoffHz, cutoffShown);
    add("2 x cut-off", 2 * cutoffHz, 2 * cutoffShown);
    add("4 x cut-off", 4 * cutoffHz, 4 * cutoffShown);
  };

  if (kind == 1) {
    // The prototype's cut-off is 1 rad/s.
    result.shownUnit = "rad/s";
    factorPoints(1.0 / (2.0 * std::numbers::pi), 1.0);
    return result;
  }
  result.shownUnit = circuit.frequencyUnit;
  if (kind == 4) {
    const double lower =
        writtenHertz(circuit.lowerEdgeFrequency, circuit.frequencyScale,
                     circuit.frequencyUnit);
    const double upper =
        writtenHertz(circuit.upperEdgeFrequency, circuit.frequencyScale,
                     circuit.frequencyUnit);
    const double centre =
        writtenHertz(static_cast<float>(centreFrequencyExact(
                         static_cast<float>(lower), static_cast<float>(upper))),
                     circuit.frequencyScale, circuit.frequencyUnit);
    const double width = upper - lower;
    add("lower edge - bandwidth", lower - width, (lower - width) / multiplier);
    add("lower edge", lower, lower / multiplier);
    add("centre", centre, centre / multiplier);
    add("upper edge", upper, upper / multiplier);
    add("upper edge + bandwidth", upper + width, (upper + width) / multiplier);
    return result;
  }
  const double cutoff = writtenHertz(
      circuit.cutoffFrequency, circuit.frequencyScale, circuit.frequencyUnit);
  factorPoints(cutoff, cutoff / multiplier);
  return result;
}

}  // namespace korvel
