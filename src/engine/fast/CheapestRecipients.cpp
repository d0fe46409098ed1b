#include "engine/fast/CheapestRecipients.h"

#include <algorithm>

#include "engine/DTLreconciliation.h"

void CheapestRecipients::build(const DTLreconciliation& engine, GeneNodeRooted* x) {
  gene = x;
  cheapest.clear();
  const std::vector<SpeciesNode*>& nodes = engine.speciesTree->nodes;
  least = INF;
  for (std::size_t p = 1; p < nodes.size(); ++p) {
    const int cost = engine.bestCostAt(x, nodes[p]);
    if (cost < least) {
      least = cost;
      cheapest.clear();
    }
    if (cost == least && cheapest.size() <= MAX_NODES) cheapest.push_back(nodes[p]);
  }
  // An infinite least cost is the capped case of the searches; the index handles it.
  usable = least < INF && cheapest.size() <= MAX_NODES;
}

void CheapestRecipients::changed(const DTLreconciliation& engine, const SpeciesNode* s) {
  // The TL/TX pass only makes the nodes it passed dearer than the least cost when TL and TX cost
  // something, so this rarely gives up.
  if (!usable) return;
  if (engine.bestCostAt(gene, s) <= least ||
      std::find(cheapest.begin(), cheapest.end(), s) != cheapest.end()) {
    usable = false;
  }
}

SpeciesNode* CheapestRecipients::pick(const DTLreconciliation& engine, const SpeciesNode* s,
                                      Count r) const {
  for (SpeciesNode* y : cheapest) {
    if (y == s || y->contains(s) || s->contains(y)) continue;
    const Count& k = engine.countAt(gene, y);
    if (r <= k) return y;
    r -= k;
  }
  return nullptr;
}

SpeciesNode* CheapestRecipients::pick(const DTLreconciliation& engine, const SpeciesNode* s,
                                      uint64_t r) const {
  for (SpeciesNode* y : cheapest) {
    if (y == s || y->contains(s) || s->contains(y)) continue;
    uint64_t k = 0;
    // A count beyond 64 bits covers any 64-bit r.
    if (!fitsIn64(engine.countAt(gene, y), k) || r <= k) return y;
    r -= k;
  }
  return nullptr;
}
