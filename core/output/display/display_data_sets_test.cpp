// The display output data sets: catalogue numbers, the channels each serves, the change bits
// (also under concurrent readers), the copies of calibration states, and the frame registrations.
#include "core/output/display/display_data_sets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "core/agents/allocation_failure_test_support.h"
#include "core/agents/data_set_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using testing::DataSetTest;
using testing::TestAgent;

// Fixture that gives a test one display data set and two agents. The channels answer differently
// to the agent that owns the set and to another one, so each test passes either owner.get() or
// other.get() as the caller.
class DisplayDataSetTest : public DataSetTest {
 protected:
  std::unique_ptr<TestAgent> owner = MakeAgent("IA_DXDISPLAY");
  std::unique_ptr<TestAgent> other = MakeAgent("SA_CORRECTION");

  // The owner agent is fixed here, so a test chooses just the class, the name and the owner-only
  // flag. The display set runs with flag 0, the content time set with 1.
  template <typename T>
  std::unique_ptr<T> Make(const char* name, int32_t ownerOnly = 0) {
    return MakeDataSet<T>(owner.get(), name, ownerOnly);
  }

  // Reads with a null agent, so looking at the word does not count as the owner's read and clears
  // nothing; tests can call it repeatedly between steps. The odd start value makes a read that
  // stores nothing stand out from a status of 0.
  static uint32_t Status(CLWDataSet* dataSet) {
    uint32_t status = 0xdeadbeef;
    EXPECT_EQ(dataSet->ReadChannel(kChannelStatus, &status, nullptr), 1);
    return status;
  }

  // Has to stay below owner: members are initialised in declaration order, and Make uses
  // owner.get(). Destruction runs in reverse, so the data set goes before the agents.
  std::unique_ptr<CLWDS_DxDisplay> display = Make<CLWDS_DxDisplay>("IA_DXDISPLAY");
};

// A state with requests, words and a calibration image.
void FillState(SLWDisplayCalibState* state) {
  // These values differ from those of a reset state, whose requests are 7 and whose calibId is 0.
  // A test can therefore tell a copied state from a reset one.
  state->fChanged = 0x5;
  state->tSource = 11;
  state->fImage = 0x30;
  state->calibId = 99;
  lw::SLWImageDesc desc;
  desc.Width = 4;
  desc.Height = 2;
  desc.ChnPerPx = 1;
  desc.BitPerPx = 8;
  // One channel of 8 bits at width 4 gives 4 bytes per line, and two lines give the 8 bytes of the
  // plane. The sizes must be changed together.
  desc.BytPerLn = 4;
  desc.BytPerBm = 8;
  desc.tImage = 3;
  desc.tDesired = 1;
  ASSERT_EQ(lw::SLWImage::Create(&state->image, &desc, 1), 1);
}

TEST_F(DisplayDataSetTest, EachClassHasItsCatalogueNumberAndAnswersMinusOneOffItsChannels) {
  struct Case {
    CLWDataSet* dataSet;
    const char* className;
    std::span<const LWDataSetChannel> served;
  };
  auto timeSync = Make<CLWDS_CntTimeSync>("IA_DXDISPLAY_CNTTMSYNC", 1);
  const Case cases[] = {{display.get(), "CLWDS_DxDisplay", DxDisplayChannels()},
                        {timeSync.get(), "CLWDS_CntTimeSync", CntTimeSyncChannels()}};
  // A real, aligned buffer is passed for the channels a class does not serve, so the -1 must come
  // from the channel number and not from a missing pointer.
  alignas(8) uint8_t buffer[4096] = {};
  for (const Case& c : cases) {
    const SLWDataSetClassInfo* info = FindDataSetClass(c.dataSet->type);
    ASSERT_NE(info, nullptr) << c.className;
    EXPECT_STREQ(info->className, c.className);
    const std::set<LWDataSetChannel> served(c.served.begin(), c.served.end());
    for (LWDataSetChannel channel = 0; channel < 256; ++channel) {
      if (served.count(channel) != 0) {
        // A served channel also answers -1 when a read has no destination. Writing null is not
        // tried here, because on many served channels that is a valid reset and would change the
        // set.
        EXPECT_EQ(c.dataSet->ReadChannel(channel, nullptr, owner.get()), -1)
            << c.className << " read " << channel << " without destination";
        continue;
      }
      EXPECT_EQ(c.dataSet->ReadChannel(channel, buffer, owner.get()), -1)
          << c.className << " read " << channel;
      EXPECT_EQ(c.dataSet->WriteChannel(channel, buffer, owner.get()), -1)
          << c.className << " write " << channel;
    }
  }
  EXPECT_EQ(display->type, 4);
  EXPECT_EQ(timeSync->type, 12);
}

