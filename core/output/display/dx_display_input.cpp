// The output window's input (the operator's function keys and double click, the front end's
// context menu and keys, the focus holder's events through "%s_UCI"), the cursor helpers, the
// small menu and counter helpers, the window definition from "MANAGE_RESOURCE" and the output's
// part in the content board. Everything runs on the output agent's thread.
#include <algorithm>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/resource_access.h"
#include "core/api/frontend_messages.h"
#include "core/output/display/board_layers.h"
#include "core/output/display/content_board_data_set.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/display/uci_data_set.h"
#include "core/output/render/dx_render_context.h"
#include "platform/os/clock.h"
#include "platform/os/messages.h"
#include "platform/os/win_values.h"
#include "platform/os/window_input.h"

namespace LWRunTimeEnvironement {
namespace {

// Turns window messages into operator actions, front-end messages or events for the input focus
// holder, and follows layer images on the content board. RouteWindowInput first settles cursor
// tracking, then passes most messages to HandleWindowInput, which runs the operator's keys before
// it looks for a focus holder. Events for a holder wait in a queue that PublishInputEvent empties
// one per message, reposting itself while more remain. Board requests go through
// WriteBoardRequest, and the slots read back are shared by the capture and layer methods. Redraws
// asked for here are posted to the agent's own queue, not drawn in place.
constexpr uint32_t kFocusMaskButtons = 0x1;
constexpr uint32_t kFocusMaskMoves = 0x2;
constexpr uint32_t kFocusMaskKeys = 0x4;
constexpr uint32_t kDoubleClickMs = 500;
constexpr uint32_t kKeyG = 'G';
constexpr uint32_t kKeyR = 'R';
constexpr int32_t kCentredBoxWidth = 550;
constexpr int32_t kCentredBoxHeight = 120;

// The decoder's enable bits for an input mask: buttons and wheel, moves, key presses.
uint32_t DecodeBits(uint32_t mask) {
  uint32_t bits = 0;
  if ((mask & kFocusMaskButtons) != 0) bits |= lw::kDecodeButtons;
  if ((mask & kFocusMaskMoves) != 0) bits |= lw::kDecodeMoves;
  if ((mask & kFocusMaskKeys) != 0) bits |= lw::kDecodeKeys;
  return bits;
}

}  // namespace

// Drives the show count to exactly -1, whatever it was, so that a single later show makes the
// cursor visible again. A count of 2 goes through 1 and 0 to -1; a count of -3 climbs through -2
// to -1. At most one of the two loops runs.
int HideCursorExactly() {
  int32_t count = lwos::CursorShowCount();
  while (count >= 0) count = lwos::ShowCursor(false);
  while (count < -1) count = lwos::ShowCursor(true);
  return count;
}

// The counterpart of HideCursorExactly: the count ends at exactly 0, so one hide is enough
// afterwards. From -3 it climbs to 0, and from 2 it falls to 0.
int ShowCursorExactly() {
  int32_t count = lwos::CursorShowCount();
  while (count < 0) count = lwos::ShowCursor(true);
  while (count > 0) count = lwos::ShowCursor(false);
  return count;
}

int CLWIA_DxDisplay::OnMouseHover() {
  // Clearing the hover bit lets the next TrackCursor see hover tracking go from off to on, which
  // is its condition for showing the cursor again.
  window.fTrackActive &= ~lw::kTrackHover;
  if (window.hWnd != nullptr) lwos::GetWindowCursorPos(window.hWnd, &window.ptHover);
  HideCursorExactly();
  return 1;
}

int CLWIA_DxDisplay::OnMouseButtonDown() {
  // A clear hover bit means that no hover is pending, as after OnMouseHover has hidden the cursor.
  // The press then brings the cursor back, unless the view asks for it to stay hidden.
  if ((window.fTrackActive & lw::kTrackHover) == 0 &&
      (lw::ViewShowFlags(view()) & lw::kShowCursorHidden) == 0) {
    ShowCursorExactly();
  }
  lw::StopMouseTracking(&window, lw::kTrackHover);
  return 1;
}

int CLWIA_DxDisplay::TrackCursor() {
  const bool hoverBefore = (window.fTrackActive & lw::kTrackHover) != 0;
  if (lw::StartMouseTracking(&window, lw::kTrackHover | lw::kTrackLeave) != 1) return 0;
  // Only the change from untracked to tracked touches the show count. Further moves while hover
  // tracking is already armed leave the cursor alone.
  if (!hoverBefore && (window.fTrackActive & lw::kTrackHover) != 0) ShowCursorExactly();
  return 1;
}

// Holds one menu at a time: while one is pending, another is refused with 0 and the first stays in
// place.
int CLWIA_DxDisplay::SetPendingMenu(lw::SLWOutputMenu* menu) {
  if (windowState.pPendingMenu != nullptr) return 0;
  windowState.pPendingMenu = menu;
  return 1;
}

int32_t CLWIA_DxDisplay::DecrementShownCounter() {
  // The counter stops at zero, so a surplus call has no effect and returns the unchanged value.
  if (windowState.nShown > 0) --windowState.nShown;
  return windowState.nShown;
}

int CLWIA_DxDisplay::IsStatisticsItemChecked() {
  lw::SLWDxRenderContext* context = Context();
  // The conditional applies to the whole chain of tests: the item counts as checked only if the
  // context exists, has a font and the statistics are switched on.
  return context != nullptr && context->pFont != nullptr && param.bShowStatistics != 0 ? 1 : 0;
}

void CLWIA_DxDisplay::CopyViewRecord(SLWInitialView* destination) const {
  if (destination != nullptr) *destination = windowState.view;
}

// Posts to the front-end window; false when there is none (the message is dropped).
static bool PostToFrontend(const lw::SLWDxOutputWindowState& state, uint32_t message,
                           lwos::WPARAM wParam, lwos::LPARAM lParam) {
  lwos::HWND frontend = state.frontendWindow ? state.frontendWindow() : nullptr;
  if (frontend == nullptr) return false;
  lwos::PostMessage(frontend, message, wParam, lParam);
  return true;
}

// Flips the caption and sizing border together. Taking the frame off also asks for the window to
// be maximised and records that in bMaximisedByFrame; putting it back reads that flag to decide
// whether to set the view's size or only to post a restore.
int CLWIA_DxDisplay::ToggleFrame() {
  lwos::HWND hwnd = window.hWnd;
  const auto style = static_cast<uint32_t>(lwos::GetWindowLongPtr(hwnd, lwos::GWL_STYLE));
  // WS_CAPTION is made of two bits, one of them the plain border. Comparing against the full value
  // keeps a window with only a border from passing as captioned.
  const bool removing = (style & lwos::WS_CAPTION) == lwos::WS_CAPTION;
  const uint32_t frame = lwos::WS_CAPTION | lwos::WS_THICKFRAME;
  lwos::SetWindowLongPtr(hwnd, lwos::GWL_STYLE,
                         static_cast<lwos::LONG_PTR>(removing ? style & ~frame : style | frame));
  if (!removing && bMaximisedByFrame != 0) {
    const int32_t* rect = lw::ViewRect(windowState.view);
    // SWP_NOMOVE makes the zero position ignored, so only the view's width and height are applied.
    // SWP_FRAMECHANGED is needed because Windows caches frame metrics and a changed style takes
    // effect only after such a call.
    lwos::SetWindowPos(hwnd, lwos::HWND_NOTOPMOST, 0, 0, rect[2], rect[3],
                       lwos::SWP_NOMOVE | lwos::SWP_NOACTIVATE | lwos::SWP_FRAMECHANGED);
    bMaximisedByFrame = 0;
    return 1;
  }
  const bool top = removing && (lw::ViewWindowFlags(view()) & lw::kViewTopmost) != 0;
  lwos::SetWindowPos(
      hwnd, top ? lwos::HWND_TOP : lwos::HWND_NOTOPMOST, 0, 0, 0, 0,
      lwos::SWP_NOSIZE | lwos::SWP_NOMOVE | lwos::SWP_NOACTIVATE | lwos::SWP_FRAMECHANGED);
  if (removing) bMaximisedByFrame = 1;
  lwos::PostMessage(hwnd, lw::kWmSysCommand, removing ? lw::kScMaximize : lw::kScRestore, 0);
  return 1;
}

// Each key returns 1, including F12 with the statistics off. G and R are operator keys and never
// reach the front end from here; keys without a case are forwarded with their original parameters.
int CLWIA_DxDisplay::HandleFunctionKey(uint32_t key, lwos::WPARAM wParam, lwos::LPARAM lParam) {
  const auto output = reinterpret_cast<lwos::WPARAM>(window.hWnd);
  const auto render = [this]() {
    int postError = 0;
    CLWAgent::PostMessage(this, lw::kAgentMsgRender, 0, &postError, lw::kInfiniteTimeout);
  };
  switch (key) {
    case kKeyG:
    case lw::kVkF2:
      PostToFrontend(windowState, lw::WM_LW_SHOW_FRONTEND, output, 1);
      return 1;
    case kKeyR:
      // The second and third fill values are set to the first, and only while the statistics are
      // shown.
      if (param.bShowStatistics != 0) statistics.fill[1] = statistics.fill[2] = statistics.fill[0];
      return 1;
    case lw::kVkF11:
      param.bShowStatistics = param.bShowStatistics != 0 ? 0 : 1;
      windowState.bStatistics = param.bShowStatistics;
      render();
      return 1;
    case lw::kVkF12: {
      if (param.bShowStatistics == 0) return 1;
      lwos::RECT& box = statistics.box;
      // The box's own position is the state: a top left corner at (5, 5) means it sits in the
      // corner and moves to the centre, anything else sends it back.
      if (box.left == 5 && box.top == 5) {
        // On a 200 x 150 display this gives left (200 - 550) >> 1 = -175 and top (150 - 120) >> 1
        // = 15. The box keeps its full size and may begin outside a display narrower than 550.
        box.left = (windowState.rcDisplay[2] - kCentredBoxWidth) >> 1;
        box.top = (windowState.rcDisplay[3] - kCentredBoxHeight) >> 1;
        box.right = box.left + kCentredBoxWidth;
        box.bottom = box.top + kCentredBoxHeight;
      } else {
        box = lw::SLWOutputStatistics::kCornerBox;
      }
      render();
      return 1;
    }
    default:
      PostToFrontend(windowState, lwos::WM_KEYDOWN, wParam, lParam);
      return 1;
  }
}

// Returns 1 when the message was consumed and 0 otherwise, also when there is no window or the
// agent is not in its started state. A context menu request returns straight from the switch, so
// the focus holder never sees it.
int CLWIA_DxDisplay::HandleWindowInput(uint32_t message, lwos::WPARAM wParam, lwos::LPARAM lParam) {
  if (window.hWnd == nullptr || LoadLifeState() != kLifeStarted) return 0;
  switch (message) {
    case lw::kWmNcLButtonDblClk:
      if ((lw::ViewWindowFlags(view()) & lw::kViewFrameMenuItem) != 0) return ToggleFrame();
      break;
    case lw::kWmContextMenu:
      return PostToFrontend(windowState, lw::WM_LW_OUTPUT_CONTEXTMENU,
                            reinterpret_cast<lwos::WPARAM>(window.hWnd), entityId)
                 ? 1
                 : 0;
    case lwos::WM_KEYDOWN:
      // The key's result is not used: after the operator action the same key still goes on to a
      // focus holder. With no holder the method returns 0 for a key.
      HandleFunctionKey(static_cast<uint32_t>(wParam), wParam, lParam);
      break;
    default:
      break;
  }
  if (inputFocus[0] != 0) {
    lw::SLWInputEvent event{};
    const uint32_t mask = static_cast<uint32_t>(inputFocus[1]);
    // A double click on the frame is not offered to the holder, even if the view does not allow
    // the frame to be toggled.
    if (message == lw::kWmNcLButtonDblClk ||
        lw::DecodeInputMessage(message, &event, DecodeBits(mask), wParam, lParam) != 1) {
      return 0;
    }
    // Must be read before queueing. Only an event that enters an empty queue starts publishing;
    // later ones are picked up by the message PublishInputEvent posts to itself while events
    // remain.
    const bool wasEmpty = window.input.events.Count() == 0;
    const int queued = lw::QueueInputEvent(&event, &window.input, window.hWnd,
                                           (mask & kFocusMaskKeys) != 0 ? 1 : 0);
    if (queued == 1 && wasEmpty) PublishInputEvent();
    return 1;
  }
  // Reached only without a focus holder, so double clicks in the client area toggle the frame only
  // while nobody holds the input.
  if (message != lwos::WM_LBUTTONDOWN) return 0;
  const uint32_t now = inputClock.load()();
  // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFF00 to 0x64 is
  // 356 ms. The limit is exclusive: presses at 3000 and 3499 make a double click, presses at 1000
  // and 1500 do not.
  const uint32_t since = now - lastLeftPress;
  const bool doubleClick =
      lastLeftPress != 0 && since < kDoubleClickMs && static_cast<int32_t>(since) >= 0;
  lastLeftPress = now;
  if (doubleClick && (lw::ViewWindowFlags(view()) & lw::kViewFrameMenuItem) != 0) {
    return ToggleFrame();
  }
  return 1;
}

bool CLWIA_DxDisplay::RouteWindowInput(uint32_t message, lwos::WPARAM wParam, lwos::LPARAM lParam) {
  switch (message) {
    case lw::kWmContextMenu:
    case lwos::WM_KEYUP:
    case lwos::WM_MOUSEMOVE:
    case lwos::WM_LBUTTONUP:
    case lwos::WM_RBUTTONUP:
    case lwos::WM_MBUTTONUP:
      // Tracking comes before the input is handled and regardless of its result, so the cursor
      // reappears even if the message is not consumed.
      TrackCursor();
      return HandleWindowInput(message, wParam, lParam) == 1;
    case lwos::WM_LBUTTONDOWN:
    case lwos::WM_RBUTTONDOWN:
    case lwos::WM_MBUTTONDOWN:
      OnMouseButtonDown();
      return HandleWindowInput(message, wParam, lParam) == 1;
    case lw::kWmNcLButtonDblClk:
    case lwos::WM_KEYDOWN:
    case lwos::WM_MOUSEWHEEL:
    case lw::WM_LW_OUTPUT_INPUT:
    case lwos::WM_SETFOCUS:
      return HandleWindowInput(message, wParam, lParam) == 1;
    case lwos::WM_MOUSEHOVER:
      OnMouseHover();
      return true;
    case lwos::WM_MOUSELEAVE:
      // Leaving drops both tracking bits, so the next move arms them afresh. The kill focus
      // message passed on below gives a focus holder the chance to learn that the pointer has
      // gone.
      window.fTrackActive = 0;
      if ((lw::ViewShowFlags(view()) & lw::kShowCursorHidden) == 0) ShowCursorExactly();
      HandleWindowInput(lwos::WM_KILLFOCUS, 0, 0);
      return true;
    default:
      return false;
  }
}

// Writes the oldest queued event to the holder's data set. Returns 1 when it was written or the
// attempt was posted again, 0 for an empty queue and -1 on failure.
int CLWIA_DxDisplay::PublishInputEvent() {
  lw::SLWInputEvent* oldest = window.input.events.At(0);
  if (oldest == nullptr) return 0;
  const auto retry = [this]() {
    int postError = 0;
    CLWAgent::PostMessage(this, kAgentMsgPublishInput, 0, &postError, lw::kInfiniteTimeout);
    return 1;
  };
  if (pUciLink == nullptr) return -1;
  if (pUciLink->IsLocked()) return retry();
  // The zero timeout keeps the output's thread from waiting for a slow reader. A busy data set
  // leads to a new attempt through the queue, and further input can gather in the meantime.
  const int locked = pUciLink->Lock(2, 0);
  if (locked == 0) return retry();
  if (locked != 1) return -1;
  const int written = pUciLink->Write(kChannelInputEvent, oldest);
  pUciLink->Unlock();
  // The event leaves the queue only after a successful write, because oldest points into the queue
  // and a failed write must not lose it.
  if (written != 1 || window.input.events.PopFront(1) != 1) return -1;
  if (window.input.events.Count() > 0) retry();
  return 1;
}

// Expects the link already locked and releases that lock itself, whether or not the read succeeds.
// The result goes into a local definition first, so if the display is absent the method returns -1
// and the agent keeps the definition it had.
int CLWIA_DxDisplay::TakeWindowDefinition(CLWInterOb* link) {
  SLWOutputWindowDef definition;
  definition.Reset();
  int read = 0;
  if (link != nullptr && link->IsLocked()) {
    SLWResourceAccess access;
    access.tOperation = kResourceCopy;
    access.iResource = lw::ViewDisplayId(view());
    access.idHolder = entityId;
    access.agent = this;
    access.data = &definition;
    read = link->Read(kChannelDisplayResource, &access);
    link->Unlock();
  }
  if (read != 1 || definition.bPresent == 0) return -1;
  windowDefinition.CopyFrom(definition);
  // The device record is derived from the copy just stored, so the two change together.
  windowDefinition.ToDeviceInfo(&deviceInfo);
  return 1;
}

}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {

// The slots from the latest read and those from the last layer comparison. They live behind a
// pointer with its own deleter, defined here where the type is complete.
struct CLWIA_DxDisplay::BoardSlots {
  ContentImageSlotArray current;
  ContentImageSlotArray previous;
};

void CLWIA_DxDisplay::BoardSlotsDelete::operator()(BoardSlots* slots) const {
  delete slots;
}

// Sends one request to the board under a single lock and returns 1 if the board took it. Each
// failure after locking discards the notification before unlocking, so readers are not woken for
// nothing.
int CLWIA_DxDisplay::WriteBoardRequest(int32_t kind, const lw::SLWArray<int32_t>* ids,
                                       bool readSlots) {
  if (pBoardLink == nullptr || pBoardLink->Lock(3, timeout) != 1) return 0;
  SLWContentSelection request;
  request.operation = kind;
  // Only subscribing and claiming name a display; the other requests carry -1 and are identified
  // by the agent alone.
  request.idContent =
      kind == kContentSubscribe || kind == kContentClaim ? lw::ViewDisplayId(view()) : -1;
  request.pAgent = this;
  if (ids != nullptr && request.vIds.Assign(*ids) != 1) {
    pBoardLink->DiscardNotify();
    pBoardLink->Unlock();
    return 0;
  }
  if (pBoardLink->Write(kChannelContentSelection, &request) != 1) {
    // Nothing changed on the board: nobody is woken.
    pBoardLink->DiscardNotify();
    pBoardLink->Unlock();
    return 0;
  }
  if (readSlots) {
    if (!boardSlots) boardSlots.reset(new BoardSlots);
    // Read under the same lock as the write, so the slots show the result of this request before
    // another agent can change them. A failed read becomes an empty list, while the request itself
    // still counts as done.
    if (pBoardLink->Read(kChannelContentImageSlots, &boardSlots->current) != 1) {
      boardSlots->current.count = 0;
    }
  }
  pBoardLink->Unlock();
  return 1;
}

// Repeating the current state returns 1 without a new request. A null boardCapture means that no
// capture is on.
int CLWIA_DxDisplay::SetBoardCapture(int32_t boardId, int32_t on) {
  if (boardId < 0 || pBoardLink == nullptr || pBoardLink->pDataSet == nullptr ||
      boardId != pBoardLink->pDataSet->entityId) {
    return 0;
  }
  if (on == 0) {
    if (boardCapture == nullptr) return 1;
    // The pointer is cleared only after the board has accepted the release; on failure it stays,
    // so the release can be tried again.
    if (WriteBoardRequest(kContentRelease, nullptr, false) != 1) return 0;
    boardCapture = nullptr;
    return 1;
  }
  if (boardCapture != nullptr) return 1;
  if (WriteBoardRequest(kContentClaim, nullptr, true) != 1) return 0;
  const ContentImageSlotArray& slots = boardSlots->current;
  for (int32_t i = 0; i < slots.count; ++i) {
    // A claim alone is not enough: the slot must belong to this agent and already have an image.
    if (slots.data[i].idAgent == entityId && slots.data[i].pImage != nullptr) {
      boardCapture = slots.data[i].pImage;
      int postError = 0;
      CLWAgent::PostMessage(this, lw::kAgentMsgRender, 0, &postError, lw::kInfiniteTimeout);
      return 1;
    }
  }
  // The own slot did not appear: the claim is withdrawn at once.
  WriteBoardRequest(kContentRelease, nullptr, false);
  return 0;
}

// Returns 0 if this output follows no colour layers, 1 if the change concerns another board or was
// handled, and -1 if locking, reading or rendering failed.
int CLWIA_DxDisplay::OnContentBoardChanged(int32_t boardId) {
  if (contentJob.tKind != kContentKindColourLayers || colourLayerIds.count <= 0 || boardId < 0)
    return 0;
  if (pBoardLink == nullptr || pBoardLink->pDataSet == nullptr ||
      boardId != pBoardLink->pDataSet->entityId) {
    return 1;
  }
  SLWLinkHold hold;
  if (hold.Lock(pBoardLink, 1, timeout) != 1) return -1;
  if (!boardSlots) boardSlots.reset(new BoardSlots);
  if (pBoardLink->Read(kChannelContentImageSlots, &boardSlots->current) != 1) return -1;
  bool changed = false;
  // Runs while the board is still locked, since the callback renders from the images the slots
  // point to.
  const int followed = FollowBoardLayers(
      boardSlots->current, boardSlots->previous, colourLayerIds,
      [this](int32_t layer, const lw::SLWImage* image) {
        // Successive layers start three render slots apart: layer 0 at the first colour layer
        // slot, layer 2 six further on.
        return RenderColourLayer(image, kFirstColourLayerSlot + 3 * layer);
      },
      &changed);
  // The slots just read become the basis for the next comparison, and the old array is reused for
  // the next read.
  boardSlots->current.Swap(boardSlots->previous);
  hold.Unlock();
  if (followed != 1) return -1;
  if (changed && bOwnWindow != 0) {
    int postError = 0;
    CLWAgent::PostMessage(this, lw::kAgentMsgRender, 1, &postError, lw::kInfiniteTimeout);
  }
  return 1;
}

// The flag changes only after the board has accepted the request, so a failed call can simply be
// repeated.
int CLWIA_DxDisplay::RegisterBoardLayers(const lw::SLWArray<int32_t>* layers,
                                         int32_t registerSwitch) {
  if (registerSwitch == 0) {
    if (bBoardLayersSubscribed == 0) return 1;
    if (WriteBoardRequest(kContentUnsubscribe, nullptr, false) != 1) return 0;
    bBoardLayersSubscribed = 0;
    return 1;
  }
  // An existing subscription is kept and the given layers are not looked at; a different set takes
  // effect only after unsubscribing first.
  if (bBoardLayersSubscribed != 0) return 1;
  if (layers == nullptr || layers->count <= 0) return 0;
  if (WriteBoardRequest(kContentSubscribe, layers, false) != 1) return 0;
  // The next board change treats every layer's slot as changed.
  if (boardSlots) boardSlots->previous.count = 0;
  bBoardLayersSubscribed = 1;
  return 1;
}

}  // namespace LWRunTimeEnvironement
