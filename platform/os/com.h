#pragma once
// COM start-up and apartments. Nothing on Linux needs them: the XML DOM and everything else the
// core creates through COM on Windows are plain objects here, so the calls do nothing and succeed,
// and the core's "initialise COM, try again, uninitialise" paths run as they would there.
// The few objects the core itself hands to a framework as COM objects (reference-counted, asked
// for their interfaces by id) implement IUnknown below.
#include <cstdint>

#include "platform/os/guid_text.h"

namespace lwos {

using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
// The errors with their Windows values, which callers and logs compare against.
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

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

using IID = GUID;
using REFIID = const IID&;

inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The root of every COM interface: QueryInterface hands out the interface of an id with a
// reference of its own; AddRef and Release return the count they leave.
struct IUnknown {
  virtual HRESULT QueryInterface(REFIID id, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;  // an object ends through its own Release
};

}  // namespace lwos
