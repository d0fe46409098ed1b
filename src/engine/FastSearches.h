#pragma once

#include <vector>

#include "engine/Cost.h"
#include "engine/FastMinCount.h"
#include "engine/FastRecipients.h"
#include "engine/PositionRuns.h"
#include "engine/ReferenceSearches.h"
#include "engine/Searches.h"

/// The searches from per-gene-node summaries instead of scans. During the cost pass of g, each
/// child x of g has its best-in minima for every species subtree (one bottom-up sweep) and its
/// best-out minima for every species node (one top-down sweep over the sibling subtrees); during
/// the TL/TX pass of g, where g's own row changes as the species post-order goes, the best-out
/// minima follow the walk through the enter/leave hooks. Track picks descend the species tree (in
/// searches) or a position index (out searches). Distance-dependent transfer costs and any gene
/// node outside these passes go to the reference scans, which also define every result here.
class FastSearches : public Searches {
 public:
  explicit FastSearches(DTLreconciliation& owner);

  void prepareSpecies() override;
  void beginCostPass(GeneNodeRooted* g) override;
  void beginLateralPass(GeneNodeRooted* g) override;
  void enterSpecies(SpeciesNode* s) override;
  void leaveSpecies(SpeciesNode* s) override;
  void lateralUpdated(GeneNodeRooted* x, SpeciesNode* s) override;
  void geneNodeDone(GeneNodeRooted* g) override;

  int bestInCost(GeneNodeRooted* x, SpeciesNode* z) override;
  Count getBestInCount(GeneNodeRooted* x, SpeciesNode* z) override;
  int getBestOut(GeneNodeRooted* x, SpeciesNode* s) override;
  Count getBestOutCount(GeneNodeRooted* x, SpeciesNode* s) override;
  SpeciesNode* getBestInTrack(GeneNodeRooted* x, SpeciesNode* s) override;
  SpeciesNode* getBestOutTrack(GeneNodeRooted* x, SpeciesNode* s) override;

 private:
  enum class Pass { None, Cost, Lateral };

  /// What the cost pass of g keeps for one child x of g; valid while x's rows do not change.
  struct Child {
    explicit Child(FastSearches& owner) : recipients(owner.engine, owner.runs) {}
    GeneNodeRooted* x = nullptr;
    std::vector<MinCount> bestIn;   ///< over the subtree of z, losses counted from z
    std::vector<MinCount> bestOut;  ///< over the nodes unrelated to s
    RecipientIndex recipients;      ///< built on the first out-track
  };

  /// The TL/TX pass of g. At each species node s of the walk, the nodes unrelated to s are the
  /// subtrees beside its ancestors' path: those on the left are finished (current values), those on
  /// the right not yet started (values of the cost pass).
  struct Lateral {
    explicit Lateral(FastSearches& owner) : recipients(owner.engine, owner.runs) {}
    GeneNodeRooted* g = nullptr;
    std::vector<MinCount> before;  ///< subtree minima as the cost pass left them
    std::vector<MinCount> after;   ///< subtree minima once the walk has left the subtree
    std::vector<MinCount> beside;  ///< best-out minima of the nodes on the walk's path
    std::vector<char> besideKnown;
    std::vector<unsigned> entered, left;  ///< pass stamp when the walk entered / left a node
    unsigned stamp = 0;
    bool inOrder = true;  ///< the hooks came as a post-order walk
    std::vector<SpeciesNode*> path;
    RecipientIndex recipients;
  };

  void prepareIfNeeded();
  Child* childFor(const GeneNodeRooted* x);
  bool lateralFor(const GeneNodeRooted* x) const { return pass == Pass::Lateral && lateral.g == x; }

  void fillBestIn(Child& c);
  void fillBestOut(Child& c);
  /// Bottom-up minima of x's cheaper cost over every subtree, position 0 left out.
  void fillSubtreeMinima(GeneNodeRooted* x, std::vector<MinCount>& sub);
  void offerOwn(MinCount& into, GeneNodeRooted* x, SpeciesNode* y) const;

  void enterLateral(SpeciesNode* s);
  void leaveLateral(SpeciesNode* s);
  MinCount lateralBestOut(SpeciesNode* s);

  SpeciesNode* descendBestIn(const Child& c, SpeciesNode* s, Count r) const;
  /// One draw of r from 1..total, as every track search makes.
  Count drawUnit(GeneNodeRooted* x, const MinCount& best);

  ReferenceSearches reference;
  PositionRuns runs;
  const SpeciesTree* preparedFor = nullptr;
  std::vector<SpeciesNode*> postOrder;  ///< child 0's subtree, child 1's subtree, the node
  Pass pass = Pass::None;
  bool fixedTransfers = true;  ///< transfer cost type 0: no distance extra
  Child children[2];
  Lateral lateral;
  std::vector<MinCount> scratch;
};
