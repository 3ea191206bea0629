#include "core/formats/media_ctrl_blocks.h"

#include <cstring>
#include <type_traits>

#include "core/formats/capture_input_item.h"
#include "core/formats/capture_mode_format.h"
#include "core/runtime/base/fixed_text.h"
#include "core/runtime/base/gui_ctrl_data.h"

namespace lw {
namespace {

constexpr uint32_t kMediaInitSize = 304;
constexpr uint32_t kSummarySize = sizeof(SLWCaptureModeSummary);
constexpr uint32_t kNameSize = 72;

void Put(uint8_t* at, size_t offset, const void* value, size_t size) {
  std::memcpy(at + offset, value, size);
}
void PutWord(uint8_t* at, size_t offset, int32_t value) {
  Put(at, offset, &value, 4);
}

// Byte size of a command code's value in the work buffer; 0 for codes without one.
uint32_t ValueSize(int32_t code) {
  switch (code) {
    case 4:
    case 6:
    case 7:
      return 8;
    case 9:
    case 19:
    case 20:
      return 4;
    case 18:
      return sizeof(SLWVRGBParams);
    case 21:
      return kNameSize;
    default:
      return 0;
  }
}

// The address of a command's value field for a code with one.
template <typename Command>
auto* ValueOf(Command* c, int32_t code) {
  using Byte = std::conditional_t<std::is_const_v<Command>, const uint8_t, uint8_t>;
  switch (code) {
    case 4:
      return reinterpret_cast<Byte*>(&c->value1);
    case 6:
      return reinterpret_cast<Byte*>(&c->value2);
    case 7:
      return reinterpret_cast<Byte*>(&c->value3);
    case 9:
      return reinterpret_cast<Byte*>(&c->formatIndex);
    case 19:
      return reinterpret_cast<Byte*>(&c->value19);
    case 20:
      return reinterpret_cast<Byte*>(&c->value20);
    case 18:
      return reinterpret_cast<Byte*>(&c->ctrlState);
    default:
      return reinterpret_cast<Byte*>(c->setName);
  }
}

// A work buffer of at least n bytes (an existing larger one kept, a new one cleared); n 0
// frees it.
bool WorkOfAtLeast(SLWUMA_GUICtrlData* block, uint32_t n) {
  if (n == 0) {
    DestroyGUICtrlWorkBuffer(block);
    return true;
  }
  if (block->workBuffer != nullptr && block->workSize >= n) return true;
  if (CreateGUICtrlWorkBuffer(block, n, nullptr) != 1) return false;
  std::memset(block->workBuffer, 0, block->workSize);
  return true;
}

void PutCounts(uint8_t* init, int32_t modeIndex, const char* name, int32_t m, int32_t e,
               int32_t n) {
  PutWord(init, 208, modeIndex);
  char field[kNameSize] = {};
  if (name != nullptr) CopyFixedField(field, *reinterpret_cast<const char(*)[kNameSize]>(name));
  Put(init, 216, field, kNameSize);
  PutWord(init, 288, m);
  PutWord(init, 292, e);
  PutWord(init, 296, n);
}

}  // namespace

int PackImgMediaCtrl(const SLWImgMediaCtrl* record, SLWUMA_GUICtrlData* block) {
  if (block == nullptr || block->initBuffer == nullptr) return 0;
  if (block->type != kMediaCtrlType || block->initSize < kMediaInitSize || record == nullptr) {
    return -1;
  }
  const SLWImgMediaCtrlHeader& h = record->header;
  uint8_t* init = block->initBuffer;
  if (h.kind == 2 && h.subKind == 1) {  // a capture-card input: its entries, not its modes
    const int32_t e = record->inputs.count;
    if (!WorkOfAtLeast(block, uint32_t(e) * kCaptureInputItemSize)) return -1;
    for (int32_t i = 0; i < e; ++i) {
      CaptureInputEntryToCtrlItem(&record->inputs.data[i],
                                  block->workBuffer + size_t(i) * kCaptureInputItemSize);
    }
    PutCounts(init, -1, nullptr, 0, e, 0);
  } else {
    const int32_t m = record->modes.count, n = record->setNames.count;
    if (!WorkOfAtLeast(block, uint32_t(m) * kSummarySize + uint32_t(n) * kNameSize)) return -1;
    for (int32_t i = 0; i < m; ++i) {
      SLWCaptureModeSummary summary{};
      MakeCaptureModeSummary(&summary, &record->modes.data[i]);
      std::memcpy(block->workBuffer + size_t(i) * kSummarySize, &summary, kSummarySize);
    }
    uint8_t* names = block->workBuffer + size_t(m) * kSummarySize;
    for (int32_t i = 0; i < n; ++i) {
      char field[kNameSize];
      CopyFixedField(field, record->setNames.data[i].name);
      std::memcpy(names + size_t(i) * kNameSize, field, kNameSize);
    }
    PutCounts(init, m > 0 ? h.currentMode : -1, n > 0 ? h.currentSetName : nullptr, m, 0, n);
  }
  PutWord(init, 0, h.kind);
  PutWord(init, 4, h.subKind);
  Put(init, 8, h.label, sizeof h.label);
  PutWord(init, 136, h.stateA);
  PutWord(init, 140, h.stateB);
  PutWord(init, 144, h.width);
  PutWord(init, 148, h.height);
  Put(init, 152, h.values, sizeof h.values);
  PutWord(init, 200, h.itemId);
  PutWord(init, 204, h.flag);
  PutWord(init, 212, h.reserved3);
  return 1;
}

int PackCameraCtrlCommand(SLWUMA_GUICtrlData* block, const SLWCameraCtrlParam* command,
                          const SLWImgMediaCtrl* record) {
  if (block == nullptr || block->initBuffer == nullptr) return 0;
  if (block->type != kCameraCommandCtrlType || block->initSize < 12 || command == nullptr) {
    return -1;
  }
  uint8_t* init = block->initBuffer;
  if (command->code < 0 || command->code > kLastCameraCommand) {
    std::memset(init, 0, 12);
    return -1;
  }
  const uint32_t size = ValueSize(command->code);
  if (size == 0) {
    DestroyGUICtrlWorkBuffer(block);
  } else {
    if (block->workBuffer != nullptr && block->workSize < size) DestroyGUICtrlWorkBuffer(block);
    if (block->workBuffer == nullptr && CreateGUICtrlWorkBuffer(block, size, nullptr) != 1) {
      return -1;
    }
    if (command->code == 21) {
      // The parameter set the input shows, which is what the command applies.
      char name[kNameSize] = {};
      if (record != nullptr) CopyFixedField(name, record->header.currentSetName);
      std::memcpy(block->workBuffer, name, kNameSize);
    } else {
      std::memcpy(block->workBuffer, ValueOf(command, command->code), size);
    }
  }
  PutWord(init, 0, command->code);
  PutWord(init, 4, command->targetId);
  PutWord(init, 8, command->argument);
  return 1;
}

int UnpackCameraCtrlCommand(const SLWUMA_GUICtrlData* block, SLWCameraCtrlParam* command) {
  if (block == nullptr || block->initBuffer == nullptr) return 0;
  if (block->type != kCameraCommandCtrlType || block->initSize < 12 || command == nullptr) {
    return -1;
  }
  int32_t words[3];
  std::memcpy(words, block->initBuffer, sizeof words);
  if (words[0] < 0 || words[0] > kLastCameraCommand) return -1;
  const uint32_t size = ValueSize(words[0]);
  if (size != 0) {
    if (block->workBuffer == nullptr || block->workSize < size) return -1;
    if (words[0] == 21 && std::memchr(block->workBuffer, 0, kNameSize) == nullptr) return -1;
    std::memcpy(ValueOf(command, words[0]), block->workBuffer, size);
  }
  command->code = words[0];
  command->targetId = words[1];
  command->argument = words[2];
  return 1;
}

}  // namespace lw
