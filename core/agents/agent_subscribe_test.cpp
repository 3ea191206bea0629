// The agent base together with its link lists: subscriptions at creation and by message, the
// clean-up of detached agents, the end announcement to the subscribers of own data sets, and a
// change that the activation hook makes a peer write, heard once the links are on.
#include <gtest/gtest.h>

#include <memory>

#include "core/agents/agent.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/subscription_link.h"
#include "core/api/core_runtime.h"

namespace LWRunTimeEnvironement {
namespace {

using testing_support::PrepareParam;
using testing_support::TestAgent;

constexpr uint32_t kGenerous = 10000;

class AgentSubscribeTest : public ::testing::Test {
 protected:
  std::unique_ptr<TestAgent> MakeAgent(const char* name, CLWDataSet* subscribeTo = nullptr) {
    auto agent = std::make_unique<TestAgent>(kRoleProcessAgent, 30);
    CLWAgentCreateParam param;
    EXPECT_TRUE(PrepareParam(&param, &runtime, name));
    if (subscribeTo != nullptr) {
      param.vSubscribeSets.PushBack(subscribeTo);
      param.vNotifyParams.PushBack(SLWNotifyParam{3, 0, 0, 0});
    }
    EXPECT_EQ(agent->Create(&param), 1) << "error " << param.error;
    return agent;
  }
  // A created data set owned by owner; the test keeps it unless the owner links to it.
  std::unique_ptr<testing::TestDataSet> MakeDataSet(CLWAgent* owner, const char* name) {
    auto dataSet = std::make_unique<testing::TestDataSet>();
    CLWDataSetCreateParam param;
    EXPECT_EQ(CLWAgent::InitDataSetParam(name, &param, owner), 1);
    EXPECT_EQ(param.pOwner, owner);
    EXPECT_EQ(dataSet->Create(&param), 1) << "error " << param.error;
    return dataSet;
  }
  static int Send(CLWAgent* agent, int32_t code, void* payload = nullptr) {
    lw::SLWCompletion completion;
    EXPECT_EQ(completion.Create(nullptr), 1);
    completion.payload = payload;
    completion.timeout = kGenerous;
    const int posted =
        CLWAgent::PostMessage(agent, code, reinterpret_cast<intptr_t>(&completion), nullptr, 1000);
    return posted == 1 ? completion.result : posted - 100;
  }

