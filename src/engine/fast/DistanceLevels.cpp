#include "engine/fast/DistanceLevels.h"

#include <algorithm>

#include "engine/DTLreconciliation.h"

namespace {

/// Beyond this many buckets over all level arrays of one gene node the scans are used instead.
constexpr std::size_t MAX_LEVELS = std::size_t{1} << 23;

}  // namespace

bool DistanceLevels::prepare(const std::vector<SpeciesNode*>& postOrder,
                             const DistanceBuckets& buckets) {
  config = buckets;
  ready = false;
  order = &postOrder;
  const std::size_t m = postOrder.size();
  offset.assign(m, 0);
  size.assign(m, 0);
  std::vector<int> height(m, 0), path(m, 1);
  int maxDepth = 0;
  for (SpeciesNode* z : postOrder) {
    int h = 0;
    for (int i = 0; i < 2; ++i) {
      if (SpeciesNode* child = z->child(i))
        h = std::max(h, height[child->index] + child->depth - z->depth);
    }
    height[z->index] = h;
    size[z->index] = std::min(h + 1, config.width);
    maxDepth = std::max(maxDepth, z->depth);
  }
  total = 0;
  for (SpeciesNode* z : postOrder) {
    offset[z->index] = static_cast<int>(total);
    total += size[z->index];
    if (total > MAX_LEVELS) return false;
  }
  // Parents come after their subtrees, so the reverse order sets a parent's path length first.
  maxPath = 1;
  for (auto it = postOrder.rbegin(); it != postOrder.rend(); ++it) {
    SpeciesNode* z = *it;
    if (z->parent()) path[z->index] = path[z->parent()->index] + 1;
    maxPath = std::max(maxPath, path[z->index]);
  }
  // No two nodes lie further apart than twice the deepest depth.
  outSize = std::min(2 * maxDepth + 1, config.width);
  if (outStackSize() > MAX_LEVELS) return false;
  outStack.resize(outStackSize());
  ready = true;
  return true;
}

const MinCount64* DistanceLevels::levelsOf(const Levels& levels, const SpeciesNode* z) const {
  return levels.data() + offset[z->index];
}

bool DistanceLevels::mergeShifted(MinCount64* into, const MinCount64* from, int fromSize,
                                  int shift) const {
  for (int i = 0; i < fromSize; ++i) {
    if (from[i].min == MinCount64::NONE) continue;
    int j = i;
    int64_t carry = 0;
    for (int k = 0; k < shift; ++k) {
      int64_t c = 0;
      j = config.up(j, c);
      carry += c;
    }
    if (!into[j].offer(from[i].min + carry, from[i].count)) return false;
  }
  return true;
}

bool DistanceLevels::fillLevelsAt(GeneNodeRooted* x, SpeciesNode* z, Levels& levels) const {
  MinCount64* here = levels.data() + offset[z->index];
  const int n = size[z->index];
  for (int i = 0; i < n; ++i) here[i].clear();
  // The node at position 0 is never a recipient.
  if (z->index != 0) {
    uint64_t k = 0;
    if (!readCount(engine.countAt(x, z), k)) return false;
    here[0].offer(engine.bestCostAt(x, z), k);
  }
  for (int i = 0; i < 2; ++i) {
    SpeciesNode* child = z->child(i);
    if (child &&
        !mergeShifted(here, levelsOf(levels, child), size[child->index], child->depth - z->depth))
      return false;
  }
  return true;
}

bool DistanceLevels::fillLevels(GeneNodeRooted* x, Levels& levels) const {
  levels.resize(total);
  for (SpeciesNode* z : *order) {
    if (!fillLevelsAt(x, z, levels)) return false;
  }
  return true;
}

void DistanceLevels::clearOut(MinCount64* out) const {
  for (int i = 0; i < outSize; ++i) out[i].clear();
}

bool DistanceLevels::stepOut(const MinCount64* parentOut, SpeciesNode* z,
                             const MinCount64* siblingLevels, MinCount64* out) const {
  SpeciesNode* p = z->parent();
  const int step = z->depth - p->depth;
  clearOut(out);
  if (!mergeShifted(out, parentOut, outSize, step)) return false;
  if (!siblingLevels) return true;
  SpeciesNode* c = p->child(0) == z ? p->child(1) : p->child(0);
  return mergeShifted(out, siblingLevels, size[c->index], step + c->depth - p->depth);
}

bool DistanceLevels::evaluateOut(const MinCount64* out, MinCount64& best) const {
  best.clear();
  for (int i = 0; i < outSize; ++i) {
    if (out[i].min != MinCount64::NONE &&
        !best.offer(out[i].min + config.extraAt(i, 0), out[i].count))
      return false;
  }
  return true;
}

bool DistanceLevels::fillBestOut(const Levels& levels, std::vector<MinCount64>& bestOut) {
  SpeciesNode* root = engine.speciesTree->root;
  walk.clear();
  walk.push_back({root, 0});
  clearOut(outStack.data());
  bestOut[root->index].clear();
  while (!walk.empty()) {
    auto& [z, next] = walk.back();
    if (next == 2) {
      walk.pop_back();
      continue;
    }
    SpeciesNode* child = z->child(next++);
    if (!child) continue;
    SpeciesNode* sibling = z->child(next == 1 ? 1 : 0);
    const std::size_t level = walk.size();
    MinCount64* out = outStack.data() + level * outSize;
    if (!stepOut(out - outSize, child, sibling ? levelsOf(levels, sibling) : nullptr, out) ||
        !evaluateOut(out, bestOut[child->index]))
      return false;
    walk.push_back({child, 0});
  }
  return true;
}

void DistanceLevels::collect(GeneNodeRooted* x, SpeciesNode* c, int a0, int64_t target,
                             const Levels& levels) {
  walk.clear();
  walk.push_back({c, a0});
  while (!walk.empty()) {
    auto [z, d] = walk.back();
    walk.pop_back();
    // Only a subtree whose cheapest member reaches the target can hold a candidate.
    const MinCount64* lv = levelsOf(levels, z);
    int64_t cheapest = MinCount64::NONE;
    for (int i = 0; i < size[z->index]; ++i) {
      if (lv[i].min != MinCount64::NONE)
        cheapest = std::min(cheapest, lv[i].min + config.extraAt(i, d));
    }
    if (cheapest != target) continue;
    if (z->index != 0 && engine.bestCostAt(x, z) + config.extraOf(d) == target) {
      uint64_t k = 0;
      readCount(engine.countAt(x, z), k);  // fits: it is part of a sum that does
      found.push_back({z->index, k});
    }
    for (int i = 0; i < 2; ++i) {
      if (SpeciesNode* child = z->child(i)) walk.push_back({child, d + child->depth - z->depth});
    }
  }
}

SpeciesNode* DistanceLevels::pickFound(uint64_t r) {
  std::sort(found.begin(), found.end());
  for (const auto& [p, k] : found) {
    if (r <= k) return engine.speciesAt(p);
    r -= k;
  }
  return nullptr;
}
