#include "report/TubeRoutes.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "tree/GeneNode.h"

namespace {

/// The next column after position h (a lineage's own positions are whole columns).
int nextColumn(int h) { return (h / 2 + 1) * 2; }

/// Where the lineage of a gene node first is: its first pass, its first TL/TX, or its own event.
SpeciesNode* firstPoint(const SampledNode& n) {
  if (!n.passes.empty()) return n.passes.front().at;
  if (!n.laterals.empty()) return n.laterals.front().from;
  return n.species;
}

}  // namespace

TubeRoutes::TubeRoutes(const SampledTree& sampledTree, const Cladogram& cladogram)
    : sampled(sampledTree), clado(cladogram) {
  // Iterative preorder: a parent's route fixes where its children's start.
  std::vector<std::pair<GeneNodeRooted*, Start>> stack{{sampled.root(), Start{}}};
  int geneCount = 0;
  while (!stack.empty()) {
    auto [g, start] = stack.back();
    stack.pop_back();
    genes.push_back(g);
    geneCount = std::max(geneCount, g->index + 1);
    if (static_cast<int>(routes.size()) < geneCount) routes.resize(geneCount);
    std::vector<Start> childStarts(2);
    route(g, start, childStarts);
    if (!g->isLeaf()) {
      stack.emplace_back(g->child(1), childStarts[1]);
      stack.emplace_back(g->child(0), childStarts[0]);
    }
  }

  const int n = static_cast<int>(clado.nodes.size());
  slots.assign(n, 0);
  lanes.assign(n, 0);
  lastPosition.assign(n, 0);
  std::vector<std::vector<int>> legsOf(n), crossingsOf(n);
  for (int id = 0; id < static_cast<int>(legs.size()); ++id) {
    const Leg& l = legs[id];
    legsOf[l.tube].push_back(id);
    lastPosition[l.tube] = std::max({lastPosition[l.tube], l.start, l.end == RIGHT ? 0 : l.end});
  }
  for (int id = 0; id < static_cast<int>(crossings.size()); ++id) {
    crossingsOf[crossings[id].node].push_back(id);
  }
  // Top down: the lanes of a junction decide the order in which its lineages enter the children.
  for (int v = 0; v < n; ++v) {
    assignSlots(v, legsOf[v]);
    assignLanes(v, crossingsOf[v]);
  }
}

int TubeRoutes::openLeg(int tube, int start, int gene) {
  Leg leg;
  leg.tube = tube;
  leg.start = start;
  leg.gene = gene;
  legs.push_back(leg);
  return static_cast<int>(legs.size()) - 1;
}

void TubeRoutes::route(GeneNodeRooted* g, const Start& start, std::vector<Start>& childStarts) {
  const SampledNode& n = sampled.at(g);
  Route& r = routes[g->index];
  r.start = start.kind;
  r.from = start.from;
  Pen pen = begin(g, start);
  r.pieces.push_back({PieceKind::Leg, pen.leg});
  for (const LossPass& pass : n.passes) passOn(g, pass, pen);
  for (const LateralStep& step : n.laterals) {
    pen.h = nextColumn(pen.h);
    legs[pen.leg].end = pen.h;
    Arrow a;
    a.from = pen.leg;
    a.donor = step.from;
    a.recipient = step.to;
    a.kind = step.isTX() ? "TX" : "TL";
    a.gene = g;
    pen = Pen{clado.idOf(step.to), 2, openLeg(clado.idOf(step.to), 2, g->index)};
    a.to = pen.leg;
    arrows.push_back(a);
    r.pieces.push_back({PieceKind::Arrow, static_cast<int>(arrows.size()) - 1});
    r.pieces.push_back({PieceKind::Leg, pen.leg});
  }
  finish(g, pen, childStarts);
}

TubeRoutes::Pen TubeRoutes::begin(GeneNodeRooted* g, const Start& start) {
  const SampledNode& n = sampled.at(g);
  switch (start.kind) {
    case StartKind::Fork: {
      const Leg parent = legs[start.from];
      const int leg = openLeg(parent.tube, parent.end, g->index);
      (start.follows ? legs[leg].follows : legs[leg].near) = start.from;
      return Pen{parent.tube, parent.end, leg};
    }
    case StartKind::Junction: {
      const int tube = clado.idOf(firstPoint(n));
      const int leg = openLeg(tube, 0, g->index);
      Crossing& x = crossings[start.from];
      x.to[clado.nodes[x.node].child[0] == tube ? 0 : 1] = leg;
      return Pen{tube, 0, leg};
    }
    case StartKind::Landing: {
      const int tube = clado.idOf(n.arrival);
      const int leg = openLeg(tube, 2, g->index);
      arrows[start.from].to = leg;
      return Pen{tube, 2, leg};
    }
    default: {
      const int tube = clado.idOf(firstPoint(n));
      return Pen{tube, 0, openLeg(tube, 0, g->index)};
    }
  }
}

