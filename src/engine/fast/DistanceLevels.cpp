#include "engine/fast/DistanceLevels.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "engine/DTLreconciliation.h"
#include "engine/Stamps.h"
#include "engine/fast/LowestAncestors.h"

namespace {

/// Beyond this many buckets over all level arrays of one gene node the scans are used instead.
constexpr std::size_t MAX_LEVELS = std::size_t{1} << 23;

/// n buckets from from to into; 64-bit buckets as one block of bytes, which the compiler would
/// otherwise sometimes turn into a loop over the buckets.
template <class C>
void copyBuckets(MinCountOf<C>* into, const MinCountOf<C>* from, int n) {
  if (n <= 0) return;
  if constexpr (std::is_trivially_copyable_v<MinCountOf<C>>) {
    std::memcpy(into, from, sizeof(MinCountOf<C>) * static_cast<std::size_t>(n));
  } else {
    std::copy(from, from + n, into);
  }
}

/// Buckets lo..hi-1 of into from from[j - by] (by >= 0), cleared where that lies outside from.
template <class C>
void copyRun(MinCountOf<C>* into, int lo, int hi, const MinCountOf<C>* from, int fromSize, int by) {
  const int first = std::clamp(by, lo, hi), end = std::clamp(by + fromSize, first, hi);
  for (int j = lo; j < first; ++j) into[j].clear();
  if (end > first) copyBuckets(into + first, from + (first - by), end - first);
  for (int j = end; j < hi; ++j) into[j].clear();
}

}  // namespace

bool DistanceLevels::prepare(const std::vector<SpeciesNode*>& postOrder,
                             const DistanceBuckets& buckets) {
  config = buckets;
  ready = false;
  order = &postOrder;
  const std::size_t m = postOrder.size();
  // The slots are the nodes' indices, whose nodes the engine keeps by column.
  columns = &engine.columns;
  if (columns->size() != m) return false;
  for (SpeciesNode* z : postOrder) {
    if (slotOf(z) != z->index || (*columns)[static_cast<std::size_t>(z->index)] != z) return false;
  }
  offset.assign(m, 0);
  size.assign(m, 0);
  step.assign(m, 0);
  std::vector<int> height(m, 0);
  std::vector<int>& path = pathNodes;
  path.assign(m, 1);
  int maxDepth = 0;
  for (SpeciesNode* z : postOrder) {
    int h = 0;
    for (int i = 0; i < 2; ++i) {
      if (SpeciesNode* child = z->children[i])
        h = std::max(h, height[slotOf(child)] + child->depth - z->depth);
    }
    height[slotOf(z)] = h;
    step[slotOf(z)] = z->parentNode ? z->depth - z->parentNode->depth : 0;
    size[slotOf(z)] = std::min(h + 1, config.width);
    maxDepth = std::max(maxDepth, z->depth);
  }
  total = 0;
  for (SpeciesNode* z : postOrder) {
    offset[slotOf(z)] = static_cast<int>(total);
    total += size[slotOf(z)];
    if (total > MAX_LEVELS) return false;
  }
  // Parents come after their subtrees, so the reverse order sets a parent's path length first.
  maxPath = 1;
  for (auto it = postOrder.rbegin(); it != postOrder.rend(); ++it) {
    SpeciesNode* z = *it;
    if (z->parentNode) path[slotOf(z)] = path[slotOf(z->parentNode)] + 1;
    maxPath = std::max(maxPath, path[slotOf(z)]);
  }
  // Heavy paths: each node continues into the child with the larger subtree.
  std::vector<int> heavy(m, -1);
  {
    const std::vector<int> byIndex = heavyChildren(postOrder);
    for (SpeciesNode* z : postOrder) {
      for (SpeciesNode* c : z->children) {
        if (c && c->index == byIndex[z->index]) heavy[slotOf(z)] = slotOf(c);
      }
    }
  }
  heavyOrder.clear();
  heavyHead.clear();
  heavyDepth.clear();
  heavyAt.assign(m, 0);
  heavyEnd.assign(m, 0);
  for (auto it = postOrder.rbegin(); it != postOrder.rend(); ++it) {
    SpeciesNode* top = *it;
    if (top->parentNode && heavy[slotOf(top->parentNode)] == slotOf(top)) continue;
    const int first = static_cast<int>(heavyOrder.size());
    for (int z = slotOf(top); z >= 0; z = heavy[z]) {
      heavyAt[z] = static_cast<int>(heavyOrder.size());
      heavyOrder.push_back(z);
    }
    for (int p = first; p < static_cast<int>(heavyOrder.size()); ++p) {
      heavyEnd[heavyOrder[p]] = static_cast<int>(heavyOrder.size());
      heavyHead.push_back(first);
      heavyDepth.push_back(0);
    }
  }
  parentOf.assign(m, -1);
  for (SpeciesNode* z : postOrder) {
    if (z->parentNode) parentOf[slotOf(z)] = slotOf(z->parentNode);
    heavyDepth[heavyAt[slotOf(z)]] = z->depth;
  }
  heavyOf = heavy;
  lightDepth.assign(m, 0);
  lightDepths = 1;
  for (auto it = postOrder.rbegin(); it != postOrder.rend(); ++it) {
    SpeciesNode* z = *it;
    if (!z->parentNode) continue;
    const int p = slotOf(z->parentNode);
    lightDepth[slotOf(z)] = lightDepth[p] + (heavy[p] == slotOf(z) ? 0 : 1);
    lightDepths = std::max(lightDepths, lightDepth[slotOf(z)] + 1);
  }
  // No two nodes lie further apart than twice the deepest depth.
  cutAt.resize(2 * maxDepth + 2);
  baseAt.resize(cutAt.size());
  extraAt.resize(cutAt.size());
  for (std::size_t d = 0; d < cutAt.size(); ++d) {
    config.extrasAt(static_cast<int>(d), cutAt[d], baseAt[d]);
    extraAt[d] = config.extraOf(static_cast<int>(d));
  }
  outSize = std::min(2 * maxDepth + 1, config.width);
  deepest = maxDepth;
  if (m * outSize > MAX_LEVELS) return false;
  // The buckets of a level array that land in its sibling's near part (siblingNear()): below the
  // threshold under type 1, up to where the residues come round under type 2.
  headKeep.assign(m, 0);
  for (SpeciesNode* c : postOrder) {
    SpeciesNode* p = c->parentNode;
    SpeciesNode* w = p ? (p->children[0] == c ? p->children[1] : p->children[0]) : nullptr;
    if (!w) continue;
    const int T = config.threshold, shift = step[slotOf(w)] + step[slotOf(c)];
    const int reach = config.type == 2 ? T - shift % T : std::max(T - shift, 0);
    headKeep[slotOf(c)] = std::min(size[slotOf(c)], reach);
  }
  // A node whose children are all leaves writes only the tail they read, where that saves most
  // of the array.
  tailFrom.assign(m, 0);
  for (SpeciesNode* z : postOrder) {
    if (!followed() || !z->parentNode || (!z->children[0] && !z->children[1])) continue;
    int from = outSize;
    bool leaves = true;
    for (int i = 0; i < 2; ++i) {
      SpeciesNode* c = z->children[i];
      if (!c) continue;
      leaves = leaves && !c->children[0] && !c->children[1];
      const int down = step[slotOf(c)];
      from = std::min(from, config.type == 1 ? firstRead<1>(down) : firstRead<2>(down));
    }
    if (leaves && from > outSize / 2) tailFrom[slotOf(z)] = from;
  }
  // Parents before children, a node's light subtree before its heavy child: a node's working out
  // array is then read by both its children before another node at its light depth and on its
  // side of the heavy path overwrites it.
  lightFirst.clear();
  openNodes.assign(1, postOrder.back());
  while (!openNodes.empty()) {
    SpeciesNode* z = openNodes.back();
    openNodes.pop_back();
    lightFirst.push_back(z);
    pushChildren(z, [](SpeciesNode*) { return true; });
  }
  // Kept: the root and every keepEvery levels a node written whole. A level's leaf or tail-only
  // node is left out, so a pick steps down at most 2 x keepEvery times.
  // A kept node's array is written where it is kept, which nothing overwrites.
  keepEvery = config.type == 1 ? 32 : 8;
  keptAt.assign(m, -1);
  workAt.assign(m, 0);
  int kept = 0;
  for (SpeciesNode* z : postOrder) {
    const bool whole = !leavesOut(z) && !tailOnly(z);
    if (!z->parentNode || (whole && (pathNodes[slotOf(z)] - 1) % keepEvery == 0)) {
      keptAt[slotOf(z)] = kept++;
      workAt[slotOf(z)] = 2 * lightDepths + keptAt[slotOf(z)];
    }
  }
  // Down a heavy path the two arrays of its light depth are taken in turn, except where a node
  // takes its parent's over (takesOver()).
  for (SpeciesNode* z : lightFirst) {
    const int j = slotOf(z), pair = 2 * lightDepth[j];
    if (keptAt[j] >= 0) continue;
    SpeciesNode* p = z->parentNode;
    if (heavyOf[slotOf(p)] != j || keptAt[slotOf(p)] >= 0) {
      workAt[j] = pair;
    } else if (takesOver(z)) {
      workAt[j] = workAt[slotOf(p)];
    } else {
      workAt[j] = workAt[slotOf(p)] == pair ? pair + 1 : pair;
    }
  }
  outSlots = 2 * static_cast<std::size_t>(lightDepths) + kept + steppedMost();
  laySlides(postOrder);
  layOutFronts(postOrder);
  layCherries(postOrder);
  ready = true;
  return true;
}

