// The V4L2 back-end on recorded driver answers: the formats it keeps from a driver that lies,
// the format answers it refuses, streaming through EINTR, foreign buffers and lengths that do
// not fit, the one loss report on ENODEV, and the controls.
#include "platform/capture/v4l2_device.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <limits>

#include "platform/capture/v4l2_recorded_test_support.h"

namespace lwos::capture {
namespace {

using testing::Control;
using testing::RecordedDequeue;
using testing::RecordedFormat;
using testing::RecordedV4l2;

// The path is what ties a device to its loss report: the listener in the loss test compares
// against a fresh Node() and skips reports for other devices.
CaptureDeviceInfo Node() {
  CaptureDeviceInfo info;
  info.path = u"@device:pnp:\\\\?\\usb#vid_046d&pid_0825#rec#{65e8773d}\\global";
  info.friendlyName = "Recorded camera";
  info.node = "/dev/video-recorded";
  info.backend = kV4l2Backend;
  return info;
}

// YUYV takes two bytes a pixel, so the default 4 x 2 mode has 8-byte rows and a 16-byte frame. The
// lengths in the tests below (6, 8, 15, 16, 17, 32) are chosen around these two numbers.
void OneYuyvMode(RecordedV4l2* driver, uint32_t width = 4, uint32_t height = 2) {
  driver->formats = {{kFormatYuyv, {{width, height, {{1, 30}}}}}};
}

TEST(V4l2Formats, KeepsKnownFormatsOfSensibleSizesAndIntervalsOnly) {
  RecordedV4l2 driver;
  // Each entry that must vanish breaks one rule: a zero numerator, a zero denominator, a size of
  // 0, a size above 16384 and an unknown pixel format. The MJPEG entry is answered as a stepwise
  // range from 1 x 1 up to 1920 x 1080, of which only the upper end is expected.
  driver.formats = {
      {kFormatYuyv,
       {{640, 480, {{1, 30}, {1, 15}, {0, 30}, {1, 0}}},
        {0, 0, {{1, 30}}},
        {100000, 100000, {{1, 30}}},
        {320, 240, {}}}},
      {FourCc('X', 'Y', 'Z', 'W'), {{640, 480, {{1, 30}}}}},
      {kFormatMjpeg, {{1920, 1080, {{1, 60}}}}, true},
  };
  // The third, sixth, ninth ioctl and so on fail before the request is looked at. Taken for the
  // end of a list, such an answer would cut the result short.
  driver.interruptEvery = 3;  // interrupted calls are repeated
  const V4l2Calls calls = driver.Calls();
  const std::vector<CaptureFormat> formats = ListV4l2Formats(calls, RecordedV4l2::kFd);
  // The vectors are compared element by element, so the driver's order counts as well as the
  // contents.
  const std::vector<CaptureFormat> expected = {
      {kFormatYuyv, 640, 480, 1, 30},
      {kFormatYuyv, 640, 480, 1, 15},
      {kFormatYuyv, 320, 240, 1, 30},  // no intervals listed: V4L2's default
      {kFormatMjpeg, 1920, 1080, 1, 60},
  };
  EXPECT_EQ(formats, expected);
}

TEST(V4l2Formats, RefusesFormatAnswersWhoseRowsOrImageDoNotFit) {
  struct Case {
    const char* what;
    int32_t bytesPerLine;
    int64_t sizeImage;
    int32_t result;
  };
  // With the 4 x 2 mode the packed row is 8 bytes and the image 16: a row of 6 is too short, an
  // image of 15 misses its last byte, and rows of 16 with an image of 32 are merely padded. -1
  // lets the recorded driver answer the packed values.
  const Case cases[] = {
      {"as asked", -1, -1, kCaptureOk},
      {"rows below the packed row", 6, -1, kCaptureBadArgument},
      {"image below its rows", -1, 15, kCaptureBadArgument},
      {"image beyond any frame", -1, 0x7FFFFFFF, kCaptureBadArgument},
      {"padded rows", 16, 32, kCaptureOk},
  };
  for (const Case& c : cases) {
    // The call table holds the driver's address, so the driver is declared ahead of the device and
    // outlives it.
    RecordedV4l2 driver;
    OneYuyvMode(&driver);
    driver.answerBytesPerLine = c.bytesPerLine;
    driver.answerSizeImage = c.sizeImage;
    std::unique_ptr<CaptureDevice> device = OpenV4l2Device(driver.Calls(), Node());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->SetFormat(device->Formats().at(0)), c.result) << c.what;
  }
  RecordedV4l2 driver;
  OneYuyvMode(&driver);
  std::unique_ptr<CaptureDevice> device = OpenV4l2Device(driver.Calls(), Node());
  // The recorded driver accepts any size in VIDIOC_S_FMT, so this refusal can only come from the
  // device's check against its own list.
  EXPECT_EQ(device->SetFormat({kFormatYuyv, 8, 8, 1, 30}), kCaptureBadArgument) << "not listed";
  driver.queryCapFails = true;
  EXPECT_EQ(OpenV4l2Device(driver.Calls(), Node()), nullptr);
}

// Counts frames and loss reports; tests wait on them.
struct Heard {
  // Guards the fields below, which callbacks fill while the test waits.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<size_t, uint8_t>> frames;  // size and first byte
  int losses = 0;
  std::vector<int32_t> errors;

