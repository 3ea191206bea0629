// The pose pass of a measured compound: per display its pose, intrinsics and displacement image.
#include "core/sessions/compound/compound_pose_pass.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include <opencv2/core.hpp>

#include "core/formats/displacement_file.h"
#include "core/formats/pose_estimation.h"
#include "core/formats/projector_pose_file.h"
#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/point_map_sampling.h"
#include "core/runtime/base/error_numbers.h"
#include "core/sessions/compound/compound_postprocess.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {
namespace {

// These two values tell the front-end object which kind of device a name belongs to, so a display
// and a camera are looked up and stored under different kinds.
constexpr int32_t kDeviceDisplay = 0;
constexpr int32_t kDeviceCamera = 2;
constexpr int kErrNoMemory = 43;
constexpr int kErrNotStored = 37;
constexpr int kErrNoPose = 5;
// The displacement files' holes are filled up to this validity.
constexpr float kHoleThreshold = 1.5f;
constexpr float kHoleFill = 2.0f;

// Sets the number when the caller passed a place for it and returns -1, so a failing step can
// report and leave in one statement.
int Fail(int* error, int number) {
  if (error != nullptr) *error = number;
  return -1;
}

// The record's displacement image: the display map's size plus one each way, three floats.
bool PrepareDisplacementImage(const lw::SLWImage& map, lw::SLWImage* image) {
  // A 1920 x 1080 map needs a 1921 x 1081 image. An image that already has this layout is kept
  // rather than made again.
  const int32_t w = map.desc.Width + 1, h = map.desc.Height + 1;
  if (lw::HasPlaneOfLayout(image, 0, w, h, lw::LW_PF_FLOAT_RGB)) return true;
  return lw::CreateAnalysisImage(image, w, h, lw::LW_PF_FLOAT_RGB, 1, 1) == 1;
}

// The lens the estimation starts from: the display's own intrinsic or pose file of the map's
// size (then kept with its device parameters), else what the device parameters hold.
bool StartingIntrinsics(lw::SLWFrontendObject* frontend, const std::string& name,
                        const lw::SLWExternParameter& files, int32_t w, int32_t h,
                        uint32_t timeout, lw::SLWIntrinsicParameter* k) {
  // Order matters: the intrinsic file is tried before the pose file, and the first that reads at
  // size w x h wins. An empty path or a failed read moves on to the next source.
  for (const char* path : {files.strIntrinsicFile, files.strPoseFile}) {
    if (path[0] == '\0' || lw::ReadProjectorPoseFileIntrinsics(k, path, w, h) != 1) continue;
    // The result is not checked: the lens just read serves this pass through k whether or not it
    // was stored.
    frontend->SetDeviceIntrinsics(*k, name.c_str(), kDeviceDisplay, nullptr, timeout);
    return true;
  }
  // This error number stays local, because having no starting lens is no failure; the caller then
  // estimates without one.
  int err = 0;
  return frontend->GetDisplayIntrinsics(k, kDeviceDisplay, name.c_str(), w, h, nullptr, &err,
                                        timeout) == 1 &&
         k->width > 0;
}

// The intrinsics the estimated pose stands for (its view size and centre), with the starting
// lens's distortion.
lw::SLWIntrinsicParameter PoseIntrinsics(const lw::SLWPoseRecord& pose,
                                         const lw::SLWIntrinsicParameter* start) {
  // Without a starting lens the structure stays zeroed, so the fields not set below, the
  // distortion among them, are zero.
  lw::SLWIntrinsicParameter k{};
  if (start != nullptr) k = *start;
  k.width = static_cast<int32_t>(pose.width);
  k.height = static_cast<int32_t>(pose.height);
  // The view size is the image size divided by the focal length, so dividing by it gives the focal
  // length back in pixels: width 1920 with view size 1.6 gives 1200. The centre is a fraction of
  // the image, so 0.5 becomes column 960. Both view sizes must be non-zero.
  k.vFocalLength[0] = static_cast<float>(pose.width / pose.vViewSize[0]);
  k.vFocalLength[1] = static_cast<float>(pose.height / pose.vViewSize[1]);
  k.vPrincipalPoint[0] = static_cast<float>(pose.vCenter[0] * pose.width);
  k.vPrincipalPoint[1] = static_cast<float>(pose.vCenter[1] * pose.height);
  return k;
}

// The survey files of an estimated display: the displacement tables, the pose and intrinsic
// files. Each is written whole or not at all; none stops the pass.
void WriteSurveyFiles(const SLWPosePassRequest& request, const std::string& name,
                      const lw::SLWPoseRecord& pose, const lw::SLWIntrinsicParameter& k,
                      const lw::SLWImage& displacement) {
  const std::string& folder = request.surveyFolder;
  WriteDisplacementTables(&displacement, SurveyFileName(folder, "%sDisplacement_[%s]_X.txt", name),
                          SurveyFileName(folder, "%sDisplacement_[%s]_Y.txt", name));
  lw::SLWPoseFileWriteRequest write{};
  request.poseFile.FillWriteOptions(&write);
  const std::string posePath = SurveyFileName(folder, "%sPose_[%s].cal", name);
  std::snprintf(write.path, sizeof write.path, "%s", posePath.c_str());
  lw::WriteProjectorPoseFile(&pose, &write, &k);
  lw::WriteProjectorIntrinsicsFile(&k, SurveyFileName(folder, "%sIntrinsic_[%s].cal", name).c_str());
}

// The display's own displacement files, when both read, replace the estimated displacement in
// the record; with survey files the difference between the two is pictured.
void TakeDisplacementFiles(const SLWPosePassRequest& request, const std::string& name,
                           const lw::SLWExternParameter& files, lw::SLWImage* displacement) {
  // The files are asked for at the size of the estimated image, so the two can be compared pixel
  // by pixel below.
  const int32_t w = displacement->desc.Width, h = displacement->desc.Height;
  lw::SLWImage read;
  // Both reads go into the same image, told apart by the fifth argument. The estimate has not been
  // touched yet, so if either read fails it stays in the record as it was.
  if (lw::ReadDisplacementFile(&files, &read, w, h, 1, 1, 0) != 1 ||
      lw::ReadDisplacementFile(&files, &read, w, h, 0, 1, 0) != 1) {
    return;
  }
  // Filling comes before the comparison, so the picture and the record both see the filled values.
  if (lw::GlobalModel3DOptions.bFillAbsentDisplValues != 0) {
    lw::FillMapHoles(&read, kHoleThreshold, kHoleFill);
  }
  if (!request.surveyFolder.empty()) {
    lw::SLWImage difference;
    // The difference is worked out in a copy, which leaves the estimate itself unchanged.
    if (lw::CopyImage(displacement, &difference) == 1) {
      cv::Mat d = lw::PlaneMat(&difference, 0);
      const cv::Mat r = lw::PlaneMat(&read, 0);
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          cv::Vec3f& p = d.at<cv::Vec3f>(y, x);
          const cv::Vec3f& q = r.at<cv::Vec3f>(y, x);
          // Only pixels valid on both sides are compared: an estimate of 2.5 against a file value
          // of 2.0 gives 0.5 with validity 1. Elsewhere the pixel becomes all zero, which marks it
          // as invalid.
          p = p[2] > 0 && q[2] > 0 ? cv::Vec3f(p[0] - q[0], p[1] - q[1], 1.0f) : cv::Vec3f();
        }
      }
      WriteDisplacementDiffBitmap(
          &difference, SurveyFileName(request.surveyFolder, "%sDisplacementDiff_[%s].bmp", name));
    }
  }
  // The estimate is dropped only here, after the difference has been taken from it.
  lw::SLWImage::Reset(displacement);
  lw::CopyImage(&read, displacement);
}

