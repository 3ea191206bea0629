#pragma once
// The current image of an input data set (a camera's, the file loader's, the desktop grab's) for
// front ends: a device-independent bitmap in a control-data block of type 5.
#include <cstdint>

#include "core/api/lw_api.h"
#include "core/runtime/gui_ctrl_data.h"

namespace lw {

inline constexpr ELWUMA_GUICtrlTyp kCtrlInputImage = 5;

struct SLWFrontendObject;

// The block becomes type 5: init words {1, the plane's user word, width, height}, work buffer a
// bitmap information header (with a grey palette for one channel) and the pixel rows; formats
// the bitmap cannot carry are converted to 24-bit colour with rows padded to 4 bytes. 1 with 0;
// 0 with 13 (no block or id < 0; the work buffer freed); -1 with 12, 40 (no memory), 74 (the
// conversion failed), 75 (no image) or the data set look-up's error.
int GetCurrentInputStreamImage(SLWFrontendObject& f, SLWUMA_GUICtrlData* block, int32_t dataSetId,
                               int* err, uint32_t timeout);

}  // namespace lw

LW_API int LWGetCurrentInputStreamImage(lw::SLWUMA_GUICtrlData* block, int32_t dataSetId, int* err,
                                        uint32_t timeout);
