#include "core/mask/ladder_modes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace korvel {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Scales rows and columns by powers of two until each row and its column
// have about the same size (Parlett and Reinsch): the eigenvalues stay
// exactly what they were, and the QR iteration's rounding errors shrink
// with the matrix's norm.
void balance(double* a, int n) {
  constexpr double kRadix = 2;
  bool done = false;
  while (!done) {
    done = true;
    for (int i = 0; i < n; ++i) {
      double column = 0;
      double row = 0;
      for (int j = 0; j < n; ++j) {
        if (j == i) continue;
        column += std::abs(a[at(j * n + i)]);
        row += std::abs(a[at(i * n + j)]);
      }
      if (column == 0 || row == 0) continue;
      double g = row / kRadix;
      double f = 1;
      const double sum = column + row;
      while (column < g) {
        f *= kRadix;
        column *= kRadix * kRadix;
      }
      g = row * kRadix;
      while (column > g) {
        f /= kRadix;
        column /= kRadix * kRadix;
      }
      if ((column + row) / f < 0.95 * sum) {
        done = false;
        for (int j = 0; j < n; ++j) a[at(i * n + j)] /= f;
        for (int j = 0; j < n; ++j) a[at(j * n + i)] *= f;
      }
    }
  }
}

// Upper Hessenberg form by Gaussian elimination with the largest pivot of
// each column (a similarity: every elimination of a row is undone on the
// columns). The entries below the subdiagonal end at 0.
void hessenberg(double* a, int n) {
  const auto A = [&](int i, int j) -> double& { return a[at(i * n + j)]; };
  for (int m = 1; m < n - 1; ++m) {
    double pivot = 0;
    int row = m;
    for (int j = m; j < n; ++j) {
      if (std::abs(A(j, m - 1)) > std::abs(pivot)) {
        pivot = A(j, m - 1);
        row = j;
      }
    }
    if (row != m) {
      for (int j = m - 1; j < n; ++j) std::swap(A(row, j), A(m, j));
      for (int j = 0; j < n; ++j) std::swap(A(j, row), A(j, m));
    }
    if (pivot == 0) continue;
    for (int i = m + 1; i < n; ++i) {
      double y = A(i, m - 1);
      if (y == 0) continue;
      y /= pivot;
      A(i, m - 1) = 0;
      for (int j = m; j < n; ++j) A(i, j) -= y * A(m, j);
      for (int j = 0; j < n; ++j) A(j, m) += y * A(j, i);
    }
  }
}

