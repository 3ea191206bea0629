#pragma once
// A fixture for tests of the core file record and the log writers: a fresh temporary folder with
// a log path in it, and the global record restored afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/api/startup/log_writers.h"
#include "core/runtime/process/core_files.h"

namespace lw::testing {

namespace fs = std::filesystem;

class CoreFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GlobalCoreFiles.hLockEvent) GlobalCoreFiles.Create();
    saved_ = GlobalCoreFiles;
    folder_ = fs::temp_directory_path() /
              ("lw_core_files_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    logPath_ = (folder_ / "Lumacore.log").string();
  }
  void TearDown() override {
    lw::SetLogFileLevel(0);
    std::memcpy(&GlobalCoreFiles, &saved_, offsetof(SLWCoreFiles, szData));
    fs::remove_all(folder_);
  }

  std::vector<std::string> LogLines() const {
    std::ifstream in(logPath_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  SLWCoreFiles saved_{};
  fs::path folder_;
  std::string logPath_;
};

}  // namespace lw::testing
