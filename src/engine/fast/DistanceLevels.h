#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/Cost.h"
#include "engine/MinCount.h"
#include "engine/fast/ChainHeads.h"
#include "engine/fast/DistanceBuckets.h"
#include "engine/fast/FarRecipients.h"
#include "tree/SpeciesNode.h"

class DTLreconciliation;
class GeneNodeRooted;

/// Best-out searches under the distance-dependent transfer costs. For a gene node x, the level
/// array of a species node z holds x's cheaper cost and count over z's subtree, in buckets by level
/// below z (DistanceBuckets); the out array of s holds the nodes unrelated to s in buckets by their
/// distance from s. The out array of a child follows from its parent's and its sibling's level
/// array, so one top-down sweep answers every s, and a pick walks up from s and descends only into
/// subtrees whose level arrays reach the target. Counts are C (64-bit or Count); false from a fill
/// means a 64-bit sum did not fit.
class DistanceLevels {
 public:
  /// The level arrays of every node of the species tree, and the least cost in each.
  /// Arrays that were not filled (partial sweeps) read as those of a subtree whose row entries
  /// are all fresh: every bucket at INF with no count.
  template <class C>
  struct Levels {
    std::vector<MinCountOf<C>> buckets;
    std::vector<int64_t> lowest;
    /// Wide out arrays, by node: the least cost and count over its array (whole) and, type 1,
    /// over the buckets of its array that land in the near part of its sibling's out array
    /// (head, headKeep). Side by side: a step reads both of the sibling's.
    struct Summaries {
      MinCountOf<C> whole, head;
    };
    std::vector<Summaries> sums;
    ChainsOf<C> chains;  ///< the fill's, along heavy paths, which give the heads
    bool partial = false;
    std::vector<unsigned> filled;  ///< partial: mark where the node's array was filled
    unsigned mark = 0;
    std::vector<MinCountOf<C>> fresh;
  };
  template <class C>
  using Outs = std::vector<MinCountOf<C>>;
  /// A bucket array that may lie in two places: buckets below cut in front, the others up to near
  /// in tail, where tail[b] is bucket b, and type 1's lump (the bucket past near) at lump. A
  /// sliding level array (slides()) keeps its lump right after its front; an out array of the
  /// walk's path (outFront()) at bucket T of its own array. Elsewhere every bucket lies in front.
  template <class C>
  struct View {
    const MinCountOf<C>* front;
    const MinCountOf<C>* tail;
    const MinCountOf<C>* lump;
    int cut, near;
    const MinCountOf<C>& operator[](int b) const {
      return b < cut ? front[b] : b < near ? tail[b] : *lump;
    }
  };
  /// The out arrays outFor() stepped down to since the last fillBestOut() of the same arrays.
  struct Stepped {
    std::vector<unsigned> mark;  ///< by slot: stamp where the node's array is among them
    std::vector<int> at;         ///< by slot: its place among them
    unsigned stamp = 0;
    int used = 0;
  };

  explicit DistanceLevels(const DTLreconciliation& owner) : engine(owner) {}

  /// Where a node's entries lie in the arrays kept per node: its in-order number (also its index,
  /// the column of the engine's tables), so that the nodes of a subtree lie together and the
  /// fills, sweeps and walks read those arrays in runs.
  static int slotOf(const SpeciesNode* z) { return z->inOrder; }

  /// Lays out the arrays for the species tree (postOrder: every node after its subtree, kept by
  /// reference); false when they would take too much memory, or when the nodes' in-order numbers
  /// are not their indices (DTLreconciliation::prepareSpeciesTree() makes them so).
  bool prepare(const std::vector<SpeciesNode*>& postOrder, const DistanceBuckets& buckets);
  bool preparedFor(const DistanceBuckets& buckets, std::size_t nodes) const {
    return ready && buckets == config && offset.size() == nodes;
  }
  const DistanceBuckets& buckets() const { return config; }
  /// Readies levels for arrays filled one by one with fillLevelsAt() (fillLevels() does it).
  template <class C>
  void startChains(Levels<C>& levels) const {
    levels.chains.startAll(static_cast<std::size_t>(lightDepths));
  }
  std::size_t levelsSize() const { return total; }
  int outWidth() const { return outSize; }
  /// Out arrays a root-to-leaf walk needs at once.
  std::size_t outStackSize() const { return static_cast<std::size_t>(maxPath) * outSize; }
  std::size_t nodeCount() const { return offset.size(); }