// The eigenvalues of an upper Hessenberg matrix by the implicit
// double-shift QR iteration: the trailing 1 × 1 or 2 × 2 block splits off
// when the subdiagonal element above it is negligible beside its
// neighbours on the diagonal; an ad hoc shift after 10 and 20 fruitless
// iterations breaks cycles.
bool hessenbergEigenvalues(double* a, int n,
                           std::vector<std::complex<double>>& out) {
  const auto A = [&](int i, int j) -> double& { return a[at(i * n + j)]; };
  double norm = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = std::max(i - 1, 0); j < n; ++j) norm += std::abs(A(i, j));
  }
  int last = n - 1;
  double shift = 0;
  int iterations = 0;
  while (last >= 0) {
    int low = last;
    for (; low >= 1; --low) {
      double s = std::abs(A(low - 1, low - 1)) + std::abs(A(low, low));
      if (s == 0) s = norm;
      if (std::abs(A(low, low - 1)) + s == s) {
        A(low, low - 1) = 0;
        break;
      }
    }
    double x = A(last, last);
    if (low == last) {
      out.emplace_back(x + shift, 0.0);
      --last;
      iterations = 0;
      continue;
    }
    double y = A(last - 1, last - 1);
    double w = A(last, last - 1) * A(last - 1, last);
    if (low == last - 1) {
      const double p = 0.5 * (y - x);
      const double q = p * p + w;
      double z = std::sqrt(std::abs(q));
      x += shift;
      if (q >= 0) {
        z = p + std::copysign(z, p);
        out.emplace_back(x + z, 0.0);
        out.emplace_back(z != 0 ? x - w / z : x + z, 0.0);
      } else {
        out.emplace_back(x + p, z);
        out.emplace_back(x + p, -z);
      }
      last -= 2;
      iterations = 0;
      continue;
    }
    if (iterations == 60) return false;
    if (iterations == 10 || iterations == 20) {
      shift += x;
      for (int i = 0; i <= last; ++i) A(i, i) -= x;
      const double s =
          std::abs(A(last, last - 1)) + std::abs(A(last - 1, last - 2));
      x = y = 0.75 * s;
      w = -0.4375 * s * s;
    }
    ++iterations;
    // Where the double step can start: two consecutive small subdiagonal
    // elements, or the bottom of the unreduced block.
    int m = last - 2;
    double p = 0;
    double q = 0;
    double r = 0;
    double z = 0;
    for (; m >= low; --m) {
      z = A(m, m);
      r = x - z;
      double s = y - z;
      p = (r * s - w) / A(m + 1, m) + A(m, m + 1);
      q = A(m + 1, m + 1) - z - r - s;
      r = A(m + 2, m + 1);
      s = std::abs(p) + std::abs(q) + std::abs(r);
      p /= s;
      q /= s;
      r /= s;
      if (m == low) break;
      const double u = std::abs(A(m, m - 1)) * (std::abs(q) + std::abs(r));
      const double v = std::abs(p) * (std::abs(A(m - 1, m - 1)) + std::abs(z) +
                                      std::abs(A(m + 1, m + 1)));
      if (u + v == v) break;
    }
    for (int i = m + 2; i <= last; ++i) {
      A(i, i - 2) = 0;
      if (i != m + 2) A(i, i - 3) = 0;
    }
    // The double step: Householder reflections of three rows chase the
    // bulge down the block.
    for (int k = m; k <= last - 1; ++k) {
      if (k != m) {
        p = A(k, k - 1);
        q = A(k + 1, k - 1);
        r = k != last - 1 ? A(k + 2, k - 1) : 0.0;
        x = std::abs(p) + std::abs(q) + std::abs(r);
        if (x != 0) {
          p /= x;
          q /= x;
          r /= x;
        }
      }
      const double s = std::copysign(std::sqrt(p * p + q * q + r * r), p);
      if (s == 0) continue;
      if (k == m) {
        if (low != m) A(k, k - 1) = -A(k, k - 1);
      } else {
        A(k, k - 1) = -s * x;
      }
      p += s;
      x = p / s;
      y = q / s;
      z = r / s;
      q /= p;
      r /= p;
      for (int j = k; j <= last; ++j) {
        p = A(k, j) + q * A(k + 1, j);
        if (k != last - 1) {
          p += r * A(k + 2, j);
          A(k + 2, j) -= p * z;
        }
        A(k + 1, j) -= p * y;
        A(k, j) -= p * x;
      }
      const int bottom = std::min(last, k + 3);
      for (int i = low; i <= bottom; ++i) {
        p = x * A(i, k) + y * A(i, k + 1);
        if (k != last - 1) {
          p += z * A(i, k + 2);
          A(i, k + 2) -= p * r;
        }
        A(i, k + 1) -= p * q;
        A(i, k) -= p;
      }
    }
  }
  return true;
}

// LU factors of the n × n matrix `a` in place, with the largest pivot of
// each column; false when a pivot is 0.
bool luFactor(double* a, int n, int* pivot) {
  const auto A = [&](int i, int j) -> double& { return a[at(i * n + j)]; };
  for (int k = 0; k < n; ++k) {
    int best = k;
    for (int i = k + 1; i < n; ++i) {
      if (std::abs(A(i, k)) > std::abs(A(best, k))) best = i;
    }
    pivot[k] = best;
    if (A(best, k) == 0) return false;
    if (best != k) {
      for (int j = 0; j < n; ++j) std::swap(A(k, j), A(best, j));
    }
    const double inverse = 1.0 / A(k, k);
    for (int i = k + 1; i < n; ++i) {
      const double factor = A(i, k) * inverse;
      A(i, k) = factor;
      if (factor == 0) continue;
      for (int j = k + 1; j < n; ++j) A(i, j) -= factor * A(k, j);
    }
  }
  return true;
}

