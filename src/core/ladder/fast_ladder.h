#pragma once

#include <complex>
#include <cstddef>
#include <limits>
#include <span>
#include <utility>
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
  // The value q is the inverse of (infinite where q is 0): S21 as the
  // general evaluator gives it divides by ω times this value instead.
  double qValue = std::numeric_limits<double>::infinity();
};

// One step of a branch network's immittance as the general walk forms it,
// on a stack of complex numbers: push 0; push a part's immittance, or add
// it to the top (a real one, a resistance or conductance `value`; ω·value
// on the imaginary axis, an inductor's impedance or a capacitor's
// admittance; or -(1/ω)·value there, the other two, `value` being the
// part's inverse); add the top to the one below; invert the top; or take
// the top into the chain as a series or a shunt arm.
enum class WalkOp : unsigned char {
  kPushZero,
  kPushReal,
  kPushImaginary,
  kPushInverseImaginary,
  kAddReal,
  kAddImaginary,
  kAddInverseImaginary,
  kAddPop,
  kInvert,
  kSeries,
  kShunt,
  // Two steps in one, where they follow each other (the complex walk's
  // steps only): push 0 and add a part's immittance; invert the top and
  // add it to the one below.
  kZeroPlusReal,
  kZeroPlusImaginary,
  kZeroPlusInverseImaginary,
  kInvertAddPop,
};
struct WalkStep {
  WalkOp op = WalkOp::kPushZero;
  int part = -1;         // whose value (or inverse) the step takes
  bool inverse = false;  // the part's inverse
};
// The deepest stack the compiled walk keeps (deeper networks are walked).
inline constexpr std::size_t kMostWalkDepth = 16;

// A ladder laid out for evaluating its transmission and reflection over
// and over, at many frequencies and with changing part values, without
// allocating: the mask's search, the tolerance trials and the comparison
// of two ladders' S21 (ladder_comparison.h) run on it.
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
// lowpass, highpass and bandpass ladders. Deeper networks (elliptic arms
// and their band images) are compiled into steps (WalkStep) that form each
// branch's reactance or susceptance as the walk part by part does, one
// step over all the frequencies. A ladder with a resistor anywhere runs
// the general complex chain, its walk compiled into the same steps, run
// sixteen frequencies at a time; the roots' chain at complex frequencies
// (chainAt) runs the same steps.
//
// What the compiled forms keep: the bits. Each of them does the walk's
// operations in the walk's order on each frequency, and nothing else, so
// evaluate() gives evaluateWalked()'s ratios and chainAt() gives
// chainAtWalked()'s values bit for bit (the walks are kept as the
// reference the tests hold them to), and every verdict of the masks is
// what the walk gives.
class FastLadder {
 public:
  explicit FastLadder(const Ladder& ladder);

  // The parts, with their designed values and names.
  const std::vector<Part>& parts() const { return parts_; }

  // The values now in force, one per part.
  std::span<const double> values() const { return values_; }

  // Replaces every part's value (`values` as long as parts()).
  void setValues(std::span<const double> values);

  double sourceResistance() const { return rSource_; }
  double loadResistance() const { return rLoad_; }

  // THE LADDER AS A CIRCUIT, for analyses of the whole network (its
  // natural frequencies): every part between two numbered nodes, 0 the
  // ground, 1 the node the source resistance drives. A series arm runs
  // from the running node to a new one, a shunt arm from the running node
  // to ground; a series join inside a branch gets a new inner node between
  // each two of its members; the load resistance hangs from the last
  // running node.
  struct Element {
    int part = 0;  // into parts()
    int from = 0;
    int to = 0;
  };
  // How a branch of a lossless ladder steps the chain, when it is one
  // step: its immittance (the impedance of a series arm, the admittance of
  // a shunt arm) at s = jω is s·p + q/s (kUniform) or 1 / (s·p + q/s)
  // (kInverted), p the value of pPart and q the inverse of qPart's (0 where
  // there is no such part). kNetwork: any other branch, or any branch of a
  // ladder with a resistor.
  enum class BranchForm { kUniform, kInverted, kNetwork };
  struct BranchCircuit {
    bool series = true;
    int from = 0;  // its terminals; a shunt arm's `to` is 0
    int to = 0;
    int firstElement = 0;  // its parts: elements[first .. first + count)
    int elementCount = 0;
    BranchForm form = BranchForm::kNetwork;
    int pPart = -1;
    int qPart = -1;
  };
  struct Circuit {
    std::vector<Element> elements;
    std::vector<BranchCircuit> branches;
    int nodeCount = 1;  // the nodes 1 .. nodeCount
    int loadNode = 1;
  };
  const Circuit& circuit() const { return circuit_; }

  // The two ratios above at each of the angular frequencies `omega`
  // (inverseOmega holding 1/ω for each, as 1.0 / ω rounds it: the walks
  // divide so), into `loss` and `reflected`, all
  // of the same length. Grows its scratch space to the longest grid it has
  // seen, and allocates nothing after that.
  void evaluate(std::span<const double> omega,
                std::span<const double> inverseOmega, std::span<double> loss,
                std::span<double> reflected);

  // The same through the walk of each branch network, part by part and
  // one frequency at a time (complex for a ladder with a resistor, real for
  // a lossless one): the reference that evaluate()'s compiled steps give
  // bit for bit.
  void evaluateWalked(std::span<const double> omega, std::span<double> loss,
                      std::span<double> reflected);

  // The same at one frequency in hertz.
  struct Ratios {
    double loss = 0;
    double reflected = 0;
  };
  Ratios at(double hertz);

