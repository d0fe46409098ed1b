#include "engine/GeneRows.h"

ChoiceRow::ChoiceRow(std::size_t placementCount, std::size_t lateralCount, int indexBits) {
  // Without lateral records the packed row still halves the placements' 12 bytes; its lateral
  // fields then stay 0, the empty record.
  if (indexBits > 0 && placementCount > 0 &&
      (lateralCount == placementCount || lateralCount == 0)) {
    bits = indexBits;
    mask = (uint64_t{1} << bits) - 1;
    codesAt = 3 * bits;
    lateralFields = mask << (2 * bits) | uint64_t{3} << flagsAt();
    packed.assign(placementCount, 0);  // every field of the empty records is 0 here
    return;
  }
  placements.assign(placementCount, PlacementChoice{});
  laterals.assign(lateralCount, LateralChoice{});
}

int ChoiceRow::packedBits(std::size_t m) {
  // Indices are stored plus one (-1 for none), so they take the bits of m itself.
  int width = 1;
  while (width < 64 && (m >> width) != 0) ++width;
  // Three indices, the event (3 bits), the sent child (2) and the two lateral flags.
  return 3 * width + 7 <= 64 ? width : 0;
}

void ChoiceRow::openPlacements(std::size_t m) {
  if (bits == 0) {
    placements.assign(m, PlacementChoice{});
    return;
  }
  for (uint64_t& w : packed) w &= lateralFields;
}