// b := A⁻¹ b for every column of the n × n matrix b, from luFactor's
// factors.
void luSolveColumns(const double* lu, int n, const int* pivot, double* b) {
  const auto LU = [&](int i, int j) { return lu[at(i * n + j)]; };
  const auto B = [&](int i, int j) -> double& { return b[at(i * n + j)]; };
  for (int k = 0; k < n; ++k) {
    if (pivot[k] != k) {
      for (int j = 0; j < n; ++j) std::swap(B(k, j), B(pivot[k], j));
    }
  }
  for (int j = 0; j < n; ++j) {
    for (int i = 1; i < n; ++i) {
      double sum = B(i, j);
      for (int k = 0; k < i; ++k) sum -= LU(i, k) * B(k, j);
      B(i, j) = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
      double sum = B(i, j);
      for (int k = i + 1; k < n; ++k) sum -= LU(i, k) * B(k, j);
      B(i, j) = sum / LU(i, i);
    }
  }
}

// Eigenvalues ν of (G + s0·C)⁻¹·C below this size stand for the roots at
// infinity (ν = 0 exactly, but for rounding): a root that far out, beyond
// a million times the reference frequency, bends no band of a mask that
// spans less than six decades on either side of it by a measurable amount.
constexpr double kSmallestEigenvalue = 1e-6;

// Newton's method on Δ settles when its step is below kSettled of the
// root (in the scaled frequency), or when its steps shrink as they do near
// a simple root and leave an error below kSettledError of it; within
// kMostNewtonSteps steps. Two roots are one when they lie closer than
// kDistinct of their size.
constexpr double kSettled = 1e-8;
constexpr double kSettledError = kRootError;
constexpr int kMostNewtonSteps = 24;
constexpr double kDistinct = 1e-7;
constexpr double kSmallestRoot = 1e-6;  // squared: 1E-3 of ω_ref

// A point off the jω axis and off the real axis, where the roots' sum
// Σ 1/(s - λ) is compared with Δ'/Δ: a root missing or twice there moves
// the sum by about 1/|s - λ|.
constexpr std::complex<double> kTracePoint{0.3819660112501051,
                                           1.2360679774997898};
constexpr double kTraceTolerance = 1e-5;

std::complex<double> upperOf(std::complex<double> root) {
  return {root.real(), std::abs(root.imag())};
}

// The factors of a list of roots (the scaled frequency s / ω_ref), each
// pair of complex roots given once, by its root in the upper half plane.
void putFactors(std::span<const std::complex<double>> upper, double hertz,
                std::vector<ResponseFactor>& out) {
  out.clear();
  for (const std::complex<double> root : upper) {
    const double width = std::abs(root.real()) * hertz;
    const double error = kRootError * std::max(std::abs(root), 1e-3) * hertz;
    out.push_back({root.imag() * hertz, width, error});
    if (root.imag() != 0) out.push_back({-root.imag() * hertz, width, error});
  }
}

}  // namespace

bool realEigenvalues(std::span<double> a, int n,
                     std::vector<std::complex<double>>& out) {
  out.clear();
  if (n <= 0) return true;
  balance(a.data(), n);
  hessenberg(a.data(), n);
  return hessenbergEigenvalues(a.data(), n, out);
}

