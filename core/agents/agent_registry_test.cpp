/*
 * Drives a live agent registry through the shared fixture: lookups and refusals, notices to a
 * window and to watchers, stopping agents, and offering a client link. Agents handle messages on
 * their own threads, so delivery of a posted notice is checked by waiting for it in the receiver's
 * record. The registry keeps an agent list and a status list that must shrink together, which is
 * why some tests check both. An agent taken out with Remove or RemoveIdle is deleted by the test,
 * while StopAllButIdle leaves the test nothing to delete. Every test ends with an empty registry.
 */
#include "core/agents/agent_registry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/agents/registry_test_support.h"
#include "platform/os/sync.h"

namespace LWRunTimeEnvironement::registry_testing {
namespace {

// Only this code blocks the handler below; other messages return at once, so the agent can be
// created and activated normally first.
constexpr int32_t kStuckCode = 200;

// An agent whose handler of kStuckCode returns only when the agent is deleted: its thread is
// still running when the registry gives up waiting. The destructor lets the abandoned thread
// finish before the agent's memory goes.
class StuckAgent : public TestAgent {
 public:
  StuckAgent() : TestAgent(kRoleScheduler, 13), release_(lwos::CreateEvent(true, false)) {
    handler = [this](int*, int32_t*, int32_t code, intptr_t) {
      // The bound lets the thread end by itself if the event is never set. The registry's own wait
      // has to be shorter, or the agent would not count as stuck.
      if (code == kStuckCode) lwos::WaitForSingleObject(release_, 4 * kWait);
      return 1;
    };
  }
  ~StuckAgent() override {
    // The order matters: set the event so that the handler returns, wait for the thread, and only
    // then close the handle it was waiting on. The wait belongs in this destructor because the
    // handler uses release_, which is gone once the base destructor runs.
    lwos::SetEvent(release_);
    WaitForThreadsGone(kWait);
    lwos::CloseHandle(release_);
  }

