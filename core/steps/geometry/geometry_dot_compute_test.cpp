// The computation's own pixel work: validity planes and their edge, the point lists, the splat
// (several projector pixels on one camera pixel), the hypothesis merge, the contour mask, and
// the paths through the image jobs the computation asks for (counted by a test renderer).
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "core/imaging/images/pixel_formats.h"
#include "core/steps/geometry/geometry_dot_compute.h"
#include "core/steps/geometry/geometry_dots.h"
#include "core/steps/geometry/geometry_dots_test_support.h"

namespace lw {
namespace {

using dots_testing::MakeImage;
using dots_testing::Plane;

// A projector-to-camera map valid inside the rectangle [x0, x1) x [y0, y1), the camera position
// an affine image of the projector pixel.
void PlantMap(SLWImage* map, int32_t w, int32_t h, cv::Rect valid) {
  MakeImage(map, w, h, LW_PF_FLOAT_RGB);
  cv::Mat m = Plane(map, CV_32FC3);
  for (int y = valid.y; y < valid.br().y; ++y) {
    for (int x = valid.x; x < valid.br().x; ++x) {
      m.at<cv::Vec3f>(y, x) = {0.1f + 0.6f * x / w, 0.2f + 0.5f * y / h, 1.0f};
    }
  }
}

TEST(DotComputeTest, ValidityPlanesMarkTheAreaAndItsEdge) {
  SLWImage map, validity;
  PlantMap(&map, 40, 30, {0, 5, 20, 10});
  ASSERT_EQ(BuildValidityPlanes(&map, 0, &validity), 1);
  const cv::Mat valid = Plane(&validity, CV_32FC1, 0), edge = Plane(&validity, CV_32FC1, 1);
  EXPECT_EQ(valid.at<float>(7, 10), 1.0f);
  EXPECT_EQ(valid.at<float>(2, 10), 0.0f);
  EXPECT_EQ(edge.at<float>(7, 10), 0.0f);  // inside
  EXPECT_EQ(edge.at<float>(5, 10), 1.0f);  // next to an invalid row
  EXPECT_EQ(edge.at<float>(7, 0), 1.0f);   // on the image border
  EXPECT_EQ(edge.at<float>(7, 19), 1.0f);
  EXPECT_EQ(edge.at<float>(4, 10), 0.0f);  // invalid pixels are never edge
  EXPECT_EQ(cv::countNonZero(edge), 2 * 20 + 2 * 8);
  SLWGridEntryArray points;
  points.Init();
  ASSERT_EQ(PointListFromMapEdges(&map, &validity, &points), 1);
  ASSERT_EQ(points.count, 56);
  const SLWGridEntry& p = points.data[0];  // pixel (0, 5)
  EXPECT_NEAR(p.Position.X, 0.1f, 1e-6);
  EXPECT_NEAR(p.Texture.Y, 5.0f / 30, 1e-6);
  EXPECT_EQ(p.Texture.Z, 1.0f);
  EXPECT_EQ(p.TangenteX.distance, 1.0f);
}

TEST(DotComputeTest, TheSplatAveragesProjectorPixelsThatShareACameraPixel) {
  SLWImage p2c, c2p;
  MakeImage(&p2c, 4, 2, LW_PF_FLOAT_RGB);
  MakeImage(&c2p, 10, 10, LW_PF_FLOAT_RGB);
  cv::Mat m = Plane(&p2c, CV_32FC3);
  m.at<cv::Vec3f>(0, 0) = {0.55f, 0.55f, 1};   // camera (5, 5)
  m.at<cv::Vec3f>(0, 2) = {0.56f, 0.51f, 1};   // camera (5, 5) too
  m.at<cv::Vec3f>(1, 3) = {0.05f, 0.95f, 1};   // camera (0, 9)
  m.at<cv::Vec3f>(1, 1) = {1.2f, 0.5f, 1};     // outside the camera
  m.at<cv::Vec3f>(1, 0) = {0.3f, 0.3f, 0.4f};  // not valid
  ASSERT_EQ(SplatProjectorToCamera(&p2c, &c2p), 1);
  const cv::Mat out = Plane(&c2p, CV_32FC3);
  EXPECT_NEAR(out.at<cv::Vec3f>(5, 5)[0], (0.0f + 0.5f) / 2, 1e-6);
  EXPECT_NEAR(out.at<cv::Vec3f>(5, 5)[1], 0.0f, 1e-6);
  EXPECT_EQ(out.at<cv::Vec3f>(5, 5)[2], 1.0f);
  EXPECT_NEAR(out.at<cv::Vec3f>(9, 0)[0], 0.75f, 1e-6);
  EXPECT_NEAR(out.at<cv::Vec3f>(9, 0)[1], 0.5f, 1e-6);
  EXPECT_EQ(out.at<cv::Vec3f>(3, 3)[2], 0.0f);
  int lit = 0;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) lit += out.at<cv::Vec3f>(y, x)[2] > 0 ? 1 : 0;
  }
  EXPECT_EQ(lit, 2);
}

