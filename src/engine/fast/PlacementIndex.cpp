#include "engine/fast/PlacementIndex.h"

#include <algorithm>
#include <limits>

#include "base/Settings.h"
#include "engine/DTLreconciliation.h"
#include "engine/MinCount.h"

void PlacementIndex::prepare(SpeciesNode* root, std::size_t nodes) {
  pre.assign(nodes, 0);
  last.assign(nodes, 0);
  depths.assign(nodes, 0);
  heights.assign(nodes, 1);
  byPre.clear();
  // Iterative, so that a deep species tree needs no deep stack.
  std::vector<SpeciesNode*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    SpeciesNode* z = stack.back();
    stack.pop_back();
    pre[z->index] = static_cast<int>(byPre.size());
    depths[z->index] = z->depth;
    byPre.push_back(z);
    for (int i = 1; i >= 0; --i) {
      if (SpeciesNode* child = z->child(i)) stack.push_back(child);
    }
  }
  // A subtree ends where the subtree of its last child ends.
  for (auto it = byPre.rbegin(); it != byPre.rend(); ++it) {
    SpeciesNode* z = *it;
    SpeciesNode* lastChild = z->child(1) ? z->child(1) : z->child(0);
    last[z->index] = lastChild ? last[lastChild->index] : pre[z->index];
    for (int i = 0; i < 2; ++i) {
      if (SpeciesNode* child = z->child(i))
        heights[z->index] = std::max(heights[z->index], heights[child->index] + 1);
    }
  }
}

void PlacementIndex::build(const DTLreconciliation& engine, GeneNodeRooted* x) {
  gene = x;
  lossCost = LCOST;
  const int m = static_cast<int>(byPre.size());
  // While the sum of all counts fits in 64 bits, every range sum does.
  // The row is read by index, in the order of the list (cheaper on large trees than in preorder).
  const CostRow& row = *engine.costRows[x->index];
  uint64_t sum = 0;
  fits64 = true;
  for (const Count& count : row.count) {
    uint64_t k = 0;
    if (!readCount(count, k) || __builtin_add_overflow(sum, k, &sum)) {
      fits64 = false;
      break;
    }
  }
  if (fits64) {
    index64.reset(m);
  } else {
    indexBig.reset(m);
  }
  for (int z = 0; z < m; ++z) {
    const int p = pre[z];
    const int64_t key = std::min(row.placed[z], row.lateral[z]) + lossCost * depths[z];
    if (fits64) {
      uint64_t k = 0;
      readCount(row.count[z], k);  // fits: part of a sum that does
      index64.setLeafOnly(p, key, k);
    } else {
      indexBig.setLeafOnly(p, key, row.count[z]);
    }
  }
  if (fits64) {
    index64.rebuild();
  } else {
    indexBig.rebuild();
  }
}

int PlacementIndex::height(const SpeciesNode* z) const { return heights[z->index]; }

SpeciesNode* PlacementIndex::pick(SpeciesNode* s, int64_t target, Count r) const {
  const int lo = pre[s->index];
  const int hi = last[s->index];
  const int64_t key = target + lossCost * s->depth;
  int p = -1;
  if (fits64) {
    uint64_t unit = static_cast<uint64_t>(r);
    p = index64.select(lo, hi, key, unit);
  } else {
    p = indexBig.select(lo, hi, key, r);
  }
  return p < 0 ? nullptr : byPre[p];
}
