#pragma once

// An engine that has read its trees from Newick text and prepared the species tree as the run
// does; the tests then compute gene nodes or fill cost rows by hand.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "base/Settings.h"
#include "engine/DTLreconciliation.h"
#include "engine/ReferenceSearches.h"
#include "support/SettingsGuard.h"
#include "support/TreeHelpers.h"
#include "treeio/Input.h"

/// Reads the trees of text into engine and prepares it as the run does, with searches of kind.
inline void prepareEngine(DTLreconciliation& engine, const std::string& text, bool noTX,
                          DTLreconciliation::SearchKind kind) {
  std::istringstream stream(text);
  Input input(stream);
  engine.readTrees(input, noTX);
  engine.createLeafMapping();
  engine.prepareSpeciesTree(noTX);
  engine.searchKind = kind;
  engine.searches = engine.makeSearches();
  engine.searches->prepareSpecies();
}

class EngineTest : public ::testing::Test {
 protected:
  // First, so that the settings are the defaults before the engine exists and until it is gone.
  SettingsGuard settings;

  /// Reads the species tree and the gene trees, maps the leaves, numbers the species tree and sets
  /// its depths; the searches are the reference scans.
  void load(const std::string& text, bool noTX) {
    std::istringstream stream(text);
    Input input(stream);
    engine.readTrees(input, noTX);
    engine.createLeafMapping();
    engine.prepareSpeciesTree(noTX);
    auto searches = std::make_unique<ReferenceSearches>(engine);
    reference = searches.get();
    engine.searches = std::move(searches);
  }

  /// Opens gene tree k as the run does before computing it: numbered, with fresh, empty tables.
  void openTables(int k) { engine.openGeneTree(*engine.geneTrees[k], k, false); }

  /// Gives gene node x a cost row: INF and count 0 everywhere.
  CostRow& blankRow(GeneNodeRooted* x) {
    engine.costRows[x->index] =
        std::make_unique<CostRow>(static_cast<int>(engine.speciesTree->nodes.size()));
    return *engine.costRows[x->index];
  }

  SpeciesNode* species(const std::string& name) {
    SpeciesNode* s = findNode(*engine.speciesTree, name);
    EXPECT_NE(s, nullptr) << name;
    return s;
  }
  GeneNodeRooted* gene(int k, const std::string& name) {
    GeneNodeRooted* g = findNode(*engine.geneTrees[k], name);
    EXPECT_NE(g, nullptr) << name;
    return g;
  }
  GeneNodeRooted* geneRoot(int k) { return engine.geneTrees[k]->root; }

  DTLreconciliation engine;
  ReferenceSearches* reference = nullptr;
};
