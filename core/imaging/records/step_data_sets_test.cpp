// The calibration step data sets: catalogue numbers, the channels each class serves (every other
// number answers -1), who may write what, the values read fresh, after a write without data and
// after release (with what release keeps), the image rules and the deep-copy channels.
#include "core/imaging/records/step_data_sets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "core/agents/data_set_test_support.h"
#include "core/imaging/records/image_slot_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using testing::DataSetTest;
using testing::ImageSlotChannels;
using testing::TestAgent;

// Supplies two agents for the ownership rules: owner, under which the data sets are made, and
// session, which plays the other agent that reads and tries to write.
class StepDataSetTest : public DataSetTest {
 protected:
  std::unique_ptr<TestAgent> owner = MakeAgent("PA_STEP", kRoleProcessAgent);
  std::unique_ptr<TestAgent> session = MakeAgent("SA_SESSION");

  template <typename T>
  std::unique_ptr<T> Make() {
    // The first argument becomes the data set's pOwner, so writes by owner.get() pass the owner
    // tests and those by session.get() do not.
    return MakeDataSet<T>(owner.get(), "PA_STEP_DS");
  }
};

// In order: image state, plane, descriptor and plane index.
constexpr ImageSlotChannels kImage{35, 42, 44, 45};

TEST_F(StepDataSetTest, EachClassHasItsCatalogueNumberAndAnswersMinusOneOffItsChannels) {
  // One class with the channels it should serve. The written set is smaller than the read set
  // where a class has read-only channels: for the manual adjustment 35, 158 and 161 are missing
  // from it.
  struct Case {
    std::unique_ptr<CLWDataSet> dataSet;
    const char* className;
    std::set<LWDataSetChannel> read;
    std::set<LWDataSetChannel> written;
  };
  Case cases[] = {
      {Make<CLWDS_AutoThreshold>(), "CLWDS_AutoThreshold", {35, 42, 44, 45}, {42, 44, 45}},
      {Make<CLWDS_BubbleInspect>(), "CLWDS_BubbleInspect", {35, 42, 44, 45, 88}, {42, 44, 45, 88}},
      {Make<CLWDS_ManualMPAdjust>(),
       "CLWDS_ManualMPAdjust",
       {35, 42, 44, 45, 117, 157, 158, 159, 160, 161},
       {42, 44, 45, 117, 157, 159, 160}},
      {Make<CLWDS_3DModelMeasure>(),
       "CLWDS_3DModelMeasure",
       {35, 37, 38, 39, 42, 44, 45, 185, 186},
       {37, 39, 42, 44, 45, 185}},
      {Make<CLWDS_IntrinsicPrjCalib>(), "CLWDS_IntrinsicPrjCalib", {193, 194}, {193, 194}},
  };
  // Goes only with calls that must answer -1, so 64 bytes are enough although some records may be
  // larger.
  alignas(8) uint8_t buffer[64] = {};
  for (Case& c : cases) {
    const SLWDataSetClassInfo* info = FindDataSetClass(c.dataSet->type);
    ASSERT_NE(info, nullptr) << c.className;
    EXPECT_STREQ(info->className, c.className);
    // The sweep runs well past 194, the highest channel served here, so a number served by mistake
    // in between shows up.
    for (LWDataSetChannel channel = 0; channel < 256; ++channel) {
      if (c.read.count(channel) == 0) {
        EXPECT_EQ(c.dataSet->ReadChannel(channel, buffer, owner.get()), -1)
            << c.className << " read " << channel;
      } else {
        // Served channels are called without a destination, so -1 here stands for the null pointer
        // and not for an unknown number.
        EXPECT_EQ(c.dataSet->ReadChannel(channel, nullptr, owner.get()), -1)
            << c.className << " read " << channel << " without destination";
      }
      if (c.written.count(channel) == 0) {
        EXPECT_EQ(c.dataSet->WriteChannel(channel, buffer, owner.get()), -1)
            << c.className << " write " << channel;
        // The answer stays -1 for a stranger too. A 0 would mean that the owner test had run
        // before the channel test.
        EXPECT_EQ(c.dataSet->WriteChannel(channel, buffer, session.get()), -1)
            << c.className << " write " << channel << " by another agent";
      }
    }
  }
}

