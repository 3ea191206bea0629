// The session-state test against a block the core made.
#include "desk/adjust/control_helpers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

TEST(ControlHelpers, TheSessionStateFlagNeedsABoundSessionAndItsBlock) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  LWProgressControl session;
  // Writes straight into the session's own block: byte 16 is word 4, the flags, and byte 24 is
  // word 6, the request.
  const auto setWords = [&](int32_t flags, int32_t hide) {
    SLWUMA_GUICtrlDataT& state = session.Member(2);
    ASSERT_TRUE(state.IsOfType(37, false));
    ASSERT_GE(state.initSize, 28u);
    std::memcpy(state.initBuffer + 16, &flags, 4);
    std::memcpy(state.initBuffer + 24, &hide, 4);
  };
  // The flag is set while the session has no interaction id, so the missing binding alone must
  // make the test fail.
  setWords(0x2, 1);
  EXPECT_FALSE(HasSessionStateFlag(session)) << "not bound";
  session.interactionId = 7;
  EXPECT_TRUE(HasSessionStateFlag(session));
  EXPECT_EQ(SessionHideRequest(session), 1);
  // 0x5 has bits 0 and 2 but not 0x2, so the stored request of 1 must read as 0.
  setWords(0x5, 1);
  EXPECT_FALSE(HasSessionStateFlag(session));
  EXPECT_EQ(SessionHideRequest(session), 0);
  // A state block without its init block.
  Core().Destroy(session.Member(2));
  EXPECT_FALSE(HasSessionStateFlag(session));
  session.interactionId = -1;
}

}  // namespace
}  // namespace lumadesk
