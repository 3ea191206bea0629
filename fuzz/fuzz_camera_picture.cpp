// A camera picture as the desktop program takes it from a picture block (hostile work buffer):
// the block's header and pixels, the picture over them, and the stencil engine's mask taken
// from the same bytes; every pixel the picture claims must lie inside the buffer.
#include <QImage>
#include <cstdint>
#include <vector>

#include "desk/shell/ctrl_data.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/stencil_bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> work(data, data + size);
  uint8_t init[16] = {};
  lumadesk::SLWUMA_GUICtrlData block{};
  block.type = 5;
  block.initSize = sizeof init;
  block.initBuffer = init;
  block.workSize = static_cast<uint32_t>(work.size());
  block.workBuffer = work.empty() ? nullptr : work.data();
  uint32_t available = 0;
  const uint8_t* bits = block.GetImageBits(&available);
  if (bits != nullptr && (bits < work.data() || bits + available != work.data() + work.size())) {
    __builtin_trap();
  }
  if (block.GetImageHeader() != nullptr) {
    const QImage picture = lumadesk::DibImage(block.workBuffer, bits, available);
    uint32_t sum = 0;
    for (int y = 0; y < picture.height(); ++y) {
      const uchar* row = picture.constScanLine(y);
      for (qsizetype x = 0; x < picture.bytesPerLine(); ++x) sum += row[x];
    }
    (void)sum;
  }
  lumadesk::CStencilBitmap engine;
  engine.Create(nullptr, QRect(0, 0, 32, 24), &work, 0);
  return 0;
}