 private:
  lwos::HANDLE release_;
};

TEST_F(RegistryTest, FindsAgentsByNameIdAndTypeAndRefusesBadRequests) {
  SLWAgentRegistry& registry = runtime.agentRegistry;
  // IDLE may enter because the registry is still empty; ROOT asks for the same further down and is
  // refused.
  TestAgent* idle = AddScheduler("IDLE", 11, kRegisterOnlyIntoEmpty | kRegisterAtFront);
  TestAgent* presenter = AddScheduler("PRESENTER_A", 12, kRegisterAtFront);
  EXPECT_EQ(registry.agents.head, presenter) << "inserted before the first";
  auto root = MakeScheduler("ROOT", 11);
  int refused = -1;
  EXPECT_EQ(registry.Add(root.get(), kRegisterOnlyIntoEmpty, kWait, &refused), -2);
  EXPECT_EQ(refused, 49) << "only into an empty registry";
  // With IDLE gone the list is PRESENTER_A, PRESENTER_B, NETPRESENTER once the next two are added;
  // the positions checked below rest on that order.
  ASSERT_EQ(registry.Remove(idle, kWait, &refused), 1);
  delete idle;
  TestAgent* second = AddScheduler("PRESENTER_B", 12);
  TestAgent* net = AddScheduler("NETPRESENTER", 13);

  int error = -1;
  EXPECT_EQ(registry.FindByName("PRESENTER_B", kWait, &error), second);
  EXPECT_EQ(registry.FindById(net->entityId, kWait, &error), net);
  // Two agents have type 12 and the first in list order is returned. Within the type PRESENTER_A
  // has index 0 and PRESENTER_B index 1.
  EXPECT_EQ(registry.FindByType(12, kWait, &error), presenter);
  EXPECT_EQ(registry.GetIndexInType(second, kWait, &error), 1);
  int32_t ordinal = -5;
  EXPECT_EQ(registry.GetTypeOrdinal(&ordinal, second, kWait), 1);
  EXPECT_EQ(ordinal, 1);
  // A refused call still writes its output: the ordinal goes from 1 to -1 instead of keeping the
  // earlier answer.
  EXPECT_EQ(registry.GetTypeOrdinal(&ordinal, nullptr, kWait), -2);
  EXPECT_EQ(ordinal, -1);
  int32_t presenters = 0;
  EXPECT_EQ(registry.CountPresenters(&presenters, kWait, &error), 1);
  // PRESENTER_A and PRESENTER_B count; NETPRESENTER, of type 13, does not.
  EXPECT_EQ(presenters, 2);
  AgentIdArray ids;
  ASSERT_EQ(registry.ListByType(12, &ids, kWait, &error), 1);
  ASSERT_EQ(ids.count, 2);
  EXPECT_EQ(ids[0], presenter->entityId);
  EXPECT_EQ(ids[1], second->entityId);
  char name[kEntityNameSize] = {};
  ASSERT_EQ(registry.GetAgentName(net->entityId, name, kWait, &error), 1);
  EXPECT_STREQ(name, "NETPRESENTER");

  struct Refusal {
    const char* what;
    int result;
    int error;
  };
  // Each row has its own error word starting at 0, so a refusal that failed to set it shows as 0
  // and not as the previous row's code. Braced initialisers run left to right, so each call
  // finishes before its error is copied.
  int e1 = 0, e2 = 0, e3 = 0, e4 = 0, e5 = 0, e6 = 0, e7 = 0;
  AgentIdArray unused;
  const Refusal refusals[] = {
      {"unknown name", registry.FindByName("NOBODY", kWait, &e1) == nullptr ? -2 : 1, e1},
      {"negative id", registry.FindById(-1, kWait, &e2) == nullptr ? -2 : 1, e2},
      {"type 21", registry.ListByType(21, &unused, kWait, &e3), e3},
      {"type 28", registry.ListByType(28, &unused, kWait, &e4), e4},
      {"no agent of type", registry.ListByType(14, &unused, kWait, &e5), e5},
      {"unknown id post", registry.PostById(999999, 48, 0, kWait, &e6), e6},
      {"unknown id name", registry.GetAgentName(999999, name, kWait, &e7), e7},
  };
  // In row order: 13 goes with arguments refused as such (a negative id, types 21 and 28), 22 with
  // valid requests that match nothing, such as type 14.
  const int expected[] = {22, 13, 13, 13, 22, 22, 22};
  for (size_t i = 0; i < std::size(refusals); ++i) {
    EXPECT_EQ(refusals[i].result, -2) << refusals[i].what;
    EXPECT_EQ(refusals[i].error, expected[i]) << refusals[i].what;
  }

  auto duplicate = MakeScheduler("PRESENTER_A");
  EXPECT_EQ(registry.Add(duplicate.get(), 0, kWait, &error), -2);
  EXPECT_EQ(error, 77);
  EXPECT_EQ(registry.FindByName("PRESENTER_A", kWait, nullptr), presenter) << "first kept";
  // Create was never called on this agent, which is refused with 5. It lives on the stack, so the
  // registry must not take it.
  TestAgent notCreated(kRoleScheduler, 12);
  EXPECT_EQ(registry.Add(&notCreated, 0, kWait, &error), -2);
  EXPECT_EQ(error, 5);

  EXPECT_EQ(registry.StopAllButIdle(kWait, &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(registry.agents.IsEmpty());
  EXPECT_TRUE(registry.statuses.IsEmpty());
}

TEST_F(RegistryTest, RemoveTellsTheWindowAndTheWatchers) {
  SLWAgentRegistry& registry = runtime.agentRegistry;
  RecordingWindow window;
  ASSERT_NE(window.Handle(), nullptr);
  ASSERT_EQ(registry.SetWindow(window.Handle()), 1);
  TestAgent* watcher = AddScheduler("WATCHER", 20);
  TestAgent* watched = AddScheduler("WATCHED", 12);

  lw::SLWStatusWatcher entry;
  entry.eventMask = kWatchRemoved | kWatchInteraction;
  entry.watchedId = watched->entityId;
  // Form 2 names the receiver, so agentId stays unused. The name buffer starts zeroed, which
  // matters because targets are compared over its whole length.
  entry.target.kind = 1;
  entry.target.form = 2;
  std::strcpy(entry.target.agentName, "WATCHER");
  lw::SLWAgentStatusSummary summary;
  int error = -1;
  ASSERT_EQ(registry.AddWatcher(entry, &summary, kWait, &error), 1) << error;
  EXPECT_EQ(summary.agentId, watched->entityId);
  EXPECT_EQ(summary.lifeState, kLifeStarted);

  // Opens interaction 3 with value 77; the agent's id comes back as word0 and the 5 as word1. The
  // same call with false closes it again.
  ASSERT_EQ(registry.SetInteraction(watched->entityId, 3, 77, 5, true, kWait), 1);
  EXPECT_TRUE(window.WaitFor(AM_WATCHED_INTERACTION, watched->entityId));
  EXPECT_TRUE(WaitForMessage(watcher, AM_WATCHED_INTERACTION, watched->entityId));
  SLWOpenInteraction open;
  ASSERT_EQ(registry.GetInteraction(watched->entityId, 3, &open, kWait, &error), 1);
  EXPECT_EQ(open.value, 77);
  EXPECT_EQ(open.word0, watched->entityId);
  EXPECT_EQ(open.word1, 5);
  ASSERT_EQ(registry.SetInteraction(watched->entityId, 3, 77, 5, false, kWait), 1);
  EXPECT_EQ(window.Count(AM_WATCHED_INTERACTION), 1) << "closing sends nothing";
  EXPECT_EQ(registry.GetInteraction(watched->entityId, 3, &open, kWait, &error), -2);
  EXPECT_EQ(error, 21);
  // A miss resets the output to type 44, none, and value -1, so the 77 read before cannot be
  // mistaken for a result.
  EXPECT_EQ(open.interactionType, 44);
  EXPECT_EQ(open.value, -1);

  // The watcher asked only for removal and interactions, so just the window is checked for this
  // change.
  ASSERT_EQ(registry.ReportStep(7, watched->entityId, kWait), 1);
  EXPECT_TRUE(window.WaitFor(AM_WATCHED_AGENT_CHANGED, watched->entityId));
  ASSERT_EQ(registry.GetStatus(watched->entityId, &summary, kWait, &error), 1);
  EXPECT_EQ(summary.step, 7);

  // The id is copied first because the checks after the deletion still need it.
  const int32_t id = watched->entityId;
  ASSERT_EQ(registry.Remove(watched, kWait, &error), 1) << error;
  EXPECT_TRUE(window.WaitFor(AM_WATCHED_AGENT_REMOVED, id));
  EXPECT_TRUE(WaitForMessage(watcher, AM_WATCHED_AGENT_REMOVED, id));
  // Remove has ended the thread by the time it returns; deleting the agent relies on that.
  EXPECT_FALSE(watched->IsThreadRunning());
  delete watched;
  EXPECT_EQ(registry.GetStatus(id, &summary, kWait, &error), -2);
  EXPECT_EQ(error, 21);
  EXPECT_EQ(summary.agentType, 53);
  EXPECT_EQ(registry.Remove(watched, kWait, &error), -2);
  EXPECT_EQ(error, 22);

  EXPECT_EQ(registry.StopAllButIdle(kWait, &error), 1);
  EXPECT_TRUE(registry.agents.IsEmpty());
}

TEST_F(RegistryTest, StopAllButIdleTerminatesAnAgentThatDoesNotStopInTime) {
  SLWAgentRegistry& registry = runtime.agentRegistry;
  TestAgent* idle = AddScheduler("IDLE", 11, kRegisterOnlyIntoEmpty | kRegisterAtFront);
  AddScheduler("FIRST", 12);
  // Built by hand because AddScheduler makes a plain TestAgent. Once Add succeeds, the test no
  // longer deletes it.
  auto* stuck = new StuckAgent();
  CLWAgentCreateParam param;
  ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, "STUCK", kWait));
  ASSERT_EQ(stuck->Create(&param), 1);
  int added = -1;
  ASSERT_EQ(registry.Add(stuck, 0, kWait, &added), 1) << added;
  Activate(stuck);
  AddScheduler("LAST", 14);
  ASSERT_EQ(CLWAgent::PostMessage(stuck, kStuckCode, 0, nullptr, kWait), 1);
  // The stop may begin only after the agent has taken the blocking message; otherwise it might not
  // be stuck yet.
  ASSERT_TRUE(WaitForMessage(stuck, kStuckCode, 0));

  int error = -1;
  // The call still returns 1 and reports the overrun through error 76. LAST, registered behind the
  // stuck agent, is removed as well, so one failure does not end the sweep.
  EXPECT_EQ(registry.StopAllButIdle(200, &error), 1);
  EXPECT_EQ(error, 76);
  ASSERT_EQ(registry.agents.count, 1);
  EXPECT_EQ(registry.agents.head, idle);
  EXPECT_EQ(registry.statuses.count, 1);

  EXPECT_EQ(registry.StopAllButIdle(kWait, &error), 1) << "only IDLE: nothing to stop";
  EXPECT_EQ(registry.agents.count, 1);

  CLWAgent* removed = nullptr;
  ASSERT_EQ(registry.RemoveIdle(&removed, kWait, &error), 1);
  EXPECT_EQ(removed, idle);
  delete removed;
  EXPECT_TRUE(registry.agents.IsEmpty());
  EXPECT_TRUE(registry.statuses.IsEmpty());
  EXPECT_EQ(registry.RemoveIdle(&removed, kWait, &error), -2);
  EXPECT_EQ(error, 22);
}

TEST_F(RegistryTest, ClientLinkOfferStopsAtTheFirstTaker) {
  SLWAgentRegistry& registry = runtime.agentRegistry;
  TestAgent* refuses = AddScheduler("REFUSES", 12);
  TestAgent* takes = AddScheduler("TAKES", 13);
  TestAgent* never = AddScheduler("NEVER", 14);
  // Agents are asked in registration order. A result of -1 passes the offer on to TAKES, whose 1
  // ends the round before NEVER is reached.
  refuses->handler = [](int*, int32_t* result, int32_t, intptr_t) {
    *result = -1;
    return 1;
  };
  takes->handler = [](int*, int32_t* result, int32_t, intptr_t) {
    *result = 1;
    return 1;
  };
  lw::SLWCompletion completion;
  ASSERT_EQ(completion.Create(nullptr), 1);
  completion.timeout = kWait;
  int error = -1;
  ASSERT_EQ(registry.OfferClientLink(&completion, nullptr, kWait, &error), 1);
  // Reads the record without waiting: the offer is synchronous, so whatever was going to arrive
  // has arrived when OfferClientLink returns.
  auto sawOffer = [](TestAgent* agent) {
    for (const auto& m : agent->Seen()) {
      if (m.code == AM_CLIENT_LINK_REQUEST) return true;
    }
    return false;
  };
  EXPECT_TRUE(sawOffer(refuses));
  EXPECT_TRUE(sawOffer(takes));
  EXPECT_FALSE(sawOffer(never));
  EXPECT_EQ(registry.OfferClientLink(nullptr, nullptr, kWait, &error), -2);
  EXPECT_EQ(registry.PostToAllExcept(AM_CLIENT_LINK_REQUEST, 0, nullptr, kWait, &error), -2)
      << "a synchronous code needs a completion";

  EXPECT_EQ(registry.StopAllButIdle(kWait, &error), 1);
  EXPECT_TRUE(registry.agents.IsEmpty());
}

}  // namespace
}  // namespace LWRunTimeEnvironement::registry_testing
