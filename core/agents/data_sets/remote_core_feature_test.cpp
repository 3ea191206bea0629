// The remote-core feature data set: events that build, update and remove the mirrored agents
// and interactions, the watchers' collections with their one AM_FEATURE_EVENT, the queries of
// channel 168 and 172, and bad input: unknown codes, short payloads, small buffers, negative
// numbers (buffers are sized exactly, so that a read or write past them shows under ASan).
#include "core/agents/data_sets/remote_core_feature.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "core/agents/allocation_failure_test_support.h"
#include "core/agents/data_set_test_support.h"
#include "core/runtime/base/interaction_member_types.h"
#include "core/runtime/records/interaction_desc.h"

namespace LWRunTimeEnvironement {
namespace {

using testing::DataSetTest;
using testing::TestAgent;

// A start payload in the remote core's 404-byte request layout.
std::vector<uint8_t> StartPayload(int32_t startWord, const char* text, int32_t requester,
                                  uint32_t size = kRemoteRequestSize) {
  // Zero filling matters beyond neatness: the text is copied without its terminator, so the bytes
  // after it have to be 0 already, and a test that changes nothing else leaves the last word, at
  // offset 400, at 0.
  std::vector<uint8_t> bytes(size, 0);
  // A size below 404 gives that many zero bytes and no fields, because the writes up to offset 399
  // would run past a shorter vector. Tests use this for payloads that are one byte short.
  if (size >= kRemoteRequestSize) {
    std::memcpy(bytes.data() + 320, &startWord, 4);
    // The text field runs from offset 324 to the requester at 396, which is 72 bytes. A longer
    // text would overwrite the requester or run past the vector, so keep test names below that.
    std::memcpy(bytes.data() + 324, text, std::strlen(text));
    std::memcpy(bytes.data() + 396, &requester, 4);
  }
  return bytes;
}

// The flag defaults to 1 because a start event with flag 0 is refused. The interaction fields keep
// their -1, so agent events name no interaction.
SLWRemoteCoreEvent AgentEvent(int32_t code, int32_t number, int32_t type = 0, int32_t flag = 1) {
  SLWRemoteCoreEvent event;
  event.code = code;
  event.agentNumber = number;
  event.type = type;
  event.flag = flag;
  return event;
}

// The member index is not a parameter and stays -1. Tests that send 1032 have to set it on the
// returned event themselves, or they send a negative index.
SLWRemoteCoreEvent InteractionEvent(int32_t code, int32_t agent, int32_t number, int32_t type = 0,
                                    int32_t count = 0, int32_t pending = 0) {
  SLWRemoteCoreEvent event;
  event.code = code;
  event.agentNumber = agent;
  event.number = number;
  event.type = type;
  event.count = count;
  event.pendingCount = pending;
  return event;
}

// Members are destroyed in reverse order, so the data set goes before the agents its watcher
// records point to. Keep the agents declared above it.
class RemoteCoreFeatureTest : public DataSetTest {
 protected:
  std::unique_ptr<TestAgent> controller = MakeAgent("SA_NetworkController");
  std::unique_ptr<TestAgent> watcherAgent = MakeAgent("SA_NETCALIB");
  std::unique_ptr<TestAgent> otherAgent = MakeAgent("SA_PRESENTER");
  std::unique_ptr<CLWDS_RemoteCoreFeature> feature =
      MakeDataSet<CLWDS_RemoteCoreFeature>(controller.get(), "CORE2_RCFEAT");

