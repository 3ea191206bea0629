/*
 * Turns the events of an output window into work for other parties: render and placement posts to
 * the owning agent, notices to the front-end window, and swallowed system commands.
 * HandleOutputWindowMessage is the entry; it reads and changes the one SLWDxOutputWindowState it
 * is given and says whether the default procedure still has to run. The context menu takes two
 * passes through OutputMenuExchange: the first stages a menu in the state and posts
 * WM_LW_OUTPUT_MENU to the window, the second, started by that post, shows the popup and turns the
 * choice into further posts.
 */
#include "core/output/display/dx_output_window.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/os/messages.h"
#include "platform/os/win_values.h"
#include "platform/os/window_input.h"

namespace lw {
namespace {

// Stands in while no popup call is installed: the exchange then reports command 0 to the front
// end, posts nothing to the window and answers 0.
uint32_t ChooseNothing(SLWOutputMenu*, int32_t, int32_t, lwos::HWND) {
  return 0;
}

// Holds a callable pointer at all times, since SetOutputMenuTracker swaps null for ChooseNothing;
// the exchange relies on this and calls it unchecked. Atomic, as the installer may run on another
// thread than the window.
std::atomic<OutputMenuTracker> gTracker{&ChooseNothing};

void PostToFrontend(const SLWDxOutputWindowState* state, uint32_t message, lwos::WPARAM wParam,
                    lwos::LPARAM lParam) {
  // Calling an empty std::function throws, so a state without this callback drops the notice
  // instead.
  if (!state->frontendWindow) return;
  const lwos::HWND frontend = state->frontendWindow();
  if (frontend != nullptr) lwos::PostMessage(frontend, message, wParam, lParam);
}

void PostToAgent(const SLWDxOutputWindowState* state, int32_t code, intptr_t parameter) {
  if (state->postToAgent) state->postToAgent(code, parameter);
}

uint32_t WindowStyle(lwos::HWND window) {
  return static_cast<uint32_t>(lwos::GetWindowLongPtr(window, lwos::GWL_STYLE));
}

}  // namespace

// The exchange is one atomic step, so the value returned is exactly the one replaced and can be
// installed again later.
OutputMenuTracker SetOutputMenuTracker(OutputMenuTracker tracker) {
  return gTracker.exchange(tracker != nullptr ? tracker : &ChooseNothing);
}

void ApplyMinTrackSize(uint32_t style, MINMAXINFO* info) {
  if (info == nullptr) return;
  int32_t width = 64;
  int32_t height = 64;
  // The caption style is two bits; both must be set, so a style with just one of them gets the
  // frameless 64 x 64.
  if ((style & kWsCaption) == kWsCaption) {
    // Keeps a client area of 64 x 64 inside the frame: 2 * 4 + 64 = 72 wide, 23 + 2 * 4 + 64 = 95
    // high.
    width = 2 * kOutputFrameWidth + 64;
    height = kOutputCaptionHeight + 2 * kOutputFrameHeight + 64;
  }
  // Each axis is raised on its own: a frameless proposal of 100 x 30 becomes 100 x 64.
  if (info->ptMinTrackSize.x < width) info->ptMinTrackSize.x = width;
  if (info->ptMinTrackSize.y < height) info->ptMinTrackSize.y = height;
}

namespace {

// folder, a separator where it lacks one, then prefix, displayId and suffix.
bool FileInFolder(const char* folder, const char* prefix, int32_t displayId, const char* suffix,
                  char* name, size_t capacity) {
  if (folder == nullptr || name == nullptr || capacity == 0) return false;
  const size_t length = std::strlen(folder);
  // An empty folder gets no separator, which leaves a relative name rather than one in the root
  // directory.
  const char* separator = length > 0 && folder[length - 1] != '/' ? "/" : "";
  const int written = std::snprintf(name, capacity, "%s%s%s%i%s", folder, separator, prefix,
                                    static_cast<int>(displayId), suffix);
  // snprintf returns the length the full text needs without its terminator, so a result equal to
  // capacity already means a cut name. It is emptied so that no caller opens a file under a
  // truncated path.
  if (written < 0 || static_cast<size_t>(written) >= capacity) {
    name[0] = '\0';
    return false;
  }
  return true;
}

}  // namespace

bool OutputSnapshotName(const char* dataFolder, int32_t displayId, char* name, size_t capacity) {
  return FileInFolder(dataFolder, "CurrDisplayOutput_ID", displayId, ".bmp", name, capacity);
}

bool SceneImageName(const char* folder, int32_t displayId, char* name, size_t capacity) {
  return FileInFolder(folder, "Display", displayId, "_SceneImg.bmp", name, capacity);
}

lwos::LRESULT OutputMenuExchange(SLWDxOutputWindowState* state, lwos::HWND window,
                                 lwos::WPARAM wParam, lwos::LPARAM lParam) {
  // The pointer in wParam selects the pass. The menu is held by address and its items are changed
  // in place, so it has to outlive the second pass.
  auto* menu = reinterpret_cast<SLWOutputMenu*>(wParam);
  if (menu != nullptr) {
    // Offering the staged menu again succeeds without a second post, so it is shown once.
    if (state->pPendingMenu == menu) return 1;
    if (state->pPendingMenu != nullptr) return 0;
    if (menu->subMenus.empty()) return 0;
    SLWOutputMenu& sub = menu->subMenus[0];
    if ((ViewWindowFlags(state->view) & kViewFrameMenuItem) == 0) {
      sub.SetItemState(kMenuFrame, kMfsGrayed | kMfsDisabled);
    }
    if (state->bOverlayFont != 0 && state->bStatistics != 0) {
      sub.SetItemState(kMenuStatistics, kMfsChecked);
    }
    state->pPendingMenu = menu;
    // wParam 0 is what leads the posted message into the second pass. Posting lets the staging
    // caller have its answer before the popup opens.
    lwos::PostMessage(window, WM_LW_OUTPUT_MENU, 0,
                      static_cast<lwos::LPARAM>(ViewShowFlags(state->view)));
    return 1;
  }
  SLWOutputMenu* pending = state->pPendingMenu;
  if (pending == nullptr) return 0;
  // Cleared before the popup runs, so another menu can be staged from then on and a repeated show
  // request finds nothing pending.
  state->pPendingMenu = nullptr;
  lwos::POINT cursor{0, 0};
  lwos::GetWindowCursorPos(window, &cursor);
  lwos::SetForegroundWindow(window);
  // The cursor stays hidden over the output unless shown for the popup (fShow 0x08 keeps it
  // hidden otherwise); there is no cursor show count on this platform, so nothing is toggled.
  const uint32_t command = pending->subMenus.empty()
                               ? 0
                               : gTracker.load()(&pending->subMenus[0], cursor.x, cursor.y, window);
  // Goes out before the window acts on the command, and for command 0 as well; wParam tells the
  // front end which menu was meant.
  PostToFrontend(state, WM_LW_OUTPUT_COMMAND, reinterpret_cast<lwos::WPARAM>(pending), command);
  (void)lParam;
  // Chosen commands come back to the window as ordinary input, a key press or a caption double
  // click. An answer of 1 means the id was recognised; other ids, 0 included, are returned as they
  // are.
  switch (command) {
    case 53421:
      lwos::PostMessage(window, lwos::WM_KEYDOWN, kVkF2, 0);
      return 1;
    case kMenuStatistics:
      lwos::PostMessage(window, lwos::WM_KEYDOWN, kVkF11, 0);
      return 1;
    case 53438:
      lwos::PostMessage(window, lwos::WM_KEYDOWN, kVkF12, 0);
      return 1;
    case kMenuFrame:
      lwos::PostMessage(window, kWmNcLButtonDblClk, 0, 0);
      return 1;
    case 53602:
    case 53606:
    case 53607:
      return 1;
    default:
      return command;
  }
}

bool HandleOutputWindowMessage(SLWDxOutputWindowState* state, lwos::HWND window, uint32_t message,
                               lwos::WPARAM wParam, lwos::LPARAM lParam, lwos::LRESULT* result) {
  // *result is written just on the paths that return true; after false the caller must take the
  // default procedure's answer.
  if (state == nullptr || result == nullptr) return false;
  switch (message) {
    case lwos::WM_MOVE:
    case lwos::WM_SIZE:
      // Silent until the first WM_LW_OUTPUT_SHOWN, which keeps the moves and sizes of window
      // creation from the front end. lParam is 1 for a move, 0 for a size.
      if (state->nShown > 0) {
        PostToFrontend(state, WM_LW_OUTPUT_MOVED, reinterpret_cast<lwos::WPARAM>(window),
                       message == lwos::WM_MOVE ? 1 : 0);
      }
      return false;
    case lwos::WM_PAINT:
      PostToAgent(state, kAgentMsgRender, 1);
      // Left to the default procedure, which by Win32 convention validates the painted region;
      // otherwise the paint request would keep returning.
      return false;
    case kWmGetMinMaxInfo:
      ApplyMinTrackSize(WindowStyle(window), reinterpret_cast<MINMAXINFO*>(lParam));
      *result = 0;
      return true;
    case lwos::WM_DISPLAYCHANGE:
      *result = lwos::DefWindowProc(window, message, wParam, lParam);
      PostToAgent(state, kAgentMsgPlace, 0);
      *result = 0;
      return true;
    case kWmNcCalcSize:
      // Runs for both forms so that the client rectangle behind lParam is worked out; its return
      // value is replaced below.
      lwos::DefWindowProc(window, message, wParam, lParam);
      if (wParam != 0) {
        PostToAgent(state, kAgentMsgPlace, 1);
        *result = kWvrRedraw;
      } else {
        *result = 0;
      }
      return true;
    case kWmSysCommand:
      // Win32 reserves the low four bits of a system command, so they are masked off: 0xF062 is
      // still kScClose, 0xF060.
      switch (static_cast<uint32_t>(wParam) & 0xFFF0u) {
        case kScMinimize:
        case kScClose:
        case kScScreenSave:
          *result = 0;
          // Reporting these as handled keeps the default procedure from closing or minimising the
          // window.
          return true;
        case kScMaximize:
          // Over the whole display; the placement (agent message 64) takes the new client area.
          lwos::SetWindowPos(window, nullptr, state->rcDisplay[0], state->rcDisplay[1],
                             state->rcDisplay[2], state->rcDisplay[3],
                             lwos::SWP_NOZORDER | lwos::SWP_NOACTIVATE | lwos::SWP_FRAMECHANGED);
          PostToAgent(state, kAgentMsgPlace, 0);
          *result = 0;
          return true;
        case kScRestore: {
          // Back to the view record's size where it stands.
          const int32_t* rect = ViewRect(state->view);
          lwos::SetWindowPos(window, nullptr, 0, 0, rect[2], rect[3],
                             lwos::SWP_NOMOVE | lwos::SWP_NOZORDER | lwos::SWP_NOACTIVATE |
                                 lwos::SWP_FRAMECHANGED);
          // The default procedure still does its own restore after the resize; no placement is
          // posted from this branch.
          return false;
        }
        default:
          return false;
      }
    case lwos::WM_TIMER:
      // The flag is tested on each tick, so clearing it stops the renders even if the timer goes
      // on. Ticks of other timers are swallowed too.
      if (wParam == kOutputRefreshTimer && state->bContinuousRefresh != 0) {
        PostToAgent(state, kAgentMsgRender, 1);
      }
      *result = 0;
      return true;
    case WM_LW_OUTPUT_MENU:
      *result = OutputMenuExchange(state, window, wParam, lParam);
      return true;
    case WM_LW_OUTPUT_SHOWN:
      ++state->nShown;
      *result = 1;
      return true;
    case WM_LW_OUTPUT_GONE:
      // Held at 0, since a negative count would need extra shown messages before move notices
      // start again.
      if (state->nShown > 0) --state->nShown;
      *result = 1;
      return true;
    case WM_LW_OUTPUT_DISPLAY_ID:
      *result = ViewDisplayId(state->view);
      return true;
    default:
      return false;
  }
}

}  // namespace lw
