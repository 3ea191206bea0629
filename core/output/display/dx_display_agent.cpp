/*
 * Runs one display output as an agent, from the making of its data sets to the closing of its
 * window. Creation links the agent to the shared data sets and fixes whether it owns its window or
 * draws into a device lent from outside; starting registers the window class that an own window
 * needs. Activation then reads the display definition, claims the display if the view asks for it,
 * opens window and device through StartOutput and publishes the result in the own data set.
 * StopOutput undoes this and serves deactivation, release, a failed activation and the destructor
 * alike, so it has to cope with a half-built output. The window procedure finds its agent through
 * a pointer stored in the window, and that link is cut when the window is destroyed.
 */
#include "core/output/display/dx_display_agent.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/resource_records.h"
#include "core/agents/resource_access.h"
#include "core/agents/runtime_services.h"
#include "core/api/startup/frontend_object.h"
#include "core/api/startup/log_writers.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/window_screenshot.h"
#include "core/output/display/agent_link_helpers.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/lent_device_scope.h"
#include "core/output/display/uci_data_set.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/window_classes.h"
#include "platform/display/power_settings.h"
#include "platform/os/clock.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/win_values.h"
#include "platform/os/window_input.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kMaskOwner = 2;
constexpr uint32_t kMaskResources = 8;
constexpr uint32_t kMaskCompounds = 10;
// ES_CONTINUOUS makes the two requirements last until the next SetThreadExecutionState call.
// Without it the call would reset the idle timers once and the display could still go dark later.
constexpr uint32_t kExecutionStateOutput =
    lwos::ES_CONTINUOUS | lwos::ES_DISPLAY_REQUIRED | lwos::ES_SYSTEM_REQUIRED;

using lw::FailWith;

// A data set of class T named name, created for agent and linked with the mask.
template <typename T>
int MakeOwnDataSet(CLWAgent* agent, const char* name, uint32_t mask, CLWInterOb** link,
                   int* error) {
  return output_links::MakeOwnDataSet<T>(agent, name, mask, link, error,
                                         lw::kErrDxDataSetAllocation);
}

using output_links::LinkNamed;

// A name too long for the buffer is cut: snprintf writes at most 127 characters and the closing
// zero.
void LogActivationFailure(const char* agentName, uint32_t lockTimeout) {
  char line[128];
  std::snprintf(line, sizeof(line), "Agent: \"%s\" fails individual activation", agentName);
  lw::LogCommonInfo(line, lockTimeout);
}

// Gives null when memory runs out instead of throwing. The function's address also serves
// RegisterDxDisplayAgent as the mark of an earlier registration.
CLWAgent* MakeDxDisplay() {
  return new (std::nothrow) CLWIA_DxDisplay();
}

}  // namespace

CLWIA_DxDisplay::CLWIA_DxDisplay() {
  type = 4;
  role = kRoleInterfaceAgent;
  windowState.view.Reset();
  int64_t frequency = 0;
  if (lwos::QueryPerformanceFrequency(&frequency)) {
    // When the query fails the frequency keeps its initial 0.0.
    performanceFrequency = static_cast<double>(frequency);
  }
  windowState.window = &window;
  // Both callbacks capture this, so they are valid only as long as the agent stays at this
  // address. The post may wait without limit, and its error is dropped because the caller has no
  // way to receive one.
  windowState.postToAgent = [this](int32_t code, intptr_t parameter) {
    int postError = 0;
    CLWAgent::PostMessage(this, code, parameter, &postError, lw::kInfiniteTimeout);
  };
  // Null stands for "no front end to tell": without a core, or when the front end does not answer
  // with 1. Callers have to test the result, as the window procedure does on WM_DESTROY.
  windowState.frontendWindow = [this]() -> lwos::HWND {
    if (core == nullptr) return nullptr;
    lwos::HWND frontend = nullptr;
    int frontendError = 0;
    if (FrontendOf(core).GetFrontendWindow(&frontend, &frontendError, timeout) != 1) return nullptr;
    return frontend;
  };
}

// May follow OnRelease, which has then done the same work. The pointer and the handle were set to
// null there, so nothing is deleted or closed twice.
CLWIA_DxDisplay::~CLWIA_DxDisplay() {
  int stopError = 0;
  StopOutput(&stopError);
  delete calibCopy;
  calibCopy = nullptr;
  if (hFrameEvent != nullptr) lwos::CloseHandle(hFrameEvent);
  hFrameEvent = nullptr;
}

// --- creation and life cycle -----------------------------------------------------------------