void DistanceLevels::layCherries(const std::vector<SpeciesNode*>& postOrder) {
  const int T = config.threshold;
  cherry.assign(postOrder.size(), 0);
  for (SpeciesNode* z : postOrder) {
    const int j = slotOf(z);
    if ((!z->children[0] && !z->children[1]) || slides(j)) continue;
    // Each leaf's member lands in the near part, unchanged: no lump, nothing wraps round.
    bool fits = true;
    for (SpeciesNode* c : z->children) {
      if (!c) continue;
      fits = fits && !c->children[0] && !c->children[1] && step[slotOf(c)] < std::min(size[j], T);
    }
    cherry[j] = fits;
  }
}

void DistanceLevels::layOutFronts(const std::vector<SpeciesNode*>& postOrder) {
  outFronts.assign(postOrder.size(), -1);
  if (!followed()) return;
  for (SpeciesNode* z : postOrder) {
    if (leavesOut(z) || tailOnly(z)) continue;
    // The buckets z's array does not take from its parent's: the first step ones and those its
    // sibling's levels land in (under type 1 those past the threshold go to the lump; under
    // type 2 they wrap round, and then the front is the whole array).
    const int down = step[slotOf(z)];
    const SpeciesNode* p = z->parentNode;
    const SpeciesNode* c = !p ? nullptr : p->children[0] == z ? p->children[1] : p->children[0];
    int front = std::max(down, c ? down + step[slotOf(c)] + size[slotOf(c)] : 0);
    // As far as the children's fronts, less their steps: a child holds its parent's front
    // moved down by its step.
    for (const SpeciesNode* child : z->children) {
      if (child && outFronts[slotOf(child)] >= 0)
        front = std::max(front, outFronts[slotOf(child)] - step[slotOf(child)]);
    }
    outFronts[slotOf(z)] = std::min(front, outEnd());
  }
}

void DistanceLevels::laySlides(const std::vector<SpeciesNode*>& postOrder) {
  const std::size_t m = postOrder.size();
  const int T = config.threshold;
  frontOf = size;
  tailAt.assign(m, 0);
  tailHeld.assign(m, 0);
  std::vector<int> run(m, -1), place(m, 0);  // the block of a sliding node, its depth in it
  std::vector<int> runLength;
  if (followed()) {
    // Parents first: a node's front reaches at least as deep as its parent's (in depth), so
    // that no fill writes a deep bucket of a node below it.
    for (auto it = postOrder.rbegin(); it != postOrder.rend(); ++it) {
      SpeciesNode* z = *it;
      const int j = slotOf(z), h = heavyOf[j];
      if (h < 0) continue;
      // The front: its own bucket and those its light child reaches short of the lump.
      int reach = 1;
      for (SpeciesNode* c : z->children) {
        if (c && slotOf(c) != h)
          reach = std::max(reach, std::min(step[slotOf(c)] + size[slotOf(c)], T));
      }
      const int p = parentOf[j];
      const bool goesOn = p >= 0 && heavyOf[p] == j && run[p] >= 0;
      // Type 2's wrapped buckets land within the step.
      const int cut = std::max(goesOn ? std::max(reach, frontOf[p] - step[j]) : reach, step[h]);
      if (std::min(size[j], T) - cut < LEAST_TAIL) continue;
      frontOf[j] = cut;
      if (goesOn) {
        run[j] = run[p];
        place[j] = place[p] + step[j];
        tailHeld[p] = 1;
      } else {
        run[j] = static_cast<int>(runLength.size());
        runLength.push_back(0);
      }
      runLength[run[j]] = std::max(runLength[run[j]], place[j] + std::min(size[j], T));
    }
  }
  // Fronts (with type 1's lump) and whole arrays by node, then the blocks.
  total = 0;
  for (SpeciesNode* z : postOrder) {
    const int j = slotOf(z);
    offset[j] = static_cast<int>(total);
    total += slides(j) ? frontOf[j] + (size[j] > T ? 1 : 0) : size[j];
  }
  std::vector<int> runAt(runLength.size());
  for (std::size_t r = 0; r < runLength.size(); ++r) {
    runAt[r] = static_cast<int>(total);
    total += runLength[r];
  }
  for (SpeciesNode* z : postOrder) {
    if (slides(slotOf(z))) tailAt[slotOf(z)] = runAt[run[slotOf(z)]] + place[slotOf(z)];
  }
}

template <>
std::vector<MinCount64>& DistanceLevels::flatCopy<uint64_t>() const {
  return flat64;
}
template <>
std::vector<MinCount>& DistanceLevels::flatCopy<Count>() const {
  return flatBig;
}

template <int Type, class C, class B>
bool DistanceLevels::mergeShifted(MinCountOf<C>* into, B from, int fromSize, int shift,
                                  MinCountOf<C>* lump) const {
  // DistanceBuckets::up() applied shift times, in closed form: type 1 moves bucket i to
  // min(i + shift, T); type 2 to (i + shift) mod T, its folded cost growing by ADD per wrap.
  const int T = config.threshold;
  // After an overflow the rest is merged all the same, so that every least cost stays exact.
  bool fits = true;
  auto offerRange = [&](int lo, int hi, int to, int64_t carry) {
    for (int i = lo; i < hi; ++i) {
      if (from[i].min != MinCountOf<C>::NONE &&
          !into[i + to].offer(from[i].min + carry, from[i].count))
        fits = false;
    }
  };
  if (Type == 1) {
    const int moved = std::min(fromSize, std::max(T - shift, 0));
    offerRange(0, moved, shift, 0);
    if (!lump) lump = into + T;
    for (int i = moved; i < fromSize; ++i) {
      if (from[i].min != MinCountOf<C>::NONE && !lump->offer(from[i].min, from[i].count))
        fits = false;
    }
    return fits;
  }
  const int wraps = shift / T;
  const int rest = shift % T;
  const int64_t carry = int64_t{config.add} * wraps;
  const int moved = std::min(fromSize, T - rest);
  offerRange(0, moved, rest, carry);
  offerRange(moved, fromSize, rest - T, carry + config.add);
  return fits;
}

template <class C, class B>
bool DistanceLevels::mergeShifted(MinCountOf<C>* into, B from, int fromSize, int shift,
                                  MinCountOf<C>* lump) const {
  if (config.type == 1) return mergeShifted<1>(into, from, fromSize, shift, lump);
  return mergeShifted<2>(into, from, fromSize, shift, lump);
}

template <int Type, class C>
bool DistanceLevels::copyShifted(MinCountOf<C>* into, int n, const MinCountOf<C>* from,
                                 int fromSize, int shift) const {
  // What mergeShifted() leaves in a cleared array of n buckets, each bucket written once. Below a
  // full array no bucket moves past the end: a subtree of height h has at most h + 1 levels.
  const int T = config.threshold;
  // Buckets lo..hi-1 from from[lo - by], cleared where that lies outside from.
  auto moveTo = [&](int lo, int hi, int by, int64_t carry) {
    for (int j = lo; j < hi; ++j) {
      const int i = j - by;
      if (i < 0 || i >= fromSize) {
        into[j].clear();
      } else if (carry == 0 || from[i].min == MinCountOf<C>::NONE) {
        into[j] = from[i];
      } else {
        into[j].min = from[i].min + carry;
        into[j].count = from[i].count;
      }
    }
  };
  if (Type == 1) {
    const bool lumped = n == T + 1;
    const int moved = lumped ? T : n;
    if (moved > 4) {
      // Wide arrays: one block copy between the cleared ends.
      const int first = std::min(shift, moved), end = std::min(shift + fromSize, moved);
      for (int j = 0; j < first; ++j) into[j].clear();
      copyBuckets(into + first, from, end - first);
      for (int j = end; j < moved; ++j) into[j].clear();
    } else {
      moveTo(0, moved, shift, 0);
    }
    bool fits = true;  // as in mergeShifted()
    if (lumped) {
      into[T].clear();
      for (int i = std::max(T - shift, 0); i < fromSize; ++i) {
        if (from[i].min != MinCountOf<C>::NONE && !into[T].offer(from[i].min, from[i].count))
          fits = false;
      }
    }
    return fits;
  }
  if (n < T) {
    moveTo(0, n, shift, 0);
    return true;
  }
  const int rest = shift % T;
  const int64_t carry = int64_t{config.add} * (shift / T);
  moveTo(0, rest, rest - T, carry + config.add);
  if (carry == 0 && n - rest > 4) {
    copyRun(into, rest, n, from, fromSize, rest);
  } else {
    moveTo(rest, n, rest, carry);
  }
  return true;
}

template <class C>
bool DistanceLevels::copyShifted(MinCountOf<C>* into, int n, const MinCountOf<C>* from,
                                 int fromSize, int shift) const {
  if (config.type == 1) return copyShifted<1>(into, n, from, fromSize, shift);
  return copyShifted<2>(into, n, from, fromSize, shift);
}

