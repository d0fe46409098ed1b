#pragma once

#include <cstdint>
#include <vector>

#include "engine/Cost.h"
#include "engine/MinCount.h"
#include "engine/ReferenceSearches.h"
#include "engine/Searches.h"
#include "engine/fast/CheapRecipients.h"
#include "engine/fast/DistanceBuckets.h"
#include "engine/fast/DistanceLevels.h"
#include "engine/fast/LowestAncestors.h"
#include "engine/fast/PlacementIndex.h"
#include "engine/fast/PositionRuns.h"
#include "engine/fast/RecipientIndex.h"

/// The searches from per-gene-node summaries instead of scans. During the cost pass of g, each
/// child x of g has its best-in minima for every species subtree (one bottom-up sweep) and its
/// best-out minima for every species node (one top-down sweep over the sibling subtrees); during
/// the TL/TX pass of g, where g's own row changes as the species post-order goes, the best-out
/// minima follow the walk through the enter/leave hooks. Track picks descend the species tree (in
/// searches) or a position index (out searches). Distance-dependent transfer costs (types 1 and 2)
/// keep their best-out summaries in distance buckets (DistanceLevels).
/// Any gene node outside these passes, and whatever the summaries cannot hold, goes to the
/// reference scans, which also define every result here. The other summaries use 64-bit counts
/// while no sum overflows, and Count otherwise.
class FastSearches : public Searches {
 public:
  explicit FastSearches(DTLreconciliation& owner);

  void prepareSpecies() override;
  void beginCostPass(GeneNodeRooted* g) override;
  void beginLateralPass(GeneNodeRooted* g) override;
  void enterSpecies(SpeciesNode* s) override;
  bool followsCostPass() const override { return false; }
  void leaveSpecies(SpeciesNode* s) override;
  void lateralUpdated(GeneNodeRooted* x, SpeciesNode* s) override;
  void geneNodeDone(GeneNodeRooted* g) override;

  int bestInCost(GeneNodeRooted* x, SpeciesNode* z) override;
  Count getBestInCount(GeneNodeRooted* x, SpeciesNode* z) override;
  int getBestOut(GeneNodeRooted* x, SpeciesNode* s) override;
  Count getBestOutCount(GeneNodeRooted* x, SpeciesNode* s) override;
  ChildSummaries64 childSummaries64() const override;
  bool bestOutCount64(GeneNodeRooted* x, SpeciesNode* s, uint64_t& count) override;
  SpeciesNode* getBestInTrack(GeneNodeRooted* x, SpeciesNode* s) override;
  SpeciesNode* getBestOutTrack(GeneNodeRooted* x, SpeciesNode* s) override;

 private:
  enum class Pass { None, Cost, Lateral };

  /// Which distance summaries are valid: none, those with 64-bit counts, or those with Count.
  enum class Distance { None, Narrow, Wide };
  template <class C>
  struct DistanceRows {
    DistanceLevels::Levels<C> levels;  ///< level arrays of every subtree
    DistanceLevels::Levels<C> after;   ///< TL/TX pass: level arrays once the walk has left
    DistanceLevels::Outs<C> outs;      ///< out arrays (fillBestOut(); TL/TX pass: the walk's path)
    DistanceLevels::Outs<C> bestOut;   ///< per species node
    DistanceLevels::Outs<C> near;      ///< per out array: its part that pays no ADD
    std::vector<unsigned char> tails;  ///< per out array: 1 while only its tail is written
    /// TL/TX pass: the deep buckets of the path's sliding out arrays (DistanceLevels::outFront()),
    /// and per array of the path its front (-1 where it does not slide) and the buckets its own
    /// array holds.
    DistanceLevels::Outs<C> outBlock;
    std::vector<int> outFront, outHeld;
    DistanceLevels::Stepped stepped;  ///< a child's: the out arrays its picks stepped down to
    /// Gives back the memory of the arrays, which no pass reads until they are filled again.
    void release() {
      for (auto* v : {&levels.buckets, &after.buckets, &outs})
        std::vector<MinCountOf<C>>().swap(*v);
    }
  };

