// The display output driven through its messages and its data set, with the stand-in device
// (device check and recovery, the view record alone, the synchronised hand-over, the requests)
// and with the GL device on the X server (content written into the data set appears on the
// display; the content clock ticks).
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <sched.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/agents/agent_messages.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/display/dx_output_test_support.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/shader_set.h"
#include "core/output/render/stand_in_device_test_support.h"
#include "core/runtime/display/view_plane.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"

namespace LWRunTimeEnvironement {
namespace {

using output_testing::gLevel;
using output_testing::gLevelChecks;
using output_testing::gPresents;
using output_testing::gResetFails;
using output_testing::gResets;
using output_testing::kWait;
using output_testing::ScreenPixel;

// The screen pixel at (x, y) once it shows expected, or what it shows after 5 s.
uint32_t ScreenPixelOnce(Display* d, int x, int y, uint32_t expected) {
  const uint64_t deadline = lwos::GetTickCount64() + 5000;
  uint32_t pixel = ScreenPixel(d, x, y);
  while (pixel != expected && lwos::GetTickCount64() < deadline) {
    XSync(d, False);
    sched_yield();
    pixel = ScreenPixel(d, x, y);
  }
  return pixel;
}

std::atomic<uint32_t> gCentre{0};

// A solid image of one colour as the content record's planes.
void SolidContent(SLWDxContent* content, uint8_t r, uint8_t g, uint8_t b) {
  lw::SLWImageDesc desc{};
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, nullptr, 8, 6, lw::LW_PF_BGRA32, 1, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&content->image, &desc, 1), 1);
  auto* pixels = static_cast<uint8_t*>(lw::SLWImage::GetFirstPlane(&content->image)->data);
  for (int32_t i = 0; i < 8 * 6; ++i) {
    pixels[i * 4] = b;
    pixels[i * 4 + 1] = g;
    pixels[i * 4 + 2] = r;
    pixels[i * 4 + 3] = 0xFF;
  }
  content->fChanged = kContentImageChanged;
  content->tSource = kContentSourcePlanes;
}

class DxDisplayMessagesTest : public output_testing::DxDisplayAgentTest {
 protected:
  // Writes into the output's own data set as another agent and notifies; fill sets the records.
  template <typename Fill>
  void WriteOwn(CLWIA_DxDisplay* output, Fill fill) {
    CLWDataSet* own = output->pOwnLink->pDataSet;
    ASSERT_EQ(own->Lock(true, owner.get(), kWait), 1);
    fill(own);
    CLWDataSet::UnlockAndNotify(owner.get(), own, nullptr, true);
  }

  // The device made lost or not reset, message 87 posted: the output ends itself (its parent
  // hears message 58); afterwards it is deactivated and its last error is read.
  int32_t RecoverUntilEnd(CLWIA_DxDisplay* output, int32_t level) {
    gLevel = level;
    int error = 0;
    EXPECT_EQ(CLWAgent::PostMessage(output, kAgentMsgCheckDevice, 0, &error, kWait), 1);
    EXPECT_TRUE(scheduler->log.WaitForCode(AM_OWNER_ENDING, kWait));
    ActivateWait(output, AM_DEACTIVATE_WAIT);
    return output->lastError;
  }
};

TEST_F(DxDisplayMessagesTest, ALostDeviceIsRetriedFiveTimesThenTheOutputEndsWithoutError) {
  CLWIA_DxDisplay* output = MakeOutput(false);
  ASSERT_NE(output, nullptr);
  gLevelChecks = 0;
  EXPECT_EQ(RecoverUntilEnd(output, lw::kDeviceLostCode), 0);
  EXPECT_EQ(gLevelChecks, 6) << "five posted retries, then the check that gives up";
  EXPECT_EQ(gResets, 0);
}

TEST_F(DxDisplayMessagesTest, ResetsThatKeepFailingGiveUpWith104) {
  CLWIA_DxDisplay* output = MakeOutput(false);
  ASSERT_NE(output, nullptr);
  gResetFails = true;
  EXPECT_EQ(RecoverUntilEnd(output, lw::kDeviceNotResetCode), lw::kErrDxResetGaveUp);
  EXPECT_EQ(gResets, 6);
}

