#pragma once
// The 3D-model sessions on the virtual rig: the rig a test chooses, the real display output (its
// window on the test's X server), the real 3D-model computation, the model of the rig's
// box-corner screen named by a content space of texture coordinates, and what the computation
// wrote beside each display's pose file held against the rig's truth: the mesh corners against
// the surface points the rig's projector lights there (in mm and in the content space's pixels)
// and the blends. Include after GoogleTest.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "core/imaging/model3d/content_space.h"
#include "core/output/display/content_board_data_set.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/display/output_data_set_classes.h"
#include "core/sessions/model/model_treat_test_support.h"
#include "core/steps/model/model_compute_step.h"
#include "core/steps/model/model_rig_test_support.h"
#include "platform/gfx/x11_window.h"
#include "platform/rig/rig_activation.h"
#include "platform/rig/rig_test_support.h"

#include <X11/Xlib.h>

namespace LWRunTimeEnvironement::session_testing {

// The content space's size: the box corner unfolded (3600 mm of back wall, then 2400 mm of side
// wall, 2400 mm high) at a quarter of a pixel per millimetre.
inline constexpr int32_t kBoxContentWidth = 1500;
inline constexpr int32_t kBoxContentHeight = 600;
inline constexpr double kBoxContentPxPerMm = 0.25;
inline constexpr const char* kBoxSpaceName = "BOX CORNER";

// A point of the box corner in the content space's pixels: the back wall (z = 0) from its left
// edge, the side wall (x = 1200) on from the corner's edge.
inline cv::Point2d BoxContentPixel(const cv::Vec3d& p) {
  const double along = p[2] > 0.5 ? 3600 + p[2] : p[0] + 2400;
  return {along * kBoxContentPxPerMm, (1200 - p[1]) * kBoxContentPxPerMm};
}

class ModelRigSessionTest : public ModelTreatFixture {
 protected:
  // The rig the test runs on.
  virtual lwos::rig::RigModel RigToBuild() { return step_testing::BoxCornerRig(); }

  void SetUp() override {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) GTEST_SKIP() << "no X server (DISPLAY)";
    XCloseDisplay(d);
    rig = lwos::rig::test::MakeRig(RigToBuild());
    ASSERT_NE(rig, nullptr);
    lwos::rig::ActivateRig(rig);
    lwos::gfx::InstallX11Windows();
    ASSERT_EQ(lw::RegisterOutputDataSetClasses(), 1);
    ModelTreatFixture::SetUp();
    if (HasFatalFailure()) return;
    runtime.frontend.instanceHandle = reinterpret_cast<lwos::HINSTANCE>(1);
    // The display output shows its content through the core's content board.
    AddShared<CLWDS_ImgCntBoard>(kDataSetNameImgCntBoard);
    // The real display output and the real computation in place of the stand-ins.
    int error = 0;
    UnregisterAgentClass("CLWIA_DxDisplay");
    ASSERT_EQ(RegisterDxDisplayAgent(&error), 1) << error;
    UnregisterAgentClass("CLWPA_3DModelComputation");
    ASSERT_EQ(RegisterAgentConstructor("CLWPA_3DModelComputation", &CLWPA_3DModelComputation::Make,
                                       nullptr, &error),
              1)
        << error;
  }
  void TearDown() override {
    if (rig == nullptr) return;
    ModelTreatFixture::TearDown();
    int err = 0;
    runtime.frontend.DeleteCustomContentSpace(kBoxSpaceName, &err, kWait);
    lwos::rig::DeactivateRig();
  }

  // The rig's screen as a model file with texture coordinates (the unfolded corner), and the
  // content space of texture coordinates that names it.
  void AddModelSpace() {
    AddModelSpace(kBoxSpaceName, "box_corner.obj",
                  "v -2400 -1200 0\nv 1200 -1200 0\nv 1200 1200 0\nv -2400 1200 0\n"
                  "v 1200 -1200 2400\nv 1200 1200 2400\n"
                  "vt 0 1\nvt 0.6 1\nvt 0.6 0\nvt 0 0\nvt 1 1\nvt 1 0\n"
                  "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\nf 2/2 5/5 6/6\nf 2/2 6/6 3/3\n",
                  kBoxContentWidth, kBoxContentHeight);
  }
  // A model file of the given text in the test's folder, and the content space of texture
  // coordinates of that name and size that names it.
  void AddModelSpace(const char* name, const char* file, const std::string& text, int32_t width,
                     int32_t height) {
    const std::string model = folder + "/" + file;
    std::ofstream(model) << text;
    lw::SLWContentSpace space;
    space.header.kind = lw::kContentSpaceTexture;
    space.header.width = width;
    space.header.height = height;
    std::snprintf(space.header.name, sizeof space.header.name, "%s", name);
    std::snprintf(space.model.name, sizeof space.model.name, "%s", model.c_str());
    ASSERT_EQ(runtime.frontend.SetContentSpace(space, kWait), 1);
  }

