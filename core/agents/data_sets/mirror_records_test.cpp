/*
 * Drives the mirror records with made-up times instead of waiting, so the ten-second limit can be
 * tested one tick before and exactly at its end. The member, category and marker tests walk tables
 * of steps or cases, while the others set up a node, call one operation and compare the fields it
 * should and should not touch. Fields are often preset to odd values first, so that a cleared
 * field can be told from one left alone.
 */
#include "core/agents/data_sets/mirror_records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/agents/allocation_failure_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint64_t kT = 133'000'000'000'000'000;  // some local time
// Spelled out here instead of taken from kMirrorExpiry, so a change to that constant makes these
// tests fail.
constexpr uint64_t k10s = 100'000'000;

void WithMembers(SLWRemoteFeatureNode* node, int32_t n) {
  node->members.count = 0;
  ASSERT_EQ(node->members.Extend(n), 1);
  // The control types run from 1 to n, which lets a test recognise a member by its value after a
  // copy: index 6 holds 7.
  for (int32_t i = 0; i < n; ++i) node->members[i] = SLWRemoteMember{i + 1, 0, 0};
}

TEST(MirrorRecords, ExpiryIsTenSecondsLaterAndZeroStaysZero) {
  EXPECT_EQ(MirrorExpiry(kT), kT + k10s);
  EXPECT_EQ(MirrorExpiry(0), 0u);
  EXPECT_EQ(MirrorExpiry(1), 1 + k10s);
  // The clock's value cannot be predicted, but 0 would mean that the conversion to FILETIME
  // failed.
  EXPECT_GT(MirrorTimeNow(), 0u);
}

TEST(MirrorRecords, DefaultsOfTheNodes) {
  SLWRemoteFeatureNode node;
  EXPECT_EQ(node.agentNumber, -1);
  EXPECT_EQ(node.interactionNumber, -1);
  EXPECT_EQ(node.interactionType, 44);
  EXPECT_EQ(node.pendingCode, 0);
  EXPECT_EQ(node.qPending, 0);
  EXPECT_EQ(node.notify, -1);
  EXPECT_EQ(node.localNumber, -1);
  EXPECT_EQ(node.sizeWord, 28);
  // The constructor's Init gives this room; the copy test relies on it when it needs an array too
  // small for seven members.
  EXPECT_EQ(node.members.capacity, 5u);

  SLWRemoteTaskNode task;
  EXPECT_EQ(task.sizeWord, 132);
  EXPECT_EQ(task.entry.agentNumber, -1);
  EXPECT_EQ(task.entry.secondId, -1);
  EXPECT_EQ(task.AgentType(), 39);
  // Six 32-bit words cover the 24-byte report block, which is compared as raw memory.
  const int32_t status[6] = {-1, 53, 3, 3, 3, 0};
  EXPECT_EQ(std::memcmp(&task.entry.status, status, sizeof status), 0);
  EXPECT_EQ(task.Requester(), -1);
  lw::SLWTaskEntry copied;
  // Changed after the defaults were checked, so the 5 found in the copy proves that the current
  // entry is copied and not a fresh one.
  task.AgentType() = 5;
  EXPECT_EQ(task.CopyEntry(&copied), 1);
  EXPECT_EQ(copied.requestKind, 5);
  EXPECT_EQ(task.CopyEntry(nullptr), 0);
}

