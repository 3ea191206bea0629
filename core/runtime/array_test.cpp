#include "core/runtime/array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace lw {
namespace {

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

// Allocation that can be made to fail, as exhausted memory would.
struct AllocationSwitch {
  static inline bool fail = false;
};
template <typename T>
struct FailingElements : DefaultElements<T> {
  static T* Allocate(uint32_t n) {
    if (AllocationSwitch::fail) throw std::bad_alloc();
    return DefaultElements<T>::Allocate(n);
  }
};
struct AllocationFailure {
  AllocationFailure() { AllocationSwitch::fail = true; }
  ~AllocationFailure() { AllocationSwitch::fail = false; }
};

template <typename A>
std::vector<int32_t> Values(const A& array) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < array.count; ++i) out.push_back(array.data[i]);
  return out;
}

// --- SLWArray ------------------------------------------------------------------------------------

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

struct NamedNode {
  char name[72];
  NamedNode* next = nullptr;
  NamedNode* previous = nullptr;
  int32_t value = 0;
  SLWArray<int32_t> inner;
  bool refuseCopy = false;
  static inline int deleted = 0;

  explicit NamedNode(int32_t v = 0, const char* text = "") : value(v) {
    // A 72-character text fills the field without terminator, as stored names may.
    std::memset(name, 0, sizeof name);
    std::memcpy(name, text, std::min(std::strlen(text), sizeof name));
  }
  ~NamedNode() { ++deleted; }
  bool CopyFrom(const NamedNode& other) {
    if (other.refuseCopy) return false;
    std::memcpy(name, other.name, sizeof name);
    value = other.value;
    return inner.Assign(other.inner) == 1;
  }
};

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

// --- SLWQueue ------------------------------------------------------------------------------------

TEST(SLWQueueTest, HeadPastThirtyNineCompactsAndEmptyResets) {
  SLWQueue<int32_t> queue;
  for (int32_t i = 0; i < 41; ++i) {
    int32_t* slot = queue.Push();
    ASSERT_NE(slot, nullptr);
    *slot = i;
  }
  EXPECT_EQ(queue.capacity, 50u);
  for (int32_t i = 0; i < 39; ++i) ASSERT_EQ(queue.PopFront(1), 1);
  EXPECT_EQ(queue.head, 39);
  EXPECT_EQ(queue.tail, 41);
  ASSERT_EQ(queue.PopFront(1), 1);
  EXPECT_EQ(queue.head, 0);
  EXPECT_EQ(queue.tail, 1);
  EXPECT_EQ(queue.capacity, 50u);
  EXPECT_EQ(*queue.Front(), 40);
  ASSERT_EQ(queue.PopFront(1), 1);
  EXPECT_EQ(queue.head, 0);
  EXPECT_EQ(queue.tail, 0);
  EXPECT_EQ(queue.Front(), nullptr);
}

TEST(SLWQueueTest, PushIntoAFullQueueMovesTheLivePartToTheStart) {
  SLWQueue<int32_t> queue;
  ASSERT_EQ(queue.Reserve(10), 1);
  for (int32_t i = 0; i < 10; ++i) *queue.Push() = i;
  ASSERT_EQ(queue.PopFront(3), 1);
  int32_t* slot = queue.Push();
  ASSERT_NE(slot, nullptr);
  *slot = 10;
  EXPECT_EQ(queue.capacity, 20u);  // tail 10 + 10
  EXPECT_EQ(queue.head, 0);
  EXPECT_EQ(queue.tail, 8);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(*queue.At(i), i + 3);
}

