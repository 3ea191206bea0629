#include "core/runtime/records/model_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace lw {
namespace {

TEST(SmallModelRecords, ConstructorsAndScaleOffset) {
  SLWMeshItem item;
  EXPECT_EQ(item.kind, 1);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(item.matrix[r * 4 + c], r == c ? 1.0f : 0.0f);
  }
  EXPECT_EQ(item.data[135], 0);

  SLWCaptureFormat format;
  EXPECT_EQ(format.bFlag, 1);
  EXPECT_EQ(format.data[0], 0);
  EXPECT_EQ(format.last, 0);

  SLWScaleOffset record;
  std::memset(&record, 0x5A, sizeof record);
  InitScaleOffset(&record, nullptr);
  EXPECT_EQ(record.words[0], 0);
  EXPECT_EQ(record.words[1], 0);
  EXPECT_EQ(record.other[0], 0x5A5A5A5A);
  EXPECT_EQ(record.scaleX, 1.0f);
  EXPECT_EQ(record.offsetX, 0.0f);
  EXPECT_EQ(record.scaleY, 1.0f);
  EXPECT_EQ(record.offsetY, 0.0f);
  const SLWScaleOffset source{{3, 4}, {7, 7, 7, 7, 7, 7}, 2.0f, 0.5f, 3.0f, -0.5f};
  InitScaleOffset(&record, &source);
  EXPECT_EQ(record.words[1], 4);
  EXPECT_EQ(record.other[5], 0x5A5A5A5A);
  EXPECT_EQ(record.scaleY, 3.0f);
  EXPECT_EQ(record.offsetY, -0.5f);
}

TEST(MaskedParams, MergeAndApplyByBit) {
  SLWMaskedParams source{};
  for (int i = 0; i < 10; ++i) source.values[i] = static_cast<float>(i + 1);
  source.flags = 0x02 | 0x40 | 0x2000 | 0x1;  // 0x1 selects nothing
  SLWMaskedParams target{};
  target.mask = 0x02 | 0x04 | 0x2000;
  MergeMaskedParams(&target, &source);
  const float merged[10] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 10};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(target.values[i], merged[i]) << i;

  SLWMaskedParams applied{};
  applied.flags = 0x1 | 0x4000 | 0x08;
  source.mask = 0x04 | 0x400 | 0x8000;
  ApplyMaskedParams(&applied, &source);
  EXPECT_EQ(applied.flags, 0x1u | 0x4000u | 0x04u | 0x400u);
  const float copied[10] = {0, 2, 0, 0, 0, 0, 7, 0, 0, 0};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(applied.values[i], copied[i]) << i;
}

TEST(HandlerIdle, EventStateWithoutWaiting) {
  EXPECT_EQ(IsHandlerIdle(nullptr), 1);
  SLWEvent event;
  EXPECT_EQ(IsHandlerIdle(&event), 1);  // no event yet
  ASSERT_EQ(event.Init(true), 1);       // created signalled
  EXPECT_EQ(IsHandlerIdle(&event), 1);
  ASSERT_EQ(event.Reset(), 1);
  EXPECT_EQ(IsHandlerIdle(&event), 0);
  EXPECT_EQ(IsHandlerIdle(&event), 0);
  ASSERT_EQ(event.Set(), 1);
  EXPECT_EQ(IsHandlerIdle(&event), 1);
  EXPECT_EQ(IsHandlerIdle(&event), 1);  // the test left it signalled
}

}  // namespace
}  // namespace lw
