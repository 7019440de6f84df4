#pragma once

#include <complex>
#include <span>
#include <vector>

#include "core/ladder/fast_ladder.h"

namespace korvel {

// THE RESPONSE IN FACTORS
//
// The loss ratio of a ladder, L = |Δ(jω)|² / (4 Rs RL), and the reflected
// ratio R = |N(jω)|² / (4 Rs RL) (fast_ladder.h) are rational in s = jω.
// With the network's nodal matrix Y(s) = G + sC (node voltages and
// inductor currents: modified nodal analysis, the source shorted through
// Rs), S21 is a cofactor of Y over its determinant, so
//   Δ(s) ∝ det Y(s) / D(s)
// where the roots of det Y are the ladder's natural frequencies (the poles
// of S21) and the roots of D are the poles of the branches' immittances
// (the impedance of a series arm, the admittance of a shunt arm): the
// branch resonances, where S21 has its zeros. N is Δ with -Rs in place of
// Rs, so the roots of its numerator (the zeros of S11) are the natural
// frequencies of the same network driven through a negative source
// resistance, over the same D. Every root λ of these polynomials
// contributes to ln L, ln R or ln(R/L) one factor
//   ln |jω - λ|² = ln((f - c)² + w²)  + a constant,
// c = Im λ / 2π its centre and w = |Re λ| / 2π its width, in hertz (a pair
// of complex roots gives the factors at +c and -c). So, up to a constant,
//   ln L     = Σ modes - Σ zeros
//   ln(R/L)  = Σ reflection zeros - Σ modes.
// The mask's search (mask_search.h) bounds the curvature of these sums
// between its points from the factors.
struct ResponseFactor {
  double centreHz = 0;
  double widthHz = 0;
  // How far the true root may lie from the one computed, in hertz: the
  // roots are found to about kRootError of their size (or of the
  // reference frequency, for a root near 0 Hz).
  double errorHz = 0;
};
inline constexpr double kRootError = 1e-9;

// The factors of one ladder, for the values in force when compute() ran.
// The scratch space is kept, so that computing them again for new values
// of the same ladder allocates nothing.
class LadderFactors {
 public:
  // Computes the natural frequencies and the branch resonances, and with
  // `reflection` the zeros of S11, for the ladder's values now in force.
  // The nodal matrices are scaled to `referenceHz` (a frequency of the
  // bands that matter, so that the matrices hold numbers near 1) and to
  // the source resistance. False when an eigenvalue problem did not
  // converge; the factors are then incomplete.
  bool compute(const FastLadder& ladder, double referenceHz, bool reflection);

  // The factors for the ladder's values now in force, followed from
  // `nominal`'s (the same ladder at other values) by Newton's method on
  // Δ and N. True only when every root is accounted for; false leaves
  // the factors to compute().
  bool follow(const FastLadder& ladder, const LadderFactors& nominal);

  std::span<const ResponseFactor> modes() const { return modes_; }
  std::span<const ResponseFactor> zeros() const { return zeros_; }
  std::span<const ResponseFactor> reflectionZeros() const {
    return reflectionZeros_;
  }

 private:
  // The roots of det(G + sC) of the circuit's elements `elements` (nodes
  // renumbered by `node`, -1 for ground) with `sourceConductance` from
  // `sourceNode` to ground and `loadConductance` from `loadNode` (both in
  // the scaled units; no termination where the node is -1), in the scaled
  // frequency s / ω_ref, each pair of complex roots once, by the one above
  // the real axis.
  bool nodalRoots(const FastLadder& ladder,
                  std::span<const FastLadder::Element> elements,
                  std::span<const int> node, int nodeCount, int sourceNode,
                  double sourceConductance, int loadNode,
                  double loadConductance,
                  std::vector<std::complex<double>>& out);
  // The poles of every branch's immittance, into zeroRoots_ and zeros_.
  bool branchZeros(const FastLadder& ladder);
  // Newton's method on Δ (or N) from `root` until it settles.
  bool settle(const FastLadder& ladder, bool reflection,
              std::complex<double>& root) const;
  // Every root settled, no two on one, and together with the branches'
  // poles they give Δ'/Δ (or N'/N) at a point off both axes.
  bool followAll(const FastLadder& ladder, bool reflection,
                 std::vector<std::complex<double>>& roots) const;
  bool consistent(const FastLadder& ladder, bool reflection,
                  std::span<const std::complex<double>> roots) const;

  double referenceHz_ = 1;
  double scaleOhms_ = 1;
  bool hasReflection_ = false;
  std::vector<ResponseFactor> modes_;
  std::vector<ResponseFactor> zeros_;
  std::vector<ResponseFactor> reflectionZeros_;
  std::vector<std::complex<double>> modeRoots_;
  std::vector<std::complex<double>> zeroRoots_;
  std::vector<std::complex<double>> reflectionRoots_;
  struct ZeroGroup {
    std::complex<double> root;
    int count = 0;
  };
  std::vector<ZeroGroup> zeroGroups_;  // zeroRoots_, equal ones together
  // The roots other values start from, settled; and whether they can.
  bool followed_ = false;
  std::vector<std::complex<double>> followedModes_;
  std::vector<std::complex<double>> followedReflection_;
  std::vector<double> g_, c_, m_;
  std::vector<int> pivot_;
  std::vector<int> node_;
  std::vector<std::complex<double>> eigenvalues_;
};

// The eigenvalues of the real n × n matrix `a` (row by row, overwritten)
// into `out`: balanced, brought to Hessenberg form by stabilized
// elimination and reduced by the shifted double-step QR iteration
// (Francis). False when an eigenvalue needs more than 60 iterations.
bool realEigenvalues(std::span<double> a, int n,
                     std::vector<std::complex<double>>& out);

}  // namespace korvel
