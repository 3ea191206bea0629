// The display-warping manager and its exports on a system without driver interfaces, the display
// layout over the GUI relay's display list, and the display identification document.
#include "core/api/displays/display_warp_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/agents/data_set_params.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/api/core_runtime.h"
#include "core/api/displays/display_identification.h"
#include "core/api/displays/display_warp_exports.h"
#include "core/runtime/display/display_modes.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::SLWDisplayWarpManager;
using lw::SLWUMA_GUICtrlData;

// The manager under test is the one inside the fixture's runtime object, so direct calls and the
// exports see the same flags and lock once the global pointer is set to core.
class DisplayWarpTest : public testing::DataSetTest {
 protected:
  SLWDisplayWarpManager& manager = core.displayWarp;
};

// Follows the flag words through their life: 0 at first, the checked bit after a check, 0 again
// after Terminate.
TEST_F(DisplayWarpTest, NoInterfaceIsFoundAndTheCheckRunsOnce) {
  int err = -1;
  // Seeded with a value other than 0, so the expectation below proves that the call wrote the
  // word.
  uint32_t flags = 7;
  ASSERT_EQ(manager.GetAvailabilityFlags(&err, &flags, 1000), 1);
  EXPECT_EQ(flags, 0u);  // unchecked
  // Only the first round does the check; the next two meet the checked bit and must still give the
  // same result and error.
  for (uint32_t skip : {0u, 0xa0u, 0x140u}) {
    err = -1;
    EXPECT_EQ(manager.AvailabilityCheck(skip, &err, 1000), 1) << skip;
    EXPECT_EQ(err, 1) << skip;  // no method available
  }
  ASSERT_EQ(manager.GetAvailabilityFlags(&err, &flags, 1000), 1);
  EXPECT_EQ(flags, lw::kDWChecked);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(flags & lw::kDWVisibleFlags, 0u);
  EXPECT_EQ(manager.GetActiveFlags(&flags), 1);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(manager.ResetOverlap(1000, &err), -1);
  // With no active bit set DeactivateAll has nothing to release and reports that as -2, not as
  // success.
  EXPECT_EQ(manager.DeactivateAll(), -2);  // nothing active
  manager.Terminate();
  ASSERT_EQ(manager.GetAvailabilityFlags(&err, &flags, 1000), 1);
  EXPECT_EQ(flags, 0u);  // the next check runs anew
}

// First the lock is ready but taken, then it is marked as not ready; the two cases must differ in
// both result and error.
TEST_F(DisplayWarpTest, LockFailuresAndAnUninitialisedLock) {
  int err = 0;
  uint32_t flags = 0;
  // The test holds the lock exclusively on its own thread and relies on it not being granted again
  // there. The calls below pass a timeout of 0, so they fail without waiting.
  ASSERT_EQ(manager.lock.Lock(true, 1000), 1);
  EXPECT_EQ(manager.AvailabilityCheck(0, &err, 0), 0);  // the lock's own result: a time-out
  EXPECT_EQ(err, 17);
  // Even a shared hold is refused while the exclusive one is out.
  EXPECT_EQ(manager.GetAvailabilityFlags(&err, &flags, 0), 0);
  EXPECT_EQ(err, 17);
  EXPECT_EQ(manager.ResetOverlap(0, &err), 0);
  // A layout without a data-set id is refused before any lock is asked for.
  SLWUMA_GUICtrlData block;
  err = 0;
  EXPECT_EQ(manager.GetDisplayLayout(&err, &block, -1, 0), -2);
  EXPECT_EQ(err, 4);
  // Data set 5 need not exist: the lock is asked for first, so error 17 comes before any lookup.
  EXPECT_EQ(manager.GetDisplayLayout(&err, &block, 5, 0), 0);
  EXPECT_EQ(err, 17);
  manager.lock.Unlock();

  // A second manager, independent of the held one; clearing bLockReady by hand gives the state
  // that a failed Init leaves.
  SLWDisplayWarpManager closed(&core.dataSetRegistry);
  closed.bLockReady = 0;
  EXPECT_EQ(closed.AvailabilityCheck(0, &err, 0), -2);
  EXPECT_EQ(err, 12);
  EXPECT_EQ(closed.ResetOverlap(0, &err), -2);
  // This getter has no error word, so the missing lock shows only in the result.
  EXPECT_EQ(closed.GetActiveFlags(&flags), -2);
  EXPECT_EQ(closed.GetDisplayLayout(&err, &block, 3, 0), -2);
  EXPECT_EQ(err, 12);
}