template <class C>
bool DistanceLevels::slideFrom(SpeciesNode* z, Levels<C>& levels) const {
  // Bucket b holds the heavy child's bucket b - shift (moves that do not wrap change no cost).
  const int j = slotOf(z), h = heavyOf[j], T = config.threshold;
  const int cut = frontOf[j], near = std::min(size[j], T), shift = step[h], fromSize = size[h];
  const int fromNear = std::min(fromSize, T);
  const View<C> from = viewAt(levels, h);
  MinCountOf<C>* front = levels.buckets.data() + offset[j];
  MinCountOf<C>* tail = levels.buckets.data() + tailAt[j];
  auto put = [&](MinCountOf<C>& into, int b) {
    const int i = b - shift;
    if (i >= 0 && i < fromNear) {
      into = from[i];
    } else {
      into.clear();
    }
  };
  for (int b = 0; b < cut; ++b) put(front[b], b);
  // Where the child slides in the same block and was filled, its deep buckets are already ours.
  int heldFrom = near, heldTo = near;
  if (tailHeld[j] && !unfilled(levels, h)) {
    heldFrom = std::max(frontOf[h] + shift, cut);
    heldTo = std::max(std::min(fromNear + shift, near), heldFrom);
  }
  for (int b = cut; b < heldFrom; ++b) put(tail[b], b);
  for (int b = heldTo; b < near; ++b) put(tail[b], b);
  if (config.type == 2) {
    // Buckets that wrap round pay ADD once more, in front of the step.
    bool fits = true;  // as in mergeShifted()
    for (int i = std::max(T - shift, 0); i < fromSize; ++i) {
      if (from[i].min != MinCountOf<C>::NONE && !front[i + shift - T].offer(from[i], config.add))
        fits = false;
    }
    return fits;
  }
  if (size[j] <= T) return true;
  MinCountOf<C>& lump = front[cut];
  lump.clear();
  bool fits = true;  // as in mergeShifted()
  for (int i = std::max(T - shift, 0); i < fromSize; ++i) {
    if (from[i].min != MinCountOf<C>::NONE && !lump.offer(from[i])) fits = false;
  }
  return fits;
}

template <class C, bool Wide>
bool DistanceLevels::fillLevelsIn(GeneNodeRooted* x, SpeciesNode* z, Levels<C>& levels) const {
  MinCountOf<C>* here = levels.buckets.data() + offset[slotOf(z)];
  const int n = size[slotOf(z)];
  SpeciesNode* first = z->children[0] ? z->children[0] : z->children[1];
  SpeciesNode* second = z->children[1];
  MinCountOf<C>* lump = nullptr;
  if (Wide && slides(slotOf(z))) {
    // The heavy child first; the other one is merged below.
    if (!slideFrom(z, levels)) return false;
    if (slotOf(first) != heavyOf[slotOf(z)]) std::swap(first, second);
    if (config.type == 1) lump = here + frontOf[slotOf(z)];
  } else {
    // Narrow arrays never slide.
    const MinCountOf<C>* from = Wide ? levelsOf(levels, first) : bucketsAt(levels, slotOf(first));
    if (!copyShifted(here, n, from, size[slotOf(first)], first->depth - z->depth)) return false;
  }
  MinCountOf<C> self;
  if (!ownMember(x, z, self) || !here[0].offer(self)) return false;
  if (second && second != first) {
    const int shift = second->depth - z->depth, fromSize = size[slotOf(second)];
    auto merge = [&](auto from) { return mergeShifted(here, from, fromSize, shift, lump); };
    // Narrow arrays never slide.
    if (!(Wide ? readArray(levels, slotOf(second), merge)
               : merge(bucketsAt(levels, slotOf(second)))))
      return false;
  }
  if constexpr (Wide) {
    if (!fillWhole(z, self, levels) || (config.type == 1 && !fillHead(z, self, levels)))
      return false;
    levels.lowest[slotOf(z)] = levels.sums[slotOf(z)].whole.min;
    return true;
  }
  int64_t lowest = MinCountOf<C>::NONE;
  if (config.type == 1) {
    // Type 1 moves every member without changing its cost, so the children's least costs and
    // the node's own give the array's.
    lowest = here[0].min;
    lowest = std::min(lowest, lowestAt(levels, slotOf(first)));
    if (second && second != first) lowest = std::min(lowest, lowestAt(levels, slotOf(second)));
  } else {
    for (int i = 0; i < n; ++i) lowest = std::min(lowest, here[i].min);
  }
  levels.lowest[slotOf(z)] = lowest;
  return true;
}

// Always inlined: the fills' few instructions per node would go into the call.
template <class C>
[[gnu::always_inline]] inline bool DistanceLevels::ownMember(GeneNodeRooted* x, SpeciesNode* z,
                                                             MinCountOf<C>& self) const {
  // The node at position 0 is never a recipient.
  self.clear();
  if (z->position == 0) return true;
  if (!readCount(engine.countAt(x, z), self.count)) return false;
  self.min = engine.bestCostAt(x, z);
  return true;
}

template <class C, bool Wide>
bool DistanceLevels::fillLeafLevels(GeneNodeRooted* x, SpeciesNode* z, Levels<C>& levels) const {
  const int j = slotOf(z);
  MinCountOf<C> self;
  if (!ownMember(x, z, self)) return false;
  levels.buckets[offset[j]] = self;
  levels.lowest[j] = self.min;
  if (!Wide) return true;
  levels.sums[j].whole = self;
  if (config.type == 1) {
    levels.chains.byDepth[lightDepth[j]].start(j);
    if (headKeep[j] != 0) levels.sums[j].head = self;
  }
  return true;
}

template <class C, bool Wide>
bool DistanceLevels::fillCherryLevels(GeneNodeRooted* x, SpeciesNode* z, Levels<C>& levels) const {
  const int j = slotOf(z);
  MinCountOf<C>* here = levels.buckets.data() + offset[j];
  for (int i = 0, n = size[j]; i < n; ++i) here[i].clear();
  MinCountOf<C> self;
  if (!ownMember(x, z, self)) return false;
  here[0] = self;
  MinCountOf<C> whole = self;
  for (int i = 0; i < 2; ++i) {
    SpeciesNode* c = z->children[i];
    if (!c || (i == 1 && c == z->children[0])) continue;
    const MinCountOf<C>& member = bucketsAt(levels, slotOf(c))[0];
    if (!here[step[slotOf(c)]].offer(member) || !whole.offer(member)) return false;
  }
  levels.lowest[j] = whole.min;
  if (!Wide) return true;
  levels.sums[j].whole = whole;
  return config.type != 1 || fillHead(z, self, levels);
}

template <class C>
bool DistanceLevels::fillWhole(SpeciesNode* z, const MinCountOf<C>& self, Levels<C>& levels) const {
  MinCountOf<C>& whole = levels.sums[slotOf(z)].whole;
  auto scan = [&] {
    const View<C> here = storedAt(levels, slotOf(z));
    whole.clear();
    for (int i = 0, n = size[slotOf(z)]; i < n; ++i) {
      if (!whole.offer(here[i])) return false;
    }
    return true;
  };
  // The node's own member and its children's wholes (a child at the node's own depth shares its
  // level 0). Type 1 moves change no cost; type 2 raises by ADD the few buckets of a child that
  // wrap round, which are taken out of its whole and offered one by one.
  const int T = config.threshold;
  whole.copyFields(self);
  for (int c = 0; c < 2; ++c) {
    SpeciesNode* child = z->children[c];
    if (!child) continue;
    MinCountOf<C> part = wholeAt(levels, slotOf(child));
    const int shift = child->depth - z->depth, n = size[slotOf(child)];
    const int moved = config.type == 1 ? n : std::min(n, T - shift);
    if (moved < 0) return scan();
    if (moved < n && !readArray(levels, slotOf(child), [&](auto from) {
          if (!dropTail(from, moved, n, part)) return false;
          for (int i = moved; i < n; ++i) {
            if (!whole.offer(from[i], config.add)) return false;
          }
          return true;
        }))
      return false;
    if (!whole.offer(part)) return false;
  }
  return true;
}

// Always inlined into the wide fill: most of its cost would be the call.
template <class C>
[[gnu::always_inline]] inline bool DistanceLevels::fillHead(SpeciesNode* z,
                                                            const MinCountOf<C>& self,
                                                            Levels<C>& levels) const {
  // Along the heavy path the level array holds its heavy child's, moved down by the step (type 1
  // moves change no cost), and near the top the node itself and its light child's subtree. On a
  // deep tree the holders of the least cost sit in the deepest buckets, which the head leaves
  // out, so without the chain every head would read its array again. A chain at h was filled
  // in this pass.
  const int j = slotOf(z), h = heavyOf[j];
  ChainHeads<C>& chain = levels.chains.byDepth[lightDepth[j]];
  if (h >= 0 && chain.on(h)) {
    chain.moveTo(j, step[h]);
  } else {
    chain.start(j);
  }
  chain.merge(self, 1);
  for (int c = 0; c < 2; ++c) {
    SpeciesNode* child = z->children[c];
    if (!child || slotOf(child) == h || (c == 1 && child == z->children[0])) continue;
    // Members past the near part (in the lump) end beyond every head, so the record then stops
    // answering.
    chain.merge(wholeAt(levels, slotOf(child)), step[slotOf(child)] + size[slotOf(child)]);
  }
  // Nodes without a sibling, and type 1 arrays none of whose buckets land there, have no head.
  if (headKeep[j] == 0) return true;
  MinCountOf<C>& head = levels.sums[j].head;
  head.copyFields(levels.sums[j].whole);  // just stored by fillWhole()
  if (slides(j)) return dropSlidingTail(storedAt(levels, j), headKeep[j], size[j], head, chain);
  return dropTailAlong(levels.buckets.data() + offset[j], headKeep[j], size[j], head, chain);
}

