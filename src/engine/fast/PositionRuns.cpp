/*
 * Turns every species subtree into sorted, merged intervals of list positions, going from small
 * subtrees to large ones so that a node can start from its children's intervals plus its own
 * position. The intervals of all nodes share one flat array, addressed by a start and a length per
 * node index. A node with too many intervals keeps its length but gets no start, and callers must
 * check for that before asking for its ranges.
 */
#include "engine/fast/PositionRuns.h"

#include <algorithm>

#include "tree/SpeciesNode.h"

void PositionRuns::coalesce(std::vector<Run>& scratch) {
  std::sort(scratch.begin(), scratch.end(), [](const Run& x, const Run& y) { return x.lo < y.lo; });
  std::size_t kept = 0;
  for (const Run& r : scratch) {
    // Touching runs merge as well as overlapping ones: 3..4 and 5..7 become 3..7, while 3..4 and
    // 6..7 stay apart.
    if (kept > 0 && r.lo <= scratch[kept - 1].hi + 1) {
      scratch[kept - 1].hi = std::max(scratch[kept - 1].hi, r.hi);
    } else {
      scratch[kept++] = r;
    }
  }
  scratch.resize(kept);
}

void PositionRuns::build(const std::vector<SpeciesNode*>& nodes) {
  m = static_cast<int>(nodes.size());
  first.assign(m, -1);
  count.assign(m, 0);
  runs.clear();
  std::vector<int> byInOrder(m);
  for (SpeciesNode* v : nodes) byInOrder[v->inOrder] = v->position;
  // Children have smaller in-order spans than their parents, so this order is bottom-up.
  std::vector<SpeciesNode*> order(nodes);
  std::stable_sort(order.begin(), order.end(), [](SpeciesNode* x, SpeciesNode* y) {
    return x->maxOrder - x->minOrder < y->maxOrder - y->minOrder;
  });
  std::vector<Run> scratch;
  for (SpeciesNode* v : order) {
    scratch.clear();
    scratch.push_back({v->position, v->position});
    bool childrenKnown = true;
    for (int i = 0; i < 2; ++i) {
      SpeciesNode* c = v->child(i);
      if (!c) continue;
      if (!hasRuns(c->index)) {
        childrenKnown = false;
        break;
      }
      scratch.insert(scratch.end(), runs.begin() + first[c->index],
                     runs.begin() + first[c->index] + count[c->index]);
    }
    if (!childrenKnown) {
      // A child has too many runs; the parent's may still be few (it fills the gaps).
      scratch.clear();
      for (int o = v->minOrder; o <= v->maxOrder; ++o) {
        int p = byInOrder[o];
        scratch.push_back({p, p});
      }
    }
    coalesce(scratch);
    count[v->index] = static_cast<int>(scratch.size());
    // The count is already stored, so runCount() still tells the true number, while first stays -1
    // and hasRuns() answers false.
    if (scratch.size() > static_cast<std::size_t>(MAX_RUNS)) continue;
    first[v->index] = static_cast<int>(runs.size());
    runs.insert(runs.end(), scratch.begin(), scratch.end());
  }
}

void PositionRuns::allowedRanges(int index, std::vector<Run>& ranges) const {
  ranges.clear();
  // With m = 10 and the runs 0..0, 3..4 and 8..9, the result is 1..2 and 5..7.
  int next = 1;
  for (int i = first[index]; i < first[index] + count[index]; ++i) {
    const Run& r = runs[i];
    if (r.lo > next) ranges.push_back({next, r.lo - 1});
    next = std::max(next, r.hi + 1);
  }
  if (next <= m - 1) ranges.push_back({next, m - 1});
}
