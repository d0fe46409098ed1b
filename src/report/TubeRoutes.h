#pragma once

#include <vector>

#include "report/Cladogram.h"
#include "report/SampledTree.h"

/// Where the lineages of one sampled reconciliation run inside the tubes (the drawn branches) of
/// the species tree. Inside a tube a lineage keeps to one slot, a line along the tube; along the
/// tube, positions count half columns from its left end, so that each event of a lineage comes
/// after the one before it. Slots are shared where pieces do not meet, and the first child of an
/// event in a tube goes on along its parent's slot, so a tube is as wide as its busiest stretch.
class TubeRoutes {
 public:
  /// Position of a tube's right end, whatever its length turns out to be.
  static constexpr int RIGHT = 1 << 30;

  /// A stretch of one lineage in one tube, on one slot. A stub is the short stretch of a copy lost
  /// there.
  struct Leg {
    int tube = 0;
    int start = 0, end = RIGHT;
    int gene = 0;
    bool stub = false;
    int follows = -1;  ///< leg whose slot this one may go on along
    int near = -1;     ///< leg whose slot this one should stay close to
    int order = 0;     ///< among the legs that enter from the left: lower is higher up
    int slot = -1;
  };
  /// A lineage going through the junction of a node, from its leg ending at the node into the
  /// children's tubes: a speciation feeds both sides, a passing lineage one side and a lost stub.
  struct Crossing {
    int node = 0;
    int from = 0;
    int to[2] = {-1, -1};  ///< legs by side: 0 into child 0's tube, 1 into child 1's
    int lost = -1;         ///< the side of the stub, or -1 for a speciation
    int lane = -1;
  };
  /// A transfer (solid) or TL/TX event (dashed): from the end of one leg to the start of another.
  struct Arrow {
    int from = 0, to = 0;
    SpeciesNode* donor = nullptr;
    SpeciesNode* recipient = nullptr;
    const char* kind = "transfer";   ///< "transfer", "TL" or "TX"
    GeneNodeRooted* gene = nullptr;  ///< whose event it is (the report's line names it)
  };
  enum class PieceKind { Leg, Stub, Crossing, Arrow, Speciation };
  /// What the lineage of a gene node does next, in order; a stub is lost from the leg before it.
  struct Piece {
    PieceKind kind;
    int id;
  };
  enum class StartKind { Root, Fork, Junction, Landing };
  /// A gene node's lineage: how it starts (the gene root freely; a child from its parent's event in
  /// a tube or in a junction, or at the head of a transfer arrow), then its pieces. The last piece
  /// ends in the node's own event.
  struct Route {
    StartKind start = StartKind::Root;
    int from = -1;  ///< Fork: the parent's leg; Junction: the parent's crossing; Landing: the arrow
    std::vector<Piece> pieces;
  };

  TubeRoutes(const SampledTree& sampled, const Cladogram& cladogram);

  std::vector<Leg> legs;
  std::vector<Crossing> crossings;
  std::vector<Arrow> arrows;
  std::vector<Route> routes;  ///< by gene index
  /// Gene nodes in preorder (a parent before its children).
  std::vector<GeneNodeRooted*> genes;
  /// Per cladogram node: slots in its tube, lanes in its junction, last position used in it.
  std::vector<int> slots, lanes, lastPosition;

 private:
  struct Start {
    StartKind kind = StartKind::Root;
    int from = -1;
    bool follows = false;  ///< Fork: the child goes on along the parent's slot
  };
  /// Where a lineage being routed is: its tube, its last position there and its open leg.
  struct Pen {
    int tube = 0, h = 0, leg = 0;
  };
  void route(GeneNodeRooted* g, const Start& start, std::vector<Start>& childStarts);
  Pen begin(GeneNodeRooted* g, const Start& start);
  void passOn(GeneNodeRooted* g, const LossPass& pass, Pen& pen);
  /// Ends the lineage in g's own event and sets where its children start.
  void finish(GeneNodeRooted* g, Pen& pen, std::vector<Start>& childStarts);
  int openLeg(int tube, int start, int gene);
  void assignSlots(int tube, const std::vector<int>& tubeLegs);
  void assignLanes(int node, std::vector<int>& nodeCrossings);

  const SampledTree& sampled;
  const Cladogram& clado;
};
