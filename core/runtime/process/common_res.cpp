/*
 * Loads an optional shared library, keeps its entry points in one process-wide table, and answers
 * each request from the matching entry or from a built-in value. The wrappers work before loading
 * and after freeing, because a null entry simply selects the built-in answer. The table has no
 * lock of its own, so loading and freeing must not overlap with calls to the wrappers.
 */
#include "core/runtime/process/common_res.h"

#include <cstdio>
#include <cstring>

#include "core/runtime/base/error_numbers.h"
#include "core/runtime/files/file_names.h"
#include "core/runtime/process/core_files.h"
#include "platform/os/clock.h"
#include "platform/os/dynlib.h"

namespace lw {

LWCommonResTable GlobalLWCommonRes{};

namespace {

// T is deduced from the table field, so the cast follows the type declared there.
template <typename T>
void LookUp(lwos::HMODULE module, const char* name, T* entry) {
  *entry = reinterpret_cast<T>(lwos::GetProcAddress(module, name));
}

// Owner tag of the export-prefix lock holds.
constexpr char kPrefixTag = 0;

}  // namespace

void ClearLWCommonRes() {
  GlobalLWCommonRes = LWCommonResTable{};
}

int LoadLWCommonResFromFolder(const std::string& folder) {
  // A second load is refused, which keeps the handle in the table from being overwritten before it
  // is released.
  if (GlobalLWCommonRes.hModule) return 0;
  const std::string path = folder + "/" + kCommonResFileName;
  lwos::HMODULE module = lwos::LoadLibrary(path.c_str());
  if (!module) return 0;
  LWCommonResTable& t = GlobalLWCommonRes;
  t.hModule = module;
// The field name doubles as the exported symbol name. Renaming a field therefore makes its lookup
// fail, and the wrapper quietly uses the built-in value.
#define LW_LOOK_UP(entry) LookUp(module, #entry, &t.entry)
  LW_LOOK_UP(LWGetStdTestPatternRGB);
  LW_LOOK_UP(LWGetStdTestPatternRGB_Wide);
  LW_LOOK_UP(LWGetCompanyLogoImgRGB);
  LW_LOOK_UP(LWGetCompanyLogoImgRGB_Small);
  LW_LOOK_UP(LWGetCompanyLogoStdProgressNotifyImgParam);
  LW_LOOK_UP(LWGetStdProgressBarColorParam);
  LW_LOOK_UP(LWGetDeviceLostImgRGB);
  LW_LOOK_UP(LWGetPointMarkerImgRGBA);
  LW_LOOK_UP(LWGetPointMarkerImgMono_32);
  LW_LOOK_UP(LWGetPointMarkerImgMono_32I);
  LW_LOOK_UP(LWGetPointMarkerImgRGB_32);
  LW_LOOK_UP(LWGetPointMarkerImgRGB_32I);
  LW_LOOK_UP(LWGetPointMarkerImgMono_48);
  LW_LOOK_UP(LWGetPointMarkerImgMono_48I);
  LW_LOOK_UP(LWGetPointMarkerImgRGB_64);
  LW_LOOK_UP(LWGetPointMarkerImgRGB_64I);
  LW_LOOK_UP(LWGetPreferedCalibrationExportTyp);
  LW_LOOK_UP(LWGetDefaultCalibExportFilePrefix);
  LW_LOOK_UP(LWGetBrandingOptionSupportTyp);
#undef LW_LOOK_UP
  return 1;
}

int LoadLWCommonRes() {
  if (GlobalLWCommonRes.hModule) return 0;
  // An unreadable program path gives an empty folder: the library is then looked up by its
  // bare name next to nothing, and not found.
  return LoadLWCommonResFromFolder(lwos::GetProgramFolder());
}

int FreeLWCommonRes() {
  int result = 1;
  if (GlobalLWCommonRes.hModule && !lwos::FreeLibrary(GlobalLWCommonRes.hModule)) result = 0;
  // The table is cleared even when the release fails, so no wrapper calls into the library
  // afterwards.
  ClearLWCommonRes();
  return result;
}

int LoadProgressBarColors(uint32_t* first, uint32_t* second) {
  if (const auto entry = GlobalLWCommonRes.LWGetStdProgressBarColorParam) {
    // The entry takes the second colour before the first, the reverse of this function's own
    // order.
    entry(second, first, 0);
    return 1;
  }
  if (first) *first = 0x0064BEC8;
  if (second) *second = 0x00E6E6E6;
  return 1;
}

int GetPreferedCalibrationExportTyp() {
  const auto entry = GlobalLWCommonRes.LWGetPreferedCalibrationExportTyp;
  return entry ? entry() : 2;
}

int GetBrandingOptionSupportTyp() {
  const auto entry = GlobalLWCommonRes.LWGetBrandingOptionSupportTyp;
  return entry ? entry() : 0;
}

int MakeCalibExportFilePrefix(char* buffer, int* error, uint32_t lockTimeoutMs) {
  constexpr int32_t kBufferSize = 260;
  if (!buffer) {
    SetError(error, kErrBadArgument);
    return 0;
  }
  if (const auto entry = GlobalLWCommonRes.LWGetDefaultCalibExportFilePrefix) {
    // A result of 0 from the library is not an error here; the next source is tried, and the
    // buffer is emptied first in case the entry wrote to it.
    if (entry(buffer, kBufferSize, error) != 0) return 1;
  }

  buffer[0] = '\0';
  // The current set is read only under the lock. Not getting it within the timeout just leads on
  // to the time stamp.
  if (SLWLogFile::Lock(lockTimeoutMs, &GlobalCoreFiles, &kPrefixTag) == 1) {
    if (GlobalCoreFiles.bCurrentSet) {
      const char* name = GetFileNamePart(GlobalCoreFiles.strCurrentSetPath);
      std::snprintf(buffer, kBufferSize, "%s", name);
      const size_t length = std::strlen(buffer);
      // Only a dot followed by exactly three characters is cut: "room.xml" becomes "room", while
      // "room.json" and a bare ".xml" stay whole.
      if (length > 4 && buffer[length - 4] == '.') buffer[length - 4] = '\0';
    }
    SLWLogFile::Unlock(&GlobalCoreFiles, &kPrefixTag);
    if (buffer[0] != '\0') return 1;
  }

  lwos::SYSTEMTIME t{};
  lwos::GetLocalTime(&t);
  // Fixed two-digit fields give 22 characters, and names from the same century sort by time.
  const int n = std::snprintf(buffer, kBufferSize, "LWExport_%.2i%.2i%.2i_%.2i%.2i%.2i",
                              t.wYear % 100, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  // snprintf returns the length it needed, so a value of kBufferSize or more means the text was
  // cut off.
  if (n <= 0 || n >= kBufferSize) {
    buffer[0] = '\0';
    SetError(error, kErrDataSetWriteFailed);
    return 0;
  }
  SetError(error, 0);
  return 1;
}

}  // namespace lw
