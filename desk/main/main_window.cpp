/*
 * Runs the main window from messages posted to its frontend window. The first show posts the
 * deferred start, which initialises the core, pushes the stored defaults and places the window.
 * From then on interactions begin, change and end as messages that OnMessage unpacks and hands on.
 * Sessions live in bindings, while their pages run modally inside the handlers, so further
 * messages arrive during a page's exec. The held_ slots tell those nested handlers which page is
 * open; a message that cannot be served yet is posted again.
 */
#include "desk/main/main_window.h"

#include <QMenuBar>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>
#include <cstring>

#include "desk/adjust/control_helpers.h"
#include "desk/shell/core_library.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/lumacore_client_app.h"
#include "desk/shell/run_report.h"
#include "desk/shell/string_table.h"
#include "desk/wizards/frame/calib_confirm.h"
#include "desk/wizards/network/net_calib_confirm.h"
#include "desk/wizards/network/net_calib_log.h"
#include "desk/wizards/single/calib_step1.h"
#include "desk/wizards/single/calib_step11.h"
#include "desk/wizards/single/calib_step2.h"
#include "desk/wizards/single/calib_step3.h"
#include "desk/wizards/single/calib_step4.h"
#include "desk/wizards/single/calib_step9.h"
#include "desk/wizards/single/cam_pose_steps.h"
#include "desk/wizards/single/round_cave_steps.h"
#include "platform/os/messages.h"
#include "platform/os/utf_text.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

// Counted from startTick_, set when the deferred start begins, not from the moment the splash
// appears.
constexpr int kSplashMinimumMs = 3000;
// The network session's standard interaction: its message (member 1, {code, kind}; (10, 3) the
// report of a network calibration that finished well) and its step list (member 3).
constexpr int32_t kNetworkSessionInteraction = 28;
constexpr int kSessionStateMember = 1;
constexpr int kSessionStepListMember = 3;
constexpr int32_t kRemoteSuccessCode = 10;
constexpr int32_t kRemoteSuccessKind = 3;
// Written to iCommand of a display entry whose split counts changed, before member 0 is sent to
// the core.
constexpr int32_t kSplitCommand = 64;

// Copies UTF-16 text into a multibyte field of the start record (cut to the field).
void CopyText(char* field, size_t size, std::u16string_view text) {
  const std::string bytes = lwos::Utf16ToUtf8(text);
  // The size includes the closing zero, so at most size - 1 bytes of the text are kept.
  std::snprintf(field, size, "%s", bytes.c_str());
}

std::u16string_view Text(const char16_t* field) {
  return std::u16string_view(field);
}

// The displays of a type-13 block.
std::vector<lw::SLWUMA_GUIDisplayModeItem*> Displays(SLWUMA_GUICtrlData& block) {
  // The pointers lead into the block's own work buffer, so a write through them changes what
  // SendMember(0) sends. A block of another type gives an empty list, and the division above the
  // loop drops a partial record at the end.
  std::vector<lw::SLWUMA_GUIDisplayModeItem*> out;
  if (!block.IsOfType(13, true)) return out;
  const uint32_t count = block.workSize / sizeof(lw::SLWUMA_GUIDisplayModeItem);
  for (uint32_t i = 0; i < count; ++i) {
    out.push_back(reinterpret_cast<lw::SLWUMA_GUIDisplayModeItem*>(
        block.GetWorkItem(sizeof(lw::SLWUMA_GUIDisplayModeItem), i)));
  }
  return out;
}

// Named by position in the display list, not by device: the first entry uses AdapterSplit0.
// Detached displays keep their position, so skipping them does not shift the other names.
QString SplitValueName(size_t entry) {
  return QStringLiteral("AdapterSplit%1").arg(entry);
}

}  // namespace

// Only the window and its message handler are set up here. Core().Init waits for RunDeferredStart,
// which the first showEvent posts.
CLumacoreClientDlg::CLumacoreClientDlg(CLumacoreClientApp& app)
    : CToolTipDialog(102, nullptr),
      app_(app),
      settings_(&app.m_startupSettings),
      frontend_([this](uint32_t m, lwos::WPARAM w, lwos::LPARAM l) { OnMessage(m, w, l); }),
      calibrationInfo_(std::make_unique<SLWUMA_GUICtrlDataT>(21, true)) {
  setObjectName(ControlName(102));
  setWindowTitle(tr("Projector and Display Setup"));
  // Bit 0x1 of fCommonSet says that the configuration holds a profile; otherwise guiProfile_ keeps
  // its initial value.
  if (settings_->HasFile() && (settings_->fCommonSet & 0x1) != 0) {
    guiProfile_ = settings_->tGUIProfile;
  }
  // A host that drives the program gets the standard window, not the file player.
  if (guiProfile_ == 2 && (app_.m_startArgs.fProcessInterface & 0x1) != 0 &&
      app_.m_startArgs.strProcessInterfaceName[0] != 0) {
    guiProfile_ = 0;
  }
  setMinimumSize(dpi_.ScaleX(850), dpi_.ScaleY(420));
  BuildMenus();
  SetWizardHost(this);
  BuildViews();
  LoadSkinAtStart();
}

CLumacoreClientDlg::~CLumacoreClientDlg() {
  // Cleared only while it still names this window, so that another host registered since then is
  // kept.
  if (WizardHost() == this) SetWizardHost(nullptr);
  CloseAllSubWindows();
  SavePresenterPlaylists();
  // The core goes before the blocks of its making that the window holds.
  if (startRan_) Core().Terminate(kInfinite);
  coreStarted_ = false;
  presenters_.ClearContexts(false);
}

void CLumacoreClientDlg::showEvent(QShowEvent* event) {
  CToolTipDialog::showEvent(event);
  // A later show, such as one after hiding the window, must not post the start again.
  if (firstShow_) {
    // The window is on the screen before the core starts; the start waits its turn among the
    // window's messages.
    firstShow_ = false;
    lwos::PostMessage(frontend_.Handle(), lw::WM_LW_DEFERRED_START, 0, 0);
  }
}

