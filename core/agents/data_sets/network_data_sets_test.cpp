// The network controller's data sets: catalogue numbers, served channels, the hand-over of
// request and reply nodes with their wake-ups, and the controller's block and remote-core list.
#include "core/agents/data_sets/network_data_sets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <set>

#include "core/agents/allocation_failure_test_support.h"
#include "core/agents/data_set_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::SLWNetCtrlRequest;
using testing::DataSetTest;
using testing::TestAgent;
using testing::kTestTimeout;

// The life number is left alone, so the data set fills it in on the first put. The node is meant
// for Put, which frees it if it is refused.
SLWNetCtrlRequest* Node(CLWAgent* requester, int32_t command) {
  auto* node = new SLWNetCtrlRequest();
  node->pRequester = requester;
  node->command = command;
  return node;
}

// Gives each test a queue data set owned by controller, with first and second as requesters. The
// order of the members matters: config is built from controller and, being declared last, is
// destroyed before the agents.
class NetworkDataSetTest : public DataSetTest {
 protected:
  std::unique_ptr<TestAgent> controller = MakeAgent("SA_NetworkController");
  std::unique_ptr<TestAgent> first = MakeAgent("SA_FIRST");
  std::unique_ptr<TestAgent> second = MakeAgent("SA_SECOND");
  std::unique_ptr<CLWDS_NetworkConfig> config =
      MakeDataSet<CLWDS_NetworkConfig>(controller.get(), kDataSetNameNetworkConfig);

  // Takes the agent's queued messages: how many were AM_NETQUEUE with parameter 0.
  static int32_t Wakes(CLWAgent* agent) { return TakeMessages(agent, AM_NETQUEUE, 0); }

  // Reads as first, which is not the owner: the status word is open to any reader. The -1 start
  // value shows up if the read leaves the destination untouched.
  int32_t Status() {
    int32_t status = -1;
    EXPECT_EQ(config->ReadChannel(kChannelStatus, &status, first.get()), 1);
    return status;
  }
  // Writes through a local slot, so the node's address is still known afterwards and can be
  // compared. A refused node is deleted here, so the caller must not use it after the call
  // whatever the result.
  int Put(LWDataSetChannel channel, SLWNetCtrlRequest* node, CLWAgent* writer) {
    SLWNetCtrlRequest* slot = node;
    const int result = config->WriteChannel(channel, &slot, writer);
    if (result == 1) {
      EXPECT_EQ(slot, nullptr) << "the writer's pointer is cleared";
    } else {
      EXPECT_EQ(slot, node) << "a refused node stays the writer's";
      delete node;
    }
    return result;
  }
  // The node read from channel, owned by the caller; null when the read gave 0.
  std::unique_ptr<SLWNetCtrlRequest> Take(LWDataSetChannel channel, CLWAgent* reader) {
    // Starts as null because a take refuses a pointer that is already set.
    SLWNetCtrlRequest* node = nullptr;
    const int result = config->ReadChannel(channel, &node, reader);
    // The result and the pointer must agree: 1 comes with a node, anything else without one.
    EXPECT_EQ(result == 1, node != nullptr);
    if (node != nullptr) {
      // A node that has left the queue must not point at its former neighbours.
      EXPECT_EQ(node->next, nullptr);
      EXPECT_EQ(node->previous, nullptr);
    }
    return std::unique_ptr<SLWNetCtrlRequest>(node);
  }
};

TEST(NetCtrlRequest, StartsWithItsDefaults) {
  SLWNetCtrlRequest request;
  EXPECT_EQ(request.command, 0);
  EXPECT_EQ(request.bWantsResult, 0);
  EXPECT_EQ(request.error, 0);
  EXPECT_EQ(request.pRequester, nullptr);
  EXPECT_EQ(request.words[0], -1);
  EXPECT_EQ(request.words[1], 3);
  EXPECT_EQ(request.words[2], -1);
  EXPECT_EQ(request.headerSize, 28);
  EXPECT_EQ(request.payload.capacity, 5u);
  EXPECT_EQ(request.payload.count, 0);
  EXPECT_EQ(request.remoteCore[0], '\0');
  // One element goes in first, so that Release has contents to drop.
  request.payload.PushBack(7);
  request.Release();
  EXPECT_EQ(request.payload.data, nullptr);
}

