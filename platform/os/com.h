#pragma once
// COM start-up and apartments. Nothing on Linux needs them: the XML DOM and everything else the
// core creates through COM on Windows are plain objects here, so the calls do nothing and succeed,
// and the core's "initialise COM, try again, uninitialise" paths run as they would there.
#include <cstdint>

namespace lwos {

using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;

inline constexpr uint32_t COINIT_MULTITHREADED = 0x0;
inline constexpr uint32_t COINIT_APARTMENTTHREADED = 0x2;

inline HRESULT CoInitialize(void* /*reserved*/) {
  return S_OK;
}
inline HRESULT CoInitializeEx(void* /*reserved*/, uint32_t /*coInit*/) {
  return S_OK;
}
inline void CoUninitialize() {}

inline bool SUCCEEDED(HRESULT result) {
  return result >= 0;
}
inline bool FAILED(HRESULT result) {
  return result < 0;
}

}  // namespace lwos