  lw::SLWCoreRuntime runtime;
};

TEST_F(AgentSubscribeTest, LinksFollowTheAgentsLife) {
  auto owner = MakeAgent("PA_OWNER");
  auto dataSet = MakeDataSet(owner.get(), "DS_FRAMES");
  int error = 0;
  ASSERT_EQ(owner->Start(&error), 1);
  ASSERT_EQ(dataSet->Start(&error), 1);

  auto reader = MakeAgent("PA_READER", dataSet.get());
  ASSERT_EQ(reader->links.links.count, 1);
  CLWInterOb* link = reader->links.links.head;
  EXPECT_EQ(link->lifeState, kLifeCreated);
  ASSERT_EQ(reader->Start(&error), 1);
  EXPECT_EQ(link->lifeState, kLifeStarted) << "links start with the agent";
  ASSERT_EQ(reader->StartThread(), 1);
  ASSERT_EQ(Send(reader.get(), AM_ACTIVATE_WAIT, nullptr), 1);

  // A subscription by message while active: the new link is started and activated.
  auto second = MakeDataSet(owner.get(), "DS_MASKS");
  ASSERT_EQ(second->Start(&error), 1);
  CLWAgentCreateParam request;
  request.vSubscribeSets.PushBack(second.get());
  request.vNotifyParams.PushBack(SLWNotifyParam{3, 0, 0, 0});
  EXPECT_EQ(Send(reader.get(), AM_SUBSCRIBE, &request), 1);
  ASSERT_EQ(reader->links.links.count, 2);
  EXPECT_EQ(reader->links.links.tail->lifeState, kLifeStarted);

  // A request that fails half-way leaves nothing of itself behind.
  auto third = MakeDataSet(owner.get(), "DS_THIRD");
  ASSERT_EQ(third->Start(&error), 1);
  CLWAgentCreateParam failing;
  failing.vSubscribeSets.PushBack(third.get());
  failing.vSubscribeSets.PushBack(dataSet.get());  // linked already
  failing.vNotifyParams.PushBack(SLWNotifyParam{});
  failing.vNotifyParams.PushBack(SLWNotifyParam{});
  EXPECT_EQ(Send(reader.get(), AM_SUBSCRIBE, &failing), -1);
  EXPECT_EQ(failing.error, lw::kErrAlreadyRegistered);
  EXPECT_EQ(reader->links.links.count, 2);
  CLWParam wrongKind;
  EXPECT_EQ(Send(reader.get(), AM_SUBSCRIBE, &wrongKind), -1);

  EXPECT_EQ(CLWAgent::Stop(reader.get(), kGenerous, &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(link->lifeState, kLifeCreated) << "links halt with the agent";
  EXPECT_EQ(reader->Release(), 1);
  EXPECT_EQ(reader->links.links.count, 0);
  EXPECT_EQ(owner->Halt(1000), 1);
}

TEST_F(AgentSubscribeTest, DetachingAnAgentDropsItsLinksAndTheirQueuedNotifications) {
  auto owner = MakeAgent("PA_OWNER");
  auto dataSet = MakeDataSet(owner.get(), "DS_FRAMES");
  int error = 0;
  ASSERT_EQ(owner->Start(&error), 1);
  ASSERT_EQ(dataSet->Start(&error), 1);
  auto reader = MakeAgent("PA_READER", dataSet.get());
  ASSERT_EQ(reader->Start(&error), 1);
  const intptr_t link = reinterpret_cast<intptr_t>(reader->links.links.head);
  for (intptr_t parameter : {link, intptr_t{0}, intptr_t{5}}) {
    const int32_t code = parameter == 5 ? 60 : AM_DATASET_CHANGED;
    ASSERT_EQ(CLWAgent::PostMessage(reader.get(), code, parameter, nullptr, 1000), 1);
  }
  EXPECT_EQ(reader->DetachAgent(owner.get()), 1);
  EXPECT_EQ(reader->links.links.count, 0);
  ASSERT_EQ(reader->queue.Count(), 1);
  EXPECT_EQ(reader->queue.Front()->code, 60);
  EXPECT_EQ(reader->Halt(1000), 1);
  EXPECT_EQ(owner->Halt(1000), 1);
}

TEST_F(AgentSubscribeTest, AnnounceEndReachesTheSubscribersOfOwnDataSets) {
  auto owner = MakeAgent("PA_OWNER");
  testing::TestDataSet* own = MakeDataSet(owner.get(), "DS_OWN").release();
  int error = 0;
  ASSERT_EQ(owner->links.Connect(&error, own, nullptr, kLinkPlain), 1) << error;
  ASSERT_EQ(owner->Start(&error), 1);
  EXPECT_EQ(own->lifeState, kLifeStarted) << "own data sets start with their owner";
  auto reader = MakeAgent("PA_READER", own);
  ASSERT_EQ(reader->Start(&error), 1);

  EXPECT_EQ(CLWAgent::AnnounceEnd(owner.get(), 0, false), 1);
  ASSERT_EQ(reader->queue.Count(), 1);
  EXPECT_EQ(reader->queue.Front()->code, AM_OWNER_ENDING);
  EXPECT_EQ(reader->queue.Front()->parameter, owner->entityId);
  EXPECT_EQ(reader->Halt(1000), 1);
  EXPECT_EQ(reader->Release(), 1);
  EXPECT_EQ(owner->Halt(1000), 1);
  EXPECT_EQ(own->lifeState, kLifeCreated) << "own data sets halt with their owner";
  EXPECT_EQ(owner->Release(), 1);  // deletes the own data set
}

// The activation hook asks a peer to write the peer's data set, to which the agent's link (off
// until the hook returns) listens: the change reaches the agent once the link is on. A change
// made while the agent is inactive, outside its activation, is not delivered at the next one.
TEST_F(AgentSubscribeTest, AChangeTheActivationHookMakesAPeerWriteIsHeardOnceTheLinksAreOn) {
  constexpr int32_t kWriteRequest = 40;  // synchronous: the peer writes its data set
  constexpr int32_t kMarker = 41;        // synchronous: handled after everything posted before
  auto peer = MakeAgent("PA_PEER");
  testing::TestDataSet* own = MakeDataSet(peer.get(), "DS_PEER").release();
  int error = 0;
  ASSERT_EQ(peer->links.Connect(&error, own, nullptr, kLinkPlain), 1) << error;
  peer->handler = [&](int*, int32_t*, int32_t code, intptr_t) {
    if (code != kWriteRequest || own->Lock(true, peer.get(), kGenerous) != 1) return 1;
    ++own->word;
    return CLWDataSet::UnlockAndNotify(peer.get(), own, nullptr, true);
  };
  ASSERT_EQ(peer->Start(&error), 1);
  ASSERT_EQ(peer->StartThread(), 1);
  ASSERT_EQ(Send(peer.get(), AM_ACTIVATE_WAIT), 1);

  auto reader = std::make_unique<TestAgent>(kRoleProcessAgent, 30);
  CLWAgentCreateParam param;
  ASSERT_TRUE(PrepareParam(&param, &runtime, "PA_READER"));
  param.vSubscribeSets.PushBack(own);
  param.vNotifyParams.PushBack(SLWNotifyParam{kChangeOwnerWrote, 0, 0, 0});
  ASSERT_EQ(reader->Create(&param), 1) << param.error;
  const auto link = reinterpret_cast<intptr_t>(reader->links.links.head);
  reader->handler = [](int*, int32_t*, int32_t code, intptr_t parameter) {
    if (code == AM_DATASET_CHANGED) reinterpret_cast<CLWInterOb*>(parameter)->Unlock();
    return 1;
  };
  bool writeInHook = true;
  reader->onActivate = [&] { return writeInHook ? Send(peer.get(), kWriteRequest) : 1; };
  ASSERT_EQ(reader->Start(&error), 1);
  ASSERT_EQ(reader->StartThread(), 1);
  // The changes the reader has heard so far: the marker is handled after everything posted to
  // it before, its activation's deliveries included.
  const auto heardUpToMarker = [&] {
    EXPECT_EQ(Send(reader.get(), kMarker), 1);
    int heard = 0;
    for (const testing_support::SeenMessage& m : reader->Seen()) {
      if (m.code == AM_DATASET_CHANGED && m.parameter == link) ++heard;
    }
    return heard;
  };

  ASSERT_EQ(Send(reader.get(), AM_ACTIVATE_WAIT), 1);
  EXPECT_EQ(own->word, 1) << "the peer wrote during the hook";
  EXPECT_EQ(heardUpToMarker(), 1) << "the peer's change, heard once the link was on";

  ASSERT_EQ(Send(reader.get(), AM_DEACTIVATE_WAIT), 1);
  ASSERT_EQ(Send(peer.get(), kWriteRequest), 1);
  writeInHook = false;
  ASSERT_EQ(Send(reader.get(), AM_ACTIVATE_WAIT), 1);
  EXPECT_EQ(own->word, 2);
  EXPECT_EQ(heardUpToMarker(), 1) << "nothing more from the time the reader was inactive";

  EXPECT_EQ(CLWAgent::Stop(reader.get(), kGenerous, &error), 1);
  EXPECT_EQ(reader->Release(), 1);
  EXPECT_EQ(CLWAgent::Stop(peer.get(), kGenerous, &error), 1);
  EXPECT_EQ(peer->Release(), 1);  // deletes the own data set
}

}  // namespace
}  // namespace LWRunTimeEnvironement