TEST_F(DisplayDataSetTest, AnotherAgentsWriteSetsTheBitAndOnlyTheOwnersReadClearsIt) {
  struct Case {
    LWDataSetChannel channel;
    uint32_t bit;
  };
  // Scratch space for the channels that copy plain words. A calibration state owns an image, so
  // its channels need the constructed object below instead of raw bytes.
  alignas(8) uint8_t words[1024] = {};
  SLWDisplayCalibState state;  // the calibration channels copy into a state
  for (const Case& c : {Case{15, 0x800}, Case{30, 0x2000}, Case{102, 0x4000}, Case{104, 0x1},
                        Case{105, 0x2}, Case{106, 0x8}, Case{115, 0x400}}) {
    // The range test relies on the numbers of the three state channels lying next to each other,
    // with no channel of another kind between them.
    void* buffer = c.channel >= kChannelCalibStateA && c.channel <= kChannelCalibStateC
                       ? static_cast<void*>(&state)
                       : static_cast<void*>(words);
    // Writing the status channel without data zeroes the word, so a bit left by the previous case
    // cannot be mistaken for this one's.
    ASSERT_EQ(display->WriteChannel(kChannelStatus, nullptr, owner.get()), 1);
    // The null write resets the channel's content but still counts as a write: the same call sets
    // the bit when the other agent makes it two steps later.
    EXPECT_EQ(display->WriteChannel(c.channel, nullptr, owner.get()), 1) << c.channel;
    EXPECT_EQ(Status(display.get()), 0u) << "the owner's own write sets nothing: " << c.channel;
    EXPECT_EQ(display->WriteChannel(c.channel, nullptr, other.get()), 1) << c.channel;
    EXPECT_EQ(Status(display.get()), c.bit) << c.channel;
    EXPECT_EQ(display->ReadChannel(c.channel, buffer, other.get()), 1) << c.channel;
    EXPECT_EQ(Status(display.get()), c.bit) << "another reader keeps the bit: " << c.channel;
    EXPECT_EQ(display->ReadChannel(c.channel, buffer, owner.get()), 1) << c.channel;
    EXPECT_EQ(Status(display.get()), 0u) << "the owner's read clears it: " << c.channel;
  }
  // The state record is the owner's alone and carries no bit.
  const SLWDisplayStateRecord record{{1, 2, 3, 4, 5}};
  // The answers differ in meaning: 0 is a refusal because of who calls, while -1 stands for an
  // unserved channel or a failed operation. A refused write must leave the stored record as it
  // was, hence the check of its first word.
  EXPECT_EQ(display->WriteChannel(kChannelDisplayState, &record, other.get()), 0);
  EXPECT_EQ(display->stateRecord.words[0], 0);
  EXPECT_EQ(display->WriteChannel(kChannelDisplayState, &record, owner.get()), 1);
  EXPECT_EQ(display->stateRecord.words[4], 5);
  EXPECT_EQ(Status(display.get()), 0u);
  // Any writer may set the status word.
  const uint32_t value = 0x123;
  EXPECT_EQ(display->WriteChannel(kChannelStatus, &value, other.get()), 1);
  EXPECT_EQ(Status(display.get()), 0x123u);
}

