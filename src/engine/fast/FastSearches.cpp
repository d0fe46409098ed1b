#include "engine/fast/FastSearches.h"

#include <algorithm>
#include <cstdint>

#include "base/Fatal.h"
#include "base/Settings.h"
#include "engine/DTLreconciliation.h"
#include "engine/DrawPlan.h"

FastSearches::FastSearches(DTLreconciliation& owner)
    : Searches(owner),
      reference(owner),
      distance(owner),
      children{Child(*this), Child(*this)},
      lateral(*this) {
  for (Child& c : children) c.cheapest.useAncestors(&ancestors);
  lateral.cheapest.useAncestors(&ancestors);
}

void FastSearches::prepareSpecies() {
  reference.prepareSpecies();
  const std::vector<SpeciesNode*>& nodes = engine.speciesTree->nodes;
  preparedFor = engine.speciesTree;
  keptLevels.clear();
  runs.build(nodes);
  postOrder = engine.speciesTree->postOrder();
  ancestors.prepare(postOrder);
  // The cheap bands ask whether nodes lie within THRESHOLD levels (type 1) or within a few
  // multiples of it (type 2).
  const bool nearTells = (TYPE == 1 || TYPE == 2) && THRESHOLD <= LowestAncestors::NEAR;
  ancestors.prepareNear(postOrder, !nearTells ? 0 : TYPE == 1 ? THRESHOLD : LowestAncestors::NEAR);
  firstColumn = nodes.empty() ? -1 : nodes[0]->index;
  holdsFirst.assign(nodes.size(), 0);
  for (SpeciesNode* z = nodes.empty() ? nullptr : nodes[0]; z; z = z->parent()) {
    holdsFirst[z->index] = 1;
  }
  steps.clear();
  stepAt.assign(nodes.size(), 0);
  for (SpeciesNode* z : postOrder) {
    stepAt[z->index] = static_cast<int>(steps.size());
    Step step{z->index, {-1, -1}, {0, 0}};
    for (int i = 0; i < 2; ++i) {
      if (SpeciesNode* child = z->child(i)) {
        step.child[i] = child->index;
        step.levels[i] = child->depth - z->depth;
      }
    }
    steps.push_back(step);
  }
  // The walk goes down first children first: a node on the path of first children from the root
  // is never beside it before it is left, so its array from before the walk is never read.
  std::vector<char> firstPath(nodes.size(), 0);
  for (SpeciesNode* z = engine.speciesTree->root; z; z = z->child(0)) firstPath[z->index] = 1;
  walkSweep.clear();
  for (SpeciesNode* z : postOrder) {
    if (!firstPath[z->index]) walkSweep.push_back(z);
  }
  // On bushy trees that path is short, and a partial fill costs more than it saves.
  if ((postOrder.size() - walkSweep.size()) * 8 < postOrder.size()) walkSweep.clear();
  const std::size_t m = nodes.size();
  int deepest = 0;
  for (SpeciesNode* z : nodes) deepest = std::max(deepest, z->depth);
  farthest = engine.speciesTree->root ? 2 * (deepest - engine.speciesTree->root->depth) : 0;
  for (Child& c : children) c.placements.prepare(engine.speciesTree->root, m);
  for (Child& c : children) {
    c.in64.bestIn.resize(m);
    c.in64.bestOut.resize(m);
    c.inBig.bestIn.resize(m);
    c.inBig.bestOut.resize(m);
  }
  for (auto* v : {&lateral.in64.before, &lateral.in64.after, &lateral.in64.beside}) v->resize(m);
  for (auto* v : {&lateral.inBig.before, &lateral.inBig.after, &lateral.inBig.beside}) v->resize(m);
  lateral.besideKnown.assign(m, 0);
  lateral.entered.assign(m, 0);
  lateral.left.assign(m, 0);
  lateral.stamp = 0;
  scratch64.resize(m);
  scratchBig.resize(m);
}

