// The scatter calibration's walk over its display pairs (every source with every other display
// that has a camera; the reference entry and displays without a camera left out) and the pair's
// two reference points from the point file's set.
#include "core/sessions/scatter/scatter_pairs.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace LWRunTimeEnvironement {
namespace {

// Entries {display, camera, 0, point-set id}.
void FillTable(const std::vector<int32_t>& cameras, lw::SLWSessionEntryArray* table) {
  for (size_t i = 0; i < cameras.size(); ++i) {
    const lw::SLWSessionEntry e{
        {static_cast<int32_t>(i + 1), cameras[i], 0, static_cast<int32_t>(10 + i)}};
    ASSERT_EQ(table->PushBack(e), 1);
  }
}

std::vector<std::pair<int32_t, int32_t>> Walk(const std::vector<int32_t>& cameras) {
  lw::SLWSessionEntryArray table;
  FillTable(cameras, &table);
  std::vector<std::pair<int32_t, int32_t>> pairs;
  SLWScatterPairWalk walk;
  for (bool more = walk.Begin(table); more && pairs.size() < 64; more = walk.Advance(table)) {
    pairs.emplace_back(walk.source, walk.target);
  }
  EXPECT_EQ(walk.source, -1);
  EXPECT_EQ(walk.target, -1);
  return pairs;
}

TEST(ScatterPairs, EverySourceWithEveryOtherCameraPair) {
  using Pairs = std::vector<std::pair<int32_t, int32_t>>;
  // Three pairs with cameras: six scatter relations, three source displays.
  EXPECT_EQ(Walk({0, 1, 2}), (Pairs{{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}}));
  // The reference entry and an entry without a camera take no part.
  EXPECT_EQ(Walk({kScatterReferenceCamera, 3, -1, 0x7FFFFFF0, 4}), (Pairs{{1, 4}, {4, 1}}));
  // One display with a camera is a source without a target.
  EXPECT_EQ(Walk({kScatterReferenceCamera, 0}), (Pairs{{1, -1}}));
  EXPECT_TRUE(Walk({kScatterReferenceCamera, -5}).empty());
  EXPECT_TRUE(Walk({}).empty());
}

TEST(ScatterPairs, ThePairsReferencePoints) {
  lw::SLWScatterPointSet set;
  for (const int32_t id : {7, 3, 9}) {
    lw::SLWScatterPoint* p = set.points.AddNew();
    ASSERT_NE(p, nullptr);
    p->id = id;
    p->a[0] = id * 10;
    p->b[2] = -id;
  }
  lw::SLWScatterPointArray pair;
  ASSERT_EQ(SelectPairPoints(set, 9, 7, &pair), 1);
  ASSERT_EQ(pair.count, 2);
  EXPECT_EQ(pair.data[0].id, 9);
  EXPECT_EQ(pair.data[0].a[0], 90);
  EXPECT_EQ(pair.data[1].id, 7);
  EXPECT_EQ(pair.data[1].b[2], -7);
  // An id the point file does not hold.
  EXPECT_EQ(SelectPairPoints(set, 9, 4, &pair), -1);
  EXPECT_EQ(pair.count, 0);
  // Fewer than two points, even for one id asked twice.
  lw::SLWScatterPointSet one;
  lw::SLWScatterPoint* p = one.points.AddNew();
  ASSERT_NE(p, nullptr);
  p->id = 3;
  EXPECT_EQ(SelectPairPoints(one, 3, 3, &pair), -1);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
