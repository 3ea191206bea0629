// The correction agent on real threads: made by its scheduler, linked to a real display output
// on the X server (the GL device), a presenter's control data set, a file loader's image data set
// as its source and "MANAGE_ABSRESOURCE". Frames reach the output's pixels; the selection, the
// pending frame, the calibration's load and write-back and the mouse edits of the grid are seen
// in the records and on the screen.
#include "core/output/correction/lw_correction_agent.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <sched.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/agents/allocation_failure_test_support.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/content_data_sets.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/registry_test_support.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/gui_relay.h"
#include "core/imaging/content/content_cache_store.h"
#include "core/imaging/grid/warp_grid_ctrl_data.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/resource_pictures.h"
#include "core/imaging/records/color_adjust_ctrl_data.h"
#include "core/imaging/records/correction_changes_test_support.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/imaging/records/edge_blend_ctrl_data.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/output/correction/lw_correction_grid_picture.h"
#include "core/output/correction/lw_correction_test_support.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_display_requests.h"
#include "core/output/render/stand_in_device_test_support.h"
#include "core/runtime/records/runtime_option_values.h"
#include "platform/gfx/xtest_keys_test_support.h"
#include "platform/os/clock.h"

// Last: the X headers define macros that the vision library's headers use as names.
#include <X11/extensions/XTest.h>

namespace LWRunTimeEnvironement {
namespace {

using correction_testing::ExpectSourceKeepsItsFrame;
using correction_testing::SolidFrame;
using output_testing::kWait;
using output_testing::ScreenPixel;
using output_testing::ScreenPixelOnce;

void AddCalibration(CLWDS_AbstractResources* compounds, CLWAgent* owner);

class CorrectionAgentTest : public correction_testing::CorrectionAgentFixture {
 protected:
  // An output on display 1 (its window shown) and, selected in the control data set, the
  // calibration of AddCalibration with the features in force and tShow show: the output.
  CLWIA_DxDisplay* ShowCalibration(uint32_t features = 0, int32_t show = 0) {
    AddCalibration(&compounds, owner.get());
    CLWIA_DxDisplay* output = MakeOutput(true);
    lw::SLWCorrectionRenderParam param;
    param.iCalibSet = 0;
    param.fFeatures = param.fFeaturesAvail = features;
    param.tMode = show;
    WriteControl(param, -1);
    return output;
  }
  // ShowCalibration's output and a correction agent started on it; null when either failed.
  CLWPA_LWCorrection* StartOnCalibration(CLWIA_DxDisplay** output, uint32_t features = 0,
                                         int32_t show = 0) {
    *output = ShowCalibration(features, show);
    return *output != nullptr ? StartOn(*output) : nullptr;
  }
  CLWPA_LWCorrection* StartKeyEditing(CLWIA_DxDisplay** output);
  // The adjustment opened through a real relay and answered (see its definition).
  void AnswerTheAdjustment(int32_t answer, int32_t endCode);
};

TEST_F(CorrectionAgentTest, CreationRefusesMissingSelectionsAndUnknownDataSets) {
  CLWIA_DxDisplay* output = MakeOutput(true);
  ASSERT_NE(output, nullptr);
  struct Case {
    const char* what;
    void (*change)(CLWPAP_LWCorrection* p);
    int error;
  };
  const Case cases[] = {
      {"neither control data set nor compound index",
       [](CLWPAP_LWCorrection* p) { p->idSessionSet = -1; }, kErrCorrBadRequest},
      {"an output data set that is not there",
       [](CLWPAP_LWCorrection* p) { p->idDisplayDS = 99999; }, lw::kErrDataSetNotFound},
      {"a GUI data set that is not there", [](CLWPAP_LWCorrection* p) { p->idGuiDS = 99998; },
       lw::kErrDataSetNotFound},
  };
  for (const Case& c : cases) {
    CLWPAP_LWCorrection p;
    ParamsFor(output, &p);
    c.change(&p);
    int error = 0;
    CLWAgent* agent = nullptr;
    EXPECT_NE(scheduler->CreateCorrectionAgent("PA_LWCORR_PRESENT", &p, &agent, &error), 1)
        << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    CLWDataSet* found = nullptr;
    EXPECT_NE(runtime.dataSetRegistry.FindByName("PA_LWCORR_PRESENT_1", &found, 100, &error), 1)
        << c.what << ": no own data set left behind";
  }
}

// The source's frame is copied into the layer: the source keeps its picture for its other readers.
TEST_F(CorrectionAgentTest, FramesReachTheOutputAndAppearOnItsDisplay) {
  CLWIA_DxDisplay* output = nullptr;
  CLWPA_LWCorrection* agent = StartOnSource(false, &output);
  ASSERT_NE(agent, nullptr);
  Display* d = screen;
  EXPECT_EQ(agent->state.idSourceSet, source.entityId);
  EXPECT_EQ(agent->OutputWidth(), 160);
  EXPECT_EQ(agent->OutputHeight(), 120);
  // Without a calibration the agent shows the identity: a 2 x 2 grid in its own data set.
  EXPECT_EQ(agent->grid.points.count, 4);
  SLWDxContent layer;
  ReadLayer(output, kChannelCalibStateA, &layer);
  EXPECT_EQ(layer.fGeometry, kGeometryCalibId) << "the activation's first geometry";
  EXPECT_EQ(layer.calibId, 0);
  EXPECT_FLOAT_EQ(layer.subRect[3], 1.0f);
  EXPECT_EQ(layer.iUploadParam, 0);

  const lw::SLWImageBuffer* sent = PublishFrame(0x20, 0xC0, 0x40);
  Settle(agent);
  ExpectSourceKeepsItsFrame(&source, owner.get(), sent, 0x20, 0xC0, 0x40, "after the frame");
  for (const auto& [x, y] : {std::pair{200, 0}, std::pair{359, 119}, std::pair{280, 60}}) {
    EXPECT_EQ(ScreenPixelOnce(d, x, y, 0x20C040u), 0x20C040u) << x << "," << y;
  }
  EXPECT_TRUE(frontendLog.WaitFor(lw::WM_LW_PRESENTER_SOURCE, 1))
      << "the front end hears of the notified frame";

  // The next frame comes through the same buffer.
  PublishFrame(0xA0, 0x10, 0x30);
  Settle(agent);
  EXPECT_EQ(ScreenPixelOnce(d, 280, 60, 0xA01030u), 0xA01030u);
}

TEST_F(CorrectionAgentTest, AReferencedFrameIsNoLongerReferencedOnceTheOutputReadIt) {
  CLWIA_DxDisplay* output = nullptr;
  CLWPA_LWCorrection* agent = StartOnSource(true, &output);
  ASSERT_NE(agent, nullptr);
  Display* d = screen;
  PublishFrame(0x30, 0x60, 0x90);
  const lw::SLWImageBuffer* sent = lw::SLWImage::GetFirstPlane(&source.image);
  Settle(agent);
  EXPECT_EQ(ScreenPixelOnce(d, 280, 60, 0x306090u), 0x306090u);
  SLWDxContent layer;
  ReadLayer(output, kChannelCalibStateA, &layer);
  EXPECT_EQ(layer.tSource, kContentSourceImageObject);
  EXPECT_EQ(layer.pImageObject, nullptr) << "no address left after the output's read";
  SLWDataSetHold hold(&source, false, owner.get(), kWait);
  EXPECT_EQ(lw::SLWImage::GetFirstPlane(&source.image), sent) << "referenced, not exchanged";
}

// tShow 4: the grid picture goes into the overlay layer and the source's frames keep flowing.
TEST_F(CorrectionAgentTest, TheGridOverContentKeepsTheFramesFlowing) {
  CLWIA_DxDisplay* output = nullptr;
  CLWPA_LWCorrection* agent = StartOnSource(false, &output, 4);
  ASSERT_NE(agent, nullptr);
  PublishFrame(0x40, 0x80, 0x20);
  Settle(agent);
  EXPECT_EQ(ScreenPixelOnce(screen, 280, 60, 0x408020u), 0x408020u);
  SLWDxContent overlay;
  ReadLayer(output, kChannelCalibStateC, &overlay);
  EXPECT_EQ(overlay.image.desc.Width, 160) << "the grid picture at the output's size";
  EXPECT_EQ(overlay.tSource, kContentSourcePlanes);
}

// The output held by its renderer past the agent's time-out: a copy of the frame waits in the
// pending frame (the source released with its picture as it was: other readers share it, and a
// still picture is never written again) and one push shows it once the output is free.
TEST_F(CorrectionAgentTest, AFrameWhileTheOutputIsBusyWaitsAndIsShownByOnePush) {
  CLWIA_DxDisplay* output = nullptr;
  CLWPA_LWCorrection* agent = StartOnSource(false, &output);
  ASSERT_NE(agent, nullptr);
  Display* d = screen;
  CLWDataSet* outputSet = output->pOwnLink->pDataSet;
  const lw::SLWImageBuffer* sent = nullptr;
  {
    SLWDataSetHold busy(outputSet, true, owner.get(), kWait);
    ASSERT_TRUE(busy.IsHeld());
    sent = PublishFrame(0x55, 0x22, 0x33);
    // The agent gives the source back once its try of the output ran out.
    SLWDataSetHold after(&source, true, owner.get(), 4 * kWait);
    ASSERT_TRUE(after.IsHeld());
    after.Unlock(false);
    ExpectSourceKeepsItsFrame(&source, owner.get(), sent, 0x55, 0x22, 0x33,
                              "while the output is busy");
  }
  Settle(agent);
  EXPECT_EQ(ScreenPixelOnce(d, 280, 60, 0x552233u), 0x552233u) << "the push showed it";
  ExpectSourceKeepsItsFrame(&source, owner.get(), sent, 0x55, 0x22, 0x33, "after the push");
}

TEST_F(CorrectionAgentTest, TheContentCacheIsRegisteredAndItsFramesShownOnItsMessage) {
  ASSERT_EQ(lw::RegisterContentCacheStore(), 1);
  cache = std::make_unique<CLWDS_ContentCache>();
  AddDataSet(cache.get(), kDataSetNameContentCache);
  ASSERT_NO_FATAL_FAILURE(
      correction_testing::PlantCacheEntry(cache.get(), &control, owner.get(), 7));
  CLWIA_DxDisplay* output = MakeOutput(true);
  ASSERT_NE(output, nullptr);
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  WriteControl(lw::SLWCorrectionRenderParam{}, cache->entityId);
  CLWPAP_LWCorrection p;
  ParamsFor(output, &p);
  int error = 0;
  CLWPA_LWCorrection* agent = StartAgent(output, &p, &error);
  ASSERT_NE(agent, nullptr) << error;
  EXPECT_EQ(agent->bCacheRegistered, 1);
  // A producer's frame completes the agent's wait: the cache tells it (message 72). The ring
  // gives a frame once a newer one is being written: two frames.
  lw::SLWImage frame;
  SolidFrame(&frame, 0x70, 0x20, 0xB0);
  for (const uint64_t stamp : {1000u, 2000u}) {
    ASSERT_NO_FATAL_FAILURE(
        correction_testing::WriteCacheFrame(cache.get(), owner.get(), 7, &frame, stamp));
  }
  EXPECT_EQ(ScreenPixelOnce(d, 280, 60, 0x7020B0u), 0x7020B0u);
  XCloseDisplay(d);
}

// In test-image mode the content layer shows the test pattern: the standard one (4:3 for this
// output) without a pattern file of the user's.
TEST_F(CorrectionAgentTest, TestImageModeShowsTheStandardPattern) {
  CLWIA_DxDisplay* output = MakeOutput(true);
  ASSERT_NE(output, nullptr);
  WriteControl(lw::SLWCorrectionRenderParam{}, -1);
  CLWPAP_LWCorrection p;
  ParamsFor(output, &p);
  p.vOptions[kOptTestImage] = 1;
  int error = 0;
  CLWPA_LWCorrection* agent = StartAgent(output, &p, &error);
  ASSERT_NE(agent, nullptr) << error;
  const lw::SLWImageDesc* pattern = nullptr;
  const uint8_t* pixels = nullptr;
  ASSERT_EQ(lw::LoadStdTestPattern(&pattern, &pixels), 1);
  SLWDxContent layer;
  ReadLayer(output, kChannelCalibStateA, &layer);
  EXPECT_EQ(layer.image.desc.Width, pattern->Width);
  EXPECT_EQ(layer.image.desc.Height, pattern->Height);
  ASSERT_NE(lw::SLWImage::GetFirstPlane(&layer.image), nullptr);
  EXPECT_EQ(std::memcmp(lw::SLWImage::GetFirstPlane(&layer.image)->data, pixels,
                        static_cast<size_t>(pattern->BytPerBm)),
            0);
}

// The calibration of display 1 with a 3 x 3 grid, in "MANAGE_ABSRESOURCE" at index 0.
void AddCalibration(CLWDS_AbstractResources* compounds, CLWAgent* owner) {
  lw::SLWCalibData record;
  const std::u16string name = u"calibration 1";
  std::copy(name.begin(), name.end(), record.name);
  record.PrjInfo.resID = 1;
  record.PrjInfo.uidStr[0] = u'D';
  record.MethDesc.tCorrColor = 2;
  record.MethDesc.fExtCorrColor = 1;
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "map", 160, 120, 2, 1, 77, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&record.PrjBmp, &desc, 1), 1);
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&record.VCDef, 1.0f, lw::kGridTopoRegular, 0, 3, 3), 1);
  record.ScatterCalib.PushBack(new lw::SLWCalibDisplayNode());
  SLWDataSetHold hold(compounds, true, owner, kWait);
  ASSERT_TRUE(hold.IsHeld());
  ASSERT_GE(compounds->WriteLocked(owner, kChannelCalibEntry, &record), 0);
}

