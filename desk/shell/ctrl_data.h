#pragma once
// Control-data blocks as the desktop program holds them: the core's block (a control type, an
// init buffer of the type's fixed size, a work buffer of any size, both made and freed by the
// core library) with the checks and accessors the dialogs use, and SLWUMA_GUICtrlDataT, the
// owning wrapper of one block of a fixed control type whose init buffer starts with that type's
// initial values.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/runtime/base/gui_ctrl_data.h"
#include "platform/os/media_type.h"

namespace lumadesk {

// The int32 at a byte offset of a block's buffer, read or written whatever its alignment.
inline int32_t BufferInt(const uint8_t* buffer, size_t offset) {
  int32_t value = 0;
  std::memcpy(&value, buffer + offset, sizeof value);
  return value;
}
inline void PutBufferInt(uint8_t* buffer, size_t offset, int32_t value) {
  std::memcpy(buffer + offset, &value, sizeof value);
}

// The block; it frees nothing itself (its wrapper does).
struct SLWUMA_GUICtrlData : lw::SLWUMA_GUICtrlData {
  // Sets the work size to n: n = 0 frees the work buffer (-1); a smaller n only lowers the
  // size; a larger one gets a new buffer with the old bytes in front unless zeroFill (zeroFill
  // clears the whole buffer). 1, or -1 when the core cannot allocate (no work buffer left).
  int ResizeWork(uint32_t n, bool zeroFill);
  // n (at least 1) words of 4 bytes in the work buffer, as ResizeWork.
  int ResizeWorkWords(uint32_t n, bool zeroFill) {
    return ResizeWork((n < 1 ? 1 : n) * 4, zeroFill);
  }
  // The same for count items of a fixed size.
  int ResizeWorkItems(uint32_t count, uint32_t itemSize, bool zeroFill) {
    return ResizeWork(count * itemSize, zeroFill);
  }
  // A type 1..66 whose nonzero sizes come with their buffers.
  bool IsValid() const;
  bool HasData(bool needWork) const;
  bool IsOfType(int32_t wanted, bool needWork) const;
  uint8_t* GetInitBuffer() const { return initBuffer; }
  uint8_t* GetWorkBuffer() const { return workBuffer; }
  // Item index of the work buffer, unchecked (the callers check block and count first).
  uint8_t* GetWorkItem(uint32_t itemSize, uint32_t index) const {
    return workBuffer + static_cast<uint64_t>(index) * itemSize;
  }
  float* GetWorkFloat(uint32_t index) const {
    return reinterpret_cast<float*>(GetWorkItem(4, index));
  }
  uint8_t* GetListItem(uint32_t index) const { return GetWorkItem(kListItemSize, index); }
  uint8_t* GetCalibInfoItem(uint32_t index) const { return GetWorkItem(kCalibInfoItemSize, index); }
  // Type-6 lists: the first entry whose first word is nonzero; -1 for none.
  int32_t GetFirstSelectedListItem() const;
  // A picture block (type 5): its work buffer holds a bitmap header, for 8 bits per pixel a
  // palette of 256 entries, then the pixels. The header when the block has both buffers and more
  // than 43 work bytes; the pixels (1064 bytes in for 8 bits per pixel, else 40) when they start
  // inside the work buffer, with the bytes from there to its end. Else none.
  const lwos::BITMAPINFOHEADER* GetImageHeader() const;
  const uint8_t* GetImageBits(uint32_t* available = nullptr) const;

  // The 72-byte item index behind the 48-byte records (counts at init bytes 288 and 296); null
  // without data or for an index beyond the count.
  uint8_t* GetTailItem(uint32_t index) const;