// Walks all channel numbers from 0 to 255 on both classes, so a channel added to or lost from a
// switch is noticed here. The numbers are written out rather than taken from the constants, which
// pins their values.
TEST_F(NetworkDataSetTest, CatalogueNumbersAndServedChannels) {
  auto controllerSet = MakeDataSet<CLWDS_NetworkController>(controller.get(), "SA_NetCtrl");
  struct Case {
    CLWDataSet* dataSet;
    const char* className;
    std::set<LWDataSetChannel> served;
  } cases[] = {
      {config.get(), "CLWDS_NetworkConfig", {117, 121, 166, 167}},
      {controllerSet.get(), "CLWDS_NetworkController", {80, 117, 162, 163}},
  };
  // The types are literals as well, so changing a catalogue number fails here even if the code
  // stays consistent with itself.
  EXPECT_EQ(config->type, 7);
  EXPECT_EQ(controllerSet->type, 6);
  // Large enough for every record of these channels, and all zero: a null node pointer.
  alignas(8) uint8_t buffer[256] = {};
  for (Case& c : cases) {
    const SLWDataSetClassInfo* info = FindDataSetClass(c.dataSet->type);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->className, c.className);
    for (LWDataSetChannel channel = 0; channel < 256; ++channel) {
      // Served channels are skipped because a call with the zeroed buffer could succeed on them.
      if (c.served.count(channel) != 0) continue;
      EXPECT_EQ(c.dataSet->ReadChannel(channel, buffer, controller.get()), -1)
          << c.className << " read " << channel;
      EXPECT_EQ(c.dataSet->WriteChannel(channel, buffer, controller.get()), -1)
          << c.className << " write " << channel;
    }
    // Only reads are tried with null. A null source is a valid write on some channels, such as 80,
    // where it empties the block. Channel 121 also passes here, since it cannot be read at all.
    for (LWDataSetChannel channel : c.served) {
      EXPECT_EQ(c.dataSet->ReadChannel(channel, nullptr, controller.get()), -1)
          << c.className << " read " << channel << " without destination";
    }
  }
  EXPECT_STREQ(FindDataSetClass(7)->registeredName, kDataSetNameNetworkConfig);
}

// Follows the wake-ups through two puts and two takes. The first put finds the queue empty and
// posts, the second does not; the first take leaves one node and posts again, the second empties
// the queue and clears the bit.
TEST_F(NetworkDataSetTest, TwoRequestsIntoAnEmptyQueueWakeTheControllerOnceAndItsReadAgain) {
  ASSERT_EQ(Put(kChannelNetRequest, Node(first.get(), 1), first.get()), 1);
  EXPECT_EQ(Status(), kNetRequestsWaiting);
  ASSERT_EQ(Put(kChannelNetRequest, Node(second.get(), 2), second.get()), 1);
  // Wakes also drains the messages, so each later count covers only what was posted since.
  EXPECT_EQ(Wakes(controller.get()), 1);

  auto taken = Take(kChannelNetRequest, controller.get());
  ASSERT_NE(taken, nullptr);
  // Requests come out in the order they went in.
  EXPECT_EQ(taken->command, 1);
  EXPECT_EQ(Wakes(controller.get()), 1) << "one request remains";
  EXPECT_EQ(Status(), kNetRequestsWaiting);
  taken = Take(kChannelNetRequest, controller.get());
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->command, 2);
  EXPECT_EQ(Wakes(controller.get()), 0);
  EXPECT_EQ(Status(), 0);
  EXPECT_EQ(Take(kChannelNetRequest, controller.get()), nullptr) << "empty queue";
}

TEST_F(NetworkDataSetTest, TheOwnersOwnRequestSetsNoBitAndPostsNothing) {
  // The queue is empty, which would normally cause a post, so only the writer being the owner
  // explains the silence checked below.
  ASSERT_EQ(Put(kChannelNetRequest, Node(controller.get(), 1), controller.get()), 1);
  EXPECT_EQ(Status(), 0);
  EXPECT_EQ(Wakes(controller.get()), 0);
  EXPECT_NE(Take(kChannelNetRequest, controller.get()), nullptr);
}

