/*
 * Draws one gene tree inside the tubes of its species tree as an SVG picture. The constructor
 * turns the slot, lane and position counts of the routes into sizes for each cladogram node, has
 * the cladogram placed, then fixes the picture's width and height. From there on xAt, yOf and
 * laneX are the shared way from route indices to coordinates, so lineages, arrows and marks meet
 * at the same points. Writing goes from back to front, and the marks gathered while the lineages
 * are traced are held back until the arrows are down.
 */
#include "report/SvgGeneTree.h"

#include <algorithm>
#include <cmath>

#include "tree/GeneNode.h"
#include "tree/SpeciesTree.h"

namespace {

using Leg = TubeRoutes::Leg;
using PieceKind = TubeRoutes::PieceKind;
using StartKind = TubeRoutes::StartKind;

constexpr double SLOT = 12;  ///< distance between lineages in a tube, and between gene leaf names
constexpr double COL = 14;   ///< distance between successive events of a lineage along a tube
constexpr double LANE = 6;   ///< distance between lineages crossing a junction
constexpr double MARGIN = 16;
constexpr double MIN_LENGTH = 40;
constexpr double LABEL_BAND = 16;  ///< room above a tube for its name
constexpr double SPECIES_FONT = 11, GENE_FONT = 10, TITLE_FONT = 14, LEGEND_FONT = 11;
// The three rows build on each other: title baseline at 16 + 14 = 30, legend baseline at 52, top
// of the tree at 66.
constexpr double TITLE_Y = MARGIN + TITLE_FONT;
constexpr double LEGEND_Y = TITLE_Y + 22;
constexpr double TREE_TOP = LEGEND_Y + 14;

const char* const LINEAGE = "#1a1a1a";
const char* const TRANSFER = "#e66101";
const char* const LATERAL = "#5e3c99";
const char* const LOSS = "#d7191c";
const char* const DUPLICATION = "#1f78b4";
const char* const TUBE_FILL = "#e4edf5";
const char* const TUBE_EDGE = "#8ea8bf";

using A = SvgPicture;

// Marks and arrows name a species through parsedLocation, whereas tubes and their labels pass the
// node's own species straight to speciesName.
std::string speciesOf(SpeciesNode* s) { return speciesName(parsedLocation(s)); }

// The result is a shape name for drawShape as well as a data-kind value. Anything but a
// duplication or transfer counts as a speciation, so a gene leaf has to be told apart before
// calling this.
const char* eventKind(int8_t event) {
  switch (event) {
    case EVENT_DUPLICATION:
      return "duplication";
    case EVENT_TRANSFER:
      return "transfer";
    default:
      return "speciation";
  }
}

// The ids must match the url(#...) references in arrowPath. With refX at 9 of 10 units and a
// marker 7 wide, the tip reaches 0.7 past the end of the path; userSpaceOnUse keeps that size
// whatever the stroke width.
void arrowHeads(SvgPicture& svg) {
  std::ostream& out = svg.raw();
  out << "<defs>\n";
  // A marker does not take over the stroke of the path that uses it, so each arrow colour has its
  // own head.
  for (auto [id, colour] :
       {std::pair{"head-transfer", TRANSFER}, std::pair{"head-lateral", LATERAL}}) {
    out << "<marker id=\"" << id << "\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" "
        << "markerWidth=\"7\" markerHeight=\"7\" markerUnits=\"userSpaceOnUse\" orient=\"auto\">"
        << "<path d=\"M0 0L10 5L0 10Z\" fill=\"" << colour << "\"/></marker>\n";
  }
  out << "</defs>\n";
}

// Centres the shape on (x, y). `data` is a ready attribute list, already escaped; a kind without a
// branch of its own, such as "speciation", becomes a filled circle.
void drawShape(SvgPicture& svg, const std::string& kind, double x, double y,
               const std::string& data, const std::string& tooltip) {
  if (kind == "duplication") {
    svg.element("rect",
                A::attribute("x", x - 3.5) + A::attribute("y", y - 3.5) + A::attribute("width", 7) +
                    A::attribute("height", 7) + A::attribute("fill", DUPLICATION) + data,
                tooltip);
  } else if (kind == "transfer") {
    // PathData has no closing command, so the Z that joins the last corner to the first is added
    // by hand.
    PathData d;
    d.move(x, y - 4.5).line(x + 4.5, y).line(x, y + 4.5).line(x - 4.5, y);
    svg.element("path", A::attribute("d", d.str() + "Z") + A::attribute("fill", TRANSFER) + data,
                tooltip);
  } else if (kind == "loss") {
    PathData d;
    // Two separate strokes enclose no area, so the default black fill of a path does not show and
    // no fill attribute is needed.
    d.move(x - 3, y - 3).line(x + 3, y + 3).move(x - 3, y + 3).line(x + 3, y - 3);
    svg.element("path",
                A::attribute("d", d.str()) + A::attribute("stroke", LOSS) +
                    A::attribute("stroke-width", 1.8) + data,
                tooltip);
  } else if (kind == "root") {
    svg.element("circle",
                A::attribute("cx", x) + A::attribute("cy", y) + A::attribute("r", 3.2) +
                    A::attribute("fill", "#ffffff") + A::attribute("stroke", LINEAGE) +
                    A::attribute("stroke-width", 1.4) + data,
                tooltip);
  } else {
    svg.element("circle",
                A::attribute("cx", x) + A::attribute("cy", y) +
                    A::attribute("r", kind == "leaf" ? 2.4 : 3) + A::attribute("fill", LINEAGE) +
                    data,
                tooltip);
  }
}

/// A transfer arrow (solid), or a TL/TX one (dashed), bent by the control point (cx, cy).
void arrowPath(SvgPicture& svg, const std::string& kind, double x1, double y1, double x2, double y2,
               const std::string& data, const std::string& tooltip, double cx, double cy) {
  // Every kind other than "transfer" gets the dashed style, so TL and TX look alike and differ
  // only in their data and tooltip.
  const bool lateral = kind != "transfer";
  svg.element(
      "path",
      A::attribute("d", PathData().move(x1, y1).quadratic(cx, cy, x2, y2).str()) +
          A::attribute("fill", "none") + A::attribute("stroke", lateral ? LATERAL : TRANSFER) +
          A::attribute("stroke-width", 1.4) +
          (lateral ? A::attribute("stroke-dasharray", "5 3") : std::string()) +
          A::attribute("marker-end", lateral ? "url(#head-lateral)" : "url(#head-transfer)") + data,
      tooltip);
}

// A control point halfway between the ends makes the quadratic curve a straight line; the legend
// uses this form.
void arrowPath(SvgPicture& svg, const std::string& kind, double x1, double y1, double x2, double y2,
               const std::string& data, const std::string& tooltip) {
  arrowPath(svg, kind, x1, y1, x2, y2, data, tooltip, (x1 + x2) / 2, (y1 + y2) / 2);
}

}  // namespace