LWRunTimeEnvironement::SLWAppFrontendData CLumacoreClientDlg::StartRecord() const {
  LWRunTimeEnvironement::SLWAppFrontendData start;
  std::memset(&start, 0, sizeof start);
  // These four fields keep -1 unless the configuration file holds their key; the memset leaves the
  // other fields zero where nothing sets them.
  start.bUseWebCtrl = start.bUseUdpCtrl = start.bUseNci = start.qNciRecvBuffer = -1;
  start.hFrontendWnd = frontend_.Handle();
  start.hInstance = lwos::GetModuleHandle(nullptr);
  start.bFrontendFlag = 1;
  start.reserved = 1;
  const LWCommandLine& args = app_.m_startArgs;
  const LWStartupSettings& s = *settings_;
  // The command line's path wins over the configuration's. A set bit with an empty text counts as
  // missing, and with neither path the field stays empty.
  if ((args.fDataPath & 0x1) != 0 && args.strDataPath[0] != 0) {
    CopyText(start.strDataPath, sizeof start.strDataPath, Text(args.strDataPath));
  } else if ((s.fCommonSet & 0x10) != 0 && s.strDefaultSavePath[0] != 0) {
    CopyText(start.strDataPath, sizeof start.strDataPath, Text(s.strDefaultSavePath));
  }
  if ((args.fCoreName & 0x1) != 0 && args.strCoreName[0] != 0) {
    CopyText(start.strNetworkInterfaceName, sizeof start.strNetworkInterfaceName,
             Text(args.strCoreName));
  }
  // Only a configuration read from a file overrides the core's own options.
  const uint32_t net = s.HasFile() ? s.fNetworkSet : 0;
  // Each bit of net guards one field. With net 0x5 only the web control's switch and port are
  // taken from the file, and its address stays empty.
  if (net & 0x1) start.bUseWebCtrl = s.bEnableHTTP != 0;
  if (net & 0x2) CopyText(start.strWebCtrlIp, sizeof start.strWebCtrlIp, Text(s.ipAddressHTTP));
  if (net & 0x4) start.portWebCtrl = s.portNumberHTTP;
  if (net & 0x8) start.bUseUdpCtrl = s.bEnableUDP != 0;
  if (net & 0x10) CopyText(start.strUdpCtrlIp, sizeof start.strUdpCtrlIp, Text(s.ipAddressUDP));
  if (net & 0x20) start.portUdpCtrl = s.portNumberUDP;
  if (net & 0x40) start.bUseNci = s.bEnableNCI != 0;
  if (net & 0x80) CopyText(start.strNciIp, sizeof start.strNciIp, Text(s.ipAddressNCI));
  if (net & 0x100) start.portNci = s.portNumberNCI;
  if (net & 0x200) start.portNii = s.portNumberNII;
  if (net & 0x400) start.qNciRecvBuffer = s.qNCIReceiveBuffer;
  return start;
}

// Returns 1 only if each call made returned 1. A failed call does not stop the ones after it, and
// nothing to push also gives 1. The changed flags are read here but not cleared.
int CLumacoreClientDlg::ApplyCoreDefaults(bool all) {
  const CoreFunctions& c = Core();
  LWStartupSettings& s = *settings_;
  bool ok = true;
  // A key is pushed when the configuration holds it and, unless all, it changed.
  const auto wanted = [all](uint32_t set, uint32_t changed, uint32_t bit) {
    // With set 0x3 and changed 0x2, only key 0x2 is pushed; with all, both are. A key missing from
    // the configuration is not pushed even with all, so the core keeps its own default.
    return (set & bit) != 0 && (all || (changed & bit) != 0);
  };
  const auto check = [&ok](int result) { ok &= result == 1; };
  if (wanted(s.fCommonSet, s.fCommonChanged, 0x20)) {
    check(c.SetUserDefinedTestPatternFileName(s.strTestPatternFile, nullptr, kInfinite));
  }
  if (wanted(s.fOutputSet, s.fOutputChanged, 0x1)) {
    check(c.SetDefaultDx9Param_VSync(s.bDx9_VSync, nullptr, kInfinite));
  }
  if (wanted(s.fOutputSet, s.fOutputChanged, 0x2)) {
    check(c.SetDefaultDx9Param_ContinuousRendering(s.bDx9_ContRendering, nullptr, kInfinite));
  }
  if (wanted(s.fOutputSet, s.fOutputChanged, 0x4)) {
    const uint8_t colour[4] = {s.colDx9_Bg[0], s.colDx9_Bg[1], s.colDx9_Bg[2], 0};
    check(c.SetDefaultDx9Param_BgColor(colour, nullptr, kInfinite));
  }
  if (wanted(s.fXmlFileSet, s.fXmlFileChanged, 0x1)) {
    check(c.SetDefaultXmlFileSaveParam_Compressed(s.bSaveCompressed, nullptr, kInfinite));
  }
  if (wanted(s.fXmlFileSet, s.fXmlFileChanged, 0x2)) {
    check(c.SetDefaultXmlFileSaveParam_CompressLevel(s.compressLevel, nullptr, kInfinite));
  }
  const uint32_t cs = s.fCalibrationSet, cc = s.fCalibrationChanged;
  if (wanted(cs, cc, 0x4))
    check(c.SetDefaultExtendedCalibrationFlag(s.fCalibParam, nullptr, kInfinite));
  if (wanted(cs, cc, 0x800)) {
    check(c.SetDefaultCameraSpaceConversionTyp(s.tCamSpaceConvert, nullptr, kInfinite));
  }
  if (wanted(cs, cc, 0x8)) {
    // The setting is kept in tenths: 25 is passed as 2.5.
    check(c.SetDefaultGeometricScanSize(static_cast<float>(s.calibGeomScanSize) / 10.0f, nullptr,
                                        kInfinite));
  }
  if (wanted(cs, cc, 0x10)) {
    check(c.SetDefaultContenAspectRatio(s.tCalibCntAspectRatio, nullptr, kInfinite));
  }
  if (wanted(cs, cc, 0x20)) {
    // The setting is kept in hundredths: 150 is passed as 1.5.
    check(c.SetExtDSHInputDevInitParam_LatencyFactor(
        static_cast<float>(s.cameraLatencyFactor) / 100.0f, nullptr, kInfinite));
  }
  if (wanted(cs, cc, 0x40)) {
    check(c.SetDefaultCameraImagePerSampleQ(s.qImgPerCamSample, nullptr, kInfinite));
  }
  if (wanted(cs, cc, 0x80)) {
    check(c.SetDefaultManualMPPresetParam_CameraRatio(s.tManualCameraAspectRatio, nullptr,
                                                      kInfinite));
  }
  if (wanted(cs, cc, 0x100)) {
    check(
        c.SetDefaultManualMPPresetParam_ContentRatio(s.tManualCntAspectRatio, nullptr, kInfinite));
  }
  if (wanted(cs, cc, 0x200)) {
    check(c.SetDefaultManualMPPresetParam_MarginPx(s.manualMarginPx, nullptr, kInfinite));
  }
  return ok ? 1 : 0;
}