// One request is queued first, so that the refused calls have a node, a status bit and a count
// they could wrongly change.
TEST_F(NetworkDataSetTest, RefusedCallsChangeNothing) {
  ASSERT_EQ(Put(kChannelNetRequest, Node(first.get(), 1), first.get()), 1);
  // Drains the wake-up of the setup request; the sum at the end then counts only messages from the
  // refused calls.
  Wakes(controller.get());
  // Writes without a node, reads into a pointer that is still set, reads and writes by the
  // wrong agent.
  SLWNetCtrlRequest* empty = nullptr;
  EXPECT_EQ(config->WriteChannel(kChannelNetRequest, &empty, first.get()), 0);
  EXPECT_EQ(config->WriteChannel(kChannelNetRequest, nullptr, first.get()), 0);
  EXPECT_EQ(config->WriteChannel(kChannelNetReply, &empty, controller.get()), 0);
  // A stand-alone node makes the destination non-null. Both reads must leave busy pointing at it,
  // although a request is waiting for the first one.
  SLWNetCtrlRequest held;
  SLWNetCtrlRequest* busy = &held;
  EXPECT_EQ(config->ReadChannel(kChannelNetRequest, &busy, controller.get()), 0);
  EXPECT_EQ(config->ReadChannel(kChannelNetReply, &busy, first.get()), 0);
  EXPECT_EQ(busy, &held);
  EXPECT_EQ(Take(kChannelNetRequest, first.get()), nullptr) << "only the owner takes requests";
  EXPECT_EQ(Put(kChannelNetReply, Node(first.get(), 5), first.get()), 0) << "owner only";
  EXPECT_EQ(Put(kChannelNetReply, Node(nullptr, 5), controller.get()), 0) << "no requester";
  EXPECT_EQ(config->WriteChannel(kChannelDropAgent, first.get(), first.get()), 0);
  // These bits include both waiting flags, so a status write that got through would show in the
  // check below.
  const int32_t bits = 0x7;
  EXPECT_EQ(config->WriteChannel(kChannelStatus, &bits, first.get()), 0);
  // The state after the setup is intact: one request with its bit, and no reply.
  EXPECT_EQ(Status(), kNetRequestsWaiting);
  EXPECT_EQ(config->requests.count, 1);
  EXPECT_EQ(config->replies.count, 0);
  EXPECT_EQ(Wakes(controller.get()) + Wakes(first.get()), 0);
}

// A requester's request handed over whole: the controller takes a node with the command, the
// answer flag, the requester, a copy of the payload and the core's name. Missing parts queue
// nothing.
TEST_F(NetworkDataSetTest, AQueuedRequestReachesTheControllerWithItsPayloadAndCore) {
  int error = 0;
  // QueueNetCtrlRequest takes a real hold on the data set, whereas most tests here call the
  // channels directly, so the set is started first.
  ASSERT_EQ(config->Start(&error), 1) << error;
  const uint8_t payload[3] = {7, 8, 9};
  ASSERT_EQ(QueueNetCtrlRequest(config.get(), first.get(), 15, 1, "CORE_B", payload,
                                sizeof payload, kTestTimeout),
            1);
  // A null payload is accepted when the size is 0; further down the same null with size 4 is
  // refused.
  ASSERT_EQ(QueueNetCtrlRequest(config.get(), first.get(), 18, 0, "CORE_C", nullptr, 0,
                                kTestTimeout),
            1);
  std::unique_ptr<SLWNetCtrlRequest> node = Take(kChannelNetRequest, controller.get());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->command, 15);
  EXPECT_EQ(node->bWantsResult, 1);
  EXPECT_EQ(node->pRequester, first.get());
  EXPECT_STREQ(node->remoteCore, "CORE_B");
  // Stops the test on a wrong count, because the comparison below reads three bytes.
  ASSERT_EQ(node->payload.count, 3);
  EXPECT_EQ(std::memcmp(node->payload.data, payload, sizeof payload), 0);
  // Assigning the second node frees the first, which the test owns since the take.
  node = Take(kChannelNetRequest, controller.get());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->command, 18);
  EXPECT_EQ(node->bWantsResult, 0);
  EXPECT_EQ(node->payload.count, 0);

  // Each of these calls lacks one required part and returns before a node is allocated. The
  // arguments are otherwise valid, so each 0 has a single cause.
  EXPECT_EQ(QueueNetCtrlRequest(nullptr, first.get(), 15, 1, "CORE_B", nullptr, 0, kTestTimeout),
            0);
  EXPECT_EQ(QueueNetCtrlRequest(config.get(), nullptr, 15, 1, "CORE_B", nullptr, 0, kTestTimeout),
            0);
  EXPECT_EQ(QueueNetCtrlRequest(config.get(), first.get(), 15, 1, nullptr, nullptr, 0,
                                kTestTimeout),
            0);
  EXPECT_EQ(QueueNetCtrlRequest(config.get(), first.get(), 15, 1, "CORE_B", nullptr, 4,
                                kTestTimeout),
            0)
      << "a size without its payload";
  // Both requests were taken above, so any node found here would come from a refused call.
  EXPECT_EQ(Take(kChannelNetRequest, controller.get()), nullptr) << "nothing else queued";
}

