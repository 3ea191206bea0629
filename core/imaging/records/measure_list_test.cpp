// The list of 3D-model measurement results: deep copies of records and their grids, and
// clearing.
#include "core/imaging/records/measure_list.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lw {
namespace {

TEST(MeasureListTest, AssignCopiesRecordsWithTheirGridsAndNullClears) {
  SLW3DMeasureList source;
  source.word = 2;
  for (int32_t id : {4, 5}) {
    auto* record = new SLW3DMeasureRecord();
    record->id = id;
    record->kind = 3;
    std::strcpy(record->name, "CAM");
    SLWGridEntry point;
    point.Position.X = static_cast<float>(id);
    record->grid.points.PushBack(point);
    source.records.PushBack(record);
  }
  SLW3DMeasureList copy;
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
  EXPECT_NE(copy.records.tail->grid.points.data, source.records.tail->grid.points.data);

  SLW3DMeasureList foreign;
  ASSERT_EQ(SLW3DMeasureList::Assign(&foreign, &source), 1);
  foreign.records.head->grid.points.elementSize = 8;
  EXPECT_EQ(SLW3DMeasureList::Assign(&copy, &foreign), 0);
  EXPECT_EQ(copy.records.count, 0) << "emptied when a record cannot be copied";

  ASSERT_EQ(SLW3DMeasureList::Assign(&copy, &source), 1);
  ASSERT_EQ(SLW3DMeasureList::Assign(&copy, nullptr), 1);
  EXPECT_EQ(copy.records.count, 0);
  EXPECT_EQ(copy.word, 0);
}

}  // namespace
}  // namespace lw
