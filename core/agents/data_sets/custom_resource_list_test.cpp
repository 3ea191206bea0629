// The custom resource list's compound entries and its type-14 blocks: what reaches the front
// end, and renames from blocks with short buffers, huge counts and texts without terminator.
#include "core/agents/data_sets/custom_resource_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kExtCalibDisplayCompound = 0x2;

TEST(CustomResourceList, TypeFourteenBlocksByTheirEdgeCases) {
  SLWCustomResourceList list;
  int32_t at = -1;
  ASSERT_EQ(list.AddCompound(&at, kExtCalibDisplayCompound, 3, -1, 7, nullptr), 1);
  ASSERT_EQ(list.AddCompound(&at, kExtCalibDisplayCompound, 4, -1, -1, nullptr),
            1);  // inactive: not sent
  EXPECT_EQ(list.AddCompound(&at, 0, 3, -1, 7, nullptr), 0);
  EXPECT_EQ(at, -1);
  lw::SLWUMA_GUICtrlData block;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, 14, nullptr, 0), 1);
  ASSERT_EQ(list.ToCtrlData(&block), 1);
  int32_t count = 0;
  std::memcpy(&count, block.initBuffer, 4);
  ASSERT_EQ(count, 1);
  ASSERT_EQ(block.workSize, kCustomResourceItemSize);

  // The front end renames it to an empty name: the first name comes back; then to "Wall" with a
  // name that fills its field without terminator; a second item beyond the buffer is not read.
  const auto mark = [&](const std::u16string& text, bool fill) {
    uint8_t* item = block.workBuffer;
    std::memset(item + 808, 0, 256);
    std::memcpy(item + 808, text.data(), text.size() * 2);
    if (fill) std::fill_n(reinterpret_cast<char16_t*>(item + 808), 128, u'W');
    const uint32_t changed = 1;
    std::memcpy(item + 1064, &changed, 4);
  };
  list.vEntries.data[0].strDesc[0] = u'X';
  mark(u"", false);
  int32_t unchanged = -1;
  ASSERT_EQ(list.ApplyCtrlDataNames(block, &unchanged), 1);
  EXPECT_EQ(unchanged, 0);
  EXPECT_EQ(std::u16string(list.vEntries.data[0].strDesc), u"Display Compound 3");
  mark(u"", true);
  const int32_t many = 1000000;
  std::memcpy(block.initBuffer, &many, 4);
  ASSERT_EQ(list.ApplyCtrlDataNames(block, &unchanged), 1);
  EXPECT_EQ(std::u16string(list.vEntries.data[0].strDesc), std::u16string(127, u'W'));

  // An item naming nothing changes nothing.
  int32_t missing = 99;
  std::memcpy(block.workBuffer + 16, &missing, 4);
  mark(u"Other", false);
  ASSERT_EQ(list.ApplyCtrlDataNames(block, &unchanged), 1);
  EXPECT_EQ(unchanged, 1);
  block.Free();
}

// The names a session gives displays reach the GUI service as a block that renames the display
// resources by id; a name for a display without resource is passed over.
TEST(CustomResourceList, DisplayNameItemsRenameTheDisplaysTheyName) {
  SLWCustomResourceList list;
  int32_t at = -1;
  ASSERT_EQ(list.FindOrAdd(kCustomKindDisplay, &at, 5), 1);
  ASSERT_EQ(list.FindOrAdd(kCustomKindInput, &at, 9), 1);
  SLWDisplayNameItem names[2];
  names[0].displayId = 5;
  std::memcpy(names[0].name, u"Left wall", 18);
  names[1].displayId = 9;  // an input of that id is no display
  std::memcpy(names[1].name, u"Camera", 12);
  lw::SLWUMA_GUICtrlData block;
  ASSERT_EQ(DisplayNamesToCtrlData(names, 2, &block), 1);
  int32_t count = 0;
  std::memcpy(&count, block.initBuffer, 4);
  ASSERT_EQ(count, 2);
  ASSERT_EQ(block.workSize, 2 * kCustomResourceItemSize);
  int32_t words[5] = {};
  std::memcpy(words, block.workBuffer, sizeof words);
  EXPECT_EQ(words[0], 1);
  EXPECT_EQ(words[1], 1) << "a display resource";
  EXPECT_EQ(words[2], 1);
  EXPECT_EQ(words[3], 1);
  EXPECT_EQ(words[4], 5);
  int32_t beforeName = 0;
  std::memcpy(&beforeName, block.workBuffer + 804, 4);
  EXPECT_EQ(beforeName, -1);
  int32_t unchanged = -1;
  ASSERT_EQ(list.ApplyCtrlDataNames(block, &unchanged), 1);
  EXPECT_EQ(unchanged, 0);
  EXPECT_EQ(std::u16string(list.vEntries.data[0].strDesc), u"Left wall");
  EXPECT_EQ(std::u16string(list.vEntries.data[1].strDesc), u"");
  ASSERT_EQ(DisplayNamesToCtrlData(nullptr, 0, &block), 1);
  std::memcpy(&count, block.initBuffer, 4);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(block.workSize, 0u);
  block.Free();
}

