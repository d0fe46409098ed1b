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

/// The draw in a fixed 128-bit type, for ranges up to DRAW_LIMIT_128.
Count drawUniform128(boost::random::mt19937& generator, const Count& n) {
  using boost::multiprecision::uint128_t;
  boost::random::uniform_int_distribution<uint128_t> dist(1, static_cast<uint128_t>(n));
  return Count(dist(generator));
}

}  // namespace

// Below DRAW_LIMIT_64 (DRAW_LIMIT_128) Boost's algorithm does the same arithmetic in 64 (128) bits
// as in cpp_int: an intermediate value that would overflow the fixed type is one the cpp_int draw
// rejects too. So the draw, and the generator state after it, are the same; a test compares them
// over many ranges.
Count drawUniform(boost::random::mt19937& generator, const Count& n) {
  if (n >= 1 && n <= DRAW_LIMIT_64)
    return Count(drawUniform64(generator, n.convert_to<uint64_t>()));
  if (n >= 1 && n <= DRAW_LIMIT_128) return drawUniform128(generator, n);
  boost::random::uniform_int_distribution<Count> dist(1, n);
  return dist(generator);
}

Count DTLreconciliation::getRandom(Count n) {
  if (n >= 1 && n <= DRAW_LIMIT_64)
    return Count(drawUniform64(generator, n.convert_to<uint64_t>()));
  if (n >= 1 && n <= DRAW_LIMIT_128) return drawUniform128(generator, n);
  return getRandomBig(std::move(n));
}

Count DTLreconciliation::getRandomBig(Count n) {
  boost::random::uniform_int_distribution<Count> dist(1, n);
  return dist(generator);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