TEST_F(StepDataSetTest, ImagesFollowTheSlotRules) {
  auto threshold = Make<CLWDS_AutoThreshold>();
  testing::CheckImageSlotRules(threshold.get(), kImage, owner.get());
  auto bubble = Make<CLWDS_BubbleInspect>();
  testing::CheckImageSlotRules(bubble.get(), kImage, owner.get());
  auto manual = Make<CLWDS_ManualMPAdjust>();
  testing::CheckImageSlotRules(manual.get(), kImage, owner.get());
  auto measure = Make<CLWDS_3DModelMeasure>();
  testing::CheckImageSlotRules(measure.get(), kImage, owner.get());
  // With no planes there is no valid index, and the channel reads -1.
  EXPECT_EQ(testing::ReadSlotIndex(threshold.get(), 45, session.get()), -1) << "no planes";
}

TEST_F(StepDataSetTest, OnlyTheOwnerWritesAStepsResults) {
  const lw::SLWImageDesc desc = testing::SlotDesc(8, 4, 2);
  const int32_t one = 1;
  auto bubble = Make<CLWDS_BubbleInspect>();
  // The two-plane layout makes index 1 a valid choice, so the 0 that follows can only come from
  // the owner rule.
  ASSERT_EQ(bubble->WriteChannel(44, &desc, owner.get()), 1);
  EXPECT_EQ(bubble->WriteChannel(45, &one, session.get()), 0) << "the session is refused";
  EXPECT_EQ(testing::ReadSlotIndex(bubble.get(), 45, session.get()), -1);
  // A descriptor write without data is refused as well, and the count of 2 afterwards shows that
  // the image was not touched.
  EXPECT_EQ(bubble->WriteChannel(44, nullptr, session.get()), 0);
  EXPECT_EQ(bubble->image.planes.count, 2);
  lw::SLWPatternAreaRecord area;
  area.Clear();
  // A non-zero value makes a leaked write visible: the data set's own record must still read 0,
  // not 9.
  area.area.patternPadding = 9;
  EXPECT_EQ(bubble->WriteChannel(kChannelPatternArea, &area, session.get()), 0);
  EXPECT_EQ(bubble->patternArea.area.patternPadding, 0);

  auto manual = Make<CLWDS_ManualMPAdjust>();
  ASSERT_EQ(manual->WriteChannel(44, &desc, owner.get()), 1);
  // The same call that the bubble inspection refused succeeds here, because the plane index of the
  // manual adjustment has no owner rule.
  EXPECT_EQ(manual->WriteChannel(45, &one, session.get()), 1) << "anybody selects a plane";
  EXPECT_EQ(testing::ReadSlotIndex(manual.get(), 45, owner.get()), 1);
  EXPECT_EQ(manual->WriteChannel(44, &desc, session.get()), 0);
  // A real plane is needed to reach the owner test, since a null source already answers -1 before
  // it.
  lw::SLWImage source;
  ASSERT_EQ(lw::SLWImage::Create(&source, &desc, 1), 1);
  EXPECT_EQ(manual->WriteChannel(42, lw::SLWImage::GetPlane(&source, 0), session.get()), 0);
  // Stranger and owner get the same -1, which fixes the order of the two tests: data first, then
  // ownership.
  EXPECT_EQ(manual->WriteChannel(42, nullptr, session.get()), -1) << "no data";
  EXPECT_EQ(manual->WriteChannel(42, nullptr, owner.get()), -1);
  EXPECT_EQ(manual->WriteChannel(kChannelStatus, &one, session.get()), 0);

  auto measure = Make<CLWDS_3DModelMeasure>();
  lw::SLWCameraCtrlParam command;
  command.code = 4;
  lw::SLW3DMeasureRecord record;
  record.id = 3;
  lw::SLWImgMediaCtrl media;
  EXPECT_EQ(measure->WriteChannel(kChannelCameraCtrl, &command, session.get()), 0);
  EXPECT_EQ(measure->WriteChannel(kChannel3DMeasureRecord, &record, session.get()), 0);
  EXPECT_EQ(measure->WriteChannel(kChannelImgMediaCtrl, &media, session.get()), 0);
  EXPECT_EQ(measure->WriteChannel(44, &desc, session.get()), 0);
  // The refused values were 4 and 3, so 0 and -1 show that both records kept their initial
  // contents.
  EXPECT_EQ(measure->cameraCtrl.code, 0);
  EXPECT_EQ(measure->measurement.id, -1);

  auto intrinsic = Make<CLWDS_IntrinsicPrjCalib>();
  lw::SLWIntrinsicPrjSetup setup;
  setup.iWords[0] = 5;
  EXPECT_EQ(intrinsic->WriteChannel(kChannelIntrinsicState, &one, session.get()), 0);
  EXPECT_EQ(intrinsic->WriteChannel(kChannelIntrinsicSetup, &setup, session.get()), 0);
  EXPECT_EQ(intrinsic->state, 0);
  EXPECT_EQ(intrinsic->setup.iWords[0], 0);
}

