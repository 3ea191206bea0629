#include "core/runtime/process/library_startup.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/runtime/base/global_close_event.h"
#include "core/runtime/process/common_res.h"
#include "core/runtime/process/core_files.h"
#include "platform/os/clock.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/utf_text.h"

namespace lw {

thread_local void* GlobalTlsSlot __attribute__((tls_model("initial-exec"))) = nullptr;
lwos::HANDLE GlobalCloseEvent = nullptr;
std::atomic<uint32_t> GlobalWM_Lumacore_Close{0};
char GlobalGuiServiceInteractDataSet[72] = {};
char GlobalScriptHostInteractDataSet[72] = {};
char GlobalDefaultSavePath[260] = {};
char16_t GlobalDefaultSavePathW[260] = {};
lwos::OSVERSIONINFOEX GlobalOsVersionInfo{};
int32_t GlobalIsWow64 = 0;
uint32_t GlobalMinCaptureDriverVersion[4] = {};

namespace {

bool g_started = false;
// Constant-initialised, so that a registration during static initialisation finds it ready.
SLWRuntimeObjectHooks g_runtimeObject;
constexpr char kCloseMessageName[] = "GlobalWM_Lumacore_Close";

// The per-user data folder of the core: $XDG_DATA_HOME/lumacore/, else ~/.local/share/lumacore/,
// else a folder below /tmp.
std::string BuiltInSavePath() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    return std::string(xdg) + "/lumacore/";
  }
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    return std::string(home) + "/.local/share/lumacore/";
  }
  return "/tmp/lumacore/";
}

void SetRuntimeValues() {
  // x86-64 always computes with SSE2; there is no floating-point mode to switch.
  GlobalTlsSlot = nullptr;
  CreateGlobalCloseEvent();
  // The load never waits for another process's lock on the names file: the id comes later.
  GlobalWM_Lumacore_Close = lwos::TryRegisterWindowMessage(kCloseMessageName);
  GlobalGuiServiceInteractDataSet[0] = '\0';
  GlobalScriptHostInteractDataSet[0] = '\0';
  RestoreBuiltInSavePath();
  std::memset(&GlobalOsVersionInfo, 0, sizeof GlobalOsVersionInfo);
  GlobalOsVersionInfo.dwOSVersionInfoSize = sizeof GlobalOsVersionInfo;
  if (!lwos::GetVersionEx(&GlobalOsVersionInfo)) {
    std::memset(&GlobalOsVersionInfo, 0, sizeof GlobalOsVersionInfo);
    GlobalOsVersionInfo.dwOSVersionInfoSize = sizeof GlobalOsVersionInfo;
  }
  // Only the 64-bit build exists here; on a 64-bit system it reports what the 32-bit build on
  // a 64-bit Windows reported.
  GlobalIsWow64 = lwos::IsSystem64Bit() ? 1 : 0;
  const uint32_t minimum[4] = {6, 0, 9, 0};
  std::memcpy(GlobalMinCaptureDriverVersion, minimum, sizeof minimum);
}

// Runs the sequence when the library is loaded and releases it when it is unloaded.
struct LibraryStateLifetime {
  LibraryStateLifetime() { InitLibraryState(); }
  ~LibraryStateLifetime() { ReleaseLibraryState(); }
  LibraryStateLifetime(const LibraryStateLifetime&) = delete;
  LibraryStateLifetime& operator=(const LibraryStateLifetime&) = delete;
};

LibraryStateLifetime g_libraryStateLifetime;

}  // namespace

uint32_t CloseMessageId(CloseIdTry how) {
  static std::atomic<int64_t> lastTry{0};
  uint32_t id = GlobalWM_Lumacore_Close.load(std::memory_order_acquire);
  if (id != 0) return id;
  if (how == CloseIdTry::kThrottled) {
    const auto now = static_cast<int64_t>(lwos::GetTickCount64());
    int64_t last = lastTry.load(std::memory_order_relaxed);
    if (now - last < 1000 || !lastTry.compare_exchange_strong(last, now)) return 0;
  }
  id = how == CloseIdTry::kWaiting ? lwos::RegisterWindowMessage(kCloseMessageName)
                                   : lwos::TryRegisterWindowMessage(kCloseMessageName);
  if (id != 0) GlobalWM_Lumacore_Close.store(id, std::memory_order_release);
  return id;
}

bool CreateGlobalCloseEvent() {
  if (GlobalCloseEvent != nullptr) return true;
  GlobalCloseEvent = lwos::CreateEvent(/*manualReset=*/true, /*initialState=*/false);
  return GlobalCloseEvent != nullptr;
}

void CloseGlobalCloseEvent() {
  if (GlobalCloseEvent == nullptr) return;
  lwos::CloseHandle(GlobalCloseEvent);
  GlobalCloseEvent = nullptr;
}

int IsCaptureDriverSupported(const uint32_t* version) {
  if (!version) return 0;
  for (int i = 0; i < 3; ++i) {
    if (version[i] != GlobalMinCaptureDriverVersion[i]) {
      return version[i] > GlobalMinCaptureDriverVersion[i] ? 1 : 0;
    }
  }
  return 1;
}

bool SetDefaultSavePath(const char* folder) {
  if (!folder || folder[0] == '\0') return false;
  std::string path = folder;
  if (path.back() != '/') path += '/';
  const std::u16string wide = lwos::Utf8ToUtf16(path);
  if (path.size() >= sizeof GlobalDefaultSavePath ||
      wide.size() >= std::size(GlobalDefaultSavePathW)) {
    return false;
  }
  std::memcpy(GlobalDefaultSavePath, path.c_str(), path.size() + 1);
  std::memcpy(GlobalDefaultSavePathW, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
  return true;
}

// The built-in path must always fit; a pathological environment falls back to /tmp.
void RestoreBuiltInSavePath() {
  if (!SetDefaultSavePath(BuiltInSavePath().c_str())) SetDefaultSavePath("/tmp/lumacore/");
}

void InitLibraryState() {
  if (g_started) return;
  g_started = true;
  // 1. The core file record and its lock.
  GlobalCoreFiles.Create();
  // 2.-5. The option blocks (network-bridge server, multi-projector calibration, capture-card
  // interface, pose files) hold their built-in defaults from constant initialisation, before any
  // code of the library runs.
  // 6. The resource library, when the host program's folder has one.
  ClearLWCommonRes();
  LoadLWCommonRes();
  // 7. The runtime values.
  SetRuntimeValues();
  // 8. Sockets need no start-up on this system.
  // 9. The one runtime object, last (once its owner has handed over how it is made).
  if (g_runtimeObject.create != nullptr) g_runtimeObject.create();
}

void SetRuntimeObjectHooks(const SLWRuntimeObjectHooks& hooks) {
  g_runtimeObject = hooks;
  if (g_started && hooks.create != nullptr) hooks.create();
}

void ReleaseLibraryState() {
  if (!g_started) return;
  g_started = false;
  if (g_runtimeObject.destroy != nullptr) g_runtimeObject.destroy();
  CloseGlobalCloseEvent();
  FreeLWCommonRes();
  GlobalCoreFiles.Destroy();
}

}  // namespace lw
