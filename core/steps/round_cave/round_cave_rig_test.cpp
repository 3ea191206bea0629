// The round cave on the virtual rig: a cylinder screen and the cave's projector (the real display
// output on it shows the steps' patterns). The test measures the screen as the user does, on the
// rig's ground truth (the heights between the red lines at the image's centre and edge, the
// chord the image spans, its angle), enters those numbers through the measurement step's
// dialog, adjusts, and compares the view the stored record gives (the image's corners that the
// round-cave file carries for the renderers) with where the rig's projector lights its corners;
// then shows a checkerboard through the real output, which draws it through the stored
// compound, and follows each of its corners in the presented frame onto the rig's screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/api/frontend_messages.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/steps/frame/board_rig_test_support.h"
#include "core/steps/frame/display_levels.h"
#include "core/steps/frame/rig_step_test_support.h"
#include "core/steps/round_cave/round_cave_file.h"
#include "core/steps/round_cave/round_cave_steps.h"
#include "core/steps/round_cave/round_cave_test_support.h"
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
  // The session's record, method, selection and map written, the screen measured on the rig and
  // entered through the measurement step's dialog, then the edge zones narrowed to 0.1 through
  // the adjustment's: the display's compound stored. The geometry entered in *measured.
  void MeasureAndAdjust(lw::SLWRoundCaveGeometry* measured) {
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
    *measured = Measured();
    CLWAgent* step = Start(true);
    ASSERT_NE(step, nullptr);
    ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                    CLWPA_CalibRoundCaveMeasure::kInteraction));
    Enter(CLWPA_CalibRoundCaveMeasure::kCtrlType, *measured);
    FrontendWrites(LW_NOTIFY_NEXT);
    ASSERT_EQ(WaitForRigStepEnd(step), AM_CHILD_DONE) << step->exitCode;
    session->processAgents.StopAll(kWait);
    // The next step may take the freed step's address: its end is told apart by a fresh log.
    session->log.Clear();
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
  lw::SLWRoundCaveGeometry measured;
  ASSERT_NO_FATAL_FAILURE(MeasureAndAdjust(&measured));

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

// The content's size and its checkerboard: white, with a board of 10 x 6 squares of 40 pixels in
// the middle (shared with the other rig tests that show a board).
using step_testing::Checkerboard;
using step_testing::kBoardLeft;
using step_testing::kBoardTop;
using step_testing::kContentH;
using step_testing::kContentW;
using step_testing::kSquare;
using step_testing::kSquaresX;
using step_testing::kSquaresY;

// Where the entered geometry puts a content position (fractions of the content's width and
// height) on the screen: across the chord the image spans, as far from its middle as the content
// position is from the content's, and down from the axis height over the image's height at the
// chord's ends (the height measured between the red lines over the 70 % they span).
cv::Vec3d Placed(const lw::SLWRoundCaveGeometry& g, double u, double v) {
  const double lateral = (u - 0.5) * g.ChordWidth;
  const double height = std::min(g.HeightCenter85, g.Height85) / 0.7;
  const double depth = std::sqrt(g.Radius * g.Radius - lateral * lateral);
  const double a = g.Angle * CV_PI / 180;
  const cv::Vec3d towards(std::sin(a), 0, -std::cos(a)), right(std::cos(a), 0, std::sin(a));
  cv::Vec3d point = cv::Vec3d(0, kAxisHeight, 0) + lateral * right + depth * towards;
  point[1] = g.AxisY - (v - 0.5) * height;
  return point;
}

// The content position a screen point shows by the entered geometry (Placed's inverse).
cv::Point2d ContentAt(const lw::SLWRoundCaveGeometry& g, const cv::Vec3d& point) {
  const double a = g.Angle * CV_PI / 180;
  const cv::Vec3d right(std::cos(a), 0, std::sin(a));
  const double lateral = (point - cv::Vec3d(0, kAxisHeight, 0)).dot(right);
  const double height = std::min(g.HeightCenter85, g.Height85) / 0.7;
  return {(lateral / g.ChordWidth + 0.5) * kContentW,
          ((g.AxisY - point[1]) / height + 0.5) * kContentH};
}

TEST_F(RoundCaveRigTest, ACheckerboardThroughTheOutputLandsWhereTheEnteredGeometryPutsIt) {
  if (rig == nullptr) return;
  lw::SLWRoundCaveGeometry measured;
  ASSERT_NO_FATAL_FAILURE(MeasureAndAdjust(&measured));
  session->processAgents.StopAll(kWait);
  {
    SLWDataSetHold hold(&compounds, false, session, kWait);
    ASSERT_EQ(compounds.calibs.count, 1);
  }
  // The checkerboard as the display's content, drawn through the stored compound.
  const cv::Mat board = Checkerboard();
  {
    SLWDataSetHold hold(displaySet, false, session, kWait);
    SLWDisplayContentRecord* content = DisplayContentOf(displaySet, session);
    ASSERT_NE(content, nullptr);
    // The adjustment left the display's content live: the output draws it through the compound.
    EXPECT_EQ(content->fContent & kContentStatic, 0u);
  }
  ASSERT_NO_FATAL_FAILURE(step_testing::ShowContentImage(displaySet, session, board));
  cv::Mat frame;
  const std::vector<cv::Point2f> found = step_testing::PresentedBoardCorners(
      *rig, kProjector, [](const auto&) { return true; }, std::chrono::milliseconds(20'000),
      &frame);
  ASSERT_FALSE(frame.empty()) << "no presented frame shows the checkerboard";
  if (const char* dump = std::getenv("LW_ROUNDCAVE_FRAME")) {
    cv::Mat colour;
    cv::cvtColor(frame, colour, cv::COLOR_BGRA2BGR);
    cv::imwrite(dump, colour);
  }
  // Each corner found in the frame followed through the rig's truth onto the screen, against the
  // content corner the entered geometry puts nearest there.
  double sum = 0, worst = 0;
  cv::Point2d mean(0, 0);
  for (const cv::Point2f& pixel : found) {
    cv::Vec3d point;
    ASSERT_TRUE(rig->geometry().ProjectorPixelToSurface(kProjector, pixel, &point));
    const cv::Point2d shows = ContentAt(measured, point);
    cv::Point2d nearest(1e9, 1e9);
    for (int j = 1; j < kSquaresY; ++j) {
      for (int i = 1; i < kSquaresX; ++i) {
        const cv::Point2d corner(kBoardLeft + i * kSquare, kBoardTop + j * kSquare);
        if (cv::norm(corner - shows) < cv::norm(nearest - shows)) nearest = corner;
      }
    }
    const cv::Point2d off = shows - nearest;
    sum += off.dot(off);
    worst = std::max(worst, cv::norm(off));
    mean += off * (1.0 / found.size());
  }
  const double rms = std::sqrt(sum / found.size());
  std::printf(
      "round cave through the output on the rig: %zu checkerboard corners land %.3f content px "
      "RMS (worst %.3f, mean offset %.3f, %.3f) from where the entered geometry puts them "
      "(content %d x %d on a %d x %d projector)\n",
      found.size(), rms, worst, mean.x, mean.y, kContentW, kContentH,
      rig->model().projectors[kProjector].intrinsics.width,
      rig->model().projectors[kProjector].intrinsics.height);
  EXPECT_LT(rms, 1.0);
  // Placed and ContentAt are each other's inverse: the truth's own consistency.
  const cv::Point2d back = ContentAt(measured, Placed(measured, 0.25, 0.75));
  EXPECT_NEAR(back.x, 0.25 * kContentW, 1e-6);
  EXPECT_NEAR(back.y, 0.75 * kContentH, 1e-6);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
