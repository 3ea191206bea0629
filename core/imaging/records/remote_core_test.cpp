/*
 * Checks the remote core record: its reset header, its display list with the selection kept beside
 * it, its lookups and the calibration sets built from it. MakeList packs entries into a control
 * block, UpdateDisplayList hands that block to the core, and the finders, selection readers and
 * BuildRemoteCalibs then work on what the core holds. A test on displays therefore calls MakeList,
 * then UpdateDisplayList, then the method it checks. The last test calls BuildCalibsOfDisplays
 * directly, with allocations made to fail.
 */
#include "core/imaging/records/remote_core.h"

#include "core/agents/allocation_failure_test_support.h"
#include "core/imaging/records/calib_records.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace lw {
namespace {

TEST(RemoteCore, StartsWithAResetHeaderAndRoomInItsArrays) {
  SLWRemoteCore core;
  EXPECT_EQ(core.header.bValid, 0);
  EXPECT_EQ(core.header.index, -1);
  EXPECT_EQ(core.header.interactionType, 44);
  for (int32_t index : core.header.indices) EXPECT_EQ(index, -1);
  EXPECT_EQ(core.headerSize, 752);
  EXPECT_EQ(core.tasks.capacity, 5u);
  EXPECT_EQ(core.tasks.data[4].requestKind, 39) << "task entries start with their defaults";
  EXPECT_EQ(core.codes.capacity, 5u);
  EXPECT_EQ(core.displayList.type, 0);
}

TEST(RemoteCore, ResetHeaderClearsEveryHeaderByteButTheNoneValues) {
  SLWRemoteCore core;
  // A nonzero pattern in the whole header makes a field that ResetHeader passes over show up in
  // the comparison. memcmp looks at padding bytes too, which is why expected is zeroed as raw
  // memory before its fields are set.
  std::memset(&core.header, 0x5A, sizeof(core.header));
  core.ResetHeader();
  SLWRemoteCoreHeader expected;
  std::memset(&expected, 0, sizeof(expected));
  expected.index = -1;
  expected.interactionType = 44;
  for (int32_t& index : expected.indices) index = -1;
  EXPECT_EQ(std::memcmp(&core.header, &expected, sizeof(expected)), 0);
  // headerSize lies outside the header, so the fill above did not touch it and the reset has to
  // leave it alone.
  EXPECT_EQ(core.headerSize, 752);
}

TEST(RemoteCore, ReleaseFreesArraysAndTheDisplayList) {
  SLWRemoteCore core;
  core.tasks.AddNew();
  core.codes.PushBack(12);
  ASSERT_EQ(CreateGUICtrlInitBuffer(&core.displayList, kGUICtrlTypeRemoteDisplays, nullptr, 0), 1);
  ASSERT_EQ(CreateGUICtrlWorkBuffer(&core.displayList, 420, nullptr), 1);
  core.Release();
  EXPECT_EQ(core.tasks.data, nullptr);
  EXPECT_EQ(core.codes.data, nullptr);
  EXPECT_EQ(core.displayList.initBuffer, nullptr);
  EXPECT_EQ(core.displayList.workBuffer, nullptr);
  core.Release();  // and again, as the destructor does
}

TEST(RemoteCore, HasDisplayListNeedsTheValidWordBothBuffersAndType34) {
  SLWRemoteCore core;
  EXPECT_EQ(core.HasDisplayList(), 0) << "empty list";
  core.header.bValid = 1;
  EXPECT_EQ(core.HasDisplayList(), 0);
  ASSERT_EQ(CreateGUICtrlInitBuffer(&core.displayList, kGUICtrlTypeRemoteDisplays, nullptr, 0), 1);
  EXPECT_EQ(core.HasDisplayList(), 0) << "a missing work buffer";
  ASSERT_EQ(CreateGUICtrlWorkBuffer(&core.displayList, 420, nullptr), 1);
  EXPECT_EQ(core.HasDisplayList(), 1);
  core.header.bValid = 0;
  EXPECT_EQ(core.HasDisplayList(), 0) << "the state word cleared";
  core.header.bValid = -7;
  EXPECT_EQ(core.HasDisplayList(), 1) << "any nonzero state word";
  // Both buffers and a nonzero bValid are in place here, so the type alone can turn the answer to
  // 0.
  core.displayList.type = 33;
  EXPECT_EQ(core.HasDisplayList(), 0) << "a type-33 list";
  core.displayList.type = kGUICtrlTypeRemoteDisplays;
  DestroyGUICtrlWorkBuffer(&core.displayList);
  EXPECT_EQ(core.HasDisplayList(), 0);
}

}  // namespace
}  // namespace lw

