#include "cli/file_check.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <string_view>
#include <vector>

#include "cli/report.h"
#include "core/circuit/circuit_files.h"
#include "core/circuit/written_numbers.h"
#include "core/ladder/ladder_response.h"
#include "core/prototype/prototype_design.h"
#include "core/prototype/prototypes.h"
#include "core/transform/prototype_circuit.h"
#include "core/transform/transformations.h"
#include "numtext/number_text.h"

namespace korvel::cli {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

enum class Family {
  kButterworth,
  kChebyshevRippleBand,
  kChebyshevThreeDb,
  kTypedIn,
  kUnknown
};

std::string trimmedName(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  return std::string(
      text.substr(first, text.find_last_not_of(' ') - first + 1));
}

bool mentionsRipple(const std::string& label) {
  std::string lower;
  for (char c : label) {
    lower.push_back(
        static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return lower.find("ripple") != std::string::npos;
}

// The response the header names, from its title and its frequency labels.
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

// One value of a branch as a record holds it: the displayed number and the
// henries or farads one displayed unit stands for.
struct Part {
  bool present = false;
  double displayed = 0;
  double multiplier = 1;
  // The step of the last digit written (the file's parts only): in the
  // pattern's four decimals, and written plainly, as a narrow band writes a
  // value its four decimals would detune (valueTolerance).
  double step = 1;
  double plainStep = 1;
  // The step the files take for this value in a band of `tolerance`.
  double stepFor(double tolerance) const {
    return tolerance > 0 && 0.00005 / std::abs(displayed) > tolerance
               ? plainStep
               : step;
  }
};
struct BranchParts {
  Part inductance;
  Part capacitance;
};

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
      const bool inductor = (kind == 3) != series;
      (inductor ? branch.inductance : branch.capacitance) = {
          true, value, inductor ? henries : farads};
    }
    parts.push_back(branch);
  }
  return parts;
}

// The step of the last digit the files write for a part's displayed value
// (writtenValue): 1E-4 for "    7.9578", 1E-7 for " 0.0139320", 1E-9 for
// "4.00000E-04".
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

// A frequency of the header: the number shown and the hertz per unit.
struct HeaderFrequency {
  double shown = 0;
  double multiplier = 1;
  double hertz(double t) const {
    return (shown + t * 0.5E-4) * multiplier;  // t in [-1, 1]
  }
};

HeaderFrequency headerFrequency(float hertz, double multiplier) {
  return {asWritten(static_cast<double>(hertz) / multiplier), multiplier};
}

struct Redesign {
  bool ok = false;
  std::string mismatch;
  CircuitRecord circuit;
  FilterDesign design;
};

// The design again from the parameters, and how its values compare with
// the file's.
class Fitter {
 public:
  Fitter(const CircuitRecord& circuit, const FilterDesign& design, int kind,
         Family family)
      : circuit_(circuit),
        design_(design),
        kind_(kind),
        family_(family),
        fileParts_(partsOf(circuit, design)) {
    for (BranchParts& parts : fileParts_) {
      for (Part* part : {&parts.inductance, &parts.capacitance}) {
        if (part->present) {
          part->step = writtenStep(part->displayed, 0);
          part->plainStep = writtenStep(part->displayed, 1E-300);
        }
      }
    }
    const double multiplier =
        unitValue(circuit.frequencyUnit, circuit.frequencyScale);
    if (kind == 4) {
      frequencies_.push_back(
          headerFrequency(circuit.lowerEdgeFrequency, multiplier));
      frequencies_.push_back(
          headerFrequency(circuit.upperEdgeFrequency, multiplier));
    } else if (kind != 1) {
      frequencies_.push_back(
          headerFrequency(circuit.cutoffFrequency, multiplier));
    }
    for (std::size_t i = 0; i < frequencies_.size(); ++i) {
      low_.push_back(-1);
      high_.push_back(1);
      // Above the single-precision granularity of the frequency.
      const HeaderFrequency& f = frequencies_[i];
      const double ulp = std::abs(f.hertz(0)) * 1.2E-7;
      step_.push_back(std::max(0.02, 4 * ulp / (0.5E-4 * f.multiplier)));
    }
    if (chebyshev()) {
      rippleIndex_ = low_.size();
      low_.push_back(std::log(static_cast<double>(kSmallestRipple)));
      high_.push_back(std::log(family == Family::kChebyshevThreeDb
                                   ? 3.0103
                                   : static_cast<double>(kLargestRipple)));
      step_.push_back(1E-4);
    }
    if (family == Family::kTypedIn) {
      valuesIndex_ = low_.size();
      for (std::size_t k = 0; k < fileParts_.size(); ++k) {
        low_.push_back(std::log(1E-30));
        high_.push_back(std::log(1E30));
        step_.push_back(1E-6);
      }
    }
  }

