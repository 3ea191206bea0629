// The content board with agents on threads of their own: requests to "CURRENT_IMGCNTBOARD" made
// on the agents' threads under the data set's exclusive hold, and the messages 80 and 82 as the
// agents' handlers see them. A new subscriber hears of contents that already have an owner; a
// slot removed by an unsubscribe is not reported to its owner; pruning the root scheduler's own
// board reports each dropped slot once.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>

#include "core/agents/agent.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/content_board.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/core_runtime.h"
#include "core/output/display/content_board_data_set.h"
#include "core/runtime/base/events.h"

namespace LWRunTimeEnvironement {
namespace {

using testing_support::PrepareParam;
using testing_support::StartActivatedThread;
using testing_support::TestAgent;
using testing_support::TestRegistry;

constexpr uint32_t kGenerous = 10000;  // ms; only reached when something is broken
constexpr int32_t kRunTask = 1001;     // the test's own message: run a task on the agent's thread
constexpr int32_t kMarker = 1002;      // the test's own message: everything before it was seen

struct Task {
  std::function<void()> work;
  lw::SLWEvent done;
};

class BoardRig {
 public:
  lw::SLWCoreRuntime runtime;
  TestRegistry registry;
  std::unique_ptr<testing::TestAgent> root = std::make_unique<testing::TestAgent>();
  CLWDS_ImgCntBoard boardSet;
  std::unique_ptr<TestAgent> viewerA = Make();
  std::unique_ptr<TestAgent> viewerB = Make();
  std::unique_ptr<TestAgent> providerA = Make();
  std::unique_ptr<TestAgent> providerB = Make();

  static std::unique_ptr<TestAgent> Make() {
    return std::make_unique<TestAgent>(kRoleProcessAgent, 30);
  }

  ~BoardRig() {
    for (TestAgent* a : Agents()) CLWAgent::Stop(a, kGenerous, nullptr);
    boardSet.Halt(kGenerous);
  }

  std::array<TestAgent*, 4> Agents() {
    return {viewerA.get(), viewerB.get(), providerA.get(), providerB.get()};
  }

  void Build() {
    CLWAgentCreateParam rootParam;
    ASSERT_TRUE(PrepareParam(&rootParam, &runtime, "IDLE", kGenerous));
    ASSERT_EQ(root->Create(&rootParam), 1);
    ASSERT_EQ(root->Start(nullptr), 1);
    CLWDataSetCreateParam setParam;
    ASSERT_EQ(CLWAgent::InitDataSetParam(kDataSetNameImgCntBoard, &setParam, root.get()), 1);
    ASSERT_EQ(boardSet.Create(&setParam), 1) << setParam.error;
    int error = 0;
    ASSERT_EQ(boardSet.Start(&error), 1) << error;
    int32_t i = 0;
    for (TestAgent* a : Agents()) {
      CLWAgentCreateParam param;
      ASSERT_TRUE(
          PrepareParam(&param, &runtime, ("PA_BOARD_" + std::to_string(i++)).c_str(), kGenerous));
      ASSERT_EQ(a->Create(&param), 1);
      ASSERT_EQ(a->Start(&error), 1);
      a->handler = [](int*, int32_t*, int32_t code, intptr_t parameter) {
        if (code == kRunTask) {
          auto* task = reinterpret_cast<Task*>(parameter);
          task->work();
          task->done.Set();
        }
        return 1;
      };
      ASSERT_EQ(StartActivatedThread(a, kGenerous), 1);
    }
  }

  // Runs work on agent's thread and waits for it.
  bool RunOn(TestAgent* agent, std::function<void()> work) {
    Task task;
    task.work = std::move(work);
    if (task.done.Init(true) != 1 || task.done.Reset() != 1) return false;
    if (CLWAgent::PostMessage(agent, kRunTask, reinterpret_cast<intptr_t>(&task), nullptr,
                              kGenerous) != 1) {
      return false;
    }
    return task.done.Wait(kGenerous) == 1;
  }

  // A board request of agent, made on its thread under the exclusive hold.
  int Request(TestAgent* agent, int32_t operation, int32_t id,
              std::initializer_list<int32_t> ids = {}) {
    int result = -9;
    const bool ran = RunOn(agent, [&] {
      SLWContentSelection selection;
      selection.operation = operation;
      selection.idContent = id;
      selection.pAgent = agent;
      for (int32_t v : ids) selection.vIds.PushBack(v);
      if (boardSet.Lock(true, agent, kGenerous) != 1) return;
      result = boardSet.WriteLocked(agent, kChannelContentSelection, &selection);
      CLWDataSet::UnlockAndNotify(agent, &boardSet, nullptr, false);
    });
    return ran ? result : -9;
  }

  // The number of messages (code, parameter) agent's handler saw before a marker posted now.
  size_t Count(TestAgent* agent, int32_t code, intptr_t parameter) {
    const intptr_t mark = nextMark++;
    if (CLWAgent::PostMessage(agent, kMarker, mark, nullptr, kGenerous) != 1) return 999;
    for (size_t n = 1;; ++n) {
      if (!agent->WaitForSeen(n, kGenerous)) return 999;
      const auto seen = agent->Seen();
      if (seen[n - 1].code != kMarker || seen[n - 1].parameter != mark) continue;
      size_t found = 0;
      for (size_t i = counted[agent]; i < n; ++i) {
        found += seen[i].code == code && seen[i].parameter == parameter;
      }
      counted[agent] = n;
      return found;
    }
  }

