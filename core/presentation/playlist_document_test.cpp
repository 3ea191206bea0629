// Playlist files: loading, saving, and what a file's common values and entries become.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/presentation/playlist_test_support.h"

namespace lw {
namespace {

using PlaylistDocument = PlaylistFolder;

// Wraps two XML fragments in a whole playlist document. The common fragment goes behind items,
// where SaveFile also puts it. An empty common leaves the element out altogether, while an empty
// items still leaves an items element.
std::string PlaylistText(const std::string& common, const std::string& items) {
  return "<?xml version=\"1.0\"?><orvane><playlist><settings version=\"1.0.0\"/><items>" + items +
         "</items>" + common + "</playlist></orvane>";
}

TEST_F(PlaylistDocument, NewDocumentAndItsFirstSave) {
  EXPECT_EQ(context_.docPlaylist->ToUtf8(),
            "<?xml version=\"1.0\" encoding=\"utf-16\"?><orvane><playlist><settings "
            "version=\"1.0.0\" build=\"6231\"/><items/></playlist></orvane>");
  const std::u16string folder = Folder();
  // The new document has no common element yet, so this first save is the one that has to add it.
  ASSERT_EQ(context_.SaveFile(folder.c_str(), u"a.xml"), 1);
  // SelectNodes returns the children in document order, so back() is the last child of playlist.
  const lwos::xml::Node last =
      context_.docPlaylist->SelectSingleNode("orvane/playlist").SelectNodes("*").back();
  EXPECT_EQ(last.Name(), "common") << "common follows items";
  ASSERT_EQ(context_.SaveFile(folder.c_str(), u"a.xml"), 1);
  EXPECT_EQ(context_.docPlaylist->SelectNodes("orvane/playlist/common").size(), 1u)
      << "a second save updates common in place";
  // Binary mode keeps the bytes as they are on disk. The pair FF FE is the byte order mark of
  // little-endian UTF-16. The casts are needed because a plain char may be signed, and 0xFF would
  // then compare as -1.
  std::ifstream in(folder_ + "a.xml", std::ios::binary);
  char bom[2] = {};
  in.read(bom, 2);
  EXPECT_EQ(static_cast<unsigned char>(bom[0]), 0xFF) << "the file is UTF-16";
  EXPECT_EQ(static_cast<unsigned char>(bom[1]), 0xFE);
}

TEST_F(PlaylistDocument, SavedAndLoadedBackEqual) {
  Touch("one.png");
  Touch("two.wmv");
  ASSERT_EQ(Apply("<item tOperation='0' tClass='0' filename='one.png'/>"
                  "<item tOperation='0' tClass='2' tCategory='1'/>"
                  "<item tOperation='0' tClass='0' filename='two.wmv' fExtAttrib='4'/>"),
            1);
  context_.state.globalAudioLevel = 4321;
  context_.state.fExtAttrib = 4;
  context_.state.tmPerImgDefault = 50000000;
  context_.state.bInfiniteTmPerImgDefault = 0;
  // Entry 2 is the wmv. The insert of one.png had selected entry 0, because nothing was selected
  // then, so this sets a selection that only the file can hand on.
  context_.state.SelectID = 2;
  const std::u16string folder = Folder();
  ASSERT_EQ(context_.SaveFile(folder.c_str(), u"list.xml"), 1);

  SLWPlaylistContext loaded;
  ASSERT_EQ(loaded.Open(1), 1);
  ASSERT_EQ(loaded.LoadFile(u"list.xml", folder.c_str()), 1);
  // The texts can only agree because the second context is fresh. Loading gives each entry a new
  // id, counted from 0, and here these are the same 0, 1 and 2 that the edit had given out.
  EXPECT_EQ(loaded.docPlaylist->ToUtf8(), context_.docPlaylist->ToUtf8());
  EXPECT_EQ(loaded.state.SelectID, 2);
  EXPECT_EQ(loaded.state.globalAudioLevel, 4321);
  EXPECT_EQ(loaded.state.fExtAttrib, 4u);
  EXPECT_EQ(loaded.state.tmPerImgDefault, 50000000);
  EXPECT_EQ(loaded.state.bInfiniteTmPerImgDefault, 0);
  EXPECT_EQ(loaded.state.fChanged, 0xFu);

  // The file loader's item list reads the loaded document as it read the saved one.
  LWRunTimeEnvironement::SLWPlaylistItemList fromSaved, fromLoaded;
  // The last argument 1 builds the whole list from the document. With 0 the list is brought up to
  // date from the recorded changes instead, as the edit tests do.
  ASSERT_EQ(LWRunTimeEnvironement::SLWPlaylistItemList::SyncFromContext(&fromSaved, nullptr,
                                                                        &context_, 1),
            1);
  ASSERT_EQ(
      LWRunTimeEnvironement::SLWPlaylistItemList::SyncFromContext(&fromLoaded, nullptr, &loaded, 1),
      1);
  EXPECT_EQ(fromLoaded.items.count, 3);
  EXPECT_EQ(fromLoaded.items.count, fromSaved.items.count);
}

TEST_F(PlaylistDocument, CommonValuesByTheirRules) {
  struct Case {
    const char* common;
    int32_t select;
    uint32_t attrib;
    int64_t time;
    int32_t infinite;
    int32_t level;
  };
  // Without a common element the fresh values 0 and 1 stay for the image time and the infinite
  // flag, but a common element that lacks both attributes gives 10000000 and 0. The level is held
  // within 0 to 10000, so 12000 becomes 10000 and -5 becomes 0. Of fExtAttrib 7 the lowest bit is
  // dropped, leaving 6. A time of -1 is kept and turns the infinite flag on. Text that is not
  // wholly a number, such as 1x or one with leading blanks, counts as missing.
  const Case cases[] = {
      {"", -1, 0, 0, 1, 10000},
      {"<common tmPerImgDefault='20000000' bInfiniteTmPerImgDefault='0'/>", -1, 0, 20000000, 0,
       10000},
      {"<common globalAudioLevel='12000' fExtAttrib='7'/>", -1, 6, 10000000, 0, 10000},
      {"<common globalAudioLevel='-5' bInfiniteTmPerImgDefault='3'/>", -1, 0, 10000000, 1, 0},
      {"<common tmPerImgDefault='-1' SelectID='abc'/>", -1, 0, -1, 1, 10000},
      {"<common tmPerImgDefault='1x' globalAudioLevel='  7'/>", -1, 0, 10000000, 0, 10000},
  };
  const std::u16string folder = Folder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.common);
    // A new context for each row, so that no value of the row before can stand in for one that the
    // file lacks.
    SLWPlaylistContext loaded;
    ASSERT_EQ(loaded.Open(1), 1);
    Touch("c.xml", PlaylistText(c.common, "<item id='9' tClass='2' tCategory='2'/>"));
    ASSERT_EQ(loaded.LoadFile(u"c.xml", folder.c_str()), 1);
    EXPECT_EQ(loaded.state.SelectID, c.select);
    EXPECT_EQ(loaded.state.fExtAttrib, c.attrib);
    EXPECT_EQ(loaded.state.tmPerImgDefault, c.time);
    EXPECT_EQ(loaded.state.bInfiniteTmPerImgDefault, c.infinite);
    EXPECT_EQ(loaded.state.globalAudioLevel, c.level);
  }
}

