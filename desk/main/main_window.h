#pragma once
// The main window of lumadesk (CLumacoreClientDlg): the one window the core posts to. Once
// shown it starts the core with the start configuration (the start record of LWInit and the
// core's defaults), shows the start splash until the core reports its first core process, and
// stops the core when it goes. The core's notifications arrive on the GUI thread through the
// front end's window and are dispatched here: the display and network configurations are bound,
// and every interaction the program cannot serve yet is answered with an abort, so that the core
// never waits for a window that does not exist.
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>

class QAction;
class QBoxLayout;
class QComboBox;
class QMenu;
class QMenuBar;
class QPushButton;
#include <cstdint>
#include <memory>

#include "core/api/output_menu.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/api/startup/app_frontend_data.h"
#include "desk/adjust/disp_comp_adjust.h"
#include "desk/dialogs/wait_dialog.h"
#include "desk/presenter/presenter_context.h"
#include "desk/shell/agent_control.h"
#include "desk/shell/dialog_bases.h"
#include "desk/shell/ext_gui_ctrl.h"
#include "desk/shell/frontend_window.h"
#include "desk/shell/loaded_set_record.h"
#include "desk/shell/monitor_placement.h"
#include "desk/wizards/frame/calib_dialog.h"
#include "platform/os/win_values.h"

namespace lumadesk {

// Messages among lumadesk's own windows.
inline constexpr uint32_t kDeskCommand = lwos::WM_COMMAND;
// A file operation's step (operation, step): the wait box posts its first one once it is shown.
inline constexpr uint32_t kDeskCalibSetFile = WM_LW_WAIT_STEP;
// Show or hide the front end (ignored parameters), and the window state of a kind (wParam high
// 16 bits kind, low 16 bits the main window's show command; lParam the kind's dialog's).
inline constexpr uint32_t kDeskToggleFrontend = lwos::WM_USER + 39;
inline constexpr uint32_t kDeskSetWindowState = lwos::WM_USER + 40;
// Commands of the main window's menu and buttons that have their work here.
inline constexpr int kCommandLoadSettings = 33417;
inline constexpr int kCommandEmergencyLoad = 33651;
inline constexpr int kCommandSaveSettings = 33418;
inline constexpr int kCommandSaveAndExport = 33630;
inline constexpr int kCommandActivateAutoload = 33633;
inline constexpr int kCommandDeactivateAutoload = 33635;
inline constexpr int kCommandExportWarpBlend = 33426;
inline constexpr int kCommandStartCalibration = 33421;
inline constexpr int kCommandRecalibrate = 33443;
inline constexpr int kCommandCommonCalibInfo = 33649;
inline constexpr int kCommandDeleteSettings = 33422;
inline constexpr int kCommandConvertToManual = 33631;
inline constexpr int kCommandSettings = 33641;
inline constexpr int kCommandEmptyTemp = 33523;
inline constexpr int kCommand3DModelTreatment = 33627;
inline constexpr int kCommandIntrinsicsAndPoses = 33653;
inline constexpr int kCommandConversionTasks = 33637;
inline constexpr int kCommandStackCompounds = 33639;
inline constexpr int kCommandCameraIntrinsics = 33652;
inline constexpr int kCommandAbout = 33465;
inline constexpr int kCommandScreenSplit = 33424;
inline constexpr int kCommandLanguage = 33425;
inline constexpr int kCommandDesktopWarp = 33524;
inline constexpr int kCommandFirstLanguage = 33444;
inline constexpr int kCommandLastLanguage = 33464;
inline constexpr int kCommandFirstSkin = 33466;
inline constexpr int kCommandLastSkin = 33518;
inline constexpr int kCommandFirstAdapter = 33525;
inline constexpr int kCommandLastAdapter = 33625;
// The presentation's commands and the controls of the current core process.
inline constexpr int kCommandToggleShowMode = 1000;
inline constexpr int kCommandLoadImage = 1084;
inline constexpr int kCommandLiveInput = 1098;
inline constexpr int kCommandSaveCurrentInput = 33646;
inline constexpr int kCommandOptimalContentSize = 33654;
inline constexpr int kCommandColorBlending = 1024;
inline constexpr int kControlSource = 1017;
inline constexpr int kControlTarget = 1018;
inline constexpr int kCommandAdjustProjectors = 1023;

class CLumacoreClientApp;
struct LWStartupSettings;

class CLumacoreClientDlg : public CToolTipDialog, public CWizardHost {
  Q_OBJECT
 public:
  explicit CLumacoreClientDlg(CLumacoreClientApp& app);
  ~CLumacoreClientDlg() override;