  // Calls done with the mutex held, so done must not lock it again. There is no time limit: it
  // returns only once the condition holds.
  template <typename Done>
  void WaitFor(Done done) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return done(); });
  }
};

TEST(V4l2Streaming, HandsOverOnlyFramesThatFitAndReportsTheLossOnce) {
  RecordedV4l2 driver;
  OneYuyvMode(&driver);  // 16-byte frames
  // These interruptions come before a dequeue answer is taken from the script, so repeating the
  // call loses nothing. The EINTR pushed below is itself a script entry and is used up.
  driver.interruptEvery = 5;
  Heard heard;
  const int32_t listener = AddCaptureDeviceListener([&](const CaptureDeviceInfo& d, bool arrived) {
    if (d.path != Node().path || arrived) return;
    std::lock_guard<std::mutex> lock(heard.mutex);
    ++heard.losses;
    heard.changed.notify_all();
  });
  std::unique_ptr<CaptureDevice> device = OpenV4l2Device(driver.Calls(), Node());
  ASSERT_NE(device, nullptr);
  // The whole script is queued before Start, which fixes the order of answers. The first byte of
  // each frame tells which entry it came from; index 9 lies outside the four buffers, 0 to 3, that
  // the driver grants.
  driver.Push({0, 0, 16, 0x11});  // delivered
  driver.Push({0, 9, 16, 0x22});  // a buffer the device never had
  driver.Push({0, 1, 17, 0x33});  // longer than its buffer
  driver.Push({0, 2, 8, 0x44});   // shorter than a frame
  driver.Push({EINTR});           // repeated
  driver.Push({0, 3, 16, 0x55});  // delivered
  driver.Push({ENODEV});          // the device goes
  ASSERT_EQ(device->Start([&](const CaptureFrame& frame) {
    std::lock_guard<std::mutex> lock(heard.mutex);
    heard.frames.emplace_back(frame.size, frame.data[0]);
    heard.changed.notify_all();
  }),
            kCaptureOk);
  // ENODEV is the last entry, so once the loss is heard the entries before it have all been
  // dequeued.
  heard.WaitFor([&] { return heard.losses == 1; });
  {
    std::lock_guard<std::mutex> lock(heard.mutex);
    const std::vector<std::pair<size_t, uint8_t>> expected = {{16, 0x11}, {16, 0x55}};
    EXPECT_EQ(heard.frames, expected);
  }
  std::vector<uint8_t> pixels;
  CaptureFrame info;
  // Two good frames came before the loss, yet the last of them is no longer handed out.
  EXPECT_EQ(device->CopyLastFrame(&pixels, &info), kCaptureDeviceLost) << "never a stale frame";
  EXPECT_EQ(device->Stop(), kCaptureOk);
  EXPECT_EQ(device->Start([](const CaptureFrame&) {}), kCaptureDeviceLost);
  EXPECT_EQ(device->SetControl(kCtrlGain, 1), kCaptureDeviceLost);
  // Destroyed before the count is checked again, so that a second report made during teardown
  // would show.
  device.reset();
  EXPECT_EQ(heard.losses, 1);
  // The listener refers to heard, a local of this test, and so must be gone before the test
  // returns.
  RemoveCaptureDeviceListener(listener);
}

