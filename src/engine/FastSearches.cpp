/*
 * Answers best-in and best-out queries from minima computed ahead of them, and draws placements
 * and recipients by their counts. beginCostPass() summarises the children of g, and those
 * summaries serve the lateral pass too, until geneNodeDone() drops them. beginLateralPass() takes
 * the subtree minima of g's own row, after which the enter and leave hooks follow the walk. If the
 * hooks come in another order, a RecipientIndex over the current row answers instead. Every hook
 * goes to the reference searches first, because queries without a summary fall back on them.
 */
#include "engine/FastSearches.h"

#include <cstdint>

#include "driver/Settings.h"
#include "engine/DTLreconciliation.h"
#include "tree/Fatal.h"

FastSearches::FastSearches(DTLreconciliation& owner)
    : Searches(owner), reference(owner), children{Child(*this), Child(*this)}, lateral(*this) {}

void FastSearches::prepareSpecies() {
  reference.prepareSpecies();
  const std::vector<SpeciesNode*>& nodes = engine.speciesTree->nodes;
  preparedFor = engine.speciesTree;
  runs.build(nodes);
  // Iterative, so that a deep species tree needs no deep stack.
  postOrder.clear();
  // Each entry holds a node and the next child to try; at 2 both subtrees are done and the node
  // itself is appended.
  std::vector<std::pair<SpeciesNode*, int>> stack;
  if (engine.speciesTree->root) stack.push_back({engine.speciesTree->root, 0});
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next < 2) {
      // next is advanced before the push, because push_back may reallocate the stack and leave
      // node and next dangling. For the same reason the loop starts over without touching them
      // again.
      SpeciesNode* child = node->child(next++);
      if (child) stack.push_back({child, 0});
      continue;
    }
    postOrder.push_back(node);
    stack.pop_back();
  }
  const std::size_t m = nodes.size();
  for (Child& c : children) {
    c.bestIn.resize(m);
    c.bestOut.resize(m);
  }
  lateral.before.resize(m);
  lateral.after.resize(m);
  lateral.beside.resize(m);
  lateral.besideKnown.assign(m, 0);
  lateral.entered.assign(m, 0);
  lateral.left.assign(m, 0);
  // The marks are zeroed together with the stamp: the first lateral pass raises it to 1, so no
  // node then counts as entered or left.
  lateral.stamp = 0;
  scratch.resize(m);
}

void FastSearches::prepareIfNeeded() {
  // The size test catches a tree that gained or lost nodes under the same pointer.
  if (preparedFor != engine.speciesTree || postOrder.size() != engine.speciesTree->nodes.size()) {
    prepareSpecies();
  }
}

FastSearches::Child* FastSearches::childFor(const GeneNodeRooted* x) {
  // A gene node without children leaves both x fields null, so a null x would otherwise match a
  // summary that was not filled.
  if (pass == Pass::None || x == nullptr) return nullptr;
  for (Child& c : children) {
    if (c.x == x) return &c;
  }
  return nullptr;
}

void FastSearches::offerOwn(MinCount& into, GeneNodeRooted* x, SpeciesNode* y) const {
  // The node at position 0 is never a recipient.
  if (y->index != 0) into.offer(engine.bestCostAt(x, y), engine.countAt(x, y));
}

void FastSearches::fillSubtreeMinima(GeneNodeRooted* x, std::vector<MinCount>& sub) {
  // Post-order has both child minima ready before their parent reads them; equal minima add their
  // counts.
  for (SpeciesNode* z : postOrder) {
    MinCount& here = sub[z->index];
    here.clear();
    offerOwn(here, x, z);
    for (int i = 0; i < 2; ++i) {
      if (SpeciesNode* child = z->child(i)) here.offer(sub[child->index]);
    }
  }
}

void FastSearches::fillBestIn(Child& c) {
  for (SpeciesNode* z : postOrder) {
    MinCount& here = c.bestIn[z->index];
    // The node's own cell enters without a loss, and position 0 is included here, unlike in
    // offerOwn().
    here.min = engine.bestCostAt(c.x, z);
    here.count = engine.countAt(c.x, z);
    for (int i = 0; i < 2; ++i) {
      SpeciesNode* child = z->child(i);
      if (!child) continue;
      // The child's minimum is already counted from the child, so only the levels in between are
      // added: from depth 1 to depth 3 that is 2 * LCOST.
      const int64_t losses = static_cast<int64_t>(child->depth - z->depth) * LCOST;
      here.offer(c.bestIn[child->index], losses);
    }
  }
}

void FastSearches::fillBestOut(Child& c) {
  fillSubtreeMinima(c.x, scratch);
  // Top-down: what lies beside s is what lies beside its parent plus its sibling's subtree.
  c.bestOut[engine.speciesTree->root->index].clear();
  // Reverse post-order reaches a parent before its children. With root R over A and B, and A over
  // A1 and A2, A gets the subtree of B, and A1 gets that plus the subtree of A2.
  for (auto it = postOrder.rbegin(); it != postOrder.rend(); ++it) {
    SpeciesNode* z = *it;
    for (int i = 0; i < 2; ++i) {
      SpeciesNode* child = z->child(i);
      if (!child) continue;
      MinCount& beside = c.bestOut[child->index];
      beside = c.bestOut[z->index];
      if (SpeciesNode* sibling = z->child(1 - i)) beside.offer(scratch[sibling->index]);
    }
  }
}