TEST_F(PlaylistDocument, EntriesGetNewIdsAndTheSelectionFollows) {
  const std::u16string folder = Folder();
  // SelectID names an id as written in the file. The entries 10, (no id) and 30 become 0, 1 and 2,
  // so the selection 30 has to be translated to 2 along with them.
  Touch("s.xml", PlaylistText("<common SelectID='30'/>",
                              "<item id='10' tClass='2' tCategory='1'/><item tClass='2' "
                              "tCategory='1' extra='kept'/><item id='30' tClass='2' "
                              "tCategory='2'/>"));
  ASSERT_EQ(context_.LoadFile(u"s.xml", folder.c_str()), 1);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(context_.state.SelectID, 2);
  EXPECT_NE(context_.state.fChanged & 1, 0u);
  ASSERT_EQ(context_.LoadFile(u"s.xml", folder.c_str()), 1);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 4, 5})) << "ids are never handed out twice";
  EXPECT_EQ(context_.state.SelectID, 5);

  // The save writes ids 3 to 5 with selection 5. Loading that file hands out 6 to 8, so the
  // selection is 8 from here on, which the check after the next load relies on.
  ASSERT_EQ(context_.SaveFile(folder.c_str(), u"again.xml"), 1);
  ASSERT_EQ(context_.LoadFile(u"again.xml", folder.c_str()), 1);
  EXPECT_EQ(context_.docPlaylist->SelectNodes("orvane/playlist/items/item[@extra='kept']").size(),
            1u)
      << "an attribute the playlist does not name stays through save and load";

  // Cleared so that bit 0, the mark of a changed selection, can only come from the next load.
  context_.state.fChanged = 0;
  Touch("none.xml",
        PlaylistText("<common SelectID='-1'/>", "<item id='1' tClass='2' tCategory='1'/>"));
  ASSERT_EQ(context_.LoadFile(u"none.xml", folder.c_str()), 1);
  EXPECT_EQ(context_.state.SelectID, 8) << "a file without selection keeps the context's";
  EXPECT_EQ(context_.state.fChanged & 1, 0u);

  context_.Close();
  ASSERT_EQ(context_.Open(1), 1);
  ASSERT_EQ(context_.LoadFile(u"s.xml", folder.c_str()), 1);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{0, 1, 2})) << "a closed context counts from 0 again";
}

