#include "engine/fast/CheapRecipients.h"

#include <algorithm>
#include <utility>

#include "base/Settings.h"
#include "engine/DTLreconciliation.h"
#include "engine/TransferDistance.h"
#include "engine/fast/LowestAncestors.h"

void CheapRecipients::build(const DTLreconciliation& engine, GeneNodeRooted* x,
                            bool distanceDependent, const std::vector<int>* entries) {
  gene = x;
  scans = 0;
  distance = distanceDependent;
  extras.configure(TYPE, THRESHOLD, ADD);
  band.clear();
  const std::vector<SpeciesNode*>& nodes = engine.speciesTree->nodes;
  // The row is read by index, straight through, and the band sorted into position order after.
  const CostRow& row = *engine.costRows[x->index];
  const int first = nodes[0]->index;
  auto costAt = [&](int j) { return std::min(row.placed[j], row.lateral[j]); };
  auto forEach = [&](auto visit) {
    if (entries) {
      for (int j : *entries) {
        if (j != first) visit(j);
      }
    } else {
      for (int j = 0; j < static_cast<int>(nodes.size()); ++j) {
        if (j != first) visit(j);
      }
    }
  };
  // A fresh entry (INF) lies beyond any band, unless the least cost is near INF itself: then a
  // build from a row's entries is made again from all positions.
  auto nearInf = [&] { return entries && least + int64_t{MAX_LEVELS} * std::max(ADD, 0) >= INF; };
  least = INF;
  if (!distance) {
    // Fixed costs: the band is the nodes at the least cost, gathered in one pass as it falls.
    std::size_t atLeast = 0;
    forEach([&](int j) {
      const int cost = costAt(j);
      if (cost > least) return;
      if (cost < least) {
        least = cost;
        band.clear();
        atLeast = 0;
      }
      if (++atLeast <= MAX_NODES) band.push_back({engine.speciesAt(j), cost});
    });
    width = 0;
    usable = least < INF && atLeast <= MAX_NODES;
    if (usable && nearInf()) {
      build(engine, x, distanceDependent);
      return;
    }
    if (usable) sortBand();
    return;
  }
  if (entries) {
    forEach([&](int j) { least = std::min<int64_t>(least, costAt(j)); });
  } else {
    // The whole row, in loops the compiler can run several entries at a time.
    auto lowestIn = [&](int from, int to) {
      int lowest = INF;
      for (int j = from; j < to; ++j) lowest = std::min(lowest, costAt(j));
      return lowest;
    };
    least = std::min(lowestIn(0, first), lowestIn(first + 1, static_cast<int>(nodes.size())));
  }
  // An infinite least cost is the capped case of the searches, which the caller handles.
  usable = least < INF && ADD > 0;
  if (!usable) return;
  if (nearInf()) {
    build(engine, x, distanceDependent);
    return;
  }
  width = TYPE == 1 ? bandOneExtra(engine, forEach, costAt) : bandOfLevels(forEach, costAt);
  farthestAway = TYPE == 1 ? THRESHOLD : static_cast<int>(width / ADD + 1) * THRESHOLD;
  // Gathered already, or to be gathered now.
  if (band.empty()) {
    forEach([&](int j) {
      const int cost = costAt(j);
      if (!usable || cost > least + width) return;
      band.push_back({engine.speciesAt(j), cost});
      usable = band.size() <= MAX_NODES;
    });
  }
  sortBand();
}

template <class ForEach, class CostAt>
int64_t CheapRecipients::bandOneExtra(const DTLreconciliation& engine, ForEach& forEach,
                                      CostAt& costAt) {
  // Type 1 pays one extra at most: the band is one extra wide where the nodes within one extra
  // of the least cost are few enough, gathered as they are counted; at the least cost alone
  // otherwise, gathered again.
  std::size_t within = 0;
  forEach([&](int j) {
    const int cost = costAt(j);
    if (cost > least + ADD) return;
    if (++within <= MAX_NODES) band.push_back({engine.speciesAt(j), cost});
  });
  if (within <= MAX_NODES) return ADD;
  band.clear();
  return 0;
}

