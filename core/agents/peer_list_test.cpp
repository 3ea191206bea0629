/*
 * Checks how peers and clients are added, flagged and detached, using agents whose parents are set
 * by hand. Detach messages are synchronous, so the tests that expect one run a second thread that
 * plays the receiving agent and signals the completion. Most cases run without a registry; the
 * last one installs a fake for its own duration.
 */
#include "core/agents/peer_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/agents/data_set_test_support.h"

namespace LWRunTimeEnvironement::testing {
namespace {

class AgentPeers : public DataSetTest {};

TEST_F(AgentPeers, ProcessAgentsAddTheirSchedulerAsClient) {
  auto owner = MakeAgent("OWNER", kRoleScheduler);
  auto scheduler = MakeAgent("SCHED", kRoleScheduler);
  auto process = MakeAgent("PROC", kRoleProcessAgent);
  auto ownProcess = MakeAgent("OWNPROC", kRoleProcessAgent);
  process->parent = scheduler.get();
  ownProcess->parent = owner.get();
  SLWAgentPeers peers;
  int error = 0;
  // The unbound check comes first, so even a valid agent yields 0 with error 12.
  EXPECT_EQ(peers.AddPeer(process.get(), 0, kTestTimeout, &error), 0);
  EXPECT_EQ(error, 12);
  peers.Init(owner.get());

  EXPECT_EQ(peers.AddPeer(process.get(), 0, kTestTimeout, &error), 1);
  ASSERT_EQ(peers.clients.count, 1);
  EXPECT_EQ(peers.clients.data[0].entity, scheduler.get());
  EXPECT_EQ(peers.clients.data[0].bInUse, 1);
  // The process agent has already brought in this scheduler, so adding it directly finds the same
  // id and reports 77.
  EXPECT_EQ(peers.AddPeer(scheduler.get(), 0, kTestTimeout, &error), 1);
  EXPECT_EQ(error, 77);
  EXPECT_EQ(peers.clients.count, 1);
  // Error 77 again, but with -1 instead of 1: the agent was refused, not found in the list.
  EXPECT_EQ(peers.AddPeer(ownProcess.get(), 0, kTestTimeout, &error), -1);
  EXPECT_EQ(error, 77);
  EXPECT_EQ(peers.AddPeer(nullptr, 0, kTestTimeout, &error), -1);
  EXPECT_EQ(error, 5);
  // Role 7 is neither an interface agent, a scheduler nor a process agent, so AddPeer falls
  // through to its last return.
  auto odd = MakeAgent("ODD", 7);
  EXPECT_EQ(peers.AddPeer(odd.get(), 0, kTestTimeout, &error), -1);
  EXPECT_EQ(error, 13);
  EXPECT_EQ(peers.RemovePeer(scheduler.get()), 1);
  EXPECT_EQ(peers.clients.count, 0);
}

TEST_F(AgentPeers, InterfaceAgentPeersAreInUseWhileTheOwnerControlsThem) {
  auto owner = MakeAgent("OWNER", kRoleScheduler);
  auto device = MakeAgent("IA_DEV", kRoleInterfaceAgent);
  SLWAgentPeers peers;
  peers.Init(owner.get());
  int error = 0;
  // No registry is installed, so this add can succeed only because the agent is already past the
  // created state.
  ASSERT_EQ(peers.AddPeer(device.get(), 3, kTestTimeout, &error), 1);
  int32_t index = -1;
  EXPECT_TRUE(peers.FindPeer(device->entityId, &index));
  EXPECT_EQ(peers.peers.data[index].callerValue, 3);
  // The device has no parent yet, so it is listed but not in use.
  EXPECT_FALSE(peers.FindPeerInUse(device->entityId, &index));
  device->parent = owner.get();  // the owner becomes its controller
  EXPECT_EQ(peers.AddPeer(device.get(), 3, kTestTimeout, &error), 1);
  EXPECT_EQ(error, 77);
  EXPECT_TRUE(peers.FindPeerInUse(device->entityId, &index));
  device->parent = nullptr;
  // The stored flag was still 1 here; clearing the parent has no effect on the entry until this
  // call recomputes it.
  EXPECT_EQ(peers.UpdateInUse(device->entityId), 0);
  EXPECT_EQ(peers.UpdateInUse(999), -1);

  // Detaching an entry that is not in use sends nothing.
  EXPECT_EQ(peers.DetachAgent(device->entityId, kTestTimeout), 1);
  EXPECT_FALSE(peers.FindPeer(device->entityId, &index));
  int32_t code = 0;
  intptr_t parameter = 0;
  uint32_t cycle = 0;
  // A result of 0 means that the queue is empty, which shows that no detach message was sent.
  EXPECT_EQ(CLWAgent::Dequeue(device.get(), &code, &parameter, &cycle), 0);

  // A created interface agent needs the device-agent registry to be started.
  auto created = std::make_unique<TestAgent>();
  created->role = kRoleInterfaceAgent;
  CLWAgentCreateParam param;
  param.entityId = nextId++;
  param.core = &core;
  // Create without Start leaves the agent in the state in which AddPeer has to go to the registry.
  ASSERT_EQ(created->Create(&param), 1);
  EXPECT_EQ(peers.AddPeer(created.get(), 0, kTestTimeout, &error), -1);
  EXPECT_EQ(error, 51);
  // The slot taken before the failed start must be gone again. The earlier device was detached
  // above, so the count is exactly 0.
  EXPECT_EQ(peers.peers.count, 0);
}

TEST_F(AgentPeers, DetachingAPeerInUseWaitsForItsAnswer) {
  auto owner = MakeAgent("OWNER", kRoleScheduler);
  auto device = MakeAgent("IA_DEV", kRoleInterfaceAgent);
  device->parent = owner.get();
  SLWAgentPeers peers;
  peers.Init(owner.get());
  int error = 0;
  ASSERT_EQ(peers.AddPeer(device.get(), 0, kTestTimeout, &error), 1);

  // DetachAgent blocks until the completion is signalled, so the answer has to come from another
  // thread. If no message arrives, the wait times out and the thread still ends, so join can't
  // hang.
  std::thread answering([&] {
    SLWAgentMessage message;
    int waitError = 0;
    if (device->WaitForMessage(false, kTestTimeout, &message, &waitError) != 1) return;
    auto* completion = reinterpret_cast<lw::SLWCompletion*>(message.parameter);
    // The completion was created with the owner, and the receiver can read it back as the tag.
    // With a wrong code or tag nothing is signalled, and DetachAgent would return -1.
    if (message.code == AM_DETACH_AGENT && completion->tag == owner.get()) completion->Signal(1);
  });
  EXPECT_EQ(peers.DetachAgent(device->entityId, kTestTimeout), 1);
  answering.join();
  EXPECT_EQ(peers.peers.count, 0);
}

// A registry that starts the interface agents it is given and finds them by id.
class FakeRegistry : public lw::PeerRegistryAccess {
 public:
  // Only the agent given last is remembered, which is enough for one device.
  CLWAgent* held = nullptr;
  int32_t started = 0;
  int AddAndStartDeviceAgent(CLWAgent* agent, uint32_t, int*) override {
    held = agent;
    ++started;
    return agent->Start(nullptr);
  }
  CLWAgent* FindDeviceAgentById(int32_t id, uint32_t) override {
    return held != nullptr && held->entityId == id ? held : nullptr;
  }
  // Finds nothing, so DetachAll would send no message to clients with this registry.
  CLWAgent* FindAgentById(int32_t, uint32_t) override { return nullptr; }
};

TEST_F(AgentPeers, CreatedInterfaceAgentIsStartedAndDetachedWhenTheOwnerEnds) {
  FakeRegistry registry;
  // The destructor removes the registry even when an ASSERT leaves the test early. Otherwise the
  // global pointer would outlive the local registry and reach into later tests.
  struct Installed {
    explicit Installed(FakeRegistry* r) { lw::SetPeerRegistryAccess(r); }
    ~Installed() { lw::SetPeerRegistryAccess(nullptr); }
  } installed(&registry);
  auto owner = MakeAgent("OWNER", kRoleScheduler);
  auto device = std::make_unique<TestAgent>();
  device->role = kRoleInterfaceAgent;
  CLWAgentCreateParam param;
  param.entityId = nextId++;
  param.core = &core;
  param.timeout = kTestTimeout;
  ASSERT_EQ(device->Create(&param), 1);
  // Set before the agent is added, so that the entry is in use; DetachAll would otherwise skip it.
  device->parent = owner.get();
  SLWAgentPeers peers;
  peers.Init(owner.get());
  int error = 0;
  EXPECT_EQ(peers.AddPeer(device.get(), 0, kTestTimeout, &error), 1);
  EXPECT_EQ(device->lifeState, kLifeStarted);
  EXPECT_EQ(peers.AddPeer(device.get(), 0, kTestTimeout, &error), 1);
  EXPECT_EQ(error, 77);
  // The second add finds the listed peer and returns before it reaches the registry, so the agent
  // isn't started twice.
  EXPECT_EQ(registry.started, 1);

  // Starts at -1, so a message that never came can't pass for a detach code.
  std::atomic<int32_t> detachCode{-1};
  std::thread answering([&] {
    SLWAgentMessage message;
    int waitError = 0;
    if (device->WaitForMessage(false, kTestTimeout, &message, &waitError) != 1) return;
    detachCode = message.code;
    reinterpret_cast<lw::SLWCompletion*>(message.parameter)->Signal(1);
  });
  // Returns 1 even when nobody answers, so the proof that the message arrived is the code recorded
  // by the thread.
  EXPECT_EQ(peers.DetachAll(kTestTimeout), 1);
  answering.join();
  EXPECT_EQ(detachCode.load(), AM_DETACH_AGENT);
  EXPECT_EQ(peers.peers.count, 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement::testing