// Runs once. Init comes first because the later steps call into the core. If Init or the process
// interface fails, the user gets a message, the close message is posted and the remaining steps
// are skipped.
void CLumacoreClientDlg::RunDeferredStart() {
  if (startRan_) return;
  // Set before Init, so the destructor calls Terminate after a failed Init too. coreStarted_ marks
  // only an Init that succeeded.
  startRan_ = true;
  // Started before Init, so the time the core takes to come up counts towards the splash's
  // minimum.
  startTick_.start();
  LWRunTimeEnvironement::SLWAppFrontendData start = StartRecord();
  if (Core().Init(&start) != 0) {
    ShowMessageBox(this, LoadString(141), LoadString(127), lwos::MB_OK | lwos::MB_ICONERROR);
    lwos::PostMessage(frontend_.Handle(), lw::WM_LW_CLOSE_FRONTEND, 0, 0);
    return;
  }
  coreStarted_ = true;
  ApplyCoreDefaults(true);
  const LWCommandLine& args = app_.m_startArgs;
  if ((args.fProcessInterface & 0x1) != 0 && args.strProcessInterfaceName[0] != 0) {
    if (Core().CreateProcessInterface(args.strProcessInterfaceName, frontend_.Handle(), nullptr,
                                      0xFFFFFFFFu) != 1) {
      ShowMessageBox(this, LoadString(140), LoadString(105), lwos::MB_OK | lwos::MB_ICONERROR);
      lwos::PostMessage(frontend_.Handle(), lw::WM_LW_CLOSE_FRONTEND, 0, 0);
      return;
    }
    // Value 2 makes the host the owner: the window then stays off the top and the single client
    // steps are left to the host. With another value, or when the query fails, the menus are still
    // disabled and the close is still refused, because those follow processInterface_.
    lw::ELWIPC_UsingTyp using_{};
    if (Core().GetIPCUsingTyp(using_, nullptr, kInfinite) == 1 &&
        static_cast<int32_t>(using_) == 2) {
      hostOwned_ = true;
    }
    processInterface_ = true;
  } else {
    ShowStartSplash();
  }
  Core().GetHostAddress_NCI(nciHost_, sizeof nciHost_, nullptr, kInfinite);
  // Ends the text inside the array whatever the core wrote into it.
  nciHost_[sizeof nciHost_ - 1] = 0;
  Core().GetCalibrationInfo(*calibrationInfo_, nullptr, kInfinite);
  if (processInterface_) DisableMenusForHost();
  ApplyGUIProfile();
  // Comes after ShowStartSplash, because it also centres the splash on the placed window.
  RestoreWindowPlacement();
  if ((args.fSwitches & LWCommandLine::kMinimise) != 0) showMinimized();
  SelectPreferredView();
}

void CLumacoreClientDlg::DisableMenusForHost() {
  // The host loads and saves the sets and starts the calibrations; the window's close is
  // refused while it drives the program (reject).
  const QList<QAction*> popups = menuBar_->actions();
  // The two menus are picked by position, so the order in which the menu bar is filled decides
  // which of them are disabled. Changing that order changes what a host's user can reach.
  for (int i = 0; i < 2 && i < popups.size(); ++i) popups[i]->setEnabled(false);
}

void CLumacoreClientDlg::ApplyGUIProfile() {
  // The extern 3D-model profile's window cannot be resized. (Its window flags stay: changing
  // them would hide the window, and a hidden modal dialog ends its run.)
  if (guiProfile_ == 1) setFixedSize(size());
  // The 3D-model treatment needs the core's mesh import.
  if (Core().IsExternMeshImportAPIAvailable() == 0) delete MenuAction(kCommand3DModelTreatment);
}

// --- placement -----------------------------------------------------------------------------------

namespace {

// The per-user value names of each placement kind, without their "X" and "Y".
const char* const kPlacementValues[] = {"UIPos", "UIPos_SCDlg", "UIPos_MCDlg", "UIPos_MCHlpDlg",
                                        "UIPos_3DMTDlg"};

// Both coordinates must be stored; if one is missing, centre is left as it was and the caller uses
// its fallback. The registry holds unsigned words, so 0xFFFFFF9C reads back as -100.
bool ReadStoredCentre(int kind, QPoint* centre) {
  const QString key = QLatin1String(kLumadeskRegistryKey);
  const QString name = QLatin1String(kPlacementValues[kind]);
  uint32_t x = 0;
  uint32_t y = 0;
  if (ReadRegistryDword(key, name + QLatin1Char('X'), &x) != 1 ||
      ReadRegistryDword(key, name + QLatin1Char('Y'), &y) != 1) {
    return false;
  }
  // Screen coordinates left of or above the first monitor are negative.
  *centre = QPoint(static_cast<int32_t>(x), static_cast<int32_t>(y));
  return true;
}

// The cast keeps the bits of a negative coordinate, which ReadStoredCentre turns back into the
// same number.
void WriteStoredCentre(int kind, QPoint centre) {
  const QString key = QLatin1String(kLumadeskRegistryKey);
  const QString name = QLatin1String(kPlacementValues[kind]);
  WriteRegistryDword(key, name + QLatin1Char('X'), static_cast<uint32_t>(centre.x()));
  WriteRegistryDword(key, name + QLatin1Char('Y'), static_cast<uint32_t>(centre.y()));
}

}  // namespace

// Returns 0 only for a null window. A window that already has the wanted state is left alone and
// counts as success.
int CLumacoreClientDlg::SetWindowTopmost(QWidget* window, bool on) {
  if (window == nullptr) return 0;
  if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return 1;
  // Setting the flag through the widget takes a shown window off the screen, which also ends
  // a modal dialog's run (the program's main window): a shown window has its native window
  // told instead.
  if (window->isVisible() && window->windowHandle() != nullptr) {
    // overrideWindowFlags only records the flags in the widget, so the test at the top sees the
    // new state next time. The native window gets them from the setFlags call after it.
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    window->overrideWindowFlags(flags);
    window->windowHandle()->setFlags(flags);
    return 1;
  }
  window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
  return 1;
}

void CLumacoreClientDlg::RestoreWindowPlacement() {
  SetWindowTopmost(this, !hostOwned_);
  CMonitorPlacement& main = placements_[kPlaceMain];
  QPoint centre;
  // A stored centre that is missing or that AttachToPoint does not accept, for instance because
  // the monitors changed, is replaced by the window's present place.
  if (!ReadStoredCentre(kPlaceMain, &centre) || main.AttachToPoint(centre) != 1) {
    main.AttachToWindow(this, true);
  }
  const QSize size = minimumSize();
  main.PlaceWindow(
      this, true,
      hostOwned_ ? CMonitorPlacement::ZOrder::kBottom : CMonitorPlacement::ZOrder::kTopmost, &size,
      nullptr);
  if (splash_ != nullptr) {
    // move() sets the top left corner, so the splash's own middle is subtracted from the middle of
    // the window's frame.
    splash_->move(Middle(frameGeometry()) - Middle(splash_->rect()));
  }
  // The main placement must be settled by now: it is the starting place of each dialog kind
  // without a usable centre of its own.
  for (int kind = kPlaceSingleClient; kind <= kPlace3D; ++kind) {
    if (!ReadStoredCentre(kind, &centre) || placements_[kind].AttachToPoint(centre) != 1) {
      placements_[kind] = main;
    }
  }
}

void CLumacoreClientDlg::SaveWindowPlacement() {
  if (placements_[kPlaceMain].CaptureCentre(this, true) == 1) {
    WriteStoredCentre(kPlaceMain, placements_[kPlaceMain].Centre());
  }
  for (int kind = kPlaceSingleClient; kind <= kPlace3D; ++kind) {
    // A kind that is not attached writes nothing, so its earlier stored centre survives.
    if (placements_[kind].IsAttached()) WriteStoredCentre(kind, placements_[kind].Centre());
  }
}

// Operation 1 places the dialog and operation 0 remembers where it stands; another operation or a
// kind outside the dialogs' range returns 0. The main window's own placement cannot be changed
// through here.
int CLumacoreClientDlg::OnDialogPlacement(QWidget* dialog, int32_t kind, int32_t operation) {
  if (kind < kPlaceSingleClient || kind > kPlace3D) return 0;
  // The single client and network kinds are placed and captured with centre set, the other kinds
  // without. Both operations must use the same choice, or a dialog would come back somewhere else
  // than it was left.
  const bool centre = kind == kPlaceSingleClient || kind == kPlaceNetwork;
  CMonitorPlacement& placement = placements_[kind];
  if (operation == 1) {
    return placement.PlaceWindow(dialog, centre, CMonitorPlacement::ZOrder::kKeep, nullptr,
                                 nullptr);
  }
  return operation == 0 ? placement.CaptureCentre(dialog, centre) : 0;
}

