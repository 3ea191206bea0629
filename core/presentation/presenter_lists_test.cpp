// The presenter's sources and outputs built from device lists and calibration compounds, and
// the render parameters a compound gives its output.
#include "core/presentation/presenter_lists.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/imaging/records/calib_records.h"

namespace LWRunTimeEnvironement {
namespace {

// Wraps the text so that EXPECT_EQ compares characters, not pointers.
std::u16string Text(const char16_t* text) {
  return std::u16string(text);
}

// Makes a present device whose uid serves as its label too. The loop copies no terminator, so it
// relies on the record starting out zeroed and on uid being shorter than both arrays. The monitor
// lands in iWord0, which BuildSourceList hands on as the handle.
lw::SLWDeviceInfo Device(int32_t resID, const char16_t* uid, int32_t monitor = 0, int32_t cls = 0) {
  lw::SLWDeviceInfo d;
  d.resID = resID;
  d.bPresent = 1;
  d.iWord0 = monitor;
  d.tDevClass = cls;
  d.rDimW = 1920;
  d.rDimH = 1080;
  for (size_t i = 0; uid[i] != 0; ++i) d.uidStr[i] = d.descStr[i] = uid[i];
  return d;
}

// Starts each test with two present displays, ids 0 and 1, and with no inputs or compounds. The
// Add helpers append to compounds, so the order of their calls fixes the positions a test may use
// in compounds.data.
class PresenterLists : public ::testing::Test {
 protected:
  void SetUp() override {
    displays.Init();
    inputs.Init();
    compounds.Init();
    ASSERT_EQ(displays.PushBack(Device(0, u"D0", 100)), 1);
    ASSERT_EQ(displays.PushBack(Device(1, u"D1", 200)), 1);
  }
  // The single record of display resID.
  void AddOwnRecord(int32_t resID) {
    auto c = std::make_unique<lw::SLWCalibCompound>();
    c->PrjInfo.resID = resID;
    ASSERT_EQ(compounds.PushBack(*c), 1);
  }
  // A display compound of id over the displays, named name.
  void AddCompound(int32_t id, std::initializer_list<int32_t> members, const char16_t* name) {
    auto c = std::make_unique<lw::SLWCalibCompound>();
    // Both the flag and the id are needed: the flag makes the record a display compound, the id is
    // the key its entry is found by.
    c->MethDesc.fExtCalib = lw::kExtCalibDisplayCompound;
    c->compoundID = id;
    size_t i = 0;
    for (int32_t m : members) {
      // Filled from entry 0 without gaps, because AddCompoundOutputs stops at the first entry that
      // is not suitable.
      c->ScatterCalibInfo[i].bSuitable = 1;
      c->ScatterCalibInfo[i++].srcPrjInfo.resID = m;
    }
    for (size_t k = 0; name[k] != 0; ++k) c->name[k] = name[k];
    ASSERT_EQ(compounds.PushBack(*c), 1);
  }
  // Sets no name, so the entry's label is made from the id.
  void AddSuperCompound(int32_t id, std::initializer_list<int32_t> members) {
    auto c = std::make_unique<lw::SLWCalibCompound>();
    c->MethDesc.fExtCalib = lw::kExtCalibSuperCompound;
    c->superCompoundID = id;
    size_t i = 0;
    for (int32_t m : members) {
      c->ScatterCalibInfo[i].bSuitable = 1;
      // Must equal kEntryCompoundReference, which is local to presenter_lists.cpp and cannot be
      // named here.
      c->ScatterCalibInfo[i].tScatterCorr = 2;
      // As the records hold it: the member compound's number, no display.
      c->ScatterCalibInfo[i++].tileID = m;
    }
    ASSERT_EQ(compounds.PushBack(*c), 1);
  }

