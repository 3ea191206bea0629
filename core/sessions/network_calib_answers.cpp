/*
 * Turns raw bytes answered by other cores into checked structures: a file listing becomes a
 * front-end control block, and a run of 20-byte items becomes display rectangles. For the listing,
 * MakeCoreSetFileList parses the payload, has KeepCalibSetFiles blank the names that
 * IsCalibSetFileName turns down, then copies the records whose names survive. A blank name is thus
 * the marker that links the filter to the copy. The functions keep no state between calls.
 */
#include "core/sessions/network_calib_answers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "core/formats/file_lists.h"

namespace LWRunTimeEnvironement {
namespace {

void PutWord(uint8_t* at, int32_t value) { std::memcpy(at, &value, 4); }

}  // namespace

bool IsCalibSetFileName(const char* name) {
  if (name == nullptr) return false;
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr || std::strlen(dot) != 4) return false;
  return strcasecmp(dot + 1, "lws") == 0 || strcasecmp(dot + 1, "lwe") == 0;
}

int32_t KeepCalibSetFiles(lwos::FindDataA* records, int32_t n) {
  int32_t kept = 0;
  for (int32_t i = 0; records != nullptr && i < n; ++i) {
    char* name = records[i].cFileName;
    // Terminated in place first, since the extension test runs strrchr and strlen over the name.
    name[sizeof records[i].cFileName - 1] = '\0';
    if (IsCalibSetFileName(name)) {
      ++kept;
    } else {
      name[0] = '\0';
    }
  }
  return kept;
}

int MakeCoreSetFileList(const std::string& coreName, const uint8_t* payload, uint32_t size,
                        lw::SLWUMA_GUICtrlData* member) {
  lw::SLWArray<lwos::FindDataA> found;
  if (lw::ReadFoundFiles(payload, size, &found) != 1 ||
      lw::CreateGUICtrlInitBuffer(member, kCtrlTypeCoreSetFiles, nullptr, 0) != 1 ||
      member->initSize < kCoreSetFilesInitBytes) {
    member->Free();
    return -1;
  }
  const int32_t kept = KeepCalibSetFiles(found.data, found.count);
  int32_t first = 0;
  if (payload != nullptr && size >= 4) std::memcpy(&first, payload, 4);
  uint8_t* init = member->initBuffer;
  PutWord(init, first);
  // At most 71 characters are copied, so the last byte of the 72-byte name field, at offset 75,
  // stays as the buffer was created.
  std::memcpy(init + 4, coreName.data(), std::min<size_t>(coreName.size(), 71));
  PutWord(init + 80, kCoreSetFilesMark);
  PutWord(init + 84, kept);
  lw::DestroyGUICtrlWorkBuffer(member);
  int result = 1;
  if (kept > 0) {
    // Sized for exactly the kept records, so the copy below has to skip the same records the
    // filter did not count. A kept name contains a dot and so cannot be mistaken for a blanked
    // one.
    if (lw::CreateGUICtrlWorkBuffer(member, static_cast<uint32_t>(kept) * sizeof(lwos::FindDataA),
                                    nullptr) != 1) {
      member->Free();
      result = -1;
    } else {
      uint8_t* out = member->workBuffer;
      for (int32_t i = 0; i < found.count; ++i) {
        if (found.data[i].cFileName[0] == '\0') continue;
        std::memcpy(out, &found.data[i], sizeof(lwos::FindDataA));
        out += sizeof(lwos::FindDataA);
      }
    }
  }
  return result;
}

bool NetDataKindFitsAddressing(int32_t kind, int32_t addressing) {
  switch (kind) {
    case 1:
    case 11:
    case 15:
      return addressing == 3;
    case 0:
    case 2:
    case 18:
    case 19:
      return addressing != 3;
    case 10:
      return true;
    default:
      return false;
  }
}

int ReadDisplayBounds(const uint8_t* data, uint32_t size, int32_t count, int32_t itemSize,
                      std::vector<SLWNetDisplayBounds>* bounds) {
  bounds->clear();
  if (itemSize != static_cast<int32_t>(kNetBoundsItemBytes) || count < 0 ||
      (count > 0 && data == nullptr) ||
      static_cast<uint64_t>(count) * kNetBoundsItemBytes > size) {
    return 0;
  }
  // Items go to a local vector first, so a bad item after good ones still leaves the caller's list
  // empty.
  std::vector<SLWNetDisplayBounds> read(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    SLWNetDisplayBounds& b = read[static_cast<size_t>(i)];
    const uint8_t* at = data + static_cast<size_t>(i) * kNetBoundsItemBytes;
    std::memcpy(&b.iDisplay, at, 4);
    std::memcpy(&b.left, at + 4, 4);
    std::memcpy(&b.top, at + 8, 4);
    std::memcpy(&b.right, at + 12, 4);
    std::memcpy(&b.bottom, at + 16, 4);
    // A NaN edge makes the order comparisons below false, so they alone would let it through.
    const bool finite = std::isfinite(b.left) && std::isfinite(b.top) &&
                        std::isfinite(b.right) && std::isfinite(b.bottom);
    if (b.iDisplay < 0 || !finite || b.right < b.left || b.bottom < b.top) return 0;
  }
  *bounds = std::move(read);
  return 1;
}

}  // namespace LWRunTimeEnvironement