TEST_F(DxDisplayMessagesTest, AnUnexpectedDeviceStateEndsTheOutputWith7) {
  CLWIA_DxDisplay* output = MakeOutput(false);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(RecoverUntilEnd(output, 0x12345), lw::kErrDxUnexpectedState);
}

TEST_F(DxDisplayMessagesTest, ASuccessfulResetRendersAFrameAndKeepsTheOutput) {
  CLWIA_DxDisplay* output = MakeOutput(false);
  ASSERT_NE(output, nullptr);
  gLevel = lw::kDeviceNotResetCode;
  const int presents = gPresents;
  int error = 0;
  ASSERT_EQ(CLWAgent::PostMessage(output, kAgentMsgCheckDevice, 0, &error, kWait), 1);
  int32_t rect[4] = {};
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  EXPECT_EQ(gResets, 1);
  EXPECT_EQ(gPresents, presents + 1);
  EXPECT_EQ(scheduler->log.Count(AM_OWNER_ENDING), 0u);
  EXPECT_EQ(output->recoveryRetries, 0);
}

TEST_F(DxDisplayMessagesTest, WithNothingPendingMessage67WritesNoContentTime) {
  CLWIA_DxDisplay* output = MakeOutput(false);
  ASSERT_NE(output, nullptr);
  // Nothing pending: message 67 writes no content time.
  int error = 0;
  ASSERT_EQ(CLWAgent::PostMessage(output, kAgentMsgPublishContentTime, 0, &error, kWait), 1);
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  CLWDataSet* timeSync = output->pTimeSyncLink->pDataSet;
  int32_t tick[2] = {-1, -1};
  ASSERT_EQ(timeSync->Lock(false, owner.get(), kWait), 1);
  ASSERT_EQ(timeSync->ReadLocked(owner.get(), kChannelContentTime, tick), 1);
  CLWDataSet::UnlockAndNotify(owner.get(), timeSync, nullptr, false);
  EXPECT_EQ(tick[0], 0);
  EXPECT_EQ(tick[1], 0);
}

TEST_F(DxDisplayMessagesTest, RequestsForTheRectangleAndTheDataSetIds) {
  CLWIA_DxDisplay* output = MakeOutput(false);
  ASSERT_NE(output, nullptr);
  int32_t rect[4] = {-1, -1, -1, -1};
  EXPECT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  EXPECT_EQ(rect[2], 160);
  EXPECT_EQ(rect[3], 120);
  int32_t uci = -2, timeSync = -2;
  EXPECT_EQ(Send(output, kAgentMsgUciId, &uci), 1);
  EXPECT_EQ(uci, output->idUci);
  EXPECT_EQ(Send(output, kAgentMsgTimeSyncId, &timeSync), 1);
  EXPECT_EQ(timeSync, output->pTimeSyncLink->pDataSet->entityId);
  EXPECT_EQ(Send(output, kAgentMsgImageJob, nullptr), 0) << "an image job without its record";
  SLWDisplayContentInfo info;
  std::memset(&info, 0x5A, sizeof(info));
  EXPECT_EQ(Send(output, kAgentMsgContentInfo, &info), 1);
  EXPECT_EQ(info.rect[0], 200);
  EXPECT_EQ(info.rect[2], 360);
  EXPECT_EQ(info.bCoverageValid, 0);
  EXPECT_EQ(Send(output, kAgentMsgContentInfo, nullptr), 0);
  // Without a render context a direct render is refused with 48 in the error word.
  SLWUMA_GUIDirectRenderRequest request{};
  request.contentTexture = 1;
  EXPECT_EQ(Send(output, kAgentMsgDirectRender, &request), -1);
  EXPECT_EQ(DirectRenderWord(request, kDirectRenderErrorOffset), lw::kErrDxDeviceNotUsable);
}

std::atomic<lwos::HANDLE> gTenFrames{nullptr};

