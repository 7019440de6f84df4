#include "core/synthesis/darlington.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <optional>

namespace korvel::synthesis_detail {

namespace {

bool positiveFinite(Real value) {
  return value > 0 && value < std::numeric_limits<Real>::max();
}

bool positiveFinite(Wide value) {
  return positiveFinite(static_cast<Real>(value));
}

}  // namespace

Real mismatch(Real load) { return 4 * load / ((1 + load) * (1 + load)); }

std::optional<WidePoly> reflectionNumerator(const WidePoly& magnitudeInX,
                                            Wide lead, Real load) {
  RootSet roots = leftHalfPlaneRoots(magnitudeInX);
  const WidePoly f = fromRootSet(roots, lead);
  const Real wanted = 1 - load;
  if (wanted == 0 || f[0] == 0 || (f[0] > 0) == (wanted > 0)) return f;
  if (roots.real.size() % 2 == 1) {  // odd degree: mirror every root
    for (Wide& x : roots.real) x = -x;
    for (WideComplex& z : roots.upper) z.re = -z.re;
    return fromRootSet(roots, lead);
  }
  std::size_t nearest = roots.real.size();
  for (std::size_t i = 0; i < roots.real.size(); ++i) {
    if (roots.real[i] == 0) continue;
    if (nearest == roots.real.size() ||
        magnitude(roots.real[i]) < magnitude(roots.real[nearest])) {
      nearest = i;
    }
  }
  if (nearest == roots.real.size()) return std::nullopt;
  roots.real[nearest] = -roots.real[nearest];
  return fromRootSet(roots, lead);
}

namespace {

// A driving-point immittance num / den looking into the rest of the ladder.
struct Immittance {
  WidePoly num;
  WidePoly den;
  bool admittance = true;
  // The largest relative size of what the extraction dropped as zero (a
  // remainder that exact arithmetic cancels): a measure of the precision
  // lost so far.
  Wide lost = 0;
};

void noteLost(Immittance& im, Wide dropped, Wide scale) {
  if (scale > 0) im.lost = std::max(im.lost, magnitude(dropped) / scale);
}

// The quotient of p by (s^2 + w2), its remainder noted as lost precision:
// each coefficient of p - q (s^2 + w2) against the size of the terms that
// should have cancelled in it.
WidePoly divideOut(Immittance& im, const WidePoly& p, Wide w2) {
  const WidePoly q = divideByResonance(p, w2);
  for (std::size_t k = 0; k < p.size(); ++k) {
    const Wide low = k < q.size() ? q[k] * w2 : Wide(0);
    const Wide high = k >= 2 && k - 2 < q.size() ? q[k - 2] : Wide(0);
    noteLost(im, p[k] - low - high,
             magnitude(p[k]) + magnitude(low) + magnitude(high));
  }
  return q;
}

// (E + G) / (E - G) with the sign of G that gives a pole at infinity: an
// admittance when G has E's lead, else (E - G) / (E + G), an impedance.
Immittance immittanceFrom(const WidePoly& e, const WidePoly& g) {
  Immittance im;
  const bool sameLead = (g.back() > 0) == (e.back() > 0);
  const WidePoly signedG = sameLead ? g : scaled(g, Wide(-1));
  im.num = add(e, signedG);
  im.den = add(e, scaled(signedG, Wide(-1)));
  // E and G share their lead, so the difference is one degree lower.
  im.den.resize(
      std::min(im.den.size(), static_cast<std::size_t>(degree(im.num))));
  trim(im.den);
  im.admittance = sameLead;
  return im;
}

// Removes the whole pole at infinity: a shunt capacitor from an admittance,
// a series inductor from an impedance. The remainder is inverted.
bool takePole(Immittance& im, std::vector<PrototypeBranch>& branches) {
  const int dn = degree(im.num);
  const int dd = degree(im.den);
  if (dd < 0 || dn != dd + 1) return false;
  const Wide g = im.num[static_cast<std::size_t>(dn)] /
                 im.den[static_cast<std::size_t>(dd)];
  if (!positiveFinite(g)) return false;
  const WidePoly before = im.num;
  im.num = add(im.num, scaled(timesS(im.den), -g));
  im.num.resize(static_cast<std::size_t>(dn));
  // A reactive element follows: the remainder vanishes at infinity.
  if (dd >= 1) {
    const std::size_t top = static_cast<std::size_t>(dn - 1);
    noteLost(im, im.num[top],
             magnitude(before[top]) +
                 magnitude(g * im.den[static_cast<std::size_t>(dd - 1)]));
    im.num.resize(top);
  }
  trim(im.num);
  if (im.admittance) {
    branches.push_back({false, 0, static_cast<double>(g)});
  } else {
    branches.push_back({true, static_cast<double>(g), 0});
  }
  std::swap(im.num, im.den);
  im.admittance = !im.admittance;
  return true;
}

// The shunt capacitor whose removal from an admittance with a pole at
// infinity leaves a zero at j wp; the admittance keeps the zero as a factor
// taken out of its numerator.
bool takePartialCapacitor(Immittance& im, Wide wp,
                          std::vector<PrototypeBranch>& branches) {
  if (!im.admittance || degree(im.num) != degree(im.den) + 1) return false;
  const Wide full = im.num.back() / im.den.back();
  const WideComplex jw{0, wp};
  const Wide c = (evaluate(im.num, jw) / evaluate(im.den, jw)).im / wp;
  if (!(c > 0) || !(c < full)) return false;
  im.num = divideOut(im, add(im.num, scaled(timesS(im.den), -c)), wp * wp);
  trim(im.num);
  branches.push_back({false, 0, static_cast<double>(c)});
  return true;
}

// One section for a finite transmission zero: a series inductor first if
// the immittance is an impedance, the partial shunt capacitor, then the
// parallel-LC series arm resonant at wp, whose residue
// Z = den / ((s^2 + wp^2) num) has at j wp.
bool takeSection(Immittance& im, Wide wp,
                 std::vector<PrototypeBranch>& branches) {
  if (!im.admittance && !takePole(im, branches)) return false;
  if (!takePartialCapacitor(im, wp, branches)) return false;
  const WideComplex jw{0, wp};
  const Wide twoK = (evaluate(im.den, jw) / (jw * evaluate(im.num, jw))).re;
  if (!positiveFinite(twoK)) return false;
  im.den = divideOut(im, add(im.den, scaled(timesS(im.num), -twoK)), wp * wp);
  trim(im.den);
  branches.push_back({true, static_cast<double>(twoK / (wp * wp)),
                      static_cast<double>(1 / twoK)});
  return true;
}

// The transmission matrix chain of a shunt-first ladder as polynomials,
// each parallel-LC arm multiplied through by its 1 + s^2 LC, closed by
// the load: A r + B + C r + D, whose constant term is 1 + r.
Poly chainDenominator(const std::vector<PrototypeBranch>& branches, Real load) {
  Poly a{1}, b{0}, c{0}, d{1};
  for (const PrototypeBranch& branch : branches) {
    const Real l = branch.inductance;
    const Real cap = branch.capacitance;
    if (!branch.series) {  // [1 0; sC 1]
      const Poly y{0, cap};
      a = add(a, multiply(b, y));
      c = add(c, multiply(d, y));
    } else if (cap == 0) {  // [1 sL; 0 1]
      const Poly z{0, l};
      b = add(b, multiply(a, z));
      d = add(d, multiply(c, z));
    } else {  // [1 + s^2 LC, sL; 0, 1 + s^2 LC]
      const Poly tank{1, 0, l * cap};
      const Poly z{0, l};
      const Poly newB = add(multiply(a, z), multiply(b, tank));
      const Poly newD = add(multiply(c, z), multiply(d, tank));
      a = multiply(a, tank);
      c = multiply(c, tank);
      b = newB;
      d = newD;
    }
  }
  return add(add(scaled(a, load), b), add(scaled(c, load), d));
}

// The element value a Newton step moves: a plain element's own value, a
// parallel-LC arm's capacitance with L = 1 / (wp^2 C) following it.
double& freeValue(PrototypeBranch& branch) {
  return branch.series && branch.capacitance == 0 ? branch.inductance
                                                  : branch.capacitance;
}

void setFree(PrototypeBranch& branch, Real value, Real wp2) {
  if (branch.series && branch.capacitance != 0) {
    branch.capacitance = static_cast<double>(value);
    branch.inductance = static_cast<double>(1 / (wp2 * value));
  } else {
    freeValue(branch) = static_cast<double>(value);
  }
}

// Solves m x = rhs by Gaussian elimination with partial pivoting.
std::vector<Real> solve(std::vector<std::vector<Real>> m,
                        std::vector<Real> rhs) {
  const std::size_t n = rhs.size();
  for (std::size_t col = 0; col < n; ++col) {
    std::size_t pivot = col;
    for (std::size_t row = col + 1; row < n; ++row) {
      if (std::abs(m[row][col]) > std::abs(m[pivot][col])) pivot = row;
    }
    std::swap(m[col], m[pivot]);
    std::swap(rhs[col], rhs[pivot]);
    if (m[col][col] == 0) return {};
    for (std::size_t row = col + 1; row < n; ++row) {
      const Real factor = m[row][col] / m[col][col];
      for (std::size_t k = col; k < n; ++k) m[row][k] -= factor * m[col][k];
      rhs[row] -= factor * rhs[col];
    }
  }
  std::vector<Real> x(n);
  for (std::size_t row = n; row-- > 0;) {
    Real sum = rhs[row];
    for (std::size_t k = row + 1; k < n; ++k) sum -= m[row][k] * x[k];
    x[row] = sum / m[row][row];
  }
  return x;
}

// Newton on the logarithms of the free values until the ladder's chain
// denominator equals `target` (scaled to the same constant term) in every
// coefficient. Returns the largest relative mismatch left.
Real refine(std::vector<PrototypeBranch>& branches, const Poly& target,
            Real load) {
  const std::size_t n = branches.size();
  const Poly goal = scaled(target, (1 + load) / target[0]);
  std::vector<Real> wp2(n, 0);
  std::vector<Real> values(n);
  for (std::size_t j = 0; j < n; ++j) {
    if (branches[j].series && branches[j].capacitance != 0) {
      wp2[j] = 1 / (static_cast<Real>(branches[j].inductance) *
                    static_cast<Real>(branches[j].capacitance));
    }
    values[j] = freeValue(branches[j]);
  }
  const std::size_t equations = goal.size() - 1;
  auto residual = [&](const std::vector<Real>& v, std::vector<Real>& out) {
    std::vector<PrototypeBranch> trial = branches;
    for (std::size_t j = 0; j < n; ++j) setFree(trial[j], v[j], wp2[j]);
    Poly chain = chainDenominator(trial, load);
    chain.resize(goal.size(), 0);
    out.assign(equations, 0);
    Real worst = 0;
    for (std::size_t k = 0; k < equations; ++k) {
      out[k] = chain[k + 1] / goal[k + 1] - 1;
      if (!std::isfinite(out[k])) return std::numeric_limits<Real>::infinity();
      worst = std::max(worst, std::abs(out[k]));
    }
    return worst;
  };
  std::vector<Real> r;
  Real worst = residual(values, r);
  // Until the mismatch is at the rounding level of the chain, or a step
  // no longer halves it once it is small.
  for (int iteration = 0; iteration < 200 && worst > 1e-17L; ++iteration) {
    // Columns: d residual / d log value, by central differences.
    std::vector<std::vector<Real>> jacobian(equations, std::vector<Real>(n));
    for (std::size_t j = 0; j < n; ++j) {
      constexpr Real kStep = 1e-6L;
      std::vector<Real> up = values, down = values, rUp, rDown;
      up[j] *= std::exp(kStep);
      down[j] *= std::exp(-kStep);
      residual(up, rUp);
      residual(down, rDown);
      for (std::size_t k = 0; k < equations; ++k) {
        jacobian[k][j] = (rUp[k] - rDown[k]) / (2 * kStep);
      }
    }
    std::vector<Real> rhs(equations);
    for (std::size_t k = 0; k < equations; ++k) rhs[k] = -r[k];
    if (equations != n) break;
    const std::vector<Real> step = solve(jacobian, rhs);
    if (step.empty()) break;
    // At most a factor e^0.5 on any value in one step.
    Real largest = 0;
    for (const Real x : step) largest = std::max(largest, std::abs(x));
    Real scale = largest > 0.5L ? 0.5L / largest : 1;
    bool improved = false;
    for (int halving = 0; halving < 30; ++halving, scale /= 2) {
      std::vector<Real> next = values;
      for (std::size_t j = 0; j < n; ++j) next[j] *= std::exp(scale * step[j]);
      std::vector<Real> rNext;
      const Real nextWorst = residual(next, rNext);
      if (nextWorst < worst) {
        improved = worst > 1e-13L || nextWorst < worst / 2;
        values = next;
        r = rNext;
        worst = nextWorst;
        break;
      }
    }
    if (!improved) break;
  }
  for (std::size_t j = 0; j < n; ++j) setFree(branches[j], values[j], wp2[j]);
  return worst;
}

}  // namespace

Extraction synthesizeShuntFirst(const WidePoly& e, const WidePoly& f,
                                const std::vector<Real>& zeros, Real load,
                                bool refineValues) {
  Extraction result;
  const std::size_t m = zeros.size();
  const std::size_t n = static_cast<std::size_t>(degree(e));
  std::vector<PrototypeBranch> front;
  std::vector<PrototypeBranch> back;
  Immittance source = immittanceFrom(e, f);
  Immittance loadEnd = immittanceFrom(e, scaled(mirrored(f), Wide(-1)));
  // A negative element is the answer only while the expansion still holds
  // its digits; past that it is noise.
  auto fail = [&](const char* problem) {
    result.lost = static_cast<Real>(std::max(source.lost, loadEnd.lost));
    result.problem = problem;
    result.unrealizable = result.lost < kLostPrecisionLimit;
    return result;
  };

  // From the source end: the first half of the sections, then the partial
  // capacitor of the next one; without finite zeros, half the elements.
  const std::size_t sourceSections = m < 2 ? m : m / 2;
  for (std::size_t i = 0; i < sourceSections; ++i) {
    if (!takeSection(source, static_cast<Wide>(zeros[i]), front)) {
      return fail("an element next to a notch came out negative");
    }
  }
  if (sourceSections < m) {
    if (!takePartialCapacitor(source, static_cast<Wide>(zeros[sourceSections]),
                              front)) {
      return fail("a shunt capacitor before a notch came out negative");
    }
  } else {
    const std::size_t count = m == 0 ? (n + 1) / 2 : n;
    for (std::size_t i = 0; i < count && degree(source.num) > 0; ++i) {
      if (!takePole(source, front)) {
        return fail("an element at infinity came out negative");
      }
    }
  }

  // From the load end, on the admittance normalized to the load: the
  // remaining sections in reverse, or the remaining elements.
  if (sourceSections < m || m == 0) {
    if (m == 0) {
      for (std::size_t i = 0; i < n / 2; ++i) {
        if (!takePole(loadEnd, back)) {
          return fail("an element at infinity came out negative");
        }
      }
    } else {
      for (std::size_t i = m; i-- > sourceSections;) {
        if (!takeSection(loadEnd, static_cast<Wide>(zeros[i]), back)) {
          return fail("an element next to a notch came out negative");
        }
      }
    }
    for (auto it = back.rbegin(); it != back.rend(); ++it) {
      front.push_back({it->series, static_cast<double>(it->inductance * load),
                       static_cast<double>(it->capacitance / load)});
    }
  }
  result.lost = static_cast<Real>(std::max(source.lost, loadEnd.lost));

  if (refineValues && !(refine(front, narrow(e), load) <= 1e-12L)) {
    result.problem = "the element values did not converge";
    return result;
  }
  result.branches = front;
  return result;
}

PrototypeLadder dualLadder(const PrototypeLadder& ladder) {
  PrototypeLadder dual;
  dual.rSource = ladder.rSource;
  dual.rLoad = 1 / ladder.rLoad;
  for (const PrototypeBranch& b : ladder.branches) {
    dual.branches.push_back({!b.series, b.capacitance, b.inductance});
  }
  return dual;
}

}  // namespace korvel::synthesis_detail

