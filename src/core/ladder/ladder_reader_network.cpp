/*
 * Turns a list of two-node parts into the ordered branches of a ladder by reducing a graph. Each
 * added part or pair becomes a tree and an edge that refers to it. Edges between the same two
 * nodes merge as they are added; solve() then removes inner nodes one by one, each removal
 * building a larger tree, and a walk from input to output turns the surviving edges into nested
 * networks. Nodes, edges and trees refer to one another by index, since their vectors can grow
 * during the work. A solver solves once: doing so moves the parts out and empties both maps.
 */
#include "core/ladder/ladder_reader_network.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/circuit/file_numbers.h"

namespace korvel::ladder_reading {

using circuit_text::refuse;

void LadderSolver::reserve(std::size_t parts) {
  // A tree and an edge for every part, a node for every part and the
  // ground: a ladder of single parts joins none in parallel or in series,
  // and each join there is grows the vectors once.
  parts_.reserve(parts);
  trees_.reserve(parts);
  edges_.reserve(parts);
  nodes_.reserve(parts + 1);
}

void LadderSolver::addPart(Part part, int a, int b, int line, int order) {
  // An edge with equal ends would enter its node's list twice and count twice in `live`, so it is
  // refused before connect().
  if (a == b) {
    refuse(line,
           part.name + " runs from node " + std::to_string(a) + " to itself");
  }
  Tree tree;
  tree.part = static_cast<int>(parts_.size());
  tree.line = line;
  tree.order = order;
  parts_.push_back(std::move(part));
  trees_.push_back(std::move(tree));
  connect(a, b, line, Ref{static_cast<int>(trees_.size()) - 1, false});
}

// The two leaves are stored first and the join over them last, and only the join gets an edge. The
// point between an SLC line's L and C so never becomes a node.
void LadderSolver::addPair(Join join, Part first, Part second, int a, int b,
                           int line) {
  if (a == b) {
    refuse(line, first.name + " and " + second.name + " run from node " +
                     std::to_string(a) + " to itself");
  }
  Tree pair;
  pair.join = join;
  pair.line = line;
  for (Part* part : {&first, &second}) {
    Tree leaf;
    leaf.part = static_cast<int>(parts_.size());
    leaf.line = line;
    leaf.order = static_cast<int>(pair.members.size());
    parts_.push_back(std::move(*part));
    trees_.push_back(std::move(leaf));
    pair.members.push_back(Ref{static_cast<int>(trees_.size()) - 1, false});
  }
  trees_.push_back(std::move(pair));
  connect(a, b, line, Ref{static_cast<int>(trees_.size()) - 1, false});
}

std::vector<LadderBranch> LadderSolver::solve(int in, int inLine, int out,
                                              int outLine) {
  for (const auto& [port, line] :
       {std::pair(in, inLine), std::pair(out, outLine)}) {
    if (!index_.contains(port)) {
      refuse(line, "no part meets the " +
                       std::string(port == in ? "input" : "output") + " node " +
                       std::to_string(port));
    }
  }
  // Marked before reduce(), which would otherwise join through a port that two edges meet: a shunt
  // C and a series L at the input would become one series branch. A ground that no part meets has
  // no node, and marking it does nothing.
  terminal(in);
  terminal(out);
  terminal(0);
  reduce();
  // The ladder's branches: one for every live edge at most. The map that
  // found parallel edges is done with.
  const std::size_t branchCount = between_.size();
  std::map<std::pair<int, int>, int>().swap(between_);
  return walk(in, out, outLine, branchCount);
}

int LadderSolver::nodeIndex(int number, int line) {
  const auto [at, added] =
      index_.try_emplace(number, static_cast<int>(nodes_.size()));
  // A number already known keeps its entry, and with it the line that first named it.
  if (added) nodes_.push_back(Node{number, line, false, 0, {}});
  return at->second;
}

void LadderSolver::terminal(int number) {
  const auto at = index_.find(number);
  if (at != index_.end())
    nodes_[static_cast<std::size_t>(at->second)].terminal = true;
}

int LadderSolver::joinTree(Join join, Ref first, Ref second) {
  Tree joined;
  joined.join = join;
  const Tree& a = tree(first.tree);
  const Tree& b = tree(second.tree);
  const bool aFirst = std::pair(a.line, a.order) <= std::pair(b.line, b.order);
  joined.line = aFirst ? a.line : b.line;
  joined.order = aFirst ? a.order : b.order;
  joined.members = {first, second};
  // `a` and `b` refer into trees_ and may dangle once this push makes it grow, so they are not
  // used after it.
  trees_.push_back(std::move(joined));
  return static_cast<int>(trees_.size()) - 1;
}

void LadderSolver::connect(int a, int b, int line, Ref ref) {
  // b's node is indexed before a's: of two nodes that first show on the
  // same line, the refusals of nodes (taken in index order) name b's
  // first.
  const int second = nodeIndex(b, line);
  const int first = nodeIndex(a, line);
  addEdge(first, second, ref);
}

bool LadderSolver::addEdge(int a, int b, Ref ref) {
  const auto key = std::minmax(a, b);
  const auto at = between_.find(key);
  if (at != between_.end()) {
    Edge& e = edge(at->second);
    // The stored edge keeps its direction, and a newcomer running the other way is turned round,
    // so that series members inside it still read from e.a to e.b. The live counts stay as they
    // are.
    const Ref same = e.a == a ? ref : flipped(ref);
    e.ref = Ref{joinTree(Join::kParallel, e.ref, same), false};
    return false;
  }
  const int index = static_cast<int>(edges_.size());
  edges_.push_back(Edge{a, b, ref, true});
  for (const int end : {a, b}) {
    node(end).edges.push_back(index);
    ++node(end).live;
  }
  between_.emplace(key, index);
  return true;
}

void LadderSolver::removeEdge(int index) {
  Edge& e = edge(index);
  e.alive = false;
  --node(e.a).live;
  --node(e.b).live;
  // Without this, a later edge between the same nodes would be merged into the dead one and lost.
  between_.erase(std::minmax(e.a, e.b));
}

[[noreturn]] void LadderSolver::dangling(const Node& n, bool alone) {
  refuse(n.line, "node " + std::to_string(n.number) + " leads nowhere" +
                     (alone ? ": only one part meets it" : ""));
}

void LadderSolver::reduce() {
  std::vector<int> byLine(nodes_.size());
  for (std::size_t k = 0; k < byLine.size(); ++k) {
    byLine[k] = static_cast<int>(k);
  }
  std::stable_sort(byLine.begin(), byLine.end(),
                   [&](int x, int y) { return node(x).line < node(y).line; });
  // Loose ends in the file itself are refused before any joining, the earliest line first.
  for (int k : byLine) {
    if (!node(k).terminal && node(k).live == 1) {
      dangling(node(k),
               tree(edge(liveEdge(node(k), 0)).ref.tree).join == Join::kPart);
    }
  }
  // Reversed, because work is taken from the back: the node of the earliest line comes off first.
  std::vector<int> work(byLine.rbegin(), byLine.rend());
  while (!work.empty()) {
    const int x = work.back();
    work.pop_back();
    Node& n = node(x);
    // A node may be queued twice, or have changed since it was queued, so its count is read
    // afresh; one already joined through has 0 live edges.
    if (n.terminal || n.live != 2) continue;
    const int first = liveEdge(n, 0);
    const int second = liveEdge(n, 1);
    const int u = other(edge(first), x);
    const int v = other(edge(second), x);
    // Parallel edges are always one, so u and v differ.
    const Ref toX = flipped(from(edge(first), x));
    const Ref fromX = from(edge(second), x);
    // Both old edges go before the new one comes. If u and v already share an edge, the new one
    // merges into it and each of them has one edge fewer. With parts 1-2, 2-3, 1-3 and 3-4,
    // joining through node 2 takes node 3 from three edges to two, so it is queued in turn.
    removeEdge(first);
    removeEdge(second);
    addEdge(u, v, Ref{joinTree(Join::kSeries, toX, fromX), false});
    for (int y : {u, v}) {
      const Node& m = node(y);
      if (m.terminal) continue;
      if (m.live == 1) dangling(m, false);
      if (m.live == 2) work.push_back(y);
    }
  }
}

int LadderSolver::liveEdge(const Node& n, int k) const {
  for (const int e : n.edges) {
    // `k` counts down on live edges only, as the test of `alive` comes first.
    if (edges_[static_cast<std::size_t>(e)].alive && k-- == 0) return e;
  }
  return -1;
}

// Joins are built two members at a time, so a long chain is a deep tree; the explicit stack
// flattens it without recursion.
void LadderSolver::collect(Ref ref, Join join, std::vector<Ref>& out) {
  std::vector<Ref> stack{ref};
  while (!stack.empty()) {
    const Ref r = stack.back();
    stack.pop_back();
    const Tree& t = tree(r.tree);
    if (t.join != join) {
      out.push_back(r);
      continue;
    }
    // Pushed last to first, so that they come off first to last.
    const std::size_t count = t.members.size();
    for (std::size_t k = 0; k < count; ++k) {
      // A reversed join is pushed first to last, so that members A, B come off as B, A.
      const std::size_t i = r.reversed ? k : count - 1 - k;
      const Ref m = t.members[i];
      stack.push_back(Ref{m.tree, m.reversed != r.reversed});
    }
  }
}

// Moves the parts out of parts_, so each tree can be built only once; walk() does so once per edge
// it takes.
Network LadderSolver::network(Ref ref) {
  const Tree& t = tree(ref.tree);
  if (t.join == Join::kPart) {
    Network leaf;
    leaf.part = std::move(parts_[static_cast<std::size_t>(t.part)]);
    return leaf;
  }
  const Join join = t.join;
  std::vector<Ref> members;
  collect(ref, join, members);
  if (join == Join::kParallel) {
    // Parallel members were merged in the order of reduction, so file order is restored here.
    // Series members keep their path order.
    std::stable_sort(
        members.begin(), members.end(), [&](const Ref& x, const Ref& y) {
          const Tree& a = tree(x.tree);
          const Tree& b = tree(y.tree);
          return std::pair(a.line, a.order) < std::pair(b.line, b.order);
        });
  }
  Network joined;
  joined.join = join;
  joined.members.reserve(members.size());
  for (const Ref& m : members) joined.members.push_back(network(m));
  return joined;
}

std::pair<int, int> LadderSolver::waysOn(int here, int came, int groundIndex) {
  int shunt = -1;
  int next = -1;
  for (int e : node(here).edges) {
    if (e == came || !edge(e).alive) continue;
    // At most one edge can match, since parallel edges to the ground are already merged.
    if (other(edge(e), here) == groundIndex) {
      shunt = e;
    } else if (next == -1) {
      next = e;
    } else {
      const int later = lineOf(e) > lineOf(next) ? e : next;
      refuse(lineOf(later),
             "node " + std::to_string(node(here).number) +
                 " has more than one way on to the output node: no "
                 "ladder (a bridge, or a network of no series and "
                 "parallel joins)");
    }
  }
  return {shunt, next};
}

std::vector<LadderBranch> LadderSolver::walk(int inNumber, int outNumber,
                                             int outLine,
                                             std::size_t branchCount) {
  std::vector<LadderBranch> branches;
  branches.reserve(branchCount);
  const auto in = index_.find(inNumber);
  const auto out = index_.find(outNumber);
  const auto notReached = [&] {
    refuse(outLine, "the output node " + std::to_string(outNumber) +
                        " is not reached from node " +
                        std::to_string(inNumber) + " along a ladder");
  };
  if (in == index_.end() || out == index_.end()) notReached();
  const auto ground = index_.find(0);
  const int groundIndex = ground == index_.end() ? -1 : ground->second;
  const int inIndex = in->second;
  const int outIndex = out->second;
  // The nodes are known by their indices from here on: the map from their
  // numbers goes before the branches are made.
  std::map<int, int>().swap(index_);
  std::vector<bool> taken(edges_.size());
  std::vector<bool> passed(nodes_.size());
  int here = inIndex;
  int came = -1;
  while (true) {
    passed[static_cast<std::size_t>(here)] = true;
    const auto [shunt, next] = waysOn(here, came, groundIndex);
    if (shunt != -1) {
      taken[static_cast<std::size_t>(shunt)] = true;
      branches.push_back(
          networkBranch(false, network(from(edge(shunt), here))));
    }
    // Tested after the shunt branch is added, so that one at the output node is kept.
    if (here == outIndex) {
      if (next != -1) {
        refuse(lineOf(next), "a part past the output node " +
                                 std::to_string(outNumber) +
                                 ": the ladder must end there");
      }
      break;
    }
    if (next == -1) notReached();
    taken[static_cast<std::size_t>(next)] = true;
    branches.push_back(networkBranch(true, network(from(edge(next), here))));
    came = next;
    here = other(edge(next), here);
    // Each pass must mark a new node, which bounds the loop by the number of nodes.
    if (passed[static_cast<std::size_t>(here)]) notReached();
  }
  // The first line of a part the path did not take.
  int off = -1;
  // Catches live edges in a cluster of parts that the path never touches.
  for (std::size_t e = 0; e < edges_.size(); ++e) {
    const int i = static_cast<int>(e);
    if (edges_[e].alive && !taken[e] && (off == -1 || lineOf(i) < lineOf(off)))
      off = i;
  }
  if (off != -1) {
    refuse(lineOf(off), "a part off the ladder from node " +
                            std::to_string(inNumber) + " to node " +
                            std::to_string(outNumber));
  }
  return branches;
}

}  // namespace korvel::ladder_reading
