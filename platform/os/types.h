#pragma once
// Handle and scalar types of the platform layer. Handles are opaque pointers into the layer's own
// object tables; none of them is ever stored in a file or sent over a wire.
#include <cstdint>

namespace lwos {

struct HandleTag;
using HANDLE = HandleTag*;       // event or thread: generation-checked token; null = no handle
struct WindowTag;
using HWND = WindowTag*;         // generation-checked window handle; a stale one is no window
struct ModuleTag;
using HINSTANCE = ModuleTag*;    // module instance handle (the process module or a loaded library)
using HMODULE = HINSTANCE;

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LONG_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using ATOM = uint16_t;

using WNDPROC = LRESULT (*)(HWND, uint32_t message, WPARAM, LPARAM);

// Broadcast target of PostMessage: every top-level hidden window that exists.
inline HWND const HWND_BROADCAST = reinterpret_cast<HWND>(static_cast<uintptr_t>(0xFFFF));
// Parent of message-only windows (CreateWindowEx accepts it like null).
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<intptr_t>(-3));

struct POINT {
  int32_t x;
  int32_t y;
};

struct RECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

}  // namespace lwos