// Members are initialised in the order the class declares them: routes is built from clado, so
// clado must stay declared before it. The sampled tree is held by reference and has to outlive
// this object.
SvgGeneTree::SvgGeneTree(const SampledTree& sampledTree, SpeciesTree& species,
                         const TreeFigures& treeFigures)
    : sampled(sampledTree), figures(treeFigures), clado(species), routes(sampled, clado) {
  for (int id = 0; id < static_cast<int>(clado.nodes.size()); ++id) {
    Cladogram::Node& v = clado.nodes[id];
    // The 4 extra units leave 2 of padding on each side, which yOf counts on. Three slots give (36
    // + 4) / 2 = 20; a tube without lineages keeps the height of one slot.
    v.half = (SLOT * std::max(routes.slots[id], 1) + 4) / 2;
    // Positions advance by half a COL, and one whole COL stays free after the last: position 6
    // needs 6 * 7 + 14 = 56. The name above the tube can demand more.
    v.length = std::max({MIN_LENGTH, routes.lastPosition[id] * COL / 2 + COL,
                         A::textWidth(speciesName(v.species), SPECIES_FONT) + 8});
    // n lanes need n + 1 gaps, so that none runs along the edge of a tube: three lanes take 24
    // units and lie at 6, 12 and 18. A leaf has nothing to cross into.
    v.junction = v.isLeaf() ? 0 : LANE * (std::max(routes.lanes[id], 1) + 1);
    v.above = LABEL_BAND;
    v.below = 4;
    v.gap = SLOT / 2;
  }
  // The sizes above must be set before placing, and rightEnd is asked for only once the nodes have
  // their places.
  const double bottom = clado.place(MARGIN, TREE_TOP, true);
  double right = clado.rightEnd();
  // Gene names stand outside the tubes, 6 units past the end of their lineage as in drawLabels, so
  // the widest one can push the right border out.
  for (GeneNodeRooted* g : routes.genes) {
    if (g->isLeaf())
      right = std::max(right, clado.rightEnd() + 6 + A::textWidth(geneNodeName(g), GENE_FONT));
  }
  // The title starts at MARGIN, hence a margin on both sides of it; 640 is the least width before
  // the right margin is added.
  width = std::max({right, A::textWidth(title(), TITLE_FONT) + MARGIN, 640.0}) + MARGIN;
  height = bottom + MARGIN;
}

