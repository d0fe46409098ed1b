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
  if (pruneOutside && supportStamp[s->index] != supportMark) return;
  if (costPassHooks) searches->enterSpecies(s);
  PostOrderSpeciesTree(g, s->child(0));
  PostOrderSpeciesTree(g, s->child(1));
  // A gene leaf keeps the costs and counts its rows were opened with.
  if (!g->isLeaf()) computeCell(g, s);
  if (costPassHooks) searches->leaveSpecies(s);
}

// A count factor of an alternative names gene child c (0 or 1) placed on s (placed), best placed
// below s's child 0 or 1 or below s itself (in), or best sent away from s (out).
constexpr int BELOW_LEFT = 0, BELOW_RIGHT = 1, BELOW_HERE = 2;

/// The counts of the exact lane: every factor and product in Count.
struct DTLreconciliation::WideFactors {
  DTLreconciliation& engine;
  GeneNodeRooted* g;
  SpeciesNode* s;
  const Count& placed(int c) const { return engine.placedCount(g->child(c), s); }
  Count in(int c, int below) const {
    return engine.trackIn(g->child(c), below == BELOW_HERE ? s : s->child(below));
  }
  Count out(int c) const { return engine.trackOut(g->child(c), s); }
  static Count product(const Count& p, const Count& q) { return p * q; }
};

/// The counts of the 64-bit lane, each factor read once per cell and only when used; `fits` turns
/// false once a factor that is used, or a product, does not fit.
struct DTLreconciliation::NarrowFactors {
  struct Factor {
    uint64_t count = 0;
    bool known = false;
    bool fits = false;
  };
  DTLreconciliation& engine;
  GeneNodeRooted* g;
  SpeciesNode* s;
  Factor placedCounts[2], inCounts[2][3], outCounts[2];
  bool fits = true;
  /// The track-search counts of the alternative being counted, with their draw order (in-track of
  /// child 0, of child 1, out-track), as planning records them.
  int tracks = 0;
  uint64_t trackCount[2] = {0, 0};
  int trackOrder[2] = {0, 0};
  void track(uint64_t count, int order) {
    if (tracks == 2) return;
    trackCount[tracks] = count;
    trackOrder[tracks++] = order;
  }

  NarrowFactors(DTLreconciliation& owner, GeneNodeRooted* gene, SpeciesNode* species)
      : engine(owner), g(gene), s(species) {}

