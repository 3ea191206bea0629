// The presenter's data sets: catalogue numbers and the channels each serves, values read fresh,
// after a write without data, after halt and after release, owner rules, arrays of another
// element size (answered 1 with nothing copied), deep copies, and the files data set's playlist.
#include "core/imaging/records/presenter_data_sets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/agents/allocation_failure_test_support.h"
#include "core/imaging/records/data_set_table_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::testing_support::ScopedAllocationFailure;
using testing::ExpectServedChannels;
using testing::FillCtrlBlock;

using PresenterDataSetTest = testing::OwnedDataSetTest;

// 182 and 198 appear only among the readable channels because they hand out addresses. 199 is in
// both lists, although reading it delivers no value.
TEST_F(PresenterDataSetTest, EachClassHasItsCatalogueNumberAndAnswersMinusOneOffItsChannels) {
  auto inOut = MakeDataSet<CLWDS_PresenterInOut>(owner.get(), "SA_PRESENTER");
  ExpectServedChannels(inOut.get(), "CLWDS_PresenterInOut", owner.get(),
                       {1, 8, 10, 22, 23, 117, 126, 155, 181, 182},
                       {1, 8, 10, 22, 23, 117, 126, 155, 181});
  auto files = MakeDataSet<CLWDS_PresenterFiles>(owner.get(), "SA_PRESENTER_FILES");
  ExpectServedChannels(files.get(), "CLWDS_PresenterFiles", owner.get(), {80, 117, 198, 199},
                       {80, 117, 199});
}

TEST_F(PresenterDataSetTest, InOutWordsFreshAfterAWriteWithoutDataHaltAndRelease) {
  // Each channel: its fresh words, a value, and whether other agents may write it.
  struct Case {
    LWDataSetChannel channel;
    std::vector<int32_t> fresh;
    // This value differs from the fresh one in every row, so a reset that did nothing would be
    // noticed in the next pass.
    std::vector<int32_t> written;
    bool anyWriter;
  };
  const std::vector<Case> cases = {
      {1, {-1, 7}, {2, 3}, true},
      {117, {0}, {0x11}, false},
      {126, {-1}, {4711}, false},
  };
  auto ds = MakeDataSet<CLWDS_PresenterInOut>(owner.get(), "SA_PRESENTER");
  // Pass 0: written back without data; pass 1: halted (keeps the command pair); pass 2:
  // released; pass 3 checks the values of a fresh data set once more.
  for (int pass = 0; pass < 4; ++pass) {
    for (const Case& c : cases) {
      std::vector<int32_t> words(c.fresh.size(), -99);
      ASSERT_EQ(ds->ReadChannel(c.channel, words.data(), other.get()), 1) << c.channel;
      std::vector<int32_t> expected = c.fresh;
      // Pass 1 ended with a halt, which keeps the command pair. Channel 1 therefore starts pass 2
      // with {2, 3} instead of {-1, 7}, while the status and the content source are back at 0 and
      // -1.
      if (pass == 2 && c.channel == kChannelCommandCode) expected = c.written;
      EXPECT_EQ(words, expected) << "channel " << c.channel << " pass " << pass;
      // The last pass only confirms the defaults after the release and the new creation; nothing
      // is written any more.
      if (pass == 3) continue;
      EXPECT_EQ(ds->WriteChannel(c.channel, c.written.data(), other.get()), c.anyWriter ? 1 : 0)
          << c.channel;
      ASSERT_EQ(ds->WriteChannel(c.channel, c.written.data(), owner.get()), 1) << c.channel;
      ASSERT_EQ(ds->ReadChannel(c.channel, words.data(), other.get()), 1);
      EXPECT_EQ(words, c.written) << c.channel;
      if (pass == 0) {
        // Writing without data is a write like any other: on the owner's channels another agent is
        // refused with 0, and the reset has to come from the owner.
        EXPECT_EQ(ds->WriteChannel(c.channel, nullptr, other.get()), c.anyWriter ? 1 : 0);
        ASSERT_EQ(ds->WriteChannel(c.channel, nullptr, owner.get()), 1);
      }
    }
    if (pass == 1) {
      int error = 0;
      // The data set is started so that the halt acts on a running one.
      ASSERT_EQ(ds->Start(&error), 1) << error;
      ASSERT_EQ(ds->Halt(testing::kTestTimeout), 1);
    } else if (pass == 2) {
      Recreate(ds.get(), "SA_PRESENTER");
    }
  }
}

