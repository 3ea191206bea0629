// Frames into packed RGB: YUY2 and UYVY colours, bottom-up rows, 32-bit alpha, MJPG decoded to
// the pixels it was made of, and the frames that are refused.
#include "platform/capture/frame_convert.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <vector>

namespace lwos::capture {
namespace {

// The frame borrows the bytes of the vector, so the vector has to outlive the conversion. The
// stride is passed apart from the width, which lets a test claim rows shorter than the format
// needs.
CaptureFrame Frame(uint32_t fourcc, uint32_t width, uint32_t height,
                   const std::vector<uint8_t>& bytes, uint32_t stride) {
  CaptureFrame frame;
  frame.data = bytes.data();
  frame.size = bytes.size();
  frame.format = {fourcc, width, height, 1, 30};
  frame.stride = stride;
  return frame;
}

// Both byte orders carry the same picture, so one set of expectations serves them. The bounds 250
// and 5 leave room for rounding in the colour conversion.
TEST(FrameConvert, PackedYuvRowsBecomeBgrTopDownOrBottomUp) {
  // Row 0 white, row 1 black (video levels), two pixels wide.
  const std::vector<uint8_t> yuy2 = {235, 128, 235, 128, 16, 128, 16, 128};
  const std::vector<uint8_t> uyvy = {128, 235, 128, 235, 128, 16, 128, 16};
  for (const auto& [fourcc, bytes] : {std::pair{kFormatYuyv, yuy2}, std::pair{kFormatUyvy, uyvy}}) {
    for (const bool bottomUp : {false, true}) {
      for (const uint32_t depth : {3u, 4u}) {
        // The fill value 7 lies outside each bound checked below, so a checked byte the conversion
        // left alone fails the test.
        std::vector<uint8_t> out(2 * 2 * depth, 7);
        const RgbTarget target{out.data(), out.size(), 2 * depth, depth, bottomUp};
        ASSERT_EQ(ConvertFrameToRgb(Frame(fourcc, 2, 2, bytes, 4), target), kCaptureOk);
        // With depth 3 a row takes 6 bytes: bottom-up puts white, the image's first row, at offset
        // 6 and black at 0.
        const uint8_t* white = out.data() + (bottomUp ? 2 * depth : 0);
        const uint8_t* black = out.data() + (bottomUp ? 0 : 2 * depth);
        EXPECT_GE(white[0], 250);
        EXPECT_GE(white[2], 250);
        EXPECT_LE(black[1], 5);
        if (depth == 4) {
          EXPECT_EQ(white[3], 255);
        }
      }
    }
  }
}

TEST(FrameConvert, MjpgDecodesToItsPixelsAndOtherSizesOrDamageAreRefused) {
  const int width = 16, height = 8;
  std::vector<uint8_t> bgr(width * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &bgr[(y * width + x) * 3];
      // Blue grows with the column up to 15 x 16 = 240 and green with the row up to 7 x 32 = 224,
      // so both fit a byte and a flipped or shifted image shows.
      p[0] = static_cast<uint8_t>(x * 16);
      p[1] = static_cast<uint8_t>(y * 32);
      p[2] = 200;
    }
  }
  tjhandle encoder = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long jpegSize = 0;
  // Full chroma resolution and quality 98 keep the coding loss small enough for the tolerance
  // checked below.
  ASSERT_EQ(tjCompress2(encoder, bgr.data(), width, width * 3, height, TJPF_BGR, &jpeg, &jpegSize,
                        TJSAMP_444, 98, 0),
            0);
  // The bytes are copied because the encoder allocated the JPEG itself and tjFree releases it.
  const std::vector<uint8_t> bytes(jpeg, jpeg + jpegSize);
  tjFree(jpeg);
  tjDestroy(encoder);

  std::vector<uint8_t> out(bgr.size());
  const RgbTarget target{out.data(), out.size(), width * 3, 3, true};
  ASSERT_EQ(ConvertFrameToRgb(Frame(kFormatMjpeg, width, height, bytes, 0), target), kCaptureOk);
  int worst = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width * 3; ++x) {
      // The target is bottom-up, so output row 0 is compared with source row 7.
      const int sourceRow = height - 1 - y;
      worst = std::max(worst, std::abs(out[y * width * 3 + x] - bgr[sourceRow * width * 3 + x]));
    }
  }
  EXPECT_LE(worst, 12);

  // The frame claims 32 pixels a row while the JPEG holds 16.
  EXPECT_EQ(ConvertFrameToRgb(Frame(kFormatMjpeg, width * 2, height, bytes, 0), target),
            kCaptureBadArgument);
  std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + 20);
  EXPECT_EQ(ConvertFrameToRgb(Frame(kFormatMjpeg, width, height, damaged, 0), target),
            kCaptureBadArgument);
}

TEST(FrameConvert, RefusesShortFramesSmallTargetsAndUnknownFormats) {
  // Eight bytes are exactly two YUYV rows of two pixels, and 12 bytes exactly two rows of 24-bit
  // output.
  const std::vector<uint8_t> bytes(8, 128);
  std::vector<uint8_t> out(12);
  const RgbTarget target{out.data(), out.size(), 6, 3, false};
  EXPECT_EQ(ConvertFrameToRgb(Frame(kFormatYuyv, 2, 2, bytes, 4), target), kCaptureOk);
  // Three rows of 4 bytes need 12, and the frame has 8.
  EXPECT_EQ(ConvertFrameToRgb(Frame(kFormatYuyv, 2, 3, bytes, 4), target), kCaptureBadArgument);
  EXPECT_EQ(ConvertFrameToRgb(Frame(kFormatYuyv, 2, 2, bytes, 2), target), kCaptureBadArgument)
      << "rows below the packed row";
  // One byte short of the two 6-byte rows.
  const RgbTarget small{out.data(), 11, 6, 3, false};
  EXPECT_EQ(ConvertFrameToRgb(Frame(kFormatYuyv, 2, 2, bytes, 4), small), kCaptureBadArgument);
  EXPECT_EQ(ConvertFrameToRgb(Frame(FourCc('H', '2', '6', '4'), 2, 2, bytes, 4), target),
            kCaptureBadArgument);
}

}  // namespace
}  // namespace lwos::capture