  /// The level arrays of every node from x's current rows; with sweep, only those of its nodes
  /// (every node after its children, every parent of one among them), all others holding fresh
  /// row entries only and the node at position 0 not among those.
  template <class C>
  bool fillLevels(GeneNodeRooted* x, Levels<C>& levels,
                  const std::vector<SpeciesNode*>* sweep = nullptr) const;
  /// The level array of z from x's current cost at z and its children's level arrays.
  template <class C>
  bool fillLevelsAt(GeneNodeRooted* x, SpeciesNode* z, Levels<C>& levels) const {
    // Half the nodes are leaves, and their fill is a few fields: a call of its own; so are
    // most of their parents' (cherry).
    if (!z->children[0] && !z->children[1])
      return followed() ? fillLeafLevels<C, true>(x, z, levels)
                        : fillLeafLevels<C, false>(x, z, levels);
    if (cherry[slotOf(z)])
      return followed() ? fillCherryLevels<C, true>(x, z, levels)
                        : fillCherryLevels<C, false>(x, z, levels);
    return followed() ? fillLevelsIn<C, true>(x, z, levels) : fillLevelsIn<C, false>(x, z, levels);
  }
  /// The best-out minimum and count of x at every species node (uncapped), and its out arrays,
  /// for rows that do not change; levels from fillLevels (with its sweep: at the nodes of the
  /// sweep only). The out arrays are kept only now and then down each path (outFor() gives the
  /// others): the sweep goes down a node's light child before its heavy one, so the arrays still
  /// to be read at any time are two per light edge above, and the sweep works through little
  /// memory. tails marks by slot the out arrays of which only the tail is written (tailOnly()).
  template <class C>
  bool fillBestOut(const Levels<C>& levels, Outs<C>& bestOut, Outs<C>& outs, Outs<C>& near,
                   std::vector<unsigned char>& tails, Stepped& stepped,
                   const std::vector<SpeciesNode*>* sweep = nullptr);
  /// The steps come twice: with the transfer cost type (1 or 2) as their first template argument
  /// they step under that type, whose tests then fold away in their loops; without it they read
  /// the run's type and call that one.
  /// The out array of z, a child of p, from p's out array and the level array of z's sibling in
  /// siblingSide (null when there is none).
  template <class C>
  bool stepOut(const MinCountOf<C>* parentOut, SpeciesNode* z, const Levels<C>* siblingSide,
               MinCountOf<C>* out) const;
  template <int Type, class C>
  bool stepOut(const MinCountOf<C>* parentOut, SpeciesNode* z, const Levels<C>* siblingSide,
               MinCountOf<C>* out) const;
  /// stepOut() and the child's evaluation at once: best is the least cost of the out array seen
  /// from its origin (the buckets past the threshold pay ADD once) and its count. On wide arrays
  /// near holds the least cost and its count over the buckets that pay no ADD: the child's
  /// follows from the parent's (parentNear) and the few buckets that leave or enter; the parent's
  /// array is read in full only when every holder of its least cost leaves.
  /// The level array of z's sibling comes from siblingSide (null when there is none).
  template <class C>
  bool stepOutEvaluated(const MinCountOf<C>* parentOut, const MinCountOf<C>& parentNear,
                        SpeciesNode* z, SpeciesNode* sibling, const Levels<C>* siblingSide,
                        MinCountOf<C>* out, MinCountOf<C>& near, MinCountOf<C>& best) const {
    // Narrow arrays cost less read in full than followed (their near is then never read).
    if (!followed()) {
      // Narrow arrays never slide.
      const MinCountOf<C>* siblingLevels =
          siblingSide ? bucketsAt(*siblingSide, slotOf(sibling)) : nullptr;
      if (leavesOut(z)) return evaluateLeaf(parentOut, z, sibling, siblingLevels, best);
      return config.type == 1 ? stepOutLumped(parentOut, z, sibling, siblingLevels, out, best)
                              : stepOutWrapped(parentOut, z, sibling, siblingLevels, out, best);
    }
    return stepOutFollowed(parentOut, parentNear, z, sibling, siblingSide, out, near, best);
  }
  /// stepOutEvaluated() on narrow arrays, for type 1 and type 2 (sibling null when there is
  /// none).
  template <class C>
  bool stepOutLumped(const MinCountOf<C>* parentOut, SpeciesNode* z, SpeciesNode* sibling,
                     const MinCountOf<C>* siblingLevels, MinCountOf<C>* out,
                     MinCountOf<C>& best) const;
  template <class C>
  bool stepOutWrapped(const MinCountOf<C>* parentOut, SpeciesNode* z, SpeciesNode* sibling,
                      const MinCountOf<C>* siblingLevels, MinCountOf<C>* out,
                      MinCountOf<C>& best) const;
  /// What stepOutLumped() or stepOutWrapped() finds at a leaf, without writing its array (sibling
  /// null when there is none). Only a 64-bit sum at the least cost can fail here; the sums of the
  /// other buckets wait for the picks that write the array (writeOut()).
  template <class C>
  bool evaluateLeaf(const MinCountOf<C>* parentOut, SpeciesNode* z, SpeciesNode* sibling,
                    const MinCountOf<C>* siblingLevels, MinCountOf<C>& best) const;
  /// The walk's out arrays slide down its path as the level arrays slide down heavy paths: a
  /// node's array is its parent's moved down by the step except in its first buckets (empty, or
  /// under type 2 wrapped round, and those its sibling's levels land in), so a node keeps those
  /// (its front, with type 1's lump) in its own array and its deeper buckets in one block for
  /// the whole path, by depth. Each node writes its front and the deeper buckets its parent does
  /// not hold in the block; as no node's front reaches deeper than its parent's plus the step,
  /// no node overwrites a deeper bucket of a node above it on the path.
  /// outFront() is z's front (-1 where its array does not slide: a leaf's, which is not written,
  /// and a tailOnly() node's), which reaches as far as its children's need; outHeld() the
  /// buckets a sliding z writes in its own array when its parent's front is parentFront (too few
  /// for its front where less than it).
  int outFront(const SpeciesNode* z) const { return outFronts[slotOf(z)]; }
  int outHeld(int parentFront, const SpeciesNode* z) const {
    return std::min(parentFront + step[slotOf(z)], outEnd());
  }
  /// The first bucket past the near part's and the block's: type 1's lump, or the width.
  int outEnd() const { return std::min(config.threshold, outSize); }
  std::size_t outBlockSize() const { return static_cast<std::size_t>(deepest) + outSize + 1; }
  /// Where the block holds bucket 0 of z's array.
  template <class C>
  MinCountOf<C>* outTail(std::vector<MinCountOf<C>>& block, const SpeciesNode* z) const {
    return block.data() + (deepest - z->depth);
  }
  /// stepOutEvaluated() on the walk's wide arrays (followed()) under transfer cost type Type:
  /// parentOut as it slides, z's own array out and its part of the block tail; a sliding z writes
  /// front and held buckets (outFront(), outHeld()). The walk calls the instance of its type.
  template <int Type, class C>
  bool stepOutAlong(const View<C>& parentOut, const MinCountOf<C>& parentNear, SpeciesNode* z,
                    SpeciesNode* sibling, const Levels<C>* siblingSide, MinCountOf<C>* out,
                    MinCountOf<C>* tail, int front, int held, MinCountOf<C>& near,
                    MinCountOf<C>& best) const;
  /// Whether some out arrays are written only in part (tailOnly()).
  bool writesInPart() const { return followed(); }
  /// Whether stepOutEvaluated() leaves z's out array unwritten: a leaf's, which only the picks
  /// from the leaf read, and they write it first (writeOut(); outFor() for a child's rows).
  static bool leavesOut(const SpeciesNode* z) {
    return z->parentNode && !z->children[0] && !z->children[1];
  }
  /// Whether stepOutEvaluated() writes only the tail of z's out array: z's children are all
  /// leaves, whose steps read the few buckets that leave their near part. The picks that read the
  /// array, and a child whose step reads it all (readsWholeParent()), write it first (writeOut()).
  bool tailOnly(const SpeciesNode* z) const { return tailFrom[slotOf(z)] > 0; }  // wide only
  /// Whether stepOutEvaluated() at z, a child of a tailOnly() node, reads its parent's whole out
  /// array: every holder of the parent's near least cost leaves it.
  template <class C>
  bool readsWholeParent(const MinCountOf<C>* parentOut, const MinCountOf<C>& parentNear,
                        SpeciesNode* z) const;
  template <int Type, class C>
  bool readsWholeParent(const MinCountOf<C>* parentOut, const MinCountOf<C>& parentNear,
                        SpeciesNode* z) const;
  /// writeOut() for z's array during fillBestOut(), from its parent's array and its sibling's
  /// level array.
  template <class C>
  bool writeNodeOut(const Levels<C>& levels, Outs<C>& outs, SpeciesNode* z) const;
  /// z's whole out array after fillBestOut() (of a node of its sweep): a kept one, or stepped
  /// down to z from the nearest kept or stepped one above (at most 2 x keepEvery steps). The
  /// picks from nearby nodes read the same arrays, so the steps' arrays stay until steppedMost()
  /// are taken.
  template <class C>
  const MinCountOf<C>* outFor(const Levels<C>& levels, Outs<C>& outs, Stepped& stepped,
                              SpeciesNode* z);
  /// Writes an array left out (the picks need a leaf's only for a target other than the leaf's
  /// best-out minimum). A 64-bit count that overflows here is in a bucket that cannot hold the
  /// best-out minimum: its members at its least cost would all count in the best-out count, which
  /// fits. Its least cost is exact all the same. False when a 64-bit sum did not fit.
  template <class C>
  bool writeOut(const MinCountOf<C>* parentOut, SpeciesNode* z, const Levels<C>* siblingSide,
                MinCountOf<C>* out) const {
    return stepOut(parentOut, z, siblingSide, out);
  }
  template <class C>
  void clearOut(MinCountOf<C>* out) const {
    for (int i = 0; i < outSize; ++i) out[i].clear();
  }
  /// Whether z's out array is written over its parent's during fillBestOut(): z is its parent's
  /// heavy child (swept last), at the same depth (its array is the parent's but for its
  /// sibling's levels), written whole, and the parent's array is not kept. Wide arrays only.
  bool takesOver(const SpeciesNode* z) const {
    const SpeciesNode* p = z->parentNode;
    return followed() && p && p->parentNode && heavyOf[slotOf(p)] == slotOf(z) &&
           step[slotOf(z)] == 0 && keptAt[slotOf(p)] < 0 && !leavesOut(z) && !tailOnly(z);
  }
  /// z's out array while fillBestOut() runs: two arrays per light depth, taken in turn down a
  /// heavy path (a node that takesOver() its parent's takes its place), or the array where z's
  /// is kept.
  template <class C>
  MinCountOf<C>* outOf(Outs<C>& outs, const SpeciesNode* z) const {
    return outs.data() + static_cast<std::size_t>(workAt[slotOf(z)]) * outSize;
  }

