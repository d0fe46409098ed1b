#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/Fatal.h"
#include "base/Settings.h"
#include "engine/DTLreconciliation.h"

// A finite cost is the cost of a partial reconciliation of a gene subtree. Per gene node it holds
// one event (at most |D| + |T| + E, E = |ADD| x (maxDist + 1) the largest distance extra, maxDist =
// 2 x maxDepth), at most 2 x maxDepth losses (two children descending), and a chain of TL/TX hops,
// each at most max(|TL|, |TX|) + E. When hops and extras are never negative, a chain of at most two
// hops reaches any node a longer chain reaches (a chain's last hop leaves from a node unrelated to
// both ends), so a stored minimum needs at most 2 hops per node from above and nothing from below;
// otherwise a chain may visit every species node once (each hop goes to a node earlier in the
// species post-order). With n gene nodes, every finite cost lies within n x perNode of 0. Keeping
// that below INF / 4 keeps true costs far from INF and every sum of two INF-bounded values and a
// few event costs inside an int.
void DTLreconciliation::checkCostBound(int treeNumber, bool noTL) const {
  int64_t maxDepth = 0;
  for (SpeciesNode* s : speciesTree->nodes) maxDepth = std::max<int64_t>(maxDepth, s->depth);
  int64_t maxDist = 2 * maxDepth;
  int64_t extra = TYPE == 0 ? 0 : std::llabs(ADD) * (maxDist + 1);
  bool hopsNonNegative = TLCOST >= 0 && TXCOST >= 0 &&
                         (TYPE == 0 || ADD == 0 || (ADD > 0 && (TYPE == 1 || THRESHOLD > 0)));
  int64_t hops = noTL ? 0 : hopsNonNegative ? 2 : static_cast<int64_t>(speciesTree->nodes.size());
  int64_t hop = std::max(std::llabs(TLCOST), std::llabs(TXCOST)) + extra;
  int64_t perNode =
      std::llabs(DCOST) + std::llabs(TCOST) + extra + 2 * std::llabs(LCOST) * maxDepth + hops * hop;
  constexpr int64_t LIMIT = INF / 4;
  if (perNode > 0 && static_cast<int64_t>(geneNodeCount) > (LIMIT - 1) / perNode) {
    fail("the costs of gene tree " + std::to_string(treeNumber + 1) +
         " could overflow; use smaller costs");
  }
}
