/*
 * Runs the file-name helper over a table of paths with either separator, a drive colon only, no
 * separator and a trailing slash.
 */
#include "core/runtime/file_names.h"

#include <gtest/gtest.h>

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
  // Wrapped in std::string so that text is compared, not addresses.
  for (const auto& c : cases) EXPECT_EQ(std::string(GetFileNamePart(c.path)), c.name) << c.path;
  EXPECT_EQ(GetFileNamePart(nullptr), nullptr);
}

}  // namespace
}  // namespace lw