template <class C, class B>
bool DistanceLevels::keepHeld(B buckets, int keep, MinCountOf<C>& summary) {
  // One pass: a kept member still at the least cost (its count 0) settles it at once; otherwise
  // the kept buckets give their own least cost and count.
  const int64_t held = summary.min;
  summary.clear();
  bool fits = true;
  for (int i = 0; i < keep; ++i) {
    if (buckets[i].min == held) {
      summary.min = held;
      summary.count = 0;
      return true;
    }
    if (!summary.offer(buckets[i])) fits = false;
  }
  return fits;
}

template <class C>
bool DistanceLevels::fillLevels(GeneNodeRooted* x, Levels<C>& levels,
                                const std::vector<SpeciesNode*>* sweep) const {
  levels.buckets.resize(total);
  levels.lowest.resize(offset.size());
  if (followed()) {
    levels.sums.resize(offset.size());
    startChains(levels);
  }
  levels.partial = false;
  if (!sweep) {
    for (SpeciesNode* z : *order) {
      if (!fillLevelsAt(x, z, levels)) return false;
    }
    return true;
  }
  // A subtree of fresh entries has a member at every level down to its height, each at INF
  // with no count (type 2 folds nothing into a member at the level of its residue).
  if (levels.fresh.size() != static_cast<std::size_t>(config.width)) {
    MinCountOf<C> bucket;
    bucket.min = INF;
    bucket.count = 0;
    levels.fresh.assign(static_cast<std::size_t>(config.width), bucket);
  }
  nextStamp(levels.filled, offset.size(), levels.mark);
  levels.partial = true;
  for (SpeciesNode* z : *sweep) {
    if (!fillLevelsAt(x, z, levels)) return false;
    levels.filled[slotOf(z)] = levels.mark;
  }
  return true;
}

// Always inlined into the followed step: it is most of that step's copy.
template <int Type, class C>
[[gnu::always_inline]] inline bool DistanceLevels::stepOut(const MinCountOf<C>* parentOut,
                                                           SpeciesNode* z,
                                                           const Levels<C>* siblingSide,
                                                           MinCountOf<C>* out) const {
  SpeciesNode* p = z->parentNode;
  const int down = step[slotOf(z)];
  // Both run even when the copy overflows: writeOut() relies on exact least costs.
  const bool copied = copyShifted<Type>(out, outSize, parentOut, outSize, down);
  if (!siblingSide) return copied;
  SpeciesNode* c = p->children[0] == z ? p->children[1] : p->children[0];
  const bool merged = readArray(*siblingSide, slotOf(c), [&](const auto& from) {
    return mergeShifted<Type>(out, from, size[slotOf(c)], down + step[slotOf(c)]);
  });
  return copied && merged;
}

template <int Type>
int DistanceLevels::firstRead(int down) const {
  // As stepNear() reads the parent's array: buckets lo..cut-1 and the lump past cut.
  const int T = config.threshold, cut = std::min(T, outSize);
  if (Type == 2 && outSize == T) return T - down % T;
  return std::max(cut - down, 0);
}

template <int Type>
int DistanceLevels::sourceOf(int j, int shift, int fromSize, bool wrapped, int64_t& carry) const {
  const int T = config.threshold;
  carry = 0;
  int i = j - shift;
  if (Type == 2 && wrapped) {
    const int rest = shift % T;
    carry = int64_t{config.add} * (shift / T);
    i = j - rest;
    if (i < 0) {
      i += T;
      carry += config.add;
    }
  }
  return i >= 0 && i < fromSize ? i : -1;
}

template <int Type, class C, class P>
bool DistanceLevels::stepOutTail(const P& parentOut, SpeciesNode* z, SpeciesNode* sibling,
                                 const View<C>& siblingLevels, MinCountOf<C>* out) const {
  // Bucket by bucket what copyShifted() and mergeShifted() write there; type 1's lump from the
  // buckets that reach it.
  const int T = config.threshold, down = step[slotOf(z)];
  const int shift = sibling ? down + step[slotOf(sibling)] : 0,
            n = sibling ? size[slotOf(sibling)] : 0;
  const bool lumped = Type == 1 && outSize == T + 1;
  // Below a full array type 2's copy wraps nothing.
  const bool parentWraps = outSize == T;
  for (int j = tailFrom[slotOf(z)], end = lumped ? T : outSize; j < end; ++j) {
    out[j].clear();
    int64_t carry = 0;
    int i = sourceOf<Type>(j, down, outSize, parentWraps, carry);
    if (i >= 0 && !out[j].offer(parentOut[i], carry)) return false;
    if (!sibling) continue;
    i = sourceOf<Type>(j, shift, n, true, carry);
    if (i >= 0 && !out[j].offer(siblingLevels[i], carry)) return false;
  }
  if (!lumped) return true;
  out[T].clear();
  for (int i = std::max(T - down, 0); i < outSize; ++i) {
    if (!out[T].offer(parentOut[i])) return false;
  }
  for (int i = std::min(n, std::max(T - shift, 0)); i < n; ++i) {
    if (!out[T].offer(siblingLevels[i])) return false;
  }
  return true;
}

template <class C>
bool DistanceLevels::writeNodeOut(const Levels<C>& levels, Outs<C>& outs, SpeciesNode* z) const {
  SpeciesNode* p = z->parentNode;
  SpeciesNode* sibling = p->children[0] == z ? p->children[1] : p->children[0];
  return stepOut(outOf(outs, p), z, sibling ? &levels : nullptr, outOf(outs, z));
}

template <int Type, class C>
bool DistanceLevels::readsWholeParent(const MinCountOf<C>* parentOut,
                                      const MinCountOf<C>& parentNear, SpeciesNode* z) const {
  // dropTail() in stepNear() rescans the kept buckets exactly then.
  const int lo = firstRead<Type>(step[slotOf(z)]), cut = std::min(config.threshold, outSize);
  if (parentNear.min == MinCountOf<C>::NONE || lo >= cut) return false;
  return countAt(parentOut, lo, cut, parentNear.min) == parentNear.count;
}

template <int Type, class C, class P>
[[gnu::always_inline]] inline bool DistanceLevels::stepNear(
    const P& parentOut, const MinCountOf<C>& parentNear, SpeciesNode* z, SpeciesNode* sibling,
    const Levels<C>* siblingSide, MinCountOf<C>& near, MinCountOf<C>& far) const {
  const int T = config.threshold, down = step[slotOf(z)], cut = std::min(T, outSize);
  // The parent's buckets lo..cut-1 leave the near part (type 1: into the lump or past the end;
  // type 2: past the end, or round to the front paying ADD once more); the others move on, their
  // costs growing by stay.
  const int lo = firstRead<Type>(down);
  const bool wraps = Type == 2 && outSize == T;
  const int64_t stay = wraps ? int64_t{config.add} * (down / T) : 0;
  far.clear();
  if (cut < outSize) {
    far = parentOut[cut];
    for (int i = lo; i < cut; ++i) {
      if (!far.offer(parentOut[i])) return false;
    }
  }
  near = parentNear;
  if (!dropTail(parentOut, lo, cut, near)) return false;
  if (near.min != MinCountOf<C>::NONE) near.min += stay;
  if (wraps) {
    for (int i = lo; i < T; ++i) {
      if (!near.offer(parentOut[i], stay + config.add)) return false;
    }
  }
  if (!siblingSide) return true;
  return siblingNear<Type>(sibling, down + step[slotOf(sibling)], *siblingSide, near, far);
}

template <int Type, class C>
[[gnu::always_inline]] inline bool DistanceLevels::siblingNear(SpeciesNode* c, int shift,
                                                               const Levels<C>& side,
                                                               MinCountOf<C>& near,
                                                               MinCountOf<C>& far) const {
  // mergeShifted() in closed form: buckets 0..moved-1 land in the near part with their costs
  // grown by carry; the rest (at most shift) in the lump under type 1, in the near part with
  // ADD more under type 2.
  // moved is the head's width, set for c's sibling's step once the tree is known.
  const int T = config.threshold, n = size[slotOf(c)], moved = headKeep[slotOf(c)];
  const int64_t carry = Type == 2 ? int64_t{config.add} * (shift / T) : 0;
  const MinCountOf<C> whole = wholeAt(side, slotOf(c));
  auto merge = [&](const auto& from) __attribute__((always_inline)) {
    if (Type == 1) {
      if (moved == 0) return far.offer(whole);
      for (int i = moved; i < n; ++i) {
        if (!far.offer(from[i])) return false;
      }
    } else {
      for (int i = moved; i < n; ++i) {
        if (!near.offer(from[i], carry + config.add)) return false;
      }
    }
    // Type 1 heads were summed as the level arrays were filled.
    MinCountOf<C> head = Type == 1 ? headAt(side, slotOf(c)) : whole;
    if (Type == 2 && !dropTail(from, moved, n, head)) return false;
    return near.offer(head, carry);
  };
  return readArray(side, slotOf(c), merge);
}