// One input event published by the output (the owner of its input data set).
void PostInput(CLWIA_DxDisplay* output, int32_t x, int32_t y, int32_t action, int32_t modifiers = 0,
               int32_t key = 0) {
  CLWDataSet* uci = output->pUciLink->pDataSet;
  lw::SLWInputEvent event{};
  event.position = (y << 16) | (x & 0xFFFF);
  event.action = action;
  event.modifiers = modifiers;
  event.keyCode = key;
  event.repeatCount = key != 0 ? 1 : 0;
  ASSERT_EQ(uci->Lock(true, output, kWait), 1);
  EXPECT_EQ(uci->WriteLocked(output, kChannelInputEvent, &event), 1);
  CLWDataSet::UnlockAndNotify(output, uci, nullptr, true);
}

TEST_F(CorrectionAgentTest, TheCalibrationIsShownEditedByMouseAndWrittenBack) {
  AddCalibration(&compounds, owner.get());
  CLWIA_DxDisplay* output = MakeOutput(false);
  ASSERT_NE(output, nullptr);
  lw::SLWCorrectionRenderParam param;
  param.iCalibSet = 0;
  param.fFeatures = 0x09;  // handles (0x08) in force
  param.fFeaturesAvail = 0x09;
  param.tMode = 3;
  WriteControl(param, -1);
  CLWPAP_LWCorrection p;
  ParamsFor(output, &p);
  int error = 0;
  CLWPA_LWCorrection* agent = StartAgent(output, &p, &error);
  ASSERT_NE(agent, nullptr) << error;
  EXPECT_EQ(agent->selectedResId, 1);
  ASSERT_EQ(agent->grid.points.count, 9) << "the calibration's grid";
  EXPECT_EQ(agent->bHandlesOn, 1);
  {
    CLWDataSet* own = agent->pOwnLink->pDataSet;
    SLWDataSetHold hold(own, false, owner.get(), kWait);
    lw::SLWWarpGrid published;
    ASSERT_EQ(own->ReadLocked(owner.get(), kChannelWarpGrid, &published), 1);
    EXPECT_EQ(published.points.count, 9);
    EXPECT_EQ(published.bAsGUIDefault, 1);
  }
  SLWDxContent layer;
  ReadLayer(output, kChannelCalibStateA, &layer);
  EXPECT_EQ(layer.image.desc.Width, 800) << "tShow 3: the black frame";
  ReadLayer(output, kChannelCalibStateB, &layer);
  EXPECT_EQ(layer.tSource, kOverlaySourceGrid);
  EXPECT_EQ(layer.grid.points.count, 9);
  ReadLayer(output, kChannelCalibStateC, &layer);
  EXPECT_EQ(layer.image.desc.Width, 160) << "the grid picture at the output's size";
  EXPECT_EQ(layer.image.desc.Height, 120);

  // The centre point (80, 60 on the output) is picked, pressed and dragged by (16, 12): it moves
  // by the drag over the output size.
  PostInput(output, 80, 60, 0x800);
  PostInput(output, 80, 60, 0x01);
  PostInput(output, 96, 72, 0x800);
  PostInput(output, 96, 72, 0x10);
  Settle(agent);
  EXPECT_NEAR(agent->grid.points.data[4].Position.X, 0.1f, 1e-5);
  EXPECT_NEAR(agent->grid.points.data[4].Position.Y, -0.1f, 1e-5);
  ReadLayer(output, kChannelCalibStateA, &layer);
  ASSERT_EQ(layer.grid.points.count, 9);
  EXPECT_NEAR(layer.grid.points.data[4].Position.X, 0.1f, 1e-5) << "the output draws the edit";
  {
    CLWDataSet* own = agent->pOwnLink->pDataSet;
    SLWDataSetHold hold(own, false, owner.get(), kWait);
    lw::SLWWarpGrid published;
    ASSERT_EQ(own->ReadLocked(owner.get(), kChannelWarpGrid, &published), 1);
    EXPECT_NEAR(published.points.data[4].Position.Y, -0.1f, 1e-5);
    EXPECT_EQ(published.bVolatileState, 0) << "the button came up";
  }

  // tShow 1 through the control data set: nothing in the content layer.
  param.tMode = 1;
  WriteControl(param, -1);
  // The change asks for a render (message 72), queued behind the first write-back request.
  EXPECT_EQ(Settle(agent), 0) << "written back";
  Settle(agent);
  EXPECT_EQ(agent->renderParam.tMode, 1);
  ReadLayer(output, kChannelCalibStateA, &layer);
  EXPECT_EQ(lw::SLWImage::GetFirstPlane(&layer.image), nullptr);
  {
    SLWDataSetHold hold(&compounds, false, owner.get(), kWait);
    ASSERT_NE(compounds.calibs.head, nullptr);
    const lw::SLWWarpGrid& stored = compounds.calibs.head->VCDef;
    ASSERT_EQ(stored.points.count, 9);
    EXPECT_NEAR(stored.points.data[4].Position.X, 0.1f, 1e-5) << "the edit in the record";
    EXPECT_EQ(stored.points.data[4].fUse, 0) << "without the handles' selection";
  }

  // The calibration leaves the list before the agent hears of it: the write-back finds it gone
  // (21) and drops the selection; the next has nothing to write (13).
  {
    const int32_t index = 0;
    SLWDataSetHold hold(&compounds, true, owner.get(), kWait);
    ASSERT_EQ(compounds.WriteLocked(owner.get(), kChannelRemoveCalibEntry, &index), 1);
    hold.Unlock(false);
  }
  EXPECT_EQ(Settle(agent), kErrCorrGone);
  EXPECT_EQ(Settle(agent), kErrCorrBadRequest);
  EXPECT_EQ(agent->selectedResId, -1);
}