// The replies are queued in the order 10, 20, 11, with the one for second between the two for
// first, so a take has to search past another agent's node.
TEST_F(NetworkDataSetTest, RepliesReachOnlyTheirRequesterWithOneWakeUp) {
  ASSERT_EQ(Put(kChannelNetReply, Node(first.get(), 10), controller.get()), 1);
  ASSERT_EQ(Put(kChannelNetReply, Node(second.get(), 20), controller.get()), 1);
  // Reply 10 is still queued for this agent, so PutReply adds 11 without a second post.
  ASSERT_EQ(Put(kChannelNetReply, Node(first.get(), 11), controller.get()), 1);
  EXPECT_EQ(Status(), kNetRepliesWaiting);
  EXPECT_EQ(Wakes(first.get()), 1) << "two replies for one agent wake it once";
  EXPECT_EQ(Wakes(second.get()), 1);

  // Takes 10 from the head. The search for more goes on from there, passes 20 and finds 11, which
  // is why the wake-up is posted again.
  auto reply = Take(kChannelNetReply, first.get());
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->command, 10);
  EXPECT_EQ(Wakes(first.get()), 1) << "its second reply re-posts the wake-up";
  reply = Take(kChannelNetReply, first.get());
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->command, 11);
  EXPECT_EQ(Wakes(first.get()), 0);
  EXPECT_EQ(Take(kChannelNetReply, first.get()), nullptr) << "no reply left for it";
  EXPECT_EQ(Status(), kNetRepliesWaiting) << "the other agent's reply stays";
  // Owning the data set gives no right to its replies: the controller is not the requester of the
  // one that is left.
  EXPECT_EQ(Take(kChannelNetReply, controller.get()), nullptr);

  reply = Take(kChannelNetReply, second.get());
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->command, 20);
  // Reply 20 was the last one in the queue, so only now does the bit go.
  EXPECT_EQ(Status(), 0);
}

// Covers a failed post to an agent that still exists. WakeRequester counts that as woken, so the
// reply must stay queued and the put must give 1.
TEST_F(NetworkDataSetTest, AWakeUpThatCannotBePostedLeavesTheNodeQueued) {
  // Created but never started, so it has a life number while no message can be posted to it.
  TestAgent notStarted;
  CLWAgentCreateParam param;
  param.SetName("SA_NOT_STARTED");
  param.entityId = nextId++;
  param.core = &core;
  param.timeout = testing::kTestTimeout;
  ASSERT_EQ(notStarted.Create(&param), 1);
  ASSERT_EQ(Put(kChannelNetReply, Node(&notStarted, 9), controller.get()), 1);
  EXPECT_EQ(config->replies.count, 1);
  EXPECT_EQ(Status(), kNetRepliesWaiting);
  // Frees the reply through the owner's drop channel, before the agent it names goes out of scope.
  EXPECT_EQ(config->WriteChannel(kChannelDropAgent, &notStarted, controller.get()), 1);
  EXPECT_EQ(Status(), 0);
}

