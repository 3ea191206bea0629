/*
 * Exercises the display list of an export calibration and the clearing and copying of the
 * calibration itself. The list tests follow ownership: a display made with new belongs to the
 * export once added, and to the caller again once removed. A table of filters then checks which
 * displays move between two exports, and the last test fills a calibration, assigns it to another
 * and clears it.
 */
#include "core/imaging/records/export_calib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace lw {
namespace {

TEST(ExportDisplayList, AddLinksOnceAndRecordsTheOwner) {
  SLWExportCalib calib;
  auto* a = new SLWExportDisplay();
  auto* b = new SLWExportDisplay();
  EXPECT_EQ(a->colorFactors[3], 1.0f);
  EXPECT_EQ(AddExportDisplay(a, &calib), 1);
  EXPECT_EQ(AddExportDisplay(b, &calib), 1);
  // A repeated add answers 1 but must not link the display twice, which the count of 2 below
  // confirms. A double entry would also be freed twice.
  EXPECT_EQ(AddExportDisplay(a, &calib), 1) << "already there";
  EXPECT_EQ(calib.displays.count, 2);
  EXPECT_EQ(calib.displays.head, a);
  EXPECT_EQ(calib.displays.tail, b);
  EXPECT_EQ(a->owner, &calib);
  EXPECT_EQ(b->owner, &calib);
  EXPECT_EQ(AddExportDisplay(nullptr, &calib), 0);
  EXPECT_EQ(AddExportDisplay(a, nullptr), 0);
  EXPECT_EQ(calib.displays.count, 2);
}  // the list frees both displays (the sanitizer reports a leak or a double free)

TEST(ExportDisplayList, RemoveUnlinksAndHandsTheDisplayBack) {
  SLWExportCalib calib;
  auto* a = new SLWExportDisplay();
  auto* b = new SLWExportDisplay();
  auto* c = new SLWExportDisplay();
  for (SLWExportDisplay* d : {a, b, c}) ASSERT_EQ(AddExportDisplay(d, &calib), 1);
  ASSERT_EQ(RemoveExportDisplay(b, &calib), 1);
  // The removed display belongs to the test now. The smart pointer frees it if a later step ends
  // the test early, and gives it up when the display is added again.
  std::unique_ptr<SLWExportDisplay> removed(b);
  EXPECT_EQ(b->owner, nullptr);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(b->previous, nullptr);
  EXPECT_EQ(calib.displays.count, 2);
  // The neighbours must be joined in both directions after the middle display has left.
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->previous, a);
  EXPECT_EQ(RemoveExportDisplay(b, &calib), 0) << "not in the list any more";
  // This display was never linked and lives on the stack, so it must not end up in a list that
  // deletes its displays.
  SLWExportDisplay stranger;
  EXPECT_EQ(RemoveExportDisplay(&stranger, &calib), 0);
  EXPECT_EQ(RemoveExportDisplay(nullptr, &calib), 0);
  EXPECT_EQ(RemoveExportDisplay(a, nullptr), 0);
  EXPECT_EQ(calib.displays.count, 2);
  // Back in again, at the end.
  EXPECT_EQ(AddExportDisplay(removed.release(), &calib), 1);
  EXPECT_EQ(calib.displays.tail, b);
  EXPECT_EQ(calib.displays.count, 3);
}

TEST(ExportDisplayList, ADisplayOfAnotherExportIsRefusedUntilItLeaves) {
  SLWExportCalib first, second;
  auto* d = new SLWExportDisplay();
  ASSERT_EQ(AddExportDisplay(d, &first), 1);
  // The refusal must leave both lists and the owner as they were. The same call succeeds below
  // once the first export has released the display.
  EXPECT_EQ(AddExportDisplay(d, &second), 0);
  EXPECT_EQ(second.displays.count, 0);
  EXPECT_EQ(first.displays.count, 1);
  EXPECT_EQ(d->owner, &first);
  ASSERT_EQ(RemoveExportDisplay(d, &first), 1);
  EXPECT_EQ(AddExportDisplay(d, &second), 1);
  EXPECT_EQ(d->owner, &second);
  EXPECT_EQ(first.displays.count, 0);
  EXPECT_EQ(second.displays.count, 1);
}

