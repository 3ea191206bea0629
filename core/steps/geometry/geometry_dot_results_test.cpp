// The computation's results in a single-calibration session data set, written through the
// step's link: both maps into the planes the colour method selects, the cleared hypothesis
// plane, the dot grid with its own descriptor, the result and corner grids.
#include <gtest/gtest.h>

#include <cstring>

#include "core/agents/data_set_test_support.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/steps/geometry/geometry_dot_compute.h"
#include "core/steps/geometry/geometry_dots.h"
#include "core/steps/geometry/geometry_dots_test_support.h"

namespace LWRunTimeEnvironement::testing {
namespace {

using lw::dots_testing::Plane;

// Widths and heights all differ, so a map read with the other image's size, or with rows and
// columns swapped, lands on different pixels.
constexpr int32_t kPw = 160, kPh = 100, kCw = 120, kCh = 90;

class DotResultsTest : public DataSetTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(session->Start(nullptr), 1);
    // The session lays out its camera-space and projector-space images (four planes each).
    lw::SLWImageDesc camera, projector;
    ASSERT_EQ(lw::SLWImageDesc::Set(&camera, "cam", kCw, kCh, lw::LW_PF_FLOAT_RGB, 4, 0, 0, 0), 1);
    ASSERT_EQ(lw::SLWImageDesc::Set(&projector, "prj", kPw, kPh, lw::LW_PF_FLOAT_RGB, 4, 0, 0, 0),
              1);
    ASSERT_EQ(session->Lock(true, owner.get(), kTestTimeout), 1);
    // A slot's channels follow its first one: +1 hands out the plane, +2 holds the descriptor and
    // +3 the plane index. Channel 52 is thus the descriptor of slot 50, and 56 that of slot 54.
    ASSERT_EQ(session->WriteLocked(owner.get(), 52, &camera), 1);
    ASSERT_EQ(session->WriteLocked(owner.get(), 56, &projector), 1);
    CLWDataSet::UnlockAndNotify(owner.get(), session.get(), nullptr, false);
    links.Init(step.get());
    link = Subscribe(links, session.get(), 0);
    ASSERT_NE(link, nullptr);

    // The lambda takes a camera pixel to its projector position, so camera (60, 45) belongs to
    // projector (72, 45).
    lw::dots_testing::PrepareMeasure(&m, kPw, kPh, kCw, kCh,
                                     [](double x, double y, cv::Point2d* p) {
                                       *p = {x * 1.2, y * 1.0};
                                       return true;
                                     });
    ASSERT_EQ(lw::BuildDotGrid(&m), 1);
    // Row 0 and column 0 hold no dots, so both loops start at 1. Each node is left as a detection
    // would leave it: found, its centre in camera pixels, both half axes 4.
    for (int32_t i = 1; i < m.dotGrid.desc.Height; ++i) {
      for (int32_t k = 1; k < m.dotGrid.desc.Width; ++k) {
        lw::SLWGridEntry* n = lw::DotGridNode(&m.dotGrid, i, k);
        n->fUse = lw::kDotFound;
        n->Texture = {n->Position.X / 1.2f, n->Position.Y, 4.0f};
        n->Position.Z = 4.0f;
      }
    }
    // This renderer draws nothing; it marks the requested plane as filled and reports success.
    services.renderer = [](lw::SLWMapRenderRequest* r) {
      lw::SLWImage::GetPlane(r->image, r->plane)->state = 1;
      return 1;
    };
    services.link = link;
    int error = 0;
    // Validation has to come before the computation: until it runs, the node positions are in
    // pixels, and it divides them by the image sizes.
    ASSERT_EQ(lw::ValidateDotGrid(&m, &services, &error), 1);
  }
  void TearDown() override { links.Clear(); }

  // Plane index of slot (first channel of its four) as the owner reads it.
  lw::SLWImageBuffer* SlotPlane(int32_t firstChannel, int32_t index) {
    // The index written first selects the plane that the following read returns, so the two calls
    // belong together under one lock. A failed read leaves null.
    lw::SLWImageBuffer* plane = nullptr;
    EXPECT_EQ(session->WriteLocked(owner.get(), firstChannel + 3, &index), 1);
    EXPECT_EQ(session->ReadLocked(owner.get(), firstChannel + 1, &plane), 1);
    return plane;
  }
  static cv::Vec3f At(const lw::SLWImageBuffer* plane, int32_t width, int32_t x, int32_t y) {
    // Assumes three floats per pixel and rows without padding: (60, 45) at width 120 starts at
    // float (45 * 120 + 60) * 3 = 16380.
    const float* v = reinterpret_cast<const float*>(plane->data) + (y * width + x) * 3;
    return {v[0], v[1], v[2]};
  }

