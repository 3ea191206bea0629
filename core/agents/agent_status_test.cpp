/*
 * Checks the status records, notify targets, entity references and the cycle record on their own,
 * without a registry or a started agent. Agents and records are built by hand and their fields set
 * directly. Outputs are often preset to a wrong value, so that a function that fails to write them
 * is noticed. The cycle tests do the same with two completions whose result starts at 9, which
 * shows whether and with what value each was released.
 */
#include "core/agents/agent_status.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/agents/agent.h"

namespace lw {
namespace {

using LWRunTimeEnvironement::CLWAgent;
using LWRunTimeEnvironement::SLWEntityRef;

// Builds a target of form 0, so two results of this helper count as the same watcher exactly when
// watcherId is equal; mask and id play no part in that.
SLWStatusWatcher Watcher(int32_t mask, int32_t id, int32_t watcherId) {
  SLWStatusWatcher watcher;
  watcher.eventMask = mask;
  watcher.watchedId = id;
  watcher.target.kind = 1;
  watcher.target.form = 0;
  watcher.target.agentId = watcherId;
  return watcher;
}

TEST(AgentStatusTest, FillsFromAnAgent) {
  SLWAgentStatus status;
  EXPECT_EQ(status.FillFromAgent(nullptr), 0);
  EXPECT_EQ(status.summary.agentType, 53);
  EXPECT_EQ(status.summarySize, 24);
  CLWAgent agent;
  // A newly constructed agent has a negative id, which the fill refuses just like a null agent.
  EXPECT_EQ(status.FillFromAgent(&agent), 0) << "no id yet";
  agent.entityId = 12;
  agent.type = 23;
  agent.role = 1;
  agent.lifeState = 2;
  agent.activity = 1;
  agent.step = 4;
  ASSERT_EQ(status.FillFromAgent(&agent), 1);
  EXPECT_EQ(status.summary.agentId, 12);
  EXPECT_EQ(status.summary.agentType, 23);
  EXPECT_EQ(status.summary.step, 4);
  SLWAgentStatusSummary copy;
  CopyStatusSummary(&copy, status.summary);
  // Comparing bytes works because the summary is six 32-bit words, 24 bytes without padding.
  EXPECT_EQ(std::memcmp(&copy, &status.summary, sizeof(copy)), 0);
}

TEST(AgentStatusTest, WatchersAreAddedUpdatedCollectedAndRemoved) {
  SLWAgentStatus status;
  status.summary.agentId = 7;
  // 0x20 is bit 5, just outside the mask 0x1F.
  EXPECT_EQ(status.AddWatcher(Watcher(0x20, 7, 1)), 0) << "only bits 0..4 are events";
  EXPECT_EQ(status.AddWatcher(Watcher(0x02, 8, 1)), 0) << "another agent";
  EXPECT_EQ(status.AddWatcher(Watcher(0x02, -1, 1)), 0);
  SLWStatusWatcher empty = Watcher(0x02, 7, 1);
  empty.target.kind = 0;
  EXPECT_EQ(status.AddWatcher(empty), 0);

  ASSERT_EQ(status.AddWatcher(Watcher(0x02, 7, 1)), 1);
  ASSERT_EQ(status.AddWatcher(Watcher(0x10, 7, 2)), 1);
  ASSERT_EQ(status.AddWatcher(Watcher(0x04, 7, 3)), 1);
  // Watcher 1 again: its mask changes in place from 0x02 to 0x22, so the count stays 3 and it
  // remains the first entry.
  ASSERT_EQ(status.AddWatcher(Watcher(0x22, 7, 1)), 1);
  ASSERT_EQ(status.watchers.count, 3) << "an equal target is updated";
  EXPECT_EQ(status.watchers.data[0].eventMask, 0x22) << "the whole mask, bit 5 included";

  SLWArray<SLWStatusWatcher> out;
  out.Init();
  // 0x12 is bits 1 and 4. The stored masks 0x22, 0x10 and 0x04 share 0x02, 0x10 and nothing with
  // it, so two narrowed copies come out in list order.
  EXPECT_EQ(status.CollectWatchers(&out, 0x12), 1);
  ASSERT_EQ(out.count, 2);
  EXPECT_EQ(out.data[0].eventMask, 0x02);
  EXPECT_EQ(out.data[1].eventMask, 0x10);
  // CollectWatchers appends, so the earlier copies must be dropped before counting again.
  out.count = 0;
  // The first watcher did store bit 5, yet asking for it finds nobody: bits outside 0..4 are cut
  // from the request, and an empty request succeeds.
  EXPECT_EQ(status.CollectWatchers(&out, 0x20), 1);
  EXPECT_EQ(out.count, 0);

  // Removal goes by target alone, so the mask of 0 does not matter here.
  EXPECT_EQ(status.RemoveWatcher(Watcher(0, 7, 2).target), 1);
  EXPECT_EQ(status.watchers.count, 2);
  EXPECT_EQ(status.RemoveWatcher(Watcher(0, 7, 99).target), 1) << "absent is fine";
  // An empty target is refused, whereas a valid but absent one counts as removed.
  EXPECT_EQ(status.RemoveWatcher(empty.target), 0);
}

TEST(AgentStatusTest, StatusListsCopyNodeByNode) {
  SLWList<SLWAgentStatus> list;
  auto* record = new SLWAgentStatus();
  record->summary.agentId = 3;
  ASSERT_EQ(record->AddWatcher(Watcher(0x01, 3, 9)), 1);
  ASSERT_TRUE(list.PushBack(record));
  SLWList<SLWAgentStatus> copy;
  ASSERT_TRUE(copy.Assign(list));
  ASSERT_EQ(copy.count, 1);
  EXPECT_EQ(copy.head->summary.agentId, 3);
  ASSERT_EQ(copy.head->watchers.count, 1);
  // Were the storage shared, a change to the watchers of one record would show in the other.
  EXPECT_NE(copy.head->watchers.data, record->watchers.data) << "a deep copy";
}

TEST(AgentStatusTest, NotifyTargetsCompareByForm) {
  SLWNotifyTarget a;
  SLWNotifyTarget b;
  // Both kinds are 0, which makes the targets equal before any other field is looked at.
  EXPECT_TRUE(NotifyTargetsEqual(a, b));
  a.kind = b.kind = 2;
  a.form = b.form = 2;
  std::strcpy(a.agentName, "IDLE");
  // The kinds and forms match, but the name in b is still empty.
  EXPECT_FALSE(NotifyTargetsEqual(a, b));
  std::strcpy(b.agentName, "IDLE");
  a.agentId = 5;
  EXPECT_TRUE(NotifyTargetsEqual(a, b)) << "form 2 compares names only";
  a.form = b.form = 0;
  // Now the ids decide, 5 against 0, although the names are equal.
  EXPECT_FALSE(NotifyTargetsEqual(a, b));
  a.form = b.form = 1;
  // Form 1 compares neither id nor name, so the differing ids no longer matter.
  EXPECT_TRUE(NotifyTargetsEqual(a, b));
}

TEST(AgentStatusTest, FindStatusByIdWalksTheList) {
  SLWAgentStatus first;
  SLWAgentStatus second;
  first.summary.agentId = 1;
  second.summary.agentId = 2;
  // Linking next alone is enough, as the search only walks forward from the given head.
  first.next = &second;
  SLWAgentStatus* found = &first;
  EXPECT_EQ(FindStatusById(&found, 2, &first), 1);
  EXPECT_EQ(found, &second);
  EXPECT_EQ(FindStatusById(&found, 3, &first), 0);
  EXPECT_EQ(found, nullptr);
  // Preset again to show that the negative id, refused before any search, also clears the output.
  found = &first;
  EXPECT_EQ(FindStatusById(&found, -1, nullptr), 0);
  EXPECT_EQ(found, nullptr);
}

TEST(AgentStatusTest, EntityReferencesAndRecordDefaults) {
  CLWAgent agent;
  agent.entityId = 5;
  agent.role = 2;
  std::strcpy(agent.name, "PA_X");
  SLWEntityRef entry;
  // Preset so that the check for 0 below proves the fill clears it.
  entry.bInUse = 1;
  EXPECT_EQ(InitAgentEntry(&entry, nullptr, 3), 0);
  ASSERT_EQ(InitAgentEntry(&entry, &agent, 3), 1);
  EXPECT_EQ(entry.bInUse, 0);
  EXPECT_EQ(entry.entity, &agent);
  EXPECT_EQ(entry.entityId, 5);
  EXPECT_EQ(entry.role, 2);
  EXPECT_STREQ(entry.name, "PA_X");
  EXPECT_EQ(entry.callerValue, 3);
  EXPECT_EQ(entry.index, -1);

  SLWArray<SLWEntityRef> entries;
  entries.Init();
  int32_t index = 9;
  EXPECT_EQ(FindAgentEntry(&index, entries, 0), 0);
  EXPECT_EQ(index, -1);
  entry.index = 4;
  // A default entry goes in first so that position and list index differ: the entry with list
  // index 4 sits at position 1, and the position is what comes back.
  entries.PushBack(SLWEntityRef{});
  entries.PushBack(entry);
  EXPECT_EQ(FindAgentEntry(&index, entries, 4), 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(FindAgentEntry(&index, entries, -1), 0);

  SLWTaskArray tasks;
  tasks.Init();
  // AddNew has to run the element's Reset, since the defaults checked below are not zero.
  SLWTaskEntry* task = tasks.AddNew();
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->agentNumber, -1);
  EXPECT_EQ(task->requestKind, 39);
  EXPECT_EQ(task->status.agentType, 53);
  EXPECT_EQ(task->finalId, -1);

  SLWSessionStart start;
  start.ownerId = 4;
  start.processKind = 2;
  SLWSessionStart target;
  start.Copy(&target);
  EXPECT_EQ(target.processKind, 2);
  target.Reset();
  EXPECT_EQ(target.ownerId, -1);
  EXPECT_EQ(target.processKind, 39);
}

class AgentCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(first.Create(nullptr), 1);
    ASSERT_EQ(second.Create(nullptr), 1);
    // No release in these tests passes 9, so a completion still holding it was not released.
    first.result = second.result = 9;
  }
  SLWAgentCycle cycle;
  SLWCompletion first;
  SLWCompletion second;
};

