#pragma once

#include <vector>

class SpeciesNode;
class SpeciesTree;

/// The parsed species tree laid out from left to right, the root at the left and the leaves in
/// rows: every node owns a horizontal band (its branch, ending at the node) and a junction right of
/// it that joins the branches of its two children, child 0 above child 1. Each subtree takes a
/// vertical block of its own, so whatever a node draws over its branch and inside its block meets
/// nothing of another subtree. The pictures set the sizes, then call place().
class Cladogram {
 public:
  struct Node {
    SpeciesNode* species = nullptr;
    int parent = -1;
    int child[2] = {-1, -1};
    bool isLeaf() const { return child[0] < 0; }

    // Sizes, set by the picture.
    double length = 0;    ///< wanted length of the branch
    double junction = 0;  ///< width of the junction right of the node
    double half = 0;      ///< half the height of the branch band
    double above = 0;     ///< room kept above the band of a leaf (for its label)
    double below = 0;     ///< room kept below the band of a leaf
    double gap = 0;       ///< least distance between the band and each child's band

    // Positions, set by place().
    double left = 0,
           right = 0;  ///< the branch spans left..right; the junction right..right+junction
    double y = 0;      ///< middle of the band
  };

  explicit Cladogram(SpeciesTree& species);

  /// Node ids in preorder: 0 is the parsed root, a parent comes before its children.
  std::vector<Node> nodes;
  /// The node drawn for species node s: an additional node or a dummy leaf is drawn on the branch
  /// of the parsed node below it.
  int idOf(SpeciesNode* s) const;

  /// Sets left, right and y from the sizes. With alignLeaves, every leaf branch is extended to end
  /// where the longest one ends. Returns the bottom of the lowest block.
  double place(double x0, double y0, bool alignLeaves);
  /// Right end of the rightmost branch (after place()).
  double rightEnd() const;

 private:
  std::vector<int> idOfSpecies;  ///< by species index; -1 for nodes that are not parsed
};
