#pragma once

#include <cstdint>
#include <vector>

/// Keys of the nodes on a root-to-node path, kept as a stack, with the minima of every block of
/// 2^k consecutive places ending at each place. Finds the lowest place at or above a given one
/// whose key is at most a bound in O(log depth), however long the path: a walk up a deep species
/// tree jumps over the stretches that cannot hold anything.
class PathMinima {
 public:
  static constexpr int64_t NONE = INT64_MAX;

  /// Makes room for paths of up to `places` places; empties the stack.
  void reserve(std::size_t places);
  void clear() { used = 0; }
  std::size_t size() const { return used; }
  std::size_t capacity() const { return places; }
  /// Pushes the key of the node that is now the lowest on the path; false when there is no room.
  bool push(int64_t key);
  void pop() {
    if (used > 0) --used;
  }
  /// The highest place p <= from (0 is the top of the path) whose key is at most bound; -1 when
  /// there is none.
  long lastAtMost(long from, int64_t bound) const;

 private:
  int levels = 1;  ///< blocks of 1, 2, 4, ... places
  std::size_t places = 0;
  std::size_t used = 0;
  std::vector<int64_t> minima;  ///< place p, level k: the least key of places p - 2^k + 1 .. p
};
