#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/ladder/ladder_response.h"

namespace korvel {

// One branch of a lossless ladder as the chain steps through it: its
// immittance is ω·p - q/ω, or -1 over that when inverted, in a series or a
// shunt arm.
struct LosslessStep {
  double p = 0;
  double q = 0;
  bool series = true;
  bool inverted = false;
};

// A ladder laid out for evaluating its transmission and reflection over
// and over, at many frequencies and with changing part values, without
// allocating: the mask's search and the tolerance trials run on it.
//
// Its parts are those of ladderParts(ladder), in that order; their values
// can be replaced as a whole (setValues) while the topology stays. At each
// frequency it gives the two power ratios the masks are judged by:
//   loss        1 / |S21|^2 = |Δ|^2 / (4 Rs RL)   (10 log10: insertion loss)
//   reflected   |S11|^2 · loss = |N|^2 / (4 Rs RL)
// with Δ and N = A·RL + B - C·Rs·RL - D·Rs from the chain of ABCD matrices,
// as twoPortResponse computes them.
//
// A ladder of inductors and capacitors only is lossless: every branch's
// immittance is purely imaginary, so A and D stay real and B and C purely
// imaginary, and the chain runs on four real numbers per frequency. Each
// branch whose network is a single part, or an L and a C in series or in
// parallel, is then one step over all the frequencies,
//   a series arm of reactance X:   b += a·X,  d -= c·X
//   a shunt arm of susceptance Y:  a -= b·Y,  c += d·Y
// with X (or Y) = ω·p - q/ω for two numbers p and q set from the values
// (a series L: p = L; a series C: q = 1/C; a series LC: both; a shunt
// parallel LC: p = C, q = 1/L), or -1 over it for the duals (a parallel
// LC in a series arm, a series LC in a shunt arm): no division at all for
// lowpass, highpass and bandpass ladders. Deeper networks (elliptic arms)
// are walked part by part. A ladder with a resistor anywhere runs the
// general complex chain.
class FastLadder {
 public:
  explicit FastLadder(const Ladder& ladder);

  // The parts, with their designed values and names.
  const std::vector<Part>& parts() const { return parts_; }

  // The values now in force, one per part.
  std::span<const double> values() const { return values_; }

  // Replaces every part's value (`values` as long as parts()).
  void setValues(std::span<const double> values);

  // The two ratios above at each of the angular frequencies `omega`
  // (inverseOmega holding 1/ω for each), into `loss` and `reflected`, all
  // of the same length. Grows its scratch space to the longest grid it has
  // seen, and allocates nothing after that.
  void evaluate(std::span<const double> omega,
                std::span<const double> inverseOmega, std::span<double> loss,
                std::span<double> reflected);

  // The same at one frequency in hertz.
  struct Ratios {
    double loss = 0;
    double reflected = 0;
  };
  Ratios at(double hertz);

 private:
  enum class Step {
    kUniform,   // ω·p - q/ω in its own arm
    kInverted,  // -1 / (ω·p - q/ω)
    kNetwork,   // walked part by part
  };
  struct Branch {
    bool series = true;
    Step step = Step::kNetwork;
    int root = 0;  // the branch's network in nodes_
    // For kUniform and kInverted: the part whose value is p and the one
    // whose inverse is q (-1 for none, leaving that number 0).
    int pPart = -1;
    int qPart = -1;
    double p = 0;
    double q = 0;
  };
  struct Node {
    Join join = Join::kPart;
    int part = 0;   // for kPart
    int first = 0;  // members: children_[first .. first + count)
    int count = 0;
  };

  int addNode(const Network& network);
  double reactance(int node, double omega, double inverseOmega) const;
  double susceptance(int node, double omega, double inverseOmega) const;

  void evaluateLossless(std::span<const double> omega,
                        std::span<const double> inverseOmega,
                        std::span<double> loss, std::span<double> reflected);
  void evaluateGeneral(std::span<const double> omega, std::span<double> loss,
                       std::span<double> reflected) const;

  std::vector<Part> parts_;
  std::vector<double> values_;
  std::vector<double> inverses_;  // 1 / value
  std::vector<Node> nodes_;
  std::vector<int> children_;
  std::vector<Branch> branches_;
  // The branches as steps, when every one is uniform or inverted (empty
  // otherwise): the chain then runs block by block.
  std::vector<LosslessStep> steps_;
  double rSource_ = 0;
  double rLoad_ = 0;
  bool lossless_ = true;
  std::vector<double> a_, b_, c_, d_;  // the lossless chain's scratch
};

}  // namespace korvel