  // The raw channel result is passed on because tests tell three outcomes apart: 1 for handled, 0
  // for refused or a watcher's collection that could not grow, and -1 when the mirror itself ran
  // out of memory.
  int Send(const SLWRemoteCoreEvent& event) {
    return feature->WriteChannel(kChannelFeatureEvent, &event, controller.get());
  }
  // The event with exactly payload.size() bytes of payload behind it.
  int SendWith(const SLWRemoteCoreEvent& event, const std::vector<uint8_t>& payload) {
    // The head is 44 bytes, ten words of event and one of size, so a full 404-byte request makes a
    // 448-byte block. The size is exact because spare bytes behind the payload would hide a read
    // past its end.
    const size_t size = sizeof(SLWRemoteCoreEventPayload) + payload.size();
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
    SLWRemoteCoreEventPayload head;
    head.event = event;
    head.payloadSize = static_cast<uint32_t>(payload.size());
    std::memcpy(buffer.get(), &head, sizeof(head));
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!payload.empty()) {
      std::memcpy(buffer.get() + sizeof(head), payload.data(), payload.size());
    }
    return feature->WriteChannel(kChannelFeatureEventWithPayload, buffer.get(), controller.get());
  }
  // The start word 7 and the text are fixed here, and later expectations on StartWord, startWord
  // and the names rely on them. The default requester -1 matches no agent's entity id.
  int StartAgent(int32_t number, int32_t type, int32_t requester = -1) {
    return SendWith(AgentEvent(kFeatureAgentStarted, number, type),
                    StartPayload(7, "remote agent", requester));
  }
  // The caller matters for operations 6 and 7, which work on the calling agent's own watcher or
  // leave it out. Without an explicit caller the query comes from watcherAgent.
  int Query(SLWFeatureQuery* query, bool write = false, CLWAgent* caller = nullptr) {
    if (caller == nullptr) caller = watcherAgent.get();
    return write ? feature->WriteChannel(kChannelFeatureQuery, query, caller)
                 : feature->ReadChannel(kChannelFeatureQuery, query, caller);
  }
  // Type and number fields keep their -1, which the operations that need them refuse, so each test
  // has to fill in the ones its operation reads.
  SLWFeatureQuery Op(int32_t operation, void* buffer = nullptr, uint32_t size = 0) {
    SLWFeatureQuery query;
    query.operation = operation;
    query.pBuffer = buffer;
    query.bufferSize = size;
    return query;
  }
  // Registers a watcher of agent with flags and types; the record the data set now owns.
  SLWFeatureWatcher* Watch(CLWAgent* agent, int32_t flags, std::initializer_list<int32_t> types) {
    // The record must come from new because the data set frees it later. The returned pointer
    // stays usable until the same agent registers another record, removes this one, or the data
    // set is released.
    auto* record = new SLWFeatureWatcher();
    record->pAgent = agent;
    record->fFlags = flags;
    for (int32_t type : types) record->types.PushBack(type);
    SLWFeatureWatcher* slot = record;
    // The buffer of operation 6 is the pointer variable, not the record, so its size is that of a
    // pointer.
    SLWFeatureQuery query = Op(6, &slot, sizeof(slot));
    EXPECT_EQ(Query(&query, true, agent), 1);
    // A slot set to null is the sign that ownership has passed. A refused registration leaves the
    // slot as it was.
    EXPECT_EQ(slot, nullptr);
    return record;
  }
  int32_t TakeFeatureEvents(CLWAgent* agent) {
    return TakeMessages(agent, AM_FEATURE_EVENT, feature->entityId);
  }
};

TEST_F(RemoteCoreFeatureTest, CatalogueNumberAndServedChannels) {
  EXPECT_EQ(feature->type, 44);
  EXPECT_STREQ(FindDataSetClass(44)->className, "CLWDS_RemoteCoreFeature");
  const std::set<LWDataSetChannel> served{168, 169, 170, 172};
  alignas(8) uint8_t buffer[512] = {};
  // Each unserved channel has to answer -1 in both directions, which callers can tell from the 0
  // of a refused request on a served channel.
  for (LWDataSetChannel channel = 0; channel < 256; ++channel) {
    if (served.count(channel) != 0) continue;
    EXPECT_EQ(feature->ReadChannel(channel, buffer, controller.get()), -1) << channel;
    EXPECT_EQ(feature->WriteChannel(channel, buffer, controller.get()), -1) << channel;
  }
}

TEST_F(RemoteCoreFeatureTest, AgentEventsBuildUpdateAndRemoveTheAgentNode) {
  ASSERT_EQ(StartAgent(40, 12, 1234), 1);
  ASSERT_EQ(feature->agents.count, 1);
  // The reference can be held across the second start because that start updates the node in
  // place. It dangles once the ended event near the bottom of the test has removed the node.
  SLWRemoteTaskNode& node = *feature->agents.head;
  EXPECT_EQ(node.RemoteNumber(), 40);
  EXPECT_EQ(node.AgentType(), 12);
  EXPECT_EQ(node.State(), 1);
  EXPECT_EQ(node.StartWord(), 7);
  EXPECT_STREQ(node.entry.name, "remote agent");
  EXPECT_EQ(node.Requester(), 1234);
  EXPECT_EQ(node.sizeWord, 132);
  const int32_t local = node.LocalNumber();
  EXPECT_GE(local, 0);

  // A second start keeps the local number the remote number was given.
  ASSERT_EQ(StartAgent(40, 12, 1234), 1);
  EXPECT_EQ(feature->agents.count, 1);
  EXPECT_EQ(node.LocalNumber(), local);
  SLWFeatureQuery remote;
  // Channel 172 reuses the query record in its own way: the local number goes in through agentType
  // and the remote number comes back in operation, here 40.
  remote.agentType = local;
  EXPECT_EQ(feature->ReadChannel(kChannelFeatureRemoteNumber, &remote, otherAgent.get()), 1);
  EXPECT_EQ(remote.operation, 40);
  // An unpaired number still gives 1, so a caller cannot tell from the result whether a pairing
  // existed.
  remote.agentType = 987654;
  EXPECT_EQ(feature->ReadChannel(kChannelFeatureRemoteNumber, &remote, otherAgent.get()), 1);
  EXPECT_EQ(remote.operation, 987654) << "an unpaired number answers itself";

  // States: 1037 to 1039; the pending-state word clears itself and the word after the mode.
  node.PendingState() = 5;
  // Both words are made non-zero by hand first. Otherwise the zeros expected below would also hold
  // if the state event cleared nothing.
  node.WordAfterMode() = 6;
  EXPECT_EQ(Send(AgentEvent(kFeatureAgentState2, 40)), 1);
  EXPECT_EQ(node.State(), 2);
  EXPECT_EQ(node.PendingState(), 0);
  EXPECT_EQ(node.WordAfterMode(), 0);
  EXPECT_EQ(Send(AgentEvent(kFeatureAgentState3, 40)), 1);
  EXPECT_EQ(node.State(), 3);
  EXPECT_EQ(Send(AgentEvent(kFeatureAgentState1, 40)), 1);
  EXPECT_EQ(node.State(), 1);
  EXPECT_EQ(Send(AgentEvent(kFeatureAgentState2, 41)), 0) << "unknown agent";

  // The report block takes exactly 24 bytes.
  std::vector<uint8_t> report(kAgentReportSize);
  // The bytes run from 1 to 24, all different and none 0, so a shifted, short or missing copy
  // fails the comparison.
  for (size_t i = 0; i < report.size(); ++i) report[i] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(SendWith(AgentEvent(kFeatureAgentReport, 40), report), 1);
  EXPECT_EQ(std::memcmp(&node.entry.status, report.data(), report.size()), 0);

  // Query 8 and 9 hand out the task entry.
  lw::SLWTaskEntry entries[2];
  // There is room for two entries but one agent of type 12, so qResults gives the number found and
  // not the capacity.
  SLWFeatureQuery byType = Op(8, entries, sizeof(entries));
  byType.agentType = 12;
  EXPECT_EQ(Query(&byType), 1);
  EXPECT_EQ(byType.qResults, 1);
  EXPECT_EQ(entries[0].agentNumber, 40);
  lw::SLWTaskEntry one;
  SLWFeatureQuery byNumber = Op(9, &one, sizeof(one));
  byNumber.agentNumber = 40;
  EXPECT_EQ(Query(&byNumber), 1);
  EXPECT_EQ(std::memcmp(&one, &node.entry, sizeof(one)), 0);

  // Mode: read, write 0..3, refuse others.
  int32_t mode = 2;
  // The query keeps pointing at the local variable, so assigning to mode changes what the next
  // write sends.
  SLWFeatureQuery modeQuery = Op(10, &mode, sizeof(mode));
  modeQuery.agentNumber = 40;
  EXPECT_EQ(Query(&modeQuery, true), 1);
  EXPECT_EQ(node.Mode(), 2);
  mode = 4;
  EXPECT_EQ(Query(&modeQuery, true), 0);
  mode = -1;
  EXPECT_EQ(Query(&modeQuery, true), 0);
  EXPECT_EQ(node.Mode(), 2);
  // The 9 is a marker that the read has to overwrite with the stored 2. Together with the check
  // above it shows that the refused 4 and -1 left the node alone.
  mode = 9;
  EXPECT_EQ(Query(&modeQuery), 1);
  EXPECT_EQ(mode, 2);

  EXPECT_EQ(Send(AgentEvent(kFeatureAgentEnded, 40)), 1);
  EXPECT_TRUE(feature->agents.IsEmpty());
  // The same query that succeeded before now gives 0, since the agent's task entry went with its
  // node.
  EXPECT_EQ(Query(&byNumber), 0);
}

TEST_F(RemoteCoreFeatureTest, AStartNeedsATypeAndTheFlagAndFindsANumberlessAgentByType) {
  // Agent types run from 0 to 38, so 39 and -1 are the nearest values outside. The third event has
  // a good type and fails on its flag alone.
  EXPECT_EQ(Send(AgentEvent(kFeatureAgentStarted, 1, 39)), 0);
  EXPECT_EQ(Send(AgentEvent(kFeatureAgentStarted, 1, -1)), 0);
  EXPECT_EQ(Send(AgentEvent(kFeatureAgentStarted, 1, 3, 0)), 0);
  EXPECT_TRUE(feature->agents.IsEmpty());
  // Without a full payload the node is built without its start fields.
  EXPECT_EQ(SendWith(AgentEvent(kFeatureAgentStarted, 5, 3), StartPayload(7, "x", 1, 403)), 1);
  ASSERT_EQ(feature->agents.count, 1);
  EXPECT_EQ(feature->agents.head->StartWord(), 0);
  EXPECT_EQ(feature->agents.head->Requester(), -1);
  // The lookup by type finds agent 5, and the node keeps its remote number 5; the -1 from the
  // event must not replace it. The ended event below finds it in the same way.
  EXPECT_EQ(Send(AgentEvent(kFeatureAgentStarted, -1, 3)), 1);
  EXPECT_EQ(feature->agents.count, 1) << "a negative number finds the agent by its type";
  EXPECT_EQ(feature->agents.head->RemoteNumber(), 5);
  EXPECT_EQ(Send(AgentEvent(kFeatureAgentEnded, -1, 3)), 1);
  EXPECT_TRUE(feature->agents.IsEmpty());
}

TEST_F(RemoteCoreFeatureTest, InteractionEventsBuildUpdateAndRemoveTheInteractionNode) {
  ASSERT_EQ(Send(InteractionEvent(kFeatureInteractionBegin, 40, 3, 12, 5, 2)), 1);
  ASSERT_EQ(feature->interactions.count, 1);
  SLWRemoteFeatureNode& node = *feature->interactions.head;
  EXPECT_EQ(node.agentNumber, 40);
  EXPECT_EQ(node.interactionType, 12);
  // The pending count comes from the event, not from the members: it is 2 here while the loop
  // below finds bPending 0 in all five. Any non-zero count also sets the pending code.
  EXPECT_EQ(node.qPending, 2);
  EXPECT_EQ(node.pendingCode, kInteractionPending);
  EXPECT_EQ(node.notify, -1);
  EXPECT_GE(node.localNumber, 0);
  ASSERT_EQ(node.members.count, 5);
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(node.members[i].ctrlType, lw::GetInteractMemberType(12, i));
    EXPECT_EQ(node.members[i].bPending, 0);
  }
  // The loop compares against the same lookup function the data set can use, so this literal pins
  // one value independently of it.
  EXPECT_EQ(node.members[4].ctrlType, 38);

