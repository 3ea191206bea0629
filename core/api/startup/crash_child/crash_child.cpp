// The program the crash tests run from a folder of their own: it sets up logging into that
// folder, marks a calibration set as current, installs the crash handlers (the tests keep them
// from starting the restart script), and then fails as asked ("segv", "segv-quiet" or
// "terminate"). "segv-core" starts the core with LWInit instead, its data folder the program's
// folder, which opens the log and installs the handlers.
#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "core/api/startup/app_frontend_data.h"
#include "core/api/startup/crash_handling.h"
#include "core/api/startup/log_writers.h"
#include "core/runtime/process/core_files.h"
#include "core/runtime/process/library_startup.h"
#include "platform/os/dynlib.h"
#include "platform/os/messages.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s segv|terminate [calibration-set path]\n", argv[0]);
    return 2;
  }
  if (std::strcmp(argv[1], "segv-core") == 0) {
    lw::InitLibraryState();
    lw::SetLogFileLevel(1);
    LWRunTimeEnvironement::SLWAppFrontendData data;
    std::memset(&data, 0, sizeof data);
    data.bUseWebCtrl = data.bUseUdpCtrl = data.bUseNci = data.qNciRecvBuffer = -1;
    data.hInstance = lwos::GetModuleHandle(nullptr);
    std::snprintf(data.strDataPath, sizeof data.strDataPath, "%s/",
                  lwos::GetProgramFolder().c_str());
    if (const int started = LWInit(&data); started != 0) return 10 + started;
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return 6;
    *static_cast<volatile int*>(page) = 1;
    return 5;
  }
  if (!lw::GlobalCoreFiles.hLockEvent) lw::GlobalCoreFiles.Create();
  const std::string log = lwos::GetProgramFolder() + "/Lumacore.log";
  if (lw::SLWLogFile::SetLogPath(log.c_str(), nullptr) != 1) return 3;
  lw::SetLogFileLevel(1);
  if (argc > 2) {
    lw::GlobalCoreFiles.bCurrentSet = 1;
    std::snprintf(lw::GlobalCoreFiles.strCurrentSetPath,
                  sizeof lw::GlobalCoreFiles.strCurrentSetPath, "%s", argv[2]);
  }
  // A crashing test must not start the program again: the tests say so in the environment, as
  // a host that only loads the library would; "segv-quiet" also uses the in-process switch.
  if (std::strcmp(argv[1], "segv-quiet") == 0) lw::SetCrashRestartStart(false);
  void (*savedTerminate)() = nullptr;
  void* savedFilter = nullptr;
  if (lw::InstallCrashHandlers(&savedTerminate, &savedFilter) != 1) return 4;
  lw::LogCommonInfo("crash child ready", 1000);
  if (std::strncmp(argv[1], "segv", 4) == 0) {
    // A real access fault that no sanitiser reports first: a store into a page without access.
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return 6;
    *static_cast<volatile int*>(page) = 1;
  } else if (std::strcmp(argv[1], "terminate") == 0) {
    std::terminate();
  }
  return 5;
}
