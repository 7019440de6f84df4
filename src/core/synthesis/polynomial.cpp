#include "core/synthesis/polynomial.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace korvel::synthesis_detail {

int degree(const Poly& p) {
  int d = static_cast<int>(p.size()) - 1;
  while (d >= 0 && p[static_cast<std::size_t>(d)] == 0) --d;
  return d;
}

void trim(Poly& p) { p.resize(static_cast<std::size_t>(degree(p) + 1)); }

Poly add(const Poly& a, const Poly& b) {
  Poly sum(std::max(a.size(), b.size()), 0);
  for (std::size_t i = 0; i < a.size(); ++i) sum[i] += a[i];
  for (std::size_t i = 0; i < b.size(); ++i) sum[i] += b[i];
  return sum;
}

Poly multiply(const Poly& a, const Poly& b) {
  if (a.empty() || b.empty()) return {};
  Poly product(a.size() + b.size() - 1, 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = 0; j < b.size(); ++j) product[i + j] += a[i] * b[j];
  }
  return product;
}

Poly scaled(const Poly& p, Real factor) {
  Poly result = p;
  for (Real& c : result) c *= factor;
  return result;
}

Poly timesS(const Poly& p) {
  Poly result(p.size() + 1, 0);
  std::copy(p.begin(), p.end(), result.begin() + 1);
  return result;
}

Poly derivative(const Poly& p) {
  if (p.size() <= 1) return {0};
  Poly result(p.size() - 1);
  for (std::size_t i = 1; i < p.size(); ++i) {
    result[i - 1] = static_cast<Real>(i) * p[i];
  }
  return result;
}

Real evaluate(const Poly& p, Real x) {
  Real value = 0;
  for (std::size_t i = p.size(); i-- > 0;) value = value * x + p[i];
  return value;
}

Complex evaluate(const Poly& p, Complex x) {
  Complex value = 0;
  for (std::size_t i = p.size(); i-- > 0;) value = value * x + p[i];
  return value;
}

Poly squaredMagnitude(const Poly& p) {
  Poly mirrored = p;  // p(-s)
  for (std::size_t i = 1; i < mirrored.size(); i += 2)
    mirrored[i] = -mirrored[i];
  const Poly even = multiply(p, mirrored);  // only even powers of s remain
  Poly inX((even.size() + 1) / 2, 0);
  for (std::size_t k = 0; k < inX.size(); ++k) {
    // s^(2k) = (-x)^k
    inX[k] = (k % 2 == 0) ? even[2 * k] : -even[2 * k];
  }
  return inX;
}

Poly fromRoots(const std::vector<Complex>& rootList, Real lead) {
  Poly p{lead};
  for (const Complex& z : rootList) {
    const Real size = std::max<Real>(1, std::abs(z));
    if (std::abs(z.imag()) <= 1e-12L * size) {
      p = multiply(p, {-z.real(), 1});
    } else if (z.imag() > 0) {
      p = multiply(p, {std::norm(z), -2 * z.real(), 1});
    }
  }
  return p;
}

Poly divideByResonance(const Poly& p, Real w2) {
  const int n = degree(p);
  if (n < 2) return {0};
  // p = q (s^2 + w2) + remainder, from the top down.
  Poly q(static_cast<std::size_t>(n - 1), 0);
  Poly rest(p.begin(), p.begin() + n + 1);
  for (int k = n; k >= 2; --k) {
    const Real c = rest[static_cast<std::size_t>(k)];
    q[static_cast<std::size_t>(k - 2)] = c;
    rest[static_cast<std::size_t>(k - 2)] -= c * w2;
  }
  return q;
}

namespace {

// Aberth-Ehrlich on a polynomial whose roots are all of order one in size.
std::vector<Complex> aberth(const Poly& p) {
  const int n = degree(p);
  const Poly dp = derivative(p);
  std::vector<Complex> z(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const Real angle = 2 * std::numbers::pi_v<Real> * i / n + 0.4L;
    z[static_cast<std::size_t>(i)] = std::polar<Real>(1, angle);
  }
  for (int iteration = 0; iteration < 500; ++iteration) {
    Real largestStep = 0;
    for (std::size_t i = 0; i < z.size(); ++i) {
      const Complex value = evaluate(p, z[i]);
      if (value == Complex(0)) continue;
      const Complex ratio = value / evaluate(dp, z[i]);
      Complex repulsion = 0;
      for (std::size_t j = 0; j < z.size(); ++j) {
        if (j != i) repulsion += Real(1) / (z[i] - z[j]);
      }
      const Complex step = ratio / (Real(1) - ratio * repulsion);
      z[i] -= step;
      largestStep = std::max(
          largestStep, std::abs(step) / std::max<Real>(1, std::abs(z[i])));
    }
    if (largestStep < 1e-17L) break;
  }
  return z;
}

}  // namespace

std::vector<Complex> roots(const Poly& polynomial) {
  Poly p = polynomial;
  trim(p);
  std::vector<Complex> found;
  // Exact roots at the origin first.
  std::size_t zeros = 0;
  while (zeros < p.size() && p[zeros] == 0) ++zeros;
  found.assign(zeros, Complex(0));
  p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(zeros));
  const int n = degree(p);
  if (n < 1) return found;
  // Scale the variable so that the product of the roots has size one.
  const Real rho = std::pow(std::abs(p[0] / p[static_cast<std::size_t>(n)]),
                            Real(1) / static_cast<Real>(n));
  Poly unitSize(p.size());
  Real power = 1;
  Real largest = 0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    unitSize[k] = p[k] * power;
    largest = std::max(largest, std::abs(unitSize[k]));
    power *= rho;
  }
  for (Real& c : unitSize) c /= largest;
  const Poly dp = derivative(p);
  for (Complex z : aberth(unitSize)) {
    z *= rho;
    // Newton polish on the unscaled polynomial, kept only while it helps.
    Real residual = std::abs(evaluate(p, z));
    for (int step = 0; step < 4 && residual > 0; ++step) {
      const Complex next = z - evaluate(p, z) / evaluate(dp, z);
      const Real nextResidual = std::abs(evaluate(p, next));
      if (!(nextResidual < residual)) break;
      z = next;
      residual = nextResidual;
    }
    found.push_back(z);
  }
  return found;
}

}  // namespace korvel::synthesis_detail
