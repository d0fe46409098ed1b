#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Cost.h"
#include "engine/GeneRows.h"

/// A cost row kept between its uses in a compact form: counts in 64 bits unless one does not fit,
/// and the counts a strictly cheaper TL/TX replaced only where that happened.
class ParkedRow {
 public:
  explicit ParkedRow(const CostRow& row);
  std::unique_ptr<CostRow> unpack() const;

 private:
  std::vector<int> placed;
  std::vector<int> lateral;
  std::vector<uint64_t> count64;
  std::vector<Count> countBig;  ///< used instead of count64 when a count needs more than 64 bits
  std::vector<std::pair<int, Count>> kept;
};
