// The round cave on the virtual rig: a cylinder screen and the cave's projector (the real display
// output on it shows the steps' patterns). The test measures the screen as the user does, on the
// rig's ground truth (the heights between the red lines at the image's centre and edge, the
// chord the image spans, its angle), enters those numbers through the measurement step's
// dialog, adjusts, and compares the view the stored record gives (the image's corners that the
// round-cave file carries for the renderers) with where the rig's projector lights its corners.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/api/frontend_messages.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/steps/rig_step_test_support.h"
#include "core/steps/round_cave_file.h"
#include "core/steps/round_cave_steps.h"
#include "core/steps/round_cave_test_support.h"
#include "platform/rig/rig_geometry.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kWait;

constexpr double kAxisHeight = 1500;
constexpr double kRadius = 3000;
constexpr double kAzimuth = 20;  // degrees, from -z towards +x

// The direction of an azimuth on the floor: 0 towards -z, growing to the right (+x).
cv::Vec3d Towards(double degrees) {
  const double a = degrees * CV_PI / 180;
  return {std::sin(a), 0, -std::cos(a)};
}

// A cylinder around the vertical axis through (0, 1500, 0), the cave's projector level and
// 1000 mm behind the axis looking out at the azimuth, a second projector and the camera beside.
lwos::rig::RigModel CaveRig() {
  lwos::rig::RigModel model = step_testing::SmallNoiseFreeRig();
  model.screen.kind = lwos::rig::ScreenKind::kCylinder;
  model.screen.centre = {0, kAxisHeight, 0};
  model.screen.radius = kRadius;
  model.screen.begin = -80;
  model.screen.end = 80;
  model.screen.height = 4000;
  const cv::Vec3d axis(0, kAxisHeight, 0);
  for (size_t i = 0; i < model.projectors.size(); ++i) {
    lwos::rig::ProjectorModel& p = model.projectors[i];
    const double azimuth = i == 1 ? kAzimuth : -30;
    p.pose.position = axis - 1000 * Towards(azimuth);
    p.pose.target = axis + kRadius * Towards(azimuth);
    p.pose.up = {0, 1, 0};
    p.intrinsics.fx = p.intrinsics.fy = 400;
    p.intrinsics.shiftX = p.intrinsics.shiftY = 0;
  }
  model.camera.pose.position = axis + cv::Vec3d(0, 100, 1500);
  model.camera.pose.target = axis + kRadius * Towards(0);
  model.camera.intrinsics.fx = model.camera.intrinsics.fy = 160;
  return model;
}

class RoundCaveRigTest : public step_testing::RigStepFixture<CLWDS_RoundCaveCalib> {
 protected:
  void SetUp() override { SetUpRig(CaveRig()); }
  void TearDown() override {
    RigStepFixture::TearDown();
    UnregisterAgentClass("CLWPA_CalibRoundCaveMeasure");
    UnregisterAgentClass("CLWPA_CalibRoundCaveAdjust");
  }
  // Where the cave's projector lights the image position (fractions of its width and height).
  cv::Vec3d Lit(double fx, double fy) const {
    const lwos::rig::Intrinsics& in = rig->model().projectors[kProjector].intrinsics;
    cv::Vec3d point;
    EXPECT_TRUE(rig->geometry().ProjectorPixelToSurface(
        kProjector, {fx * in.width - 0.5, fy * in.height - 0.5}, &point));
    return point;
  }
  // The screen as the user measures it along the pattern's lines.
  lw::SLWRoundCaveGeometry Measured() const {
    lw::SLWRoundCaveRecord r;
    lw::RoundCaveDefaults(&r);
    lw::SLWRoundCaveGeometry g = r.geometry;
    g.Radius = static_cast<float>(kRadius);
    g.HeightCenter85 = static_cast<float>(Lit(0.5, 0.15)[1] - Lit(0.5, 0.85)[1]);
    g.Height85 = static_cast<float>(Lit(0.0, 0.15)[1] - Lit(0.0, 0.85)[1]);
    g.ChordWidth = static_cast<float>(cv::norm(Lit(1.0, 0.5) - Lit(0.0, 0.5)));
    g.Angle = static_cast<float>(kAzimuth);
    g.AxisY = static_cast<float>(kAxisHeight);
    const cv::Vec3d& at = rig->model().projectors[kProjector].pose.position;
    g.ProjectorY = static_cast<float>(at[1] - kAxisHeight);
    g.ProjectorZ = static_cast<float>(cv::norm(cv::Vec3d(at[0], 0, at[2])));
    return g;
  }
  CLWAgent* Start(bool measure) {
    return StartStepMadeBy([&](CLWAgent** made, int* error) {
      CLWPAP_CalibRoundCaveMeasure param;
      param.idDisplaySet = displaySet->entityId;
      param.idGuiSet = GuiId();
      param.idSessionSet = sessionSet->entityId;
      return measure ? session->CreateRoundCaveMeasureAgent(&param, made, error)
                     : session->CreateRoundCaveAdjustAgent(&param, made, error);
    });
  }
  template <typename Block>
  void Enter(int32_t type, const Block& values) {
    lw::SLWUMA_GUICtrlData block;
    lw::round_cave_testing::MakeViewBlock(&block, type, values);
    if (!HasFatalFailure()) ChangeMember(0, &block);
    block.Free();
  }
  // A corner "[x,y,z]" of the round-cave file's text, in the rig's axes (its z points away from
  // the screen).
  static cv::Vec3d Corner(const std::string& text, const char* name) {
    const size_t at = text.find(std::string("\n") + name + "\t[");
    EXPECT_NE(at, std::string::npos) << name;
    double x = 0, y = 0, z = 0;
    EXPECT_EQ(std::sscanf(text.c_str() + at + std::strlen(name) + 3, "%lf,%lf,%lf", &x, &y, &z), 3);
    return {x, y, -z};
  }
};