TEST(DotComputeTest, TheHypothesisPlaneFollowsPlaneZero) {
  SLWImage p2c;
  MakeImage(&p2c, 3, 1, LW_PF_FLOAT_RGB, 2);
  cv::Mat a = Plane(&p2c, CV_32FC3, 0), b = Plane(&p2c, CV_32FC3, 1);
  a.at<cv::Vec3f>(0, 0) = {0.1f, 0.2f, 1};
  b.at<cv::Vec3f>(0, 0) = {0, 0, 0};
  a.at<cv::Vec3f>(0, 1) = {0.1f, 0.2f, 1};
  b.at<cv::Vec3f>(0, 1) = {0.3f, 0.4f, 1};
  a.at<cv::Vec3f>(0, 2) = {0, 0, 0};
  b.at<cv::Vec3f>(0, 2) = {0.3f, 0.4f, 1};
  MergeHypothesisPlane(&p2c);
  EXPECT_EQ(b.at<cv::Vec3f>(0, 0), cv::Vec3f(0.1f, 0.2f, 1));
  EXPECT_EQ(b.at<cv::Vec3f>(0, 1), cv::Vec3f(0.3f, 0.4f, 1));
  EXPECT_EQ(b.at<cv::Vec3f>(0, 2), cv::Vec3f(0, 0, 0));
}

TEST(DotComputeTest, TheContourMaskOutlinesAndFillsTheProjectorArea) {
  SLWImage map, validity, camera;
  PlantMap(&map, 200, 100, {20, 10, 160, 80});
  ASSERT_EQ(BuildValidityPlanes(&map, 0, &validity), 1);
  MakeImage(&camera, 120, 90, LW_PF_FLOAT_GREY);
  ASSERT_EQ(BuildContourMask(&map, &validity, &camera), 1);
  const cv::Mat mask = Plane(&camera, CV_32FC1);
  // The area's camera footprint: x 0.1 + 0.6 u, y 0.2 + 0.5 v of the camera size.
  const auto at = [&](double u, double v) {
    return mask.at<float>(static_cast<int>((0.2 + 0.5 * v) * 90),
                          static_cast<int>((0.1 + 0.6 * u) * 120));
  };
  EXPECT_EQ(at(0.5, 0.5), 1.0f);
  EXPECT_EQ(at(0.11, 0.11), 1.0f);
  EXPECT_EQ(at(0.05, 0.5), 0.0f);
  EXPECT_EQ(at(0.5, 0.95), 0.0f);
  // Without any valid pixel there is nothing to fill.
  SLWImage none;
  PlantMap(&none, 200, 100, {0, 0, 0, 0});
  ASSERT_EQ(BuildValidityPlanes(&none, 0, &validity), 1);
  EXPECT_EQ(BuildContourMask(&none, &validity, &camera), 0);
}

