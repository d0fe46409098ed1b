#pragma once

#include <vector>

#include "engine/DTLreconciliation.h"
#include "engine/Searches.h"

/// The searches as straightforward scans: a best-in search walks the subtree of z in preorder, a
/// best-out search walks the whole species node list. Kept simple on purpose: it is the reference
/// the indexed implementation is tested against.
class ReferenceSearches : public Searches {
 public:
  using Searches::Searches;

  int bestInCost(GeneNodeRooted* x, SpeciesNode* z) override;
  Count getBestInCount(GeneNodeRooted* x, SpeciesNode* z) override;
  int getBestOut(GeneNodeRooted* x, SpeciesNode* s) override;
  Count getBestOutCount(GeneNodeRooted* x, SpeciesNode* s) override;
  SpeciesNode* getBestInTrack(GeneNodeRooted* x, SpeciesNode* s) override;
  SpeciesNode* getBestOutTrack(GeneNodeRooted* x, SpeciesNode* s) override;

  /// The candidates of a best-in (best-out) track pick of x at s, left in trackCandidates; returns
  /// the sum of their counts. Draws nothing.
  Count bestInCandidates(GeneNodeRooted* x, SpeciesNode* s);
  Count bestOutCandidates(GeneNodeRooted* x, SpeciesNode* s);

  /// Appends z and then its subtree in preorder (child 0 before child 1) to preorderList.
  void bestInPreorder(SpeciesNode* z);

  /// Running minima of the last best-in and best-out search.
  int bestInMin = INF;
  int bestOutMin = INF;
  std::vector<SpeciesNode*> preorderList;
  std::vector<DTLreconciliation::dataTrack> trackCandidates;
  DTLreconciliation::dataTrack trackCandidate;

 private:
  /// Calls visit(y, cost) for every node y of the subtree of z, in preorder.
  template <class Visit>
  void scanBestIn(GeneNodeRooted* x, SpeciesNode* z, Visit visit);
  /// Calls visit(y, cost) for every possible recipient y of x leaving s, in node-list order.
  template <class Visit>
  void scanBestOut(GeneNodeRooted* x, SpeciesNode* s, Visit visit);
  /// A scan visitor for the counting searches (defined and used in the .cpp only).
  auto countingVisitor(GeneNodeRooted* x, int& min, Count& count);
  /// Offers y to trackCandidates under the candidate-list rule, with min as the running minimum.
  void offerTrack(GeneNodeRooted* x, SpeciesNode* y, int64_t cost, int& min, Count& total);
  SpeciesNode* pickTrack(GeneNodeRooted* x, const Count& total);
};
