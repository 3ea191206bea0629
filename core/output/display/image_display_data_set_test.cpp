// The image-window data set: its channels over the one image it shows.
#include "core/output/display/image_display_data_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "core/agents/data_set_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using testing::DataSetTest;
using testing::TestAgent;

class ImgDisplayTest : public DataSetTest {
 protected:
  // Declared before the data set, because the next member's initialiser already uses the owner.
  std::unique_ptr<TestAgent> owner = MakeAgent("IA_IMGDISPLAY");
  std::unique_ptr<CLWDS_ImgDisplay> display = MakeDisplay();

  std::unique_ptr<CLWDS_ImgDisplay> MakeDisplay() {
    return MakeDataSet<CLWDS_ImgDisplay>(owner.get(), "IA_IMGDISPLAY");
  }

  // An 8 x 4 image of 24-bit RGB in `planes` planes.
  static lw::SLWImageDesc Desc(int32_t planes) {
    // The sizes depend on each other: 8 pixels of 3 bytes make 24 bytes a line, and 4 lines make
    // 96 bytes a plane.
    lw::SLWImageDesc desc;
    desc.Width = 8;
    desc.Height = 4;
    desc.ChnPerPx = 3;
    desc.BitPerPx = 24;
    desc.BytPerLn = 24;
    desc.BytPerBm = 96;
    desc.tDesired = planes;
    return desc;
  }

  SLWImageStateWords State() {
    SLWImageStateWords state;
    EXPECT_EQ(display->ReadChannel(kChannelImageState, &state, owner.get()), 1);
    return state;
  }
  int32_t Index() {
    // Neither a plane index nor the -1 for none, so a read that stores nothing is noticed.
    int32_t index = -7;
    EXPECT_EQ(display->ReadChannel(kChannelImagePlaneIndex, &index, owner.get()), 1);
    return index;
  }
};

TEST_F(ImgDisplayTest, HasItsCatalogueNumberAndAnswersMinusOneOffItsChannels) {
  const SLWDataSetClassInfo* info = FindDataSetClass(display->type);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->className, "CLWDS_ImgDisplay");
  const auto served = ImgDisplayChannels();
  const std::set<LWDataSetChannel> set(served.begin(), served.end());
  alignas(8) uint8_t buffer[1024] = {};
  for (LWDataSetChannel channel = 0; channel < 256; ++channel) {
    if (set.count(channel) != 0) {
      // Only the read is tried with null here: a null source is a valid write on the plane,
      // descriptor and index channels.
      EXPECT_EQ(display->ReadChannel(channel, nullptr, owner.get()), -1) << channel;
      continue;
    }
    EXPECT_EQ(display->ReadChannel(channel, buffer, owner.get()), -1) << channel;
    EXPECT_EQ(display->WriteChannel(channel, buffer, owner.get()), -1) << channel;
  }
}