  bool chebyshev() const {
    return family_ == Family::kChebyshevRippleBand ||
           family_ == Family::kChebyshevThreeDb;
  }
  std::size_t parameterCount() const { return low_.size(); }

  std::vector<double> start() const {
    std::vector<double> x(parameterCount(), 0.0);
    if (family_ == Family::kTypedIn) startValues(x);
    if (chebyshev()) startRipple(x);
    return x;
  }

  double hertz(const std::vector<double>& x, std::size_t i) const {
    return frequencies_[i].hertz(x[i]);
  }
  // The ripple as a decimal: the shortest that reads back as the single
  // the design takes.
  double rippleDb(const std::vector<double>& x) const {
    return decimalOf(static_cast<float>(std::exp(x[rippleIndex_])));
  }

  Redesign redesign(const std::vector<double>& x) const {
    Redesign result;
    PrototypeRequest request;
    request.rSource = design_.rSource;
    request.rLoad = design_.rLoad;
    request.poleCount = design_.poleCount;
    request.leadingElement = design_.leadingElement;
    switch (family_) {
      case Family::kButterworth:
      case Family::kUnknown:
        request.response = PrototypeResponse::kButterworth;
        break;
      case Family::kChebyshevRippleBand:
      case Family::kChebyshevThreeDb:
        request.response = family_ == Family::kChebyshevThreeDb
                               ? PrototypeResponse::kChebyshevThreeDb
                               : PrototypeResponse::kChebyshevRippleBand;
        request.rippleDb = static_cast<float>(std::exp(x[rippleIndex_]));
        break;
      case Family::kTypedIn:
        request.response = PrototypeResponse::kTypedIn;
        for (std::size_t k = 0; k < fileParts_.size(); ++k) {
          request.typedValues[k + 1] = std::exp(x[valuesIndex_ + k]);
        }
        break;
    }
    const PrototypeOutcome outcome = prototypeDesign(request);
    if (!outcome.realizable) {
      result.mismatch =
          "no even-order Chebyshev design with these terminations is "
          "realizable";
      return result;
    }
    result.design = outcome.design;
    result.circuit = prototypeCircuit(result.design, CircuitRecord{});
    const auto single = [&](std::size_t i) {
      return static_cast<float>(hertz(x, i));
    };
    switch (kind_) {
      case 2:
        result.circuit =
            lowpassCircuit(result.design, single(0), result.circuit);
        break;
      case 3:
        result.circuit =
            highpassCircuit(result.design, single(0), result.circuit);
        break;
      case 4:
        if (!(single(0) < single(1))) {
          result.mismatch = "the band edges meet";
          return result;
        }
        result.circuit = bandpassCircuit(result.design, single(0), single(1),
                                         result.circuit);
        break;
      default:
        break;
    }
    if (result.design.leadingElement != design_.leadingElement) {
      result.mismatch =
          design_.leadingElement == kSeriesInductorFirst
              ? "the file's ladder starts with a series element where the "
                "design puts a shunt element"
              : "the file's ladder starts with a shunt element where the "
                "design puts a series element";
      return result;
    }
    result.ok = true;
    return result;
  }