// The same string is measured in the constructor, stored as the document's title and drawn as
// text, so a change here carries over to the width.
std::string SvgGeneTree::title() const {
  const EventCounts& e = figures.events;
  return "Gene tree " + std::to_string(figures.number) + ": cost " + std::to_string(figures.cost) +
         " (Duplications: " + std::to_string(e.duplications) +
         ", Transfers: " + std::to_string(e.transfers) +
         ", Losses: " + std::to_string(figures.losses) + ", TL events: " + std::to_string(e.tl) +
         ", TX events: " + std::to_string(e.tx) + ")";
}

double SvgGeneTree::xAt(int tube, int position) const {
  const Cladogram::Node& v = clado.nodes[tube];
  // RIGHT and anything above it mean the tube's far end, whatever its length; smaller positions
  // count from the left, so position 3 lies 21 units in.
  return position >= TubeRoutes::RIGHT ? v.right : v.left + position * COL / 2;
}

double SvgGeneTree::yOf(int leg) const {
  const Leg& l = routes.legs[leg];
  const Cladogram::Node& v = clado.nodes[l.tube];
  // Slots are stacked downwards from the padding, each lineage in the middle of its own. With
  // three slots and a half height of 20 they lie at -12, 0 and +12 from the tube's centre line.
  return v.y - v.half + 2 + SLOT * (l.slot + 0.5);
}

double SvgGeneTree::laneX(const TubeRoutes::Crossing& x) const {
  return clado.nodes[x.node].right + LANE * (x.lane + 1);
}

void SvgGeneTree::write(std::ostream& out) const {
  SvgPicture svg(out, width, height, title());
  arrowHeads(svg);
  drawTubes(svg);
  std::vector<Mark> marks;
  // The lineage paths carry no style of their own. Without the inherited fill="none" each bent
  // path would be filled as an area.
  svg.openGroup(A::attribute("fill", "none") + A::attribute("stroke", LINEAGE) +
                A::attribute("stroke-width", 1.4));
  for (GeneNodeRooted* g : routes.genes) drawLineage(svg, g, marks);
  svg.closeGroup();
  drawArrows(svg);
  // The lineage group is closed by now, so its stroke and empty fill do not reach the shapes; a
  // duplication square, for one, sets no stroke itself.
  for (const Mark& mark : marks) drawMark(svg, mark);
  drawLabels(svg);
  drawLegend(svg);
  svg.end();
}

