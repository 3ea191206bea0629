// The session frame with a test session on real threads: a recording root scheduler "IDLE" and
// the shared data sets it would keep, the real GUI relays the session makes, scripted step agents
// created through the device-selection creator, and the test answering as the front end.
#include "core/sessions/frame/session_agent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/loop_test_support.h"
#include "core/agents/process_agent_params.h"
#include "core/agents/registry_test_support.h"
#include "core/agents/scheduler_params.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/gui_relay.h"
#include "core/api/startup/frontend_object.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/sessions/frame/session_test_support.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

using registry_testing::kWait;

// What the scripted steps end with, one entry per step run in order (0 done, else that error).
struct Script {
  std::mutex mutex;
  std::vector<int32_t> outcomes;
  size_t next = 0;
  // The action of workflow step 2: 0 a second step agent, 1 a device request, 2 a second step
  // agent that cycles until it is stopped.
  int stepTwo = 0;
  int32_t Take() {
    std::lock_guard<std::mutex> lock(mutex);
    return next < outcomes.size() ? outcomes[next++] : 0;
  }
  // The step that cycles on, once it cycles.
  CLWAgent* running = nullptr;
  std::condition_variable cycling;
  void Cycling(CLWAgent* step) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      running = step;
    }
    cycling.notify_all();
  }
  // The cycling step deactivated, halted.
  bool deactivated = false, halted = false;
  void Note(const CLWAgent* step, bool* what) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (step != running) return;
      *what = true;
    }
    cycling.notify_all();
  }
  bool WaitFor(const bool* what) {
    std::unique_lock<std::mutex> lock(mutex);
    return cycling.wait_for(lock, std::chrono::milliseconds(kWait), [&] { return *what; });
  }
  CLWAgent* WaitForCycling() {
    std::unique_lock<std::mutex> lock(mutex);
    cycling.wait_for(lock, std::chrono::milliseconds(kWait), [&] { return running != nullptr; });
    return running;
  }
};
Script* gScript = nullptr;

class ScriptedStep : public CLWStepAgent {
 public:
  ScriptedStep() : CLWStepAgent(30) {}
  static CLWAgent* Make() { return new ScriptedStep; }
  int OnCreate(CLWParam* param) override {
    auto* p = static_cast<CLWPAP_CalibDevSel*>(param);
    if (BindSession(p->idSessionSet, &p->error) != 1) return -1;
    BeginCycles();
    return 1;
  }
  int Halt(uint32_t haltTimeout) override {
    if (gScript != nullptr) gScript->Note(this, &gScript->halted);
    return CLWStepAgent::Halt(haltTimeout);
  }
  int OnDeactivate(int* error) override {
    if (gScript != nullptr) gScript->Note(this, &gScript->deactivated);
    return CLWStepAgent::OnDeactivate(error);
  }

 protected:
  int OnCycle(int* error) override {
    if (gScript->stepTwo == 2 && std::strcmp(name, "PA_PRECALIB_SC") == 0) {
      gScript->Cycling(this);
      return 1;
    }
    const int32_t outcome = gScript->Take();
    if (outcome == 0) return 0;
    *error = outcome;
    return -1;
  }
};

// MANAGE_INTERN as far as the sessions use it: the last device request.
class InternStandIn : public CLWDataSet {
 public:
  int ReadChannel(LWDataSetChannel, void*, CLWAgent*) override { return -1; }
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent*) override {
    if (channel != kChannelHandOverRequest || source == nullptr) return -1;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      last_ = *static_cast<const SLWHandOverRequest*>(source);
      ++requests_;
    }
    changed_.notify_all();
    return 1;
  }
  // Waits until count requests were written; the last one, idAgent -1 after the time-out.
  SLWHandOverRequest WaitForRequests(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(kWait),
                           [&] { return requests_ >= count; })) {
      return SLWHandOverRequest{};
    }
    return last_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int requests_ = 0;
  SLWHandOverRequest last_;
};

const SLWSessionIdentity kTestIdentity{CLWSAP_SingleCalib::kType, 22,           6,
                                       "GUICTRLSTD_SC",           "GUICTRL_SC", 16};

class TestSession : public CLWSessionAgent {
 public:
  TestSession() : CLWSessionAgent(kTestIdentity) {}

 protected:
  CLWDataSet* MakeOwnDataSet() override { return new (std::nothrow) CLWDS_SingleCalib; }
  int32_t LastStep() const override { return 3; }
  int RunStepAction(int32_t workflowStep, int* error) override {
    switch (workflowStep) {
      case 0:
        return RunFirstStep(error);
      case 1:
        ResetProgress();
        return StartScriptedStep("PA_CALIBDEVSEL_SC", error);
      case 2:
        SetProgress(40);
        if (gScript->stepTwo == 1) return RequestSharedDevice(4711, error);
        return StartScriptedStep("PA_PRECALIB_SC", error);
      default:
        return 1;
    }
  }

