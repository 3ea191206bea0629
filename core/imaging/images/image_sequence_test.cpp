/*
 * Exercises path building at its length limits and the slot's reload rule. The slot test writes a
 * real picture and then deletes it, so a later success can only come from the cached image and a
 * reload attempt must fail. Its steps depend on each other and have to stay in this order.
 */
#include "core/imaging/images/image_sequence.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <string>

namespace lw {
namespace {

void SetName(SLWFindFileData* data, const std::u16string& name) {
  *data = SLWFindFileData{};
  // copy writes no terminator; the record zeroed above supplies it, provided the name is shorter
  // than 260 units.
  name.copy(data->cFileName, name.size());
}

TEST(SequenceEntry, FillsBothPathsOrStaysEmpty) {
  SLWSequenceEntry entry;
  EXPECT_EQ(entry.number, -1);
  SLWFindFileData data;
  SetName(&data, u"fr\u00e9me_01.png");
  data.ftLastWriteTime = {7, 9};
  ASSERT_EQ(FillSequenceEntry(&entry, &data, 3, u"/data/seq/"), 1);
  EXPECT_EQ(entry.number, 3);
  EXPECT_EQ(std::u16string(entry.widePath), u"/data/seq/fr\u00e9me_01.png");
  EXPECT_STREQ(entry.path, "/data/seq/fr\xc3\xa9me_01.png");
  EXPECT_EQ(entry.findData.ftLastWriteTime.dwHighDateTime, 9u);

  // 200 + 60 units reach exactly 260, which leaves no room for the terminator.
  const std::u16string folder(200, u'a');
  SetName(&data, std::u16string(60, u'b'));
  EXPECT_EQ(FillSequenceEntry(&entry, &data, 1, folder.c_str()), 0);
  EXPECT_EQ(entry.number, -1);
  EXPECT_EQ(entry.widePath[0], 0);

  SetName(&data, std::u16string(100, u'\u20ac'));  // 300 bytes as UTF-8
  // The wide path is only 101 units and fits, but its UTF-8 form needs 1 + 300 bytes plus the
  // terminator, over the 260 available, hence -1 rather than 0.
  EXPECT_EQ(FillSequenceEntry(&entry, &data, 1, u"/"), -1);
  EXPECT_EQ(entry.number, -1);
  SetName(&data, u"");
  EXPECT_EQ(FillSequenceEntry(&entry, &data, 1, u"/"), 0);
  SetName(&data, u"x.png");
  EXPECT_EQ(FillSequenceEntry(&entry, &data, -1, u"/"), 0);
}

TEST(SequenceEntry, SlotReloadsOnlyChangedFiles) {
  const std::string dir = testing::TempDir();
  const std::string path = dir + "lw_sequence_slot.png";
  // cv::Mat takes rows before columns, so this picture is 3 wide and 2 high.
  ASSERT_TRUE(cv::imwrite(path, cv::Mat(2, 3, CV_8UC3, cv::Scalar(1, 2, 3))));
  SLWFindFileData data;
  SetName(&data, std::u16string(u"lw_sequence_slot.png"));
  data.ftLastWriteTime = {100, 0};
  const std::u16string folder(dir.begin(), dir.end());
  SLWSequenceEntry entry;
  ASSERT_EQ(FillSequenceEntry(&entry, &data, 0, folder.c_str()), 1);

  SLWImageSlot slot;
  // Starts as a non-null pointer so that the check below proves a refused call clears it.
  SLWSequenceItem* item = reinterpret_cast<SLWSequenceItem*>(&slot);
  EXPECT_EQ(LoadSequenceImage(&slot, &item, &entry), 0);  // not initialised
  EXPECT_EQ(item, nullptr);
  slot.initialised = 1;
  ASSERT_EQ(LoadSequenceImage(&slot, &item, &entry), 1);
  ASSERT_EQ(item, &slot.item);
  EXPECT_EQ(item->image.desc.Width, 3);

  // Unchanged entry: the file is not read again (it is gone by now).
  std::remove(path.c_str());
  ASSERT_EQ(LoadSequenceImage(&slot, &item, &entry), 1);
  EXPECT_EQ(item->image.desc.Width, 3);
  // One tick in the low half is enough to change the key, and the reload then fails because the
  // file has been removed.
  entry.findData.ftLastWriteTime.dwLowDateTime = 101;
  EXPECT_EQ(LoadSequenceImage(&slot, &item, &entry), -1);

  SLWImageSlot::Reset(&slot);
  EXPECT_EQ(slot.item.number, -1);
  EXPECT_EQ(slot.initialised, 0);
  EXPECT_EQ(SLWImage::PlaneCount(&slot.item.image), 0);
}

}  // namespace
}  // namespace lw