namespace korvel::synthesis_detail {

LoadRange realizableLoads(const std::function<bool(double)>& builds,
                          const std::function<bool(double)>& designs) {
  constexpr int kSteps = 48;  // 8 points per decade over six decades
  auto loadAt = [](double t) {
    return kMinLoad * std::pow(kMaxLoad / kMinLoad, t / kSteps);
  };
  int start = -1;
  for (int d = 0; d <= kSteps / 2 && start < 0; ++d) {
    for (int t : {kSteps / 2 - d, kSteps / 2 + d}) {
      if (start < 0 && builds(loadAt(t))) start = t;
    }
  }
  if (start < 0) return {};
  // Bisection in the logarithm between a load that passes `test` and one
  // that fails it.
  auto edge = [&](double good, double bad,
                  const std::function<bool(double)>& test) {
    for (int i = 0; i < 40 && std::abs(good - bad) > 1e-11 * kSteps; ++i) {
      const double mid = (good + bad) / 2;
      (test(loadAt(mid)) ? good : bad) = mid;
    }
    return good;
  };
  int top = start;
  while (top < kSteps && builds(loadAt(top + 1))) ++top;
  const double high = top == kSteps ? kSteps : edge(top, top + 1, builds);
  int bottom = start;
  while (bottom > 0 && builds(loadAt(bottom - 1))) --bottom;
  const double low = bottom == 0 ? 0 : edge(bottom, bottom - 1, builds);

  // The values of a load that builds may still fail to converge: the range
  // is what designs. A point of the grid or an end is taken as it is or,
  // where that does not design, to six digits: a load of exactly 1 designs
  // where one a hair below it loses the digits of the nearly double
  // reflection zeros of an even order.
  const auto load = [&](double t) {  // the grid's ends exactly
    return t == kSteps ? kMaxLoad : t == 0 ? kMinLoad : loadAt(t);
  };
  const auto designedNear = [&](double t) -> std::optional<double> {
    const double exact = load(t);
    if (designs(exact)) return exact;
    const double rounded = std::strtod(numberText(exact).c_str(), nullptr);
    if (rounded != exact && rounded >= kMinLoad && rounded <= kMaxLoad &&
        designs(rounded)) {
      return rounded;
    }
    return std::nullopt;
  };
  double anchor = -1;
  for (const double t : {static_cast<double>(start), high, low}) {
    if (anchor < 0 && designedNear(t)) anchor = t;
  }
  if (anchor < 0) return {};
  // An end that designs near where it builds, or where the designs stop
  // between it and the anchor.
  const auto confirmed = [&](double end) {
    if (const std::optional<double> near = designedNear(end)) return *near;
    const double t = edge(anchor, end, designs);
    return t == anchor ? *designedNear(anchor) : loadAt(t);
  };
  LoadRange range;
  range.maxLoad = confirmed(high);
  range.minLoad = confirmed(low);
  return range;
}

void completeRefusal(
    PrototypeSynthesis& result, double rLoad, bool accepted, LoadSearch search,
    const std::function<PrototypeSynthesis(double, bool)>& once,
    const std::string& design) {
  if (result.ok()) return;
  if (!result.precisionExhausted && search == LoadSearch::kOnRefusal) {
    const LoadRange range =
        realizableLoads([&](double r) { return once(r, false).ok(); },
                        [&](double r) { return once(r, true).ok(); });
    if (range.empty() || (accepted && range.contains(rLoad))) {
      result.precisionExhausted = true;
      result.error = "no load designs it";
    } else {
      if (accepted) result.error = loadRangeText(rLoad, range);
      result.minLoad = range.minLoad;
      result.maxLoad = range.maxLoad;
    }
  }
  if (result.precisionExhausted) {
    result.error = design + ": " + result.error + " in the working precision";
  }
}

std::string numberText(double value) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value,
                                 std::chars_format::general, 6);
  return std::string(digits, end.ptr);
}

std::string loadRangeText(double load, const LoadRange& range) {
  return "load " + numberText(load) +
         " is not realizable in this form: " + numberText(range.minLoad) +
         " to " + numberText(range.maxLoad);
}

}  // namespace korvel::synthesis_detail
