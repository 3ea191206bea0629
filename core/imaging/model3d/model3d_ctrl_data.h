#pragma once
// A model description as front ends exchange it: control type 57, the model file, its cull mode,
// transform file, placement and create flags in a 664-byte init buffer, the selected sub-meshes
// as 76-byte entries in the work buffer.
#include <cstdint>

#include "core/imaging/model3d/model_desc.h"
#include "core/runtime/base/gui_ctrl_data.h"

namespace lw {

inline constexpr ELWUMA_GUICtrlTyp kCtrlModelFileUse = 57;
inline constexpr uint32_t kModelFileUseBlockSize = 664;
inline constexpr uint32_t kSubMeshEntrySize = 76;

// Fills a type-57 block whose init buffer is in place: the init buffer zeroed, then the model's
// fields, create-flag bits 0 to 4 and 6 as 0/1 words and the sub-mesh count; the sub-meshes
// into the work buffer (freed when there are none). 1; 0 for a missing block, one of another
// type or without a 664-byte init buffer; -1 when the work buffer cannot be made.
int Model3DToCtrlData(SLWUMA_GUICtrlData* block, const SLWModel3D* model);

// Applies a type-57 block to a model description: file, cull mode, transform use, name and node,
// scale, base point and rotation; create-flag bits 0 to 4 and 6 set or cleared by their words
// (the other bits kept). The model's sub-mesh selection stays as it is. 1; 0 (model unchanged)
// for a missing block or model, another type, an init buffer that is not 664 bytes, a text
// that does not end inside its field, or a sub-mesh count the work buffer does not hold.
int CtrlDataToModel3D(const SLWUMA_GUICtrlData* block, SLWModel3D* model);

}  // namespace lw
