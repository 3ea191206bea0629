#pragma once
// The frame record of the networked presenter: the presenter item it shows and the image last
// received for it.
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/imaging/images/slot_images.h"
#include "core/imaging/records/presenter_data_sets.h"

namespace lw {

struct SLWPresenterFrame {
  LWRunTimeEnvironement::SLWPresenterItem item;  // first word -1: no item
  uint32_t recordSize = kRecordSize;
  int32_t word = 0;
  SLWImage image;
  int32_t trailing[2] = {0, 0};

  static constexpr uint32_t kRecordSize = 264;
};

// UpdateSlotImage on the frame's image; 0 for a null frame.
inline int UpdateSlotImage(SLWPresenterFrame* frame, const SLWImageDesc* desc,
                           const uint8_t* bytes) {
  return frame != nullptr ? UpdateSlotImage(&frame->image, desc, bytes) : 0;
}

}  // namespace lw
