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

// The node need not exist on the machine, since the tests open it through the calls of a
// RecordedV4l2.
CaptureDeviceInfo Node() {
  CaptureDeviceInfo info;
  info.path = u"@device:pnp:\\\\?\\usb#vid_1#2#rec#{65e8773d}\\global";
  info.node = "/dev/video-recorded";
  return info;
}

// Lists three device formats and checks each mode against its expected media type, then sets one
// by that type and tries a size and an index that must be refused.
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
  // Frame times are cut, not rounded: 10,000,000 / 60 is 166666.67 and must come out as 166666.
  // The rows stand in the device's order, which the modes keep.
  const Expected expected[] = {
      {FourCC("YUY2"), 16, 333333}, {FourCC("MJPG"), 24, 166666}, {FourCC("UYVY"), 16, 400000}};
  for (int i = 0; i < 3; ++i) {
    MediaMode mode;
    ASSERT_TRUE(filter.StreamCaps(i, &mode));
    EXPECT_TRUE(IsEqualGUID(mode.type.majortype, MEDIATYPE_Video));
    EXPECT_TRUE(IsEqualGUID(mode.type.subtype, FourCCSubtype(expected[i].fourcc)));
    EXPECT_TRUE(IsEqualGUID(mode.type.formattype, FORMAT_VideoInfo));
    // An ASSERT, because the checks after it read the block through Header() as a whole
    // VideoInfoHeader.
    ASSERT_EQ(mode.type.cbFormat, 88u);
    EXPECT_EQ(mode.Header()->bmiHeader.biBitCount, expected[i].bits);
    EXPECT_EQ(mode.Header()->AvgTimePerFrame, expected[i].frameTime);
    EXPECT_EQ(mode.caps.MinFrameInterval, expected[i].frameTime);
  }
  MediaMode mjpg;
  ASSERT_TRUE(filter.StreamCaps(1, &mjpg));
  EXPECT_EQ(filter.SetFormat(mjpg.type), kCaptureOk);
  // The driver saw the pixel format, so SetFormat reaches the device and does not just note the
  // choice.
  EXPECT_EQ(driver.lastFormat.pixelformat, kFormatMjpeg);
  // A copy has its own block and its type.pbFormat points there, so the width written next changes
  // odd.type and leaves mjpg as it was listed.
  MediaMode odd = mjpg;
  reinterpret_cast<VideoInfoHeader*>(odd.block.data())->bmiHeader.biWidth = 99;
  // Subtype and frame time still match, but no listed mode is 99 wide, and a near match is not
  // enough.
  EXPECT_EQ(filter.SetFormat(odd.type), kCaptureBadArgument);
  EXPECT_FALSE(filter.StreamCaps(3, &odd));
}

TEST(SampleGrabber, ConvertsToBottomUpRgb24OrPassesFramesOn) {
  RecordedV4l2 driver;
  driver.formats = {{kFormatYuyv, {{2, 2, {{1, 30}}}}}};
  CaptureFilter filter(OpenV4l2Device(driver.Calls(), Node()));
  SampleGrabber grabber;
  // Only the subtype is filled in; the grabber has to choose its conversion without a format
  // block.
  AM_MEDIA_TYPE rgb{};
  rgb.subtype = MEDIASUBTYPE_RGB24;
  ASSERT_TRUE(grabber.SetMediaType(rgb));
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<size_t> lengths;
  std::vector<uint8_t> firstBytes;
  // Runs on the capture thread while the test thread waits, hence the lock. It holds the locals by
  // reference, so they must live until the filter has stopped.
  grabber.SetCallback([&](int64_t, const uint8_t* data, size_t length) {
    std::lock_guard<std::mutex> lock(mutex);
    lengths.push_back(length);
    firstBytes.push_back(data[0]);
    changed.notify_all();
  });
  // Eight bytes are one 2 x 2 frame at two bytes a pixel. It is pushed before Run, so the stream
  // has a frame to deliver from the start.
  driver.Push({0, 0, 8, 235});  // white
  ASSERT_EQ(filter.Run(&grabber), kCaptureOk);
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate also covers a frame delivered before the wait began, whose notification would
    // otherwise be missed.
    changed.wait(lock, [&] { return !lengths.empty(); });
  }
  // The vectors are read without the lock after this, so the stream has to be over first.
  filter.Stop();
  // A single entry also shows that one pushed frame led to one callback.
  EXPECT_EQ(lengths, std::vector<size_t>{16}) << "two rows of 6 bytes padded to 8";
  EXPECT_GE(firstBytes[0], 200);
}

