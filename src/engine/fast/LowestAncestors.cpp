#include "engine/fast/LowestAncestors.h"

#include <utility>

#include "tree/SpeciesNode.h"

std::vector<int> heavyChildren(const std::vector<SpeciesNode*>& postOrder) {
  const std::size_t m = postOrder.size();
  std::vector<int> below(m, 1), heavy(m, -1);
  for (SpeciesNode* z : postOrder) {
    for (int i = 0; i < 2; ++i) {
      SpeciesNode* child = z->child(i);
      if (!child) continue;
      below[z->index] += below[child->index];
      if (heavy[z->index] < 0 || below[child->index] > below[heavy[z->index]])
        heavy[z->index] = child->index;
    }
  }
  return heavy;
}

void LowestAncestors::prepare(const std::vector<SpeciesNode*>& postOrder) {
  const std::size_t m = postOrder.size();
  const std::vector<int> heavy = heavyChildren(postOrder);
  head.assign(m, nullptr);
  edges.assign(m, 0);
  // Parents before their children.
  for (auto it = postOrder.rbegin(); it != postOrder.rend(); ++it) {
    SpeciesNode* z = *it;
    SpeciesNode* parent = z->parent();
    head[z->index] = parent && heavy[parent->index] == z->index ? head[parent->index] : z;
    edges[z->index] = parent ? edges[parent->index] + 1 : 0;
  }
}

SpeciesNode* LowestAncestors::of(SpeciesNode* a, SpeciesNode* b) const {
  // Edges, not depth levels: a parsed node shares its level with the additional node above it.
  while (head[a->index] != head[b->index]) {
    if (edges[head[a->index]->index] < edges[head[b->index]->index]) std::swap(a, b);
    a = head[a->index]->parent();
  }
  return edges[a->index] < edges[b->index] ? a : b;
}
