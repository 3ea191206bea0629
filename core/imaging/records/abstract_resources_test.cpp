// The abstract-resources data set: catalogue number, served channels, add or update by compound
// number, super-compound number or name, status bits of the first ten positions, removal.
#include "core/imaging/records/abstract_resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/typed_channel_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::SLWCalibData;
using testing::DataSetTest;
using testing::TestAgent;

// Widens character by character, which suits plain ASCII; the text must be shorter than the name
// array, as nothing checks it. The array is zeroed first because names are matched over their
// whole size.
void SetName(SLWCalibData* record, const std::string& name) {
  std::memset(record->name, 0, sizeof(record->name));
  for (size_t i = 0; i < name.size(); ++i) record->name[i] = static_cast<char16_t>(name[i]);
}

// A complete single-display calibration of display resource.
void MakeSingle(SLWCalibData* record, const std::string& name, int32_t resource = 0) {
  SetName(record, name);
  record->PrjInfo.resID = resource;
  // A record with just a name is refused as incomplete, so the identifier, the correction fields
  // and a display node are filled in too.
  record->PrjInfo.uidStr[0] = u'D';
  record->MethDesc.tCorrColor = 2;
  record->MethDesc.fExtCorrColor = 1;
  // The node is added once, so a second call on the same record does not lengthen its list.
  if (record->ScatterCalib.count == 0) record->ScatterCalib.PushBack(new lw::SLWCalibDisplayNode());
}

// Sets no name: the number alone identifies the record, so a test can rename a compound and still
// reach the same entry.
void MakeCompound(SLWCalibData* record, int32_t compound) {
  record->MethDesc.fExtCalib = lw::kExtCalibDisplayCompound | lw::kExtCalibCompleteCompound;
  record->compoundID = compound;
}

// Identified by its number. The definition is filled up to four points, so a second call on the
// same record adds none.
void MakeSuper(SLWCalibData* record, int32_t super) {
  record->MethDesc.fExtCalib = lw::kExtCalibSuperCompound;
  record->superCompoundID = super;
  while (record->VCDef.points.count < 4) record->VCDef.points.AddNew();
}

// Channel 32 hands out a copy of an entry through its access record and takes an entry to add
// or update: nothing else compiles.
static_assert(testing::TakesOnly<decltype(kChannelCalibEntry), SLWCalibEntryAccess, SLWCalibData,
                                 lw::SLWCalibCompound>);
static_assert(kChannelCalibEntry == 32u);

// Gives each test a newly created data set and two agents: owner, passed to Create, and other,
// which stands for a foreign reader or writer. The difference shows on the status channel, where a
// write by other gets 0 and one by owner gets 1.
class AbstractResourcesTest : public DataSetTest {
 protected:
  std::unique_ptr<TestAgent> owner = MakeAgent("IDLE");
  std::unique_ptr<TestAgent> other = MakeAgent("SA_OTHER");
  // Declared after the agents and so destroyed before them, since it was created with owner.
  CLWDS_AbstractResources resources;

  void SetUp() override {
    CLWDataSetCreateParam param;
    FillDataSetParam(&param, owner.get(), kDataSetNameAbstractResources);
    ASSERT_EQ(resources.Create(&param), 1) << "error " << param.error;
  }

  // Goes through the channel and not straight to AddOrUpdate, so the cast of the untyped pointer
  // is covered as well. The call changes the index field of the record.
  int Write(SLWCalibData* record) {
    return resources.WriteChannel(kChannelCalibEntry, record, other.get());
  }
  int32_t Status() {
    int32_t status = -1;
    EXPECT_EQ(resources.ReadChannel(kChannelStatus, &status, other.get()), 1);
    return status;
  }
};

// Tries channels 0 to 255 in both directions. The six numbers left out are the five channels of
// the data set's own header and the status channel.
TEST_F(AbstractResourcesTest, HasItsCatalogueNumberAndAnswersMinusOneOffItsChannels) {
  const SLWDataSetClassInfo* info = FindDataSetClass(resources.type);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->className, "CLWDS_AbstractResources");
  const std::set<LWDataSetChannel> served = {31, 32, 33, 34, 108, 117};
  alignas(8) uint8_t buffer[4096] = {};
  for (LWDataSetChannel channel = 0; channel < 256; ++channel) {
    if (served.count(channel) != 0) continue;
    EXPECT_EQ(resources.ReadChannel(channel, buffer, owner.get()), -1) << "read " << channel;
    EXPECT_EQ(resources.WriteChannel(channel, buffer, owner.get()), -1) << "write " << channel;
  }
}