  /// The node unrelated to s that covers unit r (1-based) of the counts of the nodes whose cost
  /// with its extra is target, in position order; nullptr when there are fewer units.
  /// levelsFor(c) gives the level arrays that describe the subtree of c, a sibling of a node on the
  /// path from s to the root; outOf(z, k) the out array of z, the node k steps above s on it, and
  /// bestOut[z] its best-out minimum.
  /// Under type 1, far (when given) answers for the nodes at least THRESHOLD levels from s, which
  /// all pay ADD.
  /// Units are U: 64-bit where the best-out count of s fits, which every sum of units at its
  /// minimum is part of, also over Count arrays.
  template <class C, class U, class LevelsFor, class OutOf>
  SpeciesNode* pick(GeneNodeRooted* x, SpeciesNode* s, int64_t target, U r, LevelsFor levelsFor,
                    OutOf outOf, const Outs<C>& bestOut, FarRecipients* far);
  /// The holders the last type 2 pick found (the nodes at its target with a count), by position;
  /// none where they were more than MOST_HOLDERS.
  static constexpr std::size_t MOST_HOLDERS = 64;
  /// pickFound() sorts ranges of candidates this small and halves larger ones.
  static constexpr std::ptrdiff_t SORTED_FOUND = 32;
  void lastHolders(std::vector<int>& into) const { into = holders; }

