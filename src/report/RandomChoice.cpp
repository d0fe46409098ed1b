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

template <unsigned Bits>
using Fixed = boost::multiprecision::number<boost::multiprecision::cpp_int_backend<
    Bits, Bits, boost::multiprecision::unsigned_magnitude, boost::multiprecision::unchecked, void>>;

/// A quarter of the largest value of a Bits-wide type.
template <unsigned Bits>
const Count& drawLimit() {
  static const Count limit = Count(1) << (Bits - 2);
  return limit;
}

/// The next wider fixed type: the draw's cost grows with the type's width (Boost divides its
/// largest value), so beyond 512 bits the widths go up in steps of a quarter.
constexpr unsigned nextWidth(unsigned bits) {
  if (bits < 512) return bits * 2;
  unsigned step = 128;
  while (step * 4 <= bits / 2) step *= 2;
  return bits + step;
}

/// Draws in the narrowest fixed type from Bits up that holds n; false (nothing drawn) when none
/// is wide enough. Huge counts are common near the root of a big gene tree.
template <unsigned Bits>
bool drawInFixed(boost::random::mt19937& generator, const Count& n, Count& drawn) {
  if constexpr (Bits > 8192) {
    return false;
  } else {
    if (n > drawLimit<Bits>()) return drawInFixed<nextWidth(Bits)>(generator, n, drawn);
    drawn = drawFixed<Fixed<Bits>>(generator, n);
    return true;
  }
}

bool drawNarrowed(boost::random::mt19937& generator, const Count& n, Count& drawn) {
  if (n < 1) return false;
  if (n <= DRAW_LIMIT_64) {
    drawn = Count(drawUniform64(generator, n.convert_to<uint64_t>()));
    return true;
  }
  return drawInFixed<128>(generator, n, drawn);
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
