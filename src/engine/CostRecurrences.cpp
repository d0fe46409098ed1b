#include <algorithm>
#include <cstdint>

#include "base/Settings.h"
#include "engine/DTLreconciliation.h"
#include "engine/DrawPlan.h"

// Alternative costs are formed in 64 bits: they add up to two INF-bounded values and a few event
// costs, and the unit-level callers do not go through the run's cost bound.

template <class CountOf>
void DTLreconciliation::offer(int8_t eventType, int variant, int64_t cost, const CountOf& countOf) {
  // Only the alternatives at the cell's minimum stay in the list, unless nothing there is finite.
  if (cellLeast < INF && cost != cellLeast) return;
  if (cost < bestCost) {
    bestCost = static_cast<int>(cost);
    candidates.clear();
  } else if (cost != bestCost && bestCost != INF) {
    return;
  }
  // While nothing finite has been seen, impossible alternatives are kept too (with count 0), so
  // that the list of a cell is never empty.
  pendingTracks.n = 0;
  candidates.push_back(datarand{eventType, variant, costOnly ? Count() : countOf()});
  if (plan) keepTracks();
}

void DTLreconciliation::keepTracks() {
  // The two factors of a count may be taken in either order; the draws come in-track first, and
  // of two in-tracks gene child 0's first (drawnChoice).
  TrackRanges& t = pendingTracks;
  if (t.n == 2 && t.order[1] < t.order[0]) {
    std::swap(t.range[0], t.range[1]);
    std::swap(t.order[0], t.order[1]);
  }
  // The list only grows, so that its counts keep their storage from cell to cell.
  const std::size_t i = candidates.size() - 1;
  if (candidateTracks.size() <= i) candidateTracks.resize(i + 1);
  TrackRanges& kept = candidateTracks[i];
  kept.n = t.n;
  for (int k = 0; k < t.n; ++k) kept.range[k].swap(t.range[k]);
}

void DTLreconciliation::PostOrderSpeciesTree(GeneNodeRooted* g, SpeciesNode* s) {
  if (!s) return;
  searches->enterSpecies(s);
  PostOrderSpeciesTree(g, s->child(0));
  PostOrderSpeciesTree(g, s->child(1));
  // A gene leaf keeps the costs and counts its rows were opened with.
  if (!g->isLeaf()) computeCell(g, s);
  searches->leaveSpecies(s);
}

/// The counts of the exact lane: every factor and product in Count.
struct DTLreconciliation::WideFactors {
  DTLreconciliation& engine;
  const Count& placed(GeneNodeRooted* x, SpeciesNode* s) const { return engine.placedCount(x, s); }
  Count in(GeneNodeRooted* x, SpeciesNode* z) const { return engine.trackIn(x, z); }
  Count out(GeneNodeRooted* x, SpeciesNode* s) const { return engine.trackOut(x, s); }
  static Count product(const Count& p, const Count& q) { return p * q; }
};

/// The counts of the 64-bit lane: `fits` turns false once a factor or a product does not fit.
struct DTLreconciliation::NarrowFactors {
  DTLreconciliation& engine;
  bool fits = true;
  uint64_t placed(GeneNodeRooted* x, SpeciesNode* s) {
    uint64_t k = 0;
    if (!fitsIn64(engine.placedCount(x, s), k)) fits = false;
    return k;
  }
  uint64_t in(GeneNodeRooted* x, SpeciesNode* z) {
    uint64_t k = 0;
    if (const MinCount64* in = engine.summaries64.bestIn[x->parent()->child(0) == x ? 0 : 1]) {
      const MinCount64& best = in[z->index];
      return best.min <= INF ? best.count : 0;
    }
    if (!engine.searches->bestInCount64(x, z, k)) fits = false;
    return k;
  }
  uint64_t out(GeneNodeRooted* x, SpeciesNode* s) {
    uint64_t k = 0;
    if (const MinCount64* out = engine.summaries64.bestOut[x->parent()->child(0) == x ? 0 : 1]) {
      const MinCount64& best = out[s->index];
      return best.min <= INF ? best.count : 0;
    }
    if (!engine.searches->bestOutCount64(x, s, k)) fits = false;
    return k;
  }
  uint64_t product(uint64_t p, uint64_t q) {
    uint64_t k = 0;
    if (__builtin_mul_overflow(p, q, &k)) fits = false;
    return k;
  }
};

