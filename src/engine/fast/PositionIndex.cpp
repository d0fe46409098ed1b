#include "engine/fast/PositionIndex.h"

template <class C>
void PositionIndex<C>::reset(int m) {
  size = 1;
  while (size < m) size *= 2;
  // Keep the counts' storage: their digits are reused from one gene node to the next.
  tree.resize(2 * size);
  for (Node& j : tree) {
    j.min = MinCount::NONE;
    j.count = 0;
  }
}

template <class C>
void PositionIndex<C>::pull(int j) {
  const Node& l = tree[2 * j];
  const Node& r = tree[2 * j + 1];
  Node& here = tree[j];
  if (l.min < r.min) {
    here.min = l.min;
    here.count = l.count;
  } else if (r.min < l.min) {
    here.min = r.min;
    here.count = r.count;
  } else {
    here.min = l.min;
    here.count = l.count;
    here.count += r.count;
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
    const int64_t oldMin = tree[j].min;
    old = tree[j].count;
    pull(j);
    if (tree[j].min == oldMin && tree[j].count == old) return;
  }
}

template <class C>
void PositionIndex<C>::set(int p, int64_t cost, const C& count) {
  setLeafOnly(p, cost, count);
  pullUp(p);
}

template <class C>
void PositionIndex<C>::setAbsent(int p) {
  setLeafOnly(p, MinCount::NONE, 0);
  pullUp(p);
}

template <class C>
void PositionIndex<C>::query(int lo, int hi, int64_t& min, C& count) const {
  auto offer = [&](int j) {
    const Node& node = tree[j];
    if (node.min < min) {
      min = node.min;
      count = node.count;
    } else if (node.min == min) {
      count += node.count;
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
    if (tree[j].min != target) continue;
    if (r > tree[j].count) {
      r -= tree[j].count;
      continue;
    }
    // Unit r lies in this node's range: go down, skipping left halves that hold fewer units.
    while (j < size) {
      const Node& l = tree[2 * j];
      if (l.min == target) {
        if (r <= l.count) {
          j = 2 * j;
          continue;
        }
        r -= l.count;
      }
      j = 2 * j + 1;
    }
    return j - size;
  }
  return -1;
}

template class PositionIndex<uint64_t>;
template class PositionIndex<Count>;
