#include "platform/os/system_shutdown.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/os/sync.h"
#include "platform/os/win_values.h"

namespace lwos {
namespace {

// The default service asks logind; without a system bus to ask, the right is not held. Only the
// question is asked here: nothing in a test may start a shutdown.
TEST(SystemShutdown, LogindWithoutABusGrantsNothing) {
  const char* before = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  const std::string saved = before != nullptr ? before : "";
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lw-system-bus", 1);
  SystemShutdownService* previous = SetSystemShutdownService(nullptr);
  SetLastError(0);
  EXPECT_FALSE(EnableShutdownPrivilege(false));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(EnableShutdownPrivilege(true));
  SetSystemShutdownService(previous);
  if (before != nullptr) {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", saved.c_str(), 1);
  } else {
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
}

}  // namespace
}  // namespace lwos
