/*
 * Prices a transfer by the levels up from s to its first proper ancestor containing y, then down
 * to y.
 */
#include "engine/TransferDistance.h"

#include "base/Settings.h"
#include "tree/SpeciesNode.h"

int transferDistance(SpeciesNode* s, const SpeciesNode* y) {
  SpeciesNode* f = s;
  while (f->parent()) {
    f = f->parent();
    if (f->contains(y)) break;
  }
  // Depths 5 for s, 4 for y and 2 for f give 3 + 2 = 5.
  return (s->depth - f->depth) + (y->depth - f->depth);
}

std::optional<int> transferExtra(SpeciesNode* s, const SpeciesNode* y) {
  // Type 0 needs no distance.
  return TYPE == 0 ? 0 : extraAtDistance(transferDistance(s, y));
}
