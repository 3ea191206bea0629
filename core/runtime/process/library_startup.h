#pragma once
// The process-wide state that the core sets up when the library is loaded, in a fixed order,
// and releases in reverse order when it is unloaded. No step starts a thread or opens a window.
#include <atomic>
#include <cstdint>

#include "platform/os/os_version.h"

namespace lw {

// Each agent thread keeps the agent that runs on it here. The slot lies in the threads' static
// TLS block even when the core library is loaded at run time: a block of its own would be
// allocated for every thread that touches it and freed by the C library when the thread ends,
// possibly after the library is gone.
extern thread_local void* GlobalTlsSlot __attribute__((tls_model("initial-exec")));
// Id of the registered window message "GlobalWM_Lumacore_Close" (0 while it has none).
extern std::atomic<uint32_t> GlobalWM_Lumacore_Close;
// How CloseMessageId tries again while the id is not known: at most once a second (for callers
// that ask for every message), now, or now and waiting for the names file (at most 5 s).
enum class CloseIdTry { kThrottled, kNow, kWaiting };
// The close message's id. Registered without waiting when the library is loaded; a name another
// process registered is found even while the names file is held, but a new one then has no id
// (0, which is logged) until a later call tries again as asked.
uint32_t CloseMessageId(CloseIdTry how = CloseIdTry::kThrottled);
// Names of the bound interaction data sets of the GUI service and of the script host.
extern char GlobalGuiServiceInteractDataSet[72];
extern char GlobalScriptHostInteractDataSet[72];
// Folder below which the core writes its debug and cache files, with a trailing slash, in the
// 8-bit and the wide form. The options file may replace it.
extern char GlobalDefaultSavePath[260];
extern char16_t GlobalDefaultSavePathW[260];
// The operating system's version record (size field 284; zeros but the size when the query
// failed) and whether the machine runs a 64-bit system.
extern lwos::OSVERSIONINFOEX GlobalOsVersionInfo;
extern int32_t GlobalIsWow64;
// Oldest capture-card driver the capture input accepts: {major, minor, micro, spare}.
extern uint32_t GlobalMinCaptureDriverVersion[4];

// 1 when the driver version {major, minor, micro} is at least the minimum (6.0.9), else 0.
int IsCaptureDriverSupported(const uint32_t* version);

// Replaces the default save path; a folder without a trailing slash gets one. False (nothing
// changed) for a null or empty folder or one that does not fit with its slash.
bool SetDefaultSavePath(const char* folder);
// Puts the built-in default save path back: the per-user data folder of the core.
void RestoreBuiltInSavePath();

// The runtime object is made above this folder: its owner hands over how it is built and torn
// down. It is built at once when the start-up sequence already ran, else as the sequence's last
// step, and torn down first when the state is released.
struct SLWRuntimeObjectHooks {
  void (*create)() = nullptr;
  void (*destroy)() = nullptr;
};
void SetRuntimeObjectHooks(const SLWRuntimeObjectHooks& hooks);

// Runs the start-up sequence once (the library's static initialiser does); a second call while
// the state stands does nothing. ReleaseLibraryState undoes it in reverse order.
void InitLibraryState();
void ReleaseLibraryState();
}  // namespace lw