TEST(ExportDisplayList, DisplaysHaveTheirSizeWordAndArrays) {
  SLWExportDisplay display;
  EXPECT_EQ(display.headerSize, 180);
  EXPECT_EQ(display.colorFactors[0], 1.0f);
  EXPECT_EQ(display.validBounds[0], 0.0f);
  EXPECT_EQ(display.bytes.capacity, 5u);
  EXPECT_EQ(display.words.capacity, 5u);
  EXPECT_EQ(display.compound.PrjInfo.resID, -1);
  // One grid gets points first, so that the count of 0 after Clear shows they were released.
  ASSERT_EQ(SLWWarpGrid::InitRegular(&display.grids[2], 1.0f, kGridTopoRegular, 0, 2, 2), 1);
  SLWExportDisplay::Clear(&display);
  EXPECT_EQ(display.grids[2].points.count, 0);
  EXPECT_EQ(display.bytes.data, nullptr);
}

// Displays named A..D of the cores "", "local", "other", "" and the filter that moves them.
struct MoveCase {
  // An empty filter name lets displays of any name through, and an empty filter core selects the
  // displays of the local core.
  const char* filterName;
  const char* filterCore;
  const char* localCore;
  const char* moved;  // the names of the displays that move, in order
};

TEST(ExportDisplayList, MoveExportDisplaysFollowsTheNameRules) {
  // In the first case A and D have no core and B's core equals the local one, so "ABD" moves and C
  // stays. Without a local name B drops out, which leaves "AD". With filter core "local" and no
  // local name, only B carries the name itself. "A" with core "other" moves nothing, because A
  // counts as local, and "b" fails since case matters.
  const MoveCase cases[] = {
      {"", "", "local", "ABD"},      {"", "", "", "AD"},
      {"", "", nullptr, "AD"},       {"", "other", "local", "C"},
      {"", "local", "local", "ABD"}, {"", "local", "", "B"},
      {"B", "", "local", "B"},       {"A", "other", "local", ""},
      {"b", "", "local", ""},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(std::string(c.filterName) + "/" + c.filterCore + "/" +
                 (c.localCore != nullptr ? c.localCore : "null"));
    // Both exports are made anew for each case, so no display is carried over from the case
    // before.
    SLWExportCalib source;
    SLWExportCalib destination;
    const char* cores[4] = {"", "local", "other", ""};
    for (int i = 0; i < 4; ++i) {
      auto* d = new SLWExportDisplay();
      // The name goes into the first unit of the description, which is the text the filter's
      // device name is compared with.
      d->compound.PrjInfo.descStr[0] = static_cast<char16_t>('A' + i);
      std::strcpy(d->coreName, cores[i]);
      ASSERT_EQ(AddExportDisplay(d, &source), 1);
    }
    SLWExportTransferTask filter{};
    // The category, kind and file name are filled in because an incomplete filter moves nothing,
    // as the end of this test shows.
    filter.iCategory = kExportTransferCategory;
    filter.iKind = 1;
    filter.szDestFileName[0] = u'f';
    // Each character is widened to the unit type of the device name. The terminator is already
    // there, since the filter starts zeroed.
    for (size_t i = 0; c.filterName[i] != 0; ++i) filter.szDevice[i] = c.filterName[i];
    std::strcpy(filter.szCore, c.filterCore);
    const int moved = MoveExportDisplays(&filter, &destination, &source, c.localCore);
    std::string names;
    for (const SLWExportDisplay* d = destination.displays.head; d != nullptr; d = d->next) {
      names.push_back(static_cast<char>(d->compound.PrjInfo.descStr[0]));
      // Moving must also renew the owner, or a later add or remove would consult the wrong list.
      EXPECT_EQ(d->owner, &destination);
    }
    EXPECT_EQ(names, c.moved);
    EXPECT_EQ(moved, static_cast<int>(names.size()));
    // Each of the four displays must be in one of the two lists, whether it moved or not.
    EXPECT_EQ(source.displays.count + destination.displays.count, 4);
  }
  // An incomplete filter moves nothing.
  SLWExportCalib source;
  SLWExportCalib destination;
  ASSERT_EQ(AddExportDisplay(new SLWExportDisplay(), &source), 1);
  SLWExportTransferTask incomplete{};
  EXPECT_EQ(MoveExportDisplays(&incomplete, &destination, &source, "local"), 0);
  EXPECT_EQ(source.displays.count, 1);
}

