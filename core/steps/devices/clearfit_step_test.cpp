// The Clearfit settings step on real threads through its creator, with the real GUI relay: the
// message before the dialog, the choices stored as the user makes them, and blocks it leaves
// alone.
#include "core/steps/devices/clearfit_step.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/api/frontend_messages.h"
#include "core/steps/frame/step_test_support.h"
#include "core/steps/helper/calib_helper_step.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kWait;

class ClearfitTest : public step_testing::StepFixture<CLWDS_SingleCalib> {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterStepClasses(), 1);
    StepFixture::SetUp();
  }
  void TearDown() override {
    session->processAgents.StopAll(kWait);
    StepFixture::TearDown();
    for (const char* name : {"CLWPA_CalibHelper", "CLWPA_CalibDevSel", "CLWPA_Clearfit"}) {
      UnregisterAgentClass(name);
    }
  }
  CLWAgent* Start(int32_t idGui) {
    return StartStepMadeBy([&](CLWAgent** step, int* error) {
      CLWPAP_Clearfit param;
      param.idTargetSet = sessionSet->entityId;
      param.idGuiSet = idGui;
      return session->CreateClearfitAgent("PA_CLEARFIT_SC", &param, step, error);
    });
  }
  void SetRecord(int32_t word, std::array<uint8_t, 8> value) {
    SLWDataSetHold hold(sessionSet, true, frontend.get(), kWait);
    sessionSet->value.iWord0 = word;
    std::memcpy(sessionSet->value.value, value.data(), value.size());
  }
  std::array<uint8_t, 8> Choices() {
    std::array<uint8_t, 8> out{};
    SLWDataSetHold hold(sessionSet, false, frontend.get(), kWait);
    std::memcpy(out.data(), sessionSet->value.value, out.size());
    return out;
  }
  // The front end's block of the two choices (or of fewer bytes).
  void ChangeChoices(std::vector<uint8_t> work) {
    lw::SLWUMA_GUICtrlData block;
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, 8, nullptr, 0), 1);
    ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(&block, static_cast<uint32_t>(work.size()), work.data()),
              1);
    ChangeMember(0, &block);
    block.Free();
  }
  static constexpr int32_t kDialog = CLWPA_Clearfit::kInteractionSettings;
};

TEST_F(ClearfitTest, WithoutAGuiItEndsAtOnceAndWritesNothing) {
  SetRecord(0, {5, 6});
  CLWAgent* step = Start(-1);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  EXPECT_EQ(Choices(), (std::array<uint8_t, 8>{5, 6}));
}

TEST_F(ClearfitTest, AMissingTargetIsRefused) {
  CLWAgent* step = nullptr;
  int error = 0;
  CLWPAP_Clearfit param;
  param.idGuiSet = GuiId();
  EXPECT_NE(session->CreateClearfitAgent("PA_CLEARFIT_SC", &param, &step, &error), 1);
  EXPECT_EQ(step, nullptr);
}

// Each choice is stored as it is made; a block too short changes nothing (one of another type
// the GUI data set already refuses).
TEST_F(ClearfitTest, TheChoicesAreStoredAsTheUserMakesThem) {
  CLWAgent* step = Start(GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, kDialog));
  ChangeChoices({1, 0, 0, 0, 2, 0, 0, 0});
  ChangeChoices({9, 9, 9, 9});
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  EXPECT_EQ(Choices(), (std::array<uint8_t, 8>{1, 0, 0, 0, 2, 0, 0, 0}));
}

// A record whose first word is set shows the message first; next opens the dialog, back there
// goes back.
TEST_F(ClearfitTest, ARecordWithItsWordSetShowsTheMessageFirst) {
  SetRecord(1, {});
  CLWAgent* step = Start(GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 9));
  EXPECT_EQ(SessionCommand().code, CLWPA_Clearfit::kMessageCode);
  EXPECT_EQ(SessionCommand().kind, CLWPA_Clearfit::kMessageKind);
  EXPECT_EQ(frontendLog.Count(lw::WM_LW_INTERACTION_BEGIN, kDialog), 0u);
  FrontendWrites(LW_NOTIFY_NEXT);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, kDialog));
  FrontendWrites(LW_NOTIFY_BACK);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
