#pragma once
// Checks shared by the tests of the data sets that expose images through the four image-slot
// channels (state, plane, descriptor, index): the rules every such image follows, run against
// any data set and any four channel numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/agents/data_set.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/image_slot_channels.h"

namespace LWRunTimeEnvironement::testing {

inline lw::SLWImageDesc SlotDesc(int32_t width, int32_t height, int32_t planes) {
  lw::SLWImageDesc desc;
  EXPECT_EQ(lw::SLWImageDesc::Set(&desc, nullptr, width, height, 0, planes, 77, 0, 0), 1);
  return desc;
}

struct ImageSlotChannels {
  LWDataSetChannel state, plane, descriptor, index;
};

inline lw::SLWImageSlotState ReadSlotState(CLWDataSet* ds, LWDataSetChannel channel,
                                           CLWAgent* reader) {
  lw::SLWImageSlotState state{-9, -9, -9, -9};
  EXPECT_EQ(ds->ReadChannel(channel, &state, reader), 1);
  return state;
}

inline int32_t ReadSlotIndex(CLWDataSet* ds, LWDataSetChannel channel, CLWAgent* reader) {
  int32_t index = -9;
  EXPECT_EQ(ds->ReadChannel(channel, &index, reader), 1);
  return index;
}

// The rules of one image slot, written by writer (who may write the descriptor and the plane).
// A slot without a state channel passes state 0.
inline void CheckImageSlotRules(CLWDataSet* ds, const ImageSlotChannels& c, CLWAgent* writer) {
  SCOPED_TRACE(::testing::Message() << "slot with descriptor channel " << c.descriptor);
  // Empty: no planes, no current plane, nothing to copy into.
  EXPECT_EQ(ReadSlotIndex(ds, c.index, writer), -1);
  lw::SLWImageBuffer* current = nullptr;
  EXPECT_EQ(ds->ReadChannel(c.plane, &current, writer), 1);
  EXPECT_EQ(current, nullptr);

  // Three planes: none selected yet.
  const lw::SLWImageDesc desc = SlotDesc(8, 4, 3);
  ASSERT_EQ(ds->WriteChannel(c.descriptor, &desc, writer), 1);
  lw::SLWImageDesc read;
  ASSERT_EQ(ds->ReadChannel(c.descriptor, &read, writer), 1);
  EXPECT_EQ(std::memcmp(&read, &desc, sizeof(desc)), 0) << "descriptor with its time stamp";
  EXPECT_EQ(read.TmPerBm, 77u);
  if (c.state != 0) {
    const lw::SLWImageSlotState state = ReadSlotState(ds, c.state, writer);
    EXPECT_EQ(state.reserved0, 0);
    EXPECT_EQ(state.planeCount, 3);
    EXPECT_EQ(state.reserved2, 0);
    EXPECT_EQ(state.ready, 0);
    EXPECT_EQ(ds->WriteChannel(c.state, &state, writer), -1) << "the state is read only";
  }

  lw::SLWImage source;
  ASSERT_EQ(lw::SLWImage::Create(&source, &desc, 1), 1);
  lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&source, 0);
  ASSERT_NE(plane, nullptr);
  std::memset(plane->data, 0xA7, plane->size);
  plane->state = 1;
  EXPECT_EQ(ds->WriteChannel(c.plane, plane, writer), -1) << "no current plane";

  // Selection: an index beyond the count is refused, a negative one clears the selection.
  const int32_t three = 3, two = 2, minus = -4;
  EXPECT_EQ(ds->WriteChannel(c.index, &three, writer), 0);
  EXPECT_EQ(ReadSlotIndex(ds, c.index, writer), -1);
  EXPECT_EQ(ds->WriteChannel(c.index, nullptr, writer), 1) << "next plane: 0";
  EXPECT_EQ(ReadSlotIndex(ds, c.index, writer), 0);
  EXPECT_EQ(ds->WriteChannel(c.index, &two, writer), 1);
  EXPECT_EQ(ds->WriteChannel(c.index, nullptr, writer), 0) << "no plane after the last";
  EXPECT_EQ(ReadSlotIndex(ds, c.index, writer), 2) << "the current plane stays";

  // Plane copy into the current plane: the same format only.
  EXPECT_EQ(ds->WriteChannel(c.plane, plane, writer), 1);
  ASSERT_EQ(ds->ReadChannel(c.plane, &current, writer), 1);
  ASSERT_NE(current, nullptr);
  EXPECT_NE(current, plane);
  EXPECT_EQ(current->data[current->size - 1], 0xA7);
  if (c.state != 0) {
    EXPECT_EQ(ReadSlotState(ds, c.state, writer).ready, 1);
  }
  EXPECT_EQ(ds->WriteChannel(c.plane, current, writer), 1) << "the very plane";
  EXPECT_EQ(ds->WriteChannel(c.plane, nullptr, writer), -1) << "no data";
  lw::SLWImage other;
  const lw::SLWImageDesc otherDesc = SlotDesc(16, 4, 1);
  ASSERT_EQ(lw::SLWImage::Create(&other, &otherDesc, 1), 1);
  EXPECT_EQ(ds->WriteChannel(c.plane, lw::SLWImage::GetPlane(&other, 0), writer), -1)
      << "another format";
  EXPECT_EQ(current->data[0], 0xA7) << "nothing copied from another format";

  EXPECT_EQ(ds->WriteChannel(c.index, &minus, writer), 1);
  EXPECT_EQ(ReadSlotIndex(ds, c.index, writer), -1);

  // An invalid descriptor is refused; no data empties the image.
  lw::SLWImageDesc invalid = desc;
  invalid.Width = -1;
  EXPECT_EQ(ds->WriteChannel(c.descriptor, &invalid, writer), 0);
  EXPECT_EQ(ds->WriteChannel(c.descriptor, nullptr, writer), 1);
  EXPECT_EQ(ReadSlotIndex(ds, c.index, writer), -1);
  ASSERT_EQ(ds->ReadChannel(c.descriptor, &read, writer), 1);
  EXPECT_EQ(read.Width, 0);
}

}  // namespace LWRunTimeEnvironement::testing