TEST_F(AgentCycleTest, BeginOpensOnlyWhenCyclicAndIdle) {
  intptr_t parameter = 0;
  int32_t code = 48;
  EXPECT_EQ(cycle.Begin(&parameter, &code), 0) << "not cyclic";
  cycle.flags = 1;
  EXPECT_EQ(cycle.Begin(&parameter, &code), 1);
  EXPECT_EQ(cycle.cycleBits, 1u);
  // Flags 1 are fully covered by cycle bits 1, so no flag bit is left over.
  EXPECT_TRUE(cycle.IsComplete());
  EXPECT_EQ(cycle.Begin(&parameter, &code), 0) << "a cycle runs";
  cycle.End(1);
  EXPECT_EQ(cycle.cycleBits, 0u);
}

TEST_F(AgentCycleTest, AStepMessageHoldsItsCompletionUntilTheEnd) {
  cycle.flags = 1;
  intptr_t parameter = reinterpret_cast<intptr_t>(&first);
  int32_t code = 23;
  ASSERT_EQ(cycle.Begin(&parameter, &code), 1);
  EXPECT_EQ(code, 48);
  EXPECT_EQ(parameter, 0);
  EXPECT_EQ(cycle.heldCompletion, &first);

  // A second step while the first is held releases the first waiter with 0.
  cycle.cycleBits = 0;
  // The cycle bits were cleared by hand instead of through End, which would have released the
  // first completion itself and left nothing for the second step to replace.
  parameter = reinterpret_cast<intptr_t>(&second);
  code = 23;
  ASSERT_EQ(cycle.Begin(&parameter, &code), 1);
  EXPECT_EQ(first.result, 0);
  EXPECT_EQ(cycle.heldCompletion, &second);
  cycle.End(1);
  EXPECT_EQ(second.result, 1);
  EXPECT_EQ(cycle.heldCompletion, nullptr);
}