void DTLreconciliation::computeCell(GeneNodeRooted* g, SpeciesNode* s) {
  const CellCosts costs = cellCosts(g, s);
  // The costs first, so that only the alternatives at the cell's minimum compute their counts.
  cellLeast = INT64_MAX;
  NarrowFactors narrow{*this};
  visitAlternatives(g, s, costs, narrow, [&](int8_t, int, int64_t cost, const auto&) {
    cellLeast = std::min(cellLeast, cost);
  });
  if (narrowCell(g, s, costs)) return;
  candidates.clear();
  bestCost = INF;
  WideFactors wide{*this};
  visitAlternatives(g, s, costs, wide,
                    [&](int8_t eventType, int variant, int64_t cost, const auto& countOf) {
                      offer(eventType, variant, cost, countOf);
                    });
  finishCell(g, s);
}

bool DTLreconciliation::narrowCell(GeneNodeRooted* g, SpeciesNode* s, const CellCosts& costs) {
  // Planning and the count-only passes keep to the exact lane.
  if (plan || countOnly) return false;
  struct Alternative {
    int8_t eventType;
    int8_t variant;
    uint64_t count;
  };
  Alternative list[16];
  int n = 0;
  uint64_t total = 0;
  NarrowFactors narrow{*this};
  visitAlternatives(g, s, costs, narrow,
                    [&](int8_t eventType, int variant, int64_t cost, const auto& countOf) {
                      // Where nothing is finite, the list keeps every alternative.
                      if ((cellLeast < INF && cost != cellLeast) || !narrow.fits) return;
                      const uint64_t count = countOf();
                      list[n++] = {eventType, static_cast<int8_t>(variant), count};
                      if (__builtin_add_overflow(total, count, &total)) narrow.fits = false;
                    });
  // Nothing is drawn before this point, so the exact lane can still take the cell over.
  if (!narrow.fits || total > DRAW_LIMIT_64) return false;
  PlacementChoice choice;
  if (total > 0) {
    uint64_t r = drawUniform64(generator, total);
    int picked = 0;
    while (r > list[picked].count) r -= list[picked++].count;
    choice = drawnChoice(g, s, list[picked].eventType, list[picked].variant);
  }
  CostRow& row = *costRows[g->index];
  row.count[s->index] = total;
  row.placed[s->index] = cellLeast < INF ? static_cast<int>(cellLeast) : INF;
  choiceTable[g->index].placement[s->index] = choice;
  return true;
}

DTLreconciliation::CellCosts DTLreconciliation::cellCosts(GeneNodeRooted* g, SpeciesNode* s) {
  const ChildSummaries64& view = summaries64;
  if (view.bestIn[0] && view.bestIn[1] && view.bestOut[0] && view.bestOut[1]) {
    // The searches' own summaries, read without asking them.
    return costsFrom(
        g, s,
        [&](int child, const SpeciesNode* z) { return cappedCost(view.bestIn[child][z->index]); },
        [&](int child, const SpeciesNode* z) { return cappedCost(view.bestOut[child][z->index]); });
  }
  Searches& searched = *searches;
  return costsFrom(
      g, s, [&](int child, SpeciesNode* z) { return searched.bestInCost(g->child(child), z); },
      [&](int child, SpeciesNode* z) { return searched.getBestOut(g->child(child), z); });
}

