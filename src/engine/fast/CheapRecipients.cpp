#include "engine/fast/CheapRecipients.h"

#include <algorithm>
#include <utility>

#include "base/Settings.h"
#include "engine/DTLreconciliation.h"
#include "engine/TransferDistance.h"

void CheapRecipients::build(const DTLreconciliation& engine, GeneNodeRooted* x,
                            bool distanceDependent) {
  gene = x;
  scans = 0;
  distance = distanceDependent;
  width = distance ? ADD : 0;
  band.clear();
  const std::vector<SpeciesNode*>& nodes = engine.speciesTree->nodes;
  least = INF;
  // One pass: the band follows the least cost seen so far; a node left out because the band was
  // full makes it unusable if it would belong to the final band.
  int64_t leftOut = INT64_MAX;
  for (std::size_t p = 1; p < nodes.size(); ++p) {
    const int cost = engine.bestCostAt(x, nodes[p]);
    if (cost < least) {
      least = cost;
      band.erase(std::remove_if(band.begin(), band.end(),
                                [&](const Member& m) { return m.cost > least + width; }),
                 band.end());
    }
    if (cost > least + width) continue;
    if (band.size() < MAX_NODES) {
      band.push_back({nodes[p], cost});
    } else {
      leftOut = std::min<int64_t>(leftOut, cost);
    }
  }
  // An infinite least cost is the capped case of the searches, which the caller handles.
  usable = least < INF && least + width < leftOut && width >= 0;
}

void CheapRecipients::changed(const DTLreconciliation& engine, SpeciesNode* s) {
  // The TL/TX pass only makes the nodes it passed dearer than the band when TL and TX cost
  // more than its width, so this rarely gives up.
  if (!usable) return;
  if (engine.bestCostAt(gene, s) <= least + width ||
      std::any_of(band.begin(), band.end(), [&](const Member& m) { return m.node == s; })) {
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

int64_t CheapRecipients::extraWithinBand(SpeciesNode* s, const SpeciesNode* y) const {
  if (!distance) return 0;
  // Within a band of one extra only distances below twice the threshold matter (type 2 pays two
  // extras from there on), so the walk up from s stops there.
  const int far = 2 * THRESHOLD;
  SpeciesNode* f = s;
  int d = far;
  while (f->parent()) {
    f = f->parent();
    if (s->depth - f->depth >= far) break;
    if (f->contains(y)) {
      d = std::min((s->depth - f->depth) + (y->depth - f->depth), far);
      break;
    }
  }
  const std::optional<int> extra = extraAtDistance(d);
  return extra ? *extra : width + 1;
}

template <class R>
SpeciesNode* CheapRecipients::pickInBand(const DTLreconciliation& engine, SpeciesNode* s,
                                         int64_t target, R r) const {
  for (const Member& m : band) {
    if (m.cost > target || related(s, m.node)) continue;
    if (m.cost + extraWithinBand(s, m.node) != target) continue;
    if (covers(engine.countAt(gene, m.node), r)) return m.node;
  }
  return nullptr;
}

template <class R>
SpeciesNode* CheapRecipients::scanAll(const DTLreconciliation& engine, SpeciesNode* s,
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

SpeciesNode* CheapRecipients::pick(const DTLreconciliation& engine, SpeciesNode* s, int64_t target,
                                   Count r) const {
  return pickInBand(engine, s, target, std::move(r));
}
SpeciesNode* CheapRecipients::pick(const DTLreconciliation& engine, SpeciesNode* s, int64_t target,
                                   uint64_t r) const {
  return pickInBand(engine, s, target, r);
}
SpeciesNode* CheapRecipients::scan(const DTLreconciliation& engine, SpeciesNode* s, int64_t target,
                                   Count r) {
  return scanAll(engine, s, target, std::move(r));
}
SpeciesNode* CheapRecipients::scan(const DTLreconciliation& engine, SpeciesNode* s, int64_t target,
                                   uint64_t r) {
  return scanAll(engine, s, target, r);
}
