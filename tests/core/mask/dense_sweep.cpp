/*
 * Reduces a ladder to a list of series and shunt networks, computes its response one frequency at
 * a time, and looks for the worst point of a band. The chain is built once and only read
 * afterwards, so the same one serves every band and sample. Samples are compared as badness, a
 * power ratio in which larger is worse; one maximum search therefore fits all three band kinds,
 * and decibels are formed only for the results.
 */
#include "dense_sweep.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace korvel::testing {
namespace {

// The evaluator: the ABCD chain of the branch networks, each network's
// impedance from its parts (jωL, 1/(jωC), R) joined in series (sums) and
// in parallel (inverse of the sum of inverses); in real arithmetic for a
// lossless ladder (A and D real, B and C imaginary), in complex arithmetic
// written out otherwise.
struct Cx {
  double re = 0;
  double im = 0;
};
Cx operator+(Cx a, Cx b) { return {a.re + b.re, a.im + b.im}; }
Cx operator-(Cx a, Cx b) { return {a.re - b.re, a.im - b.im}; }
Cx operator*(Cx a, Cx b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
Cx operator*(Cx a, double k) { return {a.re * k, a.im * k}; }
Cx inverse(Cx a) {
  const double n = a.re * a.re + a.im * a.im;
  return {a.re / n, -a.im / n};
}
double norm(Cx a) { return a.re * a.re + a.im * a.im; }

Cx impedanceOf(const Network& network, double omega) {
  switch (network.join) {
    case Join::kPart:
      switch (network.part.kind) {
        case PartKind::kInductor:
          return {0.0, omega * network.part.value};
        case PartKind::kCapacitor:
          return {0.0, -1.0 / (omega * network.part.value)};
        case PartKind::kResistor:
          return {network.part.value, 0.0};
      }
      return {};
    case Join::kSeries: {
      Cx sum;
      for (const Network& m : network.members)
        sum = sum + impedanceOf(m, omega);
      return sum;
    }
    case Join::kParallel: {
      Cx sum;
      for (const Network& m : network.members) {
        sum = sum + inverse(impedanceOf(m, omega));
      }
      return inverse(sum);
    }
  }
  return {};
}

// A lossless network's reactance X (Z = jX).
double reactanceOf(const Network& network, double omega) {
  switch (network.join) {
    case Join::kPart:
      // Whatever is not an inductor is taken for a capacitor here, so a network with a resistor
      // must go through impedanceOf instead; the chain's lossless flag makes that choice.
      return network.part.kind == PartKind::kInductor
                 ? omega * network.part.value
                 : -1.0 / (omega * network.part.value);
    case Join::kSeries: {
      double sum = 0;
      for (const Network& m : network.members) sum += reactanceOf(m, omega);
      return sum;
    }
    case Join::kParallel: {
      double sum = 0;  // the susceptance: Y = jB, B = -1/X a member
      for (const Network& m : network.members) {
        sum -= 1.0 / reactanceOf(m, omega);
      }
      // Two members of X = 2 ohms sum to B = -1, which gives X = 1 ohm.
      return -1.0 / sum;
    }
  }
  return 0;
}

bool hasResistor(const Network& network) {
  if (network.join == Join::kPart) {
    return network.part.kind == PartKind::kResistor;
  }
  for (const Network& m : network.members) {
    if (hasResistor(m)) return true;
  }
  return false;
}

}  // namespace

Chain chainOf(const Ladder& ladder) {
  Chain chain;
  const Ladder general = generalLadder(ladder);
  for (const LadderBranch& b : general.branches) {
    // The network is copied because general is local to this function. networks and series grow
    // together and share an index.
    chain.networks.push_back(*b.network);
    chain.series.push_back(b.series);
    // One resistor anywhere in the ladder, whatever its value, moves the whole chain to complex
    // arithmetic.
    if (hasResistor(*b.network)) chain.lossless = false;
  }
  chain.rs = ladder.rSource;
  chain.rl = ladder.rLoad;
  return chain;
}

double badnessAt(const Chain& chain, BandKind kind, double hertz) {
  const double omega = 2 * std::numbers::pi * hertz;
  const double rs = chain.rs;
  const double rl = chain.rl;
  double delta2 = 0;
  double reflected2 = 0;
  if (chain.lossless) {
    // Starts from the identity matrix; b and c hold the imaginary parts of B and C. Each branch
    // multiplies on the right, so the networks must stay in ladder order.
    double a = 1, b = 0, c = 0, d = 1;
    for (std::size_t i = 0; i < chain.networks.size(); ++i) {
      const double x = reactanceOf(chain.networks[i], omega);
      if (chain.series[i]) {
        b += a * x;  // B += A·jX
        d -= c * x;  // D += jc·jX
      } else {
        const double y = -1.0 / x;  // Y = 1/(jX) = j(-1/X)
        a -= b * y;
        c += d * y;
      }
    }
    // Δ = A·RL + B + C·Rs·RL + D·Rs, split into real and imaginary parts; N has the signs of C and
    // D reversed. With no branches and 50 ohms at both ends, Δ = 100 and N = 0, so the loss ratio
    // is 10000 / (4·50·50) = 1, or 0 dB.
    const double dr = a * rl + d * rs;
    const double di = b + c * rs * rl;
    const double nr = a * rl - d * rs;
    const double ni = b - c * rs * rl;
    delta2 = dr * dr + di * di;
    reflected2 = nr * nr + ni * ni;
  } else {
    Cx a{1, 0}, b, c, d{1, 0};
    for (std::size_t i = 0; i < chain.networks.size(); ++i) {
      const Cx z = impedanceOf(chain.networks[i], omega);
      if (chain.series[i]) {
        b = b + a * z;
        d = d + c * z;
      } else {
        const Cx y = inverse(z);
        a = a + b * y;
        c = c + d * y;
      }
    }
    delta2 = norm(a * rl + b + c * (rs * rl) + d * rs);
    reflected2 = norm(a * rl + b - c * (rs * rl) - d * rs);
  }
  switch (kind) {
    case BandKind::kPass:
      return delta2 / (4 * rs * rl);
    case BandKind::kStop:
      return 4 * rs * rl / delta2;
    case BandKind::kReturnLoss:
      return reflected2 / delta2;
  }
  return 0;
}

double dbOf(BandKind kind, double badness) {
  // Stop band and return loss badness are inverse to the quantity reported, hence the minus sign:
  // a badness of 0.01 is 20 dB.
  return kind == BandKind::kPass ? 10 * std::log10(badness)
                                 : -10 * std::log10(badness);
}

double bandDbAt(const Chain& chain, BandKind kind, double hertz) {
  return dbOf(kind, badnessAt(chain, kind, hertz));
}

Worst sweepWorst(const Chain& chain, const MaskBand& band, int points) {
  std::vector<double> hertz(static_cast<std::size_t>(points));
  std::vector<double> bad(static_cast<std::size_t>(points));
  const double ratio =
      std::pow(band.upperHz / band.lowerHz, 1.0 / (points - 1));
  double f = band.lowerHz;
  for (std::size_t i = 0; i < hertz.size(); ++i, f *= ratio) hertz[i] = f;
  // Repeated multiplication gathers rounding, so the last point is set to the exact upper edge.
  hertz.back() = band.upperHz;
  double top = 0;
  std::size_t topAt = 0;
  for (std::size_t i = 0; i < hertz.size(); ++i) {
    bad[i] = badnessAt(chain, band.kind, hertz[i]);
    if (bad[i] > top) {
      top = bad[i];
      topAt = i;
    }
  }
  Worst worst{dbOf(band.kind, top), hertz[topAt]};
  double worstBad = top;
  for (std::size_t i = 0; i < hertz.size(); ++i) {
    if (bad[i] < top / 1.023) continue;
    // Only a strictly larger neighbour rules a sample out, so equal samples on a flat top are all
    // refined.
    if (i > 0 && bad[i - 1] > bad[i]) continue;
    if (i + 1 < hertz.size() && bad[i + 1] > bad[i]) continue;
    // At a band edge the bracket stops at the edge itself, which keeps the search inside the band.
    double lo = hertz[i == 0 ? 0 : i - 1];
    double hi = hertz[std::min(i + 1, hertz.size() - 1)];
    const double g = (3 - std::sqrt(5.0)) / 2;
    double x1 = lo + g * (hi - lo);
    double x2 = hi - g * (hi - lo);
    double f1 = badnessAt(chain, band.kind, x1);
    double f2 = badnessAt(chain, band.kind, x2);
    for (int step = 0; step < 200 && hi - lo > 1e-13 * hi; ++step) {
      // The maximum is taken to lie in the part around the larger probe. The golden ratio puts the
      // surviving probe where the next step needs one, so each step costs one new evaluation and
      // leaves 0.618 of the width.
      if (f1 > f2) {
        hi = x2;
        x2 = x1;
        f2 = f1;
        x1 = lo + g * (hi - lo);
        f1 = badnessAt(chain, band.kind, x1);
      } else {
        lo = x1;
        x1 = x2;
        f1 = f2;
        x2 = hi - g * (hi - lo);
        f2 = badnessAt(chain, band.kind, x2);
      }
    }
    for (const auto& [x, b] : {std::pair{x1, f1}, std::pair{x2, f2}}) {
      // The best sample stands unless a refined probe is strictly worse, so refinement cannot lose
      // ground.
      if (b > worstBad) {
        worstBad = b;
        worst = {dbOf(band.kind, b), x};
      }
    }
  }
  return worst;
}

}  // namespace korvel::testing
