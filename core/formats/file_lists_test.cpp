/*
 * Checks path parsing, folder collection, media filtering and packing by exact results, down to
 * the byte offsets inside a packed item. The folder test writes real files, collects them and then
 * filters the same records in place. The packing test sends one list through modes 0, 1 and 2 into
 * the same block, so its later steps depend on what the earlier ones left in the buffers.
 */
#include "core/formats/file_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/formats/temp_folder_test_support.h"
#include "platform/os/utf_text.h"

namespace lw {
namespace {

// The offsets count from the start of the path: in "/data/clip.avi" the name starts at 6 and the
// dot is at 10. A refused path still reports where its name starts, and "/data/archive." also
// reports its dot at 13.
TEST(FileInfo, ParseCases) {
  struct Case {
    const char* path;
    int result;
    int32_t fileClass, fileFormat, nameOffset, extOffset;
  };
  const Case cases[] = {
      {"/data/.hidden", 0, 7, -1, 6, 0},
      {"/data/archive.", 0, 7, -1, 6, 13},
      {"/data/", 0, 7, -1, 6, 0},
      {"/data/clip.avi", 1, 2, 0, 6, 10},
      {"clip.MPEG", 1, 2, 2, 0, 4},
      {"/x/noext", 0, 7, -1, 3, 0},
      {"/x/mesh.x", 1, 3, 9, 3, 7},
      {"/x/a.mpeg4", 1, 2, 5, 3, 4},
      {"", 0, 7, -1, 0, 0},
      {"/x/set.LWS", 1, 3, 1, 3, 6},
  };
  for (const Case& c : cases) {
    SLWFileInfo entry;
    EXPECT_EQ(InitFileInfo(&entry, c.path, 0), c.result) << c.path;
    EXPECT_EQ(entry.fileClass, c.fileClass) << c.path;
    EXPECT_EQ(entry.fileFormat, c.fileFormat) << c.path;
    EXPECT_EQ(entry.nameOffset, c.nameOffset) << c.path;
    EXPECT_EQ(entry.extOffset, c.extOffset) << c.path;
    EXPECT_EQ(entry.entryId, -1);
  }
  SLWFileInfo entry;
  // With skipClassify set, the same path that gave class 2 and format 0 above keeps the general
  // class 3 and format -1.
  EXPECT_EQ(InitFileInfo(&entry, "/data/clip.avi", 1), 1);
  EXPECT_EQ(entry.fileClass, 3);
  EXPECT_EQ(entry.fileFormat, -1);
  // 1 + 255 + 4 characters leave no room for the terminator in the 260-byte path field, so the
  // copy is refused and the path stays empty.
  const std::string longPath = "/" + std::string(255, 'a') + ".avi";  // 260 characters
  EXPECT_EQ(InitFileInfo(&entry, longPath.c_str(), 0), 0);
  EXPECT_EQ(entry.path[0], '\0');
  EXPECT_EQ(InitFileInfo(&entry, longPath.substr(1).c_str(), 0), 1);  // 259 fit
}

TEST(FileInfo, ExportFileEntries) {
  SLWExportFileEntry entry;
  ASSERT_EQ(MakeExportFileEntry("/out/set.lbx", &entry, u"Display 1", "core", 0), 1);
  EXPECT_EQ(entry.file.fileFormat, 6);
  EXPECT_EQ(entry.displayName[8], u'1');
  EXPECT_STREQ(entry.extraName, "core");
  // 200 units are cut to 127: index 126 holds the last one kept and index 127 the terminator.
  const std::u16string longName(200, u'n');
  ASSERT_EQ(MakeExportFileEntry("/out/set.lbx", &entry, longName.c_str(), nullptr, 0), 1);
  EXPECT_EQ(entry.displayName[126], u'n');
  EXPECT_EQ(entry.displayName[127], u'\0');
  EXPECT_EQ(entry.extraName[0], '\0');
  // The entry still holds the long name from the call before, so the empty name checked here shows
  // that a failure clears the whole entry.
  for (const char* path : {"", "/out/", "/out/.x"}) {
    EXPECT_EQ(MakeExportFileEntry(path, &entry, u"d", "e", 0), 0) << path;
    EXPECT_EQ(entry.file.fileFormat, -1);
    EXPECT_EQ(entry.displayName[0], u'\0');
  }
  EXPECT_EQ(MakeExportFileEntry("/out/set.lbx", &entry, u"", "e", 0), 0);
  SLWExportFileEntries entries;
  ASSERT_EQ(entries.Init(), 1);
  ASSERT_EQ(entries.PushBack(entry), 1);
  ReleaseExportFileEntries(&entries);
  EXPECT_EQ(entries.count, 0);
  EXPECT_EQ(entries.data, nullptr);
}

class FileMatchesTest : public TempFolderTest {};

TEST_F(FileMatchesTest, CollectAndFilterMedia) {
  for (const char* name : {"a.avi", "b.txt", "c", "D.PFM"}) Write(name, "x");
  SLWArray<lwos::FindDataA> matches;
  ASSERT_EQ(CollectFileMatches(&matches, PathOf("*").c_str()), 1);
  // The order ignores case: in plain byte order "D.PFM" would come before "a.avi".
  ASSERT_EQ(matches.count, 6);  // ".", "..", then the names in order
  EXPECT_STREQ(matches.data[0].cFileName, ".");
  EXPECT_STREQ(matches.data[2].cFileName, "a.avi");
  EXPECT_STREQ(matches.data[5].cFileName, "D.PFM");
  SLWArray<lwos::FindDataW> wide;
  const std::u16string pattern = lwos::Utf8ToUtf16(PathOf("*.AVI"));
  // The mask "*.AVI" finds "a.avi", so matching ignores case too.
  ASSERT_EQ(CollectFileMatchesW(&wide, pattern.c_str()), 1);
  ASSERT_EQ(wide.count, 1);
  EXPECT_EQ(wide.data[0].cFileName[0], u'a');
  // The array held one match before this call; a search without a match empties it.
  EXPECT_EQ(CollectFileMatchesW(&wide, lwos::Utf8ToUtf16(PathOf("*.mkv")).c_str()), 0);
  EXPECT_EQ(wide.count, 0);
  EXPECT_EQ(CollectFileMatches(&matches, ""), 0);
  EXPECT_EQ(CollectFileMatches(&matches, PathOf("none/*").c_str()), 0);

  // a.avi and b.txt (extensions outside the table are media) and D.PFM stay; c is cleared.
  ASSERT_EQ(CollectFileMatches(&matches, PathOf("*").c_str()), 1);
  SLWUMA_GUICtrlData block;
  int32_t count = -1;
  // Starting at index 2 skips "." and "..", which leaves the four written files.
  ASSERT_EQ(FilterMediaFiles(&count, &block, matches.data + 2, 4), 1);
  EXPECT_EQ(count, 3);
  // Index 4 of the whole array is index 2 of the filtered range, the file "c".
  EXPECT_EQ(matches.data[4].cFileName[0], '\0');
  ASSERT_EQ(block.workSize, 3 * sizeof(lwos::FindDataA));
  lwos::FindDataA second;
  // The work buffer is plain bytes, so the record is copied out rather than read through a cast
  // pointer. The kept records lie without gaps: the second starts one record size in.
  std::memcpy(&second, block.workBuffer + sizeof(second), sizeof(second));
  EXPECT_STREQ(second.cFileName, "b.txt");
  // "." and ".." have an empty extension, which classifies as a medium.
  ASSERT_EQ(FilterMediaFiles(&count, &block, matches.data, 2), 1);
  EXPECT_EQ(count, 2);
  // Records that are all dropped still count as success, with count 0 and no work buffer; only a
  // call without records returns 0.
  ASSERT_EQ(FilterMediaFiles(&count, &block, matches.data + 4, 1), 1);  // the cleared "c"
  EXPECT_EQ(count, 0);
  EXPECT_EQ(block.workBuffer, nullptr);
  EXPECT_EQ(FilterMediaFiles(&count, &block, nullptr, 3), 0);
  block.Free();
}

// Each entry gets values derived from its index, so a mixed-up field or item shows. Entry 2 has
// state 12, id 102, last data byte 2 and values 40 to 43.
void FillListOfThree(SLWFileList& list) {
  list.mode = 0;
  list.flagA = 3;
  list.flags = 0x1B;  // bits 0, 1, 3, 4
  list.valueC = 7;
  list.valueD = 8;
  list.items.Init();
  for (int i = 0; i < 3; ++i) {
    SLWFileInfo entry;
    InitFileInfo(&entry, i == 2 ? "/media/clip_with_a_long_name.mkv" : "/media/a.avi", 0);
    entry.entryState = 10 + i;
    entry.entryId = 100 + i;
    entry.entryData[159] = static_cast<uint8_t>(i);
    for (int v = 0; v < 4; ++v) entry.entryValues[v] = 20 * i + v;
    list.items.PushBack(entry);
  }
}

// Copies the four bytes because a packed field is addressed as bytes, whatever its alignment.
int32_t Word(const uint8_t* at) {
  int32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

TEST(PackFileList, ModesAndLayout) {
  SLWFileList list;
  FillListOfThree(list);
  SLWUMA_GUICtrlData block;
  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, kCtrlTypeFileList, nullptr, 0), 1);
  ASSERT_GE(block.initSize, kFileListInitBytes);
  ASSERT_EQ(PackFileList(&block, &list), 1);
  // The twelve words fill the 48 init bytes: mode and flagA come first, valueC and valueD last.
  const int32_t init[12] = {0, 3, 1, 1, 1, 0, 1, 1, 0, 0, 7, 8};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Word(block.initBuffer + 4 * i), init[i]) << i;
  ASSERT_EQ(block.workSize, 3 * kFileListItemBytes);
  // The third item starts at byte 2 * 976 = 1952.
  const uint8_t* item = block.workBuffer + 2 * kFileListItemBytes;
  EXPECT_EQ(Word(item), 2);
  EXPECT_EQ(Word(item + 4), 4);
  EXPECT_EQ(Word(item + 8), 12);
  EXPECT_EQ(Word(item + 12), 2);
  EXPECT_EQ(Word(item + 16), -1);
  // The path is stored as 16-bit units from byte 20; 22 bytes cover the 11 units of "/media/clip".
  EXPECT_EQ(std::memcmp(item + 20, u"/media/clip", 22), 0);
  // The name has 21 units, so 44 bytes include its terminator and prove that ".mkv" was cut off.
  EXPECT_EQ(std::memcmp(item + 540, u"clip_with_a_long_name", 44), 0);  // without extension
  EXPECT_EQ(Word(item + 540 + 42), 0);
  EXPECT_EQ(item[796 + 159], 2);
  EXPECT_EQ(Word(item + 956), 40);
  EXPECT_EQ(Word(item + 964), 42);
  // The id sits between the third and the fourth value: values at 956, 960 and 964, id at 968,
  // last value at 972.
  EXPECT_EQ(Word(item + 968), 102);
  EXPECT_EQ(Word(item + 972), 43);