  // A member with data still on its way (flag and stamp) stays pending.
  node.members[1].bPending = 1;
  node.members[1].stamp = 99;
  // The begin event sets no member flags, so the test sets them by hand. The events for members 2
  // and 1 then take the count from 2 to 1 to 0, and the pending code drops to 0 with the last one.
  node.members[2].bPending = 1;
  SLWRemoteCoreEvent member = InteractionEvent(kFeatureMemberChanged, 40, 3);
  member.member = 2;
  EXPECT_EQ(Send(member), 1);
  EXPECT_EQ(node.members[2].bPending, 0);
  EXPECT_EQ(node.qPending, 1);
  EXPECT_EQ(node.pendingCode, kInteractionPending);
  member.member = 1;
  EXPECT_EQ(Send(member), 1);
  EXPECT_EQ(node.qPending, 0);
  EXPECT_EQ(node.pendingCode, 0);
  // The five members have indices 0 to 4, which makes 5 the first one outside.
  member.member = 5;
  EXPECT_EQ(Send(member), 1) << "an index past the members changes nothing";

  int32_t numbers[4] = {};
  SLWFeatureQuery ofAgent = Op(3, numbers, sizeof(numbers));
  ofAgent.agentNumber = 40;
  // The second interaction of agent 40 is listed after the first, so the numbers come back in the
  // order the interactions began.
  ASSERT_EQ(Send(InteractionEvent(kFeatureInteractionBegin, 40, 8, 1, 0)), 1);
  EXPECT_EQ(Query(&ofAgent), 1);
  EXPECT_EQ(ofAgent.qResults, 2);
  EXPECT_EQ(numbers[0], 3);
  EXPECT_EQ(numbers[1], 8);

  lw::SLWInteractionDesc desc;
  SLWFeatureQuery describe = Op(4, &desc, sizeof(desc));
  describe.interactionNumber = 3;
  EXPECT_EQ(Query(&describe), 1);
  EXPECT_EQ(desc.tInteraction, 12);
  EXPECT_EQ(desc.iInteraction, 3);
  EXPECT_EQ(desc.idAgent, 40);
  EXPECT_EQ(desc.iLocal, node.localNumber);
  EXPECT_EQ(desc.qMembers, 5);
  EXPECT_EQ(desc.bNotifyOwner, 0);

