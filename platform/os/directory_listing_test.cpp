/*
 * Checks mask matching on plain strings, then lists a real folder made under the temp directory.
 * The second test reuses one vector, so its later checks read the latest successful listing. The
 * process id in the folder name keeps parallel runs apart.
 */
#include "platform/os/directory_listing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace lwos {
namespace {

TEST(FileMask, WildcardsAndCase) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  };
  // "*.*" accepts "readme" though it has no dot, "?" needs exactly one character ("a?b" refuses
  // "ab"), and brackets stand for themselves.
  for (const Case& c :
       {Case{"Clip.AVI", "*.avi", true}, Case{"clip.avi", "C?IP.*", true},
        Case{"readme", "*.*", true}, Case{"a.b.c", "*.c", true}, Case{"abc", "a*b", false},
        Case{"abc", "*", true}, Case{"", "*", true}, Case{"ab", "a?b", false},
        Case{"aXbYb", "a*b", true}, Case{"shot[1].PNG", "shot[1].png", true},
        Case{"shot1.png", "shot[1].png", false}, Case{".hidden", "*", true}}) {
    EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
  }
}

TEST(DirectoryListing, MatchesInOrderWithDotEntriesFirst) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("lw_listing_" + std::to_string(::getpid()));
  // A folder whose name fits "*.avi", to show that the mask selects folders as well as files.
  std::filesystem::create_directories(folder / "Sub.avi");
  for (const char* name : {"b.AVI", "a.avi", "C.txt", "d.avi.bak"}) {
    std::ofstream(folder / name) << "12345";
  }
  std::vector<DirectoryEntry> entries;
  ASSERT_TRUE(ListDirectory((folder / "*.avi").string(), &entries));
  std::vector<std::string> names;
  for (const DirectoryEntry& e : entries) names.push_back(e.name);
  // The order ignores case: by byte value "Sub.avi" would precede "a.avi". "d.avi.bak" is left out
  // because the mask must reach the end of the name.
  EXPECT_EQ(names, (std::vector<std::string>{"a.avi", "b.AVI", "Sub.avi"}));
  EXPECT_EQ(entries[0].size, 5u);
  EXPECT_EQ(entries[2].attributes & kFileAttributeDirectory, kFileAttributeDirectory);
  ASSERT_TRUE(ListDirectory((folder / "*").string(), &entries));
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, ".");
  EXPECT_EQ(entries[1].name, "..");
  FindDataA a;
  FindDataW w;
  ASSERT_TRUE(FillFindData(entries[2], &a));
  ASSERT_TRUE(FillFindData(entries[2], &w));
  EXPECT_STREQ(a.cFileName, "a.avi");
  EXPECT_EQ(w.cFileName[4], u'i');
  EXPECT_EQ(a.nFileSizeLow, 5u);
  EXPECT_GT(a.ftLastWriteTime.dwHighDateTime, 0u);
  EXPECT_FALSE(ListDirectory((folder / "none" / "*").string(), &entries));
  // Nothing follows the last slash, so there is no mask and the call fails.
  EXPECT_FALSE(ListDirectory(folder.string() + "/", &entries));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace lwos
