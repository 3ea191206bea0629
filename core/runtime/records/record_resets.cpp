/*
 * Puts small records into their starting state and derives pixel densities and pixel spans from
 * resolution records. The X and Y functions only choose the axis and the rectangle; PixelsPerUnit
 * and Span do the validity checks and the arithmetic. ResetRequestBits is the exception among the
 * resets, since it adds to what the record already holds.
 */
#include "core/runtime/records/record_resets.h"

#include <cmath>
#include <cstring>

namespace lw {

void ResetBounds(SLWBoundValues* bounds) {
  if (bounds == nullptr) return;
  *bounds = {-1000.0f, 1000.0f, 1000.0f, -1000.0f};
}

void ResetFactors4(float* factors) {
  if (factors == nullptr) return;
  for (int i = 0; i < 4; ++i) factors[i] = 1.0f;
}

void ResetScalePair(SLWScalePair* pair) {
  if (pair == nullptr) return;
  *pair = {{0.0f, 0.0f, 0.0f}, 1.0f, 1.0f};
}

void ResetDumpHeader(SLWDumpHeader* header) {
  if (header == nullptr) return;
  std::memset(header, 0, sizeof *header);
  header->headerSize = kDumpHeaderSize;
}

int ResetRequestBits(SLWRequestBits* record, uint32_t value) {
  // Bits outside the mask are dropped: 0x0F adds only 0x07, while 0x08 alone returns 0 and leaves
  // the record untouched.
  if (record == nullptr || (value & kRequestBitsMask) == 0) return 0;
  record->request = 1;
  record->mask |= value & kRequestBitsMask;
  return 1;
}

void ResetNamedKind(SLWNamedKind* entry) {
  if (entry == nullptr) return;
  std::memset(entry->name, 0, sizeof entry->name);
  entry->kind = kNoProcessKind;
  entry->index0 = -1;
  entry->index1 = -1;
  entry->word = 5;
}

namespace {

double PixelsPerUnit(const SLWResolutionRecord* record, double resolution, double n,
                     double extent) {
  if (record == nullptr || record->bValid == 0) return 0.0;
  // Written as a negation so that NaN is refused along with zero, tiny and negative extents, such
  // as a rectangle whose right edge lies left of its left edge.
  if (!(extent > 1e-7)) return 0.0;
  return resolution * n / extent;
}

int32_t Span(const SLWResolutionRecord* record, double low, double high) {
  if (record == nullptr || record->bValid == 0) return 0;
  // Both edges count as pixels: 0 to 1919 gives 1920.
  const double span = high - low + 1.0;
  // A span beyond int32 (or NaN) has no pixel count.
  if (!(std::fabs(span) < 2147483648.0)) return 0;
  return static_cast<int32_t>(span);
}

}  // namespace

double PixelsPerUnitX(const SLWResolutionRecord* record, double n, const SLWUnitRect* rect) {
  // Needed although the helper tests for null too, because the record's rectangle is read before
  // the helper is called.
  if (record == nullptr) return 0.0;
  const SLWUnitRect& r = rect != nullptr ? *rect : record->rect;
  return PixelsPerUnit(record, record->resolutionX, n, r.right - r.left);
}

double PixelsPerUnitY(const SLWResolutionRecord* record, double n, const SLWUnitRect* rect) {
  if (record == nullptr) return 0.0;
  const SLWUnitRect& r = rect != nullptr ? *rect : record->rect;
  return PixelsPerUnit(record, record->resolutionY, n, r.bottom - r.top);
}

int32_t PixelSpanX(const SLWResolutionRecord* record) {
  return record == nullptr ? 0 : Span(record, record->rect.left, record->rect.right);
}

int32_t PixelSpanY(const SLWResolutionRecord* record) {
  return record == nullptr ? 0 : Span(record, record->rect.top, record->rect.bottom);
}

void ResetTransferBlock(SLWTransferBlock* block) {
  if (block == nullptr) return;
  std::memset(block, 0, sizeof *block);
  block->id = -1;
  // Has to follow the memset, which would otherwise leave the factors at 0.
  ResetFactors4(block->factors);
}

}  // namespace lw