TEST_F(PlaylistDocument, RefusedFilesLeaveThePlaylistAsItWas) {
  const std::u16string folder = Folder();
  Touch("good.xml",
        PlaylistText("<common SelectID='1'/>", "<item id='1' tClass='2' tCategory='1'/>"));
  ASSERT_EQ(context_.LoadFile(u"good.xml", folder.c_str()), 1);
  // Both the document and the state are copied before the refusals, since a load that failed half
  // way could have changed either one.
  const std::string before = context_.docPlaylist->ToUtf8();
  const SLWPlaylistState state = context_.state;

  // The refusals differ in kind: text that does not parse, XML without a playlist element, and a
  // document cut off after 60 characters, which is inside the version value of settings.
  Touch("text.xml", "this is no XML");
  Touch("other.xml", "<orvane><settings/></orvane>");
  Touch("cut.xml", PlaylistText("", "<item id='1'").substr(0, 60));
  std::filesystem::create_directory(folder_ + "dir.xml");
  { std::ofstream big(folder_ + "big.xml"); }
  // The block above has closed its stream, so the empty file exists by now. Extending it sets the
  // size to 1073741824 bytes without writing that much data.
  ASSERT_EQ(truncate((folder_ + "big.xml").c_str(), 1ll << 30), 0) << "a sparse 1 GB file";
  for (const char16_t* name :
       {u"text.xml", u"other.xml", u"cut.xml", u"dir.xml", u"big.xml", u"missing.xml", u""}) {
    SCOPED_TRACE(lwos::Utf16ToUtf8(name));
    EXPECT_EQ(context_.LoadFile(name, folder.c_str()), -1);
    EXPECT_EQ(context_.docPlaylist->ToUtf8(), before);
    EXPECT_EQ(context_.state.SelectID, state.SelectID);
    EXPECT_EQ(context_.docEdit->ToUtf8(), "") << "nothing left of the refused file";
  }
  // 300 characters are more than the 255 bytes that common file systems allow for one name.
  // Loading and saving both answer -1.
  const std::u16string longName(300, u'a');
  EXPECT_EQ(context_.LoadFile(longName.c_str(), folder.c_str()), -1);
  EXPECT_EQ(context_.SaveFile(folder.c_str(), longName.c_str()), -1);

  // This context was never opened. The answer is 0 and not -1, although good.xml exists and loads
  // elsewhere: 0 means that the context is not ready, -1 that the file failed.
  SLWPlaylistContext closed;
  EXPECT_EQ(closed.LoadFile(u"good.xml", folder.c_str()), 0);
  EXPECT_EQ(closed.SaveFile(folder.c_str(), u"x.xml"), 0);
}

