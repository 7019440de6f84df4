/*
 * Computes reference filters directly from closed-form equations, so that tests have expected
 * values from a separate source. The prototype functions return a vector g with the source end at
 * index 0, the elements at 1..n and the load at n+1; textbookLadder reads n back from that layout
 * and turns the elements into alternating shunt and series branches. The remaining functions map
 * between real and normalized frequency and give loss or order at a normalized frequency. They
 * share no state, and none of them checks its arguments.
 */
#include "textbook_filters.h"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>

namespace korvel::testing {
namespace {

constexpr double kPi = std::numbers::pi;

std::size_t at(int k) { return static_cast<std::size_t>(k); }

}  // namespace

std::vector<double> butterworthValues(int n) {
  // The fill value 1.0 already gives g(0) and the load, so the loop writes only 1..n: n = 3 yields
  // 1, 1, 2, 1, 1.
  std::vector<double> g(at(n) + 2, 1.0);
  for (int k = 1; k <= n; ++k)
    g[at(k)] = 2 * std::sin((2 * k - 1) * kPi / (2 * n));
  return g;
}

std::vector<double> chebyshevValues(int n, double rippleDb) {
  const double beta = std::log(1 / std::tanh(rippleDb * std::log(10.0) / 40));
  const double gamma = std::sinh(beta / (2 * n));
  std::vector<double> a(at(n) + 1), b(at(n) + 1);
  for (int k = 1; k <= n; ++k) {
    a[at(k)] = std::sin((2 * k - 1) * kPi / (2 * n));
    const double s = std::sin(k * kPi / n);
    b[at(k)] = gamma * gamma + s * s;
  }
  std::vector<double> g(at(n) + 2, 1.0);
  g[1] = 2 * a[1] / gamma;
  // Each step divides by the element before it, so g[1] must be set first and k must rise.
  for (int k = 2; k <= n; ++k) {
    g[at(k)] = 4 * a[at(k - 1)] * a[at(k)] / (b[at(k - 1)] * g[at(k - 1)]);
  }
  const double coth = 1 / std::tanh(beta / 4);
  g[at(n) + 1] = n % 2 == 1 ? 1.0 : coth * coth;
  return g;
}

Ladder textbookLadder(const std::vector<double>& g, Shape shape, double rSource,
                      double edgeHz, double bandwidthHz) {
  // Two entries of g are the ends, the rest are branches; at least one is needed, because the load
  // below depends on the last branch.
  const int n = static_cast<int>(g.size()) - 2;
  const double w = 2 * kPi * edgeHz;
  const double dw = 2 * kPi * bandwidthHz;
  Ladder ladder;
  ladder.rSource = rSource;
  bool series = false;  // a shunt element first
  for (int k = 1; k <= n; ++k) {
    const double gk = g[at(k)];
    const std::string number = std::to_string(k);
    const auto l = [&](double value) {
      return partNetwork(PartKind::kInductor, value, "L" + number);
    };
    const auto c = [&](double value) {
      return partNetwork(PartKind::kCapacitor, value, "C" + number);
    };
    Network network;
    switch (shape) {
      case Shape::kLowpass:
        network = series ? l(gk * rSource / w) : c(gk / (rSource * w));
        break;
      case Shape::kHighpass:
        network = series ? c(1 / (gk * rSource * w)) : l(rSource / (gk * w));
        break;
      case Shape::kBandpass:
        network = series ? seriesNetwork({l(gk * rSource / dw),
                                          c(dw / (gk * rSource * w * w))})
                         : parallelNetwork({l(rSource * dw / (gk * w * w)),
                                            c(gk / (rSource * dw))});
        break;
    }
    ladder.branches.push_back(networkBranch(series, std::move(network)));
    series = !series;
  }
  // The load g(N+1): a resistance after a shunt element, a conductance
  // after a series one.
  const double load = g.back();
  // With even n the last branch is series, so a Chebyshev load above 1 lowers rLoad below rSource.
  ladder.rLoad =
      ladder.branches.back().series ? rSource / load : rSource * load;
  return ladder;
}

double normalizedFrequency(Shape shape, double hertz, double edgeHz,
                           double bandwidthHz) {
  switch (shape) {
    case Shape::kLowpass:
      return hertz / edgeHz;
    case Shape::kHighpass:
      return edgeHz / hertz;
    case Shape::kBandpass:
      return (hertz / edgeHz - edgeHz / hertz) * edgeHz / bandwidthHz;
  }
  return 0;
}

double frequencyOf(Shape shape, double omega, double edgeHz,
                   double bandwidthHz) {
  switch (shape) {
    case Shape::kLowpass:
      return omega * edgeHz;
    case Shape::kHighpass:
      return edgeHz / omega;
    case Shape::kBandpass: {
      // f/f0 - f0/f = x  ->  f/f0 = (x + sqrt(x² + 4)) / 2
      const double x = omega * bandwidthHz / edgeHz;
      // The other root of the quadratic is negative and is dropped; x = 0 gives edgeHz itself.
      return edgeHz * (x + std::sqrt(x * x + 4)) / 2;
    }
  }
  return 0;
}

double chebyshevLossDb(int n, double rippleDb, double omega) {
  const double eps2 = std::pow(10.0, rippleDb / 10) - 1;
  const double x = std::abs(omega);
  // acos is defined only up to 1 and acosh only from 1; both forms give t = 1 there, a loss of
  // exactly rippleDb.
  const double t =
      x <= 1 ? std::cos(n * std::acos(x)) : std::cosh(n * std::acosh(x));
  return 10 * std::log10(1 + eps2 * t * t);
}

double butterworthLossDb(int n, double omega) {
  return 10 * std::log10(1 + std::pow(std::abs(omega), 2 * n));
}

double returnLossDb(double insertionLossDb) {
  // A loss of 0 dB makes the logarithm's argument 0, and the result is infinite.
  return -10 * std::log10(1 - std::pow(10.0, -insertionLossDb / 10));
}

double butterworthOrder(double passDb, double stopDb, double omegaStop) {
  const double ratio =
      (std::pow(10.0, stopDb / 10) - 1) / (std::pow(10.0, passDb / 10) - 1);
  // omegaStop must be above 1, since log10(1) = 0 would be the divisor.
  return std::log10(ratio) / (2 * std::log10(omegaStop));
}

double chebyshevOrder(double passDb, double stopDb, double omegaStop) {
  const double ratio =
      (std::pow(10.0, stopDb / 10) - 1) / (std::pow(10.0, passDb / 10) - 1);
  return std::acosh(std::sqrt(ratio)) / std::acosh(omegaStop);
}

}  // namespace korvel::testing