  // The wizards' requests: the window states (WM_LW_GUI_SHOWSTATE, posted) and the placement of
  // a wizard dialog (WM_LW_GUI_WINDOWPOS).
  void PostShowState(uint32_t wParam, int32_t lParam) override;
  int PlaceWizardDialog(QWidget* dialog, int32_t kind, int32_t operation) override;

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
  // The displays of the core's display configuration, one text each: name, size and position.
  QStringList DisplayList();
  // Interactions answered with an abort, oldest first (id, type).
  const std::vector<std::pair<int32_t, int32_t>>& Aborted() const { return aborted_; }
  // Interactions left without a window and without an answer, oldest first (id, type).
  const std::vector<std::pair<int32_t, int32_t>>& Ignored() const { return ignored_; }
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

  // --- calibration sets and requests (main_window_sets.cpp) --------------------------------
  // File operations in progress: none, load, emergency load, save, save as the start-up file,
  // save and export.
  enum FileOperation {
    kFileNone = 0,
    kFileLoad = 2,
    kFileEmergencyLoad = 3,
    kFileSave = 5,
    kFileSaveStartup = 6,
    kFileSaveExport = 7
  };
  // Saves the core's calibration set under path (".lws" added when missing), waiting for the
  // core; the request's result, -1 for an empty path or one that does not convert.
  int SaveCalibrationSet(const QString& path, bool report, uint32_t options);
  // Loads each file of list in order; the number of files kept.
  int LoadCalibrationSets(QStringList list, uint32_t options);
  // The file operation's next step (WM_LW_CALIBSET_FILE): 1 handled.
  int OnCalibSetFile(int32_t operation, int32_t step);
  // A file operation asked for by a command, with its files; refused (0) while one is pending.
  int BeginFileOperation(int32_t operation, const QStringList& files);
  // The start configuration's start-up file as the load list and a save into it; 0 refused.
  int ActivateAutoload();
  // Deletes the start-up file; 1 deleted.
  int DeactivateAutoload();
  int StartCalibration();
  int Recalibrate();
  int ExportWarpBlend(uint32_t options, const QString& path);
  // The 3D-model treatment (code 12) or the intrinsics and poses session (code 10); -1 when
  // the request fails.
  int StartModelSession(int32_t code);
  // The conversion tasks, or the stacking of compound calibrations; -1 when the request fails.
  int RequestConversion(bool stack);
  // A camera's intrinsics from the folder of pattern snapshots the user picks, the result or the
  // failure shown in a box; 0 when no folder was chosen.
  int CalibrateCameraFromSnapshots();
  void UpdateCaption();
  // A command of the menu, a button or a message (WM_COMMAND); 1 when it was one of the
  // window's.
  int OnCommand(int id);
  // --- the menu (main_window_menus.cpp) ---------------------------------------------------
  QMenuBar* MenuBar() const { return menuBar_; }
  // The menu's item of a command, null when there is none (or it was removed).
  QAction* MenuAction(int id) const;
  // The updates before a popup shows: items enabled, checked or removed.
  void UpdateMenu(QMenu* menu);
  int OnLanguageCommand(int command);
  int OnSkinCommand(int command);
  // The split dialog for adapter index; 1 when a changed split went to the core.
  int OnAdapterSplit(int index);
  int Skin() const { return skin_; }
  // Commands whose windows are not part of the shell, oldest first.
  const std::vector<int>& UnservedCommands() const { return unserved_; }
  int32_t PendingFileOperation() const { return pendingFileOp_; }
  const QStringList& LoadedSets() const { return loadedSets_; }
  const std::vector<std::unique_ptr<LoadedSetRecord>>& LoadedSetRecords() const {
    return loadedRecords_;
  }
  bool CalibrationRequested() const { return calibrationRequested_; }
  // --- the core's status messages and the window's visibility (main_window_status.cpp) ------
  // A process the core started (kind: the request code of the session or service that reports
  // it) or ended; 1 when the kind is one the window follows.
  int OnAgentStarted(int32_t kind, int32_t state, int32_t agent);
  int OnAgentEnded(int32_t kind, int32_t state, int32_t agent);
  // A request finished: the core's calibration list is read again; 1 read.
  int OnRequestDone();
  // The core's progress report of a kind (the id its sender's); 1 when the kind is handled.
  int OnProgressMessage(int32_t kind, int32_t id, lwos::LPARAM value);
  // Window kinds of the window states: the main window only, the single-client, network and
  // 3D-model wizards (the network auxiliary dialogs are placed only).
  enum WindowKind { kWindowMain = 0, kWindowSingleClient = 1, kWindowNetwork = 2, kWindow3D = 4 };
  // Shows (5) or hides (0) the main window and the kind's dialog; a wizard kind without its
  // session changes nothing, and a host that owns the program keeps the main window's state.
  void SetWindowState(int32_t kind, int32_t mainShow, int32_t dialogShow);
  void ToggleFrontend();
  // Shows the front end (the cursor moved to its centre) or hides it.
  void ShowFrontend(bool show);
  // The wizards' open step dialogs and the companion windows: the wizard, export and conversion
  // windows put themselves here while they are open (a window that goes is dropped by itself).
  enum HeldWindowSlot {
    kHeldSingleClientStep,
    kHeldNetworkStep,
    kHeld3DStep,
    kHeldNetworkLog,
    kHeldWait,
    kHeldExport,
    kHeldConvert,
    kHeldCount
  };
  void HoldWindow(HeldWindowSlot slot, QWidget* window) { held_[slot] = window; }
  QWidget* HeldWindow(HeldWindowSlot slot) const { return held_[slot]; }
  // The session bindings the window states follow.
  LWProgressControl& SingleSessionBinding() { return singleSession_; }
  LWNetInteractControl& NetworkSessionBinding() { return networkSession_; }
  LW3DModelTreatProgressControl& ModelSessionBinding() { return modelSession_; }
  // Shows the main window's companions (wait, 3D step, export and convert windows) or hides them.
  void ShowCompanionWindows(int32_t show);
  int32_t VisibleState() const { return visibleState_; }
  int32_t PendingDisplaySetup() const { return pendingDisplaySetup_; }
  const SLWUMA_GUICtrlDataT& CalibrationInfo() const { return *calibrationInfo_; }

