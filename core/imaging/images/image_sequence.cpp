/*
 * Turns a directory record into a sequence entry and loads that entry's picture into a slot that
 * acts as a one-image cache. FillSequenceEntry joins folder and name, converts the path to UTF-8
 * and stores the record whose last-write time later serves as part of the cache key.
 * LoadSequenceImage compares that key with the slot's and reads the file only on a difference. A
 * slot must be marked initialised before it can load.
 */
#include "core/imaging/images/image_sequence.h"

#include <cstring>
#include <string>
#include <string_view>

#include "core/imaging/images/image_files.h"
#include "platform/os/utf_text.h"

namespace lw {

namespace {

constexpr size_t kPathUnits = 260;

// The limit stops the scan in an array that has no terminator; a result equal to limit means none
// was found.
size_t WideLength(const char16_t* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n] != 0) ++n;
  return n;
}

// UTF-16 to UTF-8 into out (capacity bytes including the terminator); false for an unpaired
// surrogate or a text that does not fit.
bool ToUtf8(const char16_t* text, size_t length, char* out, size_t capacity) {
  std::string converted;
  if (!lwos::Utf16ToUtf8Strict(std::u16string_view(text, length), &converted)) return false;
  if (converted.size() + 1 > capacity) return false;
  std::memcpy(out, converted.c_str(), converted.size() + 1);
  return true;
}

}  // namespace

int SLWSequenceEntry::Reset(SLWSequenceEntry* entry) {
  if (entry == nullptr) return 0;
  std::memset(static_cast<void*>(entry), 0, sizeof *entry);
  // 0 is a valid file number, so zeroed memory alone would not mark the entry as empty.
  entry->number = -1;
  return 1;
}

void SLWImageSlot::Reset(SLWImageSlot* slot) {
  if (slot == nullptr) return;
  SLWImage::Reset(&slot->item.image);
  slot->item.number = -1;
  slot->item.lastWrite = {0, 0};
  slot->initialised = 0;
}

int FillSequenceEntry(SLWSequenceEntry* entry, const SLWFindFileData* findData, int32_t number,
                      const char16_t* folder) {
  if (entry == nullptr || findData == nullptr || findData->cFileName[0] == 0 || number < 0) {
    return 0;
  }
  // findData must not point into entry, because this clears the entry before the name is read.
  SLWSequenceEntry::Reset(entry);
  const size_t folderLength = folder != nullptr ? WideLength(folder, kPathUnits) : 0;
  const size_t nameLength = WideLength(findData->cFileName, kPathUnits);
  // The terminator needs a unit as well, so 259 is the longest path: 200 + 59 fits, 200 + 60 is
  // refused.
  if (folderLength + nameLength >= kPathUnits) return 0;
  if (folderLength > 0) std::memcpy(entry->widePath, folder, folderLength * 2);
  std::memcpy(entry->widePath + folderLength, findData->cFileName, nameLength * 2);
  entry->widePath[folderLength + nameLength] = 0;
  if (!ToUtf8(entry->widePath, folderLength + nameLength, entry->path, sizeof entry->path)) {
    SLWSequenceEntry::Reset(entry);
    return -1;
  }
  entry->findData = *findData;
  entry->number = number;
  return 1;
}

int LoadSequenceImage(SLWImageSlot* slot, SLWSequenceItem** item, const SLWSequenceEntry* entry) {
  if (item != nullptr) *item = nullptr;
  if (slot == nullptr || item == nullptr || !slot->initialised || entry == nullptr ||
      entry->number < 0) {
    return 0;
  }
  const lwos::FILETIME& written = entry->findData.ftLastWriteTime;
  // Number and both halves of the time must match, so a rewritten file under the same number is
  // loaded again.
  if (slot->item.number == entry->number &&
      slot->item.lastWrite.dwLowDateTime == written.dwLowDateTime &&
      slot->item.lastWrite.dwHighDateTime == written.dwHighDateTime) {
    *item = &slot->item;
    return 1;
  }
  if (LoadImageFile(entry->path, &slot->item.image) != 1) return -1;
  slot->item.number = entry->number;
  slot->item.lastWrite = written;
  *item = &slot->item;
  return 1;
}

}  // namespace lw