// Every format a UVC camera reports that the layer converts is a mode of the platform's type for
// what it carries, and the grabber turns its frames into the RGB it was asked for. The frames
// are 2 x 2 pixels of one colour: blue 10, green 50, red 200 for the RGB orders, the red of
// video levels (Y 81, U 90, V 240) for the YUV formats.
TEST(SampleGrabber, EveryListedFormatBecomesTheRgbItCarries) {
  // One device format: the mode it must be listed as, the bytes of a frame and the pixel expected
  // from them.
  struct Case {
    const char* what;
    uint32_t fourcc;
    GUID subtype;
    uint16_t bits;
    std::vector<uint8_t> frame;
    uint8_t blue, green, red, alpha;  // alpha of a 32-bit target
  };
  // Repeats one unit of a packed format. A unit is one pixel for RGB and grey but two for YUYV and
  // UYVY, whose pixels share a chroma pair, so a 2 x 2 frame takes 4 units or 2.
  auto times = [](std::vector<uint8_t> unit, int n) {
    std::vector<uint8_t> all;
    for (int i = 0; i < n; ++i) all.insert(all.end(), unit.begin(), unit.end());
    return all;
  };
  const std::vector<uint8_t> luma(4, 81);
  // A 4:2:0 frame of 2 x 2 pixels is four luma bytes and one sample of each chroma: 6 bytes, which
  // gives the 12 bits a pixel expected below.
  auto planar = [&](std::vector<uint8_t> chroma) {
    std::vector<uint8_t> all = luma;
    all.insert(all.end(), chroma.begin(), chroma.end());
    return all;
  };
  // RGBP's bytes 0x81, 0xC9 form the word 0xC981, with red 25, green 12 and blue 1; widened to 8
  // bits these are 206, 48 and 8. XR24 and BGR4 carry 0 and 9 in the fourth byte and must still
  // come out opaque, while AR24 keeps its 128. YV12 has the red chroma first, so its two bytes are
  // swapped against YU12.
  const Case cases[] = {
      {"BGR3", kFormatBgr24, MEDIASUBTYPE_RGB24, 24, times({10, 50, 200}, 4), 10, 50, 200, 255},
      {"RGB3", kFormatRgb24, MEDIASUBTYPE_RGB24, 24, times({200, 50, 10}, 4), 10, 50, 200, 255},
      {"XR24", kFormatXbgr32, MEDIASUBTYPE_RGB32, 32, times({10, 50, 200, 0}, 4), 10, 50, 200, 255},
      {"BGR4", kFormatBgr32, MEDIASUBTYPE_RGB32, 32, times({10, 50, 200, 9}, 4), 10, 50, 200, 255},
      {"AR24", kFormatAbgr32, MEDIASUBTYPE_ARGB32, 32, times({10, 50, 200, 128}, 4), 10, 50, 200,
       128},
      {"RGBP", kFormatRgb565, MEDIASUBTYPE_RGB565, 16, times({0x81, 0xC9}, 4), 8, 48, 206, 255},
      {"GREY", kFormatGrey, FourCCSubtype(FourCC("Y800")), 8, times({100}, 4), 100, 100, 100, 255},
      {"YUYV", kFormatYuyv, FourCCSubtype(FourCC("YUY2")), 16, times({81, 90, 81, 240}, 2), 0, 0,
       255, 255},
      {"UYVY", kFormatUyvy, FourCCSubtype(FourCC("UYVY")), 16, times({90, 81, 240, 81}, 2), 0, 0,
       255, 255},
      {"NV12", kFormatNv12, FourCCSubtype(FourCC("NV12")), 12, planar({90, 240}), 0, 0, 255, 255},
      {"YU12", kFormatYuv420, FourCCSubtype(FourCC("I420")), 12, planar({90, 240}), 0, 0, 255, 255},
      {"YV12", kFormatYvu420, FourCCSubtype(FourCC("YV12")), 12, planar({240, 90}), 0, 0, 255, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordedV4l2 driver;
    // H264 stands first so that leaving it out moves the next format to index 0: an index counts
    // the listed modes, not the device's formats.
    driver.formats = {{FourCc('H', '2', '6', '4'), {{2, 2, {{1, 30}}}}},
                      {c.fourcc, {{2, 2, {{1, 30}}}}}};
    CaptureFilter filter(OpenV4l2Device(driver.Calls(), Node()));
    ASSERT_EQ(filter.CapabilityCount(), 1) << "a stream the layer cannot convert is no mode";
    MediaMode mode;
    ASSERT_TRUE(filter.StreamCaps(0, &mode));
    EXPECT_TRUE(IsEqualGUID(mode.type.subtype, c.subtype));
    EXPECT_EQ(mode.Header()->bmiHeader.biBitCount, c.bits);
    ASSERT_EQ(filter.SetFormat(mode.type), kCaptureOk);
    // The same filter serves both depths, so the second pass also checks that Run works again
    // after Stop.
    for (const uint32_t depth : {3u, 4u}) {
      SampleGrabber grabber;
      AM_MEDIA_TYPE rgb{};
      rgb.subtype = depth == 3 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32;
      ASSERT_TRUE(grabber.SetMediaType(rgb));
      std::mutex mutex;
      std::condition_variable changed;
      std::vector<uint8_t> pixels;
      grabber.SetCallback([&](int64_t, const uint8_t* data, size_t length) {
        std::lock_guard<std::mutex> lock(mutex);
        pixels.assign(data, data + length);
        changed.notify_all();
      });
      driver.Push({0, 0, static_cast<uint32_t>(c.frame.size()), 0, {}, c.frame});
      ASSERT_EQ(filter.Run(&grabber), kCaptureOk);
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return !pixels.empty(); });
      }
      // The grabber is destroyed at the end of this pass, before the filter, and must not be in
      // use by then.
      filter.Stop();
      ASSERT_EQ(pixels.size(), 16u) << "two rows padded to four bytes";
      constexpr uint32_t kStride = 8;
      // The second offset is the second pixel of the second row: 8 + 3 = 11 for RGB24, 8 + 4 = 12
      // for RGB32. The frame has one colour, so the order of the rows does not matter here.
      for (const uint32_t at : {0u, kStride + depth}) {  // the first and the last pixel
        // Pixels lie blue, green, red in memory. The slack of 12 allows for rounding in the YUV
        // conversions.
        EXPECT_NEAR(pixels[at], c.blue, 12) << depth;
        EXPECT_NEAR(pixels[at + 1], c.green, 12) << depth;
        EXPECT_NEAR(pixels[at + 2], c.red, 12) << depth;
        // RGB24 has no fourth byte; at + 3 would be the next pixel or the row's padding.
        if (depth == 4) {
          EXPECT_EQ(pixels[at + 3], c.alpha);
        }
      }
    }
  }
}

