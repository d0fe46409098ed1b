#pragma once

#include <cstdint>

#include "engine/Cost.h"
#include "engine/MinCount.h"

class DTLreconciliation;
class GeneNodeRooted;
class SpeciesNode;

/// The searches the cost recurrences ask for: the best placement of gene node x in the subtree of
/// species node z (losses included), the best recipient of x leaving s sideways (transfer-type
/// extra included), and the two track picks that draw one optimal species node for them. Two
/// implementations exist: straightforward scans (the reference) and an indexed version; both must
/// give the same costs, counts and picks, and draw the same random numbers in the same order.
/// The 64-bit best-in summaries (over each species subtree, losses counted) and best-out
/// summaries (beside each species node) of the two gene children in a cost pass, by species index.
/// They give exactly what bestInCost, getBestInCount, getBestOut and getBestOutCount answer.
struct ChildSummaries64 {
  const MinCount64* bestIn[2] = {nullptr, nullptr};
  const MinCount64* bestOut[2] = {nullptr, nullptr};
};

class Searches {
 public:
  explicit Searches(DTLreconciliation& owner) : engine(owner) {}
  virtual ~Searches() = default;

  /// Called once per run after the species tree is numbered and its depths are set.
  virtual void prepareSpecies() {}
  /// Called before the cost pass of g; the rows of g's children are complete.
  virtual void beginCostPass(GeneNodeRooted* /*g*/) {}
  /// Called before the TL/TX pass of g; g's cost pass is complete.
  virtual void beginLateralPass(GeneNodeRooted* /*g*/) {}
  /// Called by both species post-orders on entering s (before its children) and on leaving it
  /// (after its own cell). Lets an index mask the current ancestors. The cost pass may leave out
  /// a whole subtree whose cells no reconciliation reaches; neither hook is called there.
  virtual void enterSpecies(SpeciesNode* /*s*/) {}
  /// False when enterSpecies and leaveSpecies do nothing during a cost pass, which may then leave
  /// them out.
  virtual bool followsCostPass() const { return true; }
  virtual void leaveSpecies(SpeciesNode* /*s*/) {}
  /// Called by the TL/TX pass after it changed the lateral cost or the count of (x, s).
  virtual void lateralUpdated(GeneNodeRooted* /*x*/, SpeciesNode* /*s*/) {}
  /// Called after g's TL/TX pass (or its cost pass when TL is off): g's rows are final.
  virtual void geneNodeDone(GeneNodeRooted* /*g*/) {}

  virtual int bestInCost(GeneNodeRooted* x, SpeciesNode* z) = 0;
  virtual Count getBestInCount(GeneNodeRooted* x, SpeciesNode* z) = 0;
  virtual int getBestOut(GeneNodeRooted* x, SpeciesNode* s) = 0;
  virtual Count getBestOutCount(GeneNodeRooted* x, SpeciesNode* s) = 0;

  /// getBestOutCount in 64 bits, where the implementation holds it so; false (and count unset)
  /// otherwise.
  virtual bool bestOutCount64(GeneNodeRooted* /*x*/, SpeciesNode* /*s*/, uint64_t& /*count*/) {
    return false;
  }

  /// During a cost pass: the 64-bit summaries the counts above come from, for the cells to read
  /// directly. Any part may be null.
  virtual ChildSummaries64 childSummaries64() const { return {}; }

  /// Draws one optimal node of the subtree of s for x (one getRandom call).
  virtual SpeciesNode* getBestInTrack(GeneNodeRooted* x, SpeciesNode* s) = 0;
  /// Draws one optimal recipient for x leaving s (one getRandom call).
  virtual SpeciesNode* getBestOutTrack(GeneNodeRooted* x, SpeciesNode* s) = 0;

 protected:
  DTLreconciliation& engine;
};