template <int Type, class C, class P, class Write>
[[gnu::always_inline]] inline bool DistanceLevels::followStep(
    const P& parentOut, const MinCountOf<C>& parentNear, SpeciesNode* z, SpeciesNode* sibling,
    const Levels<C>* siblingSide, MinCountOf<C>* out, MinCountOf<C>& near, MinCountOf<C>& best,
    Write write) const {
  if (tailOnly(z)) {
    const View<C> siblingLevels = siblingSide ? viewAt(*siblingSide, slotOf(sibling)) : View<C>{};
    if (!stepOutTail<Type>(parentOut, z, sibling, siblingLevels, out)) return false;
  } else if (!leavesOut(z) && !write()) {
    return false;
  }
  MinCountOf<C> far;
  if (!stepNear<Type>(parentOut, parentNear, z, sibling, siblingSide, near, far)) return false;
  best.copyFields(near);
  return best.offer(far, config.add);
}

template <int Type, class C>
bool DistanceLevels::stepOutFollowed(const MinCountOf<C>* parentOut,
                                     const MinCountOf<C>& parentNear, SpeciesNode* z,
                                     SpeciesNode* sibling, const Levels<C>* siblingSide,
                                     MinCountOf<C>* out, MinCountOf<C>& near,
                                     MinCountOf<C>& best) const {
  if (out == parentOut) {
    // z takes its parent's array over (takesOver()): moved by a step of 0 it is the parent's
    // but for its sibling's levels, merged in once the step has read the parent's array.
    if (!followStep<Type>(parentOut, parentNear, z, sibling, siblingSide, out, near, best,
                          [] { return true; }))
      return false;
    if (!siblingSide) return true;
    return readArray(*siblingSide, slotOf(sibling), [&](const auto& from) {
      return mergeShifted<Type>(out, from, size[slotOf(sibling)], step[slotOf(sibling)]);
    });
  }
  return followStep<Type>(
      parentOut, parentNear, z, sibling, siblingSide, out, near,
      best, [&]() __attribute__((always_inline)) {
        return stepOut<Type>(parentOut, z, siblingSide, out);
      });
}

template <int Type, class C>
bool DistanceLevels::slideOut(const View<C>& parentOut, SpeciesNode* z,
                              const Levels<C>* siblingSide, MinCountOf<C>* out, MinCountOf<C>* tail,
                              int front, int held) const {
  // copyShifted() and mergeShifted() over buckets 0..held-1 and the lump: past the first down
  // buckets they come from the parent's front. The buckets front..held-1 go to the block too.
  const int T = config.threshold, down = step[slotOf(z)];
  const bool wraps = Type == 2 && outSize == T;
  for (int j = 0; j < down; ++j) {
    if (!wraps) {
      out[j].clear();
      continue;
    }
    const MinCountOf<C>& from = parentOut[T - down + j];
    out[j] = from;
    if (from.min != MinCountOf<C>::NONE) out[j].min += config.add;
  }
  copyBuckets(out + down, parentOut.front, held - down);
  // Both run even when the lump overflows, as in stepOut().
  bool fits = true;
  if (Type == 1 && outSize == T + 1) {
    out[T].clear();
    for (int i = T - down; i <= T; ++i) {
      if (parentOut[i].min != MinCountOf<C>::NONE && !out[T].offer(parentOut[i])) fits = false;
    }
  }
  if (siblingSide) {
    SpeciesNode* p = z->parentNode;
    SpeciesNode* c = p->children[0] == z ? p->children[1] : p->children[0];
    const bool merged = readArray(*siblingSide, slotOf(c), [&](const auto& from) {
      return mergeShifted<Type>(out, from, size[slotOf(c)], down + step[slotOf(c)]);
    });
    fits = fits && merged;
  }
  copyBuckets(tail + front, out + front, held - front);
  return fits;
}

template <int Type, class C>
bool DistanceLevels::stepOutAlong(const View<C>& parentOut, const MinCountOf<C>& parentNear,
                                  SpeciesNode* z, SpeciesNode* sibling,
                                  const Levels<C>* siblingSide, MinCountOf<C>* out,
                                  MinCountOf<C>* tail, int front, int held, MinCountOf<C>& near,
                                  MinCountOf<C>& best) const {
  return followStep<Type>(parentOut, parentNear, z, sibling, siblingSide, out, near, best, [&]() {
    return slideOut<Type>(parentOut, z, siblingSide, out, tail, front, held);
  });
}

template <class C>
bool DistanceLevels::stepOut(const MinCountOf<C>* parentOut, SpeciesNode* z,
                             const Levels<C>* siblingSide, MinCountOf<C>* out) const {
  if (config.type == 1) return stepOut<1>(parentOut, z, siblingSide, out);
  return stepOut<2>(parentOut, z, siblingSide, out);
}

template <class C>
bool DistanceLevels::readsWholeParent(const MinCountOf<C>* parentOut,
                                      const MinCountOf<C>& parentNear, SpeciesNode* z) const {
  if (config.type == 1) return readsWholeParent<1>(parentOut, parentNear, z);
  return readsWholeParent<2>(parentOut, parentNear, z);
}

template <class C>
bool DistanceLevels::stepOutFollowed(const MinCountOf<C>* parentOut,
                                     const MinCountOf<C>& parentNear, SpeciesNode* z,
                                     SpeciesNode* sibling, const Levels<C>* siblingSide,
                                     MinCountOf<C>* out, MinCountOf<C>& near,
                                     MinCountOf<C>& best) const {
  if (config.type == 1)
    return stepOutFollowed<1>(parentOut, parentNear, z, sibling, siblingSide, out, near, best);
  return stepOutFollowed<2>(parentOut, parentNear, z, sibling, siblingSide, out, near, best);
}

namespace {

/// The least cost over buckets 0..n-1, compared without branching.
template <class C>
int64_t leastOf(const MinCountOf<C>* buckets, int n) {
  int64_t low = MinCountOf<C>::NONE;
  for (int i = 0; i < n; ++i) low = std::min(low, buckets[i].min);
  return low;
}

/// The count at cost low over buckets 0..n-1 (a bucket at NONE counts 0); false when it does
/// not fit.
template <class C>
bool countAtLeast(const MinCountOf<C>* buckets, int n, int64_t low, C& count) {
  count = 0;
  if constexpr (std::is_same_v<C, uint64_t>) {
    bool over = false;
    for (int i = 0; i < n; ++i)
      over |= __builtin_add_overflow(count, buckets[i].min == low ? buckets[i].count : 0, &count);
    return !over;
  } else {
    for (int i = 0; i < n; ++i) {
      if (buckets[i].min == low) count += buckets[i].count;
    }
    return true;
  }
}

}  // namespace

template <class C>
bool DistanceLevels::stepOutLumped(const MinCountOf<C>* parentOut, SpeciesNode* z,
                                   SpeciesNode* sibling, const MinCountOf<C>* siblingLevels,
                                   MinCountOf<C>* out, MinCountOf<C>& best) const {
  // The out array, then its evaluation over the buckets written.
  const int T = config.threshold, down = step[slotOf(z)];
  const int cut = std::min(T, outSize);
  const int first = std::min(down, cut);
  for (int j = 0; j < first; ++j) out[j].clear();
  if (cut - first > 4) {
    copyBuckets(out + first, parentOut + (first - down), cut - first);
  } else {
    for (int j = first; j < cut; ++j) out[j] = parentOut[j - down];
  }
  const bool lumped = cut < outSize;
  if (lumped) {
    out[T].clear();
    for (int i = std::max(T - down, 0); i < outSize; ++i) {
      if (!out[T].offer(parentOut[i])) return false;
    }
  }
  if (sibling) {
    const int shift = down + step[slotOf(sibling)], n = size[slotOf(sibling)];
    const int moved = std::min(n, std::max(T - shift, 0));
    for (int i = 0; i < moved; ++i) {
      if (siblingLevels[i].min == MinCountOf<C>::NONE) continue;
      if (!out[i + shift].offer(siblingLevels[i])) return false;
    }
    for (int i = moved; i < n; ++i) {
      if (!out[T].offer(siblingLevels[i])) return false;
    }
  }
  // The near part's count only where it holds the least cost.
  const int64_t low = leastOf(out, cut);
  best.clear();
  best.min = low;
  const MinCountOf<C> high = lumped ? out[T] : MinCountOf<C>{};
  if (high.min != MinCountOf<C>::NONE) best.min = std::min(best.min, high.min + config.add);
  if (best.min == MinCountOf<C>::NONE) return true;
  if (low == best.min && !countAtLeast(out, cut, low, best.count)) return false;
  if (high.min != MinCountOf<C>::NONE && high.min + config.add == best.min)
    return addCount(best.count, high.count);
  return true;
}

