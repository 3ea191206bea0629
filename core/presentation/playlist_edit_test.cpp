// Edit documents applied to a playlist, and the file loader's item list following each change.
#include <string>
#include <vector>

#include "core/presentation/playlist_files.h"
#include "core/presentation/playlist_test_support.h"

namespace lw {
namespace {

using LWRunTimeEnvironement::SLWPlaylistItemList;
using PlaylistEdit = PlaylistFolder;

// Follows the next pointers from the head, so the ids come in list order and can be compared with
// those of the document directly.
std::vector<int32_t> ListIds(const SLWPlaylistItemList& list) {
  std::vector<int32_t> ids;
  for (const LWRunTimeEnvironement::CLWOSS_PlayListItem_Super* i = list.items.head; i != nullptr;
       i = i->next) {
    ids.push_back(i->id);
  }
  return ids;
}

// The substitute text lets a missing attribute be told from one that is present but empty.
std::string Attr(const lwos::xml::Node& node, const char* name) {
  return node.Attribute(name).value_or("(none)");
}

// Five pause entries, ids 0..4, and an item list built from them.
class FiveEntries : public PlaylistFolder {
 protected:
  void SetUp() override {
    // The base class goes first, because Apply below needs the context that it prepares.
    PlaylistFolder::SetUp();
    std::string operations;
    for (int i = 0; i < 5; ++i) operations += "<item tOperation='0' tClass='2' tCategory='1'/>";
    ASSERT_EQ(Apply(operations), 1);
    // The full build gives the list its starting point; later edits only replay their changes on
    // it.
    ASSERT_EQ(SLWPlaylistItemList::SyncFromContext(&list_, nullptr, &context_, 1), 1);
  }
  // Applies the operations and replays the changes on the item list, which must then agree
  // with the document. The document's ids.
  std::vector<int32_t> Edit(const std::string& operations, int32_t* changes = nullptr) {
    EXPECT_EQ(Apply(operations, changes), 1);
    // The kind has to be set before the sync, which is told by its last argument 0 to follow the
    // recorded changes and not to rebuild. A rebuilt list would agree with the document even if a
    // record were wrong.
    context_.state.tKind = LWRunTimeEnvironement::kPlaylistEdit;
    SLWPlaylistItemList::SyncFromContext(&list_, nullptr, &context_, 0);
    EXPECT_EQ(ListIds(list_), Ids()) << "the item list follows the document";
    return Ids();
  }
  SLWPlaylistItemList list_;
};

TEST_F(FiveEntries, MovesByTheirRules) {
  struct Case {
    const char* move;
    std::vector<int32_t> order;
    int32_t changes;
  };
  // Entry 2 has two entries on either side. A walk of 2 ends on the outermost one, a walk of 3
  // runs out on its last step and has the same result, and a walk of 4 is passed over. The
  // expected count also tells apart moves that leave the order alike: the last entry sent to the
  // end counts 1, the first sent to the front 0.
  const Case cases[] = {
      {"id='2' tMove='-2' dltPos='2'", {0, 1, 3, 4, 2}, 1},
      {"id='2' tMove='-2' dltPos='3'", {0, 1, 3, 4, 2}, 1},
      {"id='2' tMove='-2' dltPos='4'", {0, 1, 2, 3, 4}, 0},
      {"id='2' tMove='-2' dltPos='-2'", {2, 0, 1, 3, 4}, 1},
      {"id='2' tMove='-2' dltPos='-3'", {2, 0, 1, 3, 4}, 1},
      {"id='2' tMove='-2' dltPos='-4'", {0, 1, 2, 3, 4}, 0},
      {"id='2' tMove='-2' dltPos='1'", {0, 1, 3, 2, 4}, 1},
      {"id='2' tMove='-2'", {0, 1, 2, 3, 4}, 0},
      {"id='0' tMove='0'", {0, 1, 2, 3, 4}, 0},
      {"id='4' tMove='-1'", {0, 1, 2, 3, 4}, 1},
      {"id='1' tMove='-1'", {0, 2, 3, 4, 1}, 1},
      {"id='3' tMove='0'", {3, 0, 1, 2, 4}, 1},
      {"id='3' tMove='1'", {0, 1, 2, 3, 4}, 0},
      {"id='3' tMove='-3'", {0, 1, 2, 3, 4}, 0},
      {"id='9' tMove='-1'", {0, 1, 2, 3, 4}, 0},
      {"id='x' tMove='-1'", {0, 1, 2, 3, 4}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move);
    // The test framework calls SetUp before the test and TearDown after it, so this pair in the
    // loop keeps the calls balanced. The ids start at 0 again, which the rows rely on.
    TearDown();  // a fresh playlist of five for every case
    SetUp();
    // Starts at a value that no edit reports, so a count that was not written would show.
    int32_t changes = -1;
    EXPECT_EQ(Edit(std::string("<item tOperation='2' ") + c.move + "/>", &changes), c.order);
    EXPECT_EQ(changes, c.changes);
  }
}

TEST_F(FiveEntries, MixedEditsKeepTheDocumentOrder) {
  // Entry 5 goes to the front first, then 6 goes before it.
  EXPECT_EQ(Edit("<item tOperation='0' tClass='2' tCategory='1' iBefore='0'/>"
                 "<item tOperation='0' tClass='2' tCategory='2' iBefore='0'/>"),
            (std::vector<int32_t>{6, 5, 0, 1, 2, 3, 4}));
  // Entry 7 goes in behind 6, giving 6 7 5 0 1 2 3 4. Then 7 moves to the end, 6 is removed and 4
  // goes to the front. Positions recorded early in the edit hold only if the list replays the
  // changes in the same order.
  EXPECT_EQ(Edit("<item tOperation='0' tClass='2' tCategory='1' iBefore='1'/>"
                 "<item tOperation='2' id='7' tMove='-1'/>"
                 "<item tOperation='1' id='6'/>"
                 "<item tOperation='2' id='4' tMove='0'/>"),
            (std::vector<int32_t>{4, 5, 0, 1, 2, 3, 7}));
  EXPECT_EQ(list_.items.count, 7);
}

TEST_F(FiveEntries, RemovalsMoveTheSelection) {
  EXPECT_EQ(context_.state.SelectID, -1) << "control entries never select themselves";
  // Set by hand, because the entries of this fixture do not take the selection when they are
  // inserted.
  context_.state.SelectID = 4;
  int32_t changes = 0;
  EXPECT_EQ(Edit("<item tOperation='1' id='4'/>", &changes), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(context_.state.SelectID, 0) << "after the last entry comes the first";
  // One change is the removal and the other the selection that had to move.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(Edit("<item tOperation='1' id='0'/>"), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(context_.state.SelectID, 1);
  EXPECT_EQ(list_.state.SelectID, 1);
  EXPECT_EQ(Edit("<item tOperation='1' id='7'/><item tOperation='1' id='-1'/>", &changes),
            (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(changes, 0) << "ids that do not exist";
  // The selection moves on within one edit, from 1 to 2 to 3, and each removal takes the selected
  // entry.
  Edit("<item tOperation='1' id='1'/><item tOperation='1' id='2'/><item tOperation='1' id='3'/>");
  EXPECT_EQ(context_.state.SelectID, -1) << "nothing left to select";
}

TEST_F(FiveEntries, RefreshAndParameterChanges) {
  context_.state.SelectID = 1;
  int32_t changes = 0;
  EXPECT_EQ(Edit("<item tOperation='4' id='1'/>", &changes), (std::vector<int32_t>{0, 5, 2, 3, 4}));
  EXPECT_EQ(context_.state.SelectID, 5) << "the selection follows the new id";
  // The refresh itself and the selection that follows it to id 5.
  EXPECT_EQ(changes, 2);
  // 33 is 0x21, the bits of customDuration and name. The operation has no customDuration, and its
  // tmPerImg belongs to bit 1, which is not set, so only the name is applied.
  Edit("<item tOperation='3' id='2' fParamChange='33' name='Pause' tmPerImg='7'/>", &changes);
  ASSERT_EQ(context_.changedItems.count, 1);
  EXPECT_EQ(context_.changedItems.data[0].iParam1, 0x20) << "only the bits the operation carries";
  lwos::xml::Node entry;
  ASSERT_EQ(context_.GetItemNodeById(&entry, 2), 1);
  EXPECT_EQ(Attr(entry, "name"), "Pause");
  EXPECT_EQ(Attr(entry, "tmPerImg"), "(none)");
  EXPECT_STREQ(list_.FindById(2)->name, "Pause");
  // Four operations without effect: a bit beyond the twelve known ones, a missing fParamChange, an
  // unknown tOperation and a missing one.
  Edit(
      "<item tOperation='3' id='2' fParamChange='4096' name='X'/><item tOperation='3' id='2' "
      "name='X'/><item tOperation='9' id='2'/><item id='2'/>",
      &changes);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(Attr(entry, "name"), "Pause");
  // Entry 0 becomes 6 and then 7, and the third operation already addresses it as 7. The list has
  // to follow both renumberings before the name can reach its record.
  EXPECT_EQ(Edit("<item tOperation='4' id='0'/><item tOperation='4' id='6'/>"
                 "<item tOperation='3' id='7' fParamChange='32' name='Again'/>"),
            (std::vector<int32_t>{7, 5, 2, 3, 4}))
      << "an entry refreshed twice";
  EXPECT_STREQ(list_.FindById(7)->name, "Again");
  // The refresh turns 7 into 8, and the removal in the same edit finds it by the new id.
  EXPECT_EQ(Edit("<item tOperation='4' id='7'/><item tOperation='1' id='8'/>"),
            (std::vector<int32_t>{5, 2, 3, 4}))
      << "refreshed, then removed";
}

TEST_F(PlaylistEdit, InsertsByMediaKind) {
  Touch("a.wmv");
  Touch("b.MKV");
  Touch("c.xyz");
  Touch("d.lws");
  Touch("e.jpeg");
  Touch("noext");
  // Of nine operations five insert. The others name a missing file, a file without extension, an
  // empty name and the unknown class 3. iBefore 0 puts c in front and 99 appends d, so the order
  // is c a b d e, while the ids follow the operations: a is 0 and b is 1.
  ASSERT_EQ(Apply("<item tOperation='0' tClass='0' filename='a.wmv'/>"
                  "<item tOperation='0' tClass='0' filename='b.MKV' fExtAttrib='8'/>"
                  "<item tOperation='0' tClass='0' filename='c.xyz' iBefore='0'/>"
                  "<item tOperation='0' tClass='0' filename='d.lws' iBefore='99'/>"
                  "<item tOperation='0' tClass='0' filename='e.jpeg' fExtAttrib='1'/>"
                  "<item tOperation='0' tClass='0' filename='missing.png'/>"
                  "<item tOperation='0' tClass='0' filename='noext'/>"
                  "<item tOperation='0' tClass='0' filename=''/>"
                  "<item tOperation='0' tClass='3' filename='a.wmv'/>"),
            1);
  const lwos::xml::NodeList entries =
      context_.docPlaylist->SelectNodes("orvane/playlist/items/item");
  ASSERT_EQ(entries.size(), 5u);
  struct Expect {
    const char* name;
    const char* category;
    const char* format;
    const char* player;
    const char* attrib;
  };
  // The attribute 17 of e is its own bit 1 plus 16 for no display time, which an image gets while
  // the infinite default is on. The 8 given with b is a request to select and is not stored.
  const Expect expected[] = {
      {"c", "2", "5", "2", "(none)"},  {"a", "2", "1", "1", "(none)"},
      {"b", "2", "4", "2", "(none)"},  {"d", "3", "1", "(none)", "(none)"},
      {"e", "1", "1", "(none)", "17"},
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(Attr(entries[i], "name"), expected[i].name);
    EXPECT_EQ(Attr(entries[i], "tCategory"), expected[i].category);
    EXPECT_EQ(Attr(entries[i], "typ"), expected[i].format);
    EXPECT_EQ(Attr(entries[i], "tPreferedVideoEngine"), expected[i].player);
    EXPECT_EQ(Attr(entries[i], "fExtAttrib"), expected[i].attrib);
  }
  EXPECT_EQ(Attr(entries[4], "customDuration"), "1000");
  EXPECT_EQ(Attr(entries[1], "filename"), folder_ + "a.wmv") << "joined to the folder";
  // Entry a takes the selection first, because nothing is selected then, and b takes it over; the
  // inserts after it do not ask for it.
  EXPECT_EQ(context_.state.SelectID, 1) << "the 0x8 insert selects its entry";
}

TEST_F(PlaylistEdit, ImageSequences) {
  std::filesystem::create_directory(folder_ + "seq");
  for (int i = 0; i < 25; ++i) Touch("seq/f" + std::to_string(100 + i) + ".png", "1234");
  int32_t changes = 0;
  // Only the first mask has matches: 25 files of 4 bytes make 100 bytes, and 25 times 400000
  // divided by 10000 makes 1000. The second mask matches nothing and the third operation has no
  // mask, so neither adds an entry.
  ASSERT_EQ(Apply("<item tOperation='0' tClass='1' searchMask='seq/*.png' tmPerImg='400000'/>"
                  "<item tOperation='0' tClass='1' searchMask='seq/*.bmp'/>"
                  "<item tOperation='0' tClass='1'/>",
                  &changes),
            1);
  EXPECT_EQ(changes, 2) << "inserted and selected";
  const lwos::xml::NodeList entries =
      context_.docPlaylist->SelectNodes("orvane/playlist/items/item");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(Attr(entries[0], "duration"), "1000");
  EXPECT_EQ(Attr(entries[0], "frameCount"), "25");
  EXPECT_EQ(Attr(entries[0], "fileSize"), "100 B");
  EXPECT_EQ(Attr(entries[0], "tPreferedVideoEngine"), "3");
  for (int i = 0; i < 5; ++i) Touch("seq/g" + std::to_string(i) + ".png", "1234");
  // The refresh counts the files again and finds 30. The nodes in entries still refer to the same
  // element, so they show the new frame count and the new id without another query.
  ASSERT_EQ(Apply("<item tOperation='4' id='0'/>"), 1);
  EXPECT_EQ(Attr(entries[0], "frameCount"), "30");
  EXPECT_EQ(Attr(entries[0], "id"), "1");
}

TEST_F(PlaylistEdit, DocumentsWithoutOperationsOrItems) {
  int32_t changes = -1;
  // An edit without operations succeeds with no changes. Further down, a document that lacks the
  // items element gives 0 instead.
  EXPECT_EQ(Apply("", &changes), 1);
  EXPECT_EQ(changes, 0);
  context_.docPlaylist->LoadXml(std::string_view("<orvane><playlist/></orvane>"));
  EXPECT_EQ(Apply("<item tOperation='0' tClass='2' tCategory='1'/>", &changes), 0);
  EXPECT_EQ(changes, 0);
}

TEST(PlaylistFiles, ExtensionsAndSizes) {
  struct Case {
    const char16_t* extension;
    int32_t category;
    int32_t format;
  };
  // Case does not matter, and the whole extension has to match: lws is known, while lwsx falls
  // back to category 2 and format 5 as other unknown extensions do.
  const Case cases[] = {{u"bmp", 1, 0},  {u"JPG", 1, 1}, {u"jpeg", 1, 1}, {u"tiff", 1, 3},
                        {u"mpeg", 2, 2}, {u"mp4", 2, 2}, {u"lws", 3, 1},  {u"lwsx", 2, 5},
                        {u"cmd", 3, 5},  {u"ab", 2, 5},  {u"abcde", 2, 5}};
  for (const Case& c : cases) {
    int32_t category = 0;
    int32_t format = 0;
    EXPECT_EQ(ClassifyMediaExtension(c.extension, &category, &format), 1);
    EXPECT_EQ(category, c.category) << lwos::Utf16ToUtf8(c.extension);
    EXPECT_EQ(format, c.format) << lwos::Utf16ToUtf8(c.extension);
  }
  EXPECT_EQ(ClassifyMediaExtension(nullptr, nullptr, nullptr), 0);
  char16_t text[260];
  // The value is cut off and not rounded: 1048575 bytes are just under 1024 KiB and show as
  // 1023.9. KiB have one decimal place, GiB two, and 1ull << 50 is written out in bytes.
  const std::pair<uint64_t, const char16_t*> sizes[] = {{0, u"0 B"},
                                                        {1023, u"1023 B"},
                                                        {1536, u"1.5 KiB"},
                                                        {1048575, u"1023.9 KiB"},
                                                        {3ull << 30, u"3.00 GiB"},
                                                        {1ull << 50, u"1125899906842624 B"}};
  for (const auto& [bytes, expected] : sizes) {
    EXPECT_EQ(FormatByteSize(text, bytes), 1);
    EXPECT_EQ(std::u16string(text), expected);
  }
  EXPECT_EQ(FormatByteSize(nullptr, 1), 0);
  std::u16string path;
  EXPECT_TRUE(ResolvePlaylistPath(u"a.png", u"/f/", &path));
  EXPECT_EQ(path, u"/f/a.png");
  EXPECT_TRUE(ResolvePlaylistPath(u"/abs/a.png", u"/f/", &path));
  EXPECT_EQ(path, u"/abs/a.png");
  // The folder is put in front as it is, so a caller has to pass it with its trailing separator.
  EXPECT_TRUE(ResolvePlaylistPath(u"a.png", u"dir", &path));
  EXPECT_EQ(path, u"dira.png") << "no separator is inserted";
}

}  // namespace
}  // namespace lw
