#pragma once

#include <vector>

#include "tree/GeneTreeRooted.h"
#include "tree/SpeciesTree.h"

class Input;

/// The species tree and the gene trees of one input.
class TreeSet {
 public:
  TreeSet() = default;
  TreeSet(const TreeSet&) = delete;
  TreeSet& operator=(const TreeSet&) = delete;
  virtual ~TreeSet();

  /// With reroot, gene trees may be unrooted ("[&U]") and a gene root may trifurcate.
  void readTrees(Input& input, bool noTX, bool reroot = false);
  void createLeafMapping();

  SpeciesTree* speciesTree = nullptr;
  std::vector<GeneTreeRooted*> geneTrees;
};
