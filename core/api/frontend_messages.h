#pragma once
// The window messages the core posts to the front-end window (and the one a front end posts to
// an output window). Their numbers are what front ends compare with: WM_USER plus a fixed offset.
#include <cstdint>

#include "platform/os/win_values.h"

namespace lw {

inline constexpr uint32_t WM_LW_DEVICES_CHANGED = lwos::WM_USER + 6;
inline constexpr uint32_t WM_LW_INTERACTION_BEGIN = lwos::WM_USER + 7;
inline constexpr uint32_t WM_LW_INTERACTION_DATA = lwos::WM_USER + 8;
inline constexpr uint32_t WM_LW_INTERACTION_END = lwos::WM_USER + 9;
inline constexpr uint32_t WM_LW_INTERACTION_UPDATE = lwos::WM_USER + 10;
inline constexpr uint32_t WM_LW_AGENT_STARTED = lwos::WM_USER + 11;
inline constexpr uint32_t WM_LW_AGENT_ENDED = lwos::WM_USER + 12;
inline constexpr uint32_t WM_LW_REQUEST_DONE = lwos::WM_USER + 16;
inline constexpr uint32_t WM_LW_OUTPUT_CONTEXTMENU = lwos::WM_USER + 19;
inline constexpr uint32_t WM_LW_OUTPUT_MENU = lwos::WM_USER + 20;
inline constexpr uint32_t WM_LW_OUTPUT_COMMAND = lwos::WM_USER + 21;
inline constexpr uint32_t WM_LW_DEFERRED_START = lwos::WM_USER + 22;
inline constexpr uint32_t WM_LW_LOAD_PRESET = lwos::WM_USER + 25;
inline constexpr uint32_t WM_LW_CLOSE_FRONTEND = lwos::WM_USER + 35;
// Escape pressed three times in a row (wParam 0, lParam 0).
inline constexpr uint32_t WM_LW_HOTKEY_ESC = lwos::WM_USER + 36;
inline constexpr uint32_t WM_LW_HTTP_COMMAND = lwos::WM_USER + 37;
// The front end is asked to show itself (G or F2 ended a triple press: wParam 0, lParam 1).
inline constexpr uint32_t WM_LW_SHOW_FRONTEND = lwos::WM_USER + 38;
inline constexpr uint32_t WM_LW_PROGRESS = lwos::WM_USER + 44;
inline constexpr uint32_t WM_LW_PRESENTER_SOURCE = lwos::WM_USER + 45;

static_assert(WM_LW_CLOSE_FRONTEND == 1059 && WM_LW_HOTKEY_ESC == 1060 &&
              WM_LW_SHOW_FRONTEND == 1062 && WM_LW_DEVICES_CHANGED == 1030);

}  // namespace lw