  EXPECT_EQ(Send(InteractionEvent(kFeatureInteractionEnd, 40, 3)), 1);
  EXPECT_EQ(feature->interactions.count, 1);
  // An interaction that no longer exists gives 0 and also resets the description to its empty
  // form. A negative number or a short buffer gives 0 too, but leaves the buffer untouched, so
  // callers must not rely on either behaviour for all failures.
  EXPECT_EQ(Query(&describe), 0);
  EXPECT_EQ(desc.tInteraction, 44);
  EXPECT_EQ(desc.iInteraction, -1);
  EXPECT_EQ(desc.idAgent, -1);
  EXPECT_EQ(desc.iNotify, -1);
  EXPECT_EQ(desc.iLocal, -1);
  EXPECT_EQ(desc.qMembers, 0);
}

TEST_F(RemoteCoreFeatureTest, NotifyWordIsReplacedOnlyWhenOldOrNewIsNegative) {
  ASSERT_EQ(Send(InteractionEvent(kFeatureInteractionBegin, 40, 3, 12, 1)), 1);
  int32_t value = 1;
  SLWFeatureQuery notify = Op(5, &value, sizeof(value));
  notify.interactionNumber = 3;
  // The word moves from -1 to 1, refuses 2 while it holds 1, goes back to -1 and then takes 2. A
  // non-negative value therefore has to be withdrawn before another can replace it.
  EXPECT_EQ(Query(&notify, true), 1) << "the unset word takes any value";
  value = 2;
  EXPECT_EQ(Query(&notify, true), 0);
  value = -1;
  EXPECT_EQ(Query(&notify, true), 1);
  value = 2;
  EXPECT_EQ(Query(&notify, true), 1);
  // Set to 0 so that the 2 expected next can only come from the read.
  value = 0;
  EXPECT_EQ(Query(&notify), 1);
  EXPECT_EQ(value, 2);
}

TEST_F(RemoteCoreFeatureTest, AWatcherOfTypesSeesItsAgentsAndTheirInteractionsWithOneMessage) {
  SLWFeatureWatcher* watcher = Watch(watcherAgent.get(), kWatchAgentTypes, {12});
  // Watch leaves agentNumber alone, so the id found here was filled in by the registration.
  EXPECT_EQ(watcher->agentNumber, watcherAgent->entityId);

  // An interaction of an agent the watcher has no node for does not reach it.
  ASSERT_EQ(Send(InteractionEvent(kFeatureInteractionBegin, 40, 3, 12, 2)), 1);
  EXPECT_TRUE(watcher->agentEvents.IsEmpty());
  EXPECT_EQ(TakeFeatureEvents(watcherAgent.get()), 0);

  ASSERT_EQ(StartAgent(41, 13), 1);
  EXPECT_TRUE(watcher->agentEvents.IsEmpty()) << "type 13 is not watched";
  ASSERT_EQ(StartAgent(40, 12), 1);
  ASSERT_EQ(watcher->agentEvents.count, 1);
  // This reference, and the entry reference taken later, point into the watcher's collection and
  // are dead after TakeCollected. The checks below that call go through the list head again.
  SLWFeatureAgentEvent& agent = *watcher->agentEvents.head;
  EXPECT_EQ(agent.agentNumber, 40);
  EXPECT_EQ(agent.agentType, 12);
  EXPECT_EQ(agent.lastEvent, kFeatureAgentStarted);
  EXPECT_EQ(agent.startWord, 7);
  EXPECT_STREQ(agent.text, "remote agent");
  EXPECT_EQ(agent.sizeWord, 92);
  EXPECT_EQ(watcher->bPosted, 1);

  // Now its interactions arrive, and nothing is posted again while the first is outstanding.
  ASSERT_EQ(Send(InteractionEvent(kFeatureInteractionBegin, 40, 3, 12, 2)), 1);
  SLWRemoteCoreEvent member = InteractionEvent(kFeatureMemberChanged, 40, 3);
  member.member = 1;
  ASSERT_EQ(Send(member), 1);
  // A negative index is accepted and still marks the interaction as changed for the watcher.
  member.member = -4;
  ASSERT_EQ(Send(member), 1);
  int32_t value = 6;
  SLWFeatureQuery notify = Op(5, &value, sizeof(value));
  notify.interactionNumber = 3;
  // The write comes from another agent, yet the change reaches this watcher, because the data set
  // raises event 1030 itself when the notify word is replaced.
  ASSERT_EQ(Query(&notify, true, otherAgent.get()), 1);
  // Five changes were collected by now: the start, the begin, two member events and the notify
  // word. They make one message because bPosted stayed 1 throughout.
  EXPECT_EQ(TakeFeatureEvents(watcherAgent.get()), 1);
  ASSERT_EQ(agent.interactions.count, 1);
  const SLWInteractionEvent& entry = agent.interactions[0];
  EXPECT_EQ(entry.pNode, &agent);
  EXPECT_EQ(entry.interactionNumber, 3);
  EXPECT_EQ(entry.interactionType, 12);
  // Member and notify changes leave lastEvent at the begin code and show in their own fields, so a
  // watcher has to look at memberBits and bNotifyChanged as well.
  EXPECT_EQ(entry.lastEvent, kFeatureInteractionBegin);
  // Member 1 gives bit 1, worth 2. No event names member 0; the other member event sent was the
  // one with index -4, and bit 0 brings the mask to 3.
  EXPECT_EQ(entry.memberBits, 0x3u);
  EXPECT_EQ(entry.bNotifyChanged, 1);
  EXPECT_EQ(entry.notify, 6);
  EXPECT_EQ(entry.bChanged, 1);
  ASSERT_EQ(Send(AgentEvent(kFeatureAgentReport, 40)), 0) << "a report needs its payload";

  // The watcher's agent takes its collection; the next change is announced again.
  watcher->TakeCollected();
  // Taking the collection removed the watcher's node for agent 40, so the report has to build a
  // new one. The agent's type is still on the list, which is enough for that without another
  // start.
  ASSERT_EQ(SendWith(AgentEvent(kFeatureAgentReport, 40), std::vector<uint8_t>(24, 1)), 1);
  EXPECT_EQ(TakeFeatureEvents(watcherAgent.get()), 1);
  ASSERT_EQ(watcher->agentEvents.count, 1);
  EXPECT_EQ(watcher->agentEvents.head->lastEvent, kFeatureAgentReport);
  ASSERT_EQ(Send(AgentEvent(kFeatureAgentEnded, 40)), 1);
  // The collected node outlives the mirrored agent, which the same event removed. That is how the
  // watcher can still learn which agent ended.
  EXPECT_EQ(watcher->agentEvents.head->lastEvent, kFeatureAgentEnded);
  EXPECT_EQ(TakeFeatureEvents(otherAgent.get()), 0);
}

