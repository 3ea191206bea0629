/*
 * Follows one overlap record through construction, filling, lookup, reset and reuse.
 */
#include "core/imaging/images/overlap_order.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(OverlapOrder, ConstructionAndResetFollowTheHolderTable) {
  SLWOverlapOrder order;
  EXPECT_EQ(0, order.maxOverlap);
  EXPECT_EQ(4, order.word1);
  EXPECT_EQ(5u, order.entries.capacity);
  EXPECT_EQ(0, order.entries.count);
  EXPECT_EQ(0, order.trailing[0]);
  EXPECT_EQ(0, order.trailing[1]);

  order.maxOverlap = 3;
  SLWOverlapStats stats{};
  stats.index = 2;
  ASSERT_EQ(1, order.entries.PushBack(stats));
  SLWImageDesc desc;
  // Both images share this small descriptor, since the test looks only at their plane counts.
  ASSERT_EQ(1, SLWImageDesc::Set(&desc, "m", 4, 4, 2, 1, 0, 0, 0));
  ASSERT_EQ(1, SLWImage::Create(&order.relations, &desc, 1));
  ASSERT_EQ(1, SLWImage::Create(&order.counts, &desc, 1));
  // The single entry has index 2 but position 0, so this pair of lookups proves that the index
  // field is matched.
  EXPECT_NE(nullptr, SLWOverlapOrder::FindEntry(&order, 2));
  EXPECT_EQ(nullptr, SLWOverlapOrder::FindEntry(&order, 1));

  SLWOverlapOrder::Reset(&order);
  EXPECT_EQ(0, order.maxOverlap);
  // Reset does not touch word1, so the constructed value remains.
  EXPECT_EQ(4, order.word1);
  EXPECT_EQ(nullptr, order.entries.data);
  EXPECT_EQ(0u, order.entries.capacity);
  EXPECT_EQ(0, order.entries.count);
  EXPECT_EQ(0, SLWImage::PlaneCount(&order.relations));
  EXPECT_EQ(0, SLWImage::PlaneCount(&order.counts));
  EXPECT_EQ(nullptr, SLWOverlapOrder::FindEntry(&order, 2));
  // A reset order takes entries again.
  EXPECT_EQ(1, order.entries.PushBack(stats));
  // Passes if it returns: a null order is ignored.
  SLWOverlapOrder::Reset(nullptr);
}

}  // namespace
}  // namespace lw
