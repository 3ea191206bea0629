/*
 * Keeps one context for each presenter interaction, with its bindings, at most one presenter
 * window and a slot for each group of adjust dialogs, and a list that owns the contexts. Core data
 * reaches a context through OnInteractionData, which re-reads the member before telling the window
 * or dialog concerned. Adjust dialogs run modally inside RunAdjustDialog, so a context can be
 * removed while that call is still on the stack. The list then releases it and parks it in
 * retired_ until its slots are empty, when the hook called by RunAdjustDialog deletes it.
 */
#include "desk/presenter/presenter_context.h"

#include <QPointer>
#include <new>

#include "desk/adjust/calib_blend_adjust.h"
#include "desk/presenter/presenter_control.h"

namespace lumadesk {

namespace {

// Templates of the two presenter windows.
constexpr int kPlaylistTemplate = 55163;
constexpr int kLiveInputTemplate = 1135;
constexpr uint32_t kListEntrySelected = 0;

// Hides (0) or shows and raises (5) one window; 1 for a window.
int ShowOneWindow(QWidget* window, int mode) {
  // Changing a window flag hides a visible Qt window, so stay-on-top is set only on the path where
  // the window is hidden and about to be shown. Modes other than 0 and 5 change nothing but still
  // give 1.
  if (window == nullptr) return 0;
  if (window->isVisible()) {
    if (mode == 0) {
      window->hide();
    } else if (mode == 5) {
      window->raise();
      window->activateWindow();
    }
  } else if (mode == 5) {
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window->show();
    window->raise();
    window->activateWindow();
  }
  return 1;
}

// Ends the loop of a dialog that runs modally in a slot (its opener owns the object and clears
// the slot once the loop has returned, so the context is not idle until then). A dialog whose
// window is not up yet (its modal loop still being set up) cannot be ended: 0.
int CloseSlotDialog(QDialog* dialog) {
  if (dialog == nullptr) return 1;
  if (!dialog->isVisible()) return 0;
  dialog->done(0);
  return 1;
}

}  // namespace

// --- the context ---------------------------------------------------------------------------------

CPresenterContext::CPresenterContext() {
  ResetContextState();
}

// The flag goes down before the release, so a RunAdjustDialog call that outlives this context
// knows not to touch its members.
CPresenterContext::~CPresenterContext() {
  *alive_ = false;
  ReleaseContext();
}

void CPresenterContext::ResetContextState() {
  showMode = 0;
  windowKind = kPresenterWindowNone;
  source = -1;
}

// The process id is taken over only after the binding succeeded.
int CPresenterContext::Bind(const SLWPresenterBegin& begin) {
  if (presenter.BindWithSlot(begin.interactionId, begin.processId) != 1) return 0;
  processId_ = begin.processId;
  return 1;
}

// A slot counts as busy until RunAdjustDialog clears it, even when its dialog is already closed.
// Deletion of a removed context hangs on this answer.
bool CPresenterContext::IsContextIdle() const {
  if (window_ != nullptr) return false;
  for (QDialog* dialog : dialogs_) {
    if (dialog != nullptr) return false;
  }
  return true;
}

bool CPresenterContext::HasWarpGrid() const {
  return HasAdjustBinding() && adjust.members[0]->IsOfType(7, false);
}

bool CPresenterContext::HasShowModeList() const {
  return IsContextBound() && presenter.members[kPresenterShowModeList]->IsOfType(6, true);
}

// Has three results: -1 without a usable channel list, 0 when another kind or nothing is selected,
// 1 on a match. Callers must not read -1 as "not selected".
int CPresenterContext::IsChannelKind(int32_t kind) const {
  const SLWUMA_GUICtrlData& list = *presenter.members[kPresenterChannels];
  if (!list.IsOfType(6, true)) return -1;
  const int32_t selected = list.GetFirstSelectedListItem();
  if (selected < 0) return 0;
  return ListEntryWord(list, static_cast<uint32_t>(selected), kListEntryValue) == kind ? 1 : 0;
}

// Leaves exactly one entry selected, the first of the wanted kind. For kinds 1, 2, 1 with the
// second selected, asking for 1 gives the flags 1, 0, 0 and one send. If the kind is absent, the
// selection is cleared, sent if that changed anything, and the result is 0.
int CPresenterContext::SelectChannelKind(int32_t kind) {
  SLWUMA_GUICtrlData& list = presenter.Member(kPresenterChannels);
  if (!IsContextBound() || !list.IsOfType(6, true)) return -1;
  bool found = false;
  bool changed = false;
  const uint32_t count = ListEntryCount(list);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* entry = list.GetListItem(i);
    const int32_t selected = BufferInt(entry, kListEntrySelected);
    if (!found && BufferInt(entry, kListEntryValue) == kind) {
      found = true;
      if (selected == 0) {
        PutBufferInt(entry, kListEntrySelected, 1);
        changed = true;
      }
    } else if (selected != 0) {
      PutBufferInt(entry, kListEntrySelected, 0);
      changed = true;
    }
  }
  if (changed && presenter.SendMember(kPresenterChannels) != 1) return -1;
  return found ? 1 : 0;
}

