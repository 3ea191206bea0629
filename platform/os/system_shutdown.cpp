/*
 * Asks logind over the system bus whether the machine may power off or reboot, and requests it,
 * now or after a delay. The public functions reach this through Service(), which returns the
 * service installed by SetSystemShutdownService or else the built-in logind client. Failures come
 * back as false with the last-error word set by the public functions, not by the service.
 */
#include "platform/os/system_shutdown.h"

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstring>
#include <ctime>

#include "platform/os/sync.h"
#include "platform/os/win_values.h"

namespace lwos {
namespace {

constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kLoginManager = "org.freedesktop.login1.Manager";

// One system-bus connection per call: shutdowns are rare, and nothing stays open afterwards.
class SystemBus {
 public:
  SystemBus() {
    // A failed open leaves null, which callers test through get() and which the destructor's
    // sd-bus call accepts.
    if (sd_bus_open_system(&bus_) < 0) bus_ = nullptr;
  }
  ~SystemBus() { sd_bus_flush_close_unref(bus_); }
  SystemBus(const SystemBus&) = delete;
  SystemBus& operator=(const SystemBus&) = delete;
  sd_bus* get() const { return bus_; }

 private:
  sd_bus* bus_ = nullptr;
};

class LogindShutdown : public SystemShutdownService {
 public:
  bool MayShutDown(bool reboot) override {
    SystemBus bus;
    if (bus.get() == nullptr) return false;
    sd_bus_error error{};  // SD_BUS_ERROR_NULL: every field empty
    sd_bus_message* reply = nullptr;
    const char* answer = nullptr;
    // Each step runs only if the one before succeeded, so the reply is never read after a failed
    // call. Only "yes" counts: "challenge", which asks for authentication, gives false.
    bool may = sd_bus_call_method(bus.get(), kLogin, kLoginPath, kLoginManager,
                                  reboot ? "CanReboot" : "CanPowerOff", &error, &reply, "") >= 0 &&
               sd_bus_message_read(reply, "s", &answer) >= 0 && answer != nullptr &&
               std::strcmp(answer, "yes") == 0;
    // The answer string lives inside the reply, so it is compared before this release.
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return may;
  }

  bool ShutDown(const SystemShutdownRequest& request) override {
    SystemBus bus;
    if (bus.get() == nullptr) return false;
    sd_bus_error error{};  // SD_BUS_ERROR_NULL: every field empty
    if (request.message != nullptr && request.message[0] != '\0') {
      // The message is a courtesy: a shutdown goes ahead without it.
      sd_bus_call_method(bus.get(), kLogin, kLoginPath, kLoginManager, "SetWallMessage", &error,
                         nullptr, "sb", request.message, 1);
      // Freeing also resets the error to empty, as the next call that reuses it needs.
      sd_bus_error_free(&error);
    }
    int result = 0;
    if (request.timeoutSeconds == 0) {
      result = sd_bus_call_method(bus.get(), kLogin, kLoginPath, kLoginManager,
                                  request.reboot ? "Reboot" : "PowerOff", &error, nullptr, "b", 0);
    } else {
      timespec now{};
      clock_gettime(CLOCK_REALTIME, &now);
      // ScheduleShutdown takes an absolute wall-clock time in microseconds. At 100 s and 5000 ns
      // with a time-out of 30, this gives 100000000 + 5 + 30000000 = 130000005. Widening before
      // multiplying matters: a 32-bit product would wrap above 4294 seconds.
      const uint64_t at = static_cast<uint64_t>(now.tv_sec) * 1'000'000u +
                          static_cast<uint64_t>(now.tv_nsec) / 1000u +
                          static_cast<uint64_t>(request.timeoutSeconds) * 1'000'000u;
      result =
          sd_bus_call_method(bus.get(), kLogin, kLoginPath, kLoginManager, "ScheduleShutdown",
                             &error, nullptr, "st", request.reboot ? "reboot" : "poweroff", at);
    }
    sd_bus_error_free(&error);
    return result >= 0;
  }
};

LogindShutdown logind;
// Null selects the logind client.
std::atomic<SystemShutdownService*> installed{nullptr};

SystemShutdownService& Service() {
  SystemShutdownService* service = installed.load(std::memory_order_acquire);
  return service != nullptr ? *service : logind;
}

}  // namespace

SystemShutdownService* SetSystemShutdownService(SystemShutdownService* service) {
  // Returns the previous service, so a caller can put it back. Only the pointer is stored: the
  // service must outlive its use here.
  return installed.exchange(service, std::memory_order_acq_rel);
}

bool EnableShutdownPrivilege(bool reboot) {
  if (Service().MayShutDown(reboot)) return true;
  SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

bool InitiateSystemShutdownEx(const char* machine, const char* message, uint32_t timeoutSeconds,
                              bool forceAppsClosed, bool reboot, uint32_t reason) {
  if (machine != nullptr && machine[0] != '\0') {
    SetLastError(ERROR_NOT_SUPPORTED);  // only the local machine
    return false;
  }
  if (Service().ShutDown({message, timeoutSeconds, forceAppsClosed, reboot, reason})) return true;
  // Set for every failure of the service, including a bus that could not be opened.
  SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

}  // namespace lwos