void TubeRoutes::passOn(GeneNodeRooted* g, const LossPass& pass, Pen& pen) {
  Route& r = routes[g->index];
  if (onBranch(pass.at)) {
    // Lost on the way along the branch: a stub beside the lineage, which goes on.
    pen.h = nextColumn(pen.h);
    const int stub = openLeg(pen.tube, pen.h, g->index);
    legs[stub].end = pen.h + 1;
    legs[stub].stub = true;
    legs[stub].near = pen.leg;
    r.pieces.push_back({PieceKind::Stub, stub});
    return;
  }
  // Through the junction of the node passed: on into one child's tube, a stub into the other's.
  const int node = clado.idOf(pass.at);
  const Cladogram::Node& v = clado.nodes[node];
  const int lostTube = clado.idOf(pass.lost);
  const int lostSide = v.child[0] == lostTube ? 0 : 1;
  legs[pen.leg].end = RIGHT;
  Crossing x;
  x.node = node;
  x.from = pen.leg;
  x.lost = lostSide;
  pen = Pen{v.child[1 - lostSide], 0, openLeg(v.child[1 - lostSide], 0, g->index)};
  const int stub = openLeg(lostTube, 0, g->index);
  legs[stub].end = 1;
  legs[stub].stub = true;
  x.to[1 - lostSide] = pen.leg;
  x.to[lostSide] = stub;
  crossings.push_back(x);
  r.pieces.push_back({PieceKind::Crossing, static_cast<int>(crossings.size()) - 1});
  r.pieces.push_back({PieceKind::Leg, pen.leg});
}

void TubeRoutes::finish(GeneNodeRooted* g, Pen& pen, std::vector<Start>& childStarts) {
  const SampledNode& n = sampled.at(g);
  if (g->isLeaf()) {
    legs[pen.leg].end = RIGHT;
    return;
  }
  if (n.event == EVENT_SPECIATION && !onBranch(n.species)) {
    legs[pen.leg].end = RIGHT;
    Crossing x;
    x.node = pen.tube;
    x.from = pen.leg;
    crossings.push_back(x);
    const int id = static_cast<int>(crossings.size()) - 1;
    routes[g->index].pieces.push_back({PieceKind::Speciation, id});
    childStarts[0] = childStarts[1] = Start{StartKind::Junction, id, false};
    return;
  }
  // Any other event forks the lineage inside the tube; a transferred child starts at the head of
  // an arrow, the first child staying goes on along the parent's slot.
  pen.h = nextColumn(pen.h);
  legs[pen.leg].end = pen.h;
  bool followed = false;
  for (int i = 0; i < 2; ++i) {
    const SampledNode& c = sampled.at(g->child(i));
    if (c.arrivedByTransfer) {
      Arrow a;
      a.from = pen.leg;
      a.donor = n.species;
      a.recipient = c.arrival;
      a.gene = g;
      arrows.push_back(a);
      childStarts[i] = Start{StartKind::Landing, static_cast<int>(arrows.size()) - 1, false};
    } else {
      childStarts[i] = Start{StartKind::Fork, pen.leg, !followed};
      followed = true;
    }
  }
}

void TubeRoutes::assignSlots(int tube, const std::vector<int>& tubeLegs) {
  std::vector<int> queue = tubeLegs;
  auto key = [this](int id) {
    const Leg& l = legs[id];
    return std::make_tuple(l.start, l.follows >= 0 ? 0 : 1, l.order, id);
  };
  std::sort(queue.begin(), queue.end(), [&](int a, int b) { return key(a) < key(b); });
  // Interval partitioning: taken in order of their starts, legs reuse the first free slot (or the
  // free slot nearest the leg they branch from), which needs about as many slots as there are legs
  // at the busiest position.
  std::vector<int> lastEnd, lastLeg;
  for (int id : queue) {
    Leg& l = legs[id];
    int chosen = -1;
    if (l.follows >= 0) {
      const int s = legs[l.follows].slot;
      if (s >= 0 && lastLeg[s] == l.follows) chosen = s;
    }
    if (chosen < 0) {
      const int prefer = l.near >= 0 && legs[l.near].tube == tube ? legs[l.near].slot : -1;
      for (int s = 0; s < static_cast<int>(lastEnd.size()); ++s) {
        // Two columns apart at least, so that the end of one piece is not read as leading on.
        if (lastEnd[s] + 4 > l.start) continue;
        if (prefer < 0) {
          chosen = s;
          break;
        }
        if (chosen < 0 || std::abs(s - prefer) < std::abs(chosen - prefer)) chosen = s;
      }
    }
    if (chosen < 0) {
      chosen = static_cast<int>(lastEnd.size());
      lastEnd.push_back(0);
      lastLeg.push_back(-1);
    }
    l.slot = chosen;
    lastEnd[chosen] = l.end;
    lastLeg[chosen] = id;
  }
  slots[tube] = static_cast<int>(lastEnd.size());
}

void TubeRoutes::assignLanes(int node, std::vector<int>& nodeCrossings) {
  std::sort(nodeCrossings.begin(), nodeCrossings.end(), [this](int a, int b) {
    return std::make_pair(legs[crossings[a].from].slot, a) <
           std::make_pair(legs[crossings[b].from].slot, b);
  });
  // The leftmost lanes feed the outermost slots of the children's tubes (the top of child 0's, the
  // bottom of child 1's), so the lines from one junction do not cross each other's.
  for (int lane = 0; lane < static_cast<int>(nodeCrossings.size()); ++lane) {
    Crossing& x = crossings[nodeCrossings[lane]];
    x.lane = lane;
    for (int side = 0; side < 2; ++side) {
      if (x.to[side] >= 0) legs[x.to[side]].order = side == 0 ? lane : -lane;
    }
  }
  lanes[node] = static_cast<int>(nodeCrossings.size());
}