TEST_F(DisplayDataSetTest, ConcurrentSharedReadersLoseNoBit) {
  // The owner keeps clearing bit 0x1 (reading state A) while two other readers each take a state
  // to edit once per round, which sets their bits. A clear that is not one atomic operation
  // would now and then wipe a bit set in between.
  constexpr int kRounds = 3000;
  std::atomic<bool> stop{false};
  std::atomic<int> ownerRound{0};
  // Three parties: this thread and the two editors. The owner thread stays outside, so its clears
  // fall at arbitrary moments within a round, which is what the test needs.
  std::barrier sync(3);
  std::thread ownerThread([&] {
    SLWDisplayCalibState copy;
    while (!stop.load()) {
      display->ReadChannel(kChannelCalibStateA, &copy, owner.get());
      ownerRound.fetch_add(1);
    }
  });
  // Each round has three meeting points: the first starts both edits together, the second says
  // both are done, and the third holds the editors until the main thread has checked and rearmed
  // the word. The main loop must make the same number of waits, or a thread would block for good.
  auto editor = [&](LWDataSetChannel channel) {
    for (int round = 0; round < kRounds; ++round) {
      sync.arrive_and_wait();
      void* address = nullptr;
      display->ReadChannel(channel, &address, other.get());
      sync.arrive_and_wait();
      sync.arrive_and_wait();
    }
  };
  std::thread editB(editor, kChannelCalibStateBEdit);
  std::thread editC(editor, kChannelCalibStateCEdit);
  int lost = 0;
  for (int round = 0; round < kRounds; ++round) {
    sync.arrive_and_wait();
    sync.arrive_and_wait();
    // 0xA is 0x2 for state B plus 0x8 for state C. Bit 0x1 is left out, since the owner may or may
    // not have cleared it by now.
    if ((Status(display.get()) & 0xA) != 0xA) ++lost;
    // The store replaces the whole word, so 0x2 and 0x8 are gone and the next round must set them
    // anew. It cannot wipe a fresh edit because both editors are still waiting at the third
    // meeting point.
    display->fStatus.store(0x1);  // the owner has something to clear in the next round
    sync.arrive_and_wait();
  }
  stop.store(true);
  editB.join();
  editC.join();
  ownerThread.join();
  EXPECT_EQ(lost, 0) << "rounds in which a set bit was lost";
  // Without a single owner read there would have been no clear to race with, and zero lost bits
  // would prove nothing.
  EXPECT_GT(ownerRound.load(), 0);
}

TEST_F(DisplayDataSetTest, CopiesForOtherAgentsCarryNoRequests) {
  SLWDisplayCalibState state;
  FillState(&state);
  ASSERT_EQ(display->WriteChannel(kChannelCalibStateA, &state, owner.get()), 1);
  SLWDisplayCalibState copy;
  ASSERT_EQ(display->ReadChannel(kChannelCalibStateA, &copy, other.get()), 1);
  EXPECT_EQ(copy.fChanged, 0u);
  EXPECT_EQ(copy.fImage, 0u);
  EXPECT_EQ(copy.tSource, 11);
  EXPECT_EQ(copy.calibId, 99);
  EXPECT_EQ(copy.image.planes.Count(), 1) << "a deep copy";
  // The planes must be at different addresses; a shared plane would let the reader change or free
  // the image of the stored state.
  EXPECT_NE(copy.image.planes[0], display->calibA.image.planes[0]);
  EXPECT_EQ(display->calibA.fChanged, 0x5u) << "the state itself keeps its requests";
  // The same stored state read by its owner keeps 0x5 and 0x30: the requests are taken out of the
  // copy handed to another agent, not out of calibA.
  ASSERT_EQ(display->ReadChannel(kChannelCalibStateA, &copy, owner.get()), 1);
  EXPECT_EQ(copy.fChanged, 0x5u);
  EXPECT_EQ(copy.fImage, 0x30u);

  // Another agent taking state B to edit marks it and starts it without requests; the owner's
  // next look clears the mark.
  ASSERT_EQ(display->WriteChannel(kChannelCalibStateB, &state, owner.get()), 1);
  void* address = nullptr;
  ASSERT_EQ(display->ReadChannel(kChannelCalibStateBEdit, &address, other.get()), 1);
  // The edit channel hands out the member itself, not a copy. That is why the requests are cleared
  // in calibB here, whereas the copying read above left calibA's in place.
  EXPECT_EQ(address, &display->calibB);
  EXPECT_EQ(Status(display.get()), kDxCalibStateBChanged);
  EXPECT_EQ(display->calibB.fChanged, 0u);
  EXPECT_EQ(display->calibB.fImage, 0u);
  EXPECT_EQ(display->calibB.calibId, 99);
  ASSERT_EQ(display->ReadChannel(kChannelCalibStateBEdit, &address, owner.get()), 1);
  EXPECT_EQ(Status(display.get()), 0u);
  // The plain address channels touch neither bits nor requests.
  display->calibC.fChanged = 3;
  // Each pass overwrites address, so the check after the loop sees the last channel's answer,
  // state C.
  for (LWDataSetChannel channel :
       {kChannelCalibStateAAddress, kChannelCalibStateBAddress, kChannelCalibStateCAddress}) {
    ASSERT_EQ(display->ReadChannel(channel, &address, other.get()), 1);
  }
  EXPECT_EQ(address, &display->calibC);
  EXPECT_EQ(display->calibC.fChanged, 3u);
  EXPECT_EQ(Status(display.get()), 0u);
  // A write without data resets a state: requests 7 again.
  ASSERT_EQ(display->WriteChannel(kChannelCalibStateB, nullptr, other.get()), 1);
  // A reset state is not all zeros: its requests return to kContentResetChanges while its id goes
  // back to 0.
  EXPECT_EQ(display->calibB.fChanged, kContentResetChanges);
  EXPECT_EQ(display->calibB.calibId, 0);
}