TEST(CustomResourceList, LookupsInUseWordsAndTransferNumbers) {
  SLWCustomResourceList list;
  int32_t at = -1;
  EXPECT_EQ(list.ClearInUse(), 0);  // empty
  ASSERT_EQ(list.FindOrAdd(kCustomKindAgent, &at, 2), 1);
  ASSERT_EQ(list.FindOrAdd(kCustomKindAgent, &at, 2), 1);
  ASSERT_EQ(list.vEntries.count, 1);
  EXPECT_EQ(list.vEntries.data[0].fIdentify, kCustomIdentifyId);
  EXPECT_EQ(list.vEntries.data[0].bActive, 1);
  ASSERT_EQ(list.AddCompound(&at, kExtCalibDisplayCompound, 3, -1, 7, nullptr), 1);
  // Found by its name or its first description, of its kind only.
  EXPECT_EQ(list.FindByDesc(&at, u"Display Compound 3", kCustomKindCompound), 1);
  EXPECT_EQ(at, 1);
  EXPECT_EQ(list.FindByDesc(&at, u"Display Compound 3", kCustomKindDisplay), 0);
  EXPECT_EQ(list.FindByDesc(&at, u"Display Compound", kCustomKindCompound), 0);
  EXPECT_EQ(list.FindByDesc(&at, u"", kCustomKindCompound), 0);
  EXPECT_EQ(at, -1);
  EXPECT_EQ(list.ClearInUse(), 1);
  EXPECT_EQ(list.vEntries.data[0].bInUse, 0);
  EXPECT_EQ(list.vEntries.data[1].bInUse, 0);

  // A compound entry known by number gets its transfer number; one known only by its
  // identification text goes empty; other kinds stay.
  SLWCustomResource byText;
  byText.tResource = kCustomKindCompound;
  byText.fIdentify = kCustomIdentifyUidStr;
  byText.uid = 5;
  byText.uidStr[0] = u'c';
  ASSERT_EQ(list.vEntries.PushBack(byText), 1);
  lw::SLWArray<lw::ValueIdPair> pairs;
  pairs.Init();
  EXPECT_EQ(list.RemapCompoundIds(&pairs, 100), 1);
  EXPECT_EQ(list.vEntries.data[0].uid, 2);
  EXPECT_EQ(list.vEntries.data[1].uid, 103);
  EXPECT_EQ(list.vEntries.data[2].tResource, 4);
  EXPECT_EQ(list.vEntries.data[2].uid, -1);
  EXPECT_EQ(list.vEntries.data[2].uidStr[0], 0);
  EXPECT_EQ(list.vEntries.data[2].info.iMode, -5);

  // Release keeps the changed word, Reset clears it; no source resets.
  SLWCustomResourceList copy;
  ASSERT_EQ(copy.Assign(&list), 1);
  EXPECT_EQ(copy.vEntries.count, 3);
  copy.Release();
  EXPECT_EQ(copy.bChanged, 1);
  EXPECT_EQ(copy.Assign(nullptr), 1);
  EXPECT_EQ(copy.bChanged, 0);
  EXPECT_EQ(copy.vEntries.count, 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
