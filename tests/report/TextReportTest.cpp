#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "ReportFixture.h"
#include "report/TextReport.h"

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
  GeneNodeRooted* inner = gene(0, "A_1")->parent();
  GeneNodeRooted* root = geneRoot(0);
  struct Case {
    const char* name;
    std::function<void(TextReport&)> call;
    const char* line;
    int duplications, transfers, tl, tx;
  };
  const Case cases[] = {
      {"gene leaf", [&](TextReport& w) { w.leaf(gene(0, "A_1")); }, "\nA_1: Leaf Node", 0, 0, 0, 0},
      {"speciation at an ordinary node",
       [&](TextReport& w) {
         w.placement(inner, species("n1"), record(EVENT_SPECIATION, "A", "B"));
       },
       "\nm2 = LCA[A_1, B_1]: Speciation, Mapping --> n1", 0, 0, 0, 0},
      {"duplication at the root's additional node",
       [&](TextReport& w) {
         w.placement(root, species("e1"), record(EVENT_DUPLICATION, "n1", "n1"));
       },
       "\nm1 = LCA[A_1, A_2]: Duplication, Mapping --> e1, Parent = None", 1, 0, 0, 0},
      {"duplication at an additional node",
       [&](TextReport& w) {
         w.placement(root, species("e2"), record(EVENT_DUPLICATION, "A", "A"));
       },
       "\nm1 = LCA[A_1, A_2]: Duplication, Mapping --> e2, Parent = n1", 1, 0, 0, 0},
      {"transfer at a dummy leaf",
       [&](TextReport& w) {
         w.placement(inner, species("e5"), record(EVENT_TRANSFER, "e5", "B", "B"));
       },
       "\nm2 = LCA[A_1, B_1]: Transfer, Mapping --> e5, Edge, Parent = n1, Recipient --> B", 0, 1,
       0, 0},
      {"transfer at the root's dummy leaf",
       [&](TextReport& w) {
         w.placement(inner, species("e4"), record(EVENT_TRANSFER, "A", "e4", "A"));
       },
       "\nm2 = LCA[A_1, B_1]: Transfer, Mapping --> e4, Edge, Parent = None, Recipient --> A", 0, 1,
       0, 0},
      {"TL event of a gene leaf",
       [&](TextReport& w) { w.lateral(gene(0, "A_1"), species("B"), species("A")); },
       "\nA_1: Dummy Node, TL, Mapping --> B, Recipient --> A", 0, 0, 1, 0},
      {"TX event of an inner gene node",
       [&](TextReport& w) { w.lateral(inner, species("e5"), species("B")); },
       "\nd2 = Dummy Node[m2], TX, Mapping --> e5, Edge, Parent = n1, Recipient --> B", 0, 0, 0, 1},
      {"no event", [&](TextReport& w) { w.placement(inner, species("n1"), PlacementChoice{}); }, "",
       0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.duplicationCount = engine.transferCount = engine.tlCount = engine.txCount = 0;
    std::ostringstream out;
    TextReport writer(engine, out);
    c.call(writer);
    EXPECT_EQ(out.str(), c.line);
    EXPECT_EQ(engine.duplicationCount, c.duplications);
    EXPECT_EQ(engine.transferCount, c.transfers);
    EXPECT_EQ(engine.tlCount, c.tl);
    EXPECT_EQ(engine.txCount, c.tx);
  }
}

TEST_F(TextReportTest, TransferAndLateralExtrasAddUp) {
  TYPE = 1;
  THRESHOLD = 1;
  ADD = 5;
  std::ostringstream out;
  TextReport writer(engine, out);
  // A and B lie two levels apart: each event pays ADD once.
  writer.placement(gene(0, "A_1")->parent(), species("A"), record(EVENT_TRANSFER, "A", "B", "B"));
  writer.lateral(gene(0, "A_2"), species("B"), species("A"));
  EXPECT_EQ(engine.transferExtraCost, 10);
}

}  // namespace
