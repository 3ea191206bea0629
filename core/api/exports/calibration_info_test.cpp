// The calibration information list from "MANAGE_ABSRESOURCE" and the naming and sorting of
// type-21 lists in both layouts.
#include "core/api/exports/calibration_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/agents/data_set_test_support.h"
#include "core/api/startup/frontend_object.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"

namespace LWRunTimeEnvironement {
namespace {

// Checks two things over the same block format: the list that GetCalibrationInfo builds from a
// registered data set, and the naming and ordering that the sort functions do in place. The
// fixture puts a data set into the core's registry, writes records into it under its lock, and
// reads the resulting block back by byte offset. The sort tests need no data set: Fill builds
// their blocks by hand. Entries are 916 bytes apart, and the entry count sits at byte 8 of the
// init buffer.
std::u16string Text(const uint8_t* at, size_t chars) {
  std::u16string s;
  for (size_t i = 0; i < chars; ++i) {
    char16_t c;
    std::memcpy(&c, at + 2 * i, 2);
    // A zero ends the text early; a field filled to its last character has no terminator and ends
    // at the character count instead.
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}

// Copying the four bytes avoids reading an int32_t through a byte pointer, which would depend on
// alignment and aliasing.
int32_t Word(const uint8_t* at) {
  int32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

class CalibrationInfoTest : public testing::DataSetTest {
 protected:
  // Members are destroyed in reverse order, so the data set goes before the agent that was passed
  // in when it was created.
  std::unique_ptr<testing::TestAgent> owner = MakeAgent("IDLE");
  CLWDS_AbstractResources calibrations;
  lw::SLWUMA_GUICtrlData block;

  void Register() {
    CLWDataSetCreateParam param;
    FillDataSetParam(&param, owner.get(), kAbsResourceDataSetName);
    ASSERT_EQ(calibrations.Create(&param), 1);
    int error = 0;
    ASSERT_EQ(core.dataSetRegistry.Add(&calibrations, 1000, &error), 1) << error;
  }
  void TearDown() override {
    block.Free();
    CLWDataSet* removed = nullptr;
    int error = 0;
    // The registry was given the address of a fixture member, so the entry has to go before that
    // member is destroyed. The result is ignored, so a test that stopped before Register tears
    // down the same way.
    core.dataSetRegistry.RemoveByName(kAbsResourceDataSetName, &removed, 1000, &error);
  }
  void Add(const std::u16string& description, int32_t resource, uint32_t kind, int32_t compound) {
    lw::SLWCalibData record;
    const std::u16string name = u"file of " + description;
    // The three copies leave out the terminator and do not check lengths: the zero after the text
    // must come from the record's initial state, and descriptions must be short enough for the
    // fields.
    std::copy(name.begin(), name.end(), record.name);
    std::copy(description.begin(), description.end(), record.PrjInfo.descStr);
    std::copy(description.begin(), description.end(), record.PrjInfo.uidStr);
    record.PrjInfo.resID = resource;
    record.PrjInfo.iSysEnum = 3;
    record.PrjInfo.rDimX = 100;
    record.PrjInfo.rDimY = 50;
    record.PrjInfo.rDimW = 1920;
    record.PrjInfo.rDimH = 1080;
    record.MethDesc.tCorrGeom = 1;
    record.MethDesc.tCorrColor = 2;
    record.MethDesc.tCorrAmb = 4;
    record.MethDesc.fExtCorrColor = 5;
    record.MethDesc.fExtCalib = kind;
    record.compoundID = compound;
    lw::SLWImageDesc desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "map", 64, 32, 2, 1, 77, 0, 0), 1);
    ASSERT_EQ(lw::SLWImage::Create(&record.PrjBmp, &desc, 1), 1);
    record.ScatterCalib.PushBack(new lw::SLWCalibDisplayNode());
    ASSERT_EQ(calibrations.Lock(true, owner.get(), 1000), 1);
    // An EXPECT rather than an ASSERT, because a failed write must still reach the unlock below;
    // an ASSERT would return with the data set locked.
    EXPECT_GE(calibrations.WriteLocked(owner.get(), kChannelCalibEntry, &record), 0);
    CLWDataSet::UnlockAndNotify(owner.get(), &calibrations, nullptr, false);
  }
  const uint8_t* Entry(int i) const { return block.workBuffer + 916 * i; }
};

TEST_F(CalibrationInfoTest, ListsEveryCompoundInItsLayout) {
  Register();
  Add(u"Left", 0, 0, -1);
  Add(u"Wall", 0x7FFFFF01, lw::kExtCalibDisplayCompound | lw::kExtCalibCompleteCompound, 4);
  int err = -1;
  ASSERT_EQ(lw::GetCalibrationInfo(core.frontend, &block, &err, 1000), 1);
  EXPECT_EQ(err, 0);
  ASSERT_EQ(block.type, 21);
  ASSERT_EQ(block.initSize, 16u);
  EXPECT_EQ(Word(block.initBuffer + 8), 2);
  ASSERT_EQ(block.workSize, 2u * 916u);
  const uint8_t* single = Entry(0);
  EXPECT_EQ(Text(single, 128), u"Left");
  EXPECT_EQ(Text(single + 256, 260), u"file of Left");
  EXPECT_EQ(Word(single + 816), -1);
  EXPECT_EQ(Word(single + 820), -1);
  EXPECT_EQ(Word(single + 824), 1920);
  EXPECT_EQ(Word(single + 828), 1080);
  EXPECT_EQ(Word(single + 832), 0);
  EXPECT_EQ(Word(single + 836), 3);
  EXPECT_EQ(Word(single + 840), 0);
  EXPECT_EQ(Word(single + 864), 1);
  EXPECT_EQ(Word(single + 868), 2);
  EXPECT_EQ(Word(single + 872), 4);
  EXPECT_EQ(Word(single + 880), 5);
  EXPECT_EQ(Word(single + 884), 0);
  EXPECT_EQ(Word(single + 888), -1);
  EXPECT_EQ(Word(single + 896), 100);
  EXPECT_EQ(Word(single + 900), 50);
  // The far corner is derived from origin plus size: 100 + 1920 = 2020 here, and 50 + 1080 = 1130
  // for the next word.
  EXPECT_EQ(Word(single + 904), 2020);
  EXPECT_EQ(Word(single + 908), 1130);
  EXPECT_EQ(Word(single + 912), 0);
  const uint8_t* compound = Entry(1);
  // The compound entry differs from the single one in these four words: 3 against 0, 0x2 against
  // 0, compound ID 4 against -1, and 1 against 0.
  EXPECT_EQ(Word(compound + 840), 3);
  EXPECT_EQ(Word(compound + 884), 0x2);
  EXPECT_EQ(Word(compound + 888), 4);
  EXPECT_EQ(Word(compound + 912), 1);
  // Bytes the layout does not fill stay zero.
  for (size_t i = 776; i < 816; ++i) EXPECT_EQ(single[i], 0) << i;
}

TEST_F(CalibrationInfoTest, EmptyMissingAndUninitialised) {
  int err = -1;
  // The block starts with another type, so that the later check for type 0 proves it was emptied
  // and not merely never filled.
  lw::CreateGUICtrlInitBuffer(&block, 7, nullptr, 0);
  EXPECT_EQ(lw::GetCalibrationInfo(core.frontend, &block, &err, 1000), lw::kStatusFailed);
  EXPECT_EQ(err, 23);
  EXPECT_EQ(block.type, 0);  // emptied first
  Register();
  ASSERT_EQ(lw::GetCalibrationInfo(core.frontend, &block, &err, 1000), 1);
  // An existing but empty data set is still a success: the call returns 1 with a type-21 block and
  // no work buffer bytes, and only the error number 1 tells it from a filled list.
  EXPECT_EQ(err, 1);
  EXPECT_EQ(block.type, 21);
  EXPECT_EQ(block.workSize, 0u);
  lw::SLWFrontendObject other;
  other.initialised = 0;
  EXPECT_EQ(lw::GetCalibrationInfo(other, &block, &err, 1000), lw::kStatusFailed);
  EXPECT_EQ(err, 12);
}

// A type-21 block of entries given as (name, flags, compound, super compound) in one layout.
struct Row {
  std::u16string name;
  std::u16string alternate;
  int32_t flags, compound, super;
};

// flagsAt selects the layout: flags, compound and super compound are three consecutive words from
// there, so 884 puts them at 884, 888 and 892, and 812 puts them at 812, 816 and 820.
void Fill(lw::SLWUMA_GUICtrlData* block, const std::vector<Row>& rows, size_t flagsAt) {
  lw::CreateGUICtrlInitBuffer(block, 21, nullptr, 0);
  const int32_t n = static_cast<int32_t>(rows.size());
  std::memcpy(block->initBuffer + 8, &n, 4);
  lw::CreateGUICtrlWorkBuffer(block, 916 * rows.size(), nullptr);
  // The names are copied without terminators, so the zeroed buffer is what ends them.
  std::memset(block->workBuffer, 0, block->workSize);
  for (size_t i = 0; i < rows.size(); ++i) {
    uint8_t* e = block->workBuffer + 916 * i;
    std::memcpy(e, rows[i].name.data(), 2 * rows[i].name.size());
    std::memcpy(e + 256, rows[i].alternate.data(), 2 * rows[i].alternate.size());
    std::memcpy(e + flagsAt, &rows[i].flags, 4);
    std::memcpy(e + flagsAt + 4, &rows[i].compound, 4);
    std::memcpy(e + flagsAt + 8, &rows[i].super, 4);
  }
}

TEST(SortCalibSetInfoTest, NamesSortsAndPutsTheCompoundFirstInBothLayouts) {
  for (const size_t flagsAt : {size_t{884}, size_t{812}}) {
    SCOPED_TRACE(flagsAt);
    lw::SLWUMA_GUICtrlData block;
    Fill(&block,
         {{u"", u"", 0, 2, -1},
          {u"", u"", 0x800, -1, 7},
          {u"B", u"", 0, 1, -1},
          {u"", u"", 0x2, 1, -1},
          {u"", u"Other name", 0x2, 2, -1},
          {u"", u"", 0, -1, -1}},
         flagsAt);
    const int sorted =
        flagsAt == 884 ? LWSortAsCalibSetInfo(block) : LWSortAsCalibSetChangeInfo(block);
    ASSERT_EQ(sorted, 1);
    std::vector<std::u16string> names;
    for (int i = 0; i < 6; ++i) names.push_back(Text(block.workBuffer + 916 * i, 128));
    // Entries come out by ascending compound: -1, then 1, then 2. Inside a compound the flagged
    // entry leads, so the generated "Display Compound 1" precedes "B". An empty name is taken from
    // the alternate when there is one ("Other name") and is otherwise built from the flag and
    // number; unflagged entries stay unnamed.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Super Compound 7", u"", u"Display Compound 1",
                                                  u"B", u"Other name", u""}));
    block.Free();
  }
}

TEST(SortCalibSetInfoTest, RefusesBlocksItCannotRead) {
  lw::SLWUMA_GUICtrlData block;
  EXPECT_EQ(LWSortAsCalibSetInfo(block), 0);
  Fill(&block, {{u"", u"", 0x2, 3, -1}}, 884);
  block.type = 22;
  EXPECT_EQ(LWSortAsCalibSetInfo(block), 0);
  block.type = 21;
  int32_t zero = 0;
  std::memcpy(block.initBuffer + 8, &zero, 4);
  EXPECT_EQ(LWSortAsCalibSetInfo(block), 0);
  // A count past the work buffer reaches only the entry the buffer holds.
  int32_t many = 1000;
  std::memcpy(block.initBuffer + 8, &many, 4);
  EXPECT_EQ(LWSortAsCalibSetInfo(block), 1);
  // The generated name shows that the single real entry was processed although the count claimed
  // 1000.
  EXPECT_EQ(Text(block.workBuffer, 128), u"Display Compound 3");
  block.Free();
}

}  // namespace
}  // namespace LWRunTimeEnvironement