TEST_F(DisplayWarpTest, ExportsOfTheRuntimeObject) {
  // The pointer is global to the process and is put back at the end. The checks in this test are
  // EXPECT, not ASSERT, because an early return would skip that last step.
  lw::SLWCoreRuntime* saved = lw::GlobalCoreRuntime;
  lw::GlobalCoreRuntime = nullptr;
  int err = 0;
  // The 9 must become 0 although no manager is found: the export clears the flags before looking
  // for one.
  uint32_t flags = 9;
  EXPECT_EQ(LWDWAvailabilityCheck(0, &err, 100), -2);
  EXPECT_EQ(err, 12);
  EXPECT_EQ(LWGetDWAvailabilityFlag(&flags, &err, 100), 0);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(LWDWResetOverlap(&err, 100), -1);
  lw::GlobalCoreRuntime = &core;
  err = 0;
  EXPECT_EQ(LWDWAvailabilityCheck(0, &err, 100), 1);
  // Result 1 and error 1 belong together: the check itself worked, and the error word says that it
  // found no method.
  EXPECT_EQ(err, 1);
  EXPECT_EQ(LWGetDWAvailabilityFlag(&flags, &err, 100), 1);
  EXPECT_EQ(flags, 0u);  // the checked bit is not shown
  EXPECT_EQ(LWDWResetOverlap(&err, 100), -1);
  SLWUMA_GUICtrlData block;
  // The manager's -2 for a missing data-set id reaches the caller as 0; error 4 keeps the reason.
  EXPECT_EQ(LWGetDisplayLayout(&block, -1, &err, 100), 0);
  EXPECT_EQ(err, 4);
  EXPECT_EQ(LWDWApply(&block, &err, 100), 0);
  EXPECT_EQ(LWDWGetParameters(&block, &err, 100), 0);
  EXPECT_EQ(LWDWDisable(&err, 100), 0);
  EXPECT_EQ(LWDWInitialize(1, &err, 100), 0);
  EXPECT_EQ(LWDWReset(&err, 100), 0);
  EXPECT_EQ(LWIsDWAvailable(1, &err, 100), 0);
  EXPECT_EQ(LWIsDWRunning(&err, 100), 0);
  EXPECT_EQ(LWIsDWInitialized(&err, 100), 0);
  lw::GlobalCoreRuntime = saved;
}

// Makes one row of the display list. The monitor number set as iDisplay comes back as idDisplay in
// the layout, which is how the tests tell the displays apart.
lw::SLWDisplayModeEntry Entry(int32_t monitor, int32_t x, uint32_t w, uint32_t h, bool attached,
                              int32_t splitH, int32_t splitV, const char16_t* id) {
  lw::SLWDisplayModeEntry e;
  lw::InitDisplayModeEntry(e);
  e.bPresent = attached ? 1 : 0;
  e.iDisplay = monitor;
  // Names position and size as the fields that hold values; rate and depth are not marked.
  e.mode.dmFields = lw::kModePosition | lw::kModeWidth | lw::kModeHeight;
  e.mode.dmPositionX = x;
  e.mode.dmPelsWidth = w, e.mode.dmPelsHeight = h;
  e.qSplitHorizontal = splitH, e.qSplitVertical = splitV;
  std::u16string text(id);
  // Copies neither a terminator nor checks the length, so id must be shorter than the field.
  std::copy(text.begin(), text.end(), e.szDisplayId);
  return e;
}