void FastSearches::prepareIfNeeded() {
  if (preparedFor != engine.speciesTree || postOrder.size() != engine.speciesTree->nodes.size()) {
    prepareSpecies();
  }
}

bool FastSearches::noDistanceExtra() const {
  // Types 1 and 2 without an extra, or with a threshold no two nodes are that far apart, cost what
  // type 0 does.
  if (TYPE == 0) return true;
  return (TYPE == 1 || TYPE == 2) && (ADD == 0 || THRESHOLD > farthest);
}

FastSearches::Child* FastSearches::childFor(const GeneNodeRooted* x) {
  if (pass == Pass::None || x == nullptr) return nullptr;
  for (Child& c : children) {
    if (c.x == x) return &c;
  }
  return nullptr;
}

template <class C>
bool FastSearches::fillSubtreeMinima(GeneNodeRooted* x, std::vector<MinCountOf<C>>& sub,
                                     const std::vector<Step>& order) {
  const CostRow& row = *engine.costRows[x->index];
  for (const Step& step : order) {
    const int z = step.index;
    MinCountOf<C>& here = sub[z];
    here.clear();
    C k = 0;
    if (!readCount(row.count[z], k)) return false;
    // The node at position 0 is never a recipient.
    if (z != firstColumn && !here.offer(std::min(row.placed[z], row.lateral[z]), k)) return false;
    for (int i = 0; i < 2; ++i) {
      if (step.child[i] >= 0 && !here.offer(sub[step.child[i]])) return false;
    }
  }
  return true;
}

template <class C>
bool FastSearches::fillBestIn(GeneNodeRooted* x, std::vector<MinCountOf<C>>& bestIn,
                              const std::vector<Step>& order) {
  const CostRow& row = *engine.costRows[x->index];
  for (const Step& step : order) {
    const int z = step.index;
    MinCountOf<C>& here = bestIn[z];
    here.min = std::min(row.placed[z], row.lateral[z]);
    if (!readCount(row.count[z], here.count)) return false;
    for (int i = 0; i < 2; ++i) {
      if (step.child[i] < 0) continue;
      const int64_t losses = static_cast<int64_t>(step.levels[i]) * LCOST;
      if (!here.offer(bestIn[step.child[i]], losses)) return false;
    }
  }
  return true;
}

template <class C>
bool FastSearches::fillBestOut(GeneNodeRooted* x, std::vector<MinCountOf<C>>& bestOut,
                               std::vector<MinCountOf<C>>& sub, const std::vector<Step>& order,
                               bool subFilled) {
  if (!subFilled && !fillSubtreeMinima(x, sub, order)) return false;
  // Top-down: what lies beside s is what lies beside its parent plus its sibling's subtree.
  bestOut[engine.speciesTree->root->index].clear();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    for (int i = 0; i < 2; ++i) {
      if (it->child[i] < 0) continue;
      MinCountOf<C>& beside = bestOut[it->child[i]];
      beside = bestOut[it->index];
      const int sibling = it->child[1 - i];
      if (sibling >= 0 && !beside.offer(sub[sibling])) return false;
    }
  }
  return true;
}

void FastSearches::summarise(Child& c, const std::vector<Step>& order) {
  // What the walk that left x whole found: under fixed transfer costs its subtree minima.
  KeptLevels* kept = prunedPass ? nullptr : keptLevelsOf(c.x);
  const bool minimaWalked = kept && fixedTransfers;
  c.fits64 =
      fillBestIn(c.x, c.in64.bestIn, order) &&
      (!fixedTransfers || fillBestOut(c.x, c.in64.bestOut, minimaWalked ? kept->minima : scratch64,
                                      order, minimaWalked));
  c.distanceKind = Distance::None;
  if (distanceOn) {
    summariseDistance(c, c.x, true, prunedPass ? &distanceSweep : nullptr,
                      kept ? &kept->levels : nullptr);
    // Wide arrays the walk gave back to a child whose summaries fit 64 bits would only keep
    // their room from the other child's, at the peak of the run.
    if (c.distanceKind != Distance::Wide) c.rowsBig.release();
  }
  // Taken over or not, they are of use to no other pass.
  dropLevels(c.x);
  if (c.fits64) return;
  fillBestIn(c.x, c.inBig.bestIn, order);
  if (fixedTransfers) fillBestOut(c.x, c.inBig.bestOut, scratchBig, order);
}