TEST_F(DisplayDataSetTest, ResetsWithoutDataFollowTheirChannels) {
  // The render state returns to the block of the current display parameters, not to zeros.
  lw::SLWDxDisplayParam param;
  // The parameters must be written before the render state is reset, because the reset takes its
  // values from their viewParams. With 3 and 1.5 stored there, a reset to zeros would fail the
  // checks below.
  param.viewParams.iPlaneFlag = 3;
  param.viewParams.fWords[21] = 1.5f;
  ASSERT_EQ(display->WriteChannel(kChannelDxDisplayParam, &param, owner.get()), 1);
  ASSERT_EQ(display->WriteChannel(kChannelRenderState, nullptr, owner.get()), 1);
  lw::SLWDxRenderState state{};
  ASSERT_EQ(display->ReadChannel(kChannelRenderState, &state, owner.get()), 1);
  EXPECT_EQ(state.iPlaneFlag, 3);
  EXPECT_EQ(state.fWords[21], 1.5f);

  SLWDisplayViewRecord view;
  view.initial.iDisplay = 2;
  view.initial.iWords[5] = 9;
  ASSERT_EQ(display->WriteChannel(kChannelDisplayView, &view, owner.get()), 1);
  ASSERT_EQ(display->WriteChannel(kChannelDisplayView, nullptr, owner.get()), 1);
  SLWDisplayViewRecord read;
  // Preset to 5 so that the 0 expected below can come only from the read and not from the record's
  // own initial value.
  read.initial.iWords[5] = 5;
  ASSERT_EQ(display->ReadChannel(kChannelDisplayView, &read, owner.get()), 1);
  EXPECT_EQ(read.initial.iDisplay, -1);
  EXPECT_EQ(read.initial.iWords[5], 0);

  // The claim is written and reset by the other agent, so unlike the state record it is not
  // reserved for the owner.
  const SLWRenderClaim claim{{1, 7}};
  ASSERT_EQ(display->WriteChannel(kChannelRenderClaim, &claim, other.get()), 1);
  EXPECT_EQ(display->renderClaim.words[1], 7);
  ASSERT_EQ(display->WriteChannel(kChannelRenderClaim, nullptr, other.get()), 1);
  EXPECT_EQ(display->renderClaim.words[0], 0);

  param.outputWidth = 1234;
  ASSERT_EQ(display->WriteChannel(kChannelDxDisplayParam, &param, owner.get()), 1);
  ASSERT_EQ(display->WriteChannel(kChannelDxDisplayParam, nullptr, owner.get()), 1);
  // Compared with a freshly constructed record: a null write restores the defaults of the type,
  // and the 5000 below shows that these are not simply zeros.
  EXPECT_EQ(display->dxParam.outputWidth, lw::SLWDxDisplayParam{}.outputWidth);
  EXPECT_EQ(display->dxParam.tmOutAccessDefault, 5000);
}