  // --- the output windows' menu and the interaction updates (main_window_output.cpp) -------
  // An output window asks for its context menu: it is built, adapted and handed to the window;
  // 1 handed over, 0 without a window or when the post fails.
  int OnOutputContextMenu(lwos::HWND output);
  // The output window reports the item chosen from a menu of this window; the menu is freed and
  // the item carried out. 1 when the item was one of the window's, 0 for others and for a menu
  // this window did not hand out.
  int OnOutputCommand(lw::SLWOutputMenu* menu, uint32_t item);
  // Menus handed to output windows and not yet answered.
  size_t PendingOutputMenus() const { return outputMenus_.size(); }
  // The items of the output menu as the window's state allows.
  void UpdateOutputMenu(lw::SLWOutputMenu& popup) const;
  // The core changed an interaction's member without new data for its window: 1 when the type
  // is one the window answers.
  int OnInteractionUpdate(int32_t type, int32_t member, int32_t id);

  // --- the presentation (main_window_presenter.cpp) ----------------------------------------
  // The contexts of the core processes that present; the current one is what the controls show.
  CPresenterContextList& Presenters() { return presenters_; }
  // Starts the show mode of the current core process, or ends it while it presents; 1 asked,
  // 0 without a set-up current core process, -1 refused.
  int ToggleShowMode();
  // The presentation's commands (1000, the accelerators 33300..33399, load image, live input,
  // save current input, optimal content size); 1 when id is one of them.
  int OnPresenterCommand(int id);
  // The presentation's commands taken, oldest first.
  const std::vector<int>& PresenterCommands() const { return presenterCommands_; }
  // Whether the context's process presents (its preview states: can stop, cannot start).
  bool IsPresenting(const CPresenterContext& context) const;
  // The source and target lists, the show-mode button and the input buttons from the current
  // core process.
  void UpdatePresenterControls();
  // --- the calibration adjustment of the presenting core process (main_window_adjust.cpp) ---
  // The calibration adjustment (interaction type 1) of the current core process, as its context
  // binds it when it begins; nullptr while no current context has one.
  LWCalibrationAdjustControl* CalibrationAdjustBinding() const;
  // "Ad&just projectors": the individual display adjustment window on the binding's member 4,
  // its "from file" hidden in the "extern 3D model" profile; 1 after it ran, 0 with *error.
  int OpenCompoundAdjust(int* error);
  CLumacoreClientDispCompAdjust* CompoundAdjustWindow() const { return compoundAdjust_; }