  /// What a child of the cost pass and the TL/TX walk each keep of the distance summaries.
  struct DistanceState {
    SpeciesNode* lastPick = nullptr;  ///< the last distance-dependent out-track pick
    std::vector<int> lastHolders;     ///< positions of the last distance pick's holders
    bool lastWide = false;            ///< the last distance summaries were wide
    Distance distanceKind = Distance::None;
    /// The walk's: levels as the cost pass left them, after, out arrays of the walk's path,
    /// best-out minima of the path.
    DistanceRows<uint64_t> rows64;
    DistanceRows<Count> rowsBig;
  };

  template <class C>
  struct Summaries {
    std::vector<MinCountOf<C>> bestIn;   ///< over the subtree of z, losses counted from z
    std::vector<MinCountOf<C>> bestOut;  ///< over the nodes unrelated to s
  };

  /// What the cost pass of g keeps for one child x of g; valid while x's rows do not change.
  struct Child : DistanceState {
    explicit Child(FastSearches& owner)
        : recipients(owner.engine, owner.runs), far(recipients, owner.runs) {}
    GeneNodeRooted* x = nullptr;
    bool fits64 = false;  ///< the 64-bit summaries are the valid ones
    Summaries<uint64_t> in64;
    Summaries<Count> inBig;
    RecipientIndex recipients;  ///< built on the first out-track the cheapest nodes do not answer
    CheapRecipients cheapest;   ///< built on the first out-track
    PlacementIndex placements;  ///< built on the first in-track
    FarRecipients far;          ///< type 1 picks beyond the threshold, through recipients
  };

  /// The TL/TX pass of g. At each species node s of the walk, the nodes unrelated to s are the
  /// subtrees beside its ancestors' path: those on the left are finished (current values), those on
  /// the right not yet started (values of the cost pass).
  template <class C>
  struct Walk {
    std::vector<MinCountOf<C>> before;  ///< subtree minima as the cost pass left them
    std::vector<MinCountOf<C>> after;   ///< subtree minima once the walk has left the subtree
    std::vector<MinCountOf<C>> beside;  ///< best-out minima of the nodes on the walk's path
  };
  struct Lateral : DistanceState {
    explicit Lateral(FastSearches& owner)
        : recipients(owner.engine, owner.runs), far(recipients, owner.runs) {}
    GeneNodeRooted* g = nullptr;
    bool fits64 = false;
    Walk<uint64_t> in64;
    Walk<Count> inBig;
    /// By in-order number, as the walk reads them: a subtree's nodes lie together (by position
    /// a path's nodes lie far apart).
    std::vector<char> besideKnown;
    std::vector<unsigned> entered, left;  ///< pass stamp when the walk entered / left a node
    unsigned stamp = 0;
    bool inOrder = true;  ///< the hooks came as a post-order walk
    std::vector<SpeciesNode*> path;
    RecipientIndex recipients;
    CheapRecipients cheapest;
    FarRecipients far;
    std::size_t leftNodes = 0;  ///< nodes whose after arrays this walk has filled
  };
  /// The 64-bit level arrays (under fixed transfer costs the subtree minima) a walk left whole,
  /// kept for the cost pass of the node's parent: a first child's would otherwise be filled
  /// again there, as the walks of its sibling's subtree come between. x is null where the slot
  /// is free. At most KEPT_LEVELS, the oldest given up first (the parents come in the reverse
  /// order of their children's walks).
  struct KeptLevels {
    GeneNodeRooted* x = nullptr;
    unsigned age = 0;
    DistanceLevels::Levels<uint64_t> levels;
    std::vector<MinCount64> minima;
  };
  static constexpr std::size_t KEPT_LEVELS = 4;
  std::vector<KeptLevels> keptLevels;
  unsigned keptAge = 0;
  /// Moves the after arrays of the walk that left g whole into a slot of keptLevels.
  void keepWalkedLevels(GeneNodeRooted* g);
  /// The kept level arrays of x, or null; dropLevels() frees x's slot.
  KeptLevels* keptLevelsOf(const GeneNodeRooted* x);
  void dropLevels(const GeneNodeRooted* x);

  void prepareIfNeeded();
  bool noDistanceExtra() const;
  Child* childFor(const GeneNodeRooted* x);
  bool lateralFor(const GeneNodeRooted* x) const { return pass == Pass::Lateral && lateral.g == x; }

