// The rounding rules by their edge cases, and the session-state test against a block the core
// made.
#include "desk/adjust/control_helpers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

TEST(ControlHelpers, RoundingRules) {
  const struct {
    double x;
    int32_t rounded;
  } nearest[] = {{2.5, 3}, {-2.5, -3}, {2.49, 2}, {0.49999, 0}, {-0.5, -1}, {127.5, 128}, {0.0, 0}};
  for (const auto& c : nearest) EXPECT_EQ(RoundToInt(c.x), c.rounded) << c.x;
  const struct {
    double x, t;
    int32_t rounded;
  } threshold[] = {{2.85, 0.9, 2},       {2.95, 0.9, 3},      {-2.95, 0.9, -3},
                   {2.99995, 0.9999, 3}, {2.9998, 0.9999, 2}, {-2.85, 0.9, -2}};
  for (const auto& c : threshold) {
    EXPECT_EQ(RoundWithThreshold(c.x, c.t), c.rounded) << c.x << " at " << c.t;
  }
}

TEST(ControlHelpers, TheSessionStateFlagNeedsABoundSessionAndItsBlock) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  LWProgressControl session;
  const auto setWords = [&](int32_t flags, int32_t hide) {
    SLWUMA_GUICtrlDataT& state = session.Member(2);
    ASSERT_TRUE(state.IsOfType(37, false));
    ASSERT_GE(state.initSize, 28u);
    std::memcpy(state.initBuffer + 16, &flags, 4);
    std::memcpy(state.initBuffer + 24, &hide, 4);
  };
  setWords(0x2, 1);
  EXPECT_FALSE(HasSessionStateFlag(session)) << "not bound";
  session.interactionId = 7;
  EXPECT_TRUE(HasSessionStateFlag(session));
  EXPECT_EQ(SessionHideRequest(session), 1);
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
