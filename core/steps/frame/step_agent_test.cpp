// The step frame with a test step on real threads: a scheduler of the runtime creates it through
// the device-selection creator, its process list activates it and posts its first tick, the
// real GUI relay carries its interaction, and the test answers as the front end on the relay's
// interaction data set.
#include "core/steps/frame/step_agent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "core/agents/agent_factory.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_params.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/loop_test_support.h"
#include "core/agents/process_agent_params.h"
#include "core/agents/registry_test_support.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/gui_relay.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/steps/frame/step_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kWait;

constexpr int32_t kResultCode = 77;

struct StepScript {
  bool bAsk = true;  // step 0 opens an interaction; else it is done at once
  CLWStepAgent::AnswerForm form = CLWStepAgent::AnswerForm::kMessage;
  // Atomic because the step counts on its agent's thread while the test resets and reads the
  // counters.
  std::atomic<int> cycles{0};
  std::atomic<int> applied{0};
};
// Make takes no argument, so a new step finds its test's script through this pointer, which must
// be set before a step is constructed.
StepScript* gScript = nullptr;

class TestStep : public CLWStepAgent {
 public:
  // The form is taken once here, so a test sets script.form before StartStep; a later change
  // reaches only steps created after it.
  TestStep() : CLWStepAgent(30) { answerForm = gScript->form; }
  static CLWAgent* Make() { return new TestStep; }

  // The || chain stops at the first set that does not bind with 1, and the step then refuses its
  // creation without beginning its cycles.
  int OnCreate(CLWParam* param) override {
    auto* p = static_cast<CLWPAP_CalibDevSel*>(param);
    CLWDataSet* resources = nullptr;
    if (BindSession(p->idSessionSet, &p->error) != 1 ||
        BindDataSet(p->idResourceSet, true, &resources, &p->error) != 1 ||
        BindGui(p->idGuiSet, &p->error) != 1) {
      return -1;
    }
    BeginCycles();
    return 1;
  }

 protected:
  // Returning 0 ends the step as done, which the first test checks; otherwise the cycle opens an
  // interaction with one member, the session set's command channel.
  int OnCycle(int* error) override {
    ++gScript->cycles;
    if (!gScript->bAsk) return 0;
    const SLWGuiDataEntry member = MakeGuiMember(1, pSessionSet, kChannelCommandCode, true);
    return OpenInteraction(9, &member, 1, 1, true, error);
  }
  // Counts only a change to member 0 of type 1, the one member OnCycle offers and the type the
  // test builds, so a wrong index or type shows up as a missing count.
  int ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data, CLWDataSet*) override {
    if (member == 0 && data.type == 1) ++gScript->applied;
    return 1;
  }
  int WriteResults(CLWDataSet* session) override {
    const SLWCommandPair pair{kResultCode, 5};
    return session->WriteLocked(this, kChannelCommandCode, &pair);
  }
};

class StepAgentTest : public step_testing::StepFixture<> {
 protected:
  // Script pointer and class registration come before the base set-up, and TearDown drops them
  // only after the base has finished, so that a step created or still running in between finds
  // both.
  void SetUp() override {
    gScript = &script;
    int error = 0;
    ASSERT_EQ(RegisterAgentConstructor("CLWPA_CalibDevSel", &TestStep::Make, nullptr, &error), 1);
    StepFixture::SetUp();
  }
  void TearDown() override {
    StepFixture::TearDown();
    UnregisterAgentClass("CLWPA_CalibDevSel");
    gScript = nullptr;
  }
  CLWAgent* StartStep(int32_t idGui, const char* name = "PA_CALIBDEVSEL_SC") {
    return StartStepMadeBy([&](CLWAgent** step, int* error) {
      return session->CreateCalibDevSelAgent(name, sessionSet->entityId, sessionSet->entityId,
                                             idGui, step, error);
    });
  }

  StepScript script;
};

// With the GUI id -1 the step has no relay: BindGui has to accept that id, and with bAsk off no
// interaction is opened.
TEST_F(StepAgentTest, ComputingAtOnceEndsDoneWithItsResultsWritten) {
  script.bAsk = false;
  CLWAgent* step = StartStep(-1);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  EXPECT_EQ(SessionCommand().code, kResultCode);
  EXPECT_EQ(step->LoadStep(), 0) << "the workflow step is reset at the end";
}

