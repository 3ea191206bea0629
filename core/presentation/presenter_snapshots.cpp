// Snapshots of the current input images: each input's picture saved as a bitmap in the core's
// data folder, on request (message 98) while a presentation runs.
#include <atomic>
#include <cstdio>

#include "core/agents/data_set_hold.h"
#include "core/api/core_runtime.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/presentation/presenter.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kDataPathSize = 260;

// Snapshots taken in this process, by whichever presenter: the first file has no counter in its
// name, every later one the count of those before it.
std::atomic<uint32_t> gSnapshotCounter{0};

// The input's picture as a bitmap file: packed and video formats in 24-bit BGR. 1 saved.
int SaveAsBitmap(const lw::SLWImage& image, const char* path) {
  if (!lw::NeedsBgr24ForBitmap(image.desc.tImage)) {
    return lw::SaveImagePlaneBmp(&image, 0, path, 0) == 1 ? 1 : 0;
  }
  lw::SLWImage converted;
  if (lw::ConvertPlaneToBgr24(image, 0, &converted) != 1) return 0;
  return lw::SaveImagePlaneBmp(&converted, 0, path, 0) == 1 ? 1 : 0;
}

}  // namespace

int CLWSA_Presenter::SaveInputSnapshots() {
  char folder[kDataPathSize] = {};
  if (core == nullptr ||
      core->frontend.GetDataFolder(folder, sizeof folder, nullptr, timeout) != 1) {
    return 0;
  }
  uint32_t saved = 0;
  bool failed = false;
  for (const SLWPresenterSlot& slot : inputSlots) {
    if (slot.agent == nullptr || slot.dataSet == nullptr) continue;
    // The picture cannot change while it is written: the input's data set is held meanwhile.
    SLWDataSetHold hold;
    lw::SLWImage* image = nullptr;
    if (hold.Lock(slot.dataSet, false, this, timeout) != 1 ||
        slot.dataSet->ReadLocked(this, kChannelImageAddress, &image) != 1 || image == nullptr ||
        !lw::PlaneMatchesDesc(image->desc, lw::SLWImage::GetPlane(image, 0))) {
      failed = true;
      continue;
    }
    const uint32_t counter = gSnapshotCounter.fetch_add(1);
    char path[kDataPathSize + 64];
    if (counter == 0) {
      std::snprintf(path, sizeof path, "%sCurrent_Input_No%u.bmp", folder, saved);
    } else {
      std::snprintf(path, sizeof path, "%sCurrent_Input_No%u_%03u.bmp", folder, saved, counter);
    }
    if (SaveAsBitmap(*image, path) != 1) {
      failed = true;
      continue;
    }
    ++saved;
  }
  return saved > 0 && !failed ? 1 : 0;
}

}  // namespace LWRunTimeEnvironement
