#include "core/formats/capture_mode_format.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lw {
namespace {

SLWCaptureMode Mode(int32_t kind, uint32_t headerSize, int64_t frameTime) {
  SLWCaptureMode mode;
  mode.tAMMediaFormatI = kind;
  mode.qAMMediaFormatI = headerSize;
  std::memcpy(mode.formatBlock + 40, &frameTime, sizeof(frameTime));
  SLWBitmapInfoHeader header{40, 1920, -1080, 1, 16, 0x32595559u, 4147200, 0, 0, 0, 0};
  const size_t at = kind == 2 || kind == 3 ? 72 : 48;
  std::memcpy(mode.formatBlock + at, &header, sizeof(header));
  return mode;
}

TEST(CaptureModeFormat, ReadsByKindAndChecksTheHeaderSize) {
  struct Case {
    int32_t kind;
    uint32_t headerSize;
    bool known;
  };
  const Case cases[] = {{1, 88, true},   {2, 112, true}, {3, 136, true}, {4, 104, true},
                        {1, 112, false}, {2, 88, false}, {5, 0, false},  {0, 88, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const SLWCaptureMode mode = Mode(c.kind, c.headerSize, 333667);  // 29.97 frames per second
    int64_t frameTime = -1;
    EXPECT_EQ(GetFormatFrameTime(&mode, &frameTime), c.known);
    EXPECT_EQ(frameTime, c.known ? 333667 : 0);
    EXPECT_EQ(GetFormatFrameRate(&mode), c.known ? 29 : 0);  // truncated
    EXPECT_EQ(GetFormatWidth(&mode), c.known ? 1920 : 0);
    EXPECT_EQ(GetFormatHeight(&mode), c.known ? -1080 : 0);
    EXPECT_EQ(GetFormatBitCount(&mode), c.known ? 16 : 0);
    EXPECT_EQ(GetFormatImageSize(&mode), c.known ? 4147200 : 0);
  }
  const SLWCaptureMode still = Mode(1, 88, 0);
  EXPECT_EQ(GetFormatFrameRate(&still), 0);
  const SLWCaptureMode negative = Mode(1, 88, -5);
  EXPECT_EQ(GetFormatFrameRate(&negative), 0);
  EXPECT_EQ(GetFormatFrameRate(nullptr), 0);
}

}  // namespace
}  // namespace lw
