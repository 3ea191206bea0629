/*
 * Flattens a linked list of corrections into a type 18 control block. A first pass counts the
 * nodes and adds up the bytes, then the init block and work buffer are set, and a second pass
 * writes each node's entry and tail at two separate write positions. Both passes must derive the
 * sizes in the same way, or the second would not fit the buffer sized by the first.
 */
#include "core/imaging/records/corrections_ctrl_data.h"

#include <cstring>

#include "core/runtime/records/gui_converters.h"

namespace lw {

int CorrectionsToCtrlData(SLWUMA_GUICtrlData* block, const SLWMaskLayerList* list) {
  const int check = CheckConverterBlock(block, 18);
  if (check != 1) return check;
  if (block->initSize < sizeof(SLWUMA_CorrectionsInit)) return -1;

  uint64_t count = 0;
  uint64_t total = 0;
  for (const SLWCorrectionEntry* node = list != nullptr ? list->head : nullptr; node != nullptr;
       node = node->next) {
    ++count;
    const int32_t definitions = node->mask.qMaskDef();
    // Summed in 64 bits so that the limit check sees the true total before it is narrowed. Nodes
    // with 3, 0 and 1 definitions need 426 + 420 + 422 = 1268 bytes.
    total += sizeof(SLWUMA_CorrectionEntry) + sizeof(SLWUMA_CorrectionTail) +
             (definitions > 0 ? 2u * static_cast<uint64_t>(definitions) : 0u);
  }
  if (count == 0) {
    DestroyGUICtrlWorkBuffer(block);
    WriteCtrlInit(block, SLWUMA_CorrectionsInit{});
    return 1;
  }
  WriteCtrlInit(block, SLWUMA_CorrectionsInit{256, 0, 32, static_cast<int32_t>(count)});
  if (total > UINT32_MAX - 1 ||
      CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(total), nullptr) != 1) {
    DestroyGUICtrlWorkBuffer(block);
    return -1;
  }

  uint8_t* const work = block->workBuffer;
  uint32_t entryAt = 0;
  // Tails start right behind the last entry, at 392 * 3 = 1176 for three nodes.
  uint32_t tailAt = static_cast<uint32_t>(sizeof(SLWUMA_CorrectionEntry) * count);
  for (const SLWCorrectionEntry* node = list->head; node != nullptr; node = node->next) {
    const int32_t definitions = node->mask.qMaskDef();
    const uint32_t definitionBytes = definitions > 0 ? 2u * static_cast<uint32_t>(definitions) : 0;

    SLWUMA_CorrectionEntry entry{};
    entry.entryId = node->displayId;
    std::memcpy(entry.name, node->coreName, sizeof(entry.name));
    std::memcpy(entry.displayPath, node->descStr, sizeof(entry.displayPath));
    entry.width = node->width;
    entry.height = node->height;
    std::memcpy(entry.color, node->color, sizeof(entry.color));
    std::memcpy(entry.baseColor, node->baseColor, sizeof(entry.baseColor));
    entry.bValid = 1;
    entry.value = node->value;
    entry.tailOffset = static_cast<int32_t>(tailAt);
    entry.tailSize = static_cast<int32_t>(sizeof(SLWUMA_CorrectionTail) + definitionBytes);
    std::memcpy(work + entryAt, &entry, sizeof(entry));
    entryAt += sizeof(entry);

    const SLWUMA_CorrectionTail tail{
        0, node->mask.state, node->mask._ViewW, node->mask._ViewH, node->mask._fKindOf,
        0, definitionBytes};
    // An odd number of 2-byte definitions leaves the next tail off a 4-byte boundary, so it is
    // copied as bytes and not written through a struct pointer.
    std::memcpy(work + tailAt, &tail, sizeof(tail));
    tailAt += sizeof(tail);
    if (definitionBytes != 0) std::memcpy(work + tailAt, node->mask.MaskDef.data, definitionBytes);
    tailAt += definitionBytes;
  }
  return 1;
}

}  // namespace lw
