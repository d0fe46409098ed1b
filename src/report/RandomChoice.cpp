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
#include <cstdint>
#include <utility>

#include "engine/DTLreconciliation.h"
#include "engine/DrawPlan.h"

uint64_t drawUniform64(boost::random::mt19937& generator, uint64_t n) {
  // A fresh distribution per draw: the draws depend only on the generator's state.
  boost::random::uniform_int_distribution<uint64_t> dist(1, n);
  return dist(generator);
}

namespace {

/// The draw in the fixed-width type T, for ranges below a quarter of its largest value.
template <class T>
Count drawFixed(boost::random::mt19937& generator, const Count& n) {
  boost::random::uniform_int_distribution<T> dist(1, static_cast<T>(n));
  return Count(dist(generator));
}

/// Draws in the narrowest fixed type that holds n; false (nothing drawn) when none is wide enough.
bool drawNarrowed(boost::random::mt19937& generator, const Count& n, Count& drawn) {
  using namespace boost::multiprecision;
  static const Count limit128 = Count(1) << 126;
  static const Count limit256 = Count(1) << 254;
  static const Count limit512 = Count(1) << 510;
  if (n < 1) return false;
  if (n <= DRAW_LIMIT_64) {
    drawn = Count(drawUniform64(generator, n.convert_to<uint64_t>()));
  } else if (n <= limit128) {
    drawn = drawFixed<uint128_t>(generator, n);
  } else if (n <= limit256) {
    drawn = drawFixed<uint256_t>(generator, n);
  } else if (n <= limit512) {
    drawn = drawFixed<uint512_t>(generator, n);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Below a quarter of a fixed type's largest value Boost's algorithm does the same arithmetic in
// that type as in cpp_int: an intermediate value that would overflow the fixed type is one the
// cpp_int draw rejects too. So the draw, and the generator state after it, are the same; a test
// compares them over many ranges. The fixed types are much faster: no allocation, no sizing.
Count drawUniform(boost::random::mt19937& generator, const Count& n) {
  Count drawn;
  if (drawNarrowed(generator, n, drawn)) return drawn;
  boost::random::uniform_int_distribution<Count> dist(1, n);
  return dist(generator);
}

Count DTLreconciliation::getRandom(Count n) {
  Count drawn;
  if (drawNarrowed(generator, n, drawn)) return drawn;
  return getRandomBig(std::move(n));
}

Count DTLreconciliation::getRandomBig(Count n) {
  boost::random::uniform_int_distribution<Count> dist(1, n);
  return dist(generator);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