TEST_F(DxDisplayMessagesTest, FrameSequentialStereoRendersOnByItselfWithTwoPresentsAFrame) {
  lw::SetDxOutputDeviceMaker(nullptr);
  CLWIA_DxDisplay* output = MakeOutput(true);
  ASSERT_NE(output, nullptr);
  lwos::HANDLE tenFrames = lwos::CreateEvent(true, false);
  ASSERT_NE(tenFrames, nullptr);
  gTenFrames = tenFrames;
  const int32_t start = output->framesPresented.load();
  static std::atomic<int32_t> target{0};
  target = start + 10;
  output->presentHook = [](CLWIA_DxDisplay* agent) {
    if (agent->framesPresented.load() >= target.load()) lwos::SetEvent(gTenFrames.load());
  };
  lw::SLWDxDisplayParam param;
  CLWDataSet* own = output->pOwnLink->pDataSet;
  ASSERT_EQ(own->Lock(false, owner.get(), kWait), 1);
  ASSERT_EQ(own->ReadLocked(owner.get(), kChannelDxDisplayParam, &param), 1);
  CLWDataSet::UnlockAndNotify(owner.get(), own, nullptr, false);
  param.stereoMode = 2;
  SLWDxContent content;
  SolidContent(&content, 0x20, 0xC0, 0x40);
  content.fChanged |= kContentParamsChanged;  // live content: continuous refresh
  WriteOwn(output, [&](CLWDataSet* ds) {
    ASSERT_EQ(ds->WriteLocked(owner.get(), kChannelDxDisplayParam, &param), 1);
    ASSERT_EQ(ds->WriteLocked(owner.get(), kChannelCalibStateA, &content), 1);
  });
  // One data-set change, and the output goes on presenting the eyes in turn by itself.
  EXPECT_EQ(lwos::WaitForSingleObject(tenFrames, kWait), lwos::WAIT_OBJECT_0);
  param.stereoMode = 0;
  WriteOwn(output, [&](CLWDataSet* ds) {
    ASSERT_EQ(ds->WriteLocked(owner.get(), kChannelDxDisplayParam, &param), 1);
  });
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  output->presentHook = nullptr;
  ASSERT_EQ(ActivateWait(output, AM_DEACTIVATE_WAIT), 1);
  gTenFrames = nullptr;
  lwos::CloseHandle(tenFrames);
}

TEST_F(DxDisplayMessagesTest, TheOwnCompoundIsSelectedAtStartAndLetGoWhenItLeavesTheList) {
  lw::SetDxOutputDeviceMaker(nullptr);
  lw::SLWCalibData record;
  const std::u16string name = u"calibration 1";
  std::copy(name.begin(), name.end(), record.name);
  record.PrjInfo.resID = 1;
  record.PrjInfo.uidStr[0] = u'D';
  record.MethDesc.tCorrColor = 2;
  record.MethDesc.fExtCorrColor = 1;
  record.colorAdjustment.red = 0.5f;
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "map", 160, 120, 2, 1, 77, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&record.PrjBmp, &desc, 1), 1);
  record.ScatterCalib.PushBack(new lw::SLWCalibDisplayNode());
  ASSERT_EQ(compounds.Lock(true, owner.get(), kWait), 1);
  ASSERT_GE(compounds.WriteLocked(owner.get(), kChannelCalibEntry, &record), 0);
  CLWDataSet::UnlockAndNotify(owner.get(), &compounds, nullptr, false);

  CLWIA_DxDisplay* output = MakeOutput(false);
  ASSERT_NE(output, nullptr);
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  EXPECT_EQ(output->ownCompound, 0);
  EXPECT_EQ(output->contentJob.tKind, 12) << "the content through the gamma texture";
  EXPECT_FLOAT_EQ(output->contentJob.colorFactors.red, 0.5f) << "in the calibration's colours";
  ASSERT_NE(output->calibCopy, nullptr);

  // The calibration leaves the list: the output lets its content go.
  const int32_t index = 0;
  ASSERT_EQ(compounds.Lock(true, owner.get(), kWait), 1);
  ASSERT_EQ(compounds.WriteLocked(owner.get(), kChannelRemoveCalibEntry, &index), 1);
  CLWDataSet::UnlockAndNotify(owner.get(), &compounds, nullptr, true);
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  EXPECT_EQ(output->ownCompound, -1);
  EXPECT_EQ(output->contentJob.tKind, 0);
  EXPECT_EQ(output->calibCopy, nullptr);
}

