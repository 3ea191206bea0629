/*
 * Checks both name look-ups against a real registry and a real process list. Both tests ask for a
 * name that is absent, add an agent under it and ask again, then leave out arguments, so that the
 * results 0, 1 and -1 come in turn. The scheduler made by the fixture gives the look-ups their
 * runtime and their list.
 */
#include "core/agents/agent_lookup.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/agents/loop_test_support.h"
#include "core/agents/registry_test_support.h"
#include "core/agents/scheduler_agent.h"
#include "core/runtime/base/error_numbers.h"

namespace LWRunTimeEnvironement::registry_testing {
namespace {

using loop_testing::TestProcess;
using loop_testing::TestScheduler;

class AgentLookupTest : public RegistryTest {
 protected:
  // Leaves the scheduler created but not started, which is enough for the shared look-up; the
  // process-agent test starts it itself.
  std::unique_ptr<TestScheduler> MakeOwnScheduler() {
    auto scheduler = std::make_unique<TestScheduler>(23);
    CLWAgentCreateParam param;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function has one to return.
    EXPECT_TRUE(testing_support::PrepareParam(&param, &runtime, "SA_MULTICALIB", kWait));
    EXPECT_EQ(scheduler->Create(&param), 1) << "error " << param.error;
    return scheduler;
  }
};

TEST_F(AgentLookupTest, SharedAgentFoundMissingOrRefused) {
  auto scheduler = MakeOwnScheduler();
  // A non-null junk address, so that the null found below shows that the look-up cleared it.
  CLWAgent* found = reinterpret_cast<CLWAgent*>(1);
  int error = -1;
  EXPECT_EQ(FindSharedAgentByName(kWait, &found, &error, scheduler.get(), "DX_OUTPUT"), 0);
  EXPECT_EQ(error, lw::kErrAgentNotFound);
  EXPECT_EQ(found, nullptr);

  auto device = MakeAgent(&runtime, "DX_OUTPUT", kRoleInterfaceAgent, 4);
  ASSERT_EQ(runtime.deviceAgentRegistry.AddAndStart(device.get(), kWait, &error), 1) << error;
  EXPECT_EQ(FindSharedAgentByName(kWait, &found, &error, scheduler.get(), "DX_OUTPUT"), 1);
  EXPECT_EQ(found, device.get());
  EXPECT_EQ(error, 0);
  // The error out is optional.
  EXPECT_EQ(FindSharedAgentByName(kWait, &found, nullptr, scheduler.get(), "DX_OUTPUT"), 1);

  // A missing name is a failure, not an absent agent.
  EXPECT_EQ(FindSharedAgentByName(kWait, &found, &error, scheduler.get(), nullptr), -1);
  EXPECT_EQ(error, lw::kErrBadArgument);
  EXPECT_EQ(FindSharedAgentByName(kWait, &found, &error, nullptr, "DX_OUTPUT"), -1);
  EXPECT_EQ(found, nullptr);

  // The unique_ptr owns device, so the registry has to let go of it before the test ends.
  ASSERT_EQ(runtime.deviceAgentRegistry.RemoveAndStop(device.get(), kWait, &error), 1) << error;
}

TEST_F(AgentLookupTest, OwnProcessAgentFoundMissingOrRefused) {
  auto scheduler = MakeOwnScheduler();
  int error = -1;
  ASSERT_EQ(scheduler->Start(&error), 1) << error;
  CLWAgent* found = reinterpret_cast<CLWAgent*>(1);
  EXPECT_EQ(FindOwnProcessAgentByName(&found, scheduler.get(), &error, "PA_STEP"), 0);
  EXPECT_EQ(error, lw::kErrAgentNotFound);
  EXPECT_EQ(found, nullptr);

  auto agent = std::make_unique<TestProcess>(30);
  CLWAgentCreateParam param;
  ASSERT_EQ(CLWAgent::InitAgentParam("PA_STEP", &param, scheduler.get()), 1);
  ASSERT_EQ(agent->Create(&param), 1) << "error " << param.error;
  // The unique_ptr holds the agent up to here, so a failed ASSERT on its creation does not leak
  // it.
  ASSERT_EQ(scheduler->processAgents.AddAndStart(&error, agent.get()), 1) << error;
  CLWAgent* process = agent.release();  // the list owns it
  EXPECT_EQ(FindOwnProcessAgentByName(&found, scheduler.get(), &error, "PA_STEP"), 1);
  EXPECT_EQ(found, process);
  EXPECT_EQ(FindOwnProcessAgentByName(&found, scheduler.get(), nullptr, "PA_STEP"), 1);

  EXPECT_EQ(FindOwnProcessAgentByName(&found, scheduler.get(), &error, nullptr), -1);
  // The process list chooses this number; the look-up turns anything but 22 into -1.
  EXPECT_NE(error, lw::kErrAgentNotFound);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(FindOwnProcessAgentByName(&found, nullptr, &error, "PA_STEP"), -1);
  EXPECT_EQ(error, lw::kErrBadArgument);
}

}  // namespace
}  // namespace LWRunTimeEnvironement::registry_testing