  std::unique_ptr<TestAgent> owner = MakeAgent("SA_SINGLECALIB");
  std::unique_ptr<TestAgent> step = MakeAgent("PA_GEOM");
  std::unique_ptr<CLWDS_SingleCalib> session =
      MakeDataSet<CLWDS_SingleCalib>(owner.get(), "SA_SINGLECALIB");
  SLWAgentLinks links;
  CLWInterOb* link = nullptr;
  lw::SLWGeomMeasure m;
  lw::dots_testing::TestServices services{&m, nullptr};
};

TEST_F(DotResultsTest, MapsGridsAndTheDotGridReachTheSession) {
  int error = 0;
  m.methDesc.tCorrColor = 1;
  ASSERT_EQ(lw::ComputeDotGeometry(&m, &services, &error), 1);
  ASSERT_EQ(session->Lock(true, owner.get(), kTestTimeout), 1);
  const lw::SLWImageBuffer* c2p = SlotPlane(50, 3);
  ASSERT_NE(c2p, nullptr);
  EXPECT_EQ(c2p->state, 1);
  // at() takes the row before the column, hence (45, 60) for x = 60, y = 45. The comparison is
  // exact: the session must hold the very values of the measure's map.
  EXPECT_EQ(At(c2p, kCw, 60, 45), Plane(&m.cameraToProjector, CV_32FC3).at<cv::Vec3f>(45, 60));
  EXPECT_EQ(At(c2p, kCw, 60, 45)[2], 1.0f);
  const lw::SLWImageBuffer* p2c = SlotPlane(54, 0);
  ASSERT_NE(p2c, nullptr);
  EXPECT_EQ(At(p2c, kPw, 80, 50), Plane(&m.projectorToCamera, CV_32FC3).at<cv::Vec3f>(50, 80));
  // No hypothesis: plane 3 of the projector-space image is cleared.
  const lw::SLWImageBuffer* hypothesis = SlotPlane(54, 3);
  ASSERT_NE(hypothesis, nullptr);
  EXPECT_EQ(hypothesis->state, 0);
  // The dot grid under its own descriptor.
  lw::SLWImageDesc gridDesc;
  ASSERT_EQ(session->ReadLocked(owner.get(), 64, &gridDesc), 1);
  EXPECT_EQ(gridDesc.Width, m.dotGrid.desc.Width);
  EXPECT_EQ(gridDesc.tImage, lw::LW_PF_WARP_GRID);
  const lw::SLWImageBuffer* grid = SlotPlane(62, 0);
  ASSERT_NE(grid, nullptr);
  // Equal sizes are asserted first because memcmp reads that many bytes from both buffers.
  ASSERT_EQ(grid->size, m.dotGrid.planes[0]->size);
  EXPECT_EQ(std::memcmp(grid->data, m.dotGrid.planes[0]->data, grid->size), 0);
  lw::SLWWarpGrid result, corners;
  ASSERT_EQ(session->ReadLocked(owner.get(), 99, &result), 1);
  ASSERT_EQ(session->ReadLocked(owner.get(), 100, &corners), 1);
  EXPECT_EQ(result.points.count, 4);
  EXPECT_EQ(result.tPtTopo, lw::kGridTopoRegular);
  EXPECT_EQ(corners.tPtTopo, lw::kGridTopoFourCorners);
  // Corners run top left, top right, bottom left, bottom right; the last one carries bottom 16
  // plus right 8.
  EXPECT_EQ(corners.points.data[3].fPos, 24);
  CLWDataSet::UnlockAndNotify(owner.get(), session.get(), nullptr, false);
  EXPECT_FALSE(link->IsLocked());
}

TEST_F(DotResultsTest, TheExternalColourMethodTakesPlaneOneOfBothImages) {
  int error = 0;
  m.methDesc.tCorrColor = 2;
  m.methDesc.fExtCorrColor = 1;
  ASSERT_EQ(lw::ComputeDotGeometry(&m, &services, &error), 1);
  ASSERT_EQ(session->Lock(true, owner.get(), kTestTimeout), 1);
  EXPECT_EQ(SlotPlane(50, 1)->state, 1);
  // Planes 3 and 0 are the ones the other colour method fills in the test above; here they must
  // not be marked as filled.
  EXPECT_NE(SlotPlane(50, 3)->state, 1);
  EXPECT_EQ(SlotPlane(54, 1)->state, 1);
  EXPECT_NE(SlotPlane(54, 0)->state, 1);
  CLWDataSet::UnlockAndNotify(owner.get(), session.get(), nullptr, false);
}

}  // namespace
}  // namespace LWRunTimeEnvironement::testing