TEST_F(AbstractResourcesTest, AddsOrUpdatesByCompoundSuperCompoundOrName) {
  SLWCalibData incomplete;
  SetName(&incomplete, "x");
  // A stale position, to show that a refused write replaces it with -1.
  incomplete.index = 5;
  EXPECT_EQ(Write(&incomplete), -1);
  EXPECT_EQ(incomplete.index, -1);
  EXPECT_EQ(resources.WriteChannel(kChannelCalibEntry, nullptr, other.get()), -1);

  SLWCalibData single, compound, super;
  MakeSingle(&single, "left");
  MakeCompound(&compound, 7);
  MakeSuper(&super, 3);
  EXPECT_EQ(Write(&single), 0);
  EXPECT_EQ(Write(&compound), 1);
  EXPECT_EQ(Write(&super), 2);
  EXPECT_EQ(super.index, 2);
  // New entries at positions 0, 1 and 2 give 1 + 2 + 4 = 7.
  EXPECT_EQ(Status(), 0x7);
  ASSERT_EQ(resources.WriteChannel(kChannelStatus, nullptr, owner.get()), 1);

  // The same name, compound number and super-compound number update in place.
  SLWCalibData again;
  MakeSingle(&again, "left", 4);
  EXPECT_EQ(Write(&again), 0);
  SLWCalibData compoundAgain;
  MakeCompound(&compoundAgain, 7);
  SetName(&compoundAgain, "renamed");
  EXPECT_EQ(Write(&compoundAgain), 1);
  SLWCalibData superAgain;
  MakeSuper(&superAgain, 3);
  EXPECT_EQ(Write(&superAgain), 2);
  EXPECT_EQ(resources.calibs.count, 3);
  // The new resource here and the new name below show that the contents were replaced while the
  // positions stayed.
  EXPECT_EQ(resources.calibs.head->PrjInfo.resID, 4);
  EXPECT_EQ(resources.calibs.GetAt(1)->name[0], u'r');
  EXPECT_EQ(Status(), 0x7);

  // Another compound number is a new entry; a single record needs a name.
  SLWCalibData otherCompound;
  MakeCompound(&otherCompound, 8);
  EXPECT_EQ(Write(&otherCompound), 3);
  SLWCalibData unnamed;
  MakeSingle(&unnamed, "");
  EXPECT_EQ(Write(&unnamed), -1);

  // An entry obtained through channel 108 is written back at its own position.
  SLWCalibEntryAccess access{1, nullptr};
  ASSERT_EQ(resources.ReadChannel(kChannelCalibEntryAddress, &access, other.get()), 1);
  ASSERT_EQ(access.pRecord, resources.calibs.GetAt(1));
  EXPECT_EQ(Status() & 0x2, 0) << "reading the address clears the bit";
  // A search for number 9 would find nothing. The entry is recognised by its address instead, so
  // the count stays at four.
  access.pRecord->compoundID = 9;
  EXPECT_EQ(Write(access.pRecord), 1);
  EXPECT_EQ(Status() & 0x2, 0x2);
  EXPECT_EQ(resources.calibs.count, 4);
}

// Eleven entries take positions 0 to 10, one more than there are bits, so the last one must be
// stored and readable without touching the status word.
TEST_F(AbstractResourcesTest, OnlyTheFirstTenPositionsHaveStatusBits) {
  for (int i = 0; i < 11; ++i) {
    SLWCalibData record;
    MakeSingle(&record, "display" + std::to_string(i), i);
    ASSERT_EQ(Write(&record), i);
  }
  EXPECT_EQ(Status(), 0x3FF) << "the eleventh entry sets no bit";
  SLWCalibData copy;
  SLWCalibEntryAccess access{10, &copy};
  ASSERT_EQ(resources.ReadChannel(kChannelCalibEntry, &access, other.get()), 1);
  EXPECT_EQ(copy.PrjInfo.resID, 10);
  EXPECT_EQ(copy.index, 10);
  access.index = 9;
  ASSERT_EQ(resources.ReadChannel(kChannelCalibEntry, &access, other.get()), 1);
  // Reading position 9 took away 0x200: 0x3FF - 0x200 = 0x1FF. The read of position 10 before it
  // changed no bit.
  EXPECT_EQ(Status(), 0x1FF);

  // Overwriting a named entry sets its position's bit again.
  SLWCalibData rename;
  MakeSingle(&rename, "display9", 42);
  EXPECT_EQ(Write(&rename), 9);
  EXPECT_EQ(Status(), 0x3FF);

  // With eleven entries, 11 is the first index past the end.
  for (int32_t bad : {-1, 11, 100}) {
    access.index = bad;
    EXPECT_EQ(resources.ReadChannel(kChannelCalibEntry, &access, other.get()), -1) << bad;
    access.pRecord = &copy;
    EXPECT_EQ(resources.ReadChannel(kChannelCalibEntryAddress, &access, other.get()), -1) << bad;
    EXPECT_EQ(access.pRecord, nullptr);
    // Channel 108 has set the pointer to null; without a target the next round would be refused
    // for that reason and not for its index.
    access.pRecord = &copy;
  }
  // Index 0 exists, so the refusal comes from the missing target alone.
  access = {0, nullptr};
  EXPECT_EQ(resources.ReadChannel(kChannelCalibEntry, &access, other.get()), -1);
}

