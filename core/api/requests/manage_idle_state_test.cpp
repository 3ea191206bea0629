/*
 * Checks the default state of the mailbox worker: eight ids of -1 and eight null links.
 */
#include "core/api/requests/manage_idle_state.h"

#include <gtest/gtest.h>

#include "core/runtime/base/working_state_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

TEST(ManageIdleDSState, EightSetsWithoutIdsOrLinks) {
  lw::testing::ExpectDefaultsFreshAndReinitialised<SLWManageIdleDSState>(
      [](const SLWManageIdleDSState& s) {
        // Fixed at compile time, so a change to the number of sets stops the build here.
        static_assert(SLWManageIdleDSState::kSetCount == 8);
        for (int i = 0; i < SLWManageIdleDSState::kSetCount; ++i) {
          EXPECT_EQ(s.idSets[i], -1) << i;
          EXPECT_EQ(s.pLinks[i], nullptr) << i;
        }
      });
}

}  // namespace
}  // namespace LWRunTimeEnvironement
