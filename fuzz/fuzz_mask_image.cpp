// A mask image file of the individual display adjustment window (hostile): a file the reader
// takes becomes a bitmap for the core whose header, palette and rows agree with its size.
#include <cstring>

#include "desk/adjust/mask_bitmaps.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QByteArray dib;
  if (!lumadesk::DecodeMaskImage(data, size, &dib)) return 0;
  if (dib.size() < static_cast<qsizetype>(lumadesk::kDibHeaderBytes)) __builtin_trap();
  int32_t header[4];
  std::memcpy(header, dib.constData(), sizeof header);
  uint16_t bits = 0;
  std::memcpy(&bits, dib.constData() + 14, 2);
  const int32_t width = header[1], height = -header[2];
  if (header[0] != 40 || width <= 0 || height <= 0 || width > lumadesk::kMaxMaskImageSide ||
      height > lumadesk::kMaxMaskImageSide || (bits != 8 && bits != 24 && bits != 32)) {
    __builtin_trap();
  }
  const uint64_t palette = bits == 8 ? lumadesk::kGreyPaletteBytes : 0;
  const uint64_t expected =
      lumadesk::kDibHeaderBytes + palette + uint64_t{lumadesk::DibStride(width, bits)} * height;
  if (static_cast<uint64_t>(dib.size()) != expected) __builtin_trap();
  return 0;
}
