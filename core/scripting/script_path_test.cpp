/*
 * Checks both ways to a script file, the direct path and the search, against a real file in a
 * temporary host folder. Each failure is checked for its error number.
 */
#include "core/scripting/script_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/api/core_runtime.h"

namespace lw {
namespace {

namespace fs = std::filesystem;

class ScriptPath : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture's address keeps the folders of fixtures that exist at the same time apart.
    root_ = fs::temp_directory_path() /
            ("lw_script_path_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(root_ / "host");
    std::ofstream(root_ / "host" / "run.xml") << "<Orvane/>";
    runtime_.frontend.InitFolders();
    // Set after InitFolders so that the test's folder is the one that remains. The trailing
    // separator is part of the folder text.
    std::strcpy(runtime_.frontend.hostFolder, ((root_ / "host").string() + "/").c_str());
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  SLWCoreRuntime runtime_;
  // Starts with text in it, so that the final check for an empty result shows the buffer was
  // really cleared.
  char out_[260] = "stale";
};

TEST_F(ScriptPath, PathsStandAsTheyAreAndNamesAreSearchedFor) {
  const std::string full = (root_ / "host" / "run.xml").string();
  int32_t err = -1;
  ASSERT_EQ(ResolveScriptPath(&err, full.c_str(), out_, nullptr, 1000), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(std::string(out_), full);
  ASSERT_EQ(ResolveScriptPath(&err, full.c_str(), out_, &runtime_, 1000), 1);
  EXPECT_EQ(std::string(out_), full);
  ASSERT_EQ(ResolveScriptPath(&err, "run.xml", out_, &runtime_, 1000), 1) << "err " << err;
  EXPECT_EQ(std::string(out_), full);

  EXPECT_EQ(ResolveScriptPath(&err, "", out_, &runtime_, 1000), 0);
  EXPECT_EQ(err, 5);
  EXPECT_EQ(ResolveScriptPath(&err, nullptr, out_, nullptr, 1000), 0);
  EXPECT_EQ(err, 5);
  EXPECT_EQ(ResolveScriptPath(&err, "run.xml", out_, nullptr, 1000), 0)
      << "without a runtime a bare name is a path of the working folder";
  EXPECT_EQ(err, 21);
  EXPECT_EQ(ResolveScriptPath(&err, (root_ / "none.xml").string().c_str(), out_, &runtime_, 1000),
            0);
  EXPECT_EQ(err, 21);
  EXPECT_EQ(ResolveScriptPath(&err, "none.xml", out_, &runtime_, 1000), 0);
  EXPECT_EQ(err, 21);
  EXPECT_STREQ(out_, "");
}

}  // namespace
}  // namespace lw