TEST(SLWQueueTest, RemoveAtCountsFromTheHead) {
  struct Case {
    int32_t index;
    int result;
    std::vector<int32_t> left;
  };
  const Case cases[] = {
      {0, 1, {2, 3, 4, 5}},  // the oldest: a pop
      {4, 1, {1, 2, 3, 4}},  // the newest: the tail shrinks
      {1, 1, {1, 3, 4, 5}},  // inner: rebuilt from index 0
      {5, 0, {1, 2, 3, 4, 5}}, {-1, 0, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    SLWQueue<int32_t> queue;
    for (int32_t i = 0; i < 6; ++i) *queue.Push() = i;
    queue.PopFront(1);
    ASSERT_EQ(queue.Count(), 5);
    EXPECT_EQ(queue.RemoveAt(c.index), c.result);
    std::vector<int32_t> left;
    for (int32_t i = 0; i < queue.Count(); ++i) left.push_back(*queue.At(i));
    EXPECT_EQ(left, c.left);
    if (c.index == 1) {
      EXPECT_EQ(queue.head, 0);
    }
  }

  SLWQueue<int32_t> single;
  *single.Push() = 1;
  EXPECT_EQ(single.RemoveAt(0), 1);
  EXPECT_EQ(single.head, 0);
  EXPECT_EQ(single.tail, 0);
  EXPECT_EQ(single.RemoveAt(0), 0);
}

TEST(SLWQueueTest, ExtendReserveAndPopBeyondTheTail) {
  SLWQueue<int32_t> queue;
  ASSERT_EQ(queue.Extend(3), 1);
  EXPECT_EQ(queue.capacity, 13u);
  EXPECT_EQ(queue.tail, 3);
  for (int32_t i = 0; i < 3; ++i) *queue.At(i) = i;
  queue.PopFront(2);
  ASSERT_EQ(queue.Extend(12), 1);  // tail 3 + 12 > 13: reserve 25, live part from 0
  EXPECT_EQ(queue.capacity, 25u);
  EXPECT_EQ(queue.head, 0);
  EXPECT_EQ(queue.tail, 13);
  EXPECT_EQ(*queue.At(0), 2);

  EXPECT_EQ(queue.PopFront(-1), 0);
  EXPECT_EQ(queue.PopFront(100), 1);
  EXPECT_EQ(queue.head, 0);
  EXPECT_EQ(queue.tail, 0);

  EXPECT_EQ(queue.Reserve(0), 1);
  EXPECT_EQ(queue.data, nullptr);
  EXPECT_EQ(queue.capacity, 0u);
  EXPECT_EQ(queue.capacityBytes, 0u);
  EXPECT_EQ(queue.elementSize, 4);
}

TEST(SLWQueueTest, ExhaustedMemoryLeavesTheQueue) {
  SLWQueue<int32_t, FailingElements<int32_t>> queue;
  for (int32_t i = 0; i < 10; ++i) *queue.Push() = i;
  {
    AllocationFailure failure;
    EXPECT_THROW(queue.Push(), std::bad_alloc);
  }
  EXPECT_EQ(queue.tail, 10);
  EXPECT_EQ(queue.capacity, 10u);
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(*queue.At(i), i);
}

// --- SLWList -------------------------------------------------------------------------------------

std::vector<int32_t> Forward(const SLWList<NamedNode>& list) {
  std::vector<int32_t> out;
  for (NamedNode* n = list.head; n != nullptr; n = n->next) out.push_back(n->value);
  return out;
}
std::vector<int32_t> Backward(const SLWList<NamedNode>& list) {
  std::vector<int32_t> out;
  for (NamedNode* n = list.tail; n != nullptr; n = n->previous) out.insert(out.begin(), n->value);
  return out;
}

class SLWListTest : public ::testing::Test {
 protected:
  void SetUp() override { NamedNode::deleted = 0; }
  // A list of nodes 1..n named "n1".."nn".
  static void Fill(SLWList<NamedNode>& list, int32_t n) {
    for (int32_t i = 1; i <= n; ++i) {
      list.PushBack(new NamedNode(i, (std::string("n") += std::to_string(i)).c_str()));
    }
  }
  static void ExpectOrder(const SLWList<NamedNode>& list, const std::vector<int32_t>& order) {
    EXPECT_EQ(Forward(list), order);
    EXPECT_EQ(Backward(list), order);
    EXPECT_EQ(list.count, static_cast<int32_t>(order.size()));
  }
};

TEST_F(SLWListTest, UnlinkOfTheOnlyNodeEmptiesTheList) {
  SLWList<NamedNode> list;
  NamedNode node(1, "one");
  ASSERT_TRUE(list.PushBack(&node));
  EXPECT_FALSE(list.PushBack(nullptr));
  ASSERT_TRUE(list.Unlink(&node));
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.tail, nullptr);
  EXPECT_EQ(list.count, 0);
  EXPECT_FALSE(list.Unlink(&node));  // no longer here
  EXPECT_EQ(NamedNode::deleted, 0);
}

TEST_F(SLWListTest, UnlinkAndRemoveFixTheNeighbours) {
  SLWList<NamedNode> list;
  Fill(list, 4);
  NamedNode* second = list.GetAt(1);
  ASSERT_TRUE(list.Unlink(second));
  ExpectOrder(list, {1, 3, 4});
  EXPECT_NE(second->next, nullptr);  // its own links are left as they were
  delete second;

  ASSERT_TRUE(list.Remove(list.head));
  ASSERT_TRUE(list.Remove(list.tail));
  ExpectOrder(list, {3});
  EXPECT_EQ(NamedNode::deleted, 3);

  auto stranger = std::make_unique<NamedNode>(9, "stranger");
  EXPECT_FALSE(list.Remove(stranger.get()));
  EXPECT_FALSE(list.FindAndRemove(stranger.get()));
  EXPECT_FALSE(list.FindAndUnlink(stranger.get()));
  EXPECT_FALSE(list.Contains(stranger.get()));
  EXPECT_FALSE(list.Contains(nullptr));
  EXPECT_EQ(NamedNode::deleted, 3);
  EXPECT_TRUE(list.FindAndRemove(list.head));
  ExpectOrder(list, {});
}