int CPresenterContext::CreatePresenterWindow(int kind, QWidget* parent, lwos::HWND owner,
                                             const QIcon& icon, int dock,
                                             const QString& registryPath, bool disable) {
  if (window_ != nullptr) return 0;
  int templateId = 0;
  if (kind == kPresenterWindowPlaylist) {
    // Only a 0 from IsChannelKind leads to a selection; -1 (no list) lets the window open. The
    // playlist needs its entry to exist, whereas live input below also accepts a list without one
    // and fails only on -1.
    if (IsChannelKind(kind) == 0 && SelectChannelKind(kind) != 1) return -1;
    templateId = kPlaylistTemplate;
  } else if (kind == kPresenterWindowLiveInput) {
    if (IsChannelKind(kind) == 0 && SelectChannelKind(kind) == -1) return -1;
    templateId = kLiveInputTemplate;
  } else {
    return 0;
  }
  auto* window = new (std::nothrow)
      CLWPresenterChannelDlg_Super(&presenter, &adjust, templateId, icon, dock, owner, parent);
  if (window == nullptr) return -1;
  window_ = window;
  windowKind = kind;
  // Must precede the dialog's initialisation, because RestorePlacement reads the values under this
  // path.
  if (!registryPath.isEmpty()) window->SetRegistryPath(registryPath.left(260));
  window->setWindowTitle(kind == kPresenterWindowPlaylist ? QStringLiteral("Playlist")
                                                          : QStringLiteral("Live input"));
  window->show();
  // Without a native window the creation is undone. The members are cleared before the delete so
  // that nothing called during destruction finds the dying window.
  if (window->windowHandle() == nullptr) {
    windowKind = kPresenterWindowNone;
    window_ = nullptr;
    delete window;
    return -1;
  }
  if (disable) window->setEnabled(false);
  // Docked once more after show(), since Qt's frame geometry includes the title bar and borders
  // only once the window is on screen.
  if (window->DockState() == 1) DockPresenterWindow(nullptr);
  return 1;
}

// Detaches the window before deleting it, so a call coming back into this context meanwhile sees
// none. The window's destructor saves its placement.
int CPresenterContext::ClosePresenterWindow() {
  if (window_ == nullptr) return 0;
  CLWPresenterChannelDlg_Super* window = window_;
  window_ = nullptr;
  windowKind = kPresenterWindowNone;
  delete window;
  return 1;
}

int CPresenterContext::ForwardPlayPauseKey() {
  return window_ != nullptr ? window_->OnPlayPauseKey() : 0;
}

void CPresenterContext::ForwardStopKey() {
  if (window_ != nullptr) window_->OnStopKey();
}

// Returns 1 only when the button ended up enabled; 0 also stands for no window.
int CPresenterContext::RefreshPresenterShowMode(int flag) {
  return window_ != nullptr ? window_->UpdateShowModeButton(flag) : 0;
}