  // The designed value in the file's units, against the file's value, in
  // steps of the file's last decimal; nothing when no design is possible.
  std::optional<std::vector<double>> residuals(
      const std::vector<double>& x) const {
    const Redesign again = redesign(x);
    if (!again.ok) return std::nullopt;
    const std::vector<BranchParts> parts = partsOf(again.circuit, again.design);
    const double tolerance = valueTolerance(again.circuit);
    std::vector<double> r;
    for (std::size_t k = 0; k < fileParts_.size() && k < parts.size(); ++k) {
      for (const auto member :
           {&BranchParts::inductance, &BranchParts::capacitance}) {
        const Part& file = fileParts_[k].*member;
        const Part& designed = parts[k].*member;
        if (!file.present || !designed.present) continue;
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

  // The robust cost: each residual r counts log(1 + r^2), so that a value
  // that was changed in the file (thousands of steps off) cannot pull the
  // fit away from the values that agree with the design.
  double cost(const std::vector<double>& x) const {
    const auto r = residuals(x);
    if (!r) return kInfinity;
    double sum = 0;
    for (const double v : *r) sum += std::log1p(v * v);
    return sum;
  }

  // Levenberg-Marquardt on the robust cost (each residual weighted by
  // 1 / (1 + r^2) at the current point), within the parameters' bounds;
  // stops as soon as every designed value rounds to the file's digits.
  //
  // The frequencies are freed only when the values cannot be explained with
  // the header's frequencies as they stand.
  // Freed, they start from a few points across the header's rounding (the
  // ripple scanned again at each), and the best fit is kept.
  std::vector<double> fit(std::vector<double> x) const {
    std::vector<bool> free(parameterCount(), true);
    for (std::size_t i = 0; i < frequencies_.size(); ++i) free[i] = false;
    x = fit(std::move(x), free);
    if (roundsToTheFile(x) || frequencies_.empty()) return x;
    const std::vector<bool> all(parameterCount(), true);
    std::vector<double> best = polished(fit(x, all));
    double bestCost = cost(best);
    // A band's edges worked out from the values themselves: each resonator
    // tunes to the centre and carries the bandwidth in its prototype value.
    // The two are found in turns: the edges from the values with the
    // prototype values of the fit so far, then the ripple (or the typed-in
    // values) with those edges, then everything together.
    std::vector<double> current = best;
    if (kind_ == 4 && chebyshev() && !roundsToTheFile(best)) {
      current = rippleFromRatios(current);
    }
    for (int round = 0; round < 4 && kind_ == 4 && !roundsToTheFile(best);
         ++round) {
      const auto start = edgesFromValues(current);
      if (!start) break;
      current = polished(fit(fit(*start, free), all));
      if (cost(current) < bestCost) {
        best = current;
        bestCost = cost(best);
      }
    }
    constexpr double kStarts[] = {-1, -0.5, 0, 0.5, 1};
    const std::size_t count = frequencies_.size();
    const std::size_t combinations = count == 1 ? 5 : 25;
    for (std::size_t c = 0; c < combinations && !roundsToTheFile(best); ++c) {
      std::vector<double> start = x;
      start[0] = kStarts[c % 5];
      if (count > 1) start[1] = kStarts[c / 5];
      if (chebyshev()) startRipple(start);
      std::vector<double> fitted = polished(fit(start, all));
      const double c2 = cost(fitted);
      if (c2 < bestCost) {
        best = fitted;
        bestCost = c2;
      }
    }
    return best;
  }

  // A bandpass's ripple from what neither edge moves: each resonator's more
  // precise value is its prototype value over the bandwidth (a series
  // L / Rs and a shunt C Rs are both g / (BW 2pi)), so their ratios are the
  // prototype values' ratios. The ripple whose values best share one
  // bandwidth, by a scan and then ever finer steps around the best.
  std::vector<double> rippleFromRatios(std::vector<double> x) const {
    const double rs = static_cast<double>(design_.rSource);
    std::vector<double> logQ, weight;
    for (std::size_t k = 0; k < fileParts_.size(); ++k) {
      const Part& l = fileParts_[k].inductance;
      const Part& c = fileParts_[k].capacitance;
      const bool series = circuit_.secondNode[k + 1] != 0;
      const Part& part = series ? l : c;
      const double value = part.displayed * part.multiplier;
      if (!(value > 0)) return x;
      logQ.push_back(std::log(series ? value / rs : value * rs));
      const double error =
          part.stepFor(valueTolerance(circuit_)) / part.displayed;
      weight.push_back(1 / (error * error));
    }
    const auto misfit = [&](double logRipple) {
      std::vector<double> trial = x;
      trial[rippleIndex_] = logRipple;
      const Redesign again = redesign(trial);
      if (!again.ok) return kInfinity;
      double mean = 0, total = 0;
      std::vector<double> d;
      for (std::size_t k = 0; k < logQ.size(); ++k) {
        const double g = again.design.prototypeValues[k + 1];
        if (!(g > 0)) return kInfinity;
        d.push_back(logQ[k] - std::log(g));
        mean += weight[k] * d.back();
        total += weight[k];
      }
      mean /= total;
      double sum = 0;
      for (std::size_t k = 0; k < d.size(); ++k) {
        sum += weight[k] * (d[k] - mean) * (d[k] - mean);
      }
      return sum;
    };
    const double low = low_[rippleIndex_], high = high_[rippleIndex_];
    double best = x[rippleIndex_], bestMisfit = misfit(best);
    constexpr int kSteps = 400;
    for (int i = 0; i <= kSteps; ++i) {
      const double r = low + (high - low) * i / kSteps;
      const double m = misfit(r);
      if (m < bestMisfit) {
        best = r;
        bestMisfit = m;
      }
    }
    for (double step = (high - low) / kSteps; step > 1E-9; step /= 2) {
      for (bool moved = true; moved;) {
        moved = false;
        for (const double r : {best - step, best + step}) {
          if (r < low || r > high) continue;
          const double m = misfit(r);
          if (m < bestMisfit) {
            best = r;
            bestMisfit = m;
            moved = true;
          }
        }
      }
    }
    x[rippleIndex_] = best;
    return x;
  }

  // The band edges the file's resonators give with the prototype values of
  // `x`: the centre from L C = 1 / (2pi f0)^2, the bandwidth from each
  // resonator's more precise value (a series L = Rs g / (BW 2pi), a shunt
  // C = g / (BW Rs 2pi)), each averaged with the weight of its digits.
  std::optional<std::vector<double>> edgesFromValues(
      std::vector<double> x) const {
    const Redesign again = redesign(x);
    if (!again.ok || frequencies_.size() != 2) return std::nullopt;
    const double twoPi = static_cast<double>(kTwoPi);
    const double rs = static_cast<double>(design_.rSource);
    double w = 0, wWeight = 0, width = 0, widthWeight = 0;
    for (std::size_t k = 0; k < fileParts_.size(); ++k) {
      const Part& l = fileParts_[k].inductance;
      const Part& c = fileParts_[k].capacitance;
      const double henries = l.displayed * l.multiplier;
      const double farads = c.displayed * c.multiplier;
      if (!(henries > 0 && farads > 0)) continue;
      const double lError = l.stepFor(valueTolerance(circuit_)) / l.displayed;
      const double cError = c.stepFor(valueTolerance(circuit_)) / c.displayed;
      const double tuning = 1 / ((lError + cError) * (lError + cError));
      w += tuning / (henries * farads);
      wWeight += tuning;
      const double g = again.design.prototypeValues[k + 1];
      const bool series = circuit_.secondNode[k + 1] != 0;
      const double error = series ? lError : cError;
      const double bandwidth =
          series ? rs * g / (henries * twoPi) : g / (farads * rs * twoPi);
      width += bandwidth / (error * error);
      widthWeight += 1 / (error * error);
    }
    if (!(wWeight > 0 && widthWeight > 0)) return std::nullopt;
    const double centre = std::sqrt(w / wWeight) / twoPi;
    const double bandwidth = width / widthWeight;
    const double lower =
        (-bandwidth + std::sqrt(bandwidth * bandwidth + 4 * centre * centre)) /
        2;
    const double upper = lower + bandwidth;
    for (std::size_t i = 0; i < 2; ++i) {
      const HeaderFrequency& f = frequencies_[i];
      const double hertz = i == 0 ? lower : upper;
      x[i] = std::clamp((hertz / f.multiplier - f.shown) / 0.5E-4, low_[i],
                        high_[i]);
    }
    return x;
  }

  // The fit's last stretch, which the Jacobian's differences are too coarse
  // for: each frequency and the ripple moved on its own, in ever smaller
  // steps, for as long as that lowers the cost (the frequencies down to
  // their single-precision granularity).
  std::vector<double> polished(std::vector<double> x) const {
    double current = cost(x);
    // A move of parameter i, and for a band of parameter j with it: both
    // edges together move the centre, which few digits pin down, while
    // their difference, the bandwidth, stays.
    const auto tryStep = [&](std::size_t i, double step,
                             std::optional<std::size_t> j = std::nullopt,
                             double together = 0) {
      bool moved = false;
      for (bool again = true; again && !roundsToTheFile(x);) {
        again = false;
        for (const double sign : {1.0, -1.0}) {
          std::vector<double> next = x;
          next[i] = std::clamp(x[i] + sign * step, low_[i], high_[i]);
          if (j) {
            next[*j] =
                std::clamp(x[*j] + together * sign * step, low_[*j], high_[*j]);
          }
          const double c = cost(next);
          if (c < current) {
            x = next;
            current = c;
            again = moved = true;
            break;
          }
        }
      }
      return moved;
    };
    for (double step = 0.05; step >= 2E-4; step /= 2) {
      for (std::size_t i = 0; i < frequencies_.size(); ++i) tryStep(i, step);
      if (frequencies_.size() == 2) {
        tryStep(0, step, 1, 1.0);
        tryStep(0, step, 1, -1.0);
      }
      if (chebyshev()) tryStep(rippleIndex_, step * 1E-2);
    }
    return x;
  }

  // True when every designed value rounds to the file's digits.
  bool roundsToTheFile(const std::vector<double>& x) const {
    const auto r = residuals(x);
    if (!r) return false;
    for (const double v : *r) {
      if (std::abs(v) > 0.5) return false;
    }
    return true;
  }

  std::vector<double> fit(std::vector<double> x,
                          const std::vector<bool>& free) const {
    const std::size_t n = parameterCount();
    double lambda = 1E-3;
    for (int iteration = 0; iteration < 60 && n > 0; ++iteration) {
      const auto r = residuals(x);
      if (!r) return x;
      double worst = 0;
      for (const double v : *r) worst = std::max(worst, std::abs(v));
      if (worst <= 0.5) return x;
      const double current = cost(x);
      std::vector<double> weight;
      for (const double v : *r) weight.push_back(1 / (1 + v * v));
      // The Jacobian by forward differences (backward at an upper bound).
      std::vector<std::vector<double>> jacobian(n);
      for (std::size_t j = 0; j < n; ++j) {
        jacobian[j].assign(r->size(), 0.0);
        if (!free[j]) continue;
        std::vector<double> moved = x;
        double h = step_[j];
        if (moved[j] + h > high_[j]) h = -h;
        moved[j] += h;
        const auto rm = residuals(moved);
        if (!rm || rm->size() != r->size()) continue;
        for (std::size_t i = 0; i < r->size(); ++i) {
          jacobian[j][i] = ((*rm)[i] - (*r)[i]) / h;
        }
      }
      std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
      std::vector<double> g(n, 0.0);
      for (std::size_t p = 0; p < n; ++p) {
        for (std::size_t q = 0; q < n; ++q) {
          for (std::size_t i = 0; i < r->size(); ++i) {
            a[p][q] += jacobian[p][i] * weight[i] * jacobian[q][i];
          }
        }
        for (std::size_t i = 0; i < r->size(); ++i) {
          g[p] += jacobian[p][i] * weight[i] * (*r)[i];
        }
      }
      bool improved = false;
      while (lambda < 1E12) {
        std::vector<double> delta = solve(a, g, lambda);
        std::vector<double> next = x;
        for (std::size_t j = 0; j < n; ++j) {
          if (free[j]) {
            next[j] = std::clamp(x[j] - delta[j], low_[j], high_[j]);
          }
        }
        if (cost(next) < current) {
          x = next;
          lambda = std::max(lambda / 3, 1E-12);
          improved = true;
          break;
        }
        lambda *= 4;
      }
      if (!improved) return x;
    }
    return x;
  }

  // The fitted point with each frequency put back on the header's value,
  // and the ripple on its shortest decimal, where the file agrees with that
  // as well: a 0.5 dB design reads back as 0.5, not 0.5000001.
  std::vector<double> rounded(std::vector<double> x) const {
    // As good within a hair: the robust cost of the fit's last bits.
    const auto asGood = [&](const std::vector<double>& candidate) {
      if (roundsToTheFile(candidate)) return true;
      const double before = cost(x);
      return cost(candidate) <= before + 1E-3 * (1 + before);
    };
    for (std::size_t i = 0; i < frequencies_.size(); ++i) {
      std::vector<double> header = x;
      header[i] = 0;
      if (asGood(header)) x = header;
    }
    if (chebyshev()) {
      const double ripple = std::exp(x[rippleIndex_]);
      for (int digits = 1; digits <= 7; ++digits) {
        const double power =
            std::pow(10.0, digits - 1 - std::floor(std::log10(ripple)));
        const double shorter = std::round(ripple * power) / power;
        std::vector<double> candidate = x;
        candidate[rippleIndex_] = std::log(shorter);
        if (candidate[rippleIndex_] >= low_[rippleIndex_] &&
            candidate[rippleIndex_] <= high_[rippleIndex_] &&
            asGood(candidate)) {
          return candidate;
        }
      }
    }
    return x;
  }

 private:
  // (A + lambda diag(A)) delta = g, by Gaussian elimination with pivoting.
  static std::vector<double> solve(std::vector<std::vector<double>> a,
                                   std::vector<double> g, double lambda) {
    const std::size_t n = g.size();
    for (std::size_t i = 0; i < n; ++i) {
      a[i][i] += lambda * a[i][i] + 1E-12;
    }
    for (std::size_t c = 0; c < n; ++c) {
      std::size_t pivot = c;
      for (std::size_t i = c + 1; i < n; ++i) {
        if (std::abs(a[i][c]) > std::abs(a[pivot][c])) pivot = i;
      }
      std::swap(a[c], a[pivot]);
      std::swap(g[c], g[pivot]);
      if (a[c][c] == 0) continue;
      for (std::size_t i = c + 1; i < n; ++i) {
        const double factor = a[i][c] / a[c][c];
        for (std::size_t j = c; j < n; ++j) a[i][j] -= factor * a[c][j];
        g[i] -= factor * g[c];
      }
    }
    std::vector<double> x(n, 0.0);
    for (std::size_t c = n; c-- > 0;) {
      double sum = g[c];
      for (std::size_t j = c + 1; j < n; ++j) sum -= a[c][j] * x[j];
      x[c] = a[c][c] == 0 ? 0 : sum / a[c][c];
    }
    return x;
  }

  // The Chebyshev ripple: the best of a scan over its range, in log steps.
  void startRipple(std::vector<double>& x) const {
    double best = kInfinity;
    double bestValue = x[rippleIndex_];
    constexpr int kSteps = 160;
    for (int i = 0; i <= kSteps; ++i) {
      x[rippleIndex_] = low_[rippleIndex_] +
                        (high_[rippleIndex_] - low_[rippleIndex_]) * i / kSteps;
      const double c = cost(x);
      if (c < best) {
        best = c;
        bestValue = x[rippleIndex_];
      }
    }
    x[rippleIndex_] = bestValue;
  }

  // A typed-in bandpass: each prototype value from its resonator's
  // inductance, by the bandpass formulas turned round.
  void startValues(std::vector<double>& x) const {
    const double lower = kind_ == 4 ? hertz(x, 0) : 1;
    const double upper = kind_ == 4 ? hertz(x, 1) : 2;
    const double width = (upper - lower) * static_cast<double>(kTwoPi);
    const double w = std::pow(2 * std::numbers::pi, 2) * lower * upper;
    const double rs = static_cast<double>(design_.rSource);
    for (std::size_t k = 0; k < fileParts_.size(); ++k) {
      const Part& l = fileParts_[k].inductance;
      double g = 1;
      const double henries = l.displayed * l.multiplier;
      if (l.present && henries > 0) {
        const bool series = circuit_.secondNode[k + 1] != 0;
        g = series ? henries * width / rs : rs * width / (henries * w);
      }
      x[valuesIndex_ + k] = std::clamp(std::log(g), low_[valuesIndex_ + k],
                                       high_[valuesIndex_ + k]);
    }
  }

  const CircuitRecord& circuit_;
  const FilterDesign& design_;
  int kind_;
  Family family_;
  std::vector<BranchParts> fileParts_;
  std::vector<HeaderFrequency> frequencies_;
  std::vector<double> low_, high_, step_;
  std::size_t rippleIndex_ = 0;
  std::size_t valuesIndex_ = 0;
};

// The file's ladder with each value replaced: by the file's own value as
// it stands (`again` null), or by the design's as the files write it, where
// a designed value that rounds to the file's digits (within a hair, for the
// fit's last bits) is the file's.
Ladder valueLadder(const CircuitRecord& circuit, const FilterDesign& design,
                   const Redesign* again) {
  Ladder ladder = circuitLadder(circuit, design, ValueSource::kAsWritten);
  const std::vector<BranchParts> file = partsOf(circuit, design);
  std::vector<BranchParts> designed;
  double tolerance = 0;
  if (again != nullptr) {
    designed = partsOf(again->circuit, again->design);
    tolerance = valueTolerance(again->circuit);
  }
  for (std::size_t k = 0; k < ladder.branches.size() && k < file.size(); ++k) {
    for (const auto member :
         {&BranchParts::inductance, &BranchParts::capacitance}) {
      const Part& f = file[k].*member;
      if (!f.present) continue;
      double shown = f.displayed;
      if (k < designed.size() && (designed[k].*member).present) {
        const Part& d = designed[k].*member;
        const double value = d.displayed * (d.multiplier / f.multiplier);
        if (std::abs(value - f.displayed) > 0.5 * f.stepFor(tolerance) * 1.02) {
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

// The worst |S21 a - S21 b| at `count` + 1 points from `from` to `to`
// (those above 0 Hz), both floored at kFloorDb, merged into `band`.
void compare(const Ladder& a, const Ladder& b, double from, double to,
             int count, BandComparison& band) {
  std::vector<double> hertz;
  for (int i = 0; i <= count; ++i) {
    const double f = from + (to - from) * i / count;
    if (f > 0) hertz.push_back(f);
  }
  const BandComparison worst =
      s21Departure(a, b, hertz, band.limitDb, kFloorDb);
  if (worst.worstDb > band.worstDb) {
    band.worstDb = worst.worstDb;
    band.atHz = worst.atHz;
  }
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

// The pass band of a finished filter in Hz, from its record's frequencies.
std::pair<double, double> passBandOf(int kind, double lower, double upper) {
  if (kind == 4) return {lower, upper};
  if (kind == 3) return {lower, 4 * lower};
  return {0, lower};
}

}  // namespace

double roundingCostDb(const CircuitRecord& circuit,
                      const FilterDesign& design) {
  const int kind = static_cast<int>(std::lround(circuit.circuitKind));
  double lower = 1 / (2 * std::numbers::pi);
  double upper = lower;
  if (kind == 4) {
    lower = static_cast<double>(circuit.lowerEdgeFrequency);
    upper = static_cast<double>(circuit.upperEdgeFrequency);
  } else if (kind != 1) {
    lower = upper = static_cast<double>(circuit.cutoffFrequency);
  }
  const auto [from, to] = passBandOf(kind, lower, upper);
  BandComparison band;
  compare(circuitLadder(circuit, design, ValueSource::kAsWritten),
          circuitLadder(circuit, design, ValueSource::kUnrounded), from, to,
          2000, band);
  return band.worstDb;
}

FileCheck checkCircuitFile(const CircuitRecord& circuit,
                           const FilterDesign& design) {
  FileCheck check;
  const int kind = static_cast<int>(std::lround(circuit.circuitKind));
  const Family family = familyOf(design, kind);
  check.response = familyText(family);
  if (family == Family::kUnknown) {
    check.notChecked = "the header names no response KORVEL designs";
    return check;
  }
  if (family == Family::kTypedIn && kind != 4) {
    check.notChecked =
        "a typed-in prototype's values are the file's own; the header "
        "carries nothing to compare them with";
    return check;
  }
  check.checked = true;

  const Fitter fitter(circuit, design, kind, family);
  const std::vector<double> x =
      fitter.rounded(fitter.polished(fitter.fit(fitter.start())));
  const Redesign again = fitter.redesign(x);
  if (!again.ok) {
    check.mismatch = again.mismatch;
    return check;
  }
  if (fitter.chebyshev()) check.rippleDb = fitter.rippleDb(x);

  double lower = 1 / (2 * std::numbers::pi);
  double upper = lower;
  if (kind == 4) {
    lower = static_cast<double>(static_cast<float>(fitter.hertz(x, 0)));
    upper = static_cast<double>(static_cast<float>(fitter.hertz(x, 1)));
  } else if (kind != 1) {
    lower = upper = static_cast<double>(static_cast<float>(fitter.hertz(x, 0)));
  }
  check.lowerHz = lower;
  check.upperHz = upper;

  // The file's values exactly as it holds them, and the design's.
  const Ladder file = valueLadder(circuit, design, nullptr);
  const Ladder reference = valueLadder(circuit, design, &again);
  const Ladder unrounded =
      circuitLadder(again.circuit, again.design, ValueSource::kUnrounded);
  constexpr int kPoints = 2000;
  // The bands of the kind, compared against one ladder.
  const auto bands = [&](const Ladder& against, BandComparison& pass,
                         BandComparison& stop) {
    pass.limitDb = kPassBandLimitDb;
    stop.limitDb = kStopBandLimitDb;
    if (kind == 4) {
      const double width = upper - lower;
      const double centre = std::sqrt(lower * upper);
      pass.fromHz = lower;
      pass.toHz = upper;
      compare(file, against, lower, upper, kPoints, pass);
      stop.fromHz = std::max(centre / 10, lower - 3 * width);
      stop.toHz = upper + 3 * width;
      compare(file, against, stop.fromHz, lower, kPoints / 2, stop);
      compare(file, against, upper, stop.toHz, kPoints / 2, stop);
    } else if (kind == 3) {
      pass.fromHz = lower;
      pass.toHz = 4 * lower;
      compare(file, against, pass.fromHz, pass.toHz, kPoints, pass);
      stop.fromHz = lower / 10;
      stop.toHz = lower;
      compare(file, against, stop.fromHz, stop.toHz, kPoints, stop);
    } else {
      pass.fromHz = 0;
      pass.toHz = lower;
      compare(file, against, 0, lower, kPoints, pass);
      stop.fromHz = lower;
      stop.toHz = 4 * lower;
      compare(file, against, stop.fromHz, stop.toHz, kPoints, stop);
    }
  };
  // Against the design as the files write it, and against it unrounded:
  // where the fit could not find the header's frequencies to the last
  // digit the files write (a narrow band written with many digits), the
  // unrounded design is the nearer one. The nearer of the two counts.
  BandComparison pass, stop, unroundedPass, unroundedStop;
  bands(reference, pass, stop);
  bands(unrounded, unroundedPass, unroundedStop);
  const auto share = [](const BandComparison& p, const BandComparison& s) {
    return std::max(p.worstDb / p.limitDb, s.worstDb / s.limitDb);
  };
  check.against = "the design as the files write it";
  if (share(unroundedPass, unroundedStop) < share(pass, stop)) {
    pass = unroundedPass;
    stop = unroundedStop;
    check.against = "the unrounded design";
  }
  BandComparison rounding;
  compare(reference, unrounded, pass.fromHz, pass.toHz, kPoints, rounding);
  check.passBand = pass;
  check.stopBand = stop;
  check.roundingCostDb = rounding.worstDb;
  return check;
}

}  // namespace korvel::cli
