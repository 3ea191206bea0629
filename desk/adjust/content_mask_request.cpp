/*
 * Reads the mask state held in a type-18 block and builds the one-entry block that asks for a
 * change to it. An image goes through MaskBitmapBytes to become bitmap bytes, and BuildMaskRequest
 * checks the block before BuildEntryMaskRequest copies its entry and appends the request and those
 * bytes. The functions share no state; the offsets of the entry and request words are what ties
 * reader and builder together.
 */
#include "desk/adjust/content_mask_request.h"

#include <cstring>

namespace lumadesk {
namespace {

void PutInt(QByteArray* bytes, size_t offset, int32_t v) {
  PutBufferInt(reinterpret_cast<uint8_t*>(bytes->data()), offset, v);
}

constexpr size_t kEntryCount = 12;
constexpr size_t kRequestFlags = 16, kRequestBitmapBytes = 20, kRequestTextBytes = 24;
constexpr int kHeaderBytes = 40, kPaletteBytes = 1024;

// The data of entry 0 when it lies inside the work buffer; null otherwise.
const uint8_t* EntryData(const SLWUMA_GUICtrlData& masks, uint32_t* size) {
  const int32_t offset = BufferInt(masks.workBuffer, kEntryDataOffset);
  const int32_t bytes = BufferInt(masks.workBuffer, kEntryDataSize);
  // The sum is taken in 64 bits so that two large values cannot wrap past the size test.
  if (offset < 0 || bytes <= 0 ||
      static_cast<uint64_t>(offset) + static_cast<uint64_t>(bytes) > masks.workSize) {
    return nullptr;
  }
  *size = static_cast<uint32_t>(bytes);
  return masks.workBuffer + offset;
}

}  // namespace

// The order matters: the size tests come before the reads they protect, the count word ending at
// byte 16 of the init buffer.
bool CanRequestMask(const SLWUMA_GUICtrlData& masks) {
  return masks.IsOfType(18, true) && masks.initSize >= 16 && masks.workSize >= kAdjustEntryBytes &&
         BufferInt(masks.initBuffer, kEntryCount) == 1 &&
         BufferInt(masks.workBuffer, kEntryHasData) != 0;
}

uint32_t StoredMaskFlags(const SLWUMA_GUICtrlData& masks) {
  if (!masks.IsOfType(18, true) || masks.workSize < kAdjustEntryBytes) return 0;
  uint32_t size = 0;
  const uint8_t* data = EntryData(masks, &size);
  if (data == nullptr || size < kMaskRequestBytes) return 0;
  return static_cast<uint32_t>(BufferInt(data, kRequestFlags));
}

// Repeats the tests of StoredMaskFlags because a 0 from there may mean either no request, which
// counts as content based here, or a request with bit 0 clear, which does not.
bool StoredMaskContentBased(const SLWUMA_GUICtrlData& masks) {
  if (!masks.IsOfType(18, true) || masks.workSize < kAdjustEntryBytes) return true;
  uint32_t size = 0;
  if (EntryData(masks, &size) == nullptr || size < kMaskRequestBytes) return true;
  return (StoredMaskFlags(masks) & kMaskContentBased) != 0;
}

QByteArray MaskBitmapBytes(const QImage& loaded) {
  if (loaded.isNull()) return {};
  // The channels the image was stored with: a grey one, a colour one, or one with alpha.
  int channels = 3;
  QImage image;
  // Tested before alpha, so a grey image that also has alpha becomes one channel.
  if (loaded.isGrayscale()) {
    channels = 1;
    image = loaded.convertToFormat(QImage::Format_Grayscale8);
  } else if (loaded.hasAlphaChannel()) {
    channels = 4;
    image = loaded.convertToFormat(QImage::Format_ARGB32);
  } else {
    image = loaded.convertToFormat(QImage::Format_RGB888);
  }
  const int width = image.width(), height = image.height();
  // Rounds up to a multiple of 4: a colour row of 5 pixels has 15 bytes and takes 16.
  const int stride = (width * channels + 3) & ~3;
  const int palette = channels == 1 ? kPaletteBytes : 0;
  // The zero fill supplies the header fields not set below, the fourth byte of each palette entry
  // and the row padding.
  QByteArray bytes(kHeaderBytes + palette + stride * height, '\0');
  PutInt(&bytes, 0, kHeaderBytes);
  PutInt(&bytes, 4, width);
  PutInt(&bytes, 8, -height);
  const int16_t planes = 1, bits = static_cast<int16_t>(8 * channels);
  std::memcpy(bytes.data() + 12, &planes, 2);
  std::memcpy(bytes.data() + 14, &bits, 2);
  auto* out = reinterpret_cast<uint8_t*>(bytes.data());
  for (int i = 0; i < palette / 4; ++i) {
    uint8_t* entry = out + kHeaderBytes + i * 4;
    entry[0] = entry[1] = entry[2] = static_cast<uint8_t>(i);
  }
  uint8_t* pixels = out + kHeaderBytes + palette;
  for (int y = 0; y < height; ++y) {
    const uchar* row = image.constScanLine(y);
    uint8_t* to = pixels + static_cast<size_t>(y) * stride;
    if (channels == 3) {
      // Stored blue, green, red.
      for (int x = 0; x < width; ++x) {
        to[3 * x] = row[3 * x + 2];
        to[3 * x + 1] = row[3 * x + 1];
        to[3 * x + 2] = row[3 * x];
      }
    } else {
      // Grey bytes, or ARGB32's blue, green, red, alpha in memory order.
      std::memcpy(to, row, static_cast<size_t>(width) * channels);
    }
  }
  return bytes;
}

int BuildMaskRequest(const SLWUMA_GUICtrlData& masks, uint32_t requestBits, uint32_t flags,
                     const QByteArray& bitmap, SLWUMA_GUICtrlDataT* out) {
  if (!CanRequestMask(masks)) return 0;
  return BuildEntryMaskRequest(masks.workBuffer, requestBits, flags, bitmap, out);
}

// The source must have 392 readable bytes and lie outside out's work buffer, which is resized
// before the copy.
int BuildEntryMaskRequest(const uint8_t* source, uint32_t requestBits, uint32_t flags,
                          const QByteArray& bitmap, SLWUMA_GUICtrlDataT* out) {
  // A grey 5 x 2 bitmap has 40 + 1024 + 16 = 1080 bytes, giving 1108 here and a work buffer of
  // 1500.
  const uint32_t dataSize = kMaskRequestBytes + static_cast<uint32_t>(bitmap.size());
  if (out->ControlType() != 18 || out->Init() != 1 || out->initSize < 16 ||
      out->ResizeWork(kAdjustEntryBytes + dataSize, true) != 1) {
    return 0;
  }
  std::memset(out->initBuffer, 0, out->initSize);
  PutBufferInt(out->initBuffer, kEntryCount, 1);
  uint8_t* entry = out->workBuffer;
  // Copied whole first, so the fields not overwritten below keep the source's values.
  std::memcpy(entry, source, kAdjustEntryBytes);
  PutBufferInt(entry, kEntryChangeFlags, kEntryMaskRequest);
  // The copied offset referred to the source's buffer; here the data directly follows the entry.
  PutBufferInt(entry, kEntryDataOffset, static_cast<int32_t>(kAdjustEntryBytes));
  PutBufferInt(entry, kEntryDataSize, static_cast<int32_t>(dataSize));
  uint8_t* request = entry + kAdjustEntryBytes;
  std::memset(request, 0, kMaskRequestBytes);
  PutBufferInt(request, 0, static_cast<int32_t>(requestBits));
  PutBufferInt(request, kRequestFlags, static_cast<int32_t>(flags));
  PutBufferInt(request, kRequestBitmapBytes, static_cast<int32_t>(bitmap.size()));
  PutBufferInt(request, kRequestTextBytes, 0);
  if (!bitmap.isEmpty()) {
    std::memcpy(request + kMaskRequestBytes, bitmap.constData(),
                static_cast<size_t>(bitmap.size()));
  }
  return 1;
}

}  // namespace lumadesk
