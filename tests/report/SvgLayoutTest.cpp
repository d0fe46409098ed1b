/*
 * Checks the geometry behind the picture of a reconciliation, from number formatting up to the
 * routes of gene lineages. A Cladogram lays the species tree out as bands, called tubes in the
 * routes. TubeRoutes then combines it with a sampled reconciliation and gives each lineage its
 * legs, junction crossings and transfer arrows. The route tests open the tables, place the events,
 * walk, and only then build the layout.
 */
#include <gtest/gtest.h>

#include <string>

#include "report/Cladogram.h"
#include "report/ReconciliationWalk.h"
#include "report/SampledTree.h"
#include "report/SvgPicture.h"
#include "report/TubeRoutes.h"
#include "support/ReportFixture.h"
#include "tree/GeneNode.h"
#include "tree/SpeciesTree.h"

namespace {

TEST(SvgPicture, NumbersHaveAtMostOneDecimalAndNoMinusZero) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{12, "12"}, {12.25, "12.3"}, {12.04, "12"}, {-3.5, "-3.5"}, {-0.04, "0"}, {0, "0"}};
  for (const auto& c : cases) EXPECT_EQ(SvgPicture::number(c.value), c.text) << c.value;
}

TEST(SvgPicture, TextWidthCountsCharactersNotBytes) {
  EXPECT_DOUBLE_EQ(SvgPicture::textWidth("ABC", 10), 18);
  // Three characters at size 10 give 18, or 6 each; counting the five bytes would give 30. The
  // literal is split before B because B is a hexadecimal digit and would be taken into the
  // preceding escape.
  EXPECT_DOUBLE_EQ(SvgPicture::textWidth("A\xE2\x86\x92"
                                         "B",
                                         10),
                   18);  // A, an arrow, B
  EXPECT_DOUBLE_EQ(SvgPicture::textWidth("", 10), 0);
}

TEST(SvgPicture, NamesAreEscapedInTextAndAttributes) {
  EXPECT_EQ(SvgPicture::escape("A&B<1>\"x'"), "A&amp;B&lt;1&gt;&quot;x&apos;");
  EXPECT_EQ(SvgPicture::attribute("data-species", "a\"b"), " data-species=\"a&quot;b\"");
}

class SvgLayoutTest : public ReportTest {
 protected:
  // Call openTables and place the gene nodes first: a placement without a choice would end the
  // run.
  SampledTree walk(const char* s) {
    SampledTree tree(engine, geneRoot(0), 0);
    walkReconciliation(engine, tree, species(s), geneRoot(0), 0);
    return tree;
  }
  int id(const Cladogram& c, const char* name) { return c.idOf(species(name)); }
};

TEST_F(SvgLayoutTest, CladogramDrawsExtraNodesOnTheBranchOfTheParsedNodeBelow) {
  load("((A,B)X,C)R;(A_1,C_1);", false);
  Cladogram c(*engine.speciesTree);
  // Only R, X, A, B and C get a band, although the species tree also holds additional nodes and
  // their dummy leaves here.
  ASSERT_EQ(c.nodes.size(), 5u);
  EXPECT_EQ(speciesName(c.nodes[0].species), "R");
  EXPECT_EQ(speciesName(c.nodes[1].species), "X");  // preorder, child 0 first
  EXPECT_EQ(speciesName(c.nodes[2].species), "A");
  EXPECT_EQ(c.idOf(species("X")->parent()), 1);            // additional node above X
  EXPECT_EQ(c.idOf(species("X")->parent()->child(1)), 1);  // its dummy leaf
  EXPECT_EQ(c.idOf(engine.speciesTree->root), 0);          // above the parsed root
}

TEST_F(SvgLayoutTest, EveryBandLiesBetweenItsChildrensBandsAndBlocksDoNotOverlap) {
  load("(((A,B)X,(C,D)Y)Z,E)R;(A_1,E_1);", true);
  Cladogram c(*engine.speciesTree);
  // The measures are set by hand on each node before place, which works out the positions from
  // them.
  for (Cladogram::Node& v : c.nodes) {
    v.length = 30;
    v.junction = 6;
    v.half = v.isLeaf() ? 5 : 20;  // inner bands wider than their leaves, so blocks must move
    v.above = 10;
    v.below = 2;
    v.gap = 3;
  }
  c.place(0, 0, true);
  for (const Cladogram::Node& v : c.nodes) {
    if (v.isLeaf()) {
      // Leaves at different depths still end at one common right edge.
      EXPECT_DOUBLE_EQ(v.right, c.rightEnd());
      continue;
    }
    const Cladogram::Node& a = c.nodes[v.child[0]];
    const Cladogram::Node& b = c.nodes[v.child[1]];
    // y grows downward, with child 0 above its parent and child 1 below. With these sizes a leaf's
    // centre is at least 20 + 3 + 5 = 28 away from its parent's. The 1e-9 allows for rounding.
    EXPECT_GE(v.y - v.half - v.gap, a.y + a.half - 1e-9) << speciesName(v.species);
    EXPECT_LE(v.y + v.half + v.gap, b.y - b.half + 1e-9) << speciesName(v.species);
    // A child's band begins where the parent's junction, 6 wide here, ends.
    EXPECT_DOUBLE_EQ(a.left, v.right + v.junction);
  }
  // Leaves keep their order and their room (band plus label space) apart.
  double lastBottom = -1;
  for (const Cladogram::Node& v : c.nodes) {
    if (!v.isLeaf()) continue;
    // Preorder meets the leaves from top to bottom, so comparing neighbours is enough. Their
    // centres must be at least 5 + 2 + 10 + 5 = 22 apart.
    EXPECT_GE(v.y - v.half - v.above, lastBottom - 1e-9) << speciesName(v.species);
    lastBottom = v.y + v.half + v.below;
  }
}

