// The geometry step on real threads through its creator, under a session data set: the camera
// sees the display's patterns through the view of geometry_test_support.h, so the line method's
// maps are checked against the view's truth; then the step's refusals and failures, and the
// answers of the front end to its dialog.
#include "core/steps/geometry/geometry_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/api/frontend_messages.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/output/display/display_data_sets.h"
#include "core/steps/devices/auto_threshold_step.h"
#include "core/steps/frame/measure_test_support.h"
#include "core/steps/frame/session_slots.h"
#include "core/steps/geometry/geometry_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using geometry_testing::CameraValue;
using geometry_testing::kBlack;
using geometry_testing::SeenAt;
using step_testing::kCameraHeight;
using step_testing::kCameraWidth;
using step_testing::kWait;

constexpr int32_t kSlotProjectorMap = 3;

// Each test gets a display, a camera picture computed from what the display shows, and a session
// whose records select the line method. Tests that vary the method or the display size do so
// before StartGeometry, because the step works from what it finds when it runs.
class GeometryStepTest : public step_testing::MeasureFixture<CLWDS_SingleCalib> {
 protected:
  void SetUp() override {
    MeasureFixture::SetUp();
    display = AddDisplay("DX_Projektor");
    pictureResponse = &CameraValue;
    lw::SLWAutoBrightParam bright;
    bright.fFullPrjBrightness = 0.8f;
    const lw::SLWThresholdCtrl ctrl = geometry_testing::MeasuredThreshold(0.3f);
    lw::SLWMethDesc method;
    method.SetDefaults();
    // The sweeps treat 2 as the dot method and other values as the line method, so 1 runs the line
    // method. The refusal cases use 3 as a method the step rejects.
    method.tCorrGeom = 1;
    const lw::SLWSessionProgress progress;
    // This write hold lasts to the end of SetUp, because LayOut and Plane use the Locked calls and
    // take no hold of their own.
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelAutoBrightParam, &bright), 1);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelThresholdCtrl, &ctrl), 1);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelMethod, &method), 1);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelProgress, &progress), 1);
    // The session's maps as the single calibration lays them out; plane 0 of the camera map
    // holds the dark reference.
    LayOut(kSlotCameraMap, kCameraWidth, kCameraHeight, 4);
    // The projector map's result goes to plane 0. The camera map needs its fourth plane because
    // its result goes to plane 3, beside the reference.
    LayOut(kSlotProjectorMap, displayWidth, displayHeight, 3);
    float* dark = Plane(kSlotCameraMap, 0);
    ASSERT_NE(dark, nullptr);
    // Three floats per pixel, because LayOut gives the map the LW_PF_FLOAT_RGB format; the pixel
    // count alone would fill a third of the plane.
    std::fill_n(dark, 3 * kCameraWidth * kCameraHeight, kBlack);
  }
  // Writes the descriptor of a float RGB map to the slot; the caller holds the session data set
  // for writing. A failing ASSERT leaves just this helper, so SetUp goes on with the failure
  // recorded.
  void LayOut(int32_t slot, int32_t width, int32_t height, int32_t planes) {
    lw::SLWImageDesc desc;
    ASSERT_EQ(
        lw::SLWImageDesc::Set(&desc, "map", width, height, lw::LW_PF_FLOAT_RGB, planes, 0, 0, 0),
        1);
    ASSERT_EQ(sessionSet->WriteLocked(session, ImageSlotChannelNumber(slot, 2), &desc), 1);
  }
  // The floats of a plane of a session image; the caller holds the session data set.
  float* Plane(int32_t slot, int32_t index) {
    lw::SLWImageBuffer* plane = nullptr;
    // The index written to channel 3 of the slot selects the plane whose pointer channel 1 then
    // hands out, so the write must come first. This is why callers that just want to look at a map
    // still take a write hold.
    if (sessionSet->WriteLocked(session, ImageSlotChannelNumber(slot, 3), &index) != 1 ||
        sessionSet->ReadLocked(session, ImageSlotChannelNumber(slot, 1), &plane) != 1 ||
        plane == nullptr) {
      return nullptr;
    }
    // Set to 1 as the sweeps do after they fill a plane, also when the caller goes on to read the
    // pixels.
    plane->state = 1;
    return reinterpret_cast<float*>(plane->data);
  }
  // Reads the whole record and puts it back with one field changed, so the other defaults from
  // SetUp survive.
  void SetMethod(int32_t tCorrGeom) {
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    lw::SLWMethDesc method;
    sessionSet->ReadLocked(session, kChannelMethod, &method);
    method.tCorrGeom = tCorrGeom;
    sessionSet->WriteLocked(session, kChannelMethod, &method);
  }
  // An idGui of -1 runs the step without a dialog; the dialog tests pass GuiId().
  CLWAgent* StartGeometry(int32_t idGui) {
    return StartStepMadeBy([&](CLWAgent** made, int* error) {
      return session->CreateEstimateGeomAgent("PA_GEOMETRICS_SC", cameraSet->entityId,
                                              display->entityId, sessionSet->entityId, idGui, 0,
                                              made, error);
    });
  }
  // Takes its own hold for reading, unlike Plane, and returns a copy that stays valid after the
  // hold ends.
  template <typename T>
  T ReadSession(LWDataSetChannel channel) {
    T value{};
    SLWDataSetHold hold(sessionSet, false, session, kWait);
    sessionSet->ReadLocked(session, channel, &value);
    return value;
  }

  // The brightest byte of the picture the display shows.
  int Brightest() {
    SLWDataSetHold hold(display, false, displays[0].get(), kWait);
    SLWDxContent* record = nullptr;
    display->ReadChannel(kChannelCalibStateAAddress, &record, displays[0].get());
    // A display without a picture answers -1, so it cannot pass for black, which is 0.
    if (record == nullptr || record->image.planes.count == 0 || record->image.planes[0] == nullptr)
      return -1;
    const lw::SLWImageBuffer* plane = record->image.planes[0];
    // The maximum runs over the bytes of all colour channels, so 0 means that not one channel of
    // one pixel is lit.
    return *std::max_element(plane->data, plane->data + plane->size);
  }

  CLWDS_DxDisplay* display = nullptr;
};