  struct Step;
  /// The steps of the children's summary sweeps in this cost pass: every node, or only those the
  /// pass reads when it leaves out the cells outside the support.
  const std::vector<Step>& stepsRead();
  /// The child's 64-bit subtree minima or level arrays may be in keptLevels.
  void summarise(Child& c, const std::vector<Step>& order);
  /// The indices where x's row may differ from a fresh one, or null for the whole row: a
  /// child's support lies within its parent's.
  const std::vector<int>* writtenEntries(const GeneNodeRooted* x) {
    return pass == Pass::Cost && prunedPass && childFor(x) ? &engine.support() : nullptr;
  }
  template <class C>
  bool fillBestIn(GeneNodeRooted* x, std::vector<MinCountOf<C>>& bestIn,
                  const std::vector<Step>& order);
  /// subFilled: sub holds x's subtree minima already.
  template <class C>
  bool fillBestOut(GeneNodeRooted* x, std::vector<MinCountOf<C>>& bestOut,
                   std::vector<MinCountOf<C>>& sub, const std::vector<Step>& order,
                   bool subFilled = false);
  /// Bottom-up minima of x's cheaper cost over every subtree, position 0 left out.
  template <class C>
  bool fillSubtreeMinima(GeneNodeRooted* x, std::vector<MinCountOf<C>>& sub,
                         const std::vector<Step>& order);

  template <class C>
  bool offerOwn(MinCountOf<C>& into, GeneNodeRooted* x, SpeciesNode* y) const;
  template <class C>
  void enterLateral(SpeciesNode* s, Walk<C>& w);
  template <class C>
  void leaveLateral(SpeciesNode* s, Walk<C>& w);
  MinCount lateralBestOut(SpeciesNode* s);

  /// Whether the counts of g's row add up within 64 bits: then so does any sum of some of them.
  bool countsFit64(GeneNodeRooted* g) const;
  /// Whether some count of x's row that a fill over sweep (null: every node) reads does not fit
  /// 64 bits: the 64-bit distance summaries would then fail.
  bool someCountWide(GeneNodeRooted* x, const std::vector<SpeciesNode*>* sweep) const;
  /// Sets up the distance summaries for the current transfer cost type; false where they do not
  /// apply.
  bool distanceSetUp();
  /// Fills rows64, or rowsBig where a 64-bit sum does not fit; for a child x its best-out minima
  /// too. ready, when given, holds x's 64-bit level arrays already (and is left with the old ones).
  void summariseDistance(DistanceState& owner, GeneNodeRooted* x, bool withBestOut,
                         const std::vector<SpeciesNode*>* sweep = nullptr,
                         DistanceLevels::Levels<uint64_t>* ready = nullptr);
  template <class C>
  void enterDistance(SpeciesNode* s, DistanceRows<C>& rows);
  template <class C>
  void leaveDistance(SpeciesNode* s, DistanceRows<C>& rows);
  /// The best-out summary of x at s under distance-dependent costs; false when there is none.
  bool distanceBestOut(GeneNodeRooted* x, SpeciesNode* s, MinCount& best);
  template <class C>
  SpeciesNode* distancePick(GeneNodeRooted* x, SpeciesNode* s, int64_t target, const Count& r,
                            DistanceRows<C>& rows, bool walking);
  /// The step into s, at level of the walk's path, under wide out arrays.
  template <class C>
  bool stepWalkOut(std::size_t level, SpeciesNode* s, SpeciesNode* sibling,
                   const DistanceLevels::Levels<C>* siblingSide, DistanceRows<C>& rows);
  /// Copies the deep buckets of a sliding out array of the path into its own array.
  template <class C>
  void gatherWalkOut(std::size_t level, DistanceRows<C>& rows);
  /// The out array of the walk's path at level, written in full first where it was written
  /// only in part (DistanceLevels::tailOnly(), leavesOut(), a sliding array).
  template <class C>
  MinCountOf<C>* wholeWalkOut(std::size_t level, DistanceRows<C>& rows);
  /// Writes the out array of the walk's path at level from the level above; false when a 64-bit
  /// sum did not fit.
  template <class C>
  bool writeWalkOut(std::size_t level, DistanceRows<C>& rows);
  /// getBestOutTrack() under the distance-dependent transfer costs.
  SpeciesNode* distanceOutTrack(GeneNodeRooted* x, SpeciesNode* s);
  /// Whether y is the only node unrelated to s whose cost with its extra is best.min and holds
  /// every unit of best.count: then every draw picks it.
  bool soleRecipient(GeneNodeRooted* x, SpeciesNode* s, SpeciesNode* y, const MinCount& best) const;
  /// The pick of unit r among holders (positions in order) where those of them unrelated to s
  /// whose cost with its extra is best.min hold every unit of best.count: then no other node at
  /// the target has any. Null otherwise.
  template <class R>
  SpeciesNode* amongHolders(GeneNodeRooted* x, SpeciesNode* s, const std::vector<int>& holders,
                            const MinCount& best, R r) const;

