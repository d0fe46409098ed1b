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
  step.assign(m, 0);
  std::vector<int> height(m, 0), path(m, 1);
  int maxDepth = 0;
  for (SpeciesNode* z : postOrder) {
    int h = 0;
    for (int i = 0; i < 2; ++i) {
      if (SpeciesNode* child = z->child(i))
        h = std::max(h, height[child->index] + child->depth - z->depth);
    }
    height[z->index] = h;
    step[z->index] = z->parent() ? z->depth - z->parent()->depth : 0;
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
  // Heavy paths, each laid out top first: a walk down one of them is a run of places.
  std::vector<int> nodesBelow(m, 1);
  for (SpeciesNode* z : postOrder) {
    for (int i = 0; i < 2; ++i) {
      if (SpeciesNode* child = z->child(i)) nodesBelow[z->index] += nodesBelow[child->index];
    }
  }
  heavyPlace.assign(m, 0);
  heavyEnd.assign(m, 0);
  lightChild.assign(m, nullptr);
  atHeavyPlace.assign(m, nullptr);
  std::vector<SpeciesNode*> tops;
  if (!postOrder.empty()) tops.push_back(postOrder.back());
  int next = 0;
  while (!tops.empty()) {
    SpeciesNode* top = tops.back();
    tops.pop_back();
    const int first = next;
    for (SpeciesNode* z = top; z;) {
      heavyPlace[z->index] = next;
      atHeavyPlace[next++] = z;
      SpeciesNode* heavy = z->child(0);
      SpeciesNode* light = z->child(1);
      if (!heavy || (light && nodesBelow[light->index] > nodesBelow[heavy->index]))
        std::swap(heavy, light);
      lightChild[z->index] = light;
      if (light) tops.push_back(light);
      z = heavy;
    }
    for (int p = first; p < next; ++p) heavyEnd[atHeavyPlace[p]->index] = next - 1;
  }
  downSize = 1;
  while (static_cast<std::size_t>(downSize) < m) downSize *= 2;
  // No two nodes lie further apart than twice the deepest depth.
  outSize = std::min(2 * maxDepth + 1, config.width);
  if (m * outSize > MAX_LEVELS) return false;
  ready = true;
  return true;
}

int64_t DistanceLevels::jumpKey(SpeciesNode* z, const std::vector<int64_t>& lowest) const {
  SpeciesNode* f = z->parent();
  if (!f) return PathMinima::NONE;
  const SpeciesNode* c = f->child(0) == z ? f->child(1) : f->child(0);
  if (!c || lowest[c->index] == MinCount::NONE) return PathMinima::NONE;
  return int64_t{config.threshold} * lowest[c->index] +
         int64_t{config.add} * (c->depth - 2 * f->depth);
}

int64_t DistanceLevels::downKey(GeneNodeRooted* x, SpeciesNode* z,
                                const std::vector<int64_t>& lowest) const {
  const CostRow& row = *engine.costRows[x->index];
  const int64_t t = config.threshold;
  const int64_t add = config.add;
  int64_t key = INT64_MAX;
  const int j = z->index;
  // The node at position 0 is never a recipient.
  if (j != 0) key = t * std::min(row.placed[j], row.lateral[j]) + add * z->depth;
  const SpeciesNode* light = lightChild[j];
  if (light && lowest[light->index] != MinCount::NONE)
    key = std::min(key, t * lowest[light->index] + add * light->depth);
  return key;
}

template <class C>
void DistanceLevels::fillDown(GeneNodeRooted* x, Levels<C>& levels) const {
  clearDown(levels);
  for (SpeciesNode* z : *order)
    levels.down[downSize + heavyPlace[z->index]] = downKey(x, z, levels.lowest);
  for (int j = downSize - 1; j >= 1; --j)
    levels.down[j] = std::min(levels.down[2 * j], levels.down[2 * j + 1]);
}