// A block channel: its bytes fresh, written, after a write without data and after release.
template <typename T>
void CheckBlock(CLWDataSet* ds, LWDataSetChannel channel, CLWAgent* writer, const T& defaults,
                bool keptOnRelease) {
  // The steps build on each other: fresh read, write, write without data, second write, release.
  // The data set must still hold its defaults on entry, and the writer must be allowed on the
  // channel.
  SCOPED_TRACE(::testing::Message() << "channel " << channel);
  T read;
  auto readBytes = [&] {
    // The filler makes sure the bytes compared come from this read; a channel that copies too
    // little leaves 0xEE behind and fails. The comparison covers the whole of T, padding included.
    std::memset(static_cast<void*>(&read), 0xEE, sizeof(T));
    EXPECT_EQ(ds->ReadChannel(channel, &read, writer), 1);
    return std::memcmp(static_cast<const void*>(&read), static_cast<const void*>(&defaults),
                       sizeof(T)) == 0;
  };
  EXPECT_TRUE(readBytes()) << "fresh";
  T written;
  auto* bytes = reinterpret_cast<uint8_t*>(&written);
  // Neighbouring bytes differ, so a shifted or shortened copy is noticed. The values run 0x21,
  // 0x24, 0x27 and so on and wrap in the cast: byte 75 would be 33 + 225 = 258, stored as 2. The
  // contents need no meaning because block channels copy bytes unread.
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(0x21 + i * 3);
  ASSERT_EQ(ds->WriteChannel(channel, &written, writer), 1);
  // Also called for its effect: it refills read, which the next comparison checks against the
  // written bytes.
  EXPECT_FALSE(readBytes());
  EXPECT_EQ(std::memcmp(&read, &written, sizeof(T)), 0) << "written";
  ASSERT_EQ(ds->WriteChannel(channel, nullptr, writer), 1);
  EXPECT_TRUE(readBytes()) << "no data";
  // Written again because the write without data has just restored the defaults; otherwise release
  // would have nothing to reset and a kept record could not be told from a cleared one.
  ASSERT_EQ(ds->WriteChannel(channel, &written, writer), 1);
  ASSERT_EQ(ds->OnRelease(), 1);
  ds->ReadChannel(channel, &read, writer);
  EXPECT_EQ(std::memcmp(&read, keptOnRelease ? &written : &defaults, sizeof(T)), 0)
      << "after release";
}

// Gives the five selection words a single type that CheckBlock can declare, fill and compare as
// one block.
struct FiveWords {
  int32_t words[5];
};

TEST_F(StepDataSetTest, BlockChannelsFreshAfterWriteWithoutDataAndAfterRelease) {
  lw::SLWPatternAreaRecord zeroArea;
  zeroArea.Clear();
  {
    auto ds = Make<CLWDS_BubbleInspect>();
    // The last argument is true because release empties the image of this class but leaves the
    // pattern area as written.
    CheckBlock(ds.get(), kChannelPatternArea, owner.get(), zeroArea, true);
  }
  {
    auto ds = Make<CLWDS_ManualMPAdjust>();
    // Both checks share one data set. This one ends with a release, so the next finds the
    // selection at its defaults again. The session writes the selection to show that it is open to
    // other agents.
    CheckBlock(ds.get(), kChannelStatus, owner.get(), int32_t{0}, false);
    CheckBlock(ds.get(), kChannelSelectionWords, session.get(), FiveWords{{0, -1, 0, 0, 0}}, false);
  }
  {
    auto ds = Make<CLWDS_3DModelMeasure>();
    lw::SLWCameraCtrlParam empty;
    // Pins the defaults by value, because CheckBlock only compares the data set with this object
    // and would accept a wrong default present in both.
    EXPECT_EQ(empty.targetId, -1);
    EXPECT_EQ(empty.formatIndex, -1);
    EXPECT_EQ(empty.code, 0);
    CheckBlock(ds.get(), kChannelCameraCtrl, owner.get(), empty, false);
  }
  {
    auto ds = Make<CLWDS_IntrinsicPrjCalib>();
    lw::SLWIntrinsicPrjSetup zero;
    // The expected bytes are zeroed explicitly so that they do not depend on what the constructor
    // of the set-up record leaves in it.
    std::memset(static_cast<void*>(&zero), 0, sizeof(zero));
    EXPECT_EQ(std::memcmp(&ds->setup, &zero, sizeof(zero)), 0)
        << "fresh all zero, not the range defaults";
    CheckBlock(ds.get(), kChannelIntrinsicSetup, owner.get(), zero, false);
    CheckBlock(ds.get(), kChannelIntrinsicState, owner.get(), int32_t{0}, false);
  }
}