  // Mode 1 sends only the state words; the rest of the reused buffer stays.
  list.mode = 1;
  for (int i = 0; i < 3; ++i) list.items.data[i].entryState = 50 + i;
  // Overwrites a word that the full list wrote, so its survival shows that mode 1 leaves it alone.
  std::memset(block.workBuffer + 12, 0x5A, 4);
  ASSERT_EQ(PackFileList(&block, &list), 1);
  EXPECT_EQ(Word(block.workBuffer + 8), 50);
  EXPECT_EQ(Word(block.workBuffer + 2 * kFileListItemBytes + 8), 52);
  EXPECT_EQ(Word(block.workBuffer + 12), 0x5A5A5A5A);
  // Mode 2 writes no items.
  list.mode = 2;
  // The new state must not reach the work buffer, which keeps 50 from the mode 1 call, while the
  // init buffer does take the new mode.
  list.items.data[0].entryState = 99;
  ASSERT_EQ(PackFileList(&block, &list), 1);
  EXPECT_EQ(Word(block.workBuffer + 8), 50);
  EXPECT_EQ(Word(block.initBuffer), 2);
  list.mode = 3;
  EXPECT_EQ(PackFileList(&block, &list), 0);
  // Another block type, no init buffer.
  SLWUMA_GUICtrlData other;
  ASSERT_EQ(CreateGUICtrlInitBuffer(&other, 11, nullptr, 0), 1);
  EXPECT_EQ(PackFileList(&other, &list), 0);
  SLWUMA_GUICtrlData none;
  EXPECT_EQ(PackFileList(&none, &list), 0);
  other.Free();
  block.Free();
}

}  // namespace
}  // namespace lw