int CLWIA_DxDisplay::CreateDataSetsAndLinks(CLWIAP_DxDisplay* p, int* error) {
  // The own data set carries the agent's plain name, which is how other agents find this output.
  // The input and time-sync sets exist for an own window alone, so in external mode their links
  // stay null and idUci stays -1.
  if (MakeOwnDataSet<CLWDS_DxDisplay>(this, name, kMaskOwner, &pOwnLink, error) != 1) return -1;
  if (bOwnWindow != 0) {
    char setName[72];
    if (std::snprintf(setName, sizeof(setName), "%s_UCI", name) >=
        static_cast<int>(sizeof(setName))) {
      return FailWith(error, lw::kErrBadRequest, -1);
    }
    if (MakeOwnDataSet<CLWDS_UCI>(this, setName, 0, &pUciLink, error) != 1) return -1;
    idUci = pUciLink->pDataSet != nullptr ? pUciLink->pDataSet->entityId : -1;
    // This longer suffix sets the limit for the agent's name: 61 characters plus the 10 of the
    // suffix and the closing zero fill the 72 bytes exactly. With 62, snprintf reports 72 and the
    // creation is refused rather than continued under a cut name.
    if (std::snprintf(setName, sizeof(setName), "%s_CNTTMSYNC", name) >=
        static_cast<int>(sizeof(setName))) {
      return FailWith(error, lw::kErrBadRequest, -1);
    }
    if (MakeOwnDataSet<CLWDS_CntTimeSync>(this, setName, 0, &pTimeSyncLink, error) != 1) {
      return -1;
    }
  }
  // A quiet output links the compound list with mask 0 in place of kMaskCompounds. The list can
  // still be locked and read through that link, which OnActivate relies on.
  if (LinkNamed(this, kDataSetNameLimitedResources, kMaskResources, &pResources, &pResourceLink,
                error) != 1 ||
      LinkNamed(this, kDataSetNameAbstractResources, p->bQuietAbsResource ? 0 : kMaskCompounds,
                nullptr, &pCompoundLink, error) != 1 ||
      LinkNamed(this, kDataSetNameImgCntBoard, 0, nullptr, &pBoardLink, error) != 1) {
    return -1;
  }
  // StartOutput hands this instance to the window creation. It is demanded in external mode as
  // well, although no window is created there.
  lwos::HINSTANCE instance = nullptr;
  int instanceError = 0;
  if (FrontendOf(core).GetInstanceHandle(&instance, &instanceError, timeout) != 1 ||
      instance == nullptr) {
    return FailWith(error, lw::kErrDxNoModuleHandle, -1);
  }
  hInstance = instance;
  return 1;
}

int CLWIA_DxDisplay::OnCreate(CLWParam* base) {
  // The type word is checked before the cast, since the fields read below exist only in this
  // parameter class. A parameter of another type gets the error written into itself; with a null
  // one, -1 is the sole sign.
  auto* p = base != nullptr && base->paramType == CLWIAP_DxDisplay::kType
                ? static_cast<CLWIAP_DxDisplay*>(base)
                : nullptr;
  if (p == nullptr) {
    if (base != nullptr) base->error = lw::kErrDxWrongParamType;
    return -1;
  }
  bCalibContentFlags = p->iOutputOption;
  hFrameEvent = lwos::CreateEvent(false, false);
  if (hFrameEvent == nullptr) {
    p->error = lw::kErrDxFrameEvent;
    return -1;
  }
  windowState.view = p->view;
  // This choice steers the rest of the life cycle: with bOwnWindow 0 no window class is registered
  // or released, no display is claimed and no refresh timer is set.
  if (p->UsesExternalDevice()) {
    tDevice = p->iDeviceMode;
    pExtDevice = p->pExternalDevice;
    bOwnWindow = 0;
  } else {
    tDevice = CLWIAP_DxDisplay::kOwnWindowMode;
    pExtDevice = nullptr;
    bOwnWindow = 1;
  }
  inputFocus[0] = inputFocus[1] = 0;
  param = p->dxParam;
  bNoCompoundNotify = p->bQuietAbsResource;
  int error = 0;
  if (CreateDataSetsAndLinks(p, &error) != 1) {
    // The links own nothing yet that is started: clearing them deletes the data sets made here.
    links.Clear();
    links.Init(this);
    // These pointed into the list just cleared. StopOutput, which the destructor runs, tests the
    // board and own links against null before using them, so a stale value here would be followed.
    pOwnLink = pUciLink = pTimeSyncLink = pResourceLink = pCompoundLink = pBoardLink = nullptr;
    pResources = nullptr;
    idUci = -1;
    p->error = error;
    return -1;
  }
  return 1;
}

