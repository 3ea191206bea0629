#include "core/imaging/records/calib_set_filters.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/agents/allocation_failure_test_support.h"
#include "core/imaging/records/calib_records.h"

namespace lw {
namespace {

constexpr uint32_t kMember = 0x1;
constexpr uint32_t kDisplay = 0x2;
constexpr uint32_t kSuper = 0x800;
constexpr uint32_t kWithdrawn = 0x1000;

struct Rec {
  uint32_t flags;
  int32_t resID;
  int32_t compoundID;
  int32_t superCompoundID;
};

// An array of compound records, each with its listIndex set to -7 so that the filters' marks
// show.
struct Records {
  SLWCalibCompoundArray array;
  explicit Records(const std::vector<Rec>& recs) {
    for (const Rec& r : recs) {
      SLWCalibCompound* c = array.AddNew();
      *c = SLWCalibCompound();
      c->MethDesc.fExtCalib = r.flags;
      c->PrjInfo.resID = r.resID;
      c->compoundID = r.compoundID;
      c->superCompoundID = r.superCompoundID;
      c->listIndex = -7;
    }
  }
};

// Input positions of the records an output array holds, checked against their listIndex.
std::vector<int32_t> Positions(const SLWCalibCompoundPtrArray& out, const Records& in) {
  std::vector<int32_t> positions;
  for (int32_t i = 0; i < out.count; ++i) {
    const int32_t position = static_cast<int32_t>(out.data[i] - in.array.data);
    EXPECT_EQ(out.data[i]->listIndex, position);
    positions.push_back(position);
  }
  return positions;
}

// 0: single 4; 1: display compound 7; 2: member of 7 (display 5); 3: display compound 7 again;
// 4: withdrawn display compound 9; 5: super compound 2; 6: member of 7 and super 2 (display 6);
// 7: single without a display index; 8: withdrawn single 8; 9: display compound 3 and super 2.
const std::vector<Rec> kSet = {
    {0, 4, -1, -1},
    {kDisplay, -1, 7, -1},
    {kMember, 5, 7, -1},
    {kDisplay, -1, 7, -1},
    {kDisplay | kWithdrawn, -1, 9, -1},
    {kSuper, -1, -1, 2},
    {kMember, 6, 7, 2},
    {0, -1, -1, -1},
    {kWithdrawn, 8, -1, -1},
    {kDisplay, -1, 3, 2},
};

TEST(CalibSetFiltersTest, FilterCalibCompoundsByTypeAndId) {
  struct Case {
    int32_t type;
    int32_t id;
    std::vector<int32_t> expected;
    int result;
  };
  const std::vector<Case> cases = {
      {0, -1, {0, 2, 6}, 1},  // single displays with a display index, withdrawn ones left out
      {0, 5, {2}, 1},
      {0, 8, {}, 0},  // withdrawn
      {3, -1, {1, 3, 9}, 1},
      {3, 7, {1}, 1},  // only the first with the id
      {3, 9, {}, 0},   // withdrawn
      {3, 11, {}, 0},
      {4, -1, {5}, 1},
      {4, 2, {5}, 1},
      {5, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1},  // every record, withdrawn ones too
      {5, 7, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1},
      {1, -1, {}, 0},
      {6, -1, {}, 0},
  };
  for (const Case& c : cases) {
    Records in(kSet);
    SLWCalibCompoundPtrArray out;
    EXPECT_EQ(FilterCalibCompounds(&out, &in.array, c.type, c.id), c.result)
        << "type " << c.type << " id " << c.id;
    EXPECT_EQ(Positions(out, in), c.expected) << "type " << c.type << " id " << c.id;
    EXPECT_GE(out.capacity, 15u);
  }
}

TEST(CalibSetFiltersTest, FilterCompoundMembersTakesEveryMember) {
  struct Case {
    int32_t type;
    int32_t id;
    std::vector<int32_t> expected;
  };
  const std::vector<Case> cases = {
      {3, 7, {2, 6}},  // every member of compound 7, not only the first
      {3, -1, {2, 6}}, {3, 3, {}},         {4, 2, {6}},
      {4, -1, {6}},    {0, -1, {0, 2, 6}}, {5, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    Records in(kSet);
    SLWCalibCompoundPtrArray out;
    EXPECT_EQ(FilterCompoundMembers(&out, &in.array, c.type, c.id), c.expected.empty() ? 0 : 1)
        << "type " << c.type << " id " << c.id;
    EXPECT_EQ(Positions(out, in), c.expected) << "type " << c.type << " id " << c.id;
  }
}

TEST(CalibSetFiltersTest, FiltersRefuseBadInput) {
  Records in(kSet);
  SLWCalibCompoundPtrArray out;
  out.PushBack(&in.array.data[0]);
  EXPECT_EQ(FilterCalibCompounds(nullptr, &in.array, 0, -1), 0);
  EXPECT_EQ(FilterCalibCompounds(&out, nullptr, 0, -1), 0);
  EXPECT_EQ(FilterCompoundMembers(nullptr, &in.array, 3, -1), 0);
  EXPECT_EQ(FilterCompoundMembers(&out, nullptr, 3, -1), 0);
  // An empty input leaves an empty output.
  SLWCalibCompoundArray empty;
  EXPECT_EQ(FilterCalibCompounds(&out, &empty, 5, -1), 0);
  EXPECT_EQ(out.count, 0);
  // An output that cannot get its room gives 0 and marks nothing.
  {
    testing_support::ScopedAllocationFailure failing;
    EXPECT_EQ(FilterCompoundMembers(&out, &in.array, 3, 7), 0);
  }
  EXPECT_EQ(in.array.data[2].listIndex, -7);
}

SLWCalibCompound DisplayCompound(const std::vector<int32_t>& displays) {
  SLWCalibCompound c;
  c.MethDesc.fExtCalib = kDisplay;
  for (size_t i = 0; i < displays.size(); ++i) {
    c.ScatterCalibInfo[i].bSuitable = 1;
    c.ScatterCalibInfo[i].srcPrjInfo.resID = displays[i];
  }
  return c;
}

TEST(CalibSetFiltersTest, CollectCompoundDisplayIds) {
  SLWDisplayIdArray ids;
  ids.PushBack(99);
  SLWCalibCompound c = DisplayCompound({3, -1, 5});
  c.ScatterCalibInfo[4].bSuitable = 1;  // after the end of the list
  c.ScatterCalibInfo[4].srcPrjInfo.resID = 8;
  ASSERT_EQ(CollectCompoundDisplayIds(&ids, &c), 1);
  ASSERT_EQ(ids.count, 2);
  EXPECT_EQ(ids.data[0], 3);
  EXPECT_EQ(ids.data[1], 5);
  EXPECT_GE(ids.capacity, 37u);

  SLWCalibCompound full = DisplayCompound(std::vector<int32_t>(32, 1));
  EXPECT_EQ(CollectCompoundDisplayIds(&ids, &full), 1);
  EXPECT_EQ(ids.count, 32);

  SLWCalibCompound none = DisplayCompound({-1});
  EXPECT_EQ(CollectCompoundDisplayIds(&ids, &none), 0);
  SLWCalibCompound single = DisplayCompound({3});
  single.MethDesc.fExtCalib = kMember;
  EXPECT_EQ(CollectCompoundDisplayIds(&ids, &single), 0);
  EXPECT_EQ(CollectCompoundDisplayIds(nullptr, &c), 0);
  EXPECT_EQ(CollectCompoundDisplayIds(&ids, nullptr), 0);
  {
    testing_support::ScopedAllocationFailure failing;
    EXPECT_EQ(CollectCompoundDisplayIds(&ids, &c), 0);
  }
}

TEST(CalibSetFiltersTest, RemapCompoundIdsKeepsMemberReferencesConsistent) {
  SLWIdMap map;
  SLWCalibCompound display = DisplayCompound({1, 2});
  display.compoundID = 3;
  display.superCompoundID = -200;
  ASSERT_EQ(RemapCompoundIds(&map, 100, &display), 1);
  EXPECT_EQ(display.compoundID, 103);
  EXPECT_EQ(display.superCompoundID, -200);  // negative ids are not mapped

  // A super compound naming compound 3 and 4 through its kind-2 entries: 3 takes the id it got
  // above; an entry of another kind and a negative tile stay.
  SLWCalibCompound super;
  super.MethDesc.fExtCalib = kSuper;
  super.superCompoundID = 6;
  const int32_t tiles[] = {3, 4, 5, -1};
  const int32_t kinds[] = {2, 2, 1, 2};
  for (int i = 0; i < 4; ++i) {
    super.ScatterCalibInfo[i].bSuitable = 1;
    super.ScatterCalibInfo[i].tScatterCorr = kinds[i];
    super.ScatterCalibInfo[i].tileID = tiles[i];
  }
  super.ScatterCalibInfo[5].bSuitable = 1;  // past the end of the list
  super.ScatterCalibInfo[5].tScatterCorr = 2;
  super.ScatterCalibInfo[5].tileID = 4;
  ASSERT_EQ(RemapCompoundIds(&map, 500, &super), 1);
  EXPECT_EQ(super.superCompoundID, 506);
  EXPECT_EQ(super.ScatterCalibInfo[0].tileID, 103);
  EXPECT_EQ(super.ScatterCalibInfo[1].tileID, 504);
  EXPECT_EQ(super.ScatterCalibInfo[2].tileID, 5);
  EXPECT_EQ(super.ScatterCalibInfo[3].tileID, -1);
  EXPECT_EQ(super.ScatterCalibInfo[5].tileID, 4);

  // A display compound's entries are not tiles, whatever their kind.
  SLWCalibCompound notSuper = DisplayCompound({1});
  notSuper.ScatterCalibInfo[0].tScatterCorr = 2;
  notSuper.ScatterCalibInfo[0].tileID = 4;
  ASSERT_EQ(RemapCompoundIds(&map, 100, &notSuper), 1);
  EXPECT_EQ(notSuper.ScatterCalibInfo[0].tileID, 4);
}

TEST(CalibSetFiltersTest, RemapCompoundIdsFailureLeavesTheRecord) {
  SLWIdMap map;
  SLWCalibCompound super;
  super.MethDesc.fExtCalib = kSuper;
  super.compoundID = 1;
  super.superCompoundID = 2;
  super.ScatterCalibInfo[0] = SLWScatterCalibInfo{};
  super.ScatterCalibInfo[0].bSuitable = 1;
  super.ScatterCalibInfo[0].tScatterCorr = 2;
  super.ScatterCalibInfo[0].tileID = 9;
  // Offset 0 maps nothing.
  EXPECT_EQ(RemapCompoundIds(&map, 0, &super), 0);
  EXPECT_EQ(super.compoundID, 1);
  EXPECT_EQ(super.superCompoundID, 2);
  EXPECT_EQ(super.ScatterCalibInfo[0].tileID, 9);
  // A map that cannot grow for the tile leaves the ids already mapped unwritten.
  map.Init();
  for (int32_t i = 0; i < 5; ++i) map.PushBack(ValueIdPair{100 + i, i});
  map.Reserve(static_cast<uint32_t>(map.count));
  {
    testing_support::ScopedAllocationFailure failing;
    EXPECT_EQ(RemapCompoundIds(&map, 10, &super), 0);
  }
  EXPECT_EQ(super.compoundID, 1);
  EXPECT_EQ(super.superCompoundID, 2);
  EXPECT_EQ(super.ScatterCalibInfo[0].tileID, 9);
  EXPECT_EQ(RemapCompoundIds(nullptr, 10, &super), 0);
  EXPECT_EQ(RemapCompoundIds(&map, 10, nullptr), 0);
}

}  // namespace
}  // namespace lw
