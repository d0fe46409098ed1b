/*
 * Draws the species tree with the event totals of many gene trees: branch width stands for
 * duplications, branch colour for losses, and arcs for the most frequent donor and recipient
 * pairs. The constructor goes over the branches once to get sums, maxima and label widths, then
 * places the tree and sizes the picture. The maxima are the shared scale for branches, arcs and
 * legend, so they must be final before anything is measured or written. Writing puts the arcs down
 * first, then the tree, then the title and legend.
 */
#include "report/SvgSummary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report/SvgPicture.h"
#include "tree/GeneNode.h"
#include "tree/SpeciesTree.h"

namespace {

using A = SvgPicture;

constexpr double MARGIN = 16;
constexpr double NAME_FONT = 11, STAT_FONT = 10, TITLE_FONT = 14, LEGEND_FONT = 11;
constexpr double MIN_STROKE = 1.5, MAX_STROKE = 10;
constexpr double TITLE_Y = MARGIN + TITLE_FONT;
constexpr double LEGEND_Y = TITLE_Y + 24;  ///< first legend row
constexpr double LEGEND_ROW = 18;
// drawLegend fills rows 0 to 3. TREE_TOP depends on this count: with the first row at 54 the tree
// starts at 54 + 3 * 18 + 14 = 122.
constexpr int LEGEND_ROWS = 4;
constexpr double TREE_TOP = LEGEND_Y + LEGEND_ROW * (LEGEND_ROWS - 1) + 14;
constexpr double ARC_MAX = 7;

const char* const TRANSFER = "#e66101";
const char* const LATERAL = "#5e3c99";
const char* const CONNECTOR = "#9aa9b5";

struct Rgb {
  double r, g, b;
};
constexpr Rgb NO_LOSS{154, 169, 181};
constexpr Rgb MOST_LOSSES{178, 24, 43};

// Blends the two end colours channel by channel. t has to stay within 0..1, since the buffer holds
// just "#rrggbb" and its terminator. t = 0.5 gives 166, 97 and 112, written "#a66170".
std::string mix(double t) {
  auto channel = [t](double a, double b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", channel(NO_LOSS.r, MOST_LOSSES.r),
                channel(NO_LOSS.g, MOST_LOSSES.g), channel(NO_LOSS.b, MOST_LOSSES.b));
  return buffer;
}

/// Where on a scale of 0..most a count lies; square roots keep the small counts apart.
double scaled(int64_t count, int64_t most) {
  // 1 out of 100 lands at 0.1 rather than 0.01, and 25 out of 100 at 0.5. When no branch has a
  // count, the result is 0 instead of a division by zero.
  return most > 0 ? std::sqrt(static_cast<double>(count) / static_cast<double>(most)) : 0.0;
}

// Indexed by a pair's kind, so the order has to follow the values of the kinds in BranchTotals.
const char* const KIND_NAMES[] = {"transfer", "TL", "TX"};

}  // namespace

