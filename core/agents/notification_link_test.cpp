/*
 * Exercises the notification lists, first alone with agents that are never started, then inside
 * started agents. The fixture binds one list to a keeper and prepares one end-of-cycle entry,
 * which the tests copy and vary. The last test checks what Notify leaves in the receivers' queues
 * and then sends a toggle message through a running agent loop.
 */
#include "core/agents/notification_link.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/agents/agent.h"
#include "core/agents/agent_test_support.h"
#include "core/api/core_runtime.h"

namespace LWRunTimeEnvironement {
namespace {

using testing_support::PrepareParam;
using testing_support::TestAgent;

class NotifyListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list.Init(&keeper);
    // The flag starts at 0, so finding 1 in the list later proves that Toggle set it.
    entry = {&scheduler, &notified, &keeper, kNotifyAtCycleEnd, AM_TICK, 0, 0};
  }
  TestAgent scheduler{kRoleScheduler, 22};
  TestAgent notified{kRoleProcessAgent, 30};
  TestAgent keeper{kRoleProcessAgent, 31};
  SLWAgentNotifyList list;
  SLWAgentLinkEntry entry;
};

TEST_F(NotifyListTest, ToggleAddsThenRemovesTheEqualEntry) {
  ASSERT_EQ(list.Toggle(&entry), 1);
  ASSERT_EQ(list.cycleEnd.count, 1);
  EXPECT_EQ(list.cycleEnd.data[0].flag, 1) << "added entries are enabled";
  EXPECT_EQ(list.cycleStart.count, 0);
  SLWAgentLinkEntry same = entry;
  // If the flag took part in the comparison, this call would append a second entry and the count
  // would be 2 instead of 0.
  same.flag = 7;  // the flag is not compared
  EXPECT_EQ(list.Toggle(&same), 1);
  EXPECT_EQ(list.cycleEnd.count, 0);

  SLWAgentLinkEntry wrong = entry;
  // Selectors 0 and 1 exist, so 2 is the first value above the range.
  wrong.listSelector = 2;
  EXPECT_EQ(list.Toggle(&wrong), 0);
  EXPECT_EQ(list.Toggle(static_cast<const SLWAgentLinkEntry*>(nullptr)), 0);
  SLWAgentNotifyList unbound;
  EXPECT_EQ(unbound.Toggle(&entry), 0);
  EXPECT_EQ(unbound.Notify(kNotifyAtCycleEnd, 100), 0);
  EXPECT_EQ(list.Init(&keeper), 0) << "bound once";
  EXPECT_EQ(unbound.Init(nullptr), 0);
}

TEST_F(NotifyListTest, CollectAgentsNamesEachAgentOnce) {
  ASSERT_EQ(list.Toggle(&entry), 1);
  TestAgent other(kRoleProcessAgent, 32);
  SLWAgentLinkEntry second = entry;
  second.notifiedAgent = &other;
  second.listSelector = kNotifyAtCycleStart;
  ASSERT_EQ(list.Toggle(&second), 1);
  AgentPointerList agents;
  agents.Init();
  EXPECT_EQ(list.CollectAgents(&agents), 1);
  // Four pointers are visited: scheduler and other from the start list, then scheduler and
  // notified from the end list. The scheduler's second appearance is dropped, which leaves three.
  ASSERT_EQ(agents.count, 3);
  EXPECT_EQ(agents.data[0], &scheduler);
  EXPECT_EQ(agents.data[1], &other) << "the start-of-cycle list comes first";
  EXPECT_EQ(agents.data[2], &notified);

  list.ClearEntries();
  EXPECT_EQ(list.cycleEnd.count, 0);
  EXPECT_EQ(list.cycleStart.count, 0);
  EXPECT_EQ(list.Clear(), 1);
  EXPECT_EQ(list.bInitialised, 0);
}

