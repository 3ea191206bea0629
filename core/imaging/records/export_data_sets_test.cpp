// The export data sets: catalogue numbers and the channels each serves, values read fresh, after
// a write without data and after release, deep copies of control data and lists.
#include "core/imaging/records/export_data_sets.h"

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

using ExportDataSetTest = testing::OwnedDataSetTest;

TEST_F(ExportDataSetTest, EachClassHasItsCatalogueNumberAndAnswersOffItsChannels) {
  auto commerce = MakeDataSet<CLWDS_CalibCommerce>(owner.get(), "SA_EXPORT");
  ExpectServedChannels(commerce.get(), "CLWDS_CalibCommerce", owner.get(), {1, 81, 82, 98},
                       {1, 81, 98});
  // The task answers 0, not -1, for a write of a channel it does not serve.
  auto task = MakeDataSet<CLWDS_CalibCommerceTask>(owner.get(), "PA_TASK");
  ExpectServedChannels(task.get(), "CLWDS_CalibCommerceTask", owner.get(),
                       {81, 82, 177, 178, 195, 196}, {81, 177, 195}, 0);
  auto helper = MakeDataSet<CLWDS_CalibCommerceTaskHlp>(owner.get(), "PA_TASK_HLP");
  ExpectServedChannels(helper.get(), "CLWDS_CalibCommerceTaskHlp", owner.get(), {1, 98}, {1, 98});
}

// Each set runs through three passes. A pass first expects the fresh values and then overwrites
// them, so it checks the reset that ended the pass before it.
TEST_F(ExportDataSetTest, CommandAndProgressFreshAfterAWriteWithoutDataAndAfterRelease) {
  std::unique_ptr<CLWDataSet> sets[] = {
      MakeDataSet<CLWDS_CalibCommerce>(owner.get(), "SA_EXPORT"),
      MakeDataSet<CLWDS_CalibCommerceTaskHlp>(owner.get(), "PA_TASK_HLP")};
  for (auto& ds : sets) {
    // Pass 0 sees a newly made set, pass 1 one written without data and pass 2 one that went
    // through Recreate.
    for (int pass = 0; pass < 3; ++pass) {
      // Zeros differ from the expected -1, 7, 100 and 10, so a read that answered 1 without
      // filling the buffers would fail the checks.
      int32_t command[2] = {0, 0};
      int32_t progress[4] = {};
      ASSERT_EQ(ds->ReadChannel(kChannelCommandCode, command, other.get()), 1);
      ASSERT_EQ(ds->ReadChannel(kChannelProgress, progress, other.get()), 1);
      EXPECT_EQ(command[0], -1) << "pass " << pass;
      EXPECT_EQ(command[1], 7);
      EXPECT_EQ(std::vector<int32_t>(progress, progress + 4), (std::vector<int32_t>{100, 0, 10, 0}))
          << "pass " << pass;
      // These values differ from the fresh ones; without them the next pass could not tell a reset
      // from a write that never arrived.
      const int32_t newCommand[2] = {3, 1};
      const int32_t newProgress[4] = {10, 0, 1, 4};
      ASSERT_EQ(ds->WriteChannel(kChannelCommandCode, newCommand, other.get()), 1);
      ASSERT_EQ(ds->WriteChannel(kChannelProgress, newProgress, other.get()), 1);
      ASSERT_EQ(ds->ReadChannel(kChannelCommandCode, command, other.get()), 1);
      ASSERT_EQ(ds->ReadChannel(kChannelProgress, progress, other.get()), 1);
      EXPECT_EQ(command[0], 3);
      EXPECT_EQ(progress[3], 4);
      if (pass == 0) {
        ASSERT_EQ(ds->WriteChannel(kChannelCommandCode, nullptr, other.get()), 1);
        ASSERT_EQ(ds->WriteChannel(kChannelProgress, nullptr, other.get()), 1);
      } else if (pass == 1) {
        Recreate(ds.get(), "SA_EXPORT");
      }
    }
  }
}

