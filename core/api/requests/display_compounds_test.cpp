// The compound data sets against a running root scheduler (with the stand-ins of its tests):
// compound records planted in "MANAGE_ABSRESOURCE", the GUI service's resources in a data set
// of its own, and the synchronisation run from the test thread while the root scheduler waits.
#include "core/api/requests/display_compounds.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/api/requests/idle_scheduler.h"
#include "core/api/requests/idle_scheduler_test_support.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"

namespace LWRunTimeEnvironement {
namespace {

using registry_testing::kWait;

constexpr uint32_t kMember = lw::kExtCalibCompoundMember;
constexpr uint32_t kCompound = lw::kExtCalibDisplayCompound;
constexpr uint32_t kSuper = lw::kExtCalibSuperCompound;

class DisplayCompoundsTest : public RootSchedulerTest {
 protected:
  CLWAgent* guiOwner = nullptr;
  CLWDS_GUIService* gui = nullptr;

  // The GUI service's data set (the root scheduler made the service), with these resources
  // once the service has published its own.
  void StartGuiService(const SLWCustomResourceList& resources) {
    gui = dynamic_cast<CLWDS_GUIService*>(Find("SA_GUIService"));
    ASSERT_NE(gui, nullptr);
    ASSERT_NE(idle->pGuiService, nullptr);
    ASSERT_NO_FATAL_FAILURE(Barrier(idle->pGuiService));
    guiOwner = tester.get();
    ASSERT_EQ(gui->Lock(true, guiOwner, kWait), 1);
    gui->WriteLocked(guiOwner, kChannelCustomResources, &resources);
    CLWDataSet::UnlockAndNotify(guiOwner, gui, nullptr, false);
  }

  // The resource of compound number, copied out; null when there is none.
  std::unique_ptr<SLWCustomResource> Resource(int32_t number, int32_t* count = nullptr) {
    SLWCustomResourceList list;
    EXPECT_EQ(gui->Lock(false, guiOwner, kWait), 1);
    gui->ReadLocked(guiOwner, kChannelCustomResources, &list);
    CLWDataSet::UnlockAndNotify(guiOwner, gui, nullptr, false);
    if (count != nullptr) *count = list.vEntries.count;
    int32_t at = -1;
    if (list.FindByUid(&at, number, kCustomKindCompound) != 1) return nullptr;
    return std::make_unique<SLWCustomResource>(list.vEntries.data[at]);
  }

  // A record with its flags, numbers and display; members name displays (display compounds)
  // or compound numbers (super compounds).
  void Plant(uint32_t flags, int32_t compoundID, int32_t superCompoundID, int32_t display,
             std::initializer_list<int32_t> members = {}, const char16_t* name = u"") {
    ASSERT_EQ(abs->Lock(true, tester.get(), kWait), 1);
    auto* record = new lw::SLWCalibData();
    record->MethDesc.fExtCalib = flags;
    record->compoundID = compoundID;
    record->superCompoundID = superCompoundID;
    record->PrjInfo.resID = display;
    std::u16string text(name);
    std::copy(text.begin(), text.end(), record->name);
    for (int32_t member : members) {
      auto* node = new lw::SLWCalibDisplayNode();
      if ((flags & kSuper) != 0) {
        node->tileID = member;
      } else {
        node->srcPrjInfo.resID = member;
      }
      record->ScatterCalib.PushBack(node);
    }
    record->index = abs->calibs.count;
    abs->calibs.PushBack(record);
    CLWDataSet::UnlockAndNotify(tester.get(), abs, nullptr, false);
  }

  // What the records hold now: flags, compound number, super-compound number, display.
  struct Seen {
    uint32_t flags;
    int32_t compoundID;
    int32_t superCompoundID;
    int32_t display;
    int32_t uidCompoundDS;
    uint64_t stamp;
    std::u16string name;
  };
  std::vector<Seen> Records() {
    std::vector<Seen> seen;
    EXPECT_EQ(abs->Lock(false, tester.get(), kWait), 1);
    for (const lw::SLWCalibData* n = abs->calibs.head; n != nullptr; n = n->next) {
      seen.push_back({n->MethDesc.fExtCalib, n->compoundID, n->superCompoundID, n->PrjInfo.resID,
                      n->uidCompoundDS, n->timeStamp, std::u16string(n->name)});
    }
    CLWDataSet::UnlockAndNotify(tester.get(), abs, nullptr, false);
    return seen;
  }

