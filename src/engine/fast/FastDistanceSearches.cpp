// The best-out searches of FastSearches under distance-dependent transfer costs.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "base/Settings.h"
#include "engine/DTLreconciliation.h"
#include "engine/fast/FastSearches.h"

bool FastSearches::distanceSetUp() {
  if (!DistanceBuckets::covers(TYPE, THRESHOLD)) return false;
  buckets.configure(TYPE, THRESHOLD, ADD);
  if (distance.preparedFor(buckets, postOrder.size())) return true;
  return distance.prepare(postOrder, buckets);
}

void FastSearches::summariseDistance(DistanceState& owner, GeneNodeRooted* x, bool withBestOut,
                                     const std::vector<SpeciesNode*>* sweep,
                                     DistanceLevels::Levels<uint64_t>* ready) {
  auto fill = [&](auto& rows) {
    if constexpr (std::is_same_v<decltype(rows.levels), DistanceLevels::Levels<uint64_t>>) {
      if (ready) {
        std::swap(rows.levels, *ready);
      } else if (!distance.fillLevels(x, rows.levels, sweep)) {
        return false;
      }
    } else if (!distance.fillLevels(x, rows.levels, sweep)) {
      return false;
    }
    if (withBestOut)
      return distance.fillBestOut(rows.levels, rows.bestOut, rows.outs, rows.near, rows.tails,
                                  rows.stepped, sweep);
    // The after arrays are filled node by node as the walk leaves them (they may hold a child's
    // arrays of an earlier pass, which take no part).
    rows.after.partial = false;
    rows.after.buckets.resize(distance.levelsSize());
    rows.after.lowest.resize(postOrder.size());
    rows.after.sums.resize(postOrder.size());
    distance.startChains(rows.after);
    // Never smaller: the wide arrays are a child's (lendWideArrays()), which it fills again.
    if (rows.outs.size() < distance.outStackSize()) rows.outs.resize(distance.outStackSize());
    rows.near.resize(rows.outs.size() / distance.outWidth());
    rows.tails.assign(rows.near.size(), 0);
    rows.outFront.assign(rows.near.size(), -1);
    rows.outHeld.assign(rows.near.size(), distance.outWidth());
    if (distance.writesInPart()) rows.outBlock.resize(distance.outBlockSize());
    rows.bestOut.resize(postOrder.size());
    return true;
  };
  // Near the gene tree's root the counts outgrow 64 bits: the 64-bit arrays would be kept beside
  // the wide ones for nothing, and a fill bound to fail is not tried. Rows are looked at only
  // after a wide fill: the look costs a row's read, which rows that fit would pay for nothing.
  const bool wasWide = owner.lastWide;
  owner.lastWide = false;
  if ((ready || !wasWide || !someCountWide(x, sweep)) && fill(owner.rows64)) {
    owner.distanceKind = Distance::Narrow;
    return;
  }
  // What a failed 64-bit fill left is of no use beside the wide arrays, which need the room.
  owner.rows64.release();
  // A walk has the children's arrays to itself: their 64-bit ones make room for its wide ones.
  if (&owner == &lateral) releaseChildren64();
  if (fill(owner.rowsBig)) {
    owner.distanceKind = Distance::Wide;
    owner.lastWide = true;
  }
}

bool FastSearches::someCountWide(GeneNodeRooted* x, const std::vector<SpeciesNode*>* sweep) const {
  uint64_t k = 0;
  // The node at position 0 is never read.
  for (SpeciesNode* z : sweep ? *sweep : postOrder) {
    if (z->position != 0 && !fitsIn64(engine.countAt(x, z), k)) return true;
  }
  return false;
}

bool FastSearches::distanceBestOut(GeneNodeRooted* x, SpeciesNode* s, MinCount& best) {
  if (!distanceOn) return false;
  Distance kind = Distance::None;
  const MinCount64* narrow = nullptr;
  const MinCount* wide = nullptr;
  if (Child* c = childFor(x)) {
    kind = c->distanceKind;
    narrow = c->rows64.bestOut.data();
    wide = c->rowsBig.bestOut.data();
  } else if (lateralFor(x)) {
    const Lateral& l = lateral;
    if (!l.inOrder || l.path.empty() || l.path.back() != s || !l.besideKnown[s->inOrder])
      return false;
    kind = l.distanceKind;
    narrow = l.rows64.bestOut.data();
    wide = l.rowsBig.bestOut.data();
  }
  if (kind == Distance::None) return false;
  if (kind == Distance::Wide) {
    best = wide[s->index];
  } else {
    best.min = narrow[s->index].min;
    best.count = narrow[s->index].count;
  }
  return true;
}

