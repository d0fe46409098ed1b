#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/MinCount.h"

/// The least cost and count over the first buckets of arrays along a chain (a heavy path), where
/// each array holds the previous one's buckets moved a few places on, unchanged, plus members
/// merged in. Buckets leave at the far end, so on deep trees the holders of the least cost keep
/// leaving and the buckets left would be read again at every step. A rescan records the prefix
/// summaries of one array instead; a later array's first buckets are then those prefixes, moved,
/// together with what was merged since, as long as all of that lies within the buckets asked for.
template <class C>
class ChainHeads {
 public:
  /// The chain is at node's array and knows nothing of it.
  void start(int node) {
    at = node;
    recorded = false;
  }
  bool on(int node) const { return at == node; }
  /// The chain moves on to node's array, whose buckets hold the current array's moved by places.
  void moveTo(int node, int places) {
    at = node;
    shift += places;
    reach += places;
  }
  /// Members merged into the current array, all in buckets before end.
  void merge(const MinCountOf<C>& members, int end) {
    if (!recorded || members.min == MinCountOf<C>::NONE) return;
    if (!merged.offer(members)) recorded = false;
    reach = std::max(reach, end);
  }
  /// The summary of buckets 0..keep-1 of the current array, where the record answers for them.
  bool head(int keep, MinCountOf<C>& out) const {
    const int from = keep - shift;  // buckets of the recorded array still among them
    if (!recorded || reach > keep || from > static_cast<int>(prefix.size())) return false;
    MinCountOf<C> sum = merged;
    if (from > 0 && !sum.offer(prefix[from - 1])) return false;
    out = sum;
    return true;
  }
  /// The summary of buckets 0..keep-1 of the current array, read in full and recorded, where no
  /// bucket costs less than held; false when a 64-bit sum did not fit. A bucket at held settles it
  /// (its members, and the others' there, count 0) and nothing is recorded.
  template <class B>
  bool rescan(B buckets, int keep, int64_t held, MinCountOf<C>& out) {
    prefix.resize(static_cast<std::size_t>(std::max(keep, 0)));
    MinCountOf<C> sum;
    recorded = false;
    for (int i = 0; i < keep; ++i) {
      if (buckets[i].min == held) {
        out.min = held;
        out.count = 0;
        return true;
      }
      if (!sum.offer(buckets[i])) return false;
      prefix[i] = sum;
    }
    recorded = true;
    shift = 0;
    reach = 0;
    merged.clear();
    out = sum;
    return true;
  }

 private:
  int at = -1;
  bool recorded = false;
  int shift = 0;                      ///< places the recorded array's buckets have moved since
  int reach = 0;                      ///< one past the last bucket that holds a member merged since
  std::vector<MinCountOf<C>> prefix;  ///< summaries of the recorded array's first buckets
  MinCountOf<C> merged;               ///< over the members merged since
};

/// One chain per depth of heavy paths (light edges above a node): a depth-first sweep works on
/// one heavy path per depth at a time.
template <class C>
struct ChainsOf {
  std::vector<ChainHeads<C>> byDepth;
  void startAll(std::size_t depths) {
    byDepth.resize(depths);
    for (ChainHeads<C>& chain : byDepth) chain.start(-1);
  }
};