TEST(DotComputeTest, PointListFromAccumulatorsNormalisesBothSides) {
  SLWGeomMeasure m;
  dots_testing::PrepareMeasure(&m, 100, 50, 20, 10, [](double x, double y, cv::Point2d* p) {
    if (x > 15) return false;
    *p = {x * 4, y * 3};
    return true;
  });
  SLWGridEntryArray points;
  points.Init();
  ASSERT_EQ(PointListFromAccumulators(m, &points), 1);
  EXPECT_EQ(points.count, 16 * 10);
  const SLWGridEntry& p = points.data[17];  // camera (1, 1)
  EXPECT_NEAR(p.Position.X, 4.0 / 100, 1e-6);
  EXPECT_NEAR(p.Position.Y, 3.0 / 50, 1e-6);
  EXPECT_NEAR(p.Texture.X, 1.0 / 20, 1e-6);
  EXPECT_NEAR(p.Texture.Y, 1.0 / 10, 1e-6);
}

// The computation's paths by the image jobs they ask for; the test renderer marks every target
// plane valid.
class DotComputePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dots_testing::PrepareMeasure(&m, 160, 100, 120, 90, [](double x, double y, cv::Point2d* p) {
      *p = {x * 1.2, y * 1.0};
      return true;
    });
    ASSERT_EQ(BuildDotGrid(&m), 1);
    for (int32_t i = 1; i < m.dotGrid.desc.Height; ++i) {
      for (int32_t k = 1; k < m.dotGrid.desc.Width; ++k) {
        SLWGridEntry* n = DotGridNode(&m.dotGrid, i, k);
        n->fUse = kDotFound;
        n->Texture = {n->Position.X / 1.2f, n->Position.Y, 4.0f};
        n->Position.Z = 4.0f;
      }
    }
    services.renderer = [](SLWMapRenderRequest* r) {
      SLWImageBuffer* plane = SLWImage::GetPlane(r->image, r->plane);
      if (plane == nullptr) return 0;
      plane->state = 1;
      return 1;
    };
    int error = 0;
    ASSERT_EQ(ValidateDotGrid(&m, &services, &error), 1);
    services.kinds.clear();
  }
  SLWGeomMeasure m;
  dots_testing::TestServices services{&m, nullptr};
};

TEST_F(DotComputePathTest, TheDefaultOptionsTakeTheMesh) {
  int error = 0;
  ASSERT_EQ(ComputeDotGeometry(&m, &services, &error), 1);
  // The mesh made plane 0 of the projector map; the splat is completed by kind 1.
  EXPECT_EQ(services.kinds, (std::vector<int32_t>{kImageJobFillMap}));
  EXPECT_EQ(services.endStatus, 1);
  EXPECT_EQ(services.lastGrey, 0);
  EXPECT_EQ(services.progressDone, services.progressTotal);
  const cv::Mat p2c = Plane(&m.projectorToCamera, CV_32FC3);
  const cv::Vec3f v = p2c.at<cv::Vec3f>(50, 80);
  EXPECT_EQ(v[2], 1.0f);
  EXPECT_NEAR(v[0] * 120, 80 / 1.2, 0.05);
  EXPECT_NEAR(v[1] * 90, 50, 0.05);
  const cv::Vec3f c = Plane(&m.cameraToProjector, CV_32FC3).at<cv::Vec3f>(45, 60);
  EXPECT_EQ(c[2], 1.0f);
  EXPECT_NEAR(c[0] * 160, 72, 1.5);
  // The result grid: the corner dots' rectangle, centred and normalised.
  ASSERT_EQ(m.resultGrid.points.count, 4);
  EXPECT_LT(m.resultGrid.points.data[0].Position.X, 0.0f);
  EXPECT_GT(m.resultGrid.points.data[0].Position.Y, 0.0f);
  EXPECT_GT(m.resultGrid.points.data[3].Position.X, 0.0f);
  EXPECT_GT(m.resultGrid.points.data[0].Position.X, -0.5f);
}