  // --- the right-hand view (main_window_views.cpp) ----------------------------------------
  // The view kinds: the virtual canvas, the input stream's image, none.
  enum ViewKind { kViewCanvas = 0, kViewInputImage = 1, kViewNone = 2 };
  // Shows the view of kind in place of the current one: 1 when it is shown (or already was), 0
  // when it cannot be, the previous view then staying.
  int SelectExtendedView(int32_t kind);
  // Shows or hides the current view; an image view is told the source it shows first.
  void ShowExtendedView(bool show);
  int32_t ExtendedView() const { return extendedView_; }
  // The input stream's image control (control 1062).
  CLWShowImgCtrl* ImageView() const { return imageView_; }
  // The source the image view shows (-1 none).
  int32_t ViewSource() const { return viewSource_; }

 protected:
  void showEvent(QShowEvent* event) override;
  // The presenter windows follow the main window.
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void OnMessage(uint32_t message, lwos::WPARAM wParam, lwos::LPARAM lParam);
  void RunDeferredStart();
  // What the GUI profile changes of the window once the core runs.
  void ApplyGUIProfile();
  // The File and Calibration menus are the host's while it drives the program.
  void DisableMenusForHost();
  void ShowStartSplash();
  void CloseStartSplash();
  // Ends the splash once it has been up for its minimum time.
  void EndSplashInTime();
  // The splash's end: the window takes commands, which the terminal is told once.
  void EndSplash();
  bool startReported_ = false;
  void CloseAllSubWindows();
  void CloseWithoutAsking();
  void OnInteractionBegin(lwos::WPARAM wParam, lwos::LPARAM lParam);
  void OnInteractionData(lwos::WPARAM wParam, lwos::LPARAM lParam);
  // The network session's interaction (type 28): bound, and its progress window run modally.
  void OnNetworkSession(int32_t id, int32_t slot, lwos::WPARAM wParam, lwos::LPARAM lParam);
  // The network session's data: to the progress window, to the open network page, or shown in
  // a confirmation page (the finished page for the report of a calibration that went well).
  void OnNetworkSessionData(const SLWInteractMsg& msg, lwos::WPARAM wParam, lwos::LPARAM lParam);
  // The network session's binding freed, its windows closed and the main window shown again.
  void EndNetworkSession();
  void OnInteractionEnd(lwos::WPARAM wParam, lwos::LPARAM lParam);
  void Abort(int32_t id, int32_t type);
  // The calibration adjustment's changed member and end (type 1), for the adjustment window.
  void OnCalibrationAdjustData(int32_t id, int32_t member);
  void OnCalibrationAdjustEnd(int32_t id);
  void UpdateAdjustButton();
  QPushButton* adjustButton_ = nullptr;
  QPointer<CLumacoreClientDispCompAdjust> compoundAdjust_;
  // The single-client session's interaction (type 8): bound, and whether it runs unattended.
  void OnSingleClientSession(int32_t id, int32_t slot);
  // Whether a single-client step of type opens no dialog and gets no answer here.
  bool IgnoresSingleClientStep(int32_t type) const;
  // A single-client step (types 9..26): its dialog run modally in the step slot.
  void OnSingleClientStep(const SLWInteractMsg& msg, lwos::WPARAM wParam, lwos::LPARAM lParam);
  // A step of one page: run once the held step is closed, else the message posted again.
  template <typename Step>
  void RunOnePageStep(const SLWInteractMsg& msg, lwos::WPARAM wParam, lwos::LPARAM lParam);
  // The held step ended with 0; false when it cannot be closed yet.
  bool CloseHeldStep();
  // The step's modal result; 0 also for a step that could not be bound (answered with abort).
  int RunSingleClientStep(CCalibDialog& step, const SLWInteractMsg& msg);
  // The session's binding freed, its step closed and, unless a network session runs it, the
  // main window shown again.
  void EndSingleClientSession(bool reshow);
  void Repost(uint32_t message, lwos::WPARAM wParam, lwos::LPARAM lParam);
  // The start-up calibration set (/L:, once, or the start configuration's file) at a new core
  // process.
  void LoadStartupCalibrationSet();
  // Binds a session's binding to its interaction; false (answered with an abort) when the
  // session's members do not come or name another interaction.
  bool BindSession(LWAgentControl& binding, int32_t id, int32_t slot, int32_t type);
  // The export (type 5) and conversion (type 6) interactions: their dialog run modally, the core's
  // re-reads and end forwarded to it while it runs.
  void RunCommerceDialog(int32_t id, int32_t slot, int32_t type);
  void ForwardCommerceData(int32_t id, int32_t member, int32_t type);
  void ForwardCommerceEnd(int32_t id, int32_t type);
  // The display configuration's splits against the per-user values "AdapterSplit<n>".
  bool ApplyStoredSplits();
  void StoreSplits();
  // Asks the core to set up its displays for the first core process (once the display
  // configuration is known); skipped while one is pending or the list says it is not needed.
  void RequestDisplaySetup();
  int32_t pendingDisplaySetup_ = 0;