struct LineRun {
  bool settle;  // the camera settles before the first frame of every sweep
  bool dialog;  // the step's dialog stays open through the run
};

class GeometryLineTest : public GeometryStepTest, public testing::WithParamInterface<LineRun> {};

TEST_P(GeometryLineTest, MapsEveryCameraPixelThatSeesTheProjector) {
  const LineRun run = GetParam();
  // A nonzero bAWBCamUsed makes ArmSettleFor arm the settling at the start of each line-method
  // sweep; with 0 it returns at once.
  if (run.settle) {
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    lw::SLWMethDesc method;
    sessionSet->ReadLocked(session, kChannelMethod, &method);
    method.bAWBCamUsed = 1;
    sessionSet->WriteLocked(session, kChannelMethod, &method);
    // Any difference counts as settled, at once: the first frame of a sweep only starts it.
    const lw::SLWBlobDetectParam settle{1.0f, 0, 0};
    sessionSet->WriteLocked(session, kChannelBlobDetect, &settle);
  }
  StartCamera();
  CLWAgent* step = StartGeometry(run.dialog ? GuiId() : -1);
  ASSERT_NE(step, nullptr);
  ASSERT_EQ(WaitForEnd(step), AM_CHILD_DONE) << step->exitCode;
  StopCamera();
  // The agents are shut down before the picture is read, so the black checked next is what the
  // step leaves behind.
  EXPECT_EQ(session->processAgents.DeactivateAll(kWait), 1);
  EXPECT_EQ(Brightest(), 0) << "black at the end";
  if (run.dialog) {
    // The closing command depends on the dialog: code 15 with kind 5 when one was open, code 13
    // otherwise.
    EXPECT_EQ(SessionCommand().code, 15);
    EXPECT_EQ(SessionCommand().kind, 5);
    EXPECT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_END)) << "the dialog is closed";
  } else {
    EXPECT_EQ(ReadSession<SLWCommandPair>(kChannelCommandKind).code, 13);
  }
  // Coarse Y, both fine sweeps and the result.
  EXPECT_EQ(ReadSession<lw::SLWSessionProgress>(kChannelProgress).position, 20);

  // Held to the end of the test, because the pointers from Plane are read in the loops below.
  SLWDataSetHold hold(sessionSet, true, session, kWait);
  // Three floats per camera pixel: the projector x, the projector y and a flag that is 1 where
  // both are known.
  const float* c2p = Plane(kSlotCameraMap, 3);
  ASSERT_NE(c2p, nullptr);
  int outsideValid = 0, outside = 0;
  for (int32_t i = 0; i < kCameraHeight; ++i) {
    for (int32_t j = 0; j < kCameraWidth; ++j) {
      const auto truth = SeenAt(j, i);
      // The margin leaves out pixels at the rim, which the width of a band or line can still
      // light. On a display 256 wide, x = 259 counts as outside and x = 257 does not.
      if (truth.x < -3 || truth.y < -3 || truth.x > displayWidth + 2 ||
          truth.y > displayHeight + 2) {
        ++outside;
        outsideValid += c2p[3 * (i * kCameraWidth + j) + 2] > 0.5f ? 1 : 0;
      }
    }
  }
  const geometry_testing::MapScore score = geometry_testing::ScoreCameraMap(
      c2p, kCameraWidth, kCameraHeight, displayWidth, displayHeight, true,
      [](int32_t j, int32_t i, geometry_testing::ProjectorPoint* p) {
        *p = SeenAt(j, i);
        return true;
      });
  std::printf("line method: camera-to-projector %.3f projector px RMS, %.3f max over %d pixels\n",
              score.rms, score.worst, score.counted);
  // The error limits would mean little over a handful of pixels, so a minimum count comes first.
  EXPECT_GT(score.counted, 4000);
  EXPECT_EQ(score.missing, 0);
  EXPECT_LT(score.rms, 0.5);
  EXPECT_LT(score.worst, 1.0);
  // Makes sure that the zero expected next comes from a real number of outside pixels.
  EXPECT_GT(outside, 200);
  EXPECT_EQ(outsideValid, 0) << "a pixel beyond the projector in one axis has no coordinate";

  // The projector-to-camera map: a projector pixel seen by the camera points back at the camera
  // pixels that see it.
  const float* p2c = Plane(kSlotProjectorMap, 0);
  ASSERT_NE(p2c, nullptr);
  int seen = 0, far = 0;
  for (int32_t y = 0; y < displayHeight; ++y) {
    for (int32_t x = 0; x < displayWidth; ++x) {
      const float* p = p2c + 3 * (y * displayWidth + x);
      // A projector pixel that no camera pixel hit has flag 0 and no position to check.
      if (p[2] < 0.5f) continue;
      ++seen;
      // The map stores the mean camera position as a fraction of the camera size. Multiplying by
      // the size gives pixels again, so a mean column of 40.4 is looked up at column 40.
      const auto back = SeenAt(static_cast<int32_t>(std::lround(p[0] * kCameraWidth)),
                               static_cast<int32_t>(std::lround(p[1] * kCameraHeight)));
      // Four projector pixels of slack cover the truncation to a projector pixel, the averaging
      // over camera pixels and the rounding back to a whole one.
      far += std::hypot(back.x - x, back.y - y) > 4.0 ? 1 : 0;
    }
  }
  EXPECT_GT(seen, 4000);
  EXPECT_EQ(far, 0);
  lw::SLWWarpGrid grid;
  ASSERT_EQ(sessionSet->ReadLocked(session, kChannelWarpGrid, &grid), 1);
  EXPECT_EQ(grid.tPtTopo, lw::kGridTopoPointList) << "not a Direct3D output";
}