template <class BestIn, class BestOut>
DTLreconciliation::CellCosts DTLreconciliation::costsFrom(GeneNodeRooted* g, SpeciesNode* s,
                                                          BestIn in, BestOut out) {
  CellCosts k;
  k.aS = placed(g->child(0), s);
  k.bS = placed(g->child(1), s);
  if (SpeciesNode* L = s->child(0)) {
    SpeciesNode* R = s->child(1);
    k.aL = in(0, L);
    k.aR = in(0, R);
    k.bL = in(1, L);
    k.bR = in(1, R);
  }
  // Nothing lies beside the species root, so no transfer can leave it.
  if (s == speciesTree->root) return k;
  for (int variant = 1; variant <= 2; ++variant) {
    const int kept = variant == 1 ? 0 : 1;
    const int moved = 1 - kept;
    const int64_t c = int64_t{in(kept, s)} + out(moved, s) + TCOST;
    if (s->isAdditional) {
      // On the edge above the parsed node N, a transfer that N itself explains, or that the dummy
      // leaf E explains at no higher cost, is left to those cells.
      SpeciesNode* N = s->child(0);
      SpeciesNode* E = s->child(1);
      const int64_t t = int64_t{in(kept, N)} + out(moved, N) + TCOST;
      if (placed(g, N) == t) continue;
      if (placed(g, E) <= c) continue;
    }
    k.transfer[variant - 1] = c;
    k.transferOffered[variant - 1] = true;
  }
  return k;
}

template <class Factors, class Visit>
void DTLreconciliation::visitAlternatives(GeneNodeRooted* g, SpeciesNode* s, const CellCosts& k,
                                          Factors& f, Visit visit) {
  GeneNodeRooted* a = g->child(0);
  GeneNodeRooted* b = g->child(1);
  SpeciesNode* L = s->child(0);
  SpeciesNode* R = s->child(1);
  auto both = [&] { return f.product(f.placed(a, s), f.placed(b, s)); };
  if (!L) {
    visit(EVENT_DUPLICATION, 0, k.aS + k.bS + DCOST, both);
  } else {
    auto speciation = [&](int variant, int64_t cost, const auto& countOf) {
      visit(EVENT_SPECIATION, variant, cost, countOf);
    };
    auto duplication = [&](int variant, int64_t cost, const auto& countOf) {
      visit(EVENT_DUPLICATION, variant, cost, countOf);
    };
    speciation(1, k.aL + k.bR, [&] { return f.product(f.in(a, L), f.in(b, R)); });
    speciation(2, k.aR + k.bL, [&] { return f.product(f.in(a, R), f.in(b, L)); });
    // A copy kept on s is placed there by an event at s; a copy sent into one subtree of s loses
    // the other one.
    duplication(1, k.aS + LCOST + k.bR + DCOST,
                [&] { return f.product(f.placed(a, s), f.in(b, R)); });
    duplication(2, k.aS + LCOST + k.bL + DCOST,
                [&] { return f.product(f.placed(a, s), f.in(b, L)); });
    duplication(3, k.bS + LCOST + k.aR + DCOST,
                [&] { return f.product(f.placed(b, s), f.in(a, R)); });
    duplication(4, k.bS + LCOST + k.aL + DCOST,
                [&] { return f.product(f.placed(b, s), f.in(a, L)); });
    duplication(5, k.aS + k.bS + DCOST, both);
    duplication(6, 2 * LCOST + k.aL + k.bR + DCOST,
                [&] { return f.product(f.in(a, L), f.in(b, R)); });
    duplication(7, 2 * LCOST + k.aR + k.bL + DCOST,
                [&] { return f.product(f.in(a, R), f.in(b, L)); });
    duplication(8, 2 * LCOST + k.aL + k.bL + DCOST,
                [&] { return f.product(f.in(a, L), f.in(b, L)); });
    duplication(9, 2 * LCOST + k.aR + k.bR + DCOST,
                [&] { return f.product(f.in(a, R), f.in(b, R)); });
  }
  for (int variant = 1; variant <= 2; ++variant) {
    if (!k.transferOffered[variant - 1]) continue;
    GeneNodeRooted* kept = variant == 1 ? a : b;
    GeneNodeRooted* moved = variant == 1 ? b : a;
    visit(EVENT_TRANSFER, variant, k.transfer[variant - 1],
          [&] { return f.product(f.in(kept, s), f.out(moved, s)); });
  }
}
