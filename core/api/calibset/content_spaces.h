#pragma once
// The custom content spaces of the front-end object as front ends see them: the exported record
// of one space, the exported model pose, the control-data layout of a space's model file use and
// the exports that add, replace, list and delete spaces and set or get their model file use and
// model pose. Results: 1 with error 0 done, -2 with the reason in err; a lock not obtained gives
// error 17 and the lock's result.
#include <cstddef>
#include <cstdint>

#include "core/api/lw_api.h"
#include "core/imaging/model3d/model3d_ctrl_data.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/content_space_info.h"
#include "core/runtime/records/pose_record.h"

namespace lw {

struct SLWContentSpace;

// One content space as front ends give and receive it.
struct SLWUMA_CustomContentSpaceCont {
  int32_t width;
  int32_t height;
  int32_t kind;  // 1 model texture coordinates, 2 model pose
  char name[72];
  int32_t bHasModelFile;  // output only
  int32_t bHasValidPose;  // output only
  char modelFile[260];
  float defaultModel[4];  // left, top, right, bottom
};
static_assert(sizeof(SLWUMA_CustomContentSpaceCont) == 368);
static_assert(offsetof(SLWUMA_CustomContentSpaceCont, modelFile) == 92);
static_assert(offsetof(SLWUMA_CustomContentSpaceCont, defaultModel) == 352);
// It has the layout of the summary entry of a space, which the lists are made of.
static_assert(sizeof(SLWUMA_CustomContentSpaceCont) == sizeof(SLWContentSpaceInfo));
static_assert(offsetof(SLWUMA_CustomContentSpaceCont, name) == offsetof(SLWContentSpaceInfo, name));
static_assert(offsetof(SLWUMA_CustomContentSpaceCont, bHasModelFile) ==
              offsetof(SLWContentSpaceInfo, bHasModelText));
static_assert(offsetof(SLWUMA_CustomContentSpaceCont, modelFile) ==
              offsetof(SLWContentSpaceInfo, modelText));
static_assert(offsetof(SLWUMA_CustomContentSpaceCont, defaultModel) ==
              offsetof(SLWContentSpaceInfo, defaultModelRect));

// Control type 56: the list of spaces. A space's model file use travels as control type 57.
inline constexpr ELWUMA_GUICtrlTyp kCtrlContentSpaceList = 56;

}  // namespace lw

LW_API int LWSetCustomContentSpace(const lw::SLWUMA_CustomContentSpaceCont& record, int* err,
                                   uint32_t timeout);
LW_API int LWDeleteCustomContentSpace(const char* name, int* err, uint32_t timeout);
LW_API int LWGetCustomCntSpaceListInfo(lw::SLWUMA_GUICtrlData& block, int* err, uint32_t timeout);
LW_API int LWSetCustomCntSpace_3DModelFileUseParam(const lw::SLWUMA_GUICtrlData& block,
                                                   const char* name, int* err, uint32_t timeout);
LW_API int LWGetCustomCntSpace_3DModelFileUseParam(lw::SLWUMA_GUICtrlData& block, const char* name,
                                                   int* err, uint32_t timeout);
LW_API int LWSetCustomCntSpace_PerspViewPoseParam(const lw::SLWUMA_PerspViewProjectPoseParam& pose,
                                                  const char* name, int* err, uint32_t timeout);
LW_API int LWGetCustomCntSpace_PerspViewPoseParam(lw::SLWUMA_PerspViewProjectPoseParam& pose,
                                                  const char* name, int* err, uint32_t timeout);
LW_API int LWSaveCustomContentSpacesXMLText(const char16_t* path, int* err, uint32_t timeout);
LW_API int LWLoadCustomContentSpacesXML(int32_t initialiseCom, int* err, uint32_t timeout);