TEST_F(RoundCaveRigTest, TheEnteredGeometryPutsTheImagesCornersWhereTheProjectorLightsThem) {
  if (rig == nullptr) return;
  const lwos::rig::Intrinsics& in = rig->model().projectors[kProjector].intrinsics;
  {
    lw::SLWRoundCaveRecord defaults;
    lw::RoundCaveDefaults(&defaults);
    lw::SLWMethDesc method;
    method.SetDefaults();
    method.tCorrGeom = 4;
    method.tCorrColor = 3;
    lw::SLWSessionEntryArray selection;
    ASSERT_EQ(selection.PushBack(lw::SLWSessionEntry{{displayId, 0, 0, 0}}), 1);
    lw::SLWImageDesc map;
    ASSERT_EQ(
        lw::SLWImageDesc::Set(&map, "map", in.width, in.height, lw::LW_PF_FLOAT_RGB, 1, 0, 0, 0),
        1);
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelRoundCave, &defaults), 1);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelMethod, &method), 1);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelSessionEntries, &selection), 1);
    ASSERT_EQ(sessionSet->WriteLocked(session, ImageSlotChannelNumber(3, 2), &map), 1);
  }
  // The measurement, with the real output showing the line pattern.
  const lw::SLWRoundCaveGeometry measured = Measured();
  CLWAgent* step = Start(true);
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_CalibRoundCaveMeasure::kInteraction));
  Enter(CLWPA_CalibRoundCaveMeasure::kCtrlType, measured);
  FrontendWrites(LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForRigStepEnd(step), AM_CHILD_DONE) << step->exitCode;
  session->processAgents.StopAll(kWait);
  // The adjustment: the edge zones narrowed, stored as the display's compound.
  step = Start(false);
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_CalibRoundCaveAdjust::kInteraction));
  lw::SLWRoundCaveRecord adjusted;
  lw::RoundCaveDefaults(&adjusted);
  adjusted.adjust.LeftEdge = adjusted.adjust.RightEdge = 0.1f;
  Enter(CLWPA_CalibRoundCaveAdjust::kCtrlType, adjusted.adjust);
  FrontendWrites(LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForRigStepEnd(step), AM_CHILD_DONE) << step->exitCode;

  lw::SLWRoundCaveRecord stored{};
  {
    SLWDataSetHold hold(&compounds, false, session, kWait);
    ASSERT_EQ(compounds.calibs.count, 1);
    EXPECT_EQ(compounds.calibs.head->PrjInfo.resID, displayId);
    ASSERT_TRUE(RoundCaveOfCalib(*compounds.calibs.head, &stored));
  }
  EXPECT_EQ(std::memcmp(&stored.geometry, &measured, sizeof measured), 0);
  EXPECT_EQ(stored.adjust.LeftEdge, 0.1f);

  // The round-cave file of the stored record, read back, and the corners it carries.
  char path[] = "/tmp/lw_roundcave_rig_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_EQ(lw::WriteRoundCaveFile(path, stored), 1);
  lw::SLWRoundCaveRecord read;
  EXPECT_EQ(lw::ReadRoundCaveFile(path, &read), 1);
  EXPECT_EQ(std::memcmp(&read, &stored, sizeof read), 0);
  std::string text;
  if (FILE* file = std::fopen(path, "rb")) {
    for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(file);
  }
  std::remove(path);
  const struct {
    const char* name;
    double fx, fy;
  } corners[] = {{"LT", 0, 0}, {"LB", 0, 1}, {"RB", 1, 1}, {"RT", 1, 0}};
  // The corners' footprint: the millimetres one projector pixel spans there.
  double sumMm = 0, sumPx = 0;
  for (const auto& c : corners) {
    const cv::Vec3d derived = Corner(text, c.name);
    const cv::Vec3d truth = Lit(c.fx, c.fy);
    const double pixelMm = cv::norm(Lit(c.fx + (c.fx > 0.5 ? -1.0 : 1.0) / in.width, c.fy) - truth);
    const double mm = cv::norm(derived - truth);
    sumMm += mm * mm;
    sumPx += (mm / pixelMm) * (mm / pixelMm);
  }
  const double rmsMm = std::sqrt(sumMm / 4), rmsPx = std::sqrt(sumPx / 4);
  std::printf(
      "round cave on the rig: the image's corners from the entered geometry lie %.4f mm "
      "RMS (%.5f projector px) from where the projector lights them\n",
      rmsMm, rmsPx);
  EXPECT_LT(rmsPx, 0.05);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