TEST_F(DisplayDataSetTest, RegistrationsReplaceAndRemoveAndStayInStep) {
  // The arrays just supply distinct addresses to serve as handles; their contents are not used.
  int events[8];
  int targets[8];
  SLWDisplayRegistration entry{other.get(), &events[0], &targets[0]};
  // Only for the writer itself, with both handles.
  EXPECT_EQ(display->WriteChannel(kChannelRegistration, &entry, owner.get()), 0);
  for (SLWDisplayRegistration bad : {SLWDisplayRegistration{other.get(), nullptr, &targets[0]},
                                     SLWDisplayRegistration{other.get(), &events[0], nullptr}}) {
    EXPECT_EQ(display->WriteChannel(kChannelRegistration, &bad, other.get()), 0);
  }
  EXPECT_EQ(display->vAgents.Count(), 0);
  EXPECT_EQ(display->WriteChannel(kChannelRegistration, nullptr, other.get()), 0)
      << "no registration to remove";

  ASSERT_EQ(display->WriteChannel(kChannelRegistration, &entry, other.get()), 1);
  // Same agent, new handles: slot 0 is overwritten in place, so the count stays 1 and both handle
  // lists show index 1 of the arrays.
  entry = {other.get(), &events[1], &targets[1]};
  ASSERT_EQ(display->WriteChannel(kChannelRegistration, &entry, other.get()), 1);
  ASSERT_EQ(display->vAgents.Count(), 1) << "a second registration replaces the first";
  EXPECT_EQ(display->vEvents[0], &events[1]);
  EXPECT_EQ(display->vRenderTargets[0], &targets[1]);

  const SLWDisplayRegistration own{owner.get(), &events[2], &targets[2]};
  ASSERT_EQ(display->WriteChannel(kChannelRegistration, &own, owner.get()), 1);
  DisplayWordArray copy;
  // The copy channel fills the caller's own array, while the address channels below return the
  // live lists. The owner's entry came second, so it is found at index 1.
  ASSERT_EQ(display->ReadChannel(kChannelFrameEventsCopy, &copy, other.get()), 1);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy[1], &events[2]);
  void* address = nullptr;
  ASSERT_EQ(display->ReadChannel(kChannelRenderTargetsAddress, &address, other.get()), 1);
  EXPECT_EQ(address, &display->vRenderTargets);
  ASSERT_EQ(display->ReadChannel(kChannelFrameEventsAddress, &address, other.get()), 1);
  EXPECT_EQ(address, &display->vEvents);

  // Removing the first entry keeps the owner's entry whole in all three lists.
  ASSERT_EQ(display->WriteChannel(kChannelRegistration, nullptr, other.get()), 1);
  ASSERT_EQ(display->vAgents.Count(), 1);
  EXPECT_EQ(display->vAgents[0], owner.get());
  // The three lists are tied together by index. Removing entry 0 moves the owner's entry from 1 to
  // 0 in each of them; if one list were missed, an agent would be paired with another's event or
  // target.
  EXPECT_EQ(display->vEvents[0], &events[2]);
  EXPECT_EQ(display->vRenderTargets[0], &targets[2]);

  // Channel 121: the owner drops an agent's registrations; nobody else may.
  ASSERT_EQ(display->WriteChannel(kChannelDropAgent, owner.get(), other.get()), 0);
  EXPECT_EQ(display->vAgents.Count(), 1);
  ASSERT_EQ(display->WriteChannel(kChannelDropAgent, owner.get(), owner.get()), 1);
  EXPECT_EQ(display->vAgents.Count(), 0);
  EXPECT_EQ(display->vEvents.Count(), 0);
  EXPECT_EQ(display->vRenderTargets.Count(), 0);
}

