#include <algorithm>
#include <cstdint>

#include "base/Settings.h"
#include "engine/DTLreconciliation.h"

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

void DTLreconciliation::computeCell(GeneNodeRooted* g, SpeciesNode* s) {
  candidates.clear();
  bestCost = INF;
  const CellCosts costs = cellCosts(g, s);
  // The costs first, so that only the alternatives at the cell's minimum compute their counts.
  cellLeast = INT64_MAX;
  visitAlternatives(g, s, costs, [&](int8_t, int, int64_t cost, const auto&) {
    cellLeast = std::min(cellLeast, cost);
  });
  visitAlternatives(g, s, costs, [&](int8_t eventType, int variant, int64_t cost,
                                     const auto& countOf) { offer(eventType, variant, cost, countOf); });
  finishCell(g, s);
}

DTLreconciliation::CellCosts DTLreconciliation::cellCosts(GeneNodeRooted* g, SpeciesNode* s) {
  Searches& in = *searches;
  GeneNodeRooted* a = g->child(0);
  GeneNodeRooted* b = g->child(1);
  CellCosts k;
  k.aS = placed(a, s);
  k.bS = placed(b, s);
  if (SpeciesNode* L = s->child(0)) {
    SpeciesNode* R = s->child(1);
    k.aL = in.bestInCost(a, L);
    k.aR = in.bestInCost(a, R);
    k.bL = in.bestInCost(b, L);
    k.bR = in.bestInCost(b, R);
  }
  // Nothing lies beside the species root, so no transfer can leave it.
  if (s == speciesTree->root) return k;
  for (int variant = 1; variant <= 2; ++variant) {
    GeneNodeRooted* kept = variant == 1 ? a : b;
    GeneNodeRooted* moved = variant == 1 ? b : a;
    const int64_t c = int64_t{in.bestInCost(kept, s)} + in.getBestOut(moved, s) + TCOST;
    if (s->isAdditional) {
      // On the edge above the parsed node N, a transfer that N itself explains, or that the dummy
      // leaf E explains at no higher cost, is left to those cells.
      SpeciesNode* N = s->child(0);
      SpeciesNode* E = s->child(1);
      const int64_t t = int64_t{in.bestInCost(kept, N)} + in.getBestOut(moved, N) + TCOST;
      if (placed(g, N) == t) continue;
      if (placed(g, E) <= c) continue;
    }
    k.transfer[variant - 1] = c;
    k.transferOffered[variant - 1] = true;
  }
  return k;
}

template <class Visit>
void DTLreconciliation::visitAlternatives(GeneNodeRooted* g, SpeciesNode* s, const CellCosts& k,
                                          Visit visit) {
  GeneNodeRooted* a = g->child(0);
  GeneNodeRooted* b = g->child(1);
  SpeciesNode* L = s->child(0);
  SpeciesNode* R = s->child(1);
  auto both = [&] { return placedCount(a, s) * placedCount(b, s); };
  if (!L) {
    visit(EVENT_DUPLICATION, 0, k.aS + k.bS + DCOST, both);
  } else {
    auto speciation = [&](int variant, int64_t cost, const auto& countOf) {
      visit(EVENT_SPECIATION, variant, cost, countOf);
    };
    auto duplication = [&](int variant, int64_t cost, const auto& countOf) {
      visit(EVENT_DUPLICATION, variant, cost, countOf);
    };
    speciation(1, k.aL + k.bR, [&] { return trackIn(a, L) * trackIn(b, R); });
    speciation(2, k.aR + k.bL, [&] { return trackIn(a, R) * trackIn(b, L); });
    // A copy kept on s is placed there by an event at s; a copy sent into one subtree of s loses
    // the other one.
    duplication(1, k.aS + LCOST + k.bR + DCOST, [&] { return placedCount(a, s) * trackIn(b, R); });
    duplication(2, k.aS + LCOST + k.bL + DCOST, [&] { return placedCount(a, s) * trackIn(b, L); });
    duplication(3, k.bS + LCOST + k.aR + DCOST, [&] { return placedCount(b, s) * trackIn(a, R); });
    duplication(4, k.bS + LCOST + k.aL + DCOST, [&] { return placedCount(b, s) * trackIn(a, L); });
    duplication(5, k.aS + k.bS + DCOST, both);
    duplication(6, 2 * LCOST + k.aL + k.bR + DCOST, [&] { return trackIn(a, L) * trackIn(b, R); });
    duplication(7, 2 * LCOST + k.aR + k.bL + DCOST, [&] { return trackIn(a, R) * trackIn(b, L); });
    duplication(8, 2 * LCOST + k.aL + k.bL + DCOST, [&] { return trackIn(a, L) * trackIn(b, L); });
    duplication(9, 2 * LCOST + k.aR + k.bR + DCOST, [&] { return trackIn(a, R) * trackIn(b, R); });
  }
  for (int variant = 1; variant <= 2; ++variant) {
    if (!k.transferOffered[variant - 1]) continue;
    GeneNodeRooted* kept = variant == 1 ? a : b;
    GeneNodeRooted* moved = variant == 1 ? b : a;
    visit(EVENT_TRANSFER, variant, k.transfer[variant - 1],
          [&] { return trackIn(kept, s) * trackOut(moved, s); });
  }
}
