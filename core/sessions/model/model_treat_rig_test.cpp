// The 3D-model treating session on the virtual rig: a stored set of the rig's two projectors, each
// display's pose file holding the pose the rig gives it, and the model of the rig's box-corner
// screen named by a content space of texture coordinates. The session loads the set, imports the
// model, makes its model view output (the real display output) and runs the real 3D-model
// computation; what the computation wrote beside each pose file is held against the rig's truth:
// the mesh corners against the surface points the rig's projector lights there (in mm and in
// the content space's pixels), and the blends, which add up to one where both projectors light
// the same point. The same on a section of a dome of 2 m radius, its model a mesh of small
// triangles. Needs an X server (the output's window).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "core/sessions/model/model_rig_session_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

using ModelTreatRigTest = ModelRigSessionTest;

TEST_F(ModelTreatRigTest, TheStoredSetsDisplaysAreMappedOntoTheBoxCornerAsTheRigLightsIt) {
  std::string poseFiles[2];
  for (int32_t d = 0; d < 2; ++d) {
    const lw::SLWPoseRecord pose = step_testing::ProjectorPose(rig->geometry(), d);
    poseFiles[d] = WritePoseFile(d, kCreated, &pose);
  }
  double seconds = 0;
  ASSERT_NO_FATAL_FAILURE(TreatOnTheBoxCorner(poseFiles, &seconds));
  ASSERT_NE(session->pModelView, nullptr) << "the computation rendered on the model view output";

  ExpectMappedAsTheRigLightsIt("3D-model treating session", poseFiles, seconds);

  Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
}

// The dome section: 2 m radius around (0, 0, 2000), 120 degrees across and 50 high, its back at
// z = 0 where the rig's two projectors throw their images side by side.
constexpr double kDomeRadius = 2000;
constexpr double kDomeAzimuth[2] = {-60, 60};
constexpr double kDomeElevation[2] = {-25, 25};
constexpr double kDomePxPerMm = 0.25;
constexpr const char* kDomeSpaceName = "DOME SECTION";

int32_t DomeContentWidth() {
  return static_cast<int32_t>(
      std::lround((kDomeAzimuth[1] - kDomeAzimuth[0]) * CV_PI / 180 * kDomeRadius * kDomePxPerMm));
}
int32_t DomeContentHeight() {
  return static_cast<int32_t>(std::lround((kDomeElevation[1] - kDomeElevation[0]) * CV_PI / 180 *
                                          kDomeRadius * kDomePxPerMm));
}

class ModelTreatDomeRigTest : public ModelRigSessionTest {
 protected:
  lwos::rig::RigModel RigToBuild() override {
    lwos::rig::RigModel model = step_testing::SmallNoiseFreeRig();
    lwos::rig::ScreenModel& s = model.screen;
    s.kind = lwos::rig::ScreenKind::kSphere;
    s.centre = {0, 0, kDomeRadius};
    s.radius = kDomeRadius;
    s.begin = kDomeAzimuth[0];
    s.end = kDomeAzimuth[1];
    s.elevationBegin = kDomeElevation[0];
    s.elevationEnd = kDomeElevation[1];
    return model;
  }
  void TearDown() override {
    if (rig == nullptr) return;
    int err = 0;
    runtime.frontend.DeleteCustomContentSpace(kDomeSpaceName, &err, kWait);
    ModelRigSessionTest::TearDown();
  }

  // The dome section as a Wavefront model: its surface points at every 2 degrees of azimuth and
  // 2.5 of elevation (at most 0.6 mm inside the sphere), texture coordinates the rig's content
  // coordinates (azimuth to the right, elevation from the top).
  static std::string DomeModel() {
    constexpr int kAcross = 60, kDown = 20;
    std::ostringstream out;
    for (int j = 0; j <= kDown; ++j) {
      for (int i = 0; i <= kAcross; ++i) {
        const double u = double(i) / kAcross, v = double(j) / kDown;
        const double az = (kDomeAzimuth[0] + u * (kDomeAzimuth[1] - kDomeAzimuth[0])) * CV_PI / 180;
        const double el =
            (kDomeElevation[1] - v * (kDomeElevation[1] - kDomeElevation[0])) * CV_PI / 180;
        out << "v " << kDomeRadius * std::sin(az) * std::cos(el) << ' '
            << kDomeRadius * std::sin(el) << ' ' << kDomeRadius * (1 - std::cos(az) * std::cos(el))
            << '\n'
            << "vt " << u << ' ' << 1 - v << '\n';
      }
    }
    for (int j = 0; j < kDown; ++j) {
      for (int i = 0; i < kAcross; ++i) {
        const int a = j * (kAcross + 1) + i + 1, b = a + 1, c = a + kAcross + 1, d = c + 1;
        out << "f " << a << '/' << a << ' ' << c << '/' << c << ' ' << b << '/' << b << '\n'
            << "f " << b << '/' << b << ' ' << c << '/' << c << ' ' << d << '/' << d << '\n';
      }
    }
    return out.str();
  }

  // A point of the dome in the content space's pixels, as the rig's content coordinates put it.
  cv::Point2d DomeContentPixel(const cv::Vec3d& p) const {
    const cv::Vec2d uv = rig->geometry().screen().ContentOf(p);
    return {uv[0] * DomeContentWidth(), uv[1] * DomeContentHeight()};
  }
};

TEST_F(ModelTreatDomeRigTest, TheStoredSetsDisplaysAreMappedOntoADomeSectionAsTheRigLightsIt) {
  std::string poseFiles[2];
  for (int32_t d = 0; d < 2; ++d) {
    const lw::SLWPoseRecord pose = step_testing::ProjectorPose(rig->geometry(), d);
    poseFiles[d] = WritePoseFile(d, kCreated, &pose);
  }
  ASSERT_NO_FATAL_FAILURE(AddModelSpace(kDomeSpaceName, "dome.obj", DomeModel(), DomeContentWidth(),
                                        DomeContentHeight()));
  double seconds = 0;
  ASSERT_NO_FATAL_FAILURE(TreatOnTheModelOf(kDomeSpaceName, poseFiles, &seconds));

  ExpectMappedAsTheRigLightsIt(
      "3D-model treating session on a dome section of 2 m radius", poseFiles, seconds,
      [&](const cv::Vec3d& p) { return DomeContentPixel(p); }, kDomePxPerMm);

  Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
}

}  // namespace
}  // namespace LWRunTimeEnvironement