// An answer outlives its requester when the requester ends while the controller serves it: the
// answer is refused (the controller frees it) and nothing is posted to where the requester was,
// not even to a new agent that took its address.
TEST_F(NetworkDataSetTest, AnAnswerForARequesterThatEndedIsRefusedAndWakesNobody) {
  // Raw storage in which two agents are built one after the other, so the second is certain to
  // have the address of the first. That makes the address useless for telling them apart and
  // leaves only the life number.
  alignas(TestAgent) unsigned char place[sizeof(TestAgent)];
  // Builds and starts an agent in place. Nothing destroys it automatically, so the test must call
  // the destructor itself, and must do so before the next make.
  auto make = [&](const char* name) {
    auto* agent = new (place) TestAgent();
    agent->role = kRoleScheduler;
    CLWAgentCreateParam param;
    param.SetName(name);
    param.entityId = nextId++;
    param.core = &core;
    param.timeout = testing::kTestTimeout;
    EXPECT_EQ(agent->Create(&param), 1);
    EXPECT_EQ(agent->Start(nullptr), 1);
    return agent;
  };
  TestAgent* requester = make("SA_LEAVING");
  // Putting the request records the requester's life number in the node, which the later refusal
  // depends on.
  ASSERT_EQ(Put(kChannelNetRequest, Node(requester, 5), requester), 1);
  auto served = Take(kChannelNetRequest, controller.get());
  ASSERT_NE(served, nullptr);
  // Kept after the node is gone, to build a late answer for the first agent further down.
  const uint64_t before = served->requesterLife;
  EXPECT_NE(before, 0u) << "the queue noted whose request it is";
  // Ends the requester while the controller holds its request, the moment this test is about.
  requester->~TestAgent();
  // The released node belongs to Put, which checks that the refusal left the pointer alone and
  // then deletes it.
  EXPECT_EQ(Put(kChannelNetReply, served.release(), controller.get()), 0);
  EXPECT_TRUE(config->replies.IsEmpty());

  // Takes the same address as the ended requester but has a life number of its own.
  TestAgent* successor = make("SA_SUCCESSOR");
  ASSERT_EQ(Put(kChannelNetRequest, Node(successor, 6), successor), 1);
  served = Take(kChannelNetRequest, controller.get());
  ASSERT_NE(served, nullptr);
  auto stale = std::unique_ptr<SLWNetCtrlRequest>(Node(successor, 7));
  // The put only fills in a life number of 0, so this old one is kept and compared with the
  // successor's.
  stale->requesterLife = before;  // the agent that lived here before
  EXPECT_EQ(Put(kChannelNetReply, stale.release(), controller.get()), 0)
      << "an answer for the agent that lived at the address before";
  EXPECT_EQ(Wakes(successor), 0);
  // Same address and same writer as the refused answer; only the life number differs, and this one
  // matches.
  ASSERT_EQ(Put(kChannelNetReply, served.release(), controller.get()), 1);
  EXPECT_EQ(Wakes(successor), 1) << "its own answer wakes it";
  auto reply = Take(kChannelNetReply, successor);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->command, 6);
  EXPECT_EQ(Status(), 0);
  // Placement new has no matching delete, so the successor is ended by hand before its storage
  // goes.
  successor->~TestAgent();
}

// The requests of first stand on both sides of the one from second, so the drop has to remove the
// head and the tail and keep the middle node linked.
TEST_F(NetworkDataSetTest, DroppingAnAgentFreesItsRequestsAndReplies) {
  ASSERT_EQ(Put(kChannelNetRequest, Node(first.get(), 1), first.get()), 1);
  ASSERT_EQ(Put(kChannelNetRequest, Node(second.get(), 2), second.get()), 1);
  ASSERT_EQ(Put(kChannelNetRequest, Node(first.get(), 3), first.get()), 1);
  ASSERT_EQ(Put(kChannelNetReply, Node(first.get(), 4), controller.get()), 1);
  ASSERT_EQ(config->WriteChannel(kChannelDropAgent, first.get(), controller.get()), 1);
  // Of requests 1, 2 and 3 only 2 is left, and it has become the head.
  EXPECT_EQ(config->requests.count, 1);
  EXPECT_EQ(config->requests.head->command, 2);
  EXPECT_EQ(config->replies.count, 0);
  EXPECT_EQ(Status(), kNetRequestsWaiting) << "the reply bit goes with the last reply";
  // Removes the last request, so the remaining bit goes too.
  ASSERT_EQ(config->WriteChannel(kChannelDropAgent, second.get(), controller.get()), 1);
  EXPECT_EQ(Status(), 0);
}