  /// The fixed-cost out-track pick of x at s once r is drawn: the recipient at cost target that
  /// covers unit r.
  template <class R>
  SpeciesNode* recipientAt(GeneNodeRooted* x, SpeciesNode* s, int64_t target, R r,
                           RecipientIndex& recipients, CheapRecipients& cheapest);
  /// The best-out summary of x at s in 64 bits (fixed or distance-dependent cost), or null where
  /// there is none.
  const MinCount64* bestOut64(GeneNodeRooted* x, SpeciesNode* s);
  /// A child's best-out summaries in 64 bits, by species index, or null where it has none.
  const MinCount64* childBestOut64(const Child& c) const;
  /// The walk's best-out summary of s in 64 bits, or null where it has none.
  const MinCount64* lateralBestOut64(SpeciesNode* s) const;

  MinCount bestInOf(const Child& c, const SpeciesNode* z) const;
  template <class C>
  SpeciesNode* descendBestIn(GeneNodeRooted* x, const std::vector<MinCountOf<C>>& bestIn,
                             SpeciesNode* s, C r) const;
  MinCount bestOutOf(const Child& c, const SpeciesNode* s) const;
  /// One draw of r from 1..total, as every track search makes.
  Count drawUnit(GeneNodeRooted* x, const MinCount& best);
  /// The same draw where the summary holds a 64-bit count small enough for the 64-bit draw; false
  /// (and nothing drawn) otherwise.
  bool drawUnit64(GeneNodeRooted* x, const MinCount64& best, uint64_t& r);

  ReferenceSearches reference;
  PositionRuns runs;
  const SpeciesTree* preparedFor = nullptr;
  std::vector<SpeciesNode*> postOrder;  ///< child 0's subtree, child 1's subtree, the node
  /// The post-order by index, as the summary sweeps read it: a node, its children (-1 for none)
  /// and the levels down to each.
  struct Step {
    int index;
    int child[2];
    int levels[2];
  };
  std::vector<Step> steps;
  std::vector<int> stepAt;      ///< by index: the node's place in steps
  std::vector<Step> reachable;  ///< stepsRead(): the nodes a pruned cost pass reads
  std::vector<SpeciesNode*> reachOpen;
  /// The nodes of reachable whose summaries a pruned pass computes, every node after its children.
  std::vector<SpeciesNode*> distanceSweep;
  /// The nodes whose level arrays from before the TL/TX walk the walk reads: those below a
  /// second child, which the walk enters after its sibling (every node after its children).
  /// Empty where they are nearly all the nodes: the walk's arrays are then all filled.
  std::vector<SpeciesNode*> walkSweep;
  std::vector<char> holdsFirst;  ///< by index: the node at position 0 or one of its ancestors
  int firstColumn = -1;          ///< the index of the node at position 0
  bool prunedPass = false;       ///< the cost pass leaves out the cells outside the support
  Pass pass = Pass::None;
  bool fixedTransfers = true;  ///< transfer cost type 0 (or no extra at all)
  int farthest = 0;            ///< the largest distance between two species nodes
  bool distanceOn = false;     ///< the distance summaries answer the best-out searches
  DistanceBuckets buckets;
  DistanceLevels distance;
  LowestAncestors ancestors;  ///< for the cheap bands' distance extras
  Child children[2];
  Lateral lateral;
  /// The TL/TX pass of g reads no summary of g's children, so it works in their wide arrays
  /// (those with Count) rather than in arrays of its own: wide arrays are most of the memory of
  /// a run where the counts outgrow 64 bits. lendWideArrays() hands them over, takeBackWideArrays()
  /// returns them before the next cost pass fills them.
  void lendWideArrays();
  void takeBackWideArrays();
  void swapWideArrays();
  /// Gives back the memory of the children's 64-bit distance arrays, which then stop answering.
  void releaseChildren64();
  bool wideLent = false;
  std::vector<MinCount64> scratch64;
  std::vector<MinCount> scratchBig;
};
