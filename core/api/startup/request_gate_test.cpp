#include "core/api/startup/request_gate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

namespace lw {
namespace {

constexpr auto kGenerous = std::chrono::seconds(20);

// A request on its way keeps the stop waiting; requests that come once the stop has begun are
// refused at once, so a stream of them cannot keep it out.
TEST(RequestGate, OnceClosingHasBegunNewRequestsAreRefusedWhileOnesInsideFinish) {
  SLWRequestGate gate;
  auto inside = std::make_unique<SLWRequestGate::Pass>(&gate);
  ASSERT_TRUE(*inside);
  std::future<void> close = std::async(std::launch::async, [&] { gate.Close(); });
  // Newcomers pass until the stop has begun, then never again.
  bool refused = false;
  const auto giveUp = std::chrono::steady_clock::now() + kGenerous;
  while (!refused && std::chrono::steady_clock::now() < giveUp) {
    SLWRequestGate::Pass later(&gate);
    refused = !later;
  }
  EXPECT_TRUE(refused) << "a request came in behind the stop";
  EXPECT_EQ(close.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the stop waits for the request inside";
  inside.reset();
  EXPECT_EQ(close.wait_for(kGenerous), std::future_status::ready);
  SLWRequestGate::Pass afterwards(&gate);
  EXPECT_FALSE(afterwards);
  gate.Open();
  SLWRequestGate::Pass reopened(&gate);
  EXPECT_TRUE(reopened);
}

}  // namespace
}  // namespace lw