TEST_F(StepDataSetTest, ManualAdjustmentStateAndPresetAreCopiedDeeply) {
  auto ds = Make<CLWDS_ManualMPAdjust>();
  lw::SLWManualMPState state;
  state.canvasW = 7;
  ASSERT_EQ(lw::SLWEntityName::Set("PA_MANUALMP", state.names.AddNew(), 3), 1);
  state.devices.AddNew()->resID = 12;
  ASSERT_EQ(ds->WriteChannel(kChannelManualMPState, &state, session.get()), 1);
  lw::SLWManualMPState back;
  ASSERT_EQ(ds->ReadChannel(kChannelManualMPState, &back, owner.get()), 1);
  EXPECT_EQ(back.canvasW, 7);
  // The count is asserted before the first element is used, so a failed copy ends the test instead
  // of reading from an empty array.
  ASSERT_EQ(back.names.count, 1);
  EXPECT_STREQ(back.names.data[0].szName, "PA_MANUALMP");
  ASSERT_EQ(back.devices.count, 1);
  EXPECT_EQ(back.devices.data[0].resID, 12);
  lw::SLWManualMPState* address = nullptr;
  ASSERT_EQ(ds->ReadChannel(kChannelManualMPStateAddress, &address, owner.get()), 1);
  EXPECT_EQ(address, &ds->state);
  // An array whose element size differs from the type expected is rejected with -1 and not copied.
  state.names.elementSize = 4;  // a foreign name array
  EXPECT_EQ(ds->WriteChannel(kChannelManualMPState, &state, session.get()), -1);
  // Put back because the same state object is written again before the release check.
  state.names.elementSize = sizeof(lw::SLWEntityName);
  ASSERT_EQ(ds->WriteChannel(kChannelManualMPState, nullptr, session.get()), 1);
  EXPECT_EQ(ds->state.names.count, 0);
  EXPECT_EQ(ds->state.canvasW, 0);

  lw::SLWManualMPPreset preset;
  preset.gridRows = 6;
  preset.entries.Init();
  preset.entries.AddNew()->iIndex = 8;
  ASSERT_EQ(ds->WriteChannel(kChannelManualMPPreset, &preset, session.get()), 1);
  lw::SLWManualMPPreset presetBack;
  ASSERT_EQ(ds->ReadChannel(kChannelManualMPPreset, &presetBack, owner.get()), 1);
  EXPECT_EQ(presetBack.gridRows, 6);
  ASSERT_EQ(presetBack.entries.count, 1);
  // The array holds one entry, so a count of 99 would make a copy run past its storage; the write
  // must answer -1.
  preset.entries.count = 99;  // more than its storage holds
  EXPECT_EQ(ds->WriteChannel(kChannelManualMPPreset, &preset, session.get()), -1);
  preset.entries.count = 1;
  lw::SLWManualMPPreset* presetAddress = nullptr;
  ASSERT_EQ(ds->ReadChannel(kChannelManualMPPresetAddress, &presetAddress, owner.get()), 1);
  EXPECT_EQ(presetAddress, &ds->preset);

  // Refills the state and preset, since the state was cleared above and release needs contents to
  // remove.
  ASSERT_EQ(ds->WriteChannel(kChannelManualMPState, &state, session.get()), 1);
  ASSERT_EQ(ds->WriteChannel(kChannelManualMPPreset, &preset, session.get()), 1);
  ASSERT_EQ(ds->OnRelease(), 1);
  EXPECT_EQ(ds->state.names.count, 0);
  EXPECT_EQ(ds->preset.entries.count, 0);
  // The default is 2 rows, not 0, so this tells a return to defaults from plain zeroing; the
  // preset written had 6.
  EXPECT_EQ(ds->preset.gridRows, 2);
  EXPECT_EQ(ds->selection[1], -1);
}