bool FastSearches::soleRecipient(GeneNodeRooted* x, SpeciesNode* s, SpeciesNode* y,
                                 const MinCount& best) const {
  // The node at position 0 is never a recipient.
  if (y->position == 0 || y == s || y->contains(s) || s->contains(y)) return false;
  // The row as it stands is what the picks read (during the walk: finished subtrees at their new
  // values, those not yet walked at the cost pass's).
  const int cost = engine.bestCostAt(x, y);
  // Every other node at the target holds no unit once y holds them all. The distance last: it
  // costs the most. No unrelated node pays less than the least cost, so at most is exactly.
  if (cost >= INF || cost > best.min || best.min >= INF || best.count == 0 ||
      engine.countAt(x, y) != best.count)
    return false;
  return ancestors.extraAtMost(buckets, y, s, best.min - cost);
}

// Exact where the sum matches: a node at the target left out would add a unit to it.
template <class R>
SpeciesNode* FastSearches::amongHolders(GeneNodeRooted* x, SpeciesNode* s,
                                        const std::vector<int>& holders, const MinCount& best,
                                        R r) const {
  if (holders.empty() || best.count == 0 || best.min >= INF) return nullptr;
  R total = 0;
  if (!readCount(best.count, total)) return nullptr;
  R counts[DistanceLevels::MOST_HOLDERS];
  R sum = 0;
  for (std::size_t i = 0; i < holders.size(); ++i) {
    counts[i] = 0;
    SpeciesNode* y = engine.speciesAtPosition(holders[i]);
    if (y == s || y->contains(s) || s->contains(y)) continue;
    const int cost = engine.bestCostAt(x, y);
    if (cost >= INF || cost > best.min) continue;
    if (!ancestors.extraAtMost(buckets, y, s, best.min - cost)) continue;
    // Each is part of the count at the target: where that fits, so does every sum of them.
    if (!readCount(engine.countAt(x, y), counts[i])) return nullptr;
    if (!addCount(sum, counts[i]) || sum > total) return nullptr;
  }
  if (sum != total) return nullptr;
  for (std::size_t i = 0; i < holders.size(); ++i) {
    if (r <= counts[i]) return engine.speciesAtPosition(holders[i]);
    r -= counts[i];
  }
  return nullptr;
}

template SpeciesNode* FastSearches::amongHolders<uint64_t>(GeneNodeRooted*, SpeciesNode*,
                                                           const std::vector<int>&, const MinCount&,
                                                           uint64_t) const;
template SpeciesNode* FastSearches::amongHolders<Count>(GeneNodeRooted*, SpeciesNode*,
                                                        const std::vector<int>&, const MinCount&,
                                                        Count) const;

template <class C>
bool FastSearches::writeWalkOut(std::size_t level, DistanceRows<C>& rows) {
  // As enterDistance() saw the sibling: on the left finished, on the right not started.
  SpeciesNode* z = lateral.path[level];
  SpeciesNode* p = z->parentNode;
  const bool second = p->children[1] == z;
  SpeciesNode* sibling = p->children[second ? 0 : 1];
  const int width = distance.outWidth();
  MinCountOf<C>* out = rows.outs.data() + level * width;
  rows.tails[level] = 0;
  gatherWalkOut(level - 1, rows);
  rows.outHeld[level] = width;
  return distance.writeOut(out - width, z,
                           sibling ? (second ? &rows.after : &rows.levels) : nullptr, out);
}

template <class C>
MinCountOf<C>* FastSearches::wholeWalkOut(std::size_t level, DistanceRows<C>& rows) {
  if (rows.tails[level]) writeWalkOut(level, rows);
  gatherWalkOut(level, rows);
  return rows.outs.data() + level * distance.outWidth();
}