 private:
  int StartScriptedStep(const char* stepName, int* error) {
    const int32_t gui = (fRunFlags & kRunInteractive) != 0 ? GuiDataSetId() : -1;
    return StartStepAgent(
        [&](CLWAgent** agent, int* e) {
          return CreateCalibDevSelAgent(stepName, OwnDataSetId(), OwnDataSetId(), gui, agent, e);
        },
        nullptr, nullptr, error);
  }
};

class SessionAgentTest : public session_testing::SessionRuntimeTest {
 protected:
  void SetUp() override {
    gScript = &script;
    int error = 0;
    ASSERT_EQ(RegisterAgentConstructor("CLWPA_CalibDevSel", &ScriptedStep::Make, nullptr, &error),
              1);
    StartRuntime();
    AddShared<testing::TestDataSet>(kDataSetNameLimitedResources);
    AddShared<testing::TestDataSet>(kDataSetNameAbstractResources);
    intern = AddShared<InternStandIn>(kDataSetNameInternManage);
  }
  void TearDown() override {
    StopRuntime();
    UnregisterAgentClass("CLWPA_CalibDevSel");
    gScript = nullptr;
  }
  void StartSession(int32_t runFlags) {
    CLWSAP_SingleCalib param;
    param.fRunFlags = runFlags;
    session = StartSessionAgent<TestSession>(&param);
    ASSERT_NE(session, nullptr);
  }
  void RemoveSession() {
    SessionRuntimeTest::RemoveSession();
    session = nullptr;
  }

  Script script;
  InternStandIn* intern = nullptr;
  TestSession* session = nullptr;
};

TEST_F(SessionAgentTest, CreationRefusesAnotherParameterAndMissingSharedDataSets) {
  TestSession other;
  CLWSAP_RoundCaveCalib wrong;
  ASSERT_TRUE(testing_support::PrepareParam(&wrong, &runtime, "SA_SINGLECALIB", kWait));
  EXPECT_EQ(other.Create(&wrong), -1);
  EXPECT_EQ(wrong.error, lw::kErrWrongParameterType);

  CLWDataSet* removed = nullptr;
  int error = 0;
  ASSERT_EQ(runtime.dataSetRegistry.RemoveById(intern->entityId, &removed, kWait, &error), 1);
  shared.pop_back();
  delete removed;
  TestSession missing;
  CLWSAP_SingleCalib param;
  ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, "SA_SINGLECALIB", kWait));
  EXPECT_EQ(missing.Create(&param), -1);
  EXPECT_EQ(param.error, lw::kErrDataSetBusy);
}

TEST_F(SessionAgentTest, TheRunFlagsDecideWhichRelaysExist) {
  for (int32_t flags : {0, kRunFrontend | kRunInteractive}) {
    SCOPED_TRACE(flags);
    script.stepTwo = 1;  // waits at the device request
    StartSession(flags);
    // The relays are made when the session starts.
    EXPECT_NE(session->agentGui, nullptr);
    EXPECT_NE(session->dsGui, nullptr);
    EXPECT_EQ(session->agentGuiStd != nullptr, flags != 0);
    EXPECT_EQ(session->linkGuiStd != nullptr, flags != 0);
    RemoveSession();
  }
}

TEST_F(SessionAgentTest, TheStepTableRunsToTheEndWithTheStandardInteractionOpen) {
  StartSession(kRunFrontend | kRunInteractive);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, kInteractionSessionStandard));
  EXPECT_EQ(WaitForEnd(), kReportSchedulerEnded);
  EXPECT_EQ(session->exitCode, 0);
  EXPECT_EQ(session->stepCounters[1], 1);
  EXPECT_EQ(session->stepCounters[2], 1);
  const auto info = ReadOwn<lw::SLWSessionStart>(kChannelSessionStart);
  EXPECT_EQ(info.ownerId, session->entityId);
  EXPECT_EQ(info.processKind, 6);
  EXPECT_EQ(info.fOptions, kRunFrontend | kRunInteractive);
  EXPECT_EQ(ReadOwn<lw::SLWSessionProgress>(kChannelProgress).position, 40);
}

TEST_F(SessionAgentTest, BackFromASecondStepRunsTheFirstAgain) {
  script.outcomes = {0, kErrStepBack, 0, 0};
  StartSession(0);
  EXPECT_EQ(WaitForEnd(), kReportSchedulerEnded);
  EXPECT_EQ(session->stepCounters[1], 2);
  EXPECT_EQ(session->stepCounters[2], 2);
}

