/*
 * Builds format blocks by hand, for stored modes and for live media types, and compares what the
 * readers return with the values put in. Mode and LiveType place the frame time and the bitmap
 * header at literal offsets, independent of the constants in the code under test. Refused formats
 * get real data too where the block has room, so a zero result shows that the check worked and not
 * that the block was empty. Outputs often start with a value that no case expects, which proves
 * that they were written.
 */
#include "core/formats/capture_mode_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace lw {
namespace {

SLWCaptureMode Mode(int32_t kind, uint32_t headerSize, int64_t frameTime) {
  SLWCaptureMode mode;
  mode.tAMMediaFormatI = kind;
  mode.qAMMediaFormatI = headerSize;
  std::memcpy(mode.formatBlock + 40, &frameTime, sizeof(frameTime));
  // The image size fits the other fields: 1920 x 1080 pixels of 2 bytes are 4147200.
  SLWBitmapInfoHeader header{40, 1920, -1080, 1, 16, 0x32595559u, 4147200, 0, 0, 0, 0};
  // Kinds 0 and 5 get their header at 48, so there is something to find if the kind check fails.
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
  // The refused cases are a size that belongs to another kind (twice), kind 5 whose size 0 equals
  // the answer for unknown kinds, and an unknown kind with a size that would suit kind 1.
  const Case cases[] = {{1, 88, true},   {2, 112, true}, {3, 136, true}, {4, 104, true},
                        {1, 112, false}, {2, 88, false}, {5, 0, false},  {0, 88, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const SLWCaptureMode mode = Mode(c.kind, c.headerSize, 333667);  // 29.97 frames per second
    // Starting at -1 shows that a refusal sets the frame time to 0.
    int64_t frameTime = -1;
    EXPECT_EQ(GetFormatFrameTime(&mode, &frameTime), c.known);
    EXPECT_EQ(frameTime, c.known ? 333667 : 0);
    EXPECT_EQ(GetFormatFrameRate(&mode), c.known ? 29 : 0);  // truncated
    EXPECT_EQ(GetFormatWidth(&mode), c.known ? 1920 : 0);
    EXPECT_EQ(GetFormatHeight(&mode), c.known ? -1080 : 0);
    EXPECT_EQ(GetFormatBitCount(&mode), c.known ? 16 : 0);
    EXPECT_EQ(GetFormatImageSize(&mode), c.known ? 4147200 : 0);
  }
  // Kind and size are right here, so it is the frame time itself that leads to rate 0.
  const SLWCaptureMode still = Mode(1, 88, 0);
  EXPECT_EQ(GetFormatFrameRate(&still), 0);
  const SLWCaptureMode negative = Mode(1, 88, -5);
  EXPECT_EQ(GetFormatFrameRate(&negative), 0);
  EXPECT_EQ(GetFormatFrameRate(nullptr), 0);
}

// A live media type over a format block of the given size.
struct LiveType {
  // type.pbFormat points into this vector, so it must keep its storage for as long as type is
  // used.
  std::vector<uint8_t> block;
  lwos::AM_MEDIA_TYPE type{};

  LiveType(const lwos::GUID& subtype, const lwos::GUID& formattype, uint32_t size, int32_t height,
           uint16_t bits, int64_t frameTime)
      : block(size, 0) {
    type.majortype = lwos::MEDIATYPE_Video;
    type.subtype = subtype;
    type.formattype = formattype;
    type.cbFormat = size;
    type.pbFormat = block.data();
    const bool second = lwos::IsEqualGUID(formattype, lwos::FORMAT_VideoInfo2) ||
                        lwos::IsEqualGUID(formattype, lwos::FORMAT_MPEG2Video);
    SLWBitmapInfoHeader header{40, 1920, height, 1, bits, 0, 0, 0, 0, 0, 0};
    // The size checks keep short blocks from being overrun. A block of 87 bytes still gets its
    // frame time but no bitmap header, which would need 48 + 40 = 88.
    if (size >= 40 + 8) std::memcpy(block.data() + 40, &frameTime, 8);
    const size_t at = second ? 72 : 48;
    if (size >= at + sizeof(header)) std::memcpy(block.data() + at, &header, sizeof(header));
  }
};

TEST(CaptureModeFormat, LiveMediaTypesAreClassifiedByFormatKind) {
  struct Case {
    const lwos::GUID* formattype;
    uint32_t size;
    int32_t kind;
    uint32_t header;
  };
  // The 200-byte MPEG-2 block shows that extra bytes are accepted, the 87-byte one that a single
  // missing byte is not. The last case uses a GUID that is no format type, with ample room.
  const Case cases[] = {
      {&lwos::FORMAT_VideoInfo, 88, 1, 88},    {&lwos::FORMAT_VideoInfo2, 112, 2, 112},
      {&lwos::FORMAT_MPEG2Video, 200, 3, 136}, {&lwos::FORMAT_MPEGVideo, 104, 4, 104},
      {&lwos::FORMAT_VideoInfo, 87, 5, 0},     {&lwos::MEDIATYPE_Video, 200, 5, 0},
  };
  for (const Case& c : cases) {
    LiveType live(lwos::MEDIASUBTYPE_RGB24, *c.formattype, c.size, 1080, 24, 400000);
    // Neither 0 as kind nor 1 as header size is expected by a case, so both must have been
    // written.
    int32_t kind = 0;
    uint32_t header = 1;
    EXPECT_EQ(ClassifyMediaFormat(&live.type, &kind, &header), c.kind != 5);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(header, c.header);
    int64_t frameTime = -1;
    EXPECT_EQ(GetMediaTypeFrameTime(&frameTime, &live.type), c.kind != 5);
    EXPECT_EQ(frameTime, c.kind != 5 ? 400000 : 0);
    SLWBitmapInfoHeader bitmap;
    EXPECT_EQ(GetMediaTypeBitmapHeader(&live.type, &bitmap), c.kind != 5);
    EXPECT_EQ(bitmap.biHeight, c.kind != 5 ? 1080 : 0);
  }
  // Null for both outputs must be accepted along with the null type.
  EXPECT_FALSE(ClassifyMediaFormat(nullptr, nullptr, nullptr));
}

TEST(CaptureModeFormat, SubtypesMapToImageFormats) {
  struct Case {
    lwos::GUID subtype;
    int32_t lines;
    uint16_t bits;
    int64_t frameTime;
    int32_t code;
  };
  const lwos::GUID hdyc = lwos::FourCCSubtype(lwos::FourCC("HDYC"));
  // The HDYC rows go through the whole rate table: 166667 gives just under 60 and 166833 gives
  // 59.94, which the tolerance of 0.01 keeps apart. The row with -1080 lines shows that the sign
  // of the height does not count. 576 lines at 25 frames per second fail on the line count alone.
  const Case cases[] = {
      {lwos::MEDIASUBTYPE_RGB24, 1080, 24, 400000, 0},
      {lwos::MEDIASUBTYPE_ARGB32, 1080, 32, 400000, 1},
      {lwos::MEDIASUBTYPE_RGB8, 1080, 8, 400000, 2},
      {lwos::MEDIASUBTYPE_RGB565, 1080, 16, 400000, 11},
      {lwos::FourCCSubtype(lwos::FourCC("YUY2")), 1080, 16, 400000, 17},
      {lwos::FourCCSubtype(lwos::FourCC("dvh1")), 1080, 16, 400000, 25},
      {lwos::FourCCSubtype(lwos::FourCC("MJPG")), 1080, 16, 400000, 37},
      {hdyc, 1080, 16, 333333, 26},
      {hdyc, -1080, 16, 333667, 27},
      {hdyc, 1080, 16, 400000, 28},
      {hdyc, 720, 16, 166667, 29},
      {hdyc, 720, 16, 166833, 30},
      {hdyc, 720, 16, 200000, 31},
      {hdyc, 720, 16, 250000, 47},   // 40 frames per second
      {hdyc, 1080, 24, 333333, 47},  // not 16 bits
      {hdyc, 576, 16, 400000, 47},
      {lwos::FourCCSubtype(lwos::FourCC("ABCD")), 1080, 16, 400000, 47},
  };
  for (const Case& c : cases) {
    LiveType live(c.subtype, lwos::FORMAT_VideoInfo, 88, c.lines, c.bits, c.frameTime);
    int32_t code = -1;
    EXPECT_EQ(MapSubtypeToImageFormat(&live.type, &code), c.code != 47) << c.code;
    EXPECT_EQ(code, c.code) << c.lines << " " << c.frameTime;
  }
  // 0 is a valid code, so the 47 afterwards must come from the call.
  int32_t code = 0;
  EXPECT_FALSE(MapSubtypeToImageFormat(nullptr, &code));
  EXPECT_EQ(code, 47);
}

TEST(CaptureModeFormat, SummaryOfAMode) {
  SLWCaptureMode mode = Mode(1, 88, 333667);
  // The name follows tImage and not the format block, so the steps below change this field alone
  // and leave the block as it is.
  mode.tImage = 17;
  SLWCaptureModeSummary summary;
  MakeCaptureModeSummary(&summary, &mode);
  EXPECT_EQ(summary.width, 1920);
  EXPECT_EQ(summary.height, -1080);
  EXPECT_EQ(summary.bitCount, 16);
  // 10000000 / 333667, not truncated as in GetFormatFrameRate.
  EXPECT_FLOAT_EQ(summary.frameRate, 29.97f);
  EXPECT_STREQ(summary.formatName, "YUY2 (4:2:2)");
  // 52 has no name of its own and gives the text for unknown formats.
  mode.tImage = 52;
  MakeCaptureModeSummary(&summary, &mode);
  EXPECT_STREQ(summary.formatName, "unknown format");
  mode.tImage = 27;
  MakeCaptureModeSummary(&summary, &mode);
  EXPECT_STREQ(summary.formatName, "1080i 29.97 (4:2:2)");
  mode.tImage = 0;
  MakeCaptureModeSummary(&summary, &mode);
  EXPECT_STREQ(summary.formatName, "RGB");

  // No frame time: rate 0; kind 5: the whole summary zero.
  SLWCaptureMode still = Mode(1, 88, 0);
  MakeCaptureModeSummary(&summary, &still);
  EXPECT_EQ(summary.frameRate, 0.0f);
  EXPECT_EQ(summary.width, 1920);
  const SLWCaptureMode none = Mode(5, 0, 333667);
  MakeCaptureModeSummary(&summary, &none);
  const SLWCaptureModeSummary zero{};
  // The summary still held the previous mode's values, so comparing all 48 bytes shows that the
  // call cleared the name as well as the numbers.
  EXPECT_EQ(std::memcmp(&summary, &zero, sizeof(zero)), 0);
  // There is nothing to compare here; the call has to return without writing.
  MakeCaptureModeSummary(nullptr, &mode);
}

}  // namespace
}  // namespace lw
