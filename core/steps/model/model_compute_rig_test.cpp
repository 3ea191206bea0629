// The 3D-model computation step on the virtual rig with a box-corner screen and two projectors:
// the step runs through the real step frame, the real display output renders for it, and what
// it writes beside each display's pose file is held against the rig's truth: each display's mesh
// corners against the surface points the rig's projector lights there, and the two displays'
// blends, which must add up to one wherever both projectors light the same point.
#include "core/steps/model/model_compute_step.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/api/frontend_messages.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/model3d/mesh_cache_file.h"
#include "core/imaging/records/intrinsic_chessboard.h"
#include "core/imaging/records/model_treating_data_sets.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/display_pose_record.h"
#include "core/runtime/records/option_records.h"
#include "core/runtime/records/shared_record_helpers.h"
#include "core/steps/model/model_pose_file_images.h"
#include "core/steps/model/model_rig_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kWait;

class ModelComputeRigTest : public step_testing::RigStepFixture<CLWDS_3DModelTreatingData> {
 protected:
  void SetUp() override {
    SetUpRig(step_testing::BoxCornerRig());
    if (rig == nullptr) return;
    // One folder a process: the fixture's tests may run side by side.
    folder = std::filesystem::temp_directory_path() /
             ("model_compute_rig_test_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    AddDataSet(&exchange, "SA_SINGLECALIB_1_EXCHANGE");
  }
  void TearDown() override {
    if (rig == nullptr) return;
    RigStepFixture::TearDown();
    CLWDataSet* removed = nullptr;
    int error = 0;
    runtime.dataSetRegistry.RemoveByName("SA_SINGLECALIB_1_EXCHANGE", &removed, kWait, &error);
    std::filesystem::remove_all(folder);
  }

  std::string PoseFile(size_t display) const {
    return (folder / ("display" + std::to_string(display + 1) + ".dpp")).string();
  }

  // The calibration set of both displays with their true poses, the model mesh and the
  // treatment's flags.
  // adjust, when given, changes each display record before it is handed over.
  void FillExchange(uint32_t flags, bool secondPoseValid = true,
                    const std::function<void(size_t, lw::SLWCalibSetDisplay*)>& adjust = {}) {
    lw::SLWCalibSetContent content;
    std::snprintf(content.path, sizeof content.path, "%s", folder.c_str());
    auto* compound = new lw::SLWCalibSetCompound;
    compound->id = 7;
    compound->kind = 3;
    std::snprintf(compound->name, sizeof compound->name, "local");
    content.compounds.PushBack(compound);
    for (size_t k = 0; k < rig->projectorCount(); ++k) {
      auto* d = new lw::SLWCalibSetDisplay;
      d->displayId = static_cast<int32_t>(k);
      d->owner = compound;
      lw::SLWPoseRecord pose = step_testing::ProjectorPose(rig->geometry(), k);
      if (k == 1 && !secondPoseValid) pose.bValid = 0;
      std::memcpy(d->pose, &pose, sizeof pose);
      std::snprintf(d->name, sizeof d->name, "local");
      std::snprintf(d->poseFilePath, sizeof d->poseFilePath, "%s", PoseFile(k).c_str());
      if (adjust) adjust(k, d);
      compound->displays.PushBack(d);
      ASSERT_EQ(content.displays.PushBack(d), 1);
    }
    {
      SLWDataSetHold hold(&exchange, true, session, kWait);
      ASSERT_TRUE(hold.IsHeld());
      exchange.mesh.Clear();
      step_testing::ScreenMesh(rig->model().screen, &exchange.mesh);
      ASSERT_EQ(exchange.WriteChannel(kChannelCalibSetContent, &content, session), 1);
    }
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    lw::SLW3DModelTreatParam param;
    param.fFlags = flags;
    ASSERT_EQ(sessionSet->WriteChannel(kChannelModelTreatParam, &param, session), 1);
  }

  CLWAgent* Start() {
    return StartStepMadeBy([&](CLWAgent** step, int* error) {
      CLWPAP_3DModelComputation p;
      p.idInputSet1 = displaySet->entityId;
      p.idInputSet2 = sessionSet->entityId;
      p.idInputSet3 = exchange.entityId;
      p.tComputeMode = CLWPA_3DModelComputation::kModeAll;
      return session->CreateModelComputationAgent("PA_MODELCOMPUTE_3DT", &p, step, error);
    });
  }

  void MeshAgainstRig(size_t k, double* rms, double* worst, int32_t* compared, double shift = 0,
                      double* leftmost = nullptr) {
    step_testing::MeshAgainstRig(*rig, k, PoseFile(k), rms, worst, compared, shift, leftmost);
  }
  void ExpectBlendsAddUpToOne(double seconds, double worstAllowed = 0.1,
                              double aloneAllowed = 1e-4) {
    const std::string files[2] = {PoseFile(0), PoseFile(1)};
    step_testing::ExpectBlendsAddUpToOne(*rig, files, seconds, worstAllowed, aloneAllowed);
  }

  CLWDS_3DModelTreatingExchange exchange;
  std::filesystem::path folder;
};

TEST_F(ModelComputeRigTest, MeshesAndBlendsOfTwoDisplaysOnABoxCornerAgainstTheRig) {
  const auto started = std::chrono::steady_clock::now();
  FillExchange(CLWPA_3DModelComputation::kOptTextureMap);
  CLWAgent* step = Start();
  ASSERT_NE(step, nullptr);
  ASSERT_EQ(WaitForRigStepEnd(step), AM_CHILD_DONE);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  for (size_t k = 0; k < 2; ++k) {
    double rms = 0, worst = 0;
    int32_t compared = 0;
    MeshAgainstRig(k, &rms, &worst, &compared);
    const lwos::rig::Intrinsics& in = rig->model().projectors[k].intrinsics;
    std::printf("[ figures  ] 3D-model computation, display %zu: %d mesh corners %.3f mm RMS, "
                "%.3f mm max from the rig's lit points\n",
                k + 1, compared, rms, worst);
    EXPECT_GT(compared, (in.width + 1) * (in.height + 1) / 2);
    EXPECT_LT(rms, 1.0);
    EXPECT_TRUE(std::filesystem::exists(PoseFile(k) + ".mask"));
  }

  ExpectBlendsAddUpToOne(seconds);
}

// The treatment's further bits: small holes filled, the blend post-processed, the blank maps and
// (with saving permitted) the blend pictures written; the blends still add up to one.
TEST_F(ModelComputeRigTest, TheTreatmentsBitsFillHolesSmoothTheBlendAndWriteTheirPictures) {
  const int32_t permitted = lw::GlobalDebugOptions.PermitSaving;
  lw::GlobalDebugOptions.PermitSaving = 1;
  FillExchange(CLWPA_3DModelComputation::kOptTextureMap | CLWPA_3DModelComputation::kOptFillHoles |
               CLWPA_3DModelComputation::kOptPostProcessBlend |
               CLWPA_3DModelComputation::kOptBlankMaps);
  CLWAgent* step = Start();
  ASSERT_NE(step, nullptr);
  const int32_t end = WaitForRigStepEnd(step);
  lw::GlobalDebugOptions.PermitSaving = permitted;
  ASSERT_EQ(end, AM_CHILD_DONE);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_TRUE(std::filesystem::exists(PoseFile(k) + "_BlankMap.bmp")) << k;
    EXPECT_TRUE(std::filesystem::exists(PoseFile(k) + ".blend.bmp")) << k;
  }
  ExpectBlendsAddUpToOne(0, 0.15, 0.15);
}

