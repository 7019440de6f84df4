#include "core/design/coupled_resonator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "core/ladder/standard_values.h"

namespace korvel {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// The prototype's g0 ... g(N+1): g0 the source's resistance or
// conductance and g(N+1) the load's, as the elements next to them are a
// series inductor or a shunt capacitor.
std::vector<double> gValues(const PrototypeLadder& prototype) {
  std::vector<double> g;
  const auto& branches = prototype.branches;
  g.push_back(branches.front().series ? prototype.rSource
                                      : 1 / prototype.rSource);
  for (const PrototypeBranch& branch : branches) {
    g.push_back(branch.series ? branch.inductance : branch.capacitance);
  }
  g.push_back(branches.back().series ? 1 / prototype.rLoad : prototype.rLoad);
  return g;
}

// The free parts of a design: the N + 1 couplings, source side first, and
// the N resonators' own tuning parts (top-C and shunt-C: capacitors in
// farads; top-L: inductors in henries), the common part held apart.
struct Parts {
  std::vector<double> coupling;
  std::vector<double> own;
};

// The band and terminations a design is made for.
struct Frame {
  double omega0 = 0;
  double fractional = 0;  // (f2 - f1) / f0
  double rA = 0;
  double rB = 0;
};

Frame frameOf(const CoupledTarget& target) {
  const double f0 = std::sqrt(target.band.lowerHz * target.band.upperHz);
  return {kTwoPi * f0, (target.band.upperHz - target.band.lowerHz) / f0,
          target.rSource, target.rLoad};
}

// The inverter design (exact at the centre); parts may come out negative
// or not finite where the value lies outside the form's range.
Parts startingParts(CoupledForm form, double value,
                    const std::vector<double>& g, const Frame& frame) {
  const std::size_t n = g.size() - 2;
  const double w0 = frame.omega0;
  const double w = frame.fractional;
  const double rA = frame.rA;
  const double rB = frame.rB;
  Parts parts;
  parts.coupling.resize(n + 1);
  parts.own.resize(n);
  // The slope parameter of every resonator: b = w0 Cr for the shunt
  // resonators, x = w0 Lr for the series ones.
  const double slope =
      form == CoupledForm::kTopC ? 1 / (w0 * value) : w0 * value;
  const double end0 = std::sqrt(slope * w / (g[0] * g[1]));
  const double endN = std::sqrt(slope * w / (g[n] * g[n + 1]));
  const auto inner = [&](std::size_t k) {
    return w * slope / std::sqrt(g[k] * g[k + 1]);
  };
  switch (form) {
    case CoupledForm::kTopC: {
      const double cr = 1 / (w0 * w0 * value);
      // J01 = sqrt(GA b w / (g0 g1)); the end inverter a series capacitor.
      const double jA = end0 / std::sqrt(rA);
      const double jB = endN / std::sqrt(rB);
      const auto endC = [w0](double j, double r) {
        return j / (w0 * std::sqrt(1 - (j * r) * (j * r)));
      };
      parts.coupling[0] = endC(jA, rA);
      parts.coupling[n] = endC(jB, rB);
      for (std::size_t k = 1; k < n; ++k) {
        parts.coupling[k] = inner(k) / w0;
      }
      const auto loaded = [w0](double c, double r) {
        return c / (1 + (w0 * c * r) * (w0 * c * r));
      };
      for (std::size_t k = 0; k < n; ++k) {
        const double left =
            k == 0 ? loaded(parts.coupling[0], rA) : parts.coupling[k];
        const double right =
            k + 1 == n ? loaded(parts.coupling[n], rB) : parts.coupling[k + 1];
        parts.own[k] = cr - left - right;
      }
      break;
    }
    case CoupledForm::kTopL: {
      const double lr = 1 / (w0 * w0 * value);
      const double jA = end0 / std::sqrt(rA);
      const double jB = endN / std::sqrt(rB);
      const auto endL = [w0](double j, double r) {
        return std::sqrt(1 - (j * r) * (j * r)) / (w0 * j);
      };
      parts.coupling[0] = endL(jA, rA);
      parts.coupling[n] = endL(jB, rB);
      for (std::size_t k = 1; k < n; ++k) {
        parts.coupling[k] = 1 / (w0 * inner(k));
      }
      const auto loaded = [w0](double l, double r) {
        return (r * r + (w0 * l) * (w0 * l)) / (w0 * w0 * l);
      };
      for (std::size_t k = 0; k < n; ++k) {
        const double left =
            k == 0 ? loaded(parts.coupling[0], rA) : parts.coupling[k];
        const double right =
            k + 1 == n ? loaded(parts.coupling[n], rB) : parts.coupling[k + 1];
        parts.own[k] = 1 / (1 / lr - 1 / left - 1 / right);
      }
      break;
    }
    case CoupledForm::kShuntC: {
      const double cr = 1 / (w0 * w0 * value);
      // K01 = sqrt(RA x w / (g0 g1)); the end inverter a shunt capacitor.
      const double kA = end0 * std::sqrt(rA);
      const double kB = endN * std::sqrt(rB);
      const auto endC = [w0](double kk, double r) {
        return std::sqrt(1 - (kk / r) * (kk / r)) / (w0 * kk);
      };
      parts.coupling[0] = endC(kA, rA);
      parts.coupling[n] = endC(kB, rB);
      for (std::size_t k = 1; k < n; ++k) {
        parts.coupling[k] = 1 / (w0 * inner(k));
      }
      const auto seen = [w0](double c, double r) {
        return (1 + (w0 * c * r) * (w0 * c * r)) / (w0 * w0 * c * r * r);
      };
      for (std::size_t k = 0; k < n; ++k) {
        const double left =
            k == 0 ? seen(parts.coupling[0], rA) : parts.coupling[k];
        const double right =
            k + 1 == n ? seen(parts.coupling[n], rB) : parts.coupling[k + 1];
        parts.own[k] = 1 / (1 / cr - 1 / left - 1 / right);
      }
      break;
    }
  }
  return parts;
}

bool allPositive(const Parts& parts) {
  const auto good = [](double v) { return std::isfinite(v) && v > 0; };
  return std::all_of(parts.coupling.begin(), parts.coupling.end(), good) &&
         std::all_of(parts.own.begin(), parts.own.end(), good);
}

// S21 in dB of the form's ladder at `hertz`: one ABCD chain. Every branch
// is lossless, a series reactance X (Z = jX) or a shunt susceptance B
// (Y = jB), so A and D stay real and B and C imaginary: the chain is
// carried in four real numbers, a, b = Im B, c = Im C, d.
double s21Db(CoupledForm form, double value, const Parts& parts,
             const Frame& frame, double hertz) {
  const double w = kTwoPi * hertz;
  double a = 1, b = 0, c = 0, d = 1;
  const auto series = [&](double x) {
    b += a * x;
    d -= c * x;
  };
  const auto shunt = [&](double y) {
    a -= b * y;
    c += d * y;
  };
  const std::size_t n = parts.own.size();
  for (std::size_t k = 0; k <= n; ++k) {
    switch (form) {
      case CoupledForm::kTopC:
        series(-1 / (w * parts.coupling[k]));
        if (k < n) shunt(w * parts.own[k] - 1 / (w * value));
        break;
      case CoupledForm::kTopL:
        series(w * parts.coupling[k]);
        if (k < n) shunt(w * value - 1 / (w * parts.own[k]));
        break;
      case CoupledForm::kShuntC:
        shunt(w * parts.coupling[k]);
        if (k < n) series(w * value - 1 / (w * parts.own[k]));
        break;
    }
  }
  const double rA = frame.rA;
  const double rB = frame.rB;
  // Delta = A RL + B + C Rs RL + D Rs, its real and imaginary parts.
  const double re = a * rB + d * rA;
  const double im = b + c * rA * rB;
  return 10 * std::log10(4 * rA * rB / (re * re + im * im));
}

// The free parts as one vector of logarithms, and back.
std::vector<double> logsOf(const Parts& parts) {
  std::vector<double> x;
  for (double v : parts.coupling) x.push_back(std::log(v));
  for (double v : parts.own) x.push_back(std::log(v));
  return x;
}
Parts partsOf(const std::vector<double>& x, std::size_t n) {
  Parts parts;
  for (std::size_t i = 0; i <= n; ++i) parts.coupling.push_back(std::exp(x[i]));
  for (std::size_t i = 0; i < n; ++i) {
    parts.own.push_back(std::exp(x[n + 1 + i]));
  }
  return parts;
}

// Solves A d = rhs in place (Gaussian elimination, partial pivoting);
// false where A is singular.
bool solve(std::vector<std::vector<double>> a, std::vector<double>& rhs) {
  const std::size_t m = rhs.size();
  for (std::size_t col = 0; col < m; ++col) {
    std::size_t pivot = col;
    for (std::size_t r = col + 1; r < m; ++r) {
      if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
    }
    if (!(std::abs(a[pivot][col]) > 0)) return false;
    std::swap(a[pivot], a[col]);
    std::swap(rhs[pivot], rhs[col]);
    for (std::size_t r = col + 1; r < m; ++r) {
      const double f = a[r][col] / a[col][col];
      for (std::size_t k = col; k < m; ++k) a[r][k] -= f * a[col][k];
      rhs[r] -= f * rhs[col];
    }
  }
  for (std::size_t col = m; col-- > 0;) {
    double sum = rhs[col];
    for (std::size_t k = col + 1; k < m; ++k) sum -= a[col][k] * rhs[k];
    rhs[col] = sum / a[col][col];
  }
  return std::all_of(rhs.begin(), rhs.end(),
                     [](double v) { return std::isfinite(v); });
}

using Residuals =
    std::function<std::vector<double>(const std::vector<double>&)>;

double squaredNorm(const std::vector<double>& r) {
  double sum = 0;
  for (double v : r) sum += v * v;
  return std::isfinite(sum) ? sum : std::numeric_limits<double>::infinity();
}

// Levenberg-Marquardt on `residuals` from x (logarithms of the parts):
// the Jacobian by forward differences, the damping raised where a step
// does not lower the sum of squares and lowered where it does.
std::vector<double> levenbergMarquardt(const Residuals& residuals,
                                       std::vector<double> x, int iterations) {
  double lambda = 1e-3;
  std::vector<double> r = residuals(x);
  double cost = squaredNorm(r);
  const std::size_t m = x.size();
  for (int it = 0; it < iterations && cost > 1e-24; ++it) {
    std::vector<std::vector<double>> jac(m);
    for (std::size_t j = 0; j < m; ++j) {
      std::vector<double> xh = x;
      const double h = 1e-7;
      xh[j] += h;
      const std::vector<double> rh = residuals(xh);
      jac[j].resize(r.size());
      for (std::size_t i = 0; i < r.size(); ++i) jac[j][i] = (rh[i] - r[i]) / h;
    }
    std::vector<std::vector<double>> normal(m, std::vector<double>(m, 0));
    std::vector<double> gradient(m, 0);
    for (std::size_t p = 0; p < m; ++p) {
      for (std::size_t q = p; q < m; ++q) {
        double sum = 0;
        for (std::size_t i = 0; i < r.size(); ++i) sum += jac[p][i] * jac[q][i];
        normal[p][q] = normal[q][p] = sum;
      }
      for (std::size_t i = 0; i < r.size(); ++i)
        gradient[p] -= jac[p][i] * r[i];
    }
    bool improved = false;
    for (int tries = 0; tries < 12 && !improved; ++tries) {
      std::vector<std::vector<double>> damped = normal;
      for (std::size_t p = 0; p < m; ++p) {
        damped[p][p] += lambda * std::max(normal[p][p], 1e-12);
      }
      std::vector<double> step = gradient;
      if (!solve(damped, step)) {
        lambda *= 10;
        continue;
      }
      std::vector<double> trial = x;
      double largest = 0;
      for (std::size_t p = 0; p < m; ++p) {
        // A part moves by at most a factor e in one step.
        trial[p] += std::clamp(step[p], -1.0, 1.0);
        largest = std::max(largest, std::abs(step[p]));
      }
      const std::vector<double> rt = residuals(trial);
      const double trialCost = squaredNorm(rt);
      if (trialCost < cost) {
        x = std::move(trial);
        r = rt;
        const double gain = cost - trialCost;
        cost = trialCost;
        lambda = std::max(lambda / 5, 1e-12);
        improved = true;
        if (largest < 1e-12 || gain < 1e-30 || gain < 1e-9 * cost) return x;
      } else {
        lambda *= 8;
      }
    }
    if (!improved) break;
  }
  return x;
}

// The frequency at position t in [-1, 1] across the band lo..hi, evenly
// in the bandpass's prototype frequency: -1 and 1 are the edges, 0 the
// geometric centre.
double bandPoint(double lo, double hi, double t) {
  const FrequencyBand band = bandpassTransformation(lo, hi);
  if (t == 0) return std::sqrt(lo * hi);
  const std::vector<double> f = bandFrequencies(band, std::abs(t));
  return t < 0 ? f[0] : f[1];
}

// The local extremes of f over (lo, hi) sampled at `samples` points and
// each refined by golden-section search: their positions, values and
// whether each is a maximum, in ascending order of frequency.
struct Extreme {
  double hertz;
  double db;
  bool maximum;
};
std::vector<Extreme> extremes(const std::function<double(double)>& f, double lo,
                              double hi, int samples) {
  std::vector<double> t(static_cast<std::size_t>(samples));
  std::vector<double> v(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    t[i] = -1 + 2 * (static_cast<double>(i) + 0.5) / samples;
    v[i] = f(bandPoint(lo, hi, t[i]));
  }
  std::vector<Extreme> found;
  for (std::size_t i = 1; i + 1 < t.size(); ++i) {
    const bool maximum = v[i] >= v[i - 1] && v[i] > v[i + 1];
    const bool minimum = v[i] <= v[i - 1] && v[i] < v[i + 1];
    if (!maximum && !minimum) continue;
    double a = t[i - 1];
    double b = t[i + 1];
    const double sign = maximum ? 1 : -1;
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    double c = b - ratio * (b - a);
    double d = a + ratio * (b - a);
    double fc = sign * f(bandPoint(lo, hi, c));
    double fd = sign * f(bandPoint(lo, hi, d));
    for (int it = 0; it < 40; ++it) {
      if (fc > fd) {
        b = d;
        d = c;
        fd = fc;
        c = b - ratio * (b - a);
        fc = sign * f(bandPoint(lo, hi, c));
      } else {
        a = c;
        c = d;
        fc = fd;
        d = a + ratio * (b - a);
        fd = sign * f(bandPoint(lo, hi, d));
      }
    }
    const double hertz = bandPoint(lo, hi, (a + b) / 2);
    found.push_back({hertz, f(hertz), maximum});
  }
  return found;
}

// The frequency near `guess` (within a tenth of the band either side)
// where f crosses `level`, by bisection; `guess` where it does not.
double crossing(const std::function<double(double)>& f, double level,
                double from, double to) {
  double fa = f(from) - level;
  const double fb = f(to) - level;
  if (!(fa * fb <= 0)) return std::numeric_limits<double>::quiet_NaN();
  double a = from;
  double b = to;
  for (int it = 0; it < 100; ++it) {
    const double m = (a + b) / 2;
    const double fm = f(m) - level;
    if ((fm <= 0) == (fa <= 0)) {
      a = m;
      fa = fm;
    } else {
      b = m;
    }
  }
  return (a + b) / 2;
}

// The ripple band's edges and level of the target (its own band where it
// is no equal-ripple response), and the peak level.
struct Levels {
  double lo = 0;
  double hi = 0;
  double edgeDb = 0;  // the level at the edges
  double peakDb = 0;
};
Levels levelsOf(const CoupledTarget& target) {
  Levels levels;
  const bool ripple = target.rippleDb > 0;
  levels.lo = ripple ? target.rippleLowerHz : target.band.lowerHz;
  levels.hi = ripple ? target.rippleUpperHz : target.band.upperHz;
  double peak = -std::numeric_limits<double>::infinity();
  for (int i = 0; i <= 400; ++i) {
    peak = std::max(
        peak, target.idealDb(bandPoint(levels.lo, levels.hi, -1 + i / 200.0)));
  }
  levels.peakDb = peak;
  levels.edgeDb =
      ripple ? peak - target.rippleDb
             : (target.idealDb(levels.lo) + target.idealDb(levels.hi)) / 2;
  return levels;
}

// The refined parts: least squares against the ideal across the band,
// then for an equal-ripple response Newton on its characteristic values.
Parts refined(CoupledForm form, double value, const Parts& start,
              const CoupledTarget& target, const Frame& frame,
              const Levels& levels) {
  const std::size_t n = start.own.size();
  const int points = static_cast<int>(8 * n + 1);
  std::vector<double> hertz;
  std::vector<double> ideal;
  std::vector<double> weight;
  for (int i = 0; i < points; ++i) {
    const double t = -1 + 2.0 * i / (points - 1);
    hertz.push_back(bandPoint(target.band.lowerHz, target.band.upperHz, t));
    ideal.push_back(target.idealDb(hertz.back()));
    weight.push_back(i == 0 || i == points - 1 ? 30 : 1);
  }
  const Residuals fit = [&](const std::vector<double>& x) {
    const Parts parts = partsOf(x, n);
    std::vector<double> r(hertz.size());
    for (std::size_t i = 0; i < hertz.size(); ++i) {
      r[i] =
          weight[i] * (s21Db(form, value, parts, frame, hertz[i]) - ideal[i]);
    }
    return r;
  };
  std::vector<double> x = levenbergMarquardt(fit, logsOf(start), 60);
  if (!(target.rippleDb > 0)) {
    // Towards the smallest worst departure rather than the least squares:
    // each point's weight grows with its departure (Lawson's iteration).
    // A round is kept where it brings the pass band nearer its limits: the
    // worst departure against 0.05 dB, the edges against 0.1 % of the band.
    const double width = target.band.upperHz - target.band.lowerHz;
    const auto score = [&](const std::vector<double>& y) {
      const Parts parts = partsOf(y, n);
      const auto response = [&](double f) {
        return s21Db(form, value, parts, frame, f);
      };
      double worst = 0;
      for (std::size_t i = 0; i < hertz.size(); ++i) {
        worst = std::max(worst, std::abs(response(hertz[i]) - ideal[i]));
      }
      const double reach = 0.1 * width;
      const double lo = crossing(response, levels.edgeDb, levels.lo - reach,
                                 levels.lo + reach);
      const double hi = crossing(response, levels.edgeDb, levels.hi - reach,
                                 levels.hi + reach);
      const double edges =
          std::max(std::abs(lo - levels.lo), std::abs(hi - levels.hi));
      const double total = std::max(worst / 0.05, edges / (0.001 * width));
      return std::isfinite(total) ? total
                                  : std::numeric_limits<double>::infinity();
    };
    double best = score(x);
    std::vector<double> pointWeight(hertz.size(), 1.0);
    // Well inside the limits (a fifth of them) the least squares stand.
    for (int round = 0; round < 12 && best > 0.2; ++round) {
      const Parts parts = partsOf(x, n);
      double worst = 0;
      std::vector<double> departure(hertz.size());
      for (std::size_t i = 0; i < hertz.size(); ++i) {
        departure[i] =
            std::abs(s21Db(form, value, parts, frame, hertz[i]) - ideal[i]);
        worst = std::max(worst, departure[i]);
      }
      if (!(worst > 1e-6)) break;
      for (std::size_t i = 0; i < hertz.size(); ++i) {
        pointWeight[i] *= 0.5 + departure[i] / worst;
        // The edges keep their lead over every other point.
        const bool edge = i == 0 || i + 1 == hertz.size();
        weight[i] = pointWeight[i] * (edge ? 30 : 1);
      }
      const std::vector<double> y = levenbergMarquardt(fit, x, 20);
      const double next = score(y);
      if (!(next < best)) break;
      x = y;
      best = next;
    }
    return partsOf(x, n);
  }

  // Equal ripple. First the ideal's own characteristic frequencies: its N
  // reflection zeros (T = 0) at the peak level, its N - 1 valleys and the
  // two ripple edges (T = +-1) at the edge level, a square system.
  {
    std::vector<double> at;
    std::vector<double> wanted;
    const double count = static_cast<double>(n);
    for (std::size_t k = 0; k <= 2 * n; ++k) {
      // x = cos(j pi / 2N), j = 0 .. 2N: even j valleys and edges, odd j
      // the peaks.
      const double t =
          std::cos(static_cast<double>(k) * std::numbers::pi / (2 * count));
      at.push_back(bandPoint(levels.lo, levels.hi, t));
      wanted.push_back(k % 2 == 1 ? levels.peakDb : levels.edgeDb);
    }
    const Residuals values = [&](const std::vector<double>& y) {
      const Parts p = partsOf(y, n);
      std::vector<double> r(at.size());
      for (std::size_t i = 0; i < at.size(); ++i) {
        r[i] = s21Db(form, value, p, frame, at[i]) - wanted[i];
      }
      return r;
    };
    const std::vector<double> y = levenbergMarquardt(values, x, 40);
    if (squaredNorm(values(y)) < squaredNorm(values(x))) x = y;
  }
  // Then the realized response's own extremes: the N peaks at the peak
  // level, the N - 1 valleys and the two ripple edges at the edge level.
  const int samples = static_cast<int>(60 * n);
  for (int round = 0; round < 40; ++round) {
    const Parts parts = partsOf(x, n);
    const auto response = [&](double f) {
      return s21Db(form, value, parts, frame, f);
    };
    const std::vector<Extreme> found =
        extremes(response, levels.lo, levels.hi, samples);
    bool shaped = found.size() == 2 * n - 1;
    for (std::size_t i = 0; shaped && i < found.size(); ++i) {
      shaped = found[i].maximum == (i % 2 == 0);
    }
    if (!shaped) break;
    std::vector<double> at;
    std::vector<double> wanted;
    for (const Extreme& e : found) {
      at.push_back(e.hertz);
      wanted.push_back(e.maximum ? levels.peakDb : levels.edgeDb);
    }
    at.push_back(levels.lo);
    wanted.push_back(levels.edgeDb);
    at.push_back(levels.hi);
    wanted.push_back(levels.edgeDb);
    const Residuals values = [&](const std::vector<double>& y) {
      const Parts p = partsOf(y, n);
      std::vector<double> r(at.size());
      for (std::size_t i = 0; i < at.size(); ++i) {
        r[i] = s21Db(form, value, p, frame, at[i]) - wanted[i];
      }
      return r;
    };
    const std::vector<double> r = values(x);
    double worst = 0;
    for (double v : r) worst = std::max(worst, std::abs(v));
    if (worst < 1e-7) break;
    x = levenbergMarquardt(values, x, 3);
  }
  return partsOf(x, n);
}

// The ladder of the parts, named by position as every ladder is.
Ladder ladderOf(CoupledForm form, double value, const Parts& parts,
                const Frame& frame) {
  Ladder ladder;
  ladder.rSource = frame.rA;
  ladder.rLoad = frame.rB;
  const std::size_t n = parts.own.size();
  int position = 0;
  const auto name = [&position](char letter) {
    return std::string(1, letter) + std::to_string(position);
  };
  for (std::size_t k = 0; k <= n; ++k) {
    ++position;
    switch (form) {
      case CoupledForm::kTopC:
        ladder.branches.push_back(networkBranch(
            true,
            partNetwork(PartKind::kCapacitor, parts.coupling[k], name('C'))));
        break;
      case CoupledForm::kTopL:
        ladder.branches.push_back(networkBranch(
            true,
            partNetwork(PartKind::kInductor, parts.coupling[k], name('L'))));
        break;
      case CoupledForm::kShuntC:
        ladder.branches.push_back(networkBranch(
            false,
            partNetwork(PartKind::kCapacitor, parts.coupling[k], name('C'))));
        break;
    }
    if (k == n) break;
    ++position;
    switch (form) {
      case CoupledForm::kTopC:
        ladder.branches.push_back(networkBranch(
            false,
            parallelNetwork(
                {partNetwork(PartKind::kInductor, value, name('L')),
                 partNetwork(PartKind::kCapacitor, parts.own[k], name('C'))})));
        break;
      case CoupledForm::kTopL:
        ladder.branches.push_back(networkBranch(
            false,
            parallelNetwork(
                {partNetwork(PartKind::kInductor, parts.own[k], name('L')),
                 partNetwork(PartKind::kCapacitor, value, name('C'))})));
        break;
      case CoupledForm::kShuntC:
        ladder.branches.push_back(networkBranch(
            true,
            seriesNetwork(
                {partNetwork(PartKind::kInductor, value, name('L')),
                 partNetwork(PartKind::kCapacitor, parts.own[k], name('C'))})));
        break;
    }
  }
  return ladder;
}

// The bench's figures of the finished parts (see CoupledFigures).
void putFigures(CoupledForm form, double value, const Parts& parts,
                const Frame& frame, CoupledFigures& figures) {
  const std::size_t n = parts.own.size();
  const double w0 = frame.omega0;
  const auto& c = parts.coupling;
  for (std::size_t k = 0; k < n; ++k) {
    double total = 0;
    switch (form) {
      case CoupledForm::kTopC:
        total = parts.own[k] + c[k] + c[k + 1];
        figures.aloneHertz.push_back(1 / (kTwoPi * std::sqrt(value * total)));
        break;
      case CoupledForm::kTopL:
        total = 1 / (1 / parts.own[k] + 1 / c[k] + 1 / c[k + 1]);
        figures.aloneHertz.push_back(1 / (kTwoPi * std::sqrt(value * total)));
        break;
      case CoupledForm::kShuntC:
        total = 1 / (1 / parts.own[k] + 1 / c[k] + 1 / c[k + 1]);
        figures.aloneHertz.push_back(1 / (kTwoPi * std::sqrt(value * total)));
        break;
    }
    figures.totals.push_back(total);
  }
  for (std::size_t k = 1; k < n; ++k) {
    const double a = figures.totals[k - 1];
    const double b = figures.totals[k];
    figures.coupling.push_back(form == CoupledForm::kTopC
                                   ? c[k] / std::sqrt(a * b)
                                   : std::sqrt(a * b) / c[k]);
  }
  // The terminations as their end resonators see them at the centre.
  const auto externalQ = [&](double coupling, double r, double total) {
    switch (form) {
      case CoupledForm::kTopC: {
        // r behind a series capacitor: G = (w0 C)^2 r / (1 + (w0 C r)^2).
        const double x = w0 * coupling * r;
        const double g = (w0 * coupling) * (w0 * coupling) * r / (1 + x * x);
        return w0 * total / g;
      }
      case CoupledForm::kTopL: {
        const double x = w0 * coupling;
        return w0 * value / (r / (r * r + x * x));
      }
      case CoupledForm::kShuntC: {
        const double x = w0 * coupling * r;
        return w0 * value / (r / (1 + x * x));
      }
    }
    return 0.0;
  };
  figures.externalQIn = externalQ(c[0], frame.rA, figures.totals.front());
  figures.externalQOut = externalQ(c[n], frame.rB, figures.totals.back());
}

// Where f first rises to `level` coming in from `from` (outside the pass
// band, below the level) towards `to` (inside it): scanned in 400 steps,
// then bisected; NaN where it never does. Coming from outside, a valley of
// the ripple that touches the level is never taken for an edge.
double firstCrossing(const std::function<double(double)>& f, double level,
                     double from, double to) {
  double previous = from;
  if (!(f(from) < level)) return std::numeric_limits<double>::quiet_NaN();
  for (int i = 1; i <= 400; ++i) {
    const double at = from + (to - from) * i / 400;
    if (f(at) >= level) return crossing(f, level, previous, at);
    previous = at;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

// How close the finished ladder came, measured on its own response.
void putMeasurement(const Ladder& ladder, const CoupledTarget& target,
                    const Levels& levels, CoupledFigures& figures) {
  const auto response = [&ladder](double f) {
    return ladderResponse(ladder, f).s21Db;
  };
  const double lo = target.band.lowerHz;
  const double hi = target.band.upperHz;
  const double width = hi - lo;
  figures.worstDepartureDb = 0;
  for (int i = 0; i <= 2000; ++i) {
    const double f = bandPoint(lo, hi, -1 + i / 1000.0);
    const double departure = std::abs(response(f) - target.idealDb(f));
    if (departure > figures.worstDepartureDb) {
      figures.worstDepartureDb = departure;
      figures.worstDepartureHertz = f;
    }
  }
  // In from a bandwidth outside each edge: the first rise to the edge
  // level on either side.
  const double middle = std::sqrt(levels.lo * levels.hi);
  figures.measuredLowerHz =
      firstCrossing(response, levels.edgeDb, levels.lo - 0.5 * width, middle);
  figures.measuredUpperHz =
      firstCrossing(response, levels.edgeDb, levels.hi + 0.5 * width, middle);
  const bool ripple = target.rippleDb > 0;
  if (ripple) {
    const std::size_t n = ladder.branches.size() / 2;
    const std::vector<Extreme> found =
        extremes(response, levels.lo, levels.hi, static_cast<int>(60 * n));
    double top = -std::numeric_limits<double>::infinity();
    double bottom = std::numeric_limits<double>::infinity();
    for (const Extreme& e : found) {
      top = std::max(top, e.db);
      bottom = std::min(bottom, e.db);
    }
    bottom = std::min({bottom, response(levels.lo), response(levels.hi)});
    figures.measuredRippleDb = top - bottom;
  }
  const double edgeLimit = 0.001 * width;
  const bool edges =
      std::abs(figures.measuredLowerHz - levels.lo) <= edgeLimit &&
      std::abs(figures.measuredUpperHz - levels.hi) <= edgeLimit;
  figures.converged =
      edges &&
      (ripple ? std::abs(figures.measuredRippleDb - target.rippleDb) <= 0.01
              : figures.worstDepartureDb <= 0.05);
}

// The smallest capacitor and inductor of a ladder's parts against the
// strays' limits, and the spread of its inductances.
struct Margin {
  double parts = std::numeric_limits<double>::infinity();
  double spread = 1;
};
Margin ladderMargin(const Ladder& ladder) {
  Margin margin;
  double lowest = std::numeric_limits<double>::infinity();
  double highest = 0;
  for (const Part& part : ladderParts(ladder)) {
    if (part.kind == PartKind::kCapacitor) {
      margin.parts = std::min(margin.parts, part.value / kSmallestCapacitance);
    } else if (part.kind == PartKind::kInductor) {
      margin.parts = std::min(margin.parts, part.value / kSmallestInductance);
      lowest = std::min(lowest, part.value);
      highest = std::max(highest, part.value);
    }
  }
  if (highest > 0) margin.spread = highest / lowest;
  return margin;
}

}  // namespace

bool swampedByStrays(const Ladder& ladder) {
  const Margin margin = ladderMargin(ladder);
  return margin.parts < 1 || margin.spread > kWidestInductanceSpread;
}

const char* coupledFormName(CoupledForm form) {
  switch (form) {
    case CoupledForm::kTopC:
      return "top-C";
    case CoupledForm::kTopL:
      return "top-L";
    case CoupledForm::kShuntC:
      return "shunt-C";
  }
  return "";
}

bool resonatorIsInductor(CoupledForm form) {
  return form != CoupledForm::kTopL;
}

ResonatorRange resonatorRange(CoupledForm form, const CoupledTarget& target) {
  const std::vector<double> g = gValues(target.prototype);
  const Frame frame = frameOf(target);
  const auto positive = [&](double value) {
    return allPositive(startingParts(form, value, g, frame));
  };
  // The resonator's reactance at the centre, from a milliohm to a
  // gigaohm, scanned for the values that build.
  const double w0 = frame.omega0;
  const auto valueAt = [&](double ohms) {
    return form == CoupledForm::kTopL ? 1 / (w0 * ohms) : ohms / w0;
  };
  constexpr int kSteps = 1200;
  int first = -1;
  int last = -1;
  for (int i = 0; i <= kSteps; ++i) {
    const double ohms = std::pow(10.0, -3 + 12.0 * i / kSteps);
    if (positive(valueAt(ohms))) {
      if (first < 0) first = i;
      last = i;
    } else if (first >= 0) {
      break;
    }
  }
  ResonatorRange range;
  if (first < 0) return range;
  const auto edge = [&](int inside, int outside) {
    double a = -3 + 12.0 * inside / kSteps;  // log10 ohms, building
    double b = -3 + 12.0 * outside / kSteps;
    for (int it = 0; it < 60; ++it) {
      const double m = (a + b) / 2;
      (positive(valueAt(std::pow(10.0, m))) ? a : b) = m;
    }
    return valueAt(std::pow(10.0, a));
  };
  const double lowOhms =
      first > 0 ? edge(first, first - 1) : valueAt(std::pow(10.0, -3.0));
  const double highOhms =
      last < kSteps ? edge(last, last + 1) : valueAt(std::pow(10.0, 9.0));
  range.lowest = std::min(lowOhms, highOhms);
  range.highest = std::max(lowOhms, highOhms);
  return range;
}

double widestFractionalBandwidth(CoupledForm form,
                                 const PrototypeLadder& prototype) {
  CoupledTarget target;
  target.prototype = prototype;
  target.rSource = 1;
  target.rLoad = prototype.rLoad / prototype.rSource;
  const auto builds = [&](double w) {
    // A band of fractional width w about 1 Hz.
    const double half = w / 2;
    target.band = bandpassTransformation(std::sqrt(1 + half * half) - half,
                                         std::sqrt(1 + half * half) + half);
    return !resonatorRange(form, target).empty();
  };
  double a = 0;
  double b = 4;
  if (builds(b)) return b;
  for (int it = 0; it < 50; ++it) {
    const double m = (a + b) / 2;
    (builds(m) ? a : b) = m;
  }
  return a;
}

double strayMargin(CoupledForm form, double value,
                   const CoupledTarget& target) {
  const Parts parts =
      startingParts(form, value, gValues(target.prototype), frameOf(target));
  if (!allPositive(parts)) return 0;
  const Margin margin =
      ladderMargin(ladderOf(form, value, parts, frameOf(target)));
  return margin.spread > kWidestInductanceSpread ? margin.parts / 1e6
                                                 : margin.parts;
}

std::optional<double> chosenResonatorValue(CoupledForm form,
                                           const ResonatorRange& range,
                                           const CoupledTarget& target,
                                           std::optional<ESeries> series) {
  if (range.empty()) return std::nullopt;
  const std::vector<double> g = gValues(target.prototype);
  const Frame frame = frameOf(target);
  struct Candidate {
    double value;
    double margin;
    Ladder start;
  };
  std::vector<Candidate> candidates;
  for (int decade = -18; decade <= 3; ++decade) {
    for (const int hundredths : seriesMantissas(ESeries::kE12)) {
      // "100E-11" is read from its decimal text, so that the value is the
      // double a file's "1nH" stands for.
      const double value = std::stod(std::to_string(hundredths) + "E" +
                                     std::to_string(decade - 2));
      if (!(value > range.lowest * 1.0001 && value < range.highest * 0.9999)) {
        continue;
      }
      const Parts parts = startingParts(form, value, g, frame);
      if (!allPositive(parts)) continue;
      candidates.push_back({value, strayMargin(form, value, target),
                            ladderOf(form, value, parts, frame)});
    }
  }
  if (candidates.empty()) return std::nullopt;
  std::size_t best = 0;
  if (!series) {
    for (std::size_t i = 1; i < candidates.size(); ++i) {
      if (candidates[i].margin > candidates[best].margin) best = i;
    }
    return candidates[best].value;
  }
  const bool anyClear =
      std::any_of(candidates.begin(), candidates.end(),
                  [](const Candidate& c) { return c.margin >= 1; });
  const std::size_t n = target.prototype.branches.size();
  const int points = static_cast<int>(8 * n + 1);
  double bestDeparture = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (anyClear && candidates[i].margin < 1) continue;
    const Ladder built =
        standardValueLadder(candidates[i].start, *series).ladder;
    double departure = 0;
    for (int k = 0; k < points; ++k) {
      const double f = bandPoint(target.band.lowerHz, target.band.upperHz,
                                 -1 + 2.0 * k / (points - 1));
      const double d = ladderResponse(built, f).s21Db -
                       ladderResponse(candidates[i].start, f).s21Db;
      departure += d * d;
    }
    if (departure < bestDeparture) {
      bestDeparture = departure;
      best = i;
    }
  }
  return candidates[best].value;
}

Ladder coupledStart(CoupledForm form, double value,
                    const CoupledTarget& target) {
  const Frame frame = frameOf(target);
  const Parts parts =
      startingParts(form, value, gValues(target.prototype), frame);
  if (!allPositive(parts)) return Ladder{};
  return ladderOf(form, value, parts, frame);
}

CoupledDesign coupledDesign(CoupledForm form, double value,
                            const CoupledTarget& target) {
  CoupledDesign design;
  const std::vector<double> g = gValues(target.prototype);
  const Frame frame = frameOf(target);
  const Parts start = startingParts(form, value, g, frame);
  if (!allPositive(start)) {
    design.error = "no part can be positive";
    return design;
  }
  const Levels levels = levelsOf(target);
  const Parts parts = refined(form, value, start, target, frame, levels);
  design.ladder = ladderOf(form, value, parts, frame);
  design.figures.form = form;
  design.figures.resonatorValue = value;
  putFigures(form, value, parts, frame, design.figures);
  putMeasurement(design.ladder, target, levels, design.figures);
  return design;
}

}  // namespace korvel
