/*
 * Runs the loader wrappers against the system's math library, the platform library and the test
 * program itself. A handle from LoadLibrary goes through the look-ups by name, path or symbol and
 * is given back by FreeLibrary at the end of its test. Failures are read from the last error and
 * the loader text right after the failing call, before another call can replace them.
 */
#include "platform/os/dynlib.h"

#include <gtest/gtest.h>

#include "platform/os/messages.h"
#include "platform/os/sync.h"

namespace lwos {
namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
  // The size test comes first, as the unsigned subtraction would wrap for an s shorter than tail.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Libraries, LoadFindCallAndFree) {
  HMODULE m = LoadLibrary("libm.so.6");
  ASSERT_NE(m, nullptr) << GetLoaderErrorText();
  using Cos = double (*)(double);
  auto cosine = reinterpret_cast<Cos>(GetProcAddress(m, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(GetModuleHandle("libm.so.6"), m);
  const std::string path = GetModuleFileName(m);
  // The path has been through realpath, which may end in another file name than the one loaded, so
  // only its start and "libm" are checked.
  EXPECT_EQ(path.front(), '/');
  EXPECT_NE(path.find("libm"), std::string::npos) << path;

  EXPECT_EQ(GetProcAddress(m, "no_such_symbol_anywhere"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_FALSE(GetLoaderErrorText().empty());
  EXPECT_TRUE(FreeLibrary(m));
}

TEST(Libraries, MissingLibraryFails) {
  EXPECT_EQ(LoadLibrary("/no/such/libLwNothing.so"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_NE(GetLoaderErrorText().find("libLwNothing"), std::string::npos) << GetLoaderErrorText();
  EXPECT_EQ(GetModuleHandle("libLwNothing.so"), nullptr);
  // Null and the process module's handle both stand for the program, which FreeLibrary refuses
  // before it reaches dlclose.
  EXPECT_FALSE(FreeLibrary(nullptr));
  EXPECT_FALSE(FreeLibrary(GetModuleHandle(nullptr)));
}

TEST(Libraries, LibraryOfTheProgramFolderByPathAndByName) {
  // The platform library lies next to the test program.
  const std::string path = GetProgramFolder() + "/liblwplatform.so";
  HMODULE m = LoadLibrary(path.c_str());
  ASSERT_NE(m, nullptr) << GetLoaderErrorText();
  EXPECT_EQ(GetModuleFileName(m), path);
  // The library was stored under its full path; a name without a slash is compared with that
  // path's last part.
  EXPECT_EQ(GetModuleHandle("liblwplatform.so"), m);
  EXPECT_EQ(GetModuleHandle(path.c_str()), m);
  // The library's own code reports the same file.
  EXPECT_EQ(GetModuleFileNameOfAddress(reinterpret_cast<const void*>(&LoadLibrary)), path);
  EXPECT_TRUE(FreeLibrary(m));
}

TEST(Modules, ProgramPathAndFolder) {
  const std::string program = GetModuleFileName(nullptr);
  EXPECT_TRUE(EndsWith(program, "/platform_os_tests")) << program;
  EXPECT_EQ(GetModuleFileName(GetModuleHandle(nullptr)), program);
  const std::string folder = GetProgramFolder();
  EXPECT_EQ(folder + "/platform_os_tests", program);
  EXPECT_NE(folder.back(), '/');
  // Static, so that its address lies in the program's own image; a stack variable belongs to no
  // module.
  static int local = 0;
  EXPECT_EQ(GetModuleFileNameOfAddress(&local), program);
  EXPECT_EQ(GetModuleFileNameOfAddress(nullptr), "");
  // The process module's symbols are found without a handle.
  EXPECT_NE(GetProcAddress(nullptr, "malloc"), nullptr);
}

}  // namespace
}  // namespace lwos