TEST_F(DisplayDataSetTest, AFailedAppendUndoesTheOthersAndAFailedCopyReportsIt) {
  int events[8];
  int targets[8];
  std::vector<std::unique_ptr<TestAgent>> agents;
  // Five entries must exactly fill the agent list. With room to spare the sixth append would
  // succeed without allocating, and the failure below would not occur. Each entry needs its own
  // agent, since a second registration by the same one replaces the first.
  for (int i = 0; i < 5; ++i) {
    agents.push_back(MakeAgent("SA_REGISTERED"));
    const SLWDisplayRegistration entry{agents.back().get(), &events[i], &targets[i]};
    ASSERT_EQ(display->WriteChannel(kChannelRegistration, &entry, agents.back().get()), 1);
  }
  // The first two lists have room; the agent list must grow and cannot.
  ASSERT_EQ(display->vRenderTargets.Reserve(10), 1);
  ASSERT_EQ(display->vEvents.Reserve(10), 1);
  const SLWDisplayRegistration entry{other.get(), &events[5], &targets[5]};
  int result = 0;
  {
    // Allocation fails only inside this block, so the assertions and the retry after it can
    // allocate normally.
    lw::testing_support::ScopedAllocationFailure failure;
    result = display->WriteChannel(kChannelRegistration, &entry, other.get());
  }
  EXPECT_EQ(result, -1);
  // The target and event lists had room for a sixth entry, so counts of 6, 6 and 5 would mean that
  // the append was not undone and the indexes no longer match.
  EXPECT_EQ(display->vAgents.Count(), 5);
  EXPECT_EQ(display->vEvents.Count(), 5);
  EXPECT_EQ(display->vRenderTargets.Count(), 5);
  // The same entry now goes in at index 5 in step, which shows that the failed attempt left
  // nothing behind that blocks or shifts it.
  ASSERT_EQ(display->WriteChannel(kChannelRegistration, &entry, other.get()), 1);
  EXPECT_EQ(display->vEvents[5], &events[5]);
  EXPECT_EQ(display->vAgents[5], other.get());

  DisplayWordArray copy;
  {
    lw::testing_support::ScopedAllocationFailure failure;
    result = display->ReadChannel(kChannelFrameEventsCopy, &copy, other.get());
  }
  EXPECT_EQ(result, -1);
  lw::SLWArray<int64_t> wrongSize;
  // The array is declared for 8-byte items but says 4, so its stated element size does not fit the
  // list to be copied.
  wrongSize.elementSize = 4;
  EXPECT_EQ(display->ReadChannel(kChannelFrameEventsCopy, &wrongSize, other.get()), -1)
      << "an array of another element size";
}

