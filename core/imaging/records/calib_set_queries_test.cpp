/*
 * Checks the calibration-set queries on small hand-built sets, lists and grids. SetContentFixture
 * builds a content with one compound whose displays are complete, and the tests then spoil one
 * thing at a time or look up keys that differ in a single part. The table-driven cases preset
 * index to 99, so a lookup that leaves it unwritten is noticed. Null arguments are tried as well.
 */
#include "core/imaging/records/calib_set_queries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/runtime/records/pose_record.h"

namespace lw {
namespace {

// Expects text shorter than 72 characters: strncpy adds no terminator to one that fills the field.
void SetText(char (&field)[72], const char* text) {
  std::memset(field, 0, sizeof field);
  std::strncpy(field, text, sizeof field);
}

void SetValidPose(SLWCalibSetDisplay* display) {
  SLWPoseRecord pose{};
  ASSERT_EQ(SLWPoseRecord::InitDefault(&pose, 1920, 1080), 1);
  std::memcpy(display->pose, &pose, sizeof pose);
}

// A set content with one compound whose displays have the given ids and core names; every
// display has a valid pose.
struct SetContentFixture {
  SLWCalibSetContent content;
  SLWCalibSetCompound* compound = new SLWCalibSetCompound();

  SetContentFixture(std::initializer_list<std::pair<int32_t, const char*>> displays) {
    EXPECT_TRUE(content.compounds.PushBack(compound));
    content.displays.Init();
    // Each display is linked twice, in the compound's list and by pointer in the content's flat
    // index. Both follow the order of the pairs, so At(2) is the third pair.
    for (const auto& [id, name] : displays) {
      auto* display = new SLWCalibSetDisplay();
      display->displayId = id;
      SetText(display->name, name);
      SetValidPose(display);
      display->owner = compound;
      EXPECT_TRUE(compound->displays.PushBack(display));
      EXPECT_EQ(content.displays.PushBack(display), 1);
    }
  }
  SLWCalibSetDisplay* At(int32_t i) { return content.displays.data[i]; }
};

TEST(CalibSetQueries, AllSetsCompleteNeedsPoseAndNameOfEveryDisplay) {
  SetContentFixture set({{0, "core-a"}, {1, "core-b"}});
  EXPECT_EQ(AllSetsComplete(&set.content.displays), 1);
  // A null pointer in the index is skipped.
  SLWCalibSetDisplay* second = set.At(1);
  set.content.displays.data[1] = nullptr;
  EXPECT_EQ(AllSetsComplete(&set.content.displays), 1);
  // Put back first, since a null entry is skipped and the missing name below would go unseen.
  set.content.displays.data[1] = second;

  second->name[0] = 0;
  EXPECT_EQ(AllSetsComplete(&set.content.displays), 0) << "a display without core name";
  // With the name whole again, the zero width is the only reason left for the next 0.
  SetText(second->name, "core-b");
  SLWPoseRecord pose;
  std::memcpy(&pose, second->pose, sizeof pose);
  pose.width = 0;
  std::memcpy(second->pose, &pose, sizeof pose);
  EXPECT_EQ(AllSetsComplete(&set.content.displays), 0) << "an invalid pose";

  SLWArray<SLWCalibSetDisplay*> empty;
  EXPECT_EQ(AllSetsComplete(&empty), 1) << "nothing to fail";
  EXPECT_EQ(AllSetsComplete(nullptr), 0);
}

TEST(CalibSetQueries, FindCalibSetIndexByDisplayIdAndCoreName) {
  // Pairs 2 and 3 are identical, so the lookup of 7 and core-a shows that the first one wins, with
  // index 2.
  SetContentFixture set({{4, "core-a"}, {4, "core-b"}, {7, "core-a"}, {7, "core-a"}});
  // The name core is a mere prefix of the stored ones and must not match.
  struct Case {
    int32_t id;
    const char* name;
    int found;
    int32_t index;
  } cases[] = {
      {4, "core-a", 1, 0}, {4, "core-b", 1, 1}, {7, "core-a", 1, 2},   {7, "core-b", 0, -1},
      {4, "core", 0, -1},  {4, "", 0, -1},      {-1, "core-a", 0, -1}, {4, nullptr, 0, -1},
  };
  for (const Case& c : cases) {
    int32_t index = 99;
    EXPECT_EQ(FindCalibSetIndex(&index, &set.content, c.id, c.name), c.found) << c.id;
    EXPECT_EQ(index, c.index) << c.id << " " << (c.name ? c.name : "null");
  }
  // Display 0 now really holds -1 and core-a, so only the check for negative ids keeps the search
  // from finding it.
  set.At(0)->displayId = -1;  // a display without id is found by nothing
  int32_t index = 0;
  EXPECT_EQ(FindCalibSetIndex(&index, &set.content, -1, "core-a"), 0);
  EXPECT_EQ(FindCalibSetIndex(&index, nullptr, 4, "core-a"), 0);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(FindCalibSetIndex(nullptr, &set.content, 7, "core-a"), 1);
}

// Entries 0 and 1 differ in kind alone, so index 1 for kind 4 shows that kind takes part in the
// match. The misses that have a name pair an existing id with the kind or name of another entry.
TEST(CalibSetQueries, FindSetEntryByIdKindAndName) {
  SLWList<SLWCalibSetCompound> list;
  const struct {
    int32_t id, kind;
    const char* name;
  } entries[] = {{1, 3, "core-a"}, {1, 4, "core-a"}, {2, 3, "core-b"}};
  for (const auto& e : entries) {
    auto* c = new SLWCalibSetCompound();
    c->id = e.id;
    c->kind = e.kind;
    SetText(c->name, e.name);
    ASSERT_TRUE(list.PushBack(c));
  }
  struct Case {
    int32_t id, kind;
    const char* name;
    int found;
    int32_t index;
  } cases[] = {{1, 3, "core-a", 1, 0},  {1, 4, "core-a", 1, 1},  {2, 3, "core-b", 1, 2},
               {2, 4, "core-b", 0, -1}, {1, 3, "core-b", 0, -1}, {1, 3, nullptr, 0, -1}};
  for (const Case& c : cases) {
    int32_t index = 99;
    EXPECT_EQ(FindSetEntry(&index, &list, c.id, c.kind, c.name), c.found) << c.id << " " << c.kind;
    EXPECT_EQ(index, c.index) << c.id << " " << c.kind;
  }
  int32_t index = 0;
  EXPECT_EQ(FindSetEntry(&index, nullptr, 1, 3, "core-a"), 0);
  EXPECT_EQ(index, -1);
}

// Records 0 and 1 share the id and records 1 and 2 the kind, so a match on one key alone would
// give a wrong index.
TEST(CalibSetQueries, Find3DModelEntryByDeviceAndKind) {
  SLW3DMeasureList store;
  const int32_t records[][2] = {{0, 0}, {0, 2}, {3, 2}};
  for (const auto& r : records) {
    auto* record = new SLW3DMeasureRecord();
    record->id = r[0];
    record->kind = r[1];
    ASSERT_TRUE(store.records.PushBack(record));
  }
  struct Case {
    int32_t device, kind;
    int found;
    int32_t index;
  } cases[] = {{0, 0, 1, 0},  {0, 2, 1, 1},   {3, 2, 1, 2},
               {3, 0, 0, -1}, {-1, 0, 0, -1}, {0, 5, 0, -1}};
  for (const Case& c : cases) {
    int32_t index = 99;
    EXPECT_EQ(Find3DModelEntry(&index, c.device, c.kind, &store), c.found) << c.device;
    EXPECT_EQ(index, c.index) << c.device << " " << c.kind;
  }
  int32_t index = 0;
  EXPECT_EQ(Find3DModelEntry(&index, 0, 0, nullptr), 0);
  EXPECT_EQ(index, -1);
}

// Of the four points 10, 11, 12 and 10, three have a marker, hence 3. One marker may fill several
// points, so with count 1 the marker of index 10 still fills points 0 and 3, hence 2.
TEST(CalibSetQueries, CopyPointsByIdFillsMarkerObservations) {
  SLW3DMeasureRecord record;
  record.grid.tPtTopo = kGridTopoMarkers;
  for (int32_t id : {10, 11, 12, 10}) {
    SLWGridEntry* point = record.grid.points.AddNew();
    ASSERT_NE(point, nullptr);
    point->fPos = id;
    // The -1 values mark points not yet filled; the one with id 11 must still show them
    // afterwards.
    point->Position = {-1.0f, -1.0f, -1.0f};
  }
  SLWMarkerPoint markers[3];
  for (SLWMarkerPoint& m : markers) SLWMarkerPoint::Init(&m);
  markers[0] = {10, 1.0f, 2.0f, 3.0f, 1.0f};
  markers[1] = {12, 4.0f, 5.0f, 6.0f, 1.0f};
  markers[2] = {12, 7.0f, 8.0f, 9.0f, 1.0f};  // a second marker of index 12 is not used
  EXPECT_EQ(CopyPointsById(&record, markers, 3), 3);
  const SLWGridEntry* p = record.grid.points.data;
  EXPECT_EQ(p[0].Position.X, 1.0f);
  EXPECT_EQ(p[0].Position.Z, 3.0f);
  EXPECT_EQ(p[1].Position.X, -1.0f) << "id 11 has no marker";
  EXPECT_EQ(p[2].Position.Y, 5.0f);
  EXPECT_EQ(p[3].Position.Y, 2.0f);
  EXPECT_EQ(p[0].fPos, 10) << "the id stays";

  // Only the first count markers are read (the address sanitizer checks nothing past them).
  EXPECT_EQ(CopyPointsById(&record, markers, 1), 2);
  EXPECT_EQ(CopyPointsById(&record, markers, 0), 0);
  EXPECT_EQ(CopyPointsById(&record, markers, -3), 0);
  EXPECT_EQ(CopyPointsById(&record, nullptr, 3), 0);
  EXPECT_EQ(CopyPointsById(nullptr, markers, 3), 0);
  // The same record and markers gave 3 above, so the topology alone brings the 0.
  record.grid.tPtTopo = kGridTopoRegular;
  EXPECT_EQ(CopyPointsById(&record, markers, 3), 0) << "a grid that holds no observations";
}

TEST(CalibSetQueries, ResetCompoundHolderAndFreeAttachedList) {
  SLWCalibSetCompound compound;
  compound.id = 3;
  compound.kind = 4;
  compound.created = {12, 34};
  // A non-zero pattern, so that the zeros checked below can only come from the reset.
  std::memset(static_cast<void*>(&compound.compound), 0x5A, sizeof(compound.compound));
  SetText(compound.name, "core-a");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(compound.displays.PushBack(new SLWCalibSetDisplay()));

  ResetCompoundHolder(&compound);
  EXPECT_EQ(compound.id, -1);
  EXPECT_EQ(compound.kind, 5);
  EXPECT_EQ(compound.created.dwLowDateTime, 0u);
  EXPECT_EQ(compound.created.dwHighDateTime, 0u);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&compound.compound);
  for (size_t i = 0; i < sizeof(compound.compound); ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(compound.name[0], 0);
  // The size word and the list lie behind the part that the reset clears and keep their values.
  EXPECT_EQ(compound.sizeWord, 103720);
  EXPECT_EQ(compound.displays.count, 3) << "the reset leaves the display list";

  FreeAttachedList(&compound);  // the sanitizer reports the nodes if they leak
  EXPECT_EQ(compound.displays.count, 0);
  EXPECT_EQ(compound.displays.head, nullptr);
  EXPECT_EQ(compound.displays.tail, nullptr);
  ResetCompoundHolder(nullptr);
  FreeAttachedList(nullptr);
}

}  // namespace
}  // namespace lw
