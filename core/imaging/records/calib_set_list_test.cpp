#include "core/imaging/records/calib_set_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace lw {
namespace {

std::u16string WideText(const char16_t* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return std::u16string(text, n);
}

template <typename T>
T At(const uint8_t* bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

std::unique_ptr<SLWCalibCompound> Compound(uint32_t flags, int32_t compoundID,
                                           int32_t superCompoundID) {
  auto c = std::make_unique<SLWCalibCompound>();
  c->MethDesc.fExtCalib = flags;
  c->compoundID = compoundID;
  c->superCompoundID = superCompoundID;
  return c;
}

TEST(CalibSetList, NewEntryAndListState) {
  auto entry = std::make_unique<SLWCalibSetListEntry>();
  EXPECT_EQ(entry->bFilled, 0);
  EXPECT_EQ(entry->stateFlags, 0);
  EXPECT_EQ(entry->compound.compoundID, -1);
  EXPECT_EQ(entry->compound.superCompoundID, -1);
  EXPECT_EQ(entry->compound.uidCompoundDS, -1);
  EXPECT_EQ(entry->compound.PrjInfo.resID, -1);
  EXPECT_EQ(entry->compound.CamInfo.resID, -1);
  EXPECT_EQ(entry->timeSecond, 0u);
  EXPECT_EQ(entry->payloadSize, 103664);
  SLWCalibSetList list;
  EXPECT_EQ(list.bChanged, 0);
  EXPECT_EQ(list.headerSize, 12);
  EXPECT_EQ(list.entries.Count(), 0);
}

TEST(CalibSetList, AddedEntriesAreNamedAfterTheirCompound) {
  struct Case {
    const char* what;
    uint32_t flags;
    std::u16string description, compoundName, expected;
  } cases[] = {
      {"own description kept", 0x2, u"Projector A", u"Wall", u"Projector A"},
      {"compound name", 0x2, u"", u"Wall", u"Wall"},
      {"display compound", 0x2, u"", u"", u"Display Compound 2"},
      {"super compound first", 0x802, u"", u"", u"Super Compound 5"},
      {"single display", 0x1, u"", u"", u"unknown device"},
      {"long compound name shortened", 0x2, u"", std::u16string(200, u'x'),
       std::u16string(127, u'x')},
      {"a cut surrogate pair is dropped", 0x2, u"", std::u16string(126, u'x') + u"\U0001F600y",
       std::u16string(126, u'x')},
  };
  SLWCalibSetList list;
  for (const Case& c : cases) {
    auto compound = Compound(c.flags, 2, 5);
    std::memcpy(compound->PrjInfo.descStr, c.description.c_str(), (c.description.size() + 1) * 2);
    std::memcpy(compound->name, c.compoundName.c_str(), (c.compoundName.size() + 1) * 2);
    ASSERT_EQ(AddCalibSetListEntry(compound.get(), &list, 3, 10, 20, 0x10, 7), 1) << c.what;
    const SLWCalibSetListEntry* entry = list.entries.tail;
    EXPECT_EQ(WideText(entry->compound.PrjInfo.descStr, 128), c.expected) << c.what;
    EXPECT_EQ(entry->bFilled, 1);
    EXPECT_EQ(entry->value, 7);
    EXPECT_EQ(entry->setId, 3);
    EXPECT_EQ(entry->stateFlags, 0x10);
    EXPECT_EQ(entry->timeFirst, 10u);
    EXPECT_EQ(entry->timeSecond, 20u);
    EXPECT_EQ(entry->compound.compoundID, 2);
  }
  EXPECT_EQ(list.entries.Count(), static_cast<int32_t>(std::size(cases)));
  EXPECT_EQ(list.bChanged, 1);

  SLWCalibSetList untouched;
  EXPECT_EQ(AddCalibSetListEntry(nullptr, &untouched, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(untouched.bChanged, 1) << "a refused add still marks the list changed";
  EXPECT_EQ(untouched.entries.Count(), 0);
}

TEST(CalibSetList, MarkAssignAndClear) {
  SLWCalibSetList list;
  auto compound = Compound(0x2, 4, -1);
  for (int32_t i = 0; i < 3; ++i) AddCalibSetListEntry(compound.get(), &list, i, 0, 0, 0x1, i);
  EXPECT_EQ(MarkCalibSetEntry(&list, 1), 1);
  EXPECT_EQ(list.entries.GetAt(1)->stateFlags, 0x5);
  EXPECT_EQ(list.entries.GetAt(0)->stateFlags, 0x1);
  EXPECT_EQ(MarkCalibSetEntry(&list, 3), 0);
  EXPECT_EQ(MarkCalibSetEntry(&list, -1), 0);
  EXPECT_EQ(MarkCalibSetEntry(nullptr, 0), 0);

  list.failures = 2;
  list.word = 0x400;
  SLWCalibSetList copy;
  AddCalibSetListEntry(compound.get(), &copy, 9, 0, 0, 0, 0);  // replaced by the copy
  ASSERT_EQ(SLWCalibSetList::Assign(&copy, &list), 1);
  EXPECT_EQ(copy.bChanged, 1);
  EXPECT_EQ(copy.failures, 2);
  EXPECT_EQ(copy.word, 0x400);
  ASSERT_EQ(copy.entries.Count(), 3);
  int32_t i = 0;
  for (const SLWCalibSetListEntry* e = copy.entries.head; e != nullptr; e = e->next, ++i) {
    EXPECT_EQ(e->setId, i);
    EXPECT_EQ(e->compound.compoundID, 4);
    EXPECT_EQ(e->previous, i == 0 ? nullptr : copy.entries.GetAt(i - 1));
  }
  EXPECT_EQ(copy.entries.GetAt(1)->stateFlags, 0x5);
  EXPECT_EQ(SLWCalibSetList::Assign(&copy, nullptr), 0);

  ClearCalibSetList(&list);
  EXPECT_EQ(list.entries.Count(), 0);
  EXPECT_EQ(list.failures, 2) << "a plain clear keeps the words";
  ClearCalibSetList(&copy, true);
  EXPECT_EQ(copy.entries.Count(), 0);
  EXPECT_EQ(copy.bChanged, 0);
  EXPECT_EQ(copy.failures, 0);
  EXPECT_EQ(copy.word, 0);
}

struct Block : SLWUMA_GUICtrlData {
  ~Block() { FreeGUICtrlData(this); }
};

TEST(CalibSetList, ControlDataCountsCleanEntriesAndFillsChangeInfo) {
  SLWCalibSetList list;
  auto single = Compound(0x0, -1, -1);
  std::memcpy(single->PrjInfo.descStr, u"Left", 10);
  single->PrjInfo.resID = 3;
  single->PrjInfo.iWord0 = 0x55;
  single->PrjInfo.rDimW = 1920;
  single->PrjInfo.rDimH = 1080;
  single->MethDesc.tCorrGeom = 2;
  single->MethDesc.tCorrColor = 3;
  single->MethDesc.tCorrAmb = 4;
  single->MethDesc.tTexMapping = 5;
  single->MethDesc.fExtCorrColor = 0x66;
  single->tmCreated = lwos::SYSTEMTIME{2026, 5, 0, 10, 12, 30, 15, 250};
  auto display = Compound(0x2, 7, -1);
  auto super = Compound(0x802, 2, 9);
  AddCalibSetListEntry(single.get(), &list, 11, 1, 0x0000000A0000000Bull, 0x10, 21);
  AddCalibSetListEntry(display.get(), &list, 12, 0, 0, 0x2, 22);
  AddCalibSetListEntry(super.get(), &list, 13, 0, 0, 0x810, 23);
  list.failures = 4;
  list.word = 0x200;

  // An init buffer of another size is replaced; a stale larger work buffer is not kept.
  Block block;
  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, 40, nullptr, 0), 1);
  ASSERT_NE(block.initSize, 16u);
  ASSERT_EQ(CreateGUICtrlWorkBuffer(&block, 5000, nullptr), 1);
  ASSERT_EQ(CalibSetListToCtrlData(&block, &list), 1);
  EXPECT_EQ(block.type, 21);
  ASSERT_EQ(block.initSize, 16u);
  EXPECT_EQ(At<int32_t>(block.initBuffer, 0), 2) << "states 0x10 and 0x810 are clean, 0x2 not";
  EXPECT_EQ(At<int32_t>(block.initBuffer, 4), 4);
  EXPECT_EQ(At<int32_t>(block.initBuffer, 8), 3);
  EXPECT_EQ(At<int32_t>(block.initBuffer, 12), 0x200);
  ASSERT_EQ(block.workSize, 3u * 916);
  EXPECT_TRUE(IsValidGUICtrlData(block));

  const uint8_t* e = block.workBuffer;
  EXPECT_EQ(WideText(reinterpret_cast<const char16_t*>(e), 128), u"Left");
  EXPECT_EQ(At<char16_t>(e, 256), 0) << "path left empty";
  struct Field {
    size_t offset;
    int32_t value;
  } fields[] = {
      {776, 11},  {780, 0x10}, {784, 1920}, {788, 1080}, {792, 2},  {796, 3},
      {800, 4},   {804, 5},    {808, 0x66}, {812, 0},    {816, -1}, {820, -1},
      {824, 0xB}, {828, 0xA},  {832, 3},    {836, 0x55}, {840, 0},  {860, 21},
      {864, 0},   {884, 0},    {888, -1},   {892, -1},   {896, 0},  {912, 0},
  };
  for (const Field& f : fields) EXPECT_EQ(At<int32_t>(e, f.offset), f.value) << f.offset;
  const auto created = At<lwos::SYSTEMTIME>(e, 844);
  EXPECT_EQ(created.wYear, 2026);
  EXPECT_EQ(created.wMilliseconds, 250);

  const uint8_t* d = block.workBuffer + 916;
  EXPECT_EQ(WideText(reinterpret_cast<const char16_t*>(d), 128), u"Display Compound 7");
  EXPECT_EQ(At<int32_t>(d, 776), 12);
  EXPECT_EQ(At<int32_t>(d, 812), 0x2);
  EXPECT_EQ(At<int32_t>(d, 816), 7);
  EXPECT_EQ(At<int32_t>(d, 832), -1);
  EXPECT_EQ(At<int32_t>(d, 840), 3);
  EXPECT_EQ(At<int32_t>(d, 860), 22);
  const uint8_t* s = block.workBuffer + 2 * 916;
  EXPECT_EQ(At<int32_t>(s, 840), 3) << "0x2 is tested before 0x800";
  EXPECT_EQ(At<int32_t>(s, 820), 9);

  // A list that was never filled gives a zero summary and no work buffer; so does a filled but
  // empty one, apart from its words.
  SLWCalibSetList never;
  never.failures = 5;
  ASSERT_EQ(CalibSetListToCtrlData(&block, &never), 1);
  EXPECT_EQ(block.workBuffer, nullptr);
  EXPECT_EQ(block.workSize, 0u);
  EXPECT_EQ(At<int32_t>(block.initBuffer, 4), 0);
  ClearCalibSetList(&list);
  ASSERT_EQ(CalibSetListToCtrlData(&block, &list), 1);
  EXPECT_EQ(block.workBuffer, nullptr);
  EXPECT_EQ(At<int32_t>(block.initBuffer, 0), 0);
  EXPECT_EQ(At<int32_t>(block.initBuffer, 4), 4);
  EXPECT_EQ(At<int32_t>(block.initBuffer, 8), 0);
  EXPECT_EQ(CalibSetListToCtrlData(nullptr, &list), 0);

  // A block without buffers gets its init buffer.
  Block fresh;
  AddCalibSetListEntry(display.get(), &list, 1, 0, 0, 0x20, 0);
  ASSERT_EQ(CalibSetListToCtrlData(&fresh, &list), 1);
  EXPECT_EQ(fresh.initSize, 16u);
  EXPECT_EQ(fresh.workSize, 916u);
  EXPECT_EQ(At<int32_t>(fresh.initBuffer, 0), 0);
  EXPECT_EQ(At<int32_t>(fresh.initBuffer, 8), 1);
}

TEST(CalibSetList, ChangeInfoClear) {
  SLWCalibSetChangeInfo info;
  std::memset(&info, 0x7f, sizeof info);
  ClearCalibSetChangeInfo(&info);
  EXPECT_EQ(info.resID, -1);
  EXPECT_EQ(info.selection[0], -1);
  EXPECT_EQ(info.selection[1], -1);
  EXPECT_EQ(info.compoundID, -1);
  EXPECT_EQ(info.superCompoundID, -1);
  EXPECT_EQ(info.setId, 0);
  EXPECT_EQ(info.name[0], 0);
  EXPECT_EQ(info.reserved1[4], 0);
}

}  // namespace
}  // namespace lw