INSTANTIATE_TEST_SUITE_P(Runs, GeometryLineTest,
                         testing::Values(LineRun{false, false}, LineRun{true, false},
                                         LineRun{false, true}));

TEST_F(GeometryStepTest, AMapTheOutputDoesNotRenderFailsTheStep) {
  // Code 27 still gets the display's rectangle, so the step can measure. An empty rectangle also
  // ends the step with 59, so without this answer the test could pass without reaching the maps.
  displays[0]->handler = [this](int*, int32_t* result, int32_t code, intptr_t parameter) {
    auto* completion = reinterpret_cast<lw::SLWCompletion*>(parameter);
    if (code == 27 && completion != nullptr) {
      const int32_t rect[4] = {0, 0, displayWidth, displayHeight};
      std::memcpy(completion->payload, rect, sizeof rect);
    }
    // Answering 0 here refuses the map; RenderMap then gives something other than 1 and
    // LineSweepResult ends with 59.
    if (code == 32) *result = 0;
    return 1;
  };
  StartCamera();
  CLWAgent* step = StartGeometry(-1);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(step->exitCode, 59);
}

struct RefusalCase {
  int32_t width, height, method;
  int error;
};

class GeometryRefusalTest : public GeometryStepTest,
                            public testing::WithParamInterface<RefusalCase> {};

