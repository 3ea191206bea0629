/*
 * Changes single fields of the display-output defaults. Each export packs its change into a lambda
 * and hands it to ChangeDefaults, which checks that the defaults may change and lets the front end
 * apply it; the outcome comes back as a status and through err.
 */
#include "core/api/exports/dx_param_exports.h"

#include "core/api/core_runtime.h"
#include "core/api/exports/default_param_exports.h"
#include "core/api/startup/export_guard.h"
#include "core/runtime/base/error_numbers.h"

namespace {

int ChangeDefaults(const std::function<void(lw::SLWDxDisplayParam&)>& change, int* err,
                   uint32_t timeout) {
  // This comes first because the call below goes through GlobalCoreRuntime without a null test of
  // its own.
  if (!lw::DefaultsMayChange(lw::GlobalCoreRuntime)) {
    lw::SetError(err, lw::kErrNotInitialised);
    return lw::kStatusFailed;
  }
  return lw::GlobalCoreRuntime->frontend.ChangeDxDisplayParam(change, err, timeout);
}

}  // namespace

LW_API int LWSetDefaultDx9Param_BgColor(const uint8_t* rgba, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    return ChangeDefaults(
        [rgba](lw::SLWDxDisplayParam& p) {
          if (rgba == nullptr) {
            p.SetBgGrey(0.0f);
            return;
          }
          // A byte of 128 becomes 128 / 255, about 0.502.
          p.SetBgColor(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
        },
        err, timeout);
  });
}

LW_API int LWSetDefaultDx9Param_VSync(int32_t on, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    // Any non-zero value is stored as 1, so 7 and -1 both switch it on.
    return ChangeDefaults([on](lw::SLWDxDisplayParam& p) { p.bWaitForVSync = on != 0 ? 1 : 0; },
                          err, timeout);
  });
}

LW_API int LWSetDefaultDx9Param_ContinuousRendering(int32_t on, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    return ChangeDefaults(
        [on](lw::SLWDxDisplayParam& p) { p.bContinuousRendering = on != 0 ? 1 : 0; }, err, timeout);
  });
}