class DisplayLayoutTest : public DisplayWarpTest {
 protected:
  // Acts both as the agent the data set is created for and as the writer of its members.
  std::unique_ptr<testing::TestAgent> relay = MakeAgent("SA_GUIRELAY");

  // Registers a GUI relay data set whose member 0 is the list as a type-13 block; its id.
  int32_t Publish(const lw::SLWDisplayModeList& list) {
    CLWDSP_GUIData param;
    FillDataSetParam(&param, relay.get(), "SA_GUIRELAY");
    param.tInteraction = 7;
    SLWGuiDataEntry entry;
    // Describes the set's only entry; the block installed further down takes the same index 0, the
    // member from which the manager reads the display list.
    entry.tCtrl = 13;
    entry.iChannel = 24;
    param.vEntries.PushBack(entry);
    auto gui = std::make_unique<CLWDS_GUIData>();
    EXPECT_EQ(gui->Create(&param), 1) << "error " << param.error;
    // Read now because the pointer is released to the registry before the function returns.
    const int32_t id = gui->entityId;
    GUICtrlDataArray members;
    SLWUMA_GUICtrlData displays;
    EXPECT_EQ(lw::CreateGUICtrlInitBuffer(&displays, lw::kCtrlTypeDisplayModeList, nullptr, 0), 1);
    EXPECT_EQ(lw::MakeDisplayListCtrlData(&displays, &list), 1);
    EXPECT_EQ(members.PushBack(displays), 1);
    // The members are installed before the set is registered, so nobody can find it by id while it
    // is still empty.
    EXPECT_EQ(gui->WriteChannel(kChannelGuiInstallMembers, &members, relay.get()), 1);
    int err = 0;
    EXPECT_EQ(core.dataSetRegistry.Add(gui.release(), 1000, &err), 1) << err;
    return id;
  }
};

