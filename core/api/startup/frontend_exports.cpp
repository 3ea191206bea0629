/*
 * Forwards the front-end calls of the C interface to the one front-end object inside the global
 * runtime, and hands out the fixed version and platform texts. Each export runs its work in a
 * lambda under GuardExport, which turns an exception into -1. The calls on the object first fetch
 * it through Frontend, which fails until the runtime has been created; locking and most argument
 * checks are then left to the object. The text exports need no runtime and can be called before it
 * exists.
 */
#include "core/api/startup/frontend_exports.h"

#include <cstring>
#include <string>

#include "core/api/core_runtime.h"
#include "core/api/startup/export_guard.h"
#include "core/runtime/base/error_numbers.h"
#include "platform/os/utf_text.h"

namespace {

constexpr const char* kNetworkInterfaceVersion = "3.21.0";
constexpr const char* kLwsFileVersion = "3.3.1";
constexpr const char* kPlatformTag = sizeof(void*) == 8 ? "x64" : "x86";

// size counts characters of the buffer's own type, not bytes, and must leave room for the
// terminator: "3.3.1" has 5 characters, so size 6 succeeds, while size 5 gives an empty text and
// 0.
template <typename Char>
int CopyVersionText(Char* buffer, uint32_t size, const char* text) {
  const size_t length = std::strlen(text);
  if (buffer == nullptr) return 0;
  if (size <= length) {
    if (size > 0) buffer[0] = 0;
    return 0;
  }
  // The loop runs up to and including length, so the terminator is copied too. Casting character
  // by character is enough for the wide form because the texts are plain ASCII.
  for (size_t i = 0; i <= length; ++i) buffer[i] = static_cast<Char>(text[i]);
  return 1;
}

// Sets the not-initialised error only when there is no runtime. A caller that gets null therefore
// just returns its failure status, without setting err again.
lw::SLWFrontendObject* Frontend(int* err) {
  if (lw::GlobalCoreRuntime == nullptr) lw::SetError(err, lw::kErrNotInitialised);
  return lw::GlobalCoreRuntime != nullptr ? &lw::GlobalCoreRuntime->frontend : nullptr;
}

}  // namespace

LW_API int LWGetFrontendHandle(lwos::HWND& window, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWFrontendObject* frontend = Frontend(err);
    if (frontend == nullptr) {
      // Without the object nothing else would write the caller's window, so it is cleared here;
      // GetFrontendWindow clears it itself on the other path.
      window = nullptr;
      return lw::kStatusFailed;
    }
    return frontend->GetFrontendWindow(&window, err, timeout);
  });
}

LW_API int LWSetFrontendHandle(lwos::HWND window, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWFrontendObject* frontend = Frontend(err);
    return frontend != nullptr ? frontend->SetFrontendWindow(window, err, timeout)
                               : lw::kStatusFailed;
  });
}

LW_API int LWGetDefaultNetworkInterfaceName(char* buffer, uint32_t size, int* err,
                                            uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWFrontendObject* frontend = Frontend(err);
    return frontend != nullptr ? frontend->GetNetworkInterfaceName(buffer, size, err, timeout)
                               : lw::kStatusFailed;
  });
}

LW_API int LWSetDefaultNetworkInterfaceName(char* name, uint32_t size, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWFrontendObject* frontend = Frontend(err);
    return frontend != nullptr ? frontend->SetNetworkInterfaceName(name, size, err, timeout)
                               : lw::kStatusFailed;
  });
}

LW_API int LWGetDefaultCalibFileName(char* buffer, int32_t size, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWFrontendObject* frontend = Frontend(err);
    return frontend != nullptr ? frontend->GetDefaultCalibFileName(buffer, size, err, timeout)
                               : lw::kStatusFailed;
  });
}

LW_API int LWSetUserDefinedTestPatternFileName(const char16_t* name, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWFrontendObject* frontend = Frontend(err);
    if (frontend == nullptr) return lw::kStatusFailed;
    // Checked before the name is looked at, so an object that is not set up gives the
    // not-initialised error even when the name is bad as well.
    if (frontend->initialised != 1) return lw::Fail(err, lw::kErrNotInitialised, lw::kStatusFailed);
    if (name == nullptr || name[0] == 0) {
      return frontend->SetUserDefinedTestPatternFileName(nullptr, err, timeout);
    }
    std::string narrow;
    // The limit applies to the UTF-8 bytes, not the UTF-16 units: an é is one unit but two bytes.
    // Using >= keeps one byte of the field for the terminator.
    if (!lwos::Utf16ToUtf8Strict(name, &narrow) ||
        narrow.size() >= sizeof frontend->userDefinedTestPatternFileName) {
      return lw::Fail(err, lw::kErrDataSetWriteFailed, lw::kStatusFailed);
    }
    return frontend->SetUserDefinedTestPatternFileName(narrow.c_str(), err, timeout);
  });
}

LW_API int SetReducedCalibFeatureFlag(int32_t flags, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWFrontendObject* frontend = Frontend(err);
    return frontend != nullptr ? frontend->SetReducedCalibFeatureFlag(flags, err, timeout)
                               : lw::kStatusFailed;
  });
}

LW_API int GetReducedCalibFeatureFlag(int32_t& flags, int* err, uint32_t timeout) {
  return lw::GuardExport(err, -1, [&]() -> int {
    lw::SLWFrontendObject* frontend = Frontend(err);
    if (frontend == nullptr) {
      // Gives the caller a defined value when there is no object to read from.
      flags = 0;
      return lw::kStatusFailed;
    }
    return frontend->GetReducedCalibFeatureFlag(&flags, err, timeout);
  });
}

LW_API int LWGetNetworkInterfaceVersionStringA(char* buffer, uint32_t size) {
  // These text exports have no err parameter, so the guard gets null and a failure shows only in
  // the answer.
  return lw::GuardExport(nullptr, -1, [&]() -> int {
    return CopyVersionText(buffer, size, kNetworkInterfaceVersion);
  });
}
LW_API int LWGetNetworkInterfaceVersionStringW(char16_t* buffer, uint32_t size) {
  return lw::GuardExport(nullptr, -1, [&]() -> int {
    return CopyVersionText(buffer, size, kNetworkInterfaceVersion);
  });
}
LW_API int LWGetLWSFileVersionStringA(char* buffer, uint32_t size) {
  return lw::GuardExport(nullptr, -1,
                         [&]() -> int { return CopyVersionText(buffer, size, kLwsFileVersion); });
}
LW_API int LWGetLWSFileVersionStringW(char16_t* buffer, uint32_t size) {
  return lw::GuardExport(nullptr, -1,
                         [&]() -> int { return CopyVersionText(buffer, size, kLwsFileVersion); });
}
LW_API int LWGetCorePlatformTagStringA(char* buffer, uint32_t size) {
  return lw::GuardExport(nullptr, -1,
                         [&]() -> int { return CopyVersionText(buffer, size, kPlatformTag); });
}
LW_API int LWGetCorePlatformTagStringW(char16_t* buffer, uint32_t size) {
  return lw::GuardExport(nullptr, -1,
                         [&]() -> int { return CopyVersionText(buffer, size, kPlatformTag); });
}
LW_API int LWIsCorePlatform_64() {
  return lw::GuardExport(nullptr, -1, [&]() -> int { return sizeof(void*) == 8 ? 1 : 0; });
}
