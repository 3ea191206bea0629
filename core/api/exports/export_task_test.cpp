/*
 * Checks the building of export tasks without a running core. Tables of requests go through the
 * splitting and filling functions, while blocks, resource records and compound lists are made by
 * hand for the rest. ExportRequest makes the requests that several tests start from, and
 * PlantSelection makes the compound list.
 */
#include "core/api/exports/export_task.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/imaging/records/calib_records.h"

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
    // Filled with x so that a field left unwritten or unterminated shows up, above all for the
    // cases that expect an empty string.
    std::memset(folder, 'x', sizeof(folder));
    std::memset(name, 'x', sizeof(name));
    SplitExportPath(c.path, c.keep, folder, name);
    EXPECT_STREQ(folder, c.folder) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
  }
  // A folder longer than its field is cut and terminated.
  char folder[260];
  char name[260];
  // The folder part is 301 characters with its slash; 259 fit beside the terminator in 260. The
  // name is split off before the cut, so it is unharmed.
  SplitExportPath(std::string(300, 'a') + "/b.txt", false, folder, name);
  EXPECT_EQ(std::strlen(folder), 259u);
  EXPECT_STREQ(name, "b");
}

// Builds the request that the filling tests vary. options goes through a cast because extra is
// signed, so 0xFFFFFFFF sets every bit; the path copy stops one short of the field, leaving its
// last byte as the new request has it.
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
  // All option bits are offered, so each row shows the mask of its code. Codes 25 and 26 lose
  // 0x100 as well, because format 7 is not 2, which leaves 0x1FE3F. Codes 24, 27 and 32 ignore the
  // offered format and stay at 0.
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
    // Planted before the fill so the check below can tell whether the task was reset.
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
  // From the first row, which keeps the name, the others take away the path's folder, then also
  // the export folder, then the file name, and last format 2. The second row still keeps the name
  // because "/exp/" stands in; the last three fall back to the split that cuts the extension.
  const Case cases[] = {
      {2, "/a/set.lws", "/exp/", true, "/a/", "set.lws"},
      {2, "set.lws", "/exp/", true, "/exp/", "set.lws"},
      {2, "set.lws", "", false, "", "set"},
      {2, "/a/", "/exp/", false, "/a/", ""},
      {3, "/a/set.lws", "/exp/", false, "/a/", "set"},
  };
  for (const Case& c : cases) {
    lw::SLWExportTask task;
    ASSERT_TRUE(FillExportTask(ExportRequest(25, kExportKeepFileName | 0x1, c.format, c.path),
                               c.exportFolder, &task));
    EXPECT_EQ((task.def.fCommonParam & kExportKeepFileName) != 0, c.kept) << c.path;
    // Only the keep-name bit may be cleared; the other option set beside it stays.
    EXPECT_EQ(task.def.fCommonParam & 0x1u, 0x1u);
    EXPECT_STREQ(task.def.szFolder, c.folder) << c.path;
    EXPECT_STREQ(task.def.szFileName, c.name) << c.path;
  }
}

TEST(ExportTask, AConversionGridHasAtLeastTwoRowsAndTwoColumns) {
  struct Case {
    uint32_t options;
    int32_t rows;
    int32_t columns;
  };
  // 1 asks for one row and no columns, and both are raised to 2. All bits set gives 65535 each,
  // not -1, since each half is taken before the cast to a signed number.
  for (const Case& c : {Case{1, 2, 2}, Case{0, 2, 2}, Case{(7u << 16) | 5u, 5, 7},
                        Case{0xFFFFFFFFu, 0xFFFF, 0xFFFF}, Case{1u << 16, 2, 2}}) {
    int32_t rows = 0;
    int32_t columns = 0;
    ConversionGrid(c.options, &rows, &columns);
    EXPECT_EQ(rows, c.rows) << c.options;
    EXPECT_EQ(columns, c.columns) << c.options;
  }
}

