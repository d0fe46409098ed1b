#pragma once

#include <vector>

#include "tree/GeneTreeRooted.h"
#include "tree/SpeciesTree.h"

class Input;
struct SpeciesMap;

/// The species tree and the gene trees of one input.
class TreeSet {
 public:
  TreeSet() = default;
  TreeSet(const TreeSet&) = delete;
  TreeSet& operator=(const TreeSet&) = delete;
  virtual ~TreeSet();

  /// With reroot, gene trees may be unrooted ("[&U]") and a gene root may trifurcate.
  void readTrees(Input& input, bool noTX, bool reroot = false);
  /// Ties every gene leaf to its species leaf: the species named by speciesMap when one is set,
  /// else the label up to its first '_'.
  void createLeafMapping();

  SpeciesTree* speciesTree = nullptr;
  std::vector<GeneTreeRooted*> geneTrees;
  /// The mapping file's species for each gene leaf label; not owned, null to map by label prefix.
  const SpeciesMap* speciesMap = nullptr;
};