template <class C>
bool DistanceLevels::stepOutWrapped(const MinCountOf<C>* parentOut, SpeciesNode* z,
                                    SpeciesNode* sibling, const MinCountOf<C>* siblingLevels,
                                    MinCountOf<C>* out, MinCountOf<C>& best) const {
  // stepOutLumped() for type 2, whose arrays pay no ADD seen from their origin: every bucket is
  // near.
  const int T = config.threshold, down = step[slotOf(z)];
  auto put = [&](int j, const MinCountOf<C>& from, int64_t carry) {
    out[j] = from;
    if (from.min != MinCountOf<C>::NONE) out[j].min += carry;
  };
  if (outSize < T) {
    // Below a full array nothing wraps round.
    const int first = std::min(down, outSize);
    for (int j = 0; j < first; ++j) out[j].clear();
    for (int j = first; j < outSize; ++j) out[j] = parentOut[j - down];
  } else {
    const int rest = down % T;
    const int64_t carry = int64_t{config.add} * (down / T);
    for (int j = 0; j < rest; ++j) put(j, parentOut[j - rest + T], carry + config.add);
    if (carry == 0) {
      copyBuckets(out + rest, parentOut, T - rest);
    } else {
      for (int j = rest; j < T; ++j) put(j, parentOut[j - rest], carry);
    }
  }
  if (sibling) {
    const int shift = down + step[slotOf(sibling)], n = size[slotOf(sibling)];
    const int rest = shift % T;
    const int64_t carry = int64_t{config.add} * (shift / T);
    const int moved = std::min(n, T - rest);
    for (int i = 0; i < n; ++i) {
      if (siblingLevels[i].min == MinCountOf<C>::NONE) continue;
      if (!out[i < moved ? i + rest : i + rest - T].offer(
              siblingLevels[i].min + (i < moved ? carry : carry + config.add),
              siblingLevels[i].count))
        return false;
    }
  }
  // Then its evaluation over the buckets written (a threshold of 1 leaves one).
  if (outSize == 1) {
    best = out[0];
    return true;
  }
  best.clear();
  best.min = leastOf(out, outSize);
  return best.min == MinCountOf<C>::NONE || countAtLeast(out, outSize, best.min, best.count);
}

template <class C>
bool DistanceLevels::evaluateLeaf(const MinCountOf<C>* parentOut, SpeciesNode* z,
                                  SpeciesNode* sibling, const MinCountOf<C>* siblingLevels,
                                  MinCountOf<C>& best) const {
  // Every bucket of the parent's array and of the sibling's level array that the step would move
  // into the leaf's array, offered with what the move adds to its cost.
  const int T = config.threshold, down = step[slotOf(z)];
  const int shift = sibling ? down + step[slotOf(sibling)] : 0,
            n = sibling ? size[slotOf(sibling)] : 0;
  best.clear();
  if (config.type == 1) {
    // Type 1 keeps every cost; what lands in the lump (bucket T) pays ADD once more.
    const int cut = std::min(T, outSize), moved = std::min(n, std::max(T - shift, 0));
    MinCountOf<C> lump;
    for (int i = 0; i < cut - down; ++i) {
      if (!best.offer(parentOut[i])) return false;
    }
    if (cut < outSize) {
      for (int i = std::max(T - down, 0); i < outSize; ++i) {
        if (!lump.offer(parentOut[i])) return false;
      }
    }
    for (int i = 0; i < moved; ++i) {
      if (!best.offer(siblingLevels[i])) return false;
    }
    for (int i = moved; i < n; ++i) {
      if (!lump.offer(siblingLevels[i])) return false;
    }
    return best.offer(lump, config.add);
  }
  // Type 2 folds ADD into a bucket's cost each time its residue comes round.
  if (outSize < T) {
    // Below a full array nothing wraps round.
    for (int i = 0; i < outSize - down; ++i) {
      if (!best.offer(parentOut[i])) return false;
    }
  } else {
    const int rest = down % T;
    const int64_t carry = int64_t{config.add} * (down / T);
    for (int i = 0; i < T; ++i) {
      if (!best.offer(parentOut[i], i < T - rest ? carry : carry + config.add)) return false;
    }
  }
  const int rest = shift % T, moved = std::min(n, T - rest);
  const int64_t carry = int64_t{config.add} * (shift / T);
  for (int i = 0; i < n; ++i) {
    if (!best.offer(siblingLevels[i], i < moved ? carry : carry + config.add)) return false;
  }
  return true;
}

template <class C>
bool DistanceLevels::fillBestOut(const Levels<C>& levels, Outs<C>& bestOut, Outs<C>& outs,
                                 Outs<C>& near, std::vector<unsigned char>& tails, Stepped& stepped,
                                 const std::vector<SpeciesNode*>* sweep) {
  stepped.at.resize(offset.size(), 0);
  forgetSteps(stepped);
  SpeciesNode* root = engine.speciesTree->root;
  bestOut.resize(offset.size());
  near.resize(offset.size());
  outs.resize(outSlots * outSize);
  tails.resize(offset.size());
  // The marks of arrays written in part are kept only where there are such arrays.
  const std::vector<SpeciesNode*>& nodes = sweep ? inLightFirst(*sweep) : lightFirst;
  auto sweepDown = [&](auto inPart) {
    for (SpeciesNode* z : nodes) {
      MinCountOf<C>* out = outOf(outs, z);
      if (z == root) {
        clearOut(out);
        bestOut[z->index].clear();
        near[slotOf(z)].clear();
        continue;
      }
      SpeciesNode* p = z->parentNode;
      SpeciesNode* sibling = p->children[0] == z ? p->children[1] : p->children[0];
      MinCountOf<C>* parentOut = outOf(outs, p);
      if constexpr (decltype(inPart)::value) {
        if (tails[slotOf(p)] && readsWholeParent(parentOut, near[slotOf(p)], z)) {
          if (!writeNodeOut(levels, outs, p)) return false;
          tails[slotOf(p)] = 0;
        }
        tails[slotOf(z)] = tailOnly(z);
      }
      if (!stepOutEvaluated(parentOut, near[slotOf(p)], z, sibling, sibling ? &levels : nullptr,
                            out, near[slotOf(z)], bestOut[z->index]))
        return false;
    }
    return true;
  };
  if (followed()) return sweepDown(std::true_type{});
  tails.assign(offset.size(), 0);
  return sweepDown(std::false_type{});
}

const std::vector<SpeciesNode*>& DistanceLevels::inLightFirst(
    const std::vector<SpeciesNode*>& sweep) {
  if (sweep.size() == offset.size()) return lightFirst;
  nextStamp(inSweep, offset.size(), sweepMark);
  for (SpeciesNode* z : sweep) inSweep[slotOf(z)] = sweepMark;
  // The parent of a node of the sweep is in it too: the walk from the root meets them all.
  sweepOrder.clear();
  if (!sweep.empty()) openNodes.assign(1, sweep.back());
  while (!openNodes.empty()) {
    SpeciesNode* z = openNodes.back();
    openNodes.pop_back();
    sweepOrder.push_back(z);
    pushChildren(z, [&](SpeciesNode* c) { return inSweep[slotOf(c)] == sweepMark; });
  }
  return sweepOrder;
}

template <class C>
const MinCountOf<C>* DistanceLevels::outFor(const Levels<C>& levels, Outs<C>& outs,
                                            Stepped& stepped, SpeciesNode* z) {
  MinCountOf<C>* steps = outs.data() + (outSlots - steppedMost()) * outSize;
  auto isStepped = [&](const SpeciesNode* y) { return stepped.mark[slotOf(y)] == stepped.stamp; };
  stepsDown.clear();
  SpeciesNode* top = z;
  for (; keptAt[slotOf(top)] < 0 && !isStepped(top); top = top->parentNode)
    stepsDown.push_back(top);
  if (stepped.used + static_cast<int>(stepsDown.size()) > steppedMost()) {
    // Full: start again from the kept arrays alone.
    forgetSteps(stepped);
    for (; keptAt[slotOf(top)] < 0; top = top->parentNode) stepsDown.push_back(top);
  }
  const MinCountOf<C>* from =
      keptAt[slotOf(top)] >= 0 ? outOf(outs, top) : steps + stepped.at[slotOf(top)] * outSize;
  for (std::size_t k = stepsDown.size(); k-- > 0;) {
    SpeciesNode* c = stepsDown[k];
    SpeciesNode* p = c->parentNode;
    SpeciesNode* sibling = p->children[0] == c ? p->children[1] : p->children[0];
    stepped.mark[slotOf(c)] = stepped.stamp;
    stepped.at[slotOf(c)] = stepped.used;
    MinCountOf<C>* into = steps + stepped.used++ * outSize;
    // Overflows only where writeOut() allows: the sweep wrote every array above whole.
    writeOut(from, c, sibling ? &levels : nullptr, into);
    from = into;
  }
  return from;
}

void DistanceLevels::forgetSteps(Stepped& stepped) {
  stepped.used = 0;
  nextStamp(stepped.mark, offset.size(), stepped.stamp);
}

template <>
std::vector<DistanceLevels::Stretch<uint64_t>>& DistanceLevels::stretchesOf<uint64_t>() {
  return stretches64;
}
template <>
std::vector<DistanceLevels::Stretch<Count>>& DistanceLevels::stretchesOf<Count>() {
  return stretchesBig;
}
template <>
std::vector<std::pair<int, uint64_t>>& DistanceLevels::found<uint64_t>() {
  return found64;
}
template <>
std::vector<std::pair<int, Count>>& DistanceLevels::found<Count>() {
  return foundBig;
}
template <>
std::vector<uint64_t>& DistanceLevels::nearUpTo<uint64_t>() {
  return upTo64;
}
template <>
std::vector<Count>& DistanceLevels::nearUpTo<Count>() {
  return upToBig;
}

