/*
 * Checks through SLWFrontendObject's public setters and getters how identity values are stored,
 * refused and read back. Each test builds its own object, so nothing carries over between tests,
 * while calls within one test build on the value stored just before. Outputs start from values the
 * call under test should replace, such as -1 or a run of 'x', so a call that writes nothing is
 * noticed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/api/startup/frontend_object.h"
#include "platform/os/messages.h"

namespace lw {
namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// A real window is needed because the setter tells live handles from dead ones. The class must be
// registered before CreateWindowEx can use it, and is unregistered only after the window is gone.
TEST(FrontendIdentity, ADestroyedWindowIsStoredAsNone) {
  SLWFrontendObject object;
  lwos::WNDCLASS wc{};
  wc.lpfnWndProc = &lwos::DefWindowProc;
  wc.hInstance = lwos::GetModuleHandle(nullptr);
  wc.lpszClassName = "LWIdentityTest";
  ASSERT_NE(lwos::RegisterClass(&wc), 0);
  lwos::HWND window = lwos::CreateWindowEx(0, "LWIdentityTest", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                                           wc.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  int err = -1;
  ASSERT_EQ(object.SetFrontendWindow(window, &err, kInfinite), 1);
  lwos::HWND read = nullptr;
  ASSERT_EQ(object.GetFrontendWindow(&read, &err, kInfinite), 1);
  EXPECT_EQ(read, window);

  ASSERT_TRUE(lwos::DestroyWindow(window));
  // Storing a dead handle still succeeds with error 0; only the stored value differs, becoming
  // null.
  EXPECT_EQ(object.SetFrontendWindow(window, &err, kInfinite), 1);
  EXPECT_EQ(err, 0);
  // Preloading the old handle shows that the getter really writes null instead of leaving the
  // variable alone.
  read = window;
  EXPECT_EQ(object.GetFrontendWindow(&read, &err, kInfinite), 1);
  EXPECT_EQ(read, nullptr);
  lwos::UnregisterClass("LWIdentityTest", wc.hInstance);

  EXPECT_EQ(object.SetInstanceHandle(nullptr, &err), -2);
  EXPECT_EQ(err, 5);
}

TEST(FrontendIdentity, NetworkInterfaceNameIsReadNoFurtherThanItsField) {
  SLWFrontendObject object;
  char field[80];
  struct Case {
    const char* what;
    size_t length;  // characters before the terminator; the field's size when none
    uint32_t size;
    int result;
    int err;
  };
  // The stored field holds 72 characters including the terminator, so 71 fit. In the second row
  // the terminator is found within size 80, yet 72 characters are one too many. In the next two
  // rows it lies just past size, at index 72 or 10, so it must not be seen.
  const Case cases[] = {
      {"71 characters fit", 71, 72, 1, 0},
      {"72 characters do not", 72, 80, -2, 75},
      {"no terminator inside the field", 72, 72, -2, 75},
      {"a short field without terminator", 10, 10, -2, 75},
      {"empty clears", 0, 72, 1, 0},
      {"size 0", 5, 0, -2, 13},
  };
  for (const Case& c : cases) {
    std::memset(field, 'n', sizeof field);
    if (c.length < sizeof field) field[c.length] = '\0';
    int err = -1;
    EXPECT_EQ(object.SetNetworkInterfaceName(field, c.size, &err, kInfinite), c.result) << c.what;
    EXPECT_EQ(err, c.err) << c.what;
  }
  int err = -1;
  EXPECT_EQ(object.SetNetworkInterfaceName(nullptr, 72, &err, kInfinite), -2);
  EXPECT_EQ(err, 13);

  ASSERT_EQ(object.SetNetworkInterfaceName("10.1.2.3", 72, &err, kInfinite), 1);
  char out[16];
  ASSERT_EQ(object.GetNetworkInterfaceName(out, sizeof out, &err, kInfinite), 1);
  EXPECT_STREQ(out, "10.1.2.3");
  // Exactly as long as the name leaves no room for the terminator: emptied.
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(object.GetNetworkInterfaceName(out, 8, &err, kInfinite), -2);
  EXPECT_EQ(err, 75);
  // The 'x' fill makes this prove that the failed call itself emptied the buffer.
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(object.GetNetworkInterfaceName(out, 0, &err, kInfinite), -2);
  EXPECT_EQ(err, 13);
}

TEST(FrontendIdentity, DefaultCalibFileNameNeedsRoomForItsTerminator) {
  SLWFrontendObject object;
  int err = -1;
  char out[16];
  EXPECT_EQ(object.GetDefaultCalibFileName(out, sizeof out, &err, kInfinite), -2);
  EXPECT_EQ(err, 77) << "no name yet";
  ASSERT_EQ(object.SetDefaultCalibFileName("wall.lws", &err, kInfinite), 1);
  std::memset(out, 'x', sizeof out);
  // The name has 8 characters, so size 8 fails and size 9 is the smallest that works. Error 77
  // also covers the case of no stored name.
  EXPECT_EQ(object.GetDefaultCalibFileName(out, 8, &err, kInfinite), -2);
  EXPECT_EQ(err, 77);
  EXPECT_EQ(out[0], '\0');
  ASSERT_EQ(object.GetDefaultCalibFileName(out, 9, &err, kInfinite), 1);
  EXPECT_STREQ(out, "wall.lws");
  EXPECT_EQ(object.GetDefaultCalibFileName(nullptr, 9, &err, kInfinite), -2);
  EXPECT_EQ(err, 5);
  EXPECT_EQ(object.GetDefaultCalibFileName(out, 0, &err, kInfinite), -2);
  EXPECT_EQ(err, 5);
  ASSERT_EQ(object.SetDefaultCalibFileName(nullptr, &err, kInfinite), 1);
  EXPECT_EQ(object.GetDefaultCalibFileName(out, sizeof out, &err, kInfinite), -2);

  int32_t flags = -1;
  // Bit 7 is dropped: 0xFF is kept as 0x7F.
  ASSERT_EQ(object.SetReducedCalibFeatureFlag(0xFF, &err, kInfinite), 1);
  ASSERT_EQ(object.GetReducedCalibFeatureFlag(&flags, &err, kInfinite), 1);
  EXPECT_EQ(flags, 0x7F);
}

}  // namespace
}  // namespace lw
