// LWInit and LWTerminate: the life cycle of the core inside its host process.
#include "core/api/core_start.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_registry.h"
#include "core/agents/registry_access.h"
#include "core/api/core_runtime.h"
#include "core/api/displays/device_files.h"
#include "core/api/displays/os_info_agent.h"
#include "core/api/exports/camera_intrinsics.h"
#include "core/api/http_core_access.h"
#include "core/api/requests/hidden_window.h"
#include "core/api/requests/idle_scheduler.h"
#include "core/api/startup/crash_handling.h"
#include "core/api/startup/export_guard.h"
#include "core/api/startup/log_writers.h"
#include "core/api/startup/options_file.h"
#include "core/imaging/images/vision_threads.h"
#include "core/network/controller/network_controller.h"
#include "core/network/transport/net_handler.h"
#include "core/runtime/base/deadline.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/events.h"
#include "core/runtime/base/global_close_event.h"
#include "core/runtime/base/window_classes.h"
#include "core/runtime/base/window_thread.h"
#include "core/runtime/process/library_startup.h"
#include "core/runtime/records/runtime_option_values.h"
#include "core/runtime/records/server_params.h"
#include "platform/os/sync.h"

namespace lw {
namespace {

using LWRunTimeEnvironement::SLWAppFrontendData;

constexpr int kErrNoRootRegistered = 22;
constexpr int kErrComNotInitialised = 48;
constexpr size_t kNetworkNameField = 72;
constexpr size_t kDataPathField = 260;

std::mutex hooksMutex;
// The devices and marker files are read by the core's own readers unless a test puts in others.
SLWCoreStartHooks startHooks{&ReadCoreDeviceFiles};

// The core interface's view of the hidden network window: the network services' kind-7 window,
// read under their lock.
class NetworkServicesWindow : public HiddenWindowAccess {
 public:
  explicit NetworkServicesWindow(SLWNetworkServices* services) : services_(services) {}
  lwos::HWND GetWindow() override {
    return SLWNetworkServices::GetWindow(services_, kInfiniteTimeout);
  }

