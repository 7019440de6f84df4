/*
 * Computes two power ratios, loss and reflected, of a ladder between a source and a load
 * resistance, over many frequencies at once. The constructor flattens the branches' nested
 * networks into arrays of nodes and parts linked by index, and looks for a short formula for the
 * branches of a ladder without resistors. setValues then puts in other part values while that
 * structure stays, and evaluate multiplies up the branches' chain matrices from source to load.
 * Without resistors this runs on real numbers in member arrays that later calls reuse; with one it
 * runs on complex numbers, walking the same tree of nodes.
 */
#include "core/mask/fast_ladder.h"

#include <algorithm>
#include <complex>
#include <cstddef>
#include <numbers>

namespace korvel {
namespace {

using Complex = std::complex<double>;

bool isPartOf(const Network& network, PartKind kind) {
  return network.join == Join::kPart && network.part.kind == kind;
}

// Searches nested joins to any depth; a join without members counts as having no resistor.
bool hasResistor(const Network& network) {
  if (network.join == Join::kPart) {
    return network.part.kind == PartKind::kResistor;
  }
  return std::any_of(network.members.begin(), network.members.end(),
                     [](const Network& m) { return hasResistor(m); });
}

std::size_t index(int i) { return static_cast<std::size_t>(i); }

}  // namespace

FastLadder::FastLadder(const Ladder& ladder)
    : rSource_(ladder.rSource), rLoad_(ladder.rLoad) {
  // Every branch is searched for resistors before any is classified below: one resistor anywhere
  // rules out the real arithmetic for the whole ladder, so lossless_ must be final by then.
  std::vector<Network> networks;
  for (std::size_t i = 0; i < ladder.branches.size(); ++i) {
    networks.push_back(
        branchNetwork(ladder.branches[i], static_cast<int>(i) + 1));
    if (hasResistor(networks.back())) lossless_ = false;
  }
  for (std::size_t i = 0; i < networks.size(); ++i) {
    const Network& network = networks[i];
    Branch branch;
    branch.series = ladder.branches[i].series;
    // addNode appends parts depth first, so this branch's parts start at the present end of
    // parts_.
    const int firstPart = static_cast<int>(parts_.size());
    branch.root = addNode(network);
    if (lossless_) {
      if (network.join == Join::kPart) {
        // A series L or a shunt C is ω·value; a series C or a shunt L is
        // -1/(ω·value).
        const bool proportional =
            (network.part.kind == PartKind::kInductor) == branch.series;
        branch.step = Step::kUniform;
        (proportional ? branch.pPart : branch.qPart) = firstPart;
      } else if (network.members.size() == 2) {
        // Taking the second member's part as firstPart + 1 holds only because both members are
        // tested to be single parts. Two parts of one kind, or a nested join, leave l at -1 and
        // get no short formula here.
        const Network& first = network.members[0];
        const Network& second = network.members[1];
        int l = -1;
        int c = -1;
        if (isPartOf(first, PartKind::kInductor) &&
            isPartOf(second, PartKind::kCapacitor)) {
          l = firstPart;
          c = firstPart + 1;
        } else if (isPartOf(first, PartKind::kCapacitor) &&
                   isPartOf(second, PartKind::kInductor)) {
          c = firstPart;
          l = firstPart + 1;
        }
        if (l >= 0) {
          // A series LC has the reactance ωL - 1/(ωC), a parallel LC the
          // susceptance ωC - 1/(ωL): in its own kind of arm it is that,
          // in the other kind -1 over it.
          const bool seriesJoin = network.join == Join::kSeries;
          branch.step =
              seriesJoin == branch.series ? Step::kUniform : Step::kInverted;
          // p multiplies ω and q divides by it, so p is the L of a series join and the C of a
          // parallel one. With L = C = 1 and ω = 2 the bracket is 2 - 0.5 = 1.5; a parallel LC in
          // a series arm then has the reactance -1/1.5 = -0.667.
          branch.pPart = seriesJoin ? l : c;
          branch.qPart = seriesJoin ? c : l;
        }
      }
    }
    branches_.push_back(branch);
  }
  values_.resize(parts_.size());
  for (std::size_t i = 0; i < parts_.size(); ++i) values_[i] = parts_[i].value;
  inverses_.resize(parts_.size());
  // The argument is a copy because setValues copies into values_ itself, and source and
  // destination must not overlap. The call also fills the inverses and each branch's p and q.
  setValues(std::vector<double>(values_));
}

// Flattens a network and returns its node's index. Parts are numbered in the order met, which is
// also the order setValues expects its values in.
int FastLadder::addNode(const Network& network) {
  // An index, not a reference, is kept across the recursion: adding the members can reallocate
  // nodes_.
  const int at = static_cast<int>(nodes_.size());
  nodes_.emplace_back();
  if (network.join == Join::kPart) {
    nodes_[index(at)].join = Join::kPart;
    nodes_[index(at)].part = static_cast<int>(parts_.size());
    parts_.push_back(network.part);
    return at;
  }
  // The members' indices are gathered here first, since nested joins append their own runs to
  // children_ meanwhile, and a node's run must be contiguous. A series of a part and a parallel
  // pair gives nodes 0 to 4 and children_ 3, 4, 1, 2: the pair's run starts at 0, the outer one's
  // at 2.
  std::vector<int> members;
  for (const Network& member : network.members) {
    members.push_back(addNode(member));
  }
  Node& node = nodes_[index(at)];
  node.join = network.join;
  node.first = static_cast<int>(children_.size());
  node.count = static_cast<int>(members.size());
  children_.insert(children_.end(), members.begin(), members.end());
  return at;
}

// Values go by part number; a shorter span leaves the remaining parts as they were, and surplus
// values are ignored. Inverses and the branches' p and q are derived from values_, so they are
// renewed together with it.
void FastLadder::setValues(std::span<const double> values) {
  const std::size_t count = std::min(values.size(), values_.size());
  std::copy_n(values.begin(), count, values_.begin());
  for (std::size_t i = 0; i < values_.size(); ++i) {
    inverses_[i] = 1.0 / values_[i];
  }
  for (Branch& branch : branches_) {
    branch.p = branch.pPart >= 0 ? values_[index(branch.pPart)] : 0.0;
    branch.q = branch.qPart >= 0 ? inverses_[index(branch.qPart)] : 0.0;
  }
}

// The imaginary part X of the impedance jX. Whatever is not an inductor is taken for a capacitor,
// so this holds only for networks without resistors.
double FastLadder::reactance(int at, double omega, double inverseOmega) const {
  const Node& node = nodes_[index(at)];
  switch (node.join) {
    case Join::kPart:
      return parts_[index(node.part)].kind == PartKind::kInductor
                 ? omega * values_[index(node.part)]
                 : -inverseOmega * inverses_[index(node.part)];
    case Join::kSeries: {
      double sum = 0;
      for (int i = 0; i < node.count; ++i) {
        sum += reactance(children_[index(node.first + i)], omega, inverseOmega);
      }
      return sum;
    }
    case Join::kParallel:
      // 1/(jX) = j·(-1/X), hence the minus sign. susceptance sums a parallel join directly, so the
      // two methods do not call each other endlessly on one node.
      return -1.0 / susceptance(at, omega, inverseOmega);
  }
  return 0;
}

double FastLadder::susceptance(int at, double omega,
                               double inverseOmega) const {
  const Node& node = nodes_[index(at)];
  switch (node.join) {
    case Join::kPart:
      return parts_[index(node.part)].kind == PartKind::kCapacitor
                 ? omega * values_[index(node.part)]
                 : -inverseOmega * inverses_[index(node.part)];
    case Join::kParallel: {
      double sum = 0;
      for (int i = 0; i < node.count; ++i) {
        sum +=
            susceptance(children_[index(node.first + i)], omega, inverseOmega);
      }
      return sum;
    }
    case Join::kSeries:
      return -1.0 / reactance(at, omega, inverseOmega);
  }
  return 0;
}

// inverseOmega must hold 1/ω entry by entry, and the other spans must be at least as long as
// omega. ω must not be 0: its inverse is multiplied in even where q is 0, and infinity times 0 is
// NaN.
void FastLadder::evaluate(std::span<const double> omega,
                          std::span<const double> inverseOmega,
                          std::span<double> loss, std::span<double> reflected) {
  if (lossless_) {
    evaluateLossless(omega, inverseOmega, loss, reflected);
  } else {
    evaluateGeneral(omega, loss, reflected);
  }
}

FastLadder::Ratios FastLadder::at(double hertz) {
  const double omega = 2.0 * std::numbers::pi * hertz;
  const double inverseOmega = 1.0 / omega;
  Ratios ratios;
  evaluate(std::span(&omega, 1), std::span(&inverseOmega, 1),
           std::span(&ratios.loss, 1), std::span(&ratios.reflected, 1));
  return ratios;
}

// The chain A = a, B = j·b, C = j·c, D = d, one branch at a time over all
// the frequencies: the loops below are plain array arithmetic that the
// compiler turns into vector instructions.
void FastLadder::evaluateLossless(std::span<const double> omega,
                                  std::span<const double> inverseOmega,
                                  std::span<double> loss,
                                  std::span<double> reflected) {
  const std::size_t n = omega.size();
  // The four arrays grow together, so testing one is enough. They never shrink here and may be
  // longer than n, so the loops count to n. Being members, they also keep one object from being
  // evaluated by two threads at once.
  if (a_.size() < n) {
    a_.resize(n);
    b_.resize(n);
    c_.resize(n);
    d_.resize(n);
  }
  double* const a = a_.data();
  double* const b = b_.data();
  double* const c = c_.data();
  double* const d = d_.data();
  const double* const w = omega.data();
  const double* const iw = inverseOmega.data();
  std::fill_n(a, n, 1.0);
  std::fill_n(b, n, 0.0);
  std::fill_n(c, n, 0.0);
  std::fill_n(d, n, 1.0);
  for (const Branch& branch : branches_) {
    // Local copies, as the compiler could otherwise not rule out that writing the arrays changes
    // the branch's own p and q.
    const double p = branch.p;
    const double q = branch.q;
    switch (branch.step) {
      case Step::kUniform:
        if (branch.series) {
          for (std::size_t i = 0; i < n; ++i) {
            // A series arm changes only b and d and reads only a and c, so updating in place needs
            // no temporaries; a shunt arm does the reverse. The minus in d comes from j·j = -1.
            const double x = w[i] * p - iw[i] * q;
            b[i] += a[i] * x;
            d[i] -= c[i] * x;
          }
        } else {
          for (std::size_t i = 0; i < n; ++i) {
            const double y = w[i] * p - iw[i] * q;
            a[i] -= b[i] * y;
            c[i] += d[i] * y;
          }
        }
        break;
      case Step::kInverted:
        if (branch.series) {
          for (std::size_t i = 0; i < n; ++i) {
            const double x = -1.0 / (w[i] * p - iw[i] * q);
            b[i] += a[i] * x;
            d[i] -= c[i] * x;
          }
        } else {
          for (std::size_t i = 0; i < n; ++i) {
            const double y = -1.0 / (w[i] * p - iw[i] * q);
            a[i] -= b[i] * y;
            c[i] += d[i] * y;
          }
        }
        break;
      case Step::kNetwork:
        // The tree is walked anew at each frequency, so this is the slow way, for arms without a
        // short formula.
        for (std::size_t i = 0; i < n; ++i) {
          if (branch.series) {
            const double x = reactance(branch.root, w[i], iw[i]);
            b[i] += a[i] * x;
            d[i] -= c[i] * x;
          } else {
            const double y = susceptance(branch.root, w[i], iw[i]);
            a[i] -= b[i] * y;
            c[i] += d[i] * y;
          }
        }
        break;
    }
  }
  const double rs = rSource_;
  const double rl = rLoad_;
  const double rsrl = rs * rl;
  const double scale = 1.0 / (4.0 * rsrl);
  double* const out = loss.data();
  double* const back = reflected.data();
  // With no branches, rs = 50 and rl = 100, the sum is 150 and the difference 50: loss =
  // 22500/20000 = 1.125 and reflected = 2500/20000 = 0.125. Their quotient, 1/9, is the reflected
  // share of the available power. As ad + bc stays 1, loss - reflected is 1 up to rounding;
  // reflected has its own difference because loss - 1 would lose digits when it is small.
  for (std::size_t i = 0; i < n; ++i) {
    const double forwardReal = a[i] * rl;
    const double backwardReal = d[i] * rs;
    const double bi = b[i];
    const double ci = c[i] * rsrl;
    const double deltaReal = forwardReal + backwardReal;
    const double deltaImag = bi + ci;
    const double nReal = forwardReal - backwardReal;
    const double nImag = bi - ci;
    out[i] = (deltaReal * deltaReal + deltaImag * deltaImag) * scale;
    back[i] = (nReal * nReal + nImag * nImag) * scale;
  }
}

namespace {

// Impedance and admittance of a network of any parts at s = jω, member by
// member as the ladder's own evaluator sums them.
struct GeneralWalk {
  // These refer to the ladder's own arrays, so a walk is valid only while those are neither
  // resized nor destroyed.
  const std::vector<Part>& parts;
  std::span<const double> values;
  std::span<const int> children;

