/*
 * Fills a display's content record with a grey picture and decides which camera frames can already
 * show it. The display-level calls go through ChangeDisplayContent, which takes the exclusive
 * hold, finds the record, applies one change and notifies only on success; the record-level
 * functions rely on the caller's hold. A caller that shows a level gets back the output's taken
 * count and the tick, and passes both to FrameCanShowPicture with a frame's tick. That check takes
 * no hold and reads the output's atomic values instead.
 */
#include "core/steps/frame/display_levels.h"

#include <cmath>

#include "core/agents/data_set_hold.h"
#include "core/imaging/images/image_statistics.h"
#include "core/output/display/display_data_sets.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {

uint8_t GreyByteOfLevel(float level) {
  // Truncates, not rounds: 0.5 gives 127.5 and so 127, and only a level of 1.0 or more reaches
  // 255.
  const float scaled = std::trunc(level * 255.0f);
  if (!(scaled > 0.0f)) return 0;  // also a level that is not a number
  // The clamp comes before the cast because converting an out-of-range float to uint8_t is
  // undefined.
  return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

void PrepareDisplayContent(SLWDisplayContentRecord* record) {
  record->Reset();
  // The reset marks the image changed too, which would show the freed image (black): the
  // display keeps what it shows until the step's first picture.
  record->fChanged &= ~kContentImageChanged;
  record->fContent |= kContentStatic;
  record->fChanged |= kContentParamsChanged;
}

int FillDisplayContentGrey(SLWDisplayContentRecord* record, const lw::SLWImageDesc& desc,
                           uint8_t grey, const lw::SLWImage* factors) {
  lw::SLWImage& image = record->image;
  if (!lw::SLWImage::IsValid(&image) || lw::SLWImageDesc::Differs(&image.desc, &desc) != 0) {
    if (lw::SLWImage::Create(&image, &desc, 0) != 1) return 0;
  }
  if (lw::SLWImage::FillPlaneGrey(&image, 0, grey) != 1) return 0;
  // The factors scale the plane in place, so the grey fill has to come first; refilling on each
  // call also keeps factors from compounding.
  if (factors != nullptr && factors->planes.count > 0 && factors->planes[0] != nullptr &&
      lw::ScaleByFactorMap(&image.desc, image.planes[0]->data,
                           reinterpret_cast<const float*>(factors->planes[0]->data),
                           &factors->desc) != 1) {
    return 0;
  }
  MarkDisplayContentShown(record);
  return 1;
}

bool LayOutDisplayContentImage(SLWDisplayContentRecord* record, const lw::SLWImageDesc& desc) {
  lw::SLWImage& image = record->image;
  if (lw::SLWImage::IsValid(&image) == 1 && lw::SLWImageDesc::Differs(&image.desc, &desc) == 0)
    return true;
  return lw::SLWImage::Create(&image, &desc, 1) == 1;
}

// Plane 0 must exist, as it is dereferenced unchecked: call this only after the image was created.
void MarkDisplayContentShown(SLWDisplayContentRecord* record) {
  record->image.planes[0]->state = 1;
  record->tSource = kContentSourcePlanes;
  record->bDelivered = 0;
  record->fChanged |= kContentImageChanged | kContentParamsChanged;
}

namespace {

// change applied to the display's record under an exclusive hold of its data set, released
// with notification when it succeeds. 1, 0 when the data set could not be held, has no record
// or change failed.
template <typename Change>
int ChangeDisplayContent(CLWDataSet* display, CLWAgent* agent, uint32_t timeout, Change change) {
  SLWDataSetHold hold;
  if (hold.Lock(display, true, agent, timeout) != 1) return 0;
  SLWDisplayContentRecord* record = DisplayContentOf(display, agent);
  if (record == nullptr || !change(record)) {
    // A failed change is not rolled back, it is only released without notification.
    hold.Unlock(false);
    return 0;
  }
  hold.Unlock(true);
  return 1;
}

}  // namespace

SLWShownPicture ShownPictureOf(const CLWDataSet* display) {
  const auto* output = dynamic_cast<const CLWDS_DxDisplay*>(display);
  return {output != nullptr ? output->qPicturesTaken.load() : 0u, lwos::GetTickCount()};
}

int ShowDisplayLevel(CLWDataSet* display, CLWAgent* agent, const lw::SLWImageDesc& desc,
                     float level, const lw::SLWImage* factors, uint32_t timeout,
                     SLWShownPicture* shown) {
  return ChangeDisplayContent(display, agent, timeout, [&](SLWDisplayContentRecord* record) {
    if (FillDisplayContentGrey(record, desc, GreyByteOfLevel(level), factors) != 1) return false;
    // Read while the hold is still on, after the fill succeeded; on failure *shown stays
    // untouched.
    if (shown != nullptr) *shown = ShownPictureOf(display);
    return true;
  });
}

bool FrameCanShowPicture(CLWDataSet* display, const SLWShownPicture& shown, uint32_t frameTick,
                         uint32_t latencyMs, uint32_t boundMs) {
  const auto* output = dynamic_cast<const CLWDS_DxDisplay*>(display);
  if (output == nullptr || output->bPresenting.load() == 0) return true;
  const uint64_t presented = output->presentedPicture.load();
  // Count and tick share one 64-bit atomic, so a single load yields a matching pair.
  const auto count = static_cast<uint32_t>(presented >> 32);
  const auto tick = static_cast<uint32_t>(presented);
  // Differences of the wrapping 32-bit counts and ticks.
  const auto after = [](uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); };
  // With taken at 7, a presented count of 8 or more qualifies. Given a present at tick 1000 and a
  // latency of 30, a frame at 1030 passes and one at 1029 does not. The 64-bit cast keeps the
  // comparison signed, so a frame older than the present gives a negative difference instead of a
  // huge one.
  if (after(count, shown.taken) > 0 && after(frameTick, tick) >= static_cast<int64_t>(latencyMs))
    return true;
  return after(frameTick, shown.shownTick) >= static_cast<int64_t>(boundMs);
}

int PrepareDisplayOutput(CLWDataSet* display, CLWAgent* agent, uint32_t timeout) {
  return ChangeDisplayContent(display, agent, timeout, [](SLWDisplayContentRecord* record) {
    PrepareDisplayContent(record);
    return true;
  });
}

int ClearDisplayOutput(CLWDataSet* display, CLWAgent* agent, uint32_t timeout) {
  return ChangeDisplayContent(display, agent, timeout, [](SLWDisplayContentRecord* record) {
    // The image planes stay allocated; only the source is cleared.
    record->tSource = 0;
    record->fChanged |= kContentImageChanged;
    return true;
  });
}

SLWDisplayContentRecord* DisplayContentOf(CLWDataSet* display, CLWAgent* reader) {
  SLWDisplayContentRecord* record = nullptr;
  if (display == nullptr || display->ReadLocked(reader, kChannelCalibStateAEdit, &record) != 1) {
    return nullptr;
  }
  return record;
}

}  // namespace LWRunTimeEnvironement