int CLWIA_DxDisplay::OnStart(int* error) {
  if (bOwnWindow == 0) return 1;
  // The procedure is installed before the class is registered, so that the registration already
  // finds it.
  lw::SetWindowClassProcedure(lw::kWindowClassDxDisplay, &DxDisplayWindowProc);
  lw::SLWWindowClassEntry entry{};
  int classError = 0;
  const int registered = FrontendOf(core).RegisterWindowClassKind(lw::kWindowClassDxDisplay, &entry,
                                                                  &classError, timeout);
  // The front end may fail without giving a number; a general one then stands in, so a failure is
  // not reported with error 0.
  if (registered != 1)
    return FailWith(error, classError != 0 ? classError : lw::kErrNotInitialised, -1);
  return 1;
}

int CLWIA_DxDisplay::OnHalt(uint32_t haltTimeout) {
  if (bOwnWindow == 0) return 1;
  const int released = FrontendOf(core).ReleaseWindowClass(
      lw::WindowClassName(lw::kWindowClassDxDisplay), haltTimeout);
  // A failed class release is remembered but does not end the halt: the write that drops this
  // agent from the resource set is still attempted. The result is 1 only when both steps
  // succeeded.
  int result = released == 1 ? 1 : -1;
  SLWDataSetHold resourcesHold;
  if (pResources == nullptr || resourcesHold.Lock(pResources, true, this, haltTimeout) != 1)
    return -1;
  const int dropped = pResources->WriteLocked(this, kChannelDropAgent, this);
  resourcesHold.Unlock(true);
  if (dropped < 0) result = -1;
  return result;
}

int CLWIA_DxDisplay::OnRelease() {
  // Declared first, so the scope is still open while StopOutput releases the jobs and the device,
  // which needs a lent device on this thread.
  SLWLentDeviceScope lentDevice(this);
  int stopError = 0;
  StopOutput(&stopError);
  if (hFrameEvent != nullptr) lwos::CloseHandle(hFrameEvent);
  hFrameEvent = nullptr;
  nRefreshSamples = 0;
  delete calibCopy;
  calibCopy = nullptr;
  return 1;
}

// --- activation ------------------------------------------------------------------------------

int CLWIA_DxDisplay::DisplayResourceOperation(int32_t kind, void* data, bool notify) {
  SLWDataSetHold resourcesHold;
  if (pResources == nullptr || resourcesHold.Lock(pResources, true, this, timeout) != 1) return -2;
  SLWResourceAccess access;
  access.tOperation = kind;
  access.iResource = lw::ViewDisplayId(view());
  access.idHolder = entityId;
  access.agent = this;
  access.data = data;
  // Copying is the one kind that reads; the other kinds go through the write path. Subscribers are
  // woken only after a result of 1, so a refused operation causes no notification.
  const int result = kind == kResourceCopy
                         ? pResources->ReadLocked(this, kChannelDisplayResource, &access)
                         : pResources->WriteLocked(this, kChannelDisplayResource, &access);
  resourcesHold.Unlock(notify && result == 1);
  return result;
}

// The machine's screen-saver and power settings are one for all outputs of the process: the
// first output to activate keeps them and switches the features off, the last one to deactivate
// gives them back. (Each output keeping its own copy would let an output that started while
// another one ran keep "off" and restore that last.)
struct SharedPowerSettings {
  // Guards the count and the three values below, because outputs activate and deactivate on their
  // own agent threads.
  std::mutex mutex;
  int32_t users = 0;
  int32_t screenSaver = 0;
  int32_t lowPower = 0;
  int32_t powerOff = 0;
};

SharedPowerSettings& PowerSettings() {
  static SharedPowerSettings settings;
  return settings;
}

void CLWIA_DxDisplay::SaveAndDisablePowerFeatures() {
  // Counts this agent once, however often it is called. Example with the screen saver on: output A
  // raises users from 0 to 1, reads 1 and switches it off; output B raises users to 2 and merely
  // copies the 1. When A leaves, users falls to 1 and nothing changes; when B leaves, it falls to
  // 0 and the 1 is written back.
  if (bSettingsSaved != 0) return;
  bSettingsSaved = 1;
  // The execution state belongs to the calling thread, not to the process, so it is kept per agent
  // outside the shared count.
  savedExecutionState = lwos::SetThreadExecutionState(kExecutionStateOutput);
  SharedPowerSettings& shared = PowerSettings();
  std::lock_guard<std::mutex> lock(shared.mutex);
  if (shared.users++ == 0) {
    lwos::SystemParametersInfo(lwos::SPI_GETSCREENSAVEACTIVE, 0, &shared.screenSaver, 0);
    lwos::SystemParametersInfo(lwos::SPI_GETLOWPOWERACTIVE, 0, &shared.lowPower, 0);
    lwos::SystemParametersInfo(lwos::SPI_GETPOWEROFFACTIVE, 0, &shared.powerOff, 0);
    lwos::SystemParametersInfo(lwos::SPI_SETSCREENSAVEACTIVE, 0, nullptr, 0);
    lwos::SystemParametersInfo(lwos::SPI_SETLOWPOWERACTIVE, 0, nullptr, 0);
    lwos::SystemParametersInfo(lwos::SPI_SETPOWEROFFACTIVE, 0, nullptr, 0);
  }
  savedScreenSaver = shared.screenSaver;
  savedLowPower = shared.lowPower;
  savedPowerOff = shared.powerOff;
}

