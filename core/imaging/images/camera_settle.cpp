/*
 * Start sizes the planes and arms the record, then Check takes one frame per call. Each frame is
 * converted to grey into one of two alternating planes, so the other still holds the frame before
 * it. Two deadlines in the record decide the result, and a new Start resets the frame count so
 * that the next frame sets both afresh.
 */
#include "core/imaging/images/camera_settle.h"

#include <cstdlib>

#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "platform/os/clock.h"

namespace lw {
namespace {

// Whether tick lies at or after due (the tick count wraps).
bool Passed(uint32_t tick, uint32_t due) {
  // With due = 5 just after the wrap, tick 0xFFFFFFFE gives -7, not yet passed, and tick 7 gives
  // 2, passed. This holds while the two lie less than 2^31 ticks apart.
  return static_cast<int32_t>(tick - due) >= 0;
}

}  // namespace

int SLWCameraSettle::Start(const SLWImageDesc* camera, SLWCameraSettle* record,
                           const SLWCameraSettleParam& param) {
  if (record == nullptr || camera == nullptr || IsValidImageDesc(camera) != 1) return 0;
  SLWImageDesc desc;
  if (SLWImageDesc::Set(&desc, "settle", camera->Width, camera->Height, LW_PF_GREY8, 3, 0, 0, 0) !=
          1 ||
      SLWImage::Create(&record->planes, &desc, 1) != 1) {
    return -1;
  }
  record->param = param;
  record->bArmed = 1;
  record->qFrames = 0;
  return 1;
}

int SLWCameraSettle::Check(SLWCameraSettle* record, const uint8_t* frame,
                           const SLWImageDesc* frameDesc) {
  if (record == nullptr || record->bArmed == 0 || frame == nullptr || frameDesc == nullptr ||
      frameDesc->Width != record->planes.desc.Width ||
      frameDesc->Height != record->planes.desc.Height) {
    return -1;
  }
  const SLWImageDesc& d = record->planes.desc;
  const int32_t slot = record->qFrames % 2;
  if (ConvertImage(&d, record->planes.planes[slot], frame, frameDesc) != 1) return -1;
  const uint32_t now = lwos::GetTickCount();
  if (record->qFrames++ == 0) {
    record->settleDue = now + static_cast<uint32_t>(record->param.settleMs);
    record->timeoutDue = now + static_cast<uint32_t>(record->param.timeoutMs);
    return 0;
  }
  const uint8_t* a = record->planes.planes[0]->data;
  const uint8_t* b = record->planes.planes[1]->data;
  int64_t sum = 0;
  for (int32_t y = 0; y < d.Height; ++y) {
    const size_t row = static_cast<size_t>(y) * d.BytPerLn;
    for (int32_t x = 0; x < d.Width; ++x) sum += std::abs(a[row + x] - b[row + x]);
  }
  // Dividing by 255 brings the mean to the 0..1 scale of the tolerance, so the default of 7/255
  // allows seven grey levels on average.
  const double mean = static_cast<double>(sum) / (255.0 * d.Width * d.Height);
  // Moved before the deadlines are tested, so with a positive settle time a differing frame can
  // end the wait only through the time-out.
  if (mean > record->param.tolerance) {
    record->settleDue = now + static_cast<uint32_t>(record->param.settleMs);
  }
  return Passed(now, record->settleDue) || Passed(now, record->timeoutDue) ? 1 : 0;
}

}  // namespace lw
