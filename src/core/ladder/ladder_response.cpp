#include "core/ladder/ladder_response.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <numbers>
#include <optional>
#include <string>
#include <utility>

#include "core/circuit/circuit_files.h"
#include "core/circuit/written_numbers.h"
#include "core/prototype/prototypes.h"
#include "core/transform/transformations.h"
#include "numtext/number_text.h"

namespace korvel {
namespace {

using Complex = std::complex<double>;

// THE FIRST EVALUATOR: S21 and S11 in std::complex arithmetic, the numbers
// ladderResponse has always given (the batch command's figures).

Complex exactPartImpedance(const Part& part, Complex s) {
  switch (part.kind) {
    case PartKind::kInductor:
      return s * part.value;
    case PartKind::kCapacitor:
      return 1.0 / (s * part.value);
    case PartKind::kResistor:
      return part.value;
  }
  return 0.0;
}

Complex exactPartAdmittance(const Part& part, Complex s) {
  switch (part.kind) {
    case PartKind::kInductor:
      return 1.0 / (s * part.value);
    case PartKind::kCapacitor:
      return s * part.value;
    case PartKind::kResistor:
      return 1.0 / part.value;
  }
  return 0.0;
}

Complex exactAdmittance(const Network& network, Complex s);

// Impedances add in series; a parallel join's impedance is the inverse of
// its admittance. Members are taken in order, so series(L, C) gives
// sL + 1/(sC) exactly as the shorthand resonator does.
Complex exactImpedance(const Network& network, Complex s) {
  switch (network.join) {
    case Join::kPart:
      return exactPartImpedance(network.part, s);
    case Join::kSeries: {
      Complex total = 0.0;
      for (std::size_t i = 0; i < network.members.size(); ++i) {
        const Complex z = exactImpedance(network.members[i], s);
        total = i == 0 ? z : total + z;
      }
      return total;
    }
    case Join::kParallel:
      return 1.0 / exactAdmittance(network, s);
  }
  return 0.0;
}

Complex exactAdmittance(const Network& network, Complex s) {
  switch (network.join) {
    case Join::kPart:
      return exactPartAdmittance(network.part, s);
    case Join::kParallel: {
      Complex total = 0.0;
      for (std::size_t i = 0; i < network.members.size(); ++i) {
        const Complex y = exactAdmittance(network.members[i], s);
        total = i == 0 ? y : total + y;
      }
      return total;
    }
    case Join::kSeries:
      return 1.0 / exactImpedance(network, s);
  }
  return 0.0;
}

// A branch given by its shorthand alone, as the first evaluator computed
// it (the same operations, so the same digits).
Complex shorthandImpedance(const LadderBranch& branch, Complex s) {
  switch (branch.kind) {
    case BranchKind::kInductor:
      return s * branch.inductance;
    case BranchKind::kCapacitor:
      return 1.0 / (s * branch.capacitance);
    case BranchKind::kSeriesResonator:
      return s * branch.inductance + 1.0 / (s * branch.capacitance);
    case BranchKind::kParallelResonator:
      return 1.0 / (s * branch.capacitance + 1.0 / (s * branch.inductance));
    case BranchKind::kNetwork:
      break;
  }
  return 0.0;
}

Complex shorthandAdmittance(const LadderBranch& branch, Complex s) {
  switch (branch.kind) {
    case BranchKind::kInductor:
      return 1.0 / (s * branch.inductance);
    case BranchKind::kCapacitor:
      return s * branch.capacitance;
    case BranchKind::kSeriesResonator:
      return 1.0 / (s * branch.inductance + 1.0 / (s * branch.capacitance));
    case BranchKind::kParallelResonator:
      return s * branch.capacitance + 1.0 / (s * branch.inductance);
    case BranchKind::kNetwork:
      break;
  }
  return 0.0;
}

// The chain of ABCD matrices from the source side and the S21 and S11 it
// gives between Rs and RL.
struct ExactResponse {
  Complex s21;
  Complex s11;
};
ExactResponse exactResponse(const Ladder& ladder, double hertz) {
  const double omega = 2.0 * std::numbers::pi * hertz;
  const Complex s(0.0, omega);
  Complex a = 1.0, b = 0.0, c = 0.0, d = 1.0;
  for (const LadderBranch& branch : ladder.branches) {
    // The chain times the branch's matrix, on the right.
    if (branch.series) {
      const Complex z = branch.network ? exactImpedance(*branch.network, s)
                                       : shorthandImpedance(branch, s);
      b = a * z + b;
      d = c * z + d;
    } else {
      const Complex y = branch.network ? exactAdmittance(*branch.network, s)
                                       : shorthandAdmittance(branch, s);
      a = a + b * y;
      c = c + d * y;
    }
  }
  const double rs = ladder.rSource;
  const double rl = ladder.rLoad;
  const Complex forward = a * rl + b;
  const Complex backward = c * rs * rl + d * rs;
  const Complex denominator = forward + backward;
  return {2.0 * std::sqrt(rs * rl) / denominator,
          (forward - backward) / denominator};
}

// An impedance or admittance at one frequency and its derivative with
// respect to ω.
struct Immittance {
  Complex value;
  Complex slope;
};

// THE SWEEP EVALUATOR
//
// The same chain, its derivative and the same S-parameters, with the
// complex arithmetic written out: std::complex's product and quotient guard
// against infinities and overflow, the quotient through a library call that
// costs more than the rest of a branch, and a ladder's values stay far from
// those limits. A network is evaluated by walking its tree (one point) or
// by running the steps it compiles to (a sweep); both do the same
// operations in the same order, so they give the same digits.

Complex times(Complex x, Complex y) {
  return {x.real() * y.real() - x.imag() * y.imag(),
          x.real() * y.imag() + x.imag() * y.real()};
}

// 1/z by Smith's method: no overflow in |z|², and exact for a purely real
// or purely imaginary z (1/(jx) = -j/x).
Complex reciprocal(Complex z) {
  const double c = z.real();
  const double d = z.imag();
  if (std::fabs(c) >= std::fabs(d)) {
    const double r = d / c;
    const double denominator = c + d * r;
    return {1.0 / denominator, -r / denominator};
  }
  const double r = c / d;
  const double denominator = c * r + d;
  return {r / denominator, -1.0 / denominator};
}

// The frequency as the parts need it: ω and 1/ω.
struct Omega {
  double omega;
  double inverse;
};
Omega omegaAt(double hertz) {
  const double omega = 2.0 * std::numbers::pi * hertz;
  return {omega, 1.0 / omega};
}

// A part's value x and 1/x: the steps of a sweep hold both, so that a
// point needs no division per part.
struct PartValue {
  PartKind kind;
  double value;
  double inverse;
};
PartValue partValueOf(const Part& part) {
  return {part.kind, part.value, 1.0 / part.value};
}

// An immittance jωx (an inductor's Z, a capacitor's Y), d/dω = jx; and
// 1/(jωx) = -j/(ωx) (a capacitor's Z, an inductor's Y), d/dω = j/(ω²x).
Immittance reactive(double x, Omega w) {
  return {{0.0, w.omega * x}, {0.0, x}};
}
Immittance inverseReactive(double inverseX, Omega w) {
  const double v = -(inverseX * w.inverse);
  return {{0.0, v}, {0.0, -(v * w.inverse)}};
}

Immittance sum(const Immittance& x, const Immittance& y) {
  return {x.value + y.value, x.slope + y.slope};
}

// 1/x and its slope -x'/x².
Immittance inverted(const Immittance& x) {
  const Complex value = reciprocal(x.value);
  return {value, -times(x.slope, times(value, value))};
}

Immittance fastPartImpedance(const PartValue& p, Omega w) {
  switch (p.kind) {
    case PartKind::kInductor:
      return reactive(p.value, w);
    case PartKind::kCapacitor:
      return inverseReactive(p.inverse, w);
    case PartKind::kResistor:
      return {{p.value, 0.0}, {0.0, 0.0}};
  }
  return {};
}

Immittance fastPartAdmittance(const PartValue& p, Omega w) {
  switch (p.kind) {
    case PartKind::kInductor:
      return inverseReactive(p.inverse, w);
    case PartKind::kCapacitor:
      return reactive(p.value, w);
    case PartKind::kResistor:
      return {{p.inverse, 0.0}, {0.0, 0.0}};
  }
  return {};
}

Immittance fastAdmittance(const Network& network, Omega w);

// Members in order: the first, then each next one added to the sum.
Immittance fastImpedance(const Network& network, Omega w) {
  switch (network.join) {
    case Join::kPart:
      return fastPartImpedance(partValueOf(network.part), w);
    case Join::kSeries: {
      Immittance total{};
      for (std::size_t i = 0; i < network.members.size(); ++i) {
        const Immittance z = fastImpedance(network.members[i], w);
        total = i == 0 ? z : sum(total, z);
      }
      return total;
    }
    case Join::kParallel:
      return inverted(fastAdmittance(network, w));
  }
  return {};
}

Immittance fastAdmittance(const Network& network, Omega w) {
  switch (network.join) {
    case Join::kPart:
      return fastPartAdmittance(partValueOf(network.part), w);
    case Join::kParallel: {
      Immittance total{};
      for (std::size_t i = 0; i < network.members.size(); ++i) {
        const Immittance y = fastAdmittance(network.members[i], w);
        total = i == 0 ? y : sum(total, y);
      }
      return total;
    }
    case Join::kSeries:
      return inverted(fastImpedance(network, w));
  }
  return {};
}

// A shorthand branch is the network of its L and then its C.
PartValue shorthandInductor(const LadderBranch& branch) {
  return {PartKind::kInductor, branch.inductance, 1.0 / branch.inductance};
}
PartValue shorthandCapacitor(const LadderBranch& branch) {
  return {PartKind::kCapacitor, branch.capacitance, 1.0 / branch.capacitance};
}

Immittance fastShorthand(const LadderBranch& branch, bool impedance, Omega w) {
  const PartValue l = shorthandInductor(branch);
  const PartValue c = shorthandCapacitor(branch);
  switch (branch.kind) {
    case BranchKind::kInductor:
      return impedance ? fastPartImpedance(l, w) : fastPartAdmittance(l, w);
    case BranchKind::kCapacitor:
      return impedance ? fastPartImpedance(c, w) : fastPartAdmittance(c, w);
    case BranchKind::kSeriesResonator: {
      const Immittance z =
          sum(fastPartImpedance(l, w), fastPartImpedance(c, w));
      return impedance ? z : inverted(z);
    }
    case BranchKind::kParallelResonator: {
      const Immittance y =
          sum(fastPartAdmittance(l, w), fastPartAdmittance(c, w));
      return impedance ? inverted(y) : y;
    }
    case BranchKind::kNetwork:
      break;
  }
  return {};
}

// The chain [a b; c d] and its derivative, times a branch on the right.
struct Chain {
  Complex a{1.0, 0.0}, b{0.0, 0.0}, c{0.0, 0.0}, d{1.0, 0.0};
  Complex da{0.0, 0.0}, db{0.0, 0.0}, dc{0.0, 0.0}, dd{0.0, 0.0};