void CLWIA_DxDisplay::RestorePowerFeatures() {
  if (bSettingsSaved == 0) return;
  bSettingsSaved = 0;
  // Has to run on the thread that called SaveAndDisablePowerFeatures, since Windows keeps this
  // state per thread.
  lwos::SetThreadExecutionState(savedExecutionState);
  SharedPowerSettings& shared = PowerSettings();
  std::lock_guard<std::mutex> lock(shared.mutex);
  if (shared.users > 0 && --shared.users == 0) {
    lwos::SystemParametersInfo(lwos::SPI_SETSCREENSAVEACTIVE,
                               static_cast<uint32_t>(shared.screenSaver), nullptr, 0);
    lwos::SystemParametersInfo(lwos::SPI_SETLOWPOWERACTIVE, static_cast<uint32_t>(shared.lowPower),
                               nullptr, 0);
    lwos::SystemParametersInfo(lwos::SPI_SETPOWEROFFACTIVE, static_cast<uint32_t>(shared.powerOff),
                               nullptr, 0);
  }
}

int CLWIA_DxDisplay::OnActivate(int* error) {
  SLWLentDeviceScope lentDevice(this);
  // No COM on this platform: the flag only marks that activation passed here.
  bComInitialised = 1;
  // One exclusive hold spans the reading of the definition and the claim, so no other agent can
  // change the display's entry between the two.
  SLWDataSetHold resourcesHold;
  if (pResources == nullptr || resourcesHold.Lock(pResources, true, this, timeout) != 1) {
    return FailWith(error, lw::kErrDataSetBusy, -1);
  }
  SLWResourceAccess access;
  access.iResource = lw::ViewDisplayId(view());
  access.idHolder = entityId;
  access.agent = this;
  SLWOutputWindowDef definition;
  access.tOperation = kResourceCopy;
  access.data = &definition;
  if (pResources->ReadLocked(this, kChannelDisplayResource, &access) != 1) {
    // The hold is given back before logging, which may wait up to the timeout and would otherwise
    // block other users of the resource set.
    resourcesHold.Unlock(false);
    LogActivationFailure(name, timeout);
    return FailWith(error, lw::kErrDxWindowDefUnreadable, -1);
  }
  definition.ToDeviceInfo(&deviceInfo);
  int32_t* display = windowState.rcDisplay;
  display[0] = definition.rDimX;
  display[1] = definition.rDimY;
  display[2] = definition.rDimW;
  display[3] = definition.rDimH;
  const int32_t* rect = lw::ViewRect(view());
  if (bOwnWindow != 0 && (lw::ViewWindowFlags(view()) & lw::kViewClaimDisplay) != 0) {
    // A claimed display is used in full and the view's own rectangle is ignored. Without a claim
    // the rectangle counts from the display's corner: on a display at 1920, 0 a view of 100, 50,
    // 800, 600 becomes the work area 2020, 50, 800, 600.
    std::memcpy(rcWork, display, sizeof(rcWork));
    SLWDisplayViewRecord record;
    record.initial = view();
    access.tOperation = kResourceAcquire;
    access.data = &record;
    if (pResources->WriteLocked(this, kChannelDisplayResource, &access) != 1) {
      resourcesHold.Unlock(false);
      LogActivationFailure(name, timeout);
      return FailWith(error, lw::kErrDxClaimRefused, -1);
    }
    resourcesHold.Unlock(true);
  } else {
    resourcesHold.Unlock(true, pResourceLink);
    rcWork[0] = display[0] + rect[0];
    rcWork[1] = display[1] + rect[1];
    rcWork[2] = rect[2];
    rcWork[3] = rect[3];
  }
  if (LockLinkForRead(pCompoundLink) != 1) return FailWith(error, lw::kErrDataSetBusy, -1);
  SLWLinkHold compoundHold;
  // The hold takes over the lock just obtained, so later return paths release it too.
  compoundHold.Adopt(pCompoundLink);
  // The compound list is read by the content selection; the own compound is found there.
  ownCompound = -1;
  // StartOutput publishes view() in the own data set, so the view carries the absolute work area
  // while it runs. The copy put back afterwards restores the relative rectangle, and with it
  // discards any other change made to the view in between.
  const SLWInitialView kept = view();
  std::memcpy(lw::ViewRect(windowState.view), rcWork, sizeof(rcWork));
  int startError = 0;
  const int started = StartOutput(pCompoundLink, &startError);
  windowState.view = kept;
  compoundHold.Unlock();
  // A start can fail halfway, with a window but no device for instance, so StopOutput clears up
  // what exists. Its error goes into a separate variable to keep the cause of the failure, and the
  // caller gets the start's own 0 or -1.
  if (started != 1) {
    if (error != nullptr) *error = startError;
    int stopError = 0;
    StopOutput(&stopError);
    return started;
  }
  DisplayResourceOperation(kResourceWriteFiveWords, capability, true);
  // Comes last, so an activation that failed above has not touched the machine's power settings.
  SaveAndDisablePowerFeatures();
  return 1;
}

