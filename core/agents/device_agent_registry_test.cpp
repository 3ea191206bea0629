/*
 * Moves control of one device agent between schedulers through posted link requests, then checks
 * the registry's refusals, look-ups and shutdown. The device agent's message handler answers a
 * request by calling the fixture's controller stack, and the new controller shows up as the
 * agent's parent. Request packs the question into a completion, posts it and reads the answer back
 * from the same objects. The steps of the test build on one another: the parent and the stack left
 * by one request are the starting point of the next.
 */
#include "core/agents/device_agent_registry.h"

#include <gtest/gtest.h>

#include "core/agents/controller_stack.h"
#include "core/agents/registry_test_support.h"

namespace LWRunTimeEnvironement::registry_testing {
namespace {

class HandOverTest : public RegistryTest {
 protected:
  // The handler reaches the stack through the fixture, so it must stay alive as long as the device
  // agent can receive link requests.
  SLWControllerStack stack;

  // An interface agent that answers AM_CLIENT_LINK_REQUEST with its controller stack.
  TestAgent* AddDeviceAgent(const char* name) {
    auto agent = MakeAgent(&runtime, name, kRoleInterfaceAgent, kDisplayOutputType);
    TestAgent* device = agent.get();
    EXPECT_EQ(stack.Init(device), 1);
    // Other messages are answered with 1 and leave the result word alone. For a link request the
    // parameter is the address of the completion: its payload is the request, and its tag is
    // passed on as the asking agent.
    device->handler = [this, device](int*, int32_t* result, int32_t code, intptr_t parameter) {
      if (code != AM_CLIENT_LINK_REQUEST) return 1;
      auto* completion = reinterpret_cast<lw::SLWCompletion*>(parameter);
      *result = stack.HandOver(static_cast<SLWClientLinkRequest*>(completion->payload),
                               &device->parent, static_cast<CLWAgent*>(completion->tag), kWait);
      return 1;
    };
    int error = -1;
    EXPECT_EQ(runtime.deviceAgentRegistry.AddAndStart(device, kWait, &error), 1) << error;
    Activate(device);
    // The holder gives the agent up only here, after the registry has taken it in, so it is not
    // destroyed with this scope.
    return agent.release();
  }

  // Message 30 to the device agent from sender; the answer, the error word in *error.
  int32_t Request(TestAgent* device, CLWAgent* sender, CLWAgent* wanted, int32_t flags, bool wait,
                  bool keep, int32_t* error) {
    SLWClientLinkRequest request;
    request.pController = wanted;
    request.fFlags = flags;
    request.bWait = wait ? 1 : 0;
    request.bKeep = keep ? 1 : 0;
    // Request and completion live in this stack frame and travel as a bare address, so the handler
    // must have finished with them before the frame ends. Result and error are read right after
    // the post for the same reason.
    lw::SLWCompletion completion;
    EXPECT_EQ(completion.Create(sender), 1);
    completion.payload = &request;
    completion.timeout = kWait;
    EXPECT_EQ(CLWAgent::PostMessage(device, AM_CLIENT_LINK_REQUEST,
                                    reinterpret_cast<intptr_t>(&completion), nullptr, kWait),
              1);
    *error = request.error;
    return completion.result;
  }
};

TEST_F(HandOverTest, ControlPassesByMessage30AndComesBackToTheStackedController) {
  TestAgent* first = AddScheduler("SA_FIRST", 12);
  TestAgent* second = AddScheduler("SA_SECOND", 13);
  TestAgent* waiting = AddScheduler("SA_WAITING", 14);
  TestAgent* device = AddDeviceAgent("DX_OUTPUT");
  int32_t error = -1;

  EXPECT_EQ(Request(device, first, first, kControllerLetsTakeOver | kControllerKeepsStack, false,
                    false, &error),
            1);
  EXPECT_EQ(device->parent, first);
  EXPECT_EQ(Request(device, second, second, 0, false, false, &error), -1);
  EXPECT_EQ(error, 13) << "only the controller hands control on";

  // The first controller hands over and waits on the stack.
  EXPECT_EQ(Request(device, first, second, kControllerKeepsStack, false, true, &error), 1);
  EXPECT_EQ(device->parent, second);
  // The one entry is the first scheduler: its request set bKeep, so it waits to regain control.
  EXPECT_EQ(stack.entries.count, 1);

  // The new controller does not hand over but keeps the stack: a request waits, or is refused.
  EXPECT_EQ(Request(device, second, waiting, kControllerKeepsStack, true, false, &error), 0);
  // Answer 0 marks a request that was queued, as against 1 for granted and -1 for refused.
  EXPECT_EQ(stack.entries.count, 2);
  // Only bWait differs from the request before, and that alone turns the answer from 0 into -1.
  EXPECT_EQ(Request(device, second, waiting, kControllerKeepsStack, false, false, &error), -1);
  EXPECT_EQ(error, 49);

  // Giving control back: the newest waiting scheduler, then the first controller, regain it.
  EXPECT_EQ(Request(device, second, nullptr, 0, false, false, &error), 1);
  EXPECT_EQ(device->parent, waiting);
  // A scheduler that regains control did not ask at that moment, so it learns of it by a message
  // carrying the device's entity id.
  EXPECT_TRUE(WaitForMessage(waiting, AM_CLIENT_LINKED, device->entityId));
  EXPECT_EQ(Request(device, waiting, nullptr, 0, false, false, &error), 1);
  EXPECT_EQ(device->parent, first);
  EXPECT_TRUE(WaitForMessage(first, AM_CLIENT_LINKED, device->entityId));
  // Answer 1 comes with a non-zero error word here, so callers must judge success by the answer
  // and not by the error.
  EXPECT_EQ(Request(device, first, nullptr, 0, false, false, &error), 1);
  EXPECT_EQ(device->parent, nullptr);
  EXPECT_EQ(error, 81) << "nobody left on the stack";

  // A second object with a name already registered is refused. It was not taken in, so its holder
  // keeps it and frees it at the end of the test.
  auto twin = MakeAgent(&runtime, "DX_OUTPUT", kRoleInterfaceAgent, kDisplayOutputType);
  int registryError = -1;
  EXPECT_EQ(runtime.deviceAgentRegistry.AddAndStart(twin.get(), kWait, &registryError), -2);
  EXPECT_EQ(registryError, 77);
  char name[kEntityNameSize] = {};
  EXPECT_EQ(runtime.deviceAgentRegistry.FindNameByPrefix(name, kEntityNameSize, "DX_", nullptr,
                                                         kWait, &registryError),
            1);
  EXPECT_STREQ(name, "DX_OUTPUT");
  EXPECT_EQ(runtime.deviceAgentRegistry.FindByName("NOBODY", kWait, &registryError), nullptr);
  EXPECT_EQ(registryError, 22);

  // Device agents stop before the stack is released, because their handler calls into the stack.
  EXPECT_EQ(runtime.deviceAgentRegistry.StopAll(kWait, &registryError), 1);
  EXPECT_EQ(registryError, 0);
  EXPECT_TRUE(runtime.deviceAgentRegistry.agents.IsEmpty());
  stack.Release(kWait);
  EXPECT_EQ(runtime.agentRegistry.StopAllButIdle(kWait, &registryError), 1);
  EXPECT_TRUE(runtime.agentRegistry.agents.IsEmpty());
}

}  // namespace
}  // namespace LWRunTimeEnvironement::registry_testing
