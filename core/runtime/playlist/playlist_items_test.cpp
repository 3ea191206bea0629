// Playlist items and the file loader's item list kept in step with a playlist context.
#include "core/runtime/playlist/playlist_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace LWRunTimeEnvironement {
namespace {

// Walks the next links from head, so comparing the result checks the order of the items as well as
// their membership. An empty list gives an empty vector.
std::vector<int32_t> Ids(const SLWPlaylistItemList& list) {
  std::vector<int32_t> ids;
  for (const CLWOSS_PlayListItem_Super* i = list.items.head; i != nullptr; i = i->next) {
    ids.push_back(i->id);
  }
  return ids;
}

// A context whose playlist document holds the given item elements.
void Load(lw::SLWPlaylistContext* context, const std::string& items) {
  // Only the playlist document is replaced: the context's state and changed entries carry over
  // from one call to the next, so a test that replays an edit sets those itself. ASSERT_TRUE
  // leaves just this helper, not the calling test.
  context->docPlaylist = std::make_unique<lwos::xml::Document>();
  ASSERT_TRUE(context->docPlaylist->LoadXml("<orvane><playlist><items>" + items +
                                            "</items></playlist></orvane>"));
}

TEST(PlaylistItems, InitOnceAndValidity) {
  CLWOSS_PlayListItem_MediaFile media;
  EXPECT_EQ(media.IsValid(), 0) << "a fresh item";
  // The third argument is refused at 7 and at -1 and accepted at 6. The refused calls must not use
  // up the single initialisation, since the valid call that follows on the same item has to
  // succeed.
  EXPECT_EQ(media.Init(1, 0, 7, 0, u"/a.png"), 0);
  EXPECT_EQ(media.Init(1, 0, -1, 0, u"/a.png"), 0);
  EXPECT_EQ(media.Init(1, 0, 6, 0, u""), 0);
  EXPECT_EQ(media.Init(1, 0, 6, 0, u"/a.png"), 1);
  EXPECT_EQ(media.IsValid(), 1);
  EXPECT_EQ(media.Init(2, 0, 1, 0, u"/b.png"), 0) << "initialised once";
  EXPECT_EQ(media.id, 1);
  char path[260];
  EXPECT_EQ(GetPathA(&media, path), 1);
  EXPECT_STREQ(path, "/a.png");
  // After Reset the path is gone, and GetPathA has to empty the buffer as well as return 0, or the
  // caller would still read "/a.png" from the call before.
  media.Reset();
  EXPECT_EQ(GetPathA(&media, path), 0);
  EXPECT_STREQ(path, "");

  CLWOSS_PlayListItem_Goto jump;
  // Target 0 is a usable value, so it cannot double as the mark for "no target"; that mark is -1,
  // which Reset puts back and which makes the item invalid.
  EXPECT_EQ(jump.Init(3, 2, 0, 0), 1);
  EXPECT_EQ(jump.IsValid(), 1) << "target 0 after Init";
  jump.Reset();
  EXPECT_EQ(jump.jumpTarget, -1);
  EXPECT_EQ(jump.IsValid(), 0);
  CLWOSS_PlayListItem_Pause pause;
  EXPECT_EQ(pause.Init(4, 2, 3, 0), 0);
  // The braces zero the block, so the mask starts with its terminator and counts as empty until
  // one character is stored.
  SLWSequenceDesc block{};
  CLWOSS_PlayListItem_ImgSequence sequence;
  EXPECT_EQ(sequence.Init(5, 1, 99, 0, &block), 0) << "an empty mask";
  block.searchMask[0] = u'x';
  EXPECT_EQ(sequence.Init(5, 1, 99, 0, &block), 1) << "any category";
}

TEST(PlaylistItems, ElementsIntoItems) {
  lw::SLWPlaylistContext context;
  Load(
      &context,
      R"(<item id="1" tClass="0" tCategory="1" filename="/img/a.png" customDuration="5000" fExtAttrib="58"/>)"
      R"(<item id="2" tClass="0" filename="/img/no-category.png"/>)"
      R"(<item id="3" tClass="1" searchMask="/seq/*.png" tmPerImg="0" sortOrder="3"/>)"
      R"(<item id="4" tClass="0" tCategory="2" filename="/v.avi" currAudioLevel="12000" tPreferedVideoEngine="9"/>)"
      R"(<item id="5" tClass="2" tCategory="1"/>)"
      R"(<item id="6" tClass="2" tCategory="5"/>)"
      R"(<item id="-1" tClass="2" tCategory="2"/>)"
      R"(<item id="7" tClass="3" tCategory="2"/>)");
  SLWPlaylistItemList list;
  int32_t changed = 0;
  // Four of the eight elements survive. Id 2 lacks a category, id 6 has category 5 in class 2, id
  // -1 is negative and id 7 has class 3; each is skipped without failing the rebuild or disturbing
  // the order of the rest.
  ASSERT_EQ(SLWPlaylistItemList::SyncFromContext(&list, &changed, &context, 1), 1);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{1, 3, 4, 5}));
  EXPECT_EQ(changed, 4);
  EXPECT_EQ(list.state.fChanged, 15u);
  EXPECT_EQ(list.state.tKind, kPlaylistText);
  auto* image = dynamic_cast<CLWOSS_PlayListItem_MediaFile*>(list.FindById(1));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->customDuration, 50000000) << "milliseconds into 100 ns";
  // 58 is 0x3A, and 0x32 is what remains once bit 0x08 is masked out.
  EXPECT_EQ(image->fExtAttrib, 0x32u);
  auto* sequence = dynamic_cast<CLWOSS_PlayListItem_ImgSequence*>(list.FindById(3));
  ASSERT_NE(sequence, nullptr);
  // Unusable values in an otherwise good element are corrected instead of costing the item: a time
  // of 0 becomes 1 and sort order 3 becomes 0. The video below likewise has level 12000 held at
  // 1.0 and engine 9 turned into 4.
  EXPECT_EQ(sequence->sequence.tmPerImg, 1);
  EXPECT_EQ(sequence->sequence.sortOrder, 0);
  auto* video = list.FindById(4);
  EXPECT_DOUBLE_EQ(video->playParams.currAudioLevel, 1.0);
  EXPECT_EQ(video->tPreferedVideoEngine, 4);
  EXPECT_EQ(list.IndexOfId(5), 3);
  EXPECT_EQ(list.FindById(-1), nullptr);

  // A path of 260 characters counts as absent.
  SLWPlaylistItemList other;
  // The slash and 259 letters make 260 characters, which leave no room for a terminator in a
  // 260-character buffer. The only item is dropped, so the rebuild ends empty and returns 0.
  Load(&context,
       "<item id=\"1\" tClass=\"0\" tCategory=\"1\" filename=\"/" + std::string(259, 'a') + "\"/>");
  EXPECT_EQ(SLWPlaylistItemList::SyncFromContext(&other, &changed, &context, 1), 0);
  EXPECT_EQ(other.items.count, 0);
  EXPECT_EQ(other.state.fChanged, 0u) << "an empty rebuild copies no state";
}

TEST(PlaylistItems, StateUpdatesAndEditReplays) {
  lw::SLWPlaylistContext context;
  Load(&context, R"(<item id="1" tClass="2" tCategory="1"/><item id="2" tClass="2" tCategory="2"/>)"
                 R"(<item id="3" tClass="2" tCategory="1"/>)");
  SLWPlaylistItemList list;
  int32_t changed = 0;
  ASSERT_EQ(SLWPlaylistItemList::SyncFromContext(&list, &changed, &context, 1), 1);

  context.state.tKind = kPlaylistStateUpdate;
  context.state.fChanged = 1 | 8;
  // Id 9 is not in the list. The audio level sent along with it must stay unapplied too, which
  // shows that an update is taken whole or not at all.
  context.state.SelectID = 9;
  context.state.globalAudioLevel = 5000;
  EXPECT_EQ(SLWPlaylistItemList::SyncFromContext(&list, &changed, &context, 0), 0)
      << "a selection the list lacks applies nothing";
  EXPECT_EQ(list.state.globalAudioLevel, 10000);
  context.state.SelectID = 2;
  EXPECT_EQ(SLWPlaylistItemList::SyncFromContext(&list, &changed, &context, 0), 1);
  EXPECT_EQ(list.state.SelectID, 2);
  EXPECT_EQ(list.bSelectChanged, 1);
  EXPECT_EQ(list.state.fChanged, 9u);
  EXPECT_EQ(changed, 2);

  // An edit: item 3 moved to the front, item 2 deleted, item 4 inserted before position 1.
  Load(&context, R"(<item id="3" tClass="2" tCategory="1"/><item id="4" tClass="2" tCategory="2"/>)"
                 R"(<item id="1" tClass="2" tCategory="1"/>)");
  // The change entries hold just ids, operations and positions, so the new item's class and
  // category have to come from the document loaded before the sync.
  context.state.tKind = kPlaylistEdit;
  context.state.SelectID = 2;
  // Entries are replayed in order, each position referring to the list as the previous entry left
  // it: 1, 2, 3 becomes 3, 1, 2 after the move, 3, 1 after the removal and 3, 4, 1 after the
  // insertion.
  context.changedItems.PushBack({3, 2, 0, 0, 0});
  context.changedItems.PushBack({2, 1, 0, 0, 0});
  context.changedItems.PushBack({4, 0, 1, 0, 0});
  EXPECT_EQ(SLWPlaylistItemList::SyncFromContext(&list, &changed, &context, 0), 1);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{3, 4, 1}));
  EXPECT_EQ(list.state.SelectID, -1) << "the deleted selection is gone";
  EXPECT_EQ(list.state.tKind, kPlaylistEdit);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
