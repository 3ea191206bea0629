// The progress picture's update into a display output's data set, directly and through a
// subscription link, from a thread of its own as a calibration step runs it.
#include "core/imaging/records/progress_update.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/agents/data_set_test_support.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/dx_content.h"
#include "core/output/display/display_data_sets.h"

namespace LWRunTimeEnvironement::testing {
namespace {

class ProgressUpdate : public DataSetTest {
 protected:
  void SetUp() override {
    owner = MakeAgent("DX_DISPLAY");
    step = MakeAgent("STEP");
    viewer = MakeAgent("VIEWER");
    display = MakeDataSet<CLWDS_DxDisplay>(owner.get(), "DX_DISPLAY_DS");
    ASSERT_EQ(display->Start(nullptr), 1);
    viewerLinks.Init(viewer.get());
    stepLinks.Init(step.get());
    watching = Subscribe(viewerLinks, display.get(), 0xFFFFFFFFu);
    ASSERT_NE(watching, nullptr);
    // The shown image: 102 x 20, 24 bits, every pixel (200, 100, 50).
    lw::SLWImageDesc desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "shown", 102, 20, lw::LW_PF_BGR24, 1, 0, 0, -1), 1);
    ASSERT_EQ(lw::SLWImage::Create(&display->calibA.image, &desc, 1), 1);
    lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&display->calibA.image, 0);
    for (int32_t y = 0; y < desc.Height; ++y) {
      for (int32_t x = 0; x < desc.Width; ++x) {
        uint8_t* p = plane->rows[y] + 3 * x;
        p[0] = 200, p[1] = 100, p[2] = 50;
      }
    }
  }
  void TearDown() override {
    viewerLinks.Clear();
    stepLinks.Clear();
    display->Halt(kTestTimeout);
  }
  // UpdateProgressImage on a thread of its own, as a step's thread calls it.
  static int OnStepThread(lw::SLWProgressState* state, const char* text = nullptr) {
    int result = -5;
    std::thread worker([&] { result = lw::UpdateProgressImage(state, text); });
    worker.join();
    return result;
  }
  uint8_t FirstByte() const { return lw::SLWImage::GetPlane(&display->calibA.image, 0)->data[0]; }

  std::unique_ptr<TestAgent> owner, step, viewer;
  std::unique_ptr<CLWDS_DxDisplay> display;
  SLWAgentLinks viewerLinks, stepLinks;
  CLWInterOb* watching = nullptr;
};

TEST_F(ProgressUpdate, IntoTheDataSetTheViewerIsTold) {
  lw::SLWProgressState state;
  ASSERT_EQ(lw::InitProgressState(3, display.get(), step.get(), &state, 5000, 1), 1);
  display->calibA.fChanged = 0;
  ASSERT_EQ(OnStepThread(&state), 1);
  EXPECT_EQ(FirstByte(), 114);  // faded by a grey step of 85
  EXPECT_EQ(display->calibA.fChanged, 1u);
  EXPECT_EQ(display->calibA.tSource, 1);
  EXPECT_EQ(CountChanged(viewer.get(), watching), 1);
  EXPECT_EQ(watching->Unlock(), 1);
  ASSERT_EQ(OnStepThread(&state), 1);
  EXPECT_EQ(FirstByte(), 29);
}

TEST_F(ProgressUpdate, ThroughALinkTheViewerIsTold) {
  CLWInterOb* link = Subscribe(stepLinks, display.get(), 0);
  ASSERT_NE(link, nullptr);
  lw::SLWProgressState state;
  ASSERT_EQ(lw::InitProgressState(3, link, step.get(), &state, 5000, 1), 1);
  ASSERT_EQ(OnStepThread(&state), 1);
  EXPECT_EQ(FirstByte(), 114);
  EXPECT_EQ(CountChanged(viewer.get(), watching), 1);
  EXPECT_EQ(watching->Unlock(), 1);
  EXPECT_FALSE(link->IsLocked());
}

TEST_F(ProgressUpdate, AHeldTargetGivesNothingAtOnceAndAFailedDrawingTellsNoOne) {
  lw::SLWProgressState state;
  // A wait of a minute: the refusal must come without it.
  ASSERT_EQ(lw::InitProgressState(3, display.get(), step.get(), &state, 60000, 1), 1);
  ASSERT_EQ(display->Lock(true, owner.get(), kTestTimeout), 1);
  EXPECT_EQ(OnStepThread(&state), 0);
  ASSERT_EQ(CLWDataSet::UnlockAndNotify(owner.get(), display.get(), nullptr, false), 1);
  EXPECT_EQ(FirstByte(), 200);

  // An image of another channel type cannot be drawn: released, the viewer not told.
  lw::SLWImageDesc floats;
  ASSERT_EQ(lw::SLWImageDesc::Set(&floats, "f", 8, 8, lw::LW_PF_FLOAT_RGB, 1, 0, 0, -1), 1);
  ASSERT_EQ(lw::SLWImage::Create(&display->calibA.image, &floats, 1), 1);
  EXPECT_EQ(OnStepThread(&state), 0);
  EXPECT_EQ(CountChanged(viewer.get(), watching), 0);
  EXPECT_EQ(display->pWriter.load(), nullptr);

  lw::SLWProgressState notReady;
  EXPECT_EQ(lw::UpdateProgressImage(&notReady, nullptr), 0);
  EXPECT_EQ(lw::UpdateProgressImage(nullptr, nullptr), 0);
  ASSERT_EQ(display->Halt(kTestTimeout), 1);
  EXPECT_EQ(OnStepThread(&state), 0);  // not started
}

}  // namespace
}  // namespace LWRunTimeEnvironement::testing