TEST(DxDisplayContentAspect, MeanRowOverMeanColumnOfARegularGrid) {
  lw::SLWWarpGrid grid;
  EXPECT_EQ(ContentAspectOfGrid(grid), 0.0f) << "empty";
  grid.tPtTopo = lw::kGridTopoRegular;
  grid.qPtCols = 3;
  grid.qPtRows = 2;
  for (int32_t r = 0; r < 2; ++r) {
    for (int32_t c = 0; c < 3; ++c) {
      lw::SLWGridEntry entry;
      lw::InitGridEntry(&entry);
      entry.Position = {c * 0.8f, r * (0.5f + 0.1f * c), 0.0f};  // columns 0.5, 0.6, 0.7 long
      ASSERT_EQ(grid.points.PushBack(entry), 1);
    }
  }
  EXPECT_NEAR(ContentAspectOfGrid(grid), (1.6 + std::hypot(1.6, 0.2)) / 2.0 / 0.6, 1e-4);
  grid.qPtRows = 3;  // more points than the grid holds
  EXPECT_EQ(ContentAspectOfGrid(grid), 0.0f);
}

TEST_F(DxDisplayMessagesTest, TheViewRecordAloneChangesVisibilityWithoutAFrame) {
  CLWIA_DxDisplay* output = MakeOutput(true);
  ASSERT_NE(output, nullptr);
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const auto mapped = [&] {
    XWindowAttributes attributes{};
    XSync(d, False);
    XGetWindowAttributes(d, lwos::gfx::GetX11Window(output->window.hWnd), &attributes);
    return attributes.map_state != IsUnmapped;
  };
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  ASSERT_TRUE(mapped());
  const int presents = gPresents;
  SLWDisplayViewRecord view;
  view.initial = output->view();
  view.initial.tMode &= ~static_cast<int32_t>(lw::kShowVisible);
  WriteOwn(output, [&](CLWDataSet* own) {
    ASSERT_EQ(own->WriteLocked(owner.get(), kChannelDisplayView, &view), 1);
  });
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  EXPECT_FALSE(mapped());
  EXPECT_EQ(gPresents, presents) << "stacking and visibility need no frame";
  // Shown again, and now topmost: one call does both.
  view.initial.tMode |= static_cast<int32_t>(lw::kShowVisible);
  view.initial.fFlags |= lw::kViewTopmost;
  WriteOwn(output, [&](CLWDataSet* own) {
    ASSERT_EQ(own->WriteLocked(owner.get(), kChannelDisplayView, &view), 1);
  });
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  EXPECT_TRUE(mapped());  // (its exposure then asks for a frame of its own)
  EXPECT_NE(lw::ViewWindowFlags(output->view()) & lw::kViewTopmost, 0u);
  XCloseDisplay(d);
}

TEST_F(DxDisplayMessagesTest, AHandOverWithoutAFrameReleasesTheWriter) {
  CLWIA_DxDisplay* output = MakeOutput(false);
  ASSERT_NE(output, nullptr);
  lwos::HANDLE handOver = lwos::CreateEvent(true, false);
  ASSERT_NE(handOver, nullptr);
  const int presents = gPresents;
  SLWDxContent content;
  content.fChanged = kContentGeometryChanged;
  content.fGeometry = kGeometryWarpGrid;  // a grid too small to use: nothing changes
  content.fImage = kContentGeometryNoFrame;
  content.syncHandle = handOver;
  WriteOwn(output, [&](CLWDataSet* own) {
    ASSERT_EQ(own->WriteLocked(owner.get(), kChannelCalibStateA, &content), 1);
  });
  // The output says it is ready and waits for the writer's handle.
  ASSERT_EQ(lwos::WaitForSingleObject(output->hFrameEvent, kWait), lwos::WAIT_OBJECT_0);
  lwos::SetEvent(handOver);
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  EXPECT_EQ(gPresents, presents);
  EXPECT_EQ(output->pendingSync, nullptr);
  EXPECT_EQ(output->contentGrid.points.Count(), 0);
  lwos::CloseHandle(handOver);
}

