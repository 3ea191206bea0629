/*
 * Runs the log writers against a real file in the fixture's folder and reads it back with
 * LogLines. The first test walks the level gate, the second the choice of path at start, and the
 * third has eight threads write at once. The level and the log path are process-wide, so the tests
 * set the level they need before writing.
 */
#include "core/api/startup/log_writers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/api/startup/frontend_object.h"
#include "core/runtime/process/core_files_test_support.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

using lw::testing::CoreFilesTest;

// "t<thread> n<line> " (built with snprintf: GCC 12 warns falsely on chained string sums).
std::string LineText(int thread, int line) {
  char text[32];
  std::snprintf(text, sizeof text, "t%d n%d ", thread, line);
  return text;
}
namespace fs = std::filesystem;

TEST_F(CoreFilesTest, LevelGatesTheWritersAndLevelZeroOpensNoFile) {
  // With logging off not even the file is created.
  std::strcpy(GlobalCoreFiles.strLogPath, logPath_.c_str());
  lw::SetLogFileLevel(0);
  // Level 0 is not above log level 0, so the call gets past the first gate; the 0 comes from
  // LogCommonInfo, which finds logging off.
  EXPECT_EQ(LWLogString(0, "off %d", 1), 0);
  EXPECT_EQ(lw::LogCommonInfo("off", 1000), 0);
  EXPECT_EQ(lw::LogTimestampedText("off\n"), 0);
  EXPECT_FALSE(fs::exists(logPath_));

  lw::SetLogFileLevel(2);
  EXPECT_EQ(LWLogString(3, "too detailed %d", 3), 1);
  EXPECT_FALSE(fs::exists(logPath_));
  EXPECT_EQ(LWLogString(2, "%s", ""), -1);
  EXPECT_EQ(LWLogString(2, nullptr), 0);
  EXPECT_EQ(LWLogString(2, "value %d", 5), 1);
  EXPECT_EQ(lw::LogTimestampedText("script line\n"), 1);

  const std::vector<std::string> lines = LogLines();
  // Of the five calls at level 2, the first was too detailed, the second formatted to nothing and
  // the third had no format, which leaves two lines.
  ASSERT_EQ(lines.size(), 2u);
  // "--- (YYMMDD hh:mm:ss:mmm) Common Information "text" ---"
  EXPECT_EQ(lines[0].substr(0, 5), "--- (");
  // "--- (" takes 5 characters, the date 6, the blank 1 and the time 12, so index 24 is the
  // closing parenthesis whatever the clock says.
  EXPECT_EQ(lines[0].substr(24), ") Common Information \"value 5\" ---");
  EXPECT_EQ(lines[1].substr(24), ")  script line");
}

TEST_F(CoreFilesTest, StartLogLivesInTheDataFolderOrLoggingStaysOff) {
  SLWFrontendObject frontend;
  const std::string data = folder_.string() + "/";
  ASSERT_EQ(frontend.SetDataFolder(data.c_str(), nullptr, lwos::INFINITE), 1);

  lw::SetLogFileLevel(0);
  EXPECT_EQ(lw::OpenCoreLog(&frontend), 0);
  EXPECT_FALSE(fs::exists(logPath_));

  lw::SetLogFileLevel(2);
  ASSERT_EQ(lw::OpenCoreLog(&frontend), 1);
  EXPECT_EQ(std::string(GlobalCoreFiles.strLogPath), logPath_);
  EXPECT_TRUE(fs::exists(logPath_));
  EXPECT_EQ(lw::GetLogFileLevel(), 2);

  // A data folder that does not exist yet switches logging off for the run.
  const std::string missing = folder_.string() + "/not/yet/";
  // Setting a folder that does not exist succeeds; it is opening the log in it that fails.
  ASSERT_EQ(frontend.SetDataFolder(missing.c_str(), nullptr, lwos::INFINITE), 1);
  EXPECT_EQ(lw::OpenCoreLog(&frontend), 0);
  EXPECT_EQ(lw::GetLogFileLevel(), 0);
  EXPECT_EQ(LWLogString(0, "dropped %d", 1), 0);
}

TEST_F(CoreFilesTest, ConcurrentWritersLoseNoLineAndInterleaveNone) {
  ASSERT_EQ(SLWLogFile::SetLogPath(logPath_.c_str(), nullptr), 1);
  lw::SetLogFileLevel(1);
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Long lines make a torn write visible.
      const std::string pad(300, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) {
        const std::string text = LineText(t, i) + pad;
        ASSERT_EQ(lw::LogCommonInfo(text.c_str(), lwos::INFINITE), 1);
      }
    });
  }
  for (auto& th : threads) th.join();

  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  std::vector<int> next(kThreads, 0);
  // Lines of different threads may come in any order, but those of one thread must count up
  // without a gap. next[t] holds the line number expected next from thread t.
  for (const std::string& line : lines) {
    const size_t start = line.find("\"t");
    ASSERT_NE(start, std::string::npos) << line;
    // Reads a single digit, so kThreads must not exceed 10.
    const int t = line[start + 2] - '0';
    const std::string expected =
        LineText(t, next[t]) + std::string(300, static_cast<char>('a' + t)) + "\" ---";
    ASSERT_EQ(line.substr(start + 1), expected);
    ++next[t];
  }
}

}  // namespace
}  // namespace lw
