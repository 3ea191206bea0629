// The edit-operation writers: what each writes into the edit document, what each refuses, and
// the document they build applied to a playlist.
#include <string>
#include <vector>

#include "core/presentation/playlist_test_support.h"

namespace lw {
namespace {

// Each test starts with a playlist of a pause, a stop and a goto (ids 0 to 2) and an edit document
// without operations, so the text that Operations returns comes from the test's own calls alone.
class EditWriters : public PlaylistFolder {
 protected:
  void SetUp() override {
    PlaylistFolder::SetUp();
    // Three entries, ids 0..2, then the context builds edit documents.
    ASSERT_EQ(Apply("<item tOperation='0' tClass='2' tCategory='1'/>"
                    "<item tOperation='0' tClass='2' tCategory='2'/>"
                    "<item tOperation='0' tClass='2' tCategory='0'/>"),
              1);
    // The writers that ask for edit mode refuse while bPlaylist is set. WriteDocument then
    // replaces the document that Apply loaded, whose three inserts would otherwise show up in
    // Operations.
    context_.bPlaylist = 0;
    ASSERT_EQ(context_.WriteDocument(), 1);
    // Cleared so that a test can tell whether a writer set the kind or a refusal left it alone.
    context_.state.tKind = 0;
  }
  // The operation elements of the edit document.
  std::string Operations() const {
    std::string text = context_.docEdit->ToUtf8();
    // The operations are what lies between the end of the settings element and the closing tags.
    // The cut relies on build being the last attribute of settings and on its exact value, so a
    // change to either in WriteDocument has to be followed here.
    const std::string settings = "build=\"6231\"/>";
    text = text.substr(text.find(settings) + settings.size());
    return text.substr(0, text.size() - std::string("</playlist></orvane>").size());
  }
};

TEST_F(EditWriters, EachWritesItsElement) {
  lwos::xml::Node change;
  EXPECT_EQ(context_.EditInsertGoto(-1), 1);
  EXPECT_EQ(context_.EditInsertPause(0), 1);
  EXPECT_EQ(context_.EditInsertStop(2), 1);
  EXPECT_EQ(context_.EditInsertFile("/m/a.png", 1, -1), 1);
  EXPECT_EQ(context_.EditAppendFile(u"b.png"), 1);
  EXPECT_EQ(context_.EditDeleteItem(1), 1);
  // The 5 must not appear in the text below, because dltPos is written for tMove -2 only.
  EXPECT_EQ(context_.EditMoveItem(2, -1, 5), 1);
  EXPECT_EQ(context_.EditMoveItem(9, -2, -1), 1) << "an id the playlist lacks is written";
  EXPECT_EQ(context_.EditRefreshItem(9), 1);
  // Bit 0x1000 lies outside the mask, so 0x1002 is expected as fParamChange 2.
  EXPECT_EQ(context_.EditChangeParams(&change, 0, 0x1002), 1);
  // Set after the writer has returned, yet expected in the document: the node handed out is the
  // element itself, not a copy.
  change.SetAttribute("tmPerImg", int64_t{5});
  EXPECT_EQ(context_.state.tKind, 2);
  EXPECT_EQ(Operations(),
            "<item tOperation=\"0\" tClass=\"2\" tCategory=\"0\"/>"
            "<item tOperation=\"0\" tClass=\"2\" tCategory=\"1\" iBefore=\"0\"/>"
            "<item tOperation=\"0\" tClass=\"2\" tCategory=\"2\" iBefore=\"2\"/>"
            "<item tOperation=\"0\" tClass=\"0\" filename=\"/m/a.png\" fExtAttrib=\"1\"/>"
            "<item tOperation=\"0\" tClass=\"0\" filename=\"b.png\" fExtAttrib=\"58\"/>"
            "<item tOperation=\"1\" id=\"1\"/>"
            "<item tOperation=\"2\" id=\"2\" tMove=\"-1\"/>"
            "<item tOperation=\"2\" id=\"9\" tMove=\"-2\" dltPos=\"-1\"/>"
            "<item tOperation=\"4\" id=\"9\"/>"
            "<item tOperation=\"3\" id=\"0\" fParamChange=\"2\" tmPerImg=\"5\"/>");
}

TEST_F(EditWriters, RefusalsWriteNothing) {
  lwos::xml::Node change;
  // The calls run here, in order, while the array is filled. The checks after the loop therefore
  // cover all ten refusals at once.
  const struct {
    const char* what;
    int result;
  } cases[] = {
      {"delete of a missing id", context_.EditDeleteItem(7)},
      {"delete of a negative id", context_.EditDeleteItem(-1)},
      {"change of a missing id", context_.EditChangeParams(&change, 7, 1)},
      {"change of bits above 0xFFF only", context_.EditChangeParams(&change, 0, 0x1000)},
      {"move by 0", context_.EditMoveItem(0, -2, 0)},
      {"move kind -3", context_.EditMoveItem(0, -3, 1)},
      {"refresh of a negative id", context_.EditRefreshItem(-1)},
      {"insert of an empty path", context_.EditInsertFile("", 0, -1)},
      {"insert of no path", context_.EditInsertFile(nullptr, 0, -1)},
      {"append of an empty path", context_.EditAppendFile(u"")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, 0) << c.what;
  EXPECT_FALSE(change);
  EXPECT_EQ(Operations(), "");
  EXPECT_EQ(context_.state.tKind, 0);

  // Only the mode changes here; the context stays open. That separates the writers that ask
  // EditMode from the move, which tests bOpen alone.
  context_.bPlaylist = 1;
  EXPECT_EQ(context_.EditInsertPause(-1), 0) << "a playlist context is not in edit mode";
  EXPECT_EQ(context_.EditDeleteAll(), 0);
  EXPECT_EQ(context_.EditMoveItem(0, -1, 0), 1) << "moves are written in any mode";
  context_.bPlaylist = 0;

  // Edit mode holds again, but the playlist element is gone. The writers pass their checks and
  // fail at the append, hence -1 and not 0.
  context_.docEdit->LoadXml(std::string_view("<orvane/>"));
  EXPECT_EQ(context_.EditInsertPause(-1), -1) << "no playlist element";
  EXPECT_EQ(context_.EditRefreshAll(), -1);
  // Never opened, so the call is refused before an edit document is looked for.
  SLWPlaylistContext closed;
  EXPECT_EQ(closed.EditRefreshItem(1), 0);
}

TEST_F(EditWriters, AllEntriesAndAnEmptyPlaylist) {
  EXPECT_EQ(context_.EditRefreshAll(), 1);
  EXPECT_EQ(Operations(),
            "<item tOperation=\"4\" id=\"0\"/><item tOperation=\"4\" id=\"1\"/>"
            "<item tOperation=\"4\" id=\"2\"/>");
  // Starts a fresh document; without it the three refreshes would be applied together with the
  // deletes.
  EXPECT_EQ(context_.WriteDocument(), 1);
  EXPECT_EQ(context_.EditDeleteAll(), 1);
  // The built document, applied by the presenter's context, empties its playlist.
  context_.bPlaylist = 1;
  // Three deletes, one for each of the ids 0 to 2, make three changes.
  int32_t changes = 0;
  EXPECT_EQ(context_.ApplyEditDocument(&changes, nullptr, nullptr), 1);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(Ids(), std::vector<int32_t>{});
  context_.bPlaylist = 0;
  EXPECT_EQ(context_.WriteDocument(), 1);
  // The edit document has its playlist element here, so the 0 comes from the playlist having no
  // entries.
  EXPECT_EQ(context_.EditDeleteAll(), 0) << "nothing to delete";
  EXPECT_EQ(context_.EditRefreshAll(), 0);
  EXPECT_EQ(Operations(), "");
}

}  // namespace
}  // namespace lw
