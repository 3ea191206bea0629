/*
 * Exports the display-warping calls as plain functions, each running its body inside GuardExport.
 * The forwarding ones fetch the manager from the runtime object through Manager and narrow its
 * several results to the few values the export promises, leaving the cause in the error word. The
 * others answer 0 without asking for the runtime object.
 */
#include "core/api/displays/display_warp_exports.h"

#include "core/api/core_runtime.h"
#include "core/api/startup/export_guard.h"
#include "core/runtime/base/error_numbers.h"

namespace {

// The pointer leads into the runtime object, so it is only good while that object lives and is
// fetched anew on each call.
lw::SLWDisplayWarpManager* Manager(int* err) {
  if (lw::GlobalCoreRuntime == nullptr) {
    lw::SetError(err, lw::kErrNotInitialised);
    return nullptr;
  }
  return &lw::GlobalCoreRuntime->displayWarp;
}

}  // namespace

LW_API int LWDWAvailabilityCheck(int16_t skipMask, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWDisplayWarpManager* manager = Manager(err);
    if (manager == nullptr) return lw::kStatusFailed;
    // The cast to uint16_t keeps the mask from being sign-extended: -32768 arrives as 0x8000, not
    // 0xFFFF8000.
    return manager->AvailabilityCheck(static_cast<uint16_t>(skipMask), err, timeout);
  });
}

LW_API int LWGetDWAvailabilityFlag(uint32_t* flags, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    // Cleared before anything can fail, so a failed call never leaves an old value behind.
    if (flags != nullptr) *flags = 0;
    lw::SLWDisplayWarpManager* manager = Manager(err);
    uint32_t available = 0;
    if (manager == nullptr || manager->GetAvailabilityFlags(err, &available, timeout) != 1)
      return 0;
    // After a check the word is 0x10000; masked with 0x19f it shows as 0.
    if (flags != nullptr) *flags = available & lw::kDWVisibleFlags;
    return 1;
  });
}

LW_API int LWDWResetOverlap(int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWDisplayWarpManager* manager = Manager(err);
    return manager != nullptr && manager->ResetOverlap(timeout, err) == 1 ? 1 : -1;
  });
}

LW_API int LWGetDisplayLayout(lw::SLWUMA_GUICtrlData* block, int32_t dataSetId, int* err,
                              uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWDisplayWarpManager* manager = Manager(err);
    // Refusals (-2) and lock failures (0 or -1) all become 0.
    return manager != nullptr && manager->GetDisplayLayout(err, block, dataSetId, timeout) == 1 ? 1
                                                                                                : 0;
  });
}

// The parameters are unnamed and the guard gets a null error pointer, so the caller's error word
// keeps its earlier value. The exports below do the same.
LW_API int LWIsDWAvailable(int32_t, int*, uint32_t) {
  return lw::GuardExport(nullptr, -1, [&]() -> int { return 0; });
}
LW_API int LWDWApply(lw::SLWUMA_GUICtrlData*, int*, uint32_t) {
  return lw::GuardExport(nullptr, -1, [&]() -> int { return 0; });
}
LW_API int LWDWGetParameters(lw::SLWUMA_GUICtrlData*, int*, uint32_t) {
  return lw::GuardExport(nullptr, -1, [&]() -> int { return 0; });
}
LW_API int LWDWDisable(int*, uint32_t) {
  return lw::GuardExport(nullptr, -1, [&]() -> int { return 0; });
}
LW_API int LWDWInitialize(int32_t, int*, uint32_t) {
  return lw::GuardExport(nullptr, -1, [&]() -> int { return 0; });
}
LW_API int LWDWReset(int*, uint32_t) {
  return lw::GuardExport(nullptr, -1, [&]() -> int { return 0; });
}
LW_API int LWIsDWRunning(int*, uint32_t) {
  return lw::GuardExport(nullptr, -1, [&]() -> int { return 0; });
}
LW_API int LWIsDWInitialized(int*, uint32_t) {
  return lw::GuardExport(nullptr, -1, [&]() -> int { return 0; });
}
