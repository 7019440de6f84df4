#pragma once

// The response of a ladder network between a source and a load resistance,
// evaluated from its components alone: a chain of ABCD matrices in complex
// doubles. Tests use it to show that a designed filter filters, without
// restating the design formulas.

#include <cmath>
#include <complex>
#include <vector>

namespace korvel::testing {

using Complex = std::complex<double>;

// One branch of a ladder: a series branch (between two ladder nodes) or a
// shunt branch (from a node to ground), made of an inductance and a
// capacitance, in series or in parallel with each other. A value of 0 means
// the part is absent: a plain inductor has capacitance 0, a plain capacitor
// inductance 0.
struct LadderBranch {
  bool series = true;              // true: series branch; false: shunt
  bool resonatorParallel = false;  // L parallel to C (else L in series with C)
  double inductance = 0;           // henries
  double capacitance = 0;          // farads

  // Impedance and admittance at angular frequency omega (rad/s).
  Complex impedance(double omega) const {
    const Complex s(0.0, omega);
    if (resonatorParallel && capacitance != 0) return 1.0 / admittance(omega);
    Complex z = s * inductance;
    if (capacitance != 0) z += 1.0 / (s * capacitance);
    return z;
  }
  Complex admittance(double omega) const {
    const Complex s(0.0, omega);
    if (!resonatorParallel && inductance != 0) return 1.0 / impedance(omega);
    Complex y = s * capacitance;
    if (inductance != 0) y += 1.0 / (s * inductance);
    return y;
  }
};

// A lowpass ladder from element values g(1..n) (index 0 unused): element 1
// is a series inductor when `seriesFirst`, else a shunt capacitor, and the
// kinds alternate from there.
template <typename Values>
std::vector<LadderBranch> lowpassLadder(const Values& g, int n,
                                        bool seriesFirst) {
  std::vector<LadderBranch> ladder;
  bool series = seriesFirst;
  for (int i = 1; i <= n; ++i) {
    LadderBranch branch;
    branch.series = series;
    if (series) {
      branch.inductance = g[static_cast<std::size_t>(i)];
    } else {
      branch.capacitance = g[static_cast<std::size_t>(i)];
    }
    ladder.push_back(branch);
    series = !series;
  }
  return ladder;
}

// Transducer power gain |S21|^2 of the ladder between a source resistance
// rSource and a load rLoad at angular frequency omega: the power reaching
// the load over the power the source could deliver to a matched load.
//   4 Rs RL / |A RL + B + C Rs RL + D Rs|^2
inline double transducerGain(const std::vector<LadderBranch>& ladder,
                             double rSource, double rLoad, double omega) {
  Complex a = 1, b = 0, c = 0, d = 1;
  for (const LadderBranch& branch : ladder) {
    // Multiply the chain on the right by the branch's matrix.
    if (branch.series) {
      const Complex z = branch.impedance(omega);
      b = a * z + b;
      d = c * z + d;
    } else {
      const Complex y = branch.admittance(omega);
      a = a + b * y;
      c = c + d * y;
    }
  }
  const Complex denominator = a * rLoad + b + c * rSource * rLoad + d * rSource;
  return 4.0 * rSource * rLoad / std::norm(denominator);
}

// The same gain in decibels (negative: loss).
inline double transducerGainDb(const std::vector<LadderBranch>& ladder,
                               double rSource, double rLoad, double omega) {
  return 10.0 * std::log10(transducerGain(ladder, rSource, rLoad, omega));
}

}  // namespace korvel::testing
