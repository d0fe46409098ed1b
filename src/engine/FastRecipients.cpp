/*
 * Finds, for one gene node, the cheapest species nodes that can receive a transfer from s, and
 * draws one of them by rank. build() loads the gene node's row into a position index; best() and
 * pick() then query the ranges allowed for s once its ancestors are masked. Where s has no ranges,
 * they scan the nodes from position 1 on instead. A changed cell must be passed to refresh(), or
 * the index answers from old values.
 */
#include "engine/FastRecipients.h"

#include "engine/DTLreconciliation.h"

int64_t RecipientIndex::costAt(SpeciesNode* y) const { return engine.bestCostAt(gene, y); }

const Count& RecipientIndex::countAt(SpeciesNode* y) const { return engine.countAt(gene, y); }

bool RecipientIndex::unrelated(SpeciesNode* s, SpeciesNode* y) const {
  return y != s && !y->contains(s) && !s->contains(y);
}

void RecipientIndex::build(GeneNodeRooted* x) {
  gene = x;
  const std::vector<SpeciesNode*>& nodes = engine.speciesTree->nodes;
  const int m = static_cast<int>(nodes.size());
  index.reset(m);
  for (int p = 0; p < m; ++p) index.setLeafOnly(p, costAt(nodes[p]), countAt(nodes[p]));
  index.rebuild();
  masked.clear();
  isMasked.assign(m, 0);
}

void RecipientIndex::load(int p) {
  SpeciesNode* y = engine.speciesAt(p);
  index.set(p, costAt(y), countAt(y));
}

void RecipientIndex::refresh(SpeciesNode* s) {
  // A masked node is read again when it is unmasked.
  if (!isMasked[s->index]) load(s->index);
}

// Afterwards masked holds the proper ancestors of s, the deepest on top. Entries not above s are
// popped and reloaded, which also picks up a refresh skipped while they were masked.
void RecipientIndex::maskAncestorsOf(SpeciesNode* s) {
  while (!masked.empty() && !(masked.back() != s && masked.back()->contains(s))) {
    SpeciesNode* u = masked.back();
    masked.pop_back();
    isMasked[u->index] = 0;
    load(u->index);
  }
  pending.clear();
  for (SpeciesNode* u = s->parent(); u && (masked.empty() || u != masked.back()); u = u->parent()) {
    pending.push_back(u);
  }
  // pending was gathered upwards, so it is pushed in reverse to keep the topmost ancestor at the
  // bottom.
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    SpeciesNode* u = *it;
    masked.push_back(u);
    isMasked[u->index] = 1;
    index.setAbsent(u->index);
  }
}

MinCount RecipientIndex::best(SpeciesNode* s) {
  MinCount result;
  const std::vector<SpeciesNode*>& nodes = engine.speciesTree->nodes;
  if (!runs.hasRuns(s->index)) {
    for (std::size_t p = 1; p < nodes.size(); ++p) {
      if (unrelated(s, nodes[p])) result.offer(costAt(nodes[p]), countAt(nodes[p]));
    }
    return result;
  }
  maskAncestorsOf(s);
  runs.allowedRanges(s->index, ranges);
  for (const PositionRuns::Run& r : ranges) index.query(r.lo, r.hi, result);
  return result;
}

SpeciesNode* RecipientIndex::pick(SpeciesNode* s, int64_t target, Count r) {
  const std::vector<SpeciesNode*>& nodes = engine.speciesTree->nodes;
  if (!runs.hasRuns(s->index)) {
    for (std::size_t p = 1; p < nodes.size(); ++p) {
      SpeciesNode* y = nodes[p];
      if (!unrelated(s, y) || costAt(y) != target) continue;
      // r is a rank from 1 over the tied counts: with counts 2 and 3, r = 4 passes the first node,
      // becomes 2 and lands on the second.
      if (r <= countAt(y)) return y;
      r -= countAt(y);
    }
    return nullptr;
  }
  maskAncestorsOf(s);
  runs.allowedRanges(s->index, ranges);
  for (const PositionRuns::Run& range : ranges) {
    int p = index.select(range.lo, range.hi, target, r);
    if (p >= 0) return nodes[p];
  }
  return nullptr;
}