TEST_F(DxDisplayMessagesTest, ContentWrittenIntoTheDataSetAppearsAndTheContentClockTicks) {
  lw::SetDxOutputDeviceMaker(nullptr);  // the render context on the output window
  CLWIA_DxDisplay* output = MakeOutput(true);
  ASSERT_NE(output, nullptr);
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  SLWDisplayViewRecord view;
  view.initial = output->view();
  view.initial.iWords[5] = 1;  // bTimeSync: the output is the content clock
  // The hook is set before the output has anything to present.
  output->presentHook = [](CLWIA_DxDisplay* agent) {
    lw::SLWImage image;
    if (lw::ReadBackBufferImage(agent->device->RenderContext(), &image) == 1) {
      const auto* plane = lw::SLWImage::GetFirstPlane(&image);
      uint32_t centre = 0;
      std::memcpy(&centre, plane->data + 60 * image.desc.BytPerLn + 80 * 4, 4);
      gCentre = centre;
    }
  };
  SLWDxContent content;
  SolidContent(&content, 0x20, 0xC0, 0x40);
  WriteOwn(output, [&](CLWDataSet* own) {
    ASSERT_EQ(own->WriteLocked(owner.get(), kChannelDisplayView, &view), 1);
    ASSERT_EQ(own->WriteLocked(owner.get(), kChannelCalibStateA, &content), 1);
  });
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  ASSERT_EQ(CLWAgent::PostMessage(output, lw::kAgentMsgRender, 0, nullptr, kWait), 1);
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  EXPECT_EQ(gCentre.load() & 0xFFFFFFu, 0x20C040u) << "the frame's back buffer";
  EXPECT_GE(output->framesPresented, 1);
  // The swap reaches the X server on the GL connection, which this connection cannot sync with:
  // the screen is read until it shows the frame.
  for (const auto& [x, y] : {std::pair{200, 0}, std::pair{359, 119}, std::pair{280, 60}}) {
    EXPECT_EQ(ScreenPixelOnce(d, x, y, 0x20C040u), 0x20C040u) << x << "," << y;
  }
  CLWDataSet* timeSync = output->pTimeSyncLink->pDataSet;
  int32_t tick[2] = {0, 0};
  ASSERT_EQ(timeSync->Lock(false, owner.get(), kWait), 1);
  ASSERT_EQ(timeSync->ReadLocked(owner.get(), kChannelContentTime, tick), 1);
  CLWDataSet::UnlockAndNotify(owner.get(), timeSync, nullptr, false);
  int64_t first = 0;
  std::memcpy(&first, tick, sizeof(first));
  EXPECT_GT(first, 0);

  // A content record with nothing changed asks for no frame.
  const int32_t frames = output->framesPresented.load();
  SLWDxContent unchanged;
  unchanged.fChanged = 0;
  WriteOwn(output, [&](CLWDataSet* own) {
    ASSERT_EQ(own->WriteLocked(owner.get(), kChannelCalibStateA, &unchanged), 1);
  });
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  EXPECT_EQ(output->framesPresented, frames);

  // Direct rendering: a request without texture and one naming another device change nothing.
  SLWUMA_GUIDirectRenderRequest request{};
  EXPECT_EQ(Send(output, kAgentMsgDirectRender, &request), 0);
  EXPECT_EQ(DirectRenderWord(request, kDirectRenderErrorOffset), lw::kErrDxNoContentTexture);
  request.contentTexture = 1;
  request.device = 0x1234;
  EXPECT_EQ(Send(output, kAgentMsgDirectRender, &request), -1);
  EXPECT_EQ(DirectRenderWord(request, kDirectRenderErrorOffset), lw::kErrDxForeignDevice);
  EXPECT_EQ(request.placement[0], 0) << "nothing written for a foreign device";
  EXPECT_EQ(ScreenPixelOnce(d, 280, 60, 0x20C040u), 0x20C040u);
  XCloseDisplay(d);
}

