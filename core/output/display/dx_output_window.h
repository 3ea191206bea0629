#pragma once
// The output window of a display output: what its window procedure does with the window events
// (agent messages for render and placement, notices to the front-end window, the system commands
// the output ignores, the minimum track size, the shown counter) and the context-menu exchange
// with the front end. The procedure runs on the agent thread that owns the window and works on
// the agent's window state; nothing here reports errors, and failed posts are ignored.
//
// The menu is a small record of this layer (no toolkit is involved): a menu handle is the
// address of an SLWOutputMenu, and showing the popup is one call that the host (or a test)
// replaces with SetOutputMenuTracker.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/agents/interface_agent_params.h"
#include "core/api/frontend_messages.h"
#include "core/api/output_menu.h"
#include "core/runtime/display/display_window.h"
#include "platform/os/types.h"
#include "platform/os/win_values.h"

namespace lw {

// Messages between the output window and the front-end window.
// (the menu exchange's three: core/api/frontend_messages.h)
inline constexpr uint32_t WM_LW_OUTPUT_SHOWN = lwos::WM_USER + 26;
inline constexpr uint32_t WM_LW_OUTPUT_GONE = lwos::WM_USER + 27;  // also: shown counter down
inline constexpr uint32_t WM_LW_OUTPUT_MOVED = lwos::WM_USER + 28;
inline constexpr uint32_t WM_LW_OUTPUT_DISPLAY_ID = lwos::WM_USER + 29;
inline constexpr uint32_t WM_LW_OUTPUT_INPUT = lwos::WM_USER + 30;

// Window messages and values the procedure handles that the platform header does not name.
inline constexpr uint32_t kWmGetMinMaxInfo = 0x0024;
inline constexpr uint32_t kWmContextMenu = 0x007B;
inline constexpr uint32_t kWmNcCalcSize = 0x0083;
inline constexpr uint32_t kWmNcLButtonDblClk = 0x00A3;
inline constexpr uint32_t kWmSysCommand = 0x0112;
inline constexpr uint32_t kScMinimize = 0xF020;
inline constexpr uint32_t kScMaximize = 0xF030;
inline constexpr uint32_t kScClose = 0xF060;
inline constexpr uint32_t kScRestore = 0xF120;
inline constexpr uint32_t kScScreenSave = 0xF140;
inline constexpr uint32_t kWsCaption = 0x00C00000u;
inline constexpr lwos::LRESULT kWvrRedraw = 0x300;
inline constexpr uint32_t kVkF2 = 0x71;
inline constexpr uint32_t kVkF11 = 0x7A;
inline constexpr uint32_t kVkF12 = 0x7B;
// The output's continuous-refresh timer.
inline constexpr uintptr_t kOutputRefreshTimer = 21;
// Agent messages the window posts to its agent.
inline constexpr int32_t kAgentMsgRender = 63;
inline constexpr int32_t kAgentMsgPlace = 64;
// Frame metrics of a framed output window (the X server draws no frames of its own here).
inline constexpr int32_t kOutputFrameWidth = 4;
inline constexpr int32_t kOutputFrameHeight = 4;
inline constexpr int32_t kOutputCaptionHeight = 23;

struct MINMAXINFO {
  lwos::POINT ptReserved;
  lwos::POINT ptMaxSize;
  lwos::POINT ptMaxPosition;
  lwos::POINT ptMinTrackSize;
  lwos::POINT ptMaxTrackSize;
};

// Command ids of the output's context menu.
inline constexpr uint32_t kMenuStatistics = 53426;
inline constexpr uint32_t kMenuFrame = 53429;

// Shows the popup at the screen position and returns the chosen command id, 0 for none.
using OutputMenuTracker = uint32_t (*)(SLWOutputMenu* subMenu, int32_t x, int32_t y,
                                       lwos::HWND owner);
// Installs the popup call (null: the default, which chooses nothing); returns the one before.
OutputMenuTracker SetOutputMenuTracker(OutputMenuTracker tracker);

// Fields of the view record under their names (the record keeps the create parameter's words).
inline uint32_t ViewWindowFlags(const LWRunTimeEnvironement::SLWInitialView& v) {
  return v.fFlags;
}
inline uint32_t ViewShowFlags(const LWRunTimeEnvironement::SLWInitialView& v) {
  return static_cast<uint32_t>(v.tMode);
}
inline int32_t ViewDisplayId(const LWRunTimeEnvironement::SLWInitialView& v) {
  return v.iDisplay;
}
// rWndX, rWndY, rWndW, rWndH
inline int32_t* ViewRect(LWRunTimeEnvironement::SLWInitialView& v) {
  return v.iWords;
}
inline const int32_t* ViewRect(const LWRunTimeEnvironement::SLWInitialView& v) {
  return v.iWords;
}

// View-record flags.
inline constexpr uint32_t kViewClaimDisplay = 0x01;
inline constexpr uint32_t kViewTopmost = 0x02;
inline constexpr uint32_t kViewExternal = 0x04;
inline constexpr uint32_t kViewFramed = 0x08;
inline constexpr uint32_t kViewPopupNoClaim = 0x10;
inline constexpr uint32_t kViewFrameMenuItem = 0x40;
inline constexpr uint32_t kShowActivate = 0x01;
inline constexpr uint32_t kShowVisible = 0x02;
inline constexpr uint32_t kShowMeasureRefresh = 0x04;
inline constexpr uint32_t kShowCursorHidden = 0x08;

// What the window procedure works on: members of the output agent.
struct SLWDxOutputWindowState {
  LWRunTimeEnvironement::SLWInitialView view;
  int32_t rcDisplay[4] = {0, 0, 0, 0};  // x, y, width, height
  int32_t nShown = 0;
  SLWOutputMenu* pPendingMenu = nullptr;
  int32_t bContinuousRefresh = 0;
  int32_t bStatistics = 0;   // the statistics overlay is on
  int32_t bOverlayFont = 0;  // the render context exists with its overlay font
  SLWDisplayWindow* window = nullptr;
  // Posts an agent message to the owning agent (render, placement).
  std::function<void(int32_t code, intptr_t parameter)> postToAgent;
  // The front-end window; null when the front-end object is not initialised.
  std::function<lwos::HWND()> frontendWindow;
};

// The procedure's work for one message. True when handled (*result set); false sends the message
// on to the default procedure.
bool HandleOutputWindowMessage(SLWDxOutputWindowState* state, lwos::HWND window, uint32_t message,
                               lwos::WPARAM wParam, lwos::LPARAM lParam, lwos::LRESULT* result);

// The context-menu exchange (WM_LW_OUTPUT_MENU): with a menu, stage it (1; 0 while another one is
// pending); with none, show the pending one and act on the command chosen.
lwos::LRESULT OutputMenuExchange(SLWDxOutputWindowState* state, lwos::HWND window,
                                 lwos::WPARAM wParam, lwos::LPARAM lParam);

// The minimum track size of a window with that style, raised in *info where it is smaller.
void ApplyMinTrackSize(uint32_t style, MINMAXINFO* info);

// "<data folder>/CurrDisplayOutput_ID<displayId>.bmp" into name; false when it does not fit.
bool OutputSnapshotName(const char* dataFolder, int32_t displayId, char* name, size_t capacity);
// "<folder>/Display<displayId>_SceneImg.bmp" into name; false when it does not fit.
bool SceneImageName(const char* folder, int32_t displayId, char* name, size_t capacity);

}  // namespace lw