  int Sync(int32_t* changed) {
    *changed = 0;
    return idle->SyncCompoundDataSets(changed, true);
  }

  int32_t RemoveMember(int32_t display) {
    EXPECT_EQ(abs->Lock(true, tester.get(), kWait), 1);
    int32_t position = 0;
    for (lw::SLWCalibData* n = abs->calibs.head; n != nullptr; n = n->next, ++position) {
      if ((n->MethDesc.fExtCalib & kMember) != 0 && n->PrjInfo.resID == display) break;
    }
    const int removed = abs->WriteLocked(tester.get(), kChannelRemoveCalibEntry, &position);
    CLWDataSet::UnlockAndNotify(tester.get(), abs, nullptr, false);
    return removed;
  }
};

TEST_F(DisplayCompoundsTest, WithoutRecordsNothingIsExaminedAndTheChangeWordStays) {
  int32_t changed = 0;
  EXPECT_EQ(Sync(&changed), 1);
  EXPECT_EQ(changed, 0);
}

TEST_F(DisplayCompoundsTest, AValidCompoundGetsItsDataSetAndResourceOnceOnly) {
  ASSERT_NO_FATAL_FAILURE(StartGuiService(SLWCustomResourceList{}));
  ASSERT_NO_FATAL_FAILURE(Plant(kMember, 3, -1, 10));
  ASSERT_NO_FATAL_FAILURE(Plant(kMember, 3, -1, 11));
  ASSERT_NO_FATAL_FAILURE(Plant(kCompound, 3, -1, -1, {10, 11}));
  ASSERT_NO_FATAL_FAILURE(Plant(0, -1, -1, 12));  // a single display, left alone

  int32_t changed = 0;
  ASSERT_EQ(Sync(&changed), 1);
  EXPECT_EQ(changed, 1);
  CLWDataSet* dataSet = Find("MULTIPRJ_COMPOUND_DS_3");
  ASSERT_NE(dataSet, nullptr);
  EXPECT_EQ(dataSet->pOwner, idle);
  EXPECT_EQ(dataSet->type, kDataSetTypeDxDisplay);
  EXPECT_EQ(idle->links.FindOwnDataSetByName("MULTIPRJ_COMPOUND_DS_3"), dataSet);
  std::vector<Seen> records = Records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[2].uidCompoundDS, dataSet->entityId);
  for (int i = 0; i < 3; ++i) EXPECT_NE(records[i].stamp, 0u) << "record " << i;
  EXPECT_EQ(records[3].stamp, 0u);
  std::unique_ptr<SLWCustomResource> resource = Resource(3);
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(resource->bActive, 1);
  EXPECT_EQ(std::u16string(resource->strDesc), u"Display Compound 3");
  EXPECT_EQ(std::u16string(resource->orgDesc), u"Display Compound 3");
  const uint64_t stamp = records[2].stamp;