// A write-back while another agent holds "MANAGE_ABSRESOURCE" past the agent's time-out fails
// with 19 and leaves the record as it was; once the resources are free it goes through.
TEST_F(CorrectionAgentTest, AWriteBackWhileTheCalibrationsAreHeldElsewhereFails) {
  CLWIA_DxDisplay* output = nullptr;
  CLWPA_LWCorrection* agent = StartOnCalibration(&output);
  ASSERT_NE(agent, nullptr);
  ASSERT_EQ(agent->grid.points.count, 9) << "the calibration's grid";
  {
    SLWDataSetHold busy(&compounds, true, owner.get(), kWait);
    ASSERT_TRUE(busy.IsHeld());
    // The answer comes once the agent's time-out (its scheduler's) has run out.
    EXPECT_EQ(Settle(agent, 60 * kWait), kErrCorrNotLockable);
  }
  EXPECT_EQ(Settle(agent), 0) << "written back once the resources are free";
  EXPECT_EQ(agent->selectedResId, 1) << "the selection is kept";
}

// A write-back that cannot make room for the edited grid in the record (the agent's own memory
// runs out) fails with 43 and leaves the record as it was; the next one goes through.
TEST_F(CorrectionAgentTest, AWriteBackWithoutRoomForTheGridFailsAndChangesNothing) {
  CLWIA_DxDisplay* output = nullptr;
  CLWPA_LWCorrection* agent = StartKeyEditing(&output);
  ASSERT_NE(agent, nullptr);
  {
    // F6 resamples the grid to 5 columns; the write-back behind it finds the resources busy, so
    // the record keeps its 3 x 3 grid and its room for nine points.
    SLWDataSetHold busy(&compounds, true, owner.get(), kWait);
    ASSERT_TRUE(busy.IsHeld());
    PostInput(output, 0, 0, 0, 0, 0x75);
    EXPECT_EQ(Settle(agent, 60 * kWait), kErrCorrNotLockable);
    busy.Unlock(false);
  }
  ASSERT_EQ(agent->grid.points.count, 15);
  const auto storedPoints = [&] {
    SLWDataSetHold hold(&compounds, false, owner.get(), kWait);
    return compounds.calibs.head != nullptr ? compounds.calibs.head->VCDef.points.count : -1;
  };
  {
    lw::testing_support::ScopedThreadAllocationFailure failure(agent->threadId);
    EXPECT_EQ(Settle(agent), kErrCorrRecordMissing);
  }
  EXPECT_EQ(storedPoints(), 9) << "the record as it was";
  EXPECT_EQ(Settle(agent), 0);
  EXPECT_EQ(storedPoints(), 15);
}

// tShow 2 and 5 show the test image (5 with the grid picture over it), 6 the first mask-layer
// entry's picture (the display's entry has none: the layer is emptied).
struct ShowModeCase {
  int32_t show;
  bool testImage;
  bool gridOverlay;
};

class CorrectionShowModeTest : public CorrectionAgentTest,
                               public ::testing::WithParamInterface<ShowModeCase> {};

