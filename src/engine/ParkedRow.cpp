/*
 * Packs a cost row into compact vectors and expands it again into a newly allocated row. unpack()
 * is const and copies, so one parked row can be expanded repeatedly.
 */
#include "engine/ParkedRow.h"

#include <limits>

ParkedRow::ParkedRow(const CostRow& row) : placed(row.placed), lateral(row.lateral) {
  const std::size_t m = row.count.size();
  bool fits = true;
  for (const Count& c : row.count) {
    // A single count above 64 bits sends the whole row to countBig; the two forms are never mixed.
    if (c > std::numeric_limits<uint64_t>::max()) {
      fits = false;
      break;
    }
  }
  if (fits) {
    count64.resize(m);
    for (std::size_t s = 0; s < m; ++s) count64[s] = static_cast<uint64_t>(row.count[s]);
  } else {
    countBig = row.count;
  }
  // keptCount is read only where the lateral cost is below INF (a strictly cheaper TL/TX).
  for (std::size_t s = 0; s < m; ++s) {
    if (row.lateral[s] < INF) kept.emplace_back(static_cast<int>(s), row.keptCount[s]);
  }
}

std::unique_ptr<CostRow> ParkedRow::unpack() const {
  const int m = static_cast<int>(placed.size());
  auto row = std::make_unique<CostRow>(m);
  row->placed = placed;
  row->lateral = lateral;
  // An empty countBig marks the 64-bit form, and also a row of length 0, where the loop does
  // nothing.
  if (countBig.empty()) {
    for (int s = 0; s < m; ++s) row->count[s] = count64[s];
  } else {
    row->count = countBig;
  }
  for (const auto& [s, c] : kept) row->keptCount[s] = c;
  return row;
}
