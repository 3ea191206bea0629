// The pre-calibration parameters step on real threads through the helper creator, with the real
// GUI relay: the message mode's answers, and the correction mode's preview masks pushed into a
// display's data set and taken back at the end.
#include "core/steps/helper/calib_helper_step.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/agents/agent_factory.h"
#include "core/api/frontend_messages.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/steps/frame/step_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kWait;

// Runs the helper step against the fixture's session. A test that calls AddDisplay first gets one
// display data set, which StartHelper then names in the step's parameter; without it display stays
// null and the step starts with no display entries.
class CalibHelperTest : public step_testing::StepFixture<CLWDS_MultiCalib> {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterStepClasses(), 1);
    StepFixture::SetUp();
  }
  void TearDown() override {
    // The order matters: the agents stop before the display's data set leaves the registry and is
    // deleted, since a step still running could be using it. If the removal yields nothing,
    // removed stays null and the delete does nothing.
    int error = 0;
    if (display != nullptr) {
      session->processAgents.StopAll(kWait);
      CLWDataSet* removed = nullptr;
      runtime.dataSetRegistry.RemoveById(display->entityId, &removed, kWait, &error);
      delete removed;
    }
    StepFixture::TearDown();
    UnregisterAgentClass("CLWPA_CalibHelper");
    UnregisterAgentClass("CLWPA_CalibDevSel");
  }
  CLWAgent* StartHelper(int32_t mode) {
    return StartStepMadeBy([&](CLWAgent** step, int* error) {
      CLWPAP_CalibHelper param;
      param.tHelperMode = mode;
      param.idTargetSet = sessionSet->entityId;
      param.idGuiSet = GuiId();
      if (display != nullptr) {
        SLWStepDeviceEntry entry{};
        // Display id 1 pairs with the session entry made by AddEntry(1, ...); an entry for another
        // id has no display data set behind it.
        entry.words[kDisplayEntryId] = 1;
        entry.words[kDisplayEntryDataSet] = display->entityId;
        param.vEntries.PushBack(entry);
      }
      return session->CreateCalibHelperAgent("PA_PRECALIB_PARAM_MC", &param, step, error);
    });
  }
  void AddDisplay() {
    auto made = std::make_unique<CLWDS_LWCorrection>();
    CLWDataSetCreateParam param;
    ASSERT_EQ(CLWAgent::InitDataSetParam("DISPLAY_1", &param, session), 1);
    ASSERT_EQ(made->Create(&param), 1);
    // The plain pointer is taken before release() empties made. From the Add on, the registry
    // holds the data set, and TearDown takes it out again and deletes it.
    display = made.get();
    int error = 0;
    ASSERT_EQ(runtime.dataSetRegistry.Add(made.release(), kWait, &error), 1) << error;
  }
  // A correction entry of the session for that display, its mapping 8 x 8 grey of that value
  // (none for a negative value).
  lw::SLWMaskLayer* AddEntry(int32_t displayId, int mappingValue) {
    auto* entry = new lw::SLWMaskLayer;
    entry->displayId = displayId;
    if (mappingValue >= 0) {
      lw::SLWImageDesc desc;
      EXPECT_EQ(lw::SLWImageDesc::Set(&desc, "m", 8, 8, lw::LW_PF_GREY8, 1, 0, 0, 0), 1);
      EXPECT_EQ(lw::SLWImage::Create(&entry->mask.MaskBmp, &desc, 0), 1);
      // A grey pixel is one byte here, so filling the plane bytewise gives each pixel the mapping
      // value.
      std::memset(entry->mask.MaskBmp.planes[0]->data, mappingValue,
                  entry->mask.MaskBmp.planes[0]->size);
    }
    sessionSet->corrections.PushBack(entry);
    return entry;
  }

  CLWDS_LWCorrection* display = nullptr;
};

TEST_F(CalibHelperTest, TheMessageModeEndsOnTheUsersAnswer) {
  const struct {
    int32_t notify;
    int32_t report;
    int32_t exit;
  } cases[] = {{LW_NOTIFY_NEXT, AM_CHILD_DONE, 0}, {LW_NOTIFY_BACK, AM_CHILD_FAILED, kErrStepBack}};
  for (const auto& c : cases) {
    // The frontend log grows across the cases, so the wait asks for one message more than before;
    // otherwise the first case's message would satisfy the second one.
    const size_t begun = frontendLog.Count(lw::WM_LW_INTERACTION_BEGIN, 9);
    CLWAgent* step = StartHelper(CLWPA_CalibHelper::kModeMessage);
    ASSERT_NE(step, nullptr);
    ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, begun + 1, 9));
    FrontendWrites(c.notify);
    EXPECT_EQ(WaitForEnd(step), c.report);
    EXPECT_EQ(step->exitCode, c.exit);
    ASSERT_EQ(session->processAgents.StopAll(kWait), 1);
    session->log.Clear();
  }
}

TEST_F(CalibHelperTest, TheCorrectionModeWithoutDisplaysFails) {
  CLWAgent* step = StartHelper(CLWPA_CalibHelper::kModeCorrections);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
  // No answer is written in this test: without display entries the step fails by itself and waits
  // for nobody.
  EXPECT_EQ(step->exitCode, 7);
}

TEST_F(CalibHelperTest, PreviewMasksReachTheDisplayAndGoAtTheEnd) {
  AddDisplay();
  // The two entries cover both mappings: blank has none, masking has one that is all zero. Only
  // display 1 is in the step's parameter, so a single entry may arrive at the display.
  lw::SLWMaskLayer* blank = AddEntry(1, -1);
  lw::SLWMaskLayer* masking = AddEntry(2, 0);
  blank->stateBits = lw::kLayerChangedMask;
  masking->stateBits = lw::kLayerChangedMask;
  masking->value = 5;
  CLWAgent* step = StartHelper(CLWPA_CalibHelper::kModeCorrections);
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_CalibHelper::kInteractionCorrections));
  {
    // The hold ends with this block, before the answer is written, so it cannot stand in the way
    // of the step while it takes the preview back.
    SLWDataSetHold hold(display, false, frontend.get(), kWait);
    ASSERT_EQ(display->entries.count, 1) << "the display's entry arrived";
    const lw::SLWMaskLayer* shown = display->entries.head;
    EXPECT_EQ(shown->displayId, 1);
    ASSERT_GT(shown->image.planes.count, 0) << "its preview mask is the white mapping";
    // The entry was added without a mapping, so this 128 wide image comes from the step itself.
    EXPECT_EQ(shown->image.desc.Width, 128);
    EXPECT_EQ(shown->image.planes[0]->data[0], 255);
  }
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  SLWDataSetHold hold(sessionSet, false, frontend.get(), kWait);
  EXPECT_EQ(blank->image.planes.count, 0) << "the preview mask is taken back";
  EXPECT_EQ(masking->image.planes.count, 0);
  EXPECT_EQ(masking->value, 0);
  EXPECT_EQ(blank->stateBits & lw::kLayerChangedMask, 0u) << "a white mapping masks nothing";
  EXPECT_NE(masking->stateBits & lw::kLayerChangedMask, 0u);
  EXPECT_EQ(blank->mask.MaskBmp.desc.Width, 128) << "the white mapping stays";
}

}  // namespace
}  // namespace LWRunTimeEnvironement