TEST_P(CorrectionShowModeTest, TheTestImageOrTheMaskPictureIsShown) {
  const ShowModeCase c = GetParam();
  CLWIA_DxDisplay* output = nullptr;
  CLWPA_LWCorrection* agent = StartOnCalibration(&output, 0, c.show);
  ASSERT_NE(agent, nullptr);
  ASSERT_EQ(agent->renderParam.tMode, c.show);
  SLWDxContent layer;
  ReadLayer(output, kChannelCalibStateA, &layer);
  const lw::SLWImageBuffer* shown = lw::SLWImage::GetFirstPlane(&layer.image);
  if (c.testImage) {
    const lw::SLWImageBuffer* pattern = lw::SLWImage::GetFirstPlane(&agent->testImage);
    ASSERT_NE(pattern, nullptr) << "the standard pattern";
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(layer.image.desc.Width, agent->testImage.desc.Width);
    ASSERT_EQ(layer.image.desc.Height, agent->testImage.desc.Height);
    EXPECT_EQ(std::memcmp(shown->data, pattern->data,
                          static_cast<size_t>(agent->testImage.desc.BytPerBm)),
              0);
    EXPECT_EQ(layer.bAspectFromCalib, agent->renderParam.iModeValue);
  } else {
    EXPECT_EQ(shown, nullptr) << "no picture in the display's entry";
    EXPECT_EQ(layer.bAspectFromCalib, 0);
  }
  EXPECT_EQ(layer.tSource, kContentSourcePlanes);
  SLWDxContent overlay;
  ReadLayer(output, kChannelCalibStateC, &overlay);
  if (c.gridOverlay) {
    EXPECT_EQ(overlay.image.desc.Width, 160) << "the grid picture at the output's size";
  } else {
    EXPECT_EQ(lw::SLWImage::GetFirstPlane(&overlay.image), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, CorrectionShowModeTest,
                         ::testing::Values(ShowModeCase{2, true, false},
                                           ShowModeCase{5, true, true},
                                           ShowModeCase{6, false, false}),
                         [](const ::testing::TestParamInfo<ShowModeCase>& info) {
                           return "tShow" + std::to_string(info.param.show);
                         });

// The own data set's grid as its readers see it.
void ReadOwnGrid(CLWPA_LWCorrection* agent, CLWAgent* reader, lw::SLWWarpGrid* grid) {
  CLWDataSet* own = agent->pOwnLink->pDataSet;
  SLWDataSetHold hold(own, false, reader, kWait);
  ASSERT_TRUE(hold.IsHeld());
  ASSERT_EQ(own->ReadLocked(reader, kChannelWarpGrid, grid), 1);
}

// The calibration edited by key on a hidden output (no window focus to disturb the test's
// events): the agent, null when it did not start.
CLWPA_LWCorrection* CorrectionAgentTest::StartKeyEditing(CLWIA_DxDisplay** output) {
  AddCalibration(&compounds, owner.get());
  *output = MakeOutput(false);
  if (*output == nullptr) return nullptr;
  lw::SLWCorrectionRenderParam param;
  param.iCalibSet = 0;
  param.fFeatures = param.fFeaturesAvail = 0x09;
  WriteControl(param, -1);
  CLWPAP_LWCorrection p;
  ParamsFor(*output, &p);
  p.iGeomOption = 1;  // keyboard editing
  int error = 0;
  CLWPA_LWCorrection* agent = StartAgent(*output, &p, &error);
  EXPECT_NE(agent, nullptr) << error;
  if (agent == nullptr) return nullptr;
  // The agent claims the output's input at its activation; the output answers with a focus
  // event, which selects the first handle. Round trips through both queues (the output's
  // time-sync id request changes nothing) until the agent has it.
  for (int round = 0; round < 100; ++round) {
    int32_t id = -1;
    Send(*output, kAgentMsgTimeSyncId, &id);
    Settle(agent);
    if (agent->handles.handles.count > 0 && agent->handles.handles.data[0].selected == 1) break;
  }
  return agent;
}

TEST_F(CorrectionAgentTest, KeysMoveTheSelectedPointChangeTangentsAndMarkTheGrid) {
  CLWIA_DxDisplay* output = nullptr;
  CLWPA_LWCorrection* agent = StartKeyEditing(&output);
  ASSERT_NE(agent, nullptr);
  ASSERT_EQ(agent->bHandlesOn, 1);
  constexpr int32_t kShift = 0x100, kCtrl = 0x200;
  // The focus the output gave the agent selected the first handle; Shift+Tab goes to the last
  // handle, Tab from there wraps to the first.
  EXPECT_EQ(agent->handles.handles.data[0].selected, 1) << "selected when the focus came";
  PostInput(output, 0, 0, 0, kShift, 0x09);
  PostInput(output, 0, 0, 0, 0, 0x09);
  // Shift+Right moves its point by 20 pixels of 160.
  PostInput(output, 0, 0, 0, kShift, 0x27);
  PostInput(output, 0, 0, 0, 0, 0x28);  // Down: one pixel of 120
  Settle(agent);
  EXPECT_EQ(agent->handles.handles.data[0].selected, 1);
  EXPECT_NEAR(agent->grid.points.data[0].Position.X, -0.5f + 20.0f / 160.0f, 1e-5);
  EXPECT_NEAR(agent->grid.points.data[0].Position.Y, 0.5f - 1.0f / 120.0f, 1e-5);
  lw::SLWWarpGrid published;
  ReadOwnGrid(agent, owner.get(), &published);
  EXPECT_NEAR(published.points.data[0].Position.X, -0.375f, 1e-5);
  // Ctrl+Z changes only the volatile state; I toggles the interpolation.
  PostInput(output, 0, 0, 0, kCtrl, 'Z');
  Settle(agent);
  ReadOwnGrid(agent, owner.get(), &published);
  EXPECT_EQ(published.bVolatileState, 3);
  EXPECT_NEAR(published.points.data[0].Position.X, -0.375f, 1e-5);
  PostInput(output, 0, 0, 0, 0, 'I');
  Settle(agent);
  EXPECT_EQ(agent->grid.tPtInterpolate, 1);

  // Shift+press activates the selected handle without moving its point; the tangent keys then
  // change it within their limits (the point is on the left edge: A turns it down).
  const lw::SLWScreenHandle& first = agent->handles.handles.data[0];
  PostInput(output, first.centerX, first.centerY, 0x01, kShift);
  for (int i = 0; i < 25; ++i) PostInput(output, 0, 0, 0, 0, 'W');
  for (int i = 0; i < 15; ++i) PostInput(output, 0, 0, 0, 0, 'A');
  Settle(agent);
  EXPECT_EQ(agent->handles.handles.data[0].active, 1);
  EXPECT_FLOAT_EQ(agent->grid.points.data[0].TangenteX.distance, 5.0f) << "at most 5";
  EXPECT_FLOAT_EQ(agent->grid.points.data[0].TangenteX.degree, -1.0f) << "at least -1";
  EXPECT_NEAR(agent->grid.points.data[0].Position.X, -0.375f, 1e-5) << "Shift kept it";
}

// F5 to F8 resample the 3 x 3 grid through the warp mesh: F6 doubles the columns (5), F5 halves
// them (3), Shift+F8 adds one row, F7 halves the rows; a side that may not shrink stays.
TEST_F(CorrectionAgentTest, TheFunctionKeysResampleTheGridThroughTheWarpMesh) {
  CLWIA_DxDisplay* output = nullptr;
  CLWPA_LWCorrection* agent = StartKeyEditing(&output);
  ASSERT_NE(agent, nullptr);
  constexpr int32_t kShift = 0x100;
  const struct {
    int32_t key, modifiers;
    uint32_t cols, rows;
  } steps[] = {{0x75, 0, 5, 3}, {0x74, 0, 3, 3}, {0x77, kShift, 3, 4},
               {0x76, 0, 3, 3}, {0x76, 0, 3, 2}, {0x76, 0, 3, 2}};
  for (const auto& step : steps) {
    PostInput(output, 0, 0, 0, step.modifiers, step.key);
    Settle(agent);
    EXPECT_EQ(agent->grid.qPtCols, step.cols) << step.key;
    EXPECT_EQ(agent->grid.qPtRows, step.rows) << step.key;
    EXPECT_EQ(agent->grid.points.count, static_cast<int32_t>(step.cols * step.rows));
  }
  // The corners stay where they were.
  EXPECT_NEAR(agent->grid.points.data[0].Position.X, -0.5f, 1e-4);
  EXPECT_NEAR(agent->grid.points.data[0].Position.Y, 0.5f, 1e-4);
}

// Message 76 from the display link's owner: the rectangle is read again, the grid takes its
// aspect and is published as an edit in progress; another agent's id changes nothing.
TEST_F(CorrectionAgentTest, AnOutputPlacedAnewGivesTheGridItsAspect) {
  CLWIA_DxDisplay* output = nullptr;
  CLWPA_LWCorrection* agent = StartOnCalibration(&output);
  ASSERT_NE(agent, nullptr);
  ASSERT_EQ(
      CLWAgent::PostMessage(agent, kCorrMsgOutputPlaced, output->entityId + 1000, nullptr, kWait),
      1);
  Settle(agent);
  lw::SLWWarpGrid published;
  ReadOwnGrid(agent, owner.get(), &published);
  EXPECT_EQ(published.bVolatileState, 0) << "not the display's owner: nothing";
  EXPECT_FLOAT_EQ(published.viewRatio, 1.0f);
  ASSERT_EQ(CLWAgent::PostMessage(agent, kCorrMsgOutputPlaced, output->entityId, nullptr, kWait),
            1);
  Settle(agent);
  ReadOwnGrid(agent, owner.get(), &published);
  EXPECT_EQ(published.bVolatileState, 1);
  EXPECT_FLOAT_EQ(published.viewRatio, 160.0f / 120.0f);
}

// Deactivated, the agent gives the output's layers and input focus back.
TEST_F(CorrectionAgentTest, DeactivationResetsTheOutputsLayersAndFocus) {
  AddCalibration(&compounds, owner.get());
  CLWIA_DxDisplay* output = MakeOutput(true);
  ASSERT_NE(output, nullptr);
  lw::SLWCorrectionRenderParam param;
  param.iCalibSet = 0;
  param.fFeatures = param.fFeaturesAvail = 0x09;
  WriteControl(param, -1);
  CLWPAP_LWCorrection p;
  ParamsFor(output, &p);
  int error = 0;
  CLWPA_LWCorrection* agent = StartAgent(output, &p, &error);
  ASSERT_NE(agent, nullptr) << error;
  CLWDataSet* own = output->pOwnLink->pDataSet;
  SLWRenderClaim claim;
  {
    SLWDataSetHold hold(own, false, owner.get(), kWait);
    ASSERT_EQ(own->ReadLocked(owner.get(), kChannelRenderClaim, &claim), 1);
  }
  EXPECT_EQ(claim.words[0], 1) << "the handles take the output's input";
  EXPECT_EQ(claim.words[1], 7);
  scheduler->processAgents.StopAll(kWait);
  SLWDxContent layer;
  ReadLayer(output, kChannelCalibStateB, &layer);
  EXPECT_EQ(layer.tSource, 0) << "the grid layer reset";
  EXPECT_EQ(layer.grid.points.count, 0);
  SLWDataSetHold hold(own, false, owner.get(), kWait);
  ASSERT_EQ(own->ReadLocked(owner.get(), kChannelRenderClaim, &claim), 1);
  EXPECT_EQ(claim.words[0], 0);
}

// The front end answers the relay's open interaction.
void FrontendAnswers(CLWIA_GUITransceiver* relay, CLWAgent* frontend, int32_t notify) {
  CLWDS_GUIData* gui = relay->pGuiData;
  ASSERT_EQ(gui->Lock(true, frontend, kWait), 1);
  EXPECT_EQ(gui->WriteChannel(kChannelGuiNotify, &notify, frontend), 1);
  const int32_t origin = kOriginFrontend;
  gui->WriteChannel(kChannelGuiReply, &origin, frontend);
  CLWDataSet::UnlockAndNotify(frontend, gui, nullptr, true);
}

// With a GUI relay the first step opens the adjustment, which the front end answers: the end the
// scheduler hears (44 done, 45 failed).
void CorrectionAgentTest::AnswerTheAdjustment(int32_t answer, int32_t endCode) {
  CLWIA_DxDisplay* output = MakeOutput(true);
  ASSERT_NE(output, nullptr);
  WriteControl(lw::SLWCorrectionRenderParam{}, -1);
  CLWIA_GUITransceiver* relay = nullptr;
  CLWPA_LWCorrection* agent = StartWithRelay(output, &relay);
  ASSERT_NE(agent, nullptr);
  EXPECT_EQ(agent->LoadStep(), 2) << "the adjustment is open";
  EXPECT_EQ(agent->bInteractionOpen, 1);
  FrontendAnswers(relay, owner.get(), answer);
  const auto ended = [&](const loop_testing::Handled& e) {
    return e.code == endCode && e.parameter == reinterpret_cast<intptr_t>(agent);
  };
  EXPECT_TRUE(scheduler->log.WaitForEntry(ended));
  if (endCode == 45) {
    EXPECT_EQ(agent->exitCode, kErrCorrBack) << "back at step 2";
  }
}

TEST_F(CorrectionAgentTest, NextInTheAdjustmentEndsTheAgentDone) {
  AnswerTheAdjustment(LW_NOTIFY_NEXT, 44);
}

TEST_F(CorrectionAgentTest, BackInTheAdjustmentEndsTheAgentFailed) {
  AnswerTheAdjustment(LW_NOTIFY_BACK, 45);
}

// While the adjustment is open the front end moves a grid point in its member 0: the agent's
// grid, its data set and the output's content layer take it.
TEST_F(CorrectionAgentTest, AGridMemberEditReachesTheGridAndTheOutput) {
  CLWIA_DxDisplay* output = ShowCalibration();
  ASSERT_NE(output, nullptr);
  CLWIA_GUITransceiver* relay = nullptr;
  CLWPA_LWCorrection* agent = StartWithRelay(output, &relay);
  ASSERT_NE(agent, nullptr);
  lw::SLWWarpGrid edited;
  ReadOwnGrid(agent, owner.get(), &edited);
  ASSERT_EQ(edited.points.count, 9);
  edited.points.data[4].Position.X = 0.2f;
  lw::SLWUMA_GUICtrlData block;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, 7, nullptr, 0), 1);
  ASSERT_EQ(lw::WarpGridToCtrlData(&block, &edited), 1);
  {
    CLWDS_GUIData* gui = relay->pGuiData;
    ASSERT_EQ(gui->Lock(true, owner.get(), kWait), 1);
    SLWGuiMemberAccess access{0, &block, kOriginFrontend};
    EXPECT_EQ(gui->WriteChannel(kChannelGuiMember, &access, owner.get()), 1);
    CLWDataSet::UnlockAndNotify(owner.get(), gui, nullptr, true);
  }
  block.Free();
  Settle(agent);
  EXPECT_NEAR(agent->grid.points.data[4].Position.X, 0.2f, 1e-5);
  SLWDxContent layer;
  ReadLayer(output, kChannelCalibStateA, &layer);
  ASSERT_EQ(layer.grid.points.count, 9);
  EXPECT_NEAR(layer.grid.points.data[4].Position.X, 0.2f, 1e-5);
  ReadOwnGrid(agent, owner.get(), &edited);
  EXPECT_EQ(edited.bVolatileState, 1) << "a GUI edit is in progress";
}