int CPresenterContext::DockPresenterWindow(const QRect* mainWindow) {
  return window_ != nullptr ? window_->DockToParent(mainWindow) : 0;
}

int CPresenterContext::ShowContextWindows(int mode, const QRect* mainWindow) {
  if (window_ != nullptr) ShowOneWindow(window_, mode);
  for (QDialog* dialog : dialogs_) {
    if (dialog != nullptr) ShowOneWindow(dialog, mode);
  }
  if (mode == 5) DockPresenterWindow(mainWindow);
  return 1;
}

// Blend and warp-blend share one slot, so only one of the two can be open in a context at a time.
CPresenterContext::AdjustSlot CPresenterContext::SlotOf(AdjustKind kind) {
  switch (kind) {
    case kOutputOptions:
      return kSlotOutputOptions;
    case kCompound:
      return kSlotCompound;
    default:
      return kSlotBlend;
  }
}

// The binding test comes first because the member types mean nothing without it. Output options
// need the binding alone.
bool CPresenterContext::MeetsPrecondition(AdjustKind kind) const {
  if (!HasAdjustBinding()) return false;
  switch (kind) {
    case kBlend:
      return adjust.members[3]->IsOfType(17, false);
    case kWarpBlend:
      return adjust.members[2]->IsOfType(9, true) && adjust.members[3]->IsOfType(17, false);
    case kCompound:
      return adjust.members[4]->IsOfType(18, true);
    default:
      return true;
  }
}

// Blocks until the dialog closes. Error 13 means the precondition failed, 41 that the slot is
// taken, 0 that the dialog ran. The caller owns the dialog; the slot only refers to it.
int CPresenterContext::RunAdjustDialog(AdjustKind kind, QDialog& dialog, int* error) {
  auto fail = [error](int code) {
    if (error != nullptr) *error = code;
    return 0;
  };
  if (!MeetsPrecondition(kind)) return fail(13);
  QDialog*& slot = dialogs_[SlotOf(kind)];
  if (slot != nullptr) return fail(41);
  slot = &dialog;
  // The context can end while the dialog runs: the registry then retires it (never deletes it
  // while the slot holds the dialog), or deletes it after closing the dialog.
  const std::weak_ptr<bool> alive = alive_;
  dialog.exec();
  if (error != nullptr) *error = 0;
  // The slot is a reference into this context, so neither it nor another member may be used until
  // the flag shows that the context survived the loop.
  const auto still = alive.lock();
  if (!still || !*still) return 1;
  if (slot == &dialog) slot = nullptr;
  // A context retired while the dialog ran goes now that it is idle; the registry's hook may
  // delete this context, so nothing of it is touched after it.
  if (retiredHook_ && IsContextIdle()) {
    // The hook is copied because running it can destroy this context, and retiredHook_ with it,
    // while the function is still executing.
    const std::function<void()> hook = retiredHook_;
    hook();
  }
  return 1;
}

// The precondition is tested before the dialog is built on the adjust binding; RunAdjustDialog
// tests it again for its own callers.
int CPresenterContext::OpenBlendAdjust(QWidget* parent, int* error) {
  if (!MeetsPrecondition(kBlend)) {
    if (error != nullptr) *error = 13;
    return 0;
  }
  CLumacoreClientCalibBlendAdjust dialog(&adjust, parent);
  return RunAdjustDialog(kBlend, dialog, error);
}

int CPresenterContext::OpenWarpBlendAdjust(QWidget* parent, int* error) {
  if (!MeetsPrecondition(kWarpBlend)) {
    if (error != nullptr) *error = 13;
    return 0;
  }
  CLumacoreClientCalibWarpBlendAdjust dialog(&adjust, parent);
  return RunAdjustDialog(kWarpBlend, dialog, error);
}

// Tries every slot even after one could not be closed. A 1 means the loops were told to end, not
// that the slots are empty: each is cleared when its RunAdjustDialog call resumes.
int CPresenterContext::CloseAdjustWindows() {
  bool all = true;
  for (QDialog* dialog : dialogs_) {
    if (CloseSlotDialog(dialog) != 1) all = false;
  }
  return all ? 1 : 0;
}

