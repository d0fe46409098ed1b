/*
 * Checks which path the walk takes through hand-made tables and in which order it reports what it
 * meets. Each test places the gene root, adds lateral events for some gene nodes, and compares the
 * lines collected by a recording writer. The tests differ mainly in whether a lateral event is
 * strictly cheaper than the placement or only as cheap, since the walk treats the two differently
 * depending on the event above.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/ReconciliationWalk.h"
#include "support/ReportFixture.h"

namespace {

using Lines = std::vector<std::string>;

class ReconciliationWalkTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    // Here n1 is the species root and n2 the parent of B and C. The gene root m1 has the leaves
    // A_1 and B_1 as its children.
    load("(A,(B,C));(A_1,B_1);", true);
    openTables(0);
    root = geneRoot(0);
    a = gene(0, "A_1");
    b = gene(0, "B_1");
  }
  // Starts at the gene root placed on species s. The root's choice for s must have been placed
  // before, or the walk ends the run.
  Lines walk(const char* s) {
    RecordingWriter writer;
    walkReconciliation(engine, writer, species(s), root, 0);
    return writer.seen;
  }
  GeneNodeRooted* root = nullptr;
  GeneNodeRooted* a = nullptr;
  GeneNodeRooted* b = nullptr;
};

TEST_F(ReconciliationWalkTest, ChildrenComeBeforeTheirParent) {
  place(root, "n1", record(EVENT_SPECIATION, "A", "B"));
  // The recorded event number is that of the constant: 0 for a speciation, 1 for a duplication and
  // 2 for a transfer.
  EXPECT_EQ(walk("n1"), (Lines{"leaf A_1", "leaf B_1", "event 0 of m1 on n1"}));
}

TEST_F(ReconciliationWalkTest, ALateralChainIsFollowedWhereItIsStrictlyCheaper) {
  place(root, "n1", record(EVENT_SPECIATION, "A", "n2"));
  // The last argument tells whether the lateral event is strictly cheaper than staying placed
  // (true) or only equally cheap (false).
  lateralEvent(b, "n2", "A", true);
  lateralEvent(b, "A", "B", true);  // B_1 reaches A only through a further TL
  // The steps of a chain are reported from its far end back: B_1 goes from n2 to A and then to B,
  // but A to B is written first, as children come before parents.
  EXPECT_EQ(walk("n1"), (Lines{"leaf A_1", "leaf B_1", "lateral B_1 on A to B",
                               "lateral B_1 on n2 to A", "event 0 of m1 on n1"}));
}

TEST_F(ReconciliationWalkTest, AnEquallyCheapRecipientIsTakenAsPlaced) {
  place(root, "n1", record(EVENT_SPECIATION, "A", "n2"));
  lateralEvent(b, "n2", "A", true);
  // Differs from the test above only in this false: the chain now stops at A, because B_1 can be
  // placed there at the same cost.
  lateralEvent(b, "A", "B", false);
  EXPECT_EQ(walk("n1"),
            (Lines{"leaf A_1", "leaf B_1", "lateral B_1 on n2 to A", "event 0 of m1 on n1"}));
}

TEST_F(ReconciliationWalkTest, ARecipientFinishedLaterWasPaidForAsPlaced) {
  // The scan at A ran before C got its own TL: it paid for B_1 placed on C.
  place(root, "n1", record(EVENT_SPECIATION, "A", "n2"));
  lateralEvent(b, "n2", "A", true);
  lateralEvent(b, "A", "C", true);
  // The order of these calls is the point of the test. C's own lateral event is added after A's,
  // so the walk must stop at C; following it would lead back to A.
  lateralEvent(b, "C", "A", true);
  EXPECT_EQ(walk("n1"), (Lines{"leaf A_1", "leaf B_1", "lateral B_1 on A to C",
                               "lateral B_1 on n2 to A", "event 0 of m1 on n1"}));
}

TEST_F(ReconciliationWalkTest, ADuplicationKeepsItsChildPlacedWhereTLIsStrictlyCheaper) {
  place(root, "A", record(EVENT_DUPLICATION, "A", "A"));
  lateralEvent(a, "A", "C", true);   // the duplication paid for A_1 placed on A
  lateralEvent(b, "A", "B", false);  // equally cheap: the lateral path is taken
  EXPECT_EQ(walk("A"),
            (Lines{"leaf A_1", "leaf B_1", "lateral B_1 on A to B", "event 1 of m1 on A"}));
}

TEST_F(ReconciliationWalkTest, ATransferKeepsItsChildOnTheCheaperPath) {
  place(root, "A", record(EVENT_TRANSFER, "A", "B", "B"));
  // The same setup for A_1 as in the duplication test, but under a transfer the child that stays
  // on A does follow its strictly cheaper lateral event.
  lateralEvent(a, "A", "C", true);
  EXPECT_EQ(walk("A"),
            (Lines{"leaf A_1", "lateral A_1 on A to C", "leaf B_1", "event 2 of m1 on A"}));
}

TEST_F(ReconciliationWalkTest, TheRootIsNeverTakenSideways) {
  place(root, "A", record(EVENT_DUPLICATION, "A", "A"));
  // Strictly cheaper, yet ignored: the walk starts from the root as placed on A.
  lateralEvent(root, "A", "B", true);
  EXPECT_EQ(walk("A"), (Lines{"leaf A_1", "leaf B_1", "event 1 of m1 on A"}));
}

TEST_F(ReconciliationWalkTest, ACellWithoutAChoiceEndsTheRun) {
  // Nothing was placed on n1. The exit happens in the child process of the death test, and tree
  // index 0 is reported as 1.
  EXPECT_EXIT(walk("n1"), ::testing::ExitedWithCode(1),
              exactly("ERROR: no optimal reconciliation for gene tree 1\n"));
}

}  // namespace
