#pragma once
// The camera's lens calibrated as a user calibrates it, for the programs and tests that play the
// front end on the virtual rig: a chessboard photographed with the camera from several sides
// (through the rig camera's own lens) into a folder named after the camera, the folder handed to
// the core (LWCalculateCameraIntrinsics), which keeps the lens for the camera at its size; then,
// in the calibration's device concordance dialog, the lens chosen among those the camera's
// controls offer (camera command 21), after which the camera agent undistorts every frame.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/api/exports/camera_intrinsics.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/formats/media_ctrl_blocks.h"
#include "core/imaging/records/chessboard_photos_test_support.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "platform/os/wait_until_test_support.h"
#include "platform/rig/rig_model.h"
#include "tests/single_calibration/rig_calibration.h"

namespace LWRunTimeEnvironement {

struct CalibratedLens {
  std::string name;  // the camera's name, the lens's set name; empty when it failed
  lw::SLWIntrinsicParameter lens{};
  lw::SLWUMA_IntrinsicPrjCalibInfoInit info{};
  std::string fault;
};

// Photographs of a board of 7 x 10 squares of 30 mm through the camera into
// folder/<camera name>/7x10_30 (each about a third of the frame wide, over the whole frame and
// tilted up to 0.25 rad), then the core's calibration of that folder.
inline CalibratedLens CalibrateCameraLens(const lwos::rig::CameraModel& camera,
                                          const std::string& folder, uint32_t wait) {
  CalibratedLens result;
  const lwos::rig::Intrinsics& in = camera.intrinsics;
  const std::filesystem::path cameraFolder = std::filesystem::path(folder) / camera.name;
  lw::ChessboardPhotographs photos(7, 10);
  photos.folder = (cameraFolder / "7x10_30").string();
  std::filesystem::create_directories(photos.folder);
  photos.width = in.width;
  photos.height = in.height;
  photos.K = cv::Mat(in.K());
  photos.distortion = (cv::Mat_<double>(5, 1) << in.distortion[0], in.distortion[1],
                       in.distortion[2], in.distortion[3], in.distortion[4]);
  // The board's 300 mm across about 0.3 of the frame's width.
  const double z = in.fx * 300.0 / (0.3 * in.width);
  const double across = 0.27 * in.width * z / in.fx, down = 0.23 * in.height * z / in.fy;
  int index = 0;
  for (int row = -1; row <= 1; ++row) {
    for (int column = -1; column <= 1; ++column) {
      const double ax = 0.25 * ((index % 3) - 1), ay = 0.25 * (((index + 1) % 3) - 1);
      photos.Render(index++, ax, ay, column * across, row * down, z);
    }
  }
  for (const auto& [ax, ay] : {std::pair{0.25, 0.25}, std::pair{-0.25, 0.2}, std::pair{0.2, -0.25},
                               std::pair{-0.2, -0.2}}) {
    photos.Render(index++, ax, ay, 0, 0, 1.2 * z);
  }
  const std::string path = cameraFolder.string();
  const std::u16string wide(path.begin(), path.end());
  int err = 0;
  if (LWCalculateCameraIntrinsics(wide.c_str(), result.info, &err, wait) != 1) {
    result.fault = "the camera's lens could not be calibrated (error " + std::to_string(err) + ")";
    return result;
  }
  result.name = camera.name;
  result.lens = *lw::IntrinsicsOf(&result.info);
  return result;
}

inline void PrintLens(const CalibratedLens& lens) {
  const lw::SLWIntrinsicParameter& k = lens.lens;
  std::printf(
      "the camera's lens calibrated from %d chessboard photographs (the set \"%s\"): focal "
      "length %.1f x %.1f, principal point %.1f, %.1f, radial distortion %.4f %.4f %.4f, "
      "back-projection error %.3f px\n",
      lens.info.qViews, lens.name.c_str(), k.vFocalLength[0], k.vFocalLength[1],
      k.vPrincipalPoint[0], k.vPrincipalPoint[1], k.vRadialDistorsion[0], k.vRadialDistorsion[1],
      k.vRadialDistorsion[2], lens.info.backProjectionError);
}

// In the open concordance dialog interaction, the lens set chosen through the camera's controls
// (member 1 the camera's state, member 2 its command) as a user picks it from the list, and
// waited for until the camera's state names it. Empty when chosen, else what went wrong.
inline std::string ChooseLensInConcordance(int32_t interaction, const std::string& set,
                                           uint32_t wait) {
  constexpr int32_t kMemberState = 1, kMemberCommand = 2;
  constexpr size_t kItemIdAt = 200, kSetNameAt = 216;
  const auto readState = [&](std::string* current, int32_t* item) {
    lw::SLWUMA_GUICtrlData state;
    int err = 0;
    const bool read = LWGetInteractData(state, interaction, kMemberState, &err, wait) == 1 &&
                      state.type == lw::kMediaCtrlType && state.initBuffer != nullptr &&
                      state.initSize >= kSetNameAt + 72;
    if (read) {
      char name[73] = {};
      std::memcpy(name, state.initBuffer + kSetNameAt, 72);
      *current = name;
      std::memcpy(item, state.initBuffer + kItemIdAt, sizeof *item);
    }
    state.Free();
    return read;
  };
  std::string current;
  int32_t item = -1;
  if (!readState(&current, &item)) return "the concordance dialog offers no camera controls";
  lw::SLWCameraCtrlParam choice;
  choice.code = lw::kLastCameraCommand;  // 21: the intrinsic set for undistortion
  choice.targetId = item;
  lw::SLWImgMediaCtrl record;
  std::snprintf(record.header.currentSetName, sizeof record.header.currentSetName, "%s",
                set.c_str());
  lw::SLWUMA_GUICtrlData command;
  int err = 0;
  const bool sent =
      lw::CreateGUICtrlInitBuffer(&command, lw::kCameraCommandCtrlType, nullptr, 0) == 1 &&
      lw::PackCameraCtrlCommand(&command, &choice, &record) == 1 &&
      LWSetInteractData(interaction, kMemberCommand, command, &err, wait) == 1;
  command.Free();
  if (!sent) return "the camera command was not taken (error " + std::to_string(err) + ")";
  if (lwos::testing_support::WaitUntil([&] { return readState(&current, &item) && current == set; },
                                       std::chrono::milliseconds(wait))) {
    return "";
  }
  return "the camera did not take the lens \"" + set + "\" (it names \"" + current + "\")";
}

}  // namespace LWRunTimeEnvironement
