/*
 * Builds random and caterpillar trees as Newick text. Random trees grow from the leaves up:
 * finished parts are drawn from a list, joined in brackets and put back until one is left. Species
 * and gene trees differ only in the labels they start from. The order of the draws decides the
 * result, so a change to it gives other trees for the same seed.
 */
#include "support/RandomTrees.h"

#include <algorithm>
#include <boost/random/uniform_int_distribution.hpp>
#include <cstddef>
#include <utility>

// lo must not exceed hi, which the distribution requires.
int uniform(Rng& rng, int lo, int hi) {
  return boost::random::uniform_int_distribution<int>(lo, hi)(rng);
}

std::string randomTree(Rng& rng, std::vector<std::string> labels, int maxChildren) {
  // A round takes out at least two parts and puts one back, so the list shrinks until one part
  // remains. An empty list would skip the loop and break the access to labels[0] below.
  while (labels.size() > 1) {
    const int parts = static_cast<int>(labels.size());
    int k = 2;
    // The draw comes last in the condition, so none is used up when a polytomy is not possible.
    // Moving it forward would change the trees that the seeds give.
    if (maxChildren > 2 && parts >= 3 && uniform(rng, 0, 2) == 0) {
      // Both limits count: with at most 6 children and 4 parts left, k is 3 or 4.
      k = uniform(rng, 3, std::min(maxChildren, parts));
    }
    std::string joined = "(";
    for (int j = 0; j < k; ++j) {
      // The range follows the shrinking list, so a part already taken cannot be drawn again.
      const std::size_t pick = uniform(rng, 0, static_cast<int>(labels.size()) - 1);
      if (j > 0) joined += ',';
      joined += labels[pick];
      // The last part takes the place of the one taken: no shifting, so large trees stay cheap.
      if (pick + 1 < labels.size()) labels[pick] = std::move(labels.back());
      labels.pop_back();
    }
    joined += ')';
    labels.push_back(std::move(joined));
  }
  std::string& tree = labels[0];
  // Only a single label reaches this point without brackets: s0 becomes (s0); at the end.
  if (tree[0] != '(') tree = "(" + tree + ")";
  return tree + ";";
}

std::vector<std::string> speciesLabels(int leaves) {
  std::vector<std::string> labels;
  for (int i = 0; i < leaves; ++i) labels.push_back("s" + std::to_string(i));
  return labels;
}

std::string randomSpeciesTree(Rng& rng, int leaves, int maxChildren) {
  return randomTree(rng, speciesLabels(leaves), maxChildren);
}

std::string caterpillarSpeciesTree(int leaves) {
  if (leaves < 2) return "(s0);";
  // Built left to right, so that 100,000 leaves stay linear.
  std::string tree(leaves - 1, '(');
  tree += "s0";
  // Each step closes one of the brackets opened at the front: 3 leaves start as ((s0 and become
  // ((s0,s1),s2).
  for (int i = 1; i < leaves; ++i) tree += ",s" + std::to_string(i) + ")";
  return tree + ";";
}

std::string randomGeneTree(Rng& rng, int species, int leaves, int maxChildren) {
  std::vector<std::string> labels;
  for (int i = 0; i < leaves; ++i) {
    // The running number keeps the labels distinct when a species is drawn more than once.
    labels.push_back("s" + std::to_string(uniform(rng, 0, species - 1)) + "_" + std::to_string(i));
  }
  return randomTree(rng, std::move(labels), maxChildren);
}