const std::vector<FastSearches::Step>& FastSearches::stepsRead() {
  prunedPass = engine.leavesOutUnsupported();
  if (!prunedPass) return steps;
  // Outside the support every row entry of a child is fresh, so the summaries of a node there
  // are those of a leaf with a fresh entry; the pass reads only the support and its children.
  // (The node at position 0 is not offered as a recipient: it and its ancestors are computed.)
  std::vector<Step>& order = reachable;
  order.clear();
  distanceSweep.clear();
  std::vector<SpeciesNode*>& open = reachOpen;
  open.assign(1, engine.speciesTree->root);
  while (!open.empty()) {
    SpeciesNode* z = open.back();
    open.pop_back();
    if (!engine.inSupport(z) && !holdsFirst[z->index]) {
      order.push_back(Step{z->index, {-1, -1}, {0, 0}});
      continue;
    }
    order.push_back(steps[stepAt[z->index]]);
    distanceSweep.push_back(z);
    for (int i = 0; i < 2; ++i) {
      if (SpeciesNode* child = z->child(i)) open.push_back(child);
    }
  }
  // Reversed preorder: every node after its children.
  std::reverse(order.begin(), order.end());
  std::reverse(distanceSweep.begin(), distanceSweep.end());
  return order;
}

MinCount FastSearches::bestInOf(const Child& c, const SpeciesNode* z) const {
  if (!c.fits64) return c.inBig.bestIn[z->index];
  const MinCount64& in64 = c.in64.bestIn[z->index];
  return MinCount{in64.min, in64.count};
}

MinCount FastSearches::bestOutOf(const Child& c, const SpeciesNode* s) const {
  if (!c.fits64) return c.inBig.bestOut[s->index];
  const MinCount64& in64 = c.in64.bestOut[s->index];
  return MinCount{in64.min, in64.count};
}

void FastSearches::beginCostPass(GeneNodeRooted* g) {
  reference.beginCostPass(g);
  prepareIfNeeded();
  pass = Pass::Cost;
  fixedTransfers = noDistanceExtra();
  distanceOn = !fixedTransfers && distanceSetUp();
  lateral.g = nullptr;
  lateral.recipients.drop();
  lateral.cheapest.drop();
  takeBackWideArrays();
  // g's rows are computed again (another rooting, or a node of another tree at the same place).
  dropLevels(g);
  for (int i = 0; i < 2; ++i) {
    Child& c = children[i];
    c.x = g->child(i);
    c.recipients.drop();
    c.cheapest.drop();
    c.placements.drop();
    c.lastPick = nullptr;
    c.lastHolders.clear();
  }
  const std::vector<Step>& order = stepsRead();
  for (Child& c : children) {
    if (c.x) summarise(c, order);
  }
}

void FastSearches::beginLateralPass(GeneNodeRooted* g) {
  reference.beginLateralPass(g);
  prepareIfNeeded();
  // The children's rows stay as they are, so their summaries remain valid.
  pass = Pass::Lateral;
  prunedPass = false;
  fixedTransfers = noDistanceExtra();
  distanceOn = !fixedTransfers && distanceSetUp();
  lateral.g = g;
  lateral.recipients.drop();
  lateral.cheapest.drop();
  lateral.path.clear();
  lateral.inOrder = true;
  lateral.leftNodes = 0;
  lateral.lastPick = nullptr;
  lateral.lastHolders.clear();
  if (++lateral.stamp == 0) {
    lateral.entered.assign(lateral.entered.size(), 0);
    lateral.left.assign(lateral.left.size(), 0);
    lateral.stamp = 1;
  }
  if (!fixedTransfers) {
    lateral.distanceKind = Distance::None;
    if (distanceOn) lendWideArrays();
    // The arrays left out would tell whether the walk's sums fit 64 bits; a row whose counts
    // all add up within 64 bits tells it for them, and any other row fills them all.
    const bool partial = !walkSweep.empty() && countsFit64(g);
    if (distanceOn) summariseDistance(lateral, g, false, partial ? &walkSweep : nullptr);
    return;
  }
  lateral.fits64 = fillSubtreeMinima(g, lateral.in64.before, steps);
  if (!lateral.fits64) fillSubtreeMinima(g, lateral.inBig.before, steps);
}

