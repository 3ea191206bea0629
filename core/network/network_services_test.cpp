#include "core/network/network_services.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/runtime/window_classes.h"
#include "platform/os/messages.h"

namespace lw {
namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

TEST(NetworkServices, TheHiddenWindowIsKnownWhileItExists) {
  SLWNetworkServices services;
  ASSERT_EQ(services.initialised, 1);
  EXPECT_EQ(SLWNetworkServices::GetWindow(&services, kInfinite), nullptr);
  EXPECT_EQ(SLWNetworkServices::GetWindow(nullptr, kInfinite), nullptr);

  lwos::WNDCLASS wc{};
  wc.lpfnWndProc = WindowClassProcedure(kWindowClassNetworkWatchdog);
  ASSERT_EQ(wc.lpfnWndProc, &NetworkWatchdogWindowProc);
  wc.hInstance = lwos::GetModuleHandle(nullptr);
  wc.lpszClassName = "LWNetworkServicesTest";
  ASSERT_NE(lwos::RegisterClass(&wc), 0);
  lwos::HWND window = lwos::CreateWindowEx(0, "LWNetworkServicesTest", "", 0, 0, 0, 0, 0, nullptr,
                                           nullptr, wc.hInstance, &services);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SLWNetworkServices::GetWindow(&services, kInfinite), window);
  EXPECT_EQ(services.Reset(kInfinite), 1);
  EXPECT_EQ(SLWNetworkServices::GetWindow(&services, kInfinite), window) << "reset keeps it";
  ASSERT_TRUE(lwos::DestroyWindow(window));
  EXPECT_EQ(SLWNetworkServices::GetWindow(&services, kInfinite), nullptr);
  lwos::UnregisterClass("LWNetworkServicesTest", wc.hInstance);
}

TEST(NetworkServices, HostAddressesAreDottedTextOrNothing) {
  SLWNetworkServices services;
  const int collected = services.CollectHostAddresses();
  const int32_t count = services.KnownAddressCount(kInfinite);
  char name[1024];
  if (collected != 1) {
    // A machine without a resolvable name keeps an empty list.
    EXPECT_EQ(collected, -2);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(services.GetHostName(name, sizeof name, kInfinite), -2);
    return;
  }
  ASSERT_GT(count, 0);
  EXPECT_EQ(services.GetHostName(name, sizeof name, kInfinite), 1);
  EXPECT_GT(std::strlen(name), 0u);
  for (int32_t i = 0; i < count; ++i) {
    char address[72];
    ASSERT_EQ(services.GetKnownAddress(i, address, sizeof address, kInfinite), 1);
    int dots = 0;
    for (const char* p = address; *p != '\0'; ++p) dots += *p == '.';
    EXPECT_EQ(dots, 3) << address;
  }
  char address[72] = "x";
  EXPECT_EQ(services.GetKnownAddress(count, address, sizeof address, kInfinite), -2);
  EXPECT_EQ(address[0], '\0');
  EXPECT_EQ(services.GetKnownAddress(0, address, 1, kInfinite), -2) << "no room";
}

}  // namespace
}  // namespace lw
