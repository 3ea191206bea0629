/*
 * Checks SummarizeDisplayContentInfo with records built by hand. Record holds readable defaults
 * for one full-canvas display, each test changes only the fields it is about, and Entry packs them
 * into the raw record layout.
 */
#include "core/imaging/records/display_content_summary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace lw {
namespace {

// A filled content record with the fields the summary reads.
struct Record {
  float content[4] = {0, 0, 1, 1};
  float part[2] = {1, 1};
  float value = 0.5f;
  float vector[4] = {0, 0, 1, 1};
  int32_t mode = 3;
  int32_t displaySize[2] = {1920, 1080};
  int32_t pixels[4] = {0, 0, 1920, 1080};
  float floatRect[4] = {0, 0, 1919, 1079};
  float size = 10.7f;

  // The offsets must match those in ContentFields; a field moved in only one of the two places
  // would be read as zero or as another field. The remaining bytes stay zero.
  SLWDisplayContentEntry Entry() const {
    SLWDisplayContentEntry e;
    std::memset(&e, 0, sizeof e);
    auto* b = reinterpret_cast<uint8_t*>(&e);
    const int32_t filled = 1;
    std::memcpy(b, &filled, 4);
    std::memcpy(b + 404, &mode, 4);
    std::memcpy(b + 416, displaySize, 8);
    std::memcpy(b + 432, pixels, 16);
    std::memcpy(b + 448, floatRect, 16);
    std::memcpy(b + 464, part, 8);
    std::memcpy(b + 472, &size, 4);
    std::memcpy(b + 476, content, 16);
    std::memcpy(b + 492, &value, 4);
    std::memcpy(b + 496, vector, 16);
    return e;
  }
};

TEST(DisplayContentSummary, TwoDisplaysSideBySideSpanTheCanvas) {
  Record left, right;
  left.content[2] = 0.5f;
  right.content[0] = 0.5f;
  // Parts half a canvas wide over a joint extent of 0 to 1 give 1 / 0.5 = 2 across, while the
  // default height of 1 gives 1 down.
  left.part[0] = right.part[0] = 0.5f;
  const std::vector<SLWDisplayContentEntry> records = {left.Entry(), right.Entry()};
  SLWDisplayContentSummary s;
  ASSERT_EQ(SummarizeDisplayContentInfo(2, records.data(), &s), 1);
  EXPECT_EQ(s.bFilled, 1);
  EXPECT_EQ(s.qFilled, 2);
  const float extent[] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.extent[i], extent[i]) << i;
  EXPECT_EQ(s.parts[0], 2);
  EXPECT_EQ(s.parts[1], 1);
  EXPECT_EQ(s.fullParts[0], 2);
  EXPECT_EQ(s.fullParts[1], 1);
  EXPECT_FLOAT_EQ(s.partSize[0], 0.5f);
  EXPECT_FLOAT_EQ(s.commonValue, 0.5f);
  EXPECT_EQ(s.bCommonVector, 1);
  EXPECT_EQ(s.bCommonSize, 1);
  EXPECT_EQ(s.displaySize[0], 1920);
  EXPECT_EQ(s.areaSum, 2 * 1920 * 1080);
  EXPECT_EQ(s.sizeSum, 20);  // each 10.7 truncated
  EXPECT_EQ(s.pixelSum, 2 * 1920 * 1080);
}

TEST(DisplayContentSummary, AlmostWholeFractionsCountAsAPartAndDifferencesDropCommonValues) {
  Record a, b;
  a.part[0] = b.part[0] = 0.33334f;
  // Each change breaks one shared property: 0.7 against 0.5 drops the value, 0.5 against 0 the
  // vector, and mode 4 against 3 the display size.
  b.value = 0.7f;
  b.vector[0] = 0.5f;
  b.mode = 4;
  const std::vector<SLWDisplayContentEntry> records = {a.Entry(), b.Entry()};
  SLWDisplayContentSummary s;
  ASSERT_EQ(SummarizeDisplayContentInfo(2, records.data(), &s), 1);
  EXPECT_EQ(s.parts[0], 3);  // 1 / 0.33334 = 2.99994
  EXPECT_EQ(s.fullParts[0], 3);
  EXPECT_EQ(s.commonValue, 0.0f);
  EXPECT_EQ(s.bCommonVector, 0);
  EXPECT_EQ(s.bCommonSize, 0);
  EXPECT_EQ(s.displaySize[0], 0);
}

TEST(DisplayContentSummary, NothingFilledOrNoPartSizeIsRefusedWithTheSummaryCleared) {
  std::vector<SLWDisplayContentEntry> records(3);
  std::memset(records.data(), 0, records.size() * sizeof records[0]);
  SLWDisplayContentSummary s;
  // The non-zero fill proves that the call itself clears the summary.
  std::memset(&s, 0x7F, sizeof s);
  EXPECT_EQ(SummarizeDisplayContentInfo(3, records.data(), &s), 0);
  const SLWDisplayContentSummary zero{};
  EXPECT_EQ(std::memcmp(&s, &zero, sizeof s), 0);

  // This record is filled, so its extent and shared values are merged before the zero part height
  // is refused. The comparison with zero shows that they are wiped again.
  Record flat;
  flat.part[1] = 0.0f;
  records[1] = flat.Entry();
  EXPECT_EQ(SummarizeDisplayContentInfo(3, records.data(), &s), 0);
  EXPECT_EQ(std::memcmp(&s, &zero, sizeof s), 0);
  EXPECT_EQ(SummarizeDisplayContentInfo(0, records.data(), &s), 0);
  EXPECT_EQ(SummarizeDisplayContentInfo(3, records.data(), nullptr), 0);
}

}  // namespace
}  // namespace lw
