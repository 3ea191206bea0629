/*
 * Drives the watch with synthetic camera frames and a fake clock, so each answer can be checked to
 * the millisecond. The fixture's Step first advances the clock and then hands over the frame,
 * which makes its time argument the gap since the previous frame. Most timing checks come in
 * pairs, one frame at or before a limit and one just past it.
 */
#include "core/imaging/records/stable_image_watch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/frame/fake_frame_time_test_support.h"

namespace lw {
namespace {

// Colour camera frames (BGR, rows padded to 4 bytes) of one grey level, with an optional
// bright square that moves the picture.
struct Frames {
  SLWImageDesc desc;
  Frames(int32_t width, int32_t height) {
    SLWImageDesc::Set(&desc, "camera", width, height, LW_PF_BGR24, 1, 0, 0, -1);
  }
  std::vector<uint8_t> Level(uint8_t value, int32_t squareAt = -1) const {
    std::vector<uint8_t> bytes(desc.BytPerBm, value);
    for (int32_t y = 0; squareAt >= 0 && y < 8; ++y) {
      // The square is 8 by 8 pixels with its corner at (squareAt, squareAt), three bytes per
      // pixel. In a frame 33 rows high squareAt can be at most 25, or the write runs past the
      // buffer.
      std::memset(&bytes[(y + squareAt) * desc.BytPerLn + squareAt * 3], 255, 8 * 3);
    }
    return bytes;
  }
};

class StableImageWatchTest : public ::testing::Test {
 protected:
  Frames frames{61, 33};  // odd width: grey rows are padded
  FakeFrameTime clock;
  SLWStableImageWatch watch;