// The front end's writes of adjustment members, as the relay's GUI data set takes them.
void WriteMembers(CLWIA_GUITransceiver* relay, CLWAgent* frontend,
                  std::initializer_list<std::pair<int32_t, lw::SLWUMA_GUICtrlData*>> members) {
  CLWDS_GUIData* gui = relay->pGuiData;
  ASSERT_EQ(gui->Lock(true, frontend, kWait), 1);
  for (const auto& [member, block] : members) {
    SLWGuiMemberAccess access{member, block, kOriginFrontend};
    EXPECT_EQ(gui->WriteChannel(kChannelGuiMember, &access, frontend), 1) << member;
  }
  CLWDataSet::UnlockAndNotify(frontend, gui, nullptr, true);
}

// Members 2 and 3 of the open adjustment: the colour sliders reach the agent's render
// parameters, the output's content layer and the own data set; the blend sliders are clamped
// into their ranges and written to the own data set.
TEST_F(CorrectionAgentTest, TheAdjustmentsColourAndBlendMembersAreApplied) {
  CLWIA_DxDisplay* output = ShowCalibration();
  ASSERT_NE(output, nullptr);
  CLWIA_GUITransceiver* relay = nullptr;
  CLWPA_LWCorrection* agent = StartWithRelay(output, &relay);
  ASSERT_NE(agent, nullptr);
  lw::SLWCorrectionRenderParam edited = agent->renderParam;
  edited.colorFactors.red = 0.5f;
  edited.colorFactors.contrast = 1.25f;
  lw::SLWUMA_GUICtrlData sliders;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&sliders, lw::kColorSliderCtrlType, nullptr, 0), 1);
  ASSERT_EQ(lw::ColorAdjustToCtrlData(&edited, &sliders), 1);
  lw::SLWUMA_GUICtrlData blend;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&blend, 17, nullptr, 0), 1);
  const lw::SLWEdgeBlend wanted{1, 0.3f, 1.0f, 2.0f};
  ASSERT_EQ(lw::EdgeBlendToCtrlData(&blend, &wanted), 1);
  ASSERT_NO_FATAL_FAILURE(WriteMembers(relay, owner.get(), {{2, &sliders}, {3, &blend}}));
  Settle(agent);
  EXPECT_NEAR(agent->renderParam.colorFactors.red, 0.5f, 1e-3);
  EXPECT_NEAR(agent->renderParam.colorFactors.contrast, 1.25f, 1e-3);
  SLWDxContent layer;
  ReadLayer(output, kChannelCalibStateA, &layer);
  EXPECT_FLOAT_EQ(layer.colorFactors.red, agent->renderParam.colorFactors.red)
      << "the output's content layer";
  EXPECT_FLOAT_EQ(layer.colorFactors.contrast, agent->renderParam.colorFactors.contrast);
  const auto ownChannel = [&](LWDataSetChannel channel, void* copy) {
    CLWDataSet* own = agent->pOwnLink->pDataSet;
    SLWDataSetHold hold(own, false, owner.get(), kWait);
    ASSERT_TRUE(hold.IsHeld());
    ASSERT_EQ(own->ReadLocked(owner.get(), channel, copy), 1);
  };
  lw::SLWCorrectionRenderParam published;
  ownChannel(kChannelRenderParam, &published);
  EXPECT_FLOAT_EQ(published.colorFactors.red, agent->renderParam.colorFactors.red);
  lw::SLWEdgeBlend stored{};
  ownChannel(kChannelEdgeBlend, &stored);
  EXPECT_NEAR(stored.plateau, 0.3f, 1e-5);
  EXPECT_NEAR(stored.gradient, 1.0f, 1e-5);
  EXPECT_NEAR(stored.gamma, 2.0f, 1e-5);
  // Fractions beyond 0..1 are clamped: plateau 1, gradient 3, gamma 0.001.
  auto* work = reinterpret_cast<lw::SLWUMA_EdgeBlendWork*>(blend.workBuffer);
  ASSERT_NE(work, nullptr);
  *work = lw::SLWUMA_EdgeBlendWork{1.5f, 2.0f, -1.0f};
  ASSERT_NO_FATAL_FAILURE(WriteMembers(relay, owner.get(), {{3, &blend}}));
  Settle(agent);
  ownChannel(kChannelEdgeBlend, &stored);
  EXPECT_FLOAT_EQ(stored.plateau, 1.0f);
  EXPECT_FLOAT_EQ(stored.gradient, 3.0f);
  EXPECT_FLOAT_EQ(stored.gamma, 0.001f);

  sliders.Free();
  blend.Free();
}