 private:
  /// The least cost with its extra in a bucket array whose origin lies a0 levels from the donor.
  /// DistanceBuckets::extrasAt() and extraOf() from tables: the picks ask them at every node.
  void extrasAt(int a0, int& cut, int64_t& base) const {
    if (a0 >= 0 && a0 < static_cast<int>(cutAt.size())) {
      cut = cutAt[a0];
      base = baseAt[a0];
      return;
    }
    config.extrasAt(a0, cut, base);
  }
  template <class C>
  static bool unfilled(const Levels<C>& levels, int j) {
    return levels.partial && levels.filled[j] != levels.mark;
  }
  /// Level arrays that slide down a heavy path: a node's array shares its deep buckets with its
  /// heavy child's, which hold the same members one step further down, so that a fill writes the
  /// few front buckets its own member and its light child reach, not the whole array. Each run of
  /// such nodes down a path keeps its deep buckets in one block, by depth; a node's own front
  /// (and type 1's lump) lie apart. Only wide arrays slide. Under type 2 the child's buckets
  /// that wrap round (paying ADD once more) land in the front.
  bool slides(int j) const { return frontOf[j] < size[j]; }
  /// Node j's array as one block, where it does not slide.
  template <class C>
  const MinCountOf<C>* bucketsAt(const Levels<C>& levels, int j) const {
    return unfilled(levels, j) ? levels.fresh.data() : levels.buckets.data() + offset[j];
  }
  /// z's level array in one block: copied out where it slides (the copy lasts until the next
  /// call).
  template <class C>
  const MinCountOf<C>* levelsOf(const Levels<C>& levels, const SpeciesNode* z) const {
    const int j = slotOf(z);
    if (!slides(j) || unfilled(levels, j)) return bucketsAt(levels, j);
    return copiedOut(levels, j);
  }
  template <class C>
  [[gnu::noinline]] const MinCountOf<C>* copiedOut(const Levels<C>& levels, int j) const {
    std::vector<MinCountOf<C>>& flat = flatCopy<C>();
    const View<C> view = storedAt(levels, j);
    flat.resize(static_cast<std::size_t>(size[j]));
    for (int b = 0; b < size[j]; ++b) flat[b] = view[b];
    return flat.data();
  }
  template <class C>
  [[gnu::always_inline]] View<C> viewAt(const Levels<C>& levels, int j) const {
    if (unfilled(levels, j)) {
      const MinCountOf<C>* fresh = levels.fresh.data();
      return {fresh, nullptr, fresh + config.width, config.width, config.width};
    }
    return storedAt(levels, j);
  }
  /// What node j's array holds, filled or not (its own fill reads it before it counts as filled).
  template <class C>
  [[gnu::always_inline]] View<C> storedAt(const Levels<C>& levels, int j) const {
    const MinCountOf<C>* at = levels.buckets.data();
    return {at + offset[j], at + tailAt[j], at + offset[j] + frontOf[j], frontOf[j],
            std::min(size[j], config.threshold)};
  }
  template <class C>
  std::vector<MinCountOf<C>>& flatCopy() const;
  /// read(buckets) with node j's level array as a pointer, or as a View where it slides.
  template <class C, class Read>
  [[gnu::always_inline]] auto readArray(const Levels<C>& levels, int j, Read read) const {
    if (slides(j) && !unfilled(levels, j)) return read(storedAt(levels, j));
    return read(bucketsAt(levels, j));
  }
  template <class C>
  int64_t lowestAt(const Levels<C>& levels, int j) const {
    return unfilled(levels, j) ? int64_t{INF} : levels.lowest[j];
  }
  /// A summary of node j's level array (whole or head), that of fresh entries where unfilled.
  template <class C>
  MinCountOf<C> summaryAt(const Levels<C>& levels, MinCountOf<C> Levels<C>::Summaries::*which,
                          int j) const {
    if (!unfilled(levels, j)) return levels.sums[j].*which;
    MinCountOf<C> fresh;
    fresh.min = INF;
    fresh.count = 0;
    return fresh;
  }
  template <class C>
  MinCountOf<C> wholeAt(const Levels<C>& levels, int j) const {
    return summaryAt(levels, &Levels<C>::Summaries::whole, j);
  }
  int64_t extraOf(int d) const {
    return d >= 0 && d < static_cast<int>(extraAt.size()) ? extraAt[d] : config.extraOf(d);
  }
  template <class C>
  int64_t cheapestFrom(const MinCountOf<C>* buckets, int n, int a0) const {
    int cut = 0;
    int64_t base = 0;
    extrasAt(a0, cut, base);
    cut = std::min(cut, n);
    int64_t low = MinCountOf<C>::NONE, high = MinCountOf<C>::NONE;
    for (int i = 0; i < cut; ++i) low = std::min(low, buckets[i].min);
    for (int i = cut; i < n; ++i) high = std::min(high, buckets[i].min);
    int64_t cheapest = MinCountOf<C>::NONE;
    if (low != MinCountOf<C>::NONE) cheapest = low + base;
    if (high != MinCountOf<C>::NONE) cheapest = std::min(cheapest, high + base + config.add);
    return cheapest;
  }
  /// The units of count of the members of a bucket array (origin a0 levels from the donor) whose
  /// cost with its extra is target, when none costs less.
  template <class U, class B>
  U unitsFrom(B buckets, int n, int a0, int64_t target) const {
    int cut = 0;
    int64_t base = 0;
    extrasAt(a0, cut, base);
    cut = std::min(cut, n);
    // No target lies within reach of NONE, so empty buckets never match.
    return unitsAt<U>(buckets, 0, cut, target - base) +
           unitsAt<U>(buckets, cut, n, target - base - config.add);
  }
  /// The buckets of an array that hold members at a target (a cost with its extra). A set within
  /// the array's set, at an origin nearer its members, holds its members at the target in the
  /// images of those buckets only. n is -1 where they are too many to be worth it, or where under
  /// type 1 the lump holds some (its members spread over many buckets nearer).
  struct Held {
    static constexpr int MOST = 4;
    int n = -1;
    int at[MOST];
    int levels = 0;  ///< out arrays: levels from the donor up to the array's node
  };
  /// unitsFrom(), reading only the images of within's buckets where within is known (its set
  /// holds this array's, at an origin down levels further from every member), and keeping in
  /// held the buckets of this array that hold members at the target.
  template <class U, class B>
  U unitsHeld(B buckets, int n, int a0, int64_t target, const Held* within, int down,
              Held& held) const {
    // Narrow arrays cost less read in full, without branches.
    if (!followed()) {
      held.n = -1;
      return unitsFrom<U>(buckets, n, a0, target);
    }
    return unitsHeldWide<U>(buckets, n, a0, target, within, down, held);
  }
  /// unitsHeld() on wide arrays: out of line, to keep the narrow arrays' callers small.
  template <class U, class B>
  [[gnu::noinline]] U unitsHeldWide(B buckets, int n, int a0, int64_t target, const Held* within,
                                    int down, Held& held) const {
    int cut = 0;
    int64_t base = 0;
    extrasAt(a0, cut, base);
    const int T = config.threshold;
    U units = 0;
    held.n = 0;
    auto take = [&](int i, const auto& bucket) {
      if (bucket.min != target - base - (i < cut ? 0 : config.add)) return;
      U k = 0;
      readCount(bucket.count, k);  // fits: part of a sum that does
      units += k;
      if (held.n >= 0 && held.n < Held::MOST && (config.type == 2 || i < T)) {
        held.at[held.n++] = i;
      } else {
        held.n = -1;
      }
    };
    if (!within || within->n < 0) {
      eachBucket(buckets, n, take);
      return units;
    }
    for (int h = 0; h < within->n; ++h) {
      int j = within->at[h] - down;
      if (config.type == 2) j = ((j % T) + T) % T;
      if (j >= 0 && j < n) take(j, buckets[j]);
    }
    return units;
  }
  /// f(i, bucket i) for buckets 0..n-1 in order; a View's in its runs, without a test per bucket.
  template <class C, class F>
  static void eachBucket(const MinCountOf<C>* buckets, int n, F& f) {
    for (int i = 0; i < n; ++i) f(i, buckets[i]);
  }
  template <class C, class F>
  static void eachBucket(const View<C>& view, int n, F& f) {
    const int cut = std::min(view.cut, n), near = std::min(view.near, n);
    for (int i = 0; i < cut; ++i) f(i, view.front[i]);
    for (int i = cut; i < near; ++i) f(i, view.tail[i]);
    for (int i = std::max(near, cut); i < n; ++i) f(i, *view.lump);
  }
  /// countAt() as U, where the count is part of a sum that fits U.
  template <class U, class B>
  static U unitsAt(B buckets, int lo, int hi, int64_t cost) {
    if constexpr (std::is_same_v<U, CountOf<B>>) {
      return countAt(buckets, lo, hi, cost);
    } else {
      U units = 0;
      for (int i = lo; i < hi; ++i) {
        U k = 0;
        if (buckets[i].min == cost && readCount(buckets[i].count, k)) units += k;
      }
      return units;
    }
  }
  /// from (a pointer or a View) merged into into, its buckets moved shift levels down; type 1's
  /// lump goes to lump where given, to into[T] otherwise.
  template <class C, class B>
  bool mergeShifted(MinCountOf<C>* into, B from, int fromSize, int shift,
                    MinCountOf<C>* lump = nullptr) const;
  template <int Type, class C, class B>
  bool mergeShifted(MinCountOf<C>* into, B from, int fromSize, int shift,
                    MinCountOf<C>* lump = nullptr) const;
  /// Wide out arrays are followed from node to node rather than read in full.
  bool followed() const { return outSize > 16; }
  template <class C>
  bool stepOutFollowed(const MinCountOf<C>* parentOut, const MinCountOf<C>& parentNear,
                       SpeciesNode* z, SpeciesNode* sibling, const Levels<C>* siblingSide,
                       MinCountOf<C>* out, MinCountOf<C>& near, MinCountOf<C>& best) const;
  template <int Type, class C>
  bool stepOutFollowed(const MinCountOf<C>* parentOut, const MinCountOf<C>& parentNear,
                       SpeciesNode* z, SpeciesNode* sibling, const Levels<C>* siblingSide,
                       MinCountOf<C>* out, MinCountOf<C>& near, MinCountOf<C>& best) const;
  /// What stepOutFollowed() and stepOutAlong() share, write() writing z's array where it is
  /// neither a leaf's nor tailOnly().
  template <int Type, class C, class P, class Write>
  bool followStep(const P& parentOut, const MinCountOf<C>& parentNear, SpeciesNode* z,
                  SpeciesNode* sibling, const Levels<C>* siblingSide, MinCountOf<C>* out,
                  MinCountOf<C>& near, MinCountOf<C>& best, Write write) const;
  /// stepOut() for a sliding array of the walk (stepOutAlong()).
  template <int Type, class C>
  bool slideOut(const View<C>& parentOut, SpeciesNode* z, const Levels<C>* siblingSide,
                MinCountOf<C>* out, MinCountOf<C>* tail, int front, int held) const;
  /// fillLevelsAt() for narrow and for wide out arrays, apart: the narrow fill runs faster
  /// without the wide one's summaries.
  template <class C, bool Wide>
  bool fillLevelsIn(GeneNodeRooted* x, SpeciesNode* z, Levels<C>& levels) const;
  /// z's own member of x's level arrays (none at position 0); false when its count does not fit.
  template <class C>
  bool ownMember(GeneNodeRooted* x, SpeciesNode* z, MinCountOf<C>& self) const;
  /// The fill of a leaf: its one bucket (and on wide arrays its whole and head) is its own member.
  template <class C, bool Wide>
  bool fillLeafLevels(GeneNodeRooted* x, SpeciesNode* z, Levels<C>& levels) const;
  /// The fill of a node whose children are leaves whose members land in its near part
  /// unchanged (cherry): its own member and theirs, each at its step.
  template <class C, bool Wide>
  bool fillCherryLevels(GeneNodeRooted* x, SpeciesNode* z, Levels<C>& levels) const;
  void layCherries(const std::vector<SpeciesNode*>& postOrder);
  /// The buckets of a sliding array (slides()) from its heavy child's, whose deep ones are
  /// shared where tailHeld says so; own and light members are merged by fillLevelsIn(). False
  /// when a 64-bit sum did not fit.
  template <class C>
  bool slideFrom(SpeciesNode* z, Levels<C>& levels) const;
  /// The whole summary of z's level array (fillLevelsAt() for wide out arrays).
  template <class C>
  bool fillWhole(SpeciesNode* z, const MinCountOf<C>& self, Levels<C>& levels) const;
  /// The head of z's level array, the chain of its heavy path following it there (fillLevelsAt()
  /// for wide type 1 out arrays).
  template <class C>
  bool fillHead(SpeciesNode* z, const MinCountOf<C>& self, Levels<C>& levels) const;
  template <class C>
  [[gnu::always_inline]] MinCountOf<C> headAt(const Levels<C>& levels, int j) const {
    return summaryAt(levels, &Levels<C>::Summaries::head, j);
  }
  /// stepOutEvaluated()'s near from the parent's; far the least cost and count of type 1's lump
  /// (which pays ADD), empty otherwise.
  template <int Type, class C, class P>
  bool stepNear(const P& parentOut, const MinCountOf<C>& parentNear, SpeciesNode* z,
                SpeciesNode* sibling, const Levels<C>* siblingSide, MinCountOf<C>& near,
                MinCountOf<C>& far) const;
  /// summary, the least cost and count of buckets 0..n-1, becomes that of buckets 0..keep-1: the
  /// dropped buckets' count at the least cost is taken off, and the kept ones are read again only
  /// when none of them still holds it (members at a count of 0 hold it too: rows keep their
  /// unreachable entries at INF with no count). False when a 64-bit sum does not fit.
  template <class C, class B>
  [[gnu::always_inline]] static bool dropTail(B buckets, int keep, int n, MinCountOf<C>& summary) {
    if (summary.min == MinCountOf<C>::NONE || keep >= n) return true;
    const C gone = countAt(buckets, keep, n, summary.min);
    if (gone == summary.count) return keepHeld(buckets, keep, summary);
    summary.count -= gone;
    return true;
  }
  /// dropTail() with a chain at the array, which answers for the kept buckets or records them as
  /// it reads them. Apart from dropTail(), whose callers in the steps keep it inlined only while
  /// it stays this small.
  template <class C, class B>
  static bool dropTailAlong(B buckets, int keep, int n, MinCountOf<C>& summary,
                            ChainHeads<C>& chain) {
    if (summary.min == MinCountOf<C>::NONE || keep >= n) return true;
    const C gone = countAt(buckets, keep, n, summary.min);
    if (gone == summary.count)
      return chain.head(keep, summary) || chain.rescan(buckets, keep, summary.min, summary);
    summary.count -= gone;
    return true;
  }
  /// dropTailAlong() over a sliding array, out of line: the fill keeps the other inlined.
  template <class C>
  [[gnu::noinline]] static bool dropSlidingTail(const View<C>& buckets, int keep, int n,
                                                MinCountOf<C>& summary, ChainHeads<C>& chain) {
    return dropTailAlong(buckets, keep, n, summary, chain);
  }
  /// The count of buckets lo..hi-1 at least cost cost, where it is part of a summary's count
  /// (which fits).
  /// The count type of a bucket array (a pointer or a View).
  template <class B>
  using CountOf = std::decay_t<decltype(std::declval<const B&>()[0].count)>;
  template <class B>
  static CountOf<B> countAt(B buckets, int lo, int hi, int64_t cost) {
    using C = CountOf<B>;
    C count = 0;
    if constexpr (std::is_same_v<C, uint64_t>) {
      // Without branches: the buckets at the cost are few and anywhere.
      for (int i = lo; i < hi; ++i) count += buckets[i].min == cost ? buckets[i].count : 0;
    } else {
      for (int i = lo; i < hi; ++i) {
        if (buckets[i].min == cost) count += buckets[i].count;
      }
    }
    return count;
  }
  /// dropTail() when the dropped buckets held the whole count at the least cost.
  template <class C, class B>
  static bool keepHeld(B buckets, int keep, MinCountOf<C>& summary);
  /// The sibling's part of stepNear(): its whole array less the few buckets that land past the
  /// near part (read one by one).
  template <int Type, class C>
  bool siblingNear(SpeciesNode* c, int shift, const Levels<C>& side, MinCountOf<C>& near,
                   MinCountOf<C>& far) const;
  /// The same into n buckets that are overwritten rather than merged into.
  template <class C>
  bool copyShifted(MinCountOf<C>* into, int n, const MinCountOf<C>* from, int fromSize,
                   int shift) const;
  template <int Type, class C>
  bool copyShifted(MinCountOf<C>* into, int n, const MinCountOf<C>* from, int fromSize,
                   int shift) const;
  /// stepOut() for the tail of a tailOnly() node's array only (sibling null when there is none).
  template <int Type, class C, class P>
  bool stepOutTail(const P& parentOut, SpeciesNode* z, SpeciesNode* sibling,
                   const View<C>& siblingLevels, MinCountOf<C>* out) const;
  void forgetSteps(Stepped& stepped);
  /// The nodes of a sweep in the order of lightFirst.
  const std::vector<SpeciesNode*>& inLightFirst(const std::vector<SpeciesNode*>& sweep);
  /// Puts z's children that are taken on openNodes, the heavy one first (to be taken last).
  template <class Taken>
  void pushChildren(SpeciesNode* z, Taken taken) {
    const int h = heavyOf[slotOf(z)];
    for (int heavy = 1; heavy >= 0; --heavy) {
      for (int i = 0; i < 2; ++i) {
        SpeciesNode* c = z->children[i];
        if (!c || (i == 1 && c == z->children[0]) || (slotOf(c) == h) != (heavy == 1)) continue;
        if (taken(c)) openNodes.push_back(c);
      }
    }
  }
  /// The first bucket of its parent's out array that the step to a leaf down levels below reads.
  template <int Type>
  int firstRead(int down) const;
  /// Where bucket j of an array shifted by shift levels comes from, with what its cost grows by:
  /// -1 when from nowhere (fromSize buckets; wrapped: type 2's residues wrap round, as in
  /// mergeShifted()).
  template <int Type>
  int sourceOf(int j, int shift, int fromSize, bool wrapped, int64_t& carry) const;
  /// Adds the nodes of c's subtree (c at distance a0 from the donor) whose cost is target.
  template <class C, class U>
  void collect(GeneNodeRooted* x, SpeciesNode* c, int a0, int64_t target, const Levels<C>& levels,
               FarRecipients* far);
  /// Collects along the heavy path down from z (z at distance d from the donor): where the units at
  /// the target below the path's nodes drop, the node there or its light subtree holds some.
  template <class C, class U>
  void descendHeavy(GeneNodeRooted* x, SpeciesNode* z, int d, int64_t target,
                    const Levels<C>& levels, FarRecipients* far);
  template <class C>
  void offerFound(GeneNodeRooted* x, SpeciesNode* z, int d, int64_t target);
  /// The pick among the nodes found and those gathered by far, in position order.
  template <class C>
  SpeciesNode* pickWithFar(int64_t target, C r, FarRecipients& far);
  template <class C>
  SpeciesNode* pickFound(C r);
  SpeciesNode* nodeAt(int position) const;
  SpeciesNode* nodeIn(int slot) const { return (*columns)[static_cast<std::size_t>(slot)]; }
  /// The node k steps above s (at most as many as there are), up the heavy paths.
  SpeciesNode* ancestor(SpeciesNode* s, int k) const {
    int p = heavyAt[slotOf(s)];
    while (p - heavyHead[p] < k) {
      k -= p - heavyHead[p] + 1;
      p = heavyAt[parentOf[heavyOrder[heavyHead[p]]]];
    }
    return nodeIn(heavyOrder[p - k]);
  }
  /// The fewest steps above s to a node at least levels depth levels above it; more steps than
  /// there are when there is none.
  int stepsToLevels(SpeciesNode* s, int levels) const;
  /// Collects beside the path nodes lo..hi-1 steps above s, given the units at the target beside
  /// the nodes lo and hi steps above it, and the buckets that hold them beside the node lo steps
  /// above.
  template <class C, class CountAt, class CollectBeside>
  void halve(int lo, int hi, const C& unitsLo, const C& unitsHi, const Held& heldLo,
             CountAt& countAt, CollectBeside& collectBeside, SpeciesNode* s);

