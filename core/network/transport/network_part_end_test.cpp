#include "core/network/transport/network_part_end.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/agents/process_kinds.h"
#include "core/network/services/network_services.h"
#include "platform/os/heap_release_test_support.h"

namespace lw {
namespace {

constexpr uint32_t kStarted = 1035, kEnded = 1036;
using LWRunTimeEnvironement::AgentMessageWord;
constexpr int32_t kNetPresenter = LWRunTimeEnvironement::kProcessKindNetPresenter;
constexpr int32_t kMultiCalib = LWRunTimeEnvironement::kProcessKindMultiCalib;
constexpr int32_t kPresenter = LWRunTimeEnvironement::kProcessKindPresenter;

// The end of the network presenter a controller's run started here, through the hidden window's
// handler: the heap the run freed goes back to the system only when that ends this core's part
// in network runs and no session of the core still works.
TEST(NetworkPartEnd, TheLastNetworkPresentersEndGivesTheFreedHeapBackUnlessASessionStillWorks) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the C library's allocator is replaced under a sanitizer";
#endif
  struct Case {
    const char* what;
    std::vector<int32_t> running;  // process kinds, agents 30, 31, ...; the first one ends
    bool released;
  };
  const Case cases[] = {
      {"the run's network presenter alone", {kNetPresenter}, true},
      {"beside a presenter of the core's own", {kNetPresenter, kPresenter}, true},
      {"a calibration still works", {kNetPresenter, kMultiCalib}, false},
      {"another controller's network presenter", {kNetPresenter, kNetPresenter}, false},
      {"a calibration ends, the network presenter goes on", {kMultiCalib, kNetPresenter}, false},
  };
  for (const Case& c : cases) {
    SLWNetworkServices services;
    for (size_t i = 0; i < c.running.size(); ++i) {
      ASSERT_EQ(services.HandleWindowMessage(nullptr, kStarted, AgentMessageWord(c.running[i]),
                                             static_cast<lwos::LPARAM>(30 + i)),
                0)
          << c.what;
    }
    lwos::FreedHeapBlocks freed;
    ASSERT_TRUE(freed.Made());
    const long before = lwos::ResidentBytes();
    ASSERT_EQ(services.HandleWindowMessage(nullptr, kEnded, AgentMessageWord(c.running[0]), 30), 0)
        << c.what;
    const long given = before - lwos::ResidentBytes();
    if (c.released) {
      EXPECT_GT(given, lwos::FreedHeapBlocks::Bytes() / 2) << c.what;
    } else {
      EXPECT_LT(given, lwos::FreedHeapBlocks::Bytes() / 4) << c.what;
    }
  }
}

}  // namespace
}  // namespace lw