void FastSearches::lendWideArrays() {
  if (wideLent) return;
  wideLent = true;
  // Their contents are left to be overwritten: a child's wide summaries stop answering.
  for (Child& c : children) {
    if (c.distanceKind == Distance::Wide) c.distanceKind = Distance::None;
  }
  // The walk's out arrays take the larger of the children's, which are both left unused.
  DistanceLevels::Outs<Count>& first = children[0].rowsBig.outs;
  if (first.capacity() < children[1].rowsBig.outs.capacity()) first.swap(children[1].rowsBig.outs);
  swapWideArrays();
}

void FastSearches::releaseChildren64() {
  for (Child& c : children) {
    if (c.distanceKind == Distance::Narrow) c.distanceKind = Distance::None;
    c.rows64.release();
  }
  // Near the gene root, where the counts outgrow 64 bits: the kept arrays give way too.
  keptLevels.clear();
}

void FastSearches::keepWalkedLevels(GeneNodeRooted* g) {
  dropLevels(g);
  // A free slot, else a new one while there is room, else the oldest.
  auto rank = [](const KeptLevels& k) { return k.x ? k.age : 0u; };
  auto first = std::min_element(keptLevels.begin(), keptLevels.end(),
                                [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
  KeptLevels* slot = first != keptLevels.end() && (!first->x || keptLevels.size() == KEPT_LEVELS)
                         ? &*first
                         : &keptLevels.emplace_back();
  slot->x = g;
  slot->age = ++keptAge;
  // The walk fills the arrays it gets in return again from the start (the minima by index).
  if (fixedTransfers) {
    slot->minima.resize(lateral.in64.after.size());
    std::swap(slot->minima, lateral.in64.after);
  } else {
    std::swap(slot->levels, lateral.rows64.after);
  }
}

FastSearches::KeptLevels* FastSearches::keptLevelsOf(const GeneNodeRooted* x) {
  for (KeptLevels& k : keptLevels) {
    if (k.x && k.x == x) return &k;
  }
  return nullptr;
}

void FastSearches::dropLevels(const GeneNodeRooted* x) {
  if (KeptLevels* k = keptLevelsOf(x)) k->x = nullptr;
}

void FastSearches::takeBackWideArrays() {
  if (!wideLent) return;
  wideLent = false;
  swapWideArrays();
  if (lateral.distanceKind == Distance::Wide) lateral.distanceKind = Distance::None;
}

void FastSearches::swapWideArrays() {
  // The walk's out arrays are as many as its path is long, never more than a child keeps.
  DistanceRows<Count>& first = children[0].rowsBig;
  std::swap(lateral.rowsBig.levels.buckets, first.levels.buckets);
  std::swap(lateral.rowsBig.after.buckets, children[1].rowsBig.levels.buckets);
  std::swap(lateral.rowsBig.outs, first.outs);
}

bool FastSearches::countsFit64(GeneNodeRooted* g) const {
  uint64_t total = 0;
  // By index: the sum is the same in any order, and the row is read straight through.
  for (const Count& count : engine.costRows[g->index]->count) {
    uint64_t k = 0;
    if (!fitsIn64(count, k) || __builtin_add_overflow(total, k, &total)) return false;
  }
  return true;
}

void FastSearches::geneNodeDone(GeneNodeRooted* g) {
  reference.geneNodeDone(g);
  // The walk left every node with its final row: the after arrays are the level arrays (under
  // fixed transfer costs the subtree minima) the parent's cost pass would fill again.
  Lateral& l = lateral;
  const bool walked = pass == Pass::Lateral && l.g == g && l.inOrder;
  const bool whole =
      walked && (fixedTransfers ? l.fits64 && l.left[engine.speciesTree->root->inOrder] == l.stamp
                                : distanceOn && l.distanceKind == Distance::Narrow &&
                                      l.leftNodes == postOrder.size());
  if (whole) keepWalkedLevels(g);
  pass = Pass::None;
  for (Child& c : children) {
    c.x = nullptr;
    c.recipients.drop();
    c.cheapest.drop();
    c.placements.drop();
  }
  lateral.g = nullptr;
  lateral.recipients.drop();
  lateral.cheapest.drop();
}

void FastSearches::enterSpecies(SpeciesNode* s) {
  reference.enterSpecies(s);
  if (pass != Pass::Lateral) return;
  if (!fixedTransfers) {
    if (lateral.distanceKind == Distance::Narrow) enterDistance(s, lateral.rows64);
    if (lateral.distanceKind == Distance::Wide) enterDistance(s, lateral.rowsBig);
    return;
  }
  if (lateral.fits64) {
    enterLateral(s, lateral.in64);
  } else {
    enterLateral(s, lateral.inBig);
  }
}

void FastSearches::leaveSpecies(SpeciesNode* s) {
  reference.leaveSpecies(s);
  if (pass != Pass::Lateral) return;
  if (!fixedTransfers) {
    if (lateral.distanceKind == Distance::Narrow) leaveDistance(s, lateral.rows64);
    if (lateral.distanceKind == Distance::Wide) leaveDistance(s, lateral.rowsBig);
    return;
  }
  if (lateral.fits64) {
    leaveLateral(s, lateral.in64);
  } else {
    leaveLateral(s, lateral.inBig);
  }
}

void FastSearches::lateralUpdated(GeneNodeRooted* x, SpeciesNode* s) {
  reference.lateralUpdated(x, s);
  if (!lateralFor(x)) return;
  if (lateral.recipients.builtFor(x)) lateral.recipients.refresh(s);
  if (lateral.cheapest.builtFor(x)) lateral.cheapest.changed(engine, s);
}

template <class C>
void FastSearches::enterLateral(SpeciesNode* s, Walk<C>& w) {
  Lateral& l = lateral;
  SpeciesNode* parent = s->parent();
  bool known = l.inOrder;
  if (parent) {
    known = known && !l.path.empty() && l.path.back() == parent && l.besideKnown[parent->inOrder];
  } else {
    known = known && l.path.empty();
  }
  if (known && parent) {
    MinCountOf<C>& beside = w.beside[s->index];
    beside = w.beside[parent->index];
    const bool second = parent->child(1) == s;
    if (SpeciesNode* sibling = parent->child(second ? 0 : 1)) {
      // A sibling on the left has been walked (and must be finished); one on the right not yet.
      if (second) {
        known = l.left[sibling->inOrder] == l.stamp && beside.offer(w.after[sibling->index]);
      } else {
        known = l.entered[sibling->inOrder] != l.stamp && beside.offer(w.before[sibling->index]);
      }
    }
  } else if (known) {
    w.beside[s->index].clear();
  }
  l.besideKnown[s->inOrder] = known;
  l.entered[s->inOrder] = l.stamp;
  l.path.push_back(s);
}

template <class C>
bool FastSearches::offerOwn(MinCountOf<C>& into, GeneNodeRooted* x, SpeciesNode* y) const {
  C k = 0;
  if (!readCount(engine.countAt(x, y), k)) return false;
  // The node at position 0 is never a recipient.
  return y->position == 0 || into.offer(engine.bestCostAt(x, y), k);
}

template <class C>
void FastSearches::leaveLateral(SpeciesNode* s, Walk<C>& w) {
  Lateral& l = lateral;
  if (l.path.empty() || l.path.back() != s) {
    l.inOrder = false;
    return;
  }
  l.path.pop_back();
  MinCountOf<C>& here = w.after[s->index];
  here.clear();
  if (!offerOwn(here, l.g, s)) return;
  for (int i = 0; i < 2; ++i) {
    SpeciesNode* child = s->child(i);
    if (!child) continue;
    if (l.left[child->inOrder] != l.stamp || !here.offer(w.after[child->index])) return;
  }
  l.left[s->inOrder] = l.stamp;
}

MinCount FastSearches::lateralBestOut(SpeciesNode* s) {
  Lateral& l = lateral;
  if (l.inOrder && !l.path.empty() && l.path.back() == s && l.besideKnown[s->inOrder]) {
    if (!l.fits64) return l.inBig.beside[s->index];
    const MinCount64& in64 = l.in64.beside[s->index];
    return MinCount{in64.min, in64.count};
  }
  if (!l.recipients.builtFor(l.g)) l.recipients.build(l.g);
  return l.recipients.best(s);
}

int FastSearches::bestInCost(GeneNodeRooted* x, SpeciesNode* z) {
  Child* c = childFor(x);
  if (!c) return reference.bestInCost(x, z);
  return c->fits64 ? cappedCost(c->in64.bestIn[z->index]) : cappedCost(c->inBig.bestIn[z->index]);
}

Count FastSearches::getBestInCount(GeneNodeRooted* x, SpeciesNode* z) {
  Child* c = childFor(x);
  if (!c) return reference.getBestInCount(x, z);
  return cappedCount(bestInOf(*c, z));
}

int FastSearches::getBestOut(GeneNodeRooted* x, SpeciesNode* s) {
  if (const MinCount64* best64 = bestOut64(x, s)) return cappedCost(*best64);
  if (fixedTransfers) {
    if (Child* c = childFor(x)) return cappedCost(c->inBig.bestOut[s->index]);
    if (lateralFor(x)) return cappedCost(lateralBestOut(s));
  } else if (MinCount best; distanceBestOut(x, s, best)) {
    return cappedCost(best);
  }
  return reference.getBestOut(x, s);
}

Count FastSearches::getBestOutCount(GeneNodeRooted* x, SpeciesNode* s) {
  if (const MinCount64* best64 = bestOut64(x, s)) return cappedCount(*best64);
  if (fixedTransfers) {
    if (Child* c = childFor(x)) return cappedCount(c->inBig.bestOut[s->index]);
    if (lateralFor(x)) return cappedCount(lateralBestOut(s));
  } else if (MinCount best; distanceBestOut(x, s, best)) {
    return cappedCount(best);
  }
  return reference.getBestOutCount(x, s);
}

const MinCount64* FastSearches::bestOut64(GeneNodeRooted* x, SpeciesNode* s) {
  if (const Child* c = childFor(x)) {
    const MinCount64* row = childBestOut64(*c);
    return row ? &row[s->index] : nullptr;
  }
  if (fixedTransfers) return lateralFor(x) ? lateralBestOut64(s) : nullptr;
  if (!distanceOn || !lateralFor(x) || lateral.distanceKind != Distance::Narrow) return nullptr;
  // The walk's distance summary of s, as distanceBestOut reads it.
  const Lateral& l = lateral;
  if (!l.inOrder || l.path.empty() || l.path.back() != s || !l.besideKnown[s->inOrder])
    return nullptr;
  return &l.rows64.bestOut[s->index];
}

const MinCount64* FastSearches::childBestOut64(const Child& c) const {
  if (fixedTransfers) return c.fits64 ? c.in64.bestOut.data() : nullptr;
  return distanceOn && c.distanceKind == Distance::Narrow ? c.rows64.bestOut.data() : nullptr;
}

ChildSummaries64 FastSearches::childSummaries64() const {
  ChildSummaries64 view;
  if (pass != Pass::Cost) return view;
  for (int i = 0; i < 2; ++i) {
    const Child& c = children[i];
    if (!c.x) continue;
    if (c.fits64) view.bestIn[i] = c.in64.bestIn.data();
    view.bestOut[i] = childBestOut64(c);
  }
  return view;
}

bool FastSearches::bestOutCount64(GeneNodeRooted* x, SpeciesNode* s, uint64_t& count) {
  const MinCount64* best = bestOut64(x, s);
  if (!best) return false;
  count = best->min <= INF ? best->count : 0;
  return true;
}

bool FastSearches::drawUnit64(GeneNodeRooted* x, const MinCount64& best, uint64_t& r) {
  const uint64_t total = best.min <= INF ? best.count : 0;
  if (total < 1) failNoReconciliation(x->treeNumber);
  if (total > DRAW_LIMIT_64) return false;
  r = drawUniform64(engine.generator, total);
  return true;
}

Count FastSearches::drawUnit(GeneNodeRooted* x, const MinCount& best) {
  Count total = cappedCount(best);
  if (total < 1) failNoReconciliation(x->treeNumber);
  engine.randomDraw = engine.getRandom(total);
  return engine.randomDraw;
}

template <class C>
SpeciesNode* FastSearches::descendBestIn(GeneNodeRooted* x,
                                         const std::vector<MinCountOf<C>>& bestIn, SpeciesNode* s,
                                         C r) const {
  SpeciesNode* z = s;
  int64_t target = bestIn[s->index].min;
  while (z) {
    // Preorder: z itself, then child 0's subtree, then child 1's.
    if (engine.bestCostAt(x, z) == target) {
      C own = 0;
      readCount(engine.countAt(x, z), own);  // fits: it is part of a sum that does
      if (r <= own) return z;
      r -= own;
    }
    SpeciesNode* next = nullptr;
    for (int i = 0; i < 2 && !next; ++i) {
      SpeciesNode* child = z->child(i);
      if (!child) continue;
      const int64_t losses = static_cast<int64_t>(child->depth - z->depth) * LCOST;
      const MinCountOf<C>& below = bestIn[child->index];
      if (below.min + losses != target) continue;
      if (r <= below.count) {
        next = child;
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
  // A walk down from s is cheap in a shallow subtree; below a deep one, an index selects at once.
  const bool shallow = c->placements.height(s) <= PlacementIndex::SHALLOW;
  uint64_t r64 = 0;
  if (c->fits64 && shallow && drawUnit64(x, c->in64.bestIn[s->index], r64)) {
    SpeciesNode* chosen = descendBestIn(x, c->in64.bestIn, s, r64);
    if (!chosen) fail("internal error: the best-in summary of a gene node lost a placement");
    return chosen;
  }
  const Count r = drawUnit(x, bestInOf(*c, s));
  SpeciesNode* chosen = nullptr;
  if (shallow) {
    chosen = c->fits64 ? descendBestIn(x, c->in64.bestIn, s, static_cast<uint64_t>(r))
                       : descendBestIn(x, c->inBig.bestIn, s, r);
  } else {
    if (!c->placements.builtFor(x)) c->placements.build(engine, x);
    const int64_t target = c->fits64 ? c->in64.bestIn[s->index].min : c->inBig.bestIn[s->index].min;
    chosen = c->placements.pick(s, target, r);
  }
  if (!chosen) fail("internal error: the best-in summary of a gene node lost a placement");
  return chosen;
}

SpeciesNode* FastSearches::distanceOutTrack(GeneNodeRooted* x, SpeciesNode* s) {
  const MinCount64* best64 = bestOut64(x, s);
  MinCount best;
  if (best64) {
    best = MinCount{best64->min, best64->count};
  } else if (!distanceBestOut(x, s, best)) {
    return reference.getBestOutTrack(x, s);
  }
  uint64_t r64 = 0;
  const bool narrow = best64 && drawUnit64(x, *best64, r64);
  const Count r = narrow ? Count(r64) : drawUnit(x, best);
  Child* child = childFor(x);
  CheapRecipients& cheapest = child ? child->cheapest : lateral.cheapest;
  DistanceState& state = child ? static_cast<DistanceState&>(*child) : lateral;
  // Most picks have one recipient, often the previous pick's: checking it costs no search.
  // Under type 1 the band answers most picks for less, so it goes first there.
  SpeciesNode*& last = state.lastPick;
  const bool lastFirst = TYPE == 2;
  if (lastFirst) {
    if (last && soleRecipient(x, s, last, best)) return last;
    // Where several hold the units, often the previous pick's holders do again.
    const std::vector<int>& holders = state.lastHolders;
    SpeciesNode* y =
        narrow ? amongHolders(x, s, holders, best, r64) : amongHolders(x, s, holders, best, r);
    if (y) return last = y;
  }
  if (ADD > 0) {
    if (!cheapest.builtFor(x)) cheapest.build(engine, x, true, writtenEntries(x));
    if (cheapest.answers(best.min)) {
      SpeciesNode* y =
          narrow ? cheapest.pick(engine, s, best.min, r64) : cheapest.pick(engine, s, best.min, r);
      if (y) return last = y;
    }
  }
  if (!lastFirst && last && soleRecipient(x, s, last, best)) return last;
  const bool walking = !child;
  SpeciesNode* chosen = state.distanceKind == Distance::Narrow
                            ? distancePick(x, s, best.min, r, state.rows64, walking)
                            : distancePick(x, s, best.min, r, state.rowsBig, walking);
  if (!chosen) fail("internal error: the distance summary of a gene node lost a recipient");
  if (lastFirst) distance.lastHolders(state.lastHolders);
  return last = chosen;
}

SpeciesNode* FastSearches::getBestOutTrack(GeneNodeRooted* x, SpeciesNode* s) {
  // Apart: the fixed-cost picks run faster without the distance-dependent ones' code.
  if (!fixedTransfers) return distanceOutTrack(x, s);
  Child* c = childFor(x);
  if (!c && !lateralFor(x)) return reference.getBestOutTrack(x, s);
  RecipientIndex& recipients = c ? c->recipients : lateral.recipients;
  CheapRecipients& cheapest = c ? c->cheapest : lateral.cheapest;
  const MinCount64* best64 = bestOut64(x, s);
  uint64_t r64 = 0;
  if (best64 && drawUnit64(x, *best64, r64)) {
    return recipientAt(x, s, best64->min, r64, recipients, cheapest);
  }
  const MinCount best = c ? bestOutOf(*c, s) : lateralBestOut(s);
  return recipientAt(x, s, best.min, drawUnit(x, best), recipients, cheapest);
}

const MinCount64* FastSearches::lateralBestOut64(SpeciesNode* s) const {
  const Lateral& l = lateral;
  if (!l.fits64 || !l.inOrder || l.path.empty() || l.path.back() != s) return nullptr;
  return l.besideKnown[s->inOrder] ? &l.in64.beside[s->index] : nullptr;
}

template <class R>
SpeciesNode* FastSearches::recipientAt(GeneNodeRooted* x, SpeciesNode* s, int64_t target, R r,
                                       RecipientIndex& recipients, CheapRecipients& cheapest) {
  if (!cheapest.builtFor(x)) cheapest.build(engine, x, false, writtenEntries(x));
  SpeciesNode* chosen = cheapest.answers(target) ? cheapest.pick(engine, s, target, r) : nullptr;
  if (!chosen && !recipients.builtFor(x) && cheapest.mayScan()) {
    chosen = cheapest.scan(engine, s, target, r);
  } else if (!chosen) {
    if (!recipients.builtFor(x)) recipients.build(x);
    chosen = recipients.pick(s, target, Count(r));
  }
  if (!chosen) fail("internal error: the best-out summary of a gene node lost a recipient");
  return chosen;
}
