#include "report/Cladogram.h"

#include <algorithm>

#include "report/SampledTree.h"
#include "tree/SpeciesTree.h"

Cladogram::Cladogram(SpeciesTree& species) : idOfSpecies(species.nodes.size(), -1) {
  // Iterative preorder: a species tree may be nested far deeper than the call stack allows.
  std::vector<std::pair<SpeciesNode*, int>> stack{{parsedRoot(species.root), -1}};
  while (!stack.empty()) {
    auto [v, parent] = stack.back();
    stack.pop_back();
    const int id = static_cast<int>(nodes.size());
    Node node;
    node.species = v;
    node.parent = parent;
    nodes.push_back(node);
    idOfSpecies[v->index] = id;
    if (parent >= 0) {
      Node& p = nodes[parent];
      p.child[p.child[0] < 0 ? 0 : 1] = id;
    }
    // Child 1 is pushed first so that child 0 is numbered (and placed) first.
    for (int i = 1; i >= 0; --i) {
      if (SpeciesNode* c = parsedChild(v, i)) stack.emplace_back(c, id);
    }
  }
}

int Cladogram::idOf(SpeciesNode* s) const { return idOfSpecies[parsedLocation(s)->index]; }

double Cladogram::place(double x0, double y0, bool alignLeaves) {
  const int n = static_cast<int>(nodes.size());
  // Horizontally, top down.
  double leafEnd = x0;
  for (int id = 0; id < n; ++id) {
    Node& v = nodes[id];
    v.left = v.parent < 0 ? x0 : nodes[v.parent].right + nodes[v.parent].junction;
    v.right = v.left + v.length;
    if (v.isLeaf()) leafEnd = std::max(leafEnd, v.right);
  }
  if (alignLeaves) {
    for (Node& v : nodes) {
      if (v.isLeaf()) v.right = leafEnd;
    }
  }
  // Vertically, bottom up: every block is laid out with its top at 0; child 1's block goes below
  // child 0's, lowered further where the node's band needs more room between theirs.
  std::vector<double> height(n), offset(n);
  for (int id = n - 1; id >= 0; --id) {
    Node& v = nodes[id];
    if (v.isLeaf()) {
      v.y = v.above + v.half;
      height[id] = v.y + v.half + v.below;
      continue;
    }
    const Node& a = nodes[v.child[0]];
    const Node& b = nodes[v.child[1]];
    const double aBottom = a.y + a.half;
    double bTop = height[v.child[0]] + b.y - b.half;
    const double need = 2 * (v.half + v.gap);
    offset[id] = height[v.child[0]] + std::max(0.0, need - (bTop - aBottom));
    bTop = offset[id] + b.y - b.half;
    v.y = (aBottom + bTop) / 2;
    height[id] = offset[id] + height[v.child[1]];
  }
  // Then every block is moved to its place, top down: y stays relative to the block's top until
  // the node's parent has been placed.
  std::vector<double> top(n, y0);
  for (int id = 0; id < n; ++id) {
    Node& v = nodes[id];
    v.y += top[id];
    if (!v.isLeaf()) {
      top[v.child[0]] = top[id];
      top[v.child[1]] = top[id] + offset[id];
    }
  }
  return y0 + (n > 0 ? height[0] : 0.0);
}

double Cladogram::rightEnd() const {
  double end = 0;
  for (const Node& v : nodes) end = std::max(end, v.right);
  return end;
}
