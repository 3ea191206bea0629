#include "core/runtime/process/core_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/runtime/process/core_files_test_support.h"

namespace lw {
namespace {

using lw::testing::CoreFilesTest;
namespace fs = std::filesystem;

TEST_F(CoreFilesTest, LockIsOwnedAndOnlyTheOwnerUnlocks) {
  const int a = 0;
  const int b = 0;
  ASSERT_EQ(SLWLogFile::Lock(1000, &GlobalCoreFiles, &a), 1);
  EXPECT_EQ(SLWLogFile::Unlock(&GlobalCoreFiles, &b), 0);
  EXPECT_EQ(SLWLogFile::Lock(0, &GlobalCoreFiles, &b), 0) << "the lock must still be held";
  // A zero-length append fails before it would wait for the held lock.
  EXPECT_EQ(SLWLogFile::Append(&GlobalCoreFiles, 0, &b, "x", 60000), -2);
  EXPECT_EQ(SLWLogFile::Unlock(&GlobalCoreFiles, &a), 1);
  EXPECT_EQ(SLWLogFile::Lock(0, &GlobalCoreFiles, &b), 1);
  EXPECT_EQ(SLWLogFile::Unlock(&GlobalCoreFiles, &b), 1);

  SLWCoreFiles none{};
  EXPECT_EQ(SLWLogFile::Lock(0, &none, &a), -1);
  EXPECT_EQ(SLWLogFile::Unlock(&none, &a), 0);
}

TEST_F(CoreFilesTest, SetLogPathChecksThePath) {
  int error = -1;
  EXPECT_EQ(SLWLogFile::SetLogPath("", &error), -2);
  EXPECT_EQ(error, 13);
  EXPECT_EQ(SLWLogFile::SetLogPath((folder_ / "missing" / "x.log").c_str(), &error), -2);
  EXPECT_EQ(error, 37);
  const std::string tooLong = folder_.string() + "/" + std::string(300, 'a');
  EXPECT_EQ(SLWLogFile::SetLogPath(tooLong.c_str(), &error), -2);
  EXPECT_EQ(error, 37);
  EXPECT_EQ(GlobalCoreFiles.strLogPath[0], '\0') << "an over-long path must not be cut short";

  EXPECT_EQ(SLWLogFile::SetLogPath(logPath_.c_str(), &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(fs::exists(logPath_));
  EXPECT_STREQ(GlobalCoreFiles.strLogPath, logPath_.c_str());
}

TEST_F(CoreFilesTest, CoreLogWritesTheHeaderOnlyWhenItHasALength) {
  ASSERT_EQ(SLWLogFile::SetLogPath(logPath_.c_str(), nullptr), 1);
  EXPECT_EQ(SLWLogFile::AppendCoreLog("HEAD ", 0, 5, nullptr, "body\n"), 1);
  EXPECT_EQ(SLWLogFile::AppendCoreLog("HEAD ", 5, 5, nullptr, "body\n"), 1);
  EXPECT_EQ(SLWLogFile::AppendCoreLog("HEAD ", 5, 0, nullptr, "body\n"), -2);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"body", "HEAD body"}));
}

}  // namespace
}  // namespace lw
