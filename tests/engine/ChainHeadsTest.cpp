#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/MinCount.h"
#include "engine/fast/ChainHeads.h"

namespace {

using Bucket = MinCountOf<uint64_t>;

Bucket bucket(int64_t min, uint64_t count) {
  Bucket b;
  b.min = min;
  b.count = count;
  return b;
}

Bucket scan(const std::vector<Bucket>& buckets, int keep) {
  Bucket sum;
  for (int i = 0; i < keep; ++i) sum.offer(buckets[i]);
  return sum;
}

/// Arrays along a chain, as a heavy path builds them: each holds the previous one's buckets moved
/// on (those past the end leave), with members merged in near the front. Wherever the record
/// answers for a head, the answer is the scan's; and it answers on the deep paths it is for.
TEST(ChainHeadsTest, AnswersAsTheScanOfEachArrayAlongTheChain) {
  constexpr int WIDTH = 40;
  std::mt19937 random(7);
  int answered = 0, asked = 0;
  for (int round = 0; round < 200; ++round) {
    std::vector<Bucket> array(WIDTH);
    for (Bucket& b : array) b = bucket(50 + static_cast<int64_t>(random() % 20), random() % 4);
    ChainHeads<uint64_t> chain;
    chain.start(0);
    for (int node = 1; node < 60; ++node) {
      const int keep = WIDTH - 1 - static_cast<int>(random() % 3);
      Bucket expected = scan(array, keep), got;
      ++asked;
      if (chain.head(keep, got)) {
        ++answered;
      } else {
        ASSERT_TRUE(chain.rescan(array.data(), keep, 0, got));  // no bucket at 0
      }
      ASSERT_EQ(got.min, expected.min) << round << " " << node;
      ASSERT_EQ(got.count, expected.count) << round << " " << node;
      // The next array: moved on by 1 or 2, then a few members merged near the front. Every
      // other round their costs fall as the path goes on (the holders of the least cost leave at
      // every step); in the others a cheap member merged long ago may still be the least.
      const int places = 1 + static_cast<int>(random() % 2);
      std::vector<Bucket> next(WIDTH);
      for (int i = 0; i + places < WIDTH; ++i) next[i + places] = array[i];
      chain.moveTo(node, places);
      for (int k = 0; k < 2; ++k) {
        const int at = static_cast<int>(random() % 4);
        const int64_t cost = round % 2 ? 60 - node + static_cast<int64_t>(random() % 3)
                                       : 40 + static_cast<int64_t>(random() % 30);
        const Bucket member = bucket(cost, random() % 3);
        next[at].offer(member);
        chain.merge(member, at + 1);
      }
      array = next;
    }
  }
  EXPECT_GT(answered, asked / 2);
}

TEST(ChainHeadsTest, StopsAnsweringWhereTheRecordCannotTell) {
  std::vector<Bucket> array = {bucket(5, 1), bucket(4, 2), bucket(3, 1), bucket(2, 1)};
  ChainHeads<uint64_t> chain;
  chain.start(3);
  Bucket out;
  EXPECT_FALSE(chain.head(2, out)) << "nothing recorded yet";
  ASSERT_TRUE(chain.rescan(array.data(), 3, 0, out));
  EXPECT_EQ(out.min, 3);
  EXPECT_TRUE(chain.on(3));
  EXPECT_FALSE(chain.head(4, out)) << "beyond the buckets recorded";
  chain.moveTo(4, 1);
  EXPECT_FALSE(chain.on(3));
  ASSERT_TRUE(chain.head(3, out));
  EXPECT_EQ(out.min, 4);
  EXPECT_EQ(out.count, 2u);
  chain.merge(bucket(4, 5), 3);
  EXPECT_FALSE(chain.head(2, out)) << "a member merged past the head";
  ASSERT_TRUE(chain.head(3, out));
  EXPECT_EQ(out.count, 7u);
  chain.start(4);
  EXPECT_FALSE(chain.head(3, out)) << "a new start forgets the record";
}

TEST(ChainHeadsTest, RescanSettlesAtTheHeldCostAndReportsOverflow) {
  // A bucket at the cost held before (its members count 0) settles the head without a record.
  std::vector<Bucket> array = {bucket(9, 1), bucket(2, 0), bucket(2, 0), bucket(1, 4)};
  ChainHeads<uint64_t> chain;
  chain.start(0);
  Bucket out;
  ASSERT_TRUE(chain.rescan(array.data(), 3, 2, out));
  EXPECT_EQ(out.min, 2);
  EXPECT_EQ(out.count, 0u);
  EXPECT_FALSE(chain.head(3, out));
  // 64-bit sums that overflow say so, and leave nothing recorded.
  std::vector<Bucket> wide = {bucket(1, UINT64_MAX), bucket(1, 1)};
  EXPECT_FALSE(chain.rescan(wide.data(), 2, 0, out));
  EXPECT_FALSE(chain.head(2, out));
}

}  // namespace