  DeviceInfoArray displays;
  DeviceInfoArray inputs;
  CalibCompoundArray compounds;
};

// The classes 1, 2, 1 show that numbering runs per class while the list keeps the order of the
// devices.
TEST_F(PresenterLists, SourcesAreThePlaylistTheInputsByClassAndTheDesktops) {
  ASSERT_EQ(inputs.PushBack(Device(5, u"CamA", 0, 1)), 1);
  ASSERT_EQ(inputs.PushBack(Device(6, u"Card", 0, 2)), 1);
  ASSERT_EQ(inputs.PushBack(Device(7, u"CamB", 0, 1)), 1);
  lw::SLWDeviceInfo gone = Device(8, u"Gone", 0, 1);
  gone.bPresent = 0;
  ASSERT_EQ(inputs.PushBack(gone), 1);
  PresenterSourceList sources;
  BuildSourceList(&sources, inputs, displays);
  // One playlist, three present inputs and two desktops.
  ASSERT_EQ(sources.size(), 6u) << "an input that is not present is not offered";
  EXPECT_EQ(sources[0].tKind, kSourcePlaylist);
  EXPECT_EQ(Text(sources[0].label), u"Files");
  // Row i describes sources[i + 1], as the playlist takes place 0. Device 7 gets index 1 because
  // it is the second of class 1.
  const struct {
    int32_t kind, cls, index, resID;
  } expected[] = {{kSourceLiveInput, 1, 0, 5},
                  {kSourceLiveInput, 2, 0, 6},
                  {kSourceLiveInput, 1, 1, 7},
                  {kSourceDesktop, 0, 0, 0},
                  {kSourceDesktop, 0, 1, 1}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sources[i + 1].tKind, expected[i].kind);
    EXPECT_EQ(sources[i + 1].tClass, expected[i].cls);
    EXPECT_EQ(sources[i + 1].index, expected[i].index);
    EXPECT_EQ(sources[i + 1].resID, expected[i].resID);
  }
  EXPECT_EQ(sources[4].handle, 100) << "a desktop carries its monitor";
}

TEST_F(PresenterLists, CompoundsComeFirstAndAShownDesktopIsNoOutput) {
  // Both member displays need their own record, or compound 4 and with it super compound 9 would
  // get no entry.
  AddOwnRecord(0);
  AddOwnRecord(1);
  AddCompound(4, {0, 1}, u"");
  AddSuperCompound(9, {4});
  PresenterOutputList outputs;
  BuildOutputList(&outputs, displays, compounds, {});
  // One display compound, one super compound and two displays.
  ASSERT_EQ(outputs.size(), 4u);
  EXPECT_EQ(outputs[0].tKind, kOutputCompound);
  EXPECT_EQ(outputs[0].Id(), 4);
  EXPECT_EQ(outputs[0].MemberCount(), 2);
  EXPECT_EQ(Text(outputs[0].device.descStr), u"Display Compound 4");
  EXPECT_EQ(outputs[1].tKind, kOutputSuperCompound);
  EXPECT_EQ(Text(outputs[1].device.descStr), u"Super Compound 9");
  EXPECT_EQ(outputs[1].MemberCount(), 2) << "the sum of its compounds' members";
  EXPECT_EQ(outputs[2].tKind, kOutputSingle);
  // Indexes count per kind, so the first display is 0 although it stands third in the list.
  EXPECT_EQ(outputs[2].index, 0);
  EXPECT_EQ(outputs[3].index, 1);

  // Display 1 shown as a desktop: neither it nor a compound holding it is an output.
  SLWPresenterSource desktop;
  desktop.tKind = kSourceDesktop;
  desktop.resID = 1;
  desktop.bSelected = 1;
  // Needed because building appends, and because a compound entry already in the list would stay
  // as long as its record exists.
  outputs.clear();
  // Compound 4 fails on display 1, super compound 9 then lacks its member's entry, and display 1
  // itself is skipped; only display 0 remains.
  BuildOutputList(&outputs, displays, compounds, {desktop});
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0].tKind, kOutputSingle);
  EXPECT_EQ(outputs[0].Id(), 0);
}

// A display list of none: the playlist is still offered, but no desktop and no output, not even
// a stored compound whose displays are gone; the run then has nothing to show on.
TEST_F(PresenterLists, WithoutDisplaysThereIsNoOutputAndNoDesktop) {
  // With the own records in place, the missing displays alone must keep the compound out.
  AddOwnRecord(0);
  AddOwnRecord(1);
  AddCompound(4, {0, 1}, u"Wall");
  DeviceInfoArray none;
  none.Init();
  PresenterSourceList sources;
  BuildSourceList(&sources, inputs, none);
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].tKind, kSourcePlaylist);
  PresenterOutputList outputs;
  BuildOutputList(&outputs, none, compounds, {});
  EXPECT_TRUE(outputs.empty());
  // Displays listed but no longer present count as none.
  for (int32_t i = 0; i < displays.count; ++i) displays.data[i].bPresent = 0;
  // The list still holds the playlist from the first build; outputs is empty already and needs no
  // clearing.
  sources.clear();
  BuildSourceList(&sources, inputs, displays);
  EXPECT_EQ(sources.size(), 1u);
  BuildOutputList(&outputs, displays, compounds, {});
  EXPECT_TRUE(outputs.empty());
}

