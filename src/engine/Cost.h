#pragma once

#include <boost/multiprecision/cpp_int.hpp>
#include <cstdint>

/// Marks an impossible placement; a cost is finite exactly when it is below INF.
constexpr int INF = 214748364;  // 0xccccccc

using Count = boost::multiprecision::cpp_int;

/// Reads c into out when it fits in 64 bits (counts are never negative); reads the limbs, which is
/// much cheaper than comparing with a bound.
inline bool fitsIn64(const Count& c, uint64_t& out) {
  static_assert(sizeof(boost::multiprecision::limb_type) == sizeof(uint64_t), "64-bit limbs");
  // The backend's own sign flag: zero is kept unsigned, so no test for zero is needed.
  const auto& digits = c.backend();
  if (digits.size() != 1 || digits.sign()) return false;
  out = *digits.limbs();
  return true;
}