// A device whose presents can fail and whose raster is in the blank or not, as told.
class ScriptedDevice : public output_testing::StandInDevice {
 public:
  int Present() override {
    ++presents;
    return failures > 0 && failures-- > 0 ? -1 : 1;
  }
  int RasterPosition(int32_t* inBlank, int32_t* scanLine) override {
    *inBlank = blank ? 1 : 0;
    *scanLine = -1;
    return 1;
  }
  int presents = 0;
  int failures = 0;
  bool blank = false;
};

// A bare output (never started) presenting through the scripted device, its frame event one the
// test can read without consuming it.
struct BareOutput {
  BareOutput() {
    auto made = std::make_unique<ScriptedDevice>();
    device = made.get();
    agent.device = std::move(made);
    int error = 0;
    agent.device->CreateFromExternal(&agent, 0, &agent.window.hWnd, &error);
    agent.window.hWnd = nullptr;
    agent.hFrameEvent = lwos::CreateEvent(true, false);  // closed by the agent
  }
  bool EventSet() const { return lwos::WaitForSingleObject(agent.hFrameEvent, 0) == 0; }
  // The tracker settled 2.5 (or 1.5 with odd) periods of 1 ms back, counting in 100 ns.
  void StartTracker(bool odd, double frequency = 1e7) {
    int64_t now = 0;
    lwos::QueryPerformanceCounter(&now);
    agent.vsyncPhase.bAvailable = 1;
    agent.vsyncPhase.period = 10000.0;
    agent.vsyncPhase.frequency = frequency;
    lw::SLWVSyncPhase::SetReference(&agent.vsyncPhase, now - (odd ? 15000 : 25000));
  }
  CLWIA_DxDisplay agent;
  ScriptedDevice* device = nullptr;
};

// The hand-over presents once between the output's "ready" and the source's handle and forgets
// the handle; only a synchronised, frame-sequential output waiting for the blank with a measured
// refresh starts its phase tracker there. Releasing alone presents nothing.
TEST(DxDisplayPresent, TheHandOverPresentsOnceAndStartsThePhaseTrackerOnlyWhenAsked) {
  struct Case {
    int32_t onlyRelease, stereoMode, waitForVSync, available;
    bool measured;
    int presents;
    bool tracking;
  };
  const Case cases[] = {
      {0, 2, 1, 1, true, 1, true},  {0, 1, 1, 1, true, 1, false},  {0, 2, 0, 1, true, 1, false},
      {0, 2, 1, 0, true, 1, false}, {0, 2, 1, 1, false, 1, false}, {1, 2, 1, 1, true, 0, false},
  };
  lwos::HANDLE handOver = lwos::CreateEvent(true, true);  // the source already released
  ASSERT_NE(handOver, nullptr);
  for (const Case& c : cases) {
    BareOutput output;
    CLWIA_DxDisplay& agent = output.agent;
    agent.param.stereoMode = c.stereoMode;
    agent.param.bWaitForVSync = c.waitForVSync;
    agent.vsyncPhase.bAvailable = c.available;
    agent.vsyncPhase.period = c.available != 0 ? 10000.0 : 0.0;
    agent.vsyncPhase.bEnabled = 1;
    agent.windowState.view.tMode = c.measured ? static_cast<int32_t>(lw::kShowMeasureRefresh) : 0;
    agent.pendingSync = handOver;
    agent.PresentSynchronised(handOver, c.onlyRelease);
    const std::string at = "release " + std::to_string(c.onlyRelease) + " stereo " +
                           std::to_string(c.stereoMode) + " vsync " +
                           std::to_string(c.waitForVSync) + " period " +
                           std::to_string(c.available) + " measured " + std::to_string(c.measured);
    EXPECT_TRUE(output.EventSet()) << at;
    EXPECT_EQ(output.device->presents, c.presents) << at;
    EXPECT_EQ(agent.pendingSync, nullptr) << at;
    EXPECT_EQ(agent.vsyncPhase.bEnabled, c.tracking ? 1 : 0) << at;
    if (c.tracking) {
      EXPECT_EQ(agent.vsyncPhase.reference, agent.frameTime) << at;
    }
    if (c.onlyRelease != 0) {
      EXPECT_EQ(agent.frameTime, 0) << "no present, no time stamp";
    }
  }
  lwos::CloseHandle(handOver);
}