template <class C>
void FastSearches::gatherWalkOut(std::size_t level, DistanceRows<C>& rows) {
  const int end = distance.outEnd(), held = rows.outHeld[level];
  if (held >= end) return;
  MinCountOf<C>* out = rows.outs.data() + level * distance.outWidth();
  const MinCountOf<C>* tail = distance.outTail(rows.outBlock, lateral.path[level]);
  std::copy(tail + held, tail + end, out + held);
  rows.outHeld[level] = end;
}

// Always inlined into enterDistance(), which calls it for every node the walk enters: the call
// was a good part of the step's bookkeeping.
template <class C>
[[gnu::always_inline]] inline bool FastSearches::stepWalkOut(
    std::size_t level, SpeciesNode* s, SpeciesNode* sibling,
    const DistanceLevels::Levels<C>* siblingSide, DistanceRows<C>& rows) {
  const int width = distance.outWidth(), end = distance.outEnd();
  MinCountOf<C>* out = rows.outs.data() + level * width;
  const int front = distance.outFront(s), parentFront = rows.outFront[level - 1];
  const int held = parentFront < 0 ? -1 : distance.outHeld(parentFront, s);
  const bool slides = front >= 0 && front <= held;
  rows.outFront[level] = slides ? front : -1;
  rows.outHeld[level] = slides ? held : width;
  // A node that cannot slide leaves its subtree whole: the block's buckets deeper than its
  // parent's front are its grandparent's, not its parent's.
  if (front >= 0 && !slides) {
    gatherWalkOut(level - 1, rows);
    return distance.stepOutEvaluated(out - width, rows.near[level - 1], s, sibling, siblingSide,
                                     out, rows.near[level], rows.bestOut[s->index]);
  }
  const MinCountOf<C>* parent = out - width;
  const DistanceLevels::View<C> parentOut{parent, distance.outTail(rows.outBlock, s->parentNode),
                                          parent + end, std::min(rows.outHeld[level - 1], end),
                                          end};
  // The step of the run's type itself, not the entry that reads the type: one call fewer.
  MinCountOf<C>* tail = distance.outTail(rows.outBlock, s);
  if (distance.buckets().type == 1)
    return distance.stepOutAlong<1>(parentOut, rows.near[level - 1], s, sibling, siblingSide, out,
                                    tail, front, held, rows.near[level], rows.bestOut[s->index]);
  return distance.stepOutAlong<2>(parentOut, rows.near[level - 1], s, sibling, siblingSide, out,
                                  tail, front, held, rows.near[level], rows.bestOut[s->index]);
}

template <class C>
SpeciesNode* FastSearches::distancePick(GeneNodeRooted* x, SpeciesNode* s, int64_t target,
                                        const Count& r, DistanceRows<C>& rows, bool walking) {
  Child* child = walking ? nullptr : childFor(x);
  FarRecipients& far = child ? child->far : lateral.far;
  // A leaf's out array is needed only for a target other than its best-out minimum. A child's
  // rows give every array the pick reads (DistanceLevels::outFor()); the walk keeps one per
  // level of its path, and leaves a leaf's unwritten.
  const bool otherTarget = rows.bestOut[s->index].min != target;
  const Lateral& l = lateral;
  if (walking && otherTarget && distance.leavesOut(s)) {
    wholeWalkOut(l.path.size() - 2, rows);
    writeWalkOut(l.path.size() - 1, rows);
  }
  auto pickWith = [&](auto unit) {
    if (!walking) {
      return distance.pick(
          x, s, target, unit,
          [&](SpeciesNode*) -> const DistanceLevels::Levels<C>& { return rows.levels; },
          [&](SpeciesNode* z, int) {
            return distance.outFor(rows.levels, rows.outs, rows.stepped, z);
          },
          rows.bestOut, &far);
    }
    // Beside the walk's path, a subtree on the left is finished, one on the right not started;
    // the out arrays of the path are those of the walk as it stands.
    return distance.pick(
        x, s, target, unit,
        [&](SpeciesNode* beside) -> const DistanceLevels::Levels<C>& {
          return l.left[beside->inOrder] == l.stamp ? rows.after : rows.levels;
        },
        [&](SpeciesNode*, int k) { return wholeWalkOut(l.path.size() - 1 - k, rows); },
        rows.bestOut, &far);
  };
  // r is at most the count at the target, and so is every sum of units the pick makes: over
  // Count arrays they run in 64 bits where that count fits.
  if constexpr (!std::is_same_v<C, uint64_t>) {
    uint64_t total = 0;
    const MinCountOf<C>& best = rows.bestOut[s->index];
    if (best.min == target && readCount(best.count, total)) {
      uint64_t unit = 0;
      readCount(r, unit);
      return pickWith(unit);
    }
  }
  C unit = 0;
  readCount(r, unit);
  return pickWith(unit);
}