// The single display has one node and fills one entry of its compound record; the compound with
// two nodes fills two. In both cases the next entry has bSuitable 0.
TEST_F(AbstractResourcesTest, ListsEveryEntryAsACompoundInListOrder) {
  SLWCalibData single, compound;
  MakeSingle(&single, "left", 3);
  MakeCompound(&compound, 7);
  compound.ScatterCalib.PushBack(new lw::SLWCalibDisplayNode());
  compound.ScatterCalib.PushBack(new lw::SLWCalibDisplayNode());
  ASSERT_EQ(Write(&single), 0);
  ASSERT_EQ(Write(&compound), 1);
  SLWCalibCompoundArray compounds;
  compounds.AddNew()->compoundID = 99;  // the count is reset first
  ASSERT_EQ(resources.ReadChannel(kChannelCalibCompounds, &compounds, other.get()), 1);
  ASSERT_EQ(compounds.count, 2);
  EXPECT_EQ(compounds.data[0].PrjInfo.resID, 3);
  EXPECT_EQ(compounds.data[0].name[0], u'l');
  EXPECT_EQ(compounds.data[0].ScatterCalibInfo[0].bSuitable, 1);
  EXPECT_EQ(compounds.data[0].ScatterCalibInfo[1].bSuitable, 0);
  EXPECT_EQ(compounds.data[1].compoundID, 7);
  EXPECT_EQ(compounds.data[1].ScatterCalibInfo[1].bSuitable, 1);
  EXPECT_EQ(compounds.data[1].ScatterCalibInfo[2].bSuitable, 0);
  // Made on the heap because one record takes 103632 bytes.
  auto fresh = std::make_unique<lw::SLWCalibCompound>();
  EXPECT_EQ(std::memcmp(&compounds.data[1].PrjBmp, &fresh->PrjBmp, sizeof(fresh->PrjBmp)), 0)
      << "no projector image: the descriptor stays as constructed";
  EXPECT_GT(compounds.data[1].bytPerCalib, 0);
  EXPECT_EQ(resources.ReadChannel(kChannelCalibCompounds, nullptr, other.get()), -1);
}

TEST_F(AbstractResourcesTest, RemovesByResourceIndexOrAll) {
  const int32_t nothing = 0;
  EXPECT_EQ(resources.WriteChannel(kChannelRemoveCalibsOfResource, &nothing, other.get()), 0);
  for (int i = 0; i < 4; ++i) {
    SLWCalibData record;
    const char name[3] = {'d', static_cast<char>('0' + i), 0};
    // The resources alternate 0, 1, 0, 1, so removing resource 1 leaves d0 and d2.
    MakeSingle(&record, name, i % 2);
    ASSERT_EQ(Write(&record), i);
  }
  const int32_t one = 1;
  EXPECT_EQ(resources.WriteChannel(kChannelRemoveCalibsOfResource, &one, other.get()), 1);
  EXPECT_EQ(resources.calibs.count, 2);
  // Two entries are left, so 2 is just past the end.
  for (int32_t bad : {-1, 2}) {
    EXPECT_EQ(resources.WriteChannel(kChannelRemoveCalibEntry, &bad, other.get()), -1) << bad;
  }
  EXPECT_EQ(resources.WriteChannel(kChannelRemoveCalibEntry, nullptr, other.get()), -1);
  const int32_t first = 0;
  EXPECT_EQ(resources.WriteChannel(kChannelRemoveCalibEntry, &first, other.get()), 1);
  // Position 0 was d0; with it gone, d2 has moved up to the head.
  EXPECT_EQ(resources.calibs.head->name[1], u'2');
  // A null argument removes the entries of all resources.
  EXPECT_EQ(resources.WriteChannel(kChannelRemoveCalibsOfResource, nullptr, other.get()), 1);
  EXPECT_EQ(resources.calibs.count, 0);

  const int32_t seven = 7;
  EXPECT_EQ(resources.WriteChannel(kChannelStatus, &seven, other.get()), 0);
  ASSERT_EQ(resources.WriteChannel(kChannelStatus, &seven, owner.get()), 1);
  SLWCalibData record;
  MakeSingle(&record, "kept");
  ASSERT_EQ(Write(&record), 0);
  // Release has to drop the entry and also the bit that its write has just set.
  ASSERT_EQ(resources.OnRelease(), 1);
  EXPECT_EQ(resources.calibs.count, 0);
  EXPECT_EQ(Status(), 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