void FastSearches::beginCostPass(GeneNodeRooted* g) {
  reference.beginCostPass(g);
  prepareIfNeeded();
  pass = Pass::Cost;
  fixedTransfers = TYPE == 0;
  lateral.g = nullptr;
  lateral.recipients.drop();
  for (int i = 0; i < 2; ++i) {
    Child& c = children[i];
    c.x = g->child(i);
    c.recipients.drop();
    if (!c.x) continue;
    // The child's row must be final by now: nothing updates these minima if it changes later.
    fillBestIn(c);
    if (fixedTransfers) fillBestOut(c);
  }
}

void FastSearches::beginLateralPass(GeneNodeRooted* g) {
  reference.beginLateralPass(g);
  prepareIfNeeded();
  // The children's rows stay as they are, so their summaries remain valid.
  pass = Pass::Lateral;
  fixedTransfers = TYPE == 0;
  lateral.g = g;
  lateral.recipients.drop();
  lateral.path.clear();
  lateral.inOrder = true;
  // When the stamp wraps to 0, old marks could equal a new stamp, so they are cleared and counting
  // restarts at 1.
  if (++lateral.stamp == 0) {
    lateral.entered.assign(lateral.entered.size(), 0);
    lateral.left.assign(lateral.left.size(), 0);
    lateral.stamp = 1;
  }
  // This has to run before the walk changes g's row, since before stands for the subtrees not yet
  // entered.
  if (fixedTransfers) fillSubtreeMinima(g, lateral.before);
}

void FastSearches::geneNodeDone(GeneNodeRooted* g) {
  reference.geneNodeDone(g);
  pass = Pass::None;
  for (Child& c : children) {
    c.x = nullptr;
    c.recipients.drop();
  }
  lateral.g = nullptr;
  lateral.recipients.drop();
}

void FastSearches::enterSpecies(SpeciesNode* s) {
  reference.enterSpecies(s);
  if (pass == Pass::Lateral && fixedTransfers) enterLateral(s);
}

void FastSearches::leaveSpecies(SpeciesNode* s) {
  reference.leaveSpecies(s);
  if (pass == Pass::Lateral && fixedTransfers) leaveLateral(s);
}

void FastSearches::lateralUpdated(GeneNodeRooted* x, SpeciesNode* s) {
  reference.lateralUpdated(x, s);
  // An index not built yet needs no refresh, as build() reads the current row. The after minima
  // need none either, because PostOrderHCL() leaves s only after its TL/TX step.
  if (lateralFor(x) && lateral.recipients.builtFor(x)) lateral.recipients.refresh(s);
}

void FastSearches::enterLateral(SpeciesNode* s) {
  Lateral& w = lateral;
  SpeciesNode* parent = s->parent();
  // Once known is false for a node, its descendants inherit that through besideKnown, and
  // lateralBestOut() turns to the index for them.
  bool known = w.inOrder;
  if (parent) {
    known = known && !w.path.empty() && w.path.back() == parent && w.besideKnown[parent->index];
  } else {
    known = known && w.path.empty();
  }
  if (known && parent) {
    MinCount& beside = w.beside[s->index];
    beside = w.beside[parent->index];
    const bool second = parent->child(1) == s;
    if (SpeciesNode* sibling = parent->child(second ? 0 : 1)) {
      // A sibling on the left has been walked (and must be finished); one on the right not yet.
      if (second) {
        known = w.left[sibling->index] == w.stamp;
        beside.offer(w.after[sibling->index]);
      } else {
        // If the right sibling was already entered, its cells may have changed and before would be
        // out of date.
        known = w.entered[sibling->index] != w.stamp;
        beside.offer(w.before[sibling->index]);
      }
    }
  } else if (known) {
    w.beside[s->index].clear();
  }
  w.besideKnown[s->index] = known;
  w.entered[s->index] = w.stamp;
  w.path.push_back(s);
}

void FastSearches::leaveLateral(SpeciesNode* s) {
  Lateral& w = lateral;
  // A leave that does not match the top of the path switches the walk minima off for the rest of
  // the pass.
  if (w.path.empty() || w.path.back() != s) {
    w.inOrder = false;
    return;
  }
  w.path.pop_back();
  MinCount& here = w.after[s->index];
  here.clear();
  offerOwn(here, w.g, s);
  for (int i = 0; i < 2; ++i) {
    SpeciesNode* child = s->child(i);
    if (!child) continue;
    // With an unfinished child the minimum is incomplete, so s stays unmarked and enterLateral()
    // will not use it for a sibling.
    if (w.left[child->index] != w.stamp) return;
    here.offer(w.after[child->index]);
  }
  w.left[s->index] = w.stamp;
}

