#pragma once

#include <ostream>
#include <utility>
#include <vector>

#include "tree/SpeciesNode.h"
#include "tree/TreeIO.h"

class SpeciesTree : public TreeIO<Tree<SpeciesNode, NamedSpeciesNode>> {
 public:
  void createNode(TempNode& record, int kind) override;

  /// Every node after its subtree (child 0's subtree, child 1's, the node); iterative, so that a
  /// deep tree needs no deep stack.
  std::vector<SpeciesNode*> postOrder() const;

  /// In-order numbering of the subtree of node; see Order.
  void establishOrderDFS(SpeciesNode* node, int& counter);

  /// Reads a species tree and adds the additional nodes and dummy leaves.
  bool stream2Speciestree(Input& in);
  bool stream2Speciestree(char& c, Input& in);
  bool buildSpeciesTree();

  /// Writes the parsed tree below node; additional nodes and dummy leaves are invisible.
  void subtree2newickDFS(std::ostream& os, SpeciesNode*& node);

  unsigned int nextInternalNumber = 1;
  unsigned int nextAdditionalNumber = 1;
};

extern template class TreeIO<Tree<SpeciesNode, NamedSpeciesNode>>;