bool LadderFactors::nodalRoots(const FastLadder& ladder,
                               std::span<const FastLadder::Element> elements,
                               std::span<const int> node, int nodeCount,
                               int sourceNode, double sourceConductance,
                               int loadNode, double loadConductance,
                               std::vector<std::complex<double>>& out) {
  const std::vector<Part>& parts = ladder.parts();
  const std::span<const double> values = ladder.values();
  int inductors = 0;
  for (const FastLadder::Element& e : elements) {
    if (parts[at(e.part)].kind == PartKind::kInductor) ++inductors;
  }
  const int n = nodeCount + inductors;
  if (n == 0) return true;
  const std::size_t size = at(n) * at(n);
  g_.assign(size, 0.0);
  c_.assign(size, 0.0);
  const auto G = [&](int i, int j) -> double& { return g_[at(i * n + j)]; };
  const auto C = [&](int i, int j) -> double& { return c_[at(i * n + j)]; };
  const double omega = 2 * std::numbers::pi * referenceHz_;
  const auto stamp = [&](const auto& entry, int from, int to, double value) {
    if (from >= 0) entry(from, from) += value;
    if (to >= 0) entry(to, to) += value;
    if (from >= 0 && to >= 0) {
      entry(from, to) -= value;
      entry(to, from) -= value;
    }
  };
  int next = nodeCount;
  for (const FastLadder::Element& e : elements) {
    const int from = node[at(e.from)];
    const int to = node[at(e.to)];
    const double value = values[at(e.part)];
    switch (parts[at(e.part)].kind) {
      case PartKind::kResistor:
        stamp(G, from, to, scaleOhms_ / value);
        break;
      case PartKind::kCapacitor:
        stamp(C, from, to, omega * value * scaleOhms_);
        break;
      case PartKind::kInductor: {
        // Its current i, from `from` to `to`: it leaves one node and
        // enters the other, and v(from) - v(to) - sL·i = 0.
        const int k = next++;
        if (from >= 0) {
          G(from, k) += 1;
          G(k, from) += 1;
        }
        if (to >= 0) {
          G(to, k) -= 1;
          G(k, to) -= 1;
        }
        C(k, k) = -omega * value / scaleOhms_;
        break;
      }
    }
  }
  if (sourceNode >= 0) G(sourceNode, sourceNode) += sourceConductance;
  if (loadNode >= 0) G(loadNode, loadNode) += loadConductance;

  // (G + sC)x = 0 with s = s0 + μ: (G + s0·C)⁻¹·C x = -(1/μ) x, so every
  // eigenvalue ν of M = (G + s0·C)⁻¹·C gives the root s = s0 - 1/ν. A
  // passive network's roots lie in the closed left half plane, never at
  // s0 > 0; a negative source resistance's could, so a second shift is
  // tried when the first is a root.
  for (const double s0 : {1.0, 1.3819660112501051}) {
    m_.resize(size);
    for (std::size_t i = 0; i < size; ++i) m_[i] = g_[i] + s0 * c_[i];
    pivot_.resize(at(n));
    if (!luFactor(m_.data(), n, pivot_.data())) continue;
    std::vector<double>& product = g_;  // no longer needed
    std::copy(c_.begin(), c_.end(), product.begin());
    luSolveColumns(m_.data(), n, pivot_.data(), product.data());
    if (!realEigenvalues(product, n, eigenvalues_)) return false;
    // One of each pair of complex roots: the one above the real axis.
    for (const std::complex<double> nu : eigenvalues_) {
      if (!(std::abs(nu) > kSmallestEigenvalue) || nu.imag() < 0) continue;
      out.push_back(upperOf(s0 - 1.0 / nu));
    }
    return true;
  }
  return false;
}

bool LadderFactors::branchZeros(const FastLadder& ladder) {
  zeroRoots_.clear();
  const FastLadder::Circuit& circuit = ladder.circuit();
  const std::span<const double> values = ladder.values();
  const double omega = 2 * std::numbers::pi * referenceHz_;
  bool ok = true;
  // Each branch alone: a series arm's impedance has its poles where the
  // arm, open at its ends, rings by itself; a shunt arm's admittance where
  // the arm, shorted, does.
  for (const FastLadder::BranchCircuit& branch : circuit.branches) {
    switch (branch.form) {
      case FastLadder::BranchForm::kUniform:
        // s·p + q/s: a pole at s = 0 when there is a q.
        if (branch.qPart >= 0) zeroRoots_.push_back(0.0);
        continue;
      case FastLadder::BranchForm::kInverted: {
        // 1 / (s·p + q/s) = s / (p·s² + q): poles at ±j sqrt(q/p).
        const double p = values[at(branch.pPart)];
        const double q = 1.0 / values[at(branch.qPart)];
        zeroRoots_.push_back({0.0, std::sqrt(q / p) / omega});
        continue;
      }
      case FastLadder::BranchForm::kNetwork:
        break;
    }
    const std::span<const FastLadder::Element> elements(
        circuit.elements.data() + branch.firstElement, at(branch.elementCount));
    std::fill(node_.begin(), node_.end(), -1);
    int count = 0;
    if (branch.series) node_[at(branch.from)] = count++;
    for (const FastLadder::Element& e : elements) {
      for (const int k : {e.from, e.to}) {
        if (k != branch.from && k != branch.to && node_[at(k)] < 0) {
          node_[at(k)] = count++;
        }
      }
    }
    ok = nodalRoots(ladder, elements, node_, count, -1, 0, -1, 0, zeroRoots_) &&
         ok;
  }
  putFactors(zeroRoots_, referenceHz_, zeros_);
  // Equal poles once, with their count (a bandpass's are all at DC).
  zeroGroups_.clear();
  for (const std::complex<double> z : zeroRoots_) {
    const auto same =
        std::find_if(zeroGroups_.begin(), zeroGroups_.end(),
                     [z](const ZeroGroup& group) { return group.root == z; });
    if (same != zeroGroups_.end()) {
      ++same->count;
    } else {
      zeroGroups_.push_back({z, 1});
    }
  }
  return ok;
}