// In test-image mode member 5 holds the render switches: they are taken into the requested
// parameters and the control change runs with the calibration's flags.
TEST_F(CorrectionAgentTest, InTestImageModeTheRenderSwitchesRunTheControlChange) {
  CLWIA_DxDisplay* output = ShowCalibration();
  ASSERT_NE(output, nullptr);
  CLWIA_GUITransceiver* relay = nullptr;
  CLWPA_LWCorrection* agent = StartWithRelay(output, &relay, true);
  ASSERT_NE(agent, nullptr);
  lw::SLWCorrectionRenderParam switches = agent->renderParam;
  switches.fFeatures |= 0x01;  // the first switch offered, and turned over
  switches.fFeaturesAvail ^= 0x01;
  lw::SLWUMA_GUICtrlData flags;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&flags, lw::kColorSwitchCtrlType, nullptr, 0), 1);
  ASSERT_EQ(lw::ColorAdjustToCtrlData(&switches, &flags), 1);
  ASSERT_NO_FATAL_FAILURE(WriteMembers(relay, owner.get(), {{5, &flags}}));
  Settle(agent);
  EXPECT_EQ(agent->requestedParam.fFeaturesAvail, switches.fFeaturesAvail) << "the switches";
  EXPECT_EQ(agent->renderParam.fFeatures, 0u)
      << "the control change takes the calibration's flags (none here)";
  flags.Free();
}

// Display 1 as a member of display compound 7 (displays 1 and 2), whose own output data set
// "COMPOUND_7" the agent draws into: the calibration level 3 selects the compound.
class CorrectionCompoundAdjustTest : public CorrectionAgentTest {
 protected:
  void TearDown() override {
    if (scheduler) scheduler->processAgents.StopAll(kWait);
    if (compoundOutput.entityId >= 0) {
      CLWDataSet* removed = nullptr;
      int error = 0;
      runtime.dataSetRegistry.RemoveById(compoundOutput.entityId, &removed, kWait, &error);
    }
    CorrectionAgentTest::TearDown();
  }
  void PlantCompound() {
    ASSERT_NO_FATAL_FAILURE(AddDataSet(&compoundOutput, "COMPOUND_7"));
    lw::SLWCalibData member;
    const std::u16string memberName = u"display 1 of the wall";
    std::copy(memberName.begin(), memberName.end(), member.name);
    member.PrjInfo.resID = 1;
    member.PrjInfo.uidStr[0] = u'D';
    member.MethDesc.fExtCalib = lw::kExtCalibCompoundMember;
    member.MethDesc.tCorrColor = 2;
    member.MethDesc.fExtCorrColor = 1;
    member.compoundID = 7;
    lw::SLWImageDesc desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "map", 160, 120, lw::LW_PF_GREY8, 1, 0, 0, 0), 1);
    ASSERT_EQ(lw::SLWImage::Create(&member.PrjBmp, &desc, 1), 1);
    ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&member.VCDef, 1.0f, lw::kGridTopoRegular, 0, 3, 3), 1);
    member.ScatterCalib.PushBack(new lw::SLWCalibDisplayNode());
    lw::SLWCalibData compound;
    const std::u16string name = u"wall";
    std::copy(name.begin(), name.end(), compound.name);
    compound.PrjInfo.resID = 7;
    compound.MethDesc.fExtCalib = lw::kExtCalibDisplayCompound | lw::kExtCalibCompleteCompound;
    compound.compoundID = 7;
    compound.uidCompoundDS = compoundOutput.entityId;
    ASSERT_EQ(lw::SLWImage::Create(&compound.PrjBmp, &desc, 1), 1);
    ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&compound.VCDef, 1.0f, lw::kGridTopoRegular, 0, 3, 3),
              1);
    ASSERT_EQ(lw::SLWMask::Init(&compound.PrjMask, 160, 120, 0, 1), 1);
    for (int32_t id : {1, 2}) {
      auto* node = new lw::SLWCalibDisplayNode();
      node->srcPrjInfo.resID = id;
      node->srcPrjInfo.rDimW = 160;
      node->srcPrjInfo.rDimH = 120;
      for (float& c : node->primColor) c = 0.9f;
      compound.ScatterCalib.PushBack(node);
    }
    SLWDataSetHold hold(&compounds, true, owner.get(), kWait);
    ASSERT_TRUE(hold.IsHeld());
    ASSERT_GE(compounds.WriteLocked(owner.get(), kChannelCalibEntry, &member), 0);
    ASSERT_GE(compounds.WriteLocked(owner.get(), kChannelCalibEntry, &compound), 0);
  }
  // The compound's adjustment through a real relay on display 1's output.
  CLWPA_LWCorrection* StartOnCompound(CLWIA_GUITransceiver** relay) {
    EXPECT_NO_FATAL_FAILURE(PlantCompound());
    CLWIA_DxDisplay* output = MakeOutput(true);
    if (output == nullptr) return nullptr;
    lw::SLWCorrectionRenderParam param;
    param.iCalibSet = 0;
    WriteControl(param, -1);
    calibSetKind = 3;
    CLWPA_LWCorrection* agent = StartWithRelay(output, relay);
    EXPECT_NE(agent, nullptr);
    if (agent != nullptr) {
      EXPECT_EQ(agent->bCompoundOutput, 1);
    }
    return agent;
  }
  // The entry of id in the list at address channel of dataSet (a copy), as another agent reads
  // it; false when there is none.
  bool EntryAt(CLWDataSet* dataSet, LWDataSetChannel channel, int32_t id, lw::SLWMaskLayer* copy) {
    SLWDataSetHold hold(dataSet, false, owner.get(), kWait);
    lw::SLWMaskLayerList* list = nullptr;
    if (!hold.IsHeld() || dataSet->ReadLocked(owner.get(), channel, &list) != 1 ||
        list == nullptr) {
      return false;
    }
    for (const lw::SLWMaskLayer* e = list->head; e != nullptr; e = e->next) {
      if (e->displayId == id) return lw::SLWMaskLayer::CopyFrom(copy, e) == 1;
    }
    return false;
  }
  CLWDS_DxDisplay compoundOutput;
};

