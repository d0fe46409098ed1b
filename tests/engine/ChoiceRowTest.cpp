/*
 * Checks that a ChoiceRow returns the placement and lateral records written to its cells, whether
 * it packs them or, at a width of 0, keeps them apart. The width comes from packedBits and depends
 * on the number of species indices. Records are built by placementOf and lateralOf, written in
 * varying order and compared field by field, so that damage one write does to the other record of
 * the cell shows up.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "engine/GeneRows.h"

namespace {

bool samePlacement(const PlacementChoice& a, const PlacementChoice& b) {
  return a.leftSpecies == b.leftSpecies && a.rightSpecies == b.rightSpecies && a.event == b.event &&
         a.sentChild == b.sentChild;
}
bool sameLateral(const LateralChoice& a, const LateralChoice& b) {
  return a.recipient == b.recipient && a.dummyFlag == b.dummyFlag &&
         a.strictlyCheaper == b.strictlyCheaper;
}

PlacementChoice placementOf(int32_t left, int32_t right, int8_t event, int8_t sent) {
  PlacementChoice c;
  c.leftSpecies = left;
  c.rightSpecies = right;
  c.event = event;
  c.sentChild = sent;
  return c;
}
// The flags are stored as 0 or 1, so the comparison in sameLateral works on exact values.
LateralChoice lateralOf(int32_t recipient, bool dummy, bool cheaper) {
  LateralChoice c;
  c.recipient = recipient;
  c.dummyFlag = dummy ? 1 : 0;
  c.strictlyCheaper = cheaper ? 1 : 0;
  return c;
}

// The widths leave room for -1 besides the m indices: 2 indices make 3 values and need 2 bits, and
// 11997 make 11998, which fit in 14 bits (16384). At 2^19 indices 19 bits no longer suffice, and
// the result 0 means no packing.
TEST(ChoiceRowTest, PackedBitsHoldEveryIndexOrRefuse) {
  EXPECT_EQ(ChoiceRow::packedBits(1), 1);
  EXPECT_EQ(ChoiceRow::packedBits(2), 2);
  EXPECT_EQ(ChoiceRow::packedBits(11997), 14);
  EXPECT_EQ(ChoiceRow::packedBits((std::size_t{1} << 19) - 1), 19);
  EXPECT_EQ(ChoiceRow::packedBits(std::size_t{1} << 19), 0);
  EXPECT_EQ(ChoiceRow::packedBits(MAX_SPECIES_NODES), 0);
}

// Every record reads back as written, and writing one record of a cell leaves the other as it was,
// packed or apart, at the smallest and largest indices the row can name.
TEST(ChoiceRowTest, RecordsReadBackAndLeaveEachOtherAlone) {
  // The last two sizes lie on either side of the packing limit: the largest packed row and the
  // smallest one kept apart.
  for (std::size_t m :
       {std::size_t{3}, std::size_t{11997}, (std::size_t{1} << 19) - 1, std::size_t{1} << 19}) {
    const int32_t last = static_cast<int32_t>(m) - 1;
    const std::vector<PlacementChoice> placements = {
        placementOf(-1, -1, EVENT_NONE, -1),
        placementOf(0, last, EVENT_SPECIATION, -1),
        placementOf(last, last, EVENT_DUPLICATION, -1),
        placementOf(last, 0, EVENT_TRANSFER, 0),
        placementOf(0, last, EVENT_TRANSFER, 1),
        placementOf(last, -1, EVENT_LATERAL, -1),
    };
    const std::vector<LateralChoice> laterals = {
        lateralOf(-1, false, false), lateralOf(last, true, true), lateralOf(0, true, false),
        lateralOf(-1, false, true)};
    ChoiceRow row(m, m, ChoiceRow::packedBits(m));
    // The last cell is used, so an offset that runs past the row's end is exercised too.
    const std::size_t cell = m - 1;
    EXPECT_TRUE(samePlacement(row.placement(cell), PlacementChoice{}));
    EXPECT_TRUE(sameLateral(row.lateral(cell), LateralChoice{}));
    for (const PlacementChoice& p : placements) {
      for (const LateralChoice& l : laterals) {
        // Both records are written before either is read, then each is overwritten alone while the
        // other is checked, so interference in both directions is caught.
        row.setLateral(cell, l);
        row.setPlacement(cell, p);
        EXPECT_TRUE(samePlacement(row.placement(cell), p)) << m;
        EXPECT_TRUE(sameLateral(row.lateral(cell), l)) << m;
        row.setLateral(cell, laterals[1]);
        EXPECT_TRUE(samePlacement(row.placement(cell), p)) << m;
        row.setPlacement(cell, placements[4]);
        EXPECT_TRUE(sameLateral(row.lateral(cell), laterals[1])) << m;
      }
    }
    // Opening the placements again keeps the lateral records.
    row.setLateral(cell, laterals[1]);
    row.setLateral(0, laterals[2]);
    row.setPlacement(0, placements[3]);
    // Placements return to their default, while laterals at both ends of the row must survive.
    row.openPlacements(m);
    EXPECT_TRUE(samePlacement(row.placement(0), PlacementChoice{})) << m;
    EXPECT_TRUE(sameLateral(row.lateral(0), laterals[2])) << m;
    EXPECT_TRUE(sameLateral(row.lateral(cell), laterals[1])) << m;
  }
}

// A row may be built with no cells for one kind of record. The test runs with a packed width (3
// bits for 5 species) and with 0.
TEST(ChoiceRowTest, RowsWithoutLateralRecordsOrPlacements) {
  for (int bits : {ChoiceRow::packedBits(5), 0}) {
    ChoiceRow placementsOnly(5, 0, bits);
    placementsOnly.setPlacement(4, placementOf(3, 2, EVENT_TRANSFER, 1));
    EXPECT_TRUE(samePlacement(placementsOnly.placement(4), placementOf(3, 2, EVENT_TRANSFER, 1)));
    // Either form is accepted; lateral is read only if the row reports that it has lateral
    // records.
    EXPECT_TRUE(placementsOnly.lateralsEmpty() ||
                sameLateral(placementsOnly.lateral(4), LateralChoice{}));
  }
  // A planned tree keeps its lateral records first and opens its placements only to draw.
  ChoiceRow lateralsOnly(0, 5, ChoiceRow::packedBits(5));
  EXPECT_FALSE(lateralsOnly.lateralsEmpty());
  lateralsOnly.setLateral(2, lateralOf(4, true, false));
  // This row was built with 0 placement cells, so they must be opened before setPlacement can
  // write to one.
  lateralsOnly.openPlacements(5);
  lateralsOnly.setPlacement(2, placementOf(1, 0, EVENT_SPECIATION, -1));
  EXPECT_TRUE(sameLateral(lateralsOnly.lateral(2), lateralOf(4, true, false)));
  EXPECT_TRUE(samePlacement(lateralsOnly.placement(2), placementOf(1, 0, EVENT_SPECIATION, -1)));
}

}  // namespace