void SvgGeneTree::drawTubes(SvgPicture& svg) const {
  // Edges first, then the fills over them: where a tube meets its junction the fills hide the
  // edges, so only the outline of the whole shape stays.
  for (int layer = 0; layer < 2; ++layer) {
    // A stroke straddles its outline, so of these 2 units the inner one disappears under the fill
    // and 1 remains visible.
    svg.openGroup(layer == 0 ? A::attribute("fill", "none") + A::attribute("stroke", TUBE_EDGE) +
                                   A::attribute("stroke-width", 2)
                             : A::attribute("fill", TUBE_FILL));
    for (int id = 0; id < static_cast<int>(clado.nodes.size()); ++id) {
      const Cladogram::Node& v = clado.nodes[id];
      const std::string name = speciesName(v.species);
      // Only the fill layer carries data attributes, otherwise a lookup would find each tube and
      // junction twice.
      const std::string data =
          layer == 0 ? std::string()
                     : A::attribute("data-species", name) + A::attribute("data-node", id);
      svg.rect(v.left, v.y - v.half, v.right - v.left, 2 * v.half,
               layer == 0 ? data : A::attribute("data-kind", "tube") + data);
      if (v.isLeaf()) continue;
      const Cladogram::Node& a = clado.nodes[v.child[0]];
      const Cladogram::Node& b = clado.nodes[v.child[1]];
      // The junction reaches from the top of the first child's tube to the bottom of the second's.
      // This needs child 0 to lie above child 1, as a rectangle cannot have a negative height.
      svg.rect(v.right, a.y - a.half, v.junction, b.y + b.half - (a.y - a.half),
               layer == 0 ? data : A::attribute("data-kind", "junction") + data);
    }
    svg.closeGroup();
  }
}

