/*
 * Scans the folder of a calibration set for .dpp files and loads each usable record into the
 * display it belongs to. For each file the path runs through a read and validity check, then a
 * lookup by core and display name, then a comparison of creation times, and only then the copy. A
 * record that fails one of these steps is dropped and the scan goes on, so a bad file does not
 * stop the load. The name lookup is also callable on its own. The set is changed in place: the
 * display's blocks and file path, and the set's own path when it lacks a separator.
 */
#include "core/imaging/records/display_pose_files.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/file_lists.h"
#include "core/runtime/base/fixed_text.h"
#include "core/runtime/files/atomic_file.h"
#include "core/runtime/records/validity_checks.h"
#include "platform/os/directory_listing.h"

namespace lw {
namespace {

// The wide text of a fixed field up to its terminator or its end.
std::u16string_view WideField(const char16_t* field, size_t units) {
  size_t n = 0;
  while (n < units && field[n] != 0) ++n;
  return {field, n};
}

// The comparison is bounded by the field's size, so a name that fills the field without a
// terminator is not read past its end.
bool CoreNameEquals(const SLWCalibSetDisplay& display, const char* coreName) {
  return std::strncmp(display.name, coreName, sizeof display.name) == 0;
}

std::u16string_view DisplayNameOf(const SLWCalibSetDisplay& display) {
  const SLWDeviceInfo& info = display.compound.PrjInfo;
  return WideField(info.uidStr, sizeof info.uidStr / sizeof info.uidStr[0]);
}

// Reads the first record of the file; false unless a whole valid record was read.
bool ReadRecord(const std::string& path, std::vector<uint8_t>* record) {
  // The smart pointer closes the file on each return path.
  const std::unique_ptr<FILE, int (*)(FILE*)> f(OpenForReading(path.c_str()), &std::fclose);
  if (f == nullptr) return false;
  record->resize(kDisplayPoseSize);
  // Asking for one item of the full size makes a short file return 0 items and fail. Bytes after
  // the first record are not looked at.
  return std::fread(record->data(), kDisplayPoseSize, 1, f.get()) == 1 &&
         IsValidDisplayPose(record->data(), record->size()) == 1;
}

// Copies the bytes out instead of casting the pointer, so the offset needs no alignment. The
// caller must keep offset plus the size of T within the record.
template <typename T>
T At(const std::vector<uint8_t>& record, size_t offset) {
  T value;
  std::memcpy(&value, record.data() + offset, sizeof value);
  return value;
}

// Expects a record that ReadRecord accepted, since the offsets are not checked here. The last
// blocks join without a gap: 2504 + 3 * 128 = 2888, and 2888 + 16 = 2904, the end of the record.
void CopyInto(SLWCalibSetDisplay* display, const std::vector<uint8_t>& record,
              const std::string& path) {
  const uint8_t* r = record.data();
  std::memcpy(display->pose, r + 1544, sizeof display->pose);
  std::memcpy(display->block48, r + 1976, sizeof display->block48);
  std::memcpy(display->block44, r + 2024, sizeof display->block44);
  std::memcpy(display->block432, r + 2072, sizeof display->block432);
  static_assert(sizeof display->images == 3 * 128);
  std::memcpy(static_cast<void*>(display->images), r + 2504, sizeof display->images);
  static_assert(sizeof display->factors == 16);
  std::memcpy(display->factors, r + 2888, sizeof display->factors);
  StoreFixedText(display->poseFilePath, path);
}

// The record's display of the set when its compound was created at the record's time.
SLWCalibSetDisplay* MatchingDisplay(SLWCalibSetContent* content,
                                    const std::vector<uint8_t>& record) {
  // One byte more than the 72-byte field, zeroed, so a name that fills the field still ends in a
  // terminator.
  char coreName[73] = {};
  std::memcpy(coreName, record.data() + kPoseFileCoreNameAt, 72);
  // The field spans 1420 - 608 = 812 bytes, or 406 units. The lookup takes it through c_str(), so
  // the name ends at its first zero unit.
  std::u16string displayName((kPoseFileDisplayNameEnd - kPoseFileDisplayNameAt) / sizeof(char16_t),
                             u'\0');
  std::memcpy(displayName.data(), record.data() + kPoseFileDisplayNameAt,
              kPoseFileDisplayNameEnd - kPoseFileDisplayNameAt);
  int32_t index = -1;
  // Only the one display the lookup returns is tested for its time. If that differs, no other
  // display of the same name is tried.
  if (FindSetDisplayByName(content, &index, displayName.c_str(), coreName) != 1) return nullptr;
  SLWCalibSetDisplay* display = content->displays.data[index];
  const lwos::SYSTEMTIME created = At<lwos::SYSTEMTIME>(record, kPoseFileCreatedAt);
  lwos::FILETIME stamp{};
  // Both times are compared as 100-nanosecond counts, so a difference of one millisecond (10000
  // counts) rejects the record. A display without an owner has no time to compare and is rejected
  // too.
  if (display->owner == nullptr || !lwos::SystemTimeToFileTime(&created, &stamp) ||
      lwos::FileTimeToUint64(stamp) != lwos::FileTimeToUint64(display->owner->created)) {
    return nullptr;
  }
  return display;
}

// Returns the folder as a prefix for file names and, as a side effect, stores the added separator
// in the content's path. An empty path stays empty.
std::string FolderOf(SLWCalibSetContent* content) {
  std::string folder(FieldView(content->path));
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') {
    // Leaves room for the separator and the terminator in the fixed field.
    if (folder.size() + 1 < sizeof content->path) {
      folder += '/';
      StoreFixedText(content->path, folder);
    }
  }
  return folder;
}

}  // namespace

