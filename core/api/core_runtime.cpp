#include "core/api/core_runtime.h"

#include "platform/os/win_values.h"

namespace lw {

SLWCoreRuntime* GlobalCoreRuntime = nullptr;

void CreateCoreRuntime() {
  if (!GlobalCoreRuntime) GlobalCoreRuntime = new SLWCoreRuntime();
}

void DestroyCoreRuntime() {
  if (!GlobalCoreRuntime) return;
  StopWindowThread(&GlobalCoreRuntime->windowThread, lwos::INFINITE);
  delete GlobalCoreRuntime;
  GlobalCoreRuntime = nullptr;
}

}  // namespace lw