TEST_F(PlaylistDocument, AFailedSaveLeavesTheOldFile) {
  const std::u16string folder = Folder();
  const std::string old = PlaylistText("", "");
  Touch("kept.xml", old);
  // The folder itself stays writable, so renaming a new file over this one would succeed. The -1
  // below therefore shows that the mode of the old file counts as well.
  ASSERT_EQ(chmod((folder_ + "kept.xml").c_str(), 0444), 0);
  if (access((folder_ + "kept.xml").c_str(), W_OK) != 0) {  // not when the tests run as root
    EXPECT_EQ(context_.SaveFile(folder.c_str(), u"kept.xml"), -1);
    std::ifstream in(folder_ + "kept.xml");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
  }
  std::filesystem::create_directory(folder_ + "d");
  EXPECT_EQ(context_.SaveFile(folder.c_str(), u"d"), -1) << "a directory is never replaced";
  EXPECT_TRUE(std::filesystem::is_directory(folder_ + "d"));
  EXPECT_EQ(context_.SaveFile(folder.c_str(), u"no/such/folder.xml"), -1);
  // The two entries are kept.xml and d. A temporary file left by one of the failed saves would
  // make it three.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 2)
      << "no temporary left behind";

  // This is well-formed XML, but it has no playlist element to which the common values could be
  // written.
  context_.docPlaylist->LoadXml(std::string_view("<orvane/>"));
  EXPECT_EQ(context_.SaveFile(folder.c_str(), u"p.xml"), -1) << "no playlist element";
}

TEST_F(PlaylistDocument, EntryQueries) {
  const std::u16string folder = Folder();
  Touch("q.xml", PlaylistText("",
                              "<item id='4' tClass='2' tCategory='1'/><item tClass='2'/>"
                              "<item id='6' tClass='2' tCategory='2'/>"));
  // The load numbers the entries 0, 1 and 2, so ids and indexes coincide in the queries below, and
  // the ids 4 and 6 of the file are gone.
  ASSERT_EQ(context_.LoadFile(u"q.xml", folder.c_str()), 1);
  EXPECT_EQ(context_.CountItems(), 3);
  int32_t value = 0;
  EXPECT_EQ(context_.IndexOfItemId(&value, 2), 1);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(context_.ItemIdAt(&value, 1), 1);
  EXPECT_EQ(value, 1);
  // Index 3 is one past the end. The query returns 0 and also overwrites the result with -1, so
  // the 1 found before cannot be taken for an answer.
  EXPECT_EQ(context_.ItemIdAt(&value, 3), 0);
  EXPECT_EQ(value, -1);
  lwos::xml::Node node;
  EXPECT_EQ(context_.GetItemNodeById(&node, 1), 1);
  EXPECT_EQ(node.Attribute("tClass"), "2");
  // A failed search empties the node as well; it does not keep the entry found just before.
  EXPECT_EQ(context_.GetItemNodeById(&node, 7), 0);
  EXPECT_FALSE(node);
  EXPECT_EQ(context_.GetItemNodeAt(&node, 2), 1);
  EXPECT_EQ(node.Attribute("id"), "2");
}

}  // namespace
}  // namespace lw