TEST_F(SLWListTest, GetAtInsertAndPopBack) {
  SLWList<NamedNode> list;
  Fill(list, 3);
  for (int32_t bad : {-1, 3}) EXPECT_EQ(list.GetAt(bad), nullptr) << bad;
  EXPECT_EQ(list.GetAt(2)->value, 3);

  EXPECT_TRUE(list.InsertBefore(new NamedNode(10), list.head));
  EXPECT_TRUE(list.InsertBefore(new NamedNode(11), list.GetAt(2)));
  EXPECT_TRUE(list.InsertBefore(new NamedNode(12), nullptr));
  ExpectOrder(list, {10, 1, 11, 2, 3, 12});
  EXPECT_TRUE(list.InsertAt(new NamedNode(13), 1));
  EXPECT_TRUE(list.InsertAt(new NamedNode(14), 99));
  ExpectOrder(list, {10, 13, 1, 11, 2, 3, 12, 14});

  NamedNode stranger;
  NamedNode node;
  EXPECT_FALSE(list.InsertBefore(&node, &stranger));
  EXPECT_FALSE(list.InsertBefore(nullptr, list.head));

  NamedNode* last = list.PopBack();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->value, 14);
  delete last;
  ExpectOrder(list, {10, 13, 1, 11, 2, 3, 12});
  SLWList<NamedNode> empty;
  EXPECT_EQ(empty.PopBack(), nullptr);
}

TEST_F(SLWListTest, FindByNameComparesTheWholeName) {
  SLWList<NamedNode> list;
  Fill(list, 12);
  EXPECT_EQ(list.FindByName("n1")->value, 1);
  EXPECT_EQ(list.FindByName("n12")->value, 12);
  EXPECT_EQ(list.FindByName("n"), nullptr);
  EXPECT_EQ(list.FindByName("N1"), nullptr);
  EXPECT_EQ(list.FindByName(nullptr), nullptr);
}

TEST_F(SLWListTest, AssignReusesNodesInOrderAndCopiesInnerArrays) {
  SLWList<NamedNode> source;
  Fill(source, 3);
  source.head->inner.Init();
  source.head->inner.PushBack(77);

  SLWList<NamedNode> target;
  Fill(target, 5);
  NamedNode* reused = target.head;
  ASSERT_TRUE(target.Assign(source));
  ExpectOrder(target, {1, 2, 3});
  EXPECT_EQ(target.head, reused);
  EXPECT_EQ(target.cursor, target.head);
  EXPECT_EQ(NamedNode::deleted, 2);  // the surplus nodes
  ASSERT_EQ(target.head->inner.count, 1);
  EXPECT_EQ(target.head->inner.data[0], 77);
  EXPECT_NE(target.head->inner.data, source.head->inner.data);
  EXPECT_STREQ(target.GetAt(2)->name, "n3");

  SLWList<NamedNode> longer;
  Fill(longer, 6);
  ASSERT_TRUE(target.Assign(longer));
  ExpectOrder(target, {1, 2, 3, 4, 5, 6});

  SLWList<NamedNode> empty;
  ASSERT_TRUE(target.Assign(empty));
  ExpectOrder(target, {});
}

TEST_F(SLWListTest, AFailedNodeCopyEmptiesTheList) {
  SLWList<NamedNode> source;
  Fill(source, 3);
  source.GetAt(1)->refuseCopy = true;
  SLWList<NamedNode> target;
  Fill(target, 2);
  EXPECT_FALSE(target.Assign(source));
  ExpectOrder(target, {});
  EXPECT_EQ(target.cursor, nullptr);
  EXPECT_EQ(NamedNode::deleted, 2);
}

// Entity-like nodes: the link fields point to the base and deletion goes through a virtual
// destructor.
struct EntityBase {
  virtual ~EntityBase() { ++destroyed; }
  char name[72] = {};
  EntityBase* next = nullptr;
  EntityBase* previous = nullptr;
  static inline int destroyed = 0;
};
struct DerivedEntity : EntityBase {
  explicit DerivedEntity(const char* text) { std::strncpy(name, text, sizeof name - 1); }
  ~DerivedEntity() override { ++derivedDestroyed; }
  static inline int derivedDestroyed = 0;
};

TEST_F(SLWListTest, EntityNodesLinkThroughBasePointers) {
  EntityBase::destroyed = 0;
  DerivedEntity::derivedDestroyed = 0;
  {
    SLWList<EntityBase> list;
    list.PushBack(new DerivedEntity("IDLE"));
    list.PushBack(new DerivedEntity("APP"));
    EXPECT_STREQ(list.FindByName("APP")->name, "APP");
    SLWList<DerivedEntity> derived;
    derived.PushBack(new DerivedEntity("x"));
    EXPECT_EQ(derived.FindByName("x"), derived.head);
  }
  EXPECT_EQ(EntityBase::destroyed, 3);
  EXPECT_EQ(DerivedEntity::derivedDestroyed, 3);
}

TEST_F(SLWListTest, ClearDeletesEveryNode) {
  SLWList<NamedNode> list;
  Fill(list, 4);
  list.cursor = list.GetAt(2);
  list.Clear();
  EXPECT_EQ(NamedNode::deleted, 4);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.tail, nullptr);
  EXPECT_EQ(list.cursor, nullptr);
  EXPECT_EQ(list.count, 0);
}

}  // namespace
}  // namespace lw