int CLWIA_DxDisplay::OnDeactivate(int* error) {
  SLWLentDeviceScope lentDevice(this);
  if (bOwnWindow != 0 && (lw::ViewWindowFlags(view()) & lw::kViewClaimDisplay) != 0) {
    // A failed release does not stop the deactivation: output and power settings are still dealt
    // with below. It shows in *error alone, because the return value is that of StopOutput.
    const int released = DisplayResourceOperation(kResourceRelease, nullptr, true);
    if (released == -2) {
      if (error != nullptr) *error = lw::kErrDataSetBusy;
    } else if (released != 1) {
      if (error != nullptr) *error = lw::kErrDxReleaseFailed;
    }
  }
  int stopError = 0;
  const int stopped = StopOutput(&stopError);
  RestorePowerFeatures();
  bComInitialised = 0;
  return stopped;
}

int CLWIA_DxDisplay::StartOutput(CLWInterOb* compoundLink, int* error) {
  // Needs a started agent with its thread, and the compound link held for reading by the caller.
  // The 0 sets "not started" apart from the -1 of a window or device failure.
  if (LoadLifeState() != kLifeStarted || threadHandle == nullptr) {
    return FailWith(error, lw::kErrDxNotStarted, 0);
  }
  // Drops a signal left from an earlier run, which a content source could otherwise take for this
  // run's readiness.
  if (hFrameEvent != nullptr) lwos::ResetEvent(hFrameEvent);
  frameTime = 0;
  // The device object outlives a stop, which only releases what it holds, so a later activation
  // uses it again.
  if (!device) device = lw::MakeDxOutputDevice();
  if (!device) return FailWith(error, lw::kErrDxDeviceNotUsable, -1);
  if (bOwnWindow != 0) {
    // A window still open is kept. The block passes window flags, show flags, a zero and then the
    // work area as x, y, width and height.
    if (window.hWnd == nullptr) {
      int32_t block[7] = {static_cast<int32_t>(lw::ViewWindowFlags(view())),
                          static_cast<int32_t>(lw::ViewShowFlags(view())),
                          0,
                          rcWork[0],
                          rcWork[1],
                          rcWork[2],
                          rcWork[3]};
      if (lw::CreateDxOutputWindow(hInstance, &window, block, this) != 1) {
        return FailWith(error, lw::kErrDxDeviceNotUsable, -1);
      }
    }
    if ((lw::ViewShowFlags(view()) & lw::kShowCursorHidden) != 0) {
      window.fTrackAllowed &= ~lw::kTrackHover;
    }
    HideCursorExactly();
    // The size comes from the window as it was really created, not from the requested work area: a
    // frame or the system may have made the client area smaller.
    param.SetOutputSize(window.wClient, window.hClient);
    device->UseParam(param);
    int deviceError = 0;
    if (!device->Exists() &&
        device->CreateForWindow(window.hWnd, CLWIAP_DxDisplay::kOwnWindowMode, window.wClient,
                                window.hClient, &deviceError) != 1) {
      return FailWith(error, deviceError, -1);
    }
    lw::SLWFrameClockParam clock{};
    int clockError = 0;
    if (FrontendOf(core).GetFrameClockParam(&clock, &clockError, timeout) != 1 ||
        clock.bSyncOutput == 0 || pacer.Start(clock) != 1) {
      // Pacing is optional. An unreadable clock, one without output synchronisation or a refused
      // start leaves the pacer reset, and the output runs on without it.
      pacer.Reset();
    }
    if (param.bContinuousRendering != 0 && bTimerRunning == 0) {
      if (lwos::SetTimer(window.hWnd, lw::kOutputRefreshTimer, 300, nullptr) != 0) {
        // Set only when the timer really exists, since StopOutput decides by this flag whether
        // there is one to kill.
        bTimerRunning = 1;
      }
    }
  } else {
    lwos::HWND target = nullptr;
    int deviceError = 0;
    device->UseParam(param);
    // The order is the reverse of the own-window case: the lent device comes first and names its
    // window in target, to which the window object is then attached.
    if (device->CreateFromExternal(pExtDevice, tDevice, &target, &deviceError) != 1) {
      return FailWith(error, deviceError, -1);
    }
    if (window.Attach(target, reinterpret_cast<uintptr_t>(this)) != 1) {
      return FailWith(error, lw::kErrDxDeviceNotUsable, -1);
    }
  }
  device->OverlayWords(&windowState.bOverlayFont, &windowState.bStatistics);
  // The front end keeps no render-option word on this platform: nothing to keep.
  renderOptions = 0;
  inputFocus[0] = inputFocus[1] = 0;
  windowState.bContinuousRefresh = 0;
  selectedContent = -1;
  std::memset(capability, 0, sizeof(capability));
  capability[0] = 1;
  device->CapabilityWords(&capability[5]);
  // The calibration shown from the start: the compound list is held for reading by the caller.
  ownCompound = ReadOwnCompound(compoundLink);
  // Building the content needs a render context, so without one the compound is noted but nothing
  // is selected yet.
  if (ownCompound >= 0 && Context() != nullptr) SelectContent(compoundLink, nullptr);
  // The writes share one lock, so readers see the new state as a whole. If the lock cannot be had,
  // the output still starts, but without publishing its state.
  if (LockLinkForWrite(pOwnLink) == 1) {
    SLWLinkHold ownHold;
    ownHold.Adopt(pOwnLink);
    pOwnLink->Write(kChannelCalibStateA, nullptr);
    pOwnLink->Write(kChannelDxDisplayParam, &param);
    pOwnLink->Write(kChannelDisplayState, capability);
    pOwnLink->Write(kChannelRenderClaim, bOwnWindow != 0 ? inputFocus : nullptr);
    // Refused without texture filling: a correction agent then hands frames over by layer.
    SLWDisplayRegistration registration{this, hFrameEvent, SlotForRegistration()};
    pOwnLink->Write(kChannelRegistration, &registration);
    SLWDisplayViewRecord record;
    record.initial = view();
    pOwnLink->Write(kChannelDisplayView, &record);
    pOwnLink->Write(kChannelRenderState, &param.viewParams);
    pOwnLink->Write(kChannelCorrectionEntries, nullptr);
    pOwnLink->Write(kChannelStatus, nullptr);
  }
  // A content source kept from the last run gets the slot opened anew.
  RegisterWithContentSource(true);
  // Has to precede the measurement, whose calibration it would otherwise wipe out.
  lw::SLWVSyncPhase::Reset(&vsyncPhase, 0.001);
  if (bOwnWindow != 0 && (lw::ViewShowFlags(view()) & lw::kShowMeasureRefresh) != 0) {
    // The result is not looked at: a display whose refresh cannot be measured still gives a
    // working output.
    MeasureRefresh();
  }
  return 1;
}