// Traces the route of one gene piece by piece and appends its marks to `marks`. The route needs at
// least one piece, and the id of its first piece is read as a leg.
void SvgGeneTree::drawLineage(SvgPicture& svg, GeneNodeRooted* g, std::vector<Mark>& marks) const {
  const TubeRoutes::Route& r = routes.routes[g->index];
  const SampledNode& n = sampled.at(g);
  const int firstId = r.pieces.front().id;
  const Leg& first = routes.legs[firstId];
  // d follows the surviving lineage with one pen, while stubs gathers the side branches to losses.
  // Each stub begins with its own move, so the two can be joined at the end without a stray line.
  PathData d, stubs;
  switch (r.start) {
    case StartKind::Root:
      d.move(xAt(first.tube, first.start), yOf(firstId));
      marks.push_back(
          {"root", xAt(first.tube, first.start), yOf(firstId), g, clado.nodes[first.tube].species});
      break;
    // Here r.from is a leg. Starting at the parent's end instead of the gene's own start keeps the
    // two joined; a child that stays in its parent's slot needs no step up or down.
    case StartKind::Fork: {
      const Leg& parent = routes.legs[r.from];
      d.move(xAt(parent.tube, parent.end), yOf(r.from));
      if (parent.slot != first.slot) d.vertical(yOf(firstId));
      break;
    }
    // Here r.from is a crossing: the line leaves the parent's height in the crossing's lane, runs
    // to the child's height, then enters the child's tube at position 0.
    case StartKind::Junction: {
      const TubeRoutes::Crossing& x = routes.crossings[r.from];
      d.move(laneX(x), yOf(x.from)).vertical(yOf(firstId)).horizontal(xAt(first.tube, 0));
      break;
    }
    // Nothing is drawn back to the donor; the arrows from drawArrows bridge such gaps.
    case StartKind::Landing:
      d.move(xAt(first.tube, first.start), yOf(firstId));
      break;
  }
  // The start above has already put the pen in place. `current` remembers the latest leg, whose
  // height a stub branches off from.
  bool penDown = true;
  int current = firstId;
  for (const TubeRoutes::Piece& piece : r.pieces) {
    switch (piece.kind) {
      case PieceKind::Leg: {
        const Leg& l = routes.legs[piece.id];
        // After an arrow the line resumes at the new leg's start with a move. Otherwise the pen is
        // already at this leg's height, which is why a horizontal line is enough.
        if (!penDown) d.move(xAt(l.tube, l.start), yOf(piece.id));
        penDown = true;
        d.horizontal(xAt(l.tube, l.end));
        current = piece.id;
        break;
      }
      // A loss along a tube: the branch leaves the current leg at the stub's start and ends in a
      // cross. d is untouched, so the lineage runs on.
      case PieceKind::Stub: {
        const Leg& s = routes.legs[piece.id];
        stubs.move(xAt(s.tube, s.start), yOf(current)).vertical(yOf(piece.id));
        stubs.horizontal(xAt(s.tube, s.end));
        marks.push_back(
            {"loss", xAt(s.tube, s.end), yOf(piece.id), g, clado.nodes[s.tube].species});
        break;
      }
      case PieceKind::Crossing: {
        const TubeRoutes::Crossing& x = routes.crossings[piece.id];
        // `lost` is 0 or 1 and picks the child where the copy ends; 1 - lost is the other. With
        // lost = 0 the lineage goes on to to[1] and the stub to to[0], both from the same lane.
        const int next = x.to[1 - x.lost], stub = x.to[x.lost];
        const Leg& s = routes.legs[stub];
        const double lane = laneX(x);
        d.horizontal(lane).vertical(yOf(next)).horizontal(xAt(routes.legs[next].tube, 0));
        stubs.move(lane, yOf(x.from)).vertical(yOf(stub)).horizontal(xAt(s.tube, s.end));
        marks.push_back({"loss", xAt(s.tube, s.end), yOf(stub), g, clado.nodes[s.tube].species});
        break;
      }
      case PieceKind::Arrow:
        penDown = false;
        break;
      // The line stops in the crossing's lane at the height of the incoming leg, which is just
      // where a StartKind::Junction route from this crossing begins.
      case PieceKind::Speciation: {
        const TubeRoutes::Crossing& x = routes.crossings[piece.id];
        d.horizontal(laneX(x));
        marks.push_back({"speciation", laneX(x), yOf(x.from), g, n.species});
        break;
      }
    }
  }
  // A route that ends in a speciation already has its mark from the loop; one that ends in a leg
  // gets it here. Leaves are tested first because eventKind has no answer for them.
  const TubeRoutes::Piece& last = r.pieces.back();
  if (last.kind == PieceKind::Leg) {
    const Leg& l = routes.legs[last.id];
    marks.push_back({g->isLeaf() ? "leaf" : eventKind(n.event), xAt(l.tube, l.end), yOf(last.id), g,
                     n.species});
  }
  svg.path(d.str() + stubs.str(),
           A::attribute("data-kind", "lineage") + A::attribute("data-gene", geneNodeName(g)));
}

void SvgGeneTree::drawArrows(SvgPicture& svg) const {
  for (const TubeRoutes::Arrow& a : routes.arrows) {
    const Leg& from = routes.legs[a.from];
    const Leg& to = routes.legs[a.to];
    const double x1 = xAt(from.tube, from.end), y1 = yOf(a.from);
    const double x2 = xAt(to.tube, to.start), y2 = yOf(a.to);
    // A gentle bend to the left of the direction of travel tells the arrow from the lineages.
    const double dx = x2 - x1, dy = y2 - y1, length = std::hypot(dx, dy);
    // The control point moves aside by a fifth of the length, at most 60: 20 for a length of 100,
    // 60 for 400. The curve itself bends half as far. Ends that coincide would otherwise divide by
    // zero.
    const double bend = length > 0 ? std::min(60.0, 0.2 * length) / length : 0;
    // (dy, -dx) is at right angles to the arrow, so one running right bends upwards. A quadratic
    // curve stays within the triangle of its ends and control point, so the clamping keeps it off
    // the title and inside the picture.
    const double cx = std::clamp((x1 + x2) / 2 + dy * bend, 0.0, width);
    const double cy = std::clamp((y1 + y2) / 2 - dx * bend, TREE_TOP, height);
    const std::string donor = speciesOf(a.donor), recipient = speciesOf(a.recipient);
    arrowPath(svg, a.kind, x1, y1, x2, y2,
              A::attribute("data-kind", "arrow") + A::attribute("data-event", a.kind) +
                  A::attribute("data-gene", geneNodeName(a.gene)) +
                  A::attribute("data-donor", donor) + A::attribute("data-recipient", recipient),
              geneNodeName(a.gene) + ": " + a.kind + " from " + donor + " to " + recipient, cx, cy);
  }
}