bool LadderFactors::consistent(
    const FastLadder& ladder, bool reflection,
    std::span<const std::complex<double>> roots) const {
  // Δ'/Δ = Σ 1/(s - λ) over its zeros less Σ 1/(s - z) over its poles.
  const double omega = 2 * std::numbers::pi * referenceHz_;
  const FastLadder::ChainSlope chain =
      ladder.chainAt(kTracePoint * omega, reflection);
  const auto inverse = [](std::complex<double> z) {
    return std::conj(z) / std::norm(z);
  };
  // Sizes as |re| + |im|, within a factor √2 of the magnitude.
  const auto size = [](std::complex<double> z) {
    return std::abs(z.real()) + std::abs(z.imag());
  };
  std::complex<double> rest = omega * chain.derivative * inverse(chain.value);
  double total = size(rest);
  const auto take = [&](std::complex<double> root, double sign) {
    const std::complex<double> one = sign * inverse(kTracePoint - root);
    rest -= one;
    total += size(one);
    if (root.imag() != 0) {
      const std::complex<double> mirror =
          sign * inverse(kTracePoint - std::conj(root));
      rest -= mirror;
      total += size(mirror);
    }
  };
  for (const std::complex<double> root : roots) take(root, 1);
  for (const ZeroGroup& group : zeroGroups_) {
    take(group.root, -static_cast<double>(group.count));
  }
  return std::isfinite(total) && size(rest) <= kTraceTolerance * total;
}

bool LadderFactors::settle(const FastLadder& ladder, bool reflection,
                           std::complex<double>& root) const {
  // Newton's method on the polynomial P = Δ·D whose roots these are, not
  // on Δ: P'/P = Δ'/Δ + Σ 1/(s - z) over the branches' poles z, so that a
  // pole next to the root (a mode the branches nearly cancel) does not
  // throw the steps off.
  const double omega = 2 * std::numbers::pi * referenceHz_;
  const auto inverse = [](std::complex<double> z) {
    return std::conj(z) / std::norm(z);
  };
  double before = 0;  // the last step's squared length
  for (int i = 0; i < kMostNewtonSteps; ++i) {
    const FastLadder::ChainSlope chain =
        ladder.chainAt(root * omega, reflection);
    if (chain.value == 0.0) {
      root = upperOf(root);
      return true;
    }
    std::complex<double> slope =
        omega * chain.derivative * inverse(chain.value);
    for (const ZeroGroup& group : zeroGroups_) {
      const double count = group.count;
      const std::complex<double> z = group.root;
      slope += count * inverse(root - z);
      if (z.imag() != 0) slope += count * inverse(root - std::conj(z));
    }
    const std::complex<double> step = inverse(slope);
    if (!std::isfinite(step.real()) || !std::isfinite(step.imag())) {
      return false;
    }
    // A root at s = 0 (a zero of S11 at DC) settles to its place, not to
    // a share of itself.
    const double size = std::max(std::norm(root), kSmallestRoot);
    const double length = std::norm(step);
    root -= step;
    // Settled: the step is small beside the root; or the steps shrink as
    // they do near a simple root, each about C times the square of the
    // one before, so that the error left, C·step², is (judging C from the
    // last two steps, step / before²) below kSettledError of the root.
    if (length <= kSettled * kSettled * size ||
        (before > 0 && length <= 0.01 * before &&
         length * length * length <=
             kSettledError * kSettledError * size * before * before)) {
      root = upperOf(root);
      return true;
    }
    before = length;
  }
  return false;
}

