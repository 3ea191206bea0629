/*
 * Lays an input entry out at fixed byte offsets of the item: four words from 0, the format name at
 * 16, the control states from 48.
 */
#include "core/formats/capture_input_item.h"

#include <cstring>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

constexpr size_t kNameOffset = 16;
constexpr size_t kNameSize = 32;
constexpr size_t kStatesOffset = 48;
constexpr int32_t kLastFormatCode = 46;
constexpr int32_t kUnknownFormatCode = 47;

// Copied bytewise, so the item needs no particular alignment.
void PutWord(uint8_t* item, size_t offset, int32_t value) {
  std::memcpy(item + offset, &value, sizeof value);
}

}  // namespace

void CaptureInputEntryToCtrlItem(const SLWCaptureInputEntry* entry, uint8_t* item) {
  if (entry == nullptr || item == nullptr) return;
  const bool set = entry->input != 0;
  PutWord(item, 0, entry->input);
  PutWord(item, 4, set ? entry->signal[0] : 0);
  PutWord(item, 8, set ? entry->signal[1] : 0);
  PutWord(item, 12, set ? entry->signal[3] : 0);
  const char* name = "";
  if (set) {
    // Codes from 47 up share one name; 52, for example, is looked up as 47.
    const int32_t code = entry->signal[SLWCaptureInputEntry::kSignalFormatWord];
    name = GetImageFormatName(code > kLastFormatCode ? kUnknownFormatCode : code);
  }
  // At most 31 bytes, which keeps the last of the 32 for the terminator.
  const size_t length = strnlen(name, kNameSize - 1);
  std::memcpy(item + kNameOffset, name, length);
  item[kNameOffset + length] = 0;
  // Copied even when the input word is 0.
  std::memcpy(item + kStatesOffset, entry->controlStates, sizeof entry->controlStates);
}

}  // namespace lw