// Posted rather than called, so the change happens after the handler that asks for it. OnMessage
// takes the high word of wParam as the first argument of SetWindowState and the low word as the
// second.
void CLumacoreClientDlg::PostShowState(uint32_t wParam, int32_t lParam) {
  lwos::PostMessage(frontend_.Handle(), kDeskSetWindowState, static_cast<lwos::WPARAM>(wParam),
                    static_cast<lwos::LPARAM>(lParam));
}

int CLumacoreClientDlg::PlaceWizardDialog(QWidget* dialog, int32_t kind, int32_t operation) {
  return OnDialogPlacement(dialog, kind, operation);
}

void CLumacoreClientDlg::ShowStartSplash() {
  if (splash_ != nullptr) return;
  splash_ = new CLWStartSplashDlg(this);
  // Disabling the main window also disables its child windows, so the splash has to be enabled
  // again by itself.
  setEnabled(false);
  splash_->setEnabled(true);
  splash_->show();
  splash_->raise();
}

void CLumacoreClientDlg::CloseStartSplash() {
  if (splash_ == nullptr) return;
  QDialog* splash = splash_;
  // Cleared before the dialog is closed, so a call that comes in during the close returns at once.
  splash_ = nullptr;
  CloseModelessDialog(&splash);
  setEnabled(true);
  if (CPresenterContext* context = presenters_.GetCurrentContext();
      context != nullptr && context->HasPresenterWindow()) {
    context->PresenterWindow()->setEnabled(true);
  }
}

// If the core process is reported 1200 ms after the start, a timer ends the splash 1800 ms later;
// at 3500 ms it ends at once.
void CLumacoreClientDlg::EndSplashInTime() {
  // The splash stays up for its time from the start on.
  const qint64 left = kSplashMinimumMs - startTick_.elapsed();
  if (left <= 0) {
    EndSplash();
  } else {
    QTimer::singleShot(static_cast<int>(left), this, [this] { EndSplash(); });
  }
}

void CLumacoreClientDlg::EndSplash() {
  CloseStartSplash();
  // EndSplash can be reached more than once, by a timer or a failed request, and also while the
  // window closes. The window is reported as shown one time only.
  if (startReported_ || closing_) return;
  startReported_ = true;
  ReportWindowShown(this, DisplayList());
}

void CLumacoreClientDlg::CloseAllSubWindows() {
  CloseStartSplash();
}

// The placement is saved only after the deferred start ran, since before that the stored place was
// not yet applied and would be overwritten. closing_ makes later interaction begins be ignored.
// QDialog::reject is called directly to pass by the question in this class's own reject.
void CLumacoreClientDlg::CloseWithoutAsking() {
  CloseAllSubWindows();
  if (startRan_) SaveWindowPlacement();
  closing_ = true;
  QDialog::reject();
}

// Takes the user's ways of closing, such as Esc. The close message does not come through here, so
// it still works while a host drives the program.
void CLumacoreClientDlg::reject() {
  // A host closes the window itself when its task ends.
  if (processInterface_) return;
  if (ShowMessageBox(this, LoadString(104), LoadString(124),
                     lwos::MB_YESNO | lwos::MB_ICONQUESTION) != lwos::IDYES) {
    return;
  }
  CloseWithoutAsking();
}

