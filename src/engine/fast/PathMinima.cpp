#include "engine/fast/PathMinima.h"

#include <algorithm>

void PathMinima::reserve(std::size_t n) {
  places = n;
  levels = 1;
  while ((std::size_t{1} << (levels - 1)) < n) ++levels;
  minima.assign(places * levels, NONE);
  used = 0;
}

bool PathMinima::push(int64_t key) {
  if (used >= places) return false;
  const std::size_t p = used++;
  int64_t* here = minima.data() + p * levels;
  here[0] = key;
  for (int k = 1; k < levels; ++k) {
    const std::size_t half = std::size_t{1} << (k - 1);
    // A block reaching above the top is cut at the top.
    const int64_t upper = p >= half ? minima[(p - half) * levels + k - 1] : NONE;
    here[k] = std::min(here[k - 1], upper);
  }
  return true;
}

long PathMinima::lastAtMost(long from, int64_t bound) const {
  long p = std::min(from, static_cast<long>(used) - 1);
  // Skip, from the largest block down, every block that lies wholly above the bound.
  for (int k = levels - 1; k >= 0 && p >= 0; --k) {
    if (minima[static_cast<std::size_t>(p) * levels + k] > bound) p -= long{1} << k;
  }
  return p < 0 ? -1 : p;
}