MinCount FastSearches::lateralBestOut(SpeciesNode* s) {
  Lateral& w = lateral;
  // besideKnown is not reset between passes, so it counts only for the node on top of the path,
  // whose entry this pass has written.
  if (w.inOrder && !w.path.empty() && w.path.back() == s && w.besideKnown[s->index]) {
    return w.beside[s->index];
  }
  if (!w.recipients.builtFor(w.g)) w.recipients.build(w.g);
  return w.recipients.best(s);
}

int FastSearches::bestInCost(GeneNodeRooted* x, SpeciesNode* z) {
  Child* c = childFor(x);
  if (!c) return reference.bestInCost(x, z);
  return cappedCost(c->bestIn[z->index]);
}

Count FastSearches::getBestInCount(GeneNodeRooted* x, SpeciesNode* z) {
  Child* c = childFor(x);
  if (!c) return reference.getBestInCount(x, z);
  return cappedCount(c->bestIn[z->index]);
}

int FastSearches::getBestOut(GeneNodeRooted* x, SpeciesNode* s) {
  // A distance extra depends on both ends of the transfer, so one minimum per subtree cannot hold
  // it.
  if (fixedTransfers) {
    if (Child* c = childFor(x)) return cappedCost(c->bestOut[s->index]);
    if (lateralFor(x)) return cappedCost(lateralBestOut(s));
  }
  return reference.getBestOut(x, s);
}

Count FastSearches::getBestOutCount(GeneNodeRooted* x, SpeciesNode* s) {
  if (fixedTransfers) {
    // At the root no node is unrelated, so its empty set reads as count 0 here and as cost INF in
    // getBestOut().
    if (Child* c = childFor(x)) return cappedCount(c->bestOut[s->index]);
    if (lateralFor(x)) return cappedCount(lateralBestOut(s));
  }
  return reference.getBestOutCount(x, s);
}

Count FastSearches::drawUnit(GeneNodeRooted* x, const MinCount& best) {
  Count total = cappedCount(best);
  // The capped total is 0 when the minimum lies above INF, which leaves nothing to draw from.
  if (total < 1) failNoReconciliation(x->treeNumber);
  engine.randomDraw = engine.getRandom(total);
  return engine.randomDraw;
}

// r stays a rank within the tied placements of the current subtree. With own count 2 and child
// counts 3 and 4, all tied, r = 6 drops to 4, then to 1, and enters child 1 as its first unit.
SpeciesNode* FastSearches::descendBestIn(const Child& c, SpeciesNode* s, Count r) const {
  SpeciesNode* z = s;
  int64_t target = c.bestIn[s->index].min;
  while (z) {
    // Preorder: z itself, then child 0's subtree, then child 1's.
    if (engine.bestCostAt(c.x, z) == target) {
      const Count& own = engine.countAt(c.x, z);
      if (r <= own) return z;
      r -= own;
    }
    SpeciesNode* next = nullptr;
    for (int i = 0; i < 2 && !next; ++i) {
      SpeciesNode* child = z->child(i);
      if (!child) continue;
      const int64_t losses = static_cast<int64_t>(child->depth - z->depth) * LCOST;
      const MinCount& below = c.bestIn[child->index];
      if (below.min + losses != target) continue;
      if (r <= below.count) {
        next = child;
        // The child's minima count losses from the child itself, so the losses on the way down
        // leave the target.
        target -= losses;
      } else {
        r -= below.count;
      }
    }
    z = next;
  }
  return nullptr;
}

SpeciesNode* FastSearches::getBestInTrack(GeneNodeRooted* x, SpeciesNode* s) {
  Child* c = childFor(x);
  if (!c) return reference.getBestInTrack(x, s);
  Count r = drawUnit(x, c->bestIn[s->index]);
  SpeciesNode* chosen = descendBestIn(*c, s, r);
  if (!chosen) fail("internal error: the best-in summary of a gene node lost a placement");
  return chosen;
}

SpeciesNode* FastSearches::getBestOutTrack(GeneNodeRooted* x, SpeciesNode* s) {
  if (!fixedTransfers) return reference.getBestOutTrack(x, s);
  MinCount best;
  RecipientIndex* recipients = nullptr;
  if (Child* c = childFor(x)) {
    best = c->bestOut[s->index];
    recipients = &c->recipients;
  } else if (lateralFor(x)) {
    best = lateralBestOut(s);
    recipients = &lateral.recipients;
  } else {
    return reference.getBestOutTrack(x, s);
  }
  Count r = drawUnit(x, best);
  // The minimum may come from the sweeps or the walk, so the index can still be unbuilt. Both must
  // describe the same row: if their costs or counts differ, pick() can come back empty and the
  // internal error follows.
  if (!recipients->builtFor(x)) recipients->build(x);
  SpeciesNode* chosen = recipients->pick(s, best.min, r);
  if (!chosen) fail("internal error: the best-out summary of a gene node lost a recipient");
  return chosen;
}