TEST_F(PresenterDataSetTest, ArrayChannelsAnswerOneAndCopyNothingForAnotherElementSize) {
  auto ds = MakeDataSet<CLWDS_PresenterInOut>(owner.get(), "SA_PRESENTER");
  SessionOutputArray outputs;
  outputs.Init();
  lw::SLWSessionOutputEntry* entry = outputs.AddNew();
  ASSERT_NE(entry, nullptr);
  // A new entry is not simply zeroed: words 2 and 4 start at -1, while word 3 between them is 0.
  EXPECT_EQ(entry->iWords[2], -1);
  EXPECT_EQ(entry->iWords[4], -1);
  EXPECT_EQ(entry->iWords[3], 0);
  entry->iWords[0] = 5;
  SessionDeviceArray devices;
  devices.Init();
  lw::SLWSessionDeviceEntry* device = devices.AddNew();
  EXPECT_EQ(device->iIndex, -1);
  EXPECT_EQ(device->device.resID, -1);
  // A second device makes the count 2, so the devices cannot be mistaken for the outputs or items,
  // which have one element each.
  devices.AddNew();
  PresenterItemArray items;
  items.Init();
  EXPECT_EQ(items.AddNew()->id, -1);

  EXPECT_EQ(ds->WriteChannel(kChannelOutputEntries, &outputs, other.get()), 0) << "owner only";
  ASSERT_EQ(ds->WriteChannel(kChannelOutputEntries, &outputs, owner.get()), 1);
  ASSERT_EQ(ds->WriteChannel(kChannelDeviceEntries, &devices, owner.get()), 1);
  ASSERT_EQ(ds->WriteChannel(kChannelPresenterItems, &items, owner.get()), 1);
  EXPECT_EQ(ds->outputs.count, 1);
  EXPECT_EQ(ds->outputs[0].iWords[0], 5);
  EXPECT_EQ(ds->devices.count, 2);
  EXPECT_EQ(ds->items.count, 1);
  SessionOutputArray back;
  back.Init();
  ASSERT_EQ(ds->ReadChannel(kChannelOutputEntries, &back, other.get()), 1);
  EXPECT_EQ(back.count, 1);

  // Another element size: 1, and nothing copied either way.
  SessionOutputArray foreign;
  foreign.Init();
  foreign.AddNew();
  foreign.AddNew();
  // The array really holds two entries of the right type; only the stated element size is wrong,
  // and that alone must keep the data set from copying it.
  foreign.elementSize = 804;
  EXPECT_EQ(ds->WriteChannel(kChannelOutputEntries, &foreign, owner.get()), 1);
  EXPECT_EQ(ds->outputs.count, 1) << "unchanged";
  EXPECT_EQ(ds->outputs[0].iWords[0], 5);
  EXPECT_EQ(ds->ReadChannel(kChannelOutputEntries, &foreign, other.get()), 1);
  // The caller's two elements are still there. A copy would have left one, the number the data set
  // holds.
  EXPECT_EQ(foreign.count, 2) << "nothing copied";
  PresenterItemArray foreignItems;
  foreignItems.Init();
  // A layer has 264 bytes, so 260 does not fit even though the array is empty. Had it been
  // accepted, the stored item would be gone.
  foreignItems.elementSize = 260;
  EXPECT_EQ(ds->WriteChannel(kChannelPresenterItems, &foreignItems, owner.get()), 1);
  EXPECT_EQ(ds->items.count, 1);
  {
    // Two devices are stored, so the copy into this array without storage needs memory. The answer
    // stays 1, and the count of 0 is the only sign that the copy failed.
    SessionDeviceArray empty;
    ScopedAllocationFailure failing;
    EXPECT_EQ(ds->ReadChannel(kChannelDeviceEntries, &empty, other.get()), 1)
        << "no memory: still 1";
    EXPECT_EQ(empty.count, 0);
  }
  ASSERT_EQ(ds->WriteChannel(kChannelDeviceEntries, nullptr, owner.get()), 1);
  EXPECT_EQ(ds->devices.count, 0);

  // Halt empties, release frees.
  int error = 0;
  ASSERT_EQ(ds->Start(&error), 1) << error;
  ASSERT_EQ(ds->Halt(testing::kTestTimeout), 1);
  EXPECT_EQ(ds->outputs.count, 0);
  // After the halt the storage is still there with a count of 0; the release below is what gives
  // it back.
  EXPECT_NE(ds->outputs.data, nullptr);
  ASSERT_EQ(ds->Release(), 1);
  EXPECT_EQ(ds->outputs.data, nullptr);
  EXPECT_EQ(ds->items.data, nullptr);
}

