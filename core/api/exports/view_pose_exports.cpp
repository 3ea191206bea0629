// The view pose exports: up vector, pose files and viewpoint files.
#include "core/api/exports/view_pose_exports.h"

#include <cstring>

#include "core/api/core_runtime.h"
#include "core/api/exports/device_reference.h"
#include "core/api/startup/export_guard.h"
#include "core/formats/projector_pose_file.h"
#include "core/formats/vred_camera_file.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/records/option_records.h"
#include "core/runtime/records/pose_file_request.h"

namespace lw {
namespace {

// Moves view poses between the caller's exported structure and files. Each operation imports or
// reads into an SLWPoseRecord, brings it into the form it needs, and then writes a file or exports
// the record back. Loading can first fetch intrinsics from a display or a second pose file. The
// exports at the end wrap these helpers in GuardExport, with a result to fall back on.
constexpr int kErrPoseFileWriteFailed = 108;

bool Named(const char* text) {
  return text != nullptr && text[0] != '\0';
}

// Throughout these helpers 0 goes with a request that is refused as it stands and -1 with work
// that was tried and failed.
int Refuse(int* err, int number, int result) {
  SetError(err, number);
  return result;
}

int FixUpVector(SLWUMA_PerspViewProjectPoseParam* exported) {
  SLWPoseRecord pose;
  ImportPerspViewPose(&pose, exported);
  // When the fix fails the export is skipped, so the caller's pose keeps its old values.
  if (SLWPoseRecord::FixUpVector(&pose, 0) != 1) return 0;
  ExportPerspViewPose(exported, &pose);
  return 1;
}

int SavePose(const char* fileName, int32_t kind, const SLWUMA_PerspViewProjectPoseParam& exported,
             const char* viewName, int* err) {
  if (!Named(fileName) || (kind != kPoseFileProjector && kind != kPoseFileViewpoint)) {
    return Refuse(err, kErrBadRequest, 0);
  }
  SLWPoseRecord pose;
  ImportPerspViewPose(&pose, &exported);
  int written = 0;
  if (kind == kPoseFileProjector) {
    if (SLWPoseRecord::ResolveLookAt(&pose) != 1) return Refuse(err, kErrDataSetWriteFailed, -1);
    SLWPoseFileWriteRequest request{};
    // The name needs room for its terminator, so one exactly as long as the field is refused; the
    // strcpy below depends on this.
    if (std::strlen(fileName) >= sizeof request.path) {
      return Refuse(err, kErrPoseFileWriteFailed, -1);
    }
    std::strcpy(request.path, fileName);
    GlobalPoseFileParam.FillWriteOptions(&request);
    written = WriteProjectorPoseFile(&pose, &request, nullptr);
  } else {
    // The view name matters only in this branch; a projector file is written without it.
    if (SLWPoseRecord::ToLookAt(&pose, 1) != 1) return Refuse(err, kErrDataSetWriteFailed, -1);
    written = WriteVREDCameraFile(viewName, &pose, fileName);
  }
  if (written != 1) return Refuse(err, kErrPoseFileWriteFailed, -1);
  SetError(err, kErrNone);
  return 1;
}

// The intrinsics of width x height that the source names; false when it yields none.
bool SourceIntrinsics(int32_t isDeviceReference, const void* source, int32_t width, int32_t height,
                      uint32_t timeout, SLWIntrinsicParameter* out) {
  // The flag decides how the untyped source is read: as an SLWDeviceReference, or as the path of a
  // pose file.
  if (source == nullptr) return false;
  if (isDeviceReference != 0) {
    if (GlobalCoreRuntime == nullptr) return false;
    SLWDeviceReference ref;
    // Works on a copy because the caller's memory is const and both names are given a terminator
    // in their last byte. A name that fills its field loses its last character.
    std::memcpy(&ref, source, sizeof ref);
    ref.name[sizeof ref.name - 1] = '\0';
    ref.coreName[sizeof ref.coreName - 1] = '\0';
    return GlobalCoreRuntime->frontend.GetDisplayIntrinsics(out, ref.kind, ref.name, width, height,
                                                            ref.coreName, nullptr, timeout) == 1;
  }
  const auto* path = static_cast<const char*>(source);
  return Named(path) && ReadProjectorPoseFileIntrinsics(out, path, width, height) == 1;
}

int LoadPose(SLWUMA_PerspViewProjectPoseParam* exported, const char* fileName, int32_t kind,
             int32_t width, int32_t height, int32_t isDeviceReference, const void* source, int* err,
             uint32_t timeout) {
  // Cleared before any check, so every failure below leaves the caller a zeroed pose rather than
  // its old one.
  std::memset(exported, 0, sizeof *exported);
  if (!Named(fileName) || width < 1 || height < 1 ||
      (kind != kPoseFileProjector && kind != kPoseFileViewpoint)) {
    return Refuse(err, kErrBadRequest, 0);
  }
  // An unknown kind was already refused as a bad request; the viewpoint kind is known but not
  // loaded here. LoadViewpoint reads viewpoints, as it also takes a view name.
  if (kind != kPoseFileProjector) return Refuse(err, kErrNotSupported, 0);
  SLWIntrinsicParameter intrinsics{};
  // Intrinsics are optional: when the source yields none, the reader gets a null pointer and the
  // load goes on.
  const bool haveIntrinsics =
      SourceIntrinsics(isDeviceReference, source, width, height, timeout, &intrinsics);
  SLWPoseRecord pose;
  if (ReadProjectorPoseFilePose(&pose, fileName, width, height,
                                haveIntrinsics ? &intrinsics : nullptr) != 1) {
    return Refuse(err, kErrFileReadFailed, -1);
  }
  // Exported only after this conversion, so a pose that cannot be converted never reaches the
  // caller half done.
  if (SLWPoseRecord::ToLookAt(&pose, 1) != 1) return Refuse(err, kErrCopyOrReadFailed, -1);
  ExportPerspViewPose(exported, &pose);
  SetError(err, kErrNone);
  return 1;
}

int LoadViewpoint(SLWUMA_PerspViewProjectPoseParam* exported, const char* fileName,
                  const char* viewName, int32_t width, int32_t height, int* err) {
  std::memset(exported, 0, sizeof *exported);
  // Both names are required; width and height go to the reader without a check here.
  if (!Named(fileName) || !Named(viewName)) return Refuse(err, kErrBadRequest, 0);
  SLWPoseRecord pose;
  int32_t error = 0;
  if (ReadVREDViewpoint(fileName, &pose, viewName, width, height, &error) != 1) {
    // Passes on the reader's own error number, where LoadPose reports one fixed number for a
    // failed read.
    return Refuse(err, error, -1);
  }
  if (SLWPoseRecord::ToLookAt(&pose, 1) != 1) return Refuse(err, kErrCopyOrReadFailed, -1);
  ExportPerspViewPose(exported, &pose);
  SetError(err, kErrNone);
  return 1;
}

}  // namespace
}  // namespace lw

