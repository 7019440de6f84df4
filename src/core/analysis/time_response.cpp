#include "core/analysis/time_response.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/ladder/fast_ladder.h"
#include "core/mask/ladder_modes.h"

namespace korvel {
namespace {

using Complex = std::complex<double>;
// The chain is evaluated in extended precision: near a pole its terms
// cancel, and a high order's residues are large beside the response they
// sum to, so that double precision would leave the expansion off by
// 1E-5 for twenty poles.
using Wide = std::complex<long double>;

Wide impedanceAt(const Network& network, Wide s) {
  switch (network.join) {
    case Join::kPart:
      switch (network.part.kind) {
        case PartKind::kInductor:
          return s * static_cast<long double>(network.part.value);
        case PartKind::kCapacitor:
          return 1.0L / (s * static_cast<long double>(network.part.value));
        case PartKind::kResistor:
          return static_cast<long double>(network.part.value);
      }
      return 0.0L;
    case Join::kSeries: {
      Wide z = 0;
      for (const Network& member : network.members) z += impedanceAt(member, s);
      return z;
    }
    case Join::kParallel: {
      Wide y = 0;
      for (const Network& member : network.members) {
        y += 1.0L / impedanceAt(member, s);
      }
      return 1.0L / y;
    }
  }
  return 0.0L;
}

// Δ = A·RL + B + C·Rs·RL + D·Rs of the chain at s.
Wide chainDelta(const Ladder& general, Wide s) {
  Wide a = 1, b = 0, c = 0, d = 1;
  for (const LadderBranch& branch : general.branches) {
    const Wide z = impedanceAt(*branch.network, s);
    if (branch.series) {
      b += a * z;
      d += c * z;
    } else {
      const Wide y = 1.0L / z;
      a += b * y;
      c += d * y;
    }
  }
  const long double rs = general.rSource;
  const long double rl = general.rLoad;
  return a * rl + b + c * rs * rl + d * rs;
}

Wide wideTransfer(const Ladder& general, Wide s) {
  return 2 *
         std::sqrt(static_cast<long double>(general.rSource) *
                   static_cast<long double>(general.rLoad)) /
         chainDelta(general, s);
}

Complex transferOfGeneral(const Ladder& general, Complex s) {
  const Wide t = wideTransfer(general, Wide(s.real(), s.imag()));
  return {static_cast<double>(t.real()), static_cast<double>(t.imag())};
}

// T(0) and T(∞) from points either side of the origin (of infinity),
// where T is analytic: the mean of T(σ) and T(-σ) loses the odd terms of
// its series, and that at 2σ the next even one (Richardson).
Complex transferLimit(const Ladder& general, long double sigma, bool atZero) {
  const auto mean = [&](long double x) {
    const Wide at = atZero ? Wide(x, 0) : Wide(1 / x, 0);
    return (wideTransfer(general, at) + wideTransfer(general, -at)) / 2.0L;
  };
  const Wide t = (4.0L * mean(sigma) - mean(2 * sigma)) / 3.0L;
  return {static_cast<double>(t.real()), static_cast<double>(t.imag())};
}

}  // namespace

std::complex<double> transferAt(const Ladder& ladder, std::complex<double> s) {
  return transferOfGeneral(generalLadder(ladder), s);
}

double TimeResponse::step(double seconds) const {
  Complex sum = dcGain;
  for (std::size_t k = 0; k < poles.size(); ++k) {
    sum += residues[k] / poles[k] * std::exp(poles[k] * seconds);
  }
  return sum.real();
}

double TimeResponse::impulse(double seconds) const {
  Complex sum = 0;
  for (std::size_t k = 0; k < poles.size(); ++k) {
    sum += residues[k] * std::exp(poles[k] * seconds);
  }
  return sum.real();
}

namespace {

// Σ weight_k·e^(p_k·t) + constant at `points` times from 0 to `end`.
std::vector<double> sumOnGrid(const std::vector<Complex>& poles,
                              const std::vector<Complex>& weights,
                              double constant, double end, int points) {
  std::vector<double> out(static_cast<std::size_t>(std::max(points, 0)),
                          constant);
  const double step = points > 1 ? end / (points - 1) : 0;
  for (std::size_t k = 0; k < poles.size(); ++k) {
    const Complex ratio = std::exp(poles[k] * step);
    Complex term = weights[k];
    for (std::size_t i = 0; i < out.size(); ++i) {
      // Started again from the exponential every 1000 points, so that the
      // products' rounding never piles up.
      if (i % 1000 == 0) {
        term =
            weights[k] * std::exp(poles[k] * (step * static_cast<double>(i)));
      }
      out[i] += term.real();
      term *= ratio;
    }
  }
  return out;
}

}  // namespace

std::vector<double> TimeResponse::stepOnGrid(double endSeconds,
                                             int points) const {
  std::vector<Complex> weights;
  for (std::size_t k = 0; k < poles.size(); ++k) {
    weights.push_back(residues[k] / poles[k]);
  }
  return sumOnGrid(poles, weights, dcGain, endSeconds, points);
}

std::vector<double> TimeResponse::impulseOnGrid(double endSeconds,
                                                int points) const {
  return sumOnGrid(poles, residues, 0, endSeconds, points);
}

TimeResponseOutcome timeResponse(const Ladder& ladder, double referenceHz) {
  if (const std::size_t parts = ladderParts(ladder).size();
      parts > kMostAnalysedParts) {
    return {std::nullopt, "it has " + std::to_string(parts) +
                              " parts, more than " +
                              std::to_string(kMostAnalysedParts)};
  }
  const Ladder general = generalLadder(ladder);
  TimeResponse out;
  const FastLadder fast(general);
  LadderFactors factors;
  if (!factors.compute(fast, referenceHz, false)) {
    return {std::nullopt, "its poles could not be found"};
  }
  for (const ResponseFactor& mode : factors.modes()) {
    const Complex pole(-2 * std::numbers::pi * mode.widthHz,
                       2 * std::numbers::pi * mode.centreHz);
    out.poles.push_back(pole);
  }
  double largest = 0;
  double smallest = std::numeric_limits<double>::infinity();
  for (const Complex p : out.poles) {
    largest = std::max(largest, std::abs(p));
    smallest = std::min(smallest, std::abs(p));
  }
  // The residues, each from a circle around its pole alone.
  constexpr int kCirclePoints = 32;
  for (std::size_t k = 0; k < out.poles.size(); ++k) {
    const Complex p = out.poles[k];
    double nearest = std::abs(p);
    for (std::size_t j = 0; j < out.poles.size(); ++j) {
      if (j != k) nearest = std::min(nearest, std::abs(out.poles[j] - p));
    }
    const long double radius = 0.25L * nearest;
    // The circle's first two moments: Σ T·(s - c) = r and Σ T·(s - c)² =
    // r·(p - c) over the circle about c, so the pole comes out of them too,
    // as well conditioned as its residue (where Δ's terms cancel at the
    // pole itself, Newton's method on Δ leaves it off by some 1E-12).
    const Wide centre(p.real(), p.imag());
    Wide moment0 = 0;
    Wide moment1 = 0;
    for (int m = 0; m < kCirclePoints; ++m) {
      const Wide around =
          radius * std::polar(1.0L, 2 * std::numbers::pi_v<long double> * m /
                                        kCirclePoints);
      const Wide weighted = wideTransfer(general, centre + around) * around;
      moment0 += weighted;
      moment1 += weighted * around;
    }
    moment0 /= static_cast<long double>(kCirclePoints);
    moment1 /= static_cast<long double>(kCirclePoints);
    if (std::abs(moment0) > 0) {
      const Wide pole = centre + moment1 / moment0;
      out.poles[k] = {static_cast<double>(pole.real()),
                      static_cast<double>(pole.imag())};
    }
    // A real root stays real, its residue too: what the circle leaves of
    // an imaginary part is rounding.
    if (p.imag() == 0) {
      out.poles[k] = out.poles[k].real();
      moment0 = moment0.real();
    }
    out.residues.push_back({static_cast<double>(moment0.real()),
                            static_cast<double>(moment0.imag())});
  }
  // A natural frequency on the jω axis is a lossless part of the network
  // that rings alone, unseen at the ports (an elliptic bandstop's arms can
  // hold one): T has no pole there, its residue is nothing beside the
  // pole's size, and it is left out. One that T does see never decays.
  for (std::size_t k = out.poles.size(); k-- > 0;) {
    const Complex p = out.poles[k];
    if (p.real() < -1e-12 * std::abs(p)) continue;
    if (!(std::abs(out.residues[k]) <= 1e-9 * std::abs(p))) {
      return {std::nullopt, "it has a pole that does not decay"};
    }
    out.poles.erase(out.poles.begin() + static_cast<std::ptrdiff_t>(k));
    out.residues.erase(out.residues.begin() + static_cast<std::ptrdiff_t>(k));
  }
  const double dcS =
      out.poles.empty() ? 2 * std::numbers::pi * referenceHz : smallest;
  const double farS = out.poles.empty() ? dcS : largest;
  out.dcGain = transferLimit(general, 1e-4L * dcS, true).real();
  out.directGain = transferLimit(general, 1e-4L / farS, false).real();
  if (!std::isfinite(out.dcGain) || !std::isfinite(out.directGain)) {
    return {std::nullopt, "its response cannot be computed"};
  }
  Complex atZero = out.dcGain;
  for (std::size_t k = 0; k < out.poles.size(); ++k) {
    atZero += out.residues[k] / out.poles[k];
  }
  if (!(std::abs(atZero - out.directGain) <= 1e-6)) {
    return {std::nullopt, "its expansion does not account for its response"};
  }
  // The settling time: the bound on what the poles leave, halved and
  // doubled to a bracket, then bisected.
  const auto left = [&](double t) {
    double sum = 0;
    for (std::size_t k = 0; k < out.poles.size(); ++k) {
      sum += std::abs(out.residues[k] / out.poles[k]) *
             std::exp(out.poles[k].real() * t);
    }
    return sum;
  };
  if (!out.poles.empty()) {
    double high = 1.0 / smallest;
    while (left(high) > 0.01 && high < 1e12 / smallest) high *= 2;
    double low = 0;
    for (int i = 0; i < 100; ++i) {
      const double mid = 0.5 * (low + high);
      (left(mid) > 0.01 ? low : high) = mid;
    }
    out.settleSeconds = high;
  }
  return {std::move(out), ""};
}

std::vector<double> timeGrid(double endSeconds, int points) {
  std::vector<double> t;
  if (points < 1) return t;
  t.reserve(static_cast<std::size_t>(points));
  for (int i = 0; i < points; ++i) {
    t.push_back(points == 1 ? 0.0 : endSeconds * i / (points - 1));
  }
  return t;
}

std::optional<StepFigures> stepFigures(const TimeResponse& response) {
  const double final = response.dcGain;
  if (!(final > 1e-9) || !(response.settleSeconds > 0)) return std::nullopt;
  // Three settling times: what the poles leave there is below 1E-6 of the
  // scale, so a peak of even a Bessel filter's size is within the grid.
  const std::vector<double> t = timeGrid(3 * response.settleSeconds, 20001);
  const std::vector<double> y =
      response.stepOnGrid(3 * response.settleSeconds, 20001);
  const auto firstReach = [&](double level) {
    std::size_t i = 0;
    while (i < y.size() && y[i] < level) ++i;
    if (i == 0 || i == y.size()) return i == 0 ? 0.0 : t.back();
    double low = t[i - 1];
    double high = t[i];
    while (high - low > 1e-12 * high) {
      const double mid = 0.5 * (low + high);
      (response.step(mid) < level ? low : high) = mid;
    }
    return 0.5 * (low + high);
  };
  StepFigures figures;
  figures.finalValue = final;
  figures.riseSeconds = firstReach(0.9 * final) - firstReach(0.1 * final);
  figures.delaySeconds = firstReach(0.5 * final);
  const std::size_t top = static_cast<std::size_t>(
      std::max_element(y.begin(), y.end()) - y.begin());
  double low = t[top == 0 ? 0 : top - 1];
  double high = t[std::min(top + 1, t.size() - 1)];
  const double golden = (std::sqrt(5.0) - 1) / 2;
  while (high - low > 1e-12 * std::max(high, 1e-300)) {
    const double a = high - golden * (high - low);
    const double b = low + golden * (high - low);
    if (response.step(a) < response.step(b)) {
      low = a;
    } else {
      high = b;
    }
    if (a >= b) break;
  }
  const double peakAt = 0.5 * (low + high);
  const double peak = std::max(response.step(peakAt), y[top]);
  figures.peakSeconds = response.step(peakAt) >= y[top] ? peakAt : t[top];
  figures.overshootPercent = std::max(0.0, (peak - final) / final * 100);
  return figures;
}

}  // namespace korvel