// Three records with different rules: the render parameters accept only the owner, the start
// parameters and the display correction any agent. Unlike the array channels, the last two report
// a copy that fails with -1.
TEST_F(PresenterDataSetTest, RenderAndStartParametersAndDisplayCorrection) {
  auto ds = MakeDataSet<CLWDS_PresenterInOut>(owner.get(), "SA_PRESENTER");
  lw::SLWCorrectionRenderParam render;
  render.iCalibSet = 3;
  EXPECT_EQ(ds->WriteChannel(kChannelRenderParam, &render, other.get()), 0);
  ASSERT_EQ(ds->WriteChannel(kChannelRenderParam, &render, owner.get()), 1);
  lw::SLWCorrectionRenderParam renderBack;
  ASSERT_EQ(ds->ReadChannel(kChannelRenderParam, &renderBack, other.get()), 1);
  EXPECT_EQ(renderBack.iCalibSet, 3);
  ASSERT_EQ(ds->WriteChannel(kChannelRenderParam, nullptr, owner.get()), 1);
  // The default of the calibration set is -1, so the reset has to go through the defaults of the
  // record; zeroing it would give 0.
  EXPECT_EQ(ds->renderParam.iCalibSet, -1);

  // Start parameters: any writer, a copy of fixed part and entries; no data clears them.
  lw::SLWResourceParam start;
  start.fixed.uidPipe = 12;
  lw::ResourceParam input;
  input.tResource = 0;
  input.uid = 7;
  start.entries.PushBack(input);
  ASSERT_EQ(ds->WriteChannel(kChannelStartParams, &start, other.get()), 1);
  lw::SLWResourceParam startBack;
  ASSERT_EQ(ds->ReadChannel(kChannelStartParams, &startBack, other.get()), 1);
  EXPECT_EQ(startBack.fixed.uidPipe, 12);
  ASSERT_EQ(startBack.entries.count, 1);
  EXPECT_EQ(startBack.entries[0].uid, 7);
  lw::SLWResourceParam foreign;
  // The entries are the part with an element size, and a wrong one refuses the whole record in
  // both directions, where an array channel would answer 1.
  foreign.entries.elementSize = 1000;
  EXPECT_EQ(ds->ReadChannel(kChannelStartParams, &foreign, other.get()), -1);
  EXPECT_EQ(ds->WriteChannel(kChannelStartParams, &foreign, other.get()), -1);
  EXPECT_EQ(ds->startParams.entries.count, 1) << "unchanged";
  ASSERT_EQ(ds->WriteChannel(kChannelStartParams, nullptr, other.get()), 1);
  // The fixed part is reset along with the entries, and its pipe id goes back to -1 and not to 0.
  EXPECT_EQ(ds->startParams.fixed.uidPipe, -1);
  EXPECT_EQ(ds->startParams.entries.count, 0);

  // Display correction: deep copies both ways, the address, no data clears.
  lw::SLWDisplayCorrection correction;
  correction.iWord0 = 9;
  correction.compound.compoundID = 4;
  correction.bytes.PushBack(0xab);
  auto* layer = new lw::SLWCorrectionEntry();
  layer->displayId = 2;
  correction.corrections.PushBack(layer);
  ASSERT_EQ(ds->WriteChannel(kChannelDisplayCorrection, &correction, other.get()), 1);
  lw::SLWDisplayCorrection* address = nullptr;
  ASSERT_EQ(ds->ReadChannel(kChannelDisplayCorrectionAddress, &address, nullptr), 1);
  ASSERT_EQ(address, &ds->correction);
  EXPECT_EQ(address->iWord0, 9);
  EXPECT_EQ(address->compound.compoundID, 4);
  ASSERT_EQ(address->corrections.count, 1);
  // The stored list must hold an entry of its own. Sharing the caller's entry would tie the data
  // set to memory that it does not control.
  EXPECT_NE(address->corrections.head, layer);
  lw::SLWDisplayCorrection copy;
  ASSERT_EQ(ds->ReadChannel(kChannelDisplayCorrection, &copy, nullptr), 1);
  EXPECT_EQ(copy.bytes.count, 1);
  EXPECT_EQ(copy.corrections.head->displayId, 2);
  {
    // The stored correction has a byte and an entry to duplicate, so the copy cannot do without
    // memory and must answer -1.
    lw::SLWDisplayCorrection failed;
    ScopedAllocationFailure failing;
    EXPECT_EQ(ds->ReadChannel(kChannelDisplayCorrection, &failed, nullptr), -1);
  }
  ASSERT_EQ(ds->WriteChannel(kChannelDisplayCorrection, nullptr, other.get()), 1);
  EXPECT_EQ(ds->correction.iWord0, 0);
  EXPECT_EQ(ds->correction.corrections.count, 0);
  EXPECT_EQ(ds->correction.compound.compoundID, -1);

  // Release resets all three.
  ASSERT_EQ(ds->WriteChannel(kChannelRenderParam, &render, owner.get()), 1);
  ASSERT_EQ(ds->WriteChannel(kChannelStartParams, &start, other.get()), 1);
  ASSERT_EQ(ds->WriteChannel(kChannelDisplayCorrection, &correction, other.get()), 1);
  ASSERT_EQ(ds->Release(), 1);
  EXPECT_EQ(ds->renderParam.iCalibSet, -1);
  EXPECT_EQ(ds->startParams.entries.count, 0);
  EXPECT_EQ(ds->correction.bytes.count, 0);
  EXPECT_EQ(ds->correction.corrections.count, 0);
}