template <class ForEach, class CostAt>
int64_t CheapRecipients::bandOfLevels(ForEach& forEach, CostAt& costAt) const {
  // Type 2 pays one extra per THRESHOLD levels: the band is as many extras wide as MAX_NODES
  // allow.
  std::size_t within[MAX_LEVELS + 1] = {};
  forEach([&](int j) {
    const int64_t above = costAt(j) - least;
    if (above <= int64_t{MAX_LEVELS} * ADD) ++within[above / ADD];
  });
  int levels = 0;
  std::size_t members = within[0];
  while (levels < MAX_LEVELS && members + within[levels + 1] <= MAX_NODES) {
    members += within[++levels];
  }
  return int64_t{levels} * ADD;
}

void CheapRecipients::sortBand() {
  std::sort(band.begin(), band.end(),
            [](const Member& a, const Member& b) { return a.node->position < b.node->position; });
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

bool CheapRecipients::walkedExtraIs(SpeciesNode* s, SpeciesNode* y, int64_t need) const {
  if (!distance) return need == 0;
  const int far = farthestAway;
  int d = far;
  for (SpeciesNode* f = s->parent(); f && s->depth - f->depth < far; f = f->parent()) {
    if (f->contains(y)) {
      d = std::min((s->depth - f->depth) + (y->depth - f->depth), far);
      break;
    }
  }
  const std::optional<int> extra = extraAtDistance(d);
  return extra && *extra == need;
}

template <class R, class ExtraIs>
SpeciesNode* CheapRecipients::pickInBand(const DTLreconciliation& engine, SpeciesNode* s,
                                         int64_t target, R r, ExtraIs extraIs) const {
  for (const Member& m : band) {
    // Extras are whole multiples of ADD (type 1: 0 or ADD, the band's width at most).
    const int64_t need = target - m.cost;
    if (need < 0 || (need > 0 && need != ADD && need % ADD != 0) || related(s, m.node)) continue;
    if (!extraIs(m.node, need)) continue;
    if (covers(engine.countAt(gene, m.node), r)) return m.node;
  }
  return nullptr;
}

template <class R>
SpeciesNode* CheapRecipients::pickInBand(const DTLreconciliation& engine, SpeciesNode* s,
                                         int64_t target, R r) const {
  // A walk of a few levels up from s costs less than the ancestors' table; the table holds the
  // band member's row, and the band's few rows stay at hand. Apart, so that each loop stays
  // small.
  if (distance && ancestors && farthestAway > SHORT_WALK) {
    if (TYPE == 1) {
      // One extra of ADD exactly from THRESHOLD levels on. The need is 0 or ADD: pickInBand()
      // leaves out the others below the band's width, which is at most ADD, and the target lies
      // within the band (answers()).
      return pickInBand(engine, s, target, std::move(r), [&](SpeciesNode* y, int64_t need) {
        return ancestors->closer(y, s, THRESHOLD) == (need == 0);
      });
    }
    return pickInBand(engine, s, target, std::move(r), [&](SpeciesNode* y, int64_t need) {
      return ancestors->extraIs(extras, y, s, need);
    });
  }
  return pickInBand(engine, s, target, std::move(r),
                    [&](SpeciesNode* y, int64_t need) { return walkedExtraIs(s, y, need); });
}

template <class R>
SpeciesNode* CheapRecipients::scanAll(const DTLreconciliation& engine, SpeciesNode* s,
                                      int64_t target, R r) {
  ++scans;
  const std::vector<SpeciesNode*>& nodes = engine.speciesTree->nodes;
  const std::vector<int>& columnOf = engine.columnOfPosition;
  const CostRow& row = *engine.costRows[gene->index];
  for (std::size_t p = 1; p < nodes.size(); ++p) {
    const int j = columnOf[p];
    if (std::min(row.placed[j], row.lateral[j]) != target) continue;
    SpeciesNode* y = nodes[p];
    if (related(s, y)) continue;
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
