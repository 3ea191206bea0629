#pragma once
// A front-end object whose folders lie in a fresh temporary tree of the test's own, so that the
// file search finds only what a test puts there: root/host/ is the host folder, root/data/ the
// data folder, root/xdg/ the common data folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/api/startup/frontend_object.h"
#include "platform/os/utf_text.h"

namespace lw::testing_support {

// root is made anew (prefix, the process and the running test name it).
inline std::filesystem::path PrepareFrontendFolders(const char* prefix, SLWFrontendObject* f) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() /
      (std::string(prefix) + std::to_string(::getpid()) + "_" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "host");
  const auto folder = [&](const char* name) { return (root / name).string() + "/"; };
  f->InitFolders();
  std::strcpy(f->hostFolder, folder("host").c_str());
  std::strcpy(f->dataFolder, folder("data").c_str());
  std::strcpy(f->tempFolder, folder("data/Temp").c_str());
  f->commonAppDataFolder = lwos::Utf8ToUtf16(folder("xdg"));
  return root;
}

}  // namespace lw::testing_support