TEST_F(PresenterDataSetTest, PresenterFilesOpensItsPlaylistAndOnlyItsOwnerWrites) {
  auto ds = MakeDataSet<CLWDS_PresenterFiles>(owner.get(), "SA_PRESENTER_FILES");
  // This points at the member of the data set and is used to the end of the test, through the halt
  // and the new creation, since the data set object stays the same.
  lw::SLWPlaylistContext* playlist = nullptr;
  ASSERT_EQ(ds->ReadChannel(kChannelPlaylistAddress, &playlist, other.get()), 1);
  ASSERT_EQ(playlist, &ds->playlist);
  EXPECT_EQ(playlist->IsOpen(), 1) << "opened when created";
  EXPECT_EQ(playlist->bPlaylist, 1);
  int32_t anything = 0;
  // Nothing is said about the value of the variable, because the channel answers 1 without writing
  // to it.
  EXPECT_EQ(ds->ReadChannel(kChannelPlaylistClose, &anything, other.get()), 1);

  // Other agents are refused everywhere.
  int32_t status = 6;
  lw::SLWUMA_GUICtrlData block;
  FillCtrlBlock(&block, 28, 7, 16);
  EXPECT_EQ(ds->WriteChannel(kChannelStatus, &status, other.get()), 0);
  EXPECT_EQ(ds->WriteChannel(kChannelFileBrowse, &block, other.get()), 0);
  EXPECT_EQ(ds->WriteChannel(kChannelPlaylistClose, nullptr, other.get()), 0);
  // The refused write without data would have closed the playlist, so this shows that the owner
  // check comes before the action.
  EXPECT_EQ(playlist->IsOpen(), 1);
  // The refused block left no trace either: the control data still has no buffer.
  EXPECT_EQ(ds->fileBrowse.workBuffer, nullptr);

  ASSERT_EQ(ds->WriteChannel(kChannelStatus, &status, owner.get()), 1);
  ASSERT_EQ(ds->ReadChannel(kChannelStatus, &anything, other.get()), 1);
  EXPECT_EQ(anything, 6);
  ASSERT_EQ(ds->WriteChannel(kChannelFileBrowse, &block, owner.get()), 1);
  lw::SLWUMA_GUICtrlData copy;
  ASSERT_EQ(ds->ReadChannel(kChannelFileBrowse, &copy, other.get()), 1);
  // 16 is the last number given to FillCtrlBlock() above, so the size of the work buffer came
  // through both copies.
  EXPECT_EQ(copy.workSize, 16u);
  // The read gave this block buffers of its own, and they are freed here by hand, independently of
  // those in the data set.
  copy.Free();
  // With data channel 199 changes nothing; without data it closes the playlist.
  ASSERT_EQ(ds->WriteChannel(kChannelPlaylistClose, &status, owner.get()), 1);
  EXPECT_EQ(playlist->IsOpen(), 1);
  ASSERT_EQ(ds->WriteChannel(kChannelPlaylistClose, nullptr, owner.get()), 1);
  EXPECT_EQ(playlist->IsOpen(), 0);
  EXPECT_EQ(playlist->docPlaylist, nullptr);
  ASSERT_EQ(ds->WriteChannel(kChannelFileBrowse, nullptr, owner.get()), 1);
  EXPECT_EQ(ds->fileBrowse.initBuffer, nullptr);
  ASSERT_EQ(ds->WriteChannel(kChannelStatus, nullptr, owner.get()), 1);
  EXPECT_EQ(ds->fStatus, 0);

  // Halt closes the playlist and frees the control data; the next creation opens a new one.
  ASSERT_EQ(ds->WriteChannel(kChannelStatus, &status, owner.get()), 1);
  ASSERT_EQ(ds->WriteChannel(kChannelFileBrowse, &block, owner.get()), 1);
  int error = 0;
  ASSERT_EQ(ds->Start(&error), 1) << error;
  ASSERT_EQ(ds->Halt(testing::kTestTimeout), 1);
  EXPECT_EQ(ds->fStatus, 0);
  EXPECT_EQ(ds->fileBrowse.workBuffer, nullptr);
  EXPECT_EQ(playlist->IsOpen(), 0);
  // Creating the same object again runs its OnCreate(), which opens the playlist anew, so the
  // pointer taken at the start sees it open.
  Recreate(ds.get(), "SA_PRESENTER_FILES");
  EXPECT_EQ(playlist->IsOpen(), 1);
  // The block stayed with the test, since the data set had copied it on each accepted write, and
  // has to be freed here.
  block.Free();
}

}  // namespace
}  // namespace LWRunTimeEnvironement
