#pragma once
// Files of an image sequence: one entry per file (its directory record and its path in both
// encodings) and the image slot that reloads a sequence image only when the file changed.
#include <cstdint>

#include "core/imaging/images/image.h"
#include "platform/os/clock.h"

namespace lw {

// A file's directory record as a directory listing returns it (592 bytes).
struct SLWFindFileData {
  uint32_t dwFileAttributes;
  lwos::FILETIME ftCreationTime;
  lwos::FILETIME ftLastAccessTime;
  lwos::FILETIME ftLastWriteTime;
  uint32_t nFileSizeHigh;
  uint32_t nFileSizeLow;
  uint32_t dwReserved0;
  uint32_t dwReserved1;
  char16_t cFileName[260];
  char16_t cAlternateFileName[14];
};
static_assert(sizeof(SLWFindFileData) == 592);

// One file of an image sequence (1376 bytes).
struct SLWSequenceEntry {
  int32_t number;  // -1 empty
  SLWFindFileData findData;
  char16_t widePath[260];  // folder and file name
  char path[260];          // the same path as multibyte (UTF-8) text

  SLWSequenceEntry() { Reset(this); }
  // 1376 zero bytes, number -1.
  static int Reset(SLWSequenceEntry* entry);
};
static_assert(sizeof(SLWSequenceEntry) == 1376);

// List node of the image-sequence renderer's entries.
struct SLWSequenceNode {
  SLWSequenceEntry entry;
  int32_t size = sizeof(SLWSequenceEntry);
  SLWSequenceNode* next = nullptr;
  SLWSequenceNode* previous = nullptr;
};

// The sequence image a slot holds and the file state it was loaded from.
struct SLWSequenceItem {
  int32_t number = -1;  // -1 none
  int32_t reserved3;
  lwos::FILETIME lastWrite{0, 0};
  int32_t word6 = 16;
  int32_t reserved7;
  SLWImage image;
};

struct SLWImageSlot {
  int32_t initialised = 0;  // non-zero when usable
  int32_t word1 = 4;
  SLWSequenceItem item;
  int32_t trailing[2] = {0, 0};

  // Frees the image; number -1, time 0, not initialised.
  static void Reset(SLWImageSlot* slot);
};

// Fills entry for the file findData names in folder (UTF-16, ending in a separator). 1; 0 for
// an empty file name, a negative number or a path of 260 units or more (entry left empty); -1
// when the path has no multibyte form within 260 bytes.
int FillSequenceEntry(SLWSequenceEntry* entry, const SLWFindFileData* findData, int32_t number,
                      const char16_t* folder);

// *item = the slot's image for entry, loaded again only when the entry's number or the file's
// last-write time changed. 1, 0 refused, -1 the file could not be loaded.
int LoadSequenceImage(SLWImageSlot* slot, SLWSequenceItem** item, const SLWSequenceEntry* entry);

// The image-sequence player's names of the same records: a file entry, and the image-file cache
// that keeps one loaded image keyed by the entry's index and last-write time.
using SLWSequenceFile = SLWSequenceEntry;
struct SLWImageFileCache : SLWImageSlot {
  SLWImageFileCache() { initialised = 1; }
  ~SLWImageFileCache() { SLWImageSlot::Reset(this); }
  SLWImageFileCache(const SLWImageFileCache&) = delete;
  SLWImageFileCache& operator=(const SLWImageFileCache&) = delete;
  // Frees the image and forgets the key; the cache stays usable.
  void Reset() {
    SLWImageSlot::Reset(this);
    initialised = 1;
  }
  // Forgets the key but keeps the image's storage: the next Load reads the file again.
  void ForgetKey() {
    item.number = -1;
    item.lastWrite = {0, 0};
  }
  // *image = the cached image for entry, loaded only when the key differs. 1, 0 refused, -1 the
  // file could not be loaded.
  int Load(SLWImage** image, const SLWSequenceFile* entry) {
    SLWSequenceItem* loaded = nullptr;
    const int result = LoadSequenceImage(this, &loaded, entry);
    if (image != nullptr) *image = result == 1 ? &loaded->image : nullptr;
    return result;
  }
};

}  // namespace lw