  void series(const Immittance& z) {
    db = times(da, z.value) + times(a, z.slope) + db;
    dd = times(dc, z.value) + times(c, z.slope) + dd;
    b = times(a, z.value) + b;
    d = times(c, z.value) + d;
  }
  void shunt(const Immittance& y) {
    da = da + times(db, y.value) + times(b, y.slope);
    dc = dc + times(dd, y.value) + times(d, y.slope);
    a = a + times(b, y.value);
    c = c + times(d, y.value);
  }

  // The same for a lossless branch, Z = jx or Y = jx with slope jx': the
  // products with a purely imaginary factor, as `times` gives them.
  static Complex timesImaginary(Complex u, double x) {
    return {-(u.imag() * x), u.real() * x};
  }
  void seriesReactance(double x, double slope) {
    db = timesImaginary(da, x) + timesImaginary(a, slope) + db;
    dd = timesImaginary(dc, x) + timesImaginary(c, slope) + dd;
    b = timesImaginary(a, x) + b;
    d = timesImaginary(c, x) + d;
  }
  void shuntSusceptance(double x, double slope) {
    da = da + timesImaginary(db, x) + timesImaginary(b, slope);
    dc = dc + timesImaginary(dd, x) + timesImaginary(d, slope);
    a = a + timesImaginary(b, x);
    c = c + timesImaginary(d, x);
  }
};

TwoPortResponse terminated(const Chain& chain, double rs, double rl,
                           double hertz) {
  const Complex forward = chain.a * rl + chain.b;
  const Complex backward = chain.c * (rs * rl) + chain.d * rs;
  const Complex denominator = forward + backward;
  const Complex inverse = reciprocal(denominator);
  TwoPortResponse response;
  response.hertz = hertz;
  response.s21 = 2.0 * std::sqrt(rs * rl) * inverse;
  response.s12 = response.s21;
  response.s11 = times(forward - backward, inverse);
  response.s22 = times(
      chain.b + chain.d * rs - chain.a * rl - chain.c * (rs * rl), inverse);
  // arg S21 = const - arg Δ, so -d(arg S21)/dω = Im(Δ'/Δ).
  const Complex slope =
      chain.da * rl + chain.db + chain.dc * (rs * rl) + chain.dd * rs;
  response.groupDelay = times(slope, inverse).imag();
  return response;
}

TwoPortResponse fastResponse(const Ladder& ladder, double hertz) {
  const Omega w = omegaAt(hertz);
  Chain chain;
  for (const LadderBranch& branch : ladder.branches) {
    if (branch.series) {
      chain.series(branch.network ? fastImpedance(*branch.network, w)
                                  : fastShorthand(branch, true, w));
    } else {
      chain.shunt(branch.network ? fastAdmittance(*branch.network, w)
                                 : fastShorthand(branch, false, w));
    }
  }
  return terminated(chain, ladder.rSource, ladder.rLoad, hertz);
}

// A ladder compiled for a sweep: one step per part, join and branch, in the
// order the tree walk takes them, run on a small stack of immittances.
enum class Step : unsigned char {
  kFlatBranch,      // a branch of parts in one join, in registers
  kPartImpedance,   // push the part's Z
  kPartAdmittance,  // push the part's Y
  kAdd,             // replace the top two by their sum
  kInvert,          // replace the top by its inverse
  kSeriesBranch,    // pop a Z into the chain
  kShuntBranch,     // pop a Y into the chain
};
struct CompiledStep {
  Step step;
  PartValue part{PartKind::kResistor, 0, 0};
  // kFlatBranch: parts[first .. first + count), each as a Z (impedance) or
  // a Y, summed in order, inverted if `invert`, into a series or shunt
  // branch.
  bool series = false;
  bool impedance = false;
  bool invert = false;
  bool lossless = false;  // inductors and capacitors only
  std::size_t first = 0;
  std::size_t count = 0;
};

struct Program {
  std::vector<CompiledStep> steps;
  std::vector<PartValue> parts;  // of the flat branches
  std::size_t depth = 0;         // the stack's largest size
  std::size_t size = 0;          // while compiling