// pairs is computed from the member totals, so totals must be declared before it in the class.
SvgSummary::SvgSummary(const BranchTotals& branchTotals, SpeciesTree& species, int geneTrees)
    : totals(branchTotals), clado(species), pairs(totals.rankedPairs(species)), trees(geneTrees) {
  for (Cladogram::Node& v : clado.nodes) {
    const BranchTotals::Row& r = totals.branch(v.species);
    // Transfers, TL and TX events are totalled on the donor side only; adding the incoming counts
    // would count an event twice.
    sum.duplications += r.duplications;
    sum.losses += r.losses;
    sum.transfersOut += r.transfersOut;
    sum.tlOut += r.tlOut;
    sum.txOut += r.txOut;
    maxDuplications = std::max(maxDuplications, r.duplications);
    maxLosses = std::max(maxLosses, r.losses);
    // A leaf's name stands to the right of its branch and so does not lengthen it; an inner name
    // is written above and must fit.
    const double name = v.isLeaf() ? 0 : A::textWidth(speciesName(v.species), NAME_FONT);
    v.length = std::max({50.0, name + 10, A::textWidth(branchLabel(r), STAT_FONT) + 10});
    // Every branch gets room for the thickest stroke, 10 / 2 + 1 = 6, so heights do not depend on
    // the counts.
    v.half = MAX_STROKE / 2 + 1;
    v.above = 13;
    v.below = 14;
  }
  // Relies on the pairs being ranked with the most frequent first; drawArcs needs the same order.
  if (!pairs.empty()) maxPair = pairs.front().count;
  // The 40 extra units on the left give the arcs room, as they bow towards the root.
  const double bottom = clado.place(MARGIN + 40, TREE_TOP, true);
  double right = 0;
  for (const Cladogram::Node& v : clado.nodes) {
    if (v.isLeaf())
      right = std::max(right, v.right + 6 + A::textWidth(speciesName(v.species), NAME_FONT));
  }
  // title() reads the sums, and arcsLine() reads pairs and maxPair, so the measuring has to wait
  // until these are set.
  double legend = A::textWidth(title(), TITLE_FONT);
  for (const std::string& line : {codesLine(), arcsLine()}) {
    legend = std::max(legend, A::textWidth(line, LEGEND_FONT));
  }
  // The legend starts at MARGIN and needs that added, while `right` is already a position in the
  // picture. Both then get the right margin.
  width = std::max(right, legend + MARGIN) + MARGIN;
  height = bottom + MARGIN;
}

std::string SvgSummary::title() const {
  return "Summary of " + std::to_string(trees) + " gene tree" + (trees == 1 ? "" : "s") +
         " (Duplications: " + std::to_string(sum.duplications) +
         ", Transfers: " + std::to_string(sum.transfersOut) +
         ", Losses: " + std::to_string(sum.losses) + ", TL events: " + std::to_string(sum.tlOut) +
         ", TX events: " + std::to_string(sum.txOut) + ")";
}

// Two duplications and one outgoing transfer give "D2 To1". A branch without events gives an empty
// string, which drawTree does not draw.
std::string SvgSummary::branchLabel(const BranchTotals::Row& r) {
  const std::pair<const char*, int64_t> parts[] = {
      {"D", r.duplications}, {"L", r.losses}, {"To", r.transfersOut}, {"Ti", r.transfersIn},
      {"TLo", r.tlOut},      {"TLi", r.tlIn}, {"TXo", r.txOut},       {"TXi", r.txIn}};
  std::string label;
  for (const auto& [code, count] : parts) {
    if (count == 0) continue;
    if (!label.empty()) label += ' ';
    label += code + std::to_string(count);
  }
  return label;
}

// From 1.5 for no duplications to 10 for the branch with the most. With a maximum of 16, a branch
// with 4 has sqrt(4 / 16) = 0.5 and gets 1.5 + 8.5 * 0.5 = 5.75.
double SvgSummary::strokeWidth(int64_t duplications) const {
  return MIN_STROKE + (MAX_STROKE - MIN_STROKE) * scaled(duplications, maxDuplications);
}

std::string SvgSummary::colour(int64_t losses) const { return mix(scaled(losses, maxLosses)); }