// Display 1's pose file keeps a displacement of two columns and a user mask closing its left
// half: with the treatment's displacement bit its mesh corners lie where the rig's projector
// lights two pixels further right, and none lies in the closed half.
TEST_F(ModelComputeRigTest, ThePoseFilesDisplacementAndUserMaskShapeTheMesh) {
  const lwos::rig::Intrinsics& in = rig->model().projectors[0].intrinsics;
  lw::SLWImageDesc shift, mask;
  ASSERT_EQ(lw::SLWImageDesc::Set(&shift, "displacement", in.width + 1, in.height + 1,
                                  lw::LW_PF_FLOAT_RGB, 1, 0, 0, 0),
            1);
  ASSERT_EQ(
      lw::SLWImageDesc::Set(&mask, "user mask", in.width, in.height, lw::LW_PF_GREY8, 1, 0, 0, 0),
      1);
  std::vector<uint8_t> bytes(lw::kDisplayPoseSize, 0);
  for (int32_t y = 0; y <= in.height; ++y) {
    for (int32_t x = 0; x < shift.BytPerLn / 12; ++x) {
      const float pixel[3] = {2.0f, 0.0f, 1.0f};
      const auto* b = reinterpret_cast<const uint8_t*>(pixel);
      bytes.insert(bytes.end(), b, b + 12);
    }
    bytes.resize(bytes.size() + shift.BytPerLn % 12);
  }
  for (int32_t y = 0; y < in.height; ++y) {
    for (int32_t x = 0; x < mask.BytPerLn; ++x) bytes.push_back(x >= in.width / 2 ? 255 : 0);
  }
  {
    std::ofstream out(PoseFile(0), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  FillExchange(CLWPA_3DModelComputation::kOptDisplacement, true,
               [&](size_t k, lw::SLWCalibSetDisplay* d) {
                 if (k != 0) return;
                 d->images[kPoseFileDisplacement] = shift;
                 d->images[kPoseFileUserMask] = mask;
               });
  CLWAgent* step = Start();
  ASSERT_NE(step, nullptr);
  ASSERT_EQ(WaitForRigStepEnd(step), AM_CHILD_DONE);
  double rms = 0, worst = 0, leftmost = 0;
  int32_t compared = 0;
  MeshAgainstRig(0, &rms, &worst, &compared, 2.0, &leftmost);
  std::printf(
      "[ figures  ] 3D-model computation through the pose file's displacement and mask: "
      "%d mesh corners %.3f mm RMS, %.3f mm max from the rig's points two pixels on; "
      "leftmost corner column %.0f\n",
      compared, rms, worst, leftmost);
  EXPECT_GE(leftmost, in.width / 2);
  EXPECT_GT(compared, (in.width / 2) * in.height * 9 / 10);
  EXPECT_LT(rms, 1.0);
}

TEST_F(ModelComputeRigTest, ADisplayWithoutValidPoseGetsNoOutputsAndTheOtherNoBlend) {
  FillExchange(0, false);
  CLWAgent* step = Start();
  ASSERT_NE(step, nullptr);
  ASSERT_EQ(WaitForRigStepEnd(step), AM_CHILD_DONE);
  EXPECT_TRUE(std::filesystem::exists(PoseFile(0) + ".mesh"));
  for (const char* ext : {".mesh", ".mask", ".blend"}) {
    EXPECT_FALSE(std::filesystem::exists(PoseFile(1) + ext)) << ext;
  }
  // Display 1 alone: blend one in plane 0, zero in plane 1.
  lw::SLWImage blend;
  ASSERT_EQ(lw::ReadImageFile((PoseFile(0) + ".blend").c_str(), &blend), 1);
  for (int32_t plane = 0; plane < 2; ++plane) {
    const auto* p = reinterpret_cast<const float*>(lw::SLWImage::GetPlane(&blend, plane)->data);
    EXPECT_EQ(p[0], plane == 0 ? 1.0f : 0.0f);
  }
}

TEST_F(ModelComputeRigTest, ASetWithoutModelMeshOrDisplaysIsRefused) {
  // No mesh: 75.
  CLWAgent* step = Start();
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForRigStepEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(step->exitCode, 75);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

// The interactive mode: a display record holding a wrong pose and lens, its pose file's second
// map where the rig's camera sees each of its pixels on the back wall (the plane z = 0), and the
// camera's pose. The user enters the display's true lens in the dialog; the step recomputes the
// display's pose from them and writes it into the exchange's set, and next ends it.
class ModelInteractiveRigTest : public ModelComputeRigTest {
 protected:
  static constexpr size_t kDisplay = 1;

  // The second map: the camera pixel (as fractions of its image, pixel corners) that sees each
  // display pixel where it lands on the back wall; elsewhere not valid.
  void WriteSecondMap(lw::SLWCalibSetDisplay* d) {
    const lwos::rig::RigGeometry& g = rig->geometry();
    const lwos::rig::Intrinsics& in = rig->model().projectors[kDisplay].intrinsics;
    const lwos::rig::Intrinsics& cam = rig->model().camera.intrinsics;
    lw::SLWImageDesc desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "second", in.width, in.height, lw::LW_PF_FLOAT_RGB, 1,
                                    0, 0, 0),
              1);
    std::vector<float> map(static_cast<size_t>(desc.BytPerBm) / sizeof(float), 0.0f);
    int32_t valid = 0;
    for (int y = 0; y < in.height; ++y) {
      float* row = map.data() + static_cast<size_t>(y) * desc.BytPerLn / sizeof(float);
      for (int x = 0; x < in.width; ++x) {
        cv::Vec3d wall;
        cv::Point2d seen;
        if (!g.ProjectorPixelToSurface(kDisplay, {double(x), double(y)}, &wall) ||
            std::abs(wall[2]) > 1e-3 || !g.SurfaceToCamera(wall, &seen)) {
          continue;
        }
        row[3 * x] = static_cast<float>((seen.x + 0.5) / cam.width);
        row[3 * x + 1] = static_cast<float>((seen.y + 0.5) / cam.height);
        row[3 * x + 2] = 1.0f;
        ++valid;
      }
    }
    ASSERT_GT(valid, in.width * in.height / 4) << "the display hardly reaches the back wall";
    d->images[kPoseFileSecondMap] = desc;
    std::ofstream file(d->poseFilePath, std::ios::binary);
    const std::vector<char> header(lw::kDisplayPoseSize, 0);
    file.write(header.data(), static_cast<std::streamsize>(header.size()));
    file.write(reinterpret_cast<const char*>(map.data()), desc.BytPerBm);
    ASSERT_TRUE(file.good());
    const lw::SLWPoseRecord camera = step_testing::CameraPose(g);
    std::memcpy(d->block432, &camera, sizeof camera);
  }

  CLWAgent* StartInteractive() {
    return StartStepMadeBy([&](CLWAgent** step, int* error) {
      CLWPAP_3DModelComputation p;
      p.idInputSet1 = displaySet->entityId;
      p.idInputSet2 = sessionSet->entityId;
      p.idInputSet3 = exchange.entityId;
      p.idNotifySet = GuiId();
      p.tComputeMode = CLWPA_3DModelComputation::kModeInteractive;
      return session->CreateModelComputationAgent("PA_MODELCOMPUTE_3DT", &p, step, error);
    });
  }

  // The dialog's member with one entry: display id's lens (the rig's true one) changed.
  void SendLensEntry(int32_t id) {
    const lwos::rig::Intrinsics& in = rig->model().projectors[kDisplay].intrinsics;
    lw::SLWIntrinsicDisplayEntry entry;
    std::memset(&entry, 0, sizeof entry);
    entry.fFlags = CLWPA_3DModelComputation::kEntryLensChanged;
    entry.displayId = id;
    std::snprintf(entry.coreName, sizeof entry.coreName, "local");
    const lw::SLWIntrinsicParameter truth = step_testing::CameraLens(in);
    lw::SLWIntrinsicCalibSetup setup;
    ASSERT_EQ(lw::InitIntrinsicCalibSetup(&setup, &truth), 1);
    static_assert(sizeof setup == sizeof entry.setup);
    std::memcpy(&entry.setup, &setup, sizeof setup);
    lw::SLWUMA_GUICtrlData block;
    const int32_t count = 1;
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, lw::kIntrinsicSetupsCtrlType, &count,
                                          sizeof count),
              1);
    ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(&block, sizeof entry, &entry), 1);
    ChangeMember(0, &block);
    block.Free();
  }

  lw::SLWPoseRecord ExchangePose() {
    SLWDataSetHold hold(&exchange, false, session, kWait);
    lw::SLWCalibSetContent* content = nullptr;
    lw::SLWPoseRecord pose{};
    if (exchange.ReadChannel(kChannelCalibSetContentAddress, &content, session) == 1 &&
        content != nullptr && content->displays.count > static_cast<int32_t>(kDisplay)) {
      std::memcpy(&pose, content->displays.data[kDisplay]->pose, sizeof pose);
    }
    return pose;
  }
};