TEST(CaptureProperties, MapToV4l2ControlsWithTheirCompanionsAndUnits) {
  RecordedV4l2 driver;
  driver.formats = {{kFormatYuyv, {{2, 2, {{1, 30}}}}}};
  driver.controls[kCtrlBrightness] = Control(kCtrlBrightness, 0, 255, 1, 128, 90);
  driver.controls[kCtrlExposureAbsolute] = Control(kCtrlExposureAbsolute, 1, 10000, 1, 156, 156);
  driver.controls[kCtrlExposureAuto] = Control(kCtrlExposureAuto, 0, 3, 1, 3, 3);
  // The flip's default is 0 but its current value is 1, so the mode read further down must report
  // it as on.
  driver.controls[kCtrlHFlip] = Control(kCtrlHFlip, 0, 1, 1, 0, 1);
  std::unique_ptr<CaptureDevice> device = OpenV4l2Device(driver.Calls(), Node());

  PropRange range;
  ASSERT_EQ(GetPropRange(*device, PropGroup::kCameraControl, 4, &range), S_OK);
  // log2(0.0001) is -13.29, which rounds to -13.
  EXPECT_EQ(range.minimum, -13);  // 100 us
  EXPECT_EQ(range.maximum, 0);    // 1 s
  EXPECT_EQ(range.capsFlags, kPropFlagAuto | kPropFlagManual);
  int32_t value = 0, flags = 0;
  ASSERT_EQ(GetProp(*device, PropGroup::kCameraControl, 4, &value, &flags), S_OK);
  // The value is reported even while the companion is automatic.
  EXPECT_EQ(value, -6);  // 15.6 ms
  EXPECT_EQ(flags, kPropFlagAuto);
  EXPECT_EQ(SetProp(*device, PropGroup::kCameraControl, 4, -5, kPropFlagManual), S_OK);
  EXPECT_EQ(driver.controls[kCtrlExposureAuto].value, kExposureManual);
  // 2^-5 s is 312.5 units, and the half rounds away from zero to 313.
  EXPECT_EQ(driver.controls[kCtrlExposureAbsolute].value, 313);
  // The second 4 is the value, 16 s, beyond the maximum of 0.
  EXPECT_EQ(SetProp(*device, PropGroup::kCameraControl, 4, 4, kPropFlagManual), kPropInvalidArg);

  ASSERT_EQ(GetPropRange(*device, PropGroup::kProcAmp, 0, &range), S_OK);
  EXPECT_EQ(range.capsFlags, kPropFlagManual);
  // Colour enable (6) and roll (2) are known numbers without a control, hence unsupported; 10 lies
  // past the table and is an invalid argument.
  EXPECT_EQ(GetPropRange(*device, PropGroup::kProcAmp, 6, &range), kPropUnsupported);
  EXPECT_EQ(GetPropRange(*device, PropGroup::kCameraControl, 2, &range), kPropUnsupported);
  EXPECT_EQ(GetPropRange(*device, PropGroup::kProcAmp, 10, &range), kPropInvalidArg);

  int32_t caps = 0, mode = 0;
  ASSERT_EQ(GetVideoControlCaps(*device, &caps), S_OK);
  EXPECT_EQ(caps, kVideoFlipHorizontal);
  ASSERT_EQ(GetVideoControlMode(*device, &mode), S_OK);
  EXPECT_EQ(mode, kVideoFlipHorizontal);
  // Mode 0 is a real request: it switches off the flip that was on.
  EXPECT_EQ(SetVideoControlMode(*device, 0), S_OK);
  EXPECT_EQ(driver.controls[kCtrlHFlip].value, 0);
  EXPECT_EQ(SetVideoControlMode(*device, kVideoFlipVertical), kPropInvalidArg);
}

}  // namespace
}  // namespace lwos::capture
