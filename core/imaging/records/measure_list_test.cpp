// The list of 3D-model measurement results: deep copies of records and their grids, and
// clearing.
#include "core/imaging/records/measure_list.h"
#include "core/runtime/records/validity_checks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace lw {
namespace {

// Covers reuse of existing nodes, a copy that fails halfway, and a null source, all on the same
// target list.
TEST(MeasureListTest, AssignCopiesRecordsWithTheirGridsAndNullClears) {
  SLW3DMeasureList source;
  source.word = 2;
  for (int32_t id : {4, 5}) {
    auto* record = new SLW3DMeasureRecord();
    record->id = id;
    record->kind = 3;
    std::strcpy(record->name, "CAM");
    SLWGridEntry point;
    // The id doubles as the X position, so each copied grid can be matched to its record.
    point.Position.X = static_cast<float>(id);
    record->grid.points.PushBack(point);
    source.records.PushBack(record);
  }
  SLW3DMeasureList copy;
  // The target starts with three records and the source has two, so Assign must reuse nodes and
  // also drop one.
  copy.records.PushBack(new SLW3DMeasureRecord());
  copy.records.PushBack(new SLW3DMeasureRecord());
  copy.records.PushBack(new SLW3DMeasureRecord());
  ASSERT_EQ(SLW3DMeasureList::Assign(&copy, &source), 1);
  EXPECT_EQ(copy.word, 2);
  ASSERT_EQ(copy.records.count, 2) << "the surplus record is freed";
  EXPECT_EQ(copy.records.tail->id, 5);
  EXPECT_STREQ(copy.records.head->name, "CAM");
  ASSERT_EQ(copy.records.tail->grid.points.count, 1);
  EXPECT_EQ(copy.records.tail->grid.points[0].Position.X, 5.0f);
  // Different addresses for equal contents show that the points were copied and are not shared.
  EXPECT_NE(copy.records.tail->grid.points.data, source.records.tail->grid.points.data);

  SLW3DMeasureList foreign;
  ASSERT_EQ(SLW3DMeasureList::Assign(&foreign, &source), 1);
  // A wrong element size makes the point array impossible to copy, which forces the failure path
  // without running out of memory. It sits in the first record, and the target still holds two
  // good records from the copy before; these must go as well.
  foreign.records.head->grid.points.elementSize = 8;
  EXPECT_EQ(SLW3DMeasureList::Assign(&copy, &foreign), 0);
  EXPECT_EQ(copy.records.count, 0) << "emptied when a record cannot be copied";

  // The list can be filled again after a failed copy.
  ASSERT_EQ(SLW3DMeasureList::Assign(&copy, &source), 1);
  ASSERT_EQ(SLW3DMeasureList::Assign(&copy, nullptr), 1);
  EXPECT_EQ(copy.records.count, 0);
  EXPECT_EQ(copy.word, 0);
}

TEST(MeasureListTest, FindOrCreateByIdAndKind) {
  SLW3DMeasureList list;
  // Starting from 7 shows that the function itself writes the 0, even when it returns null.
  int created = 7;
  // Kind 5 is the first value above the allowed range, and id -1 below is the first one under it.
  EXPECT_EQ(Find3DMeasureRecord(1, &list, &created, 5, "x"), nullptr);
  EXPECT_EQ(created, 0);
  EXPECT_EQ(Find3DMeasureRecord(-1, &list, &created, 0, "x"), nullptr);
  EXPECT_EQ(list.records.count, 0);

  SLW3DMeasureRecord* first = Find3DMeasureRecord(3, &list, &created, 2, "CAM1");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(first->id, 3);
  EXPECT_EQ(first->kind, 2);
  EXPECT_STREQ(first->name, "CAM1");
  // Find3DMeasureRecord sets only id, kind and name, so this size comes with a newly constructed
  // record.
  EXPECT_EQ(first->headerSize, 11408);
  // Same id, other kind: a second record.
  SLW3DMeasureRecord* other = Find3DMeasureRecord(3, &list, &created, 1, nullptr);
  ASSERT_NE(other, first);
  EXPECT_EQ(created, 1);
  EXPECT_STREQ(other->name, "");
  // Found again: renamed (a long name cut), not created.
  const std::string longName(100, 'n');
  EXPECT_EQ(Find3DMeasureRecord(3, &list, &created, 2, longName.c_str()), first);
  EXPECT_EQ(created, 0);
  EXPECT_EQ(std::strlen(first->name), 71u);
  // A null name leaves the stored one alone, so the cut name from the call before is still there.
  EXPECT_EQ(Find3DMeasureRecord(3, &list, &created, 2, nullptr), first);
  EXPECT_EQ(std::strlen(first->name), 71u);
  EXPECT_EQ(list.records.count, 2);
}

// Each case changes one condition. The first passes although its ids are in reverse order; the
// others have a wrong topology, an unknown id 30, too few points, none, or one too many.
TEST(MeasureListTest, CheckMarkersKeepsOnlyGridsNamingTheReferences) {
  SLWMarkerPoint references[2];
  SLWMarkerPoint::Init(&references[0])->index = 10;
  SLWMarkerPoint::Init(&references[1])->index = 20;
  struct Case {
    int32_t topo;
    std::vector<int32_t> ids;
    int kept;
  };
  const Case cases[] = {{6, {20, 10}, 1}, {2, {10, 20}, 0}, {6, {10, 30}, 0},
                        {6, {10}, 0},     {6, {}, 0},       {6, {10, 20, 10}, 0}};
  for (const Case& c : cases) {
    SLW3DMeasureRecord record;
    record.grid.tPtTopo = c.topo;
    // A value other than the initial 1.0, so a rejected grid can be seen to be initialised again
    // and not just emptied of its points.
    record.grid.viewRatio = 2.0f;
    for (int32_t id : c.ids) {
      SLWGridEntry point;
      point.fPos = id;
      record.grid.points.PushBack(point);
    }
    EXPECT_EQ(SLW3DMeasureRecord::CheckMarkers(&record, references, 2), c.kept);
    if (c.kept == 1) {
      EXPECT_EQ(record.grid.points.count, 2);
    } else {
      EXPECT_EQ(record.grid.points.count, 0);
      EXPECT_EQ(record.grid.tPtTopo, kGridTopoEmpty);
      EXPECT_EQ(record.grid.viewRatio, 1.0f);
    }
  }
  SLW3DMeasureRecord record;
  record.grid.tPtTopo = 6;
  record.grid.points.PushBack(SLWGridEntry{});
  // With a count of 0 there is nothing to match, so even a grid of the right topology is rejected.
  EXPECT_EQ(SLW3DMeasureRecord::CheckMarkers(&record, references, 0), 0);
}

TEST(MeasureListTest, RecordAssignIsDeepAndNullClears) {
  auto source = std::make_unique<SLW3DMeasureRecord>();
  source->id = 4;
  std::strcpy(source->name, "P");
  SLWGridEntry point;
  point.Position.Y = 3.0f;
  source->grid.points.PushBack(point);
  SLW3DMeasureRecord copy;
  ASSERT_EQ(SLW3DMeasureRecord::Assign(&copy, source.get()), 1);
  // The source is destroyed before the copy is read, so the copy must own its points.
  source.reset();
  EXPECT_EQ(copy.id, 4);
  ASSERT_EQ(copy.grid.points.count, 1);
  EXPECT_EQ(copy.grid.points[0].Position.Y, 3.0f);
  ASSERT_EQ(SLW3DMeasureRecord::Assign(&copy, nullptr), 1);
  // A null source brings back the initial id of -1, and Assign reports success; AssignFrom below
  // answers 0 for the same argument.
  EXPECT_EQ(copy.id, -1);
  EXPECT_EQ(copy.grid.points.count, 0);
  EXPECT_EQ(SLW3DMeasureRecord::AssignFrom(&copy, nullptr), 0);
}

}  // namespace
}  // namespace lw