TEST_F(ModelInteractiveRigTest, TheLensEnteredInTheDialogGivesTheDisplayTheRigsPose) {
  const lwos::rig::Intrinsics& in = rig->model().projectors[kDisplay].intrinsics;
  FillExchange(CLWPA_3DModelComputation::kOptTextureMap, true,
               [&](size_t k, lw::SLWCalibSetDisplay* d) {
                 if (k != kDisplay) return;
                 // A pose 300 mm off and a lens 20% too long, as a first estimate may be.
                 lw::SLWPoseRecord wrong;
                 std::memcpy(&wrong, d->pose, sizeof wrong);
                 wrong.vEyePoint[0] += 300;
                 wrong.vViewSize[0] *= 0.8;
                 std::memcpy(d->pose, &wrong, sizeof wrong);
                 lw::SLWIntrinsicParameter lens = step_testing::CameraLens(in);
                 lens.vFocalLength[0] *= 1.2f;
                 std::memcpy(d->block44, &lens, sizeof lens);
                 WriteSecondMap(d);
               });
  CLWAgent* step = StartInteractive();
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_3DModelComputation::kInteractionIntrinsics));

  // The dialog's entry of the display: its true lens, changed.
  const lw::SLWPoseRecord before = ExchangePose();
  ASSERT_NO_FATAL_FAILURE(SendLensEntry(static_cast<int32_t>(kDisplay)));

  // The update writes the display's record into the exchange's set.
  lw::SLWPoseRecord after = before;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::memcmp(&after, &before, sizeof after) == 0 &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    after = ExchangePose();
  }
  ASSERT_NE(std::memcmp(&after, &before, sizeof after), 0) << "the display was not updated";
  const lw::SLWPoseRecord rigPose = step_testing::ProjectorPose(rig->geometry(), kDisplay);
  const cv::Vec3d eye(after.vEyePoint[0], after.vEyePoint[1], after.vEyePoint[2]);
  const cv::Vec3d rigEye(rigPose.vEyePoint[0], rigPose.vEyePoint[1], rigPose.vEyePoint[2]);
  const double view = step_testing::AngleDegrees(
      {after.vViewDir[0], after.vViewDir[1], after.vViewDir[2]},
      {rigPose.vViewDir[0], rigPose.vViewDir[1], rigPose.vViewDir[2]});
  const double fx = in.width / after.vViewSize[0];
  std::printf("[ figures  ] 3D-model computation, interactive lens change: the display's pose "
              "%.2f mm and %.4f deg from the rig's, focal length %.2f px (rig %.2f)\n",
              cv::norm(eye - rigEye), view, fx, in.fx);
  EXPECT_LT(cv::norm(eye - rigEye), 5.0);
  EXPECT_LT(view, 0.2);
  EXPECT_NEAR(fx, in.fx, 0.01 * in.fx);

  FrontendWrites(LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForRigStepEnd(step), AM_CHILD_DONE);
}

