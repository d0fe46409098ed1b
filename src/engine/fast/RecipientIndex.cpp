/*
 * Finds, for one gene node, the lowest cost among the species nodes unrelated to a given one and
 * the units of count at that cost, and maps a unit number back to its node. Costs and counts sit
 * in a segment tree by position; a query first masks the ancestors of the species node, then reads
 * only ranges outside its subtree. build() must come first, and refresh() must follow a change of
 * the gene node's row. Where a subtree has too many runs, best() and pick() scan the node list
 * instead. Counts start in 64 bits and move to the wide type before their sum overflows.
 */
#include "engine/fast/RecipientIndex.h"

#include <algorithm>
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
  fits64 = true;
  total = 0;
  index64.reset(m);
  // By position, each read through its column.
  const std::vector<int>& columnOf = engine.columnOfPosition;
  const CostRow& row = *engine.costRows[x->index];
  for (int p = 0; p < m; ++p) {
    const int j = columnOf[p];
    const Count& c = row.count[j];
    // Comparing with the room left avoids computing a sum that wraps around. With total at WIDEST
    // - 5, a count of 5 still fits and a count of 6 switches over.
    if (c > WIDEST - total) {
      switchToBig();
      return;
    }
    const uint64_t k = static_cast<uint64_t>(c);
    total += k;
    index64.setLeafOnly(p, std::min(row.placed[j], row.lateral[j]), k);
  }
  index64.rebuild();
}

// Reads every unmasked position afresh from the engine and takes nothing from the 64-bit index, so
// it can take over halfway through build() or in the middle of load(). Masked positions stay
// absent, as reset() left them.
void RecipientIndex::switchToBig() {
  fits64 = false;
  const std::vector<SpeciesNode*>& nodes = engine.speciesTree->nodes;
  const int m = static_cast<int>(nodes.size());
  indexBig.reset(m);
  for (int p = 0; p < m; ++p) {
    if (!isMasked[p])
      indexBig.setLeafOnly(p, engine.bestCostAt(gene, nodes[p]), engine.countAt(gene, nodes[p]));
  }
  indexBig.rebuild();
}

void RecipientIndex::load(int p) {
  SpeciesNode* y = engine.speciesAtPosition(p);
  const Count& c = engine.countAt(gene, y);
  if (!fits64) {
    indexBig.set(p, engine.bestCostAt(gene, y), c);
    return;
  }
  // The old count of p leaves the sum before the new one enters: in a sum of 10, replacing 4 by 6
  // gives a rest of 6 and a total of 12.
  const uint64_t rest = total - index64.countAt(p);
  if (c > WIDEST - rest) {
    switchToBig();  // reads p's new values too
    return;
  }
  const uint64_t k = static_cast<uint64_t>(c);
  total = rest + k;
  index64.set(p, engine.bestCostAt(gene, y), k);
}

void RecipientIndex::mask(int p) {
  isMasked[p] = 1;
  if (!fits64) {
    indexBig.setAbsent(p);
  } else {
    // The count has to be read before the position is cleared, or the total would keep it.
    total -= index64.countAt(p);
    index64.setAbsent(p);
  }
}

void RecipientIndex::refresh(SpeciesNode* s) {
  // A masked node is read again when it is unmasked.
  if (!isMasked[s->position]) load(s->position);
}

void RecipientIndex::maskAncestorsOf(SpeciesNode* s) {
  // Pops from the deep end until the last masked node is a proper ancestor of s. The list is a
  // chain from the root down, so the nodes left on it are then ancestors of s too.
  while (!masked.empty() && !(masked.back() != s && masked.back()->contains(s))) {
    SpeciesNode* u = masked.back();
    masked.pop_back();
    // The flag is cleared before load(), because load() may end in switchToBig(), which skips
    // flagged positions.
    isMasked[u->position] = 0;
    load(u->position);
  }
  pending.clear();
  // Climbs from s to the deepest ancestor that is already masked. The new ones are then appended
  // in reverse, which keeps the chain ordered from the root down.
  for (SpeciesNode* u = s->parent(); u && (masked.empty() || u != masked.back()); u = u->parent()) {
    pending.push_back(u);
  }
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    masked.push_back(*it);
    mask((*it)->position);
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
    // With matching counts 2 and 3 and r = 4, the first node lowers r to 2 and the second one is
    // returned.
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
  if (!fits64) {
    for (const PositionRuns::Run& range : ranges)
      indexBig.query(range.lo, range.hi, result.min, result.count);
    return result;
  }
  // The minimum and the count carry over from range to range, so ties between ranges add up. The
  // sum fits because it is at most total.
  uint64_t count = 0;
  for (const PositionRuns::Run& range : ranges)
    index64.query(range.lo, range.hi, result.min, count);
  result.count = count;
  return result;
}

SpeciesNode* RecipientIndex::pick(SpeciesNode* s, int64_t target, Count r) {
  if (!runs.hasRuns(s->index)) return scanPick(s, target, r);
  maskAncestorsOf(s);
  runs.allowedRanges(s->index, ranges);
  const std::vector<SpeciesNode*>& nodes = engine.speciesTree->nodes;
  // No range can hold more units than total, and turning larger ranks away here keeps the cast
  // below from losing digits.
  if (fits64 && r > total) return nullptr;
  uint64_t unit = fits64 ? static_cast<uint64_t>(r) : 0;
  for (const PositionRuns::Run& range : ranges) {
    const int p = fits64 ? index64.select(range.lo, range.hi, target, unit)
                         : indexBig.select(range.lo, range.hi, target, r);
    if (p >= 0) return nodes[p];
  }
  return nullptr;
}

Count RecipientIndex::unitsIn(SpeciesNode* s, const std::vector<PositionRuns::Run>& within,
                              int64_t target, int p) {
  // The mask may still hide ancestors of the node asked about before, and these can be unrelated
  // to s and lie in within, so it has to be moved even though the ranges come from the caller.
  maskAncestorsOf(s);
  Count units = 0;
  for (const PositionRuns::Run& range : within) {
    // The run that contains p is cut short: for p = 6, the run 4..9 is queried as 4..5. Later runs
    // start above p, so the loop can stop at the first empty one.
    const int hi = std::min(range.hi, p - 1);
    if (range.lo > hi) break;
    int64_t min = MinCount::NONE;
    if (fits64) {
      uint64_t count = 0;
      index64.query(range.lo, hi, min, count);
      // The query counts only the units at the range's minimum, so a position cheaper than target
      // would hide those at target.
      if (min == target) units += count;
    } else {
      Count count = 0;
      indexBig.query(range.lo, hi, min, count);
      if (min == target) units += count;
    }
  }
  return units;
}

SpeciesNode* RecipientIndex::pickIn(SpeciesNode* s, const std::vector<PositionRuns::Run>& within,
                                    int64_t target, Count r) {
  maskAncestorsOf(s);
  if (fits64 && r > total) return nullptr;
  uint64_t unit = fits64 ? static_cast<uint64_t>(r) : 0;
  for (const PositionRuns::Run& range : within) {
    const int p = fits64 ? index64.select(range.lo, range.hi, target, unit)
                         : indexBig.select(range.lo, range.hi, target, r);
    if (p >= 0) return engine.speciesAtPosition(p);
  }
  return nullptr;
}
