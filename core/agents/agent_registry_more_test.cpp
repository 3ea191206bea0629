// The device-agent registry's broadcasts (detaching every controlled agent, the display request)
// and a scheduler detaching from an interface agent's controller stack.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "core/agents/controller_stack.h"
#include "core/agents/device_agent_registry.h"
#include "core/agents/registry_test_support.h"

namespace LWRunTimeEnvironement::registry_testing {
namespace {

constexpr int32_t kMarkerCode = 150;
constexpr int32_t kCameraType = 5;

class DeviceBroadcastTest : public RegistryTest {
 protected:
  void TearDown() override {
    int error = -1;
    EXPECT_EQ(runtime.deviceAgentRegistry.StopAll(kWait, &error), 1);
    EXPECT_EQ(error, 0);
    runtime.agentRegistry.StopAllButIdle(kWait, &error);  // 0 when no scheduler was added
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(runtime.agentRegistry.agents.IsEmpty());
  }

  // Registers and activates an interface agent; the registry owns it from then on.
  TestAgent* AddDevice(const char* name, int32_t type, CLWAgent* controller) {
    auto agent = MakeAgent(&runtime, name, kRoleInterfaceAgent, type);
    agent->parent = controller;
    int error = -1;
    EXPECT_EQ(runtime.deviceAgentRegistry.AddAndStart(agent.get(), kWait, &error), 1) << error;
    Activate(agent.get());
    return agent.release();
  }