// What the dialog's answers do besides a lens the step can apply: an entry of a display the set
// does not hold waits (next still ends the step), a display whose pose file keeps no second map
// fails the step with 7 and keeps its record, back ends it with 86.
TEST_F(ModelInteractiveRigTest, AnUnknownDisplayWaitsAPoseFileWithoutMapFailsWith7AndBackWith86) {
  struct Row {
    const char* what;
    int32_t entryId;  // -1: no entry sent
    bool secondMap;
    int32_t answer;  // 0: none, the step ends by itself
    int32_t end;
    int32_t exitCode;
  };
  const Row rows[] = {
      {"unknown display", 5, true, LW_NOTIFY_NEXT, AM_CHILD_DONE, 0},
      {"no second map", static_cast<int32_t>(kDisplay), false, 0, AM_CHILD_FAILED, 7},
      {"back", -1, true, LW_NOTIFY_BACK, AM_CHILD_FAILED, kErrStepBack},
  };
  size_t opened = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The end reports name the step by its address, which a new step may take again.
    session->log.Clear();
    FillExchange(CLWPA_3DModelComputation::kOptTextureMap, true,
                 [&](size_t k, lw::SLWCalibSetDisplay* d) {
                   if (k == kDisplay && row.secondMap) WriteSecondMap(d);
                 });
    const lw::SLWPoseRecord before = ExchangePose();
    CLWAgent* step = StartInteractive();
    ASSERT_NE(step, nullptr);
    ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, ++opened,
                                    CLWPA_3DModelComputation::kInteractionIntrinsics));
    if (row.entryId >= 0) ASSERT_NO_FATAL_FAILURE(SendLensEntry(row.entryId));
    if (row.answer != 0) FrontendWrites(row.answer);
    ASSERT_EQ(WaitForRigStepEnd(step), row.end);
    if (row.end == AM_CHILD_FAILED) {
      EXPECT_EQ(static_cast<CLWStepAgent*>(step)->exitCode, row.exitCode);
    }
    const lw::SLWPoseRecord after = ExchangePose();
    EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0) << "the display's record changed";
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
