#pragma once
// Shutting the machine down or restarting it, as remote control may ask for.
//
// The work is done by a service behind a seam: logind over the system bus by default, a recorder
// in tests (nothing a test does may stop the machine). Logind decides itself who may do it: the
// "privilege" is its answer for this process's user, "yes" without asking anyone.
#include <cstdint>

namespace lwos {

struct SystemShutdownRequest {
  const char* message;      // told to the logged-in users first; null or empty for none
  uint32_t timeoutSeconds;  // 0: at once, otherwise scheduled that far ahead
  bool forceAppsClosed;     // logind ends every session's programs in any case
  bool reboot;              // restart instead of power off
  uint32_t reason;          // the Windows reason code; logind keeps none
};

class SystemShutdownService {
 public:
  virtual ~SystemShutdownService() = default;
  // True when this process may shut the machine down (or restart it) without asking.
  virtual bool MayShutDown(bool reboot) = 0;
  // Starts or schedules the shutdown; false when it was refused or could not be asked for.
  virtual bool ShutDown(const SystemShutdownRequest& request) = 0;
};

// Installs a service (null: logind again); returns the one installed before (null for logind).
SystemShutdownService* SetSystemShutdownService(SystemShutdownService* service);

// The two steps of a shutdown through the installed service: the right to do it for a power off
// or a restart, then the request for the local machine (machine null).
bool EnableShutdownPrivilege(bool reboot);
bool InitiateSystemShutdownEx(const char* machine, const char* message, uint32_t timeoutSeconds,
                              bool forceAppsClosed, bool reboot, uint32_t reason);

}  // namespace lwos
