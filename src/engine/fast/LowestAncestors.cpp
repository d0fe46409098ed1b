/*
 * Flattens a species tree into an in-order sequence, so that a common ancestor becomes the
 * shallowest place in a range, and answers such queries from tables. One pass fills the sequence,
 * the masks inside blocks and the table across blocks; queries only read these, so it must run
 * first and again after the tree changes. A separate pass tabulates subtree spans of near
 * ancestors from the depths and order numbers already set on the nodes.
 */
#include "engine/fast/LowestAncestors.h"

#include <algorithm>
#include <utility>

#include "tree/SpeciesNode.h"

std::vector<int> heavyChildren(const std::vector<SpeciesNode*>& postOrder) {
  const std::size_t m = postOrder.size();
  std::vector<int> below(m, 1), heavy(m, -1);
  // Children precede their parent, so below[child] is final when it is added here.
  for (SpeciesNode* z : postOrder) {
    for (int i = 0; i < 2; ++i) {
      SpeciesNode* child = z->child(i);
      if (!child) continue;
      below[z->index] += below[child->index];
      if (heavy[z->index] < 0 || below[child->index] > below[heavy[z->index]])
        heavy[z->index] = child->index;
    }
  }
  return heavy;
}

void LowestAncestors::prepare(const std::vector<SpeciesNode*>& postOrder) {
  const int m = static_cast<int>(postOrder.size());
  byPlace.clear();
  edges.clear();
  placeOf.assign(m, 0);
  if (m == 0) return;
  // In-order without recursion: a species tree can be deep.
  std::vector<std::pair<SpeciesNode*, int>> pending{{postOrder.back(), 0}};
  while (!pending.empty()) {
    auto [z, depth] = pending.back();
    pending.pop_back();
    // A negative depth marks a node whose first subtree is done: ~depth is below 0 even for the
    // root's 0, and ~ restores it.
    if (depth < 0) {
      placeOf[z->index] = static_cast<unsigned>(byPlace.size());
      byPlace.push_back(z);
      edges.push_back(~depth);
      continue;
    }
    if (z->child(1)) pending.push_back({z->child(1), depth + 1});
    pending.push_back({z, ~depth});
    if (z->child(0)) pending.push_back({z->child(0), depth + 1});
  }
  suffixMinima.assign(m, 0);
  const unsigned blocks = (static_cast<unsigned>(m) + BLOCK - 1) / BLOCK;
  blockLowest.assign(blocks, 0);
  levelStart.assign(1, 0);
  for (unsigned b = 0; b < blocks; ++b) {
    const unsigned start = b * BLOCK;
    uint64_t stack = 0;
    for (unsigned p = start; p < std::min<unsigned>(m, start + BLOCK); ++p) {
      // Pop the places no shallower than p: the stack's top is its highest bit.
      while (stack && edges[start + 63 - __builtin_clzll(stack)] >= edges[p])
        stack &= ~(uint64_t{1} << (63 - __builtin_clzll(stack)));
      // Edges 2, 1, 2, 0 from a block's start give masks 1, 10, 110, 1000 in binary; the lowest
      // set bit is the shallowest place so far.
      stack |= uint64_t{1} << (p - start);
      suffixMinima[p] = stack;
    }
    blockLowest[b] = start + __builtin_ctzll(stack);
  }
  for (unsigned k = 1; (1u << k) <= blocks; ++k) {
    const unsigned half = levelStart.back();
    levelStart.push_back(static_cast<unsigned>(blockLowest.size()));
    for (unsigned b = 0; b + (1u << k) <= blocks; ++b)
      blockLowest.push_back(
          shallower(blockLowest[half + b], blockLowest[half + b + (1u << (k - 1))]));
  }
}

SpeciesNode* LowestAncestors::of(SpeciesNode* a, SpeciesNode* b) const {
  unsigned lo = placeOf[a->index], hi = placeOf[b->index];
  if (lo > hi) std::swap(lo, hi);
  const unsigned first = lo / BLOCK, last = hi / BLOCK;
  if (first == last) return byPlace[lowestInBlock(lo, hi)];
  unsigned best =
      shallower(lowestInBlock(lo, first * BLOCK + BLOCK - 1), lowestInBlock(last * BLOCK, hi));
  if (first + 1 < last) {
    // The largest power of two that fits the blocks strictly between. With first 1 and last 5, k
    // is 1 and the spans 2..3 and 3..4 overlap, harmless for a minimum.
    const unsigned k = 31 - static_cast<unsigned>(__builtin_clz(last - first - 1));
    const unsigned* level = blockLowest.data() + levelStart[k];
    best = shallower(best, shallower(level[first + 1], level[last - (1u << k)]));
  }
  return byPlace[best];
}

void LowestAncestors::prepareNear(const std::vector<SpeciesNode*>& postOrder, int levels) {
  nearLevels = std::clamp(levels, 0, NEAR);
  near.assign(postOrder.size() * static_cast<std::size_t>(nearLevels), Span{0, 0});
  const std::size_t width = static_cast<std::size_t>(nearLevels);
  // Parents first: the topmost ancestor within k levels is the parent's within k - step, where
  // the parent itself lies within k.
  for (auto it = postOrder.rbegin(); it != postOrder.rend(); ++it) {
    SpeciesNode* z = *it;
    SpeciesNode* p = z->parentNode;
    Span* row = near.data() + static_cast<std::size_t>(z->index) * width;
    const int step = p ? z->depth - p->depth : 0;
    for (int k = 0; k < nearLevels; ++k) {
      // With the parent 2 levels up, k = 5 copies its entry 3, while k = 0 and 1 keep z's own
      // span.
      if (p && step <= k) {
        row[k] = near[static_cast<std::size_t>(p->index) * width + (k - step)];
      } else {
        row[k] = Span{z->minOrder, z->maxOrder};
      }
    }
  }
}