  // The session back in the model selection with both blends written (the computation's last
  // outputs): bounded, a broken run never gets there; false at once when it shows a message.
  bool WaitForComputed(const std::string (&poseFiles)[2]) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    const auto written = [&] {
      return std::filesystem::exists(poseFiles[0] + ".blend") &&
             std::filesystem::exists(poseFiles[1] + ".blend");
    };
    while (session->LoadStep() != 13 || !written()) {
      // A message dialog is the session's failure.
      if (frontendLog.Count(lw::WM_LW_INTERACTION_BEGIN, kInteractionMessage) != 0) return false;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // The content space of the box corner added and the session started on the set with it, until
  // it has computed; *seconds: how long that took.
  void TreatOnTheBoxCorner(const std::string (&poseFiles)[2], double* seconds) {
    AddModelSpace();
    if (HasFatalFailure()) return;
    TreatOnTheModelOf(kBoxSpaceName, poseFiles, seconds);
  }
  // The same on the model of a content space already added.
  void TreatOnTheModelOf(const char* space, const std::string (&poseFiles)[2], double* seconds) {
    const auto started = std::chrono::steady_clock::now();
    Start(kRunFrontend, setPath.c_str(), space);
    ASSERT_TRUE(WaitForComputed(poseFiles)) << Where();
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }

  // Each display's mesh against the rig, in mm and content pixels, printed under the label and
  // within the goal (2 mm RMS, its content pixels); then the blends.
  void ExpectMappedAsTheRigLightsIt(const char* label, const std::string (&poseFiles)[2],
                                    double seconds, double mmAllowed = 2.0) {
    ExpectMappedAsTheRigLightsIt(label, poseFiles, seconds, BoxContentPixel, kBoxContentPxPerMm,
                                 mmAllowed);
  }
  // The same in a content space whose pixels contentPixel gives, pxPerMm of them a mm.
  void ExpectMappedAsTheRigLightsIt(
      const char* label, const std::string (&poseFiles)[2], double seconds,
      const std::function<cv::Point2d(const cv::Vec3d&)>& contentPixel, double pxPerMm,
      double mmAllowed = 2.0) {
    for (size_t k = 0; k < 2; ++k) {
      double rms = 0, worst = 0;
      int32_t compared = 0;
      step_testing::MeshAgainstRig(*rig, k, poseFiles[k], &rms, &worst, &compared);
      // The display's mesh corners in the content space's pixels.
      const step_testing::MeshErrors content =
          step_testing::MeshContentErrorsAgainstRig(*rig, k, poseFiles[k] + ".mesh", contentPixel);
      ASSERT_TRUE(content.read) << content.error;
      const double contentRms = content.rms, contentWorst = content.worst;
      const lwos::rig::Intrinsics& in = rig->model().projectors[k].intrinsics;
      std::printf(
          "[ figures  ] %s, display %zu: %d mesh corners %.3f mm RMS, %.3f mm max; %.3f content "
          "px RMS, %.3f max; %.1f s from the start to the computed model\n",
          label, k + 1, compared, rms, worst, contentRms, contentWorst, seconds);
      EXPECT_GT(compared, (in.width + 1) * (in.height + 1) / 2);
      EXPECT_LT(rms, mmAllowed);
      EXPECT_LT(contentRms, mmAllowed * pxPerMm);
    }
    step_testing::ExpectBlendsAddUpToOne(*rig, poseFiles, seconds);
  }

  std::shared_ptr<lwos::rig::VirtualRig> rig;
};

}  // namespace LWRunTimeEnvironement::session_testing
