// The agent registry's notifications to watchers named by agent id, interactions re-opened
// unchanged, messages to a set of agents, and its failures: memory running out under the lock and
// a lock that cannot be had after an agent was started.
#include <gtest/gtest.h>

#include <thread>

#include "core/agents/allocation_failure_test_support.h"
#include "core/agents/registry_test_support.h"
#include "platform/os/sync.h"

namespace LWRunTimeEnvironement::registry_testing {
namespace {

constexpr int32_t kMarkerCode = 150;

// A watcher of watchedId that is told through PostById.
lw::SLWStatusWatcher WatcherById(int32_t mask, int32_t watchedId, int32_t watcherId) {
  lw::SLWStatusWatcher watcher;
  watcher.eventMask = mask;
  watcher.watchedId = watchedId;
  watcher.target.kind = 1;
  watcher.target.form = 0;
  watcher.target.agentId = watcherId;
  return watcher;
}

class RegistryErrorsTest : public RegistryTest {
 protected:
  void TearDown() override {
    int error = -1;
    runtime.agentRegistry.StopAllButIdle(kWait, &error);
    EXPECT_TRUE(runtime.agentRegistry.agents.IsEmpty());
  }

  // How many messages with that code and parameter agent's handler saw before a marker posted
  // behind everything sent so far.
  int CountBeforeMarker(TestAgent* agent, int32_t code, intptr_t parameter) {
    const intptr_t marker = ++markers_;
    EXPECT_EQ(CLWAgent::PostMessage(agent, kMarkerCode, marker, nullptr, kWait), 1);
    EXPECT_TRUE(WaitForMessage(agent, kMarkerCode, marker)) << agent->name << ": no marker";
    int n = 0;
    for (const testing_support::SeenMessage& message : agent->Seen()) {
      if (message.code == kMarkerCode && message.parameter == marker) break;
      if (message.code == code && message.parameter == parameter) ++n;
    }
    return n;
  }

  void AddWatcher(const lw::SLWStatusWatcher& watcher) {
    lw::SLWAgentStatusSummary summary;
    int error = -1;
    ASSERT_EQ(runtime.agentRegistry.AddWatcher(watcher, &summary, kWait, &error), 1) << error;
  }

  // The registry lock is free: an exclusive operation without time-out gets it.
  void ExpectLockFree() { EXPECT_EQ(runtime.agentRegistry.SetWindow(nullptr), 1); }