  // Δ = A·RL + B + C·Rs·RL + D·Rs of the chain at a complex frequency s
  // (rad/s) and its derivative dΔ/ds, or with `reflection` the same of
  // N = A·RL + B - C·Rs·RL - D·Rs (Δ with -Rs): the natural frequencies
  // are the zeros of Δ, the zeros of S11 those of N.
  struct ChainSlope {
    std::complex<double> value;
    std::complex<double> derivative;
  };
  ChainSlope chainAt(std::complex<double> s, bool reflection) const;
  // The same by walking each branch's network part by part: the reference
  // chainAt's compiled steps (a ladder with a resistor) give bit for bit.
  ChainSlope chainAtWalked(std::complex<double> s, bool reflection) const;

  // S21 in dB at each of `hertz` into `out` (as long): bit for bit what
  // ladderResponse(ladder, hertz).s21Db gives for the ladder of the values
  // now in force, at a fraction of its cost. Every immittance is formed as
  // the general evaluator forms it, with no inverses kept: ωL and ωC,
  // -1/(ωC) and -1/(ωL) (its quotient of 1 by a purely imaginary number),
  // a join's sum in member order, -1 over the sum for a join of the other
  // kind. For a lossless ladder every one of them is purely imaginary, so
  // the chain is the same real arithmetic as evaluate()'s, eight
  // frequencies at a time where every branch is one step, and only the
  // last step, S21 = 2 sqrt(Rs RL) / Δ, takes the same complex quotient and
  // magnitude. A ladder with a resistor runs the general evaluator's
  // std::complex arithmetic part by part. (At an ideal notch, where an
  // arm's immittance is infinite, the two may give different non-numbers:
  // NaN or -infinity.)
  void s21Db(std::span<const double> hertz, std::span<double> out) const;

  // The two halves of s21Db: Δ = A·RL + B + C·Rs·RL + D·Rs of the chain at
  // each of `hertz`, bit for bit as ladderResponse holds it; and S21 in dB
  // from one Δ, 20 log10 |2 sqrt(Rs RL) / Δ| as ladderResponse forms it.
  void deltas(std::span<const double> hertz,
              std::span<std::complex<double>> out) const;
  double s21DbOf(std::complex<double> delta) const;
  // |S21|^2 = 4 Rs RL / |Δ|^2 from the same Δ, in a handful of operations:
  // within a few units in the last place of the square of what s21DbOf's
  // quotient gives (no quotient of complex numbers, no magnitude, no
  // logarithm), so it can tell which points need s21DbOf at all.
  double s21PowerOf(std::complex<double> delta) const;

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
    double qValue = std::numeric_limits<double>::infinity();  // 1 / q
  };
  struct Node {
    Join join = Join::kPart;
    int part = 0;   // for kPart
    int first = 0;  // members: children_[first .. first + count)
    int count = 0;
  };

  int addNode(const Network& network);
  void addElements(int node, int from, int to);
  double reactance(int node, double omega, double inverseOmega) const;
  double susceptance(int node, double omega, double inverseOmega) const;
  // As the general evaluator forms them (see s21Db).
  double exactReactance(int node, double omega) const;
  double exactSusceptance(int node, double omega) const;
  std::complex<double> exactImpedance(int node, std::complex<double> s) const;
  std::complex<double> exactAdmittance(int node, std::complex<double> s) const;
  std::complex<double> exactDelta(double hertz) const;

  void evaluateLossless(std::span<const double> omega,
                        std::span<const double> inverseOmega,
                        std::span<double> loss, std::span<double> reflected,
                        bool walked = false);
  // A lossless kNetwork branch's reactance (series) or susceptance at
  // every frequency into x, by its compiled steps.
  void networkImmittance(std::size_t first, std::size_t count, const double* w,
                         const double* iw, std::size_t n, double* x);
  void evaluateGeneral(std::span<const double> omega, std::span<double> loss,
                       std::span<double> reflected) const;
  void compileWalk(int node, bool impedance, int& depth, int& most,
                   std::vector<WalkStep>& out);

  std::vector<Part> parts_;
  std::vector<double> values_;
  std::vector<double> inverses_;  // 1 / value
  std::vector<Node> nodes_;
  std::vector<int> children_;
  std::vector<Branch> branches_;
  Circuit circuit_;
  // The branches as steps, when every one is uniform or inverted (empty
  // otherwise): the chain then runs block by block.
  std::vector<LosslessStep> steps_;
  // A ladder with a resistor: its walk compiled, run sixteen frequencies at
  // a time (empty for a lossless ladder, or one too deep for the stack).
  std::vector<WalkStep> walk_;
  std::vector<double> walkValues_;  // each step's number, from the values
  // A lossless ladder's deeper networks (elliptic arms and their band
  // images), compiled the same way and run in real arithmetic over a whole
  // grid at once (empty where a network is too deep for the stack).
  std::vector<WalkStep> networkSteps_;
  // Each branch's steps, networkSteps_[first .. first + count) (none for a
  // branch of one step; empty when no branch has any).
  std::vector<std::pair<std::size_t, std::size_t>> networkSpans_;
  std::vector<double> networkValues_;
  std::vector<double> networkStack_;  // kMostWalkDepth rows of the grid
  std::vector<double> networkX_;
  double rSource_ = 0;
  double rLoad_ = 0;
  bool lossless_ = true;
  std::vector<double> a_, b_, c_, d_;  // the lossless chain's scratch
};

}  // namespace korvel