int CPresenterContext::CloseContextWindows() {
  ClosePresenterWindow();
  return CloseAdjustWindows();
}

// Returns 0 for a foreign id and -1 when a dialog could not be ended. The binding is freed in both
// remaining cases, after the dialogs built on it were told to close.
int CPresenterContext::OnAdjustEnded(int32_t id) {
  if (id < 0 || id != adjust.GetInteractionId()) return 0;
  const int closed = CloseAdjustWindows();
  adjust.Free();
  return closed == 1 ? 1 : -1;
}

// Runs twice for a removed context, first from the list and then from the destructor, so every
// step here has to bear repetition.
void CPresenterContext::ReleaseContext() {
  CloseContextWindows();
  presenter.Free();
  adjust.Free();
  processId_ = -1;
  ResetContextState();
}

// Kind 0 addresses the presenter binding, kind 1 the adjust binding. The result is 1 when handled,
// 0 when there was no taker and -1 when the re-read failed or the window did not take it.
int CPresenterContext::OnInteractionData(int32_t kind, int32_t id, int32_t member) {
  if (kind == 0 && IsPresenterId(id)) {
    if (presenter.FetchMember(member) != 1) return -1;
    // The member has been re-read by now, so a window created later starts from current data.
    if (window_ == nullptr) return 0;
    return window_->OnControlDataChanged(member) != 0 ? 1 : -1;
  }
  if (kind == 1 && IsContextBound() && id >= 0 && id == adjust.GetInteractionId()) {
    if (adjust.FetchMember(member) != 1) return -1;
    QDialog* dialog = nullptr;
    if (member == 2 || member == 3 || member == 5) {
      // The colour and blending window refills its controls from the re-read member.
      auto* blend = qobject_cast<CCalibBlendAdjustBase*>(dialogs_[kSlotBlend]);
      if (blend != nullptr && blend->isVisible()) blend->OnAdjustDataChanged();
      return 1;
    }
    // The other dialogs re-read what they show when they run (their refresh is their own).
    if (member == 4) dialog = dialogs_[kSlotCompound];
    if (member == 0) dialog = dialogs_[kSlotOutputOptions];
    if (dialog != nullptr) dialog->update();
    return 1;
  }
  return 0;
}

// --- the registry --------------------------------------------------------------------------------

CPresenterContextList::~CPresenterContextList() {
  // Forced, because a retired context's hook points back to this list and must not outlive it.
  ClearContexts(true);
}

// Errors are 5 for a bad id or kind, 41 for an id known under the same process, 13 under another
// one, 37 for no memory and 48 for a failed bind or fetch. A context enters the list only when
// complete, and the current selection is left alone.
CPresenterContext* CPresenterContextList::CreateContext(const SLWPresenterBegin& begin,
                                                        bool fetchAll, int* error) {
  auto fail = [error](int code) -> CPresenterContext* {
    if (error != nullptr) *error = code;
    return nullptr;
  };
  if (begin.interactionId < 0 || begin.kind != 0) return fail(5);
  if (const CPresenterContext* known = FindByPresenterId(begin.interactionId)) {
    return fail(known->ProcessId() == begin.processId ? 41 : 13);
  }
  std::unique_ptr<CPresenterContext> context(new (std::nothrow) CPresenterContext);
  if (context == nullptr) return fail(37);
  if (context->Bind(begin) != 1 || (fetchAll && context->presenter.FetchAll() != 1)) {
    return fail(48);
  }
  contexts_.push_back(std::move(context));
  if (error != nullptr) *error = 0;
  // The pointer stays valid while the vector grows, as the vector holds owning pointers and not
  // the contexts themselves.
  return contexts_.back().get();
}

CPresenterContext* CPresenterContextList::GetCurrentContext() const {
  if (current_ < 0 || static_cast<size_t>(current_) >= contexts_.size()) return nullptr;
  return contexts_[static_cast<size_t>(current_)].get();
}

