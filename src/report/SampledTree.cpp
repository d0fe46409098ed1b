#include "report/SampledTree.h"

#include <algorithm>

#include "tree/GeneNode.h"

SpeciesNode* parsedLocation(SpeciesNode* s) {
  if (s->isAdditional) return s->child(0);
  if (s->isDummyLeaf) return s->parent()->child(0);
  return s;
}

SpeciesNode* parsedRoot(SpeciesNode* root) { return root->isAdditional ? root->child(0) : root; }

SpeciesNode* parsedChild(SpeciesNode* v, int i) {
  SpeciesNode* c = v->child(i);
  return c && c->isAdditional ? c->child(0) : c;
}

const char* eventName(int8_t event) {
  switch (event) {
    case EVENT_SPECIATION:
      return "speciation";
    case EVENT_DUPLICATION:
      return "duplication";
    case EVENT_TRANSFER:
      return "transfer";
    default:
      return "leaf";
  }
}

std::string geneNodeName(GeneNodeRooted* g) {
  if (g->isLeaf()) {
    const std::string* label = geneLabel(g);
    return label ? *label : std::string();
  }
  return "m" + std::to_string(g->index + 1);
}

SampledTree::SampledTree(const DTLreconciliation& owner, GeneNodeRooted* geneRootNode,
                         int treeIndexValue)
    : engine(owner),
      geneRoot(geneRootNode),
      treeIndex(treeIndexValue),
      nodes(static_cast<std::size_t>(owner.geneNodeCount)) {}

void SampledTree::leaf(GeneNodeRooted* g) {
  SampledNode& node = nodes[g->index];
  node.gene = g;
  node.species = g->primaryMapping;
  order.push_back(g);
}

void SampledTree::placement(GeneNodeRooted* g, SpeciesNode* s, const PlacementChoice& record) {
  SampledNode& node = nodes[g->index];
  node.gene = g;
  node.event = record.event;
  node.species = s;
  if (record.event == EVENT_TRANSFER) node.recipient = engine.speciesAt(record.recipient());
  // Children are walked (and recorded) before their parent, so their arrivals can be set now.
  sendChild(g->child(0), s, engine.speciesAt(record.leftSpecies), record.event);
  sendChild(g->child(1), s, engine.speciesAt(record.rightSpecies), record.event);
  order.push_back(g);
}

void SampledTree::lateral(GeneNodeRooted* g, SpeciesNode* s, SpeciesNode* recipient) {
  // The walk meets a chain from its far end back: the last step first.
  std::vector<LateralStep>& steps = nodes[g->index].laterals;
  steps.insert(steps.begin(), LateralStep{s, recipient});
}

void SampledTree::sendChild(GeneNodeRooted* c, SpeciesNode* s, SpeciesNode* t, int8_t event) {
  SampledNode& child = nodes[c->index];
  child.arrival = t;
  if (event == EVENT_TRANSFER) {
    if (!s->contains(t)) {
      child.arrivedByTransfer = true;
      return;
    }
    descend(s, t, child.passes);
    return;
  }
  if (t == s) return;  // a duplication keeps this copy on s
  SpeciesNode* z = s->child(0)->contains(t) ? s->child(0) : s->child(1);
  // A duplicated copy that descends into one subtree of s loses the other side at s.
  if (event == EVENT_DUPLICATION)
    child.passes.push_back(LossPass{s, z == s->child(0) ? s->child(1) : s->child(0)});
  descend(z, t, child.passes);
}

void SampledTree::descend(SpeciesNode* z, SpeciesNode* t, std::vector<LossPass>& passes) {
  // One loss per depth level passed, as the best-in search charges them: an additional node shares
  // the depth of the parsed node below it, so stepping onto that node costs nothing.
  std::vector<LossPass> up;
  for (SpeciesNode* c = t; c != z; c = c->parent()) {
    SpeciesNode* p = c->parent();
    if (c->depth > p->depth)
      up.push_back(LossPass{p, p->child(0) == c ? p->child(1) : p->child(0)});
  }
  passes.insert(passes.end(), up.rbegin(), up.rend());
}

int SampledTree::lossCount() const {
  int losses = 0;
  for (const SampledNode& node : nodes) losses += static_cast<int>(node.passes.size());
  return losses;
}
