/*
 * Checks the path helpers in two ways: tables of literal paths for the text functions, and a
 * temporary folder for the ones that ask the file system. ResolvesInsideFolder is not exercised
 * here.
 */
#include "core/runtime/files/file_names.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace lw {
namespace {

TEST(FileNames, FileNamePartTakesTheLastSeparatorOfEitherKind) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"/data/sets/hall3.lws", "hall3.lws"},
      {"C:\\sets\\hall3.lws", "hall3.lws"},
      {"C:\\mixed/dir\\a.b", "a.b"},
      {"C:clip.avi", "clip.avi"},
      {"clip.avi", "clip.avi"},
      {"/folder/", ""},
  };
  // The path is streamed as the message, so a failing row names itself.
  for (const auto& c : cases) EXPECT_EQ(std::string(GetFileNamePart(c.path)), c.name) << c.path;
  EXPECT_EQ(GetFileNamePart(nullptr), nullptr);
  // Without the drive's colon: only the separators cut.
  EXPECT_STREQ(AfterLastSeparator("C:clip.avi"), "C:clip.avi");
  EXPECT_STREQ(AfterLastSeparator("/sets\\mixed/hall"), "hall");
  EXPECT_EQ(AfterLastSeparator(nullptr), nullptr);
  // The slash is at 5 and the backslash at 7; the later one wins whatever its kind.
  EXPECT_EQ(LastSeparatorOf(u"/sets/x\\b.lws"), 7u);
  EXPECT_EQ(LastSeparatorOf(u"b.lws"), std::u16string_view::npos);
}

TEST(FileNames, AbsolutePathsAndExtensions) {
  EXPECT_TRUE(IsAbsolutePath("/data"));
  EXPECT_FALSE(IsAbsolutePath("data/x"));
  EXPECT_FALSE(IsAbsolutePath(nullptr));
  EXPECT_TRUE(IsAbsolutePathW(u"/a", 2));
  // The length decides, not the characters: with 0 units the leading slash must not be looked at.
  EXPECT_FALSE(IsAbsolutePathW(u"/a", 0));

  struct Case {
    const char16_t* source;
    const char16_t* path;
    int result;
    const char16_t* after;
  };
  const Case cases[] = {
      {u"a.LBX", u"/out/set.lbx", 1, u"/out/set.lbx"},  // same extension: unchanged
      {u"a.LBX", u"/out/set", 1, u"/out/set.LBX"},
      {u"x/a.b.cct", u"/out/set.lbx", 1, u"/out/set.cct"},
      {u"a.LBX", u"/out.d/set", 1, u"/out.d/set.LBX"},  // a dot of a folder is no extension
      {u"noext", u"/out/set", 0, u"/out/set"},
  };
  for (const Case& c : cases) {
    char16_t path[260] = {};
    // The array starts zeroed and at most 259 units are copied, so the path stays terminated.
    std::u16string_view(c.path).copy(path, 259);
    EXPECT_EQ(ChangeExtension(c.source, path), c.result);
    EXPECT_EQ(std::u16string(path), std::u16string(c.after));
  }
  char16_t full[260];
  // 258 units without a dot plus the 4 of ".lbx" make 262, past the 259 that fit. The zero at 258
  // must still be there afterwards.
  std::fill(full, full + 258, u'a');
  full[258] = u'\0';
  EXPECT_EQ(ChangeExtension(u"x.lbx", full), 0);
  EXPECT_EQ(full[258], u'\0');
  EXPECT_EQ(ChangeExtension(nullptr, full), 0);
}

TEST(FileNames, DirectoriesByAccessAndReadableFiles) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("lw_file_names_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = folder.string();
  EXPECT_TRUE(IsAccessibleDirectory(path + "/", 3));
  EXPECT_TRUE(IsAccessibleDirectory("/", 0));
  EXPECT_TRUE(IsAccessibleDirectory(path, 2 | 0x100));  // higher bits ignored
  const std::string file = path + "/f.txt";
  std::FILE* f = std::fopen(file.c_str(), "w");
  std::fclose(f);
  EXPECT_FALSE(IsAccessibleDirectory(file, 0));
  EXPECT_TRUE(IsReadableFile(file.c_str()));
  EXPECT_FALSE(IsReadableFile((path + "/none").c_str()));
  EXPECT_FALSE(IsReadableFile(""));
  if (::geteuid() != 0) {  // permissions do not hold for root
    ::chmod(path.c_str(), 0500);
    // Mode 0500 lets the owner list and enter the folder but not write to it, so the two access
    // bits must give different answers.
    EXPECT_TRUE(IsAccessibleDirectory(path, 1));
    EXPECT_FALSE(IsAccessibleDirectory(path, 2));
    ::chmod(path.c_str(), 0700);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace lw
