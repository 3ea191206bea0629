#include "platform/gfx/gl_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace lw {
namespace {

// A borrower takes a host's device with no share of it; the host may destroy it at any moment.
// Its destruction waits for the borrower's Give, and afterwards the device is never taken again.
TEST(GlDeviceLending, AHostDestroyingItsDeviceWaitsForTheBorrowerAndThenNoOneTakesIt) {
  std::string error;
  std::unique_ptr<SLWGlDevice> device = SLWGlDevice::CreateOffscreen(8, 8, &error);
  ASSERT_NE(device, nullptr) << error;
  ASSERT_TRUE(device->Release());
  SLWGlDevice* const lent = device.get();
  const uint64_t serial = lent->serial();

  std::mutex lock;
  std::condition_variable changed;
  bool taken = false, giveBack = false, destroyed = false;
  std::thread borrower([&] {
    ASSERT_TRUE(SLWGlDevice::TakeIfLive(lent, serial));
    EXPECT_TRUE(lent->IsCurrent());
    std::unique_lock<std::mutex> hold(lock);
    taken = true;
    changed.notify_all();
    changed.wait(hold, [&] { return giveBack; });
    hold.unlock();
    lent->Give();
  });
  {
    std::unique_lock<std::mutex> hold(lock);
    ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(30), [&] { return taken; }));
  }
  std::thread host([&] {
    device.reset();
    std::lock_guard<std::mutex> hold(lock);
    destroyed = true;
    changed.notify_all();
  });
  {
    std::unique_lock<std::mutex> hold(lock);
    EXPECT_FALSE(changed.wait_for(hold, std::chrono::milliseconds(200), [&] { return destroyed; }))
        << "the device was destroyed while it was taken";
    giveBack = true;
    changed.notify_all();
  }
  borrower.join();
  host.join();
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(SLWGlDevice::TakeIfLive(lent, serial)) << "a destroyed device was taken";
  EXPECT_FALSE(SLWGlDevice::IsLive(lent, serial));
}

}  // namespace
}  // namespace lw