// Takes one display from its measured map to its stored results: make the image, find the name and
// starting lens, estimate, store, write the survey files, then let the display's own files take
// over. A failure returns at once, so the later steps, the time stamp included, are not reached.
int PassOneDisplay(lw::SLWFrontendObject* frontend, const SLWPosePassRequest& request,
                   const SLWPosePassDisplay& display, int* error) {
  lw::SLWCalibData& record = *display.record;
  if (!PrepareDisplacementImage(*display.displayMap, &record.Map3DBmp)) {
    return Fail(error, kErrNoMemory);
  }
  std::string name;
  if (!DisplayParameterName(record.PrjInfo, &name)) return Fail(error, lw::kErrBadRequest);
  const bool survey = !request.surveyFolder.empty();
  const std::string report =
      survey ? PoseMatchReportName(request.surveyFolder, name, request.cameraName) : std::string();
  int err = 0;
  // Zeroed first and the lookup's result not checked: if nothing is filled in, the paths stay
  // empty and StartingIntrinsics skips them.
  lw::SLWExternParameter files{};
  frontend->GetDeviceInfo(name.c_str(), nullptr, &files, &err, request.timeout);
  lw::SLWExtendedParameter extended{};
  const bool withExtended = frontend->GetOutputDeviceParam(name.c_str(), nullptr, &extended, &err,
                                                           request.timeout) == 1;
  const int32_t w = display.displayMap->desc.Width, h = display.displayMap->desc.Height;
  lw::SLWIntrinsicParameter start{};
  const bool lens = StartingIntrinsics(frontend, name, files, w, h, request.timeout, &start);
  lw::SLWPoseRecord pose{};
  // One call yields both the pose and the displacement image in the record. The extended
  // parameters and the lens are optional, and a null pointer stands for each one not found.
  if (lw::ComputeDisplacementMap(withExtended ? &extended : nullptr, lens ? &start : nullptr,
                                 &pose, &record.Map3DBmp, &request.camera, display.displayMap, 0,
                                 survey ? report.c_str() : nullptr) != 1) {
    return Fail(error, kErrNoPose);
  }
  const lw::SLWIntrinsicParameter estimated = PoseIntrinsics(pose, lens ? &start : nullptr);
  // The pose is stored only once the intrinsics have been accepted, since the second call is not
  // made when the first fails.
  if (frontend->SetDeviceIntrinsics(estimated, name.c_str(), kDeviceDisplay, nullptr,
                                    request.timeout) != 1 ||
      frontend->SetDevicePose(pose, kDeviceDisplay, name.c_str(), nullptr, &err,
                              request.timeout) != 1) {
    return Fail(error, kErrNotStored);
  }
  // This has to run before TakeDisplacementFiles, which may overwrite the image; the survey tables
  // are meant to hold the estimate, not the display's own files.
  if (survey) WriteSurveyFiles(request, name, pose, estimated, record.Map3DBmp);
  TakeDisplacementFiles(request, name, files, &record.Map3DBmp);
  // Set last, so a record carries this pass's stamp only after its pose and intrinsics were
  // stored.
  record.timeStamp = request.timeStamp;
  return 1;
}

}  // namespace

