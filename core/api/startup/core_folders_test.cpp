/*
 * Checks the folder methods and their exports against real files in a temporary tree made anew for
 * each test. Methods are called on the fixture's own object, while the exports act on the one
 * inside GlobalCoreRuntime, so SetUp points both at the same tree. The expected error numbers, the
 * length limits around 260 and the order of the search folders are part of the contract with
 * callers. A change in one of them should be made knowingly.
 */
#include "core/api/startup/core_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "core/api/core_runtime.h"
#include "core/api/startup/frontend_object.h"
#include "platform/os/utf_text.h"

namespace lw {
namespace {

namespace fs = std::filesystem;

// Creates the missing parent folders too, so a test can name a deep path directly.
void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// Reduces the mode to the permission bits, so results compare directly with 0700 or 0755.
mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

// A front-end object whose folders point into a fresh temporary tree:
//   root/host/ (host folder), root/data/ (data folder), root/xdg/ (common data folder).
class CoreFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep test processes that run side by side out of each other's tree.
    root_ = fs::temp_directory_path() /
            ("lw_folders_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed may have left a tree under the same name.
    fs::remove_all(root_);
    fs::create_directories(root_ / "host");
    // The runtime is created once and stays for the following tests, which is why TearDown has to
    // restore its folders.
    if (!GlobalCoreRuntime) CreateCoreRuntime();
    ASSERT_NE(GlobalCoreRuntime, nullptr);
    Point(GlobalCoreRuntime->frontend);
    Point(frontend_);
  }
  void TearDown() override {
    // Without this the global object would keep pointing into the tree deleted on the next line.
    GlobalCoreRuntime->frontend.InitFolders();
    fs::remove_all(root_);
  }

  // InitFolders comes first to reset flags and extension; the paths of the tree then replace the
  // defaults. The folders are just named here: of these, SetUp creates "host" alone. hostFolderW
  // keeps the real program folder.
  void Point(SLWFrontendObject& object) {
    object.InitFolders();
    const std::string host = Folder("host");
    std::strcpy(object.hostFolder, host.c_str());
    std::strcpy(object.dataFolder, Folder("data").c_str());
    std::strcpy(object.tempFolder, Folder("data/Temp").c_str());
    object.commonAppDataFolder = lwos::Utf8ToUtf16(Folder("xdg"));
  }
  std::string Folder(const std::string& name) const { return (root_ / name).string() + "/"; }

