// The OS-information agent's pause before it reads the capture devices again: a pause that the
// process-wide close event ends at once, and nothing at all while the agent is not active.
#include "core/api/os_info_agent.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/runtime/global_close_event.h"
#include "platform/os/sync.h"

namespace LWRunTimeEnvironement {
namespace {

int64_t MillisecondsOf(CLWIA_OSInfo* agent, bool arrival) {
  const auto start = std::chrono::steady_clock::now();
  agent->OnInputDeviceChange(arrival);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

TEST(OsInfoInputChange, TheCloseEventCutsThePauseShortAndAnInactiveAgentWaitsForNothing) {
  ASSERT_TRUE(lw::CreateGlobalCloseEvent());
  CLWIA_OSInfo agent;
  // Not active: no pause, no refresh.
  EXPECT_LT(MillisecondsOf(&agent, true), 1000);
  agent.SetActivity(kActivityActive);
  EXPECT_GE(MillisecondsOf(&agent, false), 380) << "a removal pauses about 400 ms";
  ASSERT_TRUE(lwos::SetEvent(lw::GlobalCloseEvent));
  EXPECT_LT(MillisecondsOf(&agent, true), 1500) << "the close event ends the 2,000 ms pause";
  ASSERT_TRUE(lwos::ResetEvent(lw::GlobalCloseEvent));
  agent.SetActivity(kActivityInactive);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