TEST(ExportTask, NetworkAndCoreOriginsAreValidOnlyWithWhatAnswersThem) {
  struct Case {
    int32_t code;
    int32_t origin;
    const char* name;
    int32_t requester;
    int32_t valid;
    int32_t kind;
    int32_t agent;
  };
  // Each row reads code, origin, name and requester, then the expected valid word, origin kind and
  // agent. Requester -5 is raised to -1, yet origin 3 stays valid, as it needs no requester;
  // origin 2 fails with either the name or the requester missing; 9 is clamped to 4, which is
  // never valid, and -3 to 0.
  const Case cases[] = {
      {26, 1, "", -1, 1, 1, -1},    {26, 3, "", -5, 1, 3, -1},  {26, 0, "", -1, 0, 0, -1},
      {26, 0, "", 4, 1, 0, 4},      {33, 2, "box", 4, 1, 2, 4}, {33, 2, "", 4, 0, 2, 4},
      {33, 2, "box", -1, 0, 2, -1}, {33, 9, "", -1, 0, 4, -1},  {33, -3, "", 2, 1, 0, 2},
  };
  for (const Case& c : cases) {
    SLWUMA_BehaviourRequest request = ExportRequest(c.code, 0, 17, "");
    request.origin = c.origin;
    std::strncpy(request.originName, c.name, sizeof(request.originName) - 1);
    request.idRequester = c.requester;
    lw::SLWExportTask task;
    ASSERT_TRUE(FillExportTask(request, "", &task));
    EXPECT_EQ(task.def.cntSpaceRef.tRefKind, c.valid) << c.origin << " " << c.requester;
    EXPECT_EQ(task.def.cntSpaceRef.iRefVersion, c.kind) << c.origin;
    EXPECT_STREQ(task.def.cntSpaceRef.szName, c.name);
    EXPECT_EQ(task.def.cntSpaceRef.iIndex, c.agent) << c.requester;
  }
  // Other codes keep the reset reference.
  lw::SLWExportTask task;
  SLWUMA_BehaviourRequest request = ExportRequest(25, 0, 2, "/a/b");
  // Origin 1 would be valid for code 26 without anything else, so the 0 expected below comes from
  // code 25 alone.
  request.origin = 1;
  ASSERT_TRUE(FillExportTask(request, "", &task));
  EXPECT_EQ(task.def.cntSpaceRef.tRefKind, 0);
  EXPECT_EQ(task.def.cntSpaceRef.iIndex, -1);
}

TEST(ExportTask, TheBlockCarriesTheDefinitionAndExactlyItsEntries) {
  lw::SLWExportTask task;
  // 0x3 lacks the keep-name bit, so even in format 2 the extension goes and szFileName is "b".
  ASSERT_TRUE(FillExportTask(ExportRequest(26, 0x3, 2, "/a/b.lwx"), "", &task));
  lw::SLWUMA_GUICtrlData block;
  const std::vector<SLWExportEntry> entries = {{3, 7, {0, 1}, 2}, {4, 9, {0, 0}, -1}};
  ASSERT_EQ(ExportTaskToCtrlData(task, entries, &block), 1);
  EXPECT_EQ(block.type, 35);
  ASSERT_EQ(block.initSize, sizeof(lw::SLWExportOpDef));
  lw::SLWExportOpDef def;
  std::memcpy(&def, block.initBuffer, sizeof(def));
  EXPECT_EQ(def.iWord, 2);
  EXPECT_STREQ(def.szFileName, "b");
  ASSERT_EQ(block.workSize, 2 * sizeof(SLWExportEntry));
  SLWExportEntry second;
  std::memcpy(&second, block.workBuffer + sizeof(SLWExportEntry), sizeof(second));
  EXPECT_EQ(second.iResource, 9);
  // A larger block from an earlier task ends up with the new entries only, and none frees it.
  ASSERT_EQ(ExportTaskToCtrlData(task, {entries[0]}, &block), 1);
  // The block held two entries before this call, so the work buffer has shrunk from 40 bytes to
  // 20.
  EXPECT_EQ(block.workSize, sizeof(SLWExportEntry));
  ASSERT_EQ(ExportTaskToCtrlData(task, {}, &block), 1);
  EXPECT_EQ(block.workSize, 0u);
  EXPECT_EQ(block.workBuffer, nullptr);
  std::memcpy(&def, block.initBuffer, sizeof(def));
  EXPECT_EQ(def.iWord, 0);
  block.Free();
}