TEST_F(NetworkDataSetTest, HaltAndReleaseFreeBothQueues) {
  // The first pass ends with OnHalt, the second with OnRelease. The second pass also shows that a
  // halted set takes nodes again.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(Put(kChannelNetRequest, Node(first.get(), 1), first.get()), 1);
    ASSERT_EQ(Put(kChannelNetReply, Node(first.get(), 2), controller.get()), 1);
    EXPECT_EQ(pass == 0 ? config->OnHalt(0) : config->OnRelease(), 1);
    EXPECT_TRUE(config->requests.IsEmpty());
    EXPECT_TRUE(config->replies.IsEmpty());
    EXPECT_EQ(config->fStatus, 0);
  }
}

// Adds the second data set, owned by the same controller agent. It is declared in the derived
// fixture, so it is destroyed before the agents of the base.
class NetworkControllerSetTest : public NetworkDataSetTest {
 protected:
  std::unique_ptr<CLWDS_NetworkController> set =
      MakeDataSet<CLWDS_NetworkController>(controller.get(), "SA_NetCtrl");

  // Appends a connected core whose outputs are numbered from 0: with outputs 2 they get resID 0
  // and 1. The list takes over the new node.
  static void AddCore(lw::SLWRemoteCoreList* list, const char* name, int32_t outputs) {
    auto* core = new lw::SLWRemoteCoreInfo();
    std::strncpy(core->name, name, sizeof(core->name) - 1);
    core->bConnected = 1;
    for (int32_t i = 0; i < outputs; ++i) core->outputs.AddNew()->resID = i;
    list->cores.PushBack(core);
  }
};

// Takes the control block through its whole life: empty read, write, read into another block,
// clearing by a null source, and a write that runs out of memory.
TEST_F(NetworkControllerSetTest, ControlBlockIsCopiedBothWaysAndFreedWithoutSource) {
  lw::SLWUMA_GUICtrlData block;
  EXPECT_EQ(set->ReadChannel(kChannelNetControlData, &block, first.get()), 1) << "empty at start";
  EXPECT_EQ(block.type, 0);
  const uint8_t init[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, 29, init, sizeof(init)), 1);
  ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(&block, 88, nullptr), 1);
  // Set before the write, so that the value read back proves the buffer's contents were copied and
  // not just its size.
  block.workBuffer[0] = 42;
  EXPECT_EQ(set->WriteChannel(kChannelNetControlData, &block, controller.get()), 1);
  lw::SLWUMA_GUICtrlData copy;
  EXPECT_EQ(set->ReadChannel(kChannelNetControlData, &copy, first.get()), 1);
  EXPECT_EQ(copy.type, 29);
  ASSERT_EQ(copy.workSize, 88u);
  EXPECT_EQ(copy.workBuffer[0], 42);
  EXPECT_NE(copy.workBuffer, set->controlData.workBuffer) << "a deep copy";
  EXPECT_EQ(set->WriteChannel(kChannelNetControlData, nullptr, controller.get()), 1);
  EXPECT_EQ(set->controlData.initBuffer, nullptr);
  EXPECT_EQ(set->controlData.workBuffer, nullptr);
  {
    // The source block still has both buffers, so copying it must allocate. The failure has to
    // come back as -1 and not as an exception.
    lw::testing_support::ScopedAllocationFailure failing;
    EXPECT_EQ(set->WriteChannel(kChannelNetControlData, &block, controller.get()), -1);
  }
  // The two local blocks own their buffers and are freed by hand.
  lw::FreeGUICtrlData(&block);
  lw::FreeGUICtrlData(&copy);
}

