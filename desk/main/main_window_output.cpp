// The output windows' context menu (built here, shown by the output window, its choice carried
// out here) and the core's interaction updates.
#include <algorithm>
#include <initializer_list>

#include "core/api/frontend_messages.h"
#include "desk/main/main_window.h"
#include "platform/os/messages.h"

namespace lumadesk {
namespace {

// Items of the output menu "On projector".
constexpr uint32_t kOutputShowUi = 53421;
constexpr uint32_t kOutputShowModeOff = 53425;
constexpr uint32_t kOutputFrameCounter = 53426;
constexpr uint32_t kOutputMaximized = 53429;
constexpr uint32_t kOutputPlayPause = 53430;
constexpr uint32_t kOutputStop = 53431;
constexpr uint32_t kOutputNextItem = 53432;
constexpr uint32_t kOutputPreviousItem = 53433;
constexpr uint32_t kOutputAddMediaFile = 53434;
constexpr uint32_t kOutputLoadPlaylist = 53436;
constexpr uint32_t kOutputSavePlaylist = 53437;
constexpr uint32_t kOutputCounterPosition = 53438;
constexpr uint32_t kOutputPlaylistInterface = 53439;
constexpr int32_t kProfileFilePlayer = 2;

lw::SLWOutputMenu OutputMenuTemplate() {
  lw::SLWOutputMenu popup;
  for (uint32_t id : {kOutputShowUi, kOutputMaximized, kOutputFrameCounter, kOutputCounterPosition,
                      lw::kMenuSeparator, kOutputShowModeOff, lw::kMenuSeparator, kOutputPlayPause,
                      kOutputStop, kOutputNextItem, kOutputPreviousItem, lw::kMenuSeparator,
                      kOutputAddMediaFile, kOutputAddMediaFile + 1, kOutputLoadPlaylist,
                      kOutputSavePlaylist, kOutputPlaylistInterface}) {
    popup.items.push_back({id, 0});
  }
  lw::SLWOutputMenu menu;
  menu.subMenus.push_back(std::move(popup));
  return menu;
}

// Removes the item, and with it the separator right above it when asked.
void RemoveItem(lw::SLWOutputMenu& popup, uint32_t id, bool separatorAbove) {
  auto& items = popup.items;
  const auto at = std::find_if(items.begin(), items.end(),
                               [id](const lw::SLWOutputMenuItem& item) { return item.id == id; });
  if (at == items.end()) return;
  if (separatorAbove && at != items.begin() && (at - 1)->id == lw::kMenuSeparator) {
    items.erase(at - 1, at + 1);
  } else {
    items.erase(at);
  }
}

// The presenter command each output menu item stands for (0: the output window's own item).
int PresenterCommandOf(uint32_t item) {
  switch (item) {
    case kOutputShowModeOff:
      return 33306;
    case kOutputPlayPause:
      return 33302;
    case kOutputStop:
      return 33305;
    case kOutputNextItem:
      return 33303;
    case kOutputPreviousItem:
      return 33304;
    case kOutputPlaylistInterface:
      return 33307;
    default:
      return 0;
  }
}

}  // namespace

void CLumacoreClientDlg::UpdateOutputMenu(lw::SLWOutputMenu& popup) const {
  // The playlist's items need the playlist presenter window of the current core process.
  const CPresenterContext* context = presenters_.GetCurrentContext();
  const bool playlistWindow = context != nullptr && context->HasPresenterWindow() &&
                              context->windowKind == kPresenterWindowPlaylist;
  if (!playlistWindow) {
    for (uint32_t id = kOutputPlayPause; id <= kOutputSavePlaylist; ++id) {
      RemoveItem(popup, id, id == kOutputPlayPause || id == kOutputAddMediaFile);
    }
  }
  if (guiProfile_ != kProfileFilePlayer) {
    RemoveItem(popup, kOutputPlaylistInterface, false);
  } else if (context == nullptr || context->HasPresenterWindow()) {
    popup.SetItemState(kOutputPlaylistInterface, lw::kMfsGrayed);
  }
}

int CLumacoreClientDlg::OnOutputContextMenu(lwos::HWND output) {
  if (output == nullptr) return 0;
  auto menu = std::make_unique<lw::SLWOutputMenu>(OutputMenuTemplate());
  UpdateOutputMenu(menu->subMenus.front());
  if (!lwos::PostMessage(output, lw::WM_LW_OUTPUT_MENU, reinterpret_cast<lwos::WPARAM>(menu.get()),
                         reinterpret_cast<lwos::LPARAM>(FrontendHandle()))) {
    return 0;
  }
  outputMenus_.push_back(std::move(menu));
  return 1;
}

int CLumacoreClientDlg::OnOutputCommand(lw::SLWOutputMenu* menu, uint32_t item) {
  // Only a menu this window handed out is freed: the handle comes from another window.
  const auto held = std::find_if(outputMenus_.begin(), outputMenus_.end(),
                                 [menu](const auto& own) { return own.get() == menu; });
  if (held == outputMenus_.end()) return 0;
  outputMenus_.erase(held);
  if (const int command = PresenterCommandOf(item); command != 0) {
    OnCommand(command);
    return 1;
  }
  if (item >= kOutputAddMediaFile && item <= kOutputSavePlaylist) {
    // The playlist is the current core process's presenter window's.
    CPresenterContext* context = presenters_.GetCurrentContext();
    CLWPresenterChannelDlg_Super* presenter =
        context != nullptr ? context->PresenterWindow() : nullptr;
    if (presenter == nullptr) return 1;
    if (item == kOutputAddMediaFile) presenter->OnAddMediaFiles();
    if (item == kOutputAddMediaFile + 1) presenter->OnAddImageSequence();
    if (item == kOutputLoadPlaylist) presenter->OnLoadPlaylist();
    if (item == kOutputSavePlaylist) presenter->OnSavePlaylist();
    return 1;
  }
  return 0;
}

int CLumacoreClientDlg::OnInteractionUpdate(int32_t type, int32_t member, int32_t id) {
  if (type >= 28 && type <= 34) return 1;
  if (type >= 35) return 0;
  if (type >= 8) {
    auto* step = qobject_cast<CCalibDialog*>(held_[kHeldSingleClientStep].data());
    return step != nullptr ? step->OnInteractUpdate(SLWInteractMsg{id, member, type}) : 0;
  }
  switch (type) {
    case 1:
      // Member 0: the core has taken the last virtual-canvas change, whose control is not part
      // of the shell either.
      (void)member;
      return 1;
    case 0:
    case 2:
    case 3:
    case 5:
      return 1;
    default:
      return 0;
  }
}

}  // namespace lumadesk