TEST_F(RemoteCoreFeatureTest, AnEndedInteractionEntryGivesWayToTheNextOfItsNumber) {
  SLWFeatureWatcher* watcher = Watch(watcherAgent.get(), kWatchAgentTypes, {12});
  ASSERT_EQ(StartAgent(40, 12), 1);
  // The node stays put while its interactions array may move as it grows, so the entries below are
  // reached by index each time instead of through kept references.
  SLWFeatureAgentEvent& agent = *watcher->agentEvents.head;
  ASSERT_EQ(Send(InteractionEvent(kFeatureInteractionBegin, 40, 3, 12)), 1);
  ASSERT_EQ(Send(InteractionEvent(kFeatureInteractionEnd, 40, 3)), 1);
  ASSERT_EQ(agent.interactions.count, 1);
  EXPECT_EQ(agent.interactions[0].lastEvent, kFeatureInteractionEnd);
  // The remote core may use number 3 again before the watcher has read the first run. Writing into
  // the ended entry would lose that run, so the search passes over entries whose last event is the
  // end.
  ASSERT_EQ(Send(InteractionEvent(kFeatureInteractionBegin, 40, 3, 14)), 1);
  ASSERT_EQ(agent.interactions.count, 2) << "the ended entry stays; a new one is appended";
  EXPECT_EQ(agent.interactions[1].interactionType, 14);
  // Entry 0 has already ended, so this end belongs to entry 1. Once both are closed, a further end
  // for number 3 finds nothing open and still gives 1.
  ASSERT_EQ(Send(InteractionEvent(kFeatureInteractionEnd, 40, 3)), 1);
  EXPECT_EQ(agent.interactions[1].lastEvent, kFeatureInteractionEnd);
  ASSERT_EQ(Send(InteractionEvent(kFeatureInteractionEnd, 40, 3)), 1);
  EXPECT_EQ(agent.interactions.count, 2) << "an end without an open entry is ignored";
  ASSERT_EQ(Send(InteractionEvent(kFeatureInteractionEnd, 40, 9)), 1);
  EXPECT_EQ(agent.interactions.count, 2);
}

TEST_F(RemoteCoreFeatureTest, RequesterWatchersAndRequestWatchersGetWhatTheirFlagsAsk) {
  SLWFeatureWatcher* own = Watch(watcherAgent.get(), kWatchOwnRequesters, {});
  SLWFeatureWatcher* requests = Watch(otherAgent.get(), kWatchRequests, {});
  // Both agents have type 20, so the requester id alone decides. Agent 50 names the first watcher;
  // agent 51 names the second, whose flags do not ask for its own agents.
  ASSERT_EQ(StartAgent(50, 20, watcherAgent->entityId), 1);
  ASSERT_EQ(StartAgent(51, 20, otherAgent->entityId), 1);
  ASSERT_EQ(own->agentEvents.count, 1);
  EXPECT_EQ(own->agentEvents.head->agentNumber, 50);
  EXPECT_TRUE(requests->agentEvents.IsEmpty());

  SLWRemoteCoreEvent plain;
  plain.code = kFeatureRequest;
  // Without a payload the first value becomes the request's category and the second is kept beside
  // the request as its word.
  plain.values[0] = 17;
  plain.values[1] = 23;
  ASSERT_EQ(Send(plain), 1);
  // The start payload builder serves for a request because the layout is the same: the start word
  // is read as origin, the text as originName and the last argument as idRequester.
  std::vector<uint8_t> payload = StartPayload(3, "origin", 77);
  const int32_t category = 9;
  std::memcpy(payload.data(), &category, 4);
  const uint32_t remotePointer = 0xDEADBEEF;  // the remote core's completion pointer
  std::memcpy(payload.data() + 400, &remotePointer, 4);
  // The event still carries 17 as its first value, but with a full payload the request is taken
  // from the bytes, so its category is 9.
  ASSERT_EQ(SendWith(plain, payload), 1);
  SLWRemoteCoreEvent withPayload;
  withPayload.code = kFeatureRequestWithPayload;
  EXPECT_EQ(Send(withPayload), 0) << "1041 needs its payload";
  EXPECT_EQ(SendWith(withPayload, std::vector<uint8_t>(403)), 0);
  EXPECT_EQ(SendWith(withPayload, payload), 1);

  // Three requests were accepted and two collected. The 1041 is asked for by flag 0x4, which this
  // watcher lacks, and an event nobody collects still gives 1.
  ASSERT_EQ(requests->requests.count, 2);
  const SLWFeatureRequest& empty = requests->requests[0];
  EXPECT_EQ(empty.code, kFeatureRequest);
  EXPECT_EQ(empty.request.category, 17);
  EXPECT_EQ(empty.request.target, -1);
  EXPECT_EQ(empty.request.idRequester, -1);
  EXPECT_EQ(empty.word, 23);
  const SLWFeatureRequest& full = requests->requests[1];
  EXPECT_EQ(full.request.category, 9);
  EXPECT_EQ(full.request.origin, 3);
  EXPECT_STREQ(full.request.originName, "origin");
  EXPECT_EQ(full.request.idRequester, 77);
  EXPECT_EQ(full.request.pCompletion, nullptr) << "a peer's pointer is never taken";
  EXPECT_EQ(own->requests.count, 0) << "flag 0x2 takes no requests";
  EXPECT_EQ(TakeFeatureEvents(otherAgent.get()), 1);
  EXPECT_EQ(TakeFeatureEvents(watcherAgent.get()), 1);
}

