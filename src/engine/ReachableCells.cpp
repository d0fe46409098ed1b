#include <vector>

#include "base/Settings.h"
#include "engine/DTLreconciliation.h"
#include "engine/Stamps.h"

// Without TL/TX events a gene node g can only be placed on a species node above one of its leaves'
// species (its support): elsewhere every alternative keeps a child inside a species subtree that
// holds none of that child's leaves, so, with no event cheaper than nothing, each alternative costs
// at least INF and counts 0. The cell's fresh row entry (INF, count 0, no choice) is then exactly
// what computing it would give, and the support is closed upwards, so the cost pass leaves out
// whole species subtrees.

bool DTLreconciliation::outsideCellsStayFresh(bool noTL) const {
  return skipUnreachableCells && noTL && !countOnly && DCOST >= 0 && TCOST >= 0 && LCOST >= 0 &&
         (TYPE == 0 || ADD >= 0);
}

void DTLreconciliation::markSupport(GeneNodeRooted* g) {
  nextStamp(supportStamp, speciesTree->nodes.size(), supportMark);
  // Iterative: gene trees may be deep.
  supportNodes.clear();
  std::vector<GeneNodeRooted*>& open = supportScratch;
  open.assign(1, g);
  while (!open.empty()) {
    GeneNodeRooted* x = open.back();
    open.pop_back();
    if (!x->isLeaf()) {
      open.push_back(x->child(0));
      open.push_back(x->child(1));
      continue;
    }
    for (SpeciesNode* y = x->primaryMapping; y && supportStamp[y->index] != supportMark;
         y = y->parent()) {
      supportStamp[y->index] = supportMark;
      supportNodes.push_back(y->index);
    }
  }
}