LW_API int LWPerspViewPose_FixUpVector(lw::SLWUMA_PerspViewProjectPoseParam& pose) {
  // There is no error number to hand out, so both a failed fix and the fallback give 0.
  return lw::GuardExport(nullptr, 0, [&] { return lw::FixUpVector(&pose); });
}

LW_API int LWSavePerspViewPoseParamToFile(const char* fileName, int32_t kind,
                                          const lw::SLWUMA_PerspViewProjectPoseParam& pose,
                                          const char* viewName, int* err) {
  return lw::GuardExport(err, -1,
                         [&] { return lw::SavePose(fileName, kind, pose, viewName, err); });
}

LW_API int LWLoadPerspViewPoseParamFromFile(lw::SLWUMA_PerspViewProjectPoseParam& pose,
                                            const char* fileName, int32_t kind, int32_t width,
                                            int32_t height, int32_t isDeviceReference,
                                            const void* source, int* err, uint32_t timeout) {
  // The pose is cleared inside LoadPose, so what it held on entry plays no part in the load.
  return lw::GuardExport(err, -1, [&] {
    return lw::LoadPose(&pose, fileName, kind, width, height, isDeviceReference, source, err,
                        timeout);
  });
}

LW_API int LWLoadPerspViewPoseParamFromVREDFile(lw::SLWUMA_PerspViewProjectPoseParam& pose,
                                                const char* fileName, const char* viewName,
                                                int32_t width, int32_t height, int* err) {
  return lw::GuardExport(
      err, -1, [&] { return lw::LoadViewpoint(&pose, fileName, viewName, width, height, err); });
}

LW_API int LWLoadViewPoseNameSurveyFromVREDFile(lw::SLWUMA_GUICtrlData* block, const char* fileName,
                                                int32_t width, int32_t height, int* err) {
  return lw::GuardExport(err, 0, [&] {
    int32_t error = 0;
    const int result = lw::ListVREDViewpoints(&error, block, fileName, width, height);
    // Set whatever the result, so err carries the lister's number after a success as well.
    lw::SetError(err, error);
    return result;
  });
}
