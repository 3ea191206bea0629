// The built-in rig: usable as it stands, two projectors whose images overlap by about 15% on
// the wall, a camera that sees both.
#include <gtest/gtest.h>

#include "platform/rig/virtual_rig.h"

namespace lwos::rig {
namespace {

TEST(RigModel, TheDefaultRigHasTwoOverlappingProjectorsAndACameraSeeingBoth) {
  std::string error;
  const RigModel model = DefaultRig();
  std::shared_ptr<VirtualRig> rig = VirtualRig::Create(model, &error);
  ASSERT_NE(rig, nullptr) << error;
  ASSERT_EQ(rig->projectorCount(), 2u);
  cv::Vec3d leftEdge, rightEdge, leftStart;
  ASSERT_TRUE(rig->geometry().ProjectorPixelToSurface(0, {-0.5, 540}, &leftStart));
  ASSERT_TRUE(rig->geometry().ProjectorPixelToSurface(0, {1919.5, 540}, &rightEdge));
  ASSERT_TRUE(rig->geometry().ProjectorPixelToSurface(1, {-0.5, 540}, &leftEdge));
  const double width = rightEdge[0] - leftStart[0];
  EXPECT_NEAR((rightEdge[0] - leftEdge[0]) / width, 0.15, 0.01) << "overlap";
  for (const ProjectorLookup& l : rig->geometry().lookups()) {
    EXPECT_GT(l.reachedShare, 0.1) << "the camera sees each projector's image";
  }
  EXPECT_EQ(model.camera.intrinsics.width, 1920);
  EXPECT_EQ(ValidateRig(model), "");
}

}  // namespace
}  // namespace lwos::rig