TEST_F(DotComputePathTest, TheSweepHypothesisFillsPlaneOneAndMissingDots) {
  int error = 0;
  m.geomParam.bWithLNSHyp = 1;
  MakeImage(&m.projectorToCamera, 160, 100, LW_PF_FLOAT_RGB, 2);
  // A missing dot the hypothesis plane covers becomes found at the plane's camera position.
  SLWGridEntry* missing = DotGridNode(&m.dotGrid, 2, 2);
  missing->fUse = 0;
  services.renderer = [](SLWMapRenderRequest* r) {
    if (r->kind == kImageJobRenderPoints && r->plane == 1) {
      Plane(r->image, CV_32FC3, 1).setTo(cv::Scalar(0.25, 0.5, 1.0));
    }
    SLWImage::GetPlane(r->image, r->plane)->state = 1;
    return 1;
  };
  ASSERT_EQ(ComputeDotGeometry(&m, &services, &error), 1);
  EXPECT_EQ(services.stops, 2);  // the validation stopped it already, without the hypothesis
  EXPECT_EQ(services.kinds, (std::vector<int32_t>{kImageJobRenderPoints, kImageJobFillMap}));
  EXPECT_NE(missing->fUse & kDotFound, 0);
  EXPECT_EQ(missing->Texture.X, 0.25f);
  // Merged: where both planes are valid the hypothesis stays.
  const cv::Mat p0 = Plane(&m.projectorToCamera, CV_32FC3, 0);
  const cv::Mat p1 = Plane(&m.projectorToCamera, CV_32FC3, 1);
  EXPECT_EQ(p0.at<cv::Vec3f>(50, 80)[2], 1.0f);
  EXPECT_EQ(p1.at<cv::Vec3f>(50, 80), cv::Vec3f(0.25f, 0.5f, 1.0f));
}

TEST_F(DotComputePathTest, FixedFilterMeshFailureAndSweepPaths) {
  int error = 0;
  // The fixed small filter renders its grid into both maps and needs nothing else.
  m.bFixedSmallFilter = 1;
  ASSERT_EQ(ComputeDotGeometry(&m, &services, &error), 1);
  EXPECT_EQ(services.kinds, (std::vector<int32_t>{kImageJobWarpGridMap, kImageJobWarpGridMap}));
  // A failed grid render falls back to the mesh.
  services.kinds.clear();
  services.renderer = [](SLWMapRenderRequest* r) {
    return r->kind == kImageJobWarpGridMap ? 0 : 1;
  };
  ASSERT_EQ(ComputeDotGeometry(&m, &services, &error), 1);
  EXPECT_EQ(services.kinds, (std::vector<int32_t>{kImageJobWarpGridMap, kImageJobFillMap}));
  // A mesh that cannot be built (its hypothesis count refused) takes the dot list both ways.
  m.bFixedSmallFilter = 0;
  m.geomParam.qHomoHypothesis = 0;
  services.kinds.clear();
  services.renderer = nullptr;
  ASSERT_EQ(ComputeDotGeometry(&m, &services, &error), 1);
  EXPECT_EQ(services.kinds, (std::vector<int32_t>{kImageJobRenderPoints, kImageJobRenderPoints}));
  // Without dot-grid analysis the sweeps' sums give the camera map, completed, then the list.
  m.bDotGridAnalysis = 0;
  services.kinds.clear();
  ASSERT_EQ(ComputeDotGeometry(&m, &services, &error), 1);
  EXPECT_EQ(services.kinds, (std::vector<int32_t>{kImageJobFillMap, kImageJobRenderPoints}));
  const cv::Vec3f c = Plane(&m.cameraToProjector, CV_32FC3).at<cv::Vec3f>(10, 20);
  EXPECT_NEAR(c[0], 24.0f / 160, 1e-6);  // normalised in place
  // A refused image job fails the computation; a map without three channels is refused.
  services.renderer = [](SLWMapRenderRequest*) { return 0; };
  EXPECT_EQ(ComputeDotGeometry(&m, &services, &error), -1);
  MakeImage(&m.projectorToCamera, 160, 100, LW_PF_FLOAT_GREY);
  EXPECT_EQ(ComputeDotGeometry(&m, &services, &error), -1);
}

}  // namespace
}  // namespace lw
