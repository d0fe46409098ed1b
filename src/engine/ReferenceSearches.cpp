/*
 * Answers each search by a full scan that hands every candidate node and its cost to a visitor.
 * The visitors keep a minimum, a minimum with its summed count, or the list of tied candidates
 * from which a track is drawn. The scans share preorderList and the track picks share
 * trackCandidates, so each search overwrites what the previous one left there.
 */
#include "engine/ReferenceSearches.h"

#include <cstdint>

#include "base/Settings.h"
#include "engine/PickWeighted.h"
#include "engine/TransferDistance.h"

// Scan costs are formed in 64 bits: INF plus a loss term over many levels would wrap an int
// before the run's cost bound is known to hold. Any cost that wins a comparison against a running
// minimum (at most INF) fits an int again.

void ReferenceSearches::bestInPreorder(SpeciesNode* z) {
  preorderList.push_back(z);
  if (z->child(0)) bestInPreorder(z->child(0));
  if (z->child(1)) bestInPreorder(z->child(1));
}

template <class Visit>
void ReferenceSearches::scanBestIn(GeneNodeRooted* x, SpeciesNode* z, Visit visit) {
  // bestInPreorder() only appends, so the list has to be emptied first.
  preorderList.clear();
  bestInPreorder(z);
  for (SpeciesNode* y : preorderList) {
    // The loss term is 0 at z itself; a node three levels deeper adds 3 * LCOST.
    int64_t losses = static_cast<int64_t>(y->depth - z->depth) * LCOST;
    visit(y, engine.bestCostAt(x, y) + losses);
  }
}

template <class Visit>
void ReferenceSearches::scanBestOut(GeneNodeRooted* x, SpeciesNode* s, Visit visit) {
  const std::vector<SpeciesNode*>& nodes = engine.speciesTree->nodes;
  // The node at position 0 is never a recipient.
  for (std::size_t p = 1; p < nodes.size(); ++p) {
    SpeciesNode* y = nodes[p];
    // Leaves out s, its ancestors and its descendants, so only nodes beside s remain.
    if (y == s || y->contains(s) || s->contains(y)) continue;
    std::optional<int> extra = transferExtra(s, y);
    // An empty result rules y out as a recipient, whatever its cost.
    if (!extra) continue;
    visit(y, static_cast<int64_t>(engine.bestCostAt(x, y)) + *extra);
  }
}

/// Keeps the running minimum and the count of the candidates that reach it; ties add their counts.
auto ReferenceSearches::countingVisitor(GeneNodeRooted* x, int& min, Count& count) {
  // min and count are captured by reference, so the visitor must not outlive the caller's
  // variables.
  return [this, x, &min, &count](SpeciesNode* y, int64_t c) {
    if (c < min) {
      min = static_cast<int>(c);
      count = engine.countAt(x, y);
    } else if (c == min) {
      count += engine.countAt(x, y);
    }
  };
}

int ReferenceSearches::bestInCost(GeneNodeRooted* x, SpeciesNode* z) {
  // Starting at INF makes INF the answer when no candidate is cheaper.
  bestInMin = INF;
  scanBestIn(x, z, [&](SpeciesNode*, int64_t c) {
    if (c < bestInMin) bestInMin = static_cast<int>(c);
  });
  return bestInMin;
}

Count ReferenceSearches::getBestInCount(GeneNodeRooted* x, SpeciesNode* z) {
  bestInMin = INF;
  Count count = 0;
  scanBestIn(x, z, countingVisitor(x, bestInMin, count));
  return count;
}

int ReferenceSearches::getBestOut(GeneNodeRooted* x, SpeciesNode* s) {
  bestOutMin = INF;
  scanBestOut(x, s, [&](SpeciesNode*, int64_t c) {
    if (c < bestOutMin) bestOutMin = static_cast<int>(c);
  });
  // Also INF when the scan visits no recipient at all.
  return bestOutMin;
}

Count ReferenceSearches::getBestOutCount(GeneNodeRooted* x, SpeciesNode* s) {
  bestOutMin = INF;
  Count count = 0;
  scanBestOut(x, s, countingVisitor(x, bestOutMin, count));
  return count;
}

void ReferenceSearches::offerTrack(GeneNodeRooted* x, SpeciesNode* y, int64_t cost, int& min,
                                   Count& total) {
  // Offers costing 5, 3, 3 and 7 with counts 2, 1, 4 and 6 leave the two candidates at 3 and a
  // total of 5. The caller must start with an empty list, min at INF and total at 0.
  if (cost < min) {
    min = static_cast<int>(cost);
    trackCandidates.clear();
    total = engine.countAt(x, y);
  } else if (cost == min) {
    total += engine.countAt(x, y);
  } else {
    return;
  }
  // The list keeps scan order, which decides the node a given random number selects.
  trackCandidate.count = engine.countAt(x, y);
  trackCandidate.species = y;
  trackCandidates.push_back(trackCandidate);
}

SpeciesNode* ReferenceSearches::pickTrack(GeneNodeRooted* x, const Count& total) {
  // total must belong to the current list. With counts 1 and 4, draw 1 takes the first candidate
  // and draws 2 to 5 the second. A total of 0 ends the process before the list is indexed.
  return trackCandidates[pickWeighted(engine, trackCandidates, total, x->treeNumber)].species;
}

Count ReferenceSearches::bestInCandidates(GeneNodeRooted* x, SpeciesNode* s) {
  bestInMin = INF;
  trackCandidates.clear();
  Count total = 0;
  scanBestIn(x, s, [&](SpeciesNode* y, int64_t c) { offerTrack(x, y, c, bestInMin, total); });
  return total;
}

Count ReferenceSearches::bestOutCandidates(GeneNodeRooted* x, SpeciesNode* s) {
  bestOutMin = INF;
  trackCandidates.clear();
  Count total = 0;
  scanBestOut(x, s, [&](SpeciesNode* y, int64_t c) { offerTrack(x, y, c, bestOutMin, total); });
  return total;
}

SpeciesNode* ReferenceSearches::getBestInTrack(GeneNodeRooted* x, SpeciesNode* s) {
  // The candidates are rebuilt right before the draw, so no earlier search can affect the pick.
  const Count total = bestInCandidates(x, s);
  return pickTrack(x, total);
}

SpeciesNode* ReferenceSearches::getBestOutTrack(GeneNodeRooted* x, SpeciesNode* s) {
  const Count total = bestOutCandidates(x, s);
  return pickTrack(x, total);
}