  // A second run changes nothing.
  ASSERT_EQ(Sync(&changed), 1);
  EXPECT_EQ(Find("MULTIPRJ_COMPOUND_DS_3"), dataSet);
  EXPECT_EQ(idle->links.ownDataSets.count, 9);  // the eight shared ones and the compound's
  EXPECT_EQ(Records()[2].stamp, stamp);
  int32_t count = 0;
  Resource(3, &count);
  EXPECT_EQ(count, 1);
}

TEST_F(DisplayCompoundsTest, AUserNameOfTheResourceReachesTheRecord) {
  SLWCustomResourceList named;
  int32_t at = -1;
  ASSERT_EQ(named.AddCompound(&at, kCompound, 3, -1, -1, nullptr), 1);
  std::u16string wall = u"Wall";
  std::fill(std::begin(named.vEntries.data[at].strDesc), std::end(named.vEntries.data[at].strDesc),
            0);
  std::copy(wall.begin(), wall.end(), named.vEntries.data[at].strDesc);
  ASSERT_NO_FATAL_FAILURE(StartGuiService(named));
  ASSERT_NO_FATAL_FAILURE(Plant(kMember, 3, -1, 10));
  ASSERT_NO_FATAL_FAILURE(Plant(kCompound, 3, -1, -1, {10}, u"Old"));
  int32_t changed = 0;
  ASSERT_EQ(Sync(&changed), 1);
  EXPECT_EQ(Records()[1].name, u"Wall");
  ASSERT_NE(Resource(3), nullptr);
  EXPECT_EQ(Resource(3)->bActive, 1);
}

TEST_F(DisplayCompoundsTest, ACompoundThatLostAMemberGoesWithItsSuperCompoundMembersStay) {
  ASSERT_NO_FATAL_FAILURE(StartGuiService(SLWCustomResourceList{}));
  ASSERT_NO_FATAL_FAILURE(Plant(kMember, 3, -1, 10));
  ASSERT_NO_FATAL_FAILURE(Plant(kMember, 3, -1, 11));
  ASSERT_NO_FATAL_FAILURE(Plant(kCompound | kExtCalibSuperCompoundMember, 3, 5, -1, {10, 11}));
  ASSERT_NO_FATAL_FAILURE(Plant(kSuper, -1, 5, -1, {3}));
  ASSERT_NO_FATAL_FAILURE(Plant(kSuper, -1, 6, -1));  // no members: stays valid
  int32_t changed = 0;
  ASSERT_EQ(Sync(&changed), 1);
  ASSERT_NE(Find("MULTIPRJ_COMPOUND_DS_3"), nullptr);
  ASSERT_NE(Find("SUPER_COMPOUND_DS_5"), nullptr);
  ASSERT_NE(Find("SUPER_COMPOUND_DS_6"), nullptr);
  ASSERT_NE(Resource(5), nullptr);
  EXPECT_EQ(std::u16string(Resource(5)->strDesc), u"Super Compound 5");

  // The display set-up removed one member's calibration (its display changed size).
  ASSERT_EQ(RemoveMember(11), 1);
  ASSERT_EQ(Sync(&changed), 1);
  EXPECT_EQ(Find("MULTIPRJ_COMPOUND_DS_3"), nullptr);
  EXPECT_EQ(Find("SUPER_COMPOUND_DS_5"), nullptr);
  EXPECT_NE(Find("SUPER_COMPOUND_DS_6"), nullptr);
  EXPECT_EQ(idle->links.FindOwnDataSetByName("MULTIPRJ_COMPOUND_DS_3"), nullptr);
  std::vector<Seen> records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].flags, kMember);
  EXPECT_EQ(records[0].compoundID, -1);
  EXPECT_EQ(records[0].display, 10);
  EXPECT_EQ(records[1].superCompoundID, 6);
  ASSERT_NE(Resource(3), nullptr);
  EXPECT_EQ(Resource(3)->bActive, 0);
  ASSERT_NE(Resource(5), nullptr);
  EXPECT_EQ(Resource(5)->bActive, 0);
}

TEST_F(DisplayCompoundsTest, InvalidCompoundsByTheirEdgeCases) {
  // Marked deleted; a member with a negative display; no used member; a member display without
  // a member record: none gets a data set, all compound records go.
  ASSERT_NO_FATAL_FAILURE(Plant(kMember, 1, -1, 10));
  ASSERT_NO_FATAL_FAILURE(Plant(kCompound | lw::kExtCalibNotListed, 1, -1, -1, {10}));
  ASSERT_NO_FATAL_FAILURE(Plant(kMember, 2, -1, 10));
  ASSERT_NO_FATAL_FAILURE(Plant(kCompound, 2, -1, -1, {-1}));
  ASSERT_NO_FATAL_FAILURE(Plant(kCompound, 4, -1, -1));
  ASSERT_NO_FATAL_FAILURE(Plant(kCompound, 7, -1, -1, {10}));  // 10 is a member of 1 and 2 only
  int32_t changed = 0;
  ASSERT_EQ(Sync(&changed), 1);  // no GUI service: the resources are skipped
  EXPECT_EQ(changed, 1);
  for (int32_t number : {1, 2, 4, 7}) {
    EXPECT_EQ(Find(CompoundDataSetName(false, number)), nullptr) << number;
  }
  std::vector<Seen> records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].compoundID, -1);
  EXPECT_EQ(records[1].compoundID, -1);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