// Member 4: a colour the front end gives display 2 reaches the compound output's entries and
// the agent's own, is committed in the agent's list and, written back, goes into display 2's node
// of the compound's record (the write-back takes the colour's state bit).
TEST_F(CorrectionCompoundAdjustTest, ADisplaysColourReachesTheCompoundOutputAndTheOwnEntries) {
  CLWIA_GUITransceiver* relay = nullptr;
  CLWPA_LWCorrection* agent = StartOnCompound(&relay);
  ASSERT_NE(agent, nullptr);
  ASSERT_EQ(agent->displayEntries.count, 2);
  const float colour[4] = {0.5f, 0.6f, 0.7f, 1.0f};
  lw::correction_testing::ChangeBlock block(
      {{2, "", lw::kLayerChangedColor, {colour[0], colour[1], colour[2], colour[3]}, 0, {}}});
  ASSERT_NO_FATAL_FAILURE(WriteMembers(relay, owner.get(), {{4, block.get()}}));
  EXPECT_EQ(Settle(agent), 0) << "written back";
  const lw::SLWMaskLayer* mine = agent->displayEntries.tail;
  ASSERT_EQ(mine->displayId, 2);
  EXPECT_EQ(mine->color[0], 0.5f);
  EXPECT_EQ(mine->changeBits, 0u) << "committed";
  EXPECT_EQ(mine->stateBits & lw::kLayerStateColor, 0u) << "taken by the write-back";
  {
    SLWDataSetHold hold(&compounds, false, owner.get(), kWait);
    ASSERT_TRUE(hold.IsHeld());
    const lw::SLWCalibData* wall = compounds.calibs.tail;
    ASSERT_NE(wall, nullptr);
    ASSERT_EQ(wall->PrjInfo.resID, 7);
    for (const lw::SLWCalibDisplayNode* node = wall->ScatterCalib.head; node != nullptr;
         node = node->next) {
      const float expected = node->srcPrjInfo.resID == 2 ? 0.7f : 0.9f;
      EXPECT_EQ(node->primColor[2], expected) << "display " << node->srcPrjInfo.resID;
    }
  }
  for (CLWDataSet* set : {static_cast<CLWDataSet*>(&compoundOutput), agent->pOwnLink->pDataSet}) {
    lw::SLWMaskLayer entry;
    ASSERT_TRUE(EntryAt(set, kChannelCorrectionEntriesAddress, 2, &entry)) << set->name;
    EXPECT_EQ(entry.color[2], 0.7f) << set->name;
    EXPECT_NE(entry.changeBits & lw::kLayerChangedColor, 0u) << "for its reader: " << set->name;
  }
  lw::SLWMaskLayer untouched;
  ASSERT_TRUE(EntryAt(agent->pOwnLink->pDataSet, kChannelCorrectionEntriesAddress, 1, &untouched));
  EXPECT_EQ(untouched.color[0], 0.9f) << "display 1 keeps its colour";
}

// Member 5 without test image: a mask drawn on the front end for the compound goes into the
// big-data entries and, as the compound output's mask, into its content layer.
TEST_F(CorrectionCompoundAdjustTest, AMaskChangeReachesTheBigDataEntriesAndTheOutputsLayer) {
  CLWIA_GUITransceiver* relay = nullptr;
  CLWPA_LWCorrection* agent = StartOnCompound(&relay);
  ASSERT_NE(agent, nullptr);
  ASSERT_EQ(agent->maskEntries.count, 1);
  ASSERT_EQ(agent->maskEntries.head->displayId, 7);
  const lw::correction_testing::Bytes dib = lw::correction_testing::MakeDib(16, 8, 3);
  lw::correction_testing::ChangeBlock block(
      {{7,
        "",
        lw::kLayerChangedMask,
        {1, 1, 1, 1},
        0,
        lw::correction_testing::MaskBlob(lw::kMaskCtrlData, 0, dib, {1, 0, 2, 0, 3, 0})}});
  ASSERT_NO_FATAL_FAILURE(WriteMembers(relay, owner.get(), {{5, block.get()}}));
  Settle(agent);
  EXPECT_EQ(agent->maskEntries.head->changeBits, 0u) << "committed";
  lw::SLWMaskLayer stored;
  ASSERT_TRUE(EntryAt(agent->pBigDataLink->pDataSet, kChannelBigDataEntriesAddress, 7, &stored));
  EXPECT_EQ(stored.mask.MaskBmp.desc.Width, 16);
  const int32_t definitions = agent->maskEntries.head->mask.qMaskDef();
  EXPECT_GT(definitions, 0);
  EXPECT_EQ(stored.mask.qMaskDef(), definitions);
  SLWDxContent layer;
  {
    SLWDataSetHold hold(&compoundOutput, false, owner.get(), kWait);
    ASSERT_TRUE(hold.IsHeld());
    ASSERT_EQ(compoundOutput.ReadLocked(owner.get(), kChannelCalibStateA, &layer), 1);
  }
  EXPECT_NE(layer.fChanged & kContentGeometryChanged, 0u);
  EXPECT_EQ(layer.fGeometry, kGeometryMask);
  EXPECT_EQ(layer.mask.MaskBmp.desc.Width, 16) << "the entry's mask";
  EXPECT_EQ(layer.mask.qMaskDef(), definitions);
  lw::SLWMaskLayer listed;
  ASSERT_TRUE(EntryAt(&compoundOutput, kChannelCorrectionEntriesAddress, 7, &listed))
      << "the output's entry list";
  EXPECT_EQ(listed.mask.MaskBmp.desc.Width, 16);
  EXPECT_NE(listed.changeBits & lw::kLayerChangedMask, 0u) << "as a mask change for its reader";
}

// Member 5 with an editable mask (kind bit 0x01): a mask edited with definition points switches
// the output to the mask picture (`tShow` 6, the entry's image drawn in the content layer); a mask
// edited without definition points switches back to what was shown before.
TEST_F(CorrectionCompoundAdjustTest, AnEditedMaskWithDefinitionPointsIsShownUntilTheyAreGone) {
  CLWIA_GUITransceiver* relay = nullptr;
  CLWPA_LWCorrection* agent = StartOnCompound(&relay);
  ASSERT_NE(agent, nullptr);
  ASSERT_EQ(agent->renderParam.tMode, 0);
  namespace ct = lw::correction_testing;
  const ct::Bytes picture = ct::MakeDib(16, 8, 40);
  const ct::Bytes maskDib = ct::MakeDib(16, 8, 3);
  const auto edit = [&](const ct::Bytes& definitions) {
    return ct::MaskBlob(lw::kMaskCtrlData | lw::kMaskCtrlKind, 1, maskDib, definitions);
  };
  // The picture alone names no mask edit: nothing switches.
  ct::ChangeBlock image({{7, "", lw::kLayerChangedImage, {1, 1, 1, 1}, 0, picture}});
  ASSERT_NO_FATAL_FAILURE(WriteMembers(relay, owner.get(), {{5, image.get()}}));
  Settle(agent);
  EXPECT_EQ(agent->renderParam.tMode, 0) << "a new picture alone";
  ct::ChangeBlock drawn({{7, "", lw::kLayerChangedMask, {1, 1, 1, 1}, 0, edit({1, 0, 2, 0})}});
  ASSERT_NO_FATAL_FAILURE(WriteMembers(relay, owner.get(), {{5, drawn.get()}}));
  Settle(agent);
  EXPECT_EQ(agent->renderParam.tMode, 6);
  SLWDxContent layer;
  {
    SLWDataSetHold hold(&compoundOutput, false, owner.get(), kWait);
    ASSERT_TRUE(hold.IsHeld());
    ASSERT_EQ(compoundOutput.ReadLocked(owner.get(), kChannelCalibStateA, &layer), 1);
  }
  EXPECT_EQ(layer.image.desc.Width, 16) << "the entry's picture";
  EXPECT_EQ(layer.image.desc.Height, 8);
  EXPECT_EQ(layer.bAspectFromCalib, 0);
  EXPECT_EQ(layer.mask.MaskBmp.desc.Width, 16) << "the edited mask, in the same write";
  EXPECT_EQ(layer.fChanged, kContentImageChanged | kContentGeometryChanged);
  EXPECT_EQ(layer.fGeometry, kGeometryMask);
  ct::ChangeBlock cleared({{7, "", lw::kLayerChangedMask, {1, 1, 1, 1}, 0, edit({})}});
  ASSERT_NO_FATAL_FAILURE(WriteMembers(relay, owner.get(), {{5, cleared.get()}}));
  Settle(agent);
  EXPECT_EQ(agent->renderParam.tMode, 0) << "back to the content";
}

