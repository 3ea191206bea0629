// Device requests (category 24): a camera's intrinsic parameters between the front end's
// adjustment form and the device list, and the devices file written or read.
#include <cstring>

#include "core/api/core_runtime.h"
#include "core/api/requests/idle_scheduler.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/records/session_records.h"

namespace LWRunTimeEnvironement {
namespace {

// Request codes as the front end sends them; any other code in this category is answered with 0.
constexpr int32_t kStoreIntrinsics = 28;
constexpr int32_t kFetchIntrinsics = 29;
constexpr int32_t kWriteDevicesFile = 30;
constexpr int32_t kReadDevicesFile = 31;
constexpr float kLeastFocal = 0.001f;

// The normalised record (focal lengths in image widths, the principal point around the centre)
// in pixels, each value computed in double precision.
lw::SLWIntrinsicParameter ToPixels(const lw::SLWIntrinsicParameter& n) {
  // Starting from a copy carries over the size and the fields that are not converted.
  lw::SLWIntrinsicParameter p = n;
  const double w = n.width;
  const double h = n.height;
  // The floor keeps a tiny focal length from collapsing to nothing. At width 640, 1.2 becomes 768
  // pixels, and 0.0001 is raised to 0.001 and becomes 0.64.
  p.vFocalLength[0] = static_cast<float>(std::max(n.vFocalLength[0], kLeastFocal) * w);
  p.vFocalLength[1] = static_cast<float>(std::max(n.vFocalLength[1], kLeastFocal) * h);
  // Shifts the origin from the centre to the corner: 0 at width 640 gives 320, and -0.25 gives
  // 160.
  p.vPrincipalPoint[0] = static_cast<float>((n.vPrincipalPoint[0] + 0.5) * w);
  p.vPrincipalPoint[1] = static_cast<float>((n.vPrincipalPoint[1] + 0.5) * h);
  // The two forms have opposite signs for this term. Zero is left alone so that it does not turn
  // into -0.0.
  if (n.vTangentialDistorsion[0] != 0.0f) p.vTangentialDistorsion[0] = -n.vTangentialDistorsion[0];
  return p;
}

// The inverse of ToPixels, except that no focal floor is applied. Width and height are divisors
// and must not be zero.
lw::SLWIntrinsicParameter ToNormalised(const lw::SLWIntrinsicParameter& p) {
  lw::SLWIntrinsicParameter n = p;
  const double w = p.width;
  const double h = p.height;
  n.vFocalLength[0] = static_cast<float>(p.vFocalLength[0] / w);
  n.vFocalLength[1] = static_cast<float>(p.vFocalLength[1] / h);
  n.vPrincipalPoint[0] = static_cast<float>(p.vPrincipalPoint[0] / w - 0.5);
  n.vPrincipalPoint[1] = static_cast<float>(p.vPrincipalPoint[1] / h - 0.5);
  if (p.vTangentialDistorsion[0] != 0.0f) n.vTangentialDistorsion[0] = -p.vTangentialDistorsion[0];
  return n;
}

}  // namespace

// Answers 1 when the request was carried out, 0 when its input is missing or unusable or its code
// unknown, and -1 when the runtime could not do it.
int CLWSA_IdleScheduler::ServeDeviceRequest(SLWUMA_BehaviourRequest* request) {
  if (core == nullptr) return -1;
  lw::SLWFrontendObject& frontend = core->frontend;
  // For the intrinsics requests this pointer carries the adjustment form, which is read by a store
  // and filled by a fetch.
  auto* ranges = static_cast<lw::SLWAdjustRanges*>(request->pWidePath);
  const char* name = request->path;
  switch (request->code) {
    case kStoreIntrinsics: {
      lw::SLWIntrinsicParameter normalised{};
      // The focal tests are written as !(x > 0) so that a NaN is refused as well. All of this runs
      // before the lock, so a bad form leaves the device list untouched.
      if (ranges == nullptr || name[0] == '\0' ||
          lw::IntrinsicFromGuiForm(ranges, &normalised) != 1 || normalised.width < 1 ||
          normalised.height < 1 || !(normalised.vFocalLength[0] > 0.0f) ||
          !(normalised.vFocalLength[1] > 0.0f)) {
        return 0;
      }
      const lw::SLWIntrinsicParameter pixels = ToPixels(normalised);
      // The initialised flag is tested first, so the lock of a front end that is not set up is
      // never tried.
      if (frontend.initialised != 1 || frontend.lock.Lock(true, timeout) != lw::kStatusDone) {
        return -1;
      }
      const int stored = frontend.inputDevices.StoreIntrinsics(name, pixels);
      frontend.lock.Unlock();
      return stored == 1 ? 1 : -1;
    }
    case kFetchIntrinsics: {
      if (ranges == nullptr || name[0] == '\0' || request->extra[0] < 1 || request->extra[1] < 1) {
        return 0;
      }
      lw::SLWIntrinsicParameter pixels{};
      int err = 0;
      if (frontend.GetDisplayIntrinsics(&pixels, 2, name, request->extra[0], request->extra[1],
                                        nullptr, &err, timeout) != lw::kStatusDone) {
        // A device or resolution without stored parameters is an ordinary answer, not a failure.
        return err == lw::kErrNotFound ? 0 : -1;
      }
      const lw::SLWIntrinsicParameter normalised = ToNormalised(pixels);
      lw::IntrinsicToGuiForm(&normalised, ranges);
      return 1;
    }
    case kWriteDevicesFile: {
      // 1 selects the direct text writer; any other value goes through the DOM.
      const int written = request->extra[0] == 1 ? frontend.WriteDevicesFile(nullptr, timeout)
                                                 : frontend.WriteDevicesFileDom(timeout, nullptr);
      return written == lw::kStatusDone ? 1 : -1;
    }
    case kReadDevicesFile:
      return frontend.ReadDevicesFile(timeout, true, nullptr) == lw::kStatusDone ? 1 : -1;
    default:
      return 0;
  }
}

}  // namespace LWRunTimeEnvironement
