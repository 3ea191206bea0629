/*
 * Checks SLWList by reading its content twice, along the next links from the head and along the
 * previous links from the tail, so that a link repaired in one direction only is caught. Tests
 * fill a list with numbered nodes, change it and compare order and count. Ownership is followed
 * through static deletion counters: a node still linked when its list is destroyed is deleted by
 * the list, while an unlinked or popped node is the caller's to delete.
 */
#include "core/runtime/base/list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/base/container_test_support.h"

namespace lw {
namespace {

using testing::NamedNode;

std::vector<int32_t> Forward(const SLWList<NamedNode>& list) {
  std::vector<int32_t> out;
  for (NamedNode* n = list.head; n != nullptr; n = n->next) out.push_back(n->value);
  return out;
}
// Inserting at the front while walking from the tail gives head-to-tail order, so the same
// expected vector serves both directions.
std::vector<int32_t> Backward(const SLWList<NamedNode>& list) {
  std::vector<int32_t> out;
  for (NamedNode* n = list.tail; n != nullptr; n = n->previous) out.insert(out.begin(), n->value);
  return out;
}

class SLWListTest : public ::testing::Test {
 protected:
  // The counter is static and would otherwise carry deletions from one test into the next.
  void SetUp() override { NamedNode::deleted = 0; }
  // A list of nodes 1..n named "n1".."nn".
  static void Fill(SLWList<NamedNode>& list, int32_t n) {
    // Values start at 1 but GetAt counts from 0: GetAt(1) is the node with value 2, named "n2".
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
  // This node lives on the stack, so it must be out of the list before the list's destructor runs
  // and deletes what is still linked.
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
  // Unlink handed the node to the caller. This delete is the first of the three counted below; the
  // two Remove calls make the others.
  delete second;

  ASSERT_TRUE(list.Remove(list.head));
  ASSERT_TRUE(list.Remove(list.tail));
  ExpectOrder(list, {3});
  EXPECT_EQ(NamedNode::deleted, 3);

  auto stranger = std::make_unique<NamedNode>(9, "stranger");
  // A node of no list is refused without being deleted: the counter stays at 3 and the unique_ptr
  // remains the owner.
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
  // With 10 in front the list is 10, 1, 2, 3, so index 2 is the node with value 2 and 11 lands
  // between 1 and 2. The null position that follows means the end.
  EXPECT_TRUE(list.InsertBefore(new NamedNode(11), list.GetAt(2)));
  EXPECT_TRUE(list.InsertBefore(new NamedNode(12), nullptr));
  ExpectOrder(list, {10, 1, 11, 2, 3, 12});
  EXPECT_TRUE(list.InsertAt(new NamedNode(13), 1));
  // An index past the end appends instead of failing.
  EXPECT_TRUE(list.InsertAt(new NamedNode(14), 99));
  ExpectOrder(list, {10, 13, 1, 11, 2, 3, 12, 14});

  NamedNode stranger;
  NamedNode node;
  // Both nodes are on the stack, which works only because these calls refuse them; a list that
  // took one in would later delete it.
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
  // Twelve nodes make "n1" a prefix of "n10", "n11" and "n12". A prefix comparison would also find
  // a node for "n", which must give null.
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
  // The first three of the five target nodes are kept and overwritten, so the head address stays
  // the same and only two nodes are deleted.
  EXPECT_EQ(target.head, reused);
  EXPECT_EQ(target.cursor, target.head);
  EXPECT_EQ(NamedNode::deleted, 2);  // the surplus nodes
  ASSERT_EQ(target.head->inner.count, 1);
  EXPECT_EQ(target.head->inner.data[0], 77);
  // The copy needs its own array; with a shared one, a change or release in one list would reach
  // the other.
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
  // The refusal comes at the second of three nodes, after the first copy has succeeded, so the
  // target must be emptied rather than left half copied.
  source.GetAt(1)->refuseCopy = true;
  SLWList<NamedNode> target;
  Fill(target, 2);
  EXPECT_FALSE(target.Assign(source));
  ExpectOrder(target, {});
  EXPECT_EQ(target.cursor, nullptr);
  // Exactly the target's two nodes are deleted, so no third one was created before the refusal.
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
  // At most 71 characters are copied into the zeroed array, so the name stays terminated.
  explicit DerivedEntity(const char* text) { std::strncpy(name, text, sizeof name - 1); }
  ~DerivedEntity() override { ++derivedDestroyed; }
  static inline int derivedDestroyed = 0;
};

TEST_F(SLWListTest, EntityNodesLinkThroughBasePointers) {
  // SetUp resets only the NamedNode counter, so these two are cleared here.
  EntityBase::destroyed = 0;
  DerivedEntity::derivedDestroyed = 0;
  {
    SLWList<EntityBase> list;
    list.PushBack(new DerivedEntity("IDLE"));
    list.PushBack(new DerivedEntity("APP"));
    EXPECT_STREQ(list.FindByName("APP")->name, "APP");
    // The link fields inherited from EntityBase hold base pointers, which the links policy casts
    // back to DerivedEntity when walking.
    SLWList<DerivedEntity> derived;
    derived.PushBack(new DerivedEntity("x"));
    EXPECT_EQ(derived.FindByName("x"), derived.head);
  }
  EXPECT_EQ(EntityBase::destroyed, 3);
  // Two of the three objects were deleted through EntityBase pointers; equal counts show that the
  // derived destructor ran for them too.
  EXPECT_EQ(DerivedEntity::derivedDestroyed, 3);
}

TEST_F(SLWListTest, ClearDeletesEveryNode) {
  SLWList<NamedNode> list;
  Fill(list, 4);
  // A cursor on an inner node would dangle after Clear if it were not reset.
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