void SvgSummary::write(std::ostream& out) const {
  SvgPicture svg(out, width, height, title());
  std::ostream& defs = svg.raw();
  defs << "<defs>\n<linearGradient id=\"loss-scale\">";
  // A gradient blends evenly between its stops, but branch colours follow a square root, so
  // several stops approximate the curve. A quarter of the most losses gets mix(0.5), the colour a
  // branch with that count has.
  for (int k = 0; k <= 4; ++k) {
    defs << "<stop offset=\"" << A::number(k / 4.0) << "\" stop-color=\"" << mix(std::sqrt(k / 4.0))
         << "\"/>";
  }
  defs << "</linearGradient>\n";
  // One arrow head for each colour; drawArcs refers to them by these ids.
  for (auto [id, fill] : {std::pair{"arc-transfer", TRANSFER}, std::pair{"arc-lateral", LATERAL}}) {
    defs << "<marker id=\"" << id << "\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" "
         << "markerWidth=\"9\" markerHeight=\"9\" markerUnits=\"userSpaceOnUse\" orient=\"auto\">"
         << "<path d=\"M0 0L10 5L0 10Z\" fill=\"" << fill << "\"/></marker>\n";
  }
  defs << "</defs>\n";
  // The arcs under the tree, so that the branches and their labels stay readable.
  drawArcs(svg);
  drawTree(svg);
  drawLegend(svg);
  svg.end();
}

void SvgSummary::drawTree(SvgPicture& svg) const {
  // The connectors go down before the branches, so that the coloured ends cover the joins.
  svg.openGroup(A::attribute("stroke", CONNECTOR) + A::attribute("stroke-width", 1.5));
  for (const Cladogram::Node& v : clado.nodes) {
    if (v.isLeaf()) continue;
    // One vertical line at the branch's right end, from the height of the first child to that of
    // the second.
    svg.path(PathData()
                 .move(v.right, clado.nodes[v.child[0]].y)
                 .vertical(clado.nodes[v.child[1]].y)
                 .str(),
             "");
  }
  svg.closeGroup();
  // Labels get a white outline, which keeps them readable over the arcs.
  const std::string halo = A::attribute("stroke", "#ffffff") + A::attribute("stroke-width", 3) +
                           A::attribute("paint-order", "stroke");
  for (const Cladogram::Node& v : clado.nodes) {
    const BranchTotals::Row& r = totals.branch(v.species);
    const std::string name = speciesName(v.species);
    // Unlike the label, the tooltip gives zero counts too, and adds speciations and gene leaves.
    const std::string tooltip =
        name + ": " + std::to_string(r.duplications) + " duplications, " +
        std::to_string(r.losses) + " losses, transfers " + std::to_string(r.transfersOut) +
        " out and " + std::to_string(r.transfersIn) + " in, TL " + std::to_string(r.tlOut) +
        " out and " + std::to_string(r.tlIn) + " in, TX " + std::to_string(r.txOut) + " out and " +
        std::to_string(r.txIn) + " in, " + std::to_string(r.speciations) + " speciations, " +
        std::to_string(r.geneLeaves) + " gene leaves";
    // Width and colour are scaled, so the exact counts go into data attributes. As doubles they
    // print without a decimal, since number() leaves it off whole values.
    svg.element("path",
                A::attribute("d", PathData().move(v.left, v.y).horizontal(v.right).str()) +
                    A::attribute("stroke", colour(r.losses)) +
                    A::attribute("stroke-width", strokeWidth(r.duplications)) +
                    A::attribute("data-kind", "branch") + A::attribute("data-species", name) +
                    A::attribute("data-duplications", static_cast<double>(r.duplications)) +
                    A::attribute("data-losses", static_cast<double>(r.losses)) +
                    A::attribute("data-transfers-out", static_cast<double>(r.transfersOut)) +
                    A::attribute("data-transfers-in", static_cast<double>(r.transfersIn)) +
                    A::attribute("data-tl-out", static_cast<double>(r.tlOut)) +
                    A::attribute("data-tl-in", static_cast<double>(r.tlIn)) +
                    A::attribute("data-tx-out", static_cast<double>(r.txOut)) +
                    A::attribute("data-tx-in", static_cast<double>(r.txIn)),
                tooltip);
    // Leaf names continue the branch to the right; inner names end just before the branch's right
    // end, above it, and so stay clear of the children.
    if (v.isLeaf()) {
      svg.text(v.right + 6, v.y + 4, NAME_FONT, "start", name,
               halo + A::attribute("data-kind", "species-label"));
    } else {
      svg.text(v.right - 4, v.y - 8, NAME_FONT, "end", name,
               halo + A::attribute("data-kind", "species-label"));
    }
    const std::string label = branchLabel(r);
    if (!label.empty()) {
      svg.text(v.right - 4, v.y + 15, STAT_FONT, "end", label,
               halo + A::attribute("fill", "#444444") + A::attribute("data-kind", "branch-label") +
                   A::attribute("data-species", name));
    }
  }
}