template <class C>
void DistanceLevels::offerFound(GeneNodeRooted* x, SpeciesNode* z, int d, int64_t target) {
  const CostRow& row = *engine.costRows[x->index];
  const int j = z->index;
  if (z->position != 0 && std::min(row.placed[j], row.lateral[j]) + extraOf(d) == target) {
    C k = 0;
    readCount(row.count[j], k);  // fits: it is part of a sum that does
    found<C>().push_back({z->position, k});
  }
}

template <class C, class U>
void DistanceLevels::collect(GeneNodeRooted* x, SpeciesNode* c, int a0, int64_t target,
                             const Levels<C>& levels, FarRecipients* far) {
  walk.clear();
  walk.push_back({c, a0});
  while (!walk.empty()) {
    auto [z, d] = walk.back();
    walk.pop_back();
    const int j = slotOf(z);
    // Only a subtree whose cheapest member reaches the target can hold a candidate; with extras
    // that never fall with the distance, its least cost plus the extra at its top bounds that.
    if (config.add >= 0 && lowestAt(levels, j) + extraOf(d) > target) continue;
    // A subtree that far from s pays one extra all through.
    if (far && d >= config.threshold && far->addSubtree(z)) continue;
    if (heavyEnd[j] - heavyAt[j] > LONG_HEAVY) {
      descendHeavy<C, U>(x, z, d, target, levels, far);
      continue;
    }
    // The exact test reads the whole level array; on wide ones the bound above has to do. Arrays
    // this small never slide.
    if (size[j] <= 8 && cheapestFrom(bucketsAt(levels, j), size[j], d) != target) continue;
    offerFound<U>(x, z, d, target);
    for (int i = 0; i < 2; ++i) {
      if (SpeciesNode* child = z->children[i]) walk.push_back({child, d + step[slotOf(child)]});
    }
  }
}

template <class C, class U>
void DistanceLevels::descendHeavy(GeneNodeRooted* x, SpeciesNode* z, int d, int64_t target,
                                  const Levels<C>& levels, FarRecipients* far) {
  const int first = heavyAt[slotOf(z)];
  const int pathEnd = heavyEnd[slotOf(z)];
  int end = pathEnd;
  auto nodeOn = [&](int p) { return nodeIn(heavyOrder[p]); };
  auto distanceOf = [&](int p) { return d + heavyDepth[p] - z->depth; };
  if (far) {
    // From the first node THRESHOLD levels away, the rest of the path's subtree pays ADD.
    int lo = first, hi = end;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (distanceOf(mid) >= config.threshold) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    if (lo < end && far->addSubtree(nodeOn(lo))) end = lo;
  }
  // Fits: part of the best-out count of the donor. Every node below the path's top lies in its
  // subtree, so the top's array tells which buckets of theirs can hold units.
  // Sliding arrays are wide ones.
  auto unitsOf = [&](int i, int a0, const Held* within, int down, Held& into)
      __attribute__((always_inline)) {
    if (slides(i) && !unfilled(levels, i))
      return unitsHeldWide<U>(storedAt(levels, i), size[i], a0, target, within, down, into);
    return unitsHeld<U>(bucketsAt(levels, i), size[i], a0, target, within, down, into);
  };
  Held held, below;
  const U unitsTop = unitsOf(slotOf(z), d, nullptr, 0, held);
  auto unitsBelow = [&](int p) {
    if (p == pathEnd) return U(0);
    return unitsOf(heavyOrder[p], distanceOf(p), &held, heavyDepth[p] - z->depth, below);
  };
  // Stretches [lo, hi) of the path whose units below lo and hi differ, with those units.
  std::vector<Stretch<U>>& stretches = stretchesOf<U>();
  stretches.clear();
  stretches.push_back({first, end, unitsTop, unitsBelow(end)});
  while (!stretches.empty()) {
    const Stretch<U> st = stretches.back();
    stretches.pop_back();
    if (st.below == st.after) continue;
    if (st.hi - st.lo > WALKED_STRETCH) {
      const int mid = st.lo + (st.hi - st.lo) / 2;
      const U atMid = unitsBelow(mid);
      stretches.push_back({mid, st.hi, atMid, st.after});
      stretches.push_back({st.lo, mid, st.below, atMid});
      continue;
    }
    for (int p = st.lo; p < st.hi; ++p) {
      // The node itself, and its light child's subtree.
      SpeciesNode* y = nodeOn(p);
      const int dy = distanceOf(p);
      offerFound<U>(x, y, dy, target);
      for (int i = 0; i < 2; ++i) {
        SpeciesNode* child = y->children[i];
        if (child && (p + 1 >= heavyEnd[slotOf(y)] || heavyOrder[p + 1] != slotOf(child)))
          walk.push_back({child, dy + step[slotOf(child)]});
      }
    }
  }
}

SpeciesNode* DistanceLevels::nodeAt(int position) const {
  return engine.speciesAtPosition(position);
}

int DistanceLevels::stepsToLevels(SpeciesNode* s, int levels) const {
  const int limit = s->depth - levels;
  int k = 0;
  int p = heavyAt[slotOf(s)];
  for (;;) {
    const int head = heavyHead[p];
    if (heavyDepth[head] > limit) {
      // The whole stretch up to the path's top lies closer.
      k += p - head + 1;
      const int up = parentOf[heavyOrder[head]];
      if (up < 0) return k;
      p = heavyAt[up];
      continue;
    }
    // Depths grow down the path: the lowest place on it at most limit deep.
    int lo = head, hi = p;
    while (lo < hi) {
      const int mid = lo + (hi - lo + 1) / 2;
      if (heavyDepth[mid] <= limit) {
        lo = mid;
      } else {
        hi = mid - 1;
      }
    }
    return k + (p - lo);
  }
}

template <class C>
SpeciesNode* DistanceLevels::pickWithFar(int64_t target, C r, FarRecipients& far) {
  std::vector<std::pair<int, C>>& near = found<C>();
  std::sort(near.begin(), near.end(),
            [](const auto& p, const auto& q) { return p.first < q.first; });
  const int64_t farCost = target - config.add;
  const Count unit = r;
  // In position order the far units before a near node and the near units up to it both only
  // grow, so the first near node whose units reach r is found by halving; r lies among the far
  // nodes before it, in it, or among the far nodes after the last near node.
  std::vector<C>& upTo = nearUpTo<C>();  // fits: part of the count at the target
  upTo.resize(near.size());
  C sum = 0;
  for (std::size_t i = 0; i < near.size(); ++i) upTo[i] = sum += near[i].second;
  std::size_t lo = 0, hi = near.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const Count reach = far.unitsBefore(farCost, near[mid].first) + Count(upTo[mid]);
    if (unit <= reach) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  if (lo == near.size()) return far.pick(farCost, unit - Count(sum));
  const Count before = lo == 0 ? Count(0) : Count(upTo[lo - 1]);
  const Count farBefore = far.unitsBefore(farCost, near[lo].first);
  if (unit <= farBefore + before) return far.pick(farCost, unit - before);
  return nodeAt(near[lo].first);
}

template <class C>
SpeciesNode* DistanceLevels::pickFound(C r) {
  std::vector<std::pair<int, C>>& candidates = found<C>();
  auto byPosition = [](const auto& p, const auto& q) { return p.first < q.first; };
  auto begin = candidates.begin(), end = candidates.end();
  std::size_t holding = 0;
  if (config.type == 2) {
    for (const auto& candidate : candidates) holding += candidate.second != 0;
  }
  if (config.type == 2 && holding <= MOST_HOLDERS) {
    // The next pick tries these holders first, in position order, where they are few.
    std::sort(begin, end, byPosition);
    for (const auto& [p, k] : candidates) {
      if (k != 0) holders.push_back(p);
    }
  } else {
    // The unit r in position order, without sorting many candidates: the part of the range
    // below its middle position holds r, or r less that part's units lies beyond. Sums fit:
    // they are parts of the count at the target.
    while (end - begin > SORTED_FOUND) {
      const auto middle = begin + (end - begin) / 2;
      std::nth_element(begin, middle, end, byPosition);
      C below = 0;
      for (auto it = begin; it != middle; ++it) below += it->second;
      if (r <= below) {
        end = middle;
      } else {
        r -= below;
        begin = middle;
      }
    }
    std::sort(begin, end, byPosition);
  }
  for (auto it = begin; it != end; ++it) {
    if (r <= it->second) return nodeAt(it->first);
    r -= it->second;
  }
  return nullptr;
}

template bool DistanceLevels::fillLevels<uint64_t>(GeneNodeRooted*, Levels<uint64_t>&,
                                                   const std::vector<SpeciesNode*>*) const;
template bool DistanceLevels::fillLeafLevels<uint64_t, false>(GeneNodeRooted*, SpeciesNode*,
                                                              Levels<uint64_t>&) const;
template bool DistanceLevels::fillCherryLevels<uint64_t, false>(GeneNodeRooted*, SpeciesNode*,
                                                                Levels<uint64_t>&) const;