int CLWIA_DxDisplay::StopOutput(int* error) {
  // Clears the caller's error first and returns 1 at the end whatever was found, so callers that
  // hold an earlier error pass a variable of their own.
  if (error != nullptr) *error = 0;
  if (hFrameEvent != nullptr) lwos::ResetEvent(hFrameEvent);
  frameTime = 0;
  if (pBoardLink != nullptr && pBoardLink->pDataSet != nullptr) {
    SetBoardCapture(pBoardLink->pDataSet->entityId, 0);
    RegisterBoardLayers(nullptr, 0);
  }
  if (bOwnWindow != 0 && pOwnLink != nullptr && LoadLifeState() == kLifeStarted &&
      LockLinkForWrite(pOwnLink) == 1) {
    SLWLinkHold ownHold;
    ownHold.Adopt(pOwnLink);
    pOwnLink->Write(kChannelRegistration, nullptr);
    pOwnLink->Write(kChannelDisplayState, nullptr);
  }
  // No agent may find the exchange slot in a registration once it is reset below.
  if (LoadLifeState() == kLifeStarted) RegisterWithContentSource(false);
  // The jobs' textures and buffers belong to the device's context: they go before it.
  if (device && device->Exists()) {
    ReleaseRenderJobs();
    lw::ResetExchangeSlot(&exchangeSlot);
  }
  // The image kept for showing again after a device reset ends with the run, and so does the
  // hand-over event of a writer still waiting to be presented.
  lw::SLWImage::Reset(&contentImage);
  ResetContentAspect();
  pendingSync = nullptr;
  bNewContentFrame = bContentTimePending = 0;
  if (device) device->Release();
  windowState.bOverlayFont = windowState.bStatistics = 0;
  recoveryRetries = 0;
  // The timer is killed while its window handle is still valid. The window closes after the
  // device's release, because the device presents into it.
  if (bOwnWindow != 0) {
    if (bTimerRunning != 0 && window.hWnd != nullptr)
      lwos::KillTimer(window.hWnd, lw::kOutputRefreshTimer);
    bTimerRunning = 0;
  }
  window.Close();
  if (bOwnWindow != 0) pacer.Stop();
  windowState.pPendingMenu = nullptr;
  nRefreshSamples = 0;
  return 1;
}

