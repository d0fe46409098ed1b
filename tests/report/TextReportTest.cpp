/*
 * Checks the line of text written for each kind of event and the counts kept for the same event.
 * Each case makes one writer call through a fan-out, which passes it to a TextReport and an
 * EventTally together, so that text and totals are compared for identical input. The calls are
 * made directly, without a walk or filled cost tables. A last test covers the extra cost that
 * distant transfers add.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "report/EventTally.h"
#include "report/TextReport.h"
#include "report/WriterFanOut.h"
#include "support/ReportFixture.h"

namespace {

class TextReportTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    // Species: n1 (A, B) with e1 above n1 (the root), e2 above A, e3 above B, and the dummy
    // leaves e4 (under e1), e5 (under e2), e6 (under e3).
    load("(A,B);((A_1,B_1),A_2);", false);
    openTables(0);
    engine.leftRightDescendants(geneRoot(0));
  }
};

TEST_F(TextReportTest, LineForms) {
  // The parent of A_1 and B_1 is numbered m2, and the gene root above it m1.
  GeneNodeRooted* inner = gene(0, "A_1")->parent();
  GeneNodeRooted* root = geneRoot(0);
  // call takes the writer as its argument, so the table can be built before any writer exists. The
  // four numbers are the expected tallies after that single call.
  struct Case {
    const char* name;
    std::function<void(ReconciliationWriter&)> call;
    const char* line;
    int duplications, transfers, tl, tx;
  };
  const Case cases[] = {
      {"gene leaf", [&](ReconciliationWriter& w) { w.leaf(gene(0, "A_1")); }, "\nA_1: Leaf Node", 0,
       0, 0, 0},
      {"speciation at an ordinary node",
       [&](ReconciliationWriter& w) {
         // n1 is a parsed node, so the line ends with its name. Additional nodes and dummy leaves
         // also get a Parent entry.
         w.placement(inner, species("n1"), record(EVENT_SPECIATION, "A", "B"));
       },
       "\nm2 = LCA[A_1, B_1]: Speciation, Mapping --> n1", 0, 0, 0, 0},
      {"duplication at the root's additional node",
       [&](ReconciliationWriter& w) {
         // e1 lies above the species root, so no parsed node is above it and the parent is None.
         w.placement(root, species("e1"), record(EVENT_DUPLICATION, "n1", "n1"));
       },
       "\nm1 = LCA[A_1, A_2]: Duplication, Mapping --> e1, Parent = None", 1, 0, 0, 0},
      {"duplication at an additional node",
       [&](ReconciliationWriter& w) {
         // e2 lies on the branch from n1 down to A, hence the parent n1.
         w.placement(root, species("e2"), record(EVENT_DUPLICATION, "A", "A"));
       },
       "\nm1 = LCA[A_1, A_2]: Duplication, Mapping --> e2, Parent = n1", 1, 0, 0, 0},
      {"transfer at a dummy leaf",
       [&](ReconciliationWriter& w) {
         // e5 is the dummy leaf beside A on that same branch. Dummy leaves are marked with the
         // word Edge.
         w.placement(inner, species("e5"), record(EVENT_TRANSFER, "e5", "B", "B"));
       },
       "\nm2 = LCA[A_1, B_1]: Transfer, Mapping --> e5, Edge, Parent = n1, Recipient --> B", 0, 1,
       0, 0},
      {"transfer at the root's dummy leaf",
       [&](ReconciliationWriter& w) {
         // Here the dummy leaf is the one under e1, above the species root: it is marked Edge and
         // still has None as its parent.
         w.placement(inner, species("e4"), record(EVENT_TRANSFER, "A", "e4", "A"));
       },
       "\nm2 = LCA[A_1, B_1]: Transfer, Mapping --> e4, Edge, Parent = None, Recipient --> A", 0, 1,
       0, 0},
      {"TL event of a gene leaf",
       [&](ReconciliationWriter& w) { w.lateral(gene(0, "A_1"), species("B"), species("A")); },
       "\nA_1: Dummy Node, TL, Mapping --> B, Recipient --> A", 0, 0, 1, 0},
      {"TX event of an inner gene node",
       [&](ReconciliationWriter& w) { w.lateral(inner, species("e5"), species("B")); },
       "\nd2 = Dummy Node[m2], TX, Mapping --> e5, Edge, Parent = n1, Recipient --> B", 0, 0, 0, 1},
      {"no event",
       [&](ReconciliationWriter& w) { w.placement(inner, species("n1"), PlacementChoice{}); }, "",
       0, 0, 0, 0},
  };
  // Stream, report and tally are new for each case, so no count carries over from the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    TextReport writer(engine, out);
    EventTally tally(engine);
    // The fan-out is given pointers, so the report and the tally must outlive it.
    WriterFanOut both{&writer, &tally};
    c.call(both);
    EXPECT_EQ(out.str(), c.line);
    EXPECT_EQ(tally.counts().duplications, c.duplications);
    EXPECT_EQ(tally.counts().transfers, c.transfers);
    EXPECT_EQ(tally.counts().tl, c.tl);
    EXPECT_EQ(tally.counts().tx, c.tx);
  }
}

TEST_F(TextReportTest, TallyAddsUpTransferAndLateralExtras) {
  TYPE = 1;
  THRESHOLD = 1;
  ADD = 5;
  EventTally tally(engine);
  // A and B lie two levels apart: each event pays ADD once.
  tally.placement(gene(0, "A_1")->parent(), species("A"), record(EVENT_TRANSFER, "A", "B", "B"));
  tally.lateral(gene(0, "A_2"), species("B"), species("A"));
  // 5 for the transfer and 5 for the lateral step: both kinds add to one sum.
  EXPECT_EQ(tally.counts().transferExtraCost, 10);
}

}  // namespace