namespace lw {
namespace {

// Sets four fields and leaves the rest at the entry's defaults. The tests use width as a mark that
// tells which entry, or which state of it, a call gave back.
SLWRemoteDisplayEntry Entry(int32_t index, int32_t kind, int32_t selected, int32_t width = 0) {
  SLWRemoteDisplayEntry entry;
  entry.resID = index;
  entry.tKind = kind;
  entry.bSelected = selected;
  entry.width = width;
  return entry;
}

// Means "announce the vector's size". It differs from the counts the tests pass themselves (1, 2,
// 0x7FFFFFFF and -5), so those reach the block unchanged.
constexpr int32_t kAnnounceEntries = INT32_MIN;

// Gives the block a type-34 list of the entries; count overrides the announced count.
void MakeList(SLWUMA_GUICtrlData* block, const std::vector<SLWRemoteDisplayEntry>& entries,
              int32_t count = kAnnounceEntries) {
  // The count is the second word, at byte 4 of the init buffer. Three entries without an override
  // give {0, 3}.
  const int32_t init[2] = {
      0, count == kAnnounceEntries ? static_cast<int32_t>(entries.size()) : count};
  // A failed ASSERT returns from this helper only; the calling test is marked as failed but runs
  // on with the block as it is.
  ASSERT_EQ(CreateGUICtrlInitBuffer(block, kGUICtrlTypeRemoteDisplays, init, sizeof(init)), 1);
  // A block used before may still hold a work buffer, and with no entries nothing below would
  // replace it.
  DestroyGUICtrlWorkBuffer(block);
  if (!entries.empty()) {
    ASSERT_EQ(CreateGUICtrlWorkBuffer(block, entries.size() * sizeof(SLWRemoteDisplayEntry),
                                      entries.data()),
              1);
  }
}

// The block is the tests' own storage and needs freeing after each of them. bValid starts at 1
// because the selection readers give nothing for a node with 0 there.
struct RemoteCoreDisplays : ::testing::Test {
  SLWRemoteCore core;
  SLWUMA_GUICtrlData block;
  void SetUp() override { core.header.bValid = 1; }
  void TearDown() override { FreeGUICtrlData(&block); }
};

TEST_F(RemoteCoreDisplays, FindDisplayCopiesByIndexAndKindOrGivesTheEmptyEntry) {
  // Index 3 appears twice with different kinds, so a search by index alone would stop at width 800
  // instead of 900.
  MakeList(&block, {Entry(3, 0, 0, 800), Entry(3, 4, 0, 900), Entry(5, 0, 1, 1024)});
  ASSERT_EQ(core.UpdateDisplayList(&block), 1);
  SLWRemoteDisplayEntry out;
  EXPECT_EQ(core.FindDisplay(3, &out, 4), 1);
  EXPECT_EQ(out.width, 900);
  EXPECT_EQ(core.FindDisplay(5, &out, 0), 1);
  EXPECT_EQ(out.width, 1024);
  // A leftover value shows that a miss overwrites the caller's entry instead of leaving it as it
  // was.
  out.width = 77;
  EXPECT_EQ(core.FindDisplay(7, &out, 0), 0);
  EXPECT_EQ(out.resID, -1);
  EXPECT_EQ(out.width, 0);
  // Reading the entry as words checks the defaults by position: word 20, for example, starts at
  // byte 80.
  int32_t words[105];
  std::memcpy(words, &out, sizeof(out));
  EXPECT_EQ(words[3], -1);
  EXPECT_EQ(words[20], -1);
  EXPECT_EQ(words[6], 2);
  EXPECT_EQ(words[19], 39);
}

TEST_F(RemoteCoreDisplays, SelectionKeepsSelectedDisplaysOfKindZeroWithAnIndex) {
  // Entry 2 is not selected, entry 3 has kind 4 and the fourth has no index, which leaves entries
  // 1 and 4.
  MakeList(&block,
           {Entry(1, 0, 1), Entry(2, 0, 0), Entry(3, 4, 1), Entry(-1, 0, 1), Entry(4, 0, 1)});
  ASSERT_EQ(core.UpdateDisplayList(&block), 1);
  EXPECT_EQ(core.selectedCount, 2);
  SLWRemoteDisplayArray out;
  out.Init();
  ASSERT_EQ(core.CollectSelectedDisplays(&out), 1);
  ASSERT_EQ(out.count, 2);
  EXPECT_EQ(out[0].resID, 1);
  EXPECT_EQ(out[1].resID, 4);
  // The array still holds two entries from the call before, so a count of 2 shows that the copy
  // replaces them and does not append.
  ASSERT_EQ(core.CopySelectedDisplays(&out), 1);
  EXPECT_EQ(out.count, 2);
  core.header.bValid = 0;
  EXPECT_EQ(core.CollectSelectedDisplays(&out), 0) << "a node not in use";
  EXPECT_EQ(out.count, 0);
  core.displayList.type = 33;
  // The two readers differ here: CollectSelectedDisplays reports an unused node with 0, while
  // CopySelectedDisplays counts an empty result for another list type as success.
  EXPECT_EQ(core.CopySelectedDisplays(&out), 1) << "not a type-34 list";
  EXPECT_EQ(out.count, 0);
}

TEST_F(RemoteCoreDisplays, UpdateKeepsTheOtherSelectionsRefreshedFromTheNewList) {
  MakeList(&block, {Entry(1, 0, 1, 100), Entry(2, 0, 1, 200), Entry(3, 0, 1, 300)});
  ASSERT_EQ(core.UpdateDisplayList(&block), 1);
  // The selection is filled by hand, so that the second update has three entries to carry over.
  ASSERT_EQ(core.CollectSelectedDisplays(&core.selected), 1);
  ASSERT_EQ(core.selected.count, 3);
  // Display 2 disappeared, the others changed their width.
  MakeList(&block, {Entry(3, 0, 1, 333), Entry(1, 0, 1, 111)});
  ASSERT_EQ(core.UpdateDisplayList(&block), 1);
  ASSERT_EQ(core.selected.count, 2);
  // The order comes from the old selection (1, 3) and the contents from the new list, which names
  // display 3 first.
  EXPECT_EQ(core.selected[0].resID, 1);
  EXPECT_EQ(core.selected[0].width, 111);
  EXPECT_EQ(core.selected[1].resID, 3);
  EXPECT_EQ(core.selected[1].width, 333);
  EXPECT_EQ(core.selectedCount, 2);
}

TEST_F(RemoteCoreDisplays, ANodeNotInUseTakesItsNewListToo) {
  core.header.bValid = 0;
  core.selected.PushBack(Entry(1, 0, 1, 100));
  core.selected.PushBack(Entry(2, 0, 1, 200));
  MakeList(&block, {Entry(2, 0, 1, 222)});
  ASSERT_EQ(core.UpdateDisplayList(&block), 1);
  ASSERT_EQ(core.selected.count, 1);
  EXPECT_EQ(core.selected[0].width, 222);
}

TEST_F(RemoteCoreDisplays, AnUnusableListClearsTheListAndTheSelection) {
  MakeList(&block, {Entry(1, 0, 1)});
  ASSERT_EQ(core.UpdateDisplayList(&block), 1);
  ASSERT_EQ(core.CollectSelectedDisplays(&core.selected), 1);
  struct Case {
    const char* what;
    int32_t count;
    ELWUMA_GUICtrlTyp type;
  };
  // The work buffer holds one entry in each case. A count of 2 is one too many, and 0x7FFFFFFF
  // entries would need more bytes than 32 bits can count. The last case announces the true count,
  // which leaves the type as the sole reason to refuse.
  for (const Case& c : {Case{"a count the work buffer does not hold", 2, 34},
                        Case{"a count of 2^31 - 1", 0x7FFFFFFF, 34},
                        Case{"a negative count", -5, 34}, Case{"another type", 1, 33}}) {
    SCOPED_TRACE(c.what);
    MakeList(&block, {Entry(1, 0, 1)}, c.count);
    block.type = c.type;
    // The pass before emptied both the selection and the core's list, so they are filled again to
    // give this pass something to clear.
    core.selected.PushBack(Entry(1, 0, 1));
    ASSERT_EQ(CreateGUICtrlInitBuffer(&core.displayList, 34, nullptr, 0), 1);
    EXPECT_EQ(core.UpdateDisplayList(&block), 0);
    EXPECT_EQ(core.displayList.initBuffer, nullptr);
    EXPECT_EQ(core.selected.count, 0);
  }
  EXPECT_EQ(core.UpdateDisplayList(nullptr), 0);
}

TEST_F(RemoteCoreDisplays, ADisplayCountBeyondTheWorkBufferIsCutToWhatItHolds) {
  MakeList(&block, {Entry(1, 0, 1), Entry(2, 0, 1)});
  ASSERT_EQ(core.UpdateDisplayList(&block), 1);
  // Raised behind the node's back: the readers still stay inside the buffer.
  const int32_t count = 1000;
  // Byte 4 is the count word that MakeList wrote. The buffer still holds two entries, so the count
  // read back has to be 2 and not 1000.
  std::memcpy(core.displayList.initBuffer + 4, &count, 4);
  EXPECT_EQ(core.DisplayCount(), 2);
  SLWRemoteDisplayEntry out;
  EXPECT_EQ(core.FindDisplay(5, &out, 0), 0);
}

TEST_F(RemoteCoreDisplays, FindDisplayByStampTakesTheRunningCalibrationStartedThen) {
  lwos::SYSTEMTIME start{2026, 3, 0, 14, 9, 30, 5, 250};
  lwos::SYSTEMTIME other = start;
  other.wMilliseconds = 251;
  // Each of the first three entries misses one condition: entry 1 has kind 0, entry 2 started a
  // millisecond later and the third has no index. Only entry 3 meets them all.
  std::vector<SLWRemoteDisplayEntry> entries = {Entry(1, 0, 0), Entry(2, 4, 0), Entry(-1, 4, 0),
                                                Entry(3, 4, 0)};
  SetRemoteEntryTimeStamp(&entries[0], start);
  SetRemoteEntryTimeStamp(&entries[1], other);
  SetRemoteEntryTimeStamp(&entries[2], start);
  SetRemoteEntryTimeStamp(&entries[3], start);
  MakeList(&block, entries);
  ASSERT_EQ(core.UpdateDisplayList(&block), 1);
  lwos::FILETIME stamp{};
  ASSERT_TRUE(lwos::SystemTimeToFileTime(&start, &stamp));
  const SLWRemoteDisplayEntry* found = nullptr;
  ASSERT_EQ(core.FindDisplayByStamp(&found, stamp), 1);
  EXPECT_EQ(found->resID, 3);
  // The smallest step in the stamp is already a miss, and a miss also sets the caller's pointer to
  // null.
  stamp.dwLowDateTime += 1;
  EXPECT_EQ(core.FindDisplayByStamp(&found, stamp), 0);
  EXPECT_EQ(found, nullptr);
}

TEST(RemoteCore, TaskAndCodeLookups) {
  SLWRemoteCore core;
  SLWTaskEntry* first = core.tasks.AddNew();
  first->agentNumber = 11;
  first->secondId = 7;
  SLWTaskEntry* second = core.tasks.AddNew();
  second->agentNumber = 12;
  second->secondId = 8;
  core.codes.PushBack(4);
  core.codes.PushBack(38);
  SLWTaskEntry* entry = nullptr;
  EXPECT_EQ(core.FindTaskById(&entry, 8), 1);
  // The lookup gives the address of the array's own element, not of a copy.
  EXPECT_EQ(entry, &core.tasks[1]);
  EXPECT_EQ(core.FindTaskById(&entry, -1), 0) << "a negative id matches nothing";
  EXPECT_EQ(entry, nullptr);
  EXPECT_EQ(core.FindTaskByAgent(&entry, 11), 1);
  EXPECT_EQ(entry, &core.tasks[0]);
  // A start value other than -1 or 1 proves that the lookups write the index on a hit and on a
  // miss.
  int32_t index = 5;
  EXPECT_EQ(core.IndexOfTaskByAgent(&index, 12), 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(core.IndexOfTaskByAgent(&index, 13), 0);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(core.IndexOfCode(&index, 38), 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(core.IndexOfCode(&index, 39), 0) << "outside 0..38";
  EXPECT_EQ(index, -1);
}

SLWCalibCompound DisplayCompound(int32_t number, std::initializer_list<int32_t> displays) {
  SLWCalibCompound compound;
  compound.MethDesc.fExtCalib = kExtCalibDisplayCompound;
  compound.compoundID = number;
  int32_t i = 0;
  for (int32_t id : displays) {
    // The index moves on only in the second statement, so both fields land in the same slot. The
    // list must not be longer than ScatterCalibInfo.
    compound.ScatterCalibInfo[i].bSuitable = 1;
    compound.ScatterCalibInfo[i++].srcPrjInfo.resID = id;
  }
  return compound;
}

TEST_F(RemoteCoreDisplays, CalibrationsAreBuiltForCompoundsOfSelectedDisplaysOnly) {
  MakeList(&block, {Entry(1, 0, 1), Entry(2, 0, 1), Entry(3, 0, 0)});
  ASSERT_EQ(core.UpdateDisplayList(&block), 1);
  int32_t error = -1;
  // Having nothing to build still returns 1; the error value 1 is what tells it from a build that
  // made sets.
  EXPECT_EQ(core.BuildRemoteCalibs(&error), 1) << "no compounds";
  EXPECT_EQ(error, 1);
  core.compounds.PushBack(DisplayCompound(7, {1, 2}));
  // Display 3 is not selected, and one such display is enough to drop the whole compound although
  // display 2 is selected.
  core.compounds.PushBack(DisplayCompound(8, {2, 3}));
  core.compounds.PushBack(DisplayCompound(9, {2}));
  ASSERT_EQ(core.BuildRemoteCalibs(&error), 1);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(core.calibs.count, 2);
  EXPECT_EQ(core.calibs.head->compound.compoundID, 7);
  EXPECT_EQ(core.calibs.tail->compound.compoundID, 9);
  SLWExportCalib* found = nullptr;
  SLWDisplayIdArray ids;
  ids.Init();
  // Display 2 belongs to compounds 7 and 9. The first set in list order wins, and ids receives
  // both displays of that set.
  ASSERT_EQ(core.FindCalibByDisplay(&found, &ids, 2), 1);
  EXPECT_EQ(found, core.calibs.head);
  EXPECT_EQ(ids.count, 2);
  EXPECT_EQ(core.FindCalibByDisplay(&found, &ids, 3), 0);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(ids.count, 0);
  core.header.bValid = 0;
  EXPECT_EQ(core.BuildRemoteCalibs(&error), 0) << "a node not in use has no selection";
  EXPECT_EQ(error, 43);
  EXPECT_EQ(core.calibs.count, 0);
}

// Memory that runs out at any point of the build leaves no calibration set at all (error 43),
// never some of them.
TEST(RemoteCoreCalibs, AFailedBuildLeavesNoSetBehind) {
  const SLWCalibCompound compounds[] = {DisplayCompound(7, {1, 2}), DisplayCompound(9, {2})};
  SLWDisplayIdArray ids;
  ASSERT_EQ(ids.PushBack(1), 1);
  ASSERT_EQ(ids.PushBack(2), 1);
  int failures = 0;
  // Each pass lets one more allocation succeed, which moves the failure step by step through the
  // build until a pass gets through.
  for (uint64_t allowed = 0; allowed < 64; ++allowed) {
    SLWList<SLWExportCalib> calibs;
    int32_t error = -1;
    int built = 0;
    {
      // The inner block ends the forced failure before the checks below, which may allocate memory
      // themselves.
      testing_support::ScopedAllocationFailure failing(allowed);
      built = BuildCalibsOfDisplays(&calibs, compounds, 2, &ids, &error);
    }
    if (built == 1) {
      EXPECT_EQ(error, 0);
      EXPECT_EQ(calibs.count, 2) << allowed;
      break;
    }
    ++failures;
    EXPECT_EQ(error, 43);
    EXPECT_EQ(calibs.count, 0) << "after " << allowed << " allocations";
  }
  EXPECT_GE(failures, 2) << "a failure at the first and at the second set";
}

}  // namespace
}  // namespace lw
