/*
 * Numbers the species nodes in order, writes the tree as Newick text and lists its nodes
 * bottom-up. The numbering and the writer recurse through child 0 and child 1, while the listing
 * keeps its own stack. The writer steps through additional nodes and dummy leaves, which the other
 * two treat like other nodes.
 */
#include "tree/SpeciesTree.h"

void SpeciesTree::establishOrderDFS(SpeciesNode* node, int& counter) {
  node->minOrder = counter;
  if (node->child(0)) {
    establishOrderDFS(node->child(0), counter);
    ++counter;
  }
  // Child 0's subtree is numbered below this node and child 1's above it: a node with two leaves,
  // entered at 0, gives them 0 and 2 and takes 1, with range 0 to 2.
  node->inOrder = counter;
  if (node->child(1)) {
    ++counter;
    establishOrderDFS(node->child(1), counter);
  }
  node->maxOrder = counter;
}

void SpeciesTree::subtree2newickDFS(std::ostream& os, SpeciesNode*& node) {
  if (!node) return;
  // Additional nodes and dummy leaves are not part of the tree the user wrote.
  SpeciesNode* visible = node;
  while (visible->isAdditional || visible->isDummyLeaf) {
    visible = visible->child(0);
    if (!visible) return;
  }
  if (visible->child(0) || visible->child(1)) {
    os << "(";
    subtree2newickDFS(os, visible->child(0));
    if (visible->child(1)) os << ",";
    subtree2newickDFS(os, visible->child(1));
    os << ")";
  }
  if (auto* named = dynamic_cast<NamedSpeciesNode*>(visible)) {
    namednode2newick(os, *named);
  } else {
    node2newick(os, *visible);
  }
}

std::vector<SpeciesNode*> SpeciesTree::postOrder() const {
  std::vector<SpeciesNode*> order;
  std::vector<std::pair<SpeciesNode*, int>> open;
  if (root) open.push_back({root, 0});
  while (!open.empty()) {
    auto& [node, next] = open.back();
    if (next < 2) {
      // next is advanced before the push, which may move the stack's storage and leave node and
      // next dangling.
      SpeciesNode* child = node->child(next++);
      if (child) open.push_back({child, 0});
      continue;
    }
    order.push_back(node);
    open.pop_back();
  }
  return order;
}