// A source that never releases its handle holds the output 10 s at most: the present follows,
// and the output's "ready" is taken back.
TEST(DxDisplayPresent, AHandleNeverSignalledIsWaitedForTenSecondsThenPresented) {
  BareOutput output;
  lwos::HANDLE never = lwos::CreateEvent(true, false);
  ASSERT_NE(never, nullptr);
  output.agent.pendingSync = never;
  const uint64_t start = lwos::GetTickCount64();
  EXPECT_EQ(output.agent.PresentFrame(0), 1);
  EXPECT_GE(lwos::GetTickCount64() - start, 9990u);
  EXPECT_EQ(output.device->presents, 1);
  EXPECT_EQ(output.agent.pendingSync, nullptr);
  EXPECT_FALSE(output.EventSet());
  lwos::CloseHandle(never);
}

// Without a hand-over: plain presents are tried twice; with the phase tracker running a frame of
// the other parity is left out where the tracker cannot wait, and a present it allowed in the
// blank corrects the tracker and hands the parity on.
TEST(DxDisplayPresent, PlainPresentsRetryOnceAndTrackedOnesKeepTheirParity) {
  {
    BareOutput output;
    output.device->failures = 1;
    EXPECT_EQ(output.agent.PresentFrame(0), 1);
    EXPECT_EQ(output.device->presents, 2);
    output.device->failures = 2;
    EXPECT_EQ(output.agent.PresentFrame(0), -1);
    EXPECT_EQ(output.device->presents, 4);
  }
  {
    BareOutput output;
    output.StartTracker(false);
    output.device->blank = true;
    EXPECT_EQ(output.agent.PresentFrame(0), 1);
    EXPECT_EQ(output.device->presents, 1);
    EXPECT_EQ(output.agent.vsyncPhase.state, 2) << "corrected in the blank";
    EXPECT_EQ(output.agent.vsyncPhase.parity, 1) << "the other eye next";
    EXPECT_GT(output.agent.frameTime, 0);
    output.device->failures = 1;
    output.StartTracker(false);
    EXPECT_EQ(output.agent.PresentFrame(0), -1) << "a tracked present is not retried";
  }
  {
    BareOutput output;
    output.StartTracker(true, 0.0);  // odd count, and no frequency to wait with
    EXPECT_EQ(output.agent.PresentFrame(0), 0);
    EXPECT_EQ(output.device->presents, 0);
    EXPECT_EQ(output.agent.PresentFrame(1), 1) << "the odd eye goes";
    EXPECT_EQ(output.agent.vsyncPhase.parity, 0);
    EXPECT_EQ(output.agent.vsyncPhase.state, 1) << "not in the blank: no correction";
  }
  {
    BareOutput output;
    output.StartTracker(false);
    output.agent.vsyncPhase.reference += 1000000;  // a reference ahead: the tracker refuses
    EXPECT_EQ(output.agent.PresentFrame(1), 1);
    EXPECT_EQ(output.device->presents, 1) << "presented plainly";
  }
}

// A device over an off-screen render context of 16 x 16.
class OffscreenDevice : public output_testing::StandInDevice {
 public:
  OffscreenDevice() {
    InitViewPlaneParams(&context_.param.viewParams);
    context_.param.outputWidth = context_.param.outputHeight = 16;
    made_ = context_.Create(nullptr, nullptr, 0, nullptr, nullptr) == 1;
  }
  ~OffscreenDevice() override { context_.Release(); }
  lw::SLWDxRenderContext* RenderContext() override { return &context_; }
  bool made_ = false;

 private:
  lw::SLWDxRenderContext context_;
};

