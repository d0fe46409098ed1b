/*
 * Collects runs of positions for one gene node and donor, and puts off sorting and trimming them
 * until the first count or pick. start() must come first, since it drops the runs of the previous
 * donor.
 */
#include "engine/fast/FarRecipients.h"

#include <algorithm>

#include "tree/SpeciesNode.h"

void FarRecipients::start(GeneNodeRooted* x, SpeciesNode* donor) {
  gene = x;
  s = donor;
  within.clear();
  sorted = false;
}

bool FarRecipients::addSubtree(const SpeciesNode* c) {
  if (!runs.hasRuns(c->index)) return false;
  runs.subtreeRuns(c->index, within);
  sorted = false;
  return true;
}

bool FarRecipients::addBeside(const SpeciesNode* z) {
  if (!runs.hasRuns(z->index)) return false;
  runs.allowedRanges(z->index, scratch);
  within.insert(within.end(), scratch.begin(), scratch.end());
  sorted = false;
  return true;
}

void FarRecipients::ready() {
  // Checked even when the runs are sorted: the index is held by reference and may have been built
  // for another gene node.
  if (!index.builtFor(gene)) index.build(gene);
  if (sorted) return;
  // The node at position 0 is never a recipient.
  std::sort(within.begin(), within.end(),
            [](const PositionRuns::Run& a, const PositionRuns::Run& b) { return a.lo < b.lo; });
  // Compacts in place, as kept never passes the run being read: 0 to 4 becomes 1 to 4, while 0 to
  // 0 is dropped.
  std::size_t kept = 0;
  for (PositionRuns::Run r : within) {
    r.lo = std::max(r.lo, 1);
    if (r.lo <= r.hi) within[kept++] = r;
  }
  within.resize(kept);
  sorted = true;
}

Count FarRecipients::unitsBefore(int64_t cost, int p) {
  ready();
  return index.unitsIn(s, within, cost, p);
}

SpeciesNode* FarRecipients::pick(int64_t cost, const Count& r) {
  ready();
  return index.pickIn(s, within, cost, r);
}
