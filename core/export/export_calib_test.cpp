/*
 * Checks the list links, the owner pointer and the passing of ownership when displays are added,
 * removed and moved between exports. Displays are made with new because the list deletes what it
 * still holds at the end of a test.
 */
#include "core/export/export_calib.h"

#include <gtest/gtest.h>

#include <memory>

namespace lw {
namespace {

TEST(ExportDisplayList, AddLinksOnceAndRecordsTheOwner) {
  SLWExportCalib calib;
  auto* a = new SLWExportDisplay();
  auto* b = new SLWExportDisplay();
  EXPECT_EQ(a->colorFactors[3], 1.0f);
  EXPECT_EQ(AddExportDisplay(a, &calib), 1);
  EXPECT_EQ(AddExportDisplay(b, &calib), 1);
  // A second link would make the list free the same display twice.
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
  // After the removal the test owns b, so the pointer guards it until release hands it back to the
  // list.
  std::unique_ptr<SLWExportDisplay> removed(b);
  EXPECT_EQ(b->owner, nullptr);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(b->previous, nullptr);
  EXPECT_EQ(calib.displays.count, 2);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->previous, a);
  EXPECT_EQ(RemoveExportDisplay(b, &calib), 0) << "not in the list any more";
  // It may live on the stack because the list refuses it and so never owns it.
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
  // The refusal must leave both sides alone: d stays linked in first, with first as its owner.
  EXPECT_EQ(AddExportDisplay(d, &second), 0);
  EXPECT_EQ(second.displays.count, 0);
  EXPECT_EQ(first.displays.count, 1);
  EXPECT_EQ(d->owner, &first);
  ASSERT_EQ(RemoveExportDisplay(d, &first), 1);
  // The same call succeeds once d has left first; second then frees it.
  EXPECT_EQ(AddExportDisplay(d, &second), 1);
  EXPECT_EQ(d->owner, &second);
  EXPECT_EQ(first.displays.count, 0);
  EXPECT_EQ(second.displays.count, 1);
}

}  // namespace
}  // namespace lw
