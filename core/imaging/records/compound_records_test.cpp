// The records built around the compound record: size words and defaults, deep copies, the
// export task definition and the intrinsic calibration record's views.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/imaging/records/display_correction.h"
#include "core/imaging/records/export_task_def.h"
#include "core/imaging/records/intrinsic_calib_record.h"
#include "core/imaging/records/session_calib_records.h"
#include "core/imaging/records/transfer_records.h"
#include "core/runtime/records/manual_mp_records.h"

namespace lw {
namespace {

// The sizes are literals, so a change in the size word a constructor writes shows up here. Two of
// the size words pass 100000, and building the records on the heap keeps them off the stack.
TEST(CompoundRecordsTest, ConstructorsWriteSizeWordsAndDefaults) {
  auto correction = std::make_unique<SLWDisplayCorrection>();
  EXPECT_EQ(correction->headerSize, 103740);
  EXPECT_EQ(correction->compound.compoundID, -1);
  auto remote = std::make_unique<SLWRemoteCoreDisplays>();
  EXPECT_EQ(remote->headerSize, 88);
  EXPECT_EQ(remote->kind, 39);
  EXPECT_EQ(remote->stateWords[0], -1);
  EXPECT_EQ(remote->stateWords[1], -1);
  EXPECT_EQ(remote->word, 5);
  EXPECT_EQ(remote->displays.capacity, 5u);
  EXPECT_EQ(remote->displays.elementSize, 420);
  auto preset = std::make_unique<SLWManualMPPreset>();
  EXPECT_EQ(preset->headerSize, 1604);
  auto state = std::make_unique<SLWManualMPState>();
  EXPECT_EQ(state->headerSize, 16);
  EXPECT_EQ(state->devices.capacity, 5u);
  EXPECT_EQ(state->names.capacity, 5u);
  EXPECT_EQ(state->names.elementSize, 80);
  auto task = std::make_unique<SLWCalibCommerceTaskDef>();
  EXPECT_EQ(task->headerSize, 2280);
  EXPECT_EQ(task->mainTask.qGridDimX, 21);
  EXPECT_EQ(task->tasks.elementSize, 1336);
  EXPECT_EQ(task->transfers.elementSize, 1456);
  auto intrinsic = std::make_unique<SLWIntrinsicCalibRecord>();
  EXPECT_EQ(intrinsic->headerSize, 504);
  EXPECT_EQ(intrinsic->patternSizes.capacity, 5u);
  EXPECT_EQ(intrinsic->bActive, 0);
  auto transfer = std::make_unique<SLWTransferCalib>();
  EXPECT_EQ(transfer->headerSize, 103684);
}

// Destroying the source before the checks proves the copy deep, as a shared pointer would then
// lead to freed memory. The source holds a remote entry with two arrays of its own and a
// correction entry, so both the lists and the arrays inside an element are covered.
TEST(CompoundRecordsTest, DisplayCorrectionCopyOutlivesItsSource) {
  auto source = std::make_unique<SLWDisplayCorrection>();
  source->compound.compoundID = 4;
  auto* core = new SLWRemoteCoreDisplays();
  std::strcpy(core->coreName, "PC-2");
  SLWDisplayDesc display;
  display.resID = 3;
  display.width = 1280;
  ASSERT_EQ(core->displays.PushBack(display), 1);
  ASSERT_EQ(core->bytes.PushBack(9), 1);
  // From here the list holds the entry; the test does not delete it.
  source->remoteCores.PushBack(core);
  source->corrections.PushBack(new SLWCorrectionEntry());
  source->corrections.head->displayId = 3;

  auto copy = std::make_unique<SLWDisplayCorrection>();
  // The target comes first, the source second.
  ASSERT_EQ(SLWDisplayCorrection::Assign(copy.get(), source.get()), 1);
  source.reset();
  EXPECT_EQ(copy->compound.compoundID, 4);
  ASSERT_EQ(copy->remoteCores.count, 1);
  const SLWRemoteCoreDisplays& copied = *copy->remoteCores.head;
  EXPECT_STREQ(copied.coreName, "PC-2");
  ASSERT_EQ(copied.displays.count, 1);
  EXPECT_EQ(copied.displays.data[0].width, 1280);
  EXPECT_EQ(copied.bytes.data[0], 9);
  ASSERT_EQ(copy->corrections.count, 1);
  EXPECT_EQ(copy->corrections.head->displayId, 3);

  // Clear empties the list and brings the compound number back to -1, the value the constructor
  // gives.
  SLWDisplayCorrection::Clear(copy.get());
  EXPECT_EQ(copy->remoteCores.count, 0);
  EXPECT_EQ(copy->compound.compoundID, -1);
  // FreeArrays is tried on a fresh record, whose displays array starts with capacity 5; afterwards
  // the pointer must be null and the capacity 0.
  SLWRemoteCoreDisplays entry;
  SLWRemoteCoreDisplays::FreeArrays(&entry);
  EXPECT_EQ(entry.displays.data, nullptr);
  EXPECT_EQ(entry.bytes.capacity, 0u);
}

// The two functions differ in reach: ClearParts drops the part bits and the grid's points but
// leaves colour values and paths alone, although a colour bit was set. Clear also puts the colours
// back to 1.
TEST(CompoundRecordsTest, TemporaryDisplayRecordClearsItsPartsAlone) {
  auto record = std::make_unique<SLWDisplayCalibTemp>();
  record->partBits = kCalibTempGrid | kCalibTempColor1;
  // 7 differs from the default 1, so a kept value can be told from a reset one.
  record->colors[0][3] = 7.0f;
  std::strcpy(record->paths[0], "/tmp/a");
  ASSERT_EQ(SLWWarpGrid::InitRegular(&record->grid, 1.0f, kGridTopoRegular, 0, 2, 2), 1);
  SLWDisplayCalibTemp::ClearParts(record.get());
  EXPECT_EQ(record->partBits, 0u);
  EXPECT_EQ(record->grid.points.count, 0);
  EXPECT_EQ(record->colors[0][3], 7.0f);
  EXPECT_STREQ(record->paths[0], "/tmp/a");
  SLWDisplayCalibTemp::Clear(record.get());
  EXPECT_EQ(record->colors[0][3], 1.0f);
  EXPECT_EQ(record->headerSize, 4992);
}

// ClearHeader resets the loaded flag, the path and the main task but keeps the task list. Clear
// releases the lists too and gives the main task its default grid of 21 again.
TEST(CompoundRecordsTest, ExportTaskDefinitionClears) {
  SLWCalibCommerceTaskDef def;
  def.bLoaded = 1;
  std::strcpy(def.szPath, "/tmp/ops.ini");
  def.mainTask.iCategory = 2;
  ASSERT_NE(def.tasks.AddNew(), nullptr);
  SLWCalibCommerceTaskDef::ClearHeader(&def);
  EXPECT_EQ(def.bLoaded, 0);
  EXPECT_STREQ(def.szPath, "");
  EXPECT_EQ(def.mainTask.iCategory, 0);
  EXPECT_EQ(def.tasks.count, 1);
  SLWCalibCommerceTaskDef::Clear(&def);
  EXPECT_EQ(def.tasks.data, nullptr);
  EXPECT_EQ(def.transfers.capacity, 0u);
  EXPECT_EQ(def.mainTask.qGridDimY, 21);
}

// AddView has three answers here: 0 for a call it does not accept, -1 when the pose cannot map the
// points and 1 for a stored view. Both failures have to leave the view list as it was.
TEST(CompoundRecordsTest, IntrinsicRecordAddsViewsThroughItsPose) {
  SLWIntrinsicCalibRecord record;
  // A camera 500 above (10, 20) looking straight down at a 640 x 480 image.
  ASSERT_EQ(SLWPoseRecord::InitDefault(&record.pose, 640, 480), 1);
  // Needed for the mapping: the end of the test shows AddView answering -1 with this flag set.
  record.pose.bFixLookAt = 0;
  record.pose.vEyePoint[0] = 10.0;
  record.pose.vEyePoint[1] = 20.0;
  record.pose.vViewDir[2] = -1.0;
  // A 2 x 2 grid has four points, and the count passed to AddView has to equal that.
  ASSERT_EQ(SLWWarpGrid::InitRegular(&record.expectedCorners, 1.0f, kGridTopoRegular, 0, 2, 2), 1);
  SLWArray<float> points;
  // AddView wants four floats per point, though the positions lie in the first eight as x, y
  // pairs: (320, 240), (640, 0), (0, 480) and (640, 480). Zeros fill the other eight.
  for (float v : {320.0f, 240.0f, 640.0f, 0.0f, 0.0f, 480.0f, 640.0f, 480.0f, 0.f, 0.f, 0.f, 0.f,
                  0.f, 0.f, 0.f, 0.f}) {
    ASSERT_EQ(points.PushBack(v), 1);
  }

  EXPECT_EQ(SLWIntrinsicCalibRecord::AddView(&record, &points, 4), 0) << "not active";
  record.bActive = 1;
  EXPECT_EQ(SLWIntrinsicCalibRecord::AddView(&record, &points, 3), 0) << "count differs";
  // Lowering the count leaves the stored values in place, so setting it back to 16 restores the
  // full list.
  points.count = 15;
  EXPECT_EQ(SLWIntrinsicCalibRecord::AddView(&record, &points, 4), 0) << "fewer than 4 x count";
  points.count = 16;
  EXPECT_EQ(record.views.count, 0);

  ASSERT_EQ(SLWIntrinsicCalibRecord::AddView(&record, &points, 4), 1);
  ASSERT_EQ(record.views.count, 1);
  const SLWWarpGrid& view = *record.views.head;
  ASSERT_EQ(view.points.count, 4);
  // The image centre falls straight below the camera, at its own x and y.
  EXPECT_FLOAT_EQ(view.points.data[0].Position.X, 10.0f);
  EXPECT_FLOAT_EQ(view.points.data[0].Position.Y, 20.0f);
  // One pixel covers 250 / 320 = 0.78125 units on the plane, so 320 pixels right give 10 + 250 and
  // 240 pixels up give 20 + 187.5. Image y runs down while plane Y runs up, hence the 20 - 187.5
  // of the lower corner.
  EXPECT_FLOAT_EQ(view.points.data[1].Position.X, 260.0f);
  EXPECT_FLOAT_EQ(view.points.data[1].Position.Y, 207.5f);
  EXPECT_FLOAT_EQ(view.points.data[2].Position.Y, 20.0f - 187.5f);
  EXPECT_EQ(view.points.data[3].Position.Z, 0.0f);
  // The view needs points of its own, as the mapped positions must not overwrite the expected
  // corners.
  EXPECT_NE(view.points.data, record.expectedCorners.points.data);

  // A pose in look-at form cannot map points.
  record.pose.bFixLookAt = 1;
  EXPECT_EQ(SLWIntrinsicCalibRecord::AddView(&record, &points, 4), -1);
  // A view that could not be mapped must not stay in the list.
  EXPECT_EQ(record.views.count, 1);

  SLWIntrinsicCalibRecord::Clear(&record);
  EXPECT_EQ(record.views.count, 0);
  EXPECT_EQ(record.expectedCorners.points.count, 0);
  EXPECT_EQ(record.bActive, 0);
  EXPECT_EQ(record.pose.width, 0.0);
}

}  // namespace
}  // namespace lw