int CLWIA_DxDisplay::MeasureRefresh() {
  nRefreshSamples = 0;
  // A lost device or one with a recovery pending is not measured. The cleared scene that follows
  // makes sure there is something harmless to present.
  if (!device || device->CheckDeviceLost() != 1) return 0;
  if (device->ClearAndBeginScene(param.bgColorPacked) != 1 || device->EndScene() != 1 ||
      device->Present() != 1) {
    return 0;
  }
  int32_t inBlank = 0;
  // A first probe: a device that cannot tell its raster position leaves here, before the long loop
  // of presents.
  if (device->RasterStatus(&inBlank) != 1) return 0;
  // Counts only presents that return inside the vertical blank. The bound of 1000 ends the loop on
  // a display that seldom or never reports a blank; the count then stays below 30.
  for (int i = 0; i < 1000 && nRefreshSamples < 30; ++i) {
    if (device->Present() != 1) return 0;
    int64_t counter = 0;
    lwos::QueryPerformanceCounter(&counter);
    if (device->RasterStatus(&inBlank) != 1) return 0;
    if (inBlank != 0) refreshSamples[nRefreshSamples++] = counter;
  }
  if (nRefreshSamples < 2) return 0;
  // Neighbouring samples are subtracted, so 30 samples give the 29 intervals this array holds. At
  // 10,000,000 counts a second and 60 Hz, one refresh is about 166,667 counts.
  int64_t intervals[29];
  for (int32_t i = 1; i < nRefreshSamples; ++i) {
    intervals[i - 1] = refreshSamples[i] - refreshSamples[i - 1];
  }
  lw::SLWVSyncPhase::Calibrate(&vsyncPhase, intervals, nRefreshSamples - 1, performanceFrequency);
  return 1;
}

int CLWIA_DxDisplay::PlaceWindow(intptr_t parameter) {
  if (LoadLifeState() != kLifeStarted || threadHandle == nullptr) return 0;
  if (bOwnWindow == 0) return 1;
  // The handle may outlive its window, for instance when the system destroyed it, so its existence
  // is asked for as well.
  if (window.hWnd == nullptr || !lwos::IsWindow(window.hWnd)) return -1;
  lwos::RECT client{};
  if (!lwos::GetClientRect(window.hWnd, &client)) return -1;
  if (parameter != 0 && client.left == window.xClient && client.top == window.yClient &&
      client.right - client.left == window.wClient &&
      client.bottom - client.top == window.hClient) {
    return 0;
  }
  window.ReadGeometry();
  deviceInfo.rDimX = window.rcWindow[0];
  deviceInfo.rDimY = window.rcWindow[1];
  deviceInfo.rDimW = window.rcWindow[2];
  deviceInfo.rDimH = window.rcWindow[3];
  const auto style = static_cast<uint32_t>(lwos::GetWindowLongPtr(window.hWnd, lwos::GWL_STYLE));
  // A caption style consists of two bits, border and dialog frame. Comparing with the full mask
  // keeps a window that has just one of them from passing as captioned. Only the view's size
  // follows here, its position stays.
  if ((style & lw::kWsCaption) == lw::kWsCaption) {
    lw::ViewRect(windowState.view)[2] = window.rcWindow[2];
    lw::ViewRect(windowState.view)[3] = window.rcWindow[3];
  }
  param.SetOutputSize(window.wClient, window.hClient);
  // Without an existing device the check counts as 0, which makes the result -1. The new geometry
  // has been taken over by then, and the parent is still told.
  const int checked = device && device->Exists() ? device->CheckDeviceLost() : 0;
  if (parent != nullptr) {
    int postError = 0;
    CLWAgent::PostMessage(parent, kAgentMsgOutputPlaced, entityId, &postError, timeout);
  }
  return checked == 1 ? 1 : -1;
}

