#include "engine/fast/RecipientIndex.h"

#include <limits>

#include "engine/DTLreconciliation.h"

namespace {

constexpr uint64_t WIDEST = std::numeric_limits<uint64_t>::max();

bool unrelated(const SpeciesNode* s, const SpeciesNode* y) {
  return y != s && !y->contains(s) && !s->contains(y);
}

}  // namespace

void RecipientIndex::build(GeneNodeRooted* x) {
  gene = x;
  const std::vector<SpeciesNode*>& nodes = engine.speciesTree->nodes;
  const int m = static_cast<int>(nodes.size());
  masked.clear();
  isMasked.assign(m, 0);
  wide = false;
  total = 0;
  narrow.reset(m);
  for (int p = 0; p < m; ++p) {
    const Count& c = engine.countAt(x, nodes[p]);
    if (c > WIDEST - total) {
      widen();
      return;
    }
    const uint64_t k = static_cast<uint64_t>(c);
    total += k;
    narrow.setLeafOnly(p, engine.bestCostAt(x, nodes[p]), k);
  }
  narrow.rebuild();
}

void RecipientIndex::widen() {
  wide = true;
  const std::vector<SpeciesNode*>& nodes = engine.speciesTree->nodes;
  const int m = static_cast<int>(nodes.size());
  broad.reset(m);
  for (int p = 0; p < m; ++p) {
    if (!isMasked[p])
      broad.setLeafOnly(p, engine.bestCostAt(gene, nodes[p]), engine.countAt(gene, nodes[p]));
  }
  broad.rebuild();
}

void RecipientIndex::load(int p) {
  SpeciesNode* y = engine.speciesAt(p);
  const Count& c = engine.countAt(gene, y);
  if (wide) {
    broad.set(p, engine.bestCostAt(gene, y), c);
    return;
  }
  const uint64_t rest = total - narrow.countAt(p);
  if (c > WIDEST - rest) {
    widen();  // reads p's new values too
    return;
  }
  const uint64_t k = static_cast<uint64_t>(c);
  total = rest + k;
  narrow.set(p, engine.bestCostAt(gene, y), k);
}

void RecipientIndex::mask(int p) {
  isMasked[p] = 1;
  if (wide) {
    broad.setAbsent(p);
  } else {
    total -= narrow.countAt(p);
    narrow.setAbsent(p);
  }
}

void RecipientIndex::refresh(SpeciesNode* s) {
  // A masked node is read again when it is unmasked.
  if (!isMasked[s->index]) load(s->index);
}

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
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    masked.push_back(*it);
    mask((*it)->index);
  }
}

MinCount RecipientIndex::scanBest(SpeciesNode* s) const {
  MinCount result;
  const std::vector<SpeciesNode*>& nodes = engine.speciesTree->nodes;
  for (std::size_t p = 1; p < nodes.size(); ++p) {
    if (unrelated(s, nodes[p]))
      result.offer(engine.bestCostAt(gene, nodes[p]), engine.countAt(gene, nodes[p]));
  }
  return result;
}

SpeciesNode* RecipientIndex::scanPick(SpeciesNode* s, int64_t target, Count r) const {
  const std::vector<SpeciesNode*>& nodes = engine.speciesTree->nodes;
  for (std::size_t p = 1; p < nodes.size(); ++p) {
    SpeciesNode* y = nodes[p];
    if (!unrelated(s, y) || engine.bestCostAt(gene, y) != target) continue;
    const Count& k = engine.countAt(gene, y);
    if (r <= k) return y;
    r -= k;
  }
  return nullptr;
}

MinCount RecipientIndex::best(SpeciesNode* s) {
  if (!runs.hasRuns(s->index)) return scanBest(s);
  maskAncestorsOf(s);
  runs.allowedRanges(s->index, ranges);
  MinCount result;
  if (wide) {
    for (const PositionRuns::Run& range : ranges)
      broad.query(range.lo, range.hi, result.min, result.count);
    return result;
  }
  uint64_t count = 0;
  for (const PositionRuns::Run& range : ranges) narrow.query(range.lo, range.hi, result.min, count);
  result.count = count;
  return result;
}

SpeciesNode* RecipientIndex::pick(SpeciesNode* s, int64_t target, Count r) {
  if (!runs.hasRuns(s->index)) return scanPick(s, target, r);
  maskAncestorsOf(s);
  runs.allowedRanges(s->index, ranges);
  const std::vector<SpeciesNode*>& nodes = engine.speciesTree->nodes;
  if (!wide && r > total) return nullptr;
  uint64_t unit = wide ? 0 : static_cast<uint64_t>(r);
  for (const PositionRuns::Run& range : ranges) {
    const int p = wide ? broad.select(range.lo, range.hi, target, r)
                       : narrow.select(range.lo, range.hi, target, unit);
    if (p >= 0) return nodes[p];
  }
  return nullptr;
}
