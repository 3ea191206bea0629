/*
 * Checks SLWQueue through its indices and capacity as well as its entries, since the position of
 * the live part shows whether the storage was rebuilt. The tests drive the head past the
 * compaction limit, fill the storage, remove entries at both ends and inside, and make an
 * allocation fail.
 */
#include "core/runtime/base/queue.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "core/runtime/base/container_test_support.h"

namespace lw {
namespace {

using testing::AllocationFailure;
using testing::FailingElements;

TEST(SLWQueueTest, HeadPastThirtyNineCompactsAndEmptyResets) {
  SLWQueue<int32_t> queue;
  for (int32_t i = 0; i < 41; ++i) {
    int32_t* slot = queue.Push();
    ASSERT_NE(slot, nullptr);
    *slot = i;
  }
  // Pushes at tail 0, 10, 20, 30 and 40 each reserve tail + 10, ending at 50.
  EXPECT_EQ(queue.capacity, 50u);
  for (int32_t i = 0; i < 39; ++i) ASSERT_EQ(queue.PopFront(1), 1);
  // 39 is the last head index that does not compact; the next pop makes it 40 and moves the one
  // live entry to index 0.
  EXPECT_EQ(queue.head, 39);
  EXPECT_EQ(queue.tail, 41);
  ASSERT_EQ(queue.PopFront(1), 1);
  EXPECT_EQ(queue.head, 0);
  EXPECT_EQ(queue.tail, 1);
  EXPECT_EQ(queue.capacity, 50u);
  EXPECT_EQ(*queue.Front(), 40);
  ASSERT_EQ(queue.PopFront(1), 1);
  EXPECT_EQ(queue.head, 0);
  EXPECT_EQ(queue.tail, 0);
  EXPECT_EQ(queue.Front(), nullptr);
}

TEST(SLWQueueTest, PushIntoAFullQueueMovesTheLivePartToTheStart) {
  SLWQueue<int32_t> queue;
  ASSERT_EQ(queue.Reserve(10), 1);
  for (int32_t i = 0; i < 10; ++i) *queue.Push() = i;
  ASSERT_EQ(queue.PopFront(3), 1);
  // Tail equals capacity, so the queue grows although three slots before the head are free. The
  // seven live entries move to 0 .. 6 and the new one takes index 7.
  int32_t* slot = queue.Push();
  ASSERT_NE(slot, nullptr);
  *slot = 10;
  EXPECT_EQ(queue.capacity, 20u);  // tail 10 + 10
  EXPECT_EQ(queue.head, 0);
  EXPECT_EQ(queue.tail, 8);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(*queue.At(i), i + 3);
}

TEST(SLWQueueTest, RemoveAtCountsFromTheHead) {
  struct Case {
    int32_t index;
    int result;
    std::vector<int32_t> left;
  };
  const Case cases[] = {
      {0, 1, {2, 3, 4, 5}},  // the oldest: a pop
      {4, 1, {1, 2, 3, 4}},  // the newest: the tail shrinks
      {1, 1, {1, 3, 4, 5}},  // inner: rebuilt from index 0
      {5, 0, {1, 2, 3, 4, 5}}, {-1, 0, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    SLWQueue<int32_t> queue;
    for (int32_t i = 0; i < 6; ++i) *queue.Push() = i;
    // The pop puts the head at 1, so an index counted from the start of the storage would remove
    // the wrong entry.
    queue.PopFront(1);
    ASSERT_EQ(queue.Count(), 5);
    EXPECT_EQ(queue.RemoveAt(c.index), c.result);
    std::vector<int32_t> left;
    for (int32_t i = 0; i < queue.Count(); ++i) left.push_back(*queue.At(i));
    EXPECT_EQ(left, c.left);
    if (c.index == 1) {
      EXPECT_EQ(queue.head, 0);
    }
  }

  SLWQueue<int32_t> single;
  *single.Push() = 1;
  EXPECT_EQ(single.RemoveAt(0), 1);
  EXPECT_EQ(single.head, 0);
  EXPECT_EQ(single.tail, 0);
  EXPECT_EQ(single.RemoveAt(0), 0);
}

TEST(SLWQueueTest, ExtendReserveAndPopBeyondTheTail) {
  SLWQueue<int32_t> queue;
  ASSERT_EQ(queue.Extend(3), 1);
  EXPECT_EQ(queue.capacity, 13u);
  EXPECT_EQ(queue.tail, 3);
  for (int32_t i = 0; i < 3; ++i) *queue.At(i) = i;
  // Leaves head 2 and tail 3, which is one live entry.
  queue.PopFront(2);
  ASSERT_EQ(queue.Extend(12), 1);  // tail 3 + 12 > 13: reserve 25, live part from 0
  EXPECT_EQ(queue.capacity, 25u);
  EXPECT_EQ(queue.head, 0);
  // The one live entry plus 12 new slots.
  EXPECT_EQ(queue.tail, 13);
  EXPECT_EQ(*queue.At(0), 2);

  EXPECT_EQ(queue.PopFront(-1), 0);
  // Popping more than there is empties the queue and counts as done.
  EXPECT_EQ(queue.PopFront(100), 1);
  EXPECT_EQ(queue.head, 0);
  EXPECT_EQ(queue.tail, 0);

  EXPECT_EQ(queue.Reserve(0), 1);
  EXPECT_EQ(queue.data, nullptr);
  EXPECT_EQ(queue.capacity, 0u);
  EXPECT_EQ(queue.capacityBytes, 0u);
  EXPECT_EQ(queue.elementSize, 4);
}

TEST(SLWQueueTest, ExhaustedMemoryLeavesTheQueue) {
  SLWQueue<int32_t, FailingElements<int32_t>> queue;
  // Ten pushes fill the first reserve of 10 exactly, so the next push has to allocate.
  for (int32_t i = 0; i < 10; ++i) *queue.Push() = i;
  {
    AllocationFailure failure;
    EXPECT_THROW(queue.Push(), std::bad_alloc);
  }
  // The allocation comes before any field changes, so the old storage and indices survive the
  // exception.
  EXPECT_EQ(queue.tail, 10);
  EXPECT_EQ(queue.capacity, 10u);
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(*queue.At(i), i);
}

}  // namespace
}  // namespace lw
