/*
 * Resets a display's calibration content and copies one record onto another. A copy ends either
 * complete or, after a failure, with the destination fully reset.
 */
#include "core/imaging/records/display_calib_state.h"

#include <cstring>
#include <new>

namespace LWRunTimeEnvironement {

void SLWDisplayCalibState::Reset() {
  std::memset(words, 0, sizeof(words));
  words[0] = kCalibStateResetRequests;
  size = 0;
  lw::SLWImage::Reset(&image);
  lw::SLWWarpGrid::Clear(&grid);
  word = 0;
  lw::SLWMask::Clear(&mask);
  trailing[0] = trailing[1] = 0;
}

int SLWDisplayCalibState::CopyFrom(const SLWDisplayCalibState* source) {
  if (source == this) return 1;
  if (source == nullptr) {
    Reset();
    return 1;
  }
  bool copied = false;
  try {
    // The copies that can fail run first and stop at the first failure. The plain values follow
    // only on success, so they do not describe an image, grid or mask that was not copied.
    copied = lw::CopyImage(&source->image, &image) == 1 &&
             lw::SLWWarpGrid::CopyFrom(&grid, &source->grid) == 1 &&
             lw::SLWMask::CopyFrom(&mask, &source->mask) == 1;
  } catch (const std::bad_alloc&) {
    copied = false;
  }
  if (!copied) {
    Reset();
    return 0;
  }
  std::memcpy(words, source->words, sizeof(words));
  size = source->size;
  word = source->word;
  trailing[0] = source->trailing[0];
  trailing[1] = source->trailing[1];
  return 1;
}

}  // namespace LWRunTimeEnvironement