// The pending marks of an interaction's members over time: a mark lives ten seconds.
TEST(MirrorRecords, PendingMembersExpireAfterTenSeconds) {
  // The steps run in order on one node, and each starts from what the one before it left, so
  // inserting or moving a step changes the expectations after it.
  struct Step {
    const char* what;
    int op;  // 0 mark (mask), 1 clear (index), 2 expire
    int32_t arg;
    uint64_t at;
    int result;  // of clear and expire
    int32_t pending;
    int32_t state;
  } steps[] = {
      {"mark members 0 and 2", 0, 0b101, kT, 0, 2, 72},
      {"mark bits past the members", 0, 0b11000, kT, 0, 2, 72},
      {"still pending before ten seconds", 2, 0, kT + k10s - 1, 1, 2, 72},
      {"clear member 0", 1, 0, kT + 1, 1, 1, 72},
      {"clear an index past the members", 1, 3, kT + 1, 0, 1, 72},
      {"clear a negative index", 1, -1, kT + 1, 0, 1, 72},
      {"gone at ten seconds", 2, 0, kT + k10s, 0, 0, 0},
      {"nothing pending: expire gives 0", 2, 0, kT + k10s, 0, 0, 0},
      {"mark member 1 later", 0, 0b010, kT + 20 * k10s, 0, 1, 9},
      {"clearing the last one clears the state", 1, 1, kT + 20 * k10s, 1, 0, 0},
      {"a mark at time 0 expires at once", 0, 0b001, 0, 0, 0, 0},
  };
  SLWRemoteFeatureNode node;
  // Three members make bits 3 and 4 of the mask 0b11000 point past the end; that step must leave
  // the two earlier marks as they are.
  WithMembers(&node, 3);
  int32_t error = 72;
  for (const Step& s : steps) {
    if (s.op == 0) {
      // The late mark, 200 seconds after the first, uses another error, which shows that the state
      // word takes the value of the latest call and not a leftover 72.
      if (s.at == kT + 20 * k10s) error = 9;
      MarkMembersPending(&node, static_cast<uint32_t>(s.arg), s.at, error);
    } else if (s.op == 1) {
      EXPECT_EQ(ClearPendingMember(&node, s.arg, s.at), s.result) << s.what;
    } else {
      EXPECT_EQ(ExpirePendingMembers(&node, s.at), s.result) << s.what;
    }
    // Checked after every step, including refused clears, so an index of 3 or -1 is shown to
    // change neither the count nor the state word.
    EXPECT_EQ(node.qPending, s.pending) << s.what;
    EXPECT_EQ(node.pendingCode, s.state) << s.what;
  }
}

TEST(MirrorRecords, ExpireLeavesTheStateWordAloneWithoutPendingMembers) {
  SLWRemoteFeatureNode node;
  WithMembers(&node, 2);
  node.pendingCode = 75;  // a member could not be read at the start
  EXPECT_EQ(ExpirePendingMembers(&node, kT), 0);
  // No member is marked, so ExpirePendingMembers returns before it reaches the state word.
  EXPECT_EQ(node.pendingCode, 75);
}

TEST(MirrorRecords, CopyAndResetOfAnInteractionNode) {
  SLWRemoteFeatureNode source, target, other;
  // Seven members exceed the initial room for five, so the successful copy has to grow the
  // target's array as well.
  WithMembers(&source, 7);
  source.agentNumber = 3;
  source.interactionNumber = 4;
  source.interactionType = 12;
  source.notify = 8;
  source.localNumber = 9;
  source.stamp = kT;
  target.next = &other;
  ASSERT_EQ(target.CopyFrom(&source), 1);
  EXPECT_EQ(target.agentNumber, 3);
  EXPECT_EQ(target.interactionType, 12);
  EXPECT_EQ(target.stamp, kT);
  ASSERT_EQ(target.members.count, 7);
  EXPECT_EQ(target.members[6].ctrlType, 7);
  EXPECT_EQ(target.next, &other);  // links are the holder's

  SLWRemoteFeatureNode small;  // room for 5, the copy needs 7
  // Starts at 1 so that the 0 expected below can only come from the call.
  int copied = 1;
  {
    // The scope ends right after the copy, so the checks that follow can allocate again.
    lw::testing_support::ScopedAllocationFailure failing;
    copied = small.CopyFrom(&source);
  }
  EXPECT_EQ(copied, 0);
  // The failed copy must leave the defaults, not the source's agent number 3 beside an empty
  // member array.
  EXPECT_EQ(small.agentNumber, -1);
  EXPECT_EQ(small.members.count, 0);

  EXPECT_EQ(target.CopyFrom(nullptr), 1);
  EXPECT_EQ(target.interactionType, 44);
  EXPECT_EQ(target.members.count, 0);
  EXPECT_EQ(target.next, &other);
}