TEST_F(ImgDisplayTest, PlanesAreSelectedFilledAndReported) {
  EXPECT_EQ(Index(), -1);
  // Starts as a non-null value that is never followed, so the null expected below must come from
  // the read.
  lw::SLWImageBuffer* plane = reinterpret_cast<lw::SLWImageBuffer*>(1);
  ASSERT_EQ(display->ReadChannel(kChannelImagePlane, &plane, owner.get()), 1);
  EXPECT_EQ(plane, nullptr);
  lw::SLWImageDesc invalid = Desc(2);
  // A descriptor with no width is refused with 0, the answer for a served channel, not the -1 of
  // an unknown one.
  invalid.Width = 0;
  EXPECT_EQ(display->WriteChannel(kChannelImageDescriptor, &invalid, owner.get()), 0);

  const lw::SLWImageDesc desc = Desc(2);
  ASSERT_EQ(display->WriteChannel(kChannelImageDescriptor, &desc, owner.get()), 1);
  ASSERT_EQ(display->image.planes.Count(), 2);
  SLWImageDescAccess access;
  ASSERT_EQ(display->ReadChannel(kChannelImageDescriptor, &access, owner.get()), 1);
  EXPECT_EQ(access.desc.Width, 8);
  EXPECT_EQ(access.pPlanes, &display->image.planes);

  // No current plane: nothing to copy into.
  lw::SLWImage source;
  ASSERT_EQ(lw::SLWImage::Create(&source, &desc, 1), 1);
  // Fills the whole plane, all 96 bytes of it.
  std::memset(source.planes[0]->data, 0x42, 96);
  source.planes[0]->state = 1;
  EXPECT_EQ(display->WriteChannel(kChannelImagePlane, source.planes[0], owner.get()), 0);

  const int32_t one = 1;
  ASSERT_EQ(display->WriteChannel(kChannelImagePlaneIndex, &one, owner.get()), 1);
  EXPECT_EQ(Index(), 1);
  // With two planes the indices are 0 and 1, so 2 is the first one outside.
  const int32_t count = 2;
  EXPECT_EQ(display->WriteChannel(kChannelImagePlaneIndex, &count, owner.get()), 0);
  EXPECT_EQ(Index(), 1) << "an index at the plane count keeps the current plane";
  // Plane 1 is selected but holds no frame yet; the copy below turns this to 1.
  EXPECT_EQ(State().ready, 0);
  ASSERT_EQ(display->WriteChannel(kChannelImagePlane, source.planes[0], owner.get()), 1);
  // Byte 95 is the last of the 96, so a copy that stopped short would show here.
  EXPECT_EQ(display->image.planes[1]->data[95], 0x42);
  const SLWImageStateWords state = State();
  EXPECT_EQ(state.ready, 1);
  EXPECT_EQ(state.planeCount, 2);
  // No plane to copy is a success and leaves the current one as it is.
  EXPECT_EQ(display->WriteChannel(kChannelImagePlane, nullptr, owner.get()), 1);

  // Another layout is refused.
  lw::SLWImage other;
  lw::SLWImageDesc wide = Desc(1);
  // Twice the width doubles the line to 48 bytes and the plane to 192, consistent in itself but
  // unlike the display's planes.
  wide.Width = 16;
  wide.BytPerLn = 48;
  wide.BytPerBm = 192;
  ASSERT_EQ(lw::SLWImage::Create(&other, &wide, 1), 1);
  EXPECT_EQ(display->WriteChannel(kChannelImagePlane, other.planes[0], owner.get()), 0);

  // Without data the next plane (past the last: none); a negative index gives none.
  ASSERT_EQ(display->WriteChannel(kChannelImagePlaneIndex, nullptr, owner.get()), 1);
  EXPECT_EQ(Index(), -1);
  const int32_t negative = -5;
  // Plane 1 is selected again first; otherwise the -1 checked below could be left over from the
  // step before.
  ASSERT_EQ(display->WriteChannel(kChannelImagePlaneIndex, &one, owner.get()), 1);
  ASSERT_EQ(display->WriteChannel(kChannelImagePlaneIndex, &negative, owner.get()), 1);
  EXPECT_EQ(Index(), -1);
  // An index left beyond the planes reads as none.
  display->image.currentPlane = 9;
  EXPECT_EQ(State().ready, 0);
  // The state read itself put the index back: asking for the current plane resets one that is out
  // of range.
  EXPECT_EQ(display->image.currentPlane, -1);

  // Halting keeps the planes, releasing frees them; no data empties the image.
  EXPECT_EQ(display->OnHalt(0), 1);
  EXPECT_EQ(display->image.planes.Count(), 2);
  EXPECT_EQ(display->OnRelease(), 1);
  EXPECT_EQ(display->image.planes.Count(), 0);
  // A released data set takes a new descriptor, which also gives the null write below some planes
  // to remove.
  ASSERT_EQ(display->WriteChannel(kChannelImageDescriptor, &desc, owner.get()), 1);
  ASSERT_EQ(display->WriteChannel(kChannelImageDescriptor, nullptr, owner.get()), 1);
  EXPECT_EQ(display->image.planes.Count(), 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