  void push(CompiledStep step) {
    steps.push_back(step);
    switch (step.step) {
      case Step::kPartImpedance:
      case Step::kPartAdmittance:
        depth = std::max(depth, ++size);
        break;
      case Step::kAdd:
      case Step::kSeriesBranch:
      case Step::kShuntBranch:
        --size;
        break;
      case Step::kInvert:
      case Step::kFlatBranch:
        break;
    }
  }
  // A branch that is one part, or parts in one join (every lowpass,
  // highpass and bandpass branch), in one step.
  void flat(bool series, bool impedance, bool invert,
            std::initializer_list<PartValue> members) {
    CompiledStep step{Step::kFlatBranch};
    step.series = series;
    step.impedance = impedance;
    step.invert = invert;
    step.first = parts.size();
    step.count = members.size();
    parts.insert(parts.end(), members);
    step.lossless = lossless(step);
    steps.push_back(step);
  }
  bool lossless(const CompiledStep& step) const {
    for (std::size_t i = 0; i < step.count; ++i) {
      if (parts[step.first + i].kind == PartKind::kResistor) return false;
    }
    return true;
  }
  bool flatNetwork(const Network& n, bool series) {
    if (n.join == Join::kPart) {
      flat(series, series, false, {partValueOf(n.part)});
      return true;
    }
    for (const Network& member : n.members) {
      if (member.join != Join::kPart) return false;
    }
    CompiledStep step{Step::kFlatBranch};
    step.series = series;
    step.impedance = n.join == Join::kSeries;
    step.invert = step.impedance != series;
    step.first = parts.size();
    step.count = n.members.size();
    for (const Network& member : n.members) {
      parts.push_back(partValueOf(member.part));
    }
    step.lossless = lossless(step);
    steps.push_back(step);
    return true;
  }
  void part(bool impedance, const PartValue& value) {
    push({impedance ? Step::kPartImpedance : Step::kPartAdmittance, value});
  }
  // As fastImpedance / fastAdmittance walk it.
  void network(const Network& n, bool impedance) {
    if (n.join == Join::kPart) {
      part(impedance, partValueOf(n.part));
      return;
    }
    const bool own = (n.join == Join::kSeries) == impedance;
    for (std::size_t i = 0; i < n.members.size(); ++i) {
      network(n.members[i], own ? impedance : !impedance);
      if (i > 0) push({Step::kAdd});
    }
    if (!own) push({Step::kInvert});
  }
  void shorthand(const LadderBranch& branch, bool series) {
    const PartValue l = shorthandInductor(branch);
    const PartValue c = shorthandCapacitor(branch);
    switch (branch.kind) {
      case BranchKind::kInductor:
        flat(series, series, false, {l});
        return;
      case BranchKind::kCapacitor:
        flat(series, series, false, {c});
        return;
      case BranchKind::kSeriesResonator:
        flat(series, true, !series, {l, c});
        return;
      case BranchKind::kParallelResonator:
        flat(series, false, series, {l, c});
        return;
      case BranchKind::kNetwork:
        // Nothing (a zero immittance: a short in series, an open in
        // shunt), as the walk has it.
        flat(series, series, false, {});
        return;
    }
  }
};

Program compiled(const Ladder& ladder) {
  Program program;
  for (const LadderBranch& branch : ladder.branches) {
    if (!branch.network) {
      program.shorthand(branch, branch.series);
    } else if (!program.flatNetwork(*branch.network, branch.series)) {
      program.network(*branch.network, branch.series);
      program.push({branch.series ? Step::kSeriesBranch : Step::kShuntBranch});
    }
  }
  return program;
}

TwoPortResponse run(const Program& program, std::span<Immittance> stack,
                    const Ladder& ladder, double hertz) {
  const Omega w = omegaAt(hertz);
  Chain chain;
  std::size_t top = 0;
  for (const CompiledStep& s : program.steps) {
    switch (s.step) {
      case Step::kFlatBranch: {
        if (s.lossless) {
          // Purely imaginary throughout: jx, its slope jx', and 1/(jx) =
          // -j/x with slope x'/x², digit for digit as the complex path.
          double x = 0;
          double slope = 0;
          for (std::size_t i = 0; i < s.count; ++i) {
            const PartValue& p = program.parts[s.first + i];
            const bool direct = (p.kind == PartKind::kInductor) == s.impedance;
            double px, ps;
            if (direct) {
              px = w.omega * p.value;
              ps = p.value;
            } else {
              px = -(p.inverse * w.inverse);
              ps = -(px * w.inverse);
            }
            x = i == 0 ? px : x + px;
            slope = i == 0 ? ps : slope + ps;
          }
          if (s.invert) {
            x = -1.0 / x;
            slope = slope * (x * x);
          }
          if (s.series) {
            chain.seriesReactance(x, slope);
          } else {
            chain.shuntSusceptance(x, slope);
          }
          break;
        }
        Immittance total{};
        for (std::size_t i = 0; i < s.count; ++i) {
          const PartValue& p = program.parts[s.first + i];
          const Immittance x =
              s.impedance ? fastPartImpedance(p, w) : fastPartAdmittance(p, w);
          total = i == 0 ? x : sum(total, x);
        }
        if (s.invert) total = inverted(total);
        if (s.series) {
          chain.series(total);
        } else {
          chain.shunt(total);
        }
        break;
      }
      case Step::kPartImpedance:
        stack[top++] = fastPartImpedance(s.part, w);
        break;
      case Step::kPartAdmittance:
        stack[top++] = fastPartAdmittance(s.part, w);
        break;
      case Step::kAdd:
        --top;
        stack[top - 1] = sum(stack[top - 1], stack[top]);
        break;
      case Step::kInvert:
        stack[top - 1] = inverted(stack[top - 1]);
        break;
      case Step::kSeriesBranch:
        chain.series(stack[--top]);
        break;
      case Step::kShuntBranch:
        chain.shunt(stack[--top]);
        break;
    }
  }
  return terminated(chain, ladder.rSource, ladder.rLoad, hertz);
}

// THE BLOCK SWEEP
//
// A program whose every step is a lossless flat branch (every lowpass,
// highpass, bandpass and bandstop ladder, and the elliptic lowpass and
// highpass ones) runs eight frequencies at a time. Each lane does the
// operations `run` does for a lossless flat branch, in the same order, on
// the components of the chain that are not zero: A, D and their slopes are
// real, B, C and theirs imaginary. The other components `run` carries are
// exactly +0 all along (each is a sum of +0 and products of +0 with finite
// numbers), so leaving them out changes no bit; the lane's chain is then
// put back into complex form and terminated by the same `terminated`. The
// results are the per-point evaluator's (twoPortResponse's) bit for bit. A
// lane that meets a number that is not finite (an ideal notch's infinite
// immittance, where 0 times infinity is NaN in the complex chain) is
// evaluated again on its own by `run`, so it too gives what `run` gives.
struct BlockPart {
  double value;  // the value (direct), or its inverse
  bool direct;   // ω·value, slope value; else -(inverse/ω), slope its /ω
};
struct BlockBranch {
  std::size_t first;
  std::size_t count;
  bool series;
  bool invert;
};
struct BlockProgram {
  std::vector<BlockPart> parts;
  std::vector<BlockBranch> branches;
};

// The block program of `program`, or nothing when a step is not a
// lossless flat branch.
std::optional<BlockProgram> blockProgram(const Program& program) {
  BlockProgram block;
  for (const CompiledStep& s : program.steps) {
    if (s.step != Step::kFlatBranch || !s.lossless) return std::nullopt;
    block.branches.push_back({block.parts.size(), s.count, s.series, s.invert});
    for (std::size_t i = 0; i < s.count; ++i) {
      const PartValue& p = program.parts[s.first + i];
      const bool direct = (p.kind == PartKind::kInductor) == s.impedance;
      block.parts.push_back({direct ? p.value : p.inverse, direct});
    }
  }
  return block;
}

typedef double SweepLanes __attribute__((vector_size(32)));
constexpr std::size_t kSweepLanes = 4;
constexpr std::size_t kSweepGroups = 1;
constexpr std::size_t kSweepBlock = kSweepGroups * kSweepLanes;

// A block's results, lane by lane, and whether every number the lane met
// was finite.
struct LaneResults {
  double s11re[kSweepBlock], s11im[kSweepBlock];
  double s21re[kSweepBlock], s21im[kSweepBlock];
  double s22re[kSweepBlock], s22im[kSweepBlock];
  double delay[kSweepBlock];
  double check[kSweepBlock];  // 0 (of either sign) or NaN
};

// Neither clone contracts a multiply and an add into one rounding (no FMA
// in either target), so both give the scalar code's bits.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__)
#define KORVEL_SWEEP_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KORVEL_SWEEP_CLONES
#endif

// Complex numbers of four lanes, with the operations `terminated` takes:
// std::complex's sum, difference and product by a real number (each
// component on its own), `times` and `reciprocal` (its two cases chosen
// lane by lane).
struct LaneComplex {
  SweepLanes re, im;
};
LaneComplex operator+(const LaneComplex& x, const LaneComplex& y) {
  return {x.re + y.re, x.im + y.im};
}
LaneComplex operator-(const LaneComplex& x, const LaneComplex& y) {
  return {x.re - y.re, x.im - y.im};
}
LaneComplex operator*(const LaneComplex& x, double k) {
  return {x.re * k, x.im * k};
}
LaneComplex laneTimes(const LaneComplex& x, const LaneComplex& y) {
  return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
}
// |x| of each lane, through its bits (the sign bit cleared).
void laneAbs(const SweepLanes& x, SweepLanes& out) {
  typedef long long Bits __attribute__((vector_size(32)));
  const Bits mask = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL,
                     0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
  Bits bits;
  std::memcpy(&bits, &x, sizeof x);
  bits &= mask;
  std::memcpy(&out, &bits, sizeof out);
}
LaneComplex laneReciprocal(const LaneComplex& z) {
  const SweepLanes one = {1, 1, 1, 1};
  const SweepLanes c = z.re;
  const SweepLanes d = z.im;
  SweepLanes absC, absD;
  laneAbs(c, absC);
  laneAbs(d, absD);
  const auto realFirst = absC >= absD;
  // Both cases in every lane (cheaper than branching on the lanes' mix),
  // each lane keeping its own.
  const SweepLanes r1 = d / c;
  const SweepLanes den1 = c + d * r1;
  const SweepLanes r2 = c / d;
  const SweepLanes den2 = c * r2 + d;
  const LaneComplex first{one / den1, -r1 / den1};
  const LaneComplex second{r2 / den2, -one / den2};
  return {realFirst ? first.re : second.re, realFirst ? first.im : second.im};
}

// One block of frequencies (in hertz) through the chain and
// the terminations.
KORVEL_SWEEP_CLONES
void blockSweepChain(const BlockProgram& program, const double* hertz,
                     double rs, double rl, LaneResults& out) {
  struct Group {
    SweepLanes w, iw;
    SweepLanes a, b, c, d, da, db, dc, dd;
  };
  Group g[kSweepGroups];
  const SweepLanes one = {1, 1, 1, 1};
  const SweepLanes zero = {0, 0, 0, 0};
  for (std::size_t k = 0; k < kSweepGroups; ++k) {
    // ω and 1/ω as omegaAt forms them.
    SweepLanes f;
    std::memcpy(&f, hertz + k * kSweepLanes, sizeof f);
    g[k].w = 2.0 * std::numbers::pi * f;
    g[k].iw = one / g[k].w;
    g[k].a = one;
    g[k].d = one;
    g[k].b = g[k].c = g[k].da = g[k].db = g[k].dc = g[k].dd = zero;
  }
  const BlockPart* const parts = program.parts.data();
  for (const BlockBranch& branch : program.branches) {
    SweepLanes x[kSweepGroups] = {};
    SweepLanes slope[kSweepGroups] = {};
    for (std::size_t i = 0; i < branch.count; ++i) {
      const BlockPart& p = parts[branch.first + i];
      for (std::size_t k = 0; k < kSweepGroups; ++k) {
        SweepLanes px, ps;
        if (p.direct) {
          px = g[k].w * p.value;
          ps = one * p.value;
        } else {
          px = -(p.value * g[k].iw);
          ps = -(px * g[k].iw);
        }
        // The first member as it is, then each next one added.
        if (i == 0) {
          x[k] = px;
          slope[k] = ps;
        } else {
          x[k] = x[k] + px;
          slope[k] = slope[k] + ps;
        }
      }
    }
    for (std::size_t k = 0; k < kSweepGroups; ++k) {
      Group& h = g[k];
      if (branch.invert) {
        x[k] = -one / x[k];
        slope[k] = slope[k] * (x[k] * x[k]);
      }
      if (branch.series) {
        // Chain::seriesReactance on the non-zero components.
        h.db = (h.da * x[k] + h.a * slope[k]) + h.db;
        h.dd = (-(h.dc * x[k]) + -(h.c * slope[k])) + h.dd;
        h.b = h.a * x[k] + h.b;
        h.d = -(h.c * x[k]) + h.d;
      } else {
        // Chain::shuntSusceptance on the non-zero components.
        h.da = (h.da + -(h.db * x[k])) + -(h.b * slope[k]);
        h.dc = (h.dc + h.dd * x[k]) + h.d * slope[k];
        h.a = h.a + -(h.b * x[k]);
        h.c = h.c + h.d * x[k];
      }
    }
  }
  const double rsrl = rs * rl;
  const double k21 = 2.0 * std::sqrt(rsrl);
  for (std::size_t k = 0; k < kSweepGroups; ++k) {
    const Group& h = g[k];
    // `terminated`, operation for operation, the zero components as +0.
    const LaneComplex a{h.a, zero}, b{zero, h.b}, c{zero, h.c}, d{h.d, zero};
    const LaneComplex da{h.da, zero}, db{zero, h.db}, dc{zero, h.dc},
        dd{h.dd, zero};
    const LaneComplex forward = a * rl + b;
    const LaneComplex backward = c * rsrl + d * rs;
    const LaneComplex denominator = forward + backward;
    const LaneComplex inv = laneReciprocal(denominator);
    const LaneComplex s21{k21 * inv.re, k21 * inv.im};
    const LaneComplex s11 = laneTimes(forward - backward, inv);
    const LaneComplex s22 = laneTimes(b + d * rs - a * rl - c * rsrl, inv);
    const LaneComplex slope = da * rl + db + dc * rsrl + dd * rs;
    const SweepLanes delay = laneTimes(slope, inv).im;
    // NaN where any of the chain is not finite: a step's immittance or
    // slope that is not finite leaves one of them so for good (it
    // multiplies one of them, and no step divides the chain).
    const SweepLanes check =
        (h.a + h.b + h.c + h.d + h.da + h.db + h.dc + h.dd) * 0.0;
    const std::size_t at = k * kSweepLanes;
    const auto put = [](double* to, const SweepLanes& v) {
      std::memcpy(to, &v, sizeof v);
    };
    put(out.s11re + at, s11.re);
    put(out.s11im + at, s11.im);
    put(out.s21re + at, s21.re);
    put(out.s21im + at, s21.im);
    put(out.s22re + at, s22.re);
    put(out.s22im + at, s22.im);
    put(out.delay + at, delay);
    put(out.check + at, check);
  }
}

void blockSweep(const BlockProgram& block, const Program& program,
                std::span<Immittance> stack, const Ladder& ladder,
                std::span<const double> hertz, std::span<TwoPortResponse> out) {
  const std::size_t n = hertz.size();
  for (std::size_t start = 0; start < n; start += kSweepBlock) {
    const std::size_t count = std::min(kSweepBlock, n - start);
    // A short last block repeats its last frequency.
    double block8[kSweepBlock];
    for (std::size_t k = 0; k < kSweepBlock; ++k) {
      block8[k] = hertz[start + std::min(k, count - 1)];
    }
    LaneResults lanes;
    blockSweepChain(block, block8, ladder.rSource, ladder.rLoad, lanes);
    for (std::size_t k = 0; k < count; ++k) {
      const double f = hertz[start + k];
      if (!(lanes.check[k] == 0)) {
        out[start + k] = run(program, stack, ladder, f);
        continue;
      }
      TwoPortResponse& r = out[start + k];
      r.hertz = f;
      r.s21 = {lanes.s21re[k], lanes.s21im[k]};
      r.s12 = r.s21;
      r.s11 = {lanes.s11re[k], lanes.s11im[k]};
      r.s22 = {lanes.s22re[k], lanes.s22im[k]};
      r.groupDelay = lanes.delay[k];
    }
  }
}

double decibels(Complex ratio) { return 20.0 * std::log10(std::abs(ratio)); }

double partValue(double displayed, float scale, const std::string& unit,
                 ValueSource source, double tolerance) {
  if (source == ValueSource::kUnrounded) {
    return displayed * static_cast<double>(scale);
  }
  return asWrittenValue(displayed, tolerance) * unitMultiplier(unit);
}

double resistance(float value, ValueSource source) {
  if (source == ValueSource::kUnrounded) return static_cast<double>(value);
  return readWrittenNumber(printedNumber(value)).value_or(0.0);
}

// A frequency as the header of a file names it: displayed value in
// "#####.####" times the unit, in Hz.
double writtenHertz(double hertz, float scale, const std::string& unit) {
  const float shown = static_cast<float>(hertz / static_cast<double>(scale));
  return asWritten(static_cast<double>(shown)) * unitMultiplier(unit);
}

}  // namespace

void eachPart(Network& network, const std::function<void(Part&)>& f) {
  if (network.join == Join::kPart) {
    f(network.part);
    return;
  }
  for (Network& member : network.members) eachPart(member, f);
}

const char* partKindName(PartKind kind) {
  switch (kind) {
    case PartKind::kInductor:
      return "inductor";
    case PartKind::kCapacitor:
      return "capacitor";
    case PartKind::kResistor:
      break;
  }
  return "resistor";
}

Network partNetwork(PartKind kind, double value, std::string name) {
  Network network;
  network.join = Join::kPart;
  network.part = {kind, value, std::move(name)};
  return network;
}

Network seriesNetwork(std::vector<Network> members) {
  Network network;
  network.join = Join::kSeries;
  network.members = std::move(members);
  return network;
}

Network parallelNetwork(std::vector<Network> members) {
  Network network;
  network.join = Join::kParallel;
  network.members = std::move(members);
  return network;
}

Network branchNetwork(const LadderBranch& branch, int position) {
  if (branch.network) return *branch.network;
  const std::string number = std::to_string(position);
  const auto inductor = [&] {
    return partNetwork(PartKind::kInductor, branch.inductance, "L" + number);
  };
  const auto capacitor = [&] {
    return partNetwork(PartKind::kCapacitor, branch.capacitance, "C" + number);
  };
  switch (branch.kind) {
    case BranchKind::kInductor:
      return inductor();
    case BranchKind::kCapacitor:
      return capacitor();
    case BranchKind::kSeriesResonator:
      return seriesNetwork({inductor(), capacitor()});
    case BranchKind::kParallelResonator:
      return parallelNetwork({inductor(), capacitor()});
    case BranchKind::kNetwork:
      break;
  }
  return seriesNetwork({});
}

LadderBranch networkBranch(bool series, Network network) {
  LadderBranch branch;
  branch.series = series;
  branch.kind = BranchKind::kNetwork;
  const auto isPart = [](const Network& n, PartKind kind) {
    return n.join == Join::kPart && n.part.kind == kind;
  };
  if (network.join == Join::kPart) {
    if (network.part.kind == PartKind::kInductor) {
      branch.kind = BranchKind::kInductor;
      branch.inductance = network.part.value;
    } else if (network.part.kind == PartKind::kCapacitor) {
      branch.kind = BranchKind::kCapacitor;
      branch.capacitance = network.part.value;
    }
  } else if (network.members.size() == 2) {
    const Network& first = network.members[0];
    const Network& second = network.members[1];
    const Network* l = nullptr;
    const Network* c = nullptr;
    if (isPart(first, PartKind::kInductor) &&
        isPart(second, PartKind::kCapacitor)) {
      l = &first;
      c = &second;
    } else if (isPart(first, PartKind::kCapacitor) &&
               isPart(second, PartKind::kInductor)) {
      l = &second;
      c = &first;
    }
    if (l != nullptr) {
      branch.kind = network.join == Join::kSeries
                        ? BranchKind::kSeriesResonator
                        : BranchKind::kParallelResonator;
      branch.inductance = l->part.value;
      branch.capacitance = c->part.value;
    }
  }
  branch.network = std::move(network);
  return branch;
}

Ladder generalLadder(const Ladder& ladder) {
  Ladder general = ladder;
  for (std::size_t i = 0; i < general.branches.size(); ++i) {
    LadderBranch& branch = general.branches[i];
    if (!branch.network) {
      branch.network = branchNetwork(branch, static_cast<int>(i) + 1);
    }
  }
  return general;
}

namespace {

void collectParts(const Network& network, std::vector<Part>& parts) {
  if (network.join == Join::kPart) {
    parts.push_back(network.part);
    return;
  }
  for (const Network& member : network.members) collectParts(member, parts);
}

}  // namespace

std::vector<Part> networkParts(const Network& network) {
  std::vector<Part> parts;
  collectParts(network, parts);
  return parts;
}

std::vector<Part> ladderParts(const Ladder& ladder) {
  std::vector<Part> parts;
  for (std::size_t i = 0; i < ladder.branches.size(); ++i) {
    collectParts(branchNetwork(ladder.branches[i], static_cast<int>(i) + 1),
                 parts);
  }
  return parts;
}

double TwoPortResponse::s21Db() const { return decibels(s21); }
double TwoPortResponse::s11Db() const { return decibels(s11); }
double TwoPortResponse::s22Db() const { return decibels(s22); }
double TwoPortResponse::insertionLossDb() const { return -decibels(s21); }
double TwoPortResponse::returnLossDb() const { return -decibels(s11); }
double TwoPortResponse::outputReturnLossDb() const { return -decibels(s22); }

SParameters ladderResponse(const Ladder& ladder, double hertz) {
  const ExactResponse response = exactResponse(ladder, hertz);
  return {decibels(response.s21), decibels(response.s11)};
}

TwoPortResponse twoPortResponse(const Ladder& ladder, double hertz) {
  return fastResponse(ladder, hertz);
}

void sweepResponse(const Ladder& ladder, std::span<const double> hertz,
                   std::span<TwoPortResponse> out) {
  const std::size_t count = std::min(hertz.size(), out.size());
  if (count == 0) return;
  const Program program = compiled(ladder);
  std::vector<Immittance> stack(std::max<std::size_t>(program.depth, 1));
  if (const std::optional<BlockProgram> block = blockProgram(program)) {
    blockSweep(*block, program, stack, ladder, hertz.first(count),
               out.first(count));
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = run(program, stack, ladder, hertz[i]);
  }
}

std::vector<TwoPortResponse> sweepResponse(const Ladder& ladder,
                                           std::span<const double> hertz) {
  std::vector<TwoPortResponse> out(hertz.size());
  sweepResponse(ladder, hertz, out);
  return out;
}

Ladder circuitLadder(const CircuitRecord& circuit, const FilterDesign& design,
                     ValueSource source) {
  Ladder ladder;
  ladder.rSource = resistance(circuit.sourceResistance, source);
  ladder.rLoad = resistance(circuit.loadResistance, source);
  const int kind = static_cast<int>(std::lround(circuit.circuitKind));
  const float n = std::clamp(design.poleCount, 0.0f, 30.0f);
  for (float i = 1; i <= n; i += 1) {
    const std::size_t k = slot(i);
    const bool series = circuit.secondNode[k] != 0;
    const std::string number = std::to_string(k);
    const auto inductor = [&](double displayed) {
      return partNetwork(
          PartKind::kInductor,
          partValue(displayed, circuit.inductanceScale, circuit.inductanceUnit,
                    source, valueTolerance(circuit)),
          "L" + number);
    };
    const auto capacitor = [&](double displayed) {
      return partNetwork(
          PartKind::kCapacitor,
          partValue(displayed, circuit.capacitanceScale,
                    circuit.capacitanceUnit, source, valueTolerance(circuit)),
          "C" + number);
    };
    if (kind == 4) {
      std::vector<Network> resonator;
      resonator.push_back(inductor(circuit.bandpassInductance[k]));
      resonator.push_back(capacitor(circuit.bandpassCapacitance[k]));
      ladder.branches.push_back(networkBranch(
          series, series ? seriesNetwork(std::move(resonator))
                         : parallelNetwork(std::move(resonator))));
    } else {
      const double value = kind == 1   ? design.prototypeValues[k]
                           : kind == 2 ? circuit.lowpassValues[k]
                                       : circuit.highpassValues[k];
      // Lowpass ladders carry their inductors in the series branches,
      // highpass ladders in the shunt branches.
      const bool isInductor = (kind == 3) != series;
      ladder.branches.push_back(networkBranch(
          series, isInductor ? inductor(value) : capacitor(value)));
    }
  }
  return ladder;
}

ResponsePoints responsePoints(const CircuitRecord& circuit) {
  ResponsePoints result;
  const int kind = static_cast<int>(std::lround(circuit.circuitKind));
  const double multiplier = unitMultiplier(circuit.frequencyUnit);
  const auto add = [&](std::string label, double hertz, double shown) {
    if (hertz > 0) result.points.push_back({std::move(label), hertz, shown});
  };
  const auto factorPoints = [&](double cutoffHz, double cutoffShown) {
    add("0.25 x cut-off", 0.25 * cutoffHz, 0.25 * cutoffShown);
    add("0.5 x cut-off", 0.5 * cutoffHz, 0.5 * cutoffShown);
    add("cut-off", cutoffHz, cutoffShown);
    add("2 x cut-off", 2 * cutoffHz, 2 * cutoffShown);
    add("4 x cut-off", 4 * cutoffHz, 4 * cutoffShown);
  };

  if (kind == 1) {
    // The prototype's cut-off is 1 rad/s.
    result.shownUnit = "rad/s";
    factorPoints(1.0 / (2.0 * std::numbers::pi), 1.0);
    return result;
  }
  result.shownUnit = circuit.frequencyUnit;
  if (kind == 4) {
    const double lower =
        writtenHertz(circuit.lowerEdgeFrequency, circuit.frequencyScale,
                     circuit.frequencyUnit);
    const double upper =
        writtenHertz(circuit.upperEdgeFrequency, circuit.frequencyScale,
                     circuit.frequencyUnit);
    const double centre =
        writtenHertz(static_cast<float>(centreFrequencyExact(
                         static_cast<float>(lower), static_cast<float>(upper))),
                     circuit.frequencyScale, circuit.frequencyUnit);
    const double width = upper - lower;
    add("lower edge - bandwidth", lower - width, (lower - width) / multiplier);
    add("lower edge", lower, lower / multiplier);
    add("centre", centre, centre / multiplier);
    add("upper edge", upper, upper / multiplier);
    add("upper edge + bandwidth", upper + width, (upper + width) / multiplier);
    return result;
  }
  if (kind == 5) {
    const double lower =
        writtenHertz(circuit.lowerEdgeFrequency, circuit.frequencyScale,
                     circuit.frequencyUnit);
    const double upper =
        writtenHertz(circuit.upperEdgeFrequency, circuit.frequencyScale,
                     circuit.frequencyUnit);
    const double centre = std::sqrt(lower * upper);
    const double width = upper - lower;
    add("lower edge - bandwidth", lower - width, (lower - width) / multiplier);
    add("lower edge", lower, lower / multiplier);
    // The notch: an ideal ladder transmits nothing there, and its
    // resonators' immittances are exactly 0 or infinite, so it is read a
    // part in 1E9 above, where the depth is finite.
    add("centre", centre * (1 + 1e-9), centre / multiplier);
    add("upper edge", upper, upper / multiplier);
    add("upper edge + bandwidth", upper + width, (upper + width) / multiplier);
    return result;
  }
  const double cutoff = writtenHertz(
      circuit.cutoffFrequency, circuit.frequencyScale, circuit.frequencyUnit);
  factorPoints(cutoff, cutoff / multiplier);
  return result;
}

double headerHertz(double hertz, const CircuitRecord& circuit) {
  return writtenHertz(hertz, circuit.frequencyScale, circuit.frequencyUnit);
}

}  // namespace korvel