 private:
  SLWNetworkServices* services_;
};

// The connections of the agent framework to the process's runtime object, made by the first
// start and kept until the library goes.
struct FrameworkConnections {
  std::unique_ptr<RuntimeRegistryAccess> registries;
  std::unique_ptr<RuntimeAgentPlacement> placement;
  std::unique_ptr<NetworkServicesWindow> hiddenWindow;
  // The owner of the HTTP and UDP remote-control requests.
  std::unique_ptr<CoreHttpAccess> http;
};
FrameworkConnections connections;

void ConnectFramework(SLWCoreRuntime* runtime) {
  if (!connections.registries)
    connections.registries = std::make_unique<RuntimeRegistryAccess>(runtime);
  if (!connections.placement)
    connections.placement = std::make_unique<RuntimeAgentPlacement>(runtime);
  if (!connections.hiddenWindow)
    connections.hiddenWindow = std::make_unique<NetworkServicesWindow>(&runtime->networkServices);
  if (!connections.http) connections.http = std::make_unique<CoreHttpAccess>(runtime);
  RegisterOsInfoAgentClass();
  LWRunTimeEnvironement::RegisterRootSchedulerClasses();
  LWRunTimeEnvironement::RegisterNetworkControllerClass();
  runtime->networkServices.SetInteractionReader(&lw::ReadRegisteredInteraction, runtime);
}

SLWCoreStartHooks CurrentHooks() {
  std::lock_guard<std::mutex> hold(hooksMutex);
  return startHooks;
}

// Step 5: the record's identity into the front-end object, stopping at the first failure.
int StoreIdentity(SLWFrontendObject* frontend, const SLWAppFrontendData* data) {
  int err = 0;
  if (frontend->SetInstanceHandle(data->hInstance, &err) != kStatusDone) return err;
  if (frontend->SetFrontendWindow(data->hFrontendWnd, &err, kInfiniteTimeout) != kStatusDone) {
    return err;
  }
  if (frontend->SetNetworkInterfaceName(data->strNetworkInterfaceName, kNetworkNameField, &err,
                                        kInfiniteTimeout) != kStatusDone) {
    return err;
  }
  if (data->strDataPath[0] != '\0') {
    // The field is read no further than its own size: a path without terminator does not fit.
    if (strnlen(data->strDataPath, kDataPathField) == kDataPathField) return kErrDataSetWriteFailed;
    if (frontend->SetDataFolder(data->strDataPath, &err, kInfiniteTimeout) != kStatusDone) {
      return err;
    }
  }
  return kErrNone;
}

// Copies a text field of the record over a 72-character option text when it is not empty. A
// field without terminator is left alone: it is read no further than its own size.
void OverrideText(char (&option)[72], const char (&field)[72]) {
  const size_t length = strnlen(field, sizeof field);
  if (length == 0 || length == sizeof field) return;
  std::memset(option, 0, sizeof option);
  std::memcpy(option, field, length);
}

void OverridePort(uint16_t* option, int32_t port) {
  if (port > 0) *option = static_cast<uint16_t>(port);
}

// Step 15: the record's server settings over the options, RC_HTTP, RemoteControl, NCI, then the
// common network interface name over all three addresses. The servers' use flags are taken over
// with the options that hold them.
void OverrideUse(int32_t* use, int32_t field) {
  if (field >= 0) *use = field != 0 ? 1 : 0;
}

void ApplyServerOverrides(const SLWAppFrontendData* data) {
  OverrideUse(&GlobalRuntimeOptions.bUseRcHttp, data->bUseWebCtrl);
  OverrideUse(&GlobalRuntimeOptions.bUseRemoteControl, data->bUseUdpCtrl);
  OverrideUse(&GlobalRuntimeOptions.bUseNci, data->bUseNci);
  OverrideText(GlobalRcHttpParam.hostName, data->strWebCtrlIp);
  OverridePort(&GlobalRcHttpParam.port, data->portWebCtrl);
  OverrideText(GlobalRemoteControlParam.hostName, data->strUdpCtrlIp);
  OverridePort(&GlobalRemoteControlParam.port, data->portUdpCtrl);
  OverrideText(GlobalNciParam.hostName, data->strNciIp);
  OverridePort(&GlobalNciParam.port, data->portNci);
  OverridePort(&GlobalNciParam.NIIport, data->portNii);
  if (data->qNciRecvBuffer >= 0)
    GlobalNciParam.qRecvBuffer = static_cast<uint32_t>(data->qNciRecvBuffer);
  OverrideText(GlobalNciParam.hostName, data->strNetworkInterfaceName);
  OverrideText(GlobalRcHttpParam.hostName, data->strNetworkInterfaceName);
  OverrideText(GlobalRemoteControlParam.hostName, data->strNetworkInterfaceName);
}

// The servers in their fixed order, each only when enabled: the NCI server, the HTTP control
// server, the UDP remote-control receiver. Both remote-control servers hand their requests to the
// HTTP control server's connection handler. A server that does not start (its port taken, its
// record unusable) stays disabled for this run, and the start goes on.
void StartServers(SLWCoreRuntime* runtime) {
  SLWNetworkServices& services = runtime->networkServices;
  SetRemoteControlConnHandler(&HandleHttpConnection);
  if (GlobalRuntimeOptions.bUseNci != 0 && services.StartNciServer(&GlobalNciParam, runtime) != 1) {
    GlobalRuntimeOptions.bUseNci = 0;
  }
  if (GlobalRuntimeOptions.bUseRcHttp != 0) {
    char htdocs[260];
    connections.http->WebFolder(htdocs, kInfiniteTimeout);
    if (services.StartHttpServer(&GlobalRcHttpParam, connections.http.get(), htdocs) != 1) {
      GlobalRuntimeOptions.bUseRcHttp = 0;
    }
  }
  if (GlobalRuntimeOptions.bUseRemoteControl != 0 &&
      runtime->networkServices.StartRemoteControlReceiver(&GlobalRemoteControlParam,
                                                          connections.http.get()) != 1) {
    GlobalRuntimeOptions.bUseRemoteControl = 0;
  }
}

void ReadConfigurationFiles(SLWCoreRuntime* runtime) {
  // The frame clock needs its time base before the options' frame rate and flags are taken.
  runtime->frontend.CalibrateFrameClock(nullptr, kInfiniteTimeout);
  // An options file that is missing or unreadable is no error: the defaults hold.
  LoadCoreOptionsFile(&runtime->frontend, kInfiniteTimeout);
  const SLWCoreStartHooks hooks = CurrentHooks();
  if (hooks.readDeviceFiles != nullptr) hooks.readDeviceFiles(runtime);
  // The custom content spaces; a missing or unreadable file leaves the list empty.
  runtime->frontend.LoadCustomContentSpacesXML(false, nullptr, kInfiniteTimeout);
}

// Whether a server's stop had to abandon its thread (which may still run).
bool LeftRunning(int stopped, int err) {
  return stopped != 1 && err == kNetErrWait;
}

void LogIfOn(const char* text) {
  if (GetLogFileLevel() != 0) LogCommonInfo(text, kInfiniteTimeout);
}

// The root scheduler, created, registered, activated and given its first step; the log says
// how that went.
int CreateAndStartRoot(SLWCoreRuntime* runtime, SLWAppFrontendData* data) {
  int error = 0;
  if (LWRunTimeEnvironement::StartRootScheduler(runtime, data, kInfiniteTimeout, nullptr, &error) ==
      1) {
    LogIfOn("Lumacore core was started");
    return kErrNone;
  }
  if (GetLogFileLevel() != 0) {
    char line[96];
    std::snprintf(line, sizeof line, "ERROR: Lumacore core failed to start. Return code was %i.",
                  error);
    LogCommonInfo(line, kInfiniteTimeout);
  }
  return error;
}

}  // namespace

void SetCoreStartHooks(const SLWCoreStartHooks& hooks) {
  std::lock_guard<std::mutex> hold(hooksMutex);
  startHooks = hooks;
}

int UndoCoreStart(SLWCoreRuntime* runtime, uint32_t timeout) {
  if (runtime == nullptr) return kErrNone;
  const SLWDeadline deadline(timeout);
  // Only the access a start installed is taken away; one installed by someone else stays.
  if (HiddenWindowAccess* previous = SetHiddenWindowAccess(nullptr);
      previous != connections.hiddenWindow.get()) {
    SetHiddenWindowAccess(previous);
  }
  if (runtime->windowThread.thread != nullptr) {
    StopWindowThread(&runtime->windowThread, deadline.Remaining());
  }
  SLWSerialLCDPort::Close(&runtime->networkServices.serialInfoPort);
  SLWNetworkServices& services = runtime->networkServices;
  bool left = false;
  for (auto stop : {&SLWNetworkServices::StopHttpServer, &SLWNetworkServices::StopNciServer,
                    &SLWNetworkServices::StopRemoteControlReceiver}) {
    int err = 0;
    if (LeftRunning((services.*stop)(&err, deadline.Remaining()), err)) left = true;
  }
  if (services.StopControllers(deadline.Remaining()) != 1) left = true;
  services.Reset(deadline.Remaining());
  RestoreCrashHandlers(&runtime->savedTerminateHandler, &runtime->savedUnhandledExceptionFilter);
  std::memset(GlobalGuiServiceInteractDataSet, 0, sizeof GlobalGuiServiceInteractDataSet);
  std::memset(GlobalScriptHostInteractDataSet, 0, sizeof GlobalScriptHostInteractDataSet);
  return left ? kErrThreadTerminated : kErrNone;
}

}  // namespace lw

