#pragma once

#include <cstddef>
#include <vector>

/// Marks by stamp: an entry is marked when it holds the current stamp, so every mark is taken
/// back at once by moving to the next stamp. Resizes marks to size (new entries unmarked) and
/// moves on; when the stamp wraps round, every entry is cleared first.
inline void nextStamp(std::vector<unsigned>& marks, std::size_t size, unsigned& stamp) {
  marks.resize(size, 0);
  if (++stamp == 0) {
    marks.assign(marks.size(), 0);
    stamp = 1;
  }
}