TEST_F(SvgLayoutTest, ADuplicatedLineageGoesOnAlongItsSlotAndTheCopyTakesTheNextOne) {
  load("((A,B),C);((A_1,A_2),C_1);", true);
  openTables(0);
  GeneNodeRooted* root = geneRoot(0);
  GeneNodeRooted* dup = root->child(0);
  place(root, "n1", record(EVENT_SPECIATION, "A", "C"));
  place(dup, "A", record(EVENT_DUPLICATION, "A", "A"));
  SampledTree sampled = walk("n1");
  Cladogram c(*engine.speciesTree);
  TubeRoutes r(sampled, c);
  const int a = id(c, "A");
  // After the duplication two copies run side by side in A's tube, so it needs two slots.
  EXPECT_EQ(r.slots[a], 2);
  const TubeRoutes::Route& parent = r.routes[dup->index];
  // The last piece of the duplicated lineage's route is its leg in A's tube, where the duplication
  // ends it.
  const TubeRoutes::Leg& parentLeg = r.legs[parent.pieces.back().id];
  EXPECT_EQ(parentLeg.tube, a);
  EXPECT_EQ(parentLeg.start, 0);  // entered from n2's junction
  EXPECT_EQ(parentLeg.end, 2);    // the duplication, one column into A's tube
  const TubeRoutes::Leg& first = r.legs[r.routes[dup->child(0)->index].pieces.front().id];
  const TubeRoutes::Leg& second = r.legs[r.routes[dup->child(1)->index].pieces.front().id];
  EXPECT_EQ(first.slot, parentLeg.slot);
  // The copy may lie on either side of the slot that goes on, as long as it is next to it.
  EXPECT_EQ(std::abs(second.slot - parentLeg.slot), 1);
  EXPECT_EQ(first.start, 2);
  // A_1 and A_2 both live in A, so their legs have no further event and the first runs to the
  // tube's right end.
  EXPECT_EQ(first.end, TubeRoutes::RIGHT);
}

TEST_F(SvgLayoutTest, APassingLineageCrossesTheJunctionAndLeavesAStubOnTheLostSide) {
  load("((A,B),C);(A_1,C_1);", true);
  openTables(0);
  GeneNodeRooted* root = geneRoot(0);
  place(root, "n1", record(EVENT_SPECIATION, "A", "C"));
  SampledTree sampled = walk("n1");
  Cladogram c(*engine.speciesTree);
  TubeRoutes r(sampled, c);
  // The root's speciation at n1, and A_1's pass at n2 losing B.
  ASSERT_EQ(r.crossings.size(), 2u);
  const TubeRoutes::Crossing& pass = r.crossings[1];
  EXPECT_EQ(pass.node, id(c, "n2"));
  // lost is the number of the child that is lost, here 1 for B, and to[] is indexed by the same
  // child numbers.
  EXPECT_EQ(pass.lost, 1);
  const TubeRoutes::Leg& stub = r.legs[pass.to[1]];
  EXPECT_TRUE(stub.stub);
  EXPECT_EQ(stub.tube, id(c, "B"));
  EXPECT_EQ(stub.start, 0);
  // The lost side is only hinted at: the stub covers the first column of B's tube and stops.
  EXPECT_EQ(stub.end, 1);
  EXPECT_EQ(r.legs[pass.to[0]].tube, id(c, "A"));
  EXPECT_EQ(r.lanes[id(c, "n2")], 1);
  const TubeRoutes::Crossing& speciation = r.crossings[0];
  // A speciation keeps both sides, which -1 stands for, and both of its legs lead on to real
  // lineages.
  EXPECT_EQ(speciation.lost, -1);
  EXPECT_EQ(r.legs[speciation.to[0]].tube, id(c, "n2"));
  EXPECT_EQ(r.legs[speciation.to[1]].tube, id(c, "C"));
}

TEST_F(SvgLayoutTest, ATransferArrowRunsFromTheDonorLegToALandingInTheRecipientTube) {
  load("((A,B),C);(A_1,C_1);", false);
  openTables(0);
  GeneNodeRooted* root = geneRoot(0);
  // The root sits on the branch above A (on e3) and sends C_1 across to C.
  place(root, "e3", record(EVENT_TRANSFER, "A", "C", "C"));
  SampledTree sampled = walk("e3");
  Cladogram c(*engine.speciesTree);
  TubeRoutes r(sampled, c);
  ASSERT_EQ(r.arrows.size(), 1u);
  const TubeRoutes::Arrow& arrow = r.arrows[0];
  EXPECT_STREQ(arrow.kind, "transfer");
  EXPECT_EQ(arrow.gene, root);
  // e3 is an additional node and has no band of its own, so the donor's leg is drawn in the tube
  // of A, the parsed node below it.
  EXPECT_EQ(r.legs[arrow.from].tube, id(c, "A"));
  EXPECT_EQ(r.legs[arrow.from].end, 2);
  EXPECT_EQ(r.legs[arrow.to].tube, id(c, "C"));
  // The landing starts in column 2, the same column in which the donor's leg ends.
  EXPECT_EQ(r.legs[arrow.to].start, 2);
  // C_1 does not enter its tube from a junction: its route begins at the landing point of the
  // arrow.
  EXPECT_EQ(r.routes[root->child(1)->index].start, TubeRoutes::StartKind::Landing);
}

}  // namespace