 private:
  intptr_t nextMark = 1;
  std::map<TestAgent*, size_t> counted;
};

TEST(ContentBoardThreads, OwnedContentsReachNewSubscribersAndUnsubscribingTellsNoOwner) {
  BoardRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Build());
  const intptr_t board = rig.boardSet.entityId;

  ASSERT_EQ(rig.Request(rig.viewerA.get(), kContentSubscribe, 1, {7, 8}), 1);
  EXPECT_EQ(rig.Count(rig.viewerA.get(), AM_CONTENT_BOARD_CHANGED, board), 0u);
  ASSERT_EQ(rig.Request(rig.providerA.get(), kContentClaim, 7), 1);
  EXPECT_EQ(rig.Count(rig.viewerA.get(), AM_CONTENT_BOARD_CHANGED, board), 1u);
  // Subscribing twice changes nothing.
  EXPECT_EQ(rig.Request(rig.viewerA.get(), kContentSubscribe, 1, {9}), 0);

  // A new subscriber of 7 and 9 hears at once of 7, which already has an owner (the slot's
  // notification reaches its earlier subscriber as well).
  ASSERT_EQ(rig.Request(rig.viewerB.get(), kContentSubscribe, 2, {7, 9}), 1);
  EXPECT_EQ(rig.Count(rig.viewerB.get(), AM_CONTENT_BOARD_CHANGED, board), 1u);
  EXPECT_EQ(rig.Count(rig.viewerA.get(), AM_CONTENT_BOARD_CHANGED, board), 1u);
  ASSERT_EQ(rig.Request(rig.providerB.get(), kContentClaim, 9), 1);
  EXPECT_EQ(rig.Count(rig.viewerB.get(), AM_CONTENT_BOARD_CHANGED, board), 1u);

  // The last subscriber of 9 leaves: its slot goes and its owner is not told.
  ASSERT_EQ(rig.Request(rig.viewerB.get(), kContentUnsubscribe, -1), 1);
  SLWContentBoardSlot* slot = nullptr;
  EXPECT_EQ(FindContentBoardSlotById(&rig.boardSet.board, 9, &slot), 0);
  EXPECT_EQ(FindContentBoardSlotById(&rig.boardSet.board, 7, &slot), 1);
  EXPECT_EQ(rig.Count(rig.providerB.get(), AM_CONTENT_SLOT_DROPPED, board), 0u);
  EXPECT_EQ(rig.Count(rig.providerB.get(), AM_CONTENT_SLOT_DROPPED, 0), 0u);

  // Releasing 7 tells its remaining subscriber.
  ASSERT_EQ(rig.Request(rig.providerA.get(), kContentRelease, -1), 1);
  EXPECT_EQ(rig.Count(rig.viewerA.get(), AM_CONTENT_BOARD_CHANGED, board), 1u);
  EXPECT_EQ(rig.Count(rig.viewerB.get(), AM_CONTENT_BOARD_CHANGED, board), 0u);
}

TEST(ContentBoardThreads, NotifyCarriesTheCallersParameterAndPruningTellsEachOwnerOnce) {
  BoardRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Build());
  // The root scheduler's own board, worked on one thread as the root scheduler does.
  SLWContentBoard board;
  ContentIds both, first;
  both.PushBack(5);
  both.PushBack(6);
  first.PushBack(5);
  ASSERT_EQ(AddContentBoardSubscriber(&board, rig.viewerA.get(), 3, both, nullptr), 1);
  ASSERT_EQ(AddContentBoardSubscriber(&board, rig.viewerB.get(), 4, first, nullptr), 1);
  SLWContentBoardSlot* five = nullptr;
  SLWContentBoardSlot* six = nullptr;
  ASSERT_EQ(FindContentBoardSlotById(&board, 5, &five), 1);
  ASSERT_EQ(FindContentBoardSlotById(&board, 6, &six), 1);
  five->pOwner = rig.providerA.get();
  six->pOwner = rig.providerB.get();

  EXPECT_EQ(NotifyContentBoardSlot(five, 1234, kGenerous), 1);
  EXPECT_EQ(rig.Count(rig.viewerA.get(), AM_CONTENT_BOARD_CHANGED, 1234), 1u);
  EXPECT_EQ(rig.Count(rig.viewerB.get(), AM_CONTENT_BOARD_CHANGED, 1234), 1u);

  // Viewer A leaves without deleting empty slots: 6 is left without subscribers, 5 keeps B.
  ASSERT_EQ(RemoveContentBoardSubscriber(&board, rig.viewerA.get(), false), 1);
  EXPECT_EQ(board.slots.count, 2);
  EXPECT_EQ(PruneContentBoardSlots(&board, 77, kGenerous), 1);
  EXPECT_EQ(PruneContentBoardSlots(&board, 77, kGenerous), 1);
  EXPECT_EQ(board.slots.count, 1);
  EXPECT_EQ(rig.Count(rig.providerB.get(), AM_CONTENT_SLOT_DROPPED, 77), 1u);
  EXPECT_EQ(rig.Count(rig.providerA.get(), AM_CONTENT_SLOT_DROPPED, 77), 0u);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
