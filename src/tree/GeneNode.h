#pragma once

#include <string>

#include "tree/NodeID.h"
#include "tree/SpeciesNode.h"
#include "tree/TreeNode.h"

template <class S>
struct PrimaryMappingRooted {
  S* primaryMapping = nullptr;
};

class GeneNodeRooted : public TreeNodeRooted<GeneNodeRooted>,
                       public PrimaryMappingRooted<SpeciesNode> {
 public:
  int index = 0;  ///< position in the gene tree's nodes list; the row of the engine's tables
  int treeNumber = 0;
  GeneNodeRooted* leftmostLeaf = nullptr;
  GeneNodeRooted* rightmostLeaf = nullptr;
};

/// A gene node with a non-empty label.
class NamedGeneNodeRooted : public GeneNodeRooted, public NodeID {
 public:
  explicit NamedGeneNodeRooted(const std::string& name) : NodeID(name) {}

  std::string speciesName;
};

/// The node's label, or nullptr when it has none.
inline const std::string* geneLabel(GeneNodeRooted* g) {
  auto* named = dynamic_cast<NamedGeneNodeRooted*>(g);
  return named ? &named->name() : nullptr;
}

inline const std::string& speciesName(SpeciesNode* s) {
  return static_cast<NamedSpeciesNode*>(s)->name();
}
