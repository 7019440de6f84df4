#include "core/ladder/component_loss.h"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace korvel {
namespace {

bool lossy(double q) { return std::isfinite(q) && q > 0; }

// Appends `network` to `members`, spreading it into them when it is a join
// of the same kind, so that joins stay one level deep where they can.
void appendFlat(std::vector<Network>& members, Network network, Join join) {
  if (network.join == join) {
    for (Network& member : network.members) {
      members.push_back(std::move(member));
    }
  } else {
    members.push_back(std::move(network));
  }
}

Network withLoss(const Network& network, const ComponentQ& q, double omega) {
  if (network.join == Join::kPart) {
    const Part& part = network.part;
    if (part.kind == PartKind::kInductor && lossy(q.inductorQ)) {
      return seriesNetwork(
          {network,
           partNetwork(PartKind::kResistor, omega * part.value / q.inductorQ,
                       "R" + part.name)});
    }
    if (part.kind == PartKind::kCapacitor && lossy(q.capacitorQ)) {
      // A conductance ω0·C/Q is a resistor of Q/(ω0·C).
      return parallelNetwork(
          {network,
           partNetwork(PartKind::kResistor, q.capacitorQ / (omega * part.value),
                       "R" + part.name)});
    }
    return network;
  }
  std::vector<Network> members;
  for (const Network& member : network.members) {
    appendFlat(members, withLoss(member, q, omega), network.join);
  }
  Network result;
  result.join = network.join;
  result.members = std::move(members);
  return result;
}

}  // namespace

Ladder lossyLadder(const Ladder& ladder, const ComponentQ& q) {
  const double omega = 2 * std::numbers::pi * q.hertz;
  const Ladder general = generalLadder(ladder);
  Ladder result;
  result.rSource = general.rSource;
  result.rLoad = general.rLoad;
  for (const LadderBranch& branch : general.branches) {
    result.branches.push_back(
        networkBranch(branch.series, withLoss(*branch.network, q, omega)));
  }
  return result;
}

}  // namespace korvel
