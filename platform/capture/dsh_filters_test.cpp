// The filter-graph shape over a recorded V4L2 driver: modes with their media types and video
// headers, setting a mode by its media type, the grabber's RGB conversion in the connection,
// and the properties in the platform's numbering and units.
#include "platform/capture/dsh_filters.h"

#include <gtest/gtest.h>

#include <condition_variable>

#include "platform/capture/dsh_properties.h"
#include "platform/capture/v4l2_device.h"
#include "platform/capture/v4l2_recorded_test_support.h"

namespace lwos::capture {
namespace {

using testing::Control;
using testing::RecordedV4l2;

CaptureDeviceInfo Node() {
  CaptureDeviceInfo info;
  info.path = u"@device:pnp:\\\\?\\usb#vid_1#2#rec#{65e8773d}\\global";
  info.node = "/dev/video-recorded";
  return info;
}

TEST(CaptureFilter, ModesCarryTheTablesSubtypesAndVideoHeaders) {
  RecordedV4l2 driver;
  driver.formats = {{kFormatYuyv, {{640, 480, {{1, 30}}}}},
                    {kFormatMjpeg, {{1280, 720, {{1, 60}}}}},
                    {kFormatUyvy, {{32, 16, {{1, 25}}}}}};
  CaptureFilter filter(OpenV4l2Device(driver.Calls(), Node()));
  ASSERT_EQ(filter.CapabilityCount(), 3);
  struct Expected {
    uint32_t fourcc;
    uint16_t bits;
    int64_t frameTime;
  };
  const Expected expected[] = {
      {FourCC("YUY2"), 16, 333333}, {FourCC("MJPG"), 24, 166666}, {FourCC("UYVY"), 16, 400000}};
  for (int i = 0; i < 3; ++i) {
    MediaMode mode;
    ASSERT_TRUE(filter.StreamCaps(i, &mode));
    EXPECT_TRUE(IsEqualGUID(mode.type.majortype, MEDIATYPE_Video));
    EXPECT_TRUE(IsEqualGUID(mode.type.subtype, FourCCSubtype(expected[i].fourcc)));
    EXPECT_TRUE(IsEqualGUID(mode.type.formattype, FORMAT_VideoInfo));
    ASSERT_EQ(mode.type.cbFormat, 88u);
    EXPECT_EQ(mode.Header()->bmiHeader.biBitCount, expected[i].bits);
    EXPECT_EQ(mode.Header()->AvgTimePerFrame, expected[i].frameTime);
    EXPECT_EQ(mode.caps.MinFrameInterval, expected[i].frameTime);
  }
  MediaMode mjpg;
  ASSERT_TRUE(filter.StreamCaps(1, &mjpg));
  EXPECT_EQ(filter.SetFormat(mjpg.type), kCaptureOk);
  EXPECT_EQ(driver.lastFormat.pixelformat, kFormatMjpeg);
  MediaMode odd = mjpg;
  reinterpret_cast<VideoInfoHeader*>(odd.block.data())->bmiHeader.biWidth = 99;
  EXPECT_EQ(filter.SetFormat(odd.type), kCaptureBadArgument);
  EXPECT_FALSE(filter.StreamCaps(3, &odd));
}

TEST(SampleGrabber, ConvertsToBottomUpRgb24OrPassesFramesOn) {
  RecordedV4l2 driver;
  driver.formats = {{kFormatYuyv, {{2, 2, {{1, 30}}}}}};
  CaptureFilter filter(OpenV4l2Device(driver.Calls(), Node()));
  SampleGrabber grabber;
  AM_MEDIA_TYPE rgb{};
  rgb.subtype = MEDIASUBTYPE_RGB24;
  ASSERT_TRUE(grabber.SetMediaType(rgb));
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<size_t> lengths;
  std::vector<uint8_t> firstBytes;
  grabber.SetCallback([&](int64_t, const uint8_t* data, size_t length) {
    std::lock_guard<std::mutex> lock(mutex);
    lengths.push_back(length);
    firstBytes.push_back(data[0]);
    changed.notify_all();
  });
  driver.Push({0, 0, 8, 235});  // white
  ASSERT_EQ(filter.Run(&grabber), kCaptureOk);
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return !lengths.empty(); });
  }
  filter.Stop();
  EXPECT_EQ(lengths, std::vector<size_t>{16}) << "two rows of 6 bytes padded to 8";
  EXPECT_GE(firstBytes[0], 200);
}

TEST(CaptureProperties, MapToV4l2ControlsWithTheirCompanionsAndUnits) {
  RecordedV4l2 driver;
  driver.formats = {{kFormatYuyv, {{2, 2, {{1, 30}}}}}};
  driver.controls[kCtrlBrightness] = Control(kCtrlBrightness, 0, 255, 1, 128, 90);
  driver.controls[kCtrlExposureAbsolute] = Control(kCtrlExposureAbsolute, 1, 10000, 1, 156, 156);
  driver.controls[kCtrlExposureAuto] = Control(kCtrlExposureAuto, 0, 3, 1, 3, 3);
  driver.controls[kCtrlHFlip] = Control(kCtrlHFlip, 0, 1, 1, 0, 1);
  std::unique_ptr<CaptureDevice> device = OpenV4l2Device(driver.Calls(), Node());

  PropRange range;
  ASSERT_EQ(GetPropRange(*device, PropGroup::kCameraControl, 4, &range), S_OK);
  EXPECT_EQ(range.minimum, -13);  // 100 us
  EXPECT_EQ(range.maximum, 0);    // 1 s
  EXPECT_EQ(range.capsFlags, kPropFlagAuto | kPropFlagManual);
  int32_t value = 0, flags = 0;
  ASSERT_EQ(GetProp(*device, PropGroup::kCameraControl, 4, &value, &flags), S_OK);
  EXPECT_EQ(value, -6);  // 15.6 ms
  EXPECT_EQ(flags, kPropFlagAuto);
  EXPECT_EQ(SetProp(*device, PropGroup::kCameraControl, 4, -5, kPropFlagManual), S_OK);
  EXPECT_EQ(driver.controls[kCtrlExposureAuto].value, kExposureManual);
  EXPECT_EQ(driver.controls[kCtrlExposureAbsolute].value, 313);
  EXPECT_EQ(SetProp(*device, PropGroup::kCameraControl, 4, 4, kPropFlagManual), kPropInvalidArg);

  ASSERT_EQ(GetPropRange(*device, PropGroup::kProcAmp, 0, &range), S_OK);
  EXPECT_EQ(range.capsFlags, kPropFlagManual);
  EXPECT_EQ(GetPropRange(*device, PropGroup::kProcAmp, 6, &range), kPropUnsupported);
  EXPECT_EQ(GetPropRange(*device, PropGroup::kCameraControl, 2, &range), kPropUnsupported);
  EXPECT_EQ(GetPropRange(*device, PropGroup::kProcAmp, 10, &range), kPropInvalidArg);

  int32_t caps = 0, mode = 0;
  ASSERT_EQ(GetVideoControlCaps(*device, &caps), S_OK);
  EXPECT_EQ(caps, kVideoFlipHorizontal);
  ASSERT_EQ(GetVideoControlMode(*device, &mode), S_OK);
  EXPECT_EQ(mode, kVideoFlipHorizontal);
  EXPECT_EQ(SetVideoControlMode(*device, 0), S_OK);
  EXPECT_EQ(driver.controls[kCtrlHFlip].value, 0);
  EXPECT_EQ(SetVideoControlMode(*device, kVideoFlipVertical), kPropInvalidArg);
}

}  // namespace
}  // namespace lwos::capture
