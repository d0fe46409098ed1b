#include "engine/fast/PlacementIndex.h"

#include <limits>

#include "base/Settings.h"
#include "engine/DTLreconciliation.h"

void PlacementIndex::prepare(SpeciesNode* root, std::size_t nodes) {
  pre.assign(nodes, 0);
  last.assign(nodes, 0);
  byPre.clear();
  // Iterative, so that a deep species tree needs no deep stack.
  std::vector<SpeciesNode*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    SpeciesNode* z = stack.back();
    stack.pop_back();
    pre[z->index] = static_cast<int>(byPre.size());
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
  }
}

void PlacementIndex::build(const DTLreconciliation& engine, GeneNodeRooted* x) {
  gene = x;
  lossCost = LCOST;
  const int m = static_cast<int>(byPre.size());
  // While the sum of all counts fits in 64 bits, every range sum does.
  Count sum = 0;
  for (SpeciesNode* z : byPre) sum += engine.countAt(x, z);
  fits64 = sum <= std::numeric_limits<uint64_t>::max();
  if (fits64) {
    index64.reset(m);
  } else {
    indexBig.reset(m);
  }
  for (int p = 0; p < m; ++p) {
    SpeciesNode* z = byPre[p];
    const int64_t key = engine.bestCostAt(x, z) + lossCost * z->depth;
    if (fits64) {
      index64.setLeafOnly(p, key, static_cast<uint64_t>(engine.countAt(x, z)));
    } else {
      indexBig.setLeafOnly(p, key, engine.countAt(x, z));
    }
  }
  if (fits64) {
    index64.rebuild();
  } else {
    indexBig.rebuild();
  }
}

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
