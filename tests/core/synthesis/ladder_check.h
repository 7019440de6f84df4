#pragma once

// The tests' own view of a prototype ladder: its response evaluated from
// the elements alone by a chain of ABCD matrices in complex doubles, and
// the target responses computed from each response's definition. Nothing
// here calls the synthesis.

#include <cmath>
#include <complex>
#include <vector>

#include "core/synthesis/synthesis.h"

namespace korvel::testing {

using Complex = std::complex<double>;

// The two-port response of a ladder between its source and load.
struct PortResponse {
  Complex s11;
  Complex s21;
};

inline PortResponse ladderResponse(const PrototypeLadder& ladder,
                                   double omega) {
  const Complex s(0, omega);
  Complex a = 1, b = 0, c = 0, d = 1;
  for (const PrototypeBranch& branch : ladder.branches) {
    const bool hasL = branch.inductance != 0;
    const bool hasC = branch.capacitance != 0;
    if (branch.series) {
      Complex z;
      if (hasL && hasC) {  // L parallel C
        z = 1.0 / (1.0 / (s * branch.inductance) + s * branch.capacitance);
      } else if (hasL) {
        z = s * branch.inductance;
      } else {
        z = 1.0 / (s * branch.capacitance);
      }
      b += a * z;
      d += c * z;
    } else {
      Complex y;
      if (hasL && hasC) {  // L in series with C
        y = 1.0 / (s * branch.inductance + 1.0 / (s * branch.capacitance));
      } else if (hasC) {
        y = s * branch.capacitance;
      } else {
        y = 1.0 / (s * branch.inductance);
      }
      a += b * y;
      c += d * y;
    }
  }
  const double rs = ladder.rSource;
  const double rl = ladder.rLoad;
  const Complex den = a * rl + b + c * rs * rl + d * rs;
  PortResponse response;
  response.s21 = 2.0 * std::sqrt(rs * rl) / den;
  response.s11 = (a * rl + b - c * rs * rl - d * rs) / den;
  return response;
}

inline double transmission(const PrototypeLadder& ladder, double omega) {
  return std::norm(ladderResponse(ladder, omega).s21);
}

// Group delay -d(arg S21)/dw by a central difference of the phase.
inline double groupDelay(const PrototypeLadder& ladder, double omega) {
  const double h = 1e-5;
  const Complex up = ladderResponse(ladder, omega + h).s21;
  const Complex down = ladderResponse(ladder, std::abs(omega - h)).s21;
  const double span = omega + h - std::abs(omega - h);
  return -std::arg(up / down) / span;
}

// The mismatch 4r / (1 + r)^2: the transmission at DC.
inline double mismatch(double r) { return 4 * r / ((1 + r) * (1 + r)); }

// The Bessel polynomial's coefficients from their closed form,
// (2n - k)! / (2^(n-k) k! (n-k)!), and its 3 dB frequency by bisection.
struct BesselTarget {
  std::vector<long double> a;
  long double w3 = 0;
  explicit BesselTarget(int n) : a(static_cast<std::size_t>(n) + 1) {
    for (int k = 0; k <= n; ++k) {
      a[static_cast<std::size_t>(k)] =
          std::exp(std::lgamma(2.0L * n - k + 1) - (n - k) * std::log(2.0L) -
                   std::lgamma(k + 1.0L) - std::lgamma(n - k + 1.0L));
    }
    long double low = 0, high = 100;
    for (int i = 0; i < 200; ++i) {
      const long double mid = (low + high) / 2;
      (magnitude2(mid) < 2 * a[0] * a[0] ? low : high) = mid;
    }
    w3 = (low + high) / 2;
  }
  long double magnitude2(long double omega) const {
    std::complex<long double> value = 0;
    const std::complex<long double> s(0, omega);
    for (std::size_t k = a.size(); k-- > 0;) value = value * s + a[k];
    return std::norm(value);
  }
  // |S21|^2 with equal terminations, the 3 dB point at 1 rad/s.
  double operator()(double omega) const {
    return static_cast<double>(a[0] * a[0] / magnitude2(omega * w3));
  }
};

// 1 / (1 + sum_{k=1..n} (w/a)^(2k) / k!), a for 3 dB at 1 rad/s.
struct GaussianTarget {
  int n;
  long double y = 0;  // 1 / a^2
  explicit GaussianTarget(int order) : n(order) {
    long double low = 0, high = 1;
    for (int i = 0; i < 200; ++i) {
      const long double mid = (low + high) / 2;
      (series(mid) < 1 ? low : high) = mid;
    }
    y = (low + high) / 2;
  }
  long double series(long double x) const {
    long double term = 1, sum = 0;
    for (int k = 1; k <= n; ++k) {
      term *= x / k;
      sum += term;
    }
    return sum;
  }
  double operator()(double omega) const {
    return static_cast<double>(1 / (1 + series(y * omega * omega)));
  }
};

// 1 / (1 + L_n(w^2)), L_n(w^2) the integral from -1 to 2w^2 - 1 of v(t)^2
// (odd n) or (t + 1) v(t)^2 (even n) by Gauss-Legendre quadrature, exact
// for these polynomial integrands; v evaluated by the Legendre recurrence.
struct LegendreTarget {
  int n;
  std::vector<long double> nodes, weights;
  static long double legendre(int i, long double t) {
    long double p0 = 1, p1 = t;
    if (i == 0) return 1;
    for (int k = 1; k < i; ++k) {
      const long double p2 = ((2 * k + 1) * t * p1 - k * p0) / (k + 1);
      p0 = p1;
      p1 = p2;
    }
    return p1;
  }
  explicit LegendreTarget(int order) : n(order) {
    const int m = 16;  // exact to degree 31
    for (int i = 1; i <= m; ++i) {
      long double x =
          std::cos(3.14159265358979323846L * (i - 0.25L) / (m + 0.5L));
      long double slope = 0;
      for (int iteration = 0; iteration < 100; ++iteration) {
        slope = m * (x * legendre(m, x) - legendre(m - 1, x)) / (x * x - 1);
        x -= legendre(m, x) / slope;
      }
      slope = m * (x * legendre(m, x) - legendre(m - 1, x)) / (x * x - 1);
      nodes.push_back(x);
      weights.push_back(2 / ((1 - x * x) * slope * slope));
    }
  }
  long double v(long double t) const {
    const int k = (n - 1) / 2;
    long double sum = 0;
    for (int i = 0; i <= k; ++i) {
      long double weight = 0;
      if (n % 2 == 1) {
        weight = (2 * i + 1) / (std::sqrt(2.0L) * (k + 1));
      } else if (i % 2 == k % 2) {
        weight = (2 * i + 1) / std::sqrt((k + 1.0L) * (k + 2));
      }
      sum += weight * legendre(i, t);
    }
    return sum;
  }
  double operator()(double omega) const {
    const long double top = 2.0L * omega * omega - 1;
    const long double half = (top + 1) / 2;
    const long double centre = (top - 1) / 2;
    long double integral = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const long double t = centre + half * nodes[i];
      const long double value = v(t);
      integral += weights[i] * half *
                  (n % 2 == 1 ? value * value : (t + 1) * value * value);
    }
    return static_cast<double>(1 / (1 + integral));
  }
};

}  // namespace korvel::testing
