#pragma once
// Resets and defaults of small records that belong to no single owner, so that every record of
// the core resets the same way: ids, indices and numbers that mean none are -1, factors 1.0,
// texts zero-filled; a size word after a fixed part holds that part's size.
#include <cstdint>

namespace lw {

// Four bound values (left, top, right, bottom).
struct SLWBoundValues {
  float left, top, right, bottom;
};
// {-1000, 1000, 1000, -1000}.
void ResetBounds(SLWBoundValues* bounds);

// Four factors 1.0.
void ResetFactors4(float* factors);

// A scale pair with its three leading words.
struct SLWScalePair {
  float words[3];
  float scaleX, scaleY;
};
// {0, 0, 0, 1.0, 1.0}.
void ResetScalePair(SLWScalePair* pair);

// The header of a dump record.
inline constexpr int32_t kDumpHeaderSize = 28;
struct SLWDumpHeader {
  int32_t words[7];
  int32_t headerSize;
  uint8_t block[48];
  int32_t tail[2];
};
static_assert(sizeof(SLWDumpHeader) == 88);
// Seven words 0, header size 28, the 48-byte block and the last two words 0.
void ResetDumpHeader(SLWDumpHeader* header);

// A request word with the mask of what is requested.
inline constexpr uint32_t kRequestBitsMask = 0x1607;
struct SLWRequestBits {
  int32_t request;
  uint32_t mask;
};
// Adds the bits of value within 0x1607 to the mask and sets the request word 1: 1. When value
// has none of those bits nothing changes: 0.
int ResetRequestBits(SLWRequestBits* record, uint32_t value);

// A named entry with a process kind.
inline constexpr int32_t kNoProcessKind = 39;
struct SLWNamedKind {
  char name[72];
  int32_t kind;
  int32_t index0;
  int32_t index1;
  int32_t word;
};
// Name empty, kind 39 (none), both indices -1, word 5.
void ResetNamedKind(SLWNamedKind* entry);

// A resolution record: valid word, resolution per unit, its own rectangle.
struct SLWUnitRect {
  double left, top, right, bottom;
};
struct SLWResolutionRecord {
  int32_t bValid;
  double resolutionX;
  double resolutionY;
  SLWUnitRect rect;
};
// For a valid record (first word not 0): resolution x n / width (height) of the given rectangle,
// or of the record's own when none is given. 0 when the record is invalid or missing, or the
// extent is 1e-7 or less.
double PixelsPerUnitX(const SLWResolutionRecord* record, double n, const SLWUnitRect* rect);
double PixelsPerUnitY(const SLWResolutionRecord* record, double n, const SLWUnitRect* rect);
// For a valid record: right - left + 1 (bottom - top + 1) of its edges, truncated; else 0.
int32_t PixelSpanX(const SLWResolutionRecord* record);
int32_t PixelSpanY(const SLWResolutionRecord* record);

// The head of a transfer record of named data: its id, four scale factors and the name.
struct SLWTransferBlock {
  int32_t id;
  float factors[4];
  char name[260];
};
// Everything zero, id -1, the four factors 1.0, the name empty.
void ResetTransferBlock(SLWTransferBlock* block);

}  // namespace lw
