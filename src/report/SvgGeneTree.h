#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "engine/EventCounts.h"
#include "report/Cladogram.h"
#include "report/SampledTree.h"
#include "report/SvgPicture.h"
#include "report/TubeRoutes.h"

class SpeciesTree;

/// The numbers of a gene tree's title line, those of the report's cost line.
struct TreeFigures {
  int number = 0;  ///< 1-based position of the gene tree in the input
  int cost = 0;
  EventCounts events;
  int losses = 0;
};

/// One sampled reconciliation drawn inside its species tree: the species branches as tubes, the
/// gene lineages inside them, speciations at the species nodes, duplications as squares, transfers
/// as solid and TL/TX events as dashed arrows from donor to recipient, losses as crosses where a
/// copy ends, and the gene leaves named at their species leaves. Every drawn item names the gene
/// node and species it stands for in data- attributes, so a test can check the geometry.
class SvgGeneTree {
 public:
  SvgGeneTree(const SampledTree& sampled, SpeciesTree& species, const TreeFigures& figures);
  void write(std::ostream& out) const;
  /// "Gene tree K: cost M (Duplications: ..., TX events: ...)", the counts as the report gives
  /// them.
  std::string title() const;

 private:
  struct Mark {
    const char* kind;
    double x, y;
    GeneNodeRooted* gene;
    SpeciesNode* species;
  };
  double xAt(int tube, int position) const;
  double yOf(int leg) const;
  double laneX(const TubeRoutes::Crossing& x) const;
  void drawTubes(SvgPicture& svg) const;
  void drawLineage(SvgPicture& svg, GeneNodeRooted* g, std::vector<Mark>& marks) const;
  void drawArrows(SvgPicture& svg) const;
  void drawMark(SvgPicture& svg, const Mark& mark) const;
  void drawLabels(SvgPicture& svg) const;
  void drawLegend(SvgPicture& svg) const;

  const SampledTree& sampled;
  TreeFigures figures;
  Cladogram clado;
  TubeRoutes routes;
  double width = 0, height = 0;
};