LW_API int LWInit(LWRunTimeEnvironement::SLWAppFrontendData* data) {
  return lw::GuardErrorExport([&]() -> int {
    using namespace lw;
    if (data == nullptr || data->hInstance == nullptr) return kErrBadArgument;
    SLWCoreRuntime* runtime = GlobalCoreRuntime;
    if (runtime == nullptr) return kErrFrontendLockFailed;

    UndoCoreStart(runtime, kInfiniteTimeout);
    runtime->frontend.requestGate.Open();
    AllowCameraIntrinsics();
    if (GlobalCloseEvent != nullptr) lwos::ResetEvent(GlobalCloseEvent);
    if (runtime->frontend.Bind(runtime) != kStatusDone) return kErrFrontendLockFailed;
    if (const int stored = StoreIdentity(&runtime->frontend, data); stored != kErrNone)
      return stored;
    ConnectFramework(runtime);

    runtime->networkServices.Reset(kInfiniteTimeout);
    SLWWindowThread request;
    request.Reset();
    request.owner = &runtime->frontend;
    request.timeout = kInfiniteTimeout;
    request.windowClassIndex = kWindowClassNetworkWatchdog;
    request.creationParameter = &runtime->networkServices;
    request.instance = data->hInstance;
    int err = 0;
    if (StartWindowThread(&err, &runtime->windowThread, &request) != 1) {
      return err != 0 ? err : kErrWindowOrThreadCreateFailed;
    }
    // The root scheduler's agent notifications go to that window from now on.
    SetHiddenWindowAccess(connections.hiddenWindow.get());

    // COM has nothing to set up on this platform; its initialisation always succeeds.
    (void)kErrComNotInitialised;
    ReadConfigurationFiles(runtime);

    if (GetLogFileLevel() != 0) OpenCoreLog(&runtime->frontend);
    if (GlobalErrorHandlingOptions.CatchUnhandled != 0) {
      InstallCrashHandlers(&runtime->savedTerminateHandler,
                           &runtime->savedUnhandledExceptionFilter);
    }
    // A display port that does not open clears its use flag; the start goes on without it.
    runtime->networkServices.OpenSerialInfoDisplay();
    runtime->networkServices.CollectHostAddresses();
    ApplyServerOverrides(data);
    runtime->networkServices.agentRegistry = &runtime->agentRegistry;
    StartServers(runtime);

    runtime->frontend.PrepareStartFolders(kInfiniteTimeout);
    data->reserved = 0;
    const int started = CreateAndStartRoot(runtime, data);
    if (started == kErrNone) runtime->frontend.bCoreStarted = 1;
    return started;
  });
}