  void Prepare(float threshold, int32_t stableTime, int32_t timeOut) {
    const SLWStableImageWatch::Params params{threshold, stableTime, timeOut};
    ASSERT_EQ(SLWStableImageWatch::Prepare(&frames.desc, &watch, &params), 1);
  }
  int Step(const std::vector<uint8_t>& bytes, uint32_t advanceMs = 0) {
    clock.Advance(advanceMs);
    return SLWStableImageWatch::Step(&frames.desc, &watch, bytes.data(), clock);
  }
};

TEST_F(StableImageWatchTest, PrepareLaysOutThreePaddedGreyPlanes) {
  Prepare(0.01f, 100, 1000);
  EXPECT_EQ(watch.active, 1);
  EXPECT_EQ(watch.firstFrame, 1);
  EXPECT_EQ(watch.sizeWord, 52);
  EXPECT_EQ(watch.frames.desc.tImage, LW_PF_GREY8);
  EXPECT_EQ(watch.frames.desc.BytPerLn, 64);
  EXPECT_EQ(watch.frames.desc.PadPerLn, 3);
  EXPECT_EQ(SLWImage::PlaneCount(&watch.frames), 3);

  SLWImageDesc invalid;
  const SLWStableImageWatch::Params params{0.01f, 100, 1000};
  // The descriptor is checked before the watch is touched, so 0 comes back even though this watch
  // is already active.
  EXPECT_EQ(SLWStableImageWatch::Prepare(&invalid, &watch, &params), 0);
}

TEST_F(StableImageWatchTest, AStillPictureBecomesStableAfterTheStableTime) {
  Prepare(0.01f, 100, 10'000);
  const auto still = frames.Level(80);
  EXPECT_EQ(Step(still), 0);  // the first frame only stores
  EXPECT_EQ(Step(still, 50), 0);
  EXPECT_EQ(Step(still, 50), 0);  // exactly at the end of the stable time: not past it yet
  // 101 ms after the first frame, the first tick past the 100 ms window.
  EXPECT_EQ(Step(still, 1), 1);
  EXPECT_FLOAT_EQ(watch.statistics.fMean, 0.0f);
}

TEST_F(StableImageWatchTest, AMovedFrameRestartsTheStableTime) {
  Prepare(0.001f, 100, 10'000);
  EXPECT_EQ(Step(frames.Level(80)), 0);
  EXPECT_EQ(Step(frames.Level(80), 90), 0);
  // At 110 ms the first window would have ended, but the square changes 64 of 2013 pixels from 80
  // to 255, a mean of roughly 0.02. The window now ends at 210 ms, so the frame at 200 is too
  // early and the one at 211 is stable.
  EXPECT_EQ(Step(frames.Level(80, 4), 20), 0);  // moved: stable only 100 ms from here
  EXPECT_GT(watch.statistics.fMean, 0.001f);
  EXPECT_EQ(Step(frames.Level(80, 4), 90), 0);
  EXPECT_EQ(Step(frames.Level(80, 4), 11), 1);
}

TEST_F(StableImageWatchTest, ADifferenceOfExactlyTheThresholdCountsAsStill) {
  Prepare(1.0f, 0, 10'000);
  EXPECT_EQ(Step(frames.Level(10)), 0);
  EXPECT_EQ(Step(frames.Level(60), 1), 1);
  // The measured mean becomes the next threshold, so the equality is exact and does not depend on
  // how the mean is rounded.
  const float mean = watch.statistics.fMean;
  ASSERT_GT(mean, 0.0f);

  Prepare(mean, 50, 10'000);
  EXPECT_EQ(Step(frames.Level(10)), 0);
  EXPECT_EQ(Step(frames.Level(60), 30), 0);
  // 60 ms in, past the 50 ms window. Had the equal difference at 30 ms counted as movement, the
  // window would last until 80 ms and this would be 0.
  EXPECT_EQ(Step(frames.Level(10), 30), 1);  // the stable window kept running
}

TEST_F(StableImageWatchTest, WithStableTimeZeroTheSecondFrameIsStableOnceTheTickMoved) {
  Prepare(0.01f, 0, 10'000);
  const auto still = frames.Level(200);
  EXPECT_EQ(Step(still), 0);
  EXPECT_EQ(Step(still), 0);  // same tick as the first frame
  EXPECT_EQ(Step(still, 1), 1);
}

TEST_F(StableImageWatchTest, TheTimeOutEndsAPictureThatNeverSettles) {
  Prepare(0.001f, 100, 300);
  EXPECT_EQ(Step(frames.Level(0)), 0);
  // The fifth frame arrives at exactly 300 ms, which is not yet past the time-out.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(Step(frames.Level(i % 2 ? 255 : 0), 60), 0) << i;
  // This frame equals the previous one, yet the stable window was last renewed at 300 ms and runs
  // to 400, so the answer at 301 ms comes from the deadline alone.
  EXPECT_EQ(Step(frames.Level(255), 1), 1);
}

TEST_F(StableImageWatchTest, AWaitAcrossTheTickWrapEndsOnTime) {
  clock.tickBase = 0xFFFFFFFFu - 40;  // wraps 41 ms from now
  Prepare(0.01f, 100, 200);
  const auto still = frames.Level(128);
  // The first tick is 0xFFFFFFD7, so the stable moment wraps to 59. The later frames come at ticks
  // 19, 49 and 60, and only the last is past it.
  EXPECT_EQ(Step(still), 0);
  EXPECT_EQ(Step(still, 60), 0);  // past the wrap, 60 ms in
  EXPECT_EQ(Step(still, 30), 0);
  EXPECT_EQ(Step(still, 11), 1);
}

TEST_F(StableImageWatchTest, BadFramesAreRefusedAndChangeNothing) {
  EXPECT_EQ(Step(frames.Level(0)), -1);  // not prepared
  Prepare(0.01f, 100, 1000);
  EXPECT_EQ(SLWStableImageWatch::Step(&frames.desc, &watch, nullptr, clock), -1);
  EXPECT_EQ(Step(frames.Level(0)), 0);

  Frames other(62, 33);
  const auto bytes = other.Level(0);
  // The members before the image, byte for byte.
  std::vector<uint8_t> before(offsetof(SLWStableImageWatch, frames));
  std::memcpy(before.data(), static_cast<const void*>(&watch), before.size());
  // One pixel wider than the prepared planes; the size check comes before any member is written.
  EXPECT_EQ(SLWStableImageWatch::Step(&other.desc, &watch, bytes.data(), clock), -1);
  EXPECT_EQ(std::memcmp(before.data(), static_cast<const void*>(&watch), before.size()), 0);
}

TEST_F(StableImageWatchTest, ClearFreesTheImageAndAPreparedWatchCanBePreparedAgain) {
  Prepare(0.01f, 100, 1000);
  EXPECT_EQ(Step(frames.Level(0)), 0);
  // The frame above left firstFrame at 0 and currentPlane at 1, so the checks below show that both
  // were really reset.
  Prepare(0.5f, 10, 20);  // again while active: members start over
  EXPECT_EQ(watch.firstFrame, 1);
  EXPECT_EQ(watch.currentPlane, 0);
  EXPECT_FLOAT_EQ(watch.threshold, 0.5f);

  SLWStableImageWatch::Clear(&watch);
  EXPECT_EQ(watch.active, 0);
  EXPECT_EQ(SLWImage::PlaneCount(&watch.frames), 0);
  EXPECT_EQ(watch.sizeWord, 52);
  EXPECT_EQ(Step(frames.Level(0)), -1);
}

}  // namespace
}  // namespace lw