// The correction agent on an X server of the test's own, whose pointer XTest moves: the grid is
// edited with the mouse as the operator does it.
class CorrectionDragTest : public CorrectionAgentTest {
 protected:
  static void SetUpTestSuite() { server.Start(); }
  static void TearDownTestSuite() { server.Stop(); }
  void SetUp() override {
    x = server.display();
    if (x == nullptr) GTEST_SKIP() << "Xvfb did not start";
    CorrectionAgentTest::SetUp();
  }

  static lwos::testing::SuiteXServer server;
  Display* x = nullptr;
};

lwos::testing::SuiteXServer CorrectionDragTest::server;

// The centre point of the calibration's 3 x 3 grid (80, 60 on display 1 at x = 200) is picked,
// pressed, dragged by (16, 12) and let go: it moves by the drag over the output size, the own
// data set's grid and the output's layers take it, and its marker is drawn where it went.
TEST_F(CorrectionDragTest, APointDraggedWithTheMouseMovesByTheDragAndIsDrawnThere) {
  CLWIA_DxDisplay* output = nullptr;
  CLWPA_LWCorrection* agent = StartOnCalibration(&output, 0x09, 3);  // the handles in force
  ASSERT_NE(agent, nullptr);
  ASSERT_EQ(agent->bHandlesOn, 1);
  XTestFakeMotionEvent(x, 0, 200 + 80, 60, CurrentTime);
  XTestFakeButtonEvent(x, 1, True, CurrentTime);
  XTestFakeMotionEvent(x, 0, 200 + 96, 72, CurrentTime);
  XTestFakeButtonEvent(x, 1, False, CurrentTime);
  XSync(x, False);
  // The events travel through the output's window and input data set to the agent: the grid
  // published with the button up tells that all four were handled.
  lw::SLWWarpGrid published;
  const auto released = [&] {
    ReadOwnGrid(agent, owner.get(), &published);
    return published.points.count == 9 && published.bVolatileState == 0 &&
           std::fabs(published.points.data[4].Position.X - 0.1f) < 1e-5f;
  };
  const uint64_t deadline = lwos::GetTickCount64() + 10000;
  while (!released() && lwos::GetTickCount64() < deadline) {
    Settle(agent);
    sched_yield();
  }
  ASSERT_TRUE(released()) << "point 4 at " << published.points.data[4].Position.X;
  EXPECT_NEAR(published.points.data[4].Position.Y, -0.1f, 1e-5);
  Settle(agent);
  EXPECT_NEAR(agent->grid.points.data[4].Position.X, 0.1f, 1e-5);
  SLWDxContent layer;
  ReadLayer(output, kChannelCalibStateA, &layer);
  ASSERT_EQ(layer.grid.points.count, 9);
  EXPECT_NEAR(layer.grid.points.data[4].Position.X, 0.1f, 1e-5) << "the content layer";
  EXPECT_NEAR(layer.grid.points.data[4].Position.Y, -0.1f, 1e-5);
  ReadLayer(output, kChannelCalibStateB, &layer);
  ASSERT_EQ(layer.grid.points.count, 9);
  EXPECT_NEAR(layer.grid.points.data[4].Position.X, 0.1f, 1e-5) << "the grid layer";
  // The marker's bright centre where the point went (296, 72), on the screen.
  const auto bright = [&] {
    const uint32_t pixel = ScreenPixel(x, 296, 72);
    return ((pixel >> 16) & 0xFF) >= 0xC0 && (pixel & 0xFF) >= 0xC0;
  };
  const uint64_t drawn = lwos::GetTickCount64() + 5000;
  while (!bright() && lwos::GetTickCount64() < drawn) {
    XSync(x, False);
    sched_yield();
  }
  EXPECT_TRUE(bright()) << std::hex << ScreenPixel(x, 296, 72);
}

TEST(CorrectionGridPicture, RegularGridsAreDrawnOthersGiveTheCheckerboard) {
  lw::SLWWarpGrid grid;
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&grid, 1.0f, lw::kGridTopoRegular, 0, 3, 3), 1);
  grid.points.data[4].fUse = lw::kGridPointSelected;
  grid.points.data[0].fUse = lw::kGridRowHighlight;
  lw::SLWImage image;
  ASSERT_EQ(lw::DrawGridPicture(grid, 801, 401, false, &image), 1);
  ASSERT_EQ(image.desc.Width, 801);
  ASSERT_EQ(image.desc.Height, 401);
  const auto pixel = [&](int32_t x, int32_t y) {
    const uint8_t* p = lw::SLWImage::GetFirstPlane(&image)->data + y * image.desc.BytPerLn + x * 4;
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
  };
  // Rows at texture Y 0, 0.5, 1 x 400; columns at X 0, 0.5, 1 x 800; the 142-pixel marker on
  // the selected centre point.
  EXPECT_EQ(pixel(600, 200), 0xFFFFFFu) << "the middle row";
  EXPECT_EQ(pixel(600, 202), 0xFFFFFFu) << "5 pixels high";
  EXPECT_EQ(pixel(600, 203), 0u);
  EXPECT_EQ(pixel(200, 0), 0xE73340u) << "the highlighted first row segment";
  EXPECT_EQ(pixel(600, 0), 0xFFFFFFu) << "its second segment is not highlighted";
  EXPECT_EQ(pixel(200, 300), 0u) << "black between the lines";
  EXPECT_NE(pixel(380, 180), 0u) << "the marker";
  EXPECT_EQ(pixel(500, 100), 0u) << "no marker on an unselected point's side";

  grid.qPtRows = 4;  // more points than the grid holds
  ASSERT_EQ(lw::DrawGridPicture(grid, 201, 101, false, &image), 2);
  EXPECT_EQ(image.desc.Width, 512);
  EXPECT_EQ(image.desc.ChnPerPx, 3);
  const uint8_t* board = lw::SLWImage::GetFirstPlane(&image)->data;
  EXPECT_EQ(board[0], 255) << "the top-left square is white";
  EXPECT_EQ(board[32 * 3], 0);
  EXPECT_EQ(board[32 * image.desc.BytPerLn + 32 * 3], 255);
}

TEST(CorrectionGridPicture, WideOutputs) {
  EXPECT_TRUE(lw::IsWideOutput(1920, 1080));
  EXPECT_FALSE(lw::IsWideOutput(1024, 768));
  EXPECT_TRUE(lw::IsWideOutput(100, 0)) << "no height";
  EXPECT_FALSE(lw::IsWideOutput(1500, 1000)) << "1.5 is nearer 4:3";
}

}  // namespace
}  // namespace LWRunTimeEnvironement
