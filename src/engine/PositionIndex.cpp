/*
 * Keeps the tree in two parallel arrays: node 1 is the root, node j has children 2j and 2j + 1,
 * and position p is leaf size + p. Updates rewrite a leaf and pull its ancestors; range reads
 * combine a few whole nodes.
 */
#include "engine/PositionIndex.h"

void PositionIndex::reset(int positionCount) {
  m = positionCount;
  // For m = 5 size becomes 8, and the leaves 13 to 15 stay absent.
  size = 1;
  while (size < m) size *= 2;
  mins.assign(2 * size, MinCount::NONE);
  // Keep the counts' storage: their digits are reused from one gene node to the next.
  counts.resize(2 * size);
  for (Count& c : counts) c = 0;
}

void PositionIndex::setLeafOnly(int p, int64_t cost, const Count& count) {
  mins[size + p] = cost;
  counts[size + p] = count;
}

void PositionIndex::pull(int j) {
  const int l = 2 * j;
  const int r = l + 1;
  if (mins[l] < mins[r]) {
    mins[j] = mins[l];
    counts[j] = counts[l];
  } else if (mins[r] < mins[l]) {
    mins[j] = mins[r];
    counts[j] = counts[r];
  } else {
    mins[j] = mins[l];
    counts[j] = counts[l];
    counts[j] += counts[r];
  }
}

void PositionIndex::rebuild() {
  // Descending order completes both children before their parent is pulled.
  for (int j = size - 1; j >= 1; --j) pull(j);
}

void PositionIndex::set(int p, int64_t cost, const Count& count) {
  setLeafOnly(p, cost, count);
  for (int j = (size + p) / 2; j >= 1; j /= 2) pull(j);
}

void PositionIndex::setAbsent(int p) {
  mins[size + p] = MinCount::NONE;
  // The count must be 0 too, because pull() adds counts on a tie, even between two absent halves.
  counts[size + p] = 0;
  for (int j = (size + p) / 2; j >= 1; j /= 2) pull(j);
}

void PositionIndex::cover(int lo, int hi) const {
  left.clear();
  right.clear();
  // The range is half-open, [l, h). With size 8, positions 1..6 give left = 9, 5 and right = 14,
  // 6, so right is reversed to get 9, 5, 6, 14.
  for (int l = lo + size, h = hi + size + 1; l < h; l /= 2, h /= 2) {
    if (l & 1) left.push_back(l++);
    if (h & 1) right.push_back(--h);
  }
  ordered = left;
  ordered.insert(ordered.end(), right.rbegin(), right.rend());
}

void PositionIndex::query(int lo, int hi, MinCount& into) const {
  // The same walk as cover(), without lists: minimum and sum do not depend on the order.
  for (int l = lo + size, h = hi + size + 1; l < h; l /= 2, h /= 2) {
    if (l & 1) {
      into.offer(mins[l], counts[l]);
      ++l;
    }
    if (h & 1) {
      --h;
      into.offer(mins[h], counts[h]);
    }
  }
}

int PositionIndex::select(int lo, int hi, int64_t target, Count& r) const {
  cover(lo, hi);
  for (int j : ordered) {
    // Compares the node's minimum only, so target must not exceed the minimum of the range: a node
    // with a cheaper position is skipped whole.
    if (mins[j] != target) continue;
    if (r > counts[j]) {
      r -= counts[j];
      continue;
    }
    // Unit r lies in this node's range: go down, skipping left halves that hold fewer units.
    while (j < size) {
      const int l = 2 * j;
      if (mins[l] == target) {
        if (r <= counts[l]) {
          j = l;
          continue;
        }
        // With r = 5 and 3 units on the left, unit 2 of the right half is sought.
        r -= counts[l];
      }
      j = l + 1;
    }
    return j - size;
  }
  return -1;
}
