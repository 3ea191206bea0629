#pragma once
// The presenter GUI of the core processes that present. Every such process announces itself
// with an interaction of kind 0 (new core process) and later, many times, with one of kind 1
// (context update, its calibration adjustment data); the main window keeps one CPresenterContext
// per process in its CPresenterContextList: the two bindings, the presenter window and the
// adjustment dialogs opened for it. Everything runs on the GUI thread; nothing here waits for
// the core.
#include <QDialog>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desk/presenter/presenter_channel_dlg.h"
#include "desk/shell/agent_control.h"

namespace lumadesk {

// What the core's interaction begin of a core process names.
struct SLWPresenterBegin {
  int32_t interactionId = -1;
  int32_t processId = -1;
  int32_t kind = -1;
};

// The presenter window kinds of a context.
inline constexpr int kPresenterWindowPlaylist = 1;
inline constexpr int kPresenterWindowLiveInput = 2;
inline constexpr int kPresenterWindowNone = 5;

class CPresenterContext {
 public:
  // The adjustment dialogs a context runs, one slot each (blend and warp-blend share one).
  enum AdjustSlot { kSlotBlend, kSlotCompound, kSlotOutputOptions, kSlotCount };
  // The adjustment dialogs' kinds, with what each needs of the calibration-adjust binding.
  enum AdjustKind { kOutputOptions, kBlend, kWarpBlend, kCompound };

  CPresenterContext();
  ~CPresenterContext();
  CPresenterContext(const CPresenterContext&) = delete;
  CPresenterContext& operator=(const CPresenterContext&) = delete;

  // Binds the presenter binding to the process's interaction; 1 bound.
  int Bind(const SLWPresenterBegin& begin);
  // Takes the record's ids without asking the core for the interaction's host (the registry's
  // own tests, whose contexts have no interaction behind them).
  void BindIdsOnly(const SLWPresenterBegin& begin) {
    presenter.interactionId = begin.interactionId;
    presenter.dataSlot = begin.processId;
    processId_ = begin.processId;
  }
  bool IsContextBound() const { return presenter.IsBound() && processId_ >= 0; }
  bool IsContextIdle() const;
  bool HasPresenterWindow() const { return window_ != nullptr; }
  bool IsShowModeOn() const { return IsContextBound() && showMode != 0; }
  bool IsPresenterId(int32_t id) const {
    return id >= 0 && id == presenter.GetInteractionId() && processId_ >= 0;
  }
  bool HasAdjustBinding() const { return IsContextBound() && adjust.IsBound(); }
  bool HasWarpGrid() const;
  bool HasShowModeList() const;
  // -1 without a channel list; whether the first selected channel has kind (0 none selected).
  int IsChannelKind(int32_t kind) const;
  // Selects the channel of kind (clearing every other selection) and sends the list when that
  // changed it: 1 an entry of that kind exists, 0 none, -1 unbound, no list or refused.
  int SelectChannelKind(int32_t kind);

  // The presenter window of kind (1 playlist, 2 live input) owned by parent, its close request
  // posted to owner: 1 created, 0 when one exists or for another kind, -1 failed.
  int CreatePresenterWindow(int kind, QWidget* parent, lwos::HWND owner, const QIcon& icon,
                            int dock, const QString& registryPath, bool disable);
  int ClosePresenterWindow();
  int ForwardPlayPauseKey();
  void ForwardStopKey();
  int RefreshPresenterShowMode(int flag);
  int DockPresenterWindow(const QRect* mainWindow);
  // Hides (0) or shows and raises (5) every window of the context; 1.
  int ShowContextWindows(int mode, const QRect* mainWindow);

  // Runs dialog modally in the slot of kind when the binding holds what it needs: 1 after it
  // ended; 0 refused with *error 13 (not bound, data missing) or 41 (its slot is busy). The
  // context may have been ended (and retired) while the dialog ran; it is never deleted then.
  int RunAdjustDialog(AdjustKind kind, QDialog& dialog, int* error);
  // The colour and blending window of the GUI profile on the calibration-adjust binding, run
  // modally with parent: 1 after it ended; 0 refused with *error 13 or 41 as RunAdjustDialog.
  int OpenBlendAdjust(QWidget* parent, int* error);
  int OpenWarpBlendAdjust(QWidget* parent, int* error);
  // Closes the adjustment dialogs; 1 when all were closed or absent.
  int CloseAdjustWindows();
  int CloseContextWindows();
  // The end of the context-update interaction id: 1 dialogs closed and binding freed, -1 a
  // dialog could not be closed, 0 another id.
  int OnAdjustEnded(int32_t id);
  // Windows closed, both bindings freed and unbound, state reset.
  void ReleaseContext();
  // The core changed member of interaction id of kind (0 presenter, 1 context update): 1 taken
  // by a window, 0 nobody's or no window, -1 the fetch or the window failed.
  int OnInteractionData(int32_t kind, int32_t id, int32_t member);