// Checks that both list channels replace the target's contents, and that the address channel hands
// out the data set's own list.
TEST_F(NetworkControllerSetTest, RemoteCoreListIsCopiedInAndOutAndHandedOutByAddress) {
  lw::SLWRemoteCoreList list;
  list.bChanged = 1;
  AddCore(&list, "coreA", 2);
  AddCore(&list, "coreB", 0);
  EXPECT_EQ(set->WriteChannel(kChannelRemoteCoreList, &list, controller.get()), 1);
  lw::SLWRemoteCoreList out;
  // An entry already in the destination shows that a read replaces the list and does not append:
  // the count below is 2, not 3.
  AddCore(&out, "stale", 1);
  EXPECT_EQ(set->ReadChannel(kChannelRemoteCoreList, &out, first.get()), 1);
  EXPECT_EQ(out.bChanged, 1);
  ASSERT_EQ(out.cores.count, 2);
  EXPECT_STREQ(out.cores.head->name, "coreA");
  EXPECT_EQ(out.cores.head->outputs.count, 2);
  EXPECT_STREQ(out.cores.tail->name, "coreB");

  lw::SLWRemoteCoreList* address = nullptr;
  EXPECT_EQ(set->ReadChannel(kChannelRemoteCoreListAddress, &address, first.get()), 1);
  EXPECT_EQ(address, &set->remoteCores);

  // The address channel expects the address of a list pointer, hence the extra variable.
  const lw::SLWRemoteCoreList* source = &out;
  // The copy read above holds coreA and coreB, so with coreC the write must leave three cores in
  // the data set.
  AddCore(&out, "coreC", 1);
  EXPECT_EQ(set->WriteChannel(kChannelRemoteCoreListAddress, &source, controller.get()), 1);
  EXPECT_EQ(set->remoteCores.cores.count, 3);
  // Source is still passed by address; it is the pointer behind it that is null, and that empties
  // the list.
  source = nullptr;
  EXPECT_EQ(set->WriteChannel(kChannelRemoteCoreListAddress, &source, controller.get()), 1);
  EXPECT_EQ(set->remoteCores.cores.count, 0);
  EXPECT_EQ(set->remoteCores.bChanged, 0);

  // Fills the list again, so that the null source on the other channel has something to clear.
  EXPECT_EQ(set->WriteChannel(kChannelRemoteCoreList, &list, controller.get()), 1);
  EXPECT_EQ(set->WriteChannel(kChannelRemoteCoreList, nullptr, controller.get()), 1);
  EXPECT_EQ(set->remoteCores.cores.count, 0);
  EXPECT_EQ(set->remoteCores.bChanged, 0);
}

// Fills the list, the control block and the status word in each pass, then clears them once
// through OnHalt and once through OnRelease.
TEST_F(NetworkControllerSetTest, HaltAndReleaseClearBlockListAndStatus) {
  for (int pass = 0; pass < 2; ++pass) {
    lw::SLWRemoteCoreList list;
    list.bChanged = 1;
    AddCore(&list, "coreA", 1);
    ASSERT_EQ(set->WriteChannel(kChannelRemoteCoreList, &list, controller.get()), 1);
    // Creates the buffer directly in the data set's block, without going through the channel.
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&set->controlData, 29, nullptr, 0), 1);
    const int32_t status = 5;
    // Written by the controller, which owns this set.
    ASSERT_EQ(set->WriteChannel(kChannelStatus, &status, controller.get()), 1);
    EXPECT_EQ(pass == 0 ? set->OnHalt(0) : set->OnRelease(), 1);
    EXPECT_EQ(set->remoteCores.cores.count, 0);
    EXPECT_EQ(set->remoteCores.bChanged, 0);
    EXPECT_EQ(set->controlData.type, 0);
    EXPECT_EQ(set->controlData.initBuffer, nullptr);
    EXPECT_EQ(set->fStatus, 0);
  }
}