TEST_F(PresenterLists, CompoundEntriesFollowTheCompounds) {
  AddOwnRecord(0);
  // Second record pushed, hence compounds.data[1] below; the record of display 1 follows it at
  // position 2.
  AddCompound(4, {0, 1}, u"Wall");
  PresenterOutputList outputs;
  BuildOutputList(&outputs, displays, compounds, {});
  EXPECT_EQ(outputs.size(), 2u) << "a member display without its own record makes no compound";
  AddOwnRecord(1);
  // The same list is refreshed, not rebuilt: the new compound has to be inserted ahead of the two
  // display entries already there.
  EXPECT_EQ(AddCompoundOutputs(&outputs, displays, compounds, {}), 1);
  ASSERT_EQ(outputs[0].tKind, kOutputCompound);
  EXPECT_EQ(Text(outputs[0].device.descStr), u"Wall");
  EXPECT_EQ(AddCompoundOutputs(&outputs, displays, compounds, {}), 0) << "nothing changed";
  // Changes the record only, "Wall" to "Hall"; the entry has to pick up the new label and report a
  // change.
  compounds.data[1].name[0] = u'H';
  EXPECT_EQ(AddCompoundOutputs(&outputs, displays, compounds, {}), 1);
  EXPECT_EQ(Text(outputs[0].device.descStr), u"Hall");
  // The record stays in the array, but the lookup for id 4 no longer finds it, so the entry is
  // removed and the two displays are left.
  compounds.data[1].compoundID = -1;  // the compound went
  EXPECT_EQ(AddCompoundOutputs(&outputs, displays, compounds, {}), 1);
  EXPECT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0].tKind, kOutputSingle);
}

// Expected modes are the chosen base with 0x90 added: 0x37 gives 0xB7, 0x77 gives 0xF7 and 0x29
// gives 0xB9. The last row has a kind outside 0 to 3 and must yield 0 for both words.
TEST(PresenterRenderParams, ModesFollowTheCompoundsSettings) {
  const struct {
    int32_t color, geom;
    uint32_t ext;
    int32_t camera;
    int32_t output;
    uint32_t mode, features;
  } cases[] = {
      {3, 3, 0, 0, kOutputSingle, 0x93, 0x13},  // handles off: bits 0 and 1 in both
      {3, 4, 0, 0, kOutputCompound, 0x93, 0x13},
      {3, 5, 0, 0, kOutputCompound, 0xB7, 0x11},  // the compound's own features (1)
      {3, 5, 0x2, 0, kOutputCompound, 0xF7, 0x11},
      {3, 0, 0, 0, kOutputSingle, 0xB9, 0x11},  // handles kept on a single display
      {3, 0, 0, 0, kOutputCompound, 0xB1, 0x11},
      {1, 0, 0, 0x7FFFFFFF, kOutputSingle, 0x91, 0x11},  // unwarped
      {2, 0, 0, 0, kOutputSingle, 0x91, 0x11},
      {4, 0, 0, 0, kOutputSingle, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.color) + "/" + std::to_string(c.geom));
    auto compound = std::make_unique<lw::SLWCalibCompound>();
    compound->MethDesc.tCorrColor = c.color;
    compound->MethDesc.tCorrGeom = c.geom;
    compound->MethDesc.fExtCalib = c.ext;
    // Reaches the result only where the full warp is chosen: 1 with 0x10 added gives the 0x11 of
    // the 3/5 rows. The 3/3 and 3/4 rows show 0x13 because their mask is fixed.
    compound->MethDesc.fDefRenderFeature = 1;
    compound->CamInfo.resID = c.camera;
    lw::SLWCorrectionRenderParam param;
    DeriveRenderParams(*compound, c.output, &param);
    EXPECT_EQ(param.fFeatures, c.mode);
    EXPECT_EQ(param.fFeaturesAvail, c.features);
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
