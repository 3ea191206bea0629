// The capture registry with a back-end of the test's own: listing, opening by path without
// regard to case, arrival and removal reports, and V4L2's clamping of control values.
#include "platform/capture/capture_device.h"

#include <gtest/gtest.h>

namespace lwos::capture {
namespace {

// Lists one fixed device. Open counts its calls and returns null, so the tests judge by the
// counter whether a path reached the back-end.
class OneDeviceBackend : public CaptureBackend {
 public:
  std::string Name() const override { return "test"; }
  std::vector<CaptureDeviceInfo> Devices() const override {
    CaptureDeviceInfo d;
    d.path = u"@device:pnp:\\\\?\\usb#vid_1234&pid_5678#s1#{x}\\global";
    d.friendlyName = "Test camera";
    d.backend = Name();
    return {d};
  }
  std::unique_ptr<CaptureDevice> Open(const std::u16string&) override {
    ++opened;
    return nullptr;
  }
  int opened = 0;
};

TEST(CaptureRegistry, ListsOpensAndReportsArrivalAndRemoval) {
  std::vector<std::pair<std::string, bool>> heard;
  const int32_t id = AddCaptureDeviceListener([&](const CaptureDeviceInfo& d, bool arrived) {
    heard.emplace_back(d.friendlyName, arrived);
  });
  auto backend = std::make_shared<OneDeviceBackend>();
  // The registry is shared by the whole process, so sizes are compared with this starting count
  // and not with fixed numbers.
  const size_t before = EnumerateCaptureDevices().size();
  RegisterCaptureBackend(backend);
  EXPECT_EQ(EnumerateCaptureDevices().size(), before + 1);
  OpenCaptureDevice(u"@DEVICE:PNP:\\\\?\\USB#VID_1234&PID_5678#S1#{X}\\GLOBAL");
  EXPECT_EQ(backend->opened, 1) << "paths compare without regard to case";
  // A path that matches no listed device gives null without calling Open, so the counter stays at
  // 1.
  EXPECT_EQ(OpenCaptureDevice(u"@device:pnp:nothing"), nullptr);
  EXPECT_EQ(backend->opened, 1);
  UnregisterCaptureBackend(backend.get());
  EXPECT_EQ(EnumerateCaptureDevices().size(), before);
  RemoveCaptureDeviceListener(id);
  // The test's own shared pointer still holds the back-end, so the address is valid; the lookup
  // finds no entry and returns early.
  UnregisterCaptureBackend(backend.get());  // a second removal is harmless
  const std::vector<std::pair<std::string, bool>> expected = {{"Test camera", true},
                                                              {"Test camera", false}};
  EXPECT_EQ(heard, expected);
}

TEST(CaptureRegistry, ControlValuesAreClampedAndRoundedToTheStep) {
  // With steps of 5 from 10, 12 falls back to 10, 13 rises to 15 and 99 to 100. The last case does
  // not fit 32 bits, so it shows that clamping comes before the narrowing.
  const ControlInfo c{kCtrlGain, "Gain", 10, 100, 5, 50};
  const struct {
    int64_t in;
    int32_t out;
  } cases[] = {{-7, 10}, {10, 10}, {12, 10}, {13, 15}, {99, 100}, {1'000'000'000'000, 100}};
  for (const auto& k : cases) EXPECT_EQ(ClampControl(c, k.in), k.out) << k.in;
}

}  // namespace
}  // namespace lwos::capture