TEST_F(StepDataSetTest, MeasurementRecordAndMediaControlAreCopiedDeeply) {
  auto ds = Make<CLWDS_3DModelMeasure>();
  lw::SLW3DMeasureRecord record;
  record.id = 4;
  record.kind = 2;
  std::strcpy(record.name, "CAM_1");
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&record.grid, 1.0f, 2, 0, 3, 3), 1);
  ASSERT_EQ(ds->WriteChannel(kChannel3DMeasureRecord, &record, owner.get()), 1);
  lw::SLW3DMeasureRecord back;
  ASSERT_EQ(ds->ReadChannel(kChannel3DMeasureRecord, &back, session.get()), 1);
  EXPECT_EQ(back.id, 4);
  EXPECT_STREQ(back.name, "CAM_1");
  EXPECT_EQ(back.grid.points.count, record.grid.points.count);
  // Equal counts alone would also hold for a shared array. Different addresses show that the
  // reader has points of its own, which outlive a change to the data set.
  EXPECT_NE(back.grid.points.data, ds->measurement.grid.points.data);
  lw::SLW3DMeasureRecord* address = nullptr;
  ASSERT_EQ(ds->ReadChannel(kChannel3DMeasureRecordAddress, &address, session.get()), 1);
  EXPECT_EQ(address, &ds->measurement);
  record.grid.points.elementSize = 8;  // a foreign point array
  EXPECT_EQ(ds->WriteChannel(kChannel3DMeasureRecord, &record, owner.get()), -1);
  record.grid.points.elementSize = sizeof(lw::SLWGridEntry);
  ASSERT_EQ(ds->WriteChannel(kChannel3DMeasureRecord, nullptr, owner.get()), 1);
  // The cleared id is -1, as in a fresh record, not 0.
  EXPECT_EQ(ds->measurement.id, -1) << "re-initialised";
  EXPECT_EQ(ds->measurement.grid.points.count, 0);

  lw::SLWImgMediaCtrl media;
  EXPECT_EQ(media.header.itemId, -1);
  EXPECT_EQ(media.header.currentMode, -1);
  EXPECT_EQ(media.headerSize, 296);
  media.header.kind = 2;
  media.header.width = 1280;
  std::strcpy(media.setNames.AddNew()->name, "daylight");
  media.modes.AddNew()->bSupported = 1;
  ASSERT_EQ(ds->WriteChannel(kChannelImgMediaCtrl, &media, owner.get()), 1);
  lw::SLWImgMediaCtrl mediaBack;
  ASSERT_EQ(ds->ReadChannel(kChannelImgMediaCtrl, &mediaBack, session.get()), 1);
  EXPECT_EQ(mediaBack.header.width, 1280);
  ASSERT_EQ(mediaBack.setNames.count, 1);
  EXPECT_STREQ(mediaBack.setNames.data[0].name, "daylight");
  ASSERT_EQ(mediaBack.modes.count, 1);
  EXPECT_EQ(mediaBack.modes.data[0].bSupported, 1);
  lw::SLWImgMediaCtrl* mediaAddress = nullptr;
  ASSERT_EQ(ds->ReadChannel(kChannelImgMediaCtrlAddress, &mediaAddress, session.get()), 1);
  EXPECT_EQ(mediaAddress, &ds->mediaCtrl);
  // No input was ever added, so the failure shows that the element size is checked even for an
  // empty array.
  media.inputs.elementSize = 4;  // a foreign input array
  EXPECT_EQ(ds->WriteChannel(kChannelImgMediaCtrl, &media, owner.get()), -1);
  // The earlier write had stored one set name. After the failed copy it is gone, so a writer that
  // gets -1 has to write the record again to restore it.
  EXPECT_EQ(ds->mediaCtrl.setNames.count, 0) << "a failed copy releases the record";
  media.inputs.elementSize = sizeof(lw::SLWCardInputEntry);
  // A successful write comes first so that the write without data has a filled record to clear.
  ASSERT_EQ(ds->WriteChannel(kChannelImgMediaCtrl, &media, owner.get()), 1);
  ASSERT_EQ(ds->WriteChannel(kChannelImgMediaCtrl, nullptr, owner.get()), 1);
  EXPECT_EQ(ds->mediaCtrl.header.kind, 0) << "no data clears";
  EXPECT_EQ(ds->mediaCtrl.header.itemId, -1);
  EXPECT_EQ(ds->mediaCtrl.setNames.count, 0);

  // Both records are filled once more, as each was last cleared by a write without data; the empty
  // arrays and the id of -1 below are then the work of release.
  ASSERT_EQ(ds->WriteChannel(kChannelImgMediaCtrl, &media, owner.get()), 1);
  ASSERT_EQ(ds->WriteChannel(kChannel3DMeasureRecord, &record, owner.get()), 1);
  ASSERT_EQ(ds->OnRelease(), 1);
  EXPECT_EQ(ds->mediaCtrl.modes.count, 0);
  EXPECT_EQ(ds->measurement.grid.points.count, 0);
  EXPECT_EQ(ds->measurement.id, -1);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
