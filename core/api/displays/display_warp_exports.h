#pragma once
// The display-warping exports: the availability check and flags, the overlap reset and the
// display layout forward to the runtime object's display-warping manager; the exports of the
// driver-side warping itself, which this system never applies, answer 0 without touching it.
// Before the core's runtime object exists: error 12.
#include <cstdint>

#include "core/api/lw_api.h"
#include "core/runtime/base/gui_ctrl_data.h"

LW_API int LWDWAvailabilityCheck(int16_t skipMask, int* err, uint32_t timeout);
// 1 with the available flags masked with 0x19f (error 0); 0 with flags 0 (error 12 or 17).
LW_API int LWGetDWAvailabilityFlag(uint32_t* flags, int* err, uint32_t timeout);
// -1 always: there is no overlap to reset (error 12 or 17 when the manager cannot be asked).
LW_API int LWDWResetOverlap(int* err, uint32_t timeout);
// 1 with the display layout in block (control type 40); else 0 (error 4, 12, 17, 75).
LW_API int LWGetDisplayLayout(lw::SLWUMA_GUICtrlData* block, int32_t dataSetId, int* err,
                              uint32_t timeout);

LW_API int LWIsDWAvailable(int32_t kind, int* err, uint32_t timeout);
LW_API int LWDWApply(lw::SLWUMA_GUICtrlData* block, int* err, uint32_t timeout);
LW_API int LWDWGetParameters(lw::SLWUMA_GUICtrlData* block, int* err, uint32_t timeout);
LW_API int LWDWDisable(int* err, uint32_t timeout);
LW_API int LWDWInitialize(int32_t kind, int* err, uint32_t timeout);
LW_API int LWDWReset(int* err, uint32_t timeout);
LW_API int LWIsDWRunning(int* err, uint32_t timeout);
LW_API int LWIsDWInitialized(int* err, uint32_t timeout);