  /// Heavy paths longer than this many nodes are halved rather than walked down.
  static constexpr int LONG_HEAVY = 64;
  /// Stretches of a halved heavy path this short are walked: where many of its nodes are at the
  /// target (deep trees, small thresholds), halving them further reads more arrays than it skips.
  static constexpr int WALKED_STRETCH = 8;
  /// Paths up to this many steps are walked; longer ones halved.
  static constexpr int SHORT_PATH = 8;
  template <class C>
  std::vector<std::pair<int, C>>& found();
  /// pickWithFar()'s running sums of the found units.
  template <class C>
  std::vector<C>& nearUpTo();

  const DTLreconciliation& engine;
  const std::vector<SpeciesNode*>* order = nullptr;    ///< the post-order given to prepare()
  const std::vector<SpeciesNode*>* columns = nullptr;  ///< the engine's nodes by index: nodeIn()
  DistanceBuckets config;
  bool ready = false;
  std::vector<int> offset, size;
  std::vector<int> step;      ///< depth levels from the parent
  std::vector<int> tailFrom;  ///< tailOnly() nodes: the first bucket written, 0 elsewhere
  /// Every keepEvery levels down a path, a node's out array is kept after fillBestOut(): every
  /// 8th under type 2, whose picks often step down from the kept arrays, every 32nd under type 1,
  /// whose track picks mostly go through the cheap band (CheapRecipients), so that its sweeps
  /// write fewer arrays where they are kept.
  int keepEvery = 8;
  /// The stepped arrays outFor() holds at most.
  int steppedMost() const { return 8 * keepEvery; }
  std::vector<int> workAt;   ///< by slot: the place of the node's working out array (outOf())
  std::vector<int> keptAt;   ///< by slot: the place of the node's kept out array, -1 if none
  std::size_t outSlots = 1;  ///< out arrays of fillBestOut(): working, kept, outFor()'s
  std::vector<SpeciesNode*> lightFirst;  ///< every node after its parent, light children first
  std::vector<SpeciesNode*> sweepOrder;  ///< a partial sweep's nodes in that order
  std::vector<unsigned> inSweep;
  std::vector<SpeciesNode*> openNodes;
  unsigned sweepMark = 0;
  std::vector<SpeciesNode*> stepsDown;  ///< outFor()'s nodes, from z up
  std::size_t total = 0;
  int outSize = 1;
  int maxPath = 1;
  int deepest = 0;               ///< the largest depth level
  std::vector<int> outFronts;    ///< by slot: outFront()
  std::vector<int> pathNodes;    ///< nodes from the root down to the node, both included
  std::vector<int> parentOf;     ///< by slot: the parent's slot, -1 at the root
  std::vector<int> cutAt;        ///< by distance: extrasAt()'s cut
  std::vector<int64_t> baseAt;   ///< by distance: extrasAt()'s base
  std::vector<int64_t> extraAt;  ///< by distance: extraOf()
  std::vector<std::pair<SpeciesNode*, int>> walk;
  std::vector<int> heavyOrder;  ///< slots down the heavy paths (larger subtrees), top to bottom
  std::vector<int> heavyAt;     ///< by slot: the node's place in heavyOrder
  std::vector<int> heavyEnd;    ///< by slot: one past the end of its heavy path in heavyOrder
  std::vector<int> heavyHead;   ///< by place in heavyOrder: the place of its path's top
  std::vector<int> heavyDepth;  ///< by place in heavyOrder: the node's depth
  std::vector<int> heavyOf;     ///< by slot: the heavy child's slot, -1 at leaves
  std::vector<int> lightDepth;  ///< by slot: light edges between the root and the node
  int lightDepths = 1;          ///< one more than the largest lightDepth
  std::vector<unsigned char> cherry;  ///< by slot: its children are leaves (fillCherryLevels())
  std::vector<int> headKeep;  ///< by slot: the buckets of its level array that make its head
  /// Sliding arrays (slides()), by slot: the buckets in front (the whole size elsewhere), the
  /// place of bucket 0 of the shared block, and whether the heavy child's deep buckets in it
  /// are this node's too (the child slides in the same block).
  std::vector<int> frontOf, tailAt;
  std::vector<unsigned char> tailHeld;
  /// Sliding arrays leave at least this many buckets to the shared block.
  static constexpr int LEAST_TAIL = 8;
  void laySlides(const std::vector<SpeciesNode*>& postOrder);
  /// Sets outFront() of every node.
  void layOutFronts(const std::vector<SpeciesNode*>& postOrder);
  mutable std::vector<MinCount64> flat64;  ///< levelsOf()'s copies
  mutable std::vector<MinCount> flatBig;
  template <class C>
  struct Stretch {
    int lo, hi;      ///< places in heavyOrder
    C below, after;  ///< units at the target below lo and below hi
  };
  template <class C>
  std::vector<Stretch<C>>& stretchesOf();
  std::vector<Stretch<uint64_t>> stretches64;  ///< descendHeavy: the stretches left to halve
  std::vector<Stretch<Count>> stretchesBig;
  std::vector<std::pair<int, uint64_t>> found64;  ///< position, count
  std::vector<std::pair<int, Count>> foundBig;
  std::vector<int> holders;  ///< lastHolders()
  std::vector<uint64_t> upTo64;
  std::vector<Count> upToBig;
};

