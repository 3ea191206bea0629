/*
 * Wraps the core's control-data blocks, each a type with an init buffer and a work buffer that the
 * core allocates. The typed wrapper creates its init buffer and fills in start values, and hands
 * owned buffers back to the core when destroyed. The readers check type, pointers and sizes before
 * they touch a buffer, then answer null or -1 if something does not fit. Creating, resizing and
 * copying go through the core's own allocator, so they need a loaded core.
 */
#include "desk/shell/ctrl_data.h"

#include <cstring>

#include "desk/shell/core_library.h"

namespace lumadesk {
namespace {

// Writes nothing when the four bytes would pass the end of the init buffer, so a shorter buffer
// just misses that value.
void PutWord(SLWUMA_GUICtrlData* b, uint32_t byte, int32_t value) {
  if (byte + 4 <= b->initSize) std::memcpy(b->initBuffer + byte, &value, 4);
}
void PutFloat(SLWUMA_GUICtrlData* b, uint32_t byte, float value) {
  if (byte + 4 <= b->initSize) std::memcpy(b->initBuffer + byte, &value, 4);
}

// The initial values of a fresh init buffer; everything else stays zero.
void PutInitialValues(SLWUMA_GUICtrlData* b, int32_t type) {
  switch (type) {
    case 1:
      PutWord(b, 0, -1);
      PutWord(b, 4, 7);
      break;
    case 19: {
      const float values[12] = {500, 20000, 500, 6000, 500, 6000, 500, 10000, -180, 180, 0, 10000};
      // Value i goes to byte 4 * i; the twelfth takes bytes 44 to 47 and so needs an init buffer
      // of at least 48 bytes.
      for (uint32_t i = 0; i < 12; ++i) PutFloat(b, i * 4, values[i]);
      break;
    }
    case 27:
      PutFloat(b, 16, 16.0f / 9.0f);
      PutFloat(b, 20, 4.0f / 3.0f);
      PutFloat(b, 24, 100);
      PutFloat(b, 28, 100);
      PutFloat(b, 32, 200);
      PutFloat(b, 36, 200);
      PutWord(b, 40, 2);
      PutWord(b, 44, 2);
      break;
    case 33:
      PutWord(b, 0, 39);
      PutWord(b, 4, -1);
      break;
    case 37:
      PutWord(b, 0, -1);
      PutWord(b, 4, 39);
      break;
    case 11:
      // The play state: no source (5), no active item.
      PutWord(b, 0, 5);
      PutWord(b, 200, -1);
      break;
    case 28:
      PutWord(b, 0, 25);
      PutWord(b, 80, 39);
      break;
    case 60:
      // The playlist record: no selection, full audio level.
      PutWord(b, 8, -1);
      PutWord(b, 32, 10000);
      break;
    case 64:
      PutWord(b, 96, -1);
      PutWord(b, 100, 0);
      break;
    default:
      break;
  }
}

}  // namespace

// Returns 1 when the buffer has n bytes. Size 0 gives the buffer back and returns -1, as a failed
// allocation does, so callers cannot tell the two apart by the result.
int SLWUMA_GUICtrlData::ResizeWork(uint32_t n, bool zeroFill) {
  const CoreFunctions& core = Core();
  if (n == 0) {
    core.DestroyWorkBuffer(*this);
    return -1;
  }
  if (n <= workSize) {
    // Shrinking only lowers the recorded size and keeps the memory. After going from 100 to 40, a
    // request for 80 allocates anew.
    workSize = n;
  } else {
    // The old buffer is detached before the new one is made, so its contents are still there to
    // copy.
    uint8_t* old = workBuffer;
    const uint32_t oldSize = workSize;
    workBuffer = nullptr;
    workSize = 0;
    const bool made = core.CreateWorkBuffer(*this, n, nullptr) == 1 && workBuffer != nullptr;
    if (made && !zeroFill && old != nullptr) std::memcpy(workBuffer, old, oldSize);
    // Freed on both paths: if the allocation failed, the old contents are gone and the block has
    // no work buffer.
    core.FreeMem(old);
    if (!made) {
      workBuffer = nullptr;
      workSize = 0;
      return -1;
    }
  }
  if (zeroFill) std::memset(workBuffer, 0, workSize);
  return 1;
}

// A size of 0 may go with a null pointer; a nonzero size needs a buffer behind it.
bool IsValidBlock(const lw::SLWUMA_GUICtrlData& block) {
  if (block.type < lw::kMinGUICtrlType || block.type > lw::kMaxGUICtrlType) return false;
  if (block.initSize != 0 && block.initBuffer == nullptr) return false;
  return block.workSize == 0 || block.workBuffer != nullptr;
}

bool SLWUMA_GUICtrlData::IsValid() const {
  return IsValidBlock(*this);
}

// Stricter than IsValid, which accepts a block without any buffers.
bool SLWUMA_GUICtrlData::HasData(bool needWork) const {
  return IsValid() && initBuffer != nullptr && (!needWork || workBuffer != nullptr);
}

bool SLWUMA_GUICtrlData::IsOfType(int32_t wanted, bool needWork) const {
  return HasData(needWork) && type == wanted;
}

const lwos::BITMAPINFOHEADER* SLWUMA_GUICtrlData::GetImageHeader() const {
  // Asks for at least 44 bytes, more than the 40 of the header itself.
  if (type != 5 || !HasData(true) || workSize <= 43) return nullptr;
  return reinterpret_cast<const lwos::BITMAPINFOHEADER*>(workBuffer);
}

const uint8_t* SLWUMA_GUICtrlData::GetImageBits(uint32_t* available) const {
  if (available != nullptr) *available = 0;
  if (type != 5 || !HasData(true) || workSize < 40) return nullptr;
  uint16_t bits = 0;
  // Bytes 14 and 15 of a bitmap header hold the bits per pixel.
  std::memcpy(&bits, workBuffer + 14, 2);
  // An 8-bit image has a palette of 256 four-byte colours after the header: 40 + 1024 = 1064.
  const uint32_t offset = bits == 8 ? 1064 : 40;
  if (offset >= workSize) return nullptr;
  if (available != nullptr) *available = workSize - offset;
  return workBuffer + offset;
}

int32_t SLWUMA_GUICtrlData::GetFirstSelectedListItem() const {
  if (!HasData(true) || initSize < 8) return -1;
  // The item count is the second word of the init buffer; zero or a negative count skips the loop
  // and gives -1.
  const int32_t count = BufferInt(initBuffer, 4);
  for (int32_t i = 0; i < count; ++i) {
    // Never past the buffer the core gave, whatever the count says.
    if ((static_cast<uint64_t>(i) + 1) * kListItemSize > workSize) break;
    if (BufferInt(GetListItem(static_cast<uint32_t>(i)), 0) != 0) return i;
  }
  return -1;
}

// The work buffer holds the 48-byte head items first, then the 72-byte tail items. With 2 heads,
// tail 1 starts at 2 * 48 + 72 = 168 and needs a work size of at least 240.
uint8_t* SLWUMA_GUICtrlData::GetTailItem(uint32_t index) const {
  // The last word read below starts at byte 296 and ends at 300.
  if (!HasData(true) || initSize < 300) return nullptr;
  const int32_t heads = BufferInt(initBuffer, 288);
  const int32_t tails = BufferInt(initBuffer, 296);
  // The negative check comes before the cast, which would turn -1 into a huge count.
  if (heads < 0 || tails < 0 || index >= static_cast<uint32_t>(tails)) return nullptr;
  const uint64_t offset = static_cast<uint64_t>(heads) * 48 + static_cast<uint64_t>(index) * 72;
  if (offset + 72 > workSize) return nullptr;
  return workBuffer + offset;
}

// With noInit the block starts without buffers, ready to be filled by other means.
SLWUMA_GUICtrlDataT::SLWUMA_GUICtrlDataT(int32_t ctrlType, bool noInit) : ctrlType_(ctrlType) {
  if (!noInit) Init();
}

SLWUMA_GUICtrlDataT::~SLWUMA_GUICtrlDataT() {
  // Borrowed buffers are not destroyed here, only forgotten, as they belong to someone else.
  if (bOwned != 0 && IsCoreLoaded()) Core().Destroy(*this);
  initBuffer = nullptr;
  workBuffer = nullptr;
}

int SLWUMA_GUICtrlDataT::Init() {
  if (!IsCoreLoaded()) return -1;
  if (Core().CreateInitBuffer(*this, ctrlType_, nullptr, 0) == 1) PutInitialValues(this, ctrlType_);
  // Success is judged by the block itself: the right type and an init buffer that is not empty.
  return type == ctrlType_ && initSize != 0 && initBuffer != nullptr ? 1 : -1;
}

int SLWUMA_GUICtrlDataT::CopyFrom(const SLWUMA_GUICtrlDataT& source) {
  if (Core().CopyData(*this, source) != 1) return 0;
  // The copy's buffers are new ones of the core's making: this wrapper owns them, also when
  // the source only borrowed its own (taking its flag would leak them).
  bOwned = 1;
  return 1;
}

// Both words, at bytes 64 and 68, must be positive, so a zeroed record counts as having no result.
bool HasIntrinsicResult(const uint8_t* record) {
  return record != nullptr && BufferInt(record, 64) > 0 && BufferInt(record, 68) > 0;
}

void CopyAdjustEntry(uint8_t* target, const uint8_t* source) {
  if (source == nullptr) {
    ResetAdjustEntry(target);
    return;
  }
  std::memcpy(target, source, kAdjustEntrySize);
}

// An empty entry is all zero except for its first word, -1.
void ResetAdjustEntry(uint8_t* entry) {
  std::memset(entry, 0, kAdjustEntrySize);
  const int32_t none = -1;
  std::memcpy(entry, &none, 4);
}

int MakeSingleEntryBlock(SLWUMA_GUICtrlData* block, uint32_t workBytes) {
  // The size must reach 16 because the word at byte 12 is written below.
  if (Core().CreateInitBuffer(*block, 18, nullptr, 0) != 1 || block->initSize < 16 ||
      Core().CreateWorkBuffer(*block, workBytes, nullptr) != 1) {
    return 0;
  }
  std::memset(block->initBuffer, 0, block->initSize);
  const int32_t one = 1;
  std::memcpy(block->initBuffer + 12, &one, 4);
  return 1;
}

void ZeroRecord28(uint8_t* record) {
  std::memset(record, 0, 28);
}

}  // namespace lumadesk