template <class C>
void FastSearches::enterDistance(SpeciesNode* s, DistanceRows<C>& rows) {
  Lateral& l = lateral;
  SpeciesNode* parent = s->parentNode;
  const std::size_t level = l.path.size();
  const int width = distance.outWidth();
  // The path's arrays hold this level's (a product, not a quotient: every step asks).
  bool known = l.inOrder && (level + 1) * width <= rows.outs.size();
  if (parent) {
    known = known && !l.path.empty() && l.path.back() == parent && l.besideKnown[parent->inOrder];
  } else {
    known = known && l.path.empty();
  }
  if (known) {
    MinCountOf<C>* out = rows.outs.data() + level * width;
    if (!parent) {
      distance.clearOut(out);
      rows.bestOut[s->index].clear();
      rows.near[level].clear();
      // Nothing lies above the root: its children may slide.
      rows.outFront[level] = distance.outWidth();
      rows.outHeld[level] = distance.outWidth();
    } else {
      const bool second = parent->children[1] == s;
      const DistanceLevels::Levels<C>* siblingSide = nullptr;
      SpeciesNode* sibling = parent->children[second ? 0 : 1];
      if (sibling) {
        // A sibling on the left has been walked (and must be finished); one on the right not yet.
        known =
            second ? l.left[sibling->inOrder] == l.stamp : l.entered[sibling->inOrder] != l.stamp;
        siblingSide = second ? &rows.after : &rows.levels;
      }
      // A leaf whose step reads the whole of its parent's array, of which only the tail was
      // written.
      if (known && distance.writesInPart() && rows.tails[level - 1] &&
          distance.readsWholeParent(out - width, rows.near[level - 1], s))
        known = writeWalkOut(level - 1, rows);
      if (distance.writesInPart()) {
        known = known && stepWalkOut(level, s, sibling, siblingSide, rows);
      } else {
        known = known && distance.stepOutEvaluated(out - width, rows.near[level - 1], s, sibling,
                                                   siblingSide, out, rows.near[level],
                                                   rows.bestOut[s->index]);
      }
    }
    if (distance.writesInPart()) rows.tails[level] = parent && distance.tailOnly(s);
  }
  l.besideKnown[s->inOrder] = known;
  l.entered[s->inOrder] = l.stamp;
  l.path.push_back(s);
}

template <class C>
void FastSearches::leaveDistance(SpeciesNode* s, DistanceRows<C>& rows) {
  Lateral& l = lateral;
  if (l.path.empty() || l.path.back() != s) {
    l.inOrder = false;
    return;
  }
  l.path.pop_back();
  for (int i = 0; i < 2; ++i) {
    SpeciesNode* child = s->children[i];
    if (child && l.left[child->inOrder] != l.stamp) return;
  }
  if (distance.fillLevelsAt(l.g, s, rows.after)) {
    l.left[s->inOrder] = l.stamp;
    ++l.leftNodes;
  }
}

template void FastSearches::enterDistance<uint64_t>(SpeciesNode*, DistanceRows<uint64_t>&);
template void FastSearches::enterDistance<Count>(SpeciesNode*, DistanceRows<Count>&);
template void FastSearches::leaveDistance<uint64_t>(SpeciesNode*, DistanceRows<uint64_t>&);
template void FastSearches::leaveDistance<Count>(SpeciesNode*, DistanceRows<Count>&);
template SpeciesNode* FastSearches::distancePick<uint64_t>(GeneNodeRooted*, SpeciesNode*, int64_t,
                                                           const Count&, DistanceRows<uint64_t>&,
                                                           bool);
template SpeciesNode* FastSearches::distancePick<Count>(GeneNodeRooted*, SpeciesNode*, int64_t,
                                                        const Count&, DistanceRows<Count>&, bool);