  template <typename NodeT>
  Complex impedance(const std::vector<NodeT>& nodes, int at, Complex s) const {
    const NodeT& node = nodes[index(at)];
    switch (node.join) {
      case Join::kPart: {
        const double v = values[index(node.part)];
        switch (parts[index(node.part)].kind) {
          case PartKind::kInductor:
            return s * v;
          case PartKind::kCapacitor:
            return 1.0 / (s * v);
          case PartKind::kResistor:
            return v;
        }
        return 0.0;
      }
      case Join::kSeries: {
        Complex sum = 0.0;
        for (int i = 0; i < node.count; ++i) {
          sum += impedance(nodes, children[index(node.first + i)], s);
        }
        return sum;
      }
      case Join::kParallel:
        // A join of the other kind is handed over at the same node and inverted; admittance sums
        // it directly.
        return 1.0 / admittance(nodes, at, s);
    }
    return 0.0;
  }

  template <typename NodeT>
  Complex admittance(const std::vector<NodeT>& nodes, int at, Complex s) const {
    const NodeT& node = nodes[index(at)];
    switch (node.join) {
      case Join::kPart:
        // Parts are worked out in impedance alone, so a new kind of part needs its formula only
        // there.
        return 1.0 / impedance(nodes, at, s);
      case Join::kParallel: {
        Complex sum = 0.0;
        for (int i = 0; i < node.count; ++i) {
          sum += admittance(nodes, children[index(node.first + i)], s);
        }
        return sum;
      }
      case Join::kSeries:
        return 1.0 / impedance(nodes, at, s);
    }
    return 0.0;
  }
};

}  // namespace

void FastLadder::evaluateGeneral(std::span<const double> omega,
                                 std::span<double> loss,
                                 std::span<double> reflected) const {
  // Needs no work arrays, as each frequency is carried through the whole ladder before the next.
  const GeneralWalk walk{parts_, values_, children_};
  const double rs = rSource_;
  const double rl = rLoad_;
  const double scale = 1.0 / (4.0 * rs * rl);
  for (std::size_t i = 0; i < omega.size(); ++i) {
    const Complex s(0.0, omega[i]);
    Complex a = 1.0, b = 0.0, c = 0.0, d = 1.0;
    for (const Branch& branch : branches_) {
      if (branch.series) {
        const Complex z = walk.impedance(nodes_, branch.root, s);
        // The same chain step as in evaluateLossless, with the factors j kept inside the complex
        // numbers, which is why every sign here is plus.
        b = a * z + b;
        d = c * z + d;
      } else {
        const Complex y = walk.admittance(nodes_, branch.root, s);
        a = a + b * y;
        c = c + d * y;
      }
    }
    // forward + backward and forward - backward are the sum and difference evaluateLossless forms,
    // so both ways give their results on the same scale.
    const Complex forward = a * rl + b;
    const Complex backward = c * rs * rl + d * rs;
    loss[i] = std::norm(forward + backward) * scale;
    reflected[i] = std::norm(forward - backward) * scale;
  }
}

}  // namespace korvel
