// The export's definitions file found through a front end whose folders the test owns: the main
// task's kind against the task's, the names it takes from the task, files that are missing or
// broken; and what the definitions select, the generated transfer names and the task's answer
// to a network result in each step.
#include "core/export/task/export_op_defs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/api/startup/frontend_folders_test_support.h"
#include "core/api/startup/frontend_object.h"
#include "core/export/task/remote_export_steps.h"

namespace lw {
namespace {

// Gives each test its own front-end folders and a request the loader accepts as it stands, so a
// test has to change only the one thing it is about.
class ExportOpDefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing_support::PrepareFrontendFolders("lw_opdefs_", &frontend_);
    InitExportOpDef(&task_);
    // A request without this flag is refused, as the last case of ADefinitionItCannotUseIsCleared
    // shows, so it is set before each test runs.
    task_.fCommonParam = kExportUsesOpDefFile;
    task_.iCategory = task_.iKind = 1;  // export
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Both strings go into the XML as they are, so the caller does the quoting and can write values
  // that are wrong on purpose. The stream is a temporary that is closed at the end of the
  // statement, so the file is complete on disk before Load reads it.
  void WriteDefinitions(const std::string& mainAttributes, const std::string& children = "") {
    std::ofstream(root_ / "host" / kExportOpDefFileName)
        << "<?xml version=\"1.0\"?>\n<Orvane>\n  <File version=\"1\" />\n  <CalibCommerceTask "
        << mainAttributes << ">\n"
        << children << "  </CalibCommerceTask>\n</Orvane>\n";
  }
  // Hands over def_ as the test left it, not a cleared one, so a test can see what the loader does
  // with the remains of an earlier load.
  int Load() { return LoadExportTaskDefinition(&def_, task_, &frontend_, 5000); }

