#pragma once

#include <ostream>

#include "tree/GeneNode.h"
#include "tree/TreeIO.h"

class GeneTreeRooted : public TreeIO<Tree<GeneNodeRooted, NamedGeneNodeRooted>> {
 public:
  /// Writes the gene subtree below node; inner nodes are written as "m" and index + 1.
  void genesubtree2newickDFS(std::ostream& os, GeneNodeRooted*& node);

  bool isRooted = false;
};

extern template class TreeIO<Tree<GeneNodeRooted, NamedGeneNodeRooted>>;