LW_API int LWTerminate(uint32_t timeout) {
  return lw::GuardErrorExport([&]() -> int {
    using namespace lw;
    SLWCoreRuntime* runtime = GlobalCoreRuntime;
    if (runtime == nullptr) return kErrNotInitialised;
    runtime->frontend.bCoreStarted = 0;
    // The steps share the caller's time-out: each gets what the ones before it left, so that
    // the stop returns within it whatever the peers do.
    const SLWDeadline deadline(timeout);
    // The calculations running on hosts' threads stop at their next photograph; none goes on
    // inside the stopped core.
    StopCameraIntrinsics();
    // The interface's worker ends first (it tells the front end): waiting for a host that keeps
    // its header lock, it holds the interface's lock. A connected host then learns that its
    // running task ends with the core.
    runtime->processInterface.StopWorker(deadline.Remaining());
    runtime->processInterface.FinishTaskForStop(kErrExceptionCaught, deadline.Remaining());
    int result = kErrNone;
    int err = 0;
    // Requests sent from now on are refused; those already written are answered by the stop.
    runtime->frontend.requestGate.Close();
    // Stopping the root scheduler halts the whole agent tree on its thread. A tree that did not
    // end in time (a thread left running) is reported with its error.
    if (LWRunTimeEnvironement::StopRootScheduler(runtime, deadline.Remaining(), &err) != 1) {
      result = err != 0 ? err : kErrNoRootRegistered;
    }
    runtime->networkServices.CloseSerialInfoDisplay(deadline.Remaining(), nullptr);
    // A server whose thread had to be abandoned is reported as the root scheduler's tree is.
    SLWNetworkServices& services = runtime->networkServices;
    int serverErr = 0;
    if (GlobalRuntimeOptions.bUseRcHttp != 0 &&
        LeftRunning(services.StopHttpServer(&serverErr, deadline.Remaining()), serverErr)) {
      result = kErrThreadTerminated;
    }
    if (GlobalRuntimeOptions.bUseRemoteControl != 0 &&
        LeftRunning(services.StopRemoteControlReceiver(&serverErr, deadline.Remaining()),
                    serverErr)) {
      result = kErrThreadTerminated;
    }
    // The driver interfaces are released, and the next availability check runs anew.
    runtime->displayWarp.Terminate();
    runtime->processInterface.Close(deadline.Remaining());
    LogIfOn("Lumacore core was stopped");
    runtime->frontend.DeleteTempFiles(nullptr, nullptr, deadline.Remaining());
    if (const int undone = UndoCoreStart(runtime, deadline.Remaining()); undone != kErrNone) {
      result = undone;
    }
    // The vision library's workers end with the core: a host that unloads it keeps none.
    EndVisionWorkerThreads();
    return result;
  });
}
