/*
 * Splits paths into name and extension, lists and filters directory entries, and packs the results
 * into control buffers or reads them from a payload. ParseFileInfo is the centre of the path side:
 * it sets the offsets that PackItem later uses to cut the bare name out of the path. On the
 * listing side both collectors share one template, and FilterMediaFiles and ReadFoundFiles handle
 * the narrow records as packed bytes. Filtering and parsing both leave the decision about a file
 * to ClassifyFileExtension.
 */
#include "core/formats/file_lists.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/formats/file_extensions.h"
#include "platform/os/utf_text.h"

namespace lw {

namespace {

constexpr uint32_t kFindRecordBytes = sizeof(lwos::FindDataA);
constexpr size_t kNameUnits = 128;

int NotClassified(SLWFileInfo* entry) {
  entry->fileClass = kFileClassNone;
  entry->fileFormat = -1;
  return 0;
}

void Put32(uint8_t* at, int32_t value) {
  std::memcpy(at, &value, 4);
}

// Appends every entry of the listing that fits a record; false when the array cannot grow.
template <typename Record>
int Collect(SLWArray<Record>* matches, const std::string& pattern) {
  if (matches == nullptr) return 0;
  // Only the count is reset; storage the array already has is used again.
  matches->count = 0;
  if (pattern.empty()) return 0;
  try {
    if (matches->data == nullptr && matches->Reserve(5, false) != 1) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::vector<lwos::DirectoryEntry> entries;
  // A listing that fails and one without entries give the same answer, 0 with an empty array.
  if (!lwos::ListDirectory(pattern, &entries) || entries.empty()) return 0;
  for (const lwos::DirectoryEntry& entry : entries) {
    Record record;
    if (!lwos::FillFindData(entry, &record)) continue;
    try {
      // When the array cannot grow, the entries added so far stay in it although the answer is 0.
      if (matches->PushBack(record) != 1) return 0;
    } catch (const std::bad_alloc&) {
      return 0;
    }
  }
  return matches->count > 0 ? 1 : 0;
}

// The UTF-16 form of text into a field of units (at most units - 1 and a terminator).
void PutWide(uint8_t* at, std::string_view text, size_t units) {
  const std::u16string wide = lwos::Utf8ToUtf16(text);
  // One unit is kept for the terminator: with 260 units a text of 300 is cut to 259.
  const size_t n = wide.size() < units ? wide.size() : units - 1;
  std::memset(at, 0, units * sizeof(char16_t));
  std::memcpy(at, wide.data(), n * sizeof(char16_t));
}

// Writes one item at fixed byte offsets that the receiver must share: the path takes 20 to 540
// (260 units of 2 bytes), the name 540 to 796 (128 units), and the last word ends at 976.
void PackItem(uint8_t* item, const SLWFileInfo& file, int32_t index) {
  Put32(item, file.fileClass);
  Put32(item + 4, file.fileFormat);
  Put32(item + 8, file.entryState);
  Put32(item + 12, index);
  Put32(item + 16, -1);
  const std::string_view path(file.path, strnlen(file.path, sizeof(file.path)));
  PutWide(item + 20, path, 260);
  // The file name without its extension, empty when it does not fit 127 units.
  size_t begin = file.nameOffset >= 0 ? static_cast<size_t>(file.nameOffset) : 0;
  // substr throws when its start lies past the end, so an offset that does not belong to this path
  // is pulled back.
  if (begin > path.size()) begin = path.size();
  size_t end = path.size();
  if (file.extOffset > file.nameOffset && static_cast<size_t>(file.extOffset) <= path.size())
    end = static_cast<size_t>(file.extOffset);
  // For "/media/clip.mp4" nameOffset is 7 and extOffset 11, the position of the dot, which gives
  // "clip".
  const std::u16string name = lwos::Utf8ToUtf16(path.substr(begin, end - begin));
  std::memset(item + 540, 0, kNameUnits * sizeof(char16_t));
  if (name.size() < kNameUnits) std::memcpy(item + 540, name.data(), name.size() * 2);
  std::memcpy(item + 796, file.entryData, sizeof(file.entryData));
  std::memcpy(item + 956, file.entryValues, 3 * sizeof(int32_t));
  Put32(item + 968, file.entryId);
  Put32(item + 972, file.entryValues[3]);
}

}  // namespace

void ClearFileInfo(SLWFileInfo* entry) {
  if (entry == nullptr) return;
  // Leaves class 0, which differs from the class 7 that a failed parse stores.
  std::memset(entry, 0, sizeof(*entry));
  entry->fileFormat = -1;
  entry->entryId = -1;
}

int ParseFileInfo(SLWFileInfo* entry, int32_t skipClassify) {
  if (entry == nullptr) return 0;
  const std::string_view path(entry->path, strnlen(entry->path, sizeof(entry->path)));
  // A path that fills the whole field has no terminator and is refused.
  if (path.empty() || path.size() == sizeof(entry->path)) return NotClassified(entry);
  const size_t slash = path.rfind('/');
  entry->nameOffset = slash == std::string_view::npos ? 0 : static_cast<int32_t>(slash + 1);
  const std::string_view name = path.substr(static_cast<size_t>(entry->nameOffset));
  // Names that begin with a dot are not classified, even with a second dot later on. nameOffset is
  // already set by then.
  if (name.empty() || name[0] == '.') return NotClassified(entry);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return NotClassified(entry);
  entry->extOffset = entry->nameOffset + static_cast<int32_t>(dot);
  if (dot + 1 == name.size()) return NotClassified(entry);
  // The answer for skipClassify: the offsets are valid, the class is a placeholder of 3 and the
  // format -1, whatever the extension is.
  entry->fileClass = kFileClassOwn;
  entry->fileFormat = -1;
  if (skipClassify != 0) return 1;
  const std::string extension(name.substr(dot + 1));
  return ClassifyFileExtension(extension.c_str(), &entry->fileClass, &entry->fileFormat);
}

int InitFileInfo(SLWFileInfo* entry, const char* path, int32_t skipClassify) {
  if (entry == nullptr) return 0;
  ClearFileInfo(entry);
  if (path == nullptr) return 0;
  const size_t length = strnlen(path, sizeof(entry->path));
  // Refused rather than cut, since a shortened path would name another file. The entry stays
  // cleared.
  if (length >= sizeof(entry->path)) return 0;
  std::memcpy(entry->path, path, length);
  return ParseFileInfo(entry, skipClassify);
}

int MakeExportFileEntry(const char* path, SLWExportFileEntry* entry, const char16_t* displayName,
                        const char* extraName, int32_t skipClassify) {
  if (entry == nullptr) return 0;
  std::memset(entry->displayName, 0, sizeof(entry->displayName));
  std::memset(entry->extraName, 0, sizeof(entry->extraName));
  // Each failure leaves the entry cleared, so a caller never finds a path without its display
  // name.
  const auto fail = [entry] {
    ClearFileInfo(&entry->file);
    std::memset(entry->displayName, 0, sizeof(entry->displayName));
    std::memset(entry->extraName, 0, sizeof(entry->extraName));
    return 0;
  };
  if (path == nullptr || path[0] == '\0' || displayName == nullptr || displayName[0] == u'\0')
    return fail();
  // Fails also for a path without an extension, because the parse then answers 0.
  if (InitFileInfo(&entry->file, path, skipClassify) != 1) return fail();
  size_t n = 0;
  while (n < kNameUnits - 1 && displayName[n] != u'\0') ++n;
  // At most 127 units are copied into the field zeroed above, so the terminator remains.
  std::memcpy(entry->displayName, displayName, n * sizeof(char16_t));
  if (extraName != nullptr) {
    std::memcpy(entry->extraName, extraName, strnlen(extraName, sizeof(entry->extraName) - 1));
  }
  return 1;
}

void ReleaseExportFileEntries(SLWExportFileEntries* entries) {
  if (entries != nullptr) entries->Reserve(0, false);
}

int CollectFileMatches(SLWArray<lwos::FindDataA>* matches, const char* pattern) {
  return Collect(matches, pattern != nullptr ? std::string(pattern) : std::string());
}

int CollectFileMatchesW(SLWArray<lwos::FindDataW>* matches, const char16_t* pattern) {
  return Collect(matches, pattern != nullptr ? lwos::Utf16ToUtf8(pattern) : std::string());
}

// Works in two passes: the first empties the names of rejected records and counts the others, the
// second copies those with a name left. The caller's records are changed by this. The count stays
// 0 until the buffer is filled.
int FilterMediaFiles(int32_t* count, SLWUMA_GUICtrlData* block, lwos::FindDataA* records,
                     int32_t n) {
  if (count == nullptr || block == nullptr) return 0;
  *count = 0;
  if (records == nullptr || n <= 0) {
    DestroyGUICtrlWorkBuffer(block);
    return 0;
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    char* name = records[i].cFileName;
    // strrchr needs a terminated name, and the records may come without one.
    name[sizeof(records[i].cFileName) - 1] = '\0';
    const char* dot = std::strrchr(name, '.');
    int32_t fileClass = 0, fileFormat = 0;
    // Extensions outside the table count as media, so "a.bmp" is kept, while "show.lws" and
    // "readme" are dropped.
    if (dot != nullptr && ClassifyFileExtension(dot + 1, &fileClass, &fileFormat) == 1 &&
        (fileClass == kFileClassImage || fileClass == kFileClassMedium)) {
      ++kept;
    } else {
      name[0] = '\0';
    }
  }
  if (kept == 0) {
    DestroyGUICtrlWorkBuffer(block);
    // Nothing kept is a valid result, with count 0 and no work buffer.
    return 1;
  }
  if (CreateGUICtrlWorkBuffer(block, kFindRecordBytes * static_cast<uint32_t>(kept), nullptr) !=
      1) {
    DestroyGUICtrlWorkBuffer(block);
    return 0;
  }
  uint8_t* out = block->workBuffer;
  for (int32_t i = 0; i < n; ++i) {
    if (records[i].cFileName[0] == '\0') continue;
    std::memcpy(out, &records[i], kFindRecordBytes);
    out += kFindRecordBytes;
  }
  *count = kept;
  return 1;
}

// Answers 0 for a block of the wrong kind or an unknown mode with items, -1 when the work buffer
// cannot be made, else 1. The header words go into the init buffer and the items into the work
// buffer.
int PackFileList(SLWUMA_GUICtrlData* block, const SLWFileList* list) {
  if (block == nullptr || list == nullptr || block->initBuffer == nullptr ||
      block->type != kCtrlTypeFileList || block->initSize < kFileListInitBytes)
    return 0;
  const int32_t n = list->items.count > 0 ? list->items.count : 0;
  // Multiplied in 64 bits so that a size past 32 bits is noticed instead of wrapping to a small
  // buffer.
  const uint64_t bytes = uint64_t{kFileListItemBytes} * static_cast<uint32_t>(n);
  if (bytes > UINT32_MAX ||
      CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(bytes), nullptr) != 1)
    return -1;
  uint8_t* init = block->initBuffer;
  // Bits 3 and 4 of flags change places here: 16 sets word 6 and 8 sets word 7.
  const int32_t words[12] = {list->mode,
                             n,
                             list->flagA & 1,
                             list->flags & 1,
                             (list->flags >> 1) & 1,
                             (list->flags >> 2) & 1,
                             (list->flags >> 4) & 1,
                             (list->flags >> 3) & 1,
                             0,
                             0,
                             list->valueC,
                             list->valueD};
  std::memcpy(init, words, sizeof(words));
  if (n == 0) return 1;
  if (list->mode < 0 || list->mode > 2) return 0;
  // Mode 0 packs whole items, mode 1 only the state of each, and mode 2 sends the header words
  // alone.
  for (int32_t i = 0; i < n && list->mode != 2; ++i) {
    uint8_t* item = block->workBuffer + size_t{kFileListItemBytes} * static_cast<uint32_t>(i);
    if (list->mode == 0) {
      PackItem(item, list->items.data[i], i);
    } else {
      Put32(item + 8, list->items.data[i].entryState);
    }
  }
  return 1;
}

// The payload is a 32-bit count followed by the records without gaps. A missing or too short
// payload is an empty result, not a failure.
int ReadFoundFiles(const uint8_t* payload, uint32_t size, lw::SLWArray<lwos::FindDataA>* found) {
  found->count = 0;
  if (payload == nullptr || size < sizeof(uint32_t)) return 1;
  uint32_t count = 0;
  std::memcpy(&count, payload, sizeof count);
  // The count is limited to the whole records the payload has room for: a count of 10 with bytes
  // for 3 and a half reads 3.
  count = std::min(count, (size - static_cast<uint32_t>(sizeof count)) /
                              static_cast<uint32_t>(sizeof(lwos::FindDataA)));
  if (count > 0 && found->Reserve(static_cast<int32_t>(count), false) != 1) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    lwos::FindDataA& record = found->data[i];
    // Copied bytewise because a record in the payload need not be aligned.
    std::memcpy(&record, payload + sizeof count + i * sizeof record, sizeof record);
    record.cFileName[sizeof record.cFileName - 1] = '\0';
    record.cAlternateFileName[sizeof record.cAlternateFileName - 1] = '\0';
  }
  // Set last, so a failed Reserve leaves the array with count 0.
  found->count = static_cast<int32_t>(count);
  return 1;
}

}  // namespace lw