void CLumacoreClientDlg::OnMessage(uint32_t message, lwos::WPARAM wParam, lwos::LPARAM lParam) {
  switch (message) {
    case lw::WM_LW_DEFERRED_START:
      RunDeferredStart();
      break;
    case kDeskCommand:
      OnCommand(static_cast<int>(wParam & 0xFFFF));
      break;
    case kDeskCalibSetFile:
      OnCalibSetFile(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
      break;
    case lw::WM_LW_CLOSE_FRONTEND:
      CloseWithoutAsking();
      break;
    case lw::WM_LW_INTERACTION_BEGIN:
      OnInteractionBegin(wParam, lParam);
      break;
    case lw::WM_LW_INTERACTION_DATA:
      OnInteractionData(wParam, lParam);
      break;
    case lw::WM_LW_INTERACTION_END:
      OnInteractionEnd(wParam, lParam);
      break;
    case lw::WM_LW_AGENT_STARTED:
    case lw::WM_LW_AGENT_ENDED: {
      // The low word is the kind and the high word the state: 0x00020005 means kind 5 in state 2.
      const auto kind = static_cast<int32_t>(wParam & 0xFFFF);
      const auto state = static_cast<int32_t>((wParam >> 16) & 0xFFFF);
      const auto agent = static_cast<int32_t>(lParam);
      if (message == lw::WM_LW_AGENT_STARTED) {
        OnAgentStarted(kind, state, agent);
      } else {
        OnPresenterProcessEnded(kind, state, agent);
        OnAgentEnded(kind, state, agent);
      }
      break;
    }
    case lw::WM_LW_REQUEST_DONE:
      OnRequestDone();
      break;
    case lw::WM_LW_PROGRESS:
      OnProgressMessage(static_cast<int32_t>(wParam & 0xFFFF),
                        static_cast<int32_t>((wParam >> 16) & 0xFFFF), lParam);
      break;
    // The high word goes first here, while the progress message above passes its low word first.
    case lw::WM_LW_INTERACTION_UPDATE:
      OnInteractionUpdate(static_cast<int32_t>(wParam >> 16), static_cast<int32_t>(wParam & 0xFFFF),
                          static_cast<int32_t>(lParam));
      break;
    case lw::WM_LW_OUTPUT_CONTEXTMENU:
      OnOutputContextMenu(reinterpret_cast<lwos::HWND>(wParam));
      break;
    case lw::WM_LW_OUTPUT_COMMAND:
      OnOutputCommand(reinterpret_cast<lw::SLWOutputMenu*>(wParam), static_cast<uint32_t>(lParam));
      break;
    case lw::WM_LW_PRESENTER_SOURCE:
      OnPresenterSource(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
      break;
    case kPresenterCloseMessage:
      OnPresenterClose(reinterpret_cast<QWidget*>(lParam));
      break;
    case lw::WM_LW_SHOW_FRONTEND:
      ShowFrontend(lParam == 1);
      break;
    case kDeskToggleFrontend:
      ToggleFrontend();
      break;
    case kDeskSetWindowState:
      SetWindowState(static_cast<int32_t>((wParam >> 16) & 0xFFFF),
                     static_cast<int32_t>(wParam & 0xFFFF), static_cast<int32_t>(lParam));
      break;
    default:
      break;
  }
}

// Tells the core that no page will answer this interaction, so that it does not wait for one, and
// notes the pair in aborted_. Callers still have to reset their own binding.
void CLumacoreClientDlg::Abort(int32_t id, int32_t type) {
  Core().SetInteractNotify(id, kNotifyAbort, nullptr, kInfinite);
  aborted_.emplace_back(id, type);
}

void CLumacoreClientDlg::OnInteractionBegin(lwos::WPARAM wParam, lwos::LPARAM lParam) {
  const int32_t type = static_cast<int32_t>(wParam);
  // lParam carries two numbers: 0x00030007 means interaction 7 in data slot 3.
  const int32_t id = static_cast<int32_t>(lParam & 0xFFFF);
  const int32_t slot = static_cast<int32_t>((lParam >> 16) & 0xFFFF);
  if (id < 0 || type < 0 || type > 43 || closing_) return;
  int32_t notify = 0;
  // The message waited in a queue and may have been posted again, so the core is asked whether the
  // interaction is still open before anything is bound or shown.
  if (Core().GetInteractNotify(notify, id, nullptr, kInfinite) != 1 || notify != kNotifyOpen)
    return;
  switch (type) {
    // This is the report the splash waits for, so the end of the splash is timed from here.
    case 0:
      coreProcessReported_ = true;
      OnPresenterBegin(id, slot);
      LoadStartupCalibrationSet();
      EndSplashInTime();
      break;
    case 1:
      OnAdjustBegin(id, slot);
      break;
    case 2:
      // The list is sent back only if a stored split differs from it. The display setup is
      // requested even when the fetch failed, as long as the binding holds.
      if (service_.BindWithSlot(id, slot) == 1) {
        if (service_.FetchAll() == 1 && ApplyStoredSplits()) service_.SendMember(0);
        RequestDisplaySetup();
      }
      break;
    case 3:
      if (networkConfig_.BindWithSlot(id, slot) == 1) {
        networkConfig_.FetchAll();
      }
      break;
    case 8:
      OnSingleClientSession(id, slot);
      break;
    case kNetworkSessionInteraction:
      OnNetworkSession(id, slot, wParam, lParam);
      break;
    case 39:
      BindSession(modelSession_, id, slot, type);
      break;
    case 5:
    case 6:
      RunCommerceDialog(id, slot, type);
      break;
    case 4:
    case 7:
    case 27:
    case 35:
    case 38:
    case 43:
      // Interactions the program leaves to others: no window, no answer.
      ignored_.emplace_back(id, type);
      break;
    default:
      // Types 9 to 26 are the steps of the single client session. Other types without a case of
      // their own, such as 29 or 40, are aborted below.
      if (type >= 9 && type <= 26) {
        OnSingleClientStep(SLWInteractMsg{id, slot, type}, wParam, lParam);
        break;
      }
      // A context update without its core process's window and the sessions' steps: no window
      // of the program can serve them yet.
      Abort(id, type);
      break;
  }
}

void CLumacoreClientDlg::OnSingleClientSession(int32_t id, int32_t slot) {
  // Taken before BindSession, which also succeeds for a session that is already bound. A repeated
  // begin must not change how that session was classified.
  const bool wasBound = singleSession_.IsBound() && singleSession_.GetInteractionId() == id;
  if (!BindSession(singleSession_, id, slot, 8)) {
    // Cleared on failure too; otherwise the next session, started by someone else, would pass for
    // the one this window asked for.
    calibrationRequested_ = false;
    return;
  }
  if (wasBound) return;
  // How the session was started (word 2 of its information): 1 by this window's request, 2
  // from outside without its wizard.
  const SLWUMA_GUICtrlDataT& info = singleSession_.Member(2);
  // Stays 0 when the information is too short to hold word 2.
  int32_t started = 0;
  if (info.initSize >= 12) std::memcpy(&started, info.initBuffer + 8, 4);
  // A session this window asked for shows its pages. Otherwise it runs unattended if a host owns
  // the program, or if it was started with 2 and no network session is bound. So a started value
  // of 2 inside a network calibration still shows its pages.
  if (calibrationRequested_ || started == 1) {
    calibrationRequested_ = false;
  } else if (hostOwned_ || (started == 2 && !networkSession_.IsBound())) {
    singleSession_.words[LWProgressControl::kUnattended] = 1;
  }
  if (networkSession_.IsBound()) singleSession_.words[LWProgressControl::kPartOfNetCalib] = 1;
}

void CLumacoreClientDlg::OnSingleClientStep(const SLWInteractMsg& msg, lwos::WPARAM wParam,
                                            lwos::LPARAM lParam) {
  if (IgnoresSingleClientStep(msg.type)) {
    ignored_.emplace_back(msg.id, msg.type);
    return;
  }
  switch (msg.type) {
    case 12: {
      if (!CloseHeldStep()) {
        Repost(lw::WM_LW_INTERACTION_BEGIN, wParam, lParam);
        return;
      }
      // The two pages of the first step on one interaction: Next of the first opens the
      // second, Back of the second a fresh first.
      const int32_t extOptions =
          (settings_->fCalibrationSet & 0x400) != 0 ? settings_->fGUICalibCtrl : 0;
      // The inner braces destroy the first page before the second is built. The results Next,
      // Back, Next, Cancel show four pages in turn, each built afresh; a result other than Next
      // from the first or Back from the second leaves the loop.
      for (;;) {
        int result = 0;
        {
          CCalibStep1 first(&singleSession_, msg, &service_, this);
          result = RunSingleClientStep(first, msg);
        }
        if (result != kResultNext) return;
        CCalibStep1_1 second(&singleSession_, msg, extOptions, this);
        if (RunSingleClientStep(second, msg) != kResultBack) return;
      }
    }
    case 9:
      RunOnePageStep<CCalibConfirm>(msg, wParam, lParam);
      return;
    case 10:
      RunOnePageStep<CCalibImgConfirm>(msg, wParam, lParam);
      return;
    case 11:
      RunOnePageStep<CCalibConfirmCalibFinished>(msg, wParam, lParam);
      return;
    case 13:
      RunOnePageStep<CCalibStep2>(msg, wParam, lParam);
      return;
    case 14:
      RunOnePageStep<CCalibStep3>(msg, wParam, lParam);
      return;
    case 15:
      RunOnePageStep<CRCCalibStep0>(msg, wParam, lParam);
      return;
    case 16:
      RunOnePageStep<CRCCalibStep1>(msg, wParam, lParam);
      return;
    case 17:
      RunOnePageStep<CCalibStep4>(msg, wParam, lParam);
      return;
    case 18:
      RunOnePageStep<CCalibStep5>(msg, wParam, lParam);
      return;
    case 19:
      RunOnePageStep<CCalibStep7>(msg, wParam, lParam);
      return;
    // Until the grid's own adjustment step is there, the calibration's result is inspected.
    case 20:
      RunOnePageStep<CCalibStep9>(msg, wParam, lParam);
      return;
    case 23:
      RunOnePageStep<CCalibCamPoseDevSel>(msg, wParam, lParam);
      return;
    case 24:
      RunOnePageStep<CCalibCamPoseMeasure>(msg, wParam, lParam);
      return;
    case 25:
      RunOnePageStep<CCalibCamPoseProjector>(msg, wParam, lParam);
      return;
    case 26:
      RunOnePageStep<CCalibStep11>(msg, wParam, lParam);
      return;
    // Of the types 9 to 26, 21 and 22 end up here.
    default:
      // The steps that have no window in the program yet.
      Abort(msg.id, msg.type);
      return;
  }
}

template <typename Step>
void CLumacoreClientDlg::RunOnePageStep(const SLWInteractMsg& msg, lwos::WPARAM wParam,
                                        lwos::LPARAM lParam) {
  if (!CloseHeldStep()) {
    Repost(lw::WM_LW_INTERACTION_BEGIN, wParam, lParam);
    return;
  }
  // The page lives in this stack frame and exec runs the message loop inside it. Handlers called
  // meanwhile reach the page only through held_.
  Step step(&singleSession_, msg, this);
  RunSingleClientStep(step, msg);
}

// done(0) only asks the page's exec to return; the page itself goes when the frame that built it
// unwinds. The slot is emptied here at once, so a newer step can take it before that.
bool CLumacoreClientDlg::CloseHeldStep() {
  auto* step = qobject_cast<CCalibDialog*>(held_[kHeldSingleClientStep].data());
  if (step == nullptr) return true;
  // Replaced by a newer step: ended with 0, which does not end the session.
  if (step->IsRunning()) step->done(0);
  held_[kHeldSingleClientStep] = nullptr;
  return true;
}

void CLumacoreClientDlg::Repost(uint32_t message, lwos::WPARAM wParam, lwos::LPARAM lParam) {
  lwos::PostMessage(frontend_.Handle(), message, wParam, lParam);
}

int CLumacoreClientDlg::RunSingleClientStep(CCalibDialog& step, const SLWInteractMsg& msg) {
  if (step.InitResult() != 1) {
    // Never shown: the core's step must not wait for it.
    Abort(msg.id, msg.type);
    return 0;
  }
  // Set before exec, because messages handled inside it look up the open page here.
  held_[kHeldSingleClientStep] = &step;
  const int result = step.exec();
  // 0: closed from outside, the slot may name a newer step by now.
  if (result != 0 && held_[kHeldSingleClientStep] == &step) held_[kHeldSingleClientStep] = nullptr;
  // Only Cancel ends the whole session; other results close just this page and leave the session
  // bound for its next step.
  if (result == kResultCancel) EndSingleClientSession(true);
  return result;
}

// The held page is closed with 0 and not with Cancel, so the frame that runs it does not call this
// method again. The main window stays hidden while a network session is still bound, since that
// one has windows of its own.
void CLumacoreClientDlg::EndSingleClientSession(bool reshow) {
  singleSession_.Free();
  CloseHeldStep();
  if (!reshow || networkSession_.IsBound()) return;
  SetWindowState(kWindowMain, 5, 5);
}

bool CLumacoreClientDlg::IgnoresSingleClientStep(int32_t type) const {
  // A host that owns the program answers the steps itself, and a run without its wizard shows
  // none; the concordance step alone is always shown.
  if (type == 14) return false;
  // The word counts only while the session is bound; OnSingleClientSession sets it when a session
  // begins.
  return hostOwned_ ||
         (singleSession_.IsBound() && singleSession_.words[LWProgressControl::kUnattended] != 0);
}

// Returns true if binding holds this interaction afterwards. One already bound to the same id is
// accepted without a new fetch. If binding, fetching or the check of the information fails, the
// binding is reset and the interaction aborted, so callers only have to return.
bool CLumacoreClientDlg::BindSession(LWAgentControl& binding, int32_t id, int32_t slot,
                                     int32_t type) {
  if (binding.IsBound() && binding.GetInteractionId() != id) {
    // A session still bound to an earlier interaction ends first.
    Abort(binding.GetInteractionId(), type);
    binding.Reset();
  }
  if (binding.IsBound()) return true;
  bool ok = binding.BindWithSlot(id, slot) == 1;
  if (ok) {
    // The session's information (member 2) names its own interaction unless it is remote: the
    // core writes the interaction's data slot there, the number the message carries with it.
    SLWUMA_GUICtrlData& info = binding.Member(2);
    // The information must hold at least 4 bytes for the number read below. For interaction 7 in
    // slot 3 that word must be 7 or 3; a 5 is refused unless the session has a host address.
    ok = binding.FetchAll() == 1 && info.IsValid() && info.initSize >= 4;
    int32_t named = -1;
    if (ok) std::memcpy(&named, info.initBuffer, 4);
    ok = ok && (binding.hostAddress[0] != 0 || named == id || named == slot);
  }
  if (!ok) {
    binding.Reset();
    Abort(id, type);
  }
  return ok;
}

// Returns whether an entry changed, which tells the caller to send member 0. Detached displays are
// left as they are.
bool CLumacoreClientDlg::ApplyStoredSplits() {
  bool changed = false;
  const std::vector<lw::SLWUMA_GUIDisplayModeItem*> displays = Displays(service_.Member(0));
  for (size_t i = 0; i < displays.size(); ++i) {
    lw::SLWUMA_GUIDisplayModeItem* d = displays[i];
    if (d->bAttached == 0) continue;
    // Without a stored value the split is taken as 0 across and 0 down.
    uint32_t stored = 0;
    ReadRegistryDword(QLatin1String(kLumadeskRegistryKey), SplitValueName(i), &stored);
    // The low half is the count across and the high half the count down: 0x00020003 is 3 across
    // and 2 down.
    const int32_t across = static_cast<int32_t>(stored & 0xFFFF);
    const int32_t down = static_cast<int32_t>(stored >> 16);
    if (across != d->qSplitHorizontal || down != d->qSplitVertical) {
      d->qSplitHorizontal = across;
      d->qSplitVertical = down;
      d->iCommand = kSplitCommand;
      changed = true;
    }
  }
  return changed;
}

QStringList CLumacoreClientDlg::DisplayList() {
  QStringList out;
  for (const lw::SLWUMA_GUIDisplayModeItem* d : Displays(service_.Member(0))) {
    const QString label = QString::fromUtf16(d->szLabel);
    // A display labelled Left of 1920 by 1080 is listed as Left 1920x1080 at 1920,0. The device
    // name stands in for an empty label.
    out << QStringLiteral("%1 %2x%3 at %4,%5")
               .arg(label.isEmpty() ? QString::fromUtf8(d->szDeviceName) : label)
               .arg(d->cx)
               .arg(d->cy)
               .arg(d->x)
               .arg(d->y);
  }
  return out;
}

// Detached displays are counted too, so an index below this count fits AdapterName and
// OnAdapterSplit alike.
int CLumacoreClientDlg::AdapterCount() {
  return static_cast<int>(Displays(service_.Member(0)).size());
}

QString CLumacoreClientDlg::AdapterName(int index) {
  const std::vector<lw::SLWUMA_GUIDisplayModeItem*> displays = Displays(service_.Member(0));
  if (index < 0 || index >= static_cast<int>(displays.size())) return {};
  const lw::SLWUMA_GUIDisplayModeItem* d = displays[static_cast<size_t>(index)];
  QString name = QString::fromUtf16(d->szLabel);
  return name.isEmpty() ? QString::fromUtf8(d->szDeviceName) : name;
}

int CLumacoreClientDlg::OnAdapterSplit(int index) {
  const std::vector<lw::SLWUMA_GUIDisplayModeItem*> displays = Displays(service_.Member(0));
  if (index < 0 || index >= static_cast<int>(displays.size())) return 0;
  lw::SLWUMA_GUIDisplayModeItem* entry = displays[static_cast<size_t>(index)];
  // The dialog works on a copy, so cancelling it leaves the entry, the core and the registry
  // untouched.
  ScreenSplitRecord copy(*entry);
  int result = 0;
  {
    CSplitDlg dialog(&copy, this);
    result = dialog.exec();
  }  // the dialog writes its numbers back as it goes
  // Accepting the same numbers counts as no change: nothing is sent or stored, and the result is
  // 0.
  if (result != QDialog::Accepted || (copy.qSplitHorizontal == entry->qSplitHorizontal &&
                                      copy.qSplitVertical == entry->qSplitVertical)) {
    return 0;
  }
  entry->qSplitHorizontal = copy.qSplitHorizontal;
  entry->qSplitVertical = copy.qSplitVertical;
  entry->iCommand = kSplitCommand;
  service_.SendMember(0);
  // Packed as ApplyStoredSplits unpacks it: 3 across and 2 down are stored as 0x00020003. The mask
  // keeps the count across out of the upper half.
  WriteRegistryDword(QLatin1String(kLumadeskRegistryKey),
                     SplitValueName(static_cast<size_t>(index)),
                     (static_cast<uint32_t>(copy.qSplitVertical) << 16) |
                         (static_cast<uint32_t>(copy.qSplitHorizontal) & 0xFFFF));
  return 1;
}

// Runs when the core delivers a new display list, so the registry follows the splits the core
// reports. Detached displays are skipped and keep their last stored split for when they come back.
void CLumacoreClientDlg::StoreSplits() {
  const std::vector<lw::SLWUMA_GUIDisplayModeItem*> displays = Displays(service_.Member(0));
  for (size_t i = 0; i < displays.size(); ++i) {
    const lw::SLWUMA_GUIDisplayModeItem* d = displays[i];
    if (d->bAttached == 0) continue;
    WriteRegistryDword(QLatin1String(kLumadeskRegistryKey), SplitValueName(i),
                       (static_cast<uint32_t>(d->qSplitVertical) << 16) |
                           (static_cast<uint32_t>(d->qSplitHorizontal) & 0xFFFF));
  }
}

void CLumacoreClientDlg::RequestDisplaySetup() {
  SLWUMA_GUICtrlData& state = service_.Member(1);
  // Holds the code of an accepted request; while it is not 0 no second request is made.
  if (pendingDisplaySetup_ != 0) return;
  // Words 2 and 3 are read, so 16 bytes are needed. With a shorter or missing state the request is
  // made without this check.
  if (state.HasData(false) && state.initSize >= 16) {
    int32_t words[4];
    std::memcpy(words, state.initBuffer, sizeof words);
    if (words[2] == 1 || words[3] != 0) return;
  }
  LWRunTimeEnvironement::SLWUMA_BehaviourRequest request;
  request.category = 1;
  const LWCommandLine& args = app_.m_startArgs;
  // A start file on the command line changes the request to code 3. With the switch but no file
  // name, the path stays as the request was created.
  if ((args.fSwitches & LWCommandLine::kStartFile) != 0) {
    request.code = 3;
    if (args.strStartFile[0] != 0) {
      std::string path;
      // A path that cannot be converted, or that takes more than 259 bytes, is refused rather than
      // cut, because a cut path would name another file.
      if (!lwos::Utf16ToUtf8Strict(args.strStartFile, &path) || path.size() > 259) return;
      std::snprintf(request.path, sizeof request.path, "%s", path.c_str());
    }
  } else {
    request.code = 1;
    request.fFlags = 1;
  }
  request.params[0] = 0;
  request.params[1] = 1;
  request.params[2] = 0;
  request.params[3] = 7;
  request.origin = processInterface_ ? 3 : 1;
  int err = 0;
  // After an accepted request the splash stays up until interaction 0 begins.
  if (Core().BehaviourRequest(request, &err, 1, kInfinite) == 1) {
    pendingDisplaySetup_ = request.code;
  } else {
    // No core process will be reported: the window must not stay held by the splash.
    EndSplashInTime();
  }
}

void CLumacoreClientDlg::OnInteractionData(lwos::WPARAM wParam, lwos::LPARAM lParam) {
  // Packed differently from the begin message: 0x00080001 is member 1 of type 8, and lParam is the
  // id alone.
  const int32_t type = static_cast<int32_t>(wParam >> 16);
  const int32_t member = static_cast<int32_t>(wParam & 0xFFFF);
  const int32_t id = static_cast<int32_t>(lParam);
  if (id < 0 || type < 0 || type > 43) return;
  int32_t notify = 0;
  if (Core().GetInteractNotify(notify, id, nullptr, kInfinite) != 1 || notify != kNotifyOpen)
    return;
  if (type == 0 || type == 1) OnPresenterData(type, member, id);
  if (type == 2 && service_.GetInteractionId() == id) {
    // Only member 0 holds the display list, so only its arrival updates the stored splits.
    if (service_.FetchMember(member) == 1 && member == 0) StoreSplits();
    // The first step's display split window works on this list.
    auto* first = qobject_cast<CCalibStep1*>(held_[kHeldSingleClientStep].data());
    if (first != nullptr && first->IsRunning()) {
      first->OnInteractDataChanged(SLWInteractMsg{id, member, type});
    }
  }
  if (type == 3 && networkConfig_.GetInteractionId() == id) networkConfig_.FetchMember(member);
  if (type == 1) OnCalibrationAdjustData(id, member);
  if (type == 5 || type == 6) ForwardCommerceData(id, member, type);
  if (type >= 8 && type <= 27) {
    // An open page gets the data of the whole range 8 to 27. The session's own message is fetched
    // and shown here only while no page is held.
    if (auto* step = qobject_cast<CCalibDialog*>(held_[kHeldSingleClientStep].data())) {
      // A step that does not run yet (or any more) gets the message later.
      if (step->IsRunning()) {
        step->OnInteractDataChanged(SLWInteractMsg{id, member, type});
      } else {
        Repost(lw::WM_LW_INTERACTION_DATA, wParam, lParam);
      }
    } else if (type == 8 && singleSession_.GetInteractionId() == id) {
      // A session whose data cannot be fetched is given up as a whole: the core is told first,
      // then the binding is freed and the main window comes back.
      if (singleSession_.FetchMember(member) != 1) {
        Abort(id, type);
        EndSingleClientSession(true);
      } else if (!IgnoresSingleClientStep(9)) {
        // Between its steps the session's own message is shown.
        CCalibConfirm page(&singleSession_, SLWInteractMsg{id, member, type}, this);
        if (page.InitResult() == 1) {
          held_[kHeldSingleClientStep] = &page;
          if (page.exec() == kResultCancel) EndSingleClientSession(true);
        }
      }
    }
  }
  if (type == kNetworkSessionInteraction && networkSession_.GetInteractionId() == id) {
    OnNetworkSessionData(SLWInteractMsg{id, member, type}, wParam, lParam);
  }
}

void CLumacoreClientDlg::OnNetworkSession(int32_t id, int32_t slot, lwos::WPARAM wParam,
                                          lwos::LPARAM lParam) {
  if (networkSession_.IsBound() && networkSession_.GetInteractionId() != id) {
    // A session still bound to an earlier interaction ends first.
    Abort(networkSession_.GetInteractionId(), kNetworkSessionInteraction);
    EndNetworkSession();
  }
  if (auto* log = qobject_cast<CNetCalibDialog*>(held_[kHeldNetworkLog].data())) {
    // The earlier session's window has not gone yet.
    if (log->IsRunning()) log->done(0);
    Repost(lw::WM_LW_INTERACTION_BEGIN, wParam, lParam);
    return;
  }
  if (!BindSession(networkSession_, id, slot, kNetworkSessionInteraction)) return;
  // The log lives in this frame for the length of exec. The session's later messages are handled
  // inside that loop, and the step pages open on top of it.
  CNetCalibLog log(&networkSession_, this);
  if (log.InitResult() != 1) {
    Abort(id, kNetworkSessionInteraction);
    EndNetworkSession();
    return;
  }
  held_[kHeldNetworkLog] = &log;
  const int result = log.exec();
  if (result != 0 && held_[kHeldNetworkLog] == &log) held_[kHeldNetworkLog] = nullptr;
  if (result == kResultCancel) EndNetworkSession();
}

void CLumacoreClientDlg::OnNetworkSessionData(const SLWInteractMsg& msg, lwos::WPARAM wParam,
                                              lwos::LPARAM lParam) {
  auto* log = qobject_cast<CNetCalibDialog*>(held_[kHeldNetworkLog].data());
  // While the progress window runs it gets the message and nothing is fetched here. Without it
  // this method fetches the member itself, and a failed fetch ends the handling.
  if (log != nullptr && log->IsRunning()) {
    log->OnInteractDataChanged(msg);
  } else if (msg.member != kSessionStepListMember && networkSession_.FetchMember(msg.member) != 1) {
    return;
  }
  // The step list is the progress window's alone.
  if (msg.member == kSessionStepListMember) return;
  // The starting values match neither half of the success pair, so an unread message cannot pass
  // for a finished calibration.
  int32_t pair[2] = {-1, 7};  // {code, kind}
  const bool finished =
      ReadMessagePair(networkSession_.Member(kSessionStateMember), &pair[0], &pair[1]) &&
      pair[0] == kRemoteSuccessCode && pair[1] == kRemoteSuccessKind;
  auto* step = qobject_cast<CNetCalibDialog*>(held_[kHeldNetworkStep].data());
  if (step != nullptr) {
    if (!step->IsRunning()) {
      Repost(lw::WM_LW_INTERACTION_DATA, wParam, lParam);
      return;
    }
    // The open page handles the message itself, unless the success message has come and the page
    // is not yet the final one. The final page therefore is not replaced by another copy of
    // itself.
    if (msg.member != kSessionStateMember || !finished ||
        qobject_cast<CNetCalibConfirmCalibFinished*>(step) != nullptr) {
      step->OnInteractDataChanged(msg);
      // A hidden page is asked back only when no single client session covers it and the session
      // does not request hiding. The post arrives as SetWindowState(kNetworkWizardKind, 0, 5).
      if (!singleSession_.IsBound() && !step->isVisible() && HasSessionStateFlag(networkSession_) &&
          SessionHideRequest(networkSession_) == 0) {
        PostShowState(kNetworkWizardKind << 16, 5);
      }
      return;
    }
    // The calibration finished: its last page takes the place of the open one.
    step->done(0);
    held_[kHeldNetworkStep] = nullptr;
  }
  // Result 0 means the page was closed from outside, and the slot may then belong to a newer page,
  // so it is not cleared. A page that fails to initialise is dropped without ending the session.
  const auto run = [&](CNetCalibDialog& page) {
    if (page.InitResult() != 1) return;
    held_[kHeldNetworkStep] = &page;
    const int result = page.exec();
    if (result != 0 && held_[kHeldNetworkStep] == &page) held_[kHeldNetworkStep] = nullptr;
    if (result == kResultCancel) EndNetworkSession();
  };
  // The success pair counts only when the state member itself has changed; a change of another
  // member opens the ordinary page.
  if (finished && msg.member == kSessionStateMember) {
    CNetCalibConfirmCalibFinished page(&networkSession_, msg, this);
    run(page);
  } else {
    CNetCalibConfirm page(&networkSession_, msg, this);
    run(page);
  }
}

// The binding is freed first, then the pages are closed with 0, so their frames do not end the
// session a second time.
void CLumacoreClientDlg::EndNetworkSession() {
  networkSession_.Free();
  // The step goes before the progress window: its loop runs inside the log's, and an outer exec
  // can return only after the inner one. Each slot is emptied before done, so handlers called
  // meanwhile find no page.
  for (HeldWindowSlot slot : {kHeldNetworkStep, kHeldNetworkLog}) {
    auto* dialog = qobject_cast<CNetCalibDialog*>(held_[slot].data());
    held_[slot] = nullptr;
    if (dialog != nullptr && dialog->IsRunning()) dialog->done(0);
  }
  if (!singleSession_.IsBound()) SetWindowState(kWindowMain, 5, 5);
}

// Here wParam is the whole type and lParam the whole id. The core is not asked whether the
// interaction is open, because it has just ended.
void CLumacoreClientDlg::OnInteractionEnd(lwos::WPARAM wParam, lwos::LPARAM lParam) {
  const int32_t id = static_cast<int32_t>(lParam);
  ended_.emplace_back(id, static_cast<int32_t>(wParam));
  // The bindings are matched by id, so the end of an older interaction does not free one that has
  // been bound anew since.
  if (service_.GetInteractionId() == id) service_.Free();
  if (networkConfig_.GetInteractionId() == id) networkConfig_.Free();
  const int32_t type = static_cast<int32_t>(wParam);
  // The adjustment window goes before the context lets its binding go.
  if (type == 1) OnCalibrationAdjustEnd(id);
  if (type == 0 || type == 1) OnPresenterEnd(type, id);
  if (type == 8 && singleSession_.GetInteractionId() == id) EndSingleClientSession(true);
  if (type == 5 || type == 6) ForwardCommerceEnd(id, type);
  if (type >= 9 && type <= 27) {
    // The step of that interaction goes (one that names another interaction stays: it is the
    // newer step).
    auto* step = qobject_cast<CCalibDialog*>(held_[kHeldSingleClientStep].data());
    // A negative id means the page names no interaction of its own; it is closed along with
    // whichever step ends.
    if (step != nullptr && (step->StepInteractionId() < 0 || step->StepInteractionId() == id)) {
      CloseHeldStep();
    }
  }
  if (type == kNetworkSessionInteraction && networkSession_.GetInteractionId() == id) {
    EndNetworkSession();
  }
  // The model session has no page to close here, so letting its binding go is enough.
  for (LWAgentControl* session :
       std::initializer_list<LWAgentControl*>{&networkSession_, &modelSession_}) {
    if (session->GetInteractionId() == id) session->Free();
  }
}

}  // namespace lumadesk