TEST(MirrorRecords, DescriptorFromANode) {
  SLWRemoteFeatureNode node;
  WithMembers(&node, 4);
  node.interactionType = 5;
  node.interactionNumber = 6;
  node.agentNumber = 7;
  node.notify = 8;
  node.localNumber = 9;
  lw::SLWInteractionDesc desc;
  // The fields that must be cleared start out nonzero, and iWords[1] gets a 2 that has to survive.
  desc.iWords[0] = 1;
  desc.iWords[1] = 2;
  desc.bNotifyOwner = 3;
  std::strcpy(desc.szHostAddress, "10.0.0.1");
  ASSERT_EQ(InteractionDescFromNode(&desc, &node), 1);
  // The descriptor's first nine words in memory order: type, number, agent, notify, local, member
  // count 4, the cleared iWords[0], the kept iWords[1] and the cleared bNotifyOwner.
  const int32_t words[9] = {5, 6, 7, 8, 9, 4, 0, 2, 0};
  EXPECT_EQ(std::memcmp(&desc, words, sizeof words), 0);
  EXPECT_EQ(desc.szHostAddress[0], '\0');
  EXPECT_EQ(InteractionDescFromNode(nullptr, &node), 0);
}

TEST(MirrorRecords, PendingCommandsOfATask) {
  SLWRemoteTaskNode task;
  task.State() = 2;
  // Command 2 while the state is 2, without the flag: clears a pending command, stores nothing.
  task.PendingState() = 3;
  EXPECT_EQ(MarkTaskCommandPending(&task, kT, 2, 0), 1);
  EXPECT_EQ(task.PendingState(), 0);
  // The early return for a command already reached sets no expiry.
  EXPECT_EQ(task.startTime, 0u);
  EXPECT_EQ(task.State(), 2);
  // With the flag the state is reset first and the command stored.
  EXPECT_EQ(MarkTaskCommandPending(&task, kT, 2, 1), 1);
  EXPECT_EQ(task.State(), 0);
  EXPECT_EQ(task.PendingState(), 2);
  EXPECT_EQ(task.startTime, kT + k10s);
  for (int32_t command : {0, 4, -1}) {
    EXPECT_EQ(MarkTaskCommandPending(&task, kT, command, 0), 0) << command;
  }
  task.Mode() = 6;
  // The state is 0 here, so command 3 goes straight to the storing path, replaces the pending 2
  // and clears the mode.
  EXPECT_EQ(MarkTaskCommandPending(&task, kT, 3, 0), 1);
  EXPECT_EQ(task.PendingState(), 3);
  EXPECT_EQ(task.Mode(), 0);

  // A report of another state keeps the pending command until it expires.
  TaskStateReported(&task, kT + 1, 1);
  EXPECT_EQ(task.State(), 1);
  EXPECT_EQ(task.PendingState(), 3);
  // The report comes exactly at the expiry, which already counts as passed, although state 1 does
  // not match command 3.
  TaskStateReported(&task, kT + k10s, 1);
  EXPECT_EQ(task.PendingState(), 0);
  ASSERT_EQ(MarkTaskCommandPending(&task, kT, 3, 0), 1);
  // Well before the expiry, the matching state alone is enough to clear the command.
  TaskStateReported(&task, kT + 1, 3);
  EXPECT_EQ(task.PendingState(), 0);
}

TEST(MirrorRecords, RequestProgressMarker) {
  struct Case {
    int32_t category;
    int32_t kind;
  } kinds[] = {{8, 1}, {10, 1}, {12, 1}, {13, 1}, {15, 1}, {18, 2},
               {1, 3}, {9, 3},  {14, 3}, {28, 3}, {11, 3}};
  for (const Case& c : kinds) EXPECT_EQ(RequestProgressKind(c.category), c.kind) << c.category;

  struct Settle {
    const char* what;
    int32_t active;
    int32_t kind;
    uint64_t expiry;
    int32_t category;
    bool stays;
  } settles[] = {
      {"another kind, not expired", 1, 1, kT + 1, 18, true},
      {"same kind", 1, 1, kT + 1, 8, false},
      {"another kind, expired", 1, 1, kT, 18, false},
      {"inactive", 0, 1, kT + 1, 18, false},
  };
  for (const Settle& s : settles) {
    // A fresh marker for each case keeps one case's outcome out of the next.
    SLWRequestProgressMarker marker;
    marker.bActive = s.active;
    marker.kind = s.kind;
    marker.expiry = s.expiry;
    // Settled at kT, so an expiry of kT + 1 is still running and one of kT has just ended.
    SettleRequestProgress(&marker, kT, s.category);
    EXPECT_EQ(marker.bActive, s.stays ? 1 : 0) << s.what;
    EXPECT_EQ(marker.kind, s.stays ? s.kind : 0) << s.what;
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