  uint64_t read(Factor& f) {
    if (!f.fits) fits = false;
    return f.count;
  }
  static bool capped(const MinCount64& best, uint64_t& count) {
    count = best.min <= INF ? best.count : 0;
    return true;
  }
  uint64_t placed(int c) {
    Factor& f = placedCounts[c];
    if (!f.known) {
      f.known = true;
      f.fits = fitsIn64(engine.placedCount(g->child(c), s), f.count);
    }
    return read(f);
  }
  uint64_t in(int c, int below) {
    Factor& f = inCounts[c][below];
    if (!f.known) {
      f.known = true;
      SpeciesNode* z = below == BELOW_HERE ? s : s->child(below);
      const MinCount64* summary = engine.summaries64.bestIn[c];
      f.fits = summary && capped(summary[z->index], f.count);
    }
    track(f.count, c);
    return read(f);
  }
  uint64_t out(int c) {
    Factor& f = outCounts[c];
    if (!f.known) {
      f.known = true;
      const MinCount64* summary = engine.summaries64.bestOut[c];
      f.fits = summary && capped(summary[s->index], f.count);
    }
    track(f.count, 2);
    return read(f);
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
  WideFactors wide{*this, g, s};
  visitAlternatives(s, costs, wide, [&](int8_t, int, int64_t cost, const auto&) {
    cellLeast = std::min(cellLeast, cost);
  });
  if (narrowCell(g, s, costs)) return;
  candidates.clear();
  bestCost = INF;
  visitAlternatives(s, costs, wide,
                    [&](int8_t eventType, int variant, int64_t cost, const auto& countOf) {
                      offer(eventType, variant, cost, countOf);
                    });
  finishCell(g, s);
}

bool DTLreconciliation::narrowCell(GeneNodeRooted* g, SpeciesNode* s, const CellCosts& costs) {
  // The count-only passes keep to the exact lane.
  if (countOnly) return false;
  struct Alternative {
    int8_t eventType;
    int8_t variant;
    uint64_t count;
    int tracks;
    uint64_t trackCount[2];
    int trackOrder[2];
  };
  Alternative list[16];
  int n = 0;
  uint64_t total = 0;
  NarrowFactors narrow(*this, g, s);
  visitAlternatives(s, costs, narrow,
                    [&](int8_t eventType, int variant, int64_t cost, const auto& countOf) {
                      // Where nothing is finite, the list keeps every alternative.
                      if ((cellLeast < INF && cost != cellLeast) || !narrow.fits) return;
                      narrow.tracks = 0;
                      const uint64_t count = countOf();
                      list[n++] = {eventType,
                                   static_cast<int8_t>(variant),
                                   count,
                                   narrow.tracks,
                                   {narrow.trackCount[0], narrow.trackCount[1]},
                                   {narrow.trackOrder[0], narrow.trackOrder[1]}};
                      if (__builtin_add_overflow(total, count, &total)) narrow.fits = false;
                    });
  // Nothing is drawn before this point, so the exact lane can still take the cell over.
  if (!narrow.fits || total > DRAW_LIMIT_64) return false;
  CostRow& row = *costRows[g->index];
  row.count[s->index] = total;
  row.placed[s->index] = cellLeast < INF ? static_cast<int>(cellLeast) : INF;
  if (plan) {
    // Planning records the cell from the list as the exact lane would have made it.
    if (total == 0) return true;
    candidates.clear();
    if (candidateTracks.size() < static_cast<std::size_t>(n)) candidateTracks.resize(n);
    for (int i = 0; i < n; ++i) {
      const Alternative& a = list[i];
      candidates.push_back(datarand{a.eventType, a.variant, Count(a.count)});
      TrackRanges& kept = candidateTracks[static_cast<std::size_t>(i)];
      // Draws come in-track first, and of two in-tracks gene child 0's first.
      const bool swapped = a.tracks == 2 && a.trackOrder[1] < a.trackOrder[0];
      kept.n = a.tracks;
      for (int k = 0; k < a.tracks; ++k) {
        const int from = swapped ? 1 - k : k;
        kept.range[k] = a.trackCount[from];
        kept.order[k] = a.trackOrder[from];
      }
    }
    planCell(g, s, Count(total));
    return true;
  }
  PlacementChoice choice;
  if (total > 0) {
    uint64_t r = drawUniform64(generator, total);
    int picked = 0;
    while (r > list[picked].count) r -= list[picked++].count;
    choice = drawnChoice(g, s, list[picked].eventType, list[picked].variant);
  }
  choiceTable[g->index].setPlacement(s->index, choice);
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
void DTLreconciliation::visitAlternatives(SpeciesNode* s, const CellCosts& k, Factors& f,
                                          Visit visit) {
  const int a = 0, b = 1;
  const int L = BELOW_LEFT, R = BELOW_RIGHT;
  auto both = [&] { return f.product(f.placed(a), f.placed(b)); };
  if (!s->child(0)) {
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
    duplication(1, k.aS + LCOST + k.bR + DCOST, [&] { return f.product(f.placed(a), f.in(b, R)); });
    duplication(2, k.aS + LCOST + k.bL + DCOST, [&] { return f.product(f.placed(a), f.in(b, L)); });
    duplication(3, k.bS + LCOST + k.aR + DCOST, [&] { return f.product(f.placed(b), f.in(a, R)); });
    duplication(4, k.bS + LCOST + k.aL + DCOST, [&] { return f.product(f.placed(b), f.in(a, L)); });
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
    const int kept = variant == 1 ? a : b;
    const int moved = 1 - kept;
    visit(EVENT_TRANSFER, variant, k.transfer[variant - 1],
          [&] { return f.product(f.in(kept, BELOW_HERE), f.out(moved)); });
  }
}