int CLWIA_DxDisplay::SaveSnapshot() {
  if (core == nullptr) return -1;
  char folder[260] = {};
  int folderError = 0;
  if (FrontendOf(core).GetDataFolder(folder, sizeof(folder), &folderError, timeout) != 1) return -1;
  char fileName[260];
  if (!lw::OutputSnapshotName(folder, lw::ViewDisplayId(view()), fileName, sizeof(fileName))) {
    return -1;
  }
  return lw::SaveWindowScreenshot(&window, fileName);
}

int CLWIA_DxDisplay::SaveSceneImage(const lw::SLWImage& image, int32_t plane) {
  if (core == nullptr) return -1;
  char folder[260] = {};
  int folderError = 0;
  lw::SLWFrontendObject& frontend = FrontendOf(core);
  // An unsuccessful query may leave part of a path behind; emptying the buffer makes the next line
  // turn to the host folder.
  if (frontend.GetDataFolder(folder, sizeof(folder), &folderError, timeout) != 1) folder[0] = '\0';
  if (folder[0] == '\0' && frontend.GetHostFolder(folder, &folderError, timeout) != 1) return -1;
  char fileName[260];
  if (folder[0] == '\0' ||
      !lw::SceneImageName(folder, lw::ViewDisplayId(view()), fileName, sizeof(fileName))) {
    return -1;
  }
  return lw::SaveImagePlaneBmp(&image, plane, fileName, 0) == 1 ? 1 : -1;
}

// --- the window procedure --------------------------------------------------------------------

lwos::LRESULT DxDisplayWindowProc(lwos::HWND hwnd, uint32_t message, lwos::WPARAM wParam,
                                  lwos::LPARAM lParam) {
  // Stores the pointer given at window creation, which later messages read back as their agent.
  // Messages that Windows sends before WM_CREATE find none and take the default path.
  if (message == lwos::WM_CREATE) {
    const auto* create = reinterpret_cast<const lwos::CREATESTRUCT*>(lParam);
    lwos::SetWindowLongPtr(
        hwnd, lwos::GWLP_USERDATA,
        reinterpret_cast<lwos::LONG_PTR>(create != nullptr ? create->lpCreateParams : nullptr));
    return 0;
  }
  auto* agent =
      reinterpret_cast<CLWIA_DxDisplay*>(lwos::GetWindowLongPtr(hwnd, lwos::GWLP_USERDATA));
  if (agent == nullptr) return lwos::DefWindowProc(hwnd, message, wParam, lParam);
  if (message == lwos::WM_DESTROY) {
    // The agent pointer is cleared before the front end is told, so messages arriving after
    // WM_DESTROY, such as WM_NCDESTROY, no longer reach an agent that may be closing down.
    lwos::SetWindowLongPtr(hwnd, 0, 0);
    lwos::SetWindowLongPtr(hwnd, lwos::GWLP_USERDATA, 0);
    if (agent->windowState.frontendWindow) {
      if (lwos::HWND frontend = agent->windowState.frontendWindow()) {
        // Posted rather than sent, so the destruction does not wait for the front end's thread.
        // The handle serves only to identify the window, which is going away.
        lwos::PostMessage(frontend, lw::WM_LW_OUTPUT_GONE, reinterpret_cast<lwos::WPARAM>(hwnd), 0);
      }
    }
    return 0;
  }
  lwos::LRESULT result = 0;
  // The agent's input routing comes first and ends a consumed message with 0. The general output
  // handler follows with a result of its own, and what neither takes goes to Windows.
  if (agent->RouteWindowInput(message, wParam, lParam)) return 0;
  if (lw::HandleOutputWindowMessage(&agent->windowState, hwnd, message, wParam, lParam, &result)) {
    return result;
  }
  return lwos::DefWindowProc(hwnd, message, wParam, lParam);
}

int RegisterDxDisplayAgent(int* error) {
  lw::SetWindowClassProcedure(lw::kWindowClassDxDisplay, &DxDisplayWindowProc);
  // The library's load and a start after it may both register: the second finds it done.
  SLWAgentClass registered{};
  // The constructor is compared as well as the name. A class of the same name with another
  // constructor does not count as done and goes to the factory, which accepts or refuses it.
  if (FindAgentClass("CLWIA_DxDisplay", &registered) && registered.construct == &MakeDxDisplay) {
    if (error != nullptr) *error = 0;
    return 1;
  }
  return RegisterAgentConstructor("CLWIA_DxDisplay", &MakeDxDisplay, nullptr, error);
}

}  // namespace LWRunTimeEnvironement
