#pragma once

#include <cstddef>
#include <vector>

#include "engine/Cost.h"
#include "engine/DTLreconciliation.h"

/// The position of the candidate whose range S + 1 .. S + count holds r, S being the sum of the
/// counts before it; 1 <= r <= the total of the counts. A candidate with count 0 covers no value.
template <class Record>
std::size_t pickAt(const std::vector<Record>& candidates, const Count& r) {
  Count sum = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (sum < r && r <= sum + candidates[i].count) return i;
    sum += candidates[i].count;
  }
  return candidates.size();
}

/// Draws one candidate with probability proportional to its count (one getRandom call); total is
/// the sum of the counts. A total of 0 leaves nothing to draw and ends the process, naming the
/// gene tree (0-based treeNumber).
template <class Record>
std::size_t pickWeighted(DTLreconciliation& engine, const std::vector<Record>& candidates,
                         const Count& total, int treeNumber) {
  if (total < 1) failNoReconciliation(treeNumber);
  engine.randomDraw = engine.getRandom(total);
  return pickAt(candidates, engine.randomDraw);
}
