#pragma once
// The content mask requests of the colour and blending windows: one-entry blocks of control type
// 18 for the calibration-adjust interaction's member 5, each the display's entry 0 with a mask
// request in its data (clear the mask, set its flags, apply the stored mask again, or a bitmap
// to take as the new mask), and the bitmap a loaded mask image becomes.
#include <QByteArray>
#include <QImage>
#include <cstdint>

#include "desk/shell/ctrl_data.h"

namespace lumadesk {

// The entry of a type-18 block and the fields of it the mask requests use.
inline constexpr uint32_t kAdjustEntryBytes = 392;
inline constexpr size_t kEntryChangeFlags = 340, kEntryHasData = 376, kEntryDataOffset = 384,
                        kEntryDataSize = 388;
// The change flag of an entry that carries a mask request.
inline constexpr int32_t kEntryMaskRequest = 4;

// The request at the start of an entry's data (28 bytes), and its request bits.
inline constexpr uint32_t kMaskRequestBytes = 28;
inline constexpr uint32_t kMaskBitmap = 0x1, kMaskClear = 0x2, kMaskFlags = 0x4, kMaskReapply = 0x8;
// Bit 0 of the request's flags word: the mask is content based.
inline constexpr uint32_t kMaskContentBased = 0x1;

// Whether member 5 can take a mask request: a type-18 block with its work buffer whose one entry
// has data.
bool CanRequestMask(const SLWUMA_GUICtrlData& masks);
// The flags word of entry 0's current request; 0 when its data holds no request.
uint32_t StoredMaskFlags(const SLWUMA_GUICtrlData& masks);
// Whether entry 0 shows a content based mask: no request in its data, or bit 0 of its flags.
bool StoredMaskContentBased(const SLWUMA_GUICtrlData& masks);

// The device-independent bitmap of a mask image as it was loaded: a 40-byte header (height
// negative: the rows run top-down), for a one-channel image a grey palette of 256 entries, then
// the pixel rows padded to 4 bytes. One channel for a grey image, three (blue, green, red) for a
// colour one, four with alpha. Empty for a null image.
QByteArray MaskBitmapBytes(const QImage& image);

// Builds out as the block to send: entry 0 of masks with its change flags a mask request, its data
// the request (bits, flags word, the bitmap's byte count) followed by the bitmap. 1, or 0 when
// masks cannot take a request or the block's buffers cannot be made.
int BuildMaskRequest(const SLWUMA_GUICtrlData& masks, uint32_t requestBits, uint32_t flags,
                     const QByteArray& bitmap, SLWUMA_GUICtrlDataT* out);
// The same block made from the 392-byte entry at source (any entry of a change block).
int BuildEntryMaskRequest(const uint8_t* source, uint32_t requestBits, uint32_t flags,
                          const QByteArray& bitmap, SLWUMA_GUICtrlDataT* out);

}  // namespace lumadesk