  std::filesystem::path root_;
  SLWFrontendObject frontend_;
  SLWExportOpDef task_;
  SLWCalibCommerceTaskDef def_;
};

TEST_F(ExportOpDefsTest, TheFileReplacesTheSettingsAndTakesTheTasksNames) {
  WriteDefinitions("Typ=\"export\" Format=\"lbx\"",
                   "    <Task Typ=\"convert\" Format=\"apply VC\" Device=\"Display 1\" "
                   "Core=\"CORE_B\" />\n"
                   "    <TransferTask Format=\"lbx\"><Destination FileName=\"wall/out\" "
                   "Core=\"CORE_C\" /></TransferTask>\n");
  // The names stand in the request and not in the file, so the values found in mainTask below can
  // only have come from the task.
  std::strcpy(task_.szFileName, "show");
  std::strcpy(task_.szFolder, "/exports/");
  ASSERT_EQ(Load(), 1);
  EXPECT_EQ(def_.bLoaded, 1);
  EXPECT_STREQ(def_.mainTask.szFileName, "show");
  EXPECT_STREQ(def_.mainTask.szFolder, "/exports/");
  // The file does not mention this flag, so it has to be carried over from the request into the
  // main task.
  EXPECT_NE(def_.mainTask.fCommonParam & kExportUsesOpDefFile, 0u);
  EXPECT_EQ(def_.tasks.count, 1);
  ASSERT_EQ(def_.transfers.count, 1);
  EXPECT_STREQ(def_.transfers[0].szDestCore, "CORE_C");
}

TEST_F(ExportOpDefsTest, WithoutNamesTheDefaultPrefixAndTheExportFolderAreTaken) {
  WriteDefinitions("Typ=\"export\" Format=\"lbx\"");
  ASSERT_EQ(Load(), 1);
  EXPECT_NE(def_.mainTask.szFileName[0], '\0') << "the default export prefix";
  char exportFolder[260] = {};
  int err = 0;
  // The folder is compared only where the front end can name one; elsewhere the test makes no
  // statement about szFolder.
  if (frontend_.GetExportFolder(exportFolder, &err, 5000) == 1) {
    EXPECT_STREQ(def_.mainTask.szFolder, exportFolder);
  }
}

TEST_F(ExportOpDefsTest, ADefinitionItCannotUseIsCleared) {
  struct Case {
    const char* what;
    const char* file;  // null: no file
    uint32_t flags;
  };
  for (const Case& c :
       {Case{"a main task of another kind", "Typ=\"convert\" Format=\"lbx\"", kExportUsesOpDefFile},
        Case{"no file", nullptr, kExportUsesOpDefFile},
        Case{"an unknown keyword", "Typ=\"export\" Format=\"lbx v9\"", kExportUsesOpDefFile},
        Case{"a task without the flag", "Typ=\"export\" Format=\"lbx\"", 0}}) {
    SCOPED_TRACE(c.what);
    // Keeps a case from reading the file an earlier case wrote; without it the "no file" case
    // would load the definitions of the case before.
    std::filesystem::remove(root_ / "host" / kExportOpDefFileName);
    if (c.file != nullptr) WriteDefinitions(c.file);
    // Pretends an earlier load succeeded. A loader that merely returned 0 would leave bLoaded and
    // the task count at 1, so the checks below prove that a refusal also clears the definition.
    def_.bLoaded = 1;
    def_.tasks.AddNew();
    task_.fCommonParam = c.flags;
    EXPECT_EQ(Load(), 0);
    EXPECT_EQ(def_.bLoaded, 0);
    EXPECT_EQ(def_.tasks.count, 0);
  }
  std::ofstream(root_ / "host" / kExportOpDefFileName) << "<Orvane><CalibCommerceTask";
  // The last case left the flags at 0, which alone makes Load return 0 and would hide how the cut
  // file is treated.
  task_.fCommonParam = kExportUsesOpDefFile;
  EXPECT_EQ(Load(), 0) << "a file cut short";
}

TEST(ExportOpDefSelection, DeviceAndCoreSelectDisplays) {
  // An empty core stands for the local core, the last argument: with both selectors empty, D1 is
  // taken on "" and on MASTER but not on CORE_B. Device names are compared whole, so D1 and D12 do
  // not match in either direction, and a given device and core must both fit.
  struct Case {
    const char16_t* device;
    const char* core;
    const char16_t* display;
    const char* displayCore;
    bool selected;
  } cases[] = {
      {u"", "", u"D1", "", true},
      {u"", "", u"D1", "MASTER", true},
      {u"", "", u"D1", "CORE_B", false},
      {u"", "CORE_B", u"D1", "CORE_B", true},
      {u"", "MASTER", u"D1", "", true},
      {u"D1", "", u"D1", "", true},
      {u"D1", "", u"D12", "", false},
      {u"D12", "", u"D1", "", false},
      {u"D1", "CORE_B", u"D1", "CORE_C", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefinitionNamesDisplay(c.device, c.core, c.display, c.displayCore, "MASTER"),
              c.selected)
        << c.core << " / " << c.displayCore;
  }
}

TEST(ExportOpDefSelection, TransferNamesStayInTheExchangeFolder) {
  std::string path;
  ASSERT_TRUE(TransferFileName(&path, "/x/", 133801234567890123ull, "CORE_B"));
  EXPECT_EQ(path, "/x/__133801234567890123_CORE_B");
  // The core's name becomes part of a file name, so an empty one, one with a slash or a dot name
  // is refused, not written into a path that could leave the folder.
  for (const char* core : {"", "../up", "a/b", "..", "."}) {
    EXPECT_FALSE(TransferFileName(&path, "/x/", 1, core)) << core;
  }
  // 250 letters, the slash and the ten characters of "__1_CORE_B" make 261, a path that is refused
  // instead of being cut short.
  EXPECT_FALSE(TransferFileName(&path, std::string(250, 'f') + "/", 1, "CORE_B"));
  SLWExportTransferTask task{};
  task.iKind = 6;
  const SLWExportTransferTask record = MakeTransferRecord(task, u"/x/__1_CORE_B.cct");
  EXPECT_EQ(record.iKind, 6);
  EXPECT_EQ(std::u16string(TransferSourcePath(record)), u"/x/__1_CORE_B.cct");
}

TEST(ExportNetResult, EachResultCountsOnlyInItsOwnStep) {
  using A = NetResultAction;
  // The step is looked at first: a result outside its own step is discarded even when it is
  // positive, such as a connect in step 4. In the right step a failed or unhandled result restarts
  // the run, except for files in step 17, where the run falls back.
  struct Case {
    int32_t command, step;
    bool positive, handled;
    A action;
  } cases[] = {
      {kNetCmdConnect, 3, true, true, A::kContinue},
      {kNetCmdConnect, 3, true, false, A::kRestart},  // no feature data set
      {kNetCmdConnect, 3, false, true, A::kRestart},
      {kNetCmdConnect, 4, true, true, A::kDiscard},
      {kNetCmdListCompounds, 4, true, true, A::kContinue},
      {kNetCmdListCompounds, 4, false, true, A::kRestart},
      {kNetCmdCalibItem, 7, true, true, A::kContinue},
      {kNetCmdCalibItem, 10, true, false, A::kRestart},
      {kNetCmdCalibItem, 11, true, true, A::kDiscard},
      {kNetCmdFiles, 17, true, true, A::kContinue},
      {kNetCmdFiles, 17, false, true, A::kFallBack},
      {kNetCmdFiles, 16, true, true, A::kDiscard},
      {kNetCmdForwardRequest, 3, true, true, A::kDiscard},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NetResultFor(c.command, c.step, c.positive, c.handled), c.action)
        << c.command << " in step " << c.step;
  }
}

}  // namespace
}  // namespace lw
