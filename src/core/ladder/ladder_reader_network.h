#pragma once

// The network of a circuit file solved as a ladder, for readLadderFile
// (ladder_reader.h): what its reader builds from the file's parts. Not a
// public header; a file's refusals are thrown as circuit_text::FileRefusal.

#include <map>
#include <utility>
#include <vector>

#include "core/ladder/ladder_response.h"

namespace korvel::ladder_reading {

// Solves a network of two-terminal parts on numbered nodes as a ladder
// from an input node to an output node, 0 the ground, by joining parts in
// parallel (same two nodes) and in series (through a node exactly two of
// them meet) until only the ladder's branches are left.
class LadderSolver {
 public:
  // Adds a part between nodes a and b, given at `line`; `order` tells the
  // parts of one line apart (an SLC line's L before its C).
  void addPart(Part part, int a, int b, int line, int order = 0);

  // Adds two parts of one line joined in series (an SLC line) or in
  // parallel (PLC, PRLC) between nodes a and b.
  void addPair(Join join, Part first, Part second, int a, int b, int line);

  bool empty() const { return parts_.empty(); }

  // Room for `parts` parts (their joins and edges among them), so that
  // the solver's vectors never grow by copying: a file near the largest
  // the check reads holds each of them once.
  void reserve(std::size_t parts);

  // The ladder from `in` to `out`; `inLine` and `outLine` are the lines
  // that name the two ports. A port no part meets is named first, before
  // the parts its absence leaves hanging.
  std::vector<LadderBranch> solve(int in, int inLine, int out, int outLine);

 private:
  // A member of a join, and whether it runs from the join's second end to
  // its first.
  struct Ref {
    int tree = 0;
    bool reversed = false;
  };
  // A part, or a join of members; `line` and `order` are those of its
  // first part in the file, which orders a parallel join's members.
  struct Tree {
    Join join = Join::kPart;
    int part = -1;
    std::vector<Ref> members;
    int line = 0;
    int order = 0;
  };
  // A part or join between two nodes (indices), oriented from a to b.
  struct Edge {
    int a = 0;
    int b = 0;
    Ref ref;
    bool alive = true;
  };
  // A node's edges: every edge that met it, in the order they were added
  // (so in ascending index), of which `live` are still alive; a removed
  // edge (its `alive` false) stays in the list and is passed over. A few
  // ints a node, where a set took a tree node an edge.
  struct Node {
    int number = 0;
    int line = 0;  // where the node first shows
    bool terminal = false;
    int live = 0;
    std::vector<int> edges;
  };

  static Ref flipped(Ref ref) { return Ref{ref.tree, !ref.reversed}; }

  int nodeIndex(int number, int line);
  void terminal(int number);

  Node& node(int index) { return nodes_[static_cast<std::size_t>(index)]; }
  Edge& edge(int index) { return edges_[static_cast<std::size_t>(index)]; }
  Tree& tree(int index) { return trees_[static_cast<std::size_t>(index)]; }

  int other(const Edge& e, int index) const { return e.a == index ? e.b : e.a; }

  // The k-th (from 0) live edge of node `n`, in ascending index.
  int liveEdge(const Node& n, int k) const;

  // The member `ref` oriented from node `from`: as it is where its edge
  // starts there, else turned round.
  Ref from(const Edge& e, int index) const {
    return e.a == index ? e.ref : flipped(e.ref);
  }

  int joinTree(Join join, Ref first, Ref second);

  // Adds an edge from node number a to node number b, which `line` names.
  void connect(int a, int b, int line, Ref ref);
  // Adds an edge from node index a to b; one already between the two
  // nodes takes it in parallel. Returns whether the nodes gained an edge.
  bool addEdge(int a, int b, Ref ref);
  void removeEdge(int index);

  [[noreturn]] void dangling(const Node& n, bool alone);

  // Joins in series through every inner node that exactly two edges meet,
  // until none is left.
  void reduce();

  // The members of a join, members of the same kind of join spliced in, in
  // order from the join's first end (for a series join) when `ref` runs
  // from its first end.
  void collect(Ref ref, Join join, std::vector<Ref>& out);

  Network network(Ref ref);

  // The line of an edge's first part.
  int lineOf(int index) { return tree(edge(index).ref.tree).line; }

  // The edges of node `here` beside the one it was reached by (`came`):
  // its shunt edge to the ground and the one series edge on, -1 for none;
  // a second way on is no ladder.
  std::pair<int, int> waysOn(int here, int came, int groundIndex);

  // The ladder's branches along the path from the input node: at each
  // node its shunt branch, then the series branch on. Every edge must be
  // one of them; there are at most `branchCount`.
  std::vector<LadderBranch> walk(int inNumber, int outNumber, int outLine,
                                 std::size_t branchCount);

  std::vector<Part> parts_;
  std::vector<Tree> trees_;
  std::vector<Edge> edges_;
  std::vector<Node> nodes_;
  std::map<int, int> index_;                    // node number -> index
  std::map<std::pair<int, int>, int> between_;  // live edge of two nodes
};

}  // namespace korvel::ladder_reading