template <class C>
void DistanceLevels::updateDown(GeneNodeRooted* x, SpeciesNode* z, Levels<C>& levels) const {
  int j = downSize + heavyPlace[z->index];
  levels.down[j] = downKey(x, z, levels.lowest);
  for (j /= 2; j >= 1; j /= 2)
    levels.down[j] = std::min(levels.down[2 * j], levels.down[2 * j + 1]);
}

long DistanceLevels::firstDown(const std::vector<int64_t>& down, long lo, long hi,
                               int64_t bound) const {
  // The canonical nodes of lo..hi from left to right, as in PositionIndex::select.
  long left[64], right[64];
  int leftCount = 0, rightCount = 0;
  for (long l = lo + downSize, h = hi + downSize + 1; l < h; l /= 2, h /= 2) {
    if (l & 1) left[leftCount++] = l++;
    if (h & 1) right[rightCount++] = --h;
  }
  for (int k = 0; k < leftCount + rightCount; ++k) {
    long j = k < leftCount ? left[k] : right[rightCount - 1 - (k - leftCount)];
    if (down[j] > bound) continue;
    while (j < downSize) j = down[2 * j] <= bound ? 2 * j : 2 * j + 1;
    return j - downSize;
  }
  return -1;
}

template <class C>
bool DistanceLevels::mergeShifted(MinCountOf<C>* into, const MinCountOf<C>* from, int fromSize,
                                  int shift) const {
  for (int i = 0; i < fromSize; ++i) {
    if (from[i].min == MinCountOf<C>::NONE) continue;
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

template <class C>
bool DistanceLevels::fillLevelsAt(GeneNodeRooted* x, SpeciesNode* z, Levels<C>& levels) const {
  MinCountOf<C>* here = levels.buckets.data() + offset[z->index];
  const int n = size[z->index];
  for (int i = 0; i < n; ++i) here[i].clear();
  // The node at position 0 is never a recipient.
  if (z->index != 0) {
    if (!readCount(engine.countAt(x, z), here[0].count)) return false;
    here[0].min = engine.bestCostAt(x, z);
  }
  for (int i = 0; i < 2; ++i) {
    SpeciesNode* child = z->child(i);
    if (child &&
        !mergeShifted(here, levelsOf(levels, child), size[child->index], child->depth - z->depth))
      return false;
  }
  int64_t lowest = MinCountOf<C>::NONE;
  for (int i = 0; i < n; ++i) lowest = std::min(lowest, here[i].min);
  levels.lowest[z->index] = lowest;
  return true;
}

template <class C>
bool DistanceLevels::fillLevels(GeneNodeRooted* x, Levels<C>& levels) const {
  levels.buckets.resize(total);
  levels.lowest.resize(offset.size());
  for (SpeciesNode* z : *order) {
    if (!fillLevelsAt(x, z, levels)) return false;
  }
  return true;
}

template <class C>
bool DistanceLevels::stepOut(const MinCountOf<C>* parentOut, SpeciesNode* z,
                             const MinCountOf<C>* siblingLevels, MinCountOf<C>* out) const {
  SpeciesNode* p = z->parent();
  const int down = step[z->index];
  clearOut(out);
  if (!mergeShifted(out, parentOut, outSize, down)) return false;
  if (!siblingLevels) return true;
  SpeciesNode* c = p->child(0) == z ? p->child(1) : p->child(0);
  return mergeShifted(out, siblingLevels, size[c->index], down + step[c->index]);
}

template <class C>
bool DistanceLevels::evaluateOut(const MinCountOf<C>* out, MinCountOf<C>& best) const {
  best.clear();
  for (int i = 0; i < outSize; ++i) {
    if (out[i].min != MinCountOf<C>::NONE &&
        !best.offer(out[i].min + config.extraAt(i, 0), out[i].count))
      return false;
  }
  return true;
}

template <class C>
bool DistanceLevels::fillBestOut(const Levels<C>& levels, Outs<C>& bestOut, Outs<C>& outs) {
  SpeciesNode* root = engine.speciesTree->root;
  bestOut.resize(offset.size());
  outs.resize(offset.size() * outSize);
  // Parents before children: the reverse of the post-order.
  for (auto it = order->rbegin(); it != order->rend(); ++it) {
    SpeciesNode* z = *it;
    MinCountOf<C>* out = outs.data() + static_cast<std::size_t>(z->index) * outSize;
    if (z == root) {
      clearOut(out);
      bestOut[z->index].clear();
      continue;
    }
    SpeciesNode* p = z->parent();
    SpeciesNode* sibling = p->child(0) == z ? p->child(1) : p->child(0);
    const MinCountOf<C>* parentOut = outs.data() + static_cast<std::size_t>(p->index) * outSize;
    if (!stepOut(parentOut, z, sibling ? levelsOf(levels, sibling) : nullptr, out) ||
        !evaluateOut(out, bestOut[z->index]))
      return false;
  }
  return true;
}

template <>
std::vector<std::pair<int, uint64_t>>& DistanceLevels::found<uint64_t>() {
  return found64;
}
template <>
std::vector<std::pair<int, Count>>& DistanceLevels::found<Count>() {
  return foundBig;
}

template <class C>
void DistanceLevels::collect(GeneNodeRooted* x, SpeciesNode* c, int a0, int64_t target,
                             const Levels<C>& levels, FarRecipients* far) {
  const CostRow& row = *engine.costRows[x->index];
  const bool heavyJumps =
      jumpsDown() && !far && levels.down.size() == 2 * static_cast<std::size_t>(downSize);
  walk.clear();
  walk.push_back({c, a0});
  while (!walk.empty()) {
    auto [z, d] = walk.back();
    walk.pop_back();
    const int j = z->index;
    // Only a subtree whose cheapest member reaches the target can hold a candidate; with extras
    // that never fall with the distance, its least cost plus the extra at its top bounds that.
    if (config.add >= 0 && levels.lowest[j] + config.extraOf(d) > target) continue;
    // A subtree that far from s pays one extra all through.
    if (far && d >= config.threshold && far->addSubtree(z)) continue;
    // The exact test reads the whole level array; on wide ones the bound above has to do.
    if (size[j] <= 8 && cheapestFrom(levels.buckets.data() + offset[j], size[j], d) != target)
      continue;
    if (heavyJumps) {
      // Down z's heavy path, only to the nodes whose key allows a recipient at the target in them
      // or in their light child's subtree; the light subtrees are collected like z's.
      const int64_t bound = int64_t{config.threshold} * target -
                            int64_t{config.add} * (d - z->depth - config.threshold + 1);
      const long end = heavyEnd[j];
      for (long p = heavyPlace[j]; p <= end && (p = firstDown(levels.down, p, end, bound)) >= 0;
           ++p) {
        SpeciesNode* y = atHeavyPlace[p];
        const int dy = d + y->depth - z->depth;
        const int k = y->index;
        if (k != 0 && std::min(row.placed[k], row.lateral[k]) + config.extraOf(dy) == target) {
          C units = 0;
          readCount(row.count[k], units);  // fits: it is part of a sum that does
          found<C>().push_back({k, units});
        }
        if (SpeciesNode* light = lightChild[k]) walk.push_back({light, dy + step[light->index]});
      }
      continue;
    }
    if (j != 0 && std::min(row.placed[j], row.lateral[j]) + config.extraOf(d) == target) {
      C k = 0;
      readCount(row.count[j], k);  // fits: it is part of a sum that does
      found<C>().push_back({j, k});
    }
    for (int i = 0; i < 2; ++i) {
      if (SpeciesNode* child = z->child(i)) walk.push_back({child, d + step[child->index]});
    }
  }
}

SpeciesNode* DistanceLevels::nodeAt(int position) const { return engine.speciesAt(position); }

template <class C>
SpeciesNode* DistanceLevels::pickWithFar(int64_t target, C r, FarRecipients& far) {
  std::vector<std::pair<int, C>>& near = found<C>();
  std::sort(near.begin(), near.end(),
            [](const auto& p, const auto& q) { return p.first < q.first; });
  const int64_t farCost = target - config.add;
  const Count unit = r;
  Count before = 0;  // units of the near nodes passed
  for (const auto& [p, units] : near) {
    const Count farBefore = far.unitsBefore(farCost, p);
    if (unit <= farBefore + before) return far.pick(farCost, unit - before);
    if (unit <= farBefore + before + units) return nodeAt(p);
    before += units;
  }
  return far.pick(farCost, unit - before);
}

template <class C>
SpeciesNode* DistanceLevels::pickFound(C r) {
  std::vector<std::pair<int, C>>& candidates = found<C>();
  std::sort(candidates.begin(), candidates.end(),
            [](const auto& p, const auto& q) { return p.first < q.first; });
  for (const auto& [p, k] : candidates) {
    if (r <= k) return nodeAt(p);
    r -= k;
  }
  return nullptr;
}

template void DistanceLevels::fillDown<uint64_t>(GeneNodeRooted*, Levels<uint64_t>&) const;
template void DistanceLevels::fillDown<Count>(GeneNodeRooted*, Levels<Count>&) const;
template void DistanceLevels::updateDown<uint64_t>(GeneNodeRooted*, SpeciesNode*,
                                                   Levels<uint64_t>&) const;
template void DistanceLevels::updateDown<Count>(GeneNodeRooted*, SpeciesNode*,
                                                Levels<Count>&) const;
template bool DistanceLevels::fillLevels<uint64_t>(GeneNodeRooted*, Levels<uint64_t>&) const;
template bool DistanceLevels::fillLevelsAt<uint64_t>(GeneNodeRooted*, SpeciesNode*,
                                                     Levels<uint64_t>&) const;
template bool DistanceLevels::fillBestOut<uint64_t>(const Levels<uint64_t>&, Outs<uint64_t>&,
                                                    Outs<uint64_t>&);
template bool DistanceLevels::stepOut<uint64_t>(const MinCountOf<uint64_t>*, SpeciesNode*,
                                                const MinCountOf<uint64_t>*,
                                                MinCountOf<uint64_t>*) const;
template bool DistanceLevels::evaluateOut<uint64_t>(const MinCountOf<uint64_t>*,
                                                    MinCountOf<uint64_t>&) const;
template void DistanceLevels::collect<uint64_t>(GeneNodeRooted*, SpeciesNode*, int, int64_t,
                                                const Levels<uint64_t>&, FarRecipients*);
template SpeciesNode* DistanceLevels::pickWithFar<uint64_t>(int64_t, uint64_t, FarRecipients&);
template SpeciesNode* DistanceLevels::pickFound<uint64_t>(uint64_t);
template bool DistanceLevels::fillLevels<Count>(GeneNodeRooted*, Levels<Count>&) const;
template bool DistanceLevels::fillLevelsAt<Count>(GeneNodeRooted*, SpeciesNode*,
                                                  Levels<Count>&) const;
template bool DistanceLevels::fillBestOut<Count>(const Levels<Count>&, Outs<Count>&, Outs<Count>&);
template bool DistanceLevels::stepOut<Count>(const MinCountOf<Count>*, SpeciesNode*,
                                             const MinCountOf<Count>*, MinCountOf<Count>*) const;
template bool DistanceLevels::evaluateOut<Count>(const MinCountOf<Count>*,
                                                 MinCountOf<Count>&) const;
template void DistanceLevels::collect<Count>(GeneNodeRooted*, SpeciesNode*, int, int64_t,
                                             const Levels<Count>&, FarRecipients*);
template SpeciesNode* DistanceLevels::pickWithFar<Count>(int64_t, Count, FarRecipients&);
template SpeciesNode* DistanceLevels::pickFound<Count>(Count);