  int32_t ProcessId() const { return processId_; }
  int32_t PresenterId() const { return presenter.GetInteractionId(); }
  int32_t AdjustId() const { return adjust.GetInteractionId(); }
  CLWPresenterChannelDlg_Super* PresenterWindow() const { return window_; }
  QDialog* AdjustDialog(AdjustSlot slot) const { return dialogs_[slot]; }

  int32_t showMode = 0;
  int32_t windowKind = kPresenterWindowNone;
  int32_t source = -1;
  LWPresenterControl presenter;
  LWCalibrationAdjustControl adjust;

 private:
  void ResetContextState();
  static AdjustSlot SlotOf(AdjustKind kind);
  bool MeetsPrecondition(AdjustKind kind) const;

  int32_t processId_ = -1;
  CLWPresenterChannelDlg_Super* window_ = nullptr;
  QDialog* dialogs_[kSlotCount] = {};
  // Whether the context still exists, for the dialog openers whose modal loop outlives it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Set while the context is retired: the registry's purge, run once its last dialog ended.
  std::function<void()> retiredHook_;
  friend class CPresenterContextList;
};

class CPresenterContextList {
 public:
  CPresenterContextList() = default;
  ~CPresenterContextList();
  CPresenterContextList(const CPresenterContextList&) = delete;
  CPresenterContextList& operator=(const CPresenterContextList&) = delete;

  // A new bound context for an interaction of kind 0, appended; null with *error 5 (bad
  // record), 13 (the id is another process's), 37 (no memory), 41 (already known), 48 (bind
  // or fetch failed).
  CPresenterContext* CreateContext(const SLWPresenterBegin& begin, bool fetchAll, int* error);
  CPresenterContext* GetCurrentContext() const;
  int SelectByIndex(int index);
  int IndexOfContext(const CPresenterContext* context) const;
  CPresenterContext* FindByWindow(const QWidget* window) const;
  CPresenterContext* FindByAdjustId(int32_t id) const;
  CPresenterContext* FindByPresenterId(int32_t id) const;
  CPresenterContext* FindByProcessId(int32_t process) const;
  int RemoveByPresenterId(int32_t id);
  int RemoveByProcessId(int32_t process);
  void ClearContexts(bool force);
  void PurgeRetired(bool force);
  void RetireContext(CPresenterContext* context);
  int DockAll(const QRect* mainWindow);
  int ShowAll(int mode, const QRect* mainWindow);
  // The playlist of context (load) or of every context (save) as prefix.xml, prefix1.xml, ...
  int LoadPlaylist(CPresenterContext* context, const QString& prefix);
  int SavePlaylists(const QString& prefix);

  int CurrentIndex() const { return current_; }
  // Entries of the list (null ones too) and of the retired list (null slots too).
  size_t Count() const { return contexts_.size(); }
  size_t RetiredCount() const { return retired_.size(); }
  CPresenterContext* At(size_t index) const { return contexts_[index].get(); }
  CPresenterContext* RetiredAt(size_t index) const { return retired_[index].get(); }
  // Appends an entry as it is (null too; the registry's own tests).
  void Append(std::unique_ptr<CPresenterContext> context) {
    contexts_.push_back(std::move(context));
  }
  // The file name of the context at index under prefix.
  static std::u16string PlaylistFileName(const QString& prefix, size_t index);

 private:
  // Erases entry index (keeping the current index on its context), releases the context and
  // deletes or retires it.
  void RemoveAt(size_t index);

  int current_ = -1;
  std::vector<std::unique_ptr<CPresenterContext>> contexts_;
  std::vector<std::unique_ptr<CPresenterContext>> retired_;
};

}  // namespace lumadesk