TEST(NotifyListPostTest, NotifyPostsEnabledEntriesAndResetsCompletions) {
  lw::SLWCoreRuntime runtime;
  // Builds an agent that is created and started but has no thread yet. Posted messages therefore
  // stay in its queue, where the test can count them.
  auto makeStarted = [&](const char* name) {
    auto agent = std::make_unique<TestAgent>(kRoleProcessAgent, 30);
    CLWAgentCreateParam param;
    EXPECT_TRUE(PrepareParam(&param, &runtime, name));
    EXPECT_EQ(agent->Create(&param), 1);
    int error = 0;
    EXPECT_EQ(agent->Start(&error), 1);
    return agent;
  };
  auto keeper = makeStarted("PA_A");
  auto ticked = makeStarted("PA_B");
  auto silent = makeStarted("PA_C");
  auto waited = makeStarted("PA_D");
  EXPECT_EQ(keeper->notifyLinks.Notify(kNotifyAtCycleEnd, 100), 1) << "an empty list";
  EXPECT_EQ(keeper->notifyLinks.Notify(3, 100), 0);

  lw::SLWCompletion completion;
  ASSERT_EQ(completion.Create(nullptr), 1);
  // With no thread to signal the completion, a zero time-out makes the synchronous post give up at
  // once instead of holding up the test.
  completion.timeout = 0;  // nobody answers here
  SLWAgentLinkEntry tick{nullptr, ticked.get(), keeper.get(), kNotifyAtCycleEnd, AM_TICK, 0, 0};
  SLWAgentLinkEntry sync{nullptr,
                         waited.get(),
                         keeper.get(),
                         kNotifyAtCycleEnd,
                         24,
                         reinterpret_cast<intptr_t>(&completion),
                         0};
  SLWAgentLinkEntry off{nullptr, silent.get(), keeper.get(), kNotifyAtCycleEnd, AM_TICK, 0, 0};
  ASSERT_EQ(keeper->notifyLinks.Toggle(&tick), 1);
  ASSERT_EQ(keeper->notifyLinks.Toggle(&sync), 1);
  ASSERT_EQ(keeper->notifyLinks.Toggle(&off), 1);
  // Index 2 is the entry added last, the one for silent. Toggle enables what it adds, so the entry
  // has to be disabled by hand.
  keeper->notifyLinks.cycleEnd.data[2].flag = 0;

  // Any non-zero value would do; it makes the reset visible, since the result must read 0
  // afterwards.
  completion.result = 9;
  // One failed post turns the whole result into -1, yet the checks below find a message at ticked
  // and at waited. The unanswered message also stays queued.
  EXPECT_EQ(keeper->notifyLinks.Notify(kNotifyAtCycleEnd, 100), -1)
      << "the synchronous post was not answered in time";
  EXPECT_EQ(completion.result, 0) << "reset for the next cycle";
  EXPECT_EQ(ticked->queue.Count(), 1);
  EXPECT_EQ(waited->queue.Count(), 1);
  EXPECT_EQ(silent->queue.Count(), 0) << "a disabled entry is skipped";
  // Nothing was added to the start list, so this is again the empty case and returns 1 despite the
  // failure just before.
  EXPECT_EQ(keeper->notifyLinks.Notify(kNotifyAtCycleStart, 100), 1);

  // The toggle message reaches the list through a running loop.
  ASSERT_EQ(keeper->StartThread(), 1);
  lw::SLWCompletion toggle;
  ASSERT_EQ(toggle.Create(keeper.get()), 1);
  // The request and its completion are locals. That works because the post waits for the answer
  // and the list keeps its own copy of the entry.
  SLWAgentLinkEntry request{nullptr, ticked.get(), keeper.get(), kNotifyAtCycleStart, 49, 0, 0};
  toggle.payload = &request;
  toggle.timeout = 10000;
  EXPECT_EQ(CLWAgent::PostMessage(keeper.get(), AM_TOGGLE_NOTIFY_LINK,
                                  reinterpret_cast<intptr_t>(&toggle), nullptr, 1000),
            1);
  EXPECT_EQ(toggle.result, 1);
  // Read directly after the post, without further waiting, because the answer arrives only once
  // the loop has changed the list.
  EXPECT_EQ(keeper->notifyLinks.cycleStart.count, 1);
  int error = -1;
  EXPECT_EQ(CLWAgent::Stop(keeper.get(), 10000, &error), 1);
  EXPECT_EQ(keeper->notifyLinks.cycleStart.count, 0) << "a halt empties the lists";
}

}  // namespace
}  // namespace LWRunTimeEnvironement