// Time stamps in 100 ns units; one that the units cannot hold is saturated, never wrapped.
TEST(V4l2Streaming, FrameTimeStampsSaturateWhereTheUnitsEnd) {
  constexpr int64_t kHighest = std::numeric_limits<int64_t>::max();
  constexpr int64_t kLowest = std::numeric_limits<int64_t>::min();
  struct Case {
    timeval stamp;
    int64_t expected;
  };
  // 12 s and 345678 us give 12 x 10000000 + 345678 x 10 = 123456780. In the second case the
  // seconds alone still fit, and adding 9999990 units for the microseconds passes the limit. The
  // others overflow in the seconds, in the microseconds or in both, while {-1, -1} gives -10000000
  // - 10.
  const Case cases[] = {
      {{12, 345678}, 123456780}, {{kHighest / 10000000, 999999}, kHighest},
      {{kHighest, 0}, kHighest}, {{kHighest, kHighest}, kHighest},
      {{0, kHighest}, kHighest}, {{kLowest, 0}, kLowest},
      {{-1, -1}, -10000010},     {{kLowest, kLowest}, kLowest},
  };
  RecordedV4l2 driver;
  OneYuyvMode(&driver);
  for (const Case& c : cases) driver.Push({0, 0, 16, 0x11, c.stamp});
  Heard heard;
  std::vector<int64_t> stamps;
  std::unique_ptr<CaptureDevice> device = OpenV4l2Device(driver.Calls(), Node());
  ASSERT_EQ(device->Start([&](const CaptureFrame& frame) {
    std::lock_guard<std::mutex> lock(heard.mutex);
    stamps.push_back(frame.timestamp);
    heard.changed.notify_all();
  }),
            kCaptureOk);
  // Only the mutex and condition of heard are used here; stamps is guarded by them too. Frames
  // arrive in script order, so stamp i belongs to case i.
  heard.WaitFor([&] { return stamps.size() == std::size(cases); });
  device->Stop();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(stamps[i], cases[i].expected) << i;
  }
}

TEST(V4l2Streaming, RefusesBuffersTheDriverClaimsWithoutRoomAndStopsCleanly) {
  struct Case {
    const char* what;
    uint32_t count;
    int64_t length;
    int32_t result;
  };
  // A length of 8 cannot hold the 16-byte frame; -1 makes each buffer as long as the image.
  const Case cases[] = {
      {"no buffers", 0, -1, kCaptureBadArgument},
      {"too many buffers", 1000, -1, kCaptureBadArgument},
      {"buffers below a frame", 4, 8, kCaptureBadArgument},
      {"as asked", 4, -1, kCaptureOk},
  };
  for (const Case& c : cases) {
    RecordedV4l2 driver;
    OneYuyvMode(&driver);
    driver.bufferCount = c.count;
    driver.bufferLength = c.length;
    std::unique_ptr<CaptureDevice> device = OpenV4l2Device(driver.Calls(), Node());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Start([](const CaptureFrame&) {}), c.result) << c.what;
    EXPECT_EQ(device->Streaming(), c.result == kCaptureOk) << c.what;
    // Stop answers kCaptureOk even where Start was refused and nothing streams.
    EXPECT_EQ(device->Stop(), kCaptureOk);
    EXPECT_FALSE(device->Streaming());
  }
}

TEST(V4l2Streaming, OtherDequeueFailuresReachTheErrorCallback) {
  RecordedV4l2 driver;
  OneYuyvMode(&driver);
  Heard heard;
  std::unique_ptr<CaptureDevice> device = OpenV4l2Device(driver.Calls(), Node());
  // Set before Start, because the queued EIO is the very first dequeue answer. The callback gets
  // the errno negated.
  device->SetErrorCallback([&](int32_t error) {
    std::lock_guard<std::mutex> lock(heard.mutex);
    heard.errors.push_back(error);
    heard.changed.notify_all();
  });
  driver.Push({EIO});
  ASSERT_EQ(device->Start([](const CaptureFrame&) {}), kCaptureOk);
  heard.WaitFor([&] { return !heard.errors.empty(); });
  EXPECT_EQ(heard.errors, std::vector<int32_t>{-EIO});
  device->Stop();
}

TEST(V4l2Controls, ListsTheDriversControlsAndClampsValues) {
  RecordedV4l2 driver;
  OneYuyvMode(&driver);
  driver.controls[kCtrlBrightness] = Control(kCtrlBrightness, 0, 255, 1, 128, 100);
  // The range is 3 to 2047 in steps of 4, and 2047 = 3 + 511 x 4 lies on a step, so clamping
  // 100000 gives exactly 2047. The recorded driver stores whatever it is sent, so the clamping is
  // the device's work.
  driver.controls[kCtrlExposureAbsolute] = Control(kCtrlExposureAbsolute, 3, 2047, 4, 250, 250);
  std::unique_ptr<CaptureDevice> device = OpenV4l2Device(driver.Calls(), Node());
  const std::vector<ControlInfo> controls = device->Controls();
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(controls[0].id, kCtrlBrightness);
  EXPECT_EQ(controls[1].step, 4);
  EXPECT_EQ(device->SetControl(kCtrlExposureAbsolute, 100000), kCaptureOk);
  int32_t value = 0;
  EXPECT_EQ(device->GetControl(kCtrlExposureAbsolute, &value), kCaptureOk);
  EXPECT_EQ(value, 2047);
  // The driver lists no gain control, so there is no range to clamp to and the call is refused.
  EXPECT_EQ(device->SetControl(kCtrlGain, 5), kCaptureBadArgument);
}

}  // namespace
}  // namespace lwos::capture
