#pragma once
// The runtime a session runs in for the session tests: a recording root scheduler "IDLE", a
// front-end agent with a window that logs what the core posts to the front end, the real GUI
// relay class, and the shared data sets the test adds; the session is created, registered,
// activated and ticked as IDLE does. Include after GoogleTest.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/loop_test_support.h"
#include "core/agents/registry_test_support.h"
#include "core/agents/scheduler_params.h"
#include "core/api/requests/gui_relay.h"
#include "core/sessions/frame/session_agent.h"

namespace LWRunTimeEnvironement::session_testing {

using registry_testing::kWait;

class SessionRuntimeTest : public registry_testing::RegistryTest {
 protected:
  void StartRuntime() {
    int error = 0;
    ASSERT_EQ(RegisterGuiRelayClass(), 1);
    frontend = MakeAgent(&runtime, "FRONTEND", kRoleProcessAgent, 22);
    ASSERT_EQ(frontend->Start(nullptr), 1);
    runtime.frontend.SetFrontendWindow(frontendLog.Handle(), &error, kWait);
    auto root = std::make_unique<loop_testing::TestScheduler>(kRootSchedulerType);
    CLWAgentCreateParam param;
    ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, kRootSchedulerName, kWait));
    ASSERT_EQ(root->Create(&param), 1) << param.error;
    idle = root.get();
    ASSERT_EQ(runtime.agentRegistry.Add(root.release(), 0, kWait, &error), 1) << error;
    Activate(idle);
  }
  // Removes the session, the device agents, the shared data sets and IDLE.
  void StopRuntime() {
    int error = 0;
    RemoveSession();
    runtime.deviceAgentRegistry.StopAll(kWait, &error);
    for (int32_t id : shared) {
      CLWDataSet* removed = nullptr;
      runtime.dataSetRegistry.RemoveById(id, &removed, kWait, &error);
      delete removed;
    }
    runtime.agentRegistry.Remove(idle, kWait, &error);
    CLWAgent::Destroy(idle);
  }

  template <typename T, typename Param = CLWDataSetCreateParam>
  T* AddShared(const char* dataSetName, Param param = Param{}) {
    auto dataSet = std::make_unique<T>();
    EXPECT_EQ(CLWAgent::InitDataSetParam(dataSetName, &param, idle), 1);
    EXPECT_EQ(dataSet->Create(&param), 1);
    int error = 0;
    T* raw = dataSet.get();
    EXPECT_EQ(runtime.dataSetRegistry.Add(dataSet.release(), kWait, &error), 1) << error;
    shared.push_back(raw->entityId);
    return raw;
  }

  // Creates and starts a session as IDLE does: created, registered, activated, ticked. created
  // sees the session before its thread starts.
  template <typename Session>
  Session* StartSessionAgent(CLWAgentCreateParam* param,
                             const std::function<void(Session*)>& created = {},
                             const char* sessionName = "SA_SINGLECALIB") {
    auto made = std::make_unique<Session>();
    EXPECT_TRUE(testing_support::PrepareParam(param, &runtime, sessionName, kWait));
    if (made->Create(param) != 1) {
      ADD_FAILURE() << "session not created: " << param->error;
      return nullptr;
    }
    if (created) created(made.get());
    int error = 0;
    session_ = made.get();
    EXPECT_EQ(runtime.agentRegistry.Add(made.release(), 0, kWait, &error), 1) << error;
    EXPECT_EQ(CLWAgent::PostMessage(session_, AM_ACTIVATE, 0, nullptr, kWait), 1);
    EXPECT_EQ(CLWAgent::PostMessage(session_, AM_TICK, 0, nullptr, kWait), 1);
    return static_cast<Session*>(session_);
  }
  // Stops and deletes the session (and so its step agents and its own data set).
  void RemoveSession() {
    if (session_ == nullptr) return;
    int error = 0;
    runtime.agentRegistry.Remove(session_, kWait, &error);
    CLWAgent::Destroy(session_);
    session_ = nullptr;
    // A later session may get the same address: its end reports must not meet this one's.
    idle->log.Clear();
  }
  // The session's one end report to IDLE: 8 or 10, -1 when none came.
  int32_t WaitForEnd() {
    const auto param = reinterpret_cast<intptr_t>(session_);
    const auto isEnd = [param](const loop_testing::Handled& e) {
      return (e.code == kReportSchedulerEnded || e.code == kReportSchedulerFailed) &&
             e.parameter == param;
    };
    if (!idle->log.WaitForEntry(isEnd)) return -1;
    int32_t code = -1;
    for (const auto& e : idle->log.Entries()) {
      if (isEnd(e)) code = e.code;
    }
    return code;
  }
  template <typename T>
  T ReadOwn(LWDataSetChannel channel) {
    T value{};
    SLWDataSetHold hold(session_->pOwnDs, false, frontend.get(), kWait);
    session_->pOwnDs->ReadLocked(frontend.get(), channel, &value);
    return value;
  }
  // The front end answers an interaction of relay.
  void Answer(CLWAgent* relay, int32_t notify) {
    CLWDataSet* gui = nullptr;
    ASSERT_EQ(runtime.dataSetRegistry.FindByName(relay->name, &gui, kWait, nullptr), 1);
    SLWDataSetHold hold(gui, true, frontend.get(), kWait);
    EXPECT_EQ(gui->WriteLocked(frontend.get(), kChannelGuiNotify, &notify), 1);
    const int32_t origin = kOriginFrontend;
    gui->WriteLocked(frontend.get(), kChannelGuiReply, &origin);
    hold.Unlock(true);
  }

  lw::RuntimeAgentPlacement placement{&runtime};
  registry_testing::MessageLog frontendLog;
  std::unique_ptr<testing_support::TestAgent> frontend;
  loop_testing::TestScheduler* idle = nullptr;
  std::vector<int32_t> shared;

 private:
  CLWSessionAgent* session_ = nullptr;
};

}  // namespace LWRunTimeEnvironement::session_testing
