// The camera and display selection step on the virtual rig: the core's device lists
// ("MANAGE_RESOURCE") hold the rig's two displays and its camera; the front end picks the
// second display and the camera in the dialog through the real relay, and next gives the
// session's selection {second display, camera, -1, 0}.
#include "core/steps/devices/calib_dev_sel_step.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "core/api/frontend_messages.h"
#include "core/steps/frame/rig_step_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kWait;

class CalibDevSelRigTest : public step_testing::RigStepFixture<CLWDS_SingleCalib> {
 protected:
  void SetUp() override {
    withDeviceAgents = false;  // the devices are chosen before any agent claims them
    RigStepFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The session's lists, as the single calibration fills them from the core's.
    SLWDeviceInfoArray displays;
    {
      SLWDataSetHold hold(&resources, false, session, kWait);
      ASSERT_EQ(resources.ReadLocked(session, kChannelDisplayResources, &displays), 1);
    }
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    for (int32_t i = 0; i < displays.count; ++i) {
      lw::SLWSessionDeviceEntry* display = sessionSet->devices.AddNew();
      ASSERT_NE(display, nullptr);
      display->device = displays.data[i];
    }
    lw::SLWSessionOutputEntry* camera = sessionSet->outputs.AddNew();
    ASSERT_NE(camera, nullptr);
    camera->iWords[4] = cameraId;
    firstDisplay = displays.data[0].resID;
  }
  int32_t firstDisplay = -1;
};

TEST_F(CalibDevSelRigTest, NextGivesTheSecondDisplayAndTheRigCamera) {
  CLWAgent* step = StartStepMadeBy([&](CLWAgent** made, int* error) {
    return session->CreateCalibDevSelAgent("PA_CALIBDEVSEL_SC", resources.entityId,
                                           sessionSet->entityId, GuiId(), made, error);
  });
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 12));
  ChangeList(1, {{firstDisplay, false}, {displayId, true}});
  ChangeList(2, {{cameraId, true}});
  FrontendWrites(LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForEnd(step), AM_CHILD_DONE) << step->exitCode;
  const std::vector<step_testing::SelectionEntry> selection = SessionSelection();
  ASSERT_FALSE(selection.empty());
  std::printf(
      "selection on the rig: %zu entries, the first {%d, %d, %d, %d} (displays %d, %d, "
      "camera %d)\n",
      selection.size(), selection[0][0], selection[0][1], selection[0][2], selection[0][3],
      firstDisplay, displayId, cameraId);
  EXPECT_EQ(selection[0], (step_testing::SelectionEntry{displayId, cameraId, -1, 0}));
}

}  // namespace
}  // namespace LWRunTimeEnvironement