// A negative index picks the first filled entry. On failure the previous selection stays in force.
int CPresenterContextList::SelectByIndex(int index) {
  if (index < 0) {
    for (size_t i = 0; i < contexts_.size(); ++i) {
      if (contexts_[i] != nullptr) return current_ = static_cast<int>(i);
    }
    return -1;
  }
  if (static_cast<size_t>(index) >= contexts_.size() ||
      contexts_[static_cast<size_t>(index)] == nullptr) {
    return -1;
  }
  return current_ = index;
}

int CPresenterContextList::IndexOfContext(const CPresenterContext* context) const {
  if (context == nullptr) return -1;
  for (size_t i = 0; i < contexts_.size(); ++i) {
    if (contexts_[i].get() == context) return static_cast<int>(i);
  }
  return -1;
}

CPresenterContext* CPresenterContextList::FindByWindow(const QWidget* window) const {
  if (window == nullptr) return nullptr;
  for (const auto& context : contexts_) {
    if (context != nullptr && context->PresenterWindow() == window) return context.get();
  }
  return nullptr;
}

CPresenterContext* CPresenterContextList::FindByAdjustId(int32_t id) const {
  if (id <= 0) return nullptr;
  for (const auto& context : contexts_) {
    if (context != nullptr && context->AdjustId() == id) return context.get();
  }
  return nullptr;
}

CPresenterContext* CPresenterContextList::FindByPresenterId(int32_t id) const {
  if (id <= 0) return nullptr;
  for (const auto& context : contexts_) {
    if (context != nullptr && context->IsPresenterId(id)) return context.get();
  }
  return nullptr;
}

// A released context cannot match: its process id is -1, and ids of 0 or less are turned away.
CPresenterContext* CPresenterContextList::FindByProcessId(int32_t process) const {
  if (process <= 0) return nullptr;
  for (const auto& context : contexts_) {
    if (context != nullptr && context->IsContextBound() && context->ProcessId() == process) {
      return context.get();
    }
  }
  return nullptr;
}

// Keeps current_ on the same context: with current_ at 2, removing 0 makes it 1, removing 2 makes
// it -1 and removing 3 leaves it.
void CPresenterContextList::RemoveAt(size_t index) {
  const int at = static_cast<int>(index);
  if (at < current_) {
    --current_;
  } else if (at == current_) {
    current_ = -1;
  }
  std::unique_ptr<CPresenterContext> context = std::move(contexts_[index]);
  // The entry leaves the list before the release, so lookups made while its windows close no
  // longer find it.
  contexts_.erase(contexts_.begin() + static_cast<std::ptrdiff_t>(index));
  if (context == nullptr) return;
  context->ReleaseContext();
  // A filled slot means a RunAdjustDialog call is still on the stack and will return into this
  // context, so ownership moves to the retired list instead of ending here.
  if (!context->IsContextIdle()) RetireContext(context.release());
}

int CPresenterContextList::RemoveByPresenterId(int32_t id) {
  PurgeRetired(false);
  if (id < 0) return 0;
  for (size_t i = 0; i < contexts_.size(); ++i) {
    if (contexts_[i] != nullptr && contexts_[i]->PresenterId() == id) {
      RemoveAt(i);
      return 1;
    }
  }
  return 0;
}

// The index stands still after a removal because the next entry slides into its place. For
// processes 7, 7, 9, removing 7 takes index 0 twice and returns 2. Empty entries are dropped and
// counted too.
int CPresenterContextList::RemoveByProcessId(int32_t process) {
  PurgeRetired(false);
  if (process < 0) return 0;
  int removed = 0;
  for (size_t i = 0; i < contexts_.size();) {
    if (contexts_[i] == nullptr || contexts_[i]->ProcessId() == process) {
      RemoveAt(i);
      ++removed;
    } else {
      ++i;
    }
  }
  return removed;
}