// A live colour-layer frame gives the board its composed picture (slot 3) through the job's
// system-memory copy (slot 5); any other frame, or a copy that fails, leaves it to the back
// buffer. The layers' pre-pass leaves the content job as it was.
TEST(DxDisplayColourLayerFrame, ThePrePassLeavesTheJobAndTheCaptureTakesTheComposedPicture) {
  CLWIA_DxDisplay agent;
  auto made = std::make_unique<OffscreenDevice>();
  ASSERT_TRUE(made->made_);
  lw::SLWDxRenderContext* context = made->RenderContext();
  agent.device = std::move(made);
  int error = 0;
  ASSERT_EQ(agent.device->CreateFromExternal(&agent, 0, &agent.window.hWnd, &error), 1);
  agent.window.hWnd = nullptr;
  const auto adopt = [](lw::SLWRenderTexture* rt, int32_t w, int32_t pool, uint32_t usage) {
    ASSERT_EQ(lw::SLWRenderTexture::Adopt(
                  rt, 4, lw::SLWDeviceTexture::Create(w, 4, lw::kD3DFmtA8R8G8B8, pool, usage)),
              1);
  };
  lw::SLWRenderJob& job = agent.contentJob;
  job.tKind = 16;
  for (int i = 0; i < 6; ++i) job.AddTexture();
  ASSERT_NO_FATAL_FAILURE(adopt(job.Texture(3), 8, lw::kPoolDefault, lw::kUsageRenderTarget));
  ASSERT_NO_FATAL_FAILURE(adopt(job.Texture(5), 8, lw::kPoolSystemMemory, 0));
  lw::SLWShaderSet set;
  set.device = context->pDevice;
  ASSERT_EQ(lw::SLWShaderSet::BeginRenderToTexture(0, &set, job.Texture(3), 1, nullptr, nullptr,
                                                   0xFF3060C0u),
            1);
  ASSERT_EQ(lw::SLWShaderSet::EndRenderToTexture(&set, nullptr, 1, 1), 1);
  lw::SLWShaderSet::ReleaseRenderToSurface(&set);

  lw::SLWImage picture;
  EXPECT_EQ(agent.ReadColourLayerPicture(&picture), 0) << "static content";
  agent.windowState.bContinuousRefresh = 1;
  ASSERT_EQ(agent.ReadColourLayerPicture(&picture), 1);
  ASSERT_EQ(picture.desc.Width, 8);
  ASSERT_EQ(picture.desc.Height, 4);
  const auto* pixels =
      reinterpret_cast<const uint32_t*>(lw::SLWImage::GetFirstPlane(&picture)->data);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(pixels[i], 0xFF3060C0u) << i;
  // The layers' pre-pass is not drawn: the frame draws the chosen content itself, and the
  // content job keeps its kind, its first slot and its picture.
  lw::SLWRenderJob chosen;
  chosen.tKind = 2;
  ASSERT_NO_FATAL_FAILURE(adopt(chosen.AddTexture(), 8, lw::kPoolDefault, lw::kUsageRenderTarget));
  ASSERT_NO_FATAL_FAILURE(adopt(job.Texture(0), 4, lw::kPoolDefault, lw::kUsageRenderTarget));
  const lw::SLWDeviceTexture* first = job.Texture(0)->texture;
  EXPECT_EQ(agent.DrawColourLayerPrePass(&chosen), 0);
  EXPECT_EQ(job.tKind, 16);
  EXPECT_EQ(job.Texture(0)->texture, first);
  EXPECT_NE(chosen.Texture(0)->texture, nullptr);
  ASSERT_EQ(agent.ReadColourLayerPicture(&picture), 1);
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(lw::SLWImage::GetFirstPlane(&picture)->data)[0],
            0xFF3060C0u);
  lw::SLWRenderJob::Clear(&chosen);
  job.tKind = 4;
  EXPECT_EQ(agent.ReadColourLayerPicture(&picture), 0) << "another job kind";
  job.tKind = 16;
  job.Texture(5)->Clear();
  ASSERT_NO_FATAL_FAILURE(adopt(job.Texture(5), 6, lw::kPoolSystemMemory, 0));
  EXPECT_EQ(agent.ReadColourLayerPicture(&picture), 0) << "a copy of another size fails";
  lw::SLWRenderJob::Clear(&job);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