TEST_F(DisplayLayoutTest, LayoutOfTheGuiRelaysDisplayList) {
  // The display list: a 1920 x 1080 display split 2 x 1, a detached one, a plain one.
  lw::SLWDisplayModeList list;
  list.vEntries.PushBack(Entry(1, 0, 1920, 1080, true, 2, 1, u"MONITOR\\ABC1234\\{x}\\0000"));
  // The detached display sits between two attached ones, so leaving it out shows in the count and
  // in the id of the second entry.
  list.vEntries.PushBack(Entry(2, 1920, 800, 600, false, 0, 0, u"MONITOR\\ABC1234\\{x}\\0001"));
  list.vEntries.PushBack(Entry(3, 1920, 1280, 1024, true, 0, 0, u"MONITOR\\XYZ0001\\{x}\\0000"));
  const int32_t id = Publish(list);
  int err = 0;
  SLWUMA_GUICtrlData block;
  ASSERT_EQ(manager.GetDisplayLayout(&err, &block, id, 1000), 1) << err;
  ASSERT_EQ(block.type, 40);
  ASSERT_EQ(block.initSize, 60u);
  lw::SLWDisplayLayoutHeader header;
  std::memcpy(&header, block.initBuffer, sizeof(header));
  ASSERT_EQ(header.qDisplays, 2);
  // The size is asserted before the copy below, which fills a vector of exactly two entries.
  ASSERT_EQ(block.workSize, 2u * sizeof(lw::SLWDisplayLayoutEntry));
  std::vector<lw::SLWDisplayLayoutEntry> entries(2);
  std::memcpy(entries.data(), block.workBuffer, block.workSize);
  const lw::SLWDisplayLayoutEntry& split = entries[0];
  EXPECT_EQ(split.idDisplay, 1);
  EXPECT_EQ(std::u16string(split.szHost), u"localhost");
  EXPECT_EQ(std::u16string(split.szDevice), u"MONITOR\\ABC1234\\{x}\\0000");
  EXPECT_EQ(split.rcDisplay.right, 1920);
  EXPECT_EQ(split.rcDisplay.bottom, 1080);
  // Splits of 2 and 1 are dividing lines, hence 3 columns and 2 rows.
  ASSERT_EQ(split.qColumns, 3);
  ASSERT_EQ(split.qRows, 2);
  // For k = 4 the column is 4 % 3 = 1 and the row 4 / 3 = 1, so the cell starts at (640, 540) and
  // ends at x = 1280.
  for (int32_t k = 0; k < 6; ++k) {  // row-major cells of 640 x 540
    const lw::SLWDisplayLayoutCell& cell = split.regions[k];
    EXPECT_EQ(cell.bUsed, 1) << k;
    EXPECT_EQ(cell.iColumn, k % 3) << k;
    EXPECT_EQ(cell.iRow, k / 3) << k;
    EXPECT_EQ(cell.rcRegion.left, 640 * (k % 3)) << k;
    EXPECT_EQ(cell.rcRegion.top, 540 * (k / 3)) << k;
    EXPECT_EQ(cell.rcRegion.right, 640 * (k % 3) + 640) << k;
  }
  // Cells behind the sixth stay unused and carry the index -1.
  EXPECT_EQ(split.regions[6].bUsed, 0);
  EXPECT_EQ(split.regions[6].iIndex, -1);
  // Id 3 follows directly on id 1: the detached display 2 takes up no place.
  EXPECT_EQ(entries[1].idDisplay, 3);
  EXPECT_EQ(entries[1].qColumns, 1);
  block.Free();

  // A data set that publishes no display list: 75, the caller's block untouched.
  SLWUMA_GUICtrlData untouched;
  // No set has been registered under this id, so the read fails after the lock was granted and
  // before the block is touched.
  EXPECT_EQ(manager.GetDisplayLayout(&err, &untouched, id + 1000, 100), -2);
  EXPECT_EQ(err, 75);
  EXPECT_EQ(untouched.initBuffer, nullptr);
}

// Both limits are passed at once, the cells of one display and the number of displays; the surplus
// is dropped and the call still succeeds.
TEST_F(DisplayLayoutTest, NothingIsWrittenPastSixteenDisplaysOrCells) {
  lw::SLWDisplayModeList list;
  // The first display split 4 x 4 (25 cells), then 16 more: 17 displays.
  list.vEntries.PushBack(Entry(1, 0, 1000, 1000, true, 4, 4, u"M1"));
  // Runs from 2 to 17, which adds 16 displays and puts the total one above the limit.
  for (int32_t k = 2; k <= 17; ++k) {
    list.vEntries.PushBack(Entry(k, 1000 * k, 800, 600, true, 0, 0, u"M"));
  }
  const int32_t id = Publish(list);
  int err = 0;
  SLWUMA_GUICtrlData block;
  ASSERT_EQ(manager.GetDisplayLayout(&err, &block, id, 1000), 1) << err;
  lw::SLWDisplayLayoutHeader header;
  std::memcpy(&header, block.initBuffer, sizeof(header));
  EXPECT_EQ(header.qDisplays, 16);
  ASSERT_EQ(block.workSize, 16u * sizeof(lw::SLWDisplayLayoutEntry));
  lw::SLWDisplayLayoutEntry first;
  std::memcpy(&first, block.workBuffer, sizeof(first));
  EXPECT_EQ(first.qColumns, 5);
  EXPECT_EQ(first.qRows, 5);
  // Region 15 is the last one kept of the 25; cells 16 to 24 have no place. Its position still
  // follows the 5-column grid: 15 % 5 = 0 and 15 / 5 = 3.
  EXPECT_EQ(first.regions[15].bUsed, 1);
  EXPECT_EQ(first.regions[15].iColumn, 0);  // cell 15 of a 5-column grid
  EXPECT_EQ(first.regions[15].iRow, 3);
  block.Free();
}