 private:
  intptr_t markers_ = 0;
};

TEST_F(RegistryErrorsTest, WatchersNamedByIdHearOnlyTheirEvents) {
  SLWAgentRegistry& registry = runtime.agentRegistry;
  TestAgent* lifeWatcher = AddScheduler("LIFE_WATCHER", 20);
  TestAgent* activityWatcher = AddScheduler("ACTIVITY_WATCHER", 20);
  TestAgent* watched = AddScheduler("WATCHED", 12);
  const int32_t id = watched->entityId;
  AddWatcher(WatcherById(kWatchLifeState, id, lifeWatcher->entityId));
  AddWatcher(WatcherById(kWatchActivity, id, activityWatcher->entityId));
  // A watcher that is gone is skipped; the others are still told.
  AddWatcher(WatcherById(kWatchLifeState | kWatchActivity, id, 999999));

  ASSERT_EQ(registry.ReportLifeState(kLifeCreated, id, kWait), 1);
  EXPECT_TRUE(WaitForMessage(lifeWatcher, AM_WATCHED_AGENT_CHANGED, id));
  ASSERT_EQ(registry.ReportActivity(kActivityInactive, id, kWait), 1);
  EXPECT_TRUE(WaitForMessage(activityWatcher, AM_WATCHED_AGENT_CHANGED, id));
  EXPECT_EQ(CountBeforeMarker(lifeWatcher, AM_WATCHED_AGENT_CHANGED, id), 1)
      << "the life-state watcher is not told about the activity";
  EXPECT_EQ(CountBeforeMarker(activityWatcher, AM_WATCHED_AGENT_CHANGED, id), 1)
      << "the activity watcher is not told about the life state";
  lw::SLWAgentStatusSummary summary;
  int error = -1;
  ASSERT_EQ(registry.GetStatus(id, &summary, kWait, &error), 1);
  EXPECT_EQ(summary.lifeState, kLifeCreated);
  EXPECT_EQ(summary.activity, kActivityInactive);

  // An id target equal to a stored one updates its mask instead of adding a second watcher.
  AddWatcher(WatcherById(kWatchStep, id, lifeWatcher->entityId));
  ASSERT_EQ(registry.ReportLifeState(kLifeStarted, id, kWait), 1);
  ASSERT_EQ(registry.ReportStep(3, id, kWait), 1);
  EXPECT_TRUE(WaitForMessage(lifeWatcher, AM_WATCHED_AGENT_CHANGED, id));
  EXPECT_EQ(CountBeforeMarker(lifeWatcher, AM_WATCHED_AGENT_CHANGED, id), 2)
      << "told about the step only, no longer about the life state";

  lw::SLWNotifyTarget target = WatcherById(1, id, activityWatcher->entityId).target;
  ASSERT_EQ(registry.RemoveWatcher(target, id, kWait, &error), 1) << error;
  ASSERT_EQ(registry.ReportActivity(kActivityActive, id, kWait), 1);
  EXPECT_EQ(CountBeforeMarker(activityWatcher, AM_WATCHED_AGENT_CHANGED, id), 1)
      << "a removed watcher hears nothing more";
}

TEST_F(RegistryErrorsTest, AnInteractionReopenedUnchangedTellsNobody) {
  SLWAgentRegistry& registry = runtime.agentRegistry;
  RecordingWindow window;
  ASSERT_EQ(registry.SetWindow(window.Handle()), 1);
  TestAgent* watcher = AddScheduler("WATCHER", 20);
  TestAgent* watched = AddScheduler("WATCHED", 12);
  const int32_t id = watched->entityId;
  AddWatcher(WatcherById(kWatchInteraction, id, watcher->entityId));

  ASSERT_EQ(registry.SetInteraction(id, 5, 31, 7, true, kWait), 1);
  EXPECT_EQ(registry.SetInteraction(id, 5, 31, 7, true, kWait), -2) << "no change";
  EXPECT_EQ(window.Count(AM_WATCHED_INTERACTION), 1);
  EXPECT_EQ(CountBeforeMarker(watcher, AM_WATCHED_INTERACTION, id), 1);

  ASSERT_EQ(registry.SetInteraction(id, 5, 31, 8, true, kWait), 1) << "a new value is a change";
  ASSERT_EQ(registry.SetInteraction(id, 5, 32, 8, true, kWait), 1) << "another interaction id";
  EXPECT_EQ(window.Count(AM_WATCHED_INTERACTION), 3);
  // Two equal messages queued back to back are one for the agent.
  EXPECT_GE(CountBeforeMarker(watcher, AM_WATCHED_INTERACTION, id), 2);
  InteractionArray entries;
  int error = -1;
  ASSERT_EQ(registry.GetInteractions(id, &entries, kWait, &error), 1);
  ASSERT_EQ(entries.count, 2);
  EXPECT_EQ(entries[0].word1, 8);

  // The relay's form: open with the member count, close again.
  ASSERT_EQ(registry.SetInteractionState(true, id, 9, 40, 3, kWait), 1);
  ASSERT_EQ(registry.GetInteractions(id, &entries, kWait, &error), 1);
  ASSERT_EQ(entries.count, 3);
  EXPECT_EQ(entries[2].interactionType, 9);
  EXPECT_EQ(entries[2].value, 40);
  EXPECT_EQ(entries[2].word1, 3);
  ASSERT_EQ(registry.SetInteractionState(false, id, 9, 40, 3, kWait), 1);
  EXPECT_EQ(window.Count(AM_WATCHED_INTERACTION), 4);

  EXPECT_EQ(registry.SetInteraction(id, 6, 31, 8, false, kWait), -2) << "closing what is not open";
  EXPECT_EQ(registry.SetInteraction(id, 44, 31, 8, true, kWait), -2) << "type outside 0..43";
  EXPECT_EQ(registry.SetInteraction(id, 5, -1, 8, true, kWait), -2) << "negative interaction id";
  EXPECT_EQ(registry.GetInteractions(-1, &entries, kWait, &error), -2);
  EXPECT_EQ(error, 13);
  EXPECT_EQ(registry.GetInteractions(999999, &entries, kWait, &error), -2);
  EXPECT_EQ(error, 21);
  EXPECT_EQ(window.Count(AM_WATCHED_INTERACTION), 4);
}

TEST_F(RegistryErrorsTest, PostToAgentsReachesOnlyTheListedAgents) {
  SLWAgentRegistry& registry = runtime.agentRegistry;
  // Synchronous codes go to one agent after the other, with the completion reset after each:
  // each receiver records the result it finds.
  std::vector<int32_t> resultsFound;
  std::mutex mutex;
  auto handler = [&](int*, int32_t* result, int32_t code, intptr_t parameter) {
    if (code == AM_CLIENT_LINK_REQUEST) {
      std::lock_guard<std::mutex> hold(mutex);
      resultsFound.push_back(reinterpret_cast<lw::SLWCompletion*>(parameter)->result);
      *result = 9;
    }
    return 1;
  };
  TestAgent* first = AddScheduler("FIRST", 12, 0, handler);
  TestAgent* unlisted = AddScheduler("UNLISTED", 13, 0, handler);
  TestAgent* last = AddScheduler("LAST", 14, 0, handler);
  AgentIdArray ids;
  ASSERT_EQ(ids.PushBack(first->entityId), 1);
  ASSERT_EQ(ids.PushBack(last->entityId), 1);
  ASSERT_EQ(ids.PushBack(999999), 1);  // not registered: nobody to post to
  int error = -1;
  ASSERT_EQ(registry.PostToAgents(kMarkerCode + 1, ids, 42, kWait, &error), 1);
  EXPECT_EQ(CountBeforeMarker(first, kMarkerCode + 1, 42), 1);
  EXPECT_EQ(CountBeforeMarker(last, kMarkerCode + 1, 42), 1);
  EXPECT_EQ(CountBeforeMarker(unlisted, kMarkerCode + 1, 42), 0);

  // The synchronous code: each receiver sees the completion fresh.
  lw::SLWCompletion completion;
  ASSERT_EQ(completion.Create(nullptr), 1);
  completion.timeout = kWait;
  ASSERT_EQ(registry.PostToAgents(AM_CLIENT_LINK_REQUEST, ids,
                                  reinterpret_cast<intptr_t>(&completion), kWait, &error),
            1);
  EXPECT_EQ(resultsFound, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(completion.result, 0) << "reset after the last";
  EXPECT_EQ(registry.PostToAgents(AM_CLIENT_LINK_REQUEST, ids, 0, kWait, &error), -2);
  EXPECT_EQ(error, 5) << "a synchronous code needs its completion";
}

TEST_F(RegistryErrorsTest, AnAgentRemovedDuringASynchronousBroadcastIsNoLongerPostedTo) {
  // The broadcast posts outside the registry's lock. While the first receiver holds it, the
  // second is taken out and deleted: the broadcast must skip it, not post to freed memory.
  SLWAgentRegistry& registry = runtime.agentRegistry;
  lwos::HANDLE entered = lwos::CreateEvent(true, false);
  lwos::HANDLE release = lwos::CreateEvent(true, false);
  AddScheduler("HOLDS", 12, 0, [&](int*, int32_t*, int32_t code, intptr_t) {
    if (code == AM_CLIENT_LINK_REQUEST) {
      lwos::SetEvent(entered);
      lwos::WaitForSingleObject(release, kWait);
    }
    return 1;
  });
  TestAgent* removed = AddScheduler("REMOVED", 13);
  lw::SLWCompletion completion;
  ASSERT_EQ(completion.Create(nullptr), 1);
  completion.timeout = 2 * kWait;
  int posted = 0;
  std::thread broadcaster([&] {
    int error = -1;
    posted = registry.PostToAllExcept(AM_CLIENT_LINK_REQUEST,
                                      reinterpret_cast<intptr_t>(&completion), nullptr, kWait,
                                      &error);
  });
  ASSERT_EQ(lwos::WaitForSingleObject(entered, kWait), lwos::WAIT_OBJECT_0);
  int error = -1;
  EXPECT_EQ(registry.Remove(removed, kWait, &error), 1);
  delete removed;
  lwos::SetEvent(release);
  broadcaster.join();
  EXPECT_EQ(posted, 1);
  lwos::CloseHandle(entered);
  lwos::CloseHandle(release);
}

TEST_F(RegistryErrorsTest, RunningOutOfMemoryFailsWithTheErrorAndFreesTheLock) {
  SLWAgentRegistry& registry = runtime.agentRegistry;
  TestAgent* watched = AddScheduler("WATCHED", 12);
  const int32_t id = watched->entityId;
  // Five watchers fill the record's first room; the sixth needs more.
  for (int32_t w = 0; w < 5; ++w) AddWatcher(WatcherById(kWatchRemoved, id, 5000 + w));
  // Five interactions fill their first room too.
  for (int32_t type = 2; type < 7; ++type) {
    ASSERT_EQ(registry.SetInteraction(id, type, 1, 0, true, kWait), 1);
  }

  int addError = -1;
  int removeError = -1;
  int interactionsError = -1;
  int listError = -1;
  int added = 0;
  int removed = 0;
  int copied = 0;
  int listed = 0;
  int opened = 0;
  lw::SLWAgentStatusSummary summary;
  summary.agentId = 77;
  InteractionArray entries;
  AgentIdArray ids;
  {
    lw::testing_support::ScopedAllocationFailure noMemory;
    added = registry.AddWatcher(WatcherById(kWatchRemoved, id, 6000), &summary, kWait, &addError);
    // Removing the first of several watchers makes new storage.
    removed = registry.RemoveWatcher(WatcherById(1, id, 5000).target, id, kWait, &removeError);
    copied = registry.GetInteractions(id, &entries, kWait, &interactionsError);
    listed = registry.ListByType(12, &ids, kWait, &listError);
    opened = registry.SetInteraction(id, 7, 1, 0, true, kWait);
  }
  EXPECT_EQ(added, -2);
  EXPECT_EQ(addError, 49);
  EXPECT_EQ(summary.agentId, -1) << "the summary of no agent";
  EXPECT_EQ(summary.agentType, 53);
  EXPECT_EQ(removed, -2);
  EXPECT_EQ(removeError, 50);
  EXPECT_EQ(copied, -2);
  EXPECT_EQ(interactionsError, 43);
  EXPECT_EQ(listed, -2);
  EXPECT_EQ(listError, 43);
  EXPECT_EQ(opened, -2) << "a sixth interaction needs more room";
  ExpectLockFree();

  // Nothing was changed: the watchers and interactions are as before.
  int error = -1;
  ASSERT_EQ(registry.GetInteractions(id, &entries, kWait, &error), 1);
  EXPECT_EQ(entries.count, 5);
  ASSERT_EQ(registry.RemoveWatcher(WatcherById(1, id, 5000).target, id, kWait, &error), 1);
  EXPECT_EQ(registry.statuses.head->watchers.count, 4);
}

TEST_F(RegistryErrorsTest, AddWhoseLockTimesOutAfterTheStartStopsTheAgentAgain) {
  SLWAgentRegistry& registry = runtime.agentRegistry;
  lwos::HANDLE held = lwos::CreateEvent(true, false);
  lwos::HANDLE release = lwos::CreateEvent(true, false);
  // Another thread reads the registry and keeps its shared hold.
  std::thread reader([&] {
    ASSERT_EQ(registry.lock.Lock(false, kWait), 1);
    lwos::SetEvent(held);
    lwos::WaitForSingleObject(release, kWait);
    registry.lock.Unlock();
  });
  ASSERT_EQ(lwos::WaitForSingleObject(held, kWait), lwos::WAIT_OBJECT_0);

  // An agent that reports no state changes, so that only Add itself waits for the lock.
  auto agent = MakeAgent(&runtime, "LATE", kRoleInterfaceAgent, 12);
  int error = -1;
  EXPECT_EQ(registry.Add(agent.get(), 0, 100, &error), 0) << "the lock's time-out";
  EXPECT_EQ(error, 17);
  EXPECT_FALSE(agent->IsThreadRunning()) << "stopped again";
  EXPECT_NE(agent->lifeState, kLifeStarted);
  lwos::SetEvent(release);
  reader.join();
  EXPECT_TRUE(registry.agents.IsEmpty()) << "not registered";
  EXPECT_TRUE(registry.statuses.IsEmpty());
  lwos::CloseHandle(held);
  lwos::CloseHandle(release);
}

}  // namespace
}  // namespace LWRunTimeEnvironement::registry_testing
