// The best-out searches of FastSearches under distance-dependent transfer costs.

#include <cstdint>

#include "base/Fatal.h"
#include "base/Settings.h"
#include "engine/DTLreconciliation.h"
#include "engine/fast/FastSearches.h"

bool FastSearches::distanceSetUp() {
  if (!DistanceBuckets::covers(TYPE, THRESHOLD)) return false;
  buckets.configure(TYPE, THRESHOLD, ADD);
  if (distance.preparedFor(buckets, postOrder.size())) return true;
  return distance.prepare(postOrder, buckets);
}

const MinCount64* FastSearches::distanceBestOut(GeneNodeRooted* x, SpeciesNode* s) {
  if (!distanceOn) return nullptr;
  if (Child* c = childFor(x)) return c->distanceOk ? &c->distanceOut[s->index] : nullptr;
  if (!lateralFor(x)) return nullptr;
  const Lateral& l = lateral;
  if (!l.distanceOk || !l.inOrder || l.path.empty() || l.path.back() != s ||
      !l.besideKnown[s->index])
    return nullptr;
  return &l.besideDistance[s->index];
}

SpeciesNode* FastSearches::distanceTrack(GeneNodeRooted* x, SpeciesNode* s,
                                         const MinCount64& best) {
  const Count r = drawUnit(x, MinCount{best.min, best.count});
  const uint64_t unit = static_cast<uint64_t>(r);
  SpeciesNode* chosen = nullptr;
  if (Child* c = childFor(x)) {
    chosen =
        distance.pick(x, s, best.min, unit,
                      [&](SpeciesNode*) -> const DistanceLevels::Levels& { return c->levels; });
  } else {
    // Beside the walk's path, a subtree on the left is finished, one on the right not started.
    const Lateral& l = lateral;
    chosen = distance.pick(x, s, best.min, unit,
                           [&](SpeciesNode* beside) -> const DistanceLevels::Levels& {
                             return l.left[beside->index] == l.stamp ? l.after : l.before;
                           });
  }
  if (!chosen) fail("internal error: the distance summary of a gene node lost a recipient");
  return chosen;
}

void FastSearches::enterDistance(SpeciesNode* s) {
  Lateral& l = lateral;
  SpeciesNode* parent = s->parent();
  const std::size_t level = l.path.size();
  bool known = l.inOrder && level < l.outStack.size() / distance.outWidth();
  if (parent) {
    known = known && !l.path.empty() && l.path.back() == parent && l.besideKnown[parent->index];
  } else {
    known = known && l.path.empty();
  }
  if (known) {
    MinCount64* out = l.outStack.data() + level * distance.outWidth();
    if (!parent) {
      distance.clearOut(out);
      l.besideDistance[s->index].clear();
    } else {
      const bool second = parent->child(1) == s;
      const MinCount64* siblingLevels = nullptr;
      if (SpeciesNode* sibling = parent->child(second ? 0 : 1)) {
        // A sibling on the left has been walked (and must be finished); one on the right not yet.
        known = second ? l.left[sibling->index] == l.stamp : l.entered[sibling->index] != l.stamp;
        siblingLevels = distance.levelsOf(second ? l.after : l.before, sibling);
      }
      known = known && distance.stepOut(out - distance.outWidth(), s, siblingLevels, out) &&
              distance.evaluateOut(out, l.besideDistance[s->index]);
    }
  }
  l.besideKnown[s->index] = known;
  l.entered[s->index] = l.stamp;
  l.path.push_back(s);
}

void FastSearches::leaveDistance(SpeciesNode* s) {
  Lateral& l = lateral;
  if (l.path.empty() || l.path.back() != s) {
    l.inOrder = false;
    return;
  }
  l.path.pop_back();
  for (int i = 0; i < 2; ++i) {
    SpeciesNode* child = s->child(i);
    if (child && l.left[child->index] != l.stamp) return;
  }
  if (distance.fillLevelsAt(l.g, s, l.after)) l.left[s->index] = l.stamp;
}