// Arc width grows evenly with the count, unlike the square root scale of the branches. The divisor
// is at least 5: if the top pair has only 2 events, its arc is 1.5 + 5.5 * 2 / 5 = 3.7 wide, while
// a top pair with 20 gets the full 7.
void SvgSummary::drawArcs(SvgPicture& svg) const {
  // The pairs are ranked, so the first `shown` are the most frequent. The loop below tests k
  // before lowering it, which keeps the unsigned index from wrapping and draws nothing for zero
  // pairs.
  const std::size_t shown = std::min(pairs.size(), TOP_PAIRS);
  // The least frequent first, so that the thick arcs lie on top.
  for (std::size_t k = shown; k-- > 0;) {
    const BranchTotals::Pair& p = pairs[k];
    const Cladogram::Node& from = clado.nodes[clado.idOf(p.donor)];
    const Cladogram::Node& to = clado.nodes[clado.idOf(p.recipient)];
    // Arcs join the middles of the two branches. With ends at x 200 and 300 and heights 100 apart,
    // the control point lies at 200 - 30 - 25 = 145; its floor of 4 holds arcs near the root
    // inside the picture.
    const double x1 = (from.left + from.right) / 2, y1 = from.y;
    const double x2 = (to.left + to.right) / 2, y2 = to.y;
    // Bowed towards the root side of the picture, where the tree leaves the most room.
    const double cx = std::max(4.0, std::min(x1, x2) - 30 - 0.25 * std::abs(y2 - y1));
    const double cy = (y1 + y2) / 2;
    // TL and TX share the dashed style; data-event and the tooltip tell them apart.
    const bool lateral = p.kind != BranchTotals::TRANSFER;
    // Scaled to the most frequent pair, but a run of rare transfers keeps thin arcs.
    const double w = 1.5 + (ARC_MAX - 1.5) * static_cast<double>(p.count) /
                               static_cast<double>(std::max<int64_t>(maxPair, 5));
    const std::string donor = speciesName(p.donor), recipient = speciesName(p.recipient);
    svg.element(
        "path",
        A::attribute("d", PathData().move(x1, y1).quadratic(cx, cy, x2, y2).str()) +
            A::attribute("fill", "none") + A::attribute("stroke", lateral ? LATERAL : TRANSFER) +
            A::attribute("stroke-opacity", 0.55) + A::attribute("stroke-width", w) +
            (lateral ? A::attribute("stroke-dasharray", "6 4") : std::string()) +
            A::attribute("marker-end", lateral ? "url(#arc-lateral)" : "url(#arc-transfer)") +
            A::attribute("data-kind", "arc") + A::attribute("data-event", KIND_NAMES[p.kind]) +
            A::attribute("data-donor", donor) + A::attribute("data-recipient", recipient) +
            A::attribute("data-count", static_cast<double>(p.count)),
        donor + " to " + recipient + ": " + std::to_string(p.count) + " " + KIND_NAMES[p.kind] +
            (p.count == 1 ? "" : "s"));
  }
}