bool LadderFactors::followAll(const FastLadder& ladder, bool reflection,
                              std::vector<std::complex<double>>& roots) const {
  for (std::complex<double>& root : roots) {
    if (!settle(ladder, reflection, root)) return false;
  }
  // No two roots (nor a pair and its mirror) settled on one.
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const double size = std::max(std::norm(roots[i]), kSmallestRoot);
    if (roots[i].imag() != 0 &&
        roots[i].imag() * roots[i].imag() <= kDistinct * kDistinct * size) {
      return false;
    }
    for (std::size_t j = i + 1; j < roots.size(); ++j) {
      if (std::norm(roots[i] - roots[j]) <=
          kDistinct * kDistinct * std::max(size, std::norm(roots[j]))) {
        return false;
      }
    }
  }
  return consistent(ladder, reflection, roots);
}

bool LadderFactors::compute(const FastLadder& ladder, double referenceHz,
                            bool reflection) {
  referenceHz_ = referenceHz;
  scaleOhms_ = ladder.sourceResistance();
  hasReflection_ = reflection;
  modeRoots_.clear();
  reflectionRoots_.clear();
  const FastLadder::Circuit& circuit = ladder.circuit();
  const double sourceConductance = scaleOhms_ / ladder.sourceResistance();
  const double loadConductance = scaleOhms_ / ladder.loadResistance();

  // The whole ladder: node k is row k - 1, ground none.
  node_.resize(at(circuit.nodeCount) + 1);
  node_[0] = -1;
  for (int k = 1; k <= circuit.nodeCount; ++k) node_[at(k)] = k - 1;
  bool ok = nodalRoots(ladder, circuit.elements, node_, circuit.nodeCount, 0,
                       sourceConductance, circuit.loadNode - 1, loadConductance,
                       modeRoots_);
  if (reflection) {
    ok = nodalRoots(ladder, circuit.elements, node_, circuit.nodeCount, 0,
                    -sourceConductance, circuit.loadNode - 1, loadConductance,
                    reflectionRoots_) &&
         ok;
  }
  ok = branchZeros(ladder) && ok;

  // Whether other values of the same ladder can follow these roots: each
  // must settle under Newton's method as it stands (a root the branches'
  // poles cancel, or one the eigenvalues left inexact beyond repair, does
  // not), and together they must account for Δ'/Δ. Where they do, the
  // settled roots, sharper than the eigenvalues, are the factors.
  followed_ = ok;
  if (followed_) {
    followedModes_ = modeRoots_;
    followed_ = followAll(ladder, false, followedModes_);
  }
  if (followed_ && reflection) {
    followedReflection_ = reflectionRoots_;
    followed_ = followAll(ladder, true, followedReflection_);
  }
  if (followed_) {
    modeRoots_ = followedModes_;
    if (reflection) reflectionRoots_ = followedReflection_;
  }
  putFactors(modeRoots_, referenceHz_, modes_);
  putFactors(reflectionRoots_, referenceHz_, reflectionZeros_);
  return ok;
}

bool LadderFactors::follow(const FastLadder& ladder,
                           const LadderFactors& nominal) {
  if (!nominal.followed_) return false;
  referenceHz_ = nominal.referenceHz_;
  scaleOhms_ = nominal.scaleOhms_;
  hasReflection_ = nominal.hasReflection_;
  node_.resize(nominal.node_.size());
  if (!branchZeros(ladder)) return false;
  modeRoots_ = nominal.followedModes_;
  if (!followAll(ladder, false, modeRoots_)) return false;
  reflectionRoots_.clear();
  if (hasReflection_) {
    reflectionRoots_ = nominal.followedReflection_;
    if (!followAll(ladder, true, reflectionRoots_)) return false;
  }
  putFactors(modeRoots_, referenceHz_, modes_);
  putFactors(reflectionRoots_, referenceHz_, reflectionZeros_);
  return true;
}

}  // namespace korvel
