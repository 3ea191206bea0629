#include "core/runtime/base/array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/runtime/base/container_test_support.h"
#include "core/runtime/base/element_policies.h"

namespace lw {
namespace {

using testing::AllocationFailure;
using testing::FailingElements;
using testing::NamedNode;

// A record with its own default values (an index field that starts at -1).
struct IndexedRecord {
  int32_t value = 0;
  int32_t index = -1;
};

struct ResetRecord {
  int32_t a;
  float b;
  void SetDefaults() {
    a = 7;
    b = 0.5f;
  }
};

struct NamedRecord {
  int32_t id;
  char16_t name[8];
};

struct BigRecord {
  unsigned char bytes[1 << 20];
};

template <typename A>
std::vector<int32_t> Values(const A& array) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < array.count; ++i) out.push_back(array.data[i]);
  return out;
}

TEST(SLWArrayTest, InitHoldsFiveAndTheSixthAddGrowsToTen) {
  SLWArray<int32_t> array;
  ASSERT_EQ(array.Init(), 1);
  EXPECT_EQ(array.elementSize, 4);
  EXPECT_NE(array.data, nullptr);
  EXPECT_EQ(array.capacity, 5u);
  EXPECT_EQ(array.capacityBytes, 20u);
  EXPECT_EQ(array.count, 0);

  for (int32_t i = 0; i < 5; ++i) *array.AddNew() = i;
  EXPECT_EQ(array.capacity, 5u);
  int32_t* sixth = array.AddNew();
  ASSERT_NE(sixth, nullptr);
  *sixth = 5;
  EXPECT_EQ(array.capacity, 10u);
  EXPECT_EQ(array.capacityBytes, 40u);
  EXPECT_EQ(Values(array), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
}

TEST(SLWArrayTest, FieldsKeepTheirOrder) {
  using A = SLWArray<int32_t>;
  EXPECT_EQ(offsetof(A, elementSize), 0u);
  EXPECT_LT(offsetof(A, elementSize), offsetof(A, data));
  EXPECT_LT(offsetof(A, data), offsetof(A, capacity));
  EXPECT_LT(offsetof(A, capacity), offsetof(A, capacityBytes));
  EXPECT_LT(offsetof(A, capacityBytes), offsetof(A, count));
}

TEST(SLWArrayTest, GrowthSteps) {
  struct Case {
    const char* what;
    int32_t startCount;  // elements pushed first into an Init'ed array
    int (*operation)(SLWArray<int32_t>&);
    uint32_t capacity;
    int32_t count;
  };
  const Case cases[] = {
      {"Extend short grows to count + n + 5", 4, [](SLWArray<int32_t>& a) { return a.Extend(3); },
       12, 7},
      {"Extend within capacity keeps it", 2, [](SLWArray<int32_t>& a) { return a.Extend(3); }, 5,
       5},
      {"Resize sets n + 5", 3, [](SLWArray<int32_t>& a) { return a.Resize(20); }, 25, 20},
      {"Resize can shrink", 7, [](SLWArray<int32_t>& a) { return a.Resize(2); }, 7, 2},
      {"Reserve with keep clips the count", 7,
       [](SLWArray<int32_t>& a) { return a.Reserve(4, true); }, 4, 4},
      {"Reserve without keep empties", 7, [](SLWArray<int32_t>& a) { return a.Reserve(30, false); },
       30, 0},
      {"Reserve 0 frees", 7, [](SLWArray<int32_t>& a) { return a.Reserve(0, true); }, 0, 0},
      {"PushBack at capacity grows to count + 5", 5,
       [](SLWArray<int32_t>& a) { return a.PushBack(99); }, 10, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SLWArray<int32_t> array;
    array.Init();
    for (int32_t i = 0; i < c.startCount; ++i) ASSERT_EQ(array.PushBack(i), 1);
    EXPECT_EQ(c.operation(array), 1);
    EXPECT_EQ(array.capacity, c.capacity);
    EXPECT_EQ(array.capacityBytes, c.capacity * 4);
    EXPECT_EQ(array.count, c.count);
    EXPECT_EQ(array.data == nullptr, c.capacity == 0);
    for (int32_t i = 0; i < std::min(c.count, c.startCount); ++i) EXPECT_EQ(array.data[i], i);
  }
}

TEST(SLWArrayTest, NegativeSizesAreRefused) {
  SLWArray<int32_t> array;
  array.Init();
  EXPECT_EQ(array.Extend(-1), 0);
  EXPECT_EQ(array.Resize(-1), 0);
  EXPECT_EQ(array.count, 0);
  EXPECT_EQ(array.capacity, 5u);
}

TEST(SLWArrayTest, NewSlotsHoldTheElementDefaultsUntilUsed) {
  SLWArray<IndexedRecord> records;
  records.Init();
  for (uint32_t i = 0; i < records.capacity; ++i) EXPECT_EQ(records.data[i].index, -1);
  IndexedRecord* first = records.AddNew();
  first->index = 3;
  records.count = 0;  // a dropped count does not reset the slot
  EXPECT_EQ(records.AddNew()->index, 3);

  SLWArray<ResetRecord, ElementsInitializedBy<ResetRecord, &ResetRecord::SetDefaults>> reset;
  reset.Init();
  ASSERT_EQ(reset.Extend(7), 1);
  for (uint32_t i = 0; i < reset.capacity; ++i) {
    EXPECT_EQ(reset.data[i].a, 7);
    EXPECT_EQ(reset.data[i].b, 0.5f);
  }
}

TEST(SLWArrayTest, ValueArraysAreZeroedBeyondTheKeptElements) {
  SLWArray<uint32_t, ZeroFilledValues<uint32_t>> values;
  // Freed blocks of one size are handed out again, so stale bytes would show if not cleared.
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(values.Reserve(64, false), 1);
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(values.data[i], 0u) << "round " << round;
    for (uint32_t i = 0; i < 64; ++i) values.data[i] = 0xFFFFFFFFu;
    values.count = 10;
  }
  ASSERT_EQ(values.Reserve(64, true), 1);
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(values.data[i], 0xFFFFFFFFu);
  for (uint32_t i = 10; i < 64; ++i) EXPECT_EQ(values.data[i], 0u);
}

TEST(SLWArrayTest, RemoveAtKeepsCapacityAndReplacesStorageOnlyForInnerElements) {
  SLWArray<int32_t> array;
  array.Init();
  for (int32_t i = 0; i < 7; ++i) array.PushBack(i * 10);
  const uint32_t capacity = array.capacity;

  int32_t* storage = array.data;
  EXPECT_EQ(array.RemoveAt(6), 1);
  EXPECT_EQ(array.data, storage);
  EXPECT_EQ(array.capacity, capacity);

  EXPECT_EQ(array.RemoveAt(2), 1);
  EXPECT_EQ(array.capacity, capacity);
  EXPECT_EQ(Values(array), (std::vector<int32_t>{0, 10, 30, 40, 50}));

  for (int32_t bad : {-1, 5, 100}) EXPECT_EQ(array.RemoveAt(bad), 0) << bad;
  EXPECT_EQ(array.count, 5);
}

TEST(SLWArrayTest, AssignRefusesOtherElementSizes) {
  SLWArray<int32_t> ints;
  ints.Init();
  ints.PushBack(1);
  ints.PushBack(2);
  SLWArray<int64_t> longs;
  longs.Init();
  longs.PushBack(9);
  int64_t* storage = longs.data;

  EXPECT_EQ(longs.Assign(ints), 0);
  EXPECT_EQ(longs.count, 1);
  EXPECT_EQ(longs.data, storage);
  EXPECT_EQ(longs.data[0], 9);

  SLWArray<float> floats;  // same element size: byte copy
  EXPECT_EQ(floats.Assign(ints), 1);
  EXPECT_EQ(floats.count, 2);
}

TEST(SLWArrayTest, AssignGrowsWhenShortAndTakesTheCount) {
  SLWArray<int32_t> source;
  source.Init();
  for (int32_t i = 0; i < 12; ++i) source.PushBack(i);
  SLWArray<int32_t> target;
  target.Init();
  target.PushBack(-5);
  EXPECT_EQ(target.Assign(source), 1);
  EXPECT_EQ(Values(target), Values(source));
  EXPECT_GE(target.capacity, 12u);

  SLWArray<int32_t> empty;
  EXPECT_EQ(target.Assign(empty), 1);
  EXPECT_EQ(target.count, 0);
}

TEST(SLWArrayTest, SwapAndSwapElements) {
  SLWArray<int32_t> a;
  a.Init();
  a.PushBack(1);
  a.PushBack(2);
  a.PushBack(3);
  SLWArray<int32_t> b;
  b.Reserve(20, false);
  int32_t* aData = a.data;
  a.Swap(b);
  EXPECT_EQ(b.data, aData);
  EXPECT_EQ(b.count, 3);
  EXPECT_EQ(b.capacity, 5u);
  EXPECT_EQ(a.capacity, 20u);
  EXPECT_EQ(a.count, 0);

  EXPECT_EQ(b.SwapElements(0, 2), 1);
  EXPECT_EQ(Values(b), (std::vector<int32_t>{3, 2, 1}));
  EXPECT_EQ(b.SwapElements(0, 3), 0);
  EXPECT_EQ(b.SwapElements(-1, 0), 0);
  EXPECT_EQ(Values(b), (std::vector<int32_t>{3, 2, 1}));
}

TEST(SLWArrayTest, IndexOf) {
  SLWArray<int32_t> array;
  int32_t index = 42;
  EXPECT_EQ(array.IndexOf(5, &index), 0);
  EXPECT_EQ(index, -1);  // no storage

  array.Init();
  for (int32_t v : {4, 8, 8, 15}) array.PushBack(v);
  struct Case {
    int32_t value;
    int result;
    int32_t index;
  };
  for (const Case& c : {Case{8, 1, 1}, Case{15, 1, 3}, Case{0, 0, -1}, Case{99, 0, 4}}) {
    EXPECT_EQ(array.IndexOf(c.value, &index), c.result) << c.value;
    EXPECT_EQ(index, c.index) << c.value;
  }
  EXPECT_EQ(array.IndexOf(8, nullptr), 0);

  int32_t a = 0, b = 0;
  SLWArray<int32_t*, ZeroFilledValues<int32_t*>> pointers;
  pointers.Init();
  pointers.PushBack(&a);
  pointers.PushBack(&b);
  EXPECT_EQ(pointers.IndexOf(&b, &index), 1);
  EXPECT_EQ(index, 1);
}

TEST(SLWArrayTest, PopReturnsTheLastAndZeroWhenEmpty) {
  SLWArray<int32_t, ZeroFilledValues<int32_t>> array;
  EXPECT_EQ(array.Pop(), 0);
  array.Init();
  array.PushBack(3);
  array.PushBack(4);
  EXPECT_EQ(array.Pop(), 4);
  EXPECT_EQ(array.Pop(), 3);
  EXPECT_EQ(array.Pop(), 0);
  EXPECT_EQ(array.count, 0);
}

TEST(SLWArrayTest, FindByNameOverEntityPointers) {
  NamedNode alpha(1, "alpha"), beta(2, "beta");
  NamedNode full(3, "");
  std::memset(full.name, 'x', sizeof full.name);  // 72 units, no terminator
  SLWArray<NamedNode*, ZeroFilledValues<NamedNode*>> entities;
  entities.Init();
  entities.PushBack(nullptr);
  entities.PushBack(&alpha);
  entities.PushBack(&beta);
  entities.PushBack(&full);

  const std::string x72(72, 'x'), x71(71, 'x'), x73(73, 'x');
  struct Case {
    const char* text;
    int result;
    int32_t index;
  };
  for (const Case& c :
       {Case{"beta", 1, 2}, Case{"alph", 0, -1}, Case{"alphax", 0, -1}, Case{x72.c_str(), 1, 3},
        Case{x71.c_str(), 0, -1}, Case{x73.c_str(), 0, -1}, Case{nullptr, 0, -1}}) {
    int32_t index = 99;
    EXPECT_EQ(entities.FindByName(c.text, &index), c.result) << (c.text ? c.text : "null");
    EXPECT_EQ(index, c.index) << (c.text ? c.text : "null");
  }
  EXPECT_EQ(entities.FindByName("beta", nullptr), 0);
}

TEST(SLWArrayTest, FindByNameOverRecordTexts) {
  SLWArray<NamedRecord> records;
  records.Init();
  records.PushBack(NamedRecord{1, u"one"});
  records.PushBack(NamedRecord{2, u"two"});
  int32_t index = 99;
  EXPECT_EQ(records.FindByName(u"two", &NamedRecord::name, &index), 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(records.FindByName(u"three", &NamedRecord::name, &index), 0);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(records.FindByName(static_cast<const char16_t*>(nullptr), &NamedRecord::name, &index),
            0);
  EXPECT_EQ(index, -1);
}

TEST(SLWArrayTest, MapIdWithOffset) {
  SLWArray<ValueIdPair> map;
  map.Init();
  EXPECT_EQ(map.MapIdWithOffset(4, 100), 104);  // absent: appended
  EXPECT_EQ(map.MapIdWithOffset(4, 500), 104);  // present: the stored value
  EXPECT_EQ(map.MapIdWithOffset(2, -10), 8);    // |2 - 10|
  EXPECT_EQ(map.count, 2);
  EXPECT_EQ(map.MapIdWithOffset(-1, 5), -1);
  EXPECT_EQ(map.MapIdWithOffset(7, 0), -1);
  EXPECT_EQ(map.count, 2);
  EXPECT_EQ(map.data[1].id, 2);
  EXPECT_EQ(map.data[1].value, 8);
}

TEST(SLWArrayTest, PushBackOfAnOwnElementSurvivesTheGrowth) {
  SLWArray<IndexedRecord> records;
  records.Init();
  for (int32_t i = 0; i < 5; ++i) records.PushBack(IndexedRecord{i, i});
  ASSERT_EQ(records.count, static_cast<int32_t>(records.capacity));
  EXPECT_EQ(records.PushBack(records.data[2]), 1);
  EXPECT_EQ(records.data[5].value, 2);
  IndexedRecord* address = records.PushBackAddress(records.data[4]);
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(address, &records.data[6]);
  EXPECT_EQ(address->value, 4);
}

TEST(SLWArrayTest, ExhaustedMemoryLeavesTheContents) {
  SLWArray<int32_t, FailingElements<int32_t>> array;
  array.Init();
  for (int32_t i = 0; i < 5; ++i) array.PushBack(i);
  int32_t* storage = array.data;
  {
    AllocationFailure failure;
    EXPECT_THROW(array.PushBack(5), std::bad_alloc);
    EXPECT_THROW(array.Extend(10), std::bad_alloc);
    EXPECT_THROW(array.RemoveAt(1), std::bad_alloc);
  }
  EXPECT_EQ(array.data, storage);
  EXPECT_EQ(array.capacity, 5u);
  EXPECT_EQ(Values(array), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(array.PushBack(5), 1);
}

TEST(SLWArrayTest, SizesBeyondTheByteCountAreRefused) {
  SLWArray<BigRecord> big;  // 1 MiB elements: 4096 of them pass the 32-bit byte count
  EXPECT_EQ(big.Reserve(5000, true), 0);
  EXPECT_EQ(big.data, nullptr);
  EXPECT_EQ(big.Extend(5000), 0);
  EXPECT_EQ(big.count, 0);

  SLWArray<int32_t> array;
  array.Init();
  array.count = INT32_MAX - 2;  // as close to the limit as the count goes
  EXPECT_EQ(array.Extend(10), 0);
  array.count = 0;
}

TEST(SLWArrayTest, ConstructedElementsMoveThroughTheirOwnOperations) {
  static_assert(SLWArray<std::string, ConstructedElements<std::string>>::kGrowStep == 500000);
  SLWArray<std::string, WithGrowStep<ConstructedElements<std::string>, 2>> strings;
  EXPECT_EQ(strings.kGrowStep, 2u);
  const std::string longText(100, 'q');  // outside the small-string buffer
  for (int i = 0; i < 9; ++i) {
    std::string* slot = strings.AddNew();
    ASSERT_NE(slot, nullptr);
    *slot = longText + std::to_string(i);
  }
  EXPECT_EQ(strings.capacity, 10u);
  EXPECT_EQ(strings.RemoveAt(0), 1);
  EXPECT_EQ(strings.SwapElements(0, 7), 1);
  EXPECT_EQ(strings.data[0], longText + "8");
  EXPECT_EQ(strings.data[7], longText + "1");
  EXPECT_EQ(strings.data[3], longText + "4");
}

}  // namespace
}  // namespace lw