// The document as the writer makes it, byte for byte.
std::string Document(const char* field) {
  // Reads up to the first zero byte, so the field must hold a terminated document.
  return std::string(field);
}

TEST(DisplayIdentification, BothFormsByteForByte) {
  // Filled with x, so the zeros expected behind the document can only come from the writer.
  std::vector<char> field(lw::kDisplayIdentificationSize, 'x');
  lw::SLWDisplayIdentification nvidia;
  nvidia.hMonitor = 65537, nvidia.divX = 2, nvidia.divY = 1, nvidia.outputId = 4096;
  nvidia.deviceId = 0x1E8210DE, nvidia.subsystemId = 0x12345678, nvidia.revisionId = 161;
  // The displayId lies above 0x7FFFFFFF and is expected as 2147881094, so it has to be written
  // unsigned; a signed form would come out negative.
  nvidia.extDeviceId = 7810, nvidia.busId = 1, nvidia.slotId = 0, nvidia.displayId = 0x80061086;
  ASSERT_EQ(lw::WriteDisplayIdentification(nvidia, field.data()), 1);
  const std::string expected =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<brindell_display_identification hMonitor=\"65537\" "
      "div_x=\"2\" div_y=\"1\" output_id=\"4096\" device_id=\"511840478\" "
      "subsystem_id=\"305419896\" revision_id=\"161\" extDevice_id=\"7810\" bus_id=\"1\" "
      "slot_id=\"0\" display_id=\"2147881094\"/>\n";
  EXPECT_EQ(Document(field.data()), expected);
  for (size_t k = expected.size(); k < field.size(); ++k) ASSERT_EQ(field[k], 0) << k;

  lw::SLWDisplayIdentification amd;
  amd.hMonitor = 3, amd.divX = 1, amd.divY = 2, amd.outputId = 0;
  // The four values are packed from the lowest byte up and cut to a byte each: 0x105 leaves 0x05,
  // then 2, 3 and 0x7F give 0x7F030205, or 2130903557 in the document.
  amd.displayId = lw::PackAdlDisplayId({0x105, 2, 3, 0x7F});
  // The field still holds the longer document from above, so the comparison also proves that this
  // shorter one is terminated in the right place.
  ASSERT_EQ(lw::WriteDisplayIdentification(amd, field.data()), 1);
  EXPECT_EQ(Document(field.data()),
            "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<brindell_display_identification hMonitor=\"3\" "
            "div_x=\"1\" div_y=\"2\" output_id=\"0\" display_id=\"2130903557\"/>\n");
  EXPECT_EQ(lw::PackAdlDisplayId({0x105, 2, 3, 0x7F}), 0x7F030205u);
  EXPECT_EQ(lw::WriteDisplayIdentification(amd, nullptr), 0);
}

// Without an interface the builder must report -2 and still clear the whole field, so no stale
// bytes are taken for a document.
TEST_F(DisplayWarpTest, IdentificationWithoutAnInterfaceIsEmpty) {
  std::vector<char> field(lw::kDisplayIdentificationSize, 'x');
  EXPECT_EQ(lw::BuildDisplayIdentification(field.data(), &manager, 1, 0, -1), -2);
  for (char c : field) ASSERT_EQ(c, 0);
  // Filled again because the first call left zeros; otherwise the next check would pass even if
  // the second call wrote nothing.
  std::fill(field.begin(), field.end(), 'x');
  EXPECT_EQ(lw::BuildDisplayIdentification(field.data(), &manager, 1, 0, 1), -2);
  for (char c : field) ASSERT_EQ(c, 0);
  EXPECT_EQ(lw::BuildDisplayIdentification(field.data(), &manager, 0, 0, 0), -2);
  // A null field is refused with the same -2.
  EXPECT_EQ(lw::BuildDisplayIdentification(nullptr, &manager, 1, 0, 0), -2);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