// Three blocks take part: the test's own, the one held inside the set and a copy read back. Each
// needs its own work buffer, since they are freed at different moments.
TEST_F(ExportDataSetTest, RequestBlocksAreCopiedDeepAndFreedWithoutData) {
  std::unique_ptr<CLWDataSet> sets[] = {
      MakeDataSet<CLWDS_CalibCommerce>(owner.get(), "SA_EXPORT"),
      MakeDataSet<CLWDS_CalibCommerceTask>(owner.get(), "PA_TASK")};
  for (auto& ds : sets) {
    lw::SLWUMA_GUICtrlData block;
    FillCtrlBlock(&block, 21, 0x42, 64);
    ASSERT_EQ(ds->WriteChannel(kChannelExportRequest, &block, other.get()), 1);
    // This will point at the set's own record, not at a copy, so the checks further down see later
    // writes and the release through it without reading the address again.
    lw::SLWUMA_GUICtrlData* held = nullptr;
    ASSERT_EQ(ds->ReadChannel(kChannelExportRequestAddress, &held, nullptr), 1);
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held->workBuffer, block.workBuffer) << "a deep copy";
    EXPECT_EQ(held->workSize, 64u);
    // Index 63 is the last of the 64 bytes, so a copy that stopped short would show here.
    EXPECT_EQ(held->workBuffer[63], 0x42);
    lw::SLWUMA_GUICtrlData copy;
    ASSERT_EQ(ds->ReadChannel(kChannelExportRequest, &copy, nullptr), 1);
    EXPECT_EQ(copy.type, 21);
    EXPECT_NE(copy.workBuffer, held->workBuffer);
    EXPECT_EQ(copy.workBuffer[0], 0x42);
    // The copy owns its buffer and is freed first, so that the next read into it has to allocate.
    copy.Free();
    {
      // The read needs memory for the copied work buffer; when allocation fails it must answer -1
      // and let no exception out.
      ScopedAllocationFailure failing;
      EXPECT_EQ(ds->ReadChannel(kChannelExportRequest, &copy, nullptr), -1);
    }
    copy.Free();
    // A block announcing a work buffer it does not have is refused.
    lw::SLWUMA_GUICtrlData broken;
    broken.type = 21;
    broken.workSize = 100;
    EXPECT_EQ(ds->WriteChannel(kChannelExportRequest, &broken, other.get()), -1);
    // A write without data empties the record in place. Its address stays the same, so held can
    // still be read.
    ASSERT_EQ(ds->WriteChannel(kChannelExportRequest, nullptr, other.get()), 1);
    EXPECT_EQ(held->workBuffer, nullptr);
    EXPECT_EQ(held->type, 0);
    // The request is filled again, otherwise the check after Release would pass on a record that
    // was already empty.
    ASSERT_EQ(ds->WriteChannel(kChannelExportRequest, &block, other.get()), 1);
    ASSERT_EQ(ds->Release(), 1);
    EXPECT_EQ(held->workBuffer, nullptr) << "release frees the request";
    // The set took only a copy, so the block's own buffer is still the test's to free.
    block.Free();
  }
}