  fs::path root_;
  SLWFrontendObject frontend_;
};

TEST_F(CoreFolders, DefaultsFollowTheHostProgramAndTheXdgDataFolder) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  // Copied, because the pointer from getenv may become invalid once setenv changes the variable.
  const std::string savedValue = saved ? saved : "";
  ::setenv("XDG_DATA_HOME", "/xdg/data/", 1);
  // Constructed while the variable is set, since the folders are worked out then. The variable is
  // put back before the first assertion, so a failing one cannot leave it changed.
  SLWFrontendObject object;
  if (saved) {
    ::setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  const std::string host = object.hostFolder;
  ASSERT_FALSE(host.empty());
  EXPECT_EQ(host.back(), '/');
  EXPECT_EQ(lwos::Utf16ToUtf8(object.hostFolderW), host);
  EXPECT_EQ(std::string(object.dataFolder), host + "data/");
  EXPECT_EQ(std::string(object.tempFolder), host + "Temp/");
  EXPECT_EQ(std::string(object.webFolder), host + "htdocs/");
  EXPECT_EQ(object.bDataFolderSet, 0);
  EXPECT_TRUE(object.driveAppDataFolder.empty());  // no drives on this system
  // The value already ended with '/', and the result still has exactly one.
  EXPECT_EQ(lwos::Utf16ToUtf8(object.commonAppDataFolder), "/xdg/data/");
}

// Places the same names in several folders so that the result shows which one wins, and runs the
// narrow and the wide search over the same cases.
TEST_F(CoreFolders, SearchTakesTheFoldersInTheirOrder) {
  Touch(root_ / "host/both.ini");
  Touch(root_ / "data/both.ini");
  Touch(root_ / "parent.ini");
  Touch(root_ / "data/data.ini");
  // A longer name that begins like a searched one must not be taken for it.
  Touch(root_ / "data/parent.ini.not");
  Touch(root_ / "xdg/Maker/Product/common.ini");
  // The second data.ini lies in a later search folder and has to lose against the one in the data
  // folder.
  Touch(root_ / "xdg/Maker/Product/data.ini");
  fs::create_directories(root_ / "host/sub");
  const std::string host = Folder("host");
  struct Case {
    const char* name;
    const char* extension;
    std::string expected;  // empty: not found
  };
  // "common.ini" shows the extension's part: with "Maker/Product", with or without '/', it is
  // found, while an empty extension looks directly in xdg/ and finds nothing. "sub/" comes back
  // without its slash.
  const Case cases[] = {
      {"both.ini", "Maker/Product", host + "both.ini"},
      {"parent.ini", "Maker/Product", host + "../parent.ini"},
      {"data.ini", "Maker/Product", Folder("data") + "data.ini"},
      {"common.ini", "Maker/Product", Folder("xdg") + "Maker/Product/common.ini"},
      {"common.ini", "Maker/Product/", Folder("xdg") + "Maker/Product/common.ini"},
      {"common.ini", "", ""},
      {"sub/", "", host + "sub"},
      {"none.ini", "Maker/Product", ""},
  };
  for (const Case& c : cases) {
    char* path = nullptr;
    // Starts at 99 so that the 0 expected after a failure proves the method cleared it.
    uint32_t length = 99;
    int err = -1;
    const int result =
        frontend_.SearchFileA(1, c.name, c.extension, &path, &length, &err, kInfiniteTimeout);
    if (c.expected.empty()) {
      EXPECT_EQ(result, kStatusFailed) << c.name;
      EXPECT_EQ(err, kErrNotFound) << c.name;
      EXPECT_EQ(path, nullptr);
      EXPECT_EQ(length, 0u);
      continue;
    }
    ASSERT_EQ(result, kStatusDone) << c.name;
    EXPECT_EQ(err, kErrNone);
    EXPECT_EQ(std::string(path), c.expected) << c.name << " " << c.extension;
    EXPECT_EQ(length, c.expected.size());
    std::free(path);

    // The wide search finds the same.
    char16_t* wide = nullptr;
    const std::u16string name = lwos::Utf8ToUtf16(c.name);
    const std::u16string extension = lwos::Utf8ToUtf16(c.extension);
    ASSERT_EQ(frontend_.SearchFileW(1, name.c_str(), extension.c_str(), &wide, &length, &err,
                                    kInfiniteTimeout),
              kStatusDone);
    EXPECT_EQ(lwos::Utf16ToUtf8(wide), c.expected);
    std::free(wide);
  }

  // Without a data folder its candidate is left out.
  frontend_.dataFolder[0] = '\0';
  char buffer[260];
  int err = -1;
  // Another data.ini lies under xdg/Maker/Product, but this object's registry extension is empty,
  // so the common folder does not lead to it.
  EXPECT_EQ(frontend_.FindFileA(buffer, "data.ini", &err, kInfiniteTimeout), kStatusFailed);
  EXPECT_EQ(err, kErrNotFound);
  EXPECT_EQ(frontend_.FindFileA(nullptr, "data.ini", &err, kInfiniteTimeout), kStatusFailed);
  EXPECT_EQ(err, kErrBadRequest);
}

TEST_F(CoreFolders, FindFileUsesTheRegistryExtensionAndFindDataDirectoryOnlyADirectory) {
  Touch(root_ / "xdg/Maker/Product/common.ini");
  int err = -1;
  // FindFileA has no extension parameter, so common.ini can be found just through the value stored
  // here.
  ASSERT_EQ(frontend_.SetRegistryPathExtension(u"Maker/Product", &err, kInfiniteTimeout),
            kStatusDone);
  EXPECT_STREQ(frontend_.registryPathExtension, "Maker/Product");
  char buffer[260];
  ASSERT_EQ(frontend_.FindFileA(buffer, "common.ini", &err, kInfiniteTimeout), kStatusDone);
  EXPECT_EQ(std::string(buffer), Folder("xdg") + "Maker/Product/common.ini");

  // One character over the limit of 259.
  const std::u16string tooLong(260, u'a');
  EXPECT_EQ(frontend_.SetRegistryPathExtension(tooLong.c_str(), &err, kInfiniteTimeout),
            kStatusFailed);
  EXPECT_EQ(err, kErrBadRequest);
  // Null clears the narrow and the wide form together.
  EXPECT_EQ(frontend_.SetRegistryPathExtension(nullptr, &err, kInfiniteTimeout), kStatusDone);
  EXPECT_EQ(frontend_.registryPathExtension[0], '\0');
  EXPECT_EQ(frontend_.registryPathExtensionW[0], u'\0');

  // "data" as a file next to the host program is no data directory.
  Touch(root_ / "host/data");
  // The file is accessible and so ends the search, but it fails the directory check.
  EXPECT_EQ(frontend_.FindDataDirectory(buffer, &err, kInfiniteTimeout), kStatusFailed);
  fs::remove(root_ / "host/data");
  fs::create_directories(root_ / "host/data");
  ASSERT_EQ(frontend_.FindDataDirectory(buffer, &err, kInfiniteTimeout), kStatusDone);
  EXPECT_EQ(std::string(buffer), Folder("host") + "data/");
}

// Runs the paths in sequence on one object, so the order of the cases matters: the refused 260
// characters must leave the 259 of the case before.
TEST_F(CoreFolders, SettingTheDataFolderKeepsItsSlashRuleAndFlag) {
  SLWFrontendObject& object = frontend_;
  int err = -1;
  const std::string host = object.hostFolder;
  struct Case {
    std::string path;
    int result;
    int error;
    std::string stored;
  };
  // 258 characters plus '/' and terminator fill the 260 places exactly; 259 leave no room for the
  // slash.
  const std::string p258(258, 'p');
  const std::string p259(259, 'q');
  const Case cases[] = {
      {"/some/where", kStatusDone, kErrNone, "/some/where/"},
      {"/some/where/", kStatusDone, kErrNone, "/some/where/"},
      {p258, kStatusDone, kErrNone, p258 + "/"},
      // 259 characters: the '/' would not fit; the path stays without it.
      {p259, kStatusFailed, kErrDataSetWriteFailed, p259},
      // Longer: refused, the folder keeps what it had.
      {std::string(260, 'r'), kStatusFailed, kErrDataSetWriteFailed, p259},
      // Empty: back to the default.
      {"", kStatusDone, kErrNone, host + "data/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(object.SetDataFolder(c.path.c_str(), &err, kInfiniteTimeout), c.result) << c.path;
    EXPECT_EQ(err, c.error) << c.path;
    EXPECT_EQ(std::string(object.dataFolder), c.stored) << c.path;
    // Starts at -1, so a call that writes nothing would be noticed.
    int32_t isSet = -1;
    ASSERT_EQ(object.IsDataFolderSet(&isSet, &err, kInfiniteTimeout), kStatusDone);
    EXPECT_EQ(isSet, 1);  // set by the first path and kept by the reset
  }
  // The reset keeps a flag of 0 as well.
  object.bDataFolderSet = 0;
  EXPECT_EQ(object.SetDataFolder(nullptr, &err, kInfiniteTimeout), kStatusDone);
  EXPECT_EQ(object.bDataFolderSet, 0);

  // The web folder has the same rules and the temporary folder no flag.
  EXPECT_EQ(object.SetWebFolder("/web", &err), kStatusDone);
  EXPECT_STREQ(object.webFolder, "/web/");
  int32_t webSet = 0;
  EXPECT_EQ(object.IsWebFolderSet(&webSet, &err), kStatusDone);
  EXPECT_EQ(webSet, 1);
  EXPECT_EQ(object.SetTempFolder("", &err), kStatusDone);
  EXPECT_EQ(std::string(object.tempFolder), host + "Temp/");
}

TEST_F(CoreFolders, DataFolderCopiesOutOnlyWhole) {
  int err = -1;
  const std::string data = frontend_.dataFolder;
  // As long as the path itself, hence one character short for the terminator.
  std::string buffer(data.size(), 'x');
  EXPECT_EQ(frontend_.GetDataFolder(buffer.data(), buffer.size(), &err, kInfiniteTimeout),
            kStatusFailed);
  EXPECT_EQ(err, kErrCopyOrReadFailed);
  // The buffer was full of 'x': an empty text shows that no cut path is handed out.
  EXPECT_EQ(buffer[0], '\0');
  char whole[260];
  // The smallest size that works, although the buffer is larger.
  EXPECT_EQ(frontend_.GetDataFolder(whole, static_cast<uint32_t>(data.size() + 1), &err,
                                    kInfiniteTimeout),
            kStatusDone);
  EXPECT_EQ(std::string(whole), data);
  EXPECT_EQ(frontend_.GetDataFolder(nullptr, 260, &err, kInfiniteTimeout), kStatusFailed);
  EXPECT_EQ(err, kErrBadArgument);
  EXPECT_EQ(frontend_.GetDataFolder(whole, 0, &err, kInfiniteTimeout), kStatusFailed);
  EXPECT_EQ(err, kErrBadArgument);
  char16_t wide[260];
  // The export reads the global object, which SetUp gave the same data folder.
  EXPECT_EQ(LWGetDefaultNTHDataExchangePathW(wide, 260, &err, kInfiniteTimeout), kStatusDone);
  EXPECT_EQ(lwos::Utf16ToUtf8(wide), data);
}

TEST_F(CoreFolders, ExistExportsCopyWholePathsAndTellDirectoriesFromFiles) {
  Touch(root_ / "host/file.ini");
  fs::create_directories(root_ / "data/folder");
  const std::string file = Folder("host") + "file.ini";
  // Written with the '/' that LWExistDirectory adds, so its size() below already counts the slash.
  const std::string folder = Folder("data") + "folder/";
  char16_t result[260];
  int err = -1;
  // One character too small for path and terminator, then exactly large enough.
  EXPECT_EQ(
      LWExistFile(result, static_cast<uint32_t>(file.size()), u"file.ini", &err, kInfiniteTimeout),
      kStatusFailed);
  EXPECT_EQ(err, kErrBadRequest);
  ASSERT_EQ(LWExistFile(result, static_cast<uint32_t>(file.size() + 1), u"file.ini", &err,
                        kInfiniteTimeout),
            kStatusDone);
  EXPECT_EQ(lwos::Utf16ToUtf8(result), file);
  EXPECT_EQ(LWExistFile(nullptr, 260, u"file.ini", &err, kInfiniteTimeout), kStatusFailed);
  EXPECT_EQ(err, kErrBadRequest);

  // The name is found, but as a file; the directory export reports that as 21 like a name that
  // does not exist.
  EXPECT_EQ(LWExistDirectory(result, 260, u"file.ini", &err, kInfiniteTimeout), kStatusFailed);
  EXPECT_EQ(err, kErrNotFound);
  // Room for path and slash but not for the terminator.
  EXPECT_EQ(LWExistDirectory(result, static_cast<uint32_t>(folder.size()), u"folder", &err,
                             kInfiniteTimeout),
            kStatusFailed);
  EXPECT_EQ(err, kErrBadRequest);
  ASSERT_EQ(LWExistDirectory(result, 260, u"folder", &err, kInfiniteTimeout), kStatusDone);
  EXPECT_EQ(lwos::Utf16ToUtf8(result), folder);
  EXPECT_EQ(LWExistFile(result, 260, u"missing.ini", &err, kInfiniteTimeout), kStatusFailed);
  EXPECT_EQ(err, kErrNotFound);
}

// Covers the default mask, a mask without matches, one that is too long and files that cannot be
// deleted.
TEST_F(CoreFolders, DeleteFilesTakesOnlyMatchingFiles) {
  const fs::path folder = root_ / "del";
  Touch(folder / "a.tmp");
  // Upper case on purpose: the mask is matched without regard to case.
  Touch(folder / "B.TMP");
  Touch(folder / "keep.txt");
  Touch(folder / "keep.tmp.txt");
  // Its name matches the mask, but directories have to stay.
  fs::create_directories(folder / "dir.tmp");
  const std::string path = folder.string() + "/";
  int err = -1;
  EXPECT_EQ(LWDeleteFiles(path.c_str(), nullptr, &err), 1);
  EXPECT_EQ(err, kErrNone);
  EXPECT_FALSE(fs::exists(folder / "a.tmp"));
  EXPECT_FALSE(fs::exists(folder / "B.TMP"));
  EXPECT_TRUE(fs::exists(folder / "keep.txt"));
  EXPECT_TRUE(fs::exists(folder / "keep.tmp.txt"));
  EXPECT_TRUE(fs::is_directory(folder / "dir.tmp"));

  EXPECT_EQ(LWDeleteFiles(path.c_str(), "*.none", &err), 1);
  EXPECT_EQ(err, kErrNotFound);
  EXPECT_EQ(LWDeleteFiles(path.c_str(), "*.tmp", &err), 1);  // only the folder matches
  EXPECT_EQ(err, kErrNotFound);
  // Folder and mask make 260 characters, one over the limit. The mask would match each name, so
  // the surviving keep.txt proves the refusal came before a deletion.
  const std::string mask(260 - path.size(), '*');
  EXPECT_EQ(LWDeleteFiles(path.c_str(), mask.c_str(), &err), 0);
  EXPECT_EQ(err, kErrDataSetWriteFailed);
  EXPECT_TRUE(fs::exists(folder / "keep.txt"));

  // A file that cannot be deleted fails the call; the others still go.
  if (::geteuid() != 0) {
    Touch(folder / "locked/x.tmp");
    Touch(folder / "locked/y.tmp");
    // Without write permission the entries can be listed and examined but not removed. The
    // superuser is not bound by this, hence the check above.
    fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const std::string locked = (folder / "locked").string() + "/";
    EXPECT_EQ(LWDeleteFiles(locked.c_str(), nullptr, &err), 0);
    EXPECT_EQ(err, kErrDeleteFailed);
    // TearDown could not empty the folder without write permission.
    fs::permissions(folder / "locked", fs::perms::owner_all);
  }
}

TEST_F(CoreFolders, CheckOrCreateDirectoryMakesAUserOnlyFolderAndLeavesOthersAlone) {
  int err = -1;
  const std::string fresh = (root_ / "fresh").string();
  EXPECT_EQ(LWCheckOrCreateDirectory(fresh.c_str(), 0, &err), 1);
  EXPECT_EQ(err, kErrNone);
  // Shows that the first attempt with 0700 succeeded and the default mode was not used.
  EXPECT_EQ(ModeOf(fresh), 0700u);

  const fs::path open = root_ / "open";
  fs::create_directories(open);
  ::chmod(open.c_str(), 0755);
  // An existing folder is recognised with its trailing '/' and keeps 0755, although the export
  // asks for a protected one.
  const std::string withSlash = open.string() + "/";
  EXPECT_EQ(LWCheckOrCreateDirectory(withSlash.c_str(), 1, &err), 1);
  EXPECT_EQ(ModeOf(open), 0755u);

  // The parent does not exist and just the last component would be created, so the call fails.
  const std::string deep = (root_ / "missing/child").string();
  EXPECT_EQ(LWCheckOrCreateDirectory(deep.c_str(), 1, &err), 0);
  EXPECT_EQ(err, kErrNotFound);
  EXPECT_EQ(LWCheckOrCreateDirectory(nullptr, 1, &err), 0);
  EXPECT_EQ(err, kErrBadArgument);
  EXPECT_EQ(LWCheckOrCreateDirectory("", 1, &err), 0);
  EXPECT_EQ(err, kErrBadArgument);
}

TEST_F(CoreFolders, StartFoldersAreMadeUserOnlyAndLoseTheirTempFiles) {
  // The global object is used because LWDeleteTempFiles at the end acts on it.
  SLWFrontendObject& object = GlobalCoreRuntime->frontend;
  const fs::path data = root_ / "data";
  // Neither folder exists yet: the data folder is made first and "Temp" inside it.
  object.PrepareStartFolders(kInfiniteTimeout);
  EXPECT_EQ(ModeOf(data), 0700u);
  EXPECT_EQ(ModeOf(data / "Temp"), 0700u);
  EXPECT_EQ(std::string(object.tempFolder), Folder("data/Temp"));

  Touch(data / "Temp/old.tmp");
  Touch(data / "Temp/keep.dat");
  // The second start finds both folders in place and removes the old temporary file while other
  // files stay.
  object.PrepareStartFolders(kInfiniteTimeout);
  EXPECT_FALSE(fs::exists(data / "Temp/old.tmp"));
  EXPECT_TRUE(fs::exists(data / "Temp/keep.dat"));

  // A data folder that cannot be made falls back to the host folder.
  const std::string unreachable = (root_ / "missing/data/").string();
  // Its parent "missing" is absent, so the data folder cannot be made. Data then moves to the host
  // folder and the temporary folder to host/Temp.
  std::strcpy(object.dataFolder, unreachable.c_str());
  object.PrepareStartFolders(kInfiniteTimeout);
  EXPECT_EQ(std::string(object.dataFolder), Folder("host"));
  EXPECT_EQ(std::string(object.tempFolder), Folder("host/Temp"));
  EXPECT_TRUE(fs::is_directory(root_ / "host/Temp"));

  int err = -1;
  // An empty temporary folder must be refused, since DeleteFiles would take it for the current
  // directory.
  object.tempFolder[0] = '\0';
  EXPECT_EQ(LWDeleteTempFiles(nullptr, &err, kInfiniteTimeout), kStatusFailed);
  EXPECT_EQ(err, kErrBadArgument);
}

TEST_F(CoreFolders, TheExportFolderIsEmptyUntilSetAndCopiesOutWhole) {
  int err = -1;
  char buffer[260];
  // Filled with 'x' so that the empty text seen afterwards must have been written by the call.
  std::memset(buffer, 'x', sizeof buffer);
  ASSERT_EQ(frontend_.GetExportFolder(buffer, &err, kInfiniteTimeout), kStatusDone);
  EXPECT_EQ(err, kErrNone);
  EXPECT_STREQ(buffer, "");
  std::strcpy(frontend_.exportFolder, "/srv/exports/");
  ASSERT_EQ(frontend_.GetExportFolder(buffer, &err, kInfiniteTimeout), kStatusDone);
  EXPECT_STREQ(buffer, "/srv/exports/");
  EXPECT_EQ(frontend_.GetExportFolder(nullptr, &err, kInfiniteTimeout), kStatusFailed);
  EXPECT_EQ(err, kErrBadArgument);
  // A folder filling its field without terminator is not handed out cut.
  std::memset(frontend_.exportFolder, 'f', sizeof frontend_.exportFolder);
  EXPECT_EQ(frontend_.GetExportFolder(buffer, &err, kInfiniteTimeout), kStatusFailed);
  EXPECT_EQ(err, kErrCopyOrReadFailed);
  frontend_.exportFolder[0] = '\0';
}

// Several calls pass arguments that would earn another error on a working object, such as
// GetDataFolder with null and size 0 (5); getting 12 proves the order of the checks.
TEST_F(CoreFolders, AnUninitialisedObjectAnswersTwelveBeforeLookingAtArguments) {
  frontend_.initialised = 0;
  char buffer[260];
  char16_t wide[260];
  char* path = nullptr;
  uint32_t length = 0;
  int32_t flag = 0;
  const std::function<int(int*)> calls[] = {
      [&](int* err) { return frontend_.GetHostFolder(nullptr, err, kInfiniteTimeout); },
      [&](int* err) { return frontend_.GetHostFolderW(wide, err, kInfiniteTimeout); },
      [&](int* err) { return frontend_.GetDataFolder(nullptr, 0, err, kInfiniteTimeout); },
      [&](int* err) { return frontend_.SetDataFolder("/x", err, kInfiniteTimeout); },
      [&](int* err) { return frontend_.IsDataFolderSet(&flag, err, kInfiniteTimeout); },
      [&](int* err) { return frontend_.GetTempFolder(buffer, err, kInfiniteTimeout); },
      [&](int* err) { return frontend_.SetTempFolder("/x", err); },
      [&](int* err) { return frontend_.GetExportFolder(nullptr, err, kInfiniteTimeout); },
      [&](int* err) { return frontend_.SetWebFolder("/x", err); },
      [&](int* err) { return frontend_.SetRegistryPathExtension(u"x", err, kInfiniteTimeout); },
      [&](int* err) {
        return frontend_.SearchFileA(0, "x", "", &path, &length, err, kInfiniteTimeout);
      },
      [&](int* err) { return frontend_.FindFileA(nullptr, nullptr, err, kInfiniteTimeout); },
      [&](int* err) { return frontend_.FindDataDirectory(nullptr, err, kInfiniteTimeout); },
      [&](int* err) { return frontend_.DeleteTempFiles(nullptr, err, kInfiniteTimeout); },
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    int err = -1;
    EXPECT_EQ(calls[i](&err), kStatusFailed) << i;
    EXPECT_EQ(err, kErrNotInitialised) << i;
  }
  // Stands apart from the table because it takes no err and can be judged by its status alone.
  EXPECT_EQ(frontend_.GetTempFolderW(wide, kInfiniteTimeout), kStatusFailed);
  frontend_.initialised = 1;
}

}  // namespace
}  // namespace lw