  // A type-6 list entry as the core writes it: selected, id, a 260-character wide text, two
  // words (the second but last excludes the entry from the earlier-calibration test).
  static constexpr uint32_t kListItemSize = 536;
  static constexpr uint32_t kCalibInfoItemSize = 928;
};

class SLWUMA_GUICtrlDataT : public SLWUMA_GUICtrlData {
 public:
  // Unless noInit, an init buffer with the type's initial values (a failure leaves the block
  // without one, which every check reports).
  explicit SLWUMA_GUICtrlDataT(int32_t ctrlType, bool noInit = false);
  ~SLWUMA_GUICtrlDataT();
  SLWUMA_GUICtrlDataT(const SLWUMA_GUICtrlDataT&) = delete;
  SLWUMA_GUICtrlDataT& operator=(const SLWUMA_GUICtrlDataT&) = delete;

  // A fresh init buffer with the type's initial values. 1, or -1 when the block is not of the
  // wrapper's type with an init buffer afterwards.
  int Init();
  // A deep copy of source's buffers (the core's copy), owned by this wrapper; 1, or 0 when the
  // copy failed.
  int CopyFrom(const SLWUMA_GUICtrlDataT& source);
  int32_t ControlType() const { return ctrlType_; }

  int32_t bOwned = 1;

 private:
  int32_t ctrlType_;
};

// The camera-intrinsics record some init records carry: focal lengths (words at 64 and 68)
// known.
// A block of the core's shape, whatever holds it: a type 1..66 whose nonzero sizes come with
// their buffers (the program checks blocks itself; it links none of the core's code).
bool IsValidBlock(const lw::SLWUMA_GUICtrlData& block);
bool HasIntrinsicResult(const uint8_t* record);

// Type-18 adjustment entries (392 bytes) and the 28-byte request record behind one.
inline constexpr uint32_t kAdjustEntrySize = 392;

// One display's entry of a type-18 block (the core's per-display change block): which display,
// its mask's size, the parts a sender changed (1 gains, 2 identification, 4 a mask request in the
// entry's data, 8 a mask image in the data, or none to clear it), gains, and where its data
// lies in the work buffer.
struct SLWAdjustEntry {
  int32_t displayId;  // -1 none
  char displayName[72];
  char16_t description[128];
  int32_t width;
  int32_t height;
  int32_t fChanged;
  float gains[4];  // red, green, blue, a fourth value that travels with them; each 0..1
  float resetGains[4];
  int32_t bHasData;
  int32_t bIdentify;
  int32_t dataOffset;  // from the start of the work buffer
  int32_t dataSize;
};
static_assert(sizeof(SLWAdjustEntry) == kAdjustEntrySize);
static_assert(offsetof(SLWAdjustEntry, width) == 332 && offsetof(SLWAdjustEntry, fChanged) == 340);
static_assert(offsetof(SLWAdjustEntry, gains) == 344 && offsetof(SLWAdjustEntry, bHasData) == 376);
static_assert(offsetof(SLWAdjustEntry, dataOffset) == 384);
inline constexpr int32_t kAdjustChangedGains = 1;
inline constexpr int32_t kAdjustChangedIdentification = 2;
inline constexpr int32_t kAdjustChangedMaskRequest = 4;
inline constexpr int32_t kAdjustChangedMaskImage = 8;

// The mask request that starts an entry's data: 1 a bitmap follows (and the mask document text
// after it when textBytes is not 0), 2 reset the mask to all white.
struct SLWMaskRequest {
  int32_t fRequest;
  int32_t reserved[3];
  int32_t fFlags;
  int32_t bitmapBytes;
  int32_t textBytes;
};
static_assert(sizeof(SLWMaskRequest) == 28);
inline constexpr int32_t kMaskRequestBitmap = 1;
// A type-18 block for one entry as the mask windows send it: the init buffer zero but its entry
// count 1, and a work buffer of at least workBytes (0: left as it is). 1, or 0 when the core
// could not make the buffers.
int MakeSingleEntryBlock(SLWUMA_GUICtrlData* block, uint32_t workBytes);
inline constexpr int32_t kMaskRequestClear = 2;
void CopyAdjustEntry(uint8_t* target, const uint8_t* source);
void ResetAdjustEntry(uint8_t* entry);
void ZeroRecord28(uint8_t* record);

}  // namespace lumadesk