TEST_F(ExportDataSetTest, TaskListsCopyHeaderWordsAndEntries) {
  auto ds = MakeDataSet<CLWDS_CalibCommerceTask>(owner.get(), "PA_TASK");
  {
    // Fresh: an empty request, an empty list with its header words 0, no content spaces.
    lw::SLWUMA_GUICtrlData request;
    ASSERT_EQ(ds->ReadChannel(kChannelExportRequest, &request, nullptr), 1);
    EXPECT_EQ(request.type, 0);
    EXPECT_EQ(request.initBuffer, nullptr);
    lw::SLWCalibSetList fresh;
    // The non-zero start value shows that the read overwrites the destination's header word and
    // does not just leave it alone.
    fresh.word = 5;
    ASSERT_EQ(ds->ReadChannel(kChannelTaskCalibSets, &fresh, nullptr), 1);
    EXPECT_EQ(fresh.word, 0);
    EXPECT_EQ(fresh.entries.count, 0);
    EXPECT_EQ(fresh.headerSize, 12);
    lw::SLWContentSpaceInfoList spaces;
    spaces.iWord0 = 3;
    ASSERT_EQ(ds->ReadChannel(kChannelContentSpaceList, &spaces, nullptr), 1);
    EXPECT_EQ(spaces.iWord0, 0);
    EXPECT_EQ(spaces.entries.count, 0);
  }
  lw::SLWCalibSetList sets;
  auto compound = std::make_unique<lw::SLWCalibCompound>();
  compound->compoundID = 5;
  // Two entries for the one compound, told apart by the numbers 1 and 2, give the count of 2
  // expected below.
  ASSERT_EQ(lw::AddCalibSetListEntry(compound.get(), &sets, 1, 0, 0, 0, 0), 1);
  ASSERT_EQ(lw::AddCalibSetListEntry(compound.get(), &sets, 2, 0, 0, 0, 0), 1);
  sets.failures = 3;
  sets.word = 8;
  ASSERT_EQ(ds->WriteChannel(kChannelTaskCalibSets, &sets, other.get()), 1);
  lw::SLWCalibSetList back;
  ASSERT_EQ(ds->ReadChannel(kChannelTaskCalibSets, &back, nullptr), 1);
  // The test assigns failures and word itself but never bChanged, which must still read 1 for a
  // list with added entries.
  EXPECT_EQ(back.bChanged, 1);
  EXPECT_EQ(back.failures, 3);
  EXPECT_EQ(back.word, 8);
  EXPECT_EQ(back.entries.count, 2);
  lw::SLWCalibSetList* address = nullptr;
  ASSERT_EQ(ds->ReadChannel(kChannelTaskCalibSetsAddress, &address, nullptr), 1);
  // The address channel hands out the member itself, so its caller works on the set's list and not
  // on a copy.
  EXPECT_EQ(address, &ds->calibSets);
  ASSERT_EQ(ds->WriteChannel(kChannelTaskCalibSets, nullptr, other.get()), 1);
  EXPECT_EQ(ds->calibSets.entries.count, 0);
  EXPECT_EQ(ds->calibSets.bChanged, 0);
  EXPECT_EQ(ds->calibSets.failures, 0);
  EXPECT_EQ(ds->calibSets.word, 0);
  EXPECT_EQ(ds->calibSets.headerSize, 12);

  lw::SLWContentSpaceInfoList spaces;
  spaces.iWord0 = 1;
  spaces.entries.PushBack(lw::SLWContentSpaceEntry{});
  ASSERT_EQ(ds->WriteChannel(kChannelContentSpaceList, &spaces, other.get()), 1);
  EXPECT_EQ(ds->contentSpaces.iWord0, 1);
  EXPECT_EQ(ds->contentSpaces.entries.count, 1);
  // An element size that does not match the entry type makes the list incompatible, and the set
  // refuses it both as the source of a write and as the destination of a read.
  spaces.entries.elementSize = 12;
  EXPECT_EQ(ds->WriteChannel(kChannelContentSpaceList, &spaces, other.get()), -1);
  EXPECT_EQ(ds->ReadChannel(kChannelContentSpaceList, &spaces, nullptr), -1);
  // The true element size is put back so that the list describes its one entry correctly again
  // before it is destroyed.
  spaces.entries.elementSize = sizeof(lw::SLWContentSpaceEntry);

  // The list was emptied by the write without data, so it is filled again to give the release
  // something to clear.
  ASSERT_EQ(ds->WriteChannel(kChannelTaskCalibSets, &sets, other.get()), 1);
  ASSERT_EQ(ds->Release(), 1);
  EXPECT_EQ(ds->calibSets.entries.count, 0);
  EXPECT_EQ(ds->calibSets.word, 0);
  EXPECT_EQ(ds->contentSpaces.entries.count, 0);
  EXPECT_EQ(ds->contentSpaces.iWord0, 0);
  // This word returns to 4, not 0, so a release that merely zeroed the header would fail here.
  EXPECT_EQ(ds->contentSpaces.iWord1, 4);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
