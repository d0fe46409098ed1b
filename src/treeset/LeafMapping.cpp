#include <string>
#include <unordered_map>

#include "base/Fatal.h"
#include "treeset/TreeSet.h"

void TreeSet::createLeafMapping() {
  std::unordered_map<std::string, SpeciesNode*> speciesByName;
  for (SpeciesNode* leaf : speciesTree->leaves) {
    const std::string& name = speciesName(leaf);
    if (!speciesByName.emplace(name, leaf).second) fail("\"" + name + "\" is not a unique species");
  }
  for (std::size_t t = 0; t < geneTrees.size(); ++t) {
    for (GeneNodeRooted* leaf : geneTrees[t]->leaves) {
      auto* named = dynamic_cast<NamedGeneNodeRooted*>(leaf);
      if (!named) fail("gene tree " + std::to_string(t + 1) + " has a leaf without a label");
      const std::string& label = named->name();
      named->speciesName = label.substr(0, label.find('_'));
      auto found = speciesByName.find(named->speciesName);
      if (found == speciesByName.end()) {
        fail("species \"" + named->speciesName + "\" is not covered in the species tree");
      }
      leaf->primaryMapping = found->second;
    }
  }
}
