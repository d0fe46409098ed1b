#include <memory>

#include "engine/DTLreconciliation.h"
#include "engine/ReferenceSearches.h"
#include "engine/fast/FastSearches.h"

std::unique_ptr<Searches> DTLreconciliation::makeSearches() {
  // The choice of the search implementation is made here and nowhere else. The indexed searches
  // hand whatever they do not cover (distance-dependent transfer costs) to the reference scans.
  if (searchKind == SearchKind::Fast) return std::make_unique<FastSearches>(*this);
  return std::make_unique<ReferenceSearches>(*this);
}