int CameraPoseForImage(lw::SLWFrontendObject* frontend, const char* parameterSetName,
                       const lw::SLWDeviceInfo& camera, int32_t width, int32_t height,
                       lw::SLWPoseRecord* pose, uint32_t timeout) {
  *pose = lw::SLWPoseRecord{};
  // The pose is already cleared at this point, so an early return leaves no stale pose with the
  // caller.
  if (frontend == nullptr || width < 1 || height < 1) return 0;
  std::string name;
  // A null or empty parameter-set name falls back to the name derived from the device record; if
  // that gives none either, there is nothing to look up.
  if (parameterSetName != nullptr && parameterSetName[0] != '\0') {
    name = parameterSetName;
  } else if (!DisplayParameterName(camera, &name)) {
    return 0;
  }
  int err = 0;
  // Being found is not enough: the pose must also be valid and must not have bFixLookAt set.
  // Otherwise whatever the lookup wrote is cleared again.
  if (frontend->GetDevicePose(pose, kDeviceCamera, width, height, name.c_str(), nullptr, &err,
                              timeout) != 1 ||
      lw::SLWPoseRecord::IsValid(pose) != 1 || pose->bFixLookAt != 0) {
    *pose = lw::SLWPoseRecord{};
    return 0;
  }
  return 1;
}

int RunPosePass(lw::SLWFrontendObject* frontend, const SLWPosePassRequest& request,
                const std::vector<SLWPosePassDisplay>& displays, int* error) {
  // Checked before the loop, so a refused request changes no display.
  if (frontend == nullptr || lw::SLWPoseRecord::IsValid(&request.camera) != 1) {
    return Fail(error, lw::kErrBadRequest);
  }
  for (const SLWPosePassDisplay& display : displays) {
    // A missing map skips the display just as a missing record does, and neither counts as a
    // failure.
    if (display.record == nullptr || display.displayMap == nullptr) continue;
    // PassOneDisplay has already set the error number, so it is passed on unchanged.
    if (PassOneDisplay(frontend, request, display, error) != 1) return -1;
  }
  // Reached also when the list is empty or every display was skipped, which counts as success.
  if (error != nullptr) *error = lw::kErrNone;
  return 1;
}

}  // namespace LWRunTimeEnvironement
