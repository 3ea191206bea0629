#pragma once
// Perspective view poses for front ends: the up vector made perpendicular, poses saved to and
// loaded from the core's projector pose files and the camera viewpoint files of an outside
// visualisation application, and the names of such a file's viewpoints.
#include <cstdint>

#include "core/api/lw_api.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/pose_record.h"

namespace lw {

// The kinds of pose file a view pose is saved to or loaded from: the core's projector pose file
// or a viewpoint file of the 3D scene tool.
enum ELW3DModelViewProjectPoseFileTyp : int32_t {
  kPoseFileProjector = 0,
  kPoseFileViewpoint = 1,
};

}  // namespace lw

// 1; 0 for a pose that is not usable or looks nowhere (pose unchanged).
LW_API int LWPerspViewPose_FixUpVector(lw::SLWUMA_PerspViewProjectPoseParam& pose);
// 1; 0 with 13 (empty name, another kind); -1 with 74 (pose not convertible) or 108 (not
// written).
LW_API int LWSavePerspViewPoseParamToFile(const char* fileName, int32_t kind,
                                          const lw::SLWUMA_PerspViewProjectPoseParam& pose,
                                          const char* viewName, int* err);
// Reads a projector pose file for width x height, with the intrinsics of source when it yields
// any: a device reference (lw::SLWDeviceReference) with isDeviceReference set, else the name of
// a projector pose file. 1; 0 with 13 or 79 (kind 1); -1 with 109 (not read) or 75.
LW_API int LWLoadPerspViewPoseParamFromFile(lw::SLWUMA_PerspViewProjectPoseParam& pose,
                                            const char* fileName, int32_t kind, int32_t width,
                                            int32_t height, int32_t isDeviceReference,
                                            const void* source, int* err, uint32_t timeout);
// 1; 0 with 13 (empty file or view name); -1 with the reader's error or 75.
LW_API int LWLoadPerspViewPoseParamFromVREDFile(lw::SLWUMA_PerspViewProjectPoseParam& pose,
                                                const char* fileName, const char* viewName,
                                                int32_t width, int32_t height, int* err);
// The viewpoint names of the file in a block of control type 62; the reader's result.
LW_API int LWLoadViewPoseNameSurveyFromVREDFile(lw::SLWUMA_GUICtrlData* block, const char* fileName,
                                                int32_t width, int32_t height, int* err);
// One channel per listed content space with a model pose into outFile, as the template
// (templateFile, or the built-in one when null or empty) describes. 1 with 0; -2 with 12, 3 (a
// malformed list block), 16 (a file not opened) or 17 (the lock).
LW_API int LWCalculateIGViews(const lw::SLWUMA_PerspViewProjectPoseParam& basePose,
                              const lw::SLWUMA_GUICtrlData& list, const char16_t* outFile,
                              const char16_t* templateFile, int* err, uint32_t timeout);