template <class C, class U, class LevelsFor, class OutOf>
SpeciesNode* DistanceLevels::pick(GeneNodeRooted* x, SpeciesNode* s, int64_t target, U r,
                                  LevelsFor levelsFor, OutOf outOf, const Outs<C>& bestOut,
                                  FarRecipients* far) {
  found<U>().clear();
  holders.clear();
  if (far && config.type == 1) {
    far->start(x, s);
  } else {
    far = nullptr;
  }
  auto collectBeside = [&](SpeciesNode* z) {
    SpeciesNode* f = z->parentNode;
    SpeciesNode* c = f->children[0] == z ? f->children[1] : f->children[0];
    if (c)
      collect<C, U>(x, c, s->depth - f->depth + (c->depth - f->depth), target, levelsFor(c), far);
  };
  const int steps = pathNodes[slotOf(s)] - 1;  // from s up to the root
  if (steps > SHORT_PATH) {
    // Long paths: the subtrees beside the path that hold a node at the target are where the count
    // at the target beside the path's nodes drops, so halving finds them without walking the path.
    int end = steps;
    if (far) {
      // Everything beside the first node THRESHOLD levels above s pays ADD.
      const int k = stepsToLevels(s, config.threshold);
      if (k < steps && far->addBeside(ancestor(s, k))) end = k;
    }
    // Fits: part of the best-out count of s. The nodes beside a node further up are among those
    // beside one nearer s (within, read at k levels from s), each nearer by the levels between.
    auto countAt = [&](int k, const Held* within, Held& held) {
      held.n = 0;
      if (k == steps) return U(0);
      // Seen from s, the units at its own best-out minimum are its best-out count.
      if (k == 0 && bestOut[s->index].min == target) {
        held.n = -1;
        U units = 0;
        readCount(bestOut[s->index].count, units);
        return units;
      }
      SpeciesNode* z = ancestor(s, k);
      // Seen from z, nothing beside it costs more than seen from s.
      if (config.add >= 0 && bestOut[z->index].min > target) return U(0);
      const int a0 = s->depth - z->depth;
      held.levels = a0;
      if (within && within->n == 0) return U(0);
      return unitsHeld<U>(outOf(z, k), outSize, a0, target, within,
                          within ? a0 - within->levels : 0, held);
    };
    Held atStart, atEnd;
    const U unitsStart = countAt(0, nullptr, atStart);
    halve(0, end, unitsStart, countAt(end, nullptr, atEnd), atStart, countAt, collectBeside, s);
  } else {
    int k = 0;
    for (SpeciesNode* z = s; z->parentNode; z = z->parentNode, ++k) {
      // Everything beside z, seen from s, costs more than the target: nothing left above. With
      // extras that never fall with the distance, seen from z it costs no more; the exact test
      // costs a whole out array, so it is made only now and then.
      if (config.add >= 0 && bestOut[z->index].min > target) break;
      if (k % 16 == 0 && (k > 0 || bestOut[s->index].min != target) &&
          cheapestFrom(outOf(z, k), outSize, s->depth - z->depth) > target)
        break;
      if (far && s->depth - z->depth >= config.threshold && far->addBeside(z)) break;
      collectBeside(z);
    }
  }
  if (far && !far->empty()) return pickWithFar<U>(target, r, *far);
  return pickFound<U>(r);
}

template <class C, class CountAt, class CollectBeside>
void DistanceLevels::halve(int lo, int hi, const C& unitsLo, const C& unitsHi, const Held& heldLo,
                           CountAt& countAt, CollectBeside& collectBeside, SpeciesNode* s) {
  if (unitsLo == unitsHi) return;
  // A short stretch costs less walked than halved: each halving reads a whole out array.
  if ((hi - lo) * 4 <= outSize || hi == lo + 1) {
    SpeciesNode* z = ancestor(s, lo);
    for (int k = lo; k < hi; ++k, z = z->parentNode) collectBeside(z);
    return;
  }
  const int mid = lo + (hi - lo) / 2;
  Held heldMid;
  const C unitsMid = countAt(mid, &heldLo, heldMid);
  halve(lo, mid, unitsLo, unitsMid, heldLo, countAt, collectBeside, s);
  halve(mid, hi, unitsMid, unitsHi, heldMid, countAt, collectBeside, s);
}
