#include "core/ladder/ladder_response.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <string>
#include <utility>

#include "core/circuit/written_numbers.h"
#include "core/prototype/prototypes.h"
#include "core/transform/transformations.h"
#include "numtext/number_text.h"

namespace korvel {
namespace {

using Complex = std::complex<double>;

// An impedance or admittance at one frequency and its derivative with
// respect to ω (left 0 where the delay is not asked for).
struct Immittance {
  Complex value;
  Complex slope;
};

template <bool kSlope>
Immittance partImpedance(const Part& part, Complex s, double omega) {
  switch (part.kind) {
    case PartKind::kInductor:
      return {s * part.value, kSlope ? Complex(0.0, part.value) : 0.0};
    case PartKind::kCapacitor: {
      const Complex z = 1.0 / (s * part.value);
      return {z, kSlope ? -z / omega : 0.0};
    }
    case PartKind::kResistor:
      return {part.value, 0.0};
  }
  return {};
}

template <bool kSlope>
Immittance partAdmittance(const Part& part, Complex s, double omega) {
  switch (part.kind) {
    case PartKind::kInductor: {
      const Complex y = 1.0 / (s * part.value);
      return {y, kSlope ? -y / omega : 0.0};
    }
    case PartKind::kCapacitor:
      return {s * part.value, kSlope ? Complex(0.0, part.value) : 0.0};
    case PartKind::kResistor:
      return {1.0 / part.value, 0.0};
  }
  return {};
}

// The inverse of an immittance: Z from Y or Y from Z, d(1/x) = -x'/x².
template <bool kSlope>
Immittance inverse(const Immittance& x) {
  const Complex value = 1.0 / x.value;
  return {value, kSlope ? -x.slope * value * value : 0.0};
}

template <bool kSlope>
Immittance networkAdmittance(const Network& network, Complex s, double omega);

// Impedances add in series; a parallel join's impedance is the inverse of
// its admittance. Members are taken in order, so series(L, C) gives
// sL + 1/(sC) exactly as the shorthand resonator does.
template <bool kSlope>
Immittance networkImpedance(const Network& network, Complex s, double omega) {
  switch (network.join) {
    case Join::kPart:
      return partImpedance<kSlope>(network.part, s, omega);
    case Join::kSeries: {
      Immittance total{};
      bool first = true;
      for (const Network& member : network.members) {
        const Immittance z = networkImpedance<kSlope>(member, s, omega);
        if (first) {
          total = z;
          first = false;
        } else {
          total.value += z.value;
          if (kSlope) total.slope += z.slope;
        }
      }
      return total;
    }
    case Join::kParallel:
      return inverse<kSlope>(networkAdmittance<kSlope>(network, s, omega));
  }
  return {};
}

template <bool kSlope>
Immittance networkAdmittance(const Network& network, Complex s, double omega) {
  switch (network.join) {
    case Join::kPart:
      return partAdmittance<kSlope>(network.part, s, omega);
    case Join::kParallel: {
      Immittance total{};
      bool first = true;
      for (const Network& member : network.members) {
        const Immittance y = networkAdmittance<kSlope>(member, s, omega);
        if (first) {
          total = y;
          first = false;
        } else {
          total.value += y.value;
          if (kSlope) total.slope += y.slope;
        }
      }
      return total;
    }
    case Join::kSeries:
      return inverse<kSlope>(networkImpedance<kSlope>(network, s, omega));
  }
  return {};
}

// A branch given by its shorthand alone, as the first evaluator computed
// it (the same operations, so the same digits).
template <bool kSlope>
Immittance shorthandImpedance(const LadderBranch& branch, Complex s,
                              double omega) {
  const double l = branch.inductance;
  const double c = branch.capacitance;
  switch (branch.kind) {
    case BranchKind::kInductor:
      return {s * l, kSlope ? Complex(0.0, l) : 0.0};
    case BranchKind::kCapacitor: {
      const Complex z = 1.0 / (s * c);
      return {z, kSlope ? -z / omega : 0.0};
    }
    case BranchKind::kSeriesResonator: {
      const Complex zc = 1.0 / (s * c);
      return {s * l + zc, kSlope ? Complex(0.0, l) - zc / omega : 0.0};
    }
    case BranchKind::kParallelResonator: {
      const Complex yl = 1.0 / (s * l);
      return inverse<kSlope>(
          {s * c + yl, kSlope ? Complex(0.0, c) - yl / omega : 0.0});
    }
    case BranchKind::kNetwork:
      break;
  }
  return {};
}

template <bool kSlope>
Immittance shorthandAdmittance(const LadderBranch& branch, Complex s,
                               double omega) {
  const double l = branch.inductance;
  const double c = branch.capacitance;
  switch (branch.kind) {
    case BranchKind::kInductor: {
      const Complex y = 1.0 / (s * l);
      return {y, kSlope ? -y / omega : 0.0};
    }
    case BranchKind::kCapacitor:
      return {s * c, kSlope ? Complex(0.0, c) : 0.0};
    case BranchKind::kSeriesResonator: {
      const Complex zc = 1.0 / (s * c);
      return inverse<kSlope>(
          {s * l + zc, kSlope ? Complex(0.0, l) - zc / omega : 0.0});
    }
    case BranchKind::kParallelResonator: {
      const Complex yl = 1.0 / (s * l);
      return {s * c + yl, kSlope ? Complex(0.0, c) - yl / omega : 0.0};
    }
    case BranchKind::kNetwork:
      break;
  }
  return {};
}

// The chain of ABCD matrices from the source side, and the S-parameters
// it gives between Rs and RL. With kDelay the chain's derivative with
// respect to ω is carried too: for a series Z the product rule gives
// B' = A'Z + AZ' + B', for a shunt Y it gives A' = A' + B'Y + BY'.
template <bool kDelay>
TwoPortResponse evaluate(const Ladder& ladder, double hertz) {
  const double omega = 2.0 * std::numbers::pi * hertz;
  const Complex s(0.0, omega);
  Complex a = 1.0, b = 0.0, c = 0.0, d = 1.0;
  Complex da = 0.0, db = 0.0, dc = 0.0, dd = 0.0;
  for (const LadderBranch& branch : ladder.branches) {
    // The chain times the branch's matrix, on the right.
    if (branch.series) {
      const Immittance z =
          branch.network ? networkImpedance<kDelay>(*branch.network, s, omega)
                         : shorthandImpedance<kDelay>(branch, s, omega);
      if constexpr (kDelay) {
        db = da * z.value + a * z.slope + db;
        dd = dc * z.value + c * z.slope + dd;
      }
      b = a * z.value + b;
      d = c * z.value + d;
    } else {
      const Immittance y =
          branch.network ? networkAdmittance<kDelay>(*branch.network, s, omega)
                         : shorthandAdmittance<kDelay>(branch, s, omega);
      if constexpr (kDelay) {
        da = da + db * y.value + b * y.slope;
        dc = dc + dd * y.value + d * y.slope;
      }
      a = a + b * y.value;
      c = c + d * y.value;
    }
  }
  const double rs = ladder.rSource;
  const double rl = ladder.rLoad;
  const Complex forward = a * rl + b;
  const Complex backward = c * rs * rl + d * rs;
  const Complex denominator = forward + backward;
  TwoPortResponse response;
  response.hertz = hertz;
  response.s21 = 2.0 * std::sqrt(rs * rl) / denominator;
  response.s12 = response.s21;
  response.s11 = (forward - backward) / denominator;
  response.s22 = (b + d * rs - a * rl - c * rs * rl) / denominator;
  if constexpr (kDelay) {
    // arg S21 = const - arg Δ, so -d(arg S21)/dω = Im(Δ'/Δ).
    const Complex slope = da * rl + db + dc * rs * rl + dd * rs;
    response.groupDelay = std::imag(slope / denominator);
  }
  return response;
}

double decibels(Complex ratio) { return 20.0 * std::log10(std::abs(ratio)); }

double partValue(double displayed, float scale, const std::string& unit,
                 ValueSource source) {
  if (source == ValueSource::kUnrounded) {
    return displayed * static_cast<double>(scale);
  }
  return asWritten(displayed) * unitMultiplier(unit);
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

Network partNetwork(PartKind kind, double value, std::string name) {
  Network network;
  network.join = Join::kPart;
  network.part = {kind, value, std::move(name)};
  return network;
}

Network seriesNetwork(std::vector<Network> members) {
  Network network;
  network.join = Join::kSeries;
  network.members = std::move(members);
  return network;
}

Network parallelNetwork(std::vector<Network> members) {
  Network network;
  network.join = Join::kParallel;
  network.members = std::move(members);
  return network;
}

Network branchNetwork(const LadderBranch& branch, int position) {
  if (branch.network) return *branch.network;
  const std::string number = std::to_string(position);
  const auto inductor = [&] {
    return partNetwork(PartKind::kInductor, branch.inductance, "L" + number);
  };
  const auto capacitor = [&] {
    return partNetwork(PartKind::kCapacitor, branch.capacitance, "C" + number);
  };
  switch (branch.kind) {
    case BranchKind::kInductor:
      return inductor();
    case BranchKind::kCapacitor:
      return capacitor();
    case BranchKind::kSeriesResonator:
      return seriesNetwork({inductor(), capacitor()});
    case BranchKind::kParallelResonator:
      return parallelNetwork({inductor(), capacitor()});
    case BranchKind::kNetwork:
      break;
  }
  return seriesNetwork({});
}

LadderBranch networkBranch(bool series, Network network) {
  LadderBranch branch;
  branch.series = series;
  branch.kind = BranchKind::kNetwork;
  const auto isPart = [](const Network& n, PartKind kind) {
    return n.join == Join::kPart && n.part.kind == kind;
  };
  if (network.join == Join::kPart) {
    if (network.part.kind == PartKind::kInductor) {
      branch.kind = BranchKind::kInductor;
      branch.inductance = network.part.value;
    } else if (network.part.kind == PartKind::kCapacitor) {
      branch.kind = BranchKind::kCapacitor;
      branch.capacitance = network.part.value;
    }
  } else if (network.members.size() == 2) {
    const Network& first = network.members[0];
    const Network& second = network.members[1];
    const Network* l = nullptr;
    const Network* c = nullptr;
    if (isPart(first, PartKind::kInductor) &&
        isPart(second, PartKind::kCapacitor)) {
      l = &first;
      c = &second;
    } else if (isPart(first, PartKind::kCapacitor) &&
               isPart(second, PartKind::kInductor)) {
      l = &second;
      c = &first;
    }
    if (l != nullptr) {
      branch.kind = network.join == Join::kSeries
                        ? BranchKind::kSeriesResonator
                        : BranchKind::kParallelResonator;
      branch.inductance = l->part.value;
      branch.capacitance = c->part.value;
    }
  }
  branch.network = std::move(network);
  return branch;
}

Ladder generalLadder(const Ladder& ladder) {
  Ladder general = ladder;
  for (std::size_t i = 0; i < general.branches.size(); ++i) {
    LadderBranch& branch = general.branches[i];
    if (!branch.network) {
      branch.network = branchNetwork(branch, static_cast<int>(i) + 1);
    }
  }
  return general;
}

namespace {

void collectParts(const Network& network, std::vector<Part>& parts) {
  if (network.join == Join::kPart) {
    parts.push_back(network.part);
    return;
  }
  for (const Network& member : network.members) collectParts(member, parts);
}

}  // namespace

std::vector<Part> networkParts(const Network& network) {
  std::vector<Part> parts;
  collectParts(network, parts);
  return parts;
}

std::vector<Part> ladderParts(const Ladder& ladder) {
  std::vector<Part> parts;
  for (std::size_t i = 0; i < ladder.branches.size(); ++i) {
    collectParts(branchNetwork(ladder.branches[i], static_cast<int>(i) + 1),
                 parts);
  }
  return parts;
}

double TwoPortResponse::s21Db() const { return decibels(s21); }
double TwoPortResponse::s11Db() const { return decibels(s11); }
double TwoPortResponse::s22Db() const { return decibels(s22); }
double TwoPortResponse::insertionLossDb() const { return -decibels(s21); }
double TwoPortResponse::returnLossDb() const { return -decibels(s11); }
double TwoPortResponse::outputReturnLossDb() const { return -decibels(s22); }

SParameters ladderResponse(const Ladder& ladder, double hertz) {
  const TwoPortResponse response = evaluate<false>(ladder, hertz);
  return {decibels(response.s21), decibels(response.s11)};
}

TwoPortResponse twoPortResponse(const Ladder& ladder, double hertz) {
  return evaluate<true>(ladder, hertz);
}

void sweepResponse(const Ladder& ladder, std::span<const double> hertz,
                   std::span<TwoPortResponse> out) {
  const std::size_t count = std::min(hertz.size(), out.size());
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = evaluate<true>(ladder, hertz[i]);
  }
}

std::vector<TwoPortResponse> sweepResponse(const Ladder& ladder,
                                           std::span<const double> hertz) {
  std::vector<TwoPortResponse> out(hertz.size());
  sweepResponse(ladder, hertz, out);
  return out;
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
    const bool series = circuit.secondNode[k] != 0;
    const std::string number = std::to_string(k);
    const auto inductor = [&](double displayed) {
      return partNetwork(PartKind::kInductor,
                         partValue(displayed, circuit.inductanceScale,
                                   circuit.inductanceUnit, source),
                         "L" + number);
    };
    const auto capacitor = [&](double displayed) {
      return partNetwork(PartKind::kCapacitor,
                         partValue(displayed, circuit.capacitanceScale,
                                   circuit.capacitanceUnit, source),
                         "C" + number);
    };
    if (kind == 4) {
      std::vector<Network> resonator;
      resonator.push_back(inductor(circuit.bandpassInductance[k]));
      resonator.push_back(capacitor(circuit.bandpassCapacitance[k]));
      ladder.branches.push_back(networkBranch(
          series, series ? seriesNetwork(std::move(resonator))
                         : parallelNetwork(std::move(resonator))));
    } else {
      const double value = kind == 1   ? design.prototypeValues[k]
                           : kind == 2 ? circuit.lowpassValues[k]
                                       : circuit.highpassValues[k];
      // Lowpass ladders carry their inductors in the series branches,
      // highpass ladders in the shunt branches.
      const bool isInductor = (kind == 3) != series;
      ladder.branches.push_back(networkBranch(
          series, isInductor ? inductor(value) : capacitor(value)));
    }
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

double headerHertz(double hertz, const CircuitRecord& circuit) {
  return writtenHertz(hertz, circuit.frequencyScale, circuit.frequencyUnit);
}

}  // namespace korvel
