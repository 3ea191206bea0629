/*
 * Packs a mask into a control block by measuring first and copying last. The byte counts of both
 * parts are settled and written into the init words, then the work buffer is created with exactly
 * their sum and filled, so a reader can split it by those counts.
 */
#include "core/imaging/records/mask_ctrl_data.h"

#include <cstring>

#include "core/imaging/images/bitmap_info.h"
#include "core/runtime/records/gui_converters.h"

namespace lw {

int MaskToCtrlData(SLWUMA_GUICtrlData* block, const SLWMask* record) {
  // A block of another type is not refused with -1 here: the caller only asked for a mask.
  if (CheckConverterBlock(block, 31) != 1 || record == nullptr) return 0;
  if (block->initSize < sizeof(SLWUMA_MaskInit)) return -1;

  SLWUMA_MaskInit init{0, record->state, record->_ViewW, record->_ViewH, record->_fKindOf, 0, 0};
  uint8_t* header = nullptr;
  uint32_t headerCapacity = 0;
  uint32_t headerBytes = 0;
  const SLWImageBuffer* plane = nullptr;
  uint32_t planeBytes = 0;
  if (SLWMask::HasBitmap(record) == 1) {
    plane = SLWImage::GetFirstPlane(&record->MaskBmp);
    const SLWImageDesc& desc = record->MaskBmp.desc;
    planeBytes = desc.BytPerBm > 0 ? static_cast<uint32_t>(desc.BytPerBm) : 0;
    // Dropping the plane here leaves init.bitmapBytes at 0, and the copy step below tests that
    // count before it touches plane.
    if (plane->data == nullptr || plane->size < planeBytes) {
      plane = nullptr;  // a plane that does not hold its bytes is not sent
    } else {
      if (MakeBitmapInfoHeader(&desc, &header, &headerCapacity, 1) != 1) {
        DestroyGUICtrlWorkBuffer(block);
        // The byte counts are still 0 at this point, so the init words agree with the work buffer
        // just freed.
        WriteCtrlInit(block, init);
        return -1;
      }
      // Must follow the same one-channel rule as the header built above, since this many bytes are
      // copied from it.
      headerBytes = desc.ChnPerPx == 1 ? kBitmapHeaderWithPaletteSize : kBitmapHeaderSize;
      init.bitmapBytes = headerBytes + planeBytes;
    }
  }
  const int32_t definitions = record->qMaskDef();
  // Three definitions take 6 bytes; a count of zero or less gives 0 and skips the copy.
  init.definitionBytes = definitions > 0 ? 2u * static_cast<uint32_t>(definitions) : 0u;
  WriteCtrlInit(block, init);

  const uint32_t total = init.bitmapBytes + init.definitionBytes;
  int result = 1;
  if (total == 0) {
    DestroyGUICtrlWorkBuffer(block);
  } else if (CreateGUICtrlWorkBuffer(block, total, nullptr) != 1) {
    result = -1;
  } else {
    uint8_t* out = block->workBuffer;
    if (init.bitmapBytes != 0) {
      std::memcpy(out, header, headerBytes);
      std::memcpy(out + headerBytes, plane->data, planeBytes);
      out += init.bitmapBytes;
    }
    if (init.definitionBytes != 0) std::memcpy(out, record->MaskDef.data, init.definitionBytes);
  }
  delete[] header;
  return result;
}

}  // namespace lw
