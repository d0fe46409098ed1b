/*
 * Maps each gene tree leaf to a species tree leaf by name. It first indexes the species leaves,
 * then finds the species of each gene label, from the map if there is one and else from the label
 * itself, and stores the matching node in primaryMapping. An unlabelled leaf, an unmapped gene or
 * an unknown species ends the run, so afterwards every gene leaf has a mapping.
 */
#include <string>
#include <unordered_map>

#include "base/Fatal.h"
#include "treeset/SpeciesMap.h"
#include "treeset/TreeSet.h"

namespace {

/// The species the map gives a leaf of gene tree t (0-based); ends the process if it gives none.
const std::string& mappedSpecies(const SpeciesMap& map, const std::string& label, std::size_t t) {
  const std::string* species = map.speciesOf(label);
  if (!species) {
    fail("leaf \"" + label + "\" of gene tree " + std::to_string(t + 1) +
         " is not in the map file " + map.fileName);
  }
  return *species;
}

}  // namespace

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
      // Without a map the part before the first '_' is the species: "A_x_1" gives "A", and a label
      // with no '_' is used whole.
      named->speciesName =
          speciesMap ? mappedSpecies(*speciesMap, label, t) : label.substr(0, label.find('_'));
      auto found = speciesByName.find(named->speciesName);
      if (found == speciesByName.end()) {
        fail("species \"" + named->speciesName + "\" is not covered in the species tree");
      }
      leaf->primaryMapping = found->second;
    }
  }
}
