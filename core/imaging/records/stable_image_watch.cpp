/*
 * Tells a caller, frame by frame, whether a picture has stopped changing. Prepare must succeed
 * first; it starts no clock, because both waits begin with the first frame given to Step. After
 * that, Step overwrites the older of planes 0 and 1, writes their difference to plane 2 and judges
 * its mean. After Clear, Step returns -1 until the next Prepare.
 */
#include "core/imaging/records/stable_image_watch.h"

#include <cstddef>

#include "core/imaging/images/image_operations.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {

// Eight four-byte members fill the first 32 bytes, leaving 24 for statistics and reserved; a
// member inserted ahead of sizeWord stops the build here.
static_assert(offsetof(SLWStableImageWatch, statistics) == 32);
static_assert(offsetof(SLWStableImageWatch, sizeWord) == 56);

namespace {

constexpr int32_t kFramePlanes = 3;
constexpr int32_t kDifferencePlane = 2;

// Tick counts wrap after 49.7 days; a wait that spans the wrap must still end on time, so the
// moments are compared by their signed distance, never by their values.
bool IsPast(uint32_t now, uint32_t moment) {
  // At the moment itself the distance is 0, which is not past. With now = 5 and moment =
  // 0xFFFFFFFB the distance is 10, so it is.
  return static_cast<int32_t>(now - moment) > 0;
}

}  // namespace

void SLWStableImageWatch::ResetMembers() {
  active = 0;
  firstFrame = 0;
  currentPlane = 0;
  stableUntil = 0;
  deadline = 0;
  threshold = 0.0f;
  stableTime = 0;
  timeOut = 0;
  statistics = SLWBrightnessStats{};
  reserved = 0;
}

int SLWStableImageWatch::Prepare(const SLWImageDesc* desc, SLWStableImageWatch* watch,
                                 const Params* params) {
  if (watch == nullptr || params == nullptr || desc == nullptr || !IsValidImageDesc(desc)) {
    return 0;
  }
  if (watch->active) watch->ResetMembers();
  SLWImageDesc grey;
  if (!SLWImageDesc::Set(&grey, nullptr, desc->Width, desc->Height, LW_PF_GREY8, kFramePlanes, 0, 0,
                         -1) ||
      !SLWImage::Create(&watch->frames, &grey, 1)) {
    return -1;
  }
  watch->threshold = params->threshold;
  watch->stableTime = params->stableTime;
  watch->timeOut = params->timeOut;
  watch->currentPlane = 0;
  // Set only once the image exists: if Create fails, the watch stays inactive and Step refuses
  // frames.
  watch->active = 1;
  watch->firstFrame = 1;
  return 1;
}

int SLWStableImageWatch::Step(const SLWImageDesc* desc, SLWStableImageWatch* watch,
                              const void* frameBytes, const FrameTimeSource& time) {
  if (watch == nullptr || !watch->active || frameBytes == nullptr || desc == nullptr) return -1;
  SLWImage& frames = watch->frames;
  if (desc->Width != frames.desc.Width || desc->Height != frames.desc.Height) return -1;
  const uint32_t now = time.TickCount();

  if (watch->firstFrame) {
    watch->stableUntil = now + static_cast<uint32_t>(watch->stableTime);
    watch->deadline = now + static_cast<uint32_t>(watch->timeOut);
    watch->currentPlane = 1;
    if (ConvertImage(&frames.desc, SLWImage::GetPlane(&frames, 0), frameBytes, desc) != 1) {
      return -1;
    }
    watch->firstFrame = 0;
    return 0;
  }

  SLWImageBuffer* target = SLWImage::GetPlane(&frames, watch->currentPlane);
  SLWImageBuffer** difference = &frames.planes.data[kDifferencePlane];
  if (ConvertImage(&frames.desc, target, frameBytes, desc) != 1 ||
      ApplyImageOperation(&frames.desc, difference, 7, SLWImage::GetPlane(&frames, 0),
                          SLWImage::GetPlane(&frames, 1), 0.0f) != 1 ||
      ScanBrightnessStats(&frames.desc, &watch->statistics, (*difference)->data) != 1) {
    return -1;
  }
  // A still frame leaves stableUntil alone, so the window runs from the last moved frame.
  if (watch->statistics.fMean > watch->threshold) {
    watch->stableUntil = now + static_cast<uint32_t>(watch->stableTime);
  }
  // Reached only on success, so the frame after a failed one goes to the same plane and is
  // compared with the last good frame.
  watch->currentPlane ^= 1;
  // The deadline is fixed by the first frame, so constant movement cannot postpone it.
  return IsPast(now, watch->stableUntil) || IsPast(now, watch->deadline) ? 1 : 0;
}

void SLWStableImageWatch::Clear(SLWStableImageWatch* watch) {
  if (watch == nullptr) return;
  SLWImage::Reset(&watch->frames);
  watch->ResetMembers();
}

}  // namespace lw