TEST_P(GeometryRefusalTest, EndsTheStepBeforeItMeasures) {
  const RefusalCase c = GetParam();
  // SetUp has already laid out the session maps in the fixture's own size, so just the display's
  // answer changes. The 100000 x 100000 case stands for 10^10 pixels, more than a 32-bit count can
  // hold.
  displayWidth = c.width;
  displayHeight = c.height;
  SetMethod(c.method);
  StartCamera();
  CLWAgent* step = StartGeometry(-1);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(step->exitCode, c.error);
}

// An empty rectangle: no answer; one no output has: refused before anything is allocated; a
// method the step does not know.
INSTANTIATE_TEST_SUITE_P(Rectangles, GeometryRefusalTest,
                         testing::Values(RefusalCase{0, 128, 1, 59}, RefusalCase{256, 0, 1, 59},
                                         RefusalCase{100000, 100000, 1, 40},
                                         RefusalCase{256, 128, 3, 42}));

TEST_F(GeometryStepTest, AFrameOfAnotherSizeFailsTheStep) {
  StartCamera();
  CLWAgent* step = StartGeometry(-1);
  ASSERT_NE(step, nullptr);
  // SetUp sets the brightness to 0.8, and 0.8 * 255 = 204 is the grey of a lit band. Seeing it
  // proves that the sweep has begun, so the new frame size arrives in the middle of a measurement.
  ASSERT_TRUE(WaitShown(204)) << "the first band";
  lw::SLWImageDesc frame;
  ASSERT_EQ(lw::SLWImageDesc::Set(&frame, "camera", 2 * kCameraWidth, 2 * kCameraHeight,
                                  lw::LW_PF_BGR24, 1, 0, 0, 0),
            1);
  {
    // The block ends the hold before the wait, so the camera and the step can get at the data set
    // again.
    SLWDataSetHold hold(cameraSet, true, camera.get(), kWait);
    ASSERT_EQ(cameraSet->WriteChannel(44, &frame, camera.get()), 1);
  }
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(step->exitCode, 40);
}

TEST_F(GeometryStepTest, AnOutputThatEndsFailsTheStepWith78) {
  CLWAgent* step = StartGeometry(-1);
  ASSERT_NE(step, nullptr);
  // No frame ever arrives: the step waits, until its display agent ends.
  int error = 0;
  // The message carries the entity number of the display's agent, which is how the step can tell
  // which linked agent is ending.
  ASSERT_EQ(CLWAgent::PostMessage(step, AM_OWNER_ENDING, displays[0]->entityId, &error, kWait), 1);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(step->exitCode, kErrStepLinkedAgentEnded);
}

// One answer of the dialog with the end it must cause; an error of 0 means that the exit code is
// not compared.
struct AnswerCase {
  int32_t notify;
  int32_t end;
  int error;
};

class GeometryAnswerTest : public GeometryStepTest,
                           public testing::WithParamInterface<AnswerCase> {};

TEST_P(GeometryAnswerTest, EndsTheStepWhileItMeasures) {
  const AnswerCase c = GetParam();
  StartCamera();
  CLWAgent* step = StartGeometry(GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 10));
  // The answer must come while a pattern is on the display; otherwise the check for black at the
  // end would prove nothing.
  ASSERT_TRUE(WaitShown(204)) << "measuring";
  EXPECT_EQ(SessionCommand().code, 4);
  FrontendWrites(c.notify);
  // Next ends the step as done although the sweep is unfinished, while Back and Abort count as
  // failures with their own exit codes.
  EXPECT_EQ(WaitForEnd(step), c.end);
  if (c.error != 0) {
    EXPECT_EQ(step->exitCode, c.error);
  }
  // Ended halfway: the display goes black.
  EXPECT_EQ(session->processAgents.DeactivateAll(kWait), 1);
  EXPECT_EQ(Brightest(), 0);
}

INSTANTIATE_TEST_SUITE_P(NextBackAbort, GeometryAnswerTest,
                         testing::Values(AnswerCase{LW_NOTIFY_NEXT, AM_CHILD_DONE, 0},
                                         AnswerCase{LW_NOTIFY_BACK, AM_CHILD_FAILED, kErrStepBack},
                                         AnswerCase{LW_NOTIFY_ABORT, AM_CHILD_FAILED,
                                                    kErrStepAborted}));

}  // namespace
}  // namespace LWRunTimeEnvironement