// Each answer of the front end, in both answer forms.
TEST_F(StepAgentTest, TheFrontEndsAnswerEndsTheStep) {
  struct Case {
    int32_t notify;
    int32_t report;
    int32_t exit;
  };
  // Back and abort both report AM_CHILD_FAILED, so only the exit code tells them apart.
  const Case cases[] = {{LW_NOTIFY_NEXT, AM_CHILD_DONE, 0},
                        {LW_NOTIFY_BACK, AM_CHILD_FAILED, kErrStepBack},
                        {LW_NOTIFY_ABORT, AM_CHILD_FAILED, kErrStepAborted}};
  for (auto form : {CLWStepAgent::AnswerForm::kMessage, CLWStepAgent::AnswerForm::kCycle}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << "form " << static_cast<int>(form) << " notify " << c.notify);
      script.form = form;
      script.cycles = 0;
      // The front end's log keeps growing over the six rounds, so each round waits for one more
      // than it found: the third starts with 2 and waits for 3.
      const size_t begun = frontendLog.Count(lw::WM_LW_INTERACTION_BEGIN);
      CLWAgent* step = StartStep(GuiId());
      ASSERT_NE(step, nullptr);
      ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, begun + 1));
      // Ticks while the dialog is open start no second interaction.
      CLWAgent::PostMessage(step, AM_TICK, 0, nullptr, kWait);
      FrontendWrites(c.notify);
      EXPECT_EQ(WaitForEnd(step), c.report);
      EXPECT_EQ(step->exitCode, c.exit);
      EXPECT_EQ(frontendLog.Count(lw::WM_LW_INTERACTION_BEGIN), begun + 1);
      EXPECT_EQ(script.cycles, 1) << "no work cycle while the dialog is open";
      // The ended step is stopped and its end report cleared, so that the next round cannot take
      // this round's report for its own.
      ASSERT_EQ(session->processAgents.StopAll(kWait), 1);
      session->log.Clear();
    }
  }
}

TEST_F(StepAgentTest, MemberChangesWhileTheDialogStaysOpenAreApplied) {
  for (auto form : {CLWStepAgent::AnswerForm::kMessage, CLWStepAgent::AnswerForm::kCycle}) {
    script.form = form;
    script.applied = 0;
    const size_t begun = frontendLog.Count(lw::WM_LW_INTERACTION_BEGIN);
    CLWAgent* step = StartStep(GuiId());
    ASSERT_NE(step, nullptr);
    ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, begun + 1));
    lw::SLWUMA_GUICtrlData member;
    const SLWCommandPair pair{3, 5};
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&member, 1, &pair, sizeof pair), 1);
    // The first write leaves the dialog open and only delivers the changed member; the second,
    // with LW_NOTIFY_NEXT, ends the step. A count of 1 shows that the closing answer applies
    // nothing again.
    FrontendWrites(LW_NOTIFY_OPEN, &member);
    member.Free();
    FrontendWrites(LW_NOTIFY_NEXT);
    EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
    EXPECT_EQ(script.applied, 1);
    ASSERT_EQ(session->processAgents.StopAll(kWait), 1);
    session->log.Clear();
  }
}

TEST_F(StepAgentTest, AnInteractionStillOpenAtTheRelayAbortsTheStep) {
  CLWAgent* first = StartStep(GuiId());
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN));
  CLWAgent* second = StartStep(GuiId(), "PA_CALIBDEVSEL_RCC");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(WaitForEnd(second), AM_CHILD_FAILED);
  EXPECT_EQ(second->exitCode, kErrStepAborted);
  EXPECT_EQ(frontendLog.Count(lw::WM_LW_INTERACTION_BEGIN), 1u) << "no second dialog";
}

TEST_F(StepAgentTest, DeactivationWithTheDialogOpenEndsTheInteraction) {
  CLWAgent* step = StartStep(GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN));
  EXPECT_EQ(session->processAgents.DeactivateAll(kWait), 1);
  EXPECT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_END));
  // Deactivation is no outcome of the step: a sum of 0 means that neither a done nor a failed
  // report was sent.
  EXPECT_EQ(session->log.Count(AM_CHILD_DONE) + session->log.Count(AM_CHILD_FAILED), 0u);
}

TEST_F(StepAgentTest, TheRelayEndingEndsTheStepWithLinkedAgentEnded) {
  CLWAgent* step = StartStep(GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN));
  // The message names the relay by its entity id while the test leaves the relay itself running,
  // so the step reacts to the notice alone.
  CLWAgent::PostMessage(step, AM_OWNER_ENDING, relay->entityId, nullptr, kWait);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(step->exitCode, kErrStepLinkedAgentEnded);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
