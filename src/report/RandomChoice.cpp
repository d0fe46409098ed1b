// GCC's optimiser reports out-of-bounds, overlong and uninitialised reads inside Boost's cpp_int
// copies when the distribution is inlined here; the reads are guarded by the limb count it cannot
// see through.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"  // older GCC do not know all of the warnings below
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <boost/random/uniform_int_distribution.hpp>

#include "engine/DTLreconciliation.h"

Count DTLreconciliation::getRandom(Count n) {
  // A fresh distribution per draw: the draws depend only on the generator's state.
  boost::random::uniform_int_distribution<Count> dist(1, n);
  return dist(generator);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