void SvgGeneTree::drawMark(SvgPicture& svg, const Mark& mark) const {
  const std::string gene = geneNodeName(mark.gene), species = speciesOf(mark.species);
  drawShape(svg, mark.kind, mark.x, mark.y,
            A::attribute("data-kind", mark.kind) + A::attribute("data-gene", gene) +
                A::attribute("data-species", species),
            gene + ": " + mark.kind + " at " + species);
}

void SvgGeneTree::drawLabels(SvgPicture& svg) const {
  svg.openGroup(A::attribute("fill", "#2b4a63"));
  for (const Cladogram::Node& v : clado.nodes) {
    svg.text(v.right - 4, v.y - v.half - 3, SPECIES_FONT, "end", speciesName(v.species),
             A::attribute("data-kind", "species-label"));
  }
  svg.closeGroup();
  for (GeneNodeRooted* g : routes.genes) {
    if (!g->isLeaf()) continue;
    // The last piece's id is used as a leg without looking at its kind, so a gene leaf's route has
    // to end in a leg.
    const int leg = routes.routes[g->index].pieces.back().id;
    const Leg& l = routes.legs[leg];
    svg.text(xAt(l.tube, l.end) + 6, yOf(leg) + 3.5, GENE_FONT, "start", geneNodeName(g),
             A::attribute("data-kind", "gene-label") + A::attribute("data-gene", geneNodeName(g)));
  }
  const EventCounts& e = figures.events;
  svg.text(MARGIN, TITLE_Y, TITLE_FONT, "start", title(),
           A::attribute("font-weight", "bold") + A::attribute("data-kind", "title") +
               A::attribute("data-tree", figures.number) + A::attribute("data-cost", figures.cost) +
               A::attribute("data-duplications", e.duplications) +
               A::attribute("data-transfers", e.transfers) +
               A::attribute("data-losses", figures.losses) + A::attribute("data-tl", e.tl) +
               A::attribute("data-tx", e.tx));
}

void SvgGeneTree::drawLegend(SvgPicture& svg) const {
  // One row of marks, each followed by what it stands for.
  const char* const items[][2] = {{"speciation", "speciation"},
                                  {"duplication", "duplication"},
                                  {"transfer", "transfer"},
                                  {"TL", "TL / TX event"},
                                  {"loss", "loss"},
                                  {"root", "gene root"},
                                  {"leaf", "gene leaf"}};
  double x = MARGIN;
  const double y = LEGEND_Y, mid = LEGEND_Y - 4;
  for (const auto& [kind, meaning] : items) {
    // The std::string is needed: comparing two const char* would compare addresses, not text.
    const bool arrow = kind == std::string("transfer") || kind == std::string("TL");
    if (arrow) {
      arrowPath(svg, kind, x, mid, x + 24, mid, "", "");
      // In the tree a transfer has a diamond at the arrow's tail, while TL and TX arrows add no
      // mark, and the legend shows them the same way.
      if (kind == std::string("transfer")) drawShape(svg, kind, x, mid, "", "");
      x += 30;
    } else {
      drawShape(svg, kind, x + 4, mid, "", "");
      x += 12;
    }
    svg.text(x, y, LEGEND_FONT, "start", meaning, A::attribute("data-kind", "legend"));
    // The measured width places the next item: "speciation" has its text at 16 + 12 = 28 and is 66
    // wide, so the following mark starts at 28 + 66 + 18 = 112.
    x += A::textWidth(meaning, LEGEND_FONT) + 18;
  }
}