// Copies three cores onto five, then four onto the resulting three, to show how Assign reuses the
// target's nodes. The surplus goes, missing nodes are made, and a reused node takes the source's
// contents except its kind.
TEST(RemoteCoreList, CopyOntoALongerListKeepsTheSourcesNodesAndTheTargetsKindWords) {
  lw::SLWRemoteCoreList source;
  source.bChanged = 1;
  lw::SLWRemoteCoreList target;
  for (int i = 0; i < 5; ++i) {
    auto* core = new lw::SLWRemoteCoreInfo();
    // The target's kinds run from 100 to 104 and the source's are all 7, so the value found later
    // tells which side it came from.
    core->kind = 100 + i;
    core->inputs.AddNew();
    target.cores.PushBack(core);
  }
  for (int i = 0; i < 3; ++i) {
    auto* core = new lw::SLWRemoteCoreInfo();
    core->name[0] = static_cast<char>('a' + i);
    core->bConnected = i;
    core->kind = 7;
    // Core i gets i + 1 outputs: core 0 has resID 0, core 1 has 10 and 11, core 2 has 20, 21 and
    // 22.
    for (int j = 0; j <= i; ++j) core->outputs.AddNew()->resID = 10 * i + j;
    source.cores.PushBack(core);
  }
  ASSERT_EQ(target.Assign(&source), 1);
  EXPECT_EQ(target.bChanged, 1);
  ASSERT_EQ(target.cores.count, 3);
  // The cursor must point at a node that is still in the list after the surplus ones were removed.
  EXPECT_EQ(target.cores.cursor, target.cores.head);
  int i = 0;
  for (auto* core = target.cores.head; core != nullptr; core = core->next, ++i) {
    EXPECT_EQ(core->name[0], 'a' + i);
    EXPECT_EQ(core->bConnected, i);
    EXPECT_EQ(core->kind, 100 + i) << "the kind word is the node's own";
    ASSERT_EQ(core->outputs.count, i + 1);
    // Checks the last output of each core; for core 2 that is index 2 with 10 * 2 + 2 = 22.
    EXPECT_EQ(core->outputs[i].resID, 10 * i + i);
    // Every target core started with one input and the source cores have none, so the old inputs
    // must be gone.
    EXPECT_EQ(core->inputs.count, 0);
  }
  lw::SLWRemoteCoreList longer;
  // One node more than the target now has, so the copy must create exactly one, at the tail.
  for (int n = 0; n < 4; ++n) longer.cores.PushBack(new lw::SLWRemoteCoreInfo());
  ASSERT_EQ(target.Assign(&longer), 1);
  EXPECT_EQ(target.cores.count, 4);
  EXPECT_EQ(target.cores.tail->kind, 4) << "a node made by the copy starts with kind 4";
  // A null source empties the list and resets the change flag.
  ASSERT_EQ(target.Assign(nullptr), 1);
  EXPECT_EQ(target.cores.count, 0);
  EXPECT_EQ(target.bChanged, 0);
}

// The target has one node and the source three, so the copy cannot finish without allocating. The
// target must end empty, with neither its old node nor a partial copy.
TEST(RemoteCoreList, ACopyThatRunsOutOfMemoryEmptiesTheTarget) {
  lw::SLWRemoteCoreList source;
  for (int i = 0; i < 3; ++i) source.cores.PushBack(new lw::SLWRemoteCoreInfo());
  lw::SLWRemoteCoreList target;
  target.cores.PushBack(new lw::SLWRemoteCoreInfo());
  // Declared outside the block, so that the checks run after allocation works again.
  int result;
  {
    lw::testing_support::ScopedAllocationFailure failing;
    result = target.Assign(&source);
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(target.cores.count, 0);
}

// The controller finds a remote core by its name: exact and case-sensitive, the first match
// winning.
TEST(RemoteCoreList, ARemoteCoreIsFoundByItsExactNameFirstMatchWinning) {
  lw::SLWRemoteCoreInfoList cores;
  // The first and third names are equal, the second differs only in case, and the last extends the
  // first by one letter.
  for (const char* name : {"Core-A", "core-a", "Core-A", "Core-AB"}) {
    auto* core = new lw::SLWRemoteCoreInfo();
    std::strncpy(core->name, name, sizeof(core->name) - 1);
    cores.PushBack(core);
  }
  // Two cores have this name; the search must stop at the head and not go on to the third node.
  EXPECT_EQ(cores.FindByName("Core-A"), cores.head);
  // Positions count from 0, so this is the second core.
  EXPECT_EQ(cores.FindByName("core-a"), cores.GetAt(1));
  EXPECT_EQ(cores.FindByName("Core-AB"), cores.tail);
  EXPECT_EQ(cores.FindByName("CORE-A"), nullptr);
  // A prefix of several names must not match any of them.
  EXPECT_EQ(cores.FindByName("Core-"), nullptr);
  EXPECT_EQ(cores.FindByName(""), nullptr);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
