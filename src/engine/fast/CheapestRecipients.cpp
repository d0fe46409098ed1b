#include "engine/fast/CheapestRecipients.h"

#include <algorithm>
#include <utility>

#include "engine/DTLreconciliation.h"

void CheapestRecipients::build(const DTLreconciliation& engine, GeneNodeRooted* x) {
  gene = x;
  scans = 0;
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

namespace {

bool related(const SpeciesNode* s, const SpeciesNode* y) {
  return y == s || y->contains(s) || s->contains(y);
}

/// Subtracts unit count k from r; true when k covers r.
bool covers(const Count& k, Count& r) {
  if (r <= k) return true;
  r -= k;
  return false;
}
bool covers(const Count& k, uint64_t& r) {
  uint64_t narrow = 0;
  // A count beyond 64 bits covers any 64-bit r.
  if (!fitsIn64(k, narrow) || r <= narrow) return true;
  r -= narrow;
  return false;
}

}  // namespace

template <class R>
SpeciesNode* CheapestRecipients::pickAmongCheapest(const DTLreconciliation& engine,
                                                   const SpeciesNode* s, R r) const {
  for (SpeciesNode* y : cheapest) {
    if (!related(s, y) && covers(engine.countAt(gene, y), r)) return y;
  }
  return nullptr;
}

template <class R>
SpeciesNode* CheapestRecipients::scanAll(const DTLreconciliation& engine, const SpeciesNode* s,
                                         int64_t target, R r) {
  ++scans;
  const std::vector<SpeciesNode*>& nodes = engine.speciesTree->nodes;
  for (std::size_t p = 1; p < nodes.size(); ++p) {
    SpeciesNode* y = nodes[p];
    if (engine.bestCostAt(gene, y) != target || related(s, y)) continue;
    if (covers(engine.countAt(gene, y), r)) return y;
  }
  return nullptr;
}

SpeciesNode* CheapestRecipients::pick(const DTLreconciliation& engine, const SpeciesNode* s,
                                      Count r) const {
  return pickAmongCheapest(engine, s, std::move(r));
}
SpeciesNode* CheapestRecipients::pick(const DTLreconciliation& engine, const SpeciesNode* s,
                                      uint64_t r) const {
  return pickAmongCheapest(engine, s, r);
}
SpeciesNode* CheapestRecipients::scan(const DTLreconciliation& engine, const SpeciesNode* s,
                                      int64_t target, Count r) {
  return scanAll(engine, s, target, std::move(r));
}
SpeciesNode* CheapestRecipients::scan(const DTLreconciliation& engine, const SpeciesNode* s,
                                      int64_t target, uint64_t r) {
  return scanAll(engine, s, target, r);
}