TEST_F(SessionAgentTest, AFailedStepShowsItsMessageOrEndsTheSessionWithoutFrontEnd) {
  script.outcomes = {kErrStepAborted};
  StartSession(0);
  EXPECT_EQ(WaitForEnd(), kReportSchedulerFailed);
  EXPECT_EQ(session->exitCode, kErrStepAborted);
  RemoveSession();

  script.outcomes = {kErrStepAborted};
  script.next = 0;
  StartSession(kRunFrontend);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, kInteractionSessionStandard));
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, kInteractionMessage));
  const auto message = ReadOwn<SLWCommandPair>(kChannelCommandCode);
  EXPECT_EQ(message.code, kErrStepAborted);
  EXPECT_EQ(message.kind, 5);
  // The front end closes the session's dialog: the session ends normally.
  Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(), kReportSchedulerEnded);
}

TEST_F(SessionAgentTest, ADeviceRequestHoldsTicksUntilIdleAnswers) {
  script.stepTwo = 1;
  StartSession(0);
  const SLWHandOverRequest request = intern->WaitForRequests(1);
  EXPECT_EQ(request.idAgent, 4711);
  EXPECT_EQ(request.pRequester, session);
  EXPECT_EQ(request.words[1], 2);
  // While the request is open ticks are held back: no cycle runs the step machine.
  ASSERT_EQ(CLWAgent::PostMessage(session, AM_TICK, 0, nullptr, kWait), 1);
  // Refused or busy at workflow step 2: back to the device selection, which runs again.
  ASSERT_EQ(CLWAgent::PostMessage(session, AM_DEVICE_REFUSED, 0, nullptr, kWait), 1);
  EXPECT_EQ(intern->WaitForRequests(2).idAgent, 4711);
  EXPECT_EQ(session->stepCounters[1], 2);
  ASSERT_EQ(CLWAgent::PostMessage(session, AM_DEVICE_BUSY, 0, nullptr, kWait), 1);
  EXPECT_EQ(intern->WaitForRequests(3).idAgent, 4711);
  EXPECT_EQ(session->stepCounters[1], 3);
}

TEST_F(SessionAgentTest, ALostRelayEndsTheSessionWithFailure) {
  script.stepTwo = 1;
  StartSession(kRunFrontend);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, kInteractionSessionStandard));
  lw::SLWCompletion completion;
  ASSERT_EQ(completion.Create(nullptr), 1);
  completion.timeout = kWait;
  completion.tag = session->agentGui;
  ASSERT_EQ(CLWAgent::PostMessage(session, AM_DETACH_AGENT, reinterpret_cast<intptr_t>(&completion),
                                  nullptr, kWait),
            1);
  EXPECT_EQ(WaitForEnd(), kReportSchedulerFailed);
}

TEST_F(SessionAgentTest, AStepWhoseLoopThrewEndsTheSessionAndIsReportedToIdle) {
  script.stepTwo = 1;  // the session waits at its device request
  StartSession(0);
  ASSERT_EQ(intern->WaitForRequests(1).idAgent, 4711);
  const auto failed = reinterpret_cast<intptr_t>(frontend.get());  // stands in for the step
  ASSERT_EQ(CLWAgent::PostMessage(session, AM_CHILD_EXCEPTION, failed, nullptr, kWait), 1);
  EXPECT_EQ(WaitForEnd(), kReportSchedulerFailed) << "no message can be shown without front end";
  EXPECT_EQ(session->exitCode, kErrSessionChildFailed);
  EXPECT_TRUE(idle->log.WaitForEntry([failed](const loop_testing::Handled& e) {
    return e.code == kReportChildException && e.parameter == failed;
  }));
}

// The step's relay ends while the second step cycles, and IDLE does what it does with an ended
// interface agent (stops it, then detaches it from every agent): the session ends with failure
// (62 in its own loop) and deactivates the step; removed as IDLE removes an ended session, it
// stops the step and waits for its thread.
TEST_F(SessionAgentTest, TheRelayEndingMidStepEndsTheSessionAndItsStep) {
  script.stepTwo = 2;
  StartSession(kRunFrontend | kRunInteractive);
  CLWAgent* step = script.WaitForCycling();
  ASSERT_NE(step, nullptr);
  CLWAgent* relay = session->agentGui;
  ASSERT_NE(relay, nullptr);
  int error = 0;
  ASSERT_EQ(runtime.deviceAgentRegistry.RemoveAndStop(relay, kWait, &error), 1) << error;
  ASSERT_EQ(relay->LoadActivity(), kActivityNotRunning) << "the relay's thread ended";
  ASSERT_EQ(runtime.frontend.DetachAgentEverywhere(relay, idle, kWait), 1);
  EXPECT_EQ(WaitForEnd(), kReportSchedulerFailed);
  EXPECT_EQ(session->agentGui, nullptr) << "the relay is let go";
  EXPECT_TRUE(script.WaitFor(&script.deactivated)) << "the step is deactivated";
  CLWAgent::Destroy(relay);
  RemoveSession();
  EXPECT_TRUE(script.WaitFor(&script.halted)) << "the step is stopped";
}

}  // namespace
}  // namespace LWRunTimeEnvironement
