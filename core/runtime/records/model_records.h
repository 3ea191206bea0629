#pragma once
// Small records of the 3D-model and capture code with their constructors: a mesh item, the
// scale/offset pair of a view, masked parameter blocks and the capture format record.
#include <cstdint>

#include "core/runtime/base/events.h"

namespace lw {

// An item of a 3D mesh (216 bytes).
struct SLWMeshItem {
  int32_t kind;
  int32_t words[3];
  float matrix[16];
  uint8_t data[136];

  // Cleared, kind 1, identity matrix.
  SLWMeshItem();
};
static_assert(sizeof(SLWMeshItem) == 216);

// The scale/offset block of a view: two words, six words not touched, then (scale x, offset x,
// scale y, offset y).
struct SLWScaleOffset {
  int32_t words[2];
  int32_t other[6];
  float scaleX, offsetX, scaleY, offsetY;
};
// Copies words 0, 1 and 8..11 from the source; without a source 0, 0 and (1.0, 0, 1.0, 0).
void InitScaleOffset(SLWScaleOffset* record, const SLWScaleOffset* source);

// A parameter block whose mask says which values a target accepts and whose flags say which
// values a source carries; each bit of kMaskedParamBits selects one value, in bit order.
inline constexpr uint32_t kMaskedParamBits[10] = {0x02, 0x04,  0x08,  0x10,   0x20,
                                                  0x40, 0x400, 0x800, 0x1000, 0x2000};
inline constexpr uint32_t kMaskedParamAll = 0x3C7E;
struct SLWMaskedParams {
  uint32_t mask;
  uint32_t flags;
  float values[10];
};
// Copies each value whose bit is set in the target's mask and in the source's flags.
void MergeMaskedParams(SLWMaskedParams* target, const SLWMaskedParams* source);
// The target's flag bits 0x3C7E become the source's mask bits; the values the source's mask
// selects are copied.
void ApplyMaskedParams(SLWMaskedParams* target, const SLWMaskedParams* source);

// 0 while the handler's event exists and is not signalled (tested without waiting), else 1. The
// event is a manual-reset one, so the test does not change it.
int IsHandlerIdle(const SLWEvent* event);

// A capture format record (736 bytes): cleared with its flag word 1.
struct SLWCaptureFormat {
  uint8_t data[728];
  int32_t bFlag;
  int32_t last;

  SLWCaptureFormat();
};
static_assert(sizeof(SLWCaptureFormat) == 736);

}  // namespace lw