// Entries are emptied in place and the vector cleared afterwards, which keeps the loop's iterators
// valid. With force, a context is deleted even if a dialog still fills a slot; RunAdjustDialog
// then learns of it through alive_.
void CPresenterContextList::ClearContexts(bool force) {
  for (auto& entry : contexts_) {
    std::unique_ptr<CPresenterContext> context = std::move(entry);
    if (context == nullptr) continue;
    context->ReleaseContext();
    if (!force && !context->IsContextIdle()) RetireContext(context.release());
  }
  contexts_.clear();
  PurgeRetired(force);
  current_ = -1;
}

void CPresenterContextList::PurgeRetired(bool force) {
  bool all = true;
  for (auto& context : retired_) {
    if (context == nullptr) continue;
    if (force || context->IsContextIdle()) {
      // This can delete the very context whose RunAdjustDialog called the hook. The entry stays as
      // null, and the vector is cleared only when no context is left in it.
      context.reset();
    } else {
      all = false;
    }
  }
  if (!retired_.empty() && (force || all)) retired_.clear();
}

// Installs the hook that brings the context back to PurgeRetired once its last dialog has
// returned. Null entries left by an earlier purge are reused before the vector grows.
void CPresenterContextList::RetireContext(CPresenterContext* context) {
  context->retiredHook_ = [this] { PurgeRetired(false); };
  for (auto& slot : retired_) {
    if (slot == nullptr) {
      slot.reset(context);
      return;
    }
  }
  retired_.emplace_back(context);
}

// The count returned is the length of the list, not the number of windows moved.
int CPresenterContextList::DockAll(const QRect* mainWindow) {
  for (const auto& context : contexts_) {
    if (context != nullptr) context->DockPresenterWindow(mainWindow);
  }
  return static_cast<int>(contexts_.size());
}

int CPresenterContextList::ShowAll(int mode, const QRect* mainWindow) {
  // Retired contexts are included because their dialogs may still be on screen.
  for (const auto* list : {&contexts_, &retired_}) {
    for (const auto& context : *list) {
      if (context != nullptr) context->ShowContextWindows(mode, mainWindow);
    }
  }
  return 1;
}

// The first context gets the bare prefix: "show" gives show.xml for index 0 and show2.xml for
// index 2.
std::u16string CPresenterContextList::PlaylistFileName(const QString& prefix, size_t index) {
  const QString name = index == 0 ? QStringLiteral("%1.xml").arg(prefix)
                                  : QStringLiteral("%1%2.xml").arg(prefix).arg(index);
  return name.left(259).toStdU16String();
}

// The file name comes from the context's present place in the list, so it finds the file
// SavePlaylists wrote only if that place is unchanged. 0 means nothing was asked for, -1 that the
// request failed.
int CPresenterContextList::LoadPlaylist(CPresenterContext* context, const QString& prefix) {
  if (context == nullptr || prefix.isEmpty()) return 0;
  const int index = IndexOfContext(context);
  if (index < 0 || !context->presenter.IsBound() ||
      !context->presenter.members[kPresenterPlaylist]->IsOfType(60, false)) {
    return 0;
  }
  return SendPlaylistFileRequest(context->presenter,
                                 PlaylistFileName(prefix, static_cast<size_t>(index)), true) == 1
             ? 1
             : -1;
}

// Contexts without a playlist are skipped but keep their number: with playlists at 0 and 2, no
// file is requested for 1. One failed request does not stop the others; it only turns the result
// into -1.
int CPresenterContextList::SavePlaylists(const QString& prefix) {
  if (prefix.isEmpty()) return 0;
  bool failed = false;
  for (size_t i = 0; i < contexts_.size(); ++i) {
    CPresenterContext* context = contexts_[i].get();
    if (context == nullptr || !context->presenter.IsBound() ||
        !context->presenter.members[kPresenterPlaylist]->IsOfType(60, false)) {
      continue;
    }
    if (SendPlaylistFileRequest(context->presenter, PlaylistFileName(prefix, i), false) != 1) {
      failed = true;
    }
  }
  return failed ? -1 : 1;
}

}  // namespace lumadesk
