#pragma once
// The main window of lumadesk (CLumacoreClientDlg): the one window the core posts to. Once
// shown it starts the core with the start configuration (the start record of LWInit and the
// core's defaults), shows the start splash until the core reports its first core process, and
// stops the core when it goes. The core's notifications arrive on the GUI thread through the
// front end's window and are dispatched here: the display and network configurations are bound,
// and every interaction the program cannot serve yet is answered with an abort, so that the core
// never waits for a window that does not exist.
#include <QElapsedTimer>
#include <cstdint>
#include <memory>

#include "core/api/startup/app_frontend_data.h"
#include "desk/shell/agent_control.h"
#include "desk/shell/dialog_bases.h"
#include "desk/shell/frontend_window.h"
#include "desk/shell/monitor_placement.h"

namespace lumadesk {

class CLumacoreClientApp;
struct LWStartupSettings;

class CLumacoreClientDlg : public CToolTipDialog {
  Q_OBJECT
 public:
  explicit CLumacoreClientDlg(CLumacoreClientApp& app);
  ~CLumacoreClientDlg() override;

  // The window the core posts to.
  lwos::HWND FrontendHandle() const { return frontend_.Handle(); }
  // Pushes the start configuration's values into the core: all present ones, or only those
  // marked to be written. 1 when every call made succeeded.
  int ApplyCoreDefaults(bool all);
  // The start record LWInit is given.
  LWRunTimeEnvironement::SLWAppFrontendData StartRecord() const;

  int32_t GuiProfile() const { return guiProfile_; }
  bool CoreStarted() const { return coreStarted_; }
  bool ProcessInterface() const { return processInterface_; }
  CLWStartSplashDlg* Splash() const { return splash_; }
  const char* NciHostAddress() const { return nciHost_; }
  LWCommonServiceControl& ServiceBinding() { return service_; }
  LWNCIConfigControl& NetworkConfigBinding() { return networkConfig_; }
  // Interactions answered with an abort, oldest first (id, type).
  const std::vector<std::pair<int32_t, int32_t>>& Aborted() const { return aborted_; }
  // Interactions the core ended, oldest first (id, type).
  const std::vector<std::pair<int32_t, int32_t>>& Ended() const { return ended_; }
  // Esc, the window's close and Cancel: asks first (never closes while a host drives it).
  void reject() override;

  // Window kinds of the placements: the main window, then the wizards' dialogs (single-client,
  // network, network auxiliary, 3D-model).
  enum PlacementKind { kPlaceMain, kPlaceSingleClient, kPlaceNetwork, kPlaceNetworkAux, kPlace3D };
  // The main window above other windows (unless a host owns the program), where it was left or
  // centred on its monitor; each wizard kind where it was left or where the main window is.
  void RestoreWindowPlacement();
  void SaveWindowPlacement();
  // A wizard dialog asks to be placed (operation 1) or to have its position remembered (0).
  int OnDialogPlacement(QWidget* dialog, int32_t kind, int32_t operation);
  const CMonitorPlacement& Placement(int kind) const { return placements_[kind]; }
  // Keeps window above the others or lets it go; 1 done.
  static int SetWindowTopmost(QWidget* window, bool on);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnMessage(uint32_t message, lwos::WPARAM wParam, lwos::LPARAM lParam);
  void RunDeferredStart();
  void ShowStartSplash();
  void CloseStartSplash();
  // Ends the splash once it has been up for its minimum time.
  void EndSplashInTime();
  void CloseAllSubWindows();
  void CloseWithoutAsking();
  void OnInteractionBegin(lwos::WPARAM wParam, lwos::LPARAM lParam);
  void OnInteractionData(lwos::WPARAM wParam, lwos::LPARAM lParam);
  void OnInteractionEnd(lwos::WPARAM wParam, lwos::LPARAM lParam);
  void Abort(int32_t id, int32_t type);
  // Binds a session's binding to its interaction; false (answered with an abort) when the
  // session's members do not come or name another interaction.
  bool BindSession(LWAgentControl& binding, int32_t id, int32_t slot, int32_t type);
  // The display configuration's splits against the per-user values "AdapterSplit<n>".
  bool ApplyStoredSplits();
  void StoreSplits();
  // Asks the core to set up its displays for the first core process (once the display
  // configuration is known); skipped while one is pending or the list says it is not needed.
  void RequestDisplaySetup();
  int32_t pendingDisplaySetup_ = 0;

  CMonitorPlacement placements_[5];
  CDpiHelper dpi_;

  CLumacoreClientApp& app_;
  LWStartupSettings* settings_;
  FrontendWindow frontend_;
  bool firstShow_ = true;
  bool startRan_ = false;
  bool coreStarted_ = false;
  bool processInterface_ = false;
  bool hostOwned_ = false;
  bool closing_ = false;
  int32_t guiProfile_ = 0;
  int32_t visibleState_ = 5;
  QElapsedTimer startTick_;
  char nciHost_[72] = {};
  std::unique_ptr<SLWUMA_GUICtrlDataT> calibrationInfo_;
  CLWStartSplashDlg* splash_ = nullptr;
  LWCommonServiceControl service_;
  LWNCIConfigControl networkConfig_;
  // The calibration sessions: single-client, network, 3D-model treatment.
  LWProgressControl singleSession_;
  LWNetInteractControl networkSession_;
  LW3DModelTreatProgressControl modelSession_;
  std::vector<std::pair<int32_t, int32_t>> aborted_;
  std::vector<std::pair<int32_t, int32_t>> ended_;
};

}  // namespace lumadesk
