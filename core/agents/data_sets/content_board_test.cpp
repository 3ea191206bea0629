// The content board: subscriptions make and share slots, owners are found and told, removals and
// pruning free what nobody wants.
#include "core/agents/data_sets/content_board.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "core/agents/allocation_failure_test_support.h"
#include "core/agents/data_set_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using testing::DataSetTest;
using testing::TestAgent;

class ContentBoardTest : public DataSetTest {
 protected:
  SLWContentBoard board;
  std::unique_ptr<TestAgent> viewer = MakeAgent("SA_VIEWER");
  std::unique_ptr<TestAgent> second = MakeAgent("SA_SECOND");
  std::unique_ptr<TestAgent> provider = MakeAgent("IA_PROVIDER");

  // The ids of one request; the array lives until the next call.
  const ContentIds& Ids(std::initializer_list<int32_t> values) {
    ids.Reserve(0, false);
    for (int32_t v : values) ids.PushBack(v);
    return ids;
  }
  ContentIds ids;

  // Takes every queued message of agent and counts those with code and parameter.
  static int32_t Drain(CLWAgent* agent, int32_t wanted, intptr_t parameter) {
    int32_t code = 0;
    intptr_t value = 0;
    uint32_t cycle = 0;
    int32_t found = 0;
    while (CLWAgent::Dequeue(agent, &code, &value, &cycle) == 1) {
      if (code == wanted && value == parameter) ++found;
    }
    return found;
  }
};

TEST_F(ContentBoardTest, SubscriptionsShareSlotsAndReportOwnedOnes) {
  ContentBoardSlotPointers owned;
  EXPECT_EQ(AddContentBoardSubscriber(&board, viewer.get(), 1, Ids({3, 4}), &owned), 1);
  EXPECT_EQ(board.slots.count, 2);
  EXPECT_EQ(owned.Count(), 0);
  // Refusals change nothing.
  EXPECT_EQ(AddContentBoardSubscriber(&board, viewer.get(), 1, Ids({5}), nullptr), 0);
  EXPECT_EQ(AddContentBoardSubscriber(&board, nullptr, 1, Ids({5}), nullptr), 0);
  EXPECT_EQ(AddContentBoardSubscriber(&board, second.get(), -1, Ids({5}), nullptr), 0);
  EXPECT_EQ(AddContentBoardSubscriber(&board, second.get(), 1, Ids({}), nullptr), 0);
  EXPECT_EQ(board.slots.count, 2);
  EXPECT_EQ(board.vSubscribers.Count(), 1);

  SLWContentBoardSlot* slot = nullptr;
  ASSERT_EQ(FindContentBoardSlotById(&board, 4, &slot), 1);
  slot->pOwner = provider.get();
  EXPECT_EQ(FindContentBoardSlotById(&board, -1, &slot), 0);
  EXPECT_EQ(slot, nullptr);
  SLWContentBoardSlot* ownedSlot = nullptr;
  ASSERT_EQ(FindContentBoardSlot(&board, provider.get(), &ownedSlot), 1);
  EXPECT_EQ(ownedSlot->idContent, 4);
  EXPECT_EQ(FindContentBoardSlot(&board, nullptr, &slot), 0);

  ASSERT_EQ(AddContentBoardSubscriber(&board, second.get(), 2, Ids({4, 6}), &owned), 1);
  ASSERT_EQ(owned.Count(), 1);
  EXPECT_EQ(owned[0], ownedSlot);
  EXPECT_EQ(ownedSlot->vSubscribers.Count(), 2);
  EXPECT_EQ(board.slots.count, 3);
  int32_t index = -1;
  ASSERT_EQ(FindContentBoardSubscriber(&board, second.get(), &index), 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(board.vSubscribers[1].agentId, 2);

  // Both subscribers of the owned slot hear of it.
  EXPECT_EQ(NotifyContentBoardSlot(ownedSlot, 777, testing::kTestTimeout), 1);
  EXPECT_EQ(Drain(viewer.get(), AM_CONTENT_BOARD_CHANGED, 777), 1);
  EXPECT_EQ(Drain(second.get(), AM_CONTENT_BOARD_CHANGED, 777), 1);
}

TEST_F(ContentBoardTest, RemovalAndPruningFreeWhatNobodyWants) {
  ASSERT_EQ(AddContentBoardSubscriber(&board, viewer.get(), 1, Ids({3, 4}), nullptr), 1);
  ASSERT_EQ(AddContentBoardSubscriber(&board, second.get(), 2, Ids({4}), nullptr), 1);
  SLWContentBoardSlot* slot = nullptr;
  ASSERT_EQ(FindContentBoardSlotById(&board, 3, &slot), 1);
  slot->pOwner = provider.get();

  // Without the delete flag the emptied slot stays until pruned; pruning tells its owner.
  ASSERT_EQ(RemoveContentBoardSubscriber(&board, viewer.get(), false), 1);
  EXPECT_EQ(RemoveContentBoardSubscriber(&board, viewer.get(), false), 0);
  EXPECT_EQ(board.slots.count, 2);
  EXPECT_EQ(PruneContentBoardSlots(&board, 55, testing::kTestTimeout), 1);
  EXPECT_EQ(board.slots.count, 1);
  EXPECT_EQ(Drain(provider.get(), AM_CONTENT_SLOT_DROPPED, 55), 1);

  // With the flag the last subscriber takes the slot with it, telling nobody.
  ASSERT_EQ(FindContentBoardSlotById(&board, 4, &slot), 1);
  slot->pOwner = provider.get();
  ASSERT_EQ(RemoveContentBoardSubscriber(&board, second.get(), true), 1);
  EXPECT_EQ(board.slots.count, 0);
  EXPECT_EQ(board.vSubscribers.Count(), 0);
  EXPECT_EQ(Drain(provider.get(), AM_CONTENT_SLOT_DROPPED, 55), 0);
}

TEST_F(ContentBoardTest, ExhaustedMemoryGivesMinusOne) {
  int result = 0;
  Ids({1, 2, 3, 4, 5, 6});
  {
    lw::testing_support::ScopedAllocationFailure failure;
    result = AddContentBoardSubscriber(&board, viewer.get(), 1, ids, nullptr);
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(board.vSubscribers.Count(), 1) << "the board's entry had room and stays";
  EXPECT_EQ(board.slots.count, 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