// Makes up to two passes over the displays, exact names first, so an exact match late in the array
// wins over an earlier one that shares only the stem.
int FindSetDisplayByName(const SLWCalibSetContent* content, int32_t* index,
                         const char16_t* displayName, const char* coreName) {
  if (index != nullptr) *index = -1;
  if (content == nullptr || index == nullptr || coreName == nullptr || displayName == nullptr ||
      displayName[0] == 0) {
    return 0;
  }
  const std::u16string_view wanted(displayName);
  const auto find = [&](auto matches) {
    for (int32_t i = 0; i < content->displays.count; ++i) {
      const SLWCalibSetDisplay* d = content->displays.data[i];
      // Empty slots in the array are passed over but still count towards the index.
      if (d != nullptr && CoreNameEquals(*d, coreName) && matches(DisplayNameOf(*d))) {
        *index = i;
        return true;
      }
    }
    return false;
  };
  if (find([&](std::u16string_view name) { return name == wanted; })) return 1;
  const size_t slash = wanted.rfind(u'\\');
  // With the only backslash at position 0 the stem would be a lone "\", which would match each
  // device path of the core.
  if (slash == std::u16string_view::npos || slash == 0) return 0;
  // The stem keeps its closing backslash, so "\\.\DISPLAY1\Monitor0" gives "\\.\DISPLAY1\", which
  // matches "\\.\DISPLAY1\Monitor1" but not "\\.\DISPLAY10\Monitor1".
  const std::u16string_view stem = wanted.substr(0, slash + 1);
  return find([&](std::u16string_view name) { return name.substr(0, stem.size()) == stem; }) ? 1
                                                                                             : 0;
}

int ReadDisplayPoseFiles(SLWCalibSetContent* content, int* err) {
  int ignored = 0;
  // Lets the rest write *err without testing for null.
  if (err == nullptr) err = &ignored;
  if (content == nullptr) {
    *err = 21;
    return 0;
  }
  const std::string folder = FolderOf(content);
  SLWArray<lwos::FindDataA> matches;
  if (CollectFileMatches(&matches, (folder + "*.dpp").c_str()) != 1 || matches.count == 0) {
    *err = 21;
    return 0;
  }
  // One buffer serves the whole loop; ReadRecord sets its size each time.
  std::vector<uint8_t> record;
  for (int32_t i = 0; i < matches.count; ++i) {
    const lwos::FindDataA& match = matches.data[i];
    // A folder can match the pattern as well. It is skipped here but has already counted as an
    // entry, so the result is still 1.
    if (match.dwFileAttributes & lwos::kFileAttributeDirectory) continue;
    const std::string path = folder + std::string(FieldView(match.cFileName));
    if (!ReadRecord(path, &record)) continue;
    if (SLWCalibSetDisplay* display = MatchingDisplay(content, record)) {
      CopyInto(display, record, path);
    }
  }
  *err = 0;
  // Success means that the folder had entries, not that a display was filled. A caller who needs
  // to know that must look at the displays' poseFilePath.
  return 1;
}

}  // namespace lw