TEST_F(DisplayDataSetTest, AFailedStateCopyGivesMinusOneAndLeavesTheTargetEmpty) {
  SLWDisplayCalibState state;
  FillState(&state);
  int result = 0;
  {
    lw::testing_support::ScopedAllocationFailure failure;
    // Written by the other agent on purpose: the owner's write would set no bit even on success,
    // and the status check below would prove nothing.
    result = display->WriteChannel(kChannelCalibStateB, &state, other.get());
  }
  EXPECT_EQ(result, -1);
  // The state's id is 99, so 0 shows that a copy broken off at the image does not leave the plain
  // fields half taken over.
  EXPECT_EQ(display->calibB.calibId, 0);
  EXPECT_EQ(display->calibB.fChanged, kContentResetChanges);
  EXPECT_EQ(Status(display.get()), 0u) << "a failed write marks nothing";
  ASSERT_EQ(display->WriteChannel(kChannelCalibStateB, &state, other.get()), 1);
  SLWDisplayCalibState copy;
  {
    lw::testing_support::ScopedAllocationFailure failure;
    // The failing side is now the reader's own copy. It too must end up empty, with neither the id
    // nor a plane kept from the part that worked.
    result = display->ReadChannel(kChannelCalibStateB, &copy, owner.get());
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(copy.calibId, 0);
  EXPECT_EQ(copy.image.planes.Count(), 0);
}

TEST_F(DisplayDataSetTest, CorrectionEntriesAreCopiedAndTheirAddressMarksThem) {
  lw::SLWMaskLayerList entries;
  entries.PushBack(new lw::SLWMaskLayer);
  entries.PushBack(new lw::SLWMaskLayer);
  ASSERT_EQ(display->WriteChannel(kChannelCorrectionEntries, &entries, other.get()), 1);
  EXPECT_EQ(display->corrections.count, 2);
  EXPECT_EQ(Status(display.get()), kDxCorrectionsChanged);
  void* address = nullptr;
  ASSERT_EQ(display->ReadChannel(kChannelCorrectionEntriesAddress, &address, owner.get()), 1);
  EXPECT_EQ(address, &display->corrections);
  EXPECT_EQ(Status(display.get()), 0u);
  // The bit is set as soon as the address is handed out, before anything is changed, because the
  // data set cannot see edits made through the pointer.
  ASSERT_EQ(display->ReadChannel(kChannelCorrectionEntriesAddress, &address, other.get()), 1);
  EXPECT_EQ(Status(display.get()), kDxCorrectionsChanged) << "another agent edits in place";
  ASSERT_EQ(display->WriteChannel(kChannelCorrectionEntries, nullptr, owner.get()), 1);
  EXPECT_EQ(display->corrections.count, 0);
}

TEST_F(DisplayDataSetTest, ReleaseReturnsEveryChannelToItsInitialValue) {
  int event = 0;
  int target = 0;
  const SLWDisplayRegistration entry{other.get(), &event, &target};
  ASSERT_EQ(display->WriteChannel(kChannelRegistration, &entry, other.get()), 1);
  SLWDisplayCalibState state;
  FillState(&state);
  ASSERT_EQ(display->WriteChannel(kChannelCalibStateC, &state, other.get()), 1);
  const SLWRenderClaim claim{{1, 7}};
  ASSERT_EQ(display->WriteChannel(kChannelRenderClaim, &claim, other.get()), 1);
  // These fields are set directly, past the channels, so they mark no change bit. The bits checked
  // below come from the other agent's writes above.
  display->dxParam.outputWidth = 77;
  display->renderState.iPlaneFlag = 4;
  display->stateRecord.words[2] = 8;
  display->viewRecord.initial.iDisplay = 3;
  // Makes sure there is something to clear; with a status of 0 here the check after Release would
  // pass by itself.
  ASSERT_NE(Status(display.get()), 0u);
  EXPECT_EQ(display->Release(), 1);
  EXPECT_EQ(display->fStatus.load(), 0u);
  EXPECT_EQ(display->vAgents.Count(), 0);
  EXPECT_EQ(display->vEvents.Count(), 0);
  EXPECT_EQ(display->vRenderTargets.Count(), 0);
  // The initial values differ by field: the requests return to the reset value, the view's display
  // to -1, the width to its type's default and the others to 0.
  EXPECT_EQ(display->calibC.fChanged, kContentResetChanges);
  EXPECT_EQ(display->calibC.calibId, 0);
  EXPECT_EQ(display->renderClaim.words[0], 0);
  EXPECT_EQ(display->dxParam.outputWidth, lw::SLWDxDisplayParam{}.outputWidth);
  EXPECT_EQ(display->renderState.iPlaneFlag, 0);
  EXPECT_EQ(display->stateRecord.words[2], 0);
  EXPECT_EQ(display->viewRecord.initial.iDisplay, -1);
}

TEST_F(DisplayDataSetTest, ContentTimeIsCopiedAndItsStatusIsTheOwners) {
  auto timeSync = Make<CLWDS_CntTimeSync>("IA_DXDISPLAY_CNTTMSYNC", 1);
  const int32_t time[2] = {0x10, 0x20};
  ASSERT_EQ(timeSync->WriteChannel(kChannelContentTime, time, owner.get()), 1);
  int32_t read[2] = {};
  ASSERT_EQ(timeSync->ReadChannel(kChannelContentTime, read, other.get()), 1);
  EXPECT_EQ(read[0], 0x10);
  EXPECT_EQ(read[1], 0x20);
  // The array still holds 0x20 from the read before, so the 0 below shows that the null write
  // cleared the time and that the read delivered it.
  ASSERT_EQ(timeSync->WriteChannel(kChannelContentTime, nullptr, owner.get()), 1);
  ASSERT_EQ(timeSync->ReadChannel(kChannelContentTime, read, other.get()), 1);
  EXPECT_EQ(read[1], 0);

  const uint32_t value = 6;
  // The display set takes a status word from the other agent; this one refuses it with 0 and keeps
  // the old word.
  EXPECT_EQ(timeSync->WriteChannel(kChannelStatus, &value, other.get()), 0);
  EXPECT_EQ(Status(timeSync.get()), 0u);
  EXPECT_EQ(timeSync->WriteChannel(kChannelStatus, &value, owner.get()), 1);
  EXPECT_EQ(Status(timeSync.get()), 6u);
  // This set answers the drop channel by the same rule as the display set: 0 for the other agent,
  // 1 for the owner, although nothing was registered here.
  EXPECT_EQ(timeSync->WriteChannel(kChannelDropAgent, other.get(), other.get()), 0);
  EXPECT_EQ(timeSync->WriteChannel(kChannelDropAgent, other.get(), owner.get()), 1);
  EXPECT_EQ(timeSync->Release(), 1);
  EXPECT_EQ(timeSync->fStatus.load(), 0u);
  // Only the owner can take the data set for writing once it runs.
  int error = 0;
  // A separate set is started, since the one above has already been released.
  auto running = Make<CLWDS_CntTimeSync>("IA_DXDISPLAY_CNTTMSYNC", 1);
  ASSERT_EQ(running->Start(&error), 1);
  EXPECT_EQ(running->Lock(true, other.get(), testing::kTestTimeout), -2);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