TEST_F(RemoteCoreFeatureTest, WatcherRegistrationReplacesReadsRemovesAndBroadcasts) {
  SLWFeatureWatcher* first = Watch(watcherAgent.get(), kWatchAgentTypes, {12});
  // This registration frees the first record, so the pointer to it must not be used from here on.
  SLWFeatureWatcher* replacement = Watch(watcherAgent.get(), kWatchRequests, {});
  EXPECT_EQ(feature->watchers.count, 1) << "the agent's earlier watcher was replaced";
  EXPECT_EQ(feature->watchers.head, replacement);
  (void)first;  // freed by the replacement

  // Registering the registered record again keeps it.
  SLWFeatureWatcher* again = replacement;
  SLWFeatureQuery reRegister = Op(6, &again, sizeof(again));
  EXPECT_EQ(Query(&reRegister, true), 1);
  EXPECT_EQ(feature->watchers.count, 1);
  // Reading through the pointer is part of the check: had registering the record again freed it as
  // the agent's earlier watcher, this would touch freed memory.
  EXPECT_EQ(replacement->fFlags, kWatchRequests);

  SLWFeatureWatcher* read = nullptr;
  SLWFeatureQuery readOwn = Op(6, &read, sizeof(read));
  EXPECT_EQ(Query(&readOwn), 1);
  EXPECT_EQ(read, replacement);
  // An agent without a watcher gets 0, and null is written over the pointer from the previous
  // read, so a stale record cannot be mistaken for its own.
  EXPECT_EQ(Query(&readOwn, false, otherAgent.get()), 0);
  EXPECT_EQ(read, nullptr);

  // Invalid records are refused and stay the caller's.
  SLWFeatureWatcher noFlags;
  // This record lives on the stack. If the data set took it, it would later free memory that never
  // came from new, so the refusal has to leave ownership here.
  noFlags.pAgent = otherAgent.get();
  SLWFeatureWatcher* slot = &noFlags;
  SLWFeatureQuery invalid = Op(6, &slot, sizeof(slot));
  EXPECT_EQ(Query(&invalid, true, otherAgent.get()), 0);
  EXPECT_EQ(slot, &noFlags);
  SLWFeatureWatcher noAgent;
  // The other half of the validity rule: flags without an agent are refused just like an agent
  // without flags.
  noAgent.fFlags = kWatchRequests;
  slot = &noAgent;
  EXPECT_EQ(Query(&invalid, true, otherAgent.get()), 0);

  Watch(otherAgent.get(), kWatchRequests, {});
  SLWFeatureQuery broadcast = Op(7);
  // Both agents have a watcher at this point. The message goes to the other one, and the sender
  // gets none although it is registered too.
  EXPECT_EQ(Query(&broadcast, false, otherAgent.get()), 1);
  EXPECT_EQ(TakeMessages(watcherAgent.get(), AM_FEATURE_BROADCAST, feature->entityId), 1);
  EXPECT_EQ(TakeMessages(otherAgent.get(), AM_FEATURE_BROADCAST, feature->entityId), 0);

  slot = nullptr;
  SLWFeatureQuery remove = Op(6, &slot, sizeof(slot));
  // Writing a null record removes the caller's own watcher and no one else's. The caller here is
  // watcherAgent by default, so otherAgent's record remains.
  EXPECT_EQ(Query(&remove, true), 1);
  EXPECT_EQ(feature->watchers.count, 1);
  EXPECT_EQ(feature->watchers.head->pAgent, otherAgent.get());
}

TEST_F(RemoteCoreFeatureTest, QueriesCountAllAndCopyOnlyWholeRecordsThatFit) {
  // Type 6 lies within the session types 5 to 10 and type 12 does not, so operation 2 has to count
  // three of the four agents.
  for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(StartAgent(10 + i, 6), 1);
  ASSERT_EQ(StartAgent(20, 12), 1);
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(Send(InteractionEvent(kFeatureInteractionBegin, 10, 30 + i, 1)), 1);
  }
  // Buffers one byte short of two records get one, and the last byte stays as it was.
  struct Case {
    int32_t operation;
    int32_t agentType;
    int32_t agentNumber;
    size_t record;
    // The count is the number of matches, not of records copied. The last row asks for a valid
    // type that no agent has, which is a success with 0 results and not a refusal.
    int32_t count;
  } cases[] = {
      {1, 6, -1, sizeof(int32_t), 3},  {2, -1, -1, sizeof(int32_t), 3},
      {3, -1, 10, sizeof(int32_t), 3}, {8, 6, -1, sizeof(lw::SLWTaskEntry), 3},
      {1, 7, -1, sizeof(int32_t), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // For 4-byte numbers this is 7 bytes: one record fits and bytes 4 to 6 have to keep the
    // filler.
    const size_t size = 2 * c.record - 1;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
    std::memset(buffer.get(), 0xAB, size);
    SLWFeatureQuery query = Op(c.operation, buffer.get(), static_cast<uint32_t>(size));
    query.agentType = c.agentType;
    query.agentNumber = c.agentNumber;
    EXPECT_EQ(Query(&query), 1);
    EXPECT_EQ(query.qResults, c.count);
    // With no matches nothing may be written, so the check then starts at byte 0 instead of after
    // the first record.
    for (size_t i = c.count > 0 ? c.record : 0; i < size; ++i) {
      ASSERT_EQ(buffer[i], 0xAB) << "byte " << i;
    }
    // Without a buffer the count still comes back.
    SLWFeatureQuery countOnly = query;
    // The size claims room while the pointer is null, so the copy has to depend on the pointer as
    // well as on the size.
    countOnly.pBuffer = nullptr;
    countOnly.bufferSize = 1000;
    EXPECT_EQ(Query(&countOnly), 1);
    EXPECT_EQ(countOnly.qResults, c.count);
  }
  int32_t numbers[8] = {};
  SLWFeatureQuery ofType = Op(1, numbers, sizeof(numbers));
  ofType.agentType = 6;
  ASSERT_EQ(Query(&ofType), 1);
  EXPECT_EQ(numbers[0], 10);
  EXPECT_EQ(numbers[2], 12);
}

