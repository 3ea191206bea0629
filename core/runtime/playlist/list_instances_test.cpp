/*
 * Tests the play-list item list and the shared arrays. The items write their number into a vector
 * when destroyed, so the tests can tell which items were deleted, and in what order, without
 * touching freed memory.
 */
#include "core/runtime/playlist/list_instances.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

namespace lw {
namespace {

using LWRunTimeEnvironement::CLWOSS_PlayListItem_Super;
using LWRunTimeEnvironement::DisposePlayListItem;
using LWRunTimeEnvironement::kDisposeFree;

// A derived item that records its destruction, as the real items free their own texts.
class RecordingItem : public CLWOSS_PlayListItem_Super {
 public:
  RecordingItem(int id, std::vector<int>* destroyed) : id_(id), destroyed_(destroyed) {}
  ~RecordingItem() override { destroyed_->push_back(id_); }
  // Gives the test's own number; the base's field of the same name is hidden here and stays -1.
  int id() const { return id_; }

 private:
  int id_;
  std::vector<int>* destroyed_;
};

std::vector<int> Ids(const SLWPlayListItemList& list) {
  std::vector<int> ids;
  for (auto* n = list.head; n != nullptr; n = n->next) {
    // The cast holds because these tests put only RecordingItem objects into the list.
    ids.push_back(static_cast<RecordingItem*>(n)->id());
  }
  return ids;
}

TEST(PlayListItemList, InsertRemoveAndDispose) {
  std::vector<int> destroyed;
  {
    // The inner scope ends the list before the last check, while the vector outlives it, since the
    // destructors still write to it.
    SLWPlayListItemList list;
    auto* a = new RecordingItem(1, &destroyed);
    auto* b = new RecordingItem(2, &destroyed);
    auto* c = new RecordingItem(3, &destroyed);
    ASSERT_TRUE(list.PushBack(a));
    ASSERT_TRUE(list.InsertBefore(c, nullptr));  // a null 'before' appends
    ASSERT_TRUE(list.InsertBefore(b, c));
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3}));

    // An index outside 0..count-1 appends: index 7 of a list of 3 becomes the fourth node.
    auto* d = new RecordingItem(4, &destroyed);
    ASSERT_TRUE(list.InsertAt(d, 7));
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.tail, d);
    auto* e = new RecordingItem(5, &destroyed);
    ASSERT_TRUE(list.InsertAt(e, 0));
    auto* f = new RecordingItem(6, &destroyed);
    // Appends like index 7 did: a negative index does not mean the front, so item 6 ends up last.
    ASSERT_TRUE(list.InsertAt(f, -1));
    EXPECT_EQ(Ids(list), (std::vector<int>{5, 1, 2, 3, 4, 6}));

    // Unlinking keeps the item alive; removing deletes it through the virtual destructor.
    ASSERT_TRUE(list.Unlink(b));
    EXPECT_TRUE(destroyed.empty());
    EXPECT_FALSE(list.Contains(b));
    ASSERT_TRUE(list.Remove(c));
    EXPECT_EQ(destroyed, (std::vector<int>{3}));
    EXPECT_FALSE(list.FindAndRemove(b));  // not in the list: untouched
    EXPECT_TRUE(list.FindAndRemove(e));
    EXPECT_EQ(destroyed, (std::vector<int>{3, 5}));
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 4, 6}));
    EXPECT_EQ(list.Count(), 3);

    // Since Unlink the list no longer owns b, so the test has to free it here.
    DisposePlayListItem(b, kDisposeFree);
    EXPECT_EQ(destroyed, (std::vector<int>{3, 5, 2}));
  }
  // Clearing the list at its end disposes of the rest in order.
  EXPECT_EQ(destroyed, (std::vector<int>{3, 5, 2, 1, 4, 6}));
}

TEST(PlayListItemList, DisposeWithoutFreeRunsOnlyTheDestructor) {
  std::vector<int> destroyed;
  // The storage is a local array, so the item must be destroyed without being freed; the alignment
  // lets it be built in place.
  alignas(RecordingItem) unsigned char storage[sizeof(RecordingItem)];
  auto* item = new (storage) RecordingItem(9, &destroyed);
  DisposePlayListItem(item, 0);
  EXPECT_EQ(destroyed, (std::vector<int>{9}));
  // Null must be accepted even with the free flag set.
  DisposePlayListItem(nullptr, kDisposeFree);
}

TEST(SharedArrays, NewEntriesAreZero) {
  SLWName72Array names;
  ASSERT_EQ(names.Init(), 1);
  for (int i = 0; i < 12; ++i) {
    SLWName72* n = names.AddNew();
    ASSERT_NE(n, nullptr);
    for (char ch : n->text) ASSERT_EQ(ch, 0);
    // Fills each entry once checked, so a later entry that took over its neighbour's bytes would
    // fail. It also leaves these twelve names without a terminator.
    std::memset(n->text, 'x', sizeof(n->text));
  }
  SLWName72 probe{};
  // Eight bytes are the seven letters and the terminator.
  std::memcpy(probe.text, "display", 8);
  ASSERT_EQ(names.PushBack(probe), 1);
  int32_t index = 0;
  EXPECT_EQ(names.FindByName("display", &SLWName72::text, &index), 1);
  // The loop filled 0 to 11, so the pushed name sits at 12.
  EXPECT_EQ(index, 12);

  SLWFiveValueArray values;
  ASSERT_EQ(values.Init(), 1);
  SLWFiveValueEntry* v = values.AddNew();
  ASSERT_NE(v, nullptr);
  for (int64_t x : v->values) EXPECT_EQ(x, 0);

  SLWFindFileArray files;
  ASSERT_EQ(files.Init(), 1);
  SLWFindFileEntry* f = files.AddNew();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->cFileName[0], 0);
  EXPECT_EQ(files.elementSize, 320);
}

}  // namespace
}  // namespace lw