TEST(ExportTask, APresenterExportsTheFirstUsedOutputOfItsResourceRecord) {
  lw::SLWResourceParam record;
  // Nothing selected: kind and number 0.
  SLWExportEntry entry = PresenterExportEntry(record, 17);
  EXPECT_EQ(entry.tResource, 0);
  EXPECT_EQ(entry.iResource, 0);
  EXPECT_EQ(entry.words[0], 0);
  EXPECT_EQ(entry.words[1], 1);
  EXPECT_EQ(entry.iPresenter, 17);

  struct Row {
    int32_t used;
    int32_t resource;
    int32_t device;
    int32_t uid;
  };
  // An input and an unused output come before the output the record selects.
  const Row rows[] = {{1, lw::kResourceInput, lw::kResourceDeviceCapture, 40},
                      {0, lw::kResourceOutput, lw::kResourceDeviceDisplay, 41},
                      {1, lw::kResourceOutput, lw::kResourceDeviceDisplayCompound, 7},
                      {1, lw::kResourceOutput, lw::kResourceDeviceDisplay, 42}};
  ASSERT_EQ(record.entries.Reserve(4, false), 1);
  for (const Row& row : rows) {
    lw::ResourceParam param;
    param.bUsed = row.used;
    param.tResource = row.resource;
    param.tDevice = row.device;
    param.uid = row.uid;
    ASSERT_EQ(record.entries.PushBack(param), 1);
  }
  // The third row wins: the first is an input, the second is unused, and display 42 is used but
  // comes later.
  entry = PresenterExportEntry(record, 17);
  EXPECT_EQ(entry.tResource, lw::kResourceDeviceDisplayCompound);
  EXPECT_EQ(entry.iResource, 7);
  EXPECT_EQ(entry.words[1], 1);
  EXPECT_EQ(entry.iPresenter, 17);
}

// Display compounds 1 (in super compound 5), 2 and 3, super compound 5, a withdrawn display
// compound 4 and a single display.
void PlantSelection(lw::SLWCalibCompoundArray* compounds) {
  struct Row {
    uint32_t flags;
    int32_t compound;
    int32_t super;
  };
  const Row rows[] = {{lw::kExtCalibDisplayCompound, 1, 5},
                      {lw::kExtCalibDisplayCompound, 2, -1},
                      {0, -1, -1},
                      {lw::kExtCalibSuperCompound, -1, 5},
                      {lw::kExtCalibDisplayCompound | lw::kExtCalibNotListed, 4, -1},
                      {lw::kExtCalibDisplayCompound, 3, -1}};
  compounds->Init();
  ASSERT_EQ(compounds->Reserve(6, false), 1);
  for (const Row& row : rows) {
    auto record = std::make_unique<lw::SLWCalibCompound>();
    record->MethDesc.fExtCalib = row.flags;
    record->compoundID = row.compound;
    record->superCompoundID = row.super;
    record->PrjInfo.resID = 30;
    ASSERT_EQ(compounds->PushBack(*record), 1);
  }
}

TEST(ExportTask, ACompoundSelectionTakesFreeDisplayCompoundsOrSuperCompounds) {
  auto compounds = std::make_unique<lw::SLWCalibCompoundArray>();
  // An ASSERT inside the helper only leaves the helper, so the wrapper is needed to stop this test
  // when the list is half filled.
  ASSERT_NO_FATAL_FAILURE(PlantSelection(compounds.get()));
  std::vector<SLWExportEntry> entries = CompoundSelectionEntries(compounds.get(), 3);
  // Compound 1 is left out because super compound 5 covers it, and 4 because it is flagged as not
  // listed.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].tResource, 3);
  EXPECT_EQ(entries[0].iResource, 2);
  EXPECT_EQ(entries[1].iResource, 3);
  entries = CompoundSelectionEntries(compounds.get(), 4);
  // A single entry is returned as it is; it is BuildExportTask that turns down selections of fewer
  // than two.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].tResource, 4);
  EXPECT_EQ(entries[0].iResource, 5);
  // Other kinds select nothing.
  EXPECT_TRUE(CompoundSelectionEntries(compounds.get(), 0).empty());
  EXPECT_TRUE(CompoundSelectionEntries(compounds.get(), 5).empty());
}

}  // namespace
}  // namespace LWRunTimeEnvironement