TEST_F(RemoteCoreFeatureTest, BadQueriesAnswerZeroAndWriteNothing) {
  // Agent 10 and interaction 3 exist, so each row below fails because of the single field it gets
  // wrong.
  ASSERT_EQ(StartAgent(10, 6), 1);
  ASSERT_EQ(Send(InteractionEvent(kFeatureInteractionBegin, 10, 3, 1, 1)), 1);
  EXPECT_EQ(feature->ReadChannel(kChannelFeatureQuery, nullptr, watcherAgent.get()), 0);
  EXPECT_EQ(feature->WriteChannel(kChannelFeatureQuery, nullptr, watcherAgent.get()), 0);
  // On channel 172 a null record gives -1, unlike the 0 on channel 168, so there it looks the same
  // as a channel that is not served.
  EXPECT_EQ(feature->ReadChannel(kChannelFeatureRemoteNumber, nullptr, watcherAgent.get()), -1);
  struct Case {
    int32_t operation;
    int32_t agentType;
    int32_t agentNumber;
    int32_t interactionNumber;
    // The size serves both as the real allocation and as the size reported to the query. An
    // unknown interaction with operation 4 does not belong in this table, since it resets the
    // description and would fail the untouched-buffer check.
    uint32_t size;
  } cases[] = {
      {0, 6, 10, 3, 256},  {11, 6, 10, 3, 256},
      {-1, 6, 10, 3, 256}, {1, -1, 10, 3, 256},
      {1, 39, 10, 3, 256}, {8, -1, 10, 3, 256},
      {8, 39, 10, 3, 256}, {3, 6, -1, 3, 256},
      {4, 6, 10, -1, 256}, {4, 6, 10, 3, sizeof(lw::SLWInteractionDesc) - 1},
      {5, 6, 10, -1, 256}, {5, 6, 10, 3, 3},
      {5, 6, 10, 4, 256},  {6, 6, 10, 3, sizeof(void*) - 1},
      {9, 6, -1, 3, 256},  {9, 6, 10, 3, sizeof(lw::SLWTaskEntry) - 1},
      {9, 6, 11, 3, 256},  {10, 6, -1, 3, 256},
      {10, 6, 10, 3, 3},   {10, 6, 11, 3, 256},
  };
  for (const Case& c : cases) {
    // Each row runs as a read and as a write, because a refusal has to hold whichever channel call
    // brought the query.
    for (bool write : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "operation " << c.operation << " size " << c.size
                                        << (write ? " write" : " read"));
      std::unique_ptr<uint8_t[]> buffer(new uint8_t[c.size]);
      std::memset(buffer.get(), 0xAB, c.size);
      SLWFeatureQuery query = Op(c.operation, buffer.get(), c.size);
      query.agentType = c.agentType;
      query.agentNumber = c.agentNumber;
      query.interactionNumber = c.interactionNumber;
      // A marker that no real count can equal, so a refused query that set qResults to 0 would
      // show.
      query.qResults = -7;
      EXPECT_EQ(Query(&query, write), 0);
      EXPECT_EQ(query.qResults, -7);
      for (uint32_t i = 0; i < c.size; ++i) ASSERT_EQ(buffer[i], 0xAB) << "byte " << i;
    }
  }
  // The filler bytes would have reached the mirror if a refused write had gone through. The notify
  // word and the mode still have their initial values.
  EXPECT_EQ(feature->interactions.head->notify, -1);
  EXPECT_EQ(feature->agents.head->Mode(), 0);
}

TEST_F(RemoteCoreFeatureTest, BadEventsGiveThePartsResultsAndReadOnlyTheirPayload) {
  EXPECT_EQ(feature->WriteChannel(kChannelFeatureEvent, nullptr, controller.get()), 0);
  EXPECT_EQ(feature->WriteChannel(kChannelFeatureEventWithPayload, nullptr, controller.get()), 0);
  // Several of these sit right beside handled codes, such as 1034 between 1033 and 1035. An
  // unknown code gives 1 and changes nothing, with or without a payload, so the result does not
  // tell the sender that it was ignored.
  for (int32_t code : {0, -5, 1029, 1034, 1042, 1069, 1071, 2000}) {
    EXPECT_EQ(Send(AgentEvent(code, 1, 1)), 1) << code;
    EXPECT_EQ(SendWith(AgentEvent(code, 1, 1), std::vector<uint8_t>(3)), 1) << code;
  }
  EXPECT_TRUE(feature->agents.IsEmpty());
  EXPECT_TRUE(feature->interactions.IsEmpty());
  for (int32_t type : {44, 45, -1}) {
    EXPECT_EQ(Send(InteractionEvent(kFeatureInteractionBegin, 1, 2, type, 2)), 0) << type;
  }
  // The limit is 65535, so this asks for 65536. The refusal comes before a node exists, as the
  // empty list below shows.
  EXPECT_EQ(Send(InteractionEvent(kFeatureInteractionBegin, 1, 2, 0, kMostInteractionMembers + 1)),
            0);
  EXPECT_TRUE(feature->interactions.IsEmpty());
  EXPECT_EQ(Send(InteractionEvent(kFeatureInteractionBegin, 1, 2, 0, -3)), 1);
  ASSERT_EQ(feature->interactions.count, 1);
  EXPECT_EQ(feature->interactions.head->members.count, 0) << "a negative count is no members";
  SLWRemoteCoreEvent member = InteractionEvent(kFeatureMemberChanged, 1, 2);
  // Bit 31 is the last of a 32-bit member mask, and shifting such a value by 32 or more is
  // undefined, so the larger indices must not reach a shift. The interaction has no members, which
  // puts each index out of range.
  for (int32_t index : {-1, 0, 31, 32, 1 << 30}) {
    member.member = index;
    EXPECT_EQ(Send(member), 1) << index;
  }
  EXPECT_EQ(Send(InteractionEvent(kFeatureMemberChanged, 1, 77)), 1) << "unknown interaction";
  EXPECT_EQ(Send(InteractionEvent(kFeatureInteractionEnd, 1, 77)), 1);
  ASSERT_EQ(StartAgent(4, 2), 1);
  // One byte short of the 24 that a report needs. Had any of it been copied, the agentId checked
  // below would no longer be -1.
  EXPECT_EQ(SendWith(AgentEvent(kFeatureAgentReport, 4), std::vector<uint8_t>(23, 9)), 0);
  EXPECT_EQ(SendWith(AgentEvent(kFeatureAgentReport, 5), std::vector<uint8_t>(24, 9)), 0)
      << "unknown agent";
  EXPECT_EQ(feature->agents.head->entry.status.agentId, -1);
  // Ending something unknown gives 1, for agents as for interactions, while a report for an
  // unknown agent gives 0.
  EXPECT_EQ(Send(AgentEvent(kFeatureAgentEnded, 99)), 1);
  EXPECT_EQ(feature->agents.count, 1);
}

