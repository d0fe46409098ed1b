#include "engine/fast/PositionIndex.h"

template <class C>
void PositionIndex<C>::reset(int m) {
  size = 1;
  while (size < m) size *= 2;
  mins.assign(2 * size, MinCount::NONE);
  // Keep the counts' storage: their digits are reused from one gene node to the next.
  counts.resize(2 * size);
  for (C& c : counts) c = 0;
}

template <class C>
void PositionIndex<C>::pull(int j) {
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

template <class C>
void PositionIndex<C>::rebuild() {
  for (int j = size - 1; j >= 1; --j) pull(j);
}

template <class C>
void PositionIndex<C>::pullUp(int p) {
  for (int j = (size + p) / 2; j >= 1; j /= 2) {
    // A range whose minimum and count stay as they were leaves everything above it unchanged.
    const int64_t oldMin = mins[j];
    old = counts[j];
    pull(j);
    if (mins[j] == oldMin && counts[j] == old) return;
  }
}

template <class C>
void PositionIndex<C>::set(int p, int64_t cost, const C& count) {
  setLeafOnly(p, cost, count);
  pullUp(p);
}

template <class C>
void PositionIndex<C>::setAbsent(int p) {
  mins[size + p] = MinCount::NONE;
  counts[size + p] = 0;
  pullUp(p);
}

template <class C>
void PositionIndex<C>::query(int lo, int hi, int64_t& min, C& count) const {
  auto offer = [&](int j) {
    if (mins[j] < min) {
      min = mins[j];
      count = counts[j];
    } else if (mins[j] == min) {
      count += counts[j];
    }
  };
  for (int l = lo + size, h = hi + size + 1; l < h; l /= 2, h /= 2) {
    if (l & 1) offer(l++);
    if (h & 1) offer(--h);
  }
}

template <class C>
int PositionIndex<C>::select(int lo, int hi, int64_t target, C& r) const {
  // The canonical nodes of lo..hi: those met from the left in order, then those met from the
  // right in reverse. At most one per level on each side.
  int left[64], right[64];
  int leftCount = 0, rightCount = 0;
  for (int l = lo + size, h = hi + size + 1; l < h; l /= 2, h /= 2) {
    if (l & 1) left[leftCount++] = l++;
    if (h & 1) right[rightCount++] = --h;
  }
  for (int k = 0; k < leftCount + rightCount; ++k) {
    int j = k < leftCount ? left[k] : right[rightCount - 1 - (k - leftCount)];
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
        r -= counts[l];
      }
      j = l + 1;
    }
    return j - size;
  }
  return -1;
}

template class PositionIndex<uint64_t>;
template class PositionIndex<Count>;