TEST_F(AgentCycleTest, FlagChangesWaitForTheEndOfTheCycle) {
  cycle.flags = 1;
  cycle.SetCyclicPending(false);
  // Only the request is noted so far; End then computes (1 & ~1) | 0, which is 0.
  EXPECT_EQ(cycle.flags, 1u);
  cycle.End(1);
  EXPECT_EQ(cycle.flags, 0u);
  cycle.SetCyclicPending(true);
  // Commits without ending a cycle: (0 & ~1) | 1 gives 1.
  cycle.CommitMask();
  EXPECT_EQ(cycle.flags, 1u);
  // With clear mask 0 the set bits change nothing.
  cycle.flags = 0;
  cycle.setBits = 1;
  cycle.End(1);
  EXPECT_EQ(cycle.flags, 0u);
  // The dropped request is also cleared, so it cannot slip into a later commit.
  EXPECT_EQ(cycle.setBits, 0u);
}

TEST_F(AgentCycleTest, ResetReleasesTheHeldCompletion) {
  cycle.flags = 3;
  cycle.cycleBits = 1;
  // Flags 3 against cycle bits 1 leave bit 1 uncovered.
  EXPECT_FALSE(cycle.IsComplete());
  cycle.heldCompletion = &first;
  cycle.ResetKeepFlags();
  EXPECT_EQ(first.result, 0);
  // Both resets release the waiter with 0; this one keeps the flags at 3, while Reset below also
  // stores 0 in them.
  EXPECT_EQ(cycle.flags, 3u);
  EXPECT_EQ(cycle.cycleBits, 0u);
  cycle.heldCompletion = &second;
  cycle.Reset();
  EXPECT_EQ(second.result, 0);
  EXPECT_EQ(cycle.flags, 0u);
  // Create is not called, so there is no event to signal and the result becomes -1 even though End
  // passes 1.
  SLWCompletion noEvent;
  cycle.heldCompletion = &noEvent;
  cycle.End(1);
  EXPECT_EQ(noEvent.result, -1);
}

}  // namespace
}  // namespace lw
