#pragma once
// The vision library's image header as a plain record: the layout of a plane and pointers to
// bytes it does not own. Records that hold such headers include this, not the vision library;
// MatFromIplHeader lays a matrix over a header.
#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {

// Layout of one plane; the data pointers are set when bytes are attached.
struct SLWIplHeader {
  int32_t nSize;
  int32_t nChannels;
  int32_t depth;  // IPL depth: 8 unsigned 8-bit, 32 float
  char colorModel[4];
  char channelSeq[4];
  int32_t dataOrder;  // 0 interleaved
  int32_t origin;     // 0 top-left, 1 bottom-left
  int32_t align;
  int32_t width;
  int32_t height;
  int32_t imageSize;
  int32_t widthStep;
  uint8_t* imageData;
  uint8_t* imageDataOrigin;
};

inline constexpr int32_t kIplDepth8U = 8;
inline constexpr int32_t kIplDepth32F = 32;
inline constexpr int32_t kIplHeaderSize = 112;

// Header of BGR24, BGRA32, GREY8 and the float formats; 0 for other formats or an invalid
// descriptor. The data pointers stay null until a buffer is attached.
int IplHeaderFromImageDesc(SLWIplHeader* header, const SLWImageDesc* desc);
// Points the header at the buffer's bytes; 0 unless the buffer's size is the header's image size.
int AttachBufferToIplHeader(const SLWImageBuffer* buffer, SLWIplHeader* header);
// Points the header at data without a size check; 0 for null data.
int AttachDataToIplHeader(uint8_t* data, SLWIplHeader* header);

}  // namespace lw