  // True when agent's handler saw code before a marker posted behind everything sent so far.
  static bool SawBeforeMarker(TestAgent* agent, int32_t code) {
    EXPECT_EQ(CLWAgent::PostMessage(agent, kMarkerCode, 0, nullptr, kWait), 1);
    EXPECT_TRUE(WaitForMessage(agent, kMarkerCode, 0)) << agent->name << ": no marker";
    for (const testing_support::SeenMessage& message : agent->Seen()) {
      if (message.code == kMarkerCode) return false;
      if (message.code == code) return true;
    }
    return false;
  }
};

TEST_F(DeviceBroadcastTest, DetachFromAllReachesOnlyControlledAgentsButTheSkippedOne) {
  TestAgent* controller = AddScheduler("SA_CONTROLLER");
  TestAgent* first = AddDevice("IA_FIRST", kDisplayOutputType, controller);
  TestAgent* free = AddDevice("IA_FREE", kCameraType, nullptr);
  TestAgent* skipped = AddDevice("IA_SKIPPED", kCameraType, controller);
  TestAgent* last = AddDevice("IA_LAST", kCameraType, controller);

  // Each receiver notes the result it found and answers a failure, so that a completion that
  // was not reset between two agents shows.
  std::vector<int32_t> resultsFound;
  std::vector<CLWAgent*> detached;
  std::mutex mutex;
  for (TestAgent* device : {first, free, skipped, last}) {
    device->handler = [&, device](int*, int32_t* result, int32_t code, intptr_t parameter) {
      if (code != AM_DETACH_AGENT) return 1;
      std::lock_guard<std::mutex> lock(mutex);
      resultsFound.push_back(reinterpret_cast<lw::SLWCompletion*>(parameter)->result);
      detached.push_back(device);
      *result = -1;
      return 1;
    };
  }

  lw::SLWCompletion completion;
  ASSERT_EQ(completion.Create(controller), 1);
  completion.timeout = kWait;
  int error = -1;
  ASSERT_EQ(runtime.deviceAgentRegistry.DetachFromAll(&completion, skipped, kWait, &error), 1);
  EXPECT_EQ(error, 0);
  {
    // Every message went synchronously: the receivers answered before DetachFromAll returned.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(detached, (std::vector<CLWAgent*>{first, last})) << "in registration order";
    EXPECT_EQ(resultsFound, (std::vector<int32_t>{0, 0})) << "the completion reset after each";
  }
  EXPECT_EQ(completion.result, 0) << "reset after the last one too";
  EXPECT_FALSE(SawBeforeMarker(free, AM_DETACH_AGENT)) << "an agent without controller";
  EXPECT_FALSE(SawBeforeMarker(skipped, AM_DETACH_AGENT)) << "the skipped agent";

  EXPECT_EQ(runtime.deviceAgentRegistry.DetachFromAll(nullptr, nullptr, kWait, &error), -2)
      << "without completion";
}

TEST_F(DeviceBroadcastTest, PostToDisplaysReachesEveryDisplayOutputAndNothingElse) {
  TestAgent* left = AddDevice("IA_DX_LEFT", kDisplayOutputType, nullptr);
  TestAgent* camera = AddDevice("IA_CAMERA", kCameraType, nullptr);
  TestAgent* right = AddDevice("IA_DX_RIGHT", kDisplayOutputType, nullptr);

  int error = -1;
  ASSERT_EQ(runtime.deviceAgentRegistry.PostToDisplays(kWait, &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(WaitForMessage(left, AM_DISPLAY_REQUEST, 0)) << "first display";
  EXPECT_TRUE(WaitForMessage(right, AM_DISPLAY_REQUEST, 0)) << "second display";
  EXPECT_FALSE(SawBeforeMarker(camera, AM_DISPLAY_REQUEST)) << "not a display output";
}

TEST_F(DeviceBroadcastTest, ADetachingControllerHandsControlToTheNewestWaitingScheduler) {
  TestAgent* holder = AddScheduler("SA_HOLDER", 12);
  TestAgent* early = AddScheduler("SA_EARLY", 13);
  TestAgent* late = AddScheduler("SA_LATE", 14);
  auto device = MakeAgent(&runtime, "IA_STACKED", kRoleInterfaceAgent, kDisplayOutputType);
  SLWControllerStack stack;
  std::atomic<CLWAgent*> controller{nullptr};
  EXPECT_EQ(stack.RemoveAgent(&controller, holder, kWait), 0) << "an unbound stack";
  ASSERT_EQ(stack.Init(device.get()), 1);

  // The holder keeps the stack without handing over: the others queue, early twice.
  auto request = [&](CLWAgent* sender, CLWAgent* wanted) {
    SLWClientLinkRequest link;
    link.pController = wanted;
    link.fFlags = kControllerKeepsStack;
    link.bWait = 1;
    return stack.HandOver(&link, &controller, sender, kWait);
  };
  ASSERT_EQ(request(holder, holder), 1);
  ASSERT_EQ(request(holder, early), 0);
  ASSERT_EQ(request(holder, late), 0);
  ASSERT_EQ(request(holder, early), 0);
  ASSERT_EQ(stack.entries.count, 3);

  EXPECT_EQ(stack.RemoveAgent(&controller, nullptr, kWait), 0) << "no agent";
  // A waiting scheduler detaches: every entry of it goes, control stays.
  EXPECT_EQ(stack.RemoveAgent(&controller, early, kWait), 1);
  EXPECT_EQ(controller, holder);
  ASSERT_EQ(stack.entries.count, 1);
  EXPECT_EQ(stack.entries[0].entity, late);

  // The controller detaches: the newest waiting scheduler takes over and is told so.
  EXPECT_EQ(stack.RemoveAgent(&controller, holder, kWait), 1);
  EXPECT_EQ(controller, late);
  EXPECT_EQ(stack.entries.count, 0);
  EXPECT_TRUE(WaitForMessage(late, AM_CLIENT_LINKED, device->entityId));

  // The last controller detaches with nobody left: no controller.
  EXPECT_EQ(stack.RemoveAgent(&controller, late, kWait), 1);
  EXPECT_EQ(controller, nullptr);
  stack.Release(kWait);
}

}  // namespace
}  // namespace LWRunTimeEnvironement::registry_testing
