/*
 * Builds a species tree from the records the shared parser leaves, wrapping each node in extra
 * ones. A record's node v becomes child 0 of an additional node a, whose child 1 is a dummy leaf
 * d, and a takes v's place under the parent. Every branch of the resolved tree thus carries an
 * additional node, and one more stands above the parsed root as the new root.
 */
#include <string>

#include "base/Fatal.h"
#include "tree/SpeciesTree.h"
#include "treeio/Input.h"

// Unnamed records draw on two counters: in a new tree "(A,B);" the root becomes n1, the additional
// nodes e1 to e3 and the dummy leaves e4 to e6.
void SpeciesTree::createNode(TempNode& record, int kind) {
  std::string name = record.name;
  if (name.empty()) {
    name = kind == 0 ? "n" + std::to_string(nextInternalNumber++)
                     : "e" + std::to_string(nextAdditionalNumber++);
  }
  record.node = new NamedSpeciesNode(name);
}

bool SpeciesTree::stream2Speciestree(Input& in) {
  input = &in;
  char c;
  if (!in.nextAnyChar(c)) return false;
  if (c != '(') fail("problem in the tree expression " + in.getPos());
  return stream2Speciestree(c, in);
}

bool SpeciesTree::stream2Speciestree(char& c, Input& in) {
  readRecords(c, in);
  buildSpeciesTree();
  tempNodes.clear();
  return true;
}

bool SpeciesTree::buildSpeciesTree() {
  resolveMultifurcations();
  const std::size_t n = tempNodes.size();
  // Records n + j and 2n + j are the additional node and the dummy leaf of record j.
  tempNodes.resize(3 * n);
  for (std::size_t j = 0; j < 3 * n; ++j) {
    createNode(tempNodes[j], j < n ? 0 : 1);
    tempNodes[j].node->branchLength = tempNodes[j].branchLength;
    nodes.push_back(tempNodes[j].node);
  }
  for (std::size_t j = 0; j < n; ++j) {
    SpeciesNode* v = tempNodes[j].node;
    SpeciesNode* a = tempNodes[n + j].node;
    SpeciesNode* d = tempNodes[2 * n + j].node;
    v->isAdditional = false;
    v->isDummyLeaf = false;
    a->isAdditional = true;
    d->isDummyLeaf = true;
    if (tempNodes[j].parentIndex == -1) {
      root = a;
      a->parent() = nullptr;
    } else {
      linkToParent(static_cast<int>(j), a, tempNodes[tempNodes[j].parentIndex].node);
    }
    v->parent() = a;
    a->child(0) = v;
    a->child(1) = d;
    d->parent() = a;
  }
  for (SpeciesNode* node : nodes) {
    // Dummy leaves count as leaves here, next to the parsed ones.
    if (node->isLeaf() && !node->isAdditional) leaves.push_back(node);
  }
  return true;
}