TEST_F(RemoteCoreFeatureTest, ExhaustedMemoryGivesMinusOneAndKeepsEarlierEffects) {
  int result;
  {
    // The inner block ends the failure before the expectations run, since they and the rest of the
    // test need to allocate again.
    lw::testing_support::ScopedAllocationFailure failing;
    result = Send(AgentEvent(kFeatureAgentStarted, 4, 2));
  }
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(feature->agents.IsEmpty());
  ASSERT_EQ(Send(InteractionEvent(kFeatureInteractionBegin, 1, 2, 0, 2)), 1);
  {
    lw::testing_support::ScopedAllocationFailure failing;
    // The node exists already, so what fails is growing its members from 2 to 1000. The node stays
    // in the list, and callers must expect it there after a -1.
    result = Send(InteractionEvent(kFeatureInteractionBegin, 1, 2, 0, 1000));
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(feature->interactions.count, 1) << "the node stays";

  SLWFeatureWatcher* watcher = Watch(watcherAgent.get(), kWatchAgentTypes, {2});
  ASSERT_EQ(StartAgent(4, 2), 1);
  {
    lw::testing_support::ScopedAllocationFailure failing;
    result = Send(AgentEvent(kFeatureAgentStarted, 5, 2));
  }
  EXPECT_EQ(result, -1) << "no room for the new agent's node";
  ASSERT_EQ(Send(AgentEvent(kFeatureAgentStarted, 5, 2)), 1);
  // Emptying the collection makes the next event need a new watcher node. Without this the
  // repeated start would find the existing one and might need no memory.
  watcher->TakeCollected();
  {
    lw::testing_support::ScopedAllocationFailure failing;
    // Agent 5 is already mirrored and has its local number, so the mirror's part succeeds without
    // memory and the watcher's part fails. That is the difference between this 0 and the -1 above.
    result = Send(AgentEvent(kFeatureAgentStarted, 5, 2));
  }
  EXPECT_EQ(result, 0) << "the watcher's collection could not grow";
  EXPECT_EQ(feature->agents.count, 2);
}

TEST_F(RemoteCoreFeatureTest, ReleaseFreesEverythingAndHaltKeepsIt) {
  Watch(watcherAgent.get(), kWatchAgentTypes, {2});
  ASSERT_EQ(StartAgent(4, 2), 1);
  ASSERT_EQ(Send(InteractionEvent(kFeatureInteractionBegin, 4, 2, 0, 2)), 1);
  EXPECT_EQ(feature->OnHalt(0), 1);
  EXPECT_EQ(feature->agents.count, 1);
  EXPECT_EQ(feature->watchers.count, 1);
  // The fixture destroys the data set after this, so the release has to leave it in a state that
  // can be torn down again.
  EXPECT_EQ(feature->OnRelease(), 1);
  EXPECT_TRUE(feature->agents.IsEmpty());
  EXPECT_TRUE(feature->interactions.IsEmpty());
  EXPECT_TRUE(feature->watchers.IsEmpty());
  EXPECT_EQ(feature->pairs.count, 0);
}

TEST(InternRegistration, ClearDropsEndedInteractionsAndKeepsRunningOnes) {
  SLWInternRegistration record;
  int owner = 0;
  EXPECT_EQ(record.IsEmpty(), 1) << "no owner";
  // The address of an int stands in for an agent. This works because the record's methods used
  // here only compare the pointer; code that follows it must not be tested this way.
  record.pAgent = reinterpret_cast<CLWAgent*>(&owner);
  EXPECT_EQ(record.IsEmpty(), 1) << "no flags, types or requests";
  record.fFlags = kWatchAgentTypes;
  EXPECT_EQ(record.IsEmpty(), 0);
  record.bPosted = 1;
  // The list takes over the node once it is pushed, so it must come from new. The pointer is kept
  // to look at the node after Clear, which empties the node's change marks but does not free it,
  // unlike TakeCollected.
  auto* node = new SLWInternRegistrationNode();
  node->interactions.Init();
  node->bChanged = 1;
  node->lastEvent = kFeatureAgentStarted;
  for (int32_t i = 0; i < 4; ++i) {
    SLWInteractionEvent entry{};
    entry.interactionNumber = 10 + i;
    entry.notify = 3;
    // The four entries cover the cases: 10 and 12 are changed and running, 11 is changed and
    // ended, and 13 is unchanged. Clear should reset 10 and 12, drop 11 and leave 13 alone.
    entry.bChanged = i != 3 ? 1 : 0;  // the last one unchanged
    entry.lastEvent = i == 1 ? kFeatureInteractionEnd : kFeatureInteractionBegin;
    entry.memberBits = 6;
    entry.bNotifyChanged = 1;
    node->interactions.PushBack(entry);
  }
  record.agentEvents.PushBack(node);
  record.requests.Init();
  record.requests.AddNew();
  record.Clear();
  EXPECT_EQ(record.bPosted, 0);
  EXPECT_EQ(node->bChanged, 0);
  EXPECT_EQ(node->lastEvent, 0);
  ASSERT_EQ(node->interactions.count, 3) << "the ended interaction removed";
  EXPECT_EQ(node->interactions[0].interactionNumber, 10);
  EXPECT_EQ(node->interactions[0].bChanged, 0);
  EXPECT_EQ(node->interactions[0].lastEvent, 0);
  EXPECT_EQ(node->interactions[0].memberBits, 0u);
  EXPECT_EQ(node->interactions[0].bNotifyChanged, 0);
  // The notify word is the interaction's current value and not a collected change, so it survives
  // while bNotifyChanged is reset.
  EXPECT_EQ(node->interactions[0].notify, 3);
  // Entry 11 is gone and the rest moved up in their old order, which puts 12 at index 1 and 13 at
  // index 2.
  EXPECT_EQ(node->interactions[1].interactionNumber, 12);
  EXPECT_EQ(node->interactions[2].memberBits, 6u) << "an unchanged entry keeps its words";
  EXPECT_EQ(record.requests.count, 0);
  // This frees the node as well, so the pointer to it is dead from here on.
  record.Release();
  EXPECT_EQ(record.pAgent, nullptr);
  EXPECT_EQ(record.agentEvents.count, 0);
  EXPECT_EQ(record.IsEmpty(), 1);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
