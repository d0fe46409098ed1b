#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/Cost.h"

// Event codes of a choice record.
constexpr int8_t EVENT_NONE = -1;
constexpr int8_t EVENT_SPECIATION = 0;
constexpr int8_t EVENT_DUPLICATION = 1;
constexpr int8_t EVENT_TRANSFER = 2;
constexpr int8_t EVENT_LATERAL = 3;  // TL or TX

/// The event drawn for gene node g placed on species node s. Species are stored by index (-1 for
/// none), and the recipient of a transfer is the place of the gene child it sends, so a record
/// takes 12 bytes where a row keeps it apart (ChoiceRow packs it tighter where it can).
struct PlacementChoice {
  int32_t leftSpecies = -1;
  int32_t rightSpecies = -1;
  int8_t event = EVENT_NONE;
  int8_t sentChild = -1;  ///< of a transfer: the gene child sent to the recipient (0 or 1)

  /// The recipient of a transfer (leftSpecies or rightSpecies), -1 for any other event.
  int32_t recipient() const {
    if (sentChild == 0) return leftSpecies;
    return sentChild == 1 ? rightSpecies : -1;
  }
};
static_assert(sizeof(PlacementChoice) == 12, "a choice record per cell: keep it small");

/// The TL or TX record of g at s. Its species is s itself and its rightSpecies equals the
/// recipient, so only the recipient is stored, in 30 bits beside the two flags (the run refuses
/// species trees of more than MAX_SPECIES_NODES nodes).
struct LateralChoice {
  int32_t recipient : 30;
  uint8_t dummyFlag : 1;        ///< 1 when the record holds a TL or TX event of g at s
  uint8_t strictlyCheaper : 1;  ///< 1 when the lateral cost is below the placement cost

  LateralChoice() : recipient(-1), dummyFlag(0), strictlyCheaper(0) {}
};
static_assert(sizeof(LateralChoice) == 4, "a choice record per cell: keep it small");
/// The most species nodes a LateralChoice can name.
constexpr int MAX_SPECIES_NODES = (1 << 29) - 1;

/// The choices of one gene node over all species nodes: kept for every gene node until the report.
/// Where the species indices are few enough, both records of a cell share one 64-bit word (three
/// indices of `bits` bits each, then the codes and flags), which halves the largest table of a run;
/// otherwise the records are kept apart, 16 bytes a cell (12 without lateral records).
class ChoiceRow {
 public:
  ChoiceRow() = default;
  /// Rows of placements and of laterals records over m species nodes (either may be 0); packed
  /// where placements are kept and the indices fit (packedBits()).
  ChoiceRow(std::size_t placements, std::size_t laterals, int bits);
  /// The bits a packed row gives each species index for m species nodes, 0 when they do not fit.
  static int packedBits(std::size_t m);

  PlacementChoice placement(std::size_t s) const {
    if (bits == 0) return placements[s];
    const uint64_t w = packed[s];
    PlacementChoice c;
    c.leftSpecies = static_cast<int32_t>(w & mask) - 1;
    c.rightSpecies = static_cast<int32_t>((w >> bits) & mask) - 1;
    c.event = static_cast<int8_t>(((w >> codesAt) & 7) - 1);
    c.sentChild = static_cast<int8_t>(((w >> (codesAt + 3)) & 3) - 1);
    return c;
  }
  void setPlacement(std::size_t s, const PlacementChoice& c) {
    if (bits == 0) {
      placements[s] = c;
      return;
    }
    // Every field is stored plus one, so none is negative.
    const auto code = static_cast<uint64_t>((c.event + 1) | (c.sentChild + 1) << 3);
    packed[s] = (packed[s] & lateralFields) | static_cast<uint64_t>(c.leftSpecies + 1) |
                static_cast<uint64_t>(c.rightSpecies + 1) << bits | code << codesAt;
  }
  /// Has no room for lateral records (none are kept): every one reads as the empty record. A
  /// packed row always has room, its lateral fields 0 where none was written.
  bool lateralsEmpty() const { return bits == 0 && laterals.empty(); }
  LateralChoice lateral(std::size_t s) const {
    if (bits == 0) return laterals[s];
    const uint64_t w = packed[s];
    LateralChoice c;
    c.recipient = static_cast<int32_t>((w >> (2 * bits)) & mask) - 1;
    c.dummyFlag = (w >> flagsAt()) & 1;
    c.strictlyCheaper = (w >> (flagsAt() + 1)) & 1;
    return c;
  }
  void setLateral(std::size_t s, const LateralChoice& c) {
    if (bits == 0) {
      laterals[s] = c;
      return;
    }
    const auto flags = static_cast<uint64_t>(c.dummyFlag | c.strictlyCheaper << 1);
    packed[s] = (packed[s] & ~lateralFields) |
                static_cast<uint64_t>(c.recipient + 1) << (2 * bits) | flags << flagsAt();
  }
  /// Every placement record back to the empty one over m species nodes, the lateral records kept.
  void openPlacements(std::size_t m);

 private:
  int flagsAt() const { return codesAt + 5; }

  int bits = 0;  ///< 0: the records kept apart
  int codesAt = 0;
  uint64_t mask = 0;
  uint64_t lateralFields = 0;  ///< the bits of a packed lateral record: its recipient and flags
  std::vector<uint64_t> packed;
  std::vector<PlacementChoice> placements;
  std::vector<LateralChoice> laterals;
};

/// Costs and counts of one gene node over all species nodes. Needed only until the parent gene node
/// has been computed (the root's until the report), so these rows are released early.
struct CostRow {
  explicit CostRow(int m) : placed(m, INF), lateral(m, INF), count(m), keptCount(m) {}
  /// Back to the values of a fresh row, keeping the storage (and the digits of the counts).
  void reopen() {
    std::fill(placed.begin(), placed.end(), INF);
    std::fill(lateral.begin(), lateral.end(), INF);
    for (Count& c : count) c = 0;
    for (Count& c : keptCount) c = 0;
  }
  /// The same where only the given entries may differ from a fresh row's.
  void reopenAt(const std::vector<int>& entries) {
    for (int s : entries) {
      placed[s] = INF;
      lateral[s] = INF;
      count[s] = 0;
      keptCount[s] = 0;
    }
  }

  std::vector<int> placed;   ///< placement row: cost with g placed on s by an event at s
  std::vector<int> lateral;  ///< lateral row: cost through a strictly cheaper TL/TX at s, else INF
  std::vector<Count> count;  ///< count for the cheaper of the two costs
  std::vector<Count> keptCount;  ///< placement count replaced by a strictly cheaper TL/TX
};
