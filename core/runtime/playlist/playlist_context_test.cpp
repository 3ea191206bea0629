// The playlist context's life cycle: defaults, opening a playlist or an edit context with its
// new document, opening twice, closing.
#include "core/runtime/playlist/playlist_context.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(PlaylistContextTest, NewContextIsClosedWithStateDefaults) {
  SLWPlaylistContext context;
  EXPECT_EQ(context.IsOpen(), 0);
  EXPECT_EQ(context.docPlaylist, nullptr);
  EXPECT_EQ(context.docEdit, nullptr);
  EXPECT_EQ(context.iLastItemId, -1);
  EXPECT_EQ(context.state.tKind, 0);
  EXPECT_EQ(context.state.SelectID, -1);
  EXPECT_EQ(context.state.bInfiniteTmPerImgDefault, 1);
  EXPECT_EQ(context.state.tmPerImgDefault, 10000000);
  EXPECT_EQ(context.state.globalAudioLevel, 10000);
  EXPECT_EQ(context.WriteDocument(), 0) << "not open";
}

TEST(PlaylistContextTest, OpenBuildsTheNewDocumentAndCloseReleasesBoth) {
  SLWPlaylistContext context;
  ASSERT_EQ(context.Open(1), 1);
  EXPECT_EQ(context.IsOpen(), 1);
  ASSERT_NE(context.docPlaylist, nullptr);
  ASSERT_NE(context.docEdit, nullptr);
  const std::string text = context.docPlaylist->ToUtf8();
  EXPECT_EQ(text.find("<?xml version=\"1.0\" encoding=\"utf-16\"?>"), 0u) << text;
  EXPECT_NE(text.find("<orvane><playlist><settings version=\"1.0.0\" build=\"6231\""),
            std::string::npos)
      << text;
  EXPECT_FALSE(context.docPlaylist->SelectSingleNode("orvane/playlist/items").IsEmpty());
  EXPECT_TRUE(context.docPlaylist->SelectSingleNode("orvane/playlist/common").IsEmpty());
  EXPECT_EQ(context.Open(1), 0) << "already open";

  context.changedItems.PushBack(SLWPlaylistChange{3, 0, 0, 0, 0});
  context.state.SelectID = 3;
  context.Close();
  EXPECT_EQ(context.IsOpen(), 0);
  EXPECT_EQ(context.docPlaylist, nullptr);
  EXPECT_EQ(context.docEdit, nullptr);
  EXPECT_EQ(context.changedItems.count, 0);
  EXPECT_EQ(context.state.SelectID, -1);
  EXPECT_EQ(context.bPlaylist, 0);

  // An edit context writes its document into the second one, without items.
  ASSERT_EQ(context.Open(0), 1);
  ASSERT_EQ(context.WriteDocument(), 1);
  EXPECT_TRUE(context.docEdit->SelectSingleNode("orvane/playlist/items").IsEmpty());
  EXPECT_FALSE(context.docEdit->SelectSingleNode("orvane/playlist/settings").IsEmpty());
  EXPECT_TRUE(context.docPlaylist->DocumentElement().IsEmpty());
}

}  // namespace
}  // namespace lw