void SvgSummary::drawLegend(SvgPicture& svg) const {
  svg.text(MARGIN, TITLE_Y, TITLE_FONT, "start", title(),
           A::attribute("font-weight", "bold") + A::attribute("data-kind", "title") +
               A::attribute("data-trees", trees) +
               A::attribute("data-duplications", static_cast<double>(sum.duplications)) +
               A::attribute("data-transfers", static_cast<double>(sum.transfersOut)) +
               A::attribute("data-losses", static_cast<double>(sum.losses)) +
               A::attribute("data-tl", static_cast<double>(sum.tlOut)) +
               A::attribute("data-tx", static_cast<double>(sum.txOut)));
  const std::string legend = A::attribute("data-kind", "legend");
  // Baselines at 54, 72, 90 and 108. A new row also needs a higher LEGEND_ROWS, or it runs into
  // the tree.
  auto row = [](int k) { return LEGEND_Y + LEGEND_ROW * k; };
  // Row 1: the width scale.
  std::string text = "Branch width: duplications on the branch, 0";
  // x moves along the row by the measured width of each text, so samples follow their words
  // without overlap even when the maximum has many digits.
  double x = MARGIN;
  svg.text(x, row(0), LEGEND_FONT, "start", text, legend);
  x += A::textWidth(text, LEGEND_FONT) + 8;
  // The sample lies 4 above the baseline, about the middle of the letters. It has the colour of a
  // branch without losses, so that only the width speaks.
  svg.path(PathData().move(x, row(0) - 4).horizontal(x + 30).str(),
           A::attribute("stroke", mix(0)) + A::attribute("stroke-width", MIN_STROKE));
  // 30 for the sample line and 8 for the gap after it.
  x += 38;
  text = "to " + std::to_string(maxDuplications);
  svg.text(x, row(0), LEGEND_FONT, "start", text, legend);
  x += A::textWidth(text, LEGEND_FONT) + 8;
  svg.path(PathData().move(x, row(0) - 4).horizontal(x + 30).str(),
           A::attribute("stroke", mix(0)) + A::attribute("stroke-width", MAX_STROKE));
  // Row 2: the colour scale.
  x = MARGIN;
  text = "Branch colour: losses on the branch, 0";
  svg.text(x, row(1), LEGEND_FONT, "start", text, legend);
  x += A::textWidth(text, LEGEND_FONT) + 8;
  // The gradient has no coordinates of its own, so it runs from left to right over this rectangle,
  // from no losses to the most. The number for the upper end follows 8 units behind it.
  svg.rect(x, row(1) - 9, 120, 10, A::attribute("fill", "url(#loss-scale)"));
  svg.text(x + 128, row(1), LEGEND_FONT, "start", std::to_string(maxLosses), legend);
  // Row 3: the codes under the branches.
  svg.text(MARGIN, row(2), LEGEND_FONT, "start", codesLine(), legend);
  // Row 4: which arcs are drawn.
  svg.text(MARGIN, row(3), LEGEND_FONT, "start", arcsLine(), legend);
}

// The constructor measures this line to size the picture, so longer wording widens it.
std::string SvgSummary::codesLine() {
  return "Under each branch: D duplications, L losses, To/Ti transfers out/in, TLo/TLi and "
         "TXo/TXi TL and TX events out/in (zeros left out)";
}

std::string SvgSummary::arcsLine() const {
  if (pairs.empty())
    return "Arcs: none (no transfer, TL or TX event in the sampled reconciliations)";
  // "all" also covers the case of exactly TOP_PAIRS pairs. The bound is the one drawArcs cuts at,
  // which keeps the text true to the arcs drawn.
  const std::string which = pairs.size() > TOP_PAIRS ? "the " + std::to_string(TOP_PAIRS) +
                                                           " most frequent (ties by names) of " +
                                                           std::to_string(pairs.size())
                                                     : "all " + std::to_string(pairs.size());
  // The three escaped bytes are a right arrow in UTF-8, which textWidth counts as one character. A
  // hex escape takes in every hex digit after it, so the word behind the arrow must not start with
  // a to f.
  return "Arcs: " + which + " donor\xE2\x86\x92recipient pairs, as thick as their counts (most: " +
         std::to_string(maxPair) + "); solid: transfers, dashed: TL/TX events";
}
