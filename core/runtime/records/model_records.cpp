#include "core/runtime/records/model_records.h"

#include <cmath>
#include <cstring>

#include "platform/os/sync.h"
#include "platform/os/win_values.h"

namespace lw {

SLWMeshItem::SLWMeshItem() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  kind = 1;
  for (int i = 0; i < 4; ++i) matrix[i * 5] = 1.0f;
}

void InitScaleOffset(SLWScaleOffset* record, const SLWScaleOffset* source) {
  if (record == nullptr) return;
  if (source == nullptr) {
    record->words[0] = record->words[1] = 0;
    record->scaleX = 1.0f;
    record->offsetX = 0.0f;
    record->scaleY = 1.0f;
    record->offsetY = 0.0f;
    return;
  }
  record->words[0] = source->words[0];
  record->words[1] = source->words[1];
  record->scaleX = source->scaleX;
  record->offsetX = source->offsetX;
  record->scaleY = source->scaleY;
  record->offsetY = source->offsetY;
}

void MergeMaskedParams(SLWMaskedParams* target, const SLWMaskedParams* source) {
  if (target == nullptr || source == nullptr) return;
  for (int i = 0; i < 10; ++i) {
    const uint32_t bit = kMaskedParamBits[i];
    if ((target->mask & bit) != 0 && (source->flags & bit) != 0) {
      target->values[i] = source->values[i];
    }
  }
}

void ApplyMaskedParams(SLWMaskedParams* target, const SLWMaskedParams* source) {
  if (target == nullptr || source == nullptr) return;
  target->flags = (target->flags & ~kMaskedParamAll) | (source->mask & kMaskedParamAll);
  for (int i = 0; i < 10; ++i) {
    if ((source->mask & kMaskedParamBits[i]) != 0) target->values[i] = source->values[i];
  }
}

int IsHandlerIdle(const SLWEvent* event) {
  if (event == nullptr || event->event == nullptr) return 1;
  return lwos::WaitForSingleObject(event->event, 0) == lwos::WAIT_TIMEOUT ? 0 : 1;
}

SLWCaptureFormat::SLWCaptureFormat() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  bFlag = 1;
}

}  // namespace lw
