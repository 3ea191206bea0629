/*
 * Checks how an export path is split and how a request becomes a task, using plain records with no
 * agent or data set running. The first test calls SplitExportPath directly; the other two build a
 * request with ExportRequest and pass it through FillExportTask, which fills folder and name for
 * codes 24 to 26. Each test walks a table of cases, and the failure messages name the path or code
 * at fault.
 */
#include "core/api/export_task.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace LWRunTimeEnvironement {
namespace {

TEST(ExportTask, PathsSplitAtTheLastSlashAndLoseAThreeCharacterExtension) {
  struct Case {
    const char* path;
    bool keep;
    const char* folder;
    const char* name;
  };
  const Case cases[] = {
      {"/data/exports/wall.lwx", false, "/data/exports/", "wall"},
      {"/data/exports/wall.lwx", true, "/data/exports/", "wall.lwx"},
      {"wall.lwx", false, "", "wall"},
      {"/data/wall.lw", false, "/data/", "wall.lw"},
      {"/data/wall.lwxx", false, "/data/", "wall.lwxx"},
      {"/data/a.b/", false, "/data/a.b/", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    char folder[260];
    char name[260];
    // Prefilled with 'x' so that a missing terminator or an untouched field shows up, above all
    // where an empty string is expected.
    std::memset(folder, 'x', sizeof(folder));
    std::memset(name, 'x', sizeof(name));
    SplitExportPath(c.path, c.keep, folder, name);
    EXPECT_STREQ(folder, c.folder) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
  }
  // A folder longer than its field is cut and terminated.
  char folder[260];
  char name[260];
  // The folder part is 301 characters with its slash; 259 of them fit before the terminator. The
  // name is still found after the slash.
  SplitExportPath(std::string(300, 'a') + "/b.txt", false, folder, name);
  EXPECT_EQ(std::strlen(folder), 259u);
  EXPECT_STREQ(name, "b");
}

SLWUMA_BehaviourRequest ExportRequest(int32_t code, uint32_t options, int32_t format,
                                      const char* path) {
  SLWUMA_BehaviourRequest request;
  request.category = 20;
  request.code = code;
  request.extra[0] = static_cast<int32_t>(options);
  request.extra[1] = format;
  std::strncpy(request.path, path, sizeof(request.path) - 1);
  return request;
}

TEST(ExportTask, KindOptionsAndFormatFollowTheCode) {
  struct Case {
    int32_t code;
    int32_t kind;
    uint32_t options;
    int32_t format;
  };
  // Every request sets all option bits and format 7, so the expected values show what each code
  // lets through. Code 24 drops bit 0x1 and the format, while 27 and 32 drop everything. For 25
  // and 26 the keep-name bit goes because 7 is not format 2.
  const Case cases[] = {
      {24, 1, 0xFFFFFFFFu & 0x1FE3Eu, 0},
      {25, 1, 0x1FF3Fu & ~kExportKeepFileName, 7},
      {26, 1, 0x1FF3Fu & ~kExportKeepFileName, 7},
      {27, 2, 0, 0},
      {33, 3, 0x1FF3Fu, 7},  // no path: the keep-name bit is only weighed for 24 to 26
      {32, 4, 0, 0},
  };
  for (const Case& c : cases) {
    lw::SLWExportTask task;
    task.def.qGridDimX = 5;
    ASSERT_TRUE(FillExportTask(ExportRequest(c.code, 0xFFFFFFFFu, 7, "/x/y.abc"), "/exp/", &task))
        << c.code;
    EXPECT_EQ(task.def.iCategory, c.kind) << c.code;
    EXPECT_EQ(task.def.iKind, c.kind) << c.code;
    EXPECT_EQ(task.def.fCommonParam, c.options) << c.code;
    EXPECT_EQ(task.def.tFormat, c.format) << c.code;
    EXPECT_EQ(task.def.qGridDimX, lw::kExportDefaultGridDim) << "reset first, code " << c.code;
  }
  lw::SLWExportTask task;
  // These codes lie just outside the accepted ones, 24 to 27 and 32 to 33, plus zero.
  for (int32_t code : {0, 23, 28, 31, 34}) {
    EXPECT_FALSE(FillExportTask(ExportRequest(code, 1, 2, "/a/b.txt"), "", &task)) << code;
  }
}

TEST(ExportTask, TheGivenFileNameIsKeptOnlyForFormatTwoWithANameAndAFolder) {
  struct Case {
    int32_t format;
    const char* path;
    const char* exportFolder;
    bool kept;
    const char* folder;
    const char* name;
  };
  const Case cases[] = {
      {2, "/a/set.lws", "/exp/", true, "/a/", "set.lws"},
      {2, "set.lws", "/exp/", true, "/exp/", "set.lws"},
      {2, "set.lws", "", false, "", "set"},
      {2, "/a/", "/exp/", false, "/a/", ""},
      {3, "/a/set.lws", "/exp/", false, "/a/", "set"},
  };
  for (const Case& c : cases) {
    lw::SLWExportTask task;
    // Bit 0x1 travels along to show that dropping the keep-name bit leaves the other options
    // alone.
    ASSERT_TRUE(FillExportTask(ExportRequest(25, kExportKeepFileName | 0x1, c.format, c.path),
                               c.exportFolder, &task));
    EXPECT_EQ((task.def.fCommonParam & kExportKeepFileName) != 0, c.kept) << c.path;
    EXPECT_EQ(task.def.fCommonParam & 0x1u, 0x1u);
    EXPECT_STREQ(task.def.szFolder, c.folder) << c.path;
    EXPECT_STREQ(task.def.szFileName, c.name) << c.path;
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
