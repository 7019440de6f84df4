#include "core/check/record_fit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <utility>

#include "core/circuit/circuit_files.h"
#include "core/transform/transformations.h"

namespace korvel::record_fit {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

using Matrix = std::vector<std::vector<double>>;

// (A + lambda diag(A)) delta = g, by Gaussian elimination with pivoting.
std::vector<double> solve(Matrix a, std::vector<double> g, double lambda) {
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
void startRipple(const RecordModel& model, std::vector<double>& x) {
  const std::size_t i = model.rippleIndex;
  double best = kInfinity;
  double bestValue = x[i];
  constexpr int kSteps = 160;
  for (int step = 0; step <= kSteps; ++step) {
    x[i] = model.low[i] + (model.high[i] - model.low[i]) * step / kSteps;
    const double c = cost(model, x);
    if (c < best) {
      best = c;
      bestValue = x[i];
    }
  }
  x[i] = bestValue;
}

// A typed-in bandpass: each prototype value from its resonator's
// inductance, by the bandpass formulas turned round.
void startValues(const RecordModel& model, std::vector<double>& x) {
  const double lower = model.kind == 4 ? model.hertz(x, 0) : 1;
  const double upper = model.kind == 4 ? model.hertz(x, 1) : 2;
  const double width = (upper - lower) * static_cast<double>(kTwoPi);
  const double w = std::pow(2 * std::numbers::pi, 2) * lower * upper;
  const double rs = static_cast<double>(model.design.rSource);
  for (std::size_t k = 0; k < model.fileParts.size(); ++k) {
    const WrittenPart& l = model.fileParts[k].inductance;
    double g = 1;
    const double henries = l.displayed * l.multiplier;
    if (l.present && henries > 0) {
      const bool series = model.circuit.secondNode[k + 1] != 0;
      g = series ? henries * width / rs : rs * width / (henries * w);
    }
    const std::size_t i = model.valuesIndex + k;
    x[i] = std::clamp(std::log(g), model.low[i], model.high[i]);
  }
}

// Each resonator's more precise value in log form, log(L / Rs) of a
// series one and log(C Rs) of a shunt one, with the weight of its digits;
// nothing where a value is not above 0.
struct ResonatorValues {
  std::vector<double> logQ, weight;
};
std::optional<ResonatorValues> resonatorValues(const RecordModel& model) {
  const double rs = static_cast<double>(model.design.rSource);
  ResonatorValues values;
  for (std::size_t k = 0; k < model.fileParts.size(); ++k) {
    const WrittenPart& l = model.fileParts[k].inductance;
    const WrittenPart& c = model.fileParts[k].capacitance;
    const bool series = model.circuit.secondNode[k + 1] != 0;
    const WrittenPart& part = series ? l : c;
    const double value = part.displayed * part.multiplier;
    if (!(value > 0)) return std::nullopt;
    values.logQ.push_back(std::log(series ? value / rs : value * rs));
    const double error =
        part.stepFor(valueTolerance(model.circuit)) / part.displayed;
    values.weight.push_back(1 / (error * error));
  }
  return values;
}

// How badly the resonators share one bandwidth with the prototype values
// of the ripple exp(logRipple) (x's other parameters as they are): the
// weighted spread of log(Q / g) about its mean; infinite where there is
// no such design.
double bandwidthMisfit(const RecordModel& model, const ResonatorValues& values,
                       const std::vector<double>& x, double logRipple) {
  std::vector<double> trial = x;
  trial[model.rippleIndex] = logRipple;
  const Redesign again = redesign(model, trial);
  if (!again.ok) return kInfinity;
  const std::vector<double>& logQ = values.logQ;
  const std::vector<double>& weight = values.weight;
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
}

// The lowest point of `misfit` over [low, high], from `start`: the best
// of a scan of 400 steps, then ever finer steps around the best, down to
// 1E-9.
template <typename Misfit>
double lowestMisfit(double low, double high, double start,
                    const Misfit& misfit) {
  double best = start, bestMisfit = misfit(best);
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
  return best;
}

// The Jacobian of the residuals r at x, by forward differences (backward
// at an upper bound), one row per parameter; a row of zeros for a
// parameter held, or where the moved point has no design.
Matrix jacobianAt(const RecordModel& model, const std::vector<double>& x,
                  const std::vector<double>& r, const std::vector<bool>& free) {
  const std::size_t n = model.parameterCount();
  Matrix jacobian(n);
  for (std::size_t j = 0; j < n; ++j) {
    jacobian[j].assign(r.size(), 0.0);
    if (!free[j]) continue;
    std::vector<double> moved = x;
    double h = model.step[j];
    if (moved[j] + h > model.high[j]) h = -h;
    moved[j] += h;
    const auto rm = residuals(model, moved);
    if (!rm || rm->size() != r.size()) continue;
    for (std::size_t i = 0; i < r.size(); ++i) {
      jacobian[j][i] = ((*rm)[i] - r[i]) / h;
    }
  }
  return jacobian;
}

// The weighted normal equations J W J^T delta = J W r.
struct NormalEquations {
  Matrix a;
  std::vector<double> g;
};
NormalEquations normalEquations(const Matrix& jacobian,
                                const std::vector<double>& weight,
                                const std::vector<double>& r) {
  const std::size_t n = jacobian.size();
  NormalEquations equations{Matrix(n, std::vector<double>(n, 0.0)),
                            std::vector<double>(n, 0.0)};
  for (std::size_t p = 0; p < n; ++p) {
    for (std::size_t q = 0; q < n; ++q) {
      for (std::size_t i = 0; i < r.size(); ++i) {
        equations.a[p][q] += jacobian[p][i] * weight[i] * jacobian[q][i];
      }
    }
    for (std::size_t i = 0; i < r.size(); ++i) {
      equations.g[p] += jacobian[p][i] * weight[i] * r[i];
    }
  }
  return equations;
}

// The best fit so far and its cost.
struct BestFit {
  std::vector<double> x;
  double cost = kInfinity;
};

// The fits from a band's edges worked out from the values themselves:
// each resonator tunes to the centre and carries the bandwidth in its
// prototype value. The two are found in turns: the edges from the values
// with the prototype values of the fit so far, then the ripple (or the
// typed-in values) with those edges, then everything together.
void tryEdgesFromValues(const RecordModel& model,
                        const std::vector<bool>& frequenciesHeld,
                        const std::vector<bool>& all, BestFit& best) {
  std::vector<double> current = best.x;
  if (model.kind == 4 && model.chebyshev() && !roundsToTheFile(model, best.x)) {
    current = rippleFromRatios(model, current);
  }
  for (int round = 0;
       round < 4 && model.kind == 4 && !roundsToTheFile(model, best.x);
       ++round) {
    const auto start = edgesFromValues(model, current);
    if (!start) break;
    current = polished(
        model,
        levenbergMarquardt(
            model, levenbergMarquardt(model, *start, frequenciesHeld), all));
    if (cost(model, current) < best.cost) {
      best.x = current;
      best.cost = cost(model, best.x);
    }
  }
}

// The fits from a few points across the header's rounding of each
// frequency (five for one, 25 for a band's two), the ripple scanned again
// at each.
void tryFrequencyStarts(const RecordModel& model, const std::vector<double>& x,
                        const std::vector<bool>& all, BestFit& best) {
  constexpr double kStarts[] = {-1, -0.5, 0, 0.5, 1};
  const std::size_t count = model.frequencies.size();
  const std::size_t combinations = count == 1 ? 5 : 25;
  for (std::size_t c = 0; c < combinations && !roundsToTheFile(model, best.x);
       ++c) {
    std::vector<double> start = x;
    start[0] = kStarts[c % 5];
    if (count > 1) start[1] = kStarts[c / 5];
    if (model.chebyshev()) startRipple(model, start);
    std::vector<double> fit =
        polished(model, levenbergMarquardt(model, start, all));
    const double c2 = cost(model, fit);
    if (c2 < best.cost) {
      best.x = fit;
      best.cost = c2;
    }
  }
}

}  // namespace

std::vector<double> fittedParameters(const RecordModel& model) {
  return rounded(model, polished(model, fitted(model, startingPoint(model))));
}

std::vector<double> startingPoint(const RecordModel& model) {
  std::vector<double> x(model.parameterCount(), 0.0);
  if (model.family == Family::kTypedIn) startValues(model, x);
  if (model.chebyshev()) startRipple(model, x);
  return x;
}

std::vector<double> fitted(const RecordModel& model, std::vector<double> x) {
  std::vector<bool> frequenciesHeld(model.parameterCount(), true);
  for (std::size_t i = 0; i < model.frequencies.size(); ++i)
    frequenciesHeld[i] = false;
  x = levenbergMarquardt(model, std::move(x), frequenciesHeld);
  if (roundsToTheFile(model, x) || model.frequencies.empty()) return x;
  const std::vector<bool> all(model.parameterCount(), true);
  BestFit best;
  best.x = polished(model, levenbergMarquardt(model, x, all));
  best.cost = cost(model, best.x);
  tryEdgesFromValues(model, frequenciesHeld, all, best);
  tryFrequencyStarts(model, x, all, best);
  return best.x;
}

std::vector<double> levenbergMarquardt(const RecordModel& model,
                                       std::vector<double> x,
                                       const std::vector<bool>& free) {
  const std::size_t n = model.parameterCount();
  double lambda = 1E-3;
  for (int iteration = 0; iteration < 60 && n > 0; ++iteration) {
    const auto r = residuals(model, x);
    if (!r) return x;
    double worst = 0;
    for (const double v : *r) worst = std::max(worst, std::abs(v));
    if (worst <= 0.5) return x;
    const double current = cost(model, x);
    std::vector<double> weight;
    for (const double v : *r) weight.push_back(1 / (1 + v * v));
    const NormalEquations equations =
        normalEquations(jacobianAt(model, x, *r, free), weight, *r);
    bool improved = false;
    while (lambda < 1E12) {
      std::vector<double> delta = solve(equations.a, equations.g, lambda);
      std::vector<double> next = x;
      for (std::size_t j = 0; j < n; ++j) {
        if (free[j]) {
          next[j] = std::clamp(x[j] - delta[j], model.low[j], model.high[j]);
        }
      }
      if (cost(model, next) < current) {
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

std::vector<double> polished(const RecordModel& model, std::vector<double> x) {
  double current = cost(model, x);
  // A move of parameter i, and for a band of parameter j with it: both
  // edges together move the centre, which few digits pin down, while
  // their difference, the bandwidth, stays.
  const auto tryStep = [&](std::size_t i, double step,
                           std::optional<std::size_t> j = std::nullopt,
                           double together = 0) {
    bool moved = false;
    for (bool again = true; again && !roundsToTheFile(model, x);) {
      again = false;
      for (const double sign : {1.0, -1.0}) {
        std::vector<double> next = x;
        next[i] = std::clamp(x[i] + sign * step, model.low[i], model.high[i]);
        if (j) {
          next[*j] = std::clamp(x[*j] + together * sign * step, model.low[*j],
                                model.high[*j]);
        }
        const double c = cost(model, next);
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
    for (std::size_t i = 0; i < model.frequencies.size(); ++i) {
      tryStep(i, step);
    }
    if (model.frequencies.size() == 2) {
      tryStep(0, step, 1, 1.0);
      tryStep(0, step, 1, -1.0);
    }
    if (model.chebyshev()) tryStep(model.rippleIndex, step * 1E-2);
  }
  return x;
}

std::vector<double> rippleFromRatios(const RecordModel& model,
                                     std::vector<double> x) {
  const std::optional<ResonatorValues> values = resonatorValues(model);
  if (!values) return x;
  const std::size_t i = model.rippleIndex;
  x[i] = lowestMisfit(model.low[i], model.high[i], x[i], [&](double ripple) {
    return bandwidthMisfit(model, *values, x, ripple);
  });
  return x;
}

std::optional<std::vector<double>> edgesFromValues(const RecordModel& model,
                                                   std::vector<double> x) {
  const Redesign again = redesign(model, x);
  if (!again.ok || model.frequencies.size() != 2) return std::nullopt;
  const double twoPi = static_cast<double>(kTwoPi);
  const double rs = static_cast<double>(model.design.rSource);
  const double tolerance = valueTolerance(model.circuit);
  double w = 0, wWeight = 0, width = 0, widthWeight = 0;
  for (std::size_t k = 0; k < model.fileParts.size(); ++k) {
    const WrittenPart& l = model.fileParts[k].inductance;
    const WrittenPart& c = model.fileParts[k].capacitance;
    const double henries = l.displayed * l.multiplier;
    const double farads = c.displayed * c.multiplier;
    if (!(henries > 0 && farads > 0)) continue;
    const double lError = l.stepFor(tolerance) / l.displayed;
    const double cError = c.stepFor(tolerance) / c.displayed;
    const double tuning = 1 / ((lError + cError) * (lError + cError));
    w += tuning / (henries * farads);
    wWeight += tuning;
    const double g = again.design.prototypeValues[k + 1];
    const bool series = model.circuit.secondNode[k + 1] != 0;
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
      (-bandwidth + std::sqrt(bandwidth * bandwidth + 4 * centre * centre)) / 2;
  const double upper = lower + bandwidth;
  for (std::size_t i = 0; i < 2; ++i) {
    const HeaderFrequency& f = model.frequencies[i];
    const double hertz = i == 0 ? lower : upper;
    x[i] = std::clamp((hertz / f.multiplier - f.shown) / 0.5E-4, model.low[i],
                      model.high[i]);
  }
  return x;
}

std::vector<double> rounded(const RecordModel& model, std::vector<double> x) {
  // As good within a hair: the robust cost of the fit's last bits.
  const auto asGood = [&](const std::vector<double>& candidate) {
    if (roundsToTheFile(model, candidate)) return true;
    const double before = cost(model, x);
    return cost(model, candidate) <= before + 1E-3 * (1 + before);
  };
  for (std::size_t i = 0; i < model.frequencies.size(); ++i) {
    std::vector<double> header = x;
    header[i] = 0;
    if (asGood(header)) x = header;
  }
  if (model.chebyshev()) {
    const std::size_t i = model.rippleIndex;
    const double ripple = std::exp(x[i]);
    for (int digits = 1; digits <= 7; ++digits) {
      const double power =
          std::pow(10.0, digits - 1 - std::floor(std::log10(ripple)));
      const double shorter = std::round(ripple * power) / power;
      std::vector<double> candidate = x;
      candidate[i] = std::log(shorter);
      if (candidate[i] >= model.low[i] && candidate[i] <= model.high[i] &&
          asGood(candidate)) {
        return candidate;
      }
    }
  }
  return x;
}

}  // namespace korvel::record_fit