  // The behaviour request of the front end (waiting or not); the core's result.
  int SendRequest(LWRunTimeEnvironement::SLWUMA_BehaviourRequest& request, bool wait);
  // The dialogs of the menu's commands and the requests they make.
  void DeleteSettings();
  void ConvertToManual();
  void OpenOptions();
  int32_t FrontEndOrigin() const { return processInterface_ ? 0 : 1; }
  void BuildMenus();
  void BuildViews();
  // The presentation's controls and accelerators, in the window's row.
  void BuildPresenterControls(QBoxLayout* row);
  void OnPresenterBegin(int32_t id, int32_t process);
  void OnAdjustBegin(int32_t id, int32_t process);
  void OnPresenterData(int32_t type, int32_t member, int32_t id);
  void OnPresenterEnd(int32_t type, int32_t id);
  void OnPresenterProcessEnded(int32_t kind, int32_t state, int32_t agent);
  void OnPresenterSource(int32_t process, int32_t source);
  void OnPresenterClose(QWidget* window);
  void RefreshShowModeFlag(CPresenterContext& context);
  // A behaviour request for the current core process while it presents; 1 sent.
  int RequestForPresenter(int32_t category, int32_t code);
  int OpenPresenterWindow(CPresenterContext& context, int kind, bool splash);
  // A source (member 0) or target (member 1) chosen in its list.
  void OnListSelected(int member, int index);
  // The file player's playlists under the start configuration's prefix, as the window goes.
  void SavePresenterPlaylists();
  CPresenterContextList presenters_;
  std::vector<int> presenterCommands_;
  QComboBox* sourceCombo_ = nullptr;
  QComboBox* targetCombo_ = nullptr;
  QPushButton* showModeButton_ = nullptr;
  QPushButton* colorBlendingButton_ = nullptr;
  QPushButton* loadImageButton_ = nullptr;
  QPushButton* liveInputButton_ = nullptr;
  // The view the profile prefers once the core runs.
  void SelectPreferredView();
  QWidget* ViewWidget(int32_t kind) const;
  CLWShowImgCtrl* imageView_ = nullptr;
  int32_t viewSource_ = -1;
  void UpdateMenuItem(QMenu* menu, QAction* action, int id);
  void RebuildSplitMenu(QAction* item);
  void LoadSkinAtStart();
  int AdapterCount();
  QString AdapterName(int index);
  QMenuBar* menuBar_ = nullptr;
  bool coreProcessReported_ = false;
  int32_t extendedView_ = kViewNone;
  int skin_ = 0;
  QString skinsFolder_;
  int32_t pendingFileOp_ = 0;
  std::vector<int> unserved_;
  QStringList loadList_;
  QStringList loadedSets_;
  std::vector<std::unique_ptr<LoadedSetRecord>> loadedRecords_;
  bool dwReengage_ = false;
  bool calibrationRequested_ = false;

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
  std::vector<std::pair<int32_t, int32_t>> ignored_;
  std::vector<std::unique_ptr<lw::SLWOutputMenu>> outputMenus_;
  QPointer<QWidget> held_[kHeldCount];
};

}  // namespace lumadesk