TEST(ExportCalib, ConstructionClearAndAssignLeaveTheDisplaysBehind) {
  SLWExportCalib source;
  EXPECT_EQ(source.headerSize, 52);
  EXPECT_EQ(source.edgeBlend.flag, 0);
  // Exact comparison works here because the default is the same literal and no arithmetic lies
  // between.
  EXPECT_EQ(source.edgeBlend.values[1], 0.2f);
  EXPECT_EQ(source.colorFactors.red, 1.0f);
  EXPECT_EQ(source.compound.compoundID, -1);
  source.iWord = 3;
  source.colorFactors.contrast = 0.7f;
  source.compound.compoundID = 12;
  source.edgeBlend.flag = 1;
  std::strcpy(source.name, "wall");
  // The mask and the grid get content of their own, since they are copied by separate calls whose
  // results decide what Assign returns.
  source.mask._ViewW = 640;
  source.mask.MaskDef.PushBack(9);
  source.grid.points.Resize(4);
  source.grid.points.data[3].Position.X = 0.25f;
  ASSERT_EQ(AddExportDisplay(new SLWExportDisplay, &source), 1);

  SLWExportCalib copy;
  // The destination starts with a display of its own, so a count of 0 after Assign proves two
  // things: the old one was deleted and the source's was not taken over.
  ASSERT_EQ(AddExportDisplay(new SLWExportDisplay, &copy), 1);
  ASSERT_EQ(SLWExportCalib::Assign(&copy, &source), 1);
  EXPECT_EQ(copy.displays.count, 0) << "the displays are not copied, and the old ones are gone";
  EXPECT_EQ(copy.iWord, 3);
  EXPECT_EQ(copy.colorFactors.contrast, 0.7f);
  EXPECT_EQ(copy.compound.compoundID, 12);
  EXPECT_EQ(copy.edgeBlend.flag, 1);
  EXPECT_STREQ(copy.name, "wall");
  EXPECT_EQ(copy.mask._ViewW, 640);
  ASSERT_EQ(copy.mask.qMaskDef(), 1);
  ASSERT_EQ(copy.grid.points.count, 4);
  EXPECT_EQ(copy.grid.points.data[3].Position.X, 0.25f);
  EXPECT_EQ(SLWExportCalib::Assign(&copy, nullptr), 0);

  SLWExportCalib::Clear(&source);
  EXPECT_EQ(source.displays.count, 0);
  // The cleared compound goes back to ids of -1, not 0, the same state a new calibration starts
  // with.
  EXPECT_EQ(source.compound.compoundID, -1);
  EXPECT_EQ(source.compound.uidCompoundDS, -1);
  EXPECT_EQ(source.compound.superCompoundID, -1);
  EXPECT_EQ(source.compound.PrjInfo.resID, -1);
  EXPECT_EQ(source.compound.CamInfo.resID, -1);
  EXPECT_EQ(source.edgeBlend.flag, 0);
  EXPECT_EQ(source.edgeBlend.values[0], 0.5f);
  EXPECT_EQ(source.edgeBlend.values[2], 0.5f);
  EXPECT_EQ(source.iWord, 0);
  EXPECT_EQ(source.colorFactors.contrast, 1.0f);
  EXPECT_EQ(source.mask.qMaskDef(), 0);
  EXPECT_EQ(source.grid.points.count, 0);
  EXPECT_EQ(source.name[0], 0);
}

}  // namespace
}  // namespace lw
