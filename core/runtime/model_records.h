#pragma once
// Small records of the 3D-model and capture code with their constructors and comparisons: the
// placement of a model, a mesh item, the scale/offset pair of a view, masked parameter blocks
// and the capture format record.
#include <cstdint>

#include "core/runtime/events.h"

namespace lw {

// The placement of a 3D model: leading values, then either the placement values (scale, angles,
// position) or, with bHasMatrix, a 4x4 matrix.
struct SLWModelPlacement {
  int32_t kind;
  uint32_t flags;  // only the low 8 bits are meaningful
  float leading[4];
  int32_t bHasMatrix;
  float scale[3];
  float angle[3];  // degrees
  float position[3];
  float matrix[16];
};

// 1 when the kinds are equal and every compared float differs by at most 1e-7: the leading
// values, then the placement values (no matrix) or the sixteen matrix values; else 0.
int ModelPlacementEqual(const SLWModelPlacement* a, const SLWModelPlacement* b);
// Keeps the low 8 bits of the flags, raises each scale to at least 0.001 and brings each angle
// into (-360, 360): a value at or beyond +-360 becomes its remainder after division by 360 (sign
// kept). NaN values stay as they are.
void NormalizeModelPlacement(SLWModelPlacement* placement);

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