template bool DistanceLevels::fillLevelsIn<uint64_t, false>(GeneNodeRooted*, SpeciesNode*,
                                                            Levels<uint64_t>&) const;
template bool DistanceLevels::fillLeafLevels<uint64_t, true>(GeneNodeRooted*, SpeciesNode*,
                                                             Levels<uint64_t>&) const;
template bool DistanceLevels::fillCherryLevels<uint64_t, true>(GeneNodeRooted*, SpeciesNode*,
                                                               Levels<uint64_t>&) const;
template bool DistanceLevels::fillLevelsIn<uint64_t, true>(GeneNodeRooted*, SpeciesNode*,
                                                           Levels<uint64_t>&) const;
template bool DistanceLevels::fillBestOut<uint64_t>(const Levels<uint64_t>&, Outs<uint64_t>&,
                                                    Outs<uint64_t>&, Outs<uint64_t>&,
                                                    std::vector<unsigned char>&, Stepped&,
                                                    const std::vector<SpeciesNode*>*);
template const MinCountOf<uint64_t>* DistanceLevels::outFor<uint64_t>(const Levels<uint64_t>&,
                                                                      Outs<uint64_t>&, Stepped&,
                                                                      SpeciesNode*);
template bool DistanceLevels::writeNodeOut<uint64_t>(const Levels<uint64_t>&, Outs<uint64_t>&,
                                                     SpeciesNode*) const;
template bool DistanceLevels::readsWholeParent<uint64_t>(const MinCountOf<uint64_t>*,
                                                         const MinCountOf<uint64_t>&,
                                                         SpeciesNode*) const;
template bool DistanceLevels::stepOut<uint64_t>(const MinCountOf<uint64_t>*, SpeciesNode*,
                                                const Levels<uint64_t>*,
                                                MinCountOf<uint64_t>*) const;
template bool DistanceLevels::stepOutFollowed<uint64_t>(const MinCountOf<uint64_t>*,
                                                        const MinCountOf<uint64_t>&, SpeciesNode*,
                                                        SpeciesNode*, const Levels<uint64_t>*,
                                                        MinCountOf<uint64_t>*,
                                                        MinCountOf<uint64_t>&,
                                                        MinCountOf<uint64_t>&) const;
template bool DistanceLevels::stepOutAlong<1, uint64_t>(
    const View<uint64_t>&, const MinCountOf<uint64_t>&, SpeciesNode*, SpeciesNode*,
    const Levels<uint64_t>*, MinCountOf<uint64_t>*, MinCountOf<uint64_t>*, int, int,
    MinCountOf<uint64_t>&, MinCountOf<uint64_t>&) const;
template bool DistanceLevels::stepOutAlong<2, uint64_t>(
    const View<uint64_t>&, const MinCountOf<uint64_t>&, SpeciesNode*, SpeciesNode*,
    const Levels<uint64_t>*, MinCountOf<uint64_t>*, MinCountOf<uint64_t>*, int, int,
    MinCountOf<uint64_t>&, MinCountOf<uint64_t>&) const;
template bool DistanceLevels::stepOutLumped<uint64_t>(const MinCountOf<uint64_t>*, SpeciesNode*,
                                                      SpeciesNode*, const MinCountOf<uint64_t>*,
                                                      MinCountOf<uint64_t>*,
                                                      MinCountOf<uint64_t>&) const;
template bool DistanceLevels::evaluateLeaf<uint64_t>(const MinCountOf<uint64_t>*, SpeciesNode*,
                                                     SpeciesNode*, const MinCountOf<uint64_t>*,
                                                     MinCountOf<uint64_t>&) const;
template bool DistanceLevels::stepOutWrapped<uint64_t>(const MinCountOf<uint64_t>*, SpeciesNode*,
                                                       SpeciesNode*, const MinCountOf<uint64_t>*,
                                                       MinCountOf<uint64_t>*,
                                                       MinCountOf<uint64_t>&) const;
template void DistanceLevels::descendHeavy<uint64_t, uint64_t>(GeneNodeRooted*, SpeciesNode*, int,
                                                               int64_t, const Levels<uint64_t>&,
                                                               FarRecipients*);
template void DistanceLevels::collect<uint64_t, uint64_t>(GeneNodeRooted*, SpeciesNode*, int,
                                                          int64_t, const Levels<uint64_t>&,
                                                          FarRecipients*);
template SpeciesNode* DistanceLevels::pickWithFar<uint64_t>(int64_t, uint64_t, FarRecipients&);
template SpeciesNode* DistanceLevels::pickFound<uint64_t>(uint64_t);
template bool DistanceLevels::fillLevels<Count>(GeneNodeRooted*, Levels<Count>&,
                                                const std::vector<SpeciesNode*>*) const;
template bool DistanceLevels::fillLeafLevels<Count, false>(GeneNodeRooted*, SpeciesNode*,
                                                           Levels<Count>&) const;
template bool DistanceLevels::fillCherryLevels<Count, false>(GeneNodeRooted*, SpeciesNode*,
                                                             Levels<Count>&) const;
template bool DistanceLevels::fillLevelsIn<Count, false>(GeneNodeRooted*, SpeciesNode*,
                                                         Levels<Count>&) const;
template bool DistanceLevels::fillLeafLevels<Count, true>(GeneNodeRooted*, SpeciesNode*,
                                                          Levels<Count>&) const;
template bool DistanceLevels::fillCherryLevels<Count, true>(GeneNodeRooted*, SpeciesNode*,
                                                            Levels<Count>&) const;
template bool DistanceLevels::fillLevelsIn<Count, true>(GeneNodeRooted*, SpeciesNode*,
                                                        Levels<Count>&) const;
template bool DistanceLevels::fillBestOut<Count>(const Levels<Count>&, Outs<Count>&, Outs<Count>&,
                                                 Outs<Count>&, std::vector<unsigned char>&,
                                                 Stepped&, const std::vector<SpeciesNode*>*);
template const MinCountOf<Count>* DistanceLevels::outFor<Count>(const Levels<Count>&, Outs<Count>&,
                                                                Stepped&, SpeciesNode*);
template bool DistanceLevels::writeNodeOut<Count>(const Levels<Count>&, Outs<Count>&,
                                                  SpeciesNode*) const;
template bool DistanceLevels::readsWholeParent<Count>(const MinCountOf<Count>*,
                                                      const MinCountOf<Count>&, SpeciesNode*) const;
template bool DistanceLevels::stepOut<Count>(const MinCountOf<Count>*, SpeciesNode*,
                                             const Levels<Count>*, MinCountOf<Count>*) const;
template bool DistanceLevels::stepOutFollowed<Count>(const MinCountOf<Count>*,
                                                     const MinCountOf<Count>&, SpeciesNode*,
                                                     SpeciesNode*, const Levels<Count>*,
                                                     MinCountOf<Count>*, MinCountOf<Count>&,
                                                     MinCountOf<Count>&) const;
template bool DistanceLevels::stepOutAlong<1, Count>(const View<Count>&, const MinCountOf<Count>&,
                                                     SpeciesNode*, SpeciesNode*,
                                                     const Levels<Count>*, MinCountOf<Count>*,
                                                     MinCountOf<Count>*, int, int,
                                                     MinCountOf<Count>&, MinCountOf<Count>&) const;
template bool DistanceLevels::stepOutAlong<2, Count>(const View<Count>&, const MinCountOf<Count>&,
                                                     SpeciesNode*, SpeciesNode*,
                                                     const Levels<Count>*, MinCountOf<Count>*,
                                                     MinCountOf<Count>*, int, int,
                                                     MinCountOf<Count>&, MinCountOf<Count>&) const;
template bool DistanceLevels::stepOutLumped<Count>(const MinCountOf<Count>*, SpeciesNode*,
                                                   SpeciesNode*, const MinCountOf<Count>*,
                                                   MinCountOf<Count>*, MinCountOf<Count>&) const;
template bool DistanceLevels::evaluateLeaf<Count>(const MinCountOf<Count>*, SpeciesNode*,
                                                  SpeciesNode*, const MinCountOf<Count>*,
                                                  MinCountOf<Count>&) const;
template bool DistanceLevels::stepOutWrapped<Count>(const MinCountOf<Count>*, SpeciesNode*,
                                                    SpeciesNode*, const MinCountOf<Count>*,
                                                    MinCountOf<Count>*, MinCountOf<Count>&) const;
template void DistanceLevels::descendHeavy<Count, Count>(GeneNodeRooted*, SpeciesNode*, int,
                                                         int64_t, const Levels<Count>&,
                                                         FarRecipients*);
template void DistanceLevels::collect<Count, Count>(GeneNodeRooted*, SpeciesNode*, int, int64_t,
                                                    const Levels<Count>&, FarRecipients*);
template void DistanceLevels::descendHeavy<Count, uint64_t>(GeneNodeRooted*, SpeciesNode*, int,
                                                            int64_t, const Levels<Count>&,
                                                            FarRecipients*);
template void DistanceLevels::collect<Count, uint64_t>(GeneNodeRooted*, SpeciesNode*, int, int64_t,
                                                       const Levels<Count>&, FarRecipients*);
template SpeciesNode* DistanceLevels::pickWithFar<Count>(int64_t, Count, FarRecipients&);
template SpeciesNode* DistanceLevels::pickFound<Count>(Count);
