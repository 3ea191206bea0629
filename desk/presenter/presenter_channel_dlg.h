#pragma once
// The base of a core process's presenter windows (the playlist and the live-input window): a
// modeless top-level window owned by the main window that docks to the main window's left edge,
// keeps a minimum size, remembers its placement per user, offers the show-mode button, runs a
// wait box while the core's playlist processing reports progress, hands its Close to the main
// window and answers the presenter operations the main window calls through the current context.
#include <QIcon>
#include <QRect>
#include <QString>
#include <cstdint>

#include "desk/shell/agent_control.h"
#include "desk/shell/dialog_bases.h"
#include "desk/shell/monitor_placement.h"
#include "platform/os/types.h"

class QLabel;

namespace lumadesk {

// Posted by a presenter window to its owner's front-end window when the user closes it: wParam
// SC_CLOSE, lParam the window (its QWidget pointer).
inline constexpr uint32_t kPresenterCloseMessage = 0x0400 + 49;
inline constexpr uint32_t kSysCommandClose = 0xF060;
// Control ids of the base: the dock button, the show-mode button and its label.
inline constexpr int kPresenterDockButton = 1055;
inline constexpr int kPresenterShowModeButton = 1041;
inline constexpr int kPresenterShowModeLabel = 1061;

class CLWPresenterChannelDlg_Super : public CToolTipDialog {
  Q_OBJECT
 public:
  // dock: 1 docked, 0 floating (anything else floating). owner: the front-end window the close
  // request goes to (null: none).
  CLWPresenterChannelDlg_Super(LWPresenterControl* presenter, LWCalibrationAdjustControl* adjust,
                               int templateId, const QIcon& icon, int dock, lwos::HWND owner,
                               QWidget* parent);
  ~CLWPresenterChannelDlg_Super() override;

  // The placement from the registry path (when set): dock state, size, centre; then docked.
  virtual int RestorePlacement();
  // The dock button and the window menu's dock item follow the dock state.
  virtual int UpdateDockMenu();
  // The core changed member index of the presenter binding: 1 when the window took it.
  virtual int OnControlDataChanged(int /*member*/) { return 0; }
  virtual int OnPlay() { return 0; }
  virtual int OnStopKey() { return 0; }
  virtual int OnPlayPauseKey() { return 0; }
  virtual int OnPreviousKey() { return 0; }
  virtual int OnNextKey() { return 0; }
  virtual int OnSavePlaylist() { return 0; }
  virtual int OnLoadPlaylist() { return 0; }
  virtual int OnAddMediaFiles() { return 0; }
  virtual int OnAddImageSequence() { return 0; }

  // Moves a docked window so that its top is the main window's and its right edge the main
  // window's left (rect: the main window's frame; null: the parent's). 1 done or floating; 0
  // without a rectangle or for a bad dock state.
  int DockToParent(const QRect* mainWindow);
  // The show-mode button from presenter member 2 (flag 0: disabled); 1 enabled.
  int UpdateShowModeButton(int flag);
  // A progress report of the core (WM_LW_PROGRESS addressed to this window).
  void OnProgress(uint32_t wParam, int64_t lParam);

  void SetRegistryPath(const QString& path) { registryPath_ = path; }
  const QString& RegistryPath() const { return registryPath_; }
  int DockState() const { return dock_; }
  bool Resizable() const { return resizable_; }
  QSize MinimumSize() const { return {minWidth_, minHeight_}; }
  int ShowModeState() const { return showMode_; }
  QDialog* WaitDialog() const { return wait_; }
  CLWButton* DockButton() const { return dockButton_; }
  CLWButton* ShowModeButton() const { return showModeButton_; }

 protected:
  bool OnInitDialog() override;
  void moveEvent(QMoveEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // The placement written to the registry and a running wait box ended: the window goes.
  void SavePlacement();
  // A move the window makes itself (not the user's drag).
  void MoveProgrammatically(const QPoint& topLeft);

  LWPresenterControl* presenter_;
  LWCalibrationAdjustControl* adjust_;
  QIcon icon_;
  CDpiHelper dpi_;
  int minWidth_;
  int minHeight_;
  bool resizable_ = true;
  bool moving_ = false;
  int dock_;
  QString lastFolder_;
  QString registryPath_;
  CMonitorPlacement placement_;
  QDialog* wait_ = nullptr;
  lwos::HWND owner_;

 private:
  void OnDockButton();
  void OnShowModeButton();
  CLWButton* dockButton_ = nullptr;
  CLWButton* showModeButton_ = nullptr;
  QLabel* showModeLabel_ = nullptr;
  int showMode_ = 0;
  bool programmaticMove_ = false;
  bool saved_ = false;
};

}  // namespace lumadesk
